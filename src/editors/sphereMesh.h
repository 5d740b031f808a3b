#ifndef EDITORS_SPHEREMESH_H
#define EDITORS_SPHEREMESH_H

// Triangle approximations of the unit sphere for the editor views: an
// octahedron or an icosahedron refined on demand, every triangle split into
// four per level. Level 0 is shared by every instance of its solid; the
// finer levels belong to the instance and are built once.

#include "core/tVector.h"
#include "math/mPoint.h"

class SphereMesh
{
public:
   enum BaseType
   {
      Octahedron = 8,
      Icosahedron = 20
   };
   enum
   {
      MaxLevel = 5
   };

   // Normal = (b - a) x (c - a), not normalised; it points outward on the
   // icosahedron and inward on the octahedron, and keeps that side on every
   // level.
   struct Triangle
   {
      Point3F a, b, c, normal;
   };
   struct TriangleMesh
   {
      Vector<Triangle> poly;
   };

   explicit SphereMesh(U32 baseType = Icosahedron);
   ~SphereMesh();
   SphereMesh(const SphereMesh&) = delete;
   SphereMesh& operator=(const SphereMesh&) = delete;

   // Levels past MaxLevel (an unsigned -1 too) give MaxLevel; missing levels
   // up to the one asked for are built in turn.
   const TriangleMesh* getMesh(U32 level = 0);
   // Levels built so far, level 0 included.
   U32 getLevelCount() const { return mDetails.size(); }

private:
   Vector<TriangleMesh*> mDetails;
};

#endif
