/*
 * Implements the scenery shape object and its collision convex. On add, the shape is loaded by
 * name, an instance is made and its details are sorted into collision details (names holding
 * "collision-") and ray details (names holding "los-"). Collision queries then go through
 * buildConvex, which hands out one TSStaticConvex per collision detail, or through buildPolyList,
 * while castRay tests only the ray details. Drawing runs in two steps: prepRenderImage picks the
 * level of detail and queues solid and translucent images, and renderObject draws each image with
 * fog and, when allowed, the lighting pack's lights. Updates always send transform, scale, name,
 * lighting and allowLights in one fixed order.
 */
#include "game/world/tsStatic.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "game/shapeBase/shapeBase.h"
#include "lighting/qkObjectLighting.h"
#include "math/mMath.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsShapeRender.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(TSStatic, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      0);
ConsoleClassDoc(TSStatic, "A plain shape placed in a mission for scenery, such as a rock, tree or crate: it "
                          "is drawn and collided with but has no data block, damage or scripts.");
ImplementNetworkClass(fxShapeReplicatedStatic, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(fxShapeReplicatedStatic,
                "One of the shapes an fxShapeReplicator scatters over the terrain; it behaves like a "
                "TSStatic and is made by the replicator, not placed by hand.");

namespace
{
F32 clampF(F32 v, F32 lo, F32 hi)
{
   return v < lo ? lo : (v > hi ? hi : v);
}

// True when the detail's name holds key (key in lower case).
bool detailNameHas(const TSShape* shape, S32 detail, const char* key)
{
   // Detail names are lowered into a 256-byte buffer, so only the first 255 characters are
   // searched; "Collision-1", for example, matches the key "collision-".
   const char* name = shape->getName(shape->details[detail].nameIndex);
   if (!name) return false;
   char lower[256];
   size_t i = 0;
   for (; name[i] && i < sizeof(lower) - 1; i++)
      lower[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
   lower[i] = 0;
   return std::strstr(lower, key) != nullptr;
}

void wireBox(const Box3F& box)
{
   // Faces come in min/max pairs per axis: face 3 gives axis 1 (y) at its maximum, and each corner
   // then walks z and x around the loop (min,min), (max,min), (max,max), (min,max).
   for (S32 face = 0; face < 6; face++)
   {
      glBegin(GL_LINE_LOOP);
      for (S32 corner = 0; corner < 4; corner++)
      {
         // Each face fixes one axis at its minimum or maximum.
         static const S32 walk[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
         const S32 axis = face >> 1;
         const bool high = face & 1;
         F32 p[3];
         p[axis] = high ? box.max[axis] : box.min[axis];
         const S32 a = (axis + 1) % 3, b = (axis + 2) % 3;
         p[a] = walk[corner][0] ? box.max[a] : box.min[a];
         p[b] = walk[corner][1] ? box.max[b] : box.min[b];
         glVertex3f(p[0], p[1], p[2]);
      }
      glEnd();
   }
}
} // namespace

// ---- convex ----------------------------------------------------------------------------------

TSStaticConvex::TSStaticConvex() : hullId(-1), nodeTransform(nullptr), transform(true)
{
   mType = TSStaticConvexType;
}

void TSStaticConvex::init(TSStatic* owner, S32 hull, const Box3F& bounds)
{
   // The convex's box is the owner's whole object box, not a box around this hull alone.
   mObject = owner;
   hullId = hull;
   box = bounds;
   nodeTransform = nullptr;
   TSShapeInstance* instance = owner->mShapeInstance;
   if (!instance) return;
   const TSShape* shape = instance->getShape();
   // hull is an index into the owner's collision detail list, not a detail number: with collision
   // details {2, 5}, hull 1 reads detail 5.
   const S32 detail = owner->mCollisionDetails[hull];
   const S32 subShape = shape->details[detail].subShapeNum;
   const S32 objectDetail = shape->details[detail].objectDetailNum;
   if (subShape < 0) return;
   const S32 start = shape->subShapeFirstObject[subShape];
   const S32 end = start + shape->subShapeNumObjects[subShape];
   // The first mesh of the detail's subshape that has a mesh at this detail and a valid node gives
   // the node transform. When none qualifies, getTransform uses the object transform alone.
   for (S32 i = start; i < end; i++)
   {
      const TSShapeInstance::MeshObjectInstance& mesh = instance->mMeshObjects[i];
      if (mesh.getMesh(objectDetail) && mesh.nodeIndex >= 0 &&
          mesh.nodeIndex < S32(instance->mNodeTransforms.size()))
      {
         nodeTransform = &instance->mNodeTransforms[mesh.nodeIndex];
         break;
      }
   }
}

const ConvexHullAccelerator* TSStaticConvex::getHull() const
{
   const TSStatic* owner = static_cast<const TSStatic*>(mObject);
   if (owner->mShape.isNull()) return nullptr;
   return owner->mShape->getAccelerator(owner->mCollisionDetails[hullId]);
}

const MatrixF& TSStaticConvex::getTransform()
{
   // The convex follows its node: object transform times node transform, rebuilt on every call
   // into the member matrix that is returned by reference.
   if (nodeTransform)
      transform.mul(mObject->getTransform(), *nodeTransform);
   else
      transform = mObject->getTransform();
   return transform;
}

Point3F TSStaticConvex::getScale() const
{
   return mObject->getScale();
}

Box3F TSStaticConvex::getBoundingBox()
{
   return getBoundingBox(mObject->getTransform(), mObject->getScale());
}

Box3F TSStaticConvex::getBoundingBox(const MatrixF& mat, const Point3F& scale)
{
   // The box is scaled per axis first, then transformed by mat into a box around the result.
   Box3F scaled = box;
   scaled.min.convolve(scale);
   scaled.max.convolve(scale);
   mat.mul(scaled);
   return scaled;
}

Point3F TSStaticConvex::support(const Point3F& v) const
{
   return getHullSupport(getHull(), v);
}

void TSStaticConvex::getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature)
{
   feature->material = 0;
   feature->object = mObject;
   getHullFeatures(getHull(), mat, n, feature);
}

void TSStaticConvex::getPolyList(AbstractPolyList* list)
{
   TSStatic* owner = static_cast<TSStatic*>(mObject);
   if (!owner->mShapeInstance) return;
   // Polygons are built in the owner's object space with its transform and scale, after the detail
   // has been animated.
   list->setTransform(owner->getTransform(), owner->getScale());
   list->setObject(owner);
   owner->mShapeInstance->animateDetail(owner->mCollisionDetails[hullId]);
   owner->mShapeInstance->buildPolyList(list, owner->mCollisionDetails[hullId]);
}

// ---- object ----------------------------------------------------------------------------------

TSStatic::TSStatic() : shapeName(gStringTable->insert(""))
{
   // The object always stays in every client's scope, so each client gets a copy whether or not it
   // can see it.
   mTypeMask |=
       TypeMasks::StaticObjectType | TypeMasks::StaticTSObjectType | TypeMasks::StaticRenderedObjectType;
   qkSetStaticObjectMask(this);
   mNetFlags |= Ghostable | ScopeAlways;
}

TSStatic::~TSStatic()
{
   delete mShapeInstance;
}

void TSStatic::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Media");
   addField("shapeName", TypeFilename, Offset(shapeName, TSStatic), 1, nullptr,
            "The shape file (.dts) to show, a path in the game's folders; empty or unloadable, the object is "
            "not added (\"TSStatic::onAdd: no shape name!\" or \"unable to load shape\").");
   addField("disableCollision", TypeBool, Offset(disableCollision, TSStatic), 1, nullptr,
            "Nothing collides with the shape and rays pass through it.");
   endGroup("Media");
   addGroup("CustomLighting");
   addField("allowLights", TypeBool, Offset(allowLights, TSStatic), 1, nullptr,
            "Give the shape the static-shape lighting of its lighting fields while it is in the mission.");
   endGroup("CustomLighting");
   qkInitLightingFields();
}

void fxShapeReplicatedStatic::initPersistFields()
{
   TSStatic::initPersistFields();
}

bool TSStatic::onAdd()
{
   if (!Parent::onAdd()) return false;
   if (!shapeName || !shapeName[0])
   {
      Con::errorf("TSStatic::onAdd: no shape name!");
      return false;
   }
   // This hash later serves as the texture sort key of both render images.
   mShapeHash = StringTable::hashString(shapeName);
   // Only names inside the game's tree, on the server as on a client: a name
   // every client would refuse must not reach them.
   mShape = loadShape(shapeName);
   if (mShape.isNull())
   {
      Con::errorf("TSStatic::onAdd: unable to load shape: %s", shapeName);
      return false;
   }
   mGoodShapeName = shapeName;
   // A client copy whose materials fail to preload is refused only while files may still be
   // downloaded; otherwise it goes on adding.
   if (isGhost() && !mShape->preloadMaterialList() && NetConnection::filesMayBeDownloaded()) return false;

   // The object box comes from the shape's bounds, unscaled; scale is applied wherever the box is
   // used.
   mObjectBox = mShape->bounds;
   resetWorldBox();
   setRenderTransform(mObjectToWorld);

   // An instance left over from an earlier add is replaced.
   delete mShapeInstance;
   mShapeInstance = new TSShapeInstance(mShape, isGhost());

   mCollisionDetails.clear();
   mLOSDetails.clear();
   const S32 detailCount = mShape->numDetails;
   // With collision disabled no collision details are listed, so buildConvex and buildPolyList
   // find nothing even apart from their own checks.
   if (!disableCollision)
      for (S32 i = 0; i < detailCount; i++)
      {
         if (!detailNameHas(mShape, i, "collision-")) continue;
         mCollisionDetails.push_back(i);
         char name[32];
         // Each collision detail looks for a named ray detail: collision detail 0 asks for
         // "LOS-9". When that name is missing, the collision detail itself is used for rays.
         std::snprintf(name, sizeof(name), "LOS-%d", i + 9);
         const S32 los = mShape->findDetail(mShape->findName(name));
         mLOSDetails.push_back(los >= 0 ? los : i);
      }
   // Every "los-" detail not yet listed is added, so a ray detail paired above is not listed
   // twice.
   for (S32 i = 0; i < detailCount; i++)
   {
      if (!detailNameHas(mShape, i, "los-")) continue;
      bool listed = false;
      for (S32 d : mLOSDetails)
         listed |= d == i;
      if (!listed) mLOSDetails.push_back(i);
   }
   // Asking for each collision detail's accelerator up front means it is already built when
   // buildConvex and the convex hulls need it.
   for (S32 detail : mCollisionDetails)
      mShape->getAccelerator(detail);

   addToScene();
   return true;
}

void TSStatic::onRemove()
{
   // Before leaving the scene, each convex in the list frees every reference link still attached
   // to it, so no collision working list keeps a link to this object's convexes.
   for (Convex* c = mConvexList.mNext; c != &mConvexList; c = c->mNext)
      while (c->mReference.rLink.mNext != &c->mReference)
         c->mReference.rLink.mNext->free();
   removeFromScene();
   delete mShapeInstance;
   mShapeInstance = nullptr;
   Parent::onRemove();
}

void TSStatic::inspectPostApply()
{
   Parent::inspectPostApply();
   // On the server every mask bit is set, so all fields reach the clients again after an inspector
   // edit.
   if (!isGhost()) setMaskBits(0xFFFFFFFF);
}

Resource<TSShape> TSStatic::loadShape(const char* name)
{
   // An empty or unsafe name, or no resource manager, gives a null resource without touching the
   // disk.
   if (!name || !name[0] || !gResourceManager || !ResourceManager::isSafeFileName(name))
      return Resource<TSShape>();
   Resource<TSShape> shape = gResourceManager->load(name);
   // A file of another kind under that name is no shape.
   if (!shape.isNull() && !dynamic_cast<TSShape*>(shape.getInstance())) shape.unlock();
   return shape;
}

void TSStatic::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   // Every update carries the name and a client copy made from it fails to
   // add on a name it cannot load, which ends its connection: once added, the
   // server keeps only names it loads itself. The shape already loaded stays.
   if (!slotName || dStricmp(slotName, "shapeName") || !isProperlyAdded() || isGhost()) return;
   // A name equal to the one last loaded needs no new load.
   if (shapeName == mGoodShapeName) return;
   if (loadShape(shapeName).isNull())
   {
      Con::errorf("TSStatic::shapeName - cannot load the shape '%s'; keeping '%s'.", shapeName ? shapeName : "",
                  mGoodShapeName ? mGoodShapeName : "");
      shapeName = mGoodShapeName;
      return;
   }
   mGoodShapeName = shapeName;
}

void TSStatic::setWorldTransform(const MatrixF& transform)
{
   Parent::setWorldTransform(transform);
   // The render transform follows the world transform at once, with no interpolation.
   setRenderTransform(transform);
}

void TSStatic::installLights()
{
   qkInstallStaticShapeLights(getLightingSettings(), this);
}

void TSStatic::uninstallLights()
{
   qkUninstallStaticShapeLights(this);
}

// ---- network ---------------------------------------------------------------------------------

U32 TSStatic::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   // Every update carries the full state whatever the mask holds. unpackUpdate must read the same
   // fields in the same order.
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   const F32* m = getTransform();
   for (S32 i = 0; i < 16; i++)
      stream->write(m[i]);
   stream->write(getScale().x);
   stream->write(getScale().y);
   stream->write(getScale().z);
   stream->writeString(shapeName);
   getLightingSettings().pack(stream, mask, mLightingMask, this, connection);
   stream->writeFlag(allowLights);
   return retMask;
}

void TSStatic::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   MatrixF mat;
   F32* m = mat;
   for (S32 i = 0; i < 16; i++)
      stream->read(&m[i]);
   Point3F scale;
   stream->read(&scale.x);
   stream->read(&scale.y);
   stream->read(&scale.z);
   // Scale is applied before the transform, so the world box is computed with the new scale.
   setObjectScale(scale);
   setWorldTransform(mat);
   char name[256];
   stream->readString(name);
   shapeName = gStringTable->insert(name);
   getLightingSettings().unpack(this, stream);
   allowLights = stream->readFlag();
}

// ---- collision -------------------------------------------------------------------------------

void TSStatic::buildConvex(const Box3F& box, Convex* convex)
{
   if (!mShapeInstance || disableCollision) return;
   // Convexes of this object that no working list still references are freed before new ones are
   // handed out.
   mConvexList.deleteUnreferenced();

   // The query box is brought into unscaled object space, transform first and then division by
   // scale per axis, to be tested against mObjectBox.
   Box3F local = box;
   mWorldToObject.mul(local);
   const Point3F& s = mObjectScale;
   local.min.set(local.min.x / s.x, local.min.y / s.y, local.min.z / s.z);
   local.max.set(local.max.x / s.x, local.max.y / s.y, local.max.z / s.z);
   if (!local.overlaps(mObjectBox)) return;

   // One convex per collision detail with a non-empty hull, skipped when the working list already
   // holds this object's convex of the same index; a query repeated over the same area then adds
   // nothing new.
   for (U32 i = 0; i < mCollisionDetails.size(); i++)
   {
      const ConvexHullAccelerator* hull = mShape->getAccelerator(mCollisionDetails[i]);
      if (!hull || hull->numVerts == 0) continue;
      bool listed = false;
      CollisionWorkingList& head = convex->getWorkingList();
      for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
      {
         Convex* c = node->mConvex;
         if (c->mType == TSStaticConvexType && c->mObject == this &&
             static_cast<TSStaticConvex*>(c)->hullId == S32(i))
         {
            listed = true;
            break;
         }
      }
      if (listed) continue;
      TSStaticConvex* part = new TSStaticConvex;
      part->init(this, S32(i), mObjectBox);
      // The new convex is owned through this object's list and only referenced by the working
      // list.
      part->linkAfter(&mConvexList);
      convex->addToWorkingList(part);
   }
}

bool TSStatic::buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&)
{
   if (!mShapeInstance || disableCollision) return false;
   list->setTransform(mObjectToWorld, mObjectScale);
   list->setObject(this);
   // All collision details add their polygons to the same list. The result is true only when there
   // was at least one collision detail.
   for (S32 detail : mCollisionDetails)
   {
      mShapeInstance->animateDetail(detail);
      mShapeInstance->buildPolyList(list, detail);
   }
   return !mCollisionDetails.empty();
}

bool TSStatic::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (!mShapeInstance || disableCollision) return false;
   RayInfo best;
   // The closest hit over all ray details wins: a hit at t 0.3 in one detail replaces one at t 0.7
   // in another.
   best.t = 1e8f;
   bool hit = false;
   for (S32 detail : mLOSDetails)
   {
      mShapeInstance->animateDetail(detail);
      RayInfo ray;
      if (mShapeInstance->castRay(start, end, &ray, detail) && ray.t < best.t)
      {
         best = ray;
         hit = true;
      }
   }
   if (!hit) return false;
   *info = best;
   info->object = this;
   return true;
}

// ---- drawing ---------------------------------------------------------------------------------

bool TSStatic::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // Each state and key pair is handled only once; a second call with the same pair queues
   // nothing.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (!mShapeInstance || !state->isObjectRendered(this)) return false;

   const Point3F offset = getRenderPosition() - state->getCameraPosition();
   F32 dist = offset.len();
   if (dist < 0.01f) dist = 0.01f;
   // Nearly full fog (above 0.99) hides the shape entirely, and the distance is kept at 0.01 or
   // more for this test.
   if (state->getHazeAndFog(dist, offset.z) > 0.99f) return false;
   const Point3F& scale = getScale();
   // The detail is chosen as if the shape had its largest scale component removed: with scale (2,
   // 1, 1) at distance 40, the detail is picked as for distance 20.
   const F32 invScale = 1.0f / getMax(getMax(scale.x, scale.y), scale.z);
   if (gDetailManager)
      gDetailManager->selectDetails(mShapeInstance, dist, invScale);
   else
      mShapeInstance->selectCurrentDetail(dist * invScale);
   if (mShapeInstance->getCurrentDetail() < 0) return false;

   // Solid and translucent parts become separate images, so each part is drawn in its own pass;
   // the translucent one is sorted by its reference point.
   if (mShapeInstance->hasSolid())
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->textureSortKey = S32(mShapeHash);
      state->insertRenderImage(image);
   }
   if (mShapeInstance->hasTranslucency())
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->translucent = true;
      image->sortType = SceneRenderImage::SortByPoint;
      image->textureSortKey = S32(mShapeHash);
      state->setImageRefPoint(this, image);
      state->insertRenderImage(image);
   }
   // Always false: images are only queued here, and the caller goes on as it would for any other
   // object.
   return false;
}

void TSStatic::renderObject(SceneState* state, SceneRenderImage* image)
{
   if (!mShapeInstance) return;
   if (gDetailManager && !gDetailManager->selectCurrentDetail(mShapeInstance)) return;

   // The projection matrix and viewport are saved here and restored at the end, because
   // setupObjectProjection replaces the projection for this object.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glMatrixMode(GL_MODELVIEW);
   RectI viewport;
   dglGetViewport(viewport);
   if (allowLights) installLights();
   glMatrixMode(GL_PROJECTION);
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);

   const Point3F camera = state->getCameraPosition();
   const Box3F& world = getRenderWorldBox();
   // The camera position is clamped into the world box to get its nearest point; a camera inside
   // the box gives distance 0.
   const Point3F nearest(clampF(camera.x, world.min.x, world.max.x),
                         clampF(camera.y, world.min.y, world.max.y),
                         clampF(camera.z, world.min.z, world.max.z));
   const F32 boxDist = (nearest - camera).len();
   const Point3F edges = getObjBox().max - getObjBox().min;
   // The mean edge of the object box, projected at that distance, marks the shape as small when
   // scaled by 0.04 it falls below 0.0625.
   if (dglProjectRadius(boxDist, (edges.x + edges.y + edges.z) / 3.0f) * 0.04f < 0.0625f)
      gTSRenderingSmall = true;

   glPushMatrix();
   MatrixF render = getRenderTransform();
   dglMultMatrix(render);
   const Point3F& scale = getScale();
   glScalef(scale.x, scale.y, scale.z);
   const Point3F offset = getRenderPosition() - camera;
   TSShapeInstance::setupFog(state->getHazeAndFog(getMax(offset.len(), 0.01f), offset.z),
                             state->getFogColor());
   // Each image draws only its own half: a translucent image skips opaque meshes and a solid one
   // skips translucent meshes. Both flags and the small flag are cleared after rendering.
   gTSRenderState.skipOpaque = image->translucent;
   gTSRenderState.skipTranslucent = !image->translucent;
   mShapeInstance->animate();
   mShapeInstance->render();
   gTSRenderState.skipOpaque = false;
   gTSRenderState.skipTranslucent = false;
   gTSRenderingSmall = false;
   glPopMatrix();
   if (allowLights) uninstallLights();
   dglSetCanonicalState();

   // The object box is drawn in magenta under the object's transform and scale, and the world box
   // in cyan in world space.
   if (SceneGraph::smRenderBoundingBoxes)
   {
      glDisable(GL_TEXTURE_2D);
      glPushMatrix();
      dglMultMatrix(render);
      glScalef(scale.x, scale.y, scale.z);
      glColor3f(1, 0, 1);
      wireBox(getObjBox());
      glPopMatrix();
      glColor3f(0, 1, 1);
      wireBox(getRenderWorldBox());
      glColor4f(1, 1, 1, 1);
   }

   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dglSetViewport(viewport);
}
