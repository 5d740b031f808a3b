// Bounding spheres: containment and intersection count the surface as inside.

#include <gtest/gtest.h>

#include "math/mSphere.h"

// A point exactly on the surface counts as inside. (2.5,3.5,3) is sqrt(4.5), about 2.12 from the
// centre, which is outside radius 2.
TEST(SphereTest, ContainmentAndIntersectionTable)
{
   const SphereF unit(Point3F(1.0f, 2.0f, 3.0f), 2.0f);
   struct PointCase
   {
      const char* name;
      Point3F p;
      bool inside;
   } points[] = {
       {"centre", Point3F(1, 2, 3), true},
       {"on the surface", Point3F(3, 2, 3), true},
       {"just outside", Point3F(3.01f, 2, 3), false},
       {"diagonal outside", Point3F(2.5f, 3.5f, 3), false},
   };
   for (const PointCase& c : points)
      EXPECT_EQ(unit.isContained(c.p), c.inside) << c.name;

   struct SphereCase
   {
      const char* name;
      SphereF other;
      bool intersecting;
   } spheres[] = {
       {"same", unit, true},
       {"touching", SphereF(Point3F(1, 2, 6), 1.0f), true},
       {"apart", SphereF(Point3F(1, 2, 6.5f), 1.0f), false},
       {"inside", SphereF(Point3F(1, 2, 3), 0.5f), true},
       {"point sphere on the surface", SphereF(Point3F(1, 0, 3), 0.0f), true},
   };
   for (const SphereCase& c : spheres)
   {
      // Each pair is checked in both directions, since intersection must be symmetric.
      EXPECT_EQ(unit.isIntersecting(c.other), c.intersecting) << c.name;
      EXPECT_EQ(c.other.isIntersecting(unit), c.intersecting) << c.name;
   }
}
