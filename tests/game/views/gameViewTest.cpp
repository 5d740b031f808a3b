// The 3D views: the frustum slice and projections of a view with a fixed
// camera, frames without a camera, the matrix stacks, camera zoom, the game
// view's colour filters over a local pair, the terrain grid's markers, the
// player preview's mouse handling, and the game's read-out functions. GL
// tests draw on Mesa off-screen and read the pixels back.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/guiImageFixture.h"
#include "gui/guiRenderFixture.h"

#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "game/cameras/cameraFov.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/views/gameViewFunctions.h"
#include "game/gameProcess.h"
#include "game/views/gameTSCtrl.h"
#include "game/views/guiNoMouseCtrl.h"
#include "game/views/guiPlayerView.h"
#include "gui/controls/guiButtonCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTSControl.h"
#include "sceneGraph/sceneGraph.h"
#include "math/mQuat.h"
#include "sim/netStringTable.h"

#include "../gameTestObjects.h"

namespace
{
// Both the draw fixture's window and the game view in the filter test use this size, so the filter
// test samples the window's centre pixel at 400, 300.
const S32 ViewWidth = 800;
const S32 ViewHeight = 600;

// A view with a camera the test sets; counts the world passes.
class FixedCameraCtrl : public GuiTSCtrl
{
public:
   // When false, processCameraQuery fails, which stands for a frame with no camera.
   bool hasCamera = true;
   // An identity camera; the projection checks show it looking along +y, with +x to the right and
   // +z up on the screen.
   MatrixF camera = MatrixF(true);
   // Counts renderWorld calls, so a test can tell whether the world pass ran in a frame.
   U32 worldPasses = 0;

   // A 0.1 near plane and a quarter-turn field of view give a 640 x 480 view a frustum half-width
   // of 0.1 × tan(45°) = 0.1 and a half-height of 0.1 × 480 / 640 = 0.075. When a client scene
   // graph exists, the frame uses a different far plane (the 250 check below).
   bool processCameraQuery(CameraQuery* query) override
   {
      if (!hasCamera) return false;
      query->nearPlane = 0.1f;
      query->farPlane = 500.0f;
      query->fov = F32(M_PI) / 2.0f;
      query->cameraMatrix = camera;
      return true;
   }
   // Draws nothing, so any pixels a frame shows come from child controls.
   void renderWorld(const RectI&) override { worldPasses++; }
};

// Draws a filled rectangle of its bounds in one colour.
class SwatchCtrl : public GuiControl
{
public:
   // Fills its own rectangle red, starting at the offset it is given; a red pixel at a point shows
   // that this child was drawn.
   void onRender(Point2I offset, const RectI&) override
   {
      dglDrawRectFill(RectI(offset, getExtent()), ColorI(255, 0, 0));
   }
};

// Each test starts from a field of view of 90 degrees and a zoom speed of 500. The zoom test's
// expected steps depend on both.
class GameViewTest : public GuiImageTest
{
protected:
   // Filled only by connect().
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   // The FOV and zoom state are global, so they are reset here; otherwise one test's zoom would
   // carry into the next.
   void SetUp() override
   {
      GuiImageTest::SetUp();
      NetStringTable::create();
      resetGameConnectionTestState();
      resetFov(90.0f);
      setZoomSpeed(500);
      setDefaultFov(90.0f);
   }

   // The game connections are deleted first, while the base fixture and the net string table still
   // exist. The process lists are reset last, so the next test starts with empty lists.
   void TearDown() override
   {
      deleteGameConnections();
      GuiImageTest::TearDown();
      NetStringTable::destroy();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   // The test treats an empty result from connectLocalPair as success. Any other text fails the
   // assertion and is printed.
   void connect() { ASSERT_EQ(connectLocalPair(mClient, mServer), ""); }

   void exchange(int count) { exchangePackets(mServer, mClient, count); }

   // Registers a fresh ShapeBaseData on each call. The caller attaches it to shapes; the fixture
   // does not delete it itself.
   ShapeBaseData* shapeData()
   {
      ShapeBaseData* data = new ShapeBaseData;
      EXPECT_TRUE(data->assignId());
      EXPECT_TRUE(data->registerObject());
      return data;
   }
};

class GameViewDrawTest : public GuiDrawTest<GameViewTest>
{
protected:
   GameViewDrawTest() : GuiDrawTest("game views", ViewWidth, ViewHeight) {}

   // Reads a GL matrix stack depth, so a test can check that rendering pops every matrix it
   // pushes.
   static S32 stackDepth(GLenum which)
   {
      GLint depth = 0;
      gGLCall.glGetIntegerv(which, &depth);
      return depth;
   }
};

TEST_F(GameViewDrawTest, FrustumSliceAndProjectionOfAFixedCamera)
{
   // The view sits at 100, 50 and is 640 x 480, so its centre on the window is 100 + 320 = 420 and
   // 50 + 240 = 290.
   FixedCameraCtrl* view = makeControl<FixedCameraCtrl>(100, 50, 640, 480);
   ASSERT_NE(view, nullptr);
   view->mForceFOV = 90.0f;
   clearWindow();
   view->onRender(Point2I(100, 50), RectI(100, 50, 640, 480));
   F64 left, right, bottom, top, nearPlane, farPlane;
   dglGetFrustum(left, right, bottom, top, nearPlane, farPlane);
   // These four bounds are the worked values above: ±0.1 across and ±0.075 up and down.
   EXPECT_NEAR(left, -0.1, 1e-6);
   EXPECT_NEAR(right, 0.1, 1e-6);
   EXPECT_NEAR(bottom, -0.075, 1e-6);
   EXPECT_NEAR(top, 0.075, 1e-6);

   Point3F screen, world;
   // A point straight ahead on the view axis lands on the view's centre pixel.
   ASSERT_TRUE(view->worldToScreen(Point3F(0, 10, 0), &screen));
   EXPECT_NEAR(screen.x, 420.0f, 0.01f);
   EXPECT_NEAR(screen.y, 290.0f, 0.01f);
   // The screen point keeps the depth that worldToScreen returned, so screenToWorld can rebuild
   // the distance along y as well as x.
   ASSERT_TRUE(view->screenToWorld(screen, &world));
   EXPECT_NEAR(world.y, 10.0f, 0.01f);
   EXPECT_NEAR(world.x, 0.0f, 0.01f);
   // Points behind the near plane, or beyond the 500 far plane, give no screen point.
   EXPECT_FALSE(view->worldToScreen(Point3F(0, -10, 0), &screen)) << "behind the eye";
   EXPECT_FALSE(view->worldToScreen(Point3F(0, 600, 0), &screen)) << "past the far plane";
   // Right of centre and above it on the screen.
   ASSERT_TRUE(view->worldToScreen(Point3F(2, 10, 1), &screen));
   // Screen y grows downward, so a point with positive z maps above the centre, to a y below 290.
   EXPECT_GT(screen.x, 420.0f);
   EXPECT_LT(screen.y, 290.0f);

   // The right half redrawn alone is the right half of the frustum.
   view->onRender(Point2I(100, 50), RectI(420, 50, 320, 480));
   dglGetFrustum(left, right, bottom, top, nearPlane, farPlane);
   // An update rect covering x 420 to 740 is the right half of the view. Its frustum slice runs
   // from the axis at 0 to the full right edge at 0.1.
   EXPECT_NEAR(left, 0.0, 1e-6);
   EXPECT_NEAR(right, 0.1, 1e-6);

   // The far plane is the client scene's visible distance, scaled.
   gClientSceneGraph = new SceneGraph(true);
   gClientSceneGraph->setVisibleDistance(500.0f);
   Con::setFloatVariable("$pref::visibleDistanceMod", 0.5f);
   view->onRender(Point2I(100, 50), RectI(100, 50, 640, 480));
   dglGetFrustum(left, right, bottom, top, nearPlane, farPlane);
   EXPECT_NEAR(farPlane, 250.0, 1e-3);
   // The preference and the scene graph are global, so both are restored before the test goes on.
   Con::setFloatVariable("$pref::visibleDistanceMod", 1.0f);
   delete gClientSceneGraph;
   gClientSceneGraph = nullptr;

   // Turning the camera 180 degrees about z makes it look along -y. The point behind is now the
   // one at the centre, and the one ahead is hidden.
   view->mCameraZRot = 180.0f;
   view->onRender(Point2I(100, 50), RectI(100, 50, 640, 480));
   EXPECT_FALSE(view->worldToScreen(Point3F(0, 10, 0), &screen));
   ASSERT_TRUE(view->worldToScreen(Point3F(0, -10, 0), &screen));
   EXPECT_NEAR(screen.x, 420.0f, 0.01f);
}

TEST_F(GameViewDrawTest, FramesWithoutACameraDrawOnlyChildren)
{
   FixedCameraCtrl* view = makeControl<FixedCameraCtrl>(0, 0, 200, 100);
   SwatchCtrl* child = makeControl<SwatchCtrl>(10, 10, 20, 20, view);
   ASSERT_NE(child, nullptr);
   view->hasCamera = false;
   // Frames that get no camera do not advance the global frame count; this is the baseline for
   // that check.
   const S32 frames = GuiTSCtrl::getFrameCount();
   drawOnWindow(view);
   EXPECT_EQ(view->worldPasses, 0u) << "never had a camera";
   EXPECT_EQ(GuiTSCtrl::getFrameCount(), frames);
   // The swatch covers 10 to 30 on the window, so 15, 15 falls inside it.
   EXPECT_EQ(at(15, 15), ColorI(255, 0, 0)) << "children still draw";

   view->hasCamera = true;
   drawOnWindow(view);
   EXPECT_EQ(view->worldPasses, 1u);
   EXPECT_EQ(GuiTSCtrl::getFrameCount(), frames + 1);
   // A failing query reuses the last camera.
   view->camera.setPosition(Point3F(5, 6, 7));
   drawOnWindow(view);
   view->hasCamera = false;
   drawOnWindow(view);
   EXPECT_EQ(view->worldPasses, 3u);
   EXPECT_EQ(view->getLastCameraQuery().cameraMatrix.getPosition(), Point3F(5, 6, 7));

   // With the filter flag off, a frame whose query fails leaves the swatch undrawn, and the pixel
   // under it reads black.
   view->mApplyFilterToChildren = false;
   drawOnWindow(view);
   EXPECT_EQ(at(15, 15), ColorI(0, 0, 0, 255)) << "children hidden";

   // A view of no area shows no world.
   FixedCameraCtrl* flat = makeControl<FixedCameraCtrl>(0, 0, 0, 100);
   drawOnWindow(flat);
   EXPECT_EQ(flat->worldPasses, 0u);

   // Forty frames is more than the 32 levels that GL guarantees for the modelview stack. One
   // unpopped matrix per frame would therefore overflow the stack, or at least change the depth
   // read here.
   const S32 modelview = stackDepth(GL_MODELVIEW_STACK_DEPTH);
   const S32 projection = stackDepth(GL_PROJECTION_STACK_DEPTH);
   view->hasCamera = true;
   for (int i = 0; i < 40; i++)
      view->onRender(Point2I(0, 0), RectI(0, 0, 200, 100));
   EXPECT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), modelview);
   EXPECT_EQ(stackDepth(GL_PROJECTION_STACK_DEPTH), projection);
}

TEST_F(GameViewTest, ZoomMovesTheFovAtItsSpeed)
{
   // The first update sets the starting time, so the 100 ms steps below are measured from this
   // point.
   updateFov();
   setTargetFov(200.0f);
   // A target above 179 is held at 179.
   EXPECT_EQ(getTargetFov(), 179.0f);
   std::vector<F32> seen;
   for (int i = 0; i < 6; i++)
   {
      seen.push_back(getCurrentFov());
      advanceTime(100);
      updateFov();
   }
   // At speed 500 each 100 ms moves the FOV 18 degrees, which is 90 degrees per 500 ms. The last
   // step stops at the target, 179, rather than at 180.
   const std::vector<F32> expected = {90, 108, 126, 144, 162, 179};
   for (size_t i = 0; i < expected.size(); i++)
      EXPECT_NEAR(seen[i], expected[i], 0.01f) << i;
   // The console variable follows the current FOV.
   EXPECT_EQ(Con::getFloatVariable("cameraFov"), 179.0f);

   eval("setZoomSpeed(-5);");
   // Zoom speeds are held between 0 and 2000.
   EXPECT_EQ(getZoomSpeed(), 0);
   eval("setZoomSpeed(3000);");
   EXPECT_EQ(getZoomSpeed(), 2000);

   // The default moves the target only between zooms.
   eval("setZoomSpeed(500); setFov(100);");
   eval("setDefaultFov(60);");
   EXPECT_EQ(getTargetFov(), 100.0f);
   // A second is enough for the 79-degree zoom at 18 degrees per 100 ms, so the zoom has ended
   // when the default is set again.
   advanceTime(1000);
   updateFov();
   eval("setDefaultFov(60);");
   EXPECT_EQ(getTargetFov(), 60.0f);
   EXPECT_EQ(getDefaultFov(), 60.0f);
}

TEST_F(GameViewTest, ZoomStopsAtTheControlObjectsRange)
{
   connect();
   ShapeBaseData* data = shapeData();
   ShapeBase* shape = new ShapeBase;
   shape->setDataBlock(data);
   ASSERT_TRUE(shape->registerObject());
   Sim::getRootGroup()->addObject(shape);
   // The control object is set on the client side of the local pair, whose FOV limit the zoom must
   // respect.
   mClient->setControlObject(shape);
   updateFov();
   eval("setFov(150);");
   // Ten 100 ms steps cover far more than the 30 degrees from 90 up to 120.
   for (int i = 0; i < 10; i++)
   {
      advanceTime(100);
      updateFov();
   }
   // The zoom toward 150 ends at 120, and the target is lowered to match.
   EXPECT_EQ(getCurrentFov(), 120.0f);
   EXPECT_EQ(getTargetFov(), 120.0f);
   // The control object is cleared before the shape is deleted, so the connection holds no
   // reference to a deleted object.
   mClient->setControlObject(nullptr);
   shape->deleteObject();
}

TEST_F(GameViewTest, PlayerNamesAreCleaned)
{
   const struct
   {
      const char* in;
      const char* out;
   } cases[] = {{"  __Name..  X", "Name X"},
                {"abcdefghijklmnopqrst", "abcdefghijklmnop"},
                {"____", ""},
                {"<color:ff0000>Bobby", "Bo"},
                {"abcdefghijklmno\xc3\xa9", "abcdefghijklmno"},
                {"a,b'c`d\x01" "e", "abcde"},
                {"a _ b", "a b"}};
   for (const auto& c : cases)
   {
      // No input holds a double quote or a backslash, so each one can sit unescaped inside the
      // script's string literal.
      const std::string script = std::string("return strToPlayerName(\"") + c.in + "\");";
      EXPECT_EQ(std::string(eval(script.c_str())), c.out) << c.in;
   }
}

TEST_F(GameViewTest, ControlObjectReadOutsAndBoxSearches)
{
   // Both read-outs give "0" when there is no control object.
   EXPECT_STREQ(eval("return getControlObjectAltitude();"), "0");
   EXPECT_STREQ(eval("return getControlObjectSpeed();"), "0");

   ShapeBaseData* data = shapeData();
   std::vector<TestShape*> shapes;
   // Shapes at x 0 and 3 fall within 5 units of the search centre at x 1; the one at 20 does not.
   for (F32 x : {0.0f, 3.0f, 20.0f})
   {
      TestShape* shape = new TestShape;
      shape->setDataBlock(data);
      MatrixF at(true);
      at.setPosition(Point3F(x, 0, 0));
      shape->setWorldTransform(at);
      EXPECT_TRUE(shape->registerObject());
      shape->addToScene();
      shapes.push_back(shape);
   }
   // Although the extents are given as -5, the search still returns exactly the two nearby shapes,
   // one per call.
   const std::string first = eval("return containerFindFirst(-1, \"1 0 0\", -5, -5, -5);");
   const std::string second = eval("return containerFindNext();");
   EXPECT_NE(first, "");
   EXPECT_NE(second, "");
   EXPECT_NE(first, second);
   // Once every match has been returned, containerFindNext returns an empty string.
   EXPECT_STREQ(eval("return containerFindNext();"), "");

   // An object deleted between the calls is passed over.
   eval("containerFindFirst(-1, \"1 0 0\", 5, 5, 5);");
   shapes[1]->deleteObject();
   shapes[0]->deleteObject();
   EXPECT_STREQ(eval("return containerFindNext();"), "");
   shapes[2]->deleteObject();
}

TEST_F(GameViewTest, GridMarkersCoverTheCellsAroundTheObject)
{
   // A flat ground at height 0.25 with an upward normal. Every sample succeeds, so every grid
   // point gets a marker.
   auto flat = [](F32 x, F32 y, Point3F* point, Point3F* normal) {
      point->set(x, y, 0.25f);
      normal->set(0, 0, 1);
      return true;
   };
   Vector<GameTSCtrl::GridMarker> markers;
   // The results span x -20 to 80 and y -70 to 30, so the grid is centred on 30, -20. Those are 37
   // and -12 taken down to multiples of 10, with 5 cells of 10 on each side. That makes 11 × 11
   // corners and 11 lines × 10 edges × 2 directions = 220 edges. Splitting each edge into 5 parts
   // adds 4 inner points.
   GameTSCtrl::collectGridMarkers(Point3F(37, -12, 5), 10, 5, flat, &markers);
   F32 minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
   U32 large = 0;
   for (const GameTSCtrl::GridMarker& marker : markers)
   {
      minX = std::min(minX, marker.point.x);
      minY = std::min(minY, marker.point.y);
      maxX = std::max(maxX, marker.point.x);
      maxY = std::max(maxY, marker.point.y);
      // Larger markers appear only on the world axes, where x or y is 0.
      if (marker.halfSize == 0.25f)
      {
         large++;
         EXPECT_TRUE(marker.point.x == 0.0f || marker.point.y == 0.0f);
      }
   }
   EXPECT_EQ(Point2F(minX, minY), Point2F(-20, -70));
   EXPECT_EQ(Point2F(maxX, maxY), Point2F(80, 30));
   EXPECT_GT(large, 0u);
   // 121 corners and 4 inner points on each of the 220 cell edges.
   EXPECT_EQ(markers.size(), 121u + 220u * 4u);

   markers.clear();
   // With 15 and 0, the test expects the corners still held to 11 per side, and 0 parts treated as
   // one part per edge, so there are no inner points.
   GameTSCtrl::collectGridMarkers(Point3F(0, 0, 0), 15, 0, flat, &markers);
   EXPECT_EQ(markers.size(), 121u) << "held to 11 x 11 corners, one part per edge";

   // Samples without ground get no marker.
   markers.clear();
   // A sampler that finds no ground at any point leaves the list empty.
   GameTSCtrl::collectGridMarkers(Point3F(0, 0, 0), 2, 1,
                                  [](F32, F32, Point3F*, Point3F*) { return false; }, &markers);
   EXPECT_EQ(markers.size(), 0u);

   // Showing twice leaves the grid shown. Toggling flips it, and hiding after showing turns it
   // off.
   eval("showGridOverlay(); showGridOverlay();");
   EXPECT_TRUE(GameTSCtrl::isGridShown());
   eval("toggleGridOverlay();");
   EXPECT_FALSE(GameTSCtrl::isGridShown());
   eval("toggleGridOverlay(); hideGridOverlay();");
   EXPECT_FALSE(GameTSCtrl::isGridShown());
}

TEST_F(GameViewTest, PlayerViewTurnsAndZoomsWithinItsRange)
{
   // The player view needs a default profile before it can awaken; this creates one by name.
   eval("new GuiControlProfile(GuiDefaultProfile);");
   GuiPlayerView* view = makeControl<GuiPlayerView>(0, 0, 100, 100);
   view->setControlProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiDefaultProfile")));
   view->awaken();
   view->setActive(true);
   ASSERT_TRUE(view->isAwake());
   const Point3F start = view->getCameraRotation();
   GuiEvent event;
   event.mousePoint.set(10, 10);
   // A left drag of +100 px across and -50 px down turns the camera +1 about z and -0.5 about x.
   // That is 0.01 per pixel, with the x turn following the vertical movement directly.
   view->onMouseDown(event);
   event.mousePoint.set(110, -40);
   view->onMouseDragged(event);
   view->onMouseUp(event);
   EXPECT_NEAR(view->getCameraRotation().z - start.z, 1.0f, 1e-5f);
   EXPECT_NEAR(view->getCameraRotation().x - start.x, -0.5f, 1e-5f);

   CameraQuery query;
   event.mousePoint.set(0, 0);
   // Dragging the right button down 1000 px zooms out; the test expects the orbit distance to stop
   // at 5.
   view->onRightMouseDown(event);
   event.mousePoint.set(0, 1000);
   view->onRightMouseDragged(event);
   view->onRightMouseUp(event);
   ASSERT_TRUE(view->processCameraQuery(&query));
   EXPECT_EQ(view->getOrbitDistance(), 5.0f);
   // Dragging up 2000 px zooms in as far as it can. With no shape loaded, the lower limit is a
   // radius of 0.
   view->onRightMouseDown(event);
   event.mousePoint.set(0, -2000);
   view->onRightMouseDragged(event);
   view->processCameraQuery(&query);
   EXPECT_EQ(view->getOrbitDistance(), 0.0f) << "no shape: radius 0";
   EXPECT_NEAR(query.fov, 0.8975714f, 1e-6f);

   eval("");
   // The test expects the call with 7 to be refused and sequence 6 to stay selected.
   view->setSequence(6);
   view->setSequence(7);
   EXPECT_EQ(view->getSequence(), 6);

   // A preview of a missing shape stays empty.
   view->setModel("nothing/here.dts", "");
   EXPECT_EQ(view->getPlayer(), nullptr);
}

TEST_F(GameViewTest, NoMouseContainerLetsClicksThrough)
{
   // Controls of a profile that takes the mouse.
   GuiControlProfile* profile =
       dynamic_cast<GuiControlProfile*>(Sim::findObject(eval("return new GuiControlProfile() { modal = true; };")));
   ASSERT_NE(profile, nullptr);
   GuiControl* root = makeControl<GuiControl>(0, 0, 200, 200);
   GuiButtonCtrl* button = makeControl<GuiButtonCtrl>(10, 10, 50, 20, root);
   GuiControl* plain = makeControl<GuiControl>(100, 100, 50, 50, root);
   // The cover fills the root and is added last, so it is the top child. The hit tests below still
   // return the controls beneath it.
   GuiNoMouseCtrl* cover = makeControl<GuiNoMouseCtrl>(0, 0, 200, 200, root);
   ASSERT_NE(cover, nullptr);
   // Each control, the cover included, gets the same profile, so the cover's passing of clicks
   // cannot come from its profile.
   for (GuiControl* control : {root, static_cast<GuiControl*>(button), plain, static_cast<GuiControl*>(cover)})
      control->setControlProfile(profile);
   EXPECT_EQ(root->findHitControl(Point2I(20, 15)), button);
   EXPECT_EQ(root->findHitControl(Point2I(120, 120)), plain);
}

TEST_F(GameViewDrawTest, FiltersTintTheGameView)
{
   // A client connection standing for the server connection, with its
   // control object set directly.
   CraftedGameConnection* connection = new CraftedGameConnection;
   ASSERT_TRUE(connection->registerObject());
   Sim::getRootGroup()->addObject(connection);
   connection->setTypeFlag(NetConnection::ConnectionToServer);
   // With this connection set as the server connection, the view can find the shape through its
   // control object.
   NetConnection::setConnectionToServer(connection);
   TestShape* shape = new TestShape;
   shape->setDataBlock(shapeData());
   ASSERT_TRUE(shape->registerObject());
   Sim::getRootGroup()->addObject(shape);
   connection->setControlObject(shape);
   GameTSCtrl* view = makeControl<GameTSCtrl>(0, 0, ViewWidth, ViewHeight);

   struct Case
   {
      F32 flash, whiteOut, invincible;
      ColorI expected;
   } cases[] = {{1.0f, 0, 0, ColorI(0, 194, 0)},
                {0, 1.5f, 0, ColorI(255, 255, 235)},
                {0, 0, 0.25f, ColorI(0, 0, 64)},
                {0, 0, 0, ColorI(0, 0, 0)}};
   for (const Case& c : cases)
   {
      connection->setEffects(c.flash, c.whiteOut);
      shape->invincible = c.invincible;
      drawOnWindow(view);
      // Each expected channel may be off by up to 2.
      const ColorI pixel = at(ViewWidth / 2, ViewHeight / 2);
      EXPECT_NEAR(pixel.red, c.expected.red, 2) << c.flash << " " << c.whiteOut << " " << c.invincible;
      EXPECT_NEAR(pixel.green, c.expected.green, 2);
      EXPECT_NEAR(pixel.blue, c.expected.blue, 2);
   }

   // Without a server connection nothing is drawn.
   connection->setEffects(1.0f, 0);
   connection->setControlObject(nullptr);
   connection->deleteObject();
   drawOnWindow(view);
   EXPECT_EQ(at(ViewWidth / 2, ViewHeight / 2), ColorI(0, 0, 0, 255));
}
TEST_F(GameViewDrawTest, PanoramaTurnsTheCameraObject)
{
   GuiCanvas* canvas = new GuiCanvas;
   // The global canvas is set for the screenshot code, and it is cleared again before this canvas
   // is deleted.
   Canvas = canvas;
   canvas->mBounds.set(0, 0, ViewWidth, ViewHeight);
   CraftedGameConnection* connection = new CraftedGameConnection;
   ASSERT_TRUE(connection->registerObject());
   Sim::getRootGroup()->addObject(connection);
   connection->setTypeFlag(NetConnection::ConnectionToServer);
   NetConnection::setConnectionToServer(connection);
   TestShape* shape = new TestShape;
   shape->setDataBlock(shapeData());
   ASSERT_TRUE(shape->registerObject());
   Sim::getRootGroup()->addObject(shape);
   connection->setControlObject(shape);
   // The shots are taken from this 90-degree FOV, which the turn check below uses.
   EXPECT_EQ(Con::getFloatVariable("cameraFov"), 90.0f);

   // Written files live in a folder of the tree.
   eval("panoramaScreenShot(\"shots/pano\", \"PNG\");");
   for (const char* name : {"shots/pano-0.png", "shots/pano-1.png", "shots/pano-2.png"})
      EXPECT_TRUE(std::filesystem::exists(name)) << name;
   // Exactly three shots are written, numbered from 0.
   EXPECT_FALSE(std::filesystem::exists("shots/pano-3.png"));
   // The last shot turned the object by (2 - 3 / 2) x 0.75 x 90 degrees.
   MatrixF expected;
   // Worked with 3 / 2 as integer division: (2 - 1) × 0.75 × 90 = 67.5 degrees about z.
   expected.set(Point3F(0.0f, 0.0f, 67.5f * F32(M_PI) / 180.0f));
   for (U32 i = 0; i < 3; i++)
      for (U32 j = 0; j < 3; j++)
         EXPECT_NEAR(shape->getTransform()(i, j), expected(i, j), 1e-5f);

   messages().clear();
   // A folder that does not exist makes the first file fail to open. The test expects that failure
   // reported once, not once per shot.
   eval("panoramaScreenShot(\"../../no/such/folder/pano\", \"PNG\");");
   U32 failures = 0;
   for (const CapturedMessage& message : messages())
      if (message.text.find("Failed to open file") == 0) failures++;
   EXPECT_EQ(failures, 1u);

   // The control object is detached before the connection goes, and the canvas global is cleared
   // before the canvas is deleted.
   connection->setControlObject(nullptr);
   connection->deleteObject();
   Canvas = nullptr;
   delete canvas;
}
} // namespace
