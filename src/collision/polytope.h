#ifndef COLLISION_POLYTOPE_H
#define COLLISION_POLYTOPE_H

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

class SceneObject;

// Node of an object's collision BSP. A point with signed distance >= 0 to the
// plane belongs to the front child; a leaf has no children.
struct BSPNode
{
   U32 material = 0; // leaves only
   PlaneF plane;
   BSPNode* front = nullptr;
   BSPNode* back = nullptr;
};

// A convex volume cut by the planes of collision BSPs into the solid cells it
// overlaps; each cell is a volume whose edges form a chain.
class Polytope
{
public:
   struct Edge
   {
      S32 vertex[2];
      S32 face[2];
      S32 next; // next edge of the same volume; -1 ends the chain
   };
   struct Face
   {
      PlaneF plane;
      S32 original; // 1 for the faces of the starting box
      S32 vertex;   // scratch of intersect: crossing vertex met first on this face
   };
   struct Vertex
   {
      Point3F point;
      U32 side; // scratch: classification against the node being applied
   };
   struct Volume
   {
      S32 edgeList; // first edge
      S32 material;
      SceneObject* object;
   };

   U32 sideCount; // BSP planes applied so far
   Vector<Edge> edgeList;
   Vector<Face> faceList;
   Vector<Vertex> vertexList;
   Vector<Volume> volumeList;

   Polytope();

   // The box moved by m, with the points and planes of Polyhedron::buildBox,
   // as the first volume.
   void buildBox(const MatrixF& m, const Box3F& box);
   // Appends one volume per solid leaf of root that the first volume reaches.
   void intersect(SceneObject* object, const BSPNode* root);
   // The volumes' edges as lines: the first volume grey, the others white.
   void render() const;

private:
   S32 addEdge(S32 v0, S32 v1, S32 f0, S32 f1, S32 next);
};

#endif
