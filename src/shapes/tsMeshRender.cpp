// Mesh draws (standard, skinned, sorted), the camera-facing turn, vertex
// morphing between details, and the GL state machine around them: the begin
// and end of a detail draw, the material set-up, fades and the extra
// environment-map, detail-map and fog passes.

#include "shapes/tsMeshRender.h"

#include <cmath>

#include "console/console.h"
#include "dgl/dglMatrix.h"
#include "lighting/qkDynamicLighting.h"
#include "platform/platformGL.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsShapeRender.h"
#include "shapes/tsSkinMesh.h"
#include "shapes/tsSortedMesh.h"

// Shared state of one detail draw: the current material word and flags, the alpha factors whose
// product is sent as the vertex colour, the detail texture scale and the fog and texture-matrix
// switches. beginMaterials resets it, setupMaterial and setFade change it, and the extra passes
// reuse its alpha fields.
TSMeshRenderState gTSMeshState;

namespace
{
// Short aliases. st is this file's own state; rs is the shape-level render state, which supplies
// the texture units, the method chosen for detail maps, environment maps and fog, and the override
// texture.
TSMeshRenderState& st = gTSMeshState;
TSShapeRenderState& rs = gTSRenderState;

// Bits of a material word compared when deciding on a new set-up.
const U32 kMaterialCompareMask = TSDrawPrimitive::MaterialMask | TSDrawPrimitive::NoMaterial;

// Morph save buffers (positions and texture coordinates, at each mesh's
// merge buffer start) and the normals saved by one draw.
Vector<Point3F> sMorphVerts;
// Both buffers are sized together by tsSizeMorphBuffers and indexed from each mesh's
// mergeBufferStart, so meshes with separate start values can keep their saved vertices at the same
// time.
Vector<Point2F> sMorphTVerts;
// Sized on each standard draw to the mesh's morph count; it only has to hold the values until that
// draw restores them.
Vector<Point3F> sMorphNorms;
// Decoded byte normals of one draw.
Vector<Point3F> sDecodedNorms;

// The console preference is read on every call, so changing it takes effect on the next unit
// switch. When this is false, activeUnit and clientUnit do nothing, and every unit set-up in this
// file lands on the one current unit.
bool multitextureOn()
{
   return gGLState.multitextureSupported && !Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture");
}

bool combineOn()
{
   return gGLState.texEnvCombineSupported && !Con::getBoolVariable("$pref::OpenGL::disableEXTTexEnvCombine");
}

bool lockArraysOn()
{
   return gGLState.compiledVertexArraySupported &&
          !Con::getBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray");
}

// Unit numbers are offsets from texture unit 0. The server-side unit set here controls the texture
// environment and binding; the client-side unit from clientUnit controls which unit a texture
// coordinate array belongs to.
void activeUnit(S32 unit)
{
   if (multitextureOn()) glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
}

void clientUnit(S32 unit)
{
   if (multitextureOn()) glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
}

// These are the only two methods that give the detail map a unit inside the main draw. Any other
// method either draws no detail or uses the separate detail-map pass.
bool detailUnitUsed()
{
   return rs.detailMethod == TSShapeRenderState::DetailMapOneUnit ||
          rs.detailMethod == TSShapeRenderState::DetailMapTwoUnits;
}

void enable(GLenum cap, bool on)
{
   if (on)
      glEnable(cap);
   else
      glDisable(cap);
}

// ---- material list look-ups (any index, any list)

U32 textureName(TSMaterialList* list, S32 index)
{
   // A null list, a negative index or an index past the end gives name 0, so binding the result
   // selects GL's default texture and does not fail.
   if (!list || index < 0 || U32(index) >= list->size()) return 0;
   return list->getMaterial(U32(index)).getGLName();
}

// An entry past the end of a per-material side vector gives -1, which callers read as "no map for
// this material". Side vectors shorter than the material list therefore need no padding.
S32 auxIndex(const Vector<S32>& v, U32 i)
{
   return i < v.size() ? v[i] : -1;
}

F32 auxScale(const Vector<F32>& v, U32 i, F32 otherwise)
{
   return i < v.size() ? v[i] : otherwise;
}

U32 flagsOf(TSMaterialList* list, U32 i)
{
   return list ? list->getFlags(i) : 0;
}

F32 reflectionOf(TSMaterialList* list, U32 i)
{
   return list ? auxScale(list->mReflectionAmounts, i, 1.0f) : 1.0f;
}

// Coordinates for meshes without a texture-coordinate frame: the array is
// on during every draw, so it must point at vertsPerFrame pairs.
const Point2F* zeroCoords(S32 count)
{
   // The buffer only grows and is shared by all meshes. Requests for fewer pairs reuse the longer
   // buffer, which stays all zero because nothing in this file writes into it.
   static Vector<Point2F> zeros;
   if (S32(zeros.size()) < count)
   {
      zeros.setSize(U32(count));
      for (Point2F& p : zeros)
         p.set(0.0f, 0.0f);
   }
   return zeros.address();
}

// ---- colour rule

void sendColour(F32 alpha)
{
   // The alpha goes both to the current colour and to the material's ambient and diffuse, so it
   // reaches unlit and lit draws alike.
   glColor4f(1.0f, 1.0f, 1.0f, alpha);
   const GLfloat colour[4] = {1.0f, 1.0f, 1.0f, alpha};
   glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
}

void setCurrentAlpha(F32 alpha)
{
   // The new alpha is stored even when no call is made. For example, going from 1.0 to 0.9995
   // stores 0.9995 but sends nothing, while 1.0 to 0.9 sends 0.9.
   const F32 previous = st.currentAlpha;
   st.currentAlpha = alpha;
   // Moves of a thousandth or less are not worth a GL call.
   if (std::fabs(alpha - previous) > 0.001f) sendColour(alpha);
}

// ---- combiner set-ups of the active unit

void combineRGB(GLenum mode, GLenum s0, GLenum o0, GLenum s1 = GL_PREVIOUS, GLenum o1 = GL_SRC_COLOR,
                GLenum s2 = GL_PREVIOUS, GLenum o2 = GL_SRC_ALPHA)
{
   // Sets the active unit's RGB combiner. With GL_INTERPOLATE the result is arg0*arg2 +
   // arg1*(1-arg2), with GL_MODULATE it is arg0*arg1, and with GL_REPLACE it is arg0. By default
   // arg1 is the previous colour and arg2 the previous alpha.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(mode));
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GLint(s0));
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GLint(o0));
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GLint(s1));
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GLint(o1));
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GLint(s2));
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GLint(o2));
}

void combineAlpha(GLenum mode, GLenum s0, GLenum s1 = GL_PREVIOUS, GLenum s2 = GL_PREVIOUS)
{
   // Every alpha operand is source alpha, so only the sources vary between the set-ups below.
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GLint(mode));
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GLint(s0));
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GLint(s1));
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_ALPHA, GLint(s2));
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA, GL_SRC_ALPHA);
}

void constantColour(F32 r, F32 g, F32 b, F32 a)
{
   const GLfloat c[4] = {r, g, b, a};
   // Sets the active unit's constant colour, which the combiners read as the GL_CONSTANT source.
   glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
}

void sphereMap(bool on)
{
   // The generation mode is only written when turning on. Turning off just disables S and T
   // generation on the active unit.
   if (on)
   {
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
   }
   enable(GL_TEXTURE_GEN_S, on);
   enable(GL_TEXTURE_GEN_T, on);
}

// The detail unit's texture matrix: a uniform scale.
void loadDetailScale(F32 scale)
{
   // Starts from identity and puts the scale in the three diagonal entries 0, 5 and 10. Matrix
   // mode is left at GL_MODELVIEW, which the rest of this file expects.
   MatrixF m(true);
   m[0] = m[5] = m[10] = scale;
   glMatrixMode(GL_TEXTURE);
   dglLoadMatrix(m);
   glMatrixMode(GL_MODELVIEW);
}

void resetTextureMatrix()
{
   glMatrixMode(GL_TEXTURE);
   glLoadIdentity();
   glMatrixMode(GL_MODELVIEW);
}

// ---- draws

void drawPrimitive(const TSMesh& mesh, const TSDrawPrimitive& prim)
{
   // A primitive whose index range falls outside the index array is skipped. For example, start 10
   // with 6 elements over 15 indices reaches 16 and is not drawn. A negative start is caught as
   // well, since start is signed.
   if (prim.start < 0 || prim.numElements <= 0 || S32(prim.start) + prim.numElements > mesh.indices.size())
      return;
   // A word with any type bit set is drawn as a triangle strip; a word with none is drawn as a
   // plain triangle list.
   const GLenum mode = (prim.matIndex & TSDrawPrimitive::TypeMask) ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
   glDrawElements(mode, prim.numElements, GL_UNSIGNED_SHORT, mesh.indices.address + prim.start);
}

// Frame f's first vertex, or -1 when the frame lies outside the arrays.
S32 frameStart(const TSMesh& mesh, S32 frame, S32 count)
{
   // Returns -1 for a negative frame or an empty frame size. The product is taken in 64 bits so a
   // large frame number cannot wrap. For example, with 100 vertices per frame and 300 entries,
   // frame 2 gives 200, and frame 3 gives -1 because 400 exceeds 300.
   if (frame < 0 || mesh.vertsPerFrame < 1) return -1;
   const S64 start = S64(frame) * mesh.vertsPerFrame;
   if (start + mesh.vertsPerFrame > count) return -1;
   return S32(start);
}

void lockArrays(S32 count)
{
   // Always locks from vertex 0; callers pass the number of vertices their pointers cover.
   if (lockArraysOn()) glLockArraysEXT(0, count);
}

void unlockArrays()
{
   if (lockArraysOn()) glUnlockArraysEXT();
}

// Texture coordinates for unit 0 and, when one is in use, the detail unit.
void pointTexCoords(const Point2F* coords)
{
   // The base unit must be the current client unit on entry. The detail unit gets the same
   // coordinates, and the client unit is switched back to the base unit afterwards so later
   // pointer calls reach the base unit.
   glTexCoordPointer(2, GL_FLOAT, 0, coords);
   if (detailUnitUsed())
   {
      clientUnit(rs.detailUnit);
      glTexCoordPointer(2, GL_FLOAT, 0, coords);
      clientUnit(rs.baseUnit);
   }
}

// 256 unit vectors spread over the sphere for byte normals.
const Point3F* encodedNormalTable()
{
   // Built once on first use. Each entry is a point of a spiral over the unit sphere: z falls
   // evenly from 1-1/256 (about 0.996, radius about 0.088) down to -1+1/256, and each step turns
   // by the golden angle.
   static Point3F table[256];
   static bool made = false;
   if (!made)
   {
      const F32 golden = 2.39996323f; // radians between neighbours
      for (S32 i = 0; i < 256; i++)
      {
         const F32 z = 1.0f - (2.0f * F32(i) + 1.0f) / 256.0f;
         const F32 r = std::sqrt(1.0f - z * z);
         table[i].set(r * std::cos(golden * F32(i)), r * std::sin(golden * F32(i)), z);
      }
      made = true;
   }
   return table;
}

void updateSkinOf(TSMesh* mesh)
{
   // Skinned meshes are brought up to date before the extra passes read their vertices. A mesh of
   // any other type, or a time when no node transforms are set, leaves the vertices untouched.
   if (mesh->getMeshType() == TSMesh::SkinMeshType && TSSkinMesh::smNodeTransforms)
      static_cast<TSSkinMesh*>(mesh)->updateSkin(TSSkinMesh::smNodeTransforms);
}
} // namespace

// ---- camera-facing turn

void tsFaceCamera(MatrixF& m, bool zAxisOnly)
{
   // Full billboarding sets the upper 3x3 to identity, which removes both rotation and scale;
   // faceCamera reapplies the object scale afterwards. In z-axis mode, column 2 is kept and
   // columns 0 and 1 are rebuilt at right angles to it.
   if (!zAxisOnly)
   {
      m.setColumn(0, Point3F(1, 0, 0));
      m.setColumn(1, Point3F(0, 1, 0));
      m.setColumn(2, Point3F(0, 0, 1));
      return;
   }
   // m[2], m[6] and m[10] are column 2 of the row-major matrix.
   const Point3F z(m[2], m[6], m[10]);
   Point3F x, y;
   // When column 2 is almost along y, the vector (m[10], 0, -m[2]) would be close to zero length,
   // so the other axis is built first. For example, with z = (0, 0, 1) the else branch gives y =
   // (1, 0, 0) and x = z × y = (0, 1, 0), which is identity again.
   if (std::fabs(m[6]) >= 0.99f)
   {
      x.set(0.0f, m[10], -m[6]);
      x.normalize();
      y = mCross(x, z);
   }
   else
   {
      y.set(m[10], 0.0f, -m[2]);
      y.normalize();
      x = mCross(z, y);
   }
   m.setColumn(0, y);
   m.setColumn(1, x);
}

bool TSMesh::faceCamera() const
{
   // Meshes without the Billboard bit answer false and push nothing, so callers pop only on true.
   if (!(meshType & Billboard)) return false;
   // Pushed, so an object drawn without a node keeps the caller's matrix.
   glPushMatrix();
   MatrixF m;
   dglGetModelview(m);
   tsFaceCamera(m, (meshType & BillboardZAxis) != 0);
   dglLoadMatrix(m);
   // Put back because tsFaceCamera's full turn dropped the object's scale from the modelview.
   if (rs.objectScale) glScalef(rs.objectScale->x, rs.objectScale->y, rs.objectScale->z);
   return true;
}

// ---- morphing

void tsSizeMorphBuffers(S32 size)
{
   // A negative size is clamped to 0. Normals are not sized here; render sizes its own normal
   // buffer.
   if (size < 0) size = 0;
   sMorphVerts.setSize(U32(size));
   sMorphTVerts.setSize(U32(size));
}

namespace
{
// The morph range of a mesh: first morph vertex and count; false when the
// mesh has none or its save slot lies outside the buffers.
bool morphRange(const TSMesh* mesh, S32& first, S32& count)
{
   // The morph vertices are the last count vertices of frame 0. For example, with 100 vertices per
   // frame and 20 merge indices, first is 80. A slot that does not fit in the save buffers makes
   // the mesh skip morphing entirely.
   count = mesh->mergeIndices.size();
   first = mesh->vertsPerFrame - count;
   if (count <= 0 || first < 0 || mesh->verts.size() < mesh->vertsPerFrame) return false;
   const S32 at = mesh->mergeBufferStart;
   return at >= 0 && S64(at) + count <= S64(sMorphVerts.size());
}

template <class T> T blend(const T& p, const T& q, F32 a)
{
   // a = 1 gives p and a = 0 gives q. For example, with p = (4, 0, 0), q = 0 and a = 0.25, the
   // result is (1, 0, 0).
   return p * a + q * (1.0f - a);
}
} // namespace

void morphVertices(TSMesh* mesh)
{
   S32 first, count;
   // Must be followed by restoreMorphedVertices before the next call on the same mesh, because the
   // originals are saved from the mesh arrays, and a second call would save the already blended
   // values.
   if (!mesh || !morphRange(mesh, first, count)) return;
   const S32 at = mesh->mergeBufferStart;
   const bool hasTVerts = mesh->tverts.size() >= mesh->vertsPerFrame;
   for (S32 j = 0; j < count; j++)
   {
      // All originals are saved before any vertex is overwritten, so a target that is itself a
      // morph vertex can still be read unblended from the buffer.
      sMorphVerts[U32(at + j)] = mesh->verts[first + j];
      if (hasTVerts) sMorphTVerts[U32(at + j)] = mesh->tverts[first + j];
   }
   const F32 a = rs.intraDetail;
   for (S32 j = 0; j < count; j++)
   {
      // A target at or past vertsPerFrame is skipped, leaving that vertex at its own position.
      const S32 target = mesh->mergeIndices[j];
      if (target >= mesh->vertsPerFrame) continue;
      // Targets below first are never written here, so they are read straight from the mesh; morph
      // targets are read from their saved copies.
      const Point3F q = target < first ? mesh->verts[target] : sMorphVerts[U32(at + target - first)];
      mesh->verts[first + j] = blend(sMorphVerts[U32(at + j)], q, a);
      if (hasTVerts)
      {
         const Point2F qt = target < first ? mesh->tverts[target] : sMorphTVerts[U32(at + target - first)];
         mesh->tverts[first + j] = blend(sMorphTVerts[U32(at + j)], qt, a);
      }
   }
}

// Runs the same range test as morphVertices, so a mesh that was never morphed is never written
// here.
void restoreMorphedVertices(TSMesh* mesh)
{
   S32 first, count;
   if (!mesh || !morphRange(mesh, first, count)) return;
   const S32 at = mesh->mergeBufferStart;
   const bool hasTVerts = mesh->tverts.size() >= mesh->vertsPerFrame;
   for (S32 j = 0; j < count; j++)
   {
      mesh->verts[first + j] = sMorphVerts[U32(at + j)];
      if (hasTVerts) mesh->tverts[first + j] = sMorphTVerts[U32(at + j)];
   }
}

// ---- standard draw

void TSMesh::render(S32 frame, S32 matFrame, TSMaterialList* materials)
{
   // Texture coordinates fall back to frame 0 when matFrame is out of range. When there are no
   // coordinates at all, t0 stays -1 and the shared zero array is bound instead.
   if (vertsPerFrame < 1) return;
   const S32 v0 = frameStart(*this, frame, verts.size());
   const S32 n0 = frameStart(*this, frame, norms.size());
   if (v0 < 0 || n0 < 0) return;
   S32 t0 = frameStart(*this, matFrame, tverts.size());
   if (t0 < 0) t0 = frameStart(*this, 0, tverts.size());

   const bool turned = faceCamera();

   Point3F* normals = norms.address + n0;
   // Byte normals are only used when the byte array covers the whole frame. They are decoded
   // through the table into a scratch buffer, which then stands in for the float normals.
   const bool encoded = (meshType & UseEncodedNormals) && encodedNorms.size() >= n0 + vertsPerFrame;
   if (encoded)
   {
      const Point3F* table = encodedNormalTable();
      sDecodedNorms.setSize(U32(vertsPerFrame));
      for (S32 i = 0; i < vertsPerFrame; i++)
         sDecodedNorms[U32(i)] = table[encodedNorms[n0 + i]];
      normals = sDecodedNorms.address();
   }

   // Morph vertices' normals blend toward their targets' like the positions.
   const S32 count = mergeIndices.size();
   const S32 first = vertsPerFrame - count;
   // Normals are blended only for frame 0 and only while intraDetail is below 1, matching the
   // range morphVertices blends. The blend writes in place, either into the mesh's normals or into
   // the decoded scratch buffer.
   const bool morphNormals = frame == 0 && count > 0 && first >= 0 && rs.intraDetail < 1.0f;
   if (morphNormals)
   {
      sMorphNorms.setSize(U32(count));
      for (S32 j = 0; j < count; j++)
         sMorphNorms[U32(j)] = normals[first + j];
      for (S32 j = 0; j < count; j++)
      {
         const S32 target = mergeIndices[j];
         if (target >= vertsPerFrame) continue;
         // As with positions, all originals are copied first, so a morph target is read unblended.
         const Point3F q = target < first ? normals[target] : sMorphNorms[U32(target - first)];
         normals[first + j] = blend(sMorphNorms[U32(j)], q, rs.intraDetail);
      }
   }

   glVertexPointer(3, GL_FLOAT, 0, verts.address + v0);
   glNormalPointer(GL_FLOAT, 0, normals);
   pointTexCoords(t0 >= 0 ? tverts.address + t0 : zeroCoords(vertsPerFrame));
   lockArrays(vertsPerFrame);
   for (S32 p = 0; p < primitives.size(); p++)
   {
      const TSDrawPrimitive& prim = primitives[p];
      // The material word and the current index are compared only in the material and no-material
      // bits. For example, current 5 and word 5|Strip differ only in a type bit, so no new set-up
      // is made.
      if ((prim.matIndex ^ st.currentMaterialIndex) & kMaterialCompareMask)
         setupMaterial(prim.matIndex, materials);
      drawPrimitive(*this, prim);
   }
   unlockArrays();

   // The decoded buffer is rebuilt on every draw, so only the mesh's own normals need their
   // originals back.
   if (morphNormals && !encoded)
      for (S32 j = 0; j < count; j++)
         normals[first + j] = sMorphNorms[U32(j)];
   if (turned) glPopMatrix();
}

void TSSkinMesh::render(S32 frame, S32 matFrame, TSMaterialList* materials)
{
   // Skinning runs first so the standard draw reads this frame's skinned vertices.
   if (smNodeTransforms) updateSkin(smNodeTransforms);
   TSMesh::render(frame, matFrame, materials);
}

void TSSortedMesh::render(S32 frame, S32 matFrame, TSMaterialList* materials)
{
   // Any frame, texture frame or range outside the arrays returns before any GL state is touched.
   // A matFrame of 0 means the texture frame follows the vertex frame.
   if (vertsPerFrame < 1 || frame < 0 || frame >= firstVerts.size() || frame >= numVerts.size()) return;

   const S32 first = firstVerts[frame];
   const S32 tFrame = matFrame == 0 ? frame : matFrame;
   if (tFrame < 0 || tFrame >= firstTVerts.size()) return;
   // Indices reach vertsPerFrame vertices past each frame's start.
   const S64 reach = S64(first) + vertsPerFrame;
   if (reach > verts.size() || reach > norms.size() ||
       S64(firstTVerts[tFrame]) + vertsPerFrame > tverts.size())
      return;
   const bool turned = faceCamera();
   MatrixF view;
   dglGetModelview(view);
   // The camera position is the translation of the inverse modelview, taken after any billboard
   // turn, so it is in the mesh's own space for the cluster order.
   view.inverse();
   const Point3F camera = view.getPosition();
   glVertexPointer(3, GL_FLOAT, 0, verts.address + first);
   glNormalPointer(GL_FLOAT, 0, norms.address + first);
   pointTexCoords(tverts.address + firstTVerts[tFrame]);
   lockArrays(numVerts[frame]);
   // Meshes flagged to always write depth turn depth writes back on after every material set-up,
   // because a translucent set-up turns them off.
   if (alwaysWriteDepth) glDepthMask(GL_TRUE);

   Vector<S32> order;
   // Clusters are drawn in the order getClusterOrder gives for this camera position; primitives
   // past the end of the array are cut off.
   getClusterOrder(frame, camera, order);
   for (S32 c : order)
   {
      const Cluster& cluster = clusters[c];
      for (S32 p = cluster.startPrimitive; p < cluster.endPrimitive && p < primitives.size(); p++)
      {
         const TSDrawPrimitive& prim = primitives[p];
         if ((prim.matIndex ^ st.currentMaterialIndex) & kMaterialCompareMask)
         {
            setupMaterial(prim.matIndex, materials);
            if (alwaysWriteDepth) glDepthMask(GL_TRUE);
         }
         drawPrimitive(*this, prim);
      }
   }
   unlockArrays();
   // Leaves the depth mask as setupMaterial would for the last material, so the next draw's
   // comparison with the current flags still holds.
   if (alwaysWriteDepth && (st.currentMaterialFlags & TSMaterialList::Translucent)) glDepthMask(GL_FALSE);
   if (turned) glPopMatrix();
}

// ---- begin and end of a detail draw

void TSMesh::beginMaterials()
{
   // Every alpha factor starts at 1. The always-alpha factor is the only one taken from the shape
   // state here; the environment set-up below may lower the material factor.
   st.detailTextureScale = 1.0f;
   st.fadeFactor = 1.0f;
   st.materialAlphaFactor = 1.0f;
   st.fogAlphaFactor = 1.0f;
   st.currentAlpha = 1.0f;
   st.fading = false;
   st.textureMatrixPushed = false;
   st.fogUnitOff = false;
   st.alwaysAlphaFactor = rs.alwaysAlpha ? rs.alwaysAlphaValue : 1.0f;
   const S32 b = rs.baseUnit;

   if (detailUnitUsed())
   {
      clientUnit(rs.detailUnit);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      clientUnit(b);
      activeUnit(rs.detailUnit);
      glEnable(GL_TEXTURE_2D);
      if (rs.detailMethod == TSShapeRenderState::DetailMapOneUnit)
      {
         // One-unit detail multiplies by the detail texture, then doubles: a detail texel of 0.5
         // gives 0.5 × 2 = 1 and leaves the colour unchanged, while brighter texels lighten and
         // darker ones darken.
         combineRGB(GL_MODULATE, GL_PREVIOUS, GL_SRC_COLOR, GL_TEXTURE, GL_SRC_COLOR);
         glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 2);
         combineAlpha(GL_REPLACE, GL_PREVIOUS);
      }
      else
      {
         // Gives constantAlpha*tex + constantRGB*(1-tex), with the alpha at (1+f)/2 and the RGB at
         // (1-f)/2. A texel of 0.5 always gives 0.5. With f = 0 every texel gives 0.5, so there is
         // no detail; with f = 1 the output is the texel itself.
         const F32 f = rs.detailMapAlpha;
         combineRGB(GL_INTERPOLATE, GL_CONSTANT, GL_SRC_ALPHA, GL_CONSTANT, GL_SRC_COLOR, GL_TEXTURE,
                    GL_SRC_COLOR);
         combineAlpha(GL_REPLACE, GL_CONSTANT);
         constantColour((1.0f - f) * 0.5f, (1.0f - f) * 0.5f, (1.0f - f) * 0.5f, (1.0f + f) * 0.5f);
         activeUnit(rs.detailUnit + 2);
         combineRGB(GL_MODULATE, GL_PREVIOUS, GL_SRC_COLOR, GL_PRIMARY_COLOR, GL_SRC_COLOR);
         combineAlpha(GL_MODULATE, GL_PREVIOUS, GL_PRIMARY_COLOR);
      }
      activeUnit(b);
   }

   if (rs.environmentMethod == TSShapeRenderState::EnvironmentMapOneUnit ||
       rs.environmentMethod == TSShapeRenderState::EnvironmentMapThreeUnits)
   {
      S32 sphereUnit = rs.environmentUnit;
      if (rs.environmentMethod == TSShapeRenderState::EnvironmentMapThreeUnits)
      {
         // The reflectance map's alpha masks the reflection.
         activeUnit(rs.environmentUnit);
         glEnable(GL_TEXTURE_2D);
         combineRGB(GL_REPLACE, GL_PREVIOUS, GL_SRC_COLOR);
         combineAlpha(GL_INTERPOLATE, GL_CONSTANT, GL_TEXTURE, GL_PREVIOUS);
         constantColour(1.0f, 1.0f, 1.0f, 1.0f);
         sphereUnit = rs.environmentUnit + 1;
      }
      activeUnit(sphereUnit);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, rs.environmentMapGLName);
      // The sphere unit gives env*prevAlpha + prev*(1-prevAlpha), so the vertex alpha weighs the
      // reflection. For example, an alpha of 0.3 gives 30% environment and 70% base colour.
      combineRGB(GL_INTERPOLATE, GL_TEXTURE, GL_SRC_COLOR, GL_PREVIOUS, GL_SRC_COLOR, GL_PREVIOUS,
                 GL_SRC_ALPHA);
      combineAlpha(GL_REPLACE, GL_PREVIOUS);
      sphereMap(true);
      // Feeds environmentMapAlpha into the vertex alpha, which the sphere unit reads as the
      // reflection weight.
      st.materialAlphaFactor = rs.environmentMapAlpha;
      activeUnit(b);
   }

   if (rs.fogMethod == TSShapeRenderState::FogOneUnit)
   {
      activeUnit(rs.fogUnit);
      glEnable(GL_TEXTURE_2D);
      const TextureRef* fog = TSShapeInstance::smFogTextureHandle;
      glBindTexture(GL_TEXTURE_2D, fog ? fog->getGLName() : 0);
      // The unit has no coordinates of its own: a flat texture must read
      // the same wherever it is sampled, never its border.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      const GLenum factor = TSShapeInstance::smFogTexture ? GL_TEXTURE : GL_CONSTANT;
      // Gives fogTex*factor + prev*(1-factor), where the factor is the fog texture's alpha or,
      // without a fog texture, the constant alpha. For example, a fogAmount of 0.25 keeps 75% of
      // the previous colour.
      combineRGB(GL_INTERPOLATE, GL_TEXTURE, GL_SRC_COLOR, GL_PREVIOUS, GL_SRC_COLOR, factor, GL_SRC_ALPHA);
      combineAlpha(GL_REPLACE, GL_PREVIOUS);
      constantColour(rs.fogColour[0], rs.fogColour[1], rs.fogColour[2], rs.fogAmount);
      activeUnit(b);
   }

   // Starting the index at NoMaterial makes the first real material differ in the compared bits,
   // so it is always set up. A no-material primitive matches it and is drawn untextured, since
   // texturing is off at the end of this function.
   st.currentMaterialFlags = TSMaterialList::S_Wrap | TSMaterialList::T_Wrap;
   st.currentMaterialIndex = TSDrawPrimitive::NoMaterial;

   glEnable(GL_CULL_FACE);
   // Mesh triangles are treated as clockwise-front here; each end function restores GL_CCW.
   glFrontFace(GL_CW);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_NORMAL_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   qkSetupModulate2xAlpha();
   glDisable(GL_BLEND);
   glDepthMask(GL_TRUE);

   // Recorded so setupMaterial only turns lighting on when it was on at the start, and so
   // endMaterials can put it back.
   st.lightingWasOn = glIsEnabled(GL_LIGHTING) != 0;
   // The vertex alpha is always the product of the four factors; the set-ups below change one
   // factor and resend the product.
   st.currentAlpha = st.alwaysAlphaFactor * st.fadeFactor * st.materialAlphaFactor * st.fogAlphaFactor;
   sendColour(st.currentAlpha);
   glDisable(GL_TEXTURE_2D);
}

void TSMesh::endMaterials()
{
   if (detailUnitUsed())
   {
      const S32 d = rs.detailUnit;
      activeUnit(d);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glDisable(GL_TEXTURE_2D);
      // The scale is reset only when a material moved it away from 1, and it acts on the detail
      // unit that is active at this point.
      if (std::fabs(st.detailTextureScale - 1.0f) > 0.001f) resetTextureMatrix();
      if (rs.detailMethod == TSShapeRenderState::DetailMapTwoUnits)
      {
         constantColour(0.0f, 0.0f, 0.0f, 0.0f);
         activeUnit(d + 1);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
         glDisable(GL_TEXTURE_2D);
      }
      glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
      clientUnit(d);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      clientUnit(rs.baseUnit);
   }

   if (rs.environmentMethod == TSShapeRenderState::EnvironmentMapOneUnit)
   {
      activeUnit(rs.environmentUnit);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glDisable(GL_TEXTURE_2D);
      sphereMap(false);
   }
   else if (rs.environmentMethod == TSShapeRenderState::EnvironmentMapThreeUnits)
   {
      for (S32 u = 0; u < 3; u++)
      {
         activeUnit(rs.environmentUnit + u);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
         glDisable(GL_TEXTURE_2D);
         if (u == 1) sphereMap(false);
      }
   }

   if (rs.fogMethod == TSShapeRenderState::FogOneUnit)
   {
      activeUnit(rs.fogUnit);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      sphereMap(false);
      glDisable(GL_TEXTURE_2D);
   }

   if (multitextureOn())
   {
      activeUnit(rs.baseUnit);
      qkResetSelfIllumCombiner();
   }

   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glDisable(GL_CULL_FACE);
   glFrontFace(GL_CCW); // other renderers cull with the default winding
   glDepthMask(GL_TRUE);
   if (st.lightingWasOn && !glIsEnabled(GL_LIGHTING)) glEnable(GL_LIGHTING);

   // Leaves unit 0 as both the active and the client unit for the code that draws after this.
   if (rs.baseUnit != 0)
   {
      activeUnit(0);
      clientUnit(0);
   }
   // Pops the identity texture matrix that setupMaterial pushed for a translucent material under
   // the override texture.
   if (st.textureMatrixPushed)
   {
      glMatrixMode(GL_TEXTURE);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      st.textureMatrixPushed = false;
   }
}

// ---- material set-up

void TSMesh::setupMaterial(U32 word, TSMaterialList* materials)
{
   const S32 b = rs.baseUnit;
   // Either the new word or the current one lacks a material. A new no-material word turns
   // texturing and blending off and returns early. Translucent is cleared from the flags so the
   // next real material is seen as a change.
   if ((word | st.currentMaterialIndex) & TSDrawPrimitive::NoMaterial)
   {
      if (word & TSDrawPrimitive::NoMaterial)
      {
         glDisable(GL_TEXTURE_2D);
         glDisable(GL_BLEND);
         glDepthMask(GL_TRUE);
         // Wrap modes and the alpha are left as they were, since there is no texture to apply them
         // to.
         st.currentMaterialFlags &= ~U32(TSMaterialList::Translucent);
         st.currentMaterialIndex = word;
         return;
      }
      glEnable(GL_TEXTURE_2D);
   }

   const U32 i = word & TSDrawPrimitive::MaterialMask;
   const U32 m = flagsOf(materials, i);
   U32 flags = m;
   // Always-alpha and fading force the translucent path, so blending is on for them even when the
   // material is opaque.
   if (rs.alwaysAlpha || st.fading) flags |= TSMaterialList::Translucent;
   U32 changed = st.currentMaterialFlags ^ flags;
   // A change in NeverEnvMap only matters for one-unit environment mapping; otherwise it is masked
   // out so that it cannot start the state block below by itself.
   if (rs.environmentMethod != TSShapeRenderState::EnvironmentMapOneUnit)
      changed &= ~U32(TSMaterialList::NeverEnvMap);
   st.currentMaterialFlags = flags;
   st.currentMaterialIndex = i;

   // The override texture replaces only the base texture of opaque materials; translucent ones
   // keep their own.
   const bool override = rs.overrideTextureOn && !(m & TSMaterialList::Translucent);
   glBindTexture(GL_TEXTURE_2D, override ? rs.overrideTexture.getGLName() : textureName(materials, S32(i)));

   if (changed)
   {
      if ((changed & TSMaterialList::NeverEnvMap) && !rs.overrideTextureOn)
      {
         activeUnit(rs.environmentUnit);
         enable(GL_TEXTURE_2D, !(m & TSMaterialList::NeverEnvMap));
         activeUnit(b);
      }
      if (flags & TSMaterialList::Translucent)
      {
         // Two-pass fog skips translucent surfaces in drawFog, so their alpha is lowered instead.
         // For example, a fogAmount of 0.4 multiplies the alpha by 0.6.
         if (rs.fogMethod == TSShapeRenderState::FogTwoPass)
            st.fogAlphaFactor = 1.0f - rs.fogAmount;
         else if (rs.fogMethod == TSShapeRenderState::FogOneUnit &&
                  (flags & (TSMaterialList::Additive | TSMaterialList::Subtractive)))
         {
            // For additive and subtractive translucency the fog unit is turned off and the fog
            // lowers the alpha instead. fogUnitOff records this so the unit can be turned back on
            // later.
            activeUnit(rs.fogUnit);
            glDisable(GL_TEXTURE_2D);
            activeUnit(b);
            st.fogAlphaFactor = 1.0f - rs.fogAmount;
            st.fogUnitOff = true;
         }
         glEnable(GL_BLEND);
         glDepthMask(GL_FALSE);
      }
      else
      {
         if (rs.fogMethod == TSShapeRenderState::FogTwoPass) st.fogAlphaFactor = 1.0f;
         glDisable(GL_BLEND);
         glDepthMask(GL_TRUE);
      }
      // The fog unit comes back with the first material it reaches again.
      if (st.fogUnitOff && rs.fogMethod == TSShapeRenderState::FogOneUnit &&
          !((flags & TSMaterialList::Translucent) &&
            (flags & (TSMaterialList::Additive | TSMaterialList::Subtractive))))
      {
         activeUnit(rs.fogUnit);
         glEnable(GL_TEXTURE_2D);
         activeUnit(b);
         st.fogAlphaFactor = 1.0f;
         st.fogUnitOff = false;
      }
      // Additive adds the source weighted by its alpha, subtractive scales the destination by one
      // minus the source colour, and anything else uses the usual alpha blend.
      if (changed & (TSMaterialList::Additive | TSMaterialList::Subtractive))
      {
         if (flags & TSMaterialList::Additive)
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
         else if (flags & TSMaterialList::Subtractive)
            glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
         else
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      }
      if (changed & TSMaterialList::SelfIlluminating)
      {
         if (rs.detailMethod == TSShapeRenderState::DetailMapTwoUnits)
         {
            activeUnit(b + 1);
            if (flags & TSMaterialList::SelfIlluminating)
               glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            else
            {
               combineRGB(GL_MODULATE, GL_PREVIOUS, GL_SRC_COLOR, GL_PRIMARY_COLOR, GL_SRC_COLOR);
               combineAlpha(GL_MODULATE, GL_PREVIOUS, GL_PRIMARY_COLOR);
            }
            activeUnit(b);
         }
         // Lighting is on only when the material is not self-illuminating and lighting was on when
         // beginMaterials ran.
         enable(GL_LIGHTING, !((flags & TSMaterialList::SelfIlluminating) || !st.lightingWasOn));
      }
   }

   // Wrap modes are set on every call, because they belong to the texture object that was just
   // bound.
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & TSMaterialList::S_Wrap) ? GL_REPEAT : GL_CLAMP);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & TSMaterialList::T_Wrap) ? GL_REPEAT : GL_CLAMP);

   if (rs.environmentMethod == TSShapeRenderState::EnvironmentMapThreeUnits && materials)
   {
      // Unit e + 2 holds the base texture but takes no part in the blend.
      activeUnit(rs.environmentUnit + 2);
      // Unit e+2 gets the same choice of base texture as the main bind above, and unit e gets the
      // material's reflectance map, or texture 0 when there is none.
      glBindTexture(GL_TEXTURE_2D, rs.overrideTextureOn && !(flags & TSMaterialList::Translucent)
                                       ? rs.overrideTexture.getGLName()
                                       : textureName(materials, S32(i)));
      activeUnit(rs.environmentUnit);
      glBindTexture(GL_TEXTURE_2D, textureName(materials, auxIndex(materials->mReflectanceMaps, i)));
      activeUnit(b);
   }

   if (detailUnitUsed())
   {
      activeUnit(rs.detailUnit);
      const S32 detailMap = materials ? auxIndex(materials->mDetailMaps, i) : -1;
      if (detailMap == -1)
         glDisable(GL_TEXTURE_2D);
      else
      {
         glEnable(GL_TEXTURE_2D);
         glBindTexture(GL_TEXTURE_2D, textureName(materials, detailMap));
         const F32 scale = auxScale(materials->mDetailScales, i, 1.0f);
         if (std::fabs(scale - st.detailTextureScale) > 0.001f)
         {
            st.detailTextureScale = scale;
            loadDetailScale(scale);
         }
      }
      activeUnit(b);
   }

   // A translucent material under the override texture draws with an identity texture matrix. The
   // matrix is pushed once and popped when a material no longer needs it, so pushes and pops stay
   // in pairs.
   const bool wantIdentity = rs.overrideTextureOn && (m & TSMaterialList::Translucent);
   if (st.textureMatrixPushed && !wantIdentity)
   {
      glMatrixMode(GL_TEXTURE);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      st.textureMatrixPushed = false;
   }
   else if (!st.textureMatrixPushed && wantIdentity)
   {
      glMatrixMode(GL_TEXTURE);
      glPushMatrix();
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      st.textureMatrixPushed = true;
   }

   // For example, a reflection amount of 0.5 with an environmentMapAlpha of 0.8 gives a material
   // factor of 0.4, which is multiplied into the vertex alpha. NeverEnvMap materials keep a factor
   // of 1.
   st.materialAlphaFactor =
       (flags & TSMaterialList::NeverEnvMap) ? 1.0f : reflectionOf(materials, i) * rs.environmentMapAlpha;
   setCurrentAlpha(st.alwaysAlphaFactor * st.fadeFactor * st.materialAlphaFactor * st.fogAlphaFactor);

   // When objectFade is below 1 and combiners are available, the fragment alpha is replaced by
   // objectFade and blending is on. For translucent materials the blend is additive.
   if (objectFade < 1.0f && combineOn())
   {
      if (rs.environmentMethod == TSShapeRenderState::EnvironmentMapOneUnit)
      {
         activeUnit(rs.environmentUnit);
         glDisable(GL_TEXTURE_2D);
         activeUnit(b);
      }
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA,
                  (st.currentMaterialFlags & TSMaterialList::Translucent) ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      GLfloat fog[4] = {0, 0, 0, 0};
      glGetFloatv(GL_FOG_COLOR, fog);
      // The constant colour takes GL's current fog colour, with objectFade as its alpha.
      constantColour(fog[0], fog[1], fog[2], objectFade);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      combineAlpha(GL_REPLACE, GL_CONSTANT);
   }

   qkSetupSelfIllumColour(flags, st.currentAlpha, st.lightingWasOn);
}

void TSMesh::setFade(F32 fade)
{
   // The first call while not yet fading invalidates the current index, so the next primitive
   // compares as changed and picks up the forced translucency.
   st.fadeFactor = fade;
   setCurrentAlpha(st.alwaysAlphaFactor * st.fogAlphaFactor * st.materialAlphaFactor * fade);
   // The next primitive sets its material up again, so the fade reaches an
   // object whose material is already current.
   if (!st.fading) st.currentMaterialIndex = ~U32(0);
   st.fading = true;
}

void TSMesh::clearFade()
{
   // setFade(1) leaves fading true, so it is cleared only after the call; the index is invalidated
   // again so the next material drops the forced translucency.
   setFade(1.0f);
   st.fading = false;
   st.currentMaterialIndex = ~U32(0);
}

// ---- environment-map pass

void TSMesh::beginEnvironmentMapPass()
{
   // Unit 0 holds each material's reflectance map and modulates the vertex colour; unit 1 replaces
   // the colour with the sphere-mapped environment. Blending uses source alpha, and the alpha
   // factors are reset for this pass.
   activeUnit(0);
   glEnable(GL_TEXTURE_2D);
   glEnable(GL_CULL_FACE);
   glEnable(GL_BLEND);
   glDepthMask(GL_TRUE);
   glFrontFace(GL_CW);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_NORMAL_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   activeUnit(1);
   glEnable(GL_TEXTURE_2D);
   sphereMap(true);
   glBindTexture(GL_TEXTURE_2D, rs.environmentMapGLName);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   activeUnit(0);
   st.fogAlphaFactor = 1.0f;
   st.fadeFactor = 1.0f;
   st.materialAlphaFactor = rs.environmentMapAlpha;
   st.alwaysAlphaFactor = rs.alwaysAlpha ? rs.alwaysAlphaValue : 1.0f;
   st.currentAlpha = st.alwaysAlphaFactor * st.fogAlphaFactor * st.fadeFactor * st.materialAlphaFactor;
   glColor4f(1.0f, 1.0f, 1.0f, st.currentAlpha);
}

void TSMesh::drawEnvironmentMap(TSMesh* mesh, S32 frame, TSMaterialList* materials)
{
   if (!mesh) return;
   updateSkinOf(mesh);
   const S32 v0 = frameStart(*mesh, frame, mesh->verts.size());
   const S32 n0 = frameStart(*mesh, frame, mesh->norms.size());
   if (v0 < 0 || n0 < 0) return;
   glVertexPointer(3, GL_FLOAT, 0, mesh->verts.address + v0);
   glNormalPointer(GL_FLOAT, 0, mesh->norms.address + n0);
   // Unit 0 samples the reflectance map with the base texture's mapping.
   glTexCoordPointer(2, GL_FLOAT, 0,
                     mesh->tverts.size() >= mesh->vertsPerFrame ? mesh->tverts.address
                                                                : zeroCoords(mesh->vertsPerFrame));
   lockArrays(mesh->vertsPerFrame);
   // previous starts at all ones, and p == 0 also forces the first material test. Later primitives
   // reuse the included decision until the compared bits change.
   U32 previous = ~U32(0);
   bool included = false;
   for (S32 p = 0; p < mesh->primitives.size(); p++)
   {
      const TSDrawPrimitive& prim = mesh->primitives[p];
      if (p == 0 || ((prim.matIndex ^ previous) & kMaterialCompareMask))
      {
         const U32 i = prim.matIndex & TSDrawPrimitive::MaterialMask;
         included = !(prim.matIndex & TSDrawPrimitive::NoMaterial) &&
                    !(flagsOf(materials, i) & TSMaterialList::NeverEnvMap);
         if (included)
         {
            // Same weighting as setupMaterial: the reflection amount times environmentMapAlpha,
            // sent in the vertex alpha.
            st.materialAlphaFactor = reflectionOf(materials, i) * rs.environmentMapAlpha;
            glBindTexture(GL_TEXTURE_2D,
                          materials ? textureName(materials, auxIndex(materials->mReflectanceMaps, i)) : 0);
            setCurrentAlpha(st.alwaysAlphaFactor * st.fogAlphaFactor * st.fadeFactor *
                            st.materialAlphaFactor);
         }
      }
      previous = prim.matIndex;
      if (included) drawPrimitive(*mesh, prim);
   }
   unlockArrays();
}

void TSMesh::endEnvironmentMapPass()
{
   activeUnit(0);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glDisable(GL_CULL_FACE);
   glFrontFace(GL_CCW); // other renderers cull with the default winding
   glDepthMask(GL_TRUE);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   activeUnit(1);
   sphereMap(false);
   glDisable(GL_TEXTURE_2D);
   activeUnit(0);
}

// ---- detail-map pass

void TSMesh::beginDetailMapPass()
{
   st.detailTextureScale = 1.0f;
   glEnable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glEnable(GL_CULL_FACE);
   glFrontFace(GL_CW);
   glDepthMask(GL_TRUE);
   // The framebuffer becomes 2 x source x destination.
   glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_NORMAL_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   // With GL_BLEND the colour is h*(1-tex) + (1-h)*tex, and the framebuffer blend set above then
   // gives 2 × that × destination. A texel of 0.5 gives 0.5 and leaves the destination unchanged.
   // With f = 1, h = 0 and the texel passes straight through; with f = 0, h = 0.5 and there is no
   // detail at all.
   const F32 f = rs.detailMapAlpha;
   const F32 h = (1.0f - f) * 0.5f;
   constantColour(1.0f - h, 1.0f - h, 1.0f - h, 1.0f);
   glColor4f(h, h, h, 1.0f);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
   // Lighting is off so the fragment colour is exactly h; endDetailMapPass turns lighting back on.
   glDisable(GL_LIGHTING);
}

void TSMesh::drawDetailMap(TSMesh* mesh, S32 frame, S32 matFrame, TSMaterialList* materials)
{
   // A mesh is skipped when it has no materials or when any of its frames is out of range. The
   // texture frame falls back to frame 0, as in render.
   if (!mesh || !materials) return;
   updateSkinOf(mesh);
   const S32 v0 = frameStart(*mesh, frame, mesh->verts.size());
   const S32 n0 = frameStart(*mesh, frame, mesh->norms.size());
   S32 t0 = frameStart(*mesh, matFrame, mesh->tverts.size());
   if (t0 < 0) t0 = frameStart(*mesh, 0, mesh->tverts.size());
   if (v0 < 0 || n0 < 0 || t0 < 0) return;
   glVertexPointer(3, GL_FLOAT, 0, mesh->verts.address + v0);
   glNormalPointer(GL_FLOAT, 0, mesh->norms.address + n0);
   glTexCoordPointer(2, GL_FLOAT, 0, mesh->tverts.address + t0);
   lockArrays(mesh->vertsPerFrame);
   // As in the environment pass: the first primitive is always tested, and the decision holds
   // until the material bits change.
   U32 previous = ~U32(0);
   bool included = false;
   for (S32 p = 0; p < mesh->primitives.size(); p++)
   {
      const TSDrawPrimitive& prim = mesh->primitives[p];
      if (p == 0 || ((prim.matIndex ^ previous) & kMaterialCompareMask))
      {
         const U32 i = prim.matIndex & TSDrawPrimitive::MaterialMask;
         const S32 detailMap = auxIndex(materials->mDetailMaps, i);
         included = !(prim.matIndex & TSDrawPrimitive::NoMaterial) && detailMap != -1;
         if (included)
         {
            glBindTexture(GL_TEXTURE_2D, textureName(materials, detailMap));
            const F32 scale = auxScale(materials->mDetailScales, i, 1.0f);
            if (std::fabs(scale - st.detailTextureScale) > 0.001f)
            {
               st.detailTextureScale = scale;
               loadDetailScale(scale);
            }
         }
      }
      previous = prim.matIndex;
      if (included) drawPrimitive(*mesh, prim);
   }
   unlockArrays();
}

void TSMesh::endDetailMapPass()
{
   // Turns lighting on without checking whether it was on before beginDetailMapPass.
   glEnable(GL_LIGHTING);
   if (std::fabs(st.detailTextureScale - 1.0f) > 0.001f) resetTextureMatrix();
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   glDepthMask(GL_TRUE);
   glDisable(GL_CULL_FACE);
   glFrontFace(GL_CCW); // other renderers cull with the default winding
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   constantColour(0.0f, 0.0f, 0.0f, 0.0f);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// ---- fog pass

void TSMesh::drawFog(TSMesh* mesh, S32 frame, TSMaterialList* materials)
{
   // Only positions are sent; the caller's colour and texture state draw the fog. Billboards are
   // turned the same way as in render, so the fog lines up with them.
   if (!mesh) return;
   updateSkinOf(mesh);
   const S32 v0 = frameStart(*mesh, frame, mesh->verts.size());
   if (v0 < 0) return;
   const bool turned = mesh->faceCamera();
   glVertexPointer(3, GL_FLOAT, 0, mesh->verts.address + v0);
   lockArrays(mesh->vertsPerFrame);
   for (S32 p = 0; p < mesh->primitives.size(); p++)
   {
      const TSDrawPrimitive& prim = mesh->primitives[p];
      if (prim.matIndex & TSDrawPrimitive::NoMaterial) continue;
      const U32 flags = flagsOf(materials, prim.matIndex & TSDrawPrimitive::MaterialMask);
      // Translucent and additive surfaces are skipped, matching the alpha lowering that
      // setupMaterial applies to them under two-pass fog.
      if (flags & (TSMaterialList::Translucent | TSMaterialList::Additive)) continue;
      drawPrimitive(*mesh, prim);
   }
   unlockArrays();
   if (turned) glPopMatrix();
}
