/*
 * Reads mesh records from the shape assembler's buffer, checks them, and answers bounds,
 * collision, ray and shadow queries over one frame of vertices. createMeshFromBuffers builds a
 * mesh of the recorded type in reserved storage, or in a static scratch object when skipping or
 * measuring, and assemble then reads counts, shares vertex arrays with a parent mesh, converts
 * primitives and checks every later index against the arrays. Frame f's vertices start at verts +
 * f * vertsPerFrame, and the collision methods walk triangles through forEachTriangle. castRay
 * builds hull planes lazily, planesPerFrame of them for each frame.
 */
#include "shapes/tsMesh.h"

#include <cmath>
#include <cstring>
#include <new>

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "collision/convex.h"
#include "core/shadowMask.h"
#include "math/mPlane.h"
#include "math/mathUtils.h"
#include "shapes/shapeAssembler.h"
#include "shapes/tsDecalMesh.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsShape.h"
#include "shapes/tsSkinMesh.h"
#include "shapes/tsSortedMesh.h"
#include "console/consoleDoc.h"

// Passed by assemble as the convert flag, so it decides for every standard mesh whether strips
// become triangle lists.
bool TSMesh::smUseTriangles = false;

namespace
{
ShapeAssembler& sa = gShapeAssembler;
} // namespace

TSMesh::~TSMesh() = default;

// ---- reading

namespace tsMeshRead
{
// n items of `wordsPer` words each, in the buffer or shared with the parent
// mesh (see the scratch lists of the shape). Null only on failure.
template <class T>
T* sharedArray(S32 n, U32 wordsPer, bool skip, S32 parent, const T* TSShape::MeshData::*field,
               S32 TSShape::MeshData::*countField)
{
   // n * wordsPer must fit a positive S32 so words cannot overflow: n = 0x40000000 with 3 words
   // per vertex fails here.
   if (n < 0 || U64(n) * wordsPer > 0x7FFFFFFF)
   {
      sa.fail("bad vertex count");
      return nullptr;
   }
   const S32 words = n * S32(wordsPer);
   // Without a parent the items are this mesh's own words in the buffer.
   if (parent < 0)
   {
      return static_cast<T*>(sa.takeOwnWords(words, skip));
   }
   const TSShape::MeshData& data = sa.mShape->meshData[U32(parent)];
   // A child may use a prefix of its parent's array but never more items than the parent recorded.
   if (n > data.*countField)
   {
      sa.fail("mesh shares more data than its parent has");
      return nullptr;
   }
   T* from = const_cast<T*>(data.*field);
   // When the parent's data were copied, or this mesh is skipped, both meshes point at the same
   // array.
   if (data.copied || skip) return from;
   // The parent was skipped: its data still point into the read buffer.
   void* dst = sa.reserve32(words);
   // When reserve gives no room the pointer into the buffer is returned instead.
   if (dst && words) std::memcpy(dst, from, size_t(words) * 4);
   return static_cast<T*>(dst ? dst : from);
}

bool checkParent(S32 parent)
{
   // The parent must be -1 or an earlier mesh whose data were already recorded.
   if (parent < -1 || parent >= sa.mMeshIndex || (parent >= 0 && !sa.mShape->meshData[U32(parent)].recorded))
   {
      sa.fail("bad parent mesh");
      return false;
   }
   return true;
}
} // namespace tsMeshRead

using namespace tsMeshRead;

namespace
{
// Turns file primitives into output primitives and indices; out arrays null
// to count only.
struct Conversion
{
   // Run twice on the same inputs: first with null outputs to count numPrims and numIndices, then
   // with reserved arrays of exactly those sizes to fill them.
   const TSDrawPrimitive* in;
   S32 numIn;
   const U16* idx;
   TSDrawPrimitive* outPrims;
   U16* outIdx;
   S32 numPrims = 0;
   S32 numIndices = 0;

   void addIndex(U16 i)
   {
      if (outIdx) outIdx[numIndices] = i;
      numIndices++;
   }

   // Consecutive primitives with the same material merge into one output primitive; strips become
   // triangles, with every odd triangle's first two indices swapped to keep the winding, and
   // degenerate triangles dropped. Strip 0,1,2,3 gives (0,1,2) and (2,1,3).
   void runTriangles()
   {
      U32 prevMat = 0;
      for (S32 p = 0; p < numIn; p++)
      {
         const TSDrawPrimitive& prim = in[p];
         // The type bits are removed, so a strip followed by a list of the same material lands in
         // one output primitive.
         const U32 mat = prim.matIndex & ~TSDrawPrimitive::TypeMask;
         if (p == 0 || mat != prevMat)
         {
            if (outPrims)
            {
               outPrims[numPrims].start = S16(numIndices);
               outPrims[numPrims].numElements = 0;
               outPrims[numPrims].matIndex = mat;
            }
            numPrims++;
            prevMat = mat;
         }
         const U16* src = idx + prim.start;
         const S32 before = numIndices;
         if (prim.matIndex & TSDrawPrimitive::TypeMask)
         {
            for (S32 k = 0; k + 2 < prim.numElements; k++)
            {
               U16 a = src[k], b = src[k + 1];
               const U16 c = src[k + 2];
               if (k & 1) std::swap(a, b);
               if (a == b || b == c || a == c) continue;
               addIndex(a);
               addIndex(b);
               addIndex(c);
            }
         }
         else
         {
            // Indices past the last multiple of three are ignored.
            for (S32 k = 0; k + 2 < prim.numElements; k += 3)
            {
               addIndex(src[k]);
               addIndex(src[k + 1]);
               addIndex(src[k + 2]);
            }
         }
         // The current output primitive grows by the indices this input added, which may be none.
         if (outPrims)
            outPrims[numPrims - 1].numElements =
                S16(outPrims[numPrims - 1].numElements + numIndices - before);
      }
   }

   void runCopy()
   {
      for (S32 p = 0; p < numIn; p++)
      {
         const TSDrawPrimitive& prim = in[p];
         // Strips under three elements draw nothing and are dropped; list primitives are kept
         // whatever their size.
         if ((prim.matIndex & TSDrawPrimitive::TypeMask) && prim.numElements < 3) continue;
         if (outPrims) outPrims[numPrims] = prim;
         numPrims++;
      }
   }
};
} // namespace

bool TSMesh::assemble(bool skip)
{
   return assembleStandard(skip, smUseTriangles);
}

bool TSMesh::assembleStandard(bool skip, bool convert, bool skinned)
{
   const S32 v = sa.mVersion;
   sa.checkGuards();
   numFrames = sa.readS32();
   numMatFrames = sa.readS32();
   parentMesh = sa.readS32();
   // Bounds and center are read raw as six and three 32-bit words.
   sa.readWords(6, &mBounds);
   sa.readWords(3, &mCenter);
   mRadius = F32(sa.readS32());
   // The parent is checked before any array is shared from it.
   if (sa.failed() || !checkParent(parentMesh)) return false;

   const S32 numVerts = sa.readS32();
   verts.set(sharedArray<Point3F>(numVerts, 3, skip, parentMesh, &TSShape::MeshData::verts,
                                  &TSShape::MeshData::numVerts),
             numVerts);
   if (sa.failed()) return false;
   const S32 numTVerts = sa.readS32();
   tverts.set(sharedArray<Point2F>(numTVerts, 2, skip, parentMesh, &TSShape::MeshData::tverts,
                                   &TSShape::MeshData::numTVerts),
              numTVerts);
   if (sa.failed()) return false;
   // Normals are counted by vertices, not read with a count of their own.
   norms.set(sharedArray<Point3F>(numVerts, 3, skip, parentMesh, &TSShape::MeshData::norms,
                                  &TSShape::MeshData::numNorms),
             numVerts);
   if (sa.failed()) return false;
   // Byte normals are never kept.
   if (v > 21 && parentMesh < 0) sa.skip8(numVerts);
   encodedNorms.set(nullptr, 0);

   const S32 numIn = sa.readS32();
   // Each primitive needs two 16-bit words and one 32-bit word, so a count larger than what
   // remains fails before anything is sized by it.
   if (numIn < 0 || U32(numIn) > sa.left16() / 2 || U32(numIn) > sa.left32())
   {
      sa.fail("bad primitive count");
      return false;
   }
   const U16* pairs = sa.skip16(numIn * 2);
   const U32* mats = sa.skip32(numIn);
   const S32 numIdx = sa.readS32();
   const U16* idx = sa.skip16(numIdx);
   if (sa.failed()) return false;

   Vector<TSDrawPrimitive> in;
   in.setSize(U32(numIn));
   // Each primitive has indices of its own: primitives that share indices
   // would repeat their triangles in every walk of the mesh far beyond what
   // the file holds.
   S64 elements = 0;
   // Two primitives that each start at 0 with 6 elements over 6 indices bring the total to 12 and
   // fail.
   for (S32 p = 0; p < numIn; p++)
   {
      TSDrawPrimitive& prim = in[U32(p)];
      prim.start = S16(pairs[p * 2]);
      prim.numElements = S16(pairs[p * 2 + 1]);
      prim.matIndex = mats[p];
      if (prim.start < 0 || prim.numElements < 0 || S32(prim.start) + prim.numElements > numIdx)
      {
         sa.fail("primitive outside the indices");
         return false;
      }
      elements += prim.numElements;
      if (elements > numIdx)
      {
         sa.fail("primitives share indices");
         return false;
      }
      // Primitives marked NoMaterial skip the check against the shape's material count.
      if (!(prim.matIndex & TSDrawPrimitive::NoMaterial) &&
          S32(prim.matIndex & TSDrawPrimitive::MaterialMask) >= sa.mMaterialCount)
      {
         sa.fail("bad material index");
         return false;
      }
   }

   Conversion conv{in.address(), numIn, idx, nullptr, nullptr};
   const bool triangles = convert;
   if (triangles)
      conv.runTriangles();
   else
      conv.runCopy();
   // Output start and numElements are S16, so converted indices past 0x7FFF could not be
   // addressed.
   if (conv.numIndices > 0x7FFF && triangles)
   {
      sa.fail("too many indices");
      return false;
   }
   Conversion fill{in.address(), numIn, idx, nullptr, nullptr};
   // Two 32-bit words are reserved for each primitive; the 16-bit index reservation follows, and
   // align32 puts the next reservation back on a word boundary.
   fill.outPrims = static_cast<TSDrawPrimitive*>(sa.reserve32(conv.numPrims * 2));
   if (triangles) fill.outIdx = static_cast<U16*>(sa.reserve16(conv.numIndices));
   sa.align32();
   if (sa.failed()) return false;
   // The fill pass runs only when storage came back; the counts from the first pass still size the
   // arrays.
   if (fill.outPrims)
   {
      if (triangles)
         fill.runTriangles();
      else
         fill.runCopy();
   }
   if (triangles)
   {
      primitives.set(fill.outPrims, conv.numPrims);
      indices.set(fill.outIdx, conv.numIndices);
   }
   else
   {
      primitives.set(fill.outPrims, conv.numPrims);
      // Without conversion the file's indices are kept unchanged, copied when room is reserved.
      U16* copy = static_cast<U16*>(sa.reserve16(numIdx));
      if (copy) std::memcpy(copy, idx, size_t(numIdx) * 2);
      indices.set(copy ? copy : const_cast<U16*>(idx), numIdx);
   }
   // While measuring the primitives exist only as counts.
   if (!fill.outPrims) primitives.set(nullptr, 0);

   const S32 numMerge = sa.readS32();
   const U16* merge = sa.skip16(numMerge);
   if (sa.failed()) return false;
   U16* mergeCopy = static_cast<U16*>(sa.reserve16(numMerge));
   if (mergeCopy) std::memcpy(mergeCopy, merge, size_t(numMerge) * 2);
   mergeIndices.set(mergeCopy ? mergeCopy : const_cast<U16*>(merge), numMerge);
   sa.align32();

   vertsPerFrame = sa.readS32();
   // The type bits set by construction stay; only the other bits come from the file.
   meshType |= sa.read32() & ~TypeMask;
   sa.checkGuards();
   if (sa.failed()) return false;

   // Every index used later must lie in the arrays.
   if (vertsPerFrame < 0 || numFrames < 0 || numMatFrames < 0 ||
       (!skinned && S64(numFrames) * vertsPerFrame > numVerts) ||
       S64(numMatFrames) * vertsPerFrame > numTVerts || numMerge > vertsPerFrame)
   {
      sa.fail("frames outside the vertex arrays");
      return false;
   }
   // Frames of no vertices take no room in the file, so the arrays do not
   // bound their count; the file does: no more frames than it has words.
   if (U64(numFrames) > sa.totalWords() || U64(numMatFrames) > sa.totalWords())
   {
      sa.fail("more frames than the file holds");
      return false;
   }
   // Indices are relative to one frame, so each must be below vertsPerFrame.
   for (S32 i = 0; i < numIdx; i++)
      if (idx[i] >= vertsPerFrame)
      {
         sa.fail("index past the frame");
         return false;
      }
   for (S32 i = 0; i < numMerge; i++)
      if (merge[i] >= vertsPerFrame)
      {
         sa.fail("merge index past the frame");
         return false;
      }
   return true;
}

// Gives null for an unknown type. When skipping, or when no storage was reserved, the static
// scratch object of that type is destroyed and rebuilt in place, so the returned pointer is reused
// by the next such call.
TSMesh* createMeshFromBuffers(U32 type, bool skip)
{
   static TSMesh sScratchStandard;
   static TSSkinMesh sScratchSkin;
   static TSDecalMesh sScratchDecal;
   static TSSortedMesh sScratchSorted;

   size_t size;
   switch (type)
   {
   case TSMesh::StandardMeshType:
      size = sizeof(TSMesh);
      break;
   case TSMesh::SkinMeshType:
      size = sizeof(TSSkinMesh);
      break;
   case TSMesh::DecalMeshType:
      size = sizeof(TSDecalMesh);
      break;
   case TSMesh::SortedMeshType:
      size = sizeof(TSSortedMesh);
      break;
   default:
      return nullptr;
   }
   void* storage = sa.reserveObject(size);
   if (sa.failed()) return nullptr;
   const bool scratch = skip || !storage;

   TSMesh* mesh = nullptr;
   switch (type)
   {
   case TSMesh::StandardMeshType:
      if (scratch)
      {
         sScratchStandard.~TSMesh();
         mesh = new (&sScratchStandard) TSMesh;
      }
      else
         mesh = new (storage) TSMesh;
      break;
   case TSMesh::SkinMeshType:
      if (scratch)
      {
         sScratchSkin.~TSSkinMesh();
         mesh = new (&sScratchSkin) TSSkinMesh;
      }
      else
         mesh = new (storage) TSSkinMesh;
      break;
   case TSMesh::DecalMeshType:
      if (scratch)
      {
         sScratchDecal.~TSDecalMesh();
         mesh = new (&sScratchDecal) TSDecalMesh;
      }
      else
         mesh = new (storage) TSDecalMesh;
      break;
   default:
      if (scratch)
      {
         sScratchSorted.~TSSortedMesh();
         mesh = new (&sScratchSorted) TSSortedMesh;
      }
      else
         mesh = new (storage) TSSortedMesh;
      break;
   }
   // A zero multiplier while skipping; it is restored to 1 whatever assemble returns.
   sa.mMultiplier = skip ? 0 : 1;
   const bool ok = mesh->assemble(skip);
   sa.mMultiplier = 1;
   if (!ok) sa.fail("bad mesh record");
   // Files before version 19 carry no mesh bounds.
   if (ok && !scratch && sa.mVersion < 19 && type != TSMesh::DecalMeshType)
      mesh->computeBounds(MatrixF(true), mesh->mBounds, -1, &mesh->mCenter, &mesh->mRadius);
   return mesh;
}

// ---- counts and bounds

S32 TSMesh::getNumPolys() const
{
   // A strip of n elements counts n - 2 triangles and a list n / 3: a strip of 5 gives 3 and a
   // list of 7 gives 2.
   S32 count = 0;
   for (S32 p = 0; p < primitives.size(); p++)
   {
      const TSDrawPrimitive& prim = primitives[p];
      if (prim.matIndex & TSDrawPrimitive::TypeMask)
         count += prim.numElements - 2;
      else
         count += prim.numElements / 3;
   }
   return count;
}

void TSMesh::computeBoundsOver(const Point3F* points, S32 count, const MatrixF& transform, Box3F& box,
                               Point3F* center, F32* radius)
{
   // No points gives a zero box, center and radius.
   if (count <= 0)
   {
      box.min.set(0, 0, 0);
      box.max.set(0, 0, 0);
      if (center) center->set(0, 0, 0);
      if (radius) *radius = 0.0f;
      return;
   }
   // Extremes start at plus and minus 1e31 so the first point sets both corners.
   box.min.set(1e31f, 1e31f, 1e31f);
   box.max.set(-1e31f, -1e31f, -1e31f);
   for (S32 i = 0; i < count; i++)
   {
      Point3F p;
      transform.mulP(points[i], &p);
      box.min.setMin(p);
      box.max.setMax(p);
   }
   // The center is the box center, not the mean, so the radius needs a second pass for the
   // farthest transformed point from it.
   const Point3F c = (box.min + box.max) * 0.5f;
   if (center) *center = c;
   if (radius)
   {
      F32 most = 0.0f;
      for (S32 i = 0; i < count; i++)
      {
         Point3F p;
         transform.mulP(points[i], &p);
         const F32 d = (p - c).lenSquared();
         if (d > most) most = d;
      }
      *radius = std::sqrt(most);
   }
}

void TSMesh::computeBounds(const MatrixF& transform, Box3F& box, S32 frame, Point3F* center, F32* radius)
{
   // Frame -1 bounds all vertices; a frame at or past numFrames gives the zero result.
   if (frame < 0)
      computeBoundsOver(verts.address, verts.size(), transform, box, center, radius);
   else if (frame < numFrames)
      computeBoundsOver(verts.address + frame * vertsPerFrame, vertsPerFrame, transform, box, center, radius);
   else
      computeBoundsOver(nullptr, 0, transform, box, center, radius);
}

// ---- collision and shadows

bool TSMesh::buildPolyList(S32 frame, AbstractPolyList* list, U32& surfaceKey)
{
   // Frames out of range add nothing and return false.
   if (frame < 0 || frame >= numFrames) return false;
   const Point3F* frameVerts = verts.address + frame * vertsPerFrame;
   U32 base = 0;
   for (S32 i = 0; i < vertsPerFrame; i++)
   {
      const U32 at = list->addPoint(frameVerts[i]);
      // The first added point's index is the base; triangle indices are offset by it, so the list
      // is expected to number the frame's points consecutively.
      if (i == 0) base = at;
   }
   forEachTriangle(
       [&](U32 a, U32 b, U32 c, U32 mat)
       {
          // Every triangle gets a new surface key, and the caller's counter advances by the
          // triangle count.
          list->begin(mat & TSDrawPrimitive::MaterialMask, surfaceKey++);
          list->vertex(base + a);
          list->vertex(base + b);
          list->vertex(base + c);
          list->plane(base + a, base + b, base + c);
          list->end();
       });
   return true;
}

void TSMesh::getFeatures(S32 frame, const MatrixF& mat, const Point3F&, ConvexFeature* cf, U32&)
{
   if (frame < 0 || frame >= numFrames) return;
   const Point3F* frameVerts = verts.address + frame * vertsPerFrame;
   // The list may already hold vertices from other meshes, so this frame's indices are offset by
   // its current size.
   const U32 base = cf->mVertexList.size();
   for (S32 i = 0; i < vertsPerFrame; i++)
   {
      Point3F p;
      mat.mulP(frameVerts[i], &p);
      cf->mVertexList.push_back(p);
   }
   forEachTriangle(
       [&](U32 a, U32 b, U32 c, U32)
       {
          ConvexFeature::Face face;
          PlaneF plane;
          // Outward, as the poly list's planes: PlaneF's three-point form
          // takes (p1 - p3) x (p2 - p3), so the plane through c, a, b is
          // given as (c, b, a).
          plane.setFromPoints(cf->mVertexList[base + c], cf->mVertexList[base + b],
                              cf->mVertexList[base + a]);
          face.normal = plane;
          face.vertex[0] = base + a;
          face.vertex[1] = base + b;
          face.vertex[2] = base + c;
          cf->mFaceList.push_back(face);
          // Edges are stored with the smaller index first, so an edge shared by two triangles is
          // found by the linear search and added once.
          const U32 edges[3][2] = {{a, b}, {b, c}, {c, a}};
          for (const auto& e : edges)
          {
             ConvexFeature::Edge edge;
             edge.vertex[0] = base + (e[0] < e[1] ? e[0] : e[1]);
             edge.vertex[1] = base + (e[0] < e[1] ? e[1] : e[0]);
             bool found = false;
             for (const ConvexFeature::Edge& old : cf->mEdgeList)
                if (old.vertex[0] == edge.vertex[0] && old.vertex[1] == edge.vertex[1])
                {
                   found = true;
                   break;
                }
             if (!found) cf->mEdgeList.push_back(edge);
          }
       });
}

void TSMesh::support(S32 frame, const Point3F& v, F32* currMaxDP, Point3F* currSupport)
{
   if (frame < 0 || frame >= numFrames) return;
   const Point3F* frameVerts = verts.address + frame * vertsPerFrame;
   S32 best = -1;
   // Starting from the caller's maximum, the support point is replaced only when some
   // untransformed frame vertex beats it.
   F32 bestDot = *currMaxDP;
   for (S32 i = 0; i < vertsPerFrame; i++)
   {
      const F32 dp = mDot(frameVerts[i], v);
      if (dp > bestDot)
      {
         bestDot = dp;
         best = i;
      }
   }
   if (best >= 0)
   {
      *currMaxDP = bestDot;
      *currSupport = frameVerts[best];
   }
}

bool TSMesh::buildConvexHull()
{
   // Planes are built once; later calls return at once.
   if (!planeNormals.empty()) return true;
   // Frames without vertices, or a mesh without triangles, give no planes:
   // nothing to walk the frames for.
   if (vertsPerFrame <= 0 || primitives.size() == 0 || indices.size() == 0) return true;
   for (S32 f = 0; f < numFrames; f++)
   {
      const Point3F* fv = verts.address + f * vertsPerFrame;
      const U32 frameStart = planeNormals.size();
      forEachTriangle(
          [&](U32 ia, U32 ib, U32 ic, U32 mat)
          {
             const Point3F corner[3] = {fv[ia], fv[ib], fv[ic]};
             // Try each corner as the base until the normal is long enough.
             for (S32 k = 0; k < 3; k++)
             {
                const Point3F& a = corner[k];
                const Point3F& b = corner[(k + 1) % 3];
                const Point3F& c = corner[(k + 2) % 3];
                Point3F n = mCross(c - a, b - a);
                // A corner whose cross product has squared length under 0.001 is too thin; the
                // next corner is tried, and a triangle with none is skipped.
                if (n.lenSquared() < 0.001f) continue;
                n.normalize();
                const F32 d = mDot(n, a);
                for (U32 i = 0; i < planeNormals.size(); i++)
                   if (mDot(planeNormals[i], n) > 0.99f && std::fabs(planeConstants[i] - d) < 0.01f) return;
                planeNormals.push_back(n);
                planeConstants.push_back(d);
                // Materials are recorded for frame 0 only.
                if (f == 0) planeMaterials.push_back(mat & TSDrawPrimitive::MaterialMask);
                return;
             }
          });
      const S32 count = S32(planeNormals.size() - frameStart);
      if (f == 0)
      {
         // Frame 0 sets the count every later frame is evened to.
         planesPerFrame = count;
         continue;
      }
      // Even out the frames: pad the short ones with their last plane.
      S32 have = count;
      while (have < planesPerFrame && have > 0)
      {
         planeNormals.push_back(planeNormals.last());
         planeConstants.push_back(planeConstants.last());
         have++;
      }
      // A frame with more planes makes every earlier frame repeat its last plane, inserted from
      // the last earlier frame backward so the lower insert points stay valid. With 2 planes per
      // frame and frame 2 holding 3, copies go in at 4 and 2, and planesPerFrame becomes 3.
      while (have > planesPerFrame)
      {
         for (S32 g = f - 1; g >= 0; g--)
         {
            const U32 end = U32((g + 1) * planesPerFrame);
            // When frame 0 gave no planes the loop stops without evening out the frames.
            if (planesPerFrame == 0) break;
            planeNormals.insert(end, planeNormals[end - 1]);
            planeConstants.insert(end, planeConstants[end - 1]);
            if (g == 0) planeMaterials.push_back(planeMaterials.last());
         }
         if (planesPerFrame == 0) break;
         planesPerFrame++;
      }
   }
   return true;
}

bool TSMesh::castRay(S32 frame, const Point3F& start, const Point3F& end, RayInfo* rayInfo)
{
   // The hull is built on the first ray.
   if (planeNormals.empty()) buildConvexHull();
   if (frame < 0 || frame >= numFrames || planesPerFrame <= 0) return false;
   // Fractions kept as num / den and compared by cross-multiplication, in
   // double: over huge coordinates the float products overflow and the
   // answer would be NaN.
   F64 enterNum = -0.01, enterDen = 1.0;
   F64 exitNum = 1.01, exitDen = 1.0;
   S32 enterPlane = -1;
   S32 lastKind = -1; // -1 none, 0 entry, 1 exit
   const S32 first = frame * planesPerFrame;
   for (S32 i = first; i < first + planesPerFrame && U32(i) < planeNormals.size(); i++)
   {
      const PlaneF plane(planeNormals[U32(i)].x, planeNormals[U32(i)].y, planeNormals[U32(i)].z,
                         -planeConstants[U32(i)]);
      const F64 s = planeDistance(plane, start);
      const F64 e = planeDistance(plane, end);
      // Both ends outside any one plane means a miss; both inside means this plane does not bound
      // the segment.
      if (s * e > 0.0)
      {
         if (s > 0.0) return false;
         continue;
      }
      // The segment meets the plane at fraction |s| / |s - e| from start.
      const F64 num = std::fabs(s);
      const F64 den = std::fabs(s - e);
      bool entry = s > 0.0;
      // A start on the plane counts as an entry only when the previous crossing was an exit.
      if (s == 0.0) entry = lastKind == 1;
      lastKind = entry ? 0 : 1;
      if (entry)
      {
         // The entry moves only later; an entry past the earliest exit, or an exit before the
         // latest entry, means a miss.
         if (num * enterDen > enterNum * den)
         {
            if (num * exitDen > exitNum * den) return false;
            enterNum = num;
            enterDen = den;
            enterPlane = i;
         }
      }
      else if (num * exitDen < exitNum * den)
      {
         if (num * enterDen < enterNum * den) return false;
         exitNum = num;
         exitDen = den;
      }
   }
   // Without an entry crossing there is no hit to report.
   if (enterPlane < 0) return false;
   if (rayInfo)
   {
      rayInfo->t = F32(enterNum / enterDen);
      rayInfo->normal = planeNormals[U32(enterPlane)];
      rayInfo->material = 0;
   }
   return true;
}

void TSMesh::renderShadow(S32 frame, const MatrixF& mat, S32 dim, U32* bits, TSMaterialList* materials)
{
   if (frame < 0 || frame >= numFrames || vertsPerFrame <= 0 || primitives.size() == 0 || dim <= 0) return;
   const U32 firstMat = primitives[0].matIndex;
   // The first primitive's material decides for the whole mesh: a translucent one casts no shadow.
   if (!(firstMat & TSDrawPrimitive::NoMaterial) && materials &&
       (materials->getFlags(firstMat & TSDrawPrimitive::MaterialMask) & TSMaterialList::Translucent))
      return;
   // Static scratch arrays, reused and resized on each call.
   static Vector<ShadowPoint> sPoints;
   static Vector<ShadowPrimitive> sPrims;
   sPoints.setSize(U32(vertsPerFrame));
   const Point3F* fv = verts.address + frame * vertsPerFrame;
   for (S32 i = 0; i < vertsPerFrame; i++)
   {
      const Point3F& p = fv[i];
      // The first and third matrix rows give x and y, truncated and clamped to 0..dim.
      S32 x = S32(mat[0] * p.x + mat[1] * p.y + mat[2] * p.z + mat[3]);
      S32 y = S32(mat[8] * p.x + mat[9] * p.y + mat[10] * p.z + mat[11]);
      x = x < 0 ? 0 : x > dim ? dim : x;
      y = y < 0 ? 0 : y > dim ? dim : y;
      sPoints[U32(i)] = ShadowPoint{x, y};
   }
   sPrims.setSize(U32(primitives.size()));
   for (S32 p = 0; p < primitives.size(); p++)
      sPrims[U32(p)] =
          ShadowPrimitive{primitives[p].start, primitives[p].numElements, primitives[p].matIndex};
   // The first primitive's type picks the rasterizer for all primitives.
   if (firstMat & TSDrawPrimitive::TypeMask)
      rasterizeTriangleStrips(sPrims.size(), sPrims.address(), indices.address, U32(indices.size()),
                              sPoints.address(), sPoints.size(), U32(dim), bits);
   else
      rasterizeTriangleLists(sPrims.size(), sPrims.address(), indices.address, U32(indices.size()),
                             sPoints.address(), sPoints.size(), U32(dim), bits);
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$pref::TS::UseTriangles",
    "True merges each mesh's strips and fans into triangle lists when it is loaded; false (the "
    "default) keeps them.");
