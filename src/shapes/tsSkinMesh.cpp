/*
 * Builds skin meshes from the assembler's stream and deforms them each time they are queried. Each
 * per-vertex, per-weight and per-bone array is either taken from the stream or shared with a
 * parent mesh's data, and then checked against the vertex and bone counts. updateSkin blends every
 * weighted vertex and normal of the initial pose through its bone matrix into process-wide output
 * buffers, and points verts and norms at them. The poly-list and shadow paths skin first with
 * smNodeTransforms, and do nothing while it is null; the initial pose serves bounds.
 */
#include "shapes/tsSkinMesh.h"

#include <cmath>
#include <cstring>

#include "shapes/shapeAssembler.h"
#include "shapes/tsShape.h"

// Null outside a draw: buildPolyList then returns false and renderShadow draws nothing.
const MatrixF* TSSkinMesh::smNodeTransforms = nullptr;

namespace
{
ShapeAssembler& sa = gShapeAssembler;

// Skin output, shared by every skinned mesh.
Vector<Point3F> sSkinVerts;
// Each update overwrites the previous skin mesh's output, so verts and norms hold only the last
// mesh skinned.
Vector<Point3F> sSkinNorms;
Vector<MatrixF> sBoneTransforms;

// Returns n elements of wordsPer 32-bit words each. Without a parent they are taken from the
// stream; with one they are its pointer or a copy of its data. For example, 100 shared verts at 3
// words copy 1200 bytes.
template <class T>
T* sharedRaw(S32 n, U32 wordsPer, bool skip, S32 parent, const void* parentData, S32 parentCount)
{
   // The product is formed in 64 bits so that, say, n = 0x30000000 at 3 words fails instead of
   // wrapping; the comma yields nullptr after recording the failure.
   if (n < 0 || U64(n) * wordsPer > 0x7FFFFFFF) return sa.fail("bad skin count"), nullptr;
   const S32 words = n * S32(wordsPer);
   if (parent < 0)
   {
      return static_cast<T*>(sa.takeOwnWords(words, skip));
   }
   if (n > parentCount) return sa.fail("skin shares more data than its parent has"), nullptr;
   T* from = static_cast<T*>(const_cast<void*>(parentData));
   // A parent marked copied, or a skipped mesh, shares the parent's pointer instead of making its
   // own copy.
   if (sa.mShape->meshData[U32(parent)].copied || skip) return from;
   void* dst = sa.reserve32(words);
   if (dst && words) std::memcpy(dst, from, size_t(words) * 4);
   // If no space could be reserved, the parent's data is used as is.
   return static_cast<T*>(dst ? dst : from);
}
} // namespace

bool TSSkinMesh::assemble(bool skip)
{
   if (!assembleStandard(skip, smUseTriangles, true)) return false;
   const TSShape::MeshData none;
   // The default record is passed only when there is no parent, and sharedRaw then ignores its
   // fields.
   const TSShape::MeshData& p = parentMesh >= 0 ? sa.mShape->meshData[U32(parentMesh)] : none;

   // One count serves both the vertices and the normals.
   const S32 n = sa.readS32();
   initialVerts.set(sharedRaw<Point3F>(n, 3, skip, parentMesh, p.verts, p.numVerts), n);
   if (sa.failed()) return false;
   initialNorms.set(sharedRaw<Point3F>(n, 3, skip, parentMesh, p.norms, p.numNorms), n);
   if (sa.failed()) return false;
   if (sa.mVersion >= 22 && parentMesh < 0) sa.skip8(n);

   // The bone count; each initial transform is a 16-float matrix.
   const S32 b = sa.readS32();
   initialTransforms.set(sharedRaw<MatrixF>(b, 16, skip, parentMesh, p.initialTransforms, p.numTransforms),
                         b);
   if (sa.failed()) return false;

   // Weights are three parallel arrays of w entries: vertex, bone and weight.
   const S32 w = sa.readS32();
   vertexIndex.set(sharedRaw<S32>(w, 1, skip, parentMesh, p.vertexIndex, p.numWeights), w);
   boneIndex.set(sharedRaw<S32>(w, 1, skip, parentMesh, p.boneIndex, p.numWeights), w);
   weight.set(sharedRaw<F32>(w, 1, skip, parentMesh, p.weight, p.numWeights), w);
   if (sa.failed()) return false;

   const S32 numNodes = sa.readS32();
   nodeIndex.set(sharedRaw<S32>(numNodes, 1, skip, parentMesh, p.nodeIndex, p.numNodeIndices), numNodes);
   sa.checkGuards();
   if (sa.failed()) return false;

   // Skinning writes vertex v of the output; bones index both bone arrays.
   const S32 bones = b < numNodes ? b : numNodes;
   for (S32 e = 0; e < w; e++)
      if (vertexIndex[e] < 0 || vertexIndex[e] >= n || boneIndex[e] < 0 || boneIndex[e] >= bones)
         return sa.fail("bad skin weight"), false;
   // The frames must fit inside the vertex count; the 64-bit product keeps the check from
   // wrapping.
   if (S64(numFrames) * vertsPerFrame > n) return sa.fail("skin frames outside its vertices"), false;
   // Until the first update the mesh shows its initial pose.
   verts = initialVerts;
   norms = initialNorms;
   return true;
}

// True when every node index lies in [0, shapeNodes), and also when there are none.
bool TSSkinMesh::checkNodes(S32 shapeNodes) const
{
   for (S32 i = 0; i < nodeIndex.size(); i++)
      if (nodeIndex[i] < 0 || nodeIndex[i] >= shapeNodes) return false;
   return true;
}

// Each bone matrix is its node's current transform times the bone's initial transform, so the
// initial pose maps into the current node pose.
void TSSkinMesh::updateSkin(const MatrixF* nodeTransforms)
{
   sBoneTransforms.setSize(U32(nodeIndex.size()));
   for (S32 i = 0; i < nodeIndex.size() && i < initialTransforms.size(); i++)
      sBoneTransforms[U32(i)].mul(nodeTransforms[nodeIndex[i]], initialTransforms[i]);

   sSkinVerts.setSize(U32(initialVerts.size()));
   sSkinNorms.setSize(U32(initialNorms.size()));
   verts.set(sSkinVerts.address(), S32(sSkinVerts.size()));
   norms.set(sSkinNorms.address(), S32(sSkinNorms.size()));

   // A vertex's weights must be consecutive: a vertex that reappears after another vertex is
   // zeroed again, and keeps only its last run.
   S32 previous = -1;
   for (S32 e = 0; e < weight.size(); e++)
   {
      const S32 v = vertexIndex[e];
      const MatrixF& m = sBoneTransforms[U32(boneIndex[e])];
      const F32 w = weight[e];
      if (v != previous || e == 0)
      {
         sSkinVerts[U32(v)].set(0, 0, 0);
         sSkinNorms[U32(v)].set(0, 0, 0);
      }
      previous = v;
      Point3F p, n;
      m.mulP(initialVerts[v], &p);
      m.mulV(initialNorms[v], &n);
      sSkinVerts[U32(v)] += p * w;
      sSkinNorms[U32(v)] += n * w;
   }
   // Only normals longer than 0.1 are rescaled to unit length; (0.3, 0.4, 0) has len² 0.25 and
   // becomes (0.6, 0.8, 0).
   for (Point3F& n : sSkinNorms)
   {
      const F32 len2 = n.lenSquared();
      if (len2 > 0.01f) n *= 1.0f / std::sqrt(len2);
   }
}

bool TSSkinMesh::buildPolyList(S32 frame, AbstractPolyList* list, U32& surfaceKey)
{
   if (!smNodeTransforms) return false;
   updateSkin(smNodeTransforms);
   return TSMesh::buildPolyList(frame, list, surfaceKey);
}

bool TSSkinMesh::castRay(S32, const Point3F&, const Point3F&, RayInfo*)
{
   return false;
}

bool TSSkinMesh::buildConvexHull()
{
   return false;
}

void TSSkinMesh::renderShadow(S32 frame, const MatrixF& mat, S32 dim, U32* bits, TSMaterialList* materials)
{
   if (!smNodeTransforms) return;
   updateSkin(smNodeTransforms);
   TSMesh::renderShadow(frame, mat, dim, bits, materials);
}

// The bounds cover the initial pose whatever the frame, so they ignore the current deformation.
void TSSkinMesh::computeBounds(const MatrixF& transform, Box3F& box, S32, Point3F* center, F32* radius)
{
   computeBoundsOver(initialVerts.address, initialVerts.size(), transform, box, center, radius);
}
