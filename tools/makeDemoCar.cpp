// Writes the demo's car and its tyre (demo/art/scene/car.dts and tyre.dts).
// The car: a low body and a cabin on top, seen; one box around both as the
// collision detail ("Collision-1") and again as the line-of-sight detail
// ("LOS-10", the one a collision detail at index 1 is paired with); the
// wheel hubs "hub0".."hub3" (front right, front left, back right, back
// left), where the springs are fixed and the wheels hang; "eye" at the
// driver's head and "cam" over the roof, where the chase camera hangs
// before it backs away. Hubs level with each other are mirror images
// across x, which the wheeled vehicle pairs for its anti-sway force.
// The tyre: a twelve-sided wheel of radius 0.45 turning about y, as the
// wheeled vehicle draws it at each hub; its radius comes from its height.
// Textures "carBody", "carCabin" and "carTyre" lie beside the shapes
// (tools/makeDemoArt.py).
// Usage: makeDemoCar [folder]   (default: demo/art/scene)

#include <cmath>
#include <string>

#include "demoShapeTools.h"

using namespace shapeWriter;
using namespace demoShape;

namespace
{
// Sizes in world units, x right, y forward, z up from the shape's origin.
const Point3F kBodyLow(-1.0f, -2.1f, 0.35f), kBodyHigh(1.0f, 2.1f, 0.95f);
const Point3F kCabinLow(-0.85f, -1.3f, 0.95f), kCabinHigh(0.85f, 0.5f, 1.55f);
const F32 kHubX = 1.05f, kHubY = 1.35f, kHubZ = 0.5f;
const F32 kTyreRadius = 0.45f, kTyreHalfWidth = 0.15f;
const S32 kTyreSides = 12;
const F32 kTwoPi = 6.28318531f;

Shape car()
{
   Shape s;
   s.names = {"Root", "Body", "Cabin", "Col-1",    "LOSCol-1",    "hub0",  "hub1",
              "hub2", "hub3", "eye",   "cam",      "Detail64",    "Collision-1", "LOS-10"};
   s.nodes = {{0, -1}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0),           Point3F(kHubX, kHubY, kHubZ),
                            Point3F(-kHubX, kHubY, kHubZ), Point3F(kHubX, -kHubY, kHubZ),
                            Point3F(-kHubX, -kHubY, kHubZ), Point3F(-0.35f, 0.2f, 1.4f),
                            Point3F(0, 0, 2.6f)};
   // Object details: 0 seen, 1 collision, 2 line of sight. The body and
   // the cabin are seen; "Col-1" collides and "LOSCol-1" stops rays.
   s.objects = {{1, 1, 0, 0}, {2, 1, 1, 0}, {3, 2, 2, 0}, {4, 3, 4, 0}};
   s.subShapes = {{0, 0, 0, 7, 4, 0}};
   s.details = {{11, 0, 0, 64.0f}, {12, 0, 1, -1.0f}, {13, 0, 2, -1.0f}};
   Mesh none;
   none.type = 4; // no mesh in this detail
   const Point3F hullLow(kBodyLow.x, kBodyLow.y, kBodyLow.z), hullHigh(kBodyHigh.x, kBodyHigh.y, kCabinHigh.z);
   s.meshes = {boxMesh(kBodyLow, kBodyHigh, 0), boxMesh(kCabinLow, kCabinHigh, 1), none,
               boxMesh(hullLow, hullHigh, 0),   none,
               none,
               boxMesh(hullLow, hullHigh, 0)};
   s.objectStates = {{1.0f, 0, 0}, {1.0f, 0, 0}, {1.0f, 0, 0}, {1.0f, 0, 0}};
   s.materials = {{"carBody"}, {"carCabin"}};
   // The shape's bounds are the cube of its radius about the origin: it
   // holds the hull and the wheels.
   s.radius = 3.0f;
   s.tubeRadius = 1.2f;
   return s;
}

// A wheel about the y axis: a ring of flat faces for the tread and a
// many-sided face on each side.
Shape tyre()
{
   Shape s;
   s.names = {"Root", "Tyre", "Detail64"};
   s.nodes = {{0, -1}};
   s.defaultTranslations = {Point3F(0, 0, 0)};
   Mesh m;
   for (S32 k = 0; k < kTyreSides; k++)
   {
      const F32 a0 = F32(k) * kTwoPi / kTyreSides, a1 = F32(k + 1) * kTwoPi / kTyreSides;
      const Point3F p0(kTyreRadius * std::cos(a0), 0, kTyreRadius * std::sin(a0));
      const Point3F p1(kTyreRadius * std::cos(a1), 0, kTyreRadius * std::sin(a1));
      // The middle of the face, out from the axle (normalize needs the engine).
      const F32 a = (a0 + a1) * 0.5f;
      const Point3F normal(std::cos(a), 0, std::sin(a));
      const U16 first = U16(m.verts.size());
      for (const Point3F& v : {p0 + Point3F(0, -kTyreHalfWidth, 0), p1 + Point3F(0, -kTyreHalfWidth, 0),
                               p1 + Point3F(0, kTyreHalfWidth, 0), p0 + Point3F(0, kTyreHalfWidth, 0)})
      {
         m.verts.push_back(v);
         m.norms.push_back(normal);
      }
      m.tverts.insert(m.tverts.end(), {Point2F(0, 1), Point2F(1, 1), Point2F(1, 0), Point2F(0, 0)});
      addTriangle(m, first, U16(first + 1), U16(first + 2), normal);
      addTriangle(m, first, U16(first + 2), U16(first + 3), normal);
   }
   for (const F32 y : {-kTyreHalfWidth, kTyreHalfWidth})
   {
      const Point3F normal(0, y > 0 ? 1.0f : -1.0f, 0);
      const U16 centre = U16(m.verts.size());
      m.verts.push_back(Point3F(0, y, 0));
      m.norms.push_back(normal);
      m.tverts.push_back(Point2F(0.5f, 0.5f));
      for (S32 k = 0; k < kTyreSides; k++)
      {
         const F32 a = F32(k) * kTwoPi / kTyreSides;
         m.verts.push_back(Point3F(kTyreRadius * std::cos(a), y, kTyreRadius * std::sin(a)));
         m.norms.push_back(normal);
         m.tverts.push_back(Point2F(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
      }
      for (S32 k = 0; k < kTyreSides; k++)
         addTriangle(m, centre, U16(centre + 1 + k), U16(centre + 1 + (k + 1) % kTyreSides), normal);
   }
   m.prims.push_back(Prim{0, S16(m.indices.size()), 0});
   s.meshes = {m};
   s.objects = {{1, 1, 0, 0}};
   s.objectStates = {{1.0f, 0, 0}};
   s.subShapes = {{0, 0, 0, 1, 1, 0}};
   s.details = {{2, 0, 0, 64.0f}};
   s.materials = {{"carTyre"}};
   // The tyre data block takes half the shape's height as the radius.
   s.radius = kTyreRadius;
   s.tubeRadius = kTyreHalfWidth;
   return s;
}
} // namespace

int main(int argc, char** argv)
{
   const std::string folder = argc > 1 ? argv[1] : "demo/art/scene";
   const bool ok = writeShapeFile("makeDemoCar", folder + "/car.dts", car()) &&
                   writeShapeFile("makeDemoCar", folder + "/tyre.dts", tyre());
   return ok ? 0 : 1;
}
