// The light lightning storm: its strike rate, the sprites' envelopes, the
// thunder delay at any frame rate, and strikes reaching a client.

#include <gtest/gtest.h>

#include <string>

#include "audio/audioOpenAL.h"
#include "console/simTestFixture.h"
#include "game/fx/weatherLightning.h"
#include "game/gameProcess.h"
#include "sim/netConnection.h"

#include "game/gameTestObjects.h"

namespace
{
// Listener position handed out by fakeListener; the thunder test moves it.
Point3F gListener(0, 0, 0);

// Stands in for alGetListener3f so thunder distance uses gListener without an audio device; SetUp
// installs it and TearDown puts the saved one back.
void fakeListener(ALenum, ALfloat* x, ALfloat* y, ALfloat* z)
{
   *x = gListener.x;
   *y = gListener.y;
   *z = gListener.z;
}

class WeatherLightningTest : public SimTest
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   OpenAL::alGetListener3f_fn mSavedListener = nullptr;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      mSavedListener = OpenAL::alGetListener3f;
      OpenAL::alGetListener3f = fakeListener;
      // Seeded so strike ticks and strike points repeat from run to run.
      gWeatherLightningRandom.setSeed(1);
      // Only slot 5 is named, with an empty name, so no strike texture loads.
      Con::evaluate("datablock WeatherLightningData(Flicker) { strikeTextures[5] = \"\"; };");
   }

   void TearDown() override
   {
      OpenAL::alGetListener3f = mSavedListener;
      deleteGameConnections();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   // Built by script, so onAdd and its field checks run, as the negative-rate log shows; null if
   // the object is not found.
   WeatherLightning* makeStorm(const char* name, const char* fields = "")
   {
      Con::evaluate(
          (std::string("new WeatherLightning(") + name + ") { dataBlock = Flicker; " + fields + " };")
              .c_str());
      return dynamic_cast<WeatherLightning*>(Sim::findObject(name));
   }
};

TEST_F(WeatherLightningTest, StrikesComeAtTheirRate)
{
   // The period in ms is 60000 divided by the rate and truncated: 12 gives 5000 and 9 gives 6666;
   // zero and negative rates give 0, no strikes, and 100000, which truncates to 0, is raised to 1.
   EXPECT_EQ(lightningStrikePeriod(12), 5000u);
   EXPECT_EQ(lightningStrikePeriod(9), 6666u);
   EXPECT_EQ(lightningStrikePeriod(0), 0u);
   EXPECT_EQ(lightningStrikePeriod(-1), 0u);
   EXPECT_EQ(lightningStrikePeriod(S32_MIN), 0u);
   EXPECT_EQ(lightningStrikePeriod(100000), 1u);

   std::vector<U32> everyTick;
   for (U32 tick = 1; tick <= 320; tick++)
      everyTick.push_back(tick);
   struct Case
   {
      const char* name;
      const char* fields;
      std::vector<U32> strikeTicks;
   };
   // At 12 a minute strikes fall on ticks 157 and 313, 156 ticks apart; at 100000 a minute every
   // one of the 320 ticks strikes.
   const Case cases[] = {
       {"Twelve", "strikesPerMinute = 12;", {157, 313}},
       {"Default", "", {209}},
       {"None", "strikesPerMinute = 0;", {}},
       {"Downpour", "strikesPerMinute = 100000;", everyTick},
       {"Negative", "strikesPerMinute = -5;", {}},
   };
   for (const Case& c : cases)
   {
      WeatherLightning* storm = makeStorm(c.name, c.fields);
      ASSERT_NE(storm, nullptr) << c.name;
      std::vector<U32> ticks;
      for (U32 tick = 1; tick <= 320; tick++)
      {
         // A strike is seen as a change in the sent-strike count across one tick.
         const U32 before = storm->getStrikesSent();
         storm->processTick(nullptr);
         if (storm->getStrikesSent() != before) ticks.push_back(tick);
      }
      EXPECT_EQ(ticks, c.strikeTicks) << c.name;
   }
   // The negative rate is raised to 0 in onAdd and logged.
   EXPECT_TRUE(printed("WeatherLightning::onAdd - strikesPerMinute of -5 raised to 0."));
}

TEST_F(WeatherLightningTest, SpritesFollowTheirEnvelopes)
{
   const F32 t = 0.35f;
   struct Case
   {
      F32 age;
      F32 ribbon;
      F32 glow;
   };
   // For a 0.35 s life the ribbon is expected at 0.5 at t/24, full from t/3, 0 at t and negative
   // after it (-0.6 at 1.2 t); the glow rises linearly to 1 at t/2 and is 0 from 2t/3.
   const Case cases[] = {
       {0, 0, 0},
       {t / 24, 0.5f, (t / 24) / (t / 2)},
       {t / 3, 1, (t / 3) / (t / 2)},
       {t / 2, 1, 1},
       {2 * t / 3, 1, 0},
       {t, 0, 0},
       {1.2f * t, -0.6f, 0},
   };
   for (const Case& c : cases)
   {
      EXPECT_NEAR(WeatherLightning::ribbonAlpha(c.age, t), c.ribbon, 1e-4f) << c.age;
      EXPECT_NEAR(WeatherLightning::glowAlpha(c.age, t), c.glow, 1e-4f) << c.age;
   }
}

TEST_F(WeatherLightningTest, ThunderArrivesOnTimeAtAnyFrameRate)
{
   // The strike lands at the storm's middle; the listener stands 660 units
   // off at the height of the ground below it.
   gListener.set(660, 0, -150);
   struct Case
   {
      const char* name;
      F32 fps;
      U32 frame; // the first at or after 1.99 s
   };
   // Expected frames: at 30 fps frame 60 is 2.0 s, the first at or past 1.99 s; at 250 fps frame
   // 498 is 1.992 s while frame 497 is only 1.988 s.
   const Case cases[] = {{"Thirty", 30, 60}, {"TwoFifty", 250, 498}};
   for (const Case& c : cases)
   {
      WeatherLightning* storm = makeStorm(c.name);
      ASSERT_NE(storm, nullptr);
      // A height scale of 300 sets the strike from z 150 down to z -150 around the storm's origin.
      storm->setObjectScale(Point3F(512, 512, 300));
      storm->processStrike(0.5f, 0.5f);
      ASSERT_EQ(storm->getThunders().size(), 1u) << c.name;
      // A delay of 199 matches the 1.99 s the frame counts are measured against.
      EXPECT_EQ(storm->getThunders()[0].delay, 199) << c.name;
      EXPECT_EQ(storm->getThunders()[0].sound, -1) << c.name << ": no thunder sounds, a silent clap";
      const WeatherLightningStrike& strike = storm->getStrikes()[0];
      EXPECT_EQ(strike.start.z, 150.0f);
      EXPECT_EQ(strike.end.z, -150.0f);
      EXPECT_EQ(strike.strikeTexture, 0u) << "no texture loaded: none bound";
      U32 frame = 0;
      // Capped at 1000 frames so a thunder that never plays fails the check instead of looping
      // forever.
      while (storm->getThundersPlayed() == 0 && frame < 1000)
      {
         storm->advanceTime(1.0f / c.fps);
         frame++;
      }
      EXPECT_EQ(frame, c.frame) << c.name;
      EXPECT_TRUE(storm->getStrikes().empty()) << c.name << ": gone after its death age";
   }
}

TEST_F(WeatherLightningTest, StrikeReachesTheClientGhost)
{
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   WeatherLightning* storm = makeStorm("Overhead");
   ASSERT_NE(storm, nullptr);
   storm->setPosition(Point3F(100, 0, 50));
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 8);
   const S32 index = mServer->getGhostIndex(storm);
   ASSERT_GE(index, 0);
   auto* ghost = dynamic_cast<WeatherLightning*>(mClient->resolveGhost(index));
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(ghost->getTransformPosition(), Point3F(100, 0, 50));
   // The ghost takes the storm's position, and its scale stays at 1.
   EXPECT_EQ(ghost->getScale(), Point3F(1, 1, 1));

   storm->strikeRandomPoint();
   exchangePackets(mServer, mClient, 2);
   ASSERT_EQ(ghost->getStrikes().size(), 1u);
   const WeatherLightningStrike& strike = ghost->getStrikes()[0];
   // The strike on the ghost starts within half a unit of the storm's x of 100.
   EXPECT_NEAR(strike.start.x, 100, 0.5f);
   EXPECT_EQ(strike.start.z, 50.5f);
}
} // namespace
