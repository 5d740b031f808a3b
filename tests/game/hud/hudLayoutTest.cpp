// The HUD controls' arithmetic and their reading of the game, without GL:
// the clock's time and text, the health bar's value and rectangles, the name
// labels' opacity, view test and colour, the race bar's markers, the
// scoreboard's slots and selection, and the debug view's text lines.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "gui/guiTestFixture.h"

#include "gui/hud/debugView.h"
#include "gui/hud/guiClockHud.h"
#include "gui/hud/guiHealthBarHud.h"
#include "gui/hud/guiObstacleStatusHud.h"
#include "gui/hud/guiPlayerStatusHud.h"
#include "gui/hud/guiShapeNameHud.h"
#include "gui/hud/hudCommon.h"

#include "hudTestObjects.h"

namespace
{
// The HUD fixture over the plain GUI test: these cases check arithmetic and game state without
// drawing.
typedef HudTest<GuiTest> HudLayoutTest;

TEST_F(HudLayoutTest, ClockRunsFromItsBaseTime)
{
   GuiClockHud* clock = makeControl<GuiClockHud>(0, 0, 100, 20);
   ASSERT_NE(clock, nullptr);
   clock->setTime(90);
   EXPECT_STREQ(eval(("return " + std::string(clock->getIdString()) + ".getTime();").c_str()), "90");
   advanceTime(1500);
   // getTime adds the virtual milliseconds passed since setTime to the base: 90 + 1.5 = 91.5.
   EXPECT_FLOAT_EQ(clock->getTime(), 91.5f);
   eval((std::string(clock->getIdString()) + ".setTime(3725);").c_str());
   // The script takes seconds and getTimeMs answers milliseconds: 3725 s is 3725000 ms.
   EXPECT_EQ(clock->getTimeMs(), 3725000u);

   const struct
   {
      U32 ms;
      const char* text;
   } cases[] = {
       {3725000, "02:05"}, {59900, "00:59"}, {3600000, "00:00"}, {0, "00:00"}, {4294967295u, "02:47"}};
   // formatTime shows minutes and seconds within the hour: 3725000 ms is 1 h 2 min 5 s, shown
   // 02:05; 59900 truncates to 00:59; 4294967295 ms is 4294967 s, or 1193 h 2 min 47 s, so 02:47.
   for (const auto& c : cases)
   {
      char text[16];
      GuiClockHud::formatTime(c.ms, text);
      EXPECT_STREQ(text, c.text) << c.ms;
   }
}

TEST_F(HudLayoutTest, ClockOffsetWrapsAndExtremeTimesClamp)
{
   GuiClockHud* clock = makeControl<GuiClockHud>(0, 0, 100, 20);
   ASSERT_NE(clock, nullptr);
   // An offset that carries the sum past 2^32 wraps.
   clock->setTime(2147483.0f);
   const U32 before = clock->getTimeMs();
   advanceTime(4000000);
   // The difference is taken in U32, so a reading that wrapped still shows the 4000000 ms that
   // passed.
   EXPECT_EQ(U32(clock->getTimeMs() - before), 4000000u);

   // Times past the S32 range clamp; NaN counts as 0 (all clean under UBSan).
   const U32 now = Platform::getVirtualTimeMs();
   clock->setTime(1e12f);
   EXPECT_EQ(clock->getTimeMs(), U32(S32_MAX));
   clock->setTime(-1e12f);
   EXPECT_EQ(clock->getTimeMs(), U32(S32_MIN));
   clock->setTime(std::numeric_limits<F32>::quiet_NaN());
   EXPECT_EQ(clock->getTimeMs(), 0u);
   EXPECT_EQ(Platform::getVirtualTimeMs(), now);
   clock->deleteObject();
}

TEST_F(HudLayoutTest, HealthBarRectanglesAndPulse)
{
   const struct
   {
      const char* name;
      RectI control;
      F32 value;
      bool flipped;
      RectI bar;
   } cases[] = {
       {"vertical grows from the bottom", RectI(10, 20, 20, 100), 0.255f, false, RectI(10, 95, 20, 25)},
       {"vertical flipped from the top", RectI(10, 20, 20, 100), 0.255f, true, RectI(10, 20, 20, 25)},
       {"square counts as vertical", RectI(0, 0, 50, 50), 0.5f, false, RectI(0, 25, 50, 25)},
       {"horizontal from the left", RectI(0, 0, 200, 10), 0.5f, false, RectI(0, 0, 100, 10)},
       {"horizontal flipped from the right", RectI(0, 0, 200, 10), 0.5f, true, RectI(100, 0, 100, 10)},
       {"above 1 overfills", RectI(0, 0, 100, 10), 1.5f, false, RectI(0, 0, 150, 10)},
       {"NaN is empty", RectI(0, 0, 100, 10), std::numeric_limits<F32>::quiet_NaN(), false,
        RectI(0, 0, 0, 10)},
   };
   // Vertical 0.255 of 100 is 25 rows, bottom-aligned at 20 + 100 - 25 = 95; the 50 x 50 square
   // takes the vertical path, 25 rows from y 25; flipped horizontal ends at the right edge, at x
   // 200 - 100; 1.5 gives 150 of a 100 width, and NaN gives a zero length.
   for (const auto& c : cases)
   {
      const RectI bar = GuiHealthBarHud::barRect(c.control, c.value, c.flipped);
      EXPECT_EQ(bar.point, c.bar.point) << c.name;
      EXPECT_EQ(bar.extent, c.bar.extent) << c.name;
   }

   const struct
   {
      U32 now;
      F32 alpha;
   } pulse[] = {{0, 0}, {250, 0.5f}, {500, 1}, {750, 0.5f}, {1000, 0}, {1500, 1}};
   for (const auto& p : pulse)
      EXPECT_FLOAT_EQ(GuiHealthBarHud::pulseAlpha(p.now, 1000), p.alpha) << p.now;
}

TEST_F(HudLayoutTest, HealthBarValueFollowsItsFlags)
{
   data->maxEnergy = 100;
   HudPlayer* me = controlPlayer(1, 0, 0.25f);
   // 60 of maxEnergy 100 is the 0.6 that the energy flag shows.
   me->setEnergyLevel(60);
   HudGhost<ShapeBase>* shape = ghost(new HudGhost<ShapeBase>(data, 1, 3), nullptr, 0.5f);
   GuiHealthBarHud* bar = makeControl<GuiHealthBarHud>(0, 0, 20, 100);
   ASSERT_NE(bar, nullptr);

   const struct
   {
      bool energy, cooldown;
      F32 player, other;
   } cases[] = {
       {false, false, 0.25f, 0.5f}, {true, false, 0.6f, 0}, {true, true, 0.6f, 0}, {false, true, 0, 0}};
   for (const auto& c : cases)
   {
      bar->mDisplayEnergy = c.energy;
      bar->mDisplayCooldown = c.cooldown;
      EXPECT_FLOAT_EQ(bar->valueOf(me), c.player) << c.energy << c.cooldown;
      // Not a player: no cool-down to show, so 0.
      EXPECT_FLOAT_EQ(bar->valueOf(shape), c.other) << c.energy << c.cooldown;
   }
   bar->deleteObject();
}

TEST_F(HudLayoutTest, NameLabelOpacityViewAndColour)
{
   const struct
   {
      const char* name;
      F32 d, v, fade, cloak, alpha;
   } cases[] = {{"inside the fade distance", 250, 500, 0.5f, 0, 1},
                {"half way through the fade", 375, 500, 0.5f, 0, 0.5f},
                {"at the visible distance", 500, 500, 0.5f, 0, 0},
                {"no fade distance", 100, 500, 0, 0, 0.8f},
                {"cloaked", 100, 500, 0.5f, 1, 0},
                {"fade 1 at the visible distance", 500, 500, 1, 0, 0},
                {"fade past 1", 500, 500, 1.5f, 0, 1}};
   // Fading runs linearly from its start to v, so 375 in 250..500 gives 0.5; with no fade distance
   // it spans the whole range, 1 - 100 / 500 = 0.8; fade 1 makes a zero-width span that must still
   // give 0, not NaN; fade 1.5 starts past v, so 500 stays 1.
   for (const auto& c : cases)
   {
      const F32 alpha = GuiShapeNameHud::labelAlpha(c.d, c.v, c.v * c.fade, c.cloak);
      EXPECT_FALSE(std::isnan(alpha)) << c.name;
      EXPECT_FLOAT_EQ(alpha, c.alpha) << c.name;
   }

   // The dot product against the half angle in radians (0.785 at 90).
   EXPECT_TRUE(GuiShapeNameHud::inView(1.0f, 90));
   EXPECT_FALSE(GuiShapeNameHud::inView(0.7071f, 90));
   EXPECT_TRUE(GuiShapeNameHud::inView(0.79f, 90));

   GuiControlProfile* profile = makeProfile();
   ASSERT_NE(profile, nullptr);
   profile->fontColor() = ColorI(0, 255, 255, 255);
   GuiShapeNameHud* hud = makeControl<GuiShapeNameHud>(0, 0, 100, 100);
   ASSERT_NE(hud, nullptr);
   hud->setControlProfile(profile);
   const struct
   {
      bool teams;
      S32 team;
      ColorF color;
   } colors[] = {{true, 1, ColorF(0, 0, 1, 0.5f)}, {true, 2, ColorF(1, 0, 0, 0.5f)},
                 {true, 3, ColorF(1, 1, 0, 0.5f)}, {true, 4, ColorF(0, 1, 0, 0.5f)},
                 {true, 5, ColorF(0, 1, 1, 0.5f)}, {true, 0, ColorF(0, 1, 1, 0.5f)},
                 {false, 2, ColorF(0, 1, 1, 0.5f)}};
   // Teams 1 to 4 get blue, red, yellow and green; team 0, team 5 and any team with mShowTeams off
   // take the profile's cyan; the alpha passed in, 0.5, is kept.
   for (const auto& c : colors)
   {
      hud->mShowTeams = c.teams;
      EXPECT_EQ(hud->labelColor(c.team, 0.5f), c.color) << c.team;
   }
   hud->deleteObject();
}

TEST_F(HudLayoutTest, NameHudFindsItsBackupProfileAtWake)
{
   GuiControlProfile* fallback = makeProfile();
   ASSERT_NE(fallback, nullptr);
   GuiControl* root = makeControl(0, 0, 100, 100);
   GuiShapeNameHud* first = makeControl<GuiShapeNameHud>(0, 0, 10, 10, root);
   // With no profile named GuiShapeNameHudProfile yet, waking picks the fallback made above.
   root->awaken();
   EXPECT_EQ(first->mBackupProfile, fallback);
   root->sleep();

   GuiControlProfile* own = makeProfile("GuiShapeNameHudProfile");
   ASSERT_NE(own, nullptr);
   GuiShapeNameHud* second = makeControl<GuiShapeNameHud>(0, 0, 10, 10, root);
   root->awaken();
   // A HUD woken after GuiShapeNameHudProfile exists takes it, while the first HUD keeps the
   // backup it already had.
   EXPECT_EQ(second->mBackupProfile, own);
   EXPECT_EQ(first->mBackupProfile, fallback) << "kept once set";
   root->deleteObject();
}

TEST_F(HudLayoutTest, RaceBarMarkersAndColours)
{
   GuiObstacleStatusHud* bar = makeControl<GuiObstacleStatusHud>(0, 0, 200, 20);
   ASSERT_NE(bar, nullptr);
   // markerX(offset, width, s) comes to offset + 20 + s x (width - 40): 0.5 gives 100, 0 gives 20
   // plus the 30 offset, and 1 gives 180.
   EXPECT_EQ(bar->markerX(0, 200, 0.5f), 100);
   EXPECT_EQ(bar->markerX(30, 200, 0), 50);
   EXPECT_EQ(bar->markerX(0, 200, 1), 180);
   // Huge and NaN statuses from the server saturate, NaN as 0.
   EXPECT_EQ(bar->markerX(0, 200, 1e30f), S32_MAX);
   // The status term saturates first and the 20 inset is added after, giving S32_MIN + 20 at the
   // low end, while the high end stays at S32_MAX.
   EXPECT_EQ(bar->markerX(0, 200, -1e30f), S32_MIN + 20);
   EXPECT_EQ(bar->markerX(0, 200, std::numeric_limits<F32>::quiet_NaN()), 20);

   EXPECT_EQ(GuiObstacleStatusHud::otherColor(2), ColorF(1, 0, 0, 0.5f));
   EXPECT_EQ(GuiObstacleStatusHud::localColor(2), ColorF(1, 0, 0, 1));
   // Teams 0, 5, -1 and 7 take half-alpha white, even for the local marker, which team 2 shows
   // opaque.
   for (S32 team : {0, 5, -1, 7})
   {
      EXPECT_EQ(GuiObstacleStatusHud::otherColor(team), ColorF(1, 1, 1, 0.5f)) << team;
      EXPECT_EQ(GuiObstacleStatusHud::localColor(team), ColorF(1, 1, 1, 0.5f)) << team;
   }
   bar->deleteObject();
}

TEST_F(HudLayoutTest, ScoreboardWordsAndHealth)
{
   const struct
   {
      F32 art;
      const char* word;
   } words[] = {{1, "Ready"},
                {5.7f, "Ready"},
                {2, ""},
                {3, ""},
                {4.5f, ""},
                {6, ""},
                {7, "Invalid"},
                {0, "Invalid"},
                {-1, "Invalid"},
                {1e30f, "Invalid"},
                {std::numeric_limits<F32>::quiet_NaN(), "Invalid"}};
   // The words follow the art value as tabled: 1 and 5.7 read Ready, the other values from 2 to 6
   // read empty, and 0, 7, negatives, huge values and NaN read Invalid.
   for (const auto& w : words)
      EXPECT_STREQ(GuiPlayerStatusHud::statusWord(w.art), w.word) << w.art;
   // healthWidth(w, d) is w x (1 - d): 200 at 0.25 gives 150, at 0 the full 200, and at 1 nothing.
   EXPECT_EQ(GuiPlayerStatusHud::healthWidth(200, 0.25f), 150);
   EXPECT_EQ(GuiPlayerStatusHud::healthWidth(200, 0), 200);
   EXPECT_EQ(GuiPlayerStatusHud::healthWidth(200, 1), 0);
}

TEST_F(HudLayoutTest, ScoreboardFilesPlayersAndGeneratorsByTeam)
{
   // The control object, id 0, takes team 1's first player slot.
   controlPlayer(1);
   for (S32 i = 0; i < 4; i++)
      player(2, 10 + i, "Red");
   // Four player slots per team: team 2's ids 10 to 13 fill slots 4 to 7, leaving the fifth, 14,
   // out.
   HudPlayer* fifth = player(2, 14, "Extra");
   generator(2, 20);
   generator(2, 21);
   // Two generator slots per team: 20 and 21 take slots 2 and 3, and the third, 22, is dropped.
   HudGenerator* third = generator(2, 22);
   // Team 7 is past the four teams with slots, so its player is not listed.
   player(7, 30, "Seven");
   generator(7, 31);
   generator(3, 40);       // a team with generators only
   player(4, 50, nullptr); // no name: not listed
   player(0, 51, "Nobody");
   // A static shape the server gave the player bit is no player.
   HudGenerator* disguised = ghost(new HudGenerator(data, 4, 60, Hud::PlayerObjectType), "Fake");

   GuiPlayerStatusHud* board = makeControl<GuiPlayerStatusHud>(0, 0, 200, 400);
   ASSERT_NE(board, nullptr);
   board->collect(connection);

   EXPECT_EQ(board->playerSlot(0).id, 0) << "the control object is listed too";
   for (S32 i = 0; i < 4; i++)
      EXPECT_EQ(board->playerSlot(4 + i).id, 10 + i);
   EXPECT_EQ(board->generatorSlot(2).id, 20);
   EXPECT_EQ(board->generatorSlot(3).id, 21);
   EXPECT_EQ(board->generatorSlot(4).id, 40);
   // The disguised shape is filed as team 4's generator, not as a player.
   EXPECT_EQ(board->generatorSlot(6).id, 60);
   for (S32 i = 0; i < 16; i++)
   {
      const S32 id = board->playerSlot(i).id;
      EXPECT_TRUE(id != 14 && id != 30 && id != 50 && id != 51 && id != 60) << i << " " << id;
   }
   for (S32 i = 0; i < 8; i++)
      EXPECT_NE(board->generatorSlot(i).id, 22);
   // Slot 12 is team 4's first; its only player has no name and the disguised shape went to the
   // generators, so it stays empty.
   EXPECT_EQ(board->playerSlot(12).object, nullptr);
   EXPECT_NE(board->generatorSlot(6).object, nullptr);
   (void)fifth;
   (void)third;
   (void)disguised;
   board->deleteObject();
}

TEST_F(HudLayoutTest, ScoreboardTakesFifteenPlayers)
{
   controlPlayer(1);
   // 16 named players with teams: 4 per team, the control object first.
   for (S32 team = 1; team <= 4; team++)
      for (S32 i = team == 1 ? 1 : 0; i < 4; i++)
         player(team, team * 10 + i, "P");
   GuiPlayerStatusHud* board = makeControl<GuiPlayerStatusHud>(0, 0, 200, 400);
   ASSERT_NE(board, nullptr);
   board->collect(connection);
   // Team 4's ids 40 to 42 fill slots 12 to 14; 43 would have been the sixteenth player.
   EXPECT_EQ(board->playerSlot(14).id, 42);
   EXPECT_EQ(board->playerSlot(15).id, -1) << "the sixteenth is left out";
   board->deleteObject();
}

TEST_F(HudLayoutTest, DebugViewLines)
{
   GuiControlProfile* profile = makeProfile();
   ASSERT_NE(profile, nullptr);
   // A blue font colour, the colour that a line set without one should take.
   profile->fontColor() = ColorI(0, 0, 255, 255);
   DebugView* view = makeControl<DebugView>(0, 0, 300, 300);
   ASSERT_NE(view, nullptr);
   view->setControlProfile(profile);
   const std::string id = view->getIdString();
   auto call = [&](const std::string& args) { eval((id + "." + args + ";").c_str()); };

   call("setText(3, \"three\", \"1 0 0\")");
   call("setText(4, \"four\")");
   EXPECT_STREQ(view->getTextLine(3), "three");
   EXPECT_EQ(view->getTextColor(3), ColorF(1, 0, 0, 1));
   EXPECT_EQ(view->getTextColor(4), ColorF(0, 0, 1, 1)) << "the profile's font colour";

   call("setText(70, \"x\")");
   call("clearText(70)");
   EXPECT_STREQ(view->getTextLine(3), "three");
   call("clearText(3)");
   EXPECT_STREQ(view->getTextLine(3), "");
   EXPECT_STREQ(view->getTextLine(4), "four");
   call("setText(5, \"" + std::string(300, 'a') + "\")");
   EXPECT_EQ(std::string(view->getTextLine(5)), std::string(255, 'a'));
   call("clearText()");
   EXPECT_STREQ(view->getTextLine(4), "");
   EXPECT_STREQ(view->getTextLine(5), "");

   call("addLine(\"0 0 0\", \"1 2 3\", \"1 0.5 0\")");
   ASSERT_EQ(view->getLines().size(), 1u);
   // The arguments are start, end and colour, each a space-separated string.
   EXPECT_EQ(view->getLines()[0].end, Point3F(1, 2, 3));
   // Stored as bytes: 0.5 becomes 128 / 255.
   EXPECT_FLOAT_EQ(view->getLines()[0].color.green, 128.0f / 255.0f);

   const struct
   {
      const char* args;
      const char* message;
   } bad[] = {{"\"0 0\", \"1 2 3\", \"1 0 0\"", "addLine() - invalid start point."},
              {"\"0 0 0\", \"x\", \"1 0 0\"", "addLine() - invalid end point."},
              {"\"0 0 0\", \"1 2 3\", \"1 0\"", "addLine() - invalid color."}};
   // Each malformed argument (a two-part point, a word for a point or a two-part colour) prints
   // its error and adds no line, so one line remains.
   for (const auto& b : bad)
   {
      call(std::string("addLine(") + b.args + ")");
      EXPECT_TRUE(printed(b.message)) << b.args;
   }
   EXPECT_EQ(view->getLines().size(), 1u);
   call("clearLines()");
   EXPECT_TRUE(view->getLines().empty());
   view->deleteObject();
}
} // namespace
