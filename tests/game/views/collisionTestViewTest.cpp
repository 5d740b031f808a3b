// The collision test view around a camera: which structures each switch
// fills, the clipping to the test box, a new box size on the next frame, and
// what the render step draws (read back on Mesa).

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/guiImageFixture.h"
#include "gui/guiRenderFixture.h"

#include "collision/abstractPolyList.h"
#include "collision/clippedPolyList.h"
#include "collision/depthSortList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polytope.h"
#include "console/console.h"
#include "game/views/collisionTest.h"
#include "sceneGraph/sceneObject.h"

namespace
{
const S32 Size = 200;

// A solid box in the client container.
class ClientBox : public SceneObject
{
   typedef SceneObject Parent;

public:
   explicit ClientBox(const Box3F& box)
   {
      mTypeMask |= 0x1;
      mObjectBox = box;
   }
   bool onAdd() override
   {
      if (!Parent::onAdd()) return false;
      resetWorldBox();
      gClientContainer.addObject(this);
      return true;
   }
   void onRemove() override
   {
      gClientContainer.removeObject(this);
      Parent::onRemove();
   }
   bool buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override
   {
      list->setObject(this);
      list->setTransform(mObjectToWorld, mObjectScale);
      list->addBox(mObjectBox);
      return true;
   }
};

class CollisionTestViewTest : public GuiDrawTest<GuiImageTest>
{
protected:
   CollisionTestViewTest() : GuiDrawTest("collision test view", Size, Size) {}

   ClientBox* box = nullptr;

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      if (IsSkipped()) return;
      CollisionTest::registerVariables();
      Con::setFloatVariable("Collision::boxSize", 2);
      // The view keeps the last results, maybe an earlier test's: a frame
      // with nothing in reach empties them.
      setSwitches("testPolytope testClippedPolyList testExtrudedPolyList testDepthSortList");
      frame(Point3F(0, 1000, 0));
      setSwitches("");
      // Beside the camera at the origin, reaching past the test box.
      box = new ClientBox(Box3F(Point3F(1, -1, -1), Point3F(6, 1, 1)));
      ASSERT_TRUE(box->registerObject());
   }

   void TearDown() override
   {
      if (box) box->deleteObject();
      setSwitches("");
      GuiDrawTest::TearDown();
   }

   // Turns on the named switches (space separated), every other one off.
   static void setSwitches(const std::string& on)
   {
      for (const char* name : {"testPolytope", "testClippedPolyList", "testExtrudedPolyList",
                               "testDepthSortList", "depthSort", "depthRender", "renderAlways"})
         Con::setBoolVariable((std::string("Collision::") + name).c_str(),
                              (" " + on + " ").find(std::string(" ") + name + " ") != std::string::npos);
   }

   static void frame(const Point3F& at)
   {
      MatrixF camera(true);
      camera.setPosition(at);
      collisionTest(camera);
   }

   // The render step under an orthographic view of x and y in -10..10, on a
   // cleared window; the number of lit pixels.
   S32 render()
   {
      clearWindow();
      gGLCall.glMatrixMode(GL_PROJECTION);
      gGLCall.glLoadIdentity();
      gGLCall.glOrtho(-10, 10, -10, 10, -10, 10);
      gGLCall.glMatrixMode(GL_MODELVIEW);
      gGLCall.glLoadIdentity();
      gGLCall.glDisable(GL_DEPTH_TEST);
      renderCollisionTest();
      readWindow();
      S32 lit = 0;
      for (S32 y = 0; y < Size; y++)
         for (S32 x = 0; x < Size; x++)
            if (at(x, y) != ColorI(0, 0, 0, 255)) lit++;
      return lit;
   }

   // Over the points of the kept polygons.
   static F32 maxAbsCoordinate(const ClippedPolyList& list)
   {
      F32 m = 0;
      for (const ClippedPolyList::Poly& poly : list.mPolyList)
         for (U32 k = 0; k < poly.vertexCount; k++)
         {
            const Point3F& v = list.mVertexList[list.mIndexList[poly.vertexStart + k]].point;
            m = std::max({m, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
         }
      return m;
   }

   // Lit pixels in a rectangle of the last read-back.
   S32 litIn(const RectI& r) const
   {
      S32 lit = 0;
      for (S32 y = r.point.y; y < r.point.y + r.extent.y; y++)
         for (S32 x = r.point.x; x < r.point.x + r.extent.x; x++)
            if (at(x, y) != ColorI(0, 0, 0, 255)) lit++;
      return lit;
   }
};

TEST_F(CollisionTestViewTest, EverySwitchOffCollectsAndDrawsNothing)
{
   frame(Point3F(0, 0, 0));
   EXPECT_TRUE(CollisionTest::getClippedList().mPolyList.empty());
   EXPECT_TRUE(CollisionTest::getDepthSortList().mPolyList.empty());
   EXPECT_EQ(render(), 0);
}

TEST_F(CollisionTestViewTest, ClippedListTakesTheBoxFacesInsideTheTestBox)
{
   setSwitches("testClippedPolyList");
   frame(Point3F(0, 0, 0));
   const ClippedPolyList& list = CollisionTest::getClippedList();
   EXPECT_EQ(list.mPolyList.size(), 5u) << "every face but the far end";
   EXPECT_FLOAT_EQ(maxAbsCoordinate(list), 2.0f);
   EXPECT_GT(render(), 0);
   // The wire cube's side at x = -2 (column 80), where no face lies.
   EXPECT_GT(litIn(RectI(78, 85, 5, 30)), 20);

   // A new box size applies on the next frame.
   Con::setFloatVariable("Collision::boxSize", 1.5f);
   EXPECT_FLOAT_EQ(maxAbsCoordinate(list), 2.0f);
   frame(Point3F(0, 0, 0));
   EXPECT_FLOAT_EQ(maxAbsCoordinate(list), 1.5f);
   EXPECT_FLOAT_EQ(CollisionTest::getTestBox().max.x, 1.5f);

   // Far from the box nothing is collected and nothing drawn.
   frame(Point3F(0, 50, 0));
   EXPECT_TRUE(list.mPolyList.empty());
   EXPECT_EQ(render(), 0);
}

TEST_F(CollisionTestViewTest, RenderAlwaysDrawsTheLastResults)
{
   setSwitches("testClippedPolyList");
   frame(Point3F(0, 0, 0));
   const S32 drawn = render();
   ASSERT_GT(drawn, 0);
   // Gone from the scene, the box is still drawn from the last results.
   box->deleteObject();
   box = nullptr;
   setSwitches("renderAlways");
   frame(Point3F(0, 0, 0));
   EXPECT_FALSE(CollisionTest::getClippedList().mPolyList.empty()) << "left as the last test left it";
   EXPECT_EQ(render(), drawn);
}

TEST_F(CollisionTestViewTest, DepthSortOnlyWithItsTest)
{
   // The box in front of the camera.
   setSwitches("testDepthSortList");
   frame(Point3F(2, -5, 0));
   const DepthSortList& list = CollisionTest::getDepthSortList();
   EXPECT_FALSE(list.mPolyList.empty());
   render();
   EXPECT_EQ(list.mBase, -1) << "not sorted without depthSort";

   setSwitches("depthSort renderAlways");
   render();
   EXPECT_EQ(list.mBase, -1) << "depthSort alone does nothing";

   setSwitches("testDepthSortList depthSort depthRender");
   frame(Point3F(2, -5, 0));
   render();
   EXPECT_EQ(list.mBase, S32(list.mPolyIndexList.size())) << "sorted";
}

TEST_F(CollisionTestViewTest, ExtrudedListSweepsForward)
{
   setSwitches("testExtrudedPolyList");
   frame(Point3F(3, -5, 0));
   // The test box grows around the sweep (3 along y) by the box size.
   EXPECT_FLOAT_EQ(CollisionTest::getTestBox().max.y, 0.0f);
   EXPECT_FLOAT_EQ(CollisionTest::getTestSphere().radius, 6.0f);
   EXPECT_GT(render(), 0);
   // The sweep reaches the box's face at y = -1: the wire cube is drawn
   // around the camera (its side at x = 1, y -7..-3: column 110).
   EXPECT_GT(litIn(RectI(108, 135, 5, 30)), 20);
}
} // namespace
