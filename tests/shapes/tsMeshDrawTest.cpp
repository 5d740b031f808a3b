// Mesh draws through a recording GL table: the camera-facing turn, morphing
// between details, skinning with the instance's node transforms, the sorted
// cluster walk and the draw calls per primitive; and the instance's detail
// cross-fade.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "console/consoleTestFixture.h"
#include "dgl/dglMatrix.h"
#include "instanceTestUtil.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsMeshRender.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsShapeRender.h"
#include "shapes/tsSkinMesh.h"
#include "shapes/tsSortedMesh.h"

using namespace instanceTest;

namespace
{
// What the recording GL table saw.
struct Draw
{
   GLenum mode;
   const U16* first; // where the indices were read
   std::vector<U16> indices;
   std::vector<Point3F> verts; // positions of the indexed vertices at draw time
   std::vector<Point3F> norms;
   bool depthWrites;
};

struct Recorder
{
   const Point3F* vertexArray = nullptr;
   const Point3F* normalArray = nullptr;
   bool depthWrites = true;
   std::vector<Draw> draws;
   std::vector<MatrixF> loaded; // row-major
   S32 pushes = 0, pops = 0;
   S32 binds = 0;
   std::vector<Point3F> scales;
   GLfloat modelview[16];
};
Recorder gRec;

void recVertexPointer(GLint, GLenum, GLsizei, const void* p)
{
   gRec.vertexArray = static_cast<const Point3F*>(p);
}
void recNormalPointer(GLenum, GLsizei, const void* p)
{
   gRec.normalArray = static_cast<const Point3F*>(p);
}
void recDepthMask(GLboolean on)
{
   gRec.depthWrites = on != 0;
}
void recDrawElements(GLenum mode, GLsizei count, GLenum, const void* indices)
{
   const U16* idx = static_cast<const U16*>(indices);
   Draw d{mode, idx, {}, {}, {}, gRec.depthWrites};
   for (GLsizei i = 0; i < count; i++)
   {
      d.indices.push_back(idx[i]);
      d.verts.push_back(gRec.vertexArray[idx[i]]);
      if (gRec.normalArray) d.norms.push_back(gRec.normalArray[idx[i]]);
   }
   gRec.draws.push_back(d);
}
void recGetFloatv(GLenum, GLfloat* out)
{
   std::memcpy(out, gRec.modelview, sizeof(gRec.modelview));
}
void recLoadMatrixf(const GLfloat* m)
{
   MatrixF out;
   for (U32 i = 0; i < 16; i++)
      out[i] = m[i];
   out.transpose();
   gRec.loaded.push_back(out);
}
void recPushMatrix()
{
   gRec.pushes++;
}
void recPopMatrix()
{
   gRec.pops++;
}
void recBindTexture(GLenum, GLuint)
{
   gRec.binds++;
}
void recScalef(GLfloat x, GLfloat y, GLfloat z)
{
   gRec.scales.push_back(Point3F(x, y, z));
}

// A camera at cam looking along +y: the modelview translates by -cam.
void setCamera(const Point3F& cam)
{
   for (S32 i = 0; i < 16; i++)
      gRec.modelview[i] = i % 5 == 0 ? 1.0f : 0.0f;
   gRec.modelview[12] = -cam.x;
   gRec.modelview[13] = -cam.y;
   gRec.modelview[14] = -cam.z;
}

// One node, one object "Thing" with mesh m, one detail of size 8, one
// material with the given flags.
Shape oneMeshShape(const Mesh& m, U32 materialFlags = 3)
{
   Shape s;
   s.names = {"Root", "Thing", "Detail8", "Bone"};
   s.nodes = {{0, -1}, {3, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(5, 0, 0)};
   s.objects = {{1, 1, 0, 0}};
   s.subShapes = {{0, 0, 0, 2, 1, 0}};
   Detail d{2, 0, 0, 8.0f};
   d.maxError = -1.0f;
   s.details = {d};
   s.meshes = {m};
   s.objectStates = {{1.0f, 0, 0}};
   Material mat{"thingSkin"};
   mat.flags = materialFlags;
   s.materials = {mat};
   return s;
}

class MeshDrawTest : public ConsoleTest
{
protected:
   std::unique_ptr<TSShape> shape;
   std::unique_ptr<TSShapeInstance> inst;

   void SetUp() override
   {
      ConsoleTest::SetUp();
      glStubAll();
      gRec = Recorder();
      setCamera(Point3F(0, 0, 0));
      gGLCall.glVertexPointer = recVertexPointer;
      gGLCall.glNormalPointer = recNormalPointer;
      gGLCall.glDepthMask = recDepthMask;
      gGLCall.glDrawElements = recDrawElements;
      gGLCall.glGetFloatv = recGetFloatv;
      gGLCall.glLoadMatrixf = recLoadMatrixf;
      gGLCall.glPushMatrix = recPushMatrix;
      gGLCall.glPopMatrix = recPopMatrix;
      gGLCall.glScalef = recScalef;
   }
   void TearDown() override
   {
      inst.reset();
      shape.reset();
      gTSRenderState.objectScale = nullptr;
      glStubAll();
      ConsoleTest::TearDown();
   }

   void load(const Shape& s)
   {
      shapeTest::Prefs prefs(0, false);
      shape = shapeTest::load(write(s, 24));
      ASSERT_TRUE(shape);
      inst.reset(new TSShapeInstance(shape.get(), false));
      inst->setMaterialList(nullptr);
   }
   TSMesh* mesh() const { return shape->meshes[0]; }
};

// A strip quad of four vertices; merge lists its morph targets.
Mesh quadMesh(std::vector<U16> merge)
{
   Mesh m;
   for (S32 i = 0; i < 4; i++)
   {
      m.verts.push_back(Point3F(F32(i & 1) * 2.0f, F32(i >> 1) * 4.0f, F32(i)));
      m.tverts.push_back(Point2F(F32(i), F32(i) * 10.0f));
      m.norms.push_back(i == 3 ? Point3F(0, 1, 0) : Point3F(1, 0, 0));
   }
   m.prims = {{0, 4, 0x40000000u}};
   m.indices = {0, 1, 2, 3};
   m.merge = merge;
   return m;
}
} // namespace

TEST(MeshFaceCamera, TurnedMatrices)
{
   const F32 kEps = 1e-5f;
   // Full turn: rotation becomes identity, translation stays.
   MatrixF m = rotation(Point3F(1, 1, 0), 40.0f);
   m.setPosition(Point3F(1, 2, 3));
   tsFaceCamera(m, false);
   MatrixF expected(true);
   expected.setPosition(Point3F(1, 2, 3));
   EXPECT_TRUE(matricesNear(m, expected, kEps));

   struct Case
   {
      const char* name;
      MatrixF view;
   } cases[] = {{"tilted", rotation(Point3F(1, 0, 0), 30.0f)},
                {"turned about z", rotation(Point3F(0, 0, 1), 70.0f)},
                {"looking down", rotation(Point3F(1, 0, 0), 90.0f)}}; // |m6| = 1: the other branch
   for (Case& c : cases)
   {
      MatrixF turned = c.view;
      turned.setPosition(Point3F(4, 5, 6));
      tsFaceCamera(turned, true);
      const Point3F z = c.view.getColumn(2);
      EXPECT_NEAR((turned.getColumn(2) - z).len(), 0.0f, kEps) << c.name;
      EXPECT_NEAR((turned.getPosition() - Point3F(4, 5, 6)).len(), 0.0f, kEps) << c.name;
      // The rebuilt columns are unit, mutually perpendicular and
      // perpendicular to the kept Z.
      const Point3F a = turned.getColumn(0), b = turned.getColumn(1);
      EXPECT_NEAR(a.len(), 1.0f, kEps) << c.name;
      EXPECT_NEAR(b.len(), 1.0f, kEps) << c.name;
      EXPECT_NEAR(mDot(a, b), 0.0f, kEps) << c.name;
      EXPECT_NEAR(mDot(a, z), 0.0f, kEps) << c.name;
   }

   // The tilted case by hand: Z = (0, -sin 30, cos 30) in rows 0..2 of
   // column 2 is (m2, m6, m10) = (0, -0.5, 0.866); Y = norm(m10, 0, -m2) =
   // (1, 0, 0) goes into column 0; X = Z x Y into column 1.
   MatrixF tilted = rotation(Point3F(1, 0, 0), 30.0f);
   const Point3F z = tilted.getColumn(2);
   tsFaceCamera(tilted, true);
   EXPECT_NEAR((tilted.getColumn(0) - Point3F(1, 0, 0)).len(), 0.0f, kEps);
   EXPECT_NEAR((tilted.getColumn(1) - mCross(z, Point3F(1, 0, 0))).len(), 0.0f, kEps);
}

TEST_F(MeshDrawTest, CameraFacingMeshTurnsInsideAPushAndScales)
{
   Mesh m = quadMesh({});
   m.flags = TSMesh::Billboard;
   load(oneMeshShape(m));
   MatrixF view = rotation(Point3F(0, 0, 1), 45.0f);
   view.setPosition(Point3F(0, 9, 0));
   view.transpose(); // GL's column-major order
   for (U32 i = 0; i < 16; i++)
      gRec.modelview[i] = view[i];
   const Point3F scale(2, 3, 4);
   gTSRenderState.objectScale = &scale;
   mesh()->render(0, 0, nullptr);
   ASSERT_EQ(gRec.loaded.size(), 1u);
   MatrixF expected(true);
   expected.setPosition(Point3F(0, 9, 0));
   EXPECT_TRUE(matricesNear(gRec.loaded[0], expected, 1e-5f));
   ASSERT_EQ(gRec.scales.size(), 1u);
   EXPECT_EQ(gRec.scales[0], scale);
   // The caller's matrix comes back: one push, one pop.
   EXPECT_EQ(gRec.pushes, 1);
   EXPECT_EQ(gRec.pops, 1);
   EXPECT_EQ(gRec.draws.size(), 1u);
}

TEST_F(MeshDrawTest, MorphMovesTowardTargetsAndRestores)
{
   // Vertex 2 moves toward vertex 3 (itself a morph vertex: its unmorphed
   // place counts), vertex 3 toward vertex 0.
   load(oneMeshShape(quadMesh({3, 0})));
   TSMesh* m = mesh();
   std::vector<Point3F> before(m->verts.address, m->verts.address + 4);
   std::vector<Point2F> tBefore(m->tverts.address, m->tverts.address + 4);
   const F32 a = 0.25f;

   inst->publishRenderState(0, a, nullptr);
   const Point3F want2 = before[2] * a + before[3] * (1 - a);
   const Point3F want3 = before[3] * a + before[0] * (1 - a);
   EXPECT_NEAR((m->verts[2] - want2).len(), 0.0f, 1e-5f);
   EXPECT_NEAR((m->verts[3] - want3).len(), 0.0f, 1e-5f);
   EXPECT_EQ(m->verts[0], before[0]);
   EXPECT_EQ(m->verts[1], before[1]);
   const Point2F t3 = tBefore[3] * a + tBefore[0] * (1 - a);
   EXPECT_NEAR(m->tverts[3].x, t3.x, 1e-5f);
   EXPECT_NEAR(m->tverts[3].y, t3.y, 1e-5f);

   // The draw blends the normals too (not renormalised) and puts them back.
   TSMesh::beginMaterials();
   m->render(0, 0, nullptr);
   ASSERT_EQ(gRec.draws.size(), 1u);
   const Point3F n3 = Point3F(0, 1, 0) * a + Point3F(1, 0, 0) * (1 - a);
   EXPECT_NEAR((gRec.draws[0].norms[3] - n3).len(), 0.0f, 1e-5f);
   EXPECT_NEAR((gRec.draws[0].verts[3] - want3).len(), 0.0f, 1e-5f);
   EXPECT_EQ(m->norms[3], Point3F(0, 1, 0));
   TSMesh::endMaterials();

   inst->clearRenderState();
   for (S32 i = 0; i < 4; i++)
   {
      EXPECT_EQ(m->verts[i], before[i]) << i;
      EXPECT_EQ(m->tverts[i].x, tBefore[i].x) << i;
   }
   // A full intra detail changes nothing.
   inst->publishRenderState(0, 1.0f, nullptr);
   EXPECT_EQ(m->verts[3], before[3]);
   inst->clearRenderState();
}

TEST_F(MeshDrawTest, SkinDrawsWithTheInstanceNodeTransforms)
{
   Mesh skin;
   skin.type = 1;
   skin.verts = {Point3F(0, 0, 0), Point3F(0, 0, 0), Point3F(0, 0, 0)};
   skin.initialVerts = {Point3F(1, 2, 3), Point3F(0, 1, 0), Point3F(0, 0, 1)};
   skin.initialNorms = {Point3F(0, 0, 3), Point3F(0, 0, 1), Point3F(0, 0, 1)};
   skin.initialTransforms = {MatrixF(true), MatrixF(true)};
   // Vertex 0 half on each of two bones with the same node.
   skin.vertexIndex = {0, 0, 1, 2};
   skin.boneIndex = {0, 1, 0, 1};
   skin.weight = {0.5f, 0.5f, 1.0f, 1.0f};
   skin.nodeIndex = {1, 1};
   skin.prims = {{0, 3, 0}};
   skin.indices = {0, 1, 2};
   load(oneMeshShape(skin));
   inst->mNodeTransforms[1] = translation(Point3F(5, 0, 0));

   inst->publishRenderState(0, 1.0f, nullptr);
   TSMesh::beginMaterials();
   mesh()->render(0, 0, nullptr);
   TSMesh::endMaterials();
   inst->clearRenderState();
   ASSERT_EQ(gRec.draws.size(), 1u);
   const Draw& d = gRec.draws[0];
   EXPECT_NEAR((d.verts[0] - Point3F(6, 2, 3)).len(), 0.0f, 1e-5f);
   EXPECT_NEAR((d.norms[0] - Point3F(0, 0, 1)).len(), 0.0f, 1e-5f); // renormalised
   EXPECT_NEAR((d.verts[1] - Point3F(5, 1, 0)).len(), 0.0f, 1e-5f);
}

TEST_F(MeshDrawTest, DrawCallsPerPrimitiveAndMaterialChanges)
{
   Mesh m = cubeMesh();
   // A strip, a list of the same material, a list without material.
   m.prims = {{0, 4, 0x40000000u}, {4, 6, 0}, {10, 3, 0x10000000u}};
   load(oneMeshShape(m));
   gGLCall.glBindTexture = recBindTexture;
   TSMesh::beginMaterials();
   mesh()->render(0, 0, shape->materialList);
   ASSERT_EQ(gRec.draws.size(), 3u);
   EXPECT_EQ(gRec.draws[0].mode, GLenum(GL_TRIANGLE_STRIP));
   EXPECT_EQ(gRec.draws[0].indices.size(), 4u);
   EXPECT_EQ(gRec.draws[1].mode, GLenum(GL_TRIANGLES));
   EXPECT_EQ(gRec.draws[1].indices.size(), 6u);
   EXPECT_EQ(gRec.draws[2].indices.size(), 3u);
   EXPECT_EQ(gRec.binds, 1); // one set-up for the two primitives of material 0
   EXPECT_EQ(gTSMeshState.currentMaterialIndex, 0x10000000u);
   TSMesh::endMaterials();

   // No vertices: no draw.
   gRec.draws.clear();
   const S32 saved = mesh()->vertsPerFrame;
   mesh()->vertsPerFrame = 0;
   mesh()->render(0, 0, shape->materialList);
   mesh()->vertsPerFrame = saved;
   EXPECT_TRUE(gRec.draws.empty());
   // A frame past the mesh's frames draws nothing either.
   mesh()->render(3, 0, shape->materialList);
   EXPECT_TRUE(gRec.draws.empty());
}

namespace
{
// A sorted cube: three list primitives of 12 indices.
Mesh sortedCube(std::vector<Cluster> clusters, bool alwaysWriteDepth = false)
{
   Mesh m = cubeMesh();
   m.type = 3;
   m.prims = {{0, 12, 0}, {12, 12, 0}, {24, 12, 0}};
   m.clusters = clusters;
   m.startCluster = {0};
   m.firstVerts = {0};
   m.numVerts = {8};
   m.firstTVerts = {0};
   m.alwaysWriteDepth = alwaysWriteDepth;
   return m;
}
} // namespace

TEST_F(MeshDrawTest, SortedWalkFollowsTheCameraAndStaysBounded)
{
   const Point3F kX(1, 0, 0), kNone(0, 0, 0);
   struct Case
   {
      const char* name;
      std::vector<Cluster> clusters;
      Point3F camera;
      std::vector<S32> primitives; // in drawing order
   } cases[] = {
       // Root splits on x = 1: front cluster 1, back cluster 2.
       {"front side",
        {{0, 1, kX, 1.0f, 1, 2}, {1, 2, kNone, 0, -1, -1}, {2, 3, kNone, 0, -1, -1}},
        {5, 0, 0},
        {0, 1}},
       {"back side",
        {{0, 1, kX, 1.0f, 1, 2}, {1, 2, kNone, 0, -1, -1}, {2, 3, kNone, 0, -1, -1}},
        {-5, 0, 0},
        {0, 2}},
       {"on the plane is behind",
        {{0, 1, kX, 1.0f, 1, 2}, {1, 2, kNone, 0, -1, -1}, {2, 3, kNone, 0, -1, -1}},
        {1, 0, 0},
        {0, 2}},
       // Equal front and back: no test, whatever the camera.
       {"equal children", {{0, 1, kX, 100.0f, 1, 1}, {1, 3, kNone, 0, -1, -1}}, {-5, 0, 0}, {0, 1, 2}},
       // A cycle ends after one visit per cluster.
       {"cycle", {{0, 1, kNone, 0, 1, 1}, {1, 2, kNone, 0, 0, 0}}, {0, 0, 0}, {0, 1}},
   };
   for (const Case& c : cases)
   {
      load(oneMeshShape(sortedCube(c.clusters)));
      gRec.draws.clear();
      setCamera(c.camera);
      TSMesh::beginMaterials();
      mesh()->render(0, 0, shape->materialList);
      TSMesh::endMaterials();
      std::vector<S32> drawn;
      for (const Draw& d : gRec.draws)
         drawn.push_back(S32(d.first - mesh()->indices.address) / 12);
      EXPECT_EQ(drawn, c.primitives) << c.name;
      inst.reset();
      shape.reset();
   }
}

TEST_F(MeshDrawTest, SortedAlwaysWriteDepthUnderTranslucency)
{
   const std::vector<Cluster> one = {{0, 3, Point3F(0, 0, 0), 0, -1, -1}};
   struct Case
   {
      U32 flags;
      bool writesAfter;
   } cases[] = {{3, true}, {3 | TSMaterialList::Translucent, false}};
   for (const Case& c : cases)
   {
      load(oneMeshShape(sortedCube(one, true), c.flags));
      gRec.draws.clear();
      TSMesh::beginMaterials();
      mesh()->render(0, 0, shape->materialList);
      // Translucent set-ups switch depth writes off; the mesh draws with them on.
      ASSERT_EQ(gRec.draws.size(), 3u);
      for (const Draw& d : gRec.draws)
         EXPECT_TRUE(d.depthWrites) << c.flags;
      EXPECT_EQ(gRec.depthWrites, c.writesAfter) << c.flags;
      TSMesh::endMaterials();
      inst.reset();
      shape.reset();
   }
}

namespace
{
// Records the per-detail draws of the cross-fade.
class FadeRecorder : public TSShapeInstance
{
public:
   using TSShapeInstance::render;
   using TSShapeInstance::TSShapeInstance;
   struct Call
   {
      S32 detail;
      F32 intra;
      bool alwaysAlpha;
      F32 alpha;
      S32 bin;
   };
   std::vector<Call> calls;
   void render(S32 dl, F32 intra, const Point3F*) override
   {
      calls.push_back({dl, intra, mAlphaAlways, mAlphaAlwaysValue, gGLState.metricsBin});
   }
};
} // namespace

TEST_F(MeshDrawTest, DetailCrossFade)
{
   Shape s = oneMeshShape(cubeMesh());
   s.names.push_back("DetailB");
   s.names.push_back("DetailC");
   s.objects[0].numMeshes = 3;
   s.meshes = {cubeMesh(), cubeMesh(), cubeMesh()};
   s.details.push_back({4, 0, 1, 4.0f});
   s.details.push_back({5, 0, 2, 0.0f}); // never fades in
   for (Detail& d : s.details)
      d.maxError = -1.0f;
   shapeTest::Prefs prefs(0, false);
   shape = shapeTest::load(write(s, 24));
   ASSERT_TRUE(shape);
   for (S32 d = 0; d < 2; d++)
   {
      shape->alphaIn[d] = 0.15f;
      shape->alphaOut[d] = 0.1f;
   }
   FadeRecorder rec(shape.get(), false);

   typedef FadeRecorder::Call Call;
   struct Case
   {
      const char* name;
      S32 detail;
      F32 intra;
      F32 base; // alphaAlways value set before (1: off)
      std::vector<Call> calls;
   } cases[] = {
       {"alone", 0, 1.0f, 1.0f, {{0, 1.0f, false, 1.0f, 3}}},
       {"next fades in",
        0,
        0.2f,
        1.0f,
        {{1, 0.0f, true, (0.25f - 0.2f) / 0.15f, 3}, {0, 0.2f, false, 1.0f, 3}}},
       {"this fades out", 0, 0.05f, 1.0f, {{1, 0.0f, false, 1.0f, 3}, {0, 0.05f, true, 0.5f, 3}}},
       {"under a fade", 0, 0.2f, 0.5f, {{1, 0.0f, true, 0.5f / 3.0f, 3}, {0, 0.2f, true, 0.5f, 3}}},
       {"next of size 0", 1, 0.05f, 1.0f, {{1, 0.05f, true, 0.5f, 3}}},
       {"next of size 0 fading in", 1, 0.2f, 1.0f, {{1, 0.2f, false, 1.0f, 3}}},
   };
   for (const Case& c : cases)
   {
      rec.calls.clear();
      rec.setAlphaAlways(c.base);
      rec.setCurrentDetail(c.detail, c.intra);
      rec.render();
      ASSERT_EQ(rec.calls.size(), c.calls.size()) << c.name;
      for (size_t k = 0; k < c.calls.size(); k++)
      {
         EXPECT_EQ(rec.calls[k].detail, c.calls[k].detail) << c.name << k;
         EXPECT_FLOAT_EQ(rec.calls[k].intra, c.calls[k].intra) << c.name << k;
         EXPECT_EQ(rec.calls[k].alwaysAlpha, c.calls[k].alwaysAlpha) << c.name << k;
         if (c.calls[k].alwaysAlpha)
         {
            EXPECT_NEAR(rec.calls[k].alpha, c.calls[k].alpha, 1e-5f) << c.name << k;
         }
         EXPECT_EQ(rec.calls[k].bin, 3) << c.name << k;
      }
      // The instance's own fade is back, statistics are general again.
      EXPECT_EQ(rec.mAlphaAlways, c.base < 0.99f) << c.name;
      EXPECT_EQ(gGLState.metricsBin, 0) << c.name;
   }
   rec.calls.clear();
   rec.setCurrentDetail(-1, 0.0f);
   rec.render();
   EXPECT_TRUE(rec.calls.empty());

   // No fade-out range: at intra 0 this detail stays whole (no 0 / 0).
   shape->alphaOut[0] = 0.0f;
   rec.setAlphaAlways(1.0f);
   rec.setCurrentDetail(0, 0.0f);
   rec.render();
   ASSERT_EQ(rec.calls.size(), 2u);
   EXPECT_EQ(rec.calls[1].detail, 0);
   EXPECT_FALSE(rec.calls[1].alwaysAlpha);
   EXPECT_FALSE(std::isnan(rec.calls[1].alpha));
}

TEST_F(MeshDrawTest, PassesLeaveOutTheirExcludedMaterials)
{
   Mesh m = cubeMesh();
   // Materials: 0 plain, 1 never environment-mapped, 2 translucent,
   // 3 additive; the last primitive has none.
   m.prims = {{0, 6, 0},  {6, 4, 0x40000000u | 1}, {10, 4, 0x40000000u | 1}, {14, 6, 2}, {20, 6, 3},
              {26, 3, 0}, {29, 3, 0x10000000u}};
   Shape s = oneMeshShape(m);
   s.materials = {{"plainSkin"}, {"chromeless"}, {"glass"}, {"glow"}};
   s.materials[1].flags = 3 | TSMaterialList::NeverEnvMap;
   s.materials[2].flags = 3 | TSMaterialList::Translucent;
   s.materials[3].flags = 3 | TSMaterialList::Additive;
   load(s);
   TSMaterialList* list = shape->materialList;
   auto drawnStarts = [&]()
   {
      std::vector<S32> starts;
      for (const Draw& d : gRec.draws)
         starts.push_back(S32(d.first - mesh()->indices.address));
      gRec.draws.clear();
      return starts;
   };
   // The environment pass skips the run of never-mapped strips and the
   // primitive without material.
   TSMesh::drawEnvironmentMap(mesh(), 0, list);
   EXPECT_EQ(drawnStarts(), (std::vector<S32>{0, 14, 20, 26}));
   // The fog leaves out translucent and additive materials and no material.
   TSMesh::drawFog(mesh(), 0, list);
   EXPECT_EQ(drawnStarts(), (std::vector<S32>{0, 6, 10, 26}));
   // The detail pass draws only materials with a detail map.
   list->mDetailMaps[1] = 0;
   TSMesh::drawDetailMap(mesh(), 0, 0, list);
   EXPECT_EQ(drawnStarts(), (std::vector<S32>{6, 10}));
}

TEST_F(MeshDrawTest, PassesSkinTheMeshTheyDraw)
{
   // Two skinned objects on different bones: a pass over the first after
   // the second was skinned must not draw the second's vertices.
   Mesh skin;
   skin.type = 1;
   skin.verts = {Point3F(0, 0, 0), Point3F(0, 0, 0), Point3F(0, 0, 0)};
   skin.initialVerts = {Point3F(1, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, 1)};
   skin.initialNorms = {Point3F(0, 0, 1), Point3F(0, 0, 1), Point3F(0, 0, 1)};
   skin.initialTransforms = {MatrixF(true)};
   skin.vertexIndex = {0, 1, 2};
   skin.boneIndex = {0, 0, 0};
   skin.weight = {1.0f, 1.0f, 1.0f};
   skin.nodeIndex = {0};
   skin.prims = {{0, 3, 0}};
   skin.indices = {0, 1, 2};
   Shape s = oneMeshShape(skin);
   s.names.push_back("Other");
   s.objects.push_back({4, 1, 1, 1});
   s.subShapes = {{0, 0, 0, 2, 2, 0}};
   s.objectStates.push_back({1.0f, 0, 0});
   Mesh other = skin;
   other.nodeIndex = {1};
   s.meshes.push_back(other);
   load(s);
   inst->mNodeTransforms[0] = translation(Point3F(0, 0, 10));
   inst->mNodeTransforms[1] = translation(Point3F(0, 0, 20));
   inst->publishRenderState(0, 1.0f, nullptr);
   TSMesh::beginMaterials();
   shape->meshes[1]->render(0, 0, shape->materialList);
   gRec.draws.clear();
   TSMesh::drawFog(shape->meshes[0], 0, shape->materialList);
   ASSERT_EQ(gRec.draws.size(), 1u);
   EXPECT_EQ(gRec.draws[0].verts[0], Point3F(1, 0, 10));
   TSMesh::endMaterials();
   inst->clearRenderState();
}
