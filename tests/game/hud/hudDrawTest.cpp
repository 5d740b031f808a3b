// The HUD controls drawn on Mesa and read back: the health bar only with a
// control object, the crosshair centred on the screen, the name HUD's fill
// without a 3D view, the scoreboard's cells and their selection, the clock's
// text and the debug view's coloured lines.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gui/guiImageFixture.h"
#include "gui/guiRenderFixture.h"
#include "gui/guiTextTestFixture.h"

#include "gui/hud/debugView.h"
#include "gui/hud/guiClockHud.h"
#include "gui/hud/guiCrossHairHud.h"
#include "gui/hud/guiHealthBarHud.h"
#include "gui/hud/guiObstacleStatusHud.h"
#include "gui/hud/guiPlayerStatusHud.h"
#include "gui/hud/guiShapeNameHud.h"
#include "gui/hud/hudCommon.h"
#include "gui/core/guiTSControl.h"
#include "platform/platformVideo.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneObject.h"

#include "hudTestObjects.h"

namespace
{
const S32 HudWidth = 640;
const S32 HudHeight = 480;

class HudDrawTest : public GuiDrawTest<HudTest<GuiTextTest>>
{
protected:
   HudDrawTest() : GuiDrawTest("hud views", HudWidth, HudHeight) {}

   static bool isColor(const ColorI& c, U8 r, U8 g, U8 b)
   {
      return c.red == r && c.green == g && c.blue == b;
   }

   // Pixels of the window in the colour, within the rectangle.
   S32 countColor(const RectI& r, U8 red, U8 green, U8 blue) const
   {
      // Counts over [x, x + width) by [y, y + height) without clipping, so callers keep the
      // rectangle inside the window.
      S32 n = 0;
      for (S32 y = r.point.y; y < r.point.y + r.extent.y; y++)
         for (S32 x = r.point.x; x < r.point.x + r.extent.x; x++)
            if (isColor(at(x, y), red, green, blue)) n++;
      return n;
   }

   S32 litPixels() const
   {
      // Lit means any pixel that is not pure black; the zero checks rely on undrawn pixels reading
      // back black.
      return HudWidth * HudHeight - countColor(RectI(0, 0, HudWidth, HudHeight), 0, 0, 0);
   }
};

TEST_F(HudDrawTest, HealthBarNeedsAControlObject)
{
   GuiHealthBarHud* bar = makeControl<GuiHealthBarHud>(100, 100, 20, 100, content);
   ASSERT_NE(bar, nullptr);
   bar->mFillColor = ColorF(0, 0, 1, 1);

   NetConnection::setConnectionToServer(nullptr);
   drawClipped(bar);
   EXPECT_EQ(litPixels(), 0) << "no connection";
   NetConnection::setConnectionToServer(connection);
   drawClipped(bar);
   EXPECT_EQ(litPixels(), 0) << "no control object, not even the frame";

   // The player's 0.255 becomes the bar value: 25.5 of 100 rows, truncated to 25.
   controlPlayer(1, 0, 0.255f);
   const struct
   {
      bool flipped;
      S32 barTop;
   } cases[] = {{false, 175}, {true, 100}};
   for (const auto& c : cases)
   {
      bar->mFlipped = c.flipped;
      drawClipped(bar);
      // 25 rows of the bar and the frame's row at the other end.
      EXPECT_EQ(countColor(RectI(101, 100, 18, 100), 0, 255, 0), 18 * 26) << c.flipped;
      EXPECT_TRUE(isColor(at(110, c.barTop + 12), 0, 255, 0)) << c.flipped;
      // Rows outside the bar show the blue fill: 180 lies below the flipped bar's rows 100 to 124,
      // and 120 lies above the unflipped bar's rows 175 to 199.
      EXPECT_TRUE(isColor(at(110, c.flipped ? 180 : 120), 0, 0, 255)) << c.flipped;
   }
}

TEST_F(HudDrawTest, CrosshairIsCentredOnTheScreen)
{
   writeImageResource("art/turret", 20, 20, [](U32, U32) { return ColorI(255, 0, 0, 255); });
   writeImageResource("art/cross", 6, 6, [](U32, U32) { return ColorI(0, 255, 0, 255); });
   // The sights are expected at the centre of the current video resolution, so it is set to the
   // window size here and put back at the end.
   const Resolution saved = Video::smCurrentRes;
   Video::smCurrentRes = Resolution(HudWidth, HudHeight, 32);

   GuiCrossHairHud* cross = makeControl<GuiCrossHairHud>(10, 10, 50, 50);
   ASSERT_NE(cross, nullptr);
   cross->mBitmapName = "art/cross";
   content->addObject(cross);
   drawOnWindow(cross);
   EXPECT_EQ(litPixels(), 0) << "no turret sight, nothing at all";

   // The bitmap name changes while the control is out of the content; adding it back makes the
   // draw use the turret art.
   content->removeObject(cross);
   cross->mTurretBitmapName = "art/turret";
   content->addObject(cross);
   drawOnWindow(cross);
   // The 6 x 6 cross gives 36 green pixels, and no other pixel is green.
   EXPECT_EQ(countColor(RectI(0, 0, HudWidth, HudHeight), 0, 255, 0), 36);
   EXPECT_EQ(countColor(RectI(HudWidth / 2 - 3, HudHeight / 2 - 3, 6, 6), 0, 255, 0), 36);
   // The 20 x 20 red turret sight surrounds the cross, which covers 36 of its 400 pixels.
   EXPECT_EQ(countColor(RectI(HudWidth / 2 - 10, HudHeight / 2 - 10, 20, 20), 255, 0, 0), 400 - 36);
   Video::smCurrentRes = saved;
}

// Drawn by the canvas, which clips each control to its own rectangle: a
// small crosshair control in a corner still puts its sights at the centre.
TEST_F(HudDrawTest, CrosshairInACornerDrawsAtTheCentreThroughTheCanvas)
{
   writeImageResource("art/turret", 20, 20, [](U32, U32) { return ColorI(255, 0, 0, 255); });
   writeImageResource("art/cross", 6, 6, [](U32, U32) { return ColorI(0, 255, 0, 255); });
   const Resolution saved = Video::smCurrentRes;
   Video::smCurrentRes = Resolution(HudWidth, HudHeight, 32);

   // At (10, 10) with 32 x 32 the control is far from (320, 240), so green and red there come from
   // the crosshair's centring, not from its own position.
   GuiCrossHairHud* cross = makeControl<GuiCrossHairHud>(10, 10, 32, 32);
   ASSERT_NE(cross, nullptr);
   cross->mBitmapName = "art/cross";
   cross->mTurretBitmapName = "art/turret";
   content->removeObject(cross);
   content->addObject(cross);
   clearWindow();
   // The whole canvas is rendered, not the one control, so the draw goes through the canvas's
   // clipping.
   canvas->renderFrame(false, false);
   readWindow();
   EXPECT_EQ(countColor(RectI(HudWidth / 2 - 3, HudHeight / 2 - 3, 6, 6), 0, 255, 0), 36);
   EXPECT_EQ(countColor(RectI(HudWidth / 2 - 10, HudHeight / 2 - 10, 20, 20), 255, 0, 0), 400 - 36);
   Video::smCurrentRes = saved;
}

TEST_F(HudDrawTest, NameHudWithoutAViewDrawsOnlyItsFill)
{
   controlPlayer(1);
   player(2, 5, "Other");
   GuiShapeNameHud* hud = makeControl<GuiShapeNameHud>(50, 50, 100, 80, content);
   ASSERT_NE(hud, nullptr);
   hud->mFillColor = ColorF(0, 0, 1, 1);
   drawClipped(hud);
   EXPECT_EQ(countColor(RectI(50, 50, 100, 80), 0, 0, 255), 100 * 80) << "no frame, no names";
   EXPECT_EQ(litPixels(), 100 * 80);
}

// A 3D view whose camera stands at the origin looking along +y, 90 degrees
// wide; it draws no world.
class OriginViewCtrl : public GuiTSCtrl
{
public:
   // A pi / 2 fov is the 90 degrees whose half angle, 0.785 radians, the name HUD's view test
   // compares against.
   bool processCameraQuery(CameraQuery* query) override
   {
      query->nearPlane = 0.1f;
      query->farPlane = 1000.0f;
      query->fov = F32(M_PI) / 2.0f;
      query->cameraMatrix = MatrixF(true);
      return true;
   }
   void renderWorld(const RectI&) override {}
};

// A shape in the client container that blocks the line of sight.
class BlockingBox : public SceneObject
{
   typedef SceneObject Parent;

public:
   explicit BlockingBox(const Point3F& at)
   {
      // The name test below expects a box with these type bits to hide a label behind it.
      mTypeMask |= 0x800 | 0x2000; // shape base, static shape
      // A cube 4 units wide, so at (0, 100, 0) it spans y 98 to 102 on the line from the camera to
      // a name at y 250.
      mObjectBox = Box3F(Point3F(-2, -2, -2), Point3F(2, 2, 2));
      MatrixF mat(true);
      mat.setPosition(at);
      mObjToWorld = mat;
   }
   bool onAdd() override
   {
      if (!Parent::onAdd()) return false;
      setWorldTransform(mObjToWorld);
      gClientContainer.addObject(this);
      return true;
   }
   void onRemove() override
   {
      gClientContainer.removeObject(this);
      Parent::onRemove();
   }
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      return collideBox(start, end, info);
   }

private:
   MatrixF mObjToWorld;
};

TEST_F(HudDrawTest, NameLabelsOverThePlayersHeads)
{
   SceneGraph* savedGraph = gClientSceneGraph;
   // A scene graph of its own with a 500-unit visible distance; the saved one is put back at the
   // end.
   gClientSceneGraph = new SceneGraph(true);
   gClientSceneGraph->setVisibleDistance(500);

   HudGhost<TestShape>* me = ghost(new HudGhost<TestShape>(data, 1, 0));
   // The fixed camera answers the default cameraPoint, the origin, matching OriginViewCtrl, and
   // setCameraFov keeps the 90 as given.
   me->fixedCamera = true;
   me->setCameraFov(90);
   connection->setControlObject(me);
   HudGhost<ShapeBase>* other = ghost(new HudGhost<ShapeBase>(data, 2, 4, 0x4000), "Other", 0.5f);

   OriginViewCtrl* view = makeControl<OriginViewCtrl>(0, 0, HudWidth, HudHeight, content);
   ASSERT_NE(view, nullptr);
   GuiShapeNameHud* hud = makeControl<GuiShapeNameHud>(0, 0, HudWidth, HudHeight, view);
   ASSERT_NE(hud, nullptr);
   // Fill and frame are off, so only the label and its bar light pixels; teams are on, so team 2's
   // name is red.
   hud->mShowFill = false;
   hud->mShowFrame = false;
   // With a 500 visible distance, a fade of 0.5 starts fading labels at 250 and reaches zero at
   // 500.
   hud->mDistanceFade = 0.5f;
   hud->mShowTeams = true;
   // Names in white unless a team colour replaces it.
   profile->fontColor() = ColorI(255, 255, 255, 255);

   auto place = [&](const Point3F& at)
   {
      MatrixF mat(true);
      mat.setPosition(at);
      other->setRenderTransform(mat);
   };
   auto drawView = [&]()
   {
      clearWindow();
      view->onRender(Point2I(0, 0), RectI(0, 0, HudWidth, HudHeight));
      readWindow();
   };
   const RectI all(0, 0, HudWidth, HudHeight);

   // 250 straight ahead is at the centre of the view and at the start of the fade, so the label is
   // fully opaque.
   place(Point3F(0, 250, 0));
   drawView();
   const S32 red = countColor(all, 255, 0, 0);
   EXPECT_GT(red, 10) << "team 2 in red";
   EXPECT_EQ(countColor(all, 255, 255, 255), 0);
   // The damage bar two rows under the anchor: 25 green pixels per row.
   EXPECT_EQ(countColor(all, 0, 255, 0), 2 * 25);

   other->setDamage(0.01f);
   drawView();
   EXPECT_EQ(countColor(all, 0, 255, 0), 0) << "under one pixel of damage";

   // Team 5 has no colour of its own, so the name falls back to the white font colour; team 2 is
   // set back for the checks after.
   other->setTeam(5);
   drawView();
   EXPECT_GT(countColor(all, 255, 255, 255), 10) << "team 5 keeps the font colour";
   other->setTeam(2);

   const struct
   {
      const char* name;
      Point3F at;
      F32 cloak;
   } hidden[] = {{"45 degrees off", Point3F(176.8f, 176.8f, 0), 0},
                 {"past the visible distance", Point3F(0, 501, 0), 0},
                 {"at the camera", Point3F(0, 0, 0), 0},
                 {"behind the camera", Point3F(0, -100, 0), 0},
                 {"fully cloaked", Point3F(0, 250, 0), 1}};
   // No case may leave red: (176.8, 176.8) is 45 degrees off, and its cos 0.7071 is under the
   // 0.785 half angle; y 501 is past 500; the others sit at or behind the camera or are fully
   // cloaked.
   for (const auto& h : hidden)
   {
      place(h.at);
      other->setCloakLevel(h.cloak);
      drawView();
      EXPECT_EQ(countColor(all, 255, 0, 0), 0) << h.name;
   }
   other->setCloakLevel(0);

   // A static shape between hides the name; the control object never does.
   place(Point3F(0, 250, 0));
   // At y 100 the box lies on the line from the camera at the origin to the labelled shape at y
   // 250.
   BlockingBox* wall = new BlockingBox(Point3F(0, 100, 0));
   ASSERT_TRUE(wall->registerObject());
   drawView();
   EXPECT_EQ(countColor(all, 255, 0, 0), 0) << "behind a shape";
   wall->deleteObject();
   drawView();
   // The label returns with exactly the first draw's red count, so the deleted box no longer
   // blocks the line.
   EXPECT_EQ(countColor(all, 255, 0, 0), red);

   // The label fades over the far half of the visible distance.
   place(Point3F(0, 375, 0));
   drawView();
   S32 brightest = 0;
   for (S32 y = 0; y < HudHeight; y++)
      for (S32 x = 0; x < HudWidth; x++)
         if (at(x, y).green == 0 && at(x, y).blue == 0) brightest = std::max(brightest, S32(at(x, y).red));
   EXPECT_NEAR(brightest, 128, 2);

   view->deleteObject();
   delete gClientSceneGraph;
   gClientSceneGraph = savedGraph;
}

TEST_F(HudDrawTest, RaceBarMarkers)
{
   GuiObstacleStatusHud* bar = makeControl<GuiObstacleStatusHud>(100, 100, 200, 30, content);
   ASSERT_NE(bar, nullptr);
   const RectI all(0, 0, HudWidth, HudHeight);
   NetConnection::setConnectionToServer(nullptr);
   drawClipped(bar);
   EXPECT_EQ(litPixels(), 0) << "no connection";
   NetConnection::setConnectionToServer(connection);

   // The local player's 0.5 puts its marker at markerX(0, 200, 0.5) = 100 px, centred at x 200 in
   // the window: rect 195 to 204.
   controlPlayer(2, 0.5f);
   // Statuses 0 and 1 map to 20 and 180 px, centred at 120 and 280 in the window, hence the rects
   // at 115 and 275.
   player(1, 3, "Left", 0);
   player(7, 4, "Far", 1); // a team past 4
   // A static shape the server gave the player bit has no art status.
   ghost(new HudGenerator(data, 1, 5, Hud::PlayerObjectType), "Fake");
   drawClipped(bar);
   // Others in (70, 240, 250) at 20 and 180 px, the local player in green
   // at 100 px, 10 x 10 from the Height offset 5.
   EXPECT_EQ(countColor(RectI(115, 105, 10, 10), 70, 240, 250), 100);
   EXPECT_EQ(countColor(RectI(275, 105, 10, 10), 70, 240, 250), 100);
   EXPECT_EQ(countColor(RectI(195, 105, 10, 10), 0, 255, 0), 100);
   EXPECT_EQ(countColor(all, 70, 240, 250), 200) << "two other markers, no third";

   // With a Teams bitmap, others are tinted by team; team 7 takes the neutral
   // half-transparent white.
   writeImageResource("art/marker", 10, 10, [](U32, U32) { return ColorI(255, 255, 255, 255); });
   content->removeObject(bar);
   bar->mTeamsName = "art/marker";
   content->addObject(bar);
   drawClipped(bar);
   // The white marker is tinted by team at half alpha over black: team 1 blue gives (0, 0, 128),
   // and neutral white gives grey 128.
   EXPECT_EQ(countColor(RectI(115, 105, 10, 10), 0, 0, 128), 100) << "team 1 at half alpha";
   EXPECT_EQ(countColor(RectI(275, 105, 10, 10), 128, 128, 128), 100) << "team 7 neutral";
}

TEST_F(HudDrawTest, ScoreboardCellsAndSelection)
{
   eval("function GuiPlayerStatusHud::onSelect(%this) { $selected = %this.getSelectedId(); }");
   controlPlayer(3, 1, 0.25f);
   player(3, 7, "Runner", 5, 0.25f);
   generator(3, 9);
   generator(1, 11); // a team without players is not listed
   GuiPlayerStatusHud* board = makeControl<GuiPlayerStatusHud>(0, 0, 300, 400, content);
   ASSERT_NE(board, nullptr);
   board->mShowFill = false;
   board->mShowFrame = false;
   drawClipped(board);

   // Each of teams 1 to 4 has two generator slots and four player slots: team 3's generators take
   // 4 and 5 and its players 8 to 11, with the control object at 8 and the runner at 9.
   const GuiPlayerStatusHud::Slot& generatorCell = board->generatorSlot(4);
   const GuiPlayerStatusHud::Slot& runnerCell = board->playerSlot(9);
   ASSERT_EQ(runnerCell.id, 7);
   EXPECT_EQ(board->generatorSlot(0).rect.extent, Point2I(0, 0)) << "team 1 not listed";
   EXPECT_GT(generatorCell.rect.extent.y, 0);
   EXPECT_LT(generatorCell.rect.point.y, runnerCell.rect.point.y) << "generators first";

   // The runner's health bar: red over its first three quarters, green after.
   const S32 f = S32(profile->mFont->getHeight()) + 2;
   const S32 barTop = runnerCell.rect.point.y + 2 + f - 4;
   // 290 is the board's 300 less 5 pixels each side; three quarters of it is 217, so x 220 and 224
   // sit either side of the red-green border at 222.
   const S32 barWidth = 300 - 10;
   const S32 row = barTop + f / 2;
   EXPECT_TRUE(isColor(at(5 + barWidth * 3 / 4 - 2, row), 255, 0, 0));
   EXPECT_TRUE(isColor(at(5 + barWidth * 3 / 4 + 2, row), 0, 255, 0));

   GuiEvent click;
   click.mousePoint = runnerCell.rect.point + Point2I(3, 3);
   board->onMouseDown(click);
   EXPECT_STREQ(eval("return $selected;"), "7");
   EXPECT_EQ(board->getSelectedId(), 7);
   click.mousePoint = generatorCell.rect.point + Point2I(3, 3);
   board->onMouseDown(click);
   EXPECT_EQ(board->getSelectedId(), 9);
   click.mousePoint.set(299, 399);
   board->onMouseDown(click);
   EXPECT_EQ(board->getSelectedId(), 9) << "outside every cell";
}

TEST_F(HudDrawTest, ClockAndDebugViewText)
{
   GuiClockHud* clock = makeControl<GuiClockHud>(0, 0, 120, 40, content);
   ASSERT_NE(clock, nullptr);
   clock->mFillColor = ColorF(0, 0, 1, 1);
   clock->setTime(125);
   drawClipped(clock);
   EXPECT_GT(countColor(RectI(20, 5, 80, 30), 0, 255, 0), 8) << "the text in textColor";
   EXPECT_TRUE(isColor(at(0, 20), 0, 255, 0)) << "the frame";
   EXPECT_TRUE(isColor(at(5, 20), 0, 0, 255)) << "the fill";

   DebugView* view = makeControl<DebugView>(0, 0, 300, 400, content);
   ASSERT_NE(view, nullptr);
   const std::string id = view->getIdString();
   eval((id + ".setText(0, \"WWW\", \"0 1 0\");").c_str());
   eval((id + ".setText(3, \"WWW\", \"1 0 0\");").c_str());
   drawClipped(view);
   const S32 h = S32(profile->mFont->getHeight());
   EXPECT_GT(countColor(RectI(0, 0, 300, h), 0, 255, 0), 10);
   EXPECT_EQ(countColor(RectI(0, h, 300, 2 * h), 255, 0, 0), 0) << "empty lines keep their height";
   EXPECT_GT(countColor(RectI(0, 3 * h, 300, h), 255, 0, 0), 10);
}
} // namespace
