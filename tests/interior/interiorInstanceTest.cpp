// Placed buildings on the server: loading, the script methods, the inside
// tests, the animated lights' timing, light slots and update groups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "core/crc.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "sim/netConnection.h"

#include "buildingFiles.h"

using namespace buildingFiles;

namespace
{
// Types of the lights the cases use.
enum : U16
{
   // Values written as each light's type by setLights; the cases also write the raw types 1, 6, 7
   // and 8, which this enum leaves unnamed.
   Ramp = 0,
   Loop = 2,
   Flicker = 4,
};
} // namespace

// Fixture that places buildings from script in a fresh Sim, writes their files into a folder, and
// gathers captured error messages so load failures can be compared exactly.
class InteriorInstanceTest : public SimTest
{
protected:
   // Holds the files the cases write; write and writeBytes return the path that is then handed to
   // place.
   BuildingFolder mFolder;

   void SetUp() override
   {
      SimTest::SetUp();
      // The last error is read and cleared through static calls, so it is reset before each case;
      // the load-failure checks compare it in full.
      NetConnection::clearLastError();
      InteriorInstance::consoleInit();
   }

   // Declares a building by script under the given name and looks it up again; the cases expect
   // null from here when the file fails to load.
   InteriorInstance* place(const std::string& file, const char* name = "Building")
   {
      Con::evaluate(
          ("new InteriorInstance(" + std::string(name) + ") { interiorFile = \"" + file + "\"; };").c_str());
      // dynamic_cast gives null both when no object has that name and when the name belongs to
      // another class.
      return dynamic_cast<InteriorInstance*>(Sim::findObject(name));
   }

   std::vector<std::string> errors() const
   {
      std::vector<std::string> out;
      // Keeps only messages captured at level 2, so each list holds just the errors.
      for (const CapturedMessage& m : messages())
         if (m.level == 2) out.push_back(m.text);
      return out;
   }
};

TEST_F(InteriorInstanceTest, LoadsSafeNamesOnlyAndKeepsTheCRC)
{
   const std::vector<U8> bytes = interiorWriter::write(buildingFiles::building());
   InteriorInstance* building = place(mFolder.writeBytes("rooms.dif", bytes));
   ASSERT_NE(building, nullptr);
   // The CRC covers every byte of the written file, starting from InitialCRC.
   EXPECT_EQ(building->getCRC(), calculateCRC(InitialCRC, U32(bytes.size()), bytes.data()));
   EXPECT_EQ(building->getTypeMask(), 0x1u | 0x8u | 0x4000000u | 0x80000000u);
   EXPECT_STREQ(Con::evaluate("return Building.getNumDetailLevels();"), "1");
   // The level accessor stops at the last level.
   EXPECT_NE(building->getDetailLevel(0), nullptr);
   EXPECT_EQ(building->getDetailLevel(1), nullptr);
   // An index of all ones must not wrap round to a valid level.
   EXPECT_EQ(building->getDetailLevel(0xFFFFFFFFu), nullptr);

   // A missing file, a parent-directory path, an absolute path, a drive-letter path and an empty
   // name must each fail with one error naming the path.
   for (const char* bad : {"art/missing.dif", "../x.dif", "/etc/x.dif", "c:/x.dif", ""})
   {
      // Both error stores are cleared for each path, so each check sees only that path's error.
      messages().clear();
      NetConnection::clearLastError();
      EXPECT_EQ(place(bad, "Bad"), nullptr) << bad;
      const std::string expected = std::string("Unable to load interior: ") + bad;
      EXPECT_EQ(errors(), std::vector<std::string>{expected}) << bad;
      EXPECT_EQ(std::string(NetConnection::getLastError()), expected) << bad;
   }
}

TEST_F(InteriorInstanceTest, AlarmSkinAndRelightScripts)
{
   interiorWriter::File noAlarm = buildingFiles::building();
   // This copy has no alarm light maps, so it is expected to stay out of alarm whatever mode is
   // asked for.
   noAlarm.levels[0].level->hasAlarmLightMaps = false;
   InteriorInstance* building = place(mFolder.write("rooms.dif", buildingFiles::building()));
   InteriorInstance* plain = place(mFolder.write("plain.dif", noAlarm), "Plain");
   ASSERT_TRUE(building && plain);

   struct Step
   {
      const char* mode;
      bool alarm;
      bool dirty;
   };
   // Modes match without regard to case: oN turns alarm on and sets AlarmMask, On finds it already
   // on and sets nothing, and yes is no match, so alarm goes off, which is a change and sets the
   // mask.
   for (const Step& s : {Step{"oN", true, true}, Step{"On", true, false}, Step{"yes", false, true}})
   {
      // Cleared before each step so the dirty check sees only that step's change.
      building->clearMaskBits(0xFFFFFFFF);
      Con::executef(building, 2, "setAlarmMode", s.mode);
      EXPECT_EQ(building->inAlarmState(), s.alarm) << s.mode;
      EXPECT_EQ((building->getDirtyMask() & InteriorInstance::AlarmMask) != 0, s.dirty) << s.mode;
      Con::executef(plain, 2, "setAlarmMode", s.mode);
      EXPECT_FALSE(plain->inAlarmState()) << s.mode;
   }

   building->clearMaskBits(0xFFFFFFFF);
   // The skin base is kept in lower case; BASE lowers to the base already held, so nothing is
   // marked, while red is a change and sets SkinBaseMask.
   Con::evaluate("Building.setSkinBase(\"BASE\");");
   EXPECT_STREQ(building->getSkinBase(), "base");
   EXPECT_EQ(building->getDirtyMask() & InteriorInstance::SkinBaseMask, 0u);
   Con::evaluate("Building.setSkinBase(\"red\");");
   EXPECT_STREQ(building->getSkinBase(), "red");
   EXPECT_NE(building->getDirtyMask() & InteriorInstance::SkinBaseMask, 0u);

   // Inspector edits of the placement ask for a relight unless GL lights it.
   Con::evaluate("$relit = 0; function onNeedRelight() { $relit++; }");
   // Position and scale each ask for one relight and skinBase asks for none, so the count reaches
   // 2.
   building->inspectPreApply();
   building->onStaticModified("position");
   building->onStaticModified("scale");
   building->onStaticModified("skinBase");
   EXPECT_STREQ(Con::evaluate("return $relit;"), "2");
   // A building being declared is not lit yet: its placement fields ask for
   // nothing.
   Con::evaluate("new InteriorInstance(Declared) { position = \"1 2 3\"; rotation = \"0 0 1 35\"; scale = \"2 2 2\"; };"
                 "if (isObject(Declared)) Declared.delete();");
   EXPECT_STREQ(Con::evaluate("return $relit;"), "2");
   building->clearMaskBits(0xFFFFFFFF);
   // With useGLLighting set, its edit sets InitMask and a later rotation edit asks for no relight.
   Con::evaluate("Building.useGLLighting = true;");
   building->onStaticModified("useGLLighting");
   EXPECT_NE(building->getDirtyMask() & InteriorInstance::InitMask, 0u);
   building->onStaticModified("rotation");
   EXPECT_STREQ(Con::evaluate("return $relit;"), "2");
   // Applying the inspector's edits sets TransformMask but leaves AudioMask clear.
   building->inspectPostApply();
   EXPECT_NE(building->getDirtyMask() & InteriorInstance::TransformMask, 0u);
   EXPECT_EQ(building->getDirtyMask() & InteriorInstance::AudioMask, 0u);
}

TEST_F(InteriorInstanceTest, InsideScaleFadesTowardsTheDoorway)
{
   InteriorInstance* building = place(mFolder.write("rooms.dif", buildingFiles::building()));
   ASSERT_NE(building, nullptr);
   // The default falloff; console variables outlive the test that set them.
   Con::setVariable("Interior::insideDistanceFalloff", "10");
   struct Case
   {
      const char* name;
      Point3F point;
      F32 scale;
   };
   // Scale rises from 0 at the doorway to 1 at the falloff: 5 of 10 gives 0.5 and 12 is past it;
   // the inner room and the wall give 1, outside gives 0, and every point still returns true.
   const Case cases[] = {
       {"5 from the doorway", Point3F(0, 3, 5), 0.5f},  {"at the doorway", Point3F(0, 0.001f, 1), 0.0f},
       {"beyond the falloff", Point3F(0, 3, 12), 1.0f}, {"inner room", Point3F(0, 7, 1), 1.0f},
       {"in the wall", Point3F(0, 4.5f, 1), 1.0f},      {"outside", Point3F(0, -3, 1), 0.0f},
   };
   for (const Case& c : cases)
   {
      // Starts at -1 so a call that leaves the scale unset fails the check.
      F32 scale = -1.0f;
      EXPECT_TRUE(building->getPointInsideScale(c.point, &scale)) << c.name;
      EXPECT_NEAR(scale, c.scale, 1e-3f) << c.name;
   }
   // A shorter falloff: 5 units away is past it.
   Con::setVariable("Interior::insideDistanceFalloff", "4");
   F32 scale = -1.0f;
   building->getPointInsideScale(Point3F(0, 3, 5), &scale);
   EXPECT_NEAR(scale, 1.0f, 1e-3f);
}

TEST_F(InteriorInstanceTest, LightTimingStaysFiniteAtTheEdges)
{
   interiorWriter::File f = buildingFiles::building();
   // A duration of the full U32 range, given to the flicker light.
   const U32 all = 0xFFFFFFFFu;
   setLights(*f.levels[0].level, {{Ramp, 1000, {frame(0, 0), frame(255, 1000)}, "ramp"},
                                  {Loop, 1000, {frame(0, 0), frame(255, 500)}, "loop"},
                                  {Loop, 0, {frame(10, 0), frame(20, 0)}, "emptyLoop"},
                                  {Ramp, 1000, {frame(0, 100), frame(255, 100)}, "sameTimes"},
                                  {Flicker, all, {frame(10, 0), frame(20, 0), frame(30, 5)}, "flicker"},
                                  {Flicker, 100, {frame(40, 0)}, "oneFrame"},
                                  {6, 100, {frame(0, 0)}, "type6"},
                                  {1, 100, {frame(0, 0)}, "type1"},
                                  {7, 100, {frame(0, 0)}, "type7"}});
   InteriorInstance* building = place(mFolder.write("lights.dif", f));
   ASSERT_NE(building, nullptr);
   InteriorInstance::LightInfo& info = *building->getLightInfo(0);
   auto light = [&](U32 i) { return info.lights[i]; };

   // Ramp: 250 of 1000 ms between red 0 and 255 gives 63.75, read as 64, still on frame 0.
   building->updateLight(0, 0, 250);
   EXPECT_EQ(light(0).red, 64);
   EXPECT_EQ(light(0).curKeyFrame, 0u);
   // 5000 ms holds time at the 1000 ms duration with red 255; a ramp stays at its end, so 10 more
   // ms leaves 255.
   building->updateLight(0, 0, 5000);
   EXPECT_EQ(light(0).curTime, 1000u);
   EXPECT_EQ(light(0).red, 255);
   building->updateLight(0, 0, 10);
   EXPECT_EQ(light(0).red, 255);

   // Loop: 1500 ms wraps to 500, landing on frame 1 with red 255; 250 ms more is halfway back to
   // frame 0, 127.5 read as 128.
   building->updateLight(0, 1, 1500);
   EXPECT_EQ(light(1).curTime, 500u);
   EXPECT_EQ(light(1).curKeyFrame, 1u);
   EXPECT_EQ(light(1).red, 255); // at the frame, then back towards frame 0
   building->updateLight(0, 1, 250);
   EXPECT_EQ(light(1).red, 128);

   // A loop of zero duration keeps time and frame at 0, showing frame 0's red of 10 however long
   // it runs.
   building->updateLight(0, 2, 700);
   EXPECT_EQ(light(2).curTime, 0u);
   EXPECT_EQ(light(2).curKeyFrame, 0u);
   EXPECT_EQ(light(2).red, 10);

   // Both frames are at 100 ms, so 50 ms already shows the second frame's 255.
   building->updateLight(0, 3, 50);
   EXPECT_EQ(light(3).red, 255);

   // Its second frame's time is 0: every update picks a frame anew.
   for (U32 i = 0; i < 5; i++)
   {
      building->updateLight(0, 4, 10);
      EXPECT_EQ(light(4).curTime, 0u);
      EXPECT_LT(light(4).curKeyFrame, 3u);
   }
   // A flicker with a single frame stays on it, showing its red of 40.
   building->updateLight(0, 5, 1000);
   EXPECT_EQ(light(5).curKeyFrame, 0u);
   EXPECT_EQ(light(5).red, 40);

   messages().clear();
   // Only seven of the nine lights are listed: type6 prints as <UNKNOWN>, while type1 and type7
   // are left out.
   Con::evaluate("Building.echoTriggerableLights();");
   std::vector<std::string> lines;
   for (const CapturedMessage& m : messages())
      lines.push_back(m.text);
   const std::vector<std::string> expected = {
       std::string("Interior: ") + building->getInteriorFile(),
       "  7 Triggerable lights:",
       "  - ramp [TriggerableRamp, Duration: 1000, NumStates: 2]",
       "  - loop [TriggerableLoop, Duration: 1000, NumStates: 2]",
       "  - emptyLoop [TriggerableLoop, Duration: 0, NumStates: 2]",
       "  - sameTimes [TriggerableRamp, Duration: 1000, NumStates: 2]",
       "  - flicker [TriggerableFlicker, Duration: 4.29497e+09, NumStates: 3]",
       "  - oneFrame [TriggerableFlicker, Duration: 100, NumStates: 1]",
       "  - type6 [<UNKNOWN>, Duration: 100, NumStates: 1]",
   };
   EXPECT_EQ(lines, expected);
   // The type-name lookup has no name for types 1, 6 or 7.
   for (U32 type : {1u, 6u, 7u})
      EXPECT_STREQ(InteriorInstance::getLightTypeString(type), "<UNKNOWN>") << type;
}

TEST_F(InteriorInstanceTest, LightSlotsAddToTheRegionAndSaturate)
{
   interiorWriter::File f = buildingFiles::building();
   Interior& l = *f.levels[0].level;
   // Eight intensity bytes of 128; the key-frame surfaces below point at offsets 0 and 4.
   l.intensityMapBuffer.clear();
   for (U32 i = 0; i < 8; i++)
      l.intensityMapBuffer.push_back(128);
   // Surface 0 takes two light slots starting at slot 0.
   l.surfaces[0].lightCount = 2;
   l.surfaces[0].lightSlotStart = 0;
   // Light 0 feeds slot 0 of surface 0 with the map at 0; light 1 slot 1.
   l.keyFrameSurfaces.clear();
   l.keyFrameSurfaces.push_back(Interior::KeyFrameSurface{0, 0, 0});
   l.keyFrameSurfaces.push_back(Interior::KeyFrameSurface{0, 4, 1});
   // Both lights give red and blue 200; a gives green 200 and b gives 0, so green shows which
   // slots were added.
   setLights(l, {{Ramp, 1000, {Interior::LightKeyFrame{200, 200, 200, 0, 0, 1}}, "a"},
                 {Ramp, 1000, {Interior::LightKeyFrame{200, 0, 200, 0, 1, 1}}, "b"},
                 {8, 1000, {frame(0, 0)}, "alarmOnly"}});
   InteriorInstance* building = place(mFolder.write("slots.dif", f));
   ASSERT_NE(building, nullptr);
   InteriorInstance::LightInfo& info = *building->getLightInfo(0);
   // Only surface 0 has light slots, so only it is marked for rebuild.
   EXPECT_TRUE(info.surfacesToRebuild.test(0));
   EXPECT_FALSE(info.surfacesToRebuild.test(1));
   ASSERT_NE(info.slots[0].intensityMap, nullptr);

   U8 region[12];
   std::memset(region, 0, sizeof(region));
   // With slot 1's map cleared, only slot 0 can add.
   info.slots[1].intensityMap = nullptr;
   // Colour 200 times map 128 over 256 adds 100 to each channel.
   building->addLightToRegion(0, 0, region);
   EXPECT_EQ(region[0], 100);
   EXPECT_EQ(region[11], 100);

   // Both slots on 100: saturates.
   building->applyLight(0, 1);
   std::memset(region, 100, sizeof(region));
   building->addLightToRegion(0, 0, region);
   // Red is 100 plus 100 from each slot, 300, held at 255; green gains only slot 0's 100 because
   // b's green is 0.
   EXPECT_EQ(region[0], 255);
   EXPECT_EQ(region[1], 200); // green: only slot 0
   EXPECT_EQ(region[2], 255);

   // Alarm mode takes only the alarm lights' slots.
   Con::evaluate("Building.setAlarmMode(On);");
   std::memset(region, 100, sizeof(region));
   building->addLightToRegion(0, 0, region);
   // In alarm mode neither slot is added, so the region keeps its 100.
   EXPECT_EQ(region[0], 100);
}

TEST_F(InteriorInstanceTest, NineLightsShareEightUpdateBits)
{
   interiorWriter::File f = buildingFiles::building();
   std::vector<LightDesc> lights;
   static const char* const names[] = {"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"};
   for (const char* name : names)
      lights.push_back(LightDesc{Ramp, 100, {frame(0, 0)}, name});
   setLights(*f.levels[0].level, lights);
   InteriorInstance* building = place(mFolder.write("nine.dif", f));
   ASSERT_NE(building, nullptr);
   const LightUpdateGrouper& grouper = *building->getLightGrouper();
   // Eight bits, 3 to 10, serve nine lights: light 7 takes bit 10 and light 8 wraps back to light
   // 0's bit 3; index 9, past the last light, has no bit.
   EXPECT_EQ(grouper.getKeyMask(0), 1u << 3);
   EXPECT_EQ(grouper.getKeyMask(8), 1u << 3);
   EXPECT_EQ(grouper.getKeyMask(7), 1u << 10);
   EXPECT_EQ(grouper.getKeyMask(9), 0u);
   Vector<U32> keys;
   // Bit 3 lists lights 0 and 8, in that order.
   grouper.getKeysOfBit(3, keys);
   ASSERT_EQ(keys.size(), 2u);
   EXPECT_EQ(keys[1], 8u);

   building->clearMaskBits(0xFFFFFFFF);
   // Names match without regard to case, so L8 finds l8 and sets its group's bit.
   Con::evaluate("Building.activateLight(\"L8\");");
   EXPECT_EQ(building->getDirtyMask(), 1u << 3);
   EXPECT_EQ(building->getLightInfo(0)->lights[8].active, 1);
   building->clearMaskBits(0xFFFFFFFF);
   // Activating a light that is already active, or a name no light has, marks nothing.
   Con::evaluate("Building.activateLight(\"l8\"); Building.activateLight(\"nothing\");");
   EXPECT_EQ(building->getDirtyMask(), 0u);
   // Deactivating is a change, so bit 3 is set again.
   Con::evaluate("Building.deactivateLight(\"l8\");");
   EXPECT_EQ(building->getDirtyMask(), 1u << 3);
   EXPECT_EQ(building->getLightInfo(0)->lights[8].active, 0);
}
