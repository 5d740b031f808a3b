#ifndef SHAPES_TSSORTEDMESH_H
#define SHAPES_TSSORTEDMESH_H

// A mesh split into clusters arranged as a tree of planes, so translucent
// faces can be drawn back to front without sorting at run time.

#include "shapes/tsMesh.h"

class TSSortedMesh : public TSMesh
{
public:
   struct Cluster
   {
      S32 startPrimitive;
      S32 endPrimitive;
      Point3F normal;
      F32 k;
      S32 frontCluster;
      S32 backCluster;
   };

   TSBlockArray<Cluster> clusters;
   TSBlockArray<S32> startCluster;
   TSBlockArray<S32> firstVerts;
   TSBlockArray<S32> numVerts;
   TSBlockArray<S32> firstTVerts;
   bool alwaysWriteDepth = false;

   TSSortedMesh() { meshType = SortedMeshType; }

   // The clusters visited from startCluster[frame] for a camera at camPos
   // (mesh space), in drawing order; at most one visit per cluster.
   void getClusterOrder(S32 frame, const Point3F& camPos, Vector<S32>& order) const;

   void render(S32 frame, S32 matFrame, TSMaterialList* materials) override;
   bool buildPolyList(S32 frame, AbstractPolyList* list, U32& surfaceKey) override;
   bool castRay(S32 frame, const Point3F& start, const Point3F& end, RayInfo* rayInfo) override;
   bool buildConvexHull() override;
   S32 getNumPolys() const override;
   bool assemble(bool skip) override;
};

#endif
