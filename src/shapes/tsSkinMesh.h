#ifndef SHAPES_TSSKINMESH_H
#define SHAPES_TSSKINMESH_H

// A mesh deformed every frame by several nodes (bones), each vertex weighted
// among them. The mesh's vertex and normal arrays point at process-wide skin
// output buffers after each update.

#include "shapes/tsMesh.h"

class TSSkinMesh : public TSMesh
{
public:
   TSBlockArray<F32> weight;
   TSBlockArray<S32> boneIndex;
   TSBlockArray<S32> vertexIndex;
   TSBlockArray<S32> nodeIndex;
   TSBlockArray<MatrixF> initialTransforms;
   TSBlockArray<Point3F> initialVerts;
   TSBlockArray<Point3F> initialNorms;

   TSSkinMesh() { meshType = SkinMeshType; }

   // Skins with the current node transforms (one per shape node).
   void updateSkin(const MatrixF* nodeTransforms);
   // Every bone names a node below numNodes.
   bool checkNodes(S32 numNodes) const;

   // The node transforms of the instance being drawn.
   static const MatrixF* smNodeTransforms;

   void render(S32 frame, S32 matFrame, TSMaterialList* materials) override;
   bool buildPolyList(S32 frame, AbstractPolyList* list, U32& surfaceKey) override;
   bool castRay(S32 frame, const Point3F& start, const Point3F& end, RayInfo* rayInfo) override;
   bool buildConvexHull() override;
   void renderShadow(S32 frame, const MatrixF& mat, S32 dim, U32* bits, TSMaterialList* materials) override;
   void computeBounds(const MatrixF& transform, Box3F& bounds, S32 frame = 0, Point3F* center = nullptr,
                      F32* radius = nullptr) override;
   bool assemble(bool skip) override;
};

#endif
