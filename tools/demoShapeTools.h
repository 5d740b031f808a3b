// What the demo's shape tools share: boxes with a side per face, and
// writing the shape built.
#ifndef _DEMOSHAPETOOLS_H_
#define _DEMOSHAPETOOLS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "shapeWriter.h"

namespace demoShape
{
using namespace shapeWriter;

// Adds a triangle wound with its normal out (as the other demo shapes are).
inline void addTriangle(Mesh& m, U16 a, U16 b, U16 c, const Point3F& normal)
{
   const bool out = mDot(mCross(m.verts[c] - m.verts[a], m.verts[b] - m.verts[a]), normal) > 0.0f;
   m.indices.push_back(a);
   m.indices.push_back(out ? b : c);
   m.indices.push_back(out ? c : b);
}

// A box with a corner ring of its own on each side, so each side has its
// normal and the whole texture.
inline void addBox(Mesh& m, const Point3F& low, const Point3F& high)
{
   const struct
   {
      Point3F normal;
      S32 corners[4];
   } sides[6] = {{Point3F(-1, 0, 0), {0, 1, 3, 2}}, {Point3F(1, 0, 0), {4, 6, 7, 5}},
                 {Point3F(0, -1, 0), {0, 4, 5, 1}}, {Point3F(0, 1, 0), {2, 3, 7, 6}},
                 {Point3F(0, 0, -1), {0, 2, 6, 4}}, {Point3F(0, 0, 1), {1, 5, 7, 3}}};
   const Point2F uv[4] = {Point2F(0, 1), Point2F(1, 1), Point2F(1, 0), Point2F(0, 0)};
   for (const auto& side : sides)
   {
      const U16 first = U16(m.verts.size());
      for (S32 k = 0; k < 4; k++)
      {
         const S32 c = side.corners[k];
         m.verts.push_back(Point3F(c & 4 ? high.x : low.x, c & 2 ? high.y : low.y, c & 1 ? high.z : low.z));
         m.norms.push_back(side.normal);
         m.tverts.push_back(uv[k]);
      }
      addTriangle(m, first, U16(first + 1), U16(first + 2), side.normal);
      addTriangle(m, first, U16(first + 2), U16(first + 3), side.normal);
   }
}

inline Mesh boxMesh(const Point3F& low, const Point3F& high, U32 material)
{
   Mesh m;
   addBox(m, low, high);
   m.prims.push_back(Prim{0, S16(m.indices.size()), material});
   return m;
}

// One line for each file written, one line on the error stream naming the
// tool and the file when it cannot be written whole.
inline bool writeShapeFile(const char* tool, const std::string& path, const shapeWriter::Shape& shape)
{
   const std::vector<U8> bytes = shapeWriter::write(shape, 24);
   FILE* file = std::fopen(path.c_str(), "wb");
   bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
   if (file && std::fclose(file) != 0) ok = false;
   if (!ok)
   {
      std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
      return false;
   }
   std::printf("wrote %s\n", path.c_str());
   return true;
}
} // namespace demoShape

#endif
