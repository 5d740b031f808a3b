/*
 * A networked scene object that builds a building straight from an InteriorMapResource of brushes.
 * It computes its bounds, loads a texture per material and draws the faces with immediate-mode GL.
 * It also supplies one convex per brush for collision and casts rays against the brushes. The
 * server sends transform, scale and file name under FileMask and the render mode under
 * RenderModeMask, and both sides load the file in onAdd. InteriorMapConvex holds only the map and
 * a brush index and reads the brush from the map's resource on each call.
 */
#include "interior/interiorMap.h"

#include <cstring>
#include <utility>

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "collision/convexBrush.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dglMatrix.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "platform/platformGL.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(InteriorMap, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(InteriorMap, "A building placed straight from a .map file of brushes, without compiling it "
                             "to a .dif first: it draws the brushes face by face, collides with each brush "
                             "and answers ray casts. Meant for trying out a level quickly.");

namespace
{
// Portal and trigger brushes get neither a convex in buildConvex nor faces in renderBrushes.
bool isDrawnAndSolid(U32 type)
{
   return type != InteriorMapResource::Portal && type != InteriorMapResource::Trigger;
}
} // namespace

// ---- convex ------------------------------------------------------------------------

Box3F InteriorMapConvex::getBoundingBox(const MatrixF& mat, const Point3F& scale)
{
   // The local box is scaled per axis before mat transforms it.
   Box3F box(Point3F(mBox.min.x * scale.x, mBox.min.y * scale.y, mBox.min.z * scale.z),
             Point3F(mBox.max.x * scale.x, mBox.max.y * scale.y, mBox.max.z * scale.z));
   mat.mul(box);
   return box;
}

Point3F InteriorMapConvex::support(const Point3F& v) const
{
   // Returns the corner, after the brush's own transform, that lies furthest along v; the huge
   // negative start lets the first corner win, and an empty corner list gives the origin.
   const ConvexBrush* brush = mMap->getResource()->mBrushes[mBrushIndex].brush;
   Point3F best(0, 0, 0);
   F32 bestDot = -1e30f;
   for (const Point3F& p : brush->mFaces.mVertexList)
   {
      Point3F world;
      brush->mTransform.mulP(p, &world);
      const F32 d = mDot(world, v);
      if (d > bestDot)
      {
         bestDot = d;
         best = world;
      }
   }
   return best;
}

void InteriorMapConvex::getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature)
{
   // Material and object are filled in before any early return, so even an empty feature names the
   // map.
   feature->material = 0;
   feature->object = mMap;
   const InteriorMapResource* res = mMap ? mMap->getResource() : nullptr;
   if (!res || mBrushIndex >= res->mBrushes.size() || !res->mBrushes[mBrushIndex].brush) return;
   const ConvexBrush* brush = res->mBrushes[mBrushIndex].brush;
   const OptimizedPolyList& faces = brush->mFaces;
   const U32 vertexCount = faces.mVertexList.size();
   if (vertexCount < 3) return;

   // The brush's corners in the world, and its middle, which every face
   // looks away from.
   Vector<Point3F> world;
   world.setSize(vertexCount);
   Point3F middle(0, 0, 0);
   for (U32 i = 0; i < vertexCount; i++)
   {
      Point3F p;
      brush->mTransform.mulP(faces.mVertexList[i], &p);
      mat.mulP(p, &world[i]);
      middle += world[i];
   }
   // The average of the corners lies inside the convex brush, e.g. a cube's eight corners average
   // to its centre, so a face normal pointing away from it points outwards.
   middle *= 1.0f / F32(vertexCount);
   Point3F towards;
   // The other body's direction is turned by mat as a vector, without translation, to match the
   // world corners.
   mat.mulV(n, &towards);

   // The faces turned towards the other body, with their corners and
   // edges: the part of the brush it can touch.
   Vector<S32> slot;
   // Maps a brush corner to its index in the feature, -1 until placed, so a corner shared by
   // several faces is added once.
   slot.setSize(vertexCount);
   for (U32 i = 0; i < vertexCount; i++)
      slot[i] = -1;
   auto place = [&](U32 index) -> U32
   {
      if (slot[index] < 0)
      {
         slot[index] = S32(feature->mVertexList.size());
         feature->mVertexList.push_back(world[index]);
      }
      return U32(slot[index]);
   };
   auto addEdge = [&](U32 a, U32 b)
   {
      // Edges are stored smallest index first, so a→b and b→a count as the same edge in the linear
      // search below.
      ConvexFeature::Edge edge{{a < b ? a : b, a < b ? b : a}};
      for (const ConvexFeature::Edge& old : feature->mEdgeList)
         if (old.vertex[0] == edge.vertex[0] && old.vertex[1] == edge.vertex[1]) return;
      feature->mEdgeList.push_back(edge);
   };
   for (const OptimizedPolyList::Poly& poly : faces.mPolyList)
   {
      // Polygons whose index range runs past the index list are skipped, as are any with a corner
      // index out of range.
      if (poly.vertexCount < 3 || poly.vertexStart + poly.vertexCount > faces.mIndexList.size()) continue;
      const U32* index = faces.mIndexList.address() + poly.vertexStart;
      bool valid = true;
      for (U32 k = 0; k < poly.vertexCount && valid; k++)
         valid = index[k] < vertexCount;
      if (!valid) continue;
      // Newell's normal of the polygon, turned outwards.
      Point3F normal(0, 0, 0);
      for (U32 k = 0; k < poly.vertexCount; k++)
      {
         const Point3F& a = world[index[k]];
         const Point3F& b = world[index[(k + 1) % poly.vertexCount]];
         // The summed cross products of consecutive corners give a vector whose length is twice
         // the polygon's area.
         normal += mCross(a, b);
      }
      const F32 length = normal.len();
      // The negated test also skips a NaN length, not only zero.
      if (!(length > 0.0f)) continue;
      normal *= 1.0f / length;
      // A normal pointing towards the middle is flipped outwards.
      if (mDot(normal, world[index[0]] - middle) < 0.0f) normal = -normal;
      // Faces edge-on to or facing away from the other body are left out.
      if (mDot(normal, towards) <= 0.0f) continue;

      for (U32 k = 0; k < poly.vertexCount; k++)
         addEdge(place(index[k]), place(index[(k + 1) % poly.vertexCount]));
      // A fan of triangles, each wound so that the inside test of a
      // contact point holds within it.
      for (U32 k = 1; k + 1 < poly.vertexCount; k++)
      {
         ConvexFeature::Face tri;
         tri.normal = normal;
         tri.vertex[0] = place(index[0]);
         tri.vertex[1] = place(index[k]);
         tri.vertex[2] = place(index[k + 1]);
         const Point3F& a = feature->mVertexList[tri.vertex[0]];
         // When the triangle's corners turn the wrong way about the normal, the last two corners
         // are swapped.
         if (mDot(mCross(normal, feature->mVertexList[tri.vertex[1]] - a),
                  feature->mVertexList[tri.vertex[2]] - a) >= 0.0f)
            std::swap(tri.vertex[1], tri.vertex[2]);
         feature->mFaceList.push_back(tri);
      }
   }
}

void InteriorMapConvex::getPolyList(AbstractPolyList* list)
{
   // The list gets the map's transform and scale; the brush then adds its faces.
   list->setTransform(mMap->getTransform(), mMap->getScale());
   list->setObject(mMap);
   mMap->getResource()->mBrushes[mBrushIndex].brush->getPolyList(list);
}

// ---- object --------------------------------------------------------------------------

InteriorMap::InteriorMap()
{
   mTypeMask |= TypeMasks::StaticObjectType | InteriorMapObjectType | TypeMasks::StaticRenderedObjectType;
   mNetFlags |= Ghostable;
   // An empty circular list whose head points to itself.
   mConvexList.mNext = mConvexList.mPrev = &mConvexList;
}

InteriorMap::~InteriorMap()
{
   // Null slots left by unsafe material names are fine to delete.
   for (TextureRef* t : mMaterialTextures)
      delete t;
}

void InteriorMap::initPersistFields()
{
   Parent::initPersistFields();
   addField("File", TypeFilename, Offset(mFileName, InteriorMap), 1, nullptr,
            "The .map file to build from, a path in the game's folders.");
}

TextureRef* InteriorMap::getMaterialTexture(U32 material)
{
   if (material >= mMaterialTextures.size()) return nullptr;
   TextureRef* t = mMaterialTextures[material];
   // A reference that is empty or has zero width counts as missing, so a failed load falls back
   // like an absent one.
   return t && *t && t->getWidth() > 0 ? t : nullptr;
}

Resource<InteriorMapResource> InteriorMap::openResource(const char* name)
{
   Resource<InteriorMapResource> resource;
   // On a client the name comes from the server: it may not leave the game's folders.
   if (name && *name && ResourceManager::isSafeFileName(name) && gResourceManager)
      resource = gResourceManager->load(name, true);
   // A file of another kind under that name is no map.
   if (!resource.isNull() && !dynamic_cast<InteriorMapResource*>(resource.getInstance())) resource.unlock();
   return resource;
}

bool InteriorMap::onAdd()
{
   if (!Parent::onAdd()) return false;

   // A null name becomes empty, which openResource rejects, so onAdd fails with the error below.
   const char* name = mFileName ? mFileName : "";
   mFileName = gStringTable->insert(name);
   mResource = openResource(name);
   if (mResource.isNull())
   {
      Con::errorf("Unable to load interior: %s", name);
      NetConnection::setLastError("Unable to load interior: %s", name);
      return false;
   }
   mLoaded = true;
   setUpResource();
   // Bound for faces whose material has no loaded texture.
   mWhiteTexture = TextureRef("common/lighting/whiteAlpha255", HeldMipTexture);
   addToScene();
   return true;
}

void InteriorMap::setUpResource()
{
   // Remembers the name actually loaded; onStaticModified compares against it and restores it on
   // failure.
   mLoadedFileName = mFileName;
   const char* name = mFileName ? mFileName : "";
   // The folder keeps its trailing separator, e.g. "art/maps/box.map" gives "art/maps/". A
   // backslash is looked for only when there is no forward slash, and with neither the current
   // directory plus "/" is used.
   const char* slash = std::strrchr(name, '/');
   if (!slash) slash = std::strrchr(name, '\\');
   if (slash)
      mFilePath = gStringTable->insertN(name, S32(slash - name + 1));
   else
   {
      char folder[1024];
      dSprintf(folder, sizeof(folder), "%s/", Platform::getCurrentDirectory());
      mFilePath = gStringTable->insert(folder);
   }
   // Only a texture path not already set defaults to the file's folder; onStaticModified clears it
   // first.
   if (!mTexturePath) mTexturePath = mFilePath;

   InteriorMapResource* res = mResource;
   // Geometry is scaled before bounds are taken and texture axes are sized.
   res->applyGeometryScale();

   for (TextureRef* t : mMaterialTextures)
      delete t;
   mMaterialTextures.clear();
   Vector<U32> widths, heights;
   for (U32 i = 0; i < res->mMaterials.size(); i++)
   {
      // A name from the file that would leave the folder loads nothing.
      TextureRef* texture = nullptr;
      if (ResourceManager::isSafeFileName(res->mMaterials[i]))
      {
         char path[1024];
         dSprintf(path, sizeof(path), "%s%s", mTexturePath, res->mMaterials[i]);
         texture = new TextureRef(path, InteriorMipTexture);
      }
      mMaterialTextures.push_back(texture);
      // One width and height per material, in material order, zero where no texture loaded.
      TextureRef* loaded = getMaterialTexture(i);
      widths.push_back(loaded ? loaded->getWidth() : 0);
      heights.push_back(loaded ? loaded->getHeight() : 0);
   }
   res->normaliseTextureAxes(widths, heights);

   // The box starts inverted so the first good brush sets it; with no good brush it stays
   // inverted.
   mObjectBox.min.set(1e10f, 1e10f, 1e10f);
   mObjectBox.max.set(-1e10f, -1e10f, -1e10f);
   for (InteriorMapResource::Brush& b : res->mBrushes)
   {
      const ConvexBrush& brush = *b.brush;
      if (brush.mStatus != ConvexBrush::Good) continue;
      Box3F box = brush.mBounds;
      brush.mTransform.mul(box);
      const Point3F& s = brush.mScale;
      // Corners are divided by the brush's scale, e.g. a corner at 64 with scale 32 lands at 2.
      mObjectBox.min.setMin(Point3F(box.min.x / s.x, box.min.y / s.y, box.min.z / s.z));
      mObjectBox.max.setMax(Point3F(box.max.x / s.x, box.max.y / s.y, box.max.z / s.z));
   }
   resetWorldBox();
   setRenderTransform(mObjectToWorld);
}

void InteriorMap::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   // Every client copy made later loads the name it is sent and fails to add
   // (ending its connection) on one it cannot load: once added, the server
   // keeps only files it loads itself.
   if (!slotName || dStricmp(slotName, "File") || isGhost() || !isProperlyAdded()) return;
   if (mFileName == mLoadedFileName) return;
   Resource<InteriorMapResource> fresh = openResource(mFileName);
   if (fresh.isNull())
   {
      Con::errorf("InteriorMap::File - cannot load the map '%s'; keeping '%s'.", mFileName ? mFileName : "",
                  mLoadedFileName ? mLoadedFileName : "");
      // Restoring the field keeps packUpdate sending the file that is loaded.
      mFileName = mLoadedFileName;
      return;
   }
   // Leave the scene while the old brushes still describe the box.
   mConvexList.deleteList();
   removeFromScene();
   mResource = fresh;
   // Cleared so setUpResource takes the new file's folder as texture path.
   mTexturePath = nullptr;
   setUpResource();
   addToScene();
   // Clients get the transform, scale and new name again.
   setMaskBits(FileMask);
}

void InteriorMap::onRemove()
{
   // Convexes go first, while the resource their brush indices refer to is still held.
   mConvexList.deleteList();
   removeFromScene();
   Parent::onRemove();
}

void InteriorMap::inspectPostApply()
{
   Parent::inspectPostApply();
   // Inspector edits resend the whole file block.
   setMaskBits(FileMask);
}

U32 InteriorMap::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   // The flag is written every time, and unpackUpdate reads the fields back in this order:
   // transform, three scale components, then name, followed by the render mode flag.
   if (stream->writeFlag(mask & FileMask))
   {
      stream->writeTransform(mObjectToWorld);
      stream->write(mObjectScale.x);
      stream->write(mObjectScale.y);
      stream->write(mObjectScale.z);
      stream->writeString(mFileName ? mFileName : "");
   }
   if (stream->writeFlag(mask & RenderModeMask)) stream->write(U32(mRenderMode));
   return retMask;
}

void InteriorMap::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag())
   {
      MatrixF transform;
      stream->readTransform(&transform);
      Point3F scale;
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
      setWorldTransform(transform);
      setObjectScale(scale);
      resetWorldBox();
      setRenderTransform(mObjectToWorld);
      // The name read from the server is interned.
      mFileName = stream->readInternedString(true);
   }
   if (stream->readFlag())
   {
      U32 mode = 0;
      stream->read(&mode);
      mRenderMode = S32(mode);
   }
}

void InteriorMap::buildConvex(const Box3F& box, Convex* convex)
{
   if (mResource.isNull()) return;
   // The query box is brought into the brushes' unscaled space by the inverse transform, then
   // divided by the object scale, e.g. a box spanning 0 to 10 on x over a map scaled 2 on x
   // becomes 0 to 5.
   Box3F local = box;
   MatrixF toObject = mObjectToWorld;
   toObject.affineInverse();
   toObject.mul(local);
   const Point3F& s = mObjectScale;
   local.min.set(local.min.x / s.x, local.min.y / s.y, local.min.z / s.z);
   local.max.set(local.max.x / s.x, local.max.y / s.y, local.max.z / s.z);

   // Convexes no longer referenced by any working list are freed before new ones are made.
   mConvexList.deleteUnreferenced();
   InteriorMapResource* res = mResource;
   CollisionWorkingList& head = convex->getWorkingList();
   for (U32 i = 0; i < res->mBrushes.size(); i++)
   {
      const InteriorMapResource::Brush& b = res->mBrushes[i];
      if (!isDrawnAndSolid(b.type) || !b.brush->mBounds.overlaps(local)) continue;
      bool listed = false;
      // Walks the working list so a brush of this map already listed does not get a second convex.
      for (CollisionWorkingList* node = head.wLink.mNext; node != &head && !listed; node = node->wLink.mNext)
         listed = node->mConvex->mType == InteriorMapConvexType && node->mConvex->mObject == this &&
                  static_cast<InteriorMapConvex*>(node->mConvex)->mBrushIndex == i;
      if (listed) continue;
      InteriorMapConvex* c = new InteriorMapConvex;
      c->mObject = this;
      c->mMap = this;
      c->mBrushIndex = i;
      c->mBox = b.brush->mBounds;
      // Linking into mConvexList lets deleteUnreferenced and onRemove free it.
      c->linkAfter(&mConvexList);
      convex->addToWorkingList(c);
   }
}

bool InteriorMap::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (mResource.isNull()) return false;
   InteriorMapResource* res = mResource;
   // Only hits with t in [0, 1) are kept, and the smallest t wins across all brushes.
   F32 nearest = 1.0f;
   RayInfo best;
   bool hit = false;
   for (InteriorMapResource::Brush& b : res->mBrushes)
   {
      RayInfo attempt;
      if (!b.brush->castRay(start, end, &attempt)) continue;
      if (attempt.t >= 0.0f && attempt.t < nearest)
      {
         nearest = attempt.t;
         best = attempt;
         hit = true;
      }
   }
   if (!hit) return false;
   *info = best;
   // The point is recomputed from the nearest t along the segment, and the face is marked unknown.
   info->point = start + (end - start) * nearest;
   info->face = U32(-1);
   info->object = this;
   return true;
}

bool InteriorMap::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // A second visit with the same state and key adds no second image.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->sortType = SceneRenderImage::SortDefault;
      state->insertRenderImage(image);
   }
   return false;
}

void InteriorMap::renderObject(SceneState* state, SceneRenderImage*)
{
   if (mResource.isNull()) return;
   // Lit like the placed .dif buildings: the scene's lights (the sun among
   // them) shade the faces by their normals while the brushes are drawn.
   if (mLit)
   {
      const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      // A white material leaves the face colour to the lights alone.
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
      installLights();
   }
   GLint viewport[4];
   // The viewport is saved here and restored after both matrices are popped.
   glGetIntegerv(GL_VIEWPORT, viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupBaseProjection();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   MatrixF transform = getRenderTransform();
   dglMultMatrix(transform);
   glScalef(mObjectScale.x, mObjectScale.y, mObjectScale.z);

   // The object scale reaches the normals through the model-view matrix.
   const bool normalize = mLit && !glIsEnabled(GL_NORMALIZE);
   if (normalize) glEnable(GL_NORMALIZE);
   renderBrushes();
   if (normalize) glDisable(GL_NORMALIZE);
   if (mLit) uninstallLights();

   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void InteriorMap::renderBrushes()
{
   if (mResource.isNull()) return;
   InteriorMapResource* res = mResource;
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glBindTexture(GL_TEXTURE_2D, mWhiteTexture.getGLName());
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

   // The last bound material, -1 meaning none yet, so the first face always binds and later faces
   // skip rebinding the same material.
   S32 bound = -1;
   for (InteriorMapResource::Brush& b : res->mBrushes)
   {
      if (!isDrawnAndSolid(b.type)) continue;
      const ConvexBrush& brush = *b.brush;
      glPushMatrix();
      MatrixF brushTransform = brush.mTransform;
      dglMultMatrix(brushTransform);
      // Capping at the number of texture infos keeps mTexInfos[f] in range.
      const U32 faces = getMin(brush.mFaces.mPolyList.size(), brush.mTexInfos.size());
      for (U32 f = 0; f < faces; f++)
      {
         const OptimizedPolyList::Poly& poly = brush.mFaces.mPolyList[f];
         // Faces with this material value are not drawn.
         if (poly.material == U32(-2)) continue;
         if (S32(poly.material) != bound)
         {
            TextureRef* texture = getMaterialTexture(poly.material);
            glBindTexture(GL_TEXTURE_2D, texture ? texture->getGLName() : mWhiteTexture.getGLName());
            bound = S32(poly.material);
         }
         // The windings run clockwise seen from the front: drawn reversed.
         const ConvexBrush::TexInfo& info = brush.mTexInfos[f];
         // With an out-of-range plane index no normal is sent, so the previous one stays in
         // effect.
         if (poly.plane < brush.mFaces.mPlaneList.size())
         {
            const PlaneF& facePlane = brush.mFaces.mPlaneList[poly.plane];
            glNormal3f(facePlane.x, facePlane.y, facePlane.z);
         }
         glBegin(GL_POLYGON);
         for (S32 k = S32(poly.vertexCount) - 1; k >= 0; k--)
         {
            const U32 index = poly.vertexStart + U32(k);
            if (index >= brush.mFaces.mIndexList.size()) continue;
            const U32 vertex = brush.mFaces.mIndexList[index];
            if (vertex >= brush.mFaces.mVertexList.size()) continue;
            const Point3F& p = brush.mFaces.mVertexList[vertex];
            const PlaneF& s = info.texGens[0];
            const PlaneF& t = info.texGens[1];
            // Each coordinate is the corner's dot product with a texgen plane plus that plane's d.
            glTexCoord2f(s.x * p.x + s.y * p.y + s.z * p.z + s.d, t.x * p.x + t.y * p.y + t.z * p.z + t.d);
            glVertex3f(p.x, p.y, p.z);
         }
         glEnd();
      }
      glPopMatrix();
   }

   // Texturing goes back to replace mode and is switched off.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisable(GL_TEXTURE_2D);
}
