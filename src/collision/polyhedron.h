#ifndef COLLISION_POLYHEDRON_H
#define COLLISION_POLYHEDRON_H

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

// A convex solid given by its points, face planes and edges.
class Polyhedron
{
public:
   struct Edge
   {
      U32 face[2];   // the two planes meeting at the edge
      U32 vertex[2]; // point indices
   };

   Vector<Point3F> pointList;
   Vector<PlaneF> planeList;
   Vector<Edge> edgeList;

   // The box moved by m: eight points, six outward planes (-x, +y, +x, -y,
   // -z, +z) and twelve edges running clockwise around face[0] seen from
   // outside, which the extruded list relies on to orient its side planes.
   void buildBox(const MatrixF& m, const Box3F& box);

   // Debug drawing: the sides swept by every edge next to a face facing
   // along vector, and the edges' place at time (when it is at most 1).
   void renderExtruded(const Point3F& vector, F32 time) const;
};

#endif
