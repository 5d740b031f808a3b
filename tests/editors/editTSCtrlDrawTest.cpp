// The editor view drawn on GL (Mesa): a frame through the local client's
// camera with the mission-area walls, the onEditorRender walk over the
// mission group, and the script drawing methods, whose primitives are
// recorded on their way to GL.

#define KG_GL_NO_REDIRECT

#include "platform/platformGL.h"

#include "terrain/terrainGLFixture.h"

#include <cmath>
#include <string>
#include <vector>

#include "editors/editTSCtrl.h"
#include "game/gameProcess.h"
#include "game/gameTestObjects.h"
#include "game/world/missionArea.h"

using terrainTest::FileLayout;
using terrainTest::makeBytes;

#include "glRecording.h"

// Each test frames a 64 x 64 edit view through a fixed camera over flat terrain, with a mission
// area that spans -20 to 20 on both axes.
class EditViewDrawTest : public TerrainGLTest
{
protected:
   EditViewDrawTest() : TerrainGLTest("edit view", 64, 64) {}

   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   TestShape* mCamera = nullptr;
   EditTSCtrl* mView = nullptr;
   SimGroup* mMission = nullptr;
   // Registered outside any group: the Sim's shutdown would not free it.
   SimObjectPtr<TerrainBlock> mTerrain;

   void SetUp() override
   {
      TerrainGLTest::SetUp();
      // Without GL the setup stops here, and TearDown skips the matching cleanup.
      if (!mRunning) return;
      resetGameConnectionTestState();
      EditTSCtrl::consoleInit();
      Con::setVariable("$pref::Editor::visibleDistance", "2100");
      gClientSceneGraph->setVisibleDistance(500.0f);

      // Ground 50 up everywhere.
      FileLayout layout;
      layout.height = [](S32, S32) { return U16(1600); };
      addFile("t/flat.ter", makeBytes(layout));
      mTerrain = addBlock("t/flat.ter", "Terrain");
      ASSERT_NE(mTerrain.getObject(), nullptr);
      // The area string is x, y, width and height, so the walls run from -20 to 20, as the wall
      // vertices below confirm.
      Con::evaluate("new MissionArea(MissionArea) { area = \"-20 -20 40 40\"; };");
      ASSERT_NE(Sim::findObject("MissionArea"), nullptr);

      ShapeBaseData* data = new ShapeBaseData;
      ASSERT_TRUE(data->assignId());
      ASSERT_TRUE(data->registerObject("EditViewShapeData"));
      mCamera = makeTestShape(data);
      mCamera->fixedCamera = true;
      // The camera sits 100 units south of the origin and 30 up; the mouse ray test shows it faces
      // +Y.
      mCamera->cameraPoint.set(0.0f, -100.0f, 30.0f);
      // An empty string means the local client and server connected.
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      // The view renders through the client's control object, so this camera sets the frame's view
      // point.
      mClient->setControlObject(mCamera);

      mView = new EditTSCtrl;
      mView->mBounds.set(0, 0, 64, 64);
      // Script calls on EditView at the end of the drawing test go to this object.
      ASSERT_TRUE(mView->registerObject("EditView"));
   }

   void TearDown() override
   {
      if (mRunning)
      {
         if (mView) mView->deleteObject();
         if (mTerrain) mTerrain->deleteObject();
         // The control object is released before the connections are deleted.
         if (mClient) mClient->setControlObject(nullptr);
         deleteGameConnections();
         gClientProcessList.reset();
         gServerProcessList.reset();
      }
      TerrainGLTest::TearDown();
   }

   void frame()
   {
      gGLCall.glClearColor(0, 0, 0, 0);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      // Renders the whole 64 x 64 view over freshly cleared colour and depth buffers.
      mView->onRender(Point2I(0, 0), RectI(0, 0, 64, 64));
   }

   // Red of the pixel x, y (y down from the top).
   S32 red(S32 x, S32 y) const
   {
      U8 rgba[4] = {0, 0, 0, 0};
      // GL reads rows from the bottom, so a row counted from the top becomes 63 - y.
      gGLCall.glReadPixels(x, 63 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      return rgba[0];
   }

   // A mission group whose probes log their onEditorRender calls and draw
   // what $edDraw names.
   void makeMission()
   {
      // Each probe appends "name:selected,expanded;" to $edLog; when $edDraw is set, EDITOR is
      // replaced with the editor argument and the text is evaluated, so the drawing calls run
      // inside the callback. EdProbeA sits directly in MissionGroup, EdProbeB in a nested
      // SimGroup, and EdProbeC only in a SimSet that is added to MissionGroup.
      Con::evaluate("function EdProbe::onEditorRender(%this, %editor, %selected, %expanded)"
                    "{ $edLog = $edLog @ %this.getName() @ \":\" @ %selected @ \",\" @ %expanded @ \";\";"
                    "  if ($edDraw !$= \"\") eval(strreplace($edDraw, \"EDITOR\", %editor)); }"
                    "new SimGroup(MissionGroup) {"
                    "  new ScriptObject(EdProbeA) { class = EdProbe; };"
                    "  new SimGroup(EdGroup) { new ScriptObject(EdProbeB) { class = EdProbe; }; };"
                    "};"
                    "new ScriptObject(EdProbeC) { class = EdProbe; };"
                    "new SimSet(EdSet);"
                    "MissionGroup.add(EdSet); EdSet.add(EdProbeC);");
      mMission = dynamic_cast<SimGroup*>(Sim::findObject("MissionGroup"));
      ASSERT_NE(mMission, nullptr);
   }
};

TEST_F(EditViewDrawTest, WallsStandFromTheGroundToAboveTheTerrain)
{
   Recording rec;
   frame();
   const std::vector<const Primitive*> outlines = rec.of(GL_LINE_LOOP);
   const std::vector<const Primitive*> fills = rec.of(GL_QUADS);
   // One outline and one fill for each of the four walls.
   ASSERT_EQ(outlines.size(), 4u);
   ASSERT_EQ(fills.size(), 4u);
   F32 top = 0.0f;
   for (const Primitive* p : outlines)
      EXPECT_TRUE(sameColor(p->color, ColorI(255, 0, 0, 128)));
   for (const Primitive* p : fills)
   {
      EXPECT_TRUE(sameColor(p->color, ColorI(255, 0, 0, 20)));
      ASSERT_EQ(p->vertices.size(), 4u);
      for (const Point3F& v : p->vertices)
         top = std::max(top, v.z);
   }
   EXPECT_EQ(top, 60.0f);
   // The first fill is the south wall, from the ground corner (-20, -20, 0) up to (20, -20, 60).
   EXPECT_EQ(fills[0]->vertices[0], Point3F(-20, -20, 0));
   EXPECT_EQ(fills[0]->vertices[2], Point3F(20, -20, 60));
   EXPECT_EQ(fills[3]->vertices[1], Point3F(20, 20, 0));

   // The near wall tints the middle of the view; high above it nothing does.
   EXPECT_GT(red(32, 32), 0);
   // Row 3 lies high above the near wall, and the pixel stays black.
   EXPECT_EQ(red(32, 3), 0);
   EXPECT_EQ(EditTSCtrl::smEditCameraPosition, mCamera->cameraPoint);

   // The mouse ray through the middle runs from the camera straight ahead.
   GuiEvent event;
   event.mousePoint.set(32, 32);
   // The middle pixel's ray starts at the camera and has unit length.
   mView->makeEditMouseEvent(event);
   const EditMouseEvent& made = mView->getLastEditMouseEvent();
   EXPECT_EQ(made.pos, mCamera->cameraPoint);
   EXPECT_NEAR(made.vec.len(), 1.0f, 1e-5f);
   EXPECT_GT(made.vec.y, 0.99f);
}

TEST_F(EditViewDrawTest, NoWallsWithoutTerrainOrWhenTurnedOff)
{
   {
      Recording rec;
      mView->mRenderMissionArea = false;
      frame();
      EXPECT_TRUE(rec.of(GL_QUADS).empty());
   }
   mView->mRenderMissionArea = true;
   // With the terrain gone, no walls or outlines are drawn, even though rendering is turned on.
   mTerrain->deleteObject();
   Recording rec;
   frame();
   EXPECT_TRUE(rec.of(GL_QUADS).empty());
   EXPECT_TRUE(rec.of(GL_LINE_LOOP).empty());
   EXPECT_EQ(red(32, 32), 0);
}

TEST_F(EditViewDrawTest, EditorRenderReachesTheWholeMissionGroup)
{
   makeMission();
   SimObject* b = Sim::findObject("EdProbeB");
   b->setSelected(true);
   // Only EdProbeB should log true,true.
   b->setExpanded(true);
   // Earlier tests' frames wrote to the log too.
   Con::setVariable("$edLog", "");
   frame();
   EXPECT_STREQ(Con::getVariable("$edLog"), "EdProbeA:false,false;EdProbeB:true,true;EdProbeC:false,false;");
   // The in-callback flag is off again once the frame is done.
   EXPECT_FALSE(mView->isInEditorRender());
}

TEST_F(EditViewDrawTest, DrawingMethodsDrawOnlyInsideTheCallback)
{
   makeMission();
   // One probe draws.
   Con::evaluate("EdGroup.delete(); EdSet.delete(); EdProbeC.delete();");
   mView->mRenderMissionArea = false;

   struct Case
   {
      const char* draw;
      GLenum mode;
      std::vector<size_t> vertexCounts; // per primitive of mode, outline pass first
   };
   const std::vector<Case> cases = {
       {"EDITOR.renderSphere(\"0 0 0\", 1, 9);", GL_TRIANGLES, {61440, 61440}},
       {"EDITOR.renderSphere(\"0 0 0\", 1, -1);", GL_TRIANGLES, {61440, 61440}},
       {"EDITOR.renderSphere(\"0 0 0\", 1);", GL_TRIANGLES, {240, 240}},
       {"EDITOR.renderCircle(\"1 2 3\", \"0 0 1\", 2, 4);", GL_LINE_LOOP, {4}},
       {"EDITOR.renderCircle(\"1 2 3\", \"0 0 1\", 2, 0);", GL_LINE_LOOP, {}},
       {"EDITOR.renderTriangle(\"0 0 0\", \"1 0 0\", \"0 1 0\");", GL_TRIANGLES, {3}},
       {"EDITOR.renderLine(\"0 0 0\", \"1 0 0\", 3);", GL_LINES, {2}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.draw);
      Con::setVariable("$edDraw", c.draw);
      Recording rec;
      frame();
      std::vector<size_t> counts;
      for (const Primitive* p : rec.of(c.mode))
         counts.push_back(p->vertices.size());
      EXPECT_EQ(counts, c.vertexCounts);
   }

   // Radii are whole numbers: "2.5" draws 2.
   {
      // A radius of "2.5" puts every vertex 2 units from the centre.
      Con::setVariable("$edDraw", "EDITOR.renderSphere(\"10 0 0\", \"2.5\", 0);");
      Recording rec;
      frame();
      ASSERT_FALSE(rec.of(GL_TRIANGLES).empty());
      for (const Point3F& v : rec.of(GL_TRIANGLES)[0]->vertices)
         EXPECT_NEAR((v - Point3F(10, 0, 0)).len(), 2.0f, 1e-5f);
   }
   // A square circle: its first corner on +X, then the fan around the centre.
   {
      Con::setVariable("$edDraw", "EDITOR.renderCircle(\"1 2 3\", \"0 0 1\", 2, 4);");
      Recording rec;
      frame();
      const Primitive* loop = rec.of(GL_LINE_LOOP)[0];
      // Centre (1, 2, 3) with radius 2: the first corner is the centre + (2, 0, 0), and the next
      // one is a quarter turn on, at +Y.
      EXPECT_NEAR((loop->vertices[0] - Point3F(3, 2, 3)).len(), 0.0f, 1e-5f);
      EXPECT_NEAR((loop->vertices[1] - Point3F(1, 4, 3)).len(), 0.0f, 1e-5f);
      const Primitive* fan = rec.of(GL_TRIANGLES)[0];
      // Four triangles of three vertices, each with the centre as its third vertex.
      ASSERT_EQ(fan->vertices.size(), 12u);
      EXPECT_EQ(fan->vertices[2], Point3F(1, 2, 3));
      EXPECT_TRUE(sameColor(fan->color, ColorI(255, 0, 0, 120)));
   }
   // A tilted circle lies across its normal.
   {
      Con::setVariable("$edDraw", "EDITOR.renderCircle(\"0 0 0\", \"1 0 0\", 3, 4);");
      Recording rec;
      frame();
      for (const Point3F& v : rec.of(GL_LINE_LOOP)[0]->vertices)
      {
         // With the normal on X, each corner is 3 from the origin with x = 0.
         EXPECT_NEAR(v.len(), 3.0f, 1e-4f);
         EXPECT_NEAR(v.x, 0.0f, 1e-4f);
      }
   }
   // Line widths go back to 1.
   {
      Con::setVariable("$edDraw", "EDITOR.renderLine(\"0 0 0\", \"1 0 0\", 3);");
      Recording rec;
      frame();
      ASSERT_GE(rec.record.lineWidths.size(), 2u);
      // The line is drawn at width 3, and the width is then set back to 1.
      EXPECT_EQ(rec.record.lineWidths[rec.record.lineWidths.size() - 2], 3.0f);
      EXPECT_EQ(rec.record.lineWidths.back(), 1.0f);
   }
   // With both alphas zero, or outside the callback, nothing is drawn.
   {
      mView->mConsoleFrameColor.alpha = 0;
      mView->mConsoleFillColor.alpha = 0;
      Con::setVariable("$edDraw",
                       "EDITOR.renderSphere(\"0 0 0\", 1, 2); EDITOR.renderTriangle(\"0 0 0\", \"1 0 0\", "
                       "\"0 1 0\");");
      Recording rec;
      frame();
      EXPECT_TRUE(rec.of(GL_TRIANGLES).empty());
      EXPECT_TRUE(rec.of(GL_LINE_LOOP).empty());
      // The alphas are restored after the zero-alpha check.
      mView->mConsoleFrameColor.alpha = 255;
      mView->mConsoleFillColor.alpha = 120;
   }
   Recording rec;
   // These calls come from outside any onEditorRender callback, and no primitive is recorded.
   Con::evaluate("EditView.renderSphere(\"0 0 0\", 1, 2); EditView.renderCircle(\"0 0 0\", \"0 0 1\", 1);"
                 "EditView.renderTriangle(\"0 0 0\", \"1 0 0\", \"0 1 0\"); EditView.renderLine(\"0 0 0\", "
                 "\"1 0 0\");");
   EXPECT_TRUE(rec.record.primitives.empty());
}
