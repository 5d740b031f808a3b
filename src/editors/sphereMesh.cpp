/*
 * Builds approximations of the unit sphere as triangle lists, starting from an octahedron or an
 * icosahedron. Each level splits every triangle of the previous level into four and pushes the new
 * vertices onto the sphere. A SphereMesh builds levels on request and keeps them. Level 0 is a
 * base solid that is built once and shared by every SphereMesh, so only higher levels belong to
 * the object.
 */
#include "editors/sphereMesh.h"

#include "math/mMathFn.h"

namespace
{
void computeNormals(SphereMesh::TriangleMesh* mesh)
{
   for (SphereMesh::Triangle& tri : mesh->poly)
      tri.normal = mCross(tri.b - tri.a, tri.c - tri.a);
}

SphereMesh::TriangleMesh* buildOctahedron()
{
   const Point3F px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
   // Four faces meet at +Z and four at -Z, all wound the same way round the solid.
   const Point3F faces[8][3] = {{px, pz, py}, {py, pz, nx}, {nx, pz, ny}, {ny, pz, px},
                                {px, py, nz}, {py, nx, nz}, {nx, ny, nz}, {ny, px, nz}};
   SphereMesh::TriangleMesh* mesh = new SphereMesh::TriangleMesh;
   for (const auto& face : faces)
      mesh->poly.push_back({face[0], face[1], face[2], Point3F(0, 0, 0)});
   computeNormals(mesh);
   return mesh;
}

SphereMesh::TriangleMesh* buildIcosahedron()
{
   const F32 a = 0.5257311f;
   const F32 b = 0.8506508f;
   const Point3F faces[20][3] = {
       {{a, 0, b}, {0, b, a}, {-a, 0, b}},    {{a, 0, b}, {-a, 0, b}, {0, -b, a}},
       {{a, 0, -b}, {-a, 0, -b}, {0, b, -a}}, {{a, 0, -b}, {0, -b, -a}, {-a, 0, -b}},
       {{b, a, 0}, {a, 0, b}, {b, -a, 0}},    {{b, a, 0}, {b, -a, 0}, {a, 0, -b}},
       {{-b, -a, 0}, {-a, 0, b}, {-b, a, 0}}, {{-b, -a, 0}, {-b, a, 0}, {-a, 0, -b}},
       {{0, b, a}, {b, a, 0}, {0, b, -a}},    {{0, b, a}, {0, b, -a}, {-b, a, 0}},
       {{0, -b, a}, {0, -b, -a}, {b, -a, 0}}, {{0, -b, a}, {-b, -a, 0}, {0, -b, -a}},
       {{0, b, a}, {a, 0, b}, {b, a, 0}},     {{0, b, -a}, {b, a, 0}, {a, 0, -b}},
       {{a, 0, b}, {0, -b, a}, {b, -a, 0}},   {{a, 0, -b}, {b, -a, 0}, {0, -b, -a}},
       {{-a, 0, b}, {0, b, a}, {-b, a, 0}},   {{-a, 0, -b}, {-b, a, 0}, {0, b, -a}},
       {{-a, 0, b}, {-b, -a, 0}, {0, -b, a}}, {{-a, 0, -b}, {0, -b, -a}, {-b, -a, 0}}};
   SphereMesh::TriangleMesh* mesh = new SphereMesh::TriangleMesh;
   for (const auto& face : faces)
      mesh->poly.push_back({face[0], face[1], face[2], Point3F(0, 0, 0)});
   computeNormals(mesh);
   return mesh;
}

// The base solids, built once for the program and never freed.
SphereMesh::TriangleMesh* baseSolid(U32 type)
{
   static SphereMesh::TriangleMesh* octahedron = nullptr;
   static SphereMesh::TriangleMesh* icosahedron = nullptr;
   if (type == SphereMesh::Octahedron)
   {
      if (!octahedron) octahedron = buildOctahedron();
      return octahedron;
   }
   // Any type other than Octahedron yields the icosahedron.
   if (!icosahedron) icosahedron = buildIcosahedron();
   return icosahedron;
}

Point3F unitMidpoint(const Point3F& p, const Point3F& q)
{
   // The edge midpoint lies inside the sphere, so normalizing moves it out to radius 1.
   Point3F mid = (p + q) * 0.5f;
   mid.normalize();
   return mid;
}

SphereMesh::TriangleMesh* subdivide(const SphereMesh::TriangleMesh* from)
{
   SphereMesh::TriangleMesh* mesh = new SphereMesh::TriangleMesh;
   mesh->poly.reserve(from->poly.size() * 4);
   const Point3F zero(0, 0, 0);
   for (const SphereMesh::Triangle& tri : from->poly)
   {
      const Point3F p = unitMidpoint(tri.a, tri.b);
      const Point3F q = unitMidpoint(tri.b, tri.c);
      const Point3F r = unitMidpoint(tri.c, tri.a);
      // Three corner triangles and the middle one replace each triangle, so the count grows
      // fourfold: an octahedron gives 8, 32, 128 triangles.
      mesh->poly.push_back({tri.a, p, r, zero});
      mesh->poly.push_back({p, tri.b, q, zero});
      mesh->poly.push_back({r, p, q, zero});
      mesh->poly.push_back({r, q, tri.c, zero});
   }
   computeNormals(mesh);
   return mesh;
}
} // namespace

SphereMesh::SphereMesh(U32 baseType)
{
   // Any base type other than Octahedron selects the icosahedron.
   mDetails.push_back(baseSolid(baseType == Octahedron ? U32(Octahedron) : U32(Icosahedron)));
}

SphereMesh::~SphereMesh()
{
   // Level 0 is the shared solid.
   for (U32 i = 1; i < mDetails.size(); i++)
      delete mDetails[i];
}

const SphereMesh::TriangleMesh* SphereMesh::getMesh(U32 level)
{
   // Levels above MaxLevel return the MaxLevel mesh.
   if (level > MaxLevel) level = MaxLevel;
   // Missing levels are built in order, each from the one before. They stay owned by this object
   // until its destructor runs.
   while (mDetails.size() <= level)
      mDetails.push_back(subdivide(mDetails.last()));
   return mDetails[level];
}
