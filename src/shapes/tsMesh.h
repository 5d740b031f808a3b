#ifndef SHAPES_TSMESH_H
#define SHAPES_TSMESH_H

// The geometry of one object at one detail level: vertex frames, texture
// coordinate frames and primitives indexing them. Meshes are made only by the
// shape reader and live in their shape's block; their arrays point into that
// block (or into a parent mesh's arrays).

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

class AbstractPolyList;
struct ConvexFeature;
struct RayInfo;
class TSMaterialList;

// A view of an array in the shape block.
template <class T> struct TSBlockArray
{
   T* address = nullptr;
   S32 count = 0;

   void set(T* a, S32 n)
   {
      address = a;
      count = n;
   }
   S32 size() const { return count; }
   T& operator[](S32 i) const { return address[i]; }
};

struct TSDrawPrimitive
{
   enum : U32
   {
      MaterialMask = 0x0FFFFFFF,
      NoMaterial = 0x10000000,
      Triangles = 0x00000000,
      Strip = 0x40000000,
      Fan = 0x80000000,
      TypeMask = 0xC0000000
   };
   S16 start;
   S16 numElements;
   U32 matIndex;
};

class TSMesh
{
public:
   enum : U32
   {
      StandardMeshType = 0,
      SkinMeshType = 1,
      DecalMeshType = 2,
      SortedMeshType = 3,
      TypeMask = 0x0FFFFFFF,
      UseEncodedNormals = 0x10000000,
      BillboardZAxis = 0x20000000,
      Billboard = 0x80000000
   };

   U32 meshType = StandardMeshType;
   Box3F mBounds;
   Point3F mCenter;
   F32 mRadius = 0.0f;
   S32 parentMesh = -1;
   S32 numFrames = 0;
   S32 numMatFrames = 0;
   S32 vertsPerFrame = 0;
   TSBlockArray<Point3F> verts;
   TSBlockArray<Point3F> norms;
   TSBlockArray<Point2F> tverts;
   TSBlockArray<TSDrawPrimitive> primitives;
   TSBlockArray<U8> encodedNorms;
   TSBlockArray<U16> indices;
   TSBlockArray<U16> mergeIndices;
   Vector<Point3F> planeNormals;
   Vector<F32> planeConstants;
   Vector<U32> planeMaterials;
   S32 planesPerFrame = 0;
   S32 mergeBufferStart = 0;

   TSMesh() = default;
   virtual ~TSMesh();
   TSMesh(const TSMesh&) = delete;
   TSMesh& operator=(const TSMesh&) = delete;

   U32 getMeshType() const { return meshType & TypeMask; }

   // Draws vertex frame and texture-coordinate frame matFrame through the
   // mesh render state (tsMeshRender.h); nothing without vertices.
   virtual void render(S32 frame, S32 matFrame, TSMaterialList* materials);

   // Collision; frame is a vertex frame.
   virtual bool buildPolyList(S32 frame, AbstractPolyList* list, U32& surfaceKey);
   virtual void getFeatures(S32 frame, const MatrixF& mat, const Point3F& scale, ConvexFeature* cf,
                            U32& surfaceKey);
   virtual void support(S32 frame, const Point3F& v, F32* currMaxDP, Point3F* currSupport);
   virtual bool castRay(S32 frame, const Point3F& start, const Point3F& end, RayInfo* rayInfo);
   virtual bool buildConvexHull();
   // Projects the frame through the first and third rows of mat into a
   // dim x dim bit mask (layout of core/shadowMask.h).
   virtual void renderShadow(S32 frame, const MatrixF& mat, S32 dim, U32* bits, TSMaterialList* materials);
   // frame -1: every vertex.
   virtual void computeBounds(const MatrixF& transform, Box3F& bounds, S32 frame = 0,
                              Point3F* center = nullptr, F32* radius = nullptr);
   virtual S32 getNumPolys() const;
   // Reads the mesh record at the assembler's cursors; false on a bad record.
   virtual bool assemble(bool skip);

   // Calls fn(a, b, c, material word) for each triangle (vertex numbers
   // within a frame); strip triangles with a repeated index are left out.
   template <class Fn> void forEachTriangle(Fn fn) const;

   // $pref::TS::UseTriangles: merge primitives into triangle lists on read.
   static bool smUseTriangles;

   // ---- render state of one detail draw (tsMeshRender.cpp)
   static void beginMaterials();
   static void endMaterials();
   // A material index, or a word with bit 28 for no material.
   static void setupMaterial(U32 materialWord, TSMaterialList* materials);
   static void setFade(F32 fade);
   static void clearFade();
   static void beginEnvironmentMapPass();
   static void drawEnvironmentMap(TSMesh* mesh, S32 frame, TSMaterialList* materials);
   static void endEnvironmentMapPass();
   static void beginDetailMapPass();
   static void drawDetailMap(TSMesh* mesh, S32 frame, S32 matFrame, TSMaterialList* materials);
   static void endDetailMapPass();
   // Untextured, in the current colour; translucent and additive
   // materials are left out.
   static void drawFog(TSMesh* mesh, S32 frame, TSMaterialList* materials);
   // The camera-facing turn of the current modelview, when flagged: pushes
   // the modelview first and answers true (the caller pops).
   bool faceCamera() const;

protected:
   // The standard record; convert is false for sorted meshes; a skinned
   // mesh checks its frames against its initial vertices itself.
   bool assembleStandard(bool skip, bool convert, bool skinned = false);
   void computeBoundsOver(const Point3F* points, S32 count, const MatrixF& transform, Box3F& bounds,
                          Point3F* center, F32* radius);
};

// Reserves the mesh object in the shape block and reads its record; null for
// an unknown type word (and nothing more read) or a bad record (the
// assembler is then failed). While measuring or for a skipped mesh the
// result is a scratch mesh that must not be kept.
TSMesh* createMeshFromBuffers(U32 type, bool skip);

template <class Fn> void TSMesh::forEachTriangle(Fn fn) const
{
   for (S32 p = 0; p < primitives.size(); p++)
   {
      const TSDrawPrimitive& prim = primitives[p];
      const U16* idx = indices.address + prim.start;
      const U32 mat = prim.matIndex;
      if (prim.matIndex & TSDrawPrimitive::TypeMask)
      {
         for (S32 k = 0; k + 2 < prim.numElements; k++)
         {
            U32 a = idx[k], b = idx[k + 1];
            const U32 c = idx[k + 2];
            if (k & 1)
            {
               const U32 t = a;
               a = b;
               b = t;
            }
            if (a == b || b == c || a == c) continue;
            fn(a, b, c, mat);
         }
      }
      else
      {
         for (S32 k = 0; k + 2 < prim.numElements; k += 3)
            fn(U32(idx[k]), U32(idx[k + 1]), U32(idx[k + 2]), mat);
      }
   }
}

#endif
