// The terrain generator's map: root and origin through script, the wrap of
// map coordinates, and the map drawn on the machine's GL with and without a
// generated texture.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "gui/guiImageFixture.h"
#include "gui/guiRenderFixture.h"

#include "editors/terraformer.h"
#include "gui/editor/guiTerrPreviewCtrl.h"

namespace
{
class GuiTerrPreviewCtrlTest : public GuiImageTest
{
protected:
   GuiTerrPreviewCtrl* mMap = nullptr;

   void SetUp() override
   {
      GuiImageTest::SetUp();
      ASSERT_NE(makeProfile(), nullptr);
      mMap = makeControl<GuiTerrPreviewCtrl>(0, 0, 256, 256, nullptr, "Map");
      ASSERT_NE(mMap, nullptr);
   }

   static std::string call(const char* script) { return eval(script); }
};

class GuiTerrPreviewCtrlDrawTest : public GuiDrawTest<GuiTerrPreviewCtrlTest>
{
protected:
   GuiTerrPreviewCtrlDrawTest() : GuiDrawTest("terrain preview", 256, 256) {}
};
} // namespace

TEST_F(GuiTerrPreviewCtrlTest, RootAndOriginThroughScript)
{
   eval("Map.setOrigin(10, 20);");
   EXPECT_EQ(call("return Map.getOrigin();"), "10 20");
   eval("Map.setRoot();");
   EXPECT_EQ(call("return Map.getRoot();"), "10 20");
   const std::string origin = call("return Map.getOrigin();");
   EXPECT_TRUE(origin == "0 0" || origin == "0 -0") << origin;

   eval("Map.setValue(\"1 2 3 4\");");
   EXPECT_EQ(call("return Map.getValue();"), "1 2 3 4");
   eval("Map.reset();");
   EXPECT_EQ(mMap->getRoot().x, 0.0f);
   EXPECT_EQ(mMap->getOrigin().x, 0.0f);
}

TEST_F(GuiTerrPreviewCtrlTest, WrapEndsForAnySizeAndPosition)
{
   const F32 inf = std::numeric_limits<F32>::infinity();
   struct Case
   {
      F32 v, size, expected;
   } cases[] = {{-1.0f, 2048.0f, 2047.0f},   {5000.0f, 2048.0f, 904.0f},
                {2048.0f, 2048.0f, 2048.0f}, {5.0f, 0.0f, 5.0f},
                {-5.0f, -1.0f, 2043.0f},     {1e30f, 2048.0f, std::fmod(1e30f, 2048.0f)},
                {inf, 2048.0f, 0.0f},        {5.0f, inf, 5.0f}};
   for (const Case& c : cases)
      EXPECT_FLOAT_EQ(GuiTerrPreviewCtrl::wrap(c.v, c.size), c.expected) << c.v << " in " << c.size;
}

TEST_F(GuiTerrPreviewCtrlDrawTest, WithoutATextureABlackSquareWithMarks)
{
   drawOnWindow(mMap);
   // No "Terrain": the map tiles every 2048 units.
   EXPECT_EQ(mMap->getTerrainSize(), 2048.0f);
   // Away from the tile corners' fading triangles.
   EXPECT_EQ(at(200, 200), ColorI(0, 0, 0, 255));
   EXPECT_EQ(at(60, 60), ColorI(0, 0, 0, 255));
   // The origin cross at the centre (camera at 0, 0): white at 0.7 over black.
   S32 cross = 0;
   for (S32 x = 126; x <= 130; x++)
      cross = std::max(cross, S32(at(x, 132).red));
   EXPECT_NEAR(cross, 178, 2);
   // The view triangle above the centre is red.
   const ColorI view = at(128, 110);
   EXPECT_GT(view.red, 150);
   EXPECT_EQ(view.green, 0);
}

TEST_F(GuiTerrPreviewCtrlDrawTest, TerraformerPreviewShowsTheRegister)
{
   Terraformer* tf = new Terraformer;
   ASSERT_TRUE(tf->registerObject("TF"));
   tf->getRegister(1)->data.assign(65536, 0.5f);
   eval("TF.preview(Map, 1);");
   ASSERT_TRUE(mMap->getBitmap().getGLName() != 0);
   drawOnWindow(mMap);
   // Grey 127 wherever no mark lies.
   EXPECT_EQ(at(200, 200), ColorI(127, 127, 127, 255));
   // A second preview replaces the first.
   tf->getRegister(1)->data.assign(65536, 1.0f);
   eval("TF.preview(Map, 1);");
   drawOnWindow(mMap);
   EXPECT_EQ(at(200, 200), ColorI(255, 255, 255, 255));

   // Another class of control is refused with a message.
   eval("new GuiControl(NotAMap); TF.previewScaled(NotAMap, 1);");
   EXPECT_TRUE(printed("Terraformer::preview - 'NotAMap' is not a GuiTerrPreviewCtrl."));
   tf->deleteObject();
}
