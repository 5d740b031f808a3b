// The radar and the waypoint HUD: where the radar puts objects around the
// camera and how it turns their icons, drawn on Mesa with the players of a
// client, its added icons and their names, a click that selects a drawn
// object; waypoint icons standing over their objects in a 3D view.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gui/guiImageFixture.h"
#include "gui/guiRenderFixture.h"
#include "gui/guiTextTestFixture.h"

#include "gui/core/guiTSControl.h"
#include "gui/hud/guiRadarCtrl.h"
#include "gui/hud/guiWaypointHud.h"
#include "platform/event.h"
#include "platform/keyCodes.h"

#include "hudTestObjects.h"

namespace
{
const S32 RadarViewWidth = 400;
const S32 RadarViewHeight = 400;

MatrixF facing(const Point3F& at, F32 yawDegrees)
{
   // Yaw counter-clockwise seen from above: 90 turns +y towards -x.
   MatrixF m;
   m.set(Point3F(0, 0, -yawDegrees * F32(M_PI) / 180.0f));
   m.setPosition(at);
   return m;
}

// A 3D view at the origin looking along +y, 90 degrees wide; no world.
class OriginView : public GuiTSCtrl
{
public:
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

// A shape with a box the waypoint tests choose.
class BoxShape : public HudGenerator
{
public:
   BoxShape(ShapeBaseData* data, S32 globalId, const Point3F& at) : HudGenerator(data, 1, 9)
   {
      mGlobalId = globalId;
      mObjectBox = Box3F(Point3F(-1, -1, 0), Point3F(1, 1, 4));
      MatrixF m(true);
      m.setPosition(at);
      setWorldTransform(m);
      setRenderTransform(m);
   }
};

// An object of no shape class that a server marks with the player bit.
class PlayerBitsOnly : public SceneObject
{
public:
   explicit PlayerBitsOnly(const Point3F& at)
   {
      mTypeMask |= 0x4000 | 0x8000 | 0x200000;
      MatrixF m(true);
      m.setPosition(at);
      setWorldTransform(m);
      setRenderTransform(m);
   }
};

TEST(RadarGeometry, ObjectsAroundTheCameraAndTheirTurn)
{
   // With radius 50 in a 200-pixel control the radar area is 150 wide:
   // 1.5 pixels per unit.
   const F32 scale = 1.5f;
   const struct
   {
      const char* name;
      F32 cameraYaw;
      Point3F object;
      Point2F offset;
   } cases[] = {
       {"ahead", 0, Point3F(0, 10, 0), Point2F(0, -15)},
       {"behind", 0, Point3F(0, -10, 0), Point2F(0, 15)},
       {"right", 0, Point3F(10, 0, 0), Point2F(15, 0)},
       {"at the centre", 0, Point3F(0, 0, 0), Point2F(0, 0)},
       {"ahead of a camera turned left", 90, Point3F(-10, 0, 0), Point2F(0, -15)},
       {"right of a camera turned left", 90, Point3F(0, 10, 0), Point2F(15, 0)},
   };
   for (const auto& c : cases)
   {
      const Point2F p = GuiRadarCtrl::objectOffset(c.object, facing(Point3F(0, 0, 0), c.cameraYaw), scale);
      EXPECT_NEAR(p.x, c.offset.x, 1e-3f) << c.name;
      EXPECT_NEAR(p.y, c.offset.y, 1e-3f) << c.name;
   }

   // Icons drawn pointing up point the way the object faces relative to the
   // camera: radians counter-clockwise on the screen.
   const struct
   {
      const char* name;
      F32 objectYaw, cameraYaw, radians;
   } turns[] = {
       {"same way as the camera", 0, 0, 0},
       {"to the camera's right", -90, 0, 1.5f * F32(M_PI)},
       {"to the camera's left", 90, 0, 0.5f * F32(M_PI)},
       {"both turned left", 90, 90, 0},
   };
   for (const auto& t : turns)
   {
      const F32 r = GuiRadarCtrl::objectRotation(facing(Point3F(5, 5, 0), t.objectYaw),
                                                 facing(Point3F(0, 0, 0), t.cameraYaw));
      const F32 turn = std::fmod(std::fmod(r, 2 * F32(M_PI)) + 2 * F32(M_PI), 2 * F32(M_PI));
      const F32 error = std::min(std::fabs(turn - t.radians), 2 * F32(M_PI) - std::fabs(turn - t.radians));
      EXPECT_LT(error, 1e-3f) << t.name << ": " << turn;
   }
}

class RadarDrawTest : public GuiDrawTest<HudTest<GuiTextTest>>
{
protected:
   RadarDrawTest() : GuiDrawTest("radar views", RadarViewWidth, RadarViewHeight) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      if (!Canvas) return;
      writeImageResource("art/blip", 8, 8, [](U32, U32) { return ColorI(255, 255, 255, 255); });
      writeImageResource("art/dot", 6, 6, [](U32, U32) { return ColorI(255, 255, 255, 255); });
      writeImageResource("art/flag", 8, 8, [](U32, U32) { return ColorI(255, 0, 0, 255); });
      writeImageResource("art/mark", 8, 8, [](U32, U32) { return ColorI(0, 255, 255, 255); });
      data->radarIcon = gStringTable->insert("art/blip");
   }

   HudEyePlayer* radarPlayer(S32 team, S32 ghostIndex, const MatrixF& at)
   {
      HudEyePlayer* p = ghost(new HudEyePlayer(data, team, ghostIndex));
      p->place(at);
      return p;
   }

   HudEyePlayer* controlAt(const MatrixF& at)
   {
      HudEyePlayer* p = radarPlayer(1, 0, at);
      connection->setControlObject(p);
      return p;
   }

   // A 200 x 200 radar at (100, 100): its area runs from 125 to 275 and
   // its centre is (200, 200).
   GuiRadarCtrl* makeRadar(const char* name = nullptr)
   {
      GuiRadarCtrl* radar = makeControl<GuiRadarCtrl>(100, 100, 200, 200, content, name);
      EXPECT_NE(radar, nullptr);
      return radar;
   }

   static bool isColor(const ColorI& c, U8 r, U8 g, U8 b)
   {
      return c.red == r && c.green == g && c.blue == b;
   }

   S32 countColor(const RectI& r, U8 red, U8 green, U8 blue) const
   {
      S32 n = 0;
      for (S32 y = r.point.y; y < r.point.y + r.extent.y; y++)
         for (S32 x = r.point.x; x < r.point.x + r.extent.x; x++)
            if (isColor(at(x, y), red, green, blue)) n++;
      return n;
   }
};

TEST_F(RadarDrawTest, PlayersAroundTheCameraInTheirColours)
{
   GuiRadarCtrl* radar = makeRadar();
   ASSERT_NE(radar, nullptr);
   controlAt(facing(Point3F(100, 100, 0), 0));
   radarPlayer(2, 5, facing(Point3F(100, 110, 0), 0)); // 10 ahead
   radarPlayer(0, 6, facing(Point3F(110, 100, 0), 0)); // team 0, to the right
   HudEyePlayer* cloaked = radarPlayer(3, 7, facing(Point3F(90, 100, 0), 0));
   cloaked->setCloakLevel(1);

   drawClipped(radar);
   // The control object at the centre in green, the other 15 pixels above
   // in red (no team colours without showTeams).
   EXPECT_EQ(countColor(RectI(196, 196, 8, 8), 0, 255, 0), 64);
   EXPECT_EQ(countColor(RectI(196, 181, 8, 8), 255, 0, 0), 64);
   EXPECT_EQ(countColor(RectI(211, 196, 8, 8), 0, 0, 0), 64) << "team 0 is never drawn";
   EXPECT_EQ(countColor(RectI(181, 196, 8, 8), 0, 0, 0), 64) << "fully cloaked";
   EXPECT_EQ(countColor(RectI(196, 211, 8, 8), 0, 0, 0), 64) << "type bits alone make no player or item";

   Con::executef(radar, 2, "showTeams", "1");
   drawClipped(radar);
   EXPECT_TRUE(isColor(at(200, 185), 255, 0, 0)) << "team 2 is red";
   EXPECT_TRUE(isColor(at(200, 200), 0, 0, 255)) << "the control object in its team's blue";

   // No radius: nothing is placed by distance, and nothing breaks.
   Con::executef(radar, 2, "setRadius", "0");
   drawClipped(radar);
   EXPECT_EQ(countColor(RectI(100, 100, 200, 200), 0, 0, 0), 200 * 200);
   EXPECT_EQ(radar->getScale(), 0.0f);
   EXPECT_STREQ(Con::executef(radar, 1, "getRadius"), "0");
}

TEST_F(RadarDrawTest, AddedIconsStayWhereSetCenterPutsTheRadar)
{
   GuiRadarCtrl* radar = makeRadar();
   ASSERT_NE(radar, nullptr);
   HudEyePlayer* me = controlAt(facing(Point3F(0, 0, 0), 0));
   Con::executef(radar, 4, "addIcon", "0", "0", "art/dot");
   Con::executef(radar, 3, "setCenter", "0", "0");
   EXPECT_FALSE(radar->mTrackPlayer);

   // The player walks off 20 east: the radar stays on (0, 0).
   me->place(facing(Point3F(20, 0, 0), 0));
   drawClipped(radar);
   EXPECT_EQ(countColor(RectI(197, 197, 6, 6), 255, 255, 255), 36) << "the icon at (0, 0) on the centre";

   // Following the player again, the icon is 30 pixels west of the centre.
   Con::executef(radar, 1, "trackPlayer");
   drawClipped(radar);
   EXPECT_EQ(countColor(RectI(167, 197, 6, 6), 255, 255, 255), 36);
   EXPECT_EQ(countColor(RectI(196, 196, 8, 8), 0, 255, 0), 64) << "the player on the centre";

   // Far off, the icon is clipped to the radar area.
   Con::executef(radar, 3, "setCenter", "-200", "0");
   drawClipped(radar);
   EXPECT_EQ(countColor(RectI(100, 100, 200, 200), 255, 255, 255), 0);

   // showOnlyLine hides every icon.
   Con::executef(radar, 3, "setCenter", "0", "0");
   Con::executef(radar, 2, "showOnlyLine", "true");
   drawClipped(radar);
   EXPECT_EQ(countColor(RectI(100, 100, 200, 200), 0, 0, 0), 200 * 200);
}

TEST_F(RadarDrawTest, IconsAreRemovedOnlyByExactPositionAndName)
{
   GuiRadarCtrl* radar = makeRadar();
   ASSERT_NE(radar, nullptr);
   Con::executef(radar, 4, "addIcon", "1.5", "2.5", "art/dot");
   const struct
   {
      const char* x;
      const char* y;
      const char* name;
      U32 left;
   } removals[] = {
       {"1.5", "2.51", "art/dot", 1},
       {"1.5", "2.5", "art/Dot", 1},
       {"1.5", "2.5", "art/dot", 0},
       {"1.5", "2.5", "art/dot", 0}, // nothing left to match
   };
   for (const auto& r : removals)
   {
      Con::executef(radar, 4, "removeIcon", r.x, r.y, r.name);
      EXPECT_EQ(radar->getIcons().size(), r.left) << r.x << " " << r.y << " " << r.name;
   }

   // A long name is cut, and the same long name removes it.
   const std::string longName(300, 'n');
   Con::executef(radar, 4, "addIcon", "0", "0", longName.c_str());
   ASSERT_EQ(radar->getIcons().size(), 1u);
   EXPECT_EQ(std::string(radar->getIcons()[0]->name), longName.substr(0, GuiRadarCtrl::MaxIconName));
   Con::executef(radar, 4, "removeIcon", "0", "0", longName.c_str());
   EXPECT_EQ(radar->getIcons().size(), 0u);

   Con::executef(radar, 4, "addIcon", "0", "0", "art/dot");
   Con::executef(radar, 4, "addIcon", "1", "0", "art/dot");
   Con::executef(radar, 1, "clearIcons");
   EXPECT_EQ(radar->getIcons().size(), 0u);
}

TEST_F(RadarDrawTest, AClickOnADrawnIconSelectsItsObject)
{
   GuiRadarCtrl* radar = makeRadar("RadarUnderTest");
   ASSERT_NE(radar, nullptr);
   radar->mSelectBitmapName = gStringTable->insert("art/mark");
   eval("function RadarUnderTest::onSelect(%this) { $radarSelected = %this.getSelectedId(); }");
   // Console variables outlive the test that set them.
   Con::setVariable("$radarSelected", "");
   controlAt(facing(Point3F(0, 0, 0), 0));
   radarPlayer(2, 42, facing(Point3F(0, 10, 0), 0));
   Con::executef(radar, 5, "setLine", "1", "2", "3", "4");
   drawClipped(radar);

   GuiEvent event;
   event.mousePoint.set(150, 150); // nothing there
   radar->onMouseDown(event);
   EXPECT_STREQ(Con::getVariable("$radarSelected"), "");

   event.mousePoint.set(201, 186);
   radar->onMouseDown(event);
   EXPECT_STREQ(Con::getVariable("$radarSelected"), "42");
   EXPECT_EQ(radar->getSelectedId(), 42);
   for (F32 v : radar->mLine)
      EXPECT_EQ(v, 0.0f) << "a click clears the line";
   // The select icon is drawn on the selected object once, whichever form
   // the added icons take. The click comes through the canvas.
   radar->getControlProfile()->mModal = true;
   MouseMoveEvent move;
   move.x = 201;
   move.y = 186;
   canvas->processMouseMoveEvent(&move);
   for (const bool screenIcons : {false, true})
   {
      radar->mDontAdjustIcons = screenIcons;
      for (const U8 action : {U8(ActionMake), U8(ActionBreak)})
      {
         InputEvent button;
         button.deviceType = MouseDevice;
         button.objectType = SI_BUTTON;
         button.objectCode = KEY_BUTTON0;
         button.action = action;
         button.modifier = 0;
         button.value = 0;
         canvas->processInputEvent(&button);
      }
      ASSERT_EQ(radar->getIcons().size(), 1u) << screenIcons;
      EXPECT_FLOAT_EQ(radar->getIcons()[0]->x, screenIcons ? 200.0f : 0.0f);
      EXPECT_FLOAT_EQ(radar->getIcons()[0]->y, screenIcons ? 185.0f : 10.0f);
      drawClipped(radar);
      EXPECT_EQ(countColor(RectI(196, 181, 8, 8), 0, 255, 255), 64) << screenIcons;
   }

   // Any click drops the added icons.
   event.mousePoint.set(150, 150);
   radar->onMouseDown(event);
   EXPECT_EQ(radar->getIcons().size(), 0u);
}

class WaypointDrawTest : public RadarDrawTest
{
protected:
   OriginView* makeView()
   {
      OriginView* view = makeControl<OriginView>(0, 0, RadarViewWidth, RadarViewHeight, content);
      EXPECT_NE(view, nullptr);
      return view;
   }

   void drawView(OriginView* view)
   {
      clearWindow();
      view->onRender(Point2I(0, 0), RectI(0, 0, RadarViewWidth, RadarViewHeight));
      readWindow();
   }
};

TEST_F(WaypointDrawTest, PointsKeepOneIconPerObjectUpToAHundred)
{
   GuiWaypointHud* hud = makeControl<GuiWaypointHud>(0, 0, RadarViewWidth, RadarViewHeight, content);
   ASSERT_NE(hud, nullptr);
   Con::executef(hud, 3, "setPoint", "7", "art/blip");
   Con::executef(hud, 3, "setPoint", "7", "art/flag");
   ASSERT_EQ(hud->getWaypoints().size(), 1u);
   EXPECT_STREQ(hud->getWaypoints()[0].iconName, "art/flag");
   EXPECT_TRUE(bool(hud->getWaypoints()[0].icon));

   for (S32 id = 100; hud->getWaypoints().size() < GuiWaypointHud::MaxWaypoints; id++)
      hud->setPoint(id, "art/blip");
   Con::executef(hud, 3, "setPoint", "5000", "art/blip");
   EXPECT_EQ(hud->getWaypoints().size(), U32(GuiWaypointHud::MaxWaypoints)) << "the 101st is ignored";
   EXPECT_NE(hud->getWaypoints().last().id, 5000);
   Con::executef(hud, 3, "setPoint", "7", "art/dot");
   EXPECT_STREQ(hud->getWaypoints()[0].iconName, "art/dot") << "a known id is still replaced";

   Con::executef(hud, 1, "clearPoints");
   EXPECT_TRUE(hud->getWaypoints().empty());
}

TEST_F(WaypointDrawTest, IconStandsOnTheProjectedTopOfItsObject)
{
   OriginView* view = makeView();
   ASSERT_NE(view, nullptr);
   GuiWaypointHud* hud = makeControl<GuiWaypointHud>(0, 0, RadarViewWidth, RadarViewHeight, view);
   ASSERT_NE(hud, nullptr);
   controlAt(facing(Point3F(0, -50, 0), 0));
   ghost(new BoxShape(data, 31, Point3F(0, 20, 0)));
   ghost(new BoxShape(data, 32, Point3F(0, -20, 0))); // behind the camera
   hud->setPoint(31, "art/flag");
   hud->setPoint(32, "art/flag");
   hud->setPoint(33, "art/flag"); // no such object

   // The box's centre (0, 20, 2) raised by its height 4: (0, 20, 6), seen
   // 90 degrees wide from the origin, lands 6/20 of the half width (200)
   // above the window's centre: (200, 140).
   drawView(view);
   EXPECT_EQ(countColor(RectI(196, 132, 8, 8), 255, 0, 0), 64);
   EXPECT_EQ(countColor(RectI(0, 0, RadarViewWidth, RadarViewHeight), 255, 0, 0), 64) << "one icon only";

   // Without a 3D view around it the HUD draws nothing.
   view->removeObject(hud);
   content->addObject(hud);
   clearWindow();
   hud->onRender(Point2I(0, 0), RectI(0, 0, RadarViewWidth, RadarViewHeight));
   readWindow();
   EXPECT_EQ(countColor(RectI(0, 0, RadarViewWidth, RadarViewHeight), 255, 0, 0), 0);

   // Nor without a control object.
   content->removeObject(hud);
   view->addObject(hud);
   connection->setControlObject(nullptr);
   drawView(view);
   EXPECT_EQ(countColor(RectI(0, 0, RadarViewWidth, RadarViewHeight), 255, 0, 0), 0);
}
} // namespace
