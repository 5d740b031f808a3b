// Writes the demo scene's sign (demo/art/scene/sign.dts): a post with a
// block on top that turns in the cyclic sequence "Spin", the node
// "textNode" above it where the question board is drawn, "eye" and "cam" in
// front of it (-y) and a collision box around post and block. The post and the block take the textures
// "signPost" and "signBlock" beside the shape (tools/makeDemoArt.py).
// Usage: makeDemoShape [file]   (default: demo/art/scene/sign.dts)

#include <cmath>

#include "demoShapeTools.h"

using namespace shapeWriter;

namespace
{
// A box with four corners of its own on each side, so each side has its
// normal and the whole texture, upright as seen from outside; wound like
// cubeMesh (hull normals out).
Mesh boxMesh(const Point3F& low, const Point3F& high, U32 material)
{
   Mesh m;
   // Each side: its normal, its up direction in the texture and its four
   // corners in a ring.
   const struct
   {
      Point3F normal, up;
      S32 corners[4];
   } sides[6] = {{Point3F(-1, 0, 0), Point3F(0, 0, 1), {0, 1, 3, 2}},
                 {Point3F(1, 0, 0), Point3F(0, 0, 1), {4, 6, 7, 5}},
                 {Point3F(0, -1, 0), Point3F(0, 0, 1), {0, 4, 5, 1}},
                 {Point3F(0, 1, 0), Point3F(0, 0, 1), {2, 3, 7, 6}},
                 {Point3F(0, 0, -1), Point3F(0, 1, 0), {0, 2, 6, 4}},
                 {Point3F(0, 0, 1), Point3F(0, 1, 0), {1, 5, 7, 3}}};
   for (const auto& side : sides)
   {
      const U16 first = U16(m.verts.size());
      const Point3F right = mCross(side.up, side.normal);
      for (S32 k = 0; k < 4; k++)
      {
         const S32 c = side.corners[k];
         const Point3F sign(c & 4 ? 1.0f : -1.0f, c & 2 ? 1.0f : -1.0f, c & 1 ? 1.0f : -1.0f);
         m.verts.push_back(Point3F(c & 4 ? high.x : low.x, c & 2 ? high.y : low.y, c & 1 ? high.z : low.z));
         m.norms.push_back(side.normal);
         // The texture's top row is v 0.
         m.tverts.push_back(Point2F((mDot(sign, right) + 1) / 2, (1 - mDot(sign, side.up)) / 2));
      }
      const U16 tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (const auto& t : tris)
      {
         const Point3F& a = m.verts[first + t[0]];
         const Point3F& b = m.verts[first + t[1]];
         const Point3F& c = m.verts[first + t[2]];
         const bool out = mDot(mCross(c - a, b - a), side.normal) > 0.0f;
         m.indices.push_back(U16(first + t[0]));
         m.indices.push_back(U16(first + (out ? t[1] : t[2])));
         m.indices.push_back(U16(first + (out ? t[2] : t[1])));
      }
   }
   m.prims.push_back(Prim{0, S16(m.indices.size()), material});
   return m;
}

Quat turnAboutZ(F32 angle)
{
   Quat q;
   q.z = S16(std::lround(std::sin(angle / 2) * 32767.0f));
   q.w = S16(std::lround(std::cos(angle / 2) * 32767.0f));
   return q;
}

Shape demoSign()
{
   Shape s;
   s.names = {"Root", "Post", "Block", "textNode", "eye", "cam", "Col-1", "Detail64", "Collision-1", "Spin"};
   s.nodes = {{0, -1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0),  Point3F(0, 0, 0),  Point3F(0, 0, 5.5f),
                            Point3F(0, 0, 13), Point3F(0, -4, 4), Point3F(0, -8, 5)};
   // The post and the block are seen; one box around both collides.
   s.objects = {{1, 1, 0, 1}, {2, 1, 1, 2}, {6, 2, 2, 1}};
   s.subShapes = {{0, 0, 0, 6, 3, 0}};
   s.details = {{7, 0, 0, 64.0f}, {8, 0, 1, -1.0f}};
   Mesh none;
   none.type = 4; // no mesh in this detail
   s.meshes = {boxMesh(Point3F(-0.35f, -0.35f, 0), Point3F(0.35f, 0.35f, 5), 0),
               boxMesh(Point3F(-1, -1, -1), Point3F(1, 1, 1), 1), none,
               boxMesh(Point3F(-1, -1, 0), Point3F(1, 1, 6.5f), 0)};
   s.objectStates = {{1.0f, 0, 0}, {1.0f, 0, 0}, {1.0f, 0, 0}};

   // The block turns once a cycle about its upright axis, four keyframes.
   Sequence spin;
   spin.name = 9;
   spin.flags = 0x10; // cyclic
   spin.numKeyframes = 4;
   spin.duration = 4.0f;
   spin.sets[RotSet][0] = 1u << 2; // node "Block"
   for (S32 k = 0; k < 4; k++)
      s.nodeRotations.push_back(turnAboutZ(F32(k) * 1.5707963f));
   s.sequences = {spin};
   s.materials = {{"signPost"}, {"signBlock"}};
   s.radius = 12.0f;
   s.tubeRadius = 1.5f;
   return s;
}
} // namespace

int main(int argc, char** argv)
{
   const char* path = argc > 1 ? argv[1] : "demo/art/scene/sign.dts";
   return demoShape::writeShapeFile("makeDemoShape", path, demoSign()) ? 0 : 1;
}
