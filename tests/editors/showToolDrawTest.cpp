/*
 * Draws the shape viewer's view control into a 64 x 64 window and counts pixels whose red is above
 * 20, to tell an empty black scene from one that shows the loaded cube. SetUp puts a fresh client
 * scene graph with a root object in place and writes the cube as cube.dts. TearDown runs the base
 * teardown first and only then takes the root out and deletes the graph. When SetUp stopped early,
 * TearDown runs only the base part.
 */
#define KG_GL_NO_REDIRECT

#include "gui/guiImageFixture.h"
#include "gui/guiRenderFixture.h"

#include "core/fileStream.h"
#include "editors/showTSCtrl.h"
#include "editors/showTSShape.h"
#include "editors/showTool.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "shapeWriter.h"
#include "shapes/tsShape.h"

#include <vector>

// The viewer drawn on GL: the writer's cube loaded in front of the tool's
// camera into a client scene of the test's own.
class ShowToolDrawTest : public GuiDrawTest<GuiImageTest>
{
protected:
   ShowToolDrawTest() : GuiDrawTest("shape viewer", 64, 64) {}

   SceneRoot* root = nullptr;

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      // A skipped draw test stops here, which leaves root null for TearDown.
      if (IsSkipped()) return;
      gResourceManager->registerExtension(".dts", constructTSShape);
      ShowTool::reset();
      gClientSceneGraph = new SceneGraph(true);
      gClientSceneGraph->setVisibleDistance(500.0f);
      root = new SceneRoot;
      gClientSceneGraph->addObjectToScene(root);
      const std::vector<U8> bytes = shapeWriter::write(shapeWriter::cubeShape(), 24);
      FileStream out;
      ASSERT_TRUE(gResourceManager->openFileForWrite(out, "cube.dts"));
      ASSERT_TRUE(out.write(U32(bytes.size()), bytes.data()));
      out.close();
      gResourceManager->addResource("cube.dts");
   }

   void TearDown() override
   {
      if (!root)
      {
         GuiDrawTest::TearDown();
         return;
      }
      // The shapes leave the scene as the Sim shuts down.
      GuiDrawTest::TearDown();
      gClientSceneGraph->removeObjectFromScene(root);
      delete root;
      delete gClientSceneGraph;
      gClientSceneGraph = nullptr;
      ShowTool::reset();
   }

   S32 litPixels() const
   {
      S32 count = 0;
      for (S32 y = 0; y < 64; y++)
         for (S32 x = 0; x < 64; x++)
            if (at(x, y).red > 20) count++;
      return count;
   }
};

TEST_F(ShowToolDrawTest, TheLoadedShapeShowsInTheView)
{
   ShowTSCtrl* view = makeControl<ShowTSCtrl>(0, 0, 64, 64);
   ASSERT_NE(view, nullptr);
   drawOnWindow(view);
   EXPECT_EQ(litPixels(), 0) << "an empty scene is black";

   Con::evaluate("showShapeLoad(\"cube.dts\");");
   ASSERT_NE(ShowTool::state().currentShape, nullptr);
   // Close enough to fill part of the view.
   Con::setFloatVariable("$showForwardAction", 0.0f);
   ShowTool::state().orbitDistance = 6.0f;
   showToolAdvance(0);
   drawOnWindow(view);
   EXPECT_GT(litPixels(), 20);
}
