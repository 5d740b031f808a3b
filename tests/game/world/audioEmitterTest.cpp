// Placed sound emitters: the server's checks, the update's bit layout, the
// client's clamps, counted and gapped loops on OpenAL Soft's null output.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../../audio/audioTestUtil.h"
#include "audio/audio.h"
#include "core/bitStream.h"
#include "game/world/ambientAudioManager.h"
#include "game/world/audioEmitter.h"
#include "math/mMatrix.h"

class AudioEmitterTest : public AudioTest_Fixture
{
protected:
   void SetUp() override
   {
      AudioTest_Fixture::SetUp();
      // The global ambient manager is reset around each test, so nothing from earlier tests
      // remains.
      gAmbientAudioManager.reset();
   }

   void TearDown() override
   {
      gAmbientAudioManager.reset();
      AudioTest_Fixture::TearDown();
   }

   AudioEmitter* place(const std::string& fields, const char* name = "E")
   {
      // Fields are written as script assignments inside the object block, so every value passes
      // through the emitter's own field handling.
      Con::evaluate(("new AudioEmitter(" + std::string(name) + ") { " + fields + " };").c_str());
      return dynamic_cast<AudioEmitter*>(Sim::findObject(name));
   }

   // The client copy the initial update makes, as the ghosting layer does.
   AudioEmitter* ghostOf(AudioEmitter* server)
   {
      // 1500 bytes hold a full update of one emitter.
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      // With all mask bits set and no connection, this packs the full state, as in a ghost's first
      // update.
      server->packUpdate(nullptr, 0xFFFFFFFF, &out);
      BitStream in(buffer, sizeof(buffer));
      AudioEmitter* ghost = new AudioEmitter;
      // Marked as a ghost before unpacking, so registering it takes the client path that creates
      // the sound.
      ghost->setNetFlags(NetObject::GhostFlag);
      ghost->unpackUpdate(nullptr, &in);
      EXPECT_TRUE(ghost->registerObject());
      return ghost;
   }

   void addTone(const char* name, double seconds)
   {
      addFile(name, AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, seconds, 440)));
   }

   // Bytes and bit count of a finished stream.
   static std::vector<U8> bytesOf(const U8* buffer, const BitStream& stream)
   {
      // Returns only the bytes written so far; the bit counts are compared separately with
      // getCurPos.
      return std::vector<U8>(buffer, buffer + stream.getPosition());
   }
};

TEST_F(AudioEmitterTest, ServerBringsFieldsIntoRange)
{
   // Every value is out of range or out of order. The server swaps the gaps, caps the inside cone
   // at 360 and keeps the outside cone no smaller than it. It also caps volume at 1, moves
   // maxDistance just past ReferenceDistance and turns a negative loop count into −1.
   AudioEmitter* e = place("minLoopGap = 500; maxLoopGap = 100; coneInsideAngle = 400; volume = 1.5;"
                           "ReferenceDistance = 5; maxDistance = 5; loopCount = -7;");
   ASSERT_TRUE(e);
   const Audio::Description& d = e->getDescription();
   EXPECT_EQ(d.mMinLoopGap, 100);
   EXPECT_EQ(d.mMaxLoopGap, 500);
   EXPECT_EQ(d.mConeInsideAngle, 360);
   EXPECT_EQ(d.mConeOutsideAngle, 360);
   EXPECT_FLOAT_EQ(d.mVolume, 1.0f);
   EXPECT_FLOAT_EQ(d.mMaxDistance, 5.01f);
   EXPECT_EQ(d.mLoopCount, -1);

   // An outside cone smaller than the inside one is raised to match it, and negative gaps become
   // 0.
   AudioEmitter* f = place("coneInsideAngle = 120; coneOutsideAngle = 90; minLoopGap = -5; maxLoopGap = -9;", "F");
   ASSERT_TRUE(f);
   EXPECT_EQ(f->getDescription().mConeOutsideAngle, 120);
   EXPECT_EQ(f->getDescription().mMinLoopGap, 0);
   EXPECT_EQ(f->getDescription().mMaxLoopGap, 0);

   // A zero cone vector has no direction: it points up.
   AudioEmitter* g = place("coneVector = \"0 0 0\";", "G");
   ASSERT_TRUE(g);
   EXPECT_EQ(g->getDescription().mConeVector, Point3F(0, 0, 1));

   // Turning the emitter turns its cone to the new y axis.
   MatrixF turn(true);
   turn.set(Point3F(0.3f, 0.0f, 1.2f));
   e->setWorldTransform(turn);
   Point3F y;
   turn.getColumn(1, &y);
   EXPECT_NEAR((e->getDescription().mConeVector - y).len(), 0.0f, 1e-6f);
}

TEST_F(AudioEmitterTest, UpdatesCarryOnlyWhatDiffers)
{
   AudioEmitter* e = place("");
   ASSERT_TRUE(e);

   // Initial update of a default emitter: the initial and transform flags,
   // the transform, a cleared flag per field and the feedback byte.
   U8 got[256] = {}, want[256] = {};
   BitStream out(got, sizeof(got));
   // A default emitter sends every field flag cleared. So this update holds only the flags, the
   // transform and the closing byte.
   e->packUpdate(nullptr, AudioEmitter::InitialUpdateMask, &out);
   BitStream expect(want, sizeof(want));
   expect.writeFlag(true);
   expect.writeFlag(true);
   expect.writeTransform(e->getTransform());
   // One flag for each of the 18 fields the update can carry.
   for (int i = 0; i < 18; i++)
      expect.writeFlag(false);
   expect.write(U8(1));
   // Bit counts are compared first, because equal bytes could hide a difference in how many bits
   // the last byte holds.
   EXPECT_EQ(out.getCurPos(), expect.getCurPos());
   EXPECT_EQ(bytesOf(got, out), bytesOf(want, expect));

   // An inspector change of the volume alone, once the cone follows the
   // rotation: the transform and the volume.
   e->setWorldTransform(MatrixF(e->getTransform()));
   // The inspector pair takes a snapshot before the change and marks only the fields that differ
   // after it.
   e->inspectPreApply();
   Con::evaluate("E.volume = 0.5;");
   e->inspectPostApply();
   U8 got2[256] = {}, want2[256] = {};
   BitStream out2(got2, sizeof(got2));
   // There is no initial flag this time, so only the marked fields follow the transform.
   e->packUpdate(nullptr, AudioEmitter::TransformUpdateMask | AudioEmitter::DirtyUpdateMask, &out2);
   BitStream expect2(want2, sizeof(want2));
   expect2.writeFlag(false);
   expect2.writeFlag(true);
   expect2.writeTransform(e->getTransform());
   // Volume is the fifth field: four cleared flags, then its set flag and value, then the
   // remaining 13 cleared.
   for (int i = 0; i < 4; i++)
      expect2.writeFlag(false);
   expect2.writeFlag(true);
   expect2.write(0.5f);
   for (int i = 0; i < 13; i++)
      expect2.writeFlag(false);
   expect2.write(U8(1));
   EXPECT_EQ(out2.getCurPos(), expect2.getCurPos());
   EXPECT_EQ(bytesOf(got2, out2), bytesOf(want2, expect2));
}

TEST_F(AudioEmitterTest, ClientClampsReceivedTypeAndGaps)
{
   AudioEmitter* ghost = ghostOf(place(""));
   U8 buffer[256] = {};
   // Written by hand, to send values the server itself would not send.
   BitStream out(buffer, sizeof(buffer));
   out.writeFlag(false); // not initial
   out.writeFlag(false); // no transform
   for (int i = 0; i < 14; i++)
      out.writeFlag(false);
   // The last four field flags: the first three carry odd values and the fourth is cleared.
   out.writeFlag(true);
   out.write(S32(-5));
   out.writeFlag(true);
   out.write(S32(-5));
   out.writeFlag(true);
   out.write(S32(40));
   out.writeFlag(false);
   // A feedback byte of 0 closes the update.
   out.write(U8(0));
   BitStream in(buffer, sizeof(buffer));
   ghost->unpackUpdate(nullptr, &in);
   // All three values come back as 0.
   EXPECT_EQ(ghost->getDescription().mType, 0);
   EXPECT_EQ(ghost->getDescription().mMinLoopGap, 0);
   EXPECT_EQ(ghost->getDescription().mMaxLoopGap, 0);
   ghost->deleteObject();
}

TEST_F(AudioEmitterTest, CountedLoopsPlayWithGapsBetween)
{
   ASSERT_TRUE(startNull());
   addTone("tone.wav", 1.0);
   // A loopCount of 3 means three repeats after the first play, four plays in all. Equal gaps of
   // 200 ms make the delay fixed.
   AudioEmitter* ghost = ghostOf(place("fileName = \"tone.wav\"; loopCount = 3; minLoopGap = 200; maxLoopGap = 200;"));
   const U32 start = Sim::getCurrentTime();
   AudioHandle handle = ghost->getHandle();
   ASSERT_NE(handle, NULL_AUDIOHANDLE);
   EXPECT_TRUE(alxIsPlaying(handle));

   // Each play ends (stopped here instead of waiting) and the next starts
   // length + 2 x the smaller gap later.
   int plays = 1;
   // There are four passes but only three new plays, because the first play started at
   // registration.
   for (U32 i = 1; i <= 4; i++)
   {
      alxStop(ghost->getHandle());
      // A 1.0 s tone plus 2 × 200 ms gives 1400 ms per cycle. One millisecond earlier, the handle
      // must still be the old one.
      Sim::advanceToTime(start + 1400 * i - 1);
      EXPECT_EQ(ghost->getHandle(), handle) << i;
      Sim::advanceToTime(start + 1400 * i);
      if (ghost->getHandle() != handle)
      {
         plays++;
         handle = ghost->getHandle();
         EXPECT_TRUE(alxIsPlaying(handle));
      }
   }
   EXPECT_EQ(plays, 4);
   // Afterwards no repeat is left and no loop event is pending.
   EXPECT_EQ(ghost->getLoopsLeft(), 0);
   EXPECT_EQ(ghost->getLoopEventId(), 0u);
   ghost->deleteObject();

   // Without a count or gap the audio layer loops the sound itself.
   AudioEmitter* endless = ghostOf(place("fileName = \"tone.wav\";", "Endless"));
   EXPECT_NE(endless->getHandle() & Audio::HandleLooping, 0u);
   EXPECT_EQ(endless->getLoopEventId(), 0u);
   endless->deleteObject();
}

TEST_F(AudioEmitterTest, ProfilesReachTheClientById)
{
   ASSERT_TRUE(startNull());
   addTone("tone.wav", 0.5);
   Con::evaluate("datablock AudioDescription(Quiet) { volume = 0.25; isLooping = true; };"
                 "datablock AudioProfile(Tone) { description = Quiet; filename = \"tone.wav\"; };");
   // With useProfileDescription set, the Quiet description sets the gain to 0.25.
   AudioEmitter* ghost = ghostOf(place("profile = Tone; useProfileDescription = true;"));
   ASSERT_NE(ghost->getHandle(), NULL_AUDIOHANDLE);
   EXPECT_TRUE(alxIsPlaying(ghost->getHandle()));
   ALfloat gain = 0;
   alxGetSourcef(ghost->getHandle(), AL_GAIN_LINEAR, &gain);
   EXPECT_NEAR(gain, 0.25f, 1e-3f);
   ghost->deleteObject();

   // Without the profile's description the profile only names the file.
   AudioEmitter* own = ghostOf(place("profile = Tone; volume = 0.5;", "Own"));
   ASSERT_NE(own->getHandle(), NULL_AUDIOHANDLE);
   alxGetSourcef(own->getHandle(), AL_GAIN_LINEAR, &gain);
   // The emitter's own volume of 0.5 applies here, not Quiet's 0.25.
   EXPECT_NEAR(gain, 0.5f, 1e-3f);
   own->deleteObject();
}

TEST_F(AudioEmitterTest, FailuresLeaveASilentEmitter)
{
   ASSERT_TRUE(startNull());
   struct Case
   {
      const char* name;
      const char* fields;
      const char* error;
   } cases[] = {
      {"NoFile", "fileName = \"missing.wav\";", "AudioEmitter::update: failed to create source!"},
      {"NoName", "description = Desc;", "AudioEmitter::update: invalid audio filename!"},
   };
   // Desc names no file, so the NoName emitter has a description but nothing to play.
   Con::evaluate("datablock AudioDescription(Desc) { is3D = true; };");
   for (const Case& c : cases)
   {
      messages().clear();
      AudioEmitter* ghost = ghostOf(place(c.fields, c.name));
      EXPECT_TRUE(printed(c.error)) << c.name;
      EXPECT_TRUE(printed("AudioEmitter::onAdd: client failed initial update!")) << c.name;
      // A failed initial update does not stop the ghost from being added; it stays registered with
      // no handle.
      EXPECT_TRUE(ghost->isProperlyAdded()) << c.name;
      EXPECT_EQ(ghost->getHandle(), NULL_AUDIOHANDLE) << c.name;
      ghost->deleteObject();
   }
}

TEST_F(AudioEmitterTest, HugeGapsAndBadDistancesStayInRange)
{
   const S32 top = std::numeric_limits<S32>::max();
   // Delays saturate instead of wrapping: huge gaps give S32's maximum. With equal 200 ms gaps and
   // a 1000 ms sound, the delay is 1000 + 2 × 200 = 1400.
   EXPECT_EQ(AudioEmitter::loopDelay(1000, 0xFFFFFFFFu, top, top), U32(top));
   EXPECT_EQ(AudioEmitter::loopDelay(1000, 0xFFFFFFFFu, 0, top), U32(top));
   EXPECT_EQ(AudioEmitter::loopDelay(1000, 7, 200, 200), 1400u);
   EXPECT_EQ(AudioEmitter::loopDelay(1000, 7, 0, 10), 1007u);

   ASSERT_TRUE(startNull());
   addTone("tone.wav", 0.1);
   // Gaps at S32's maximum still schedule a loop event instead of dropping it.
   AudioEmitter* ghost = ghostOf(place("fileName = \"tone.wav\"; minLoopGap = 2147483647; maxLoopGap = 2147483647;"));
   EXPECT_NE(ghost->getLoopEventId(), 0u);
   ghost->deleteObject();

   struct Case
   {
      F32 maxDistance;
      U32 steps;
   } cases[] = {{0.0f, 0},
                {-3.0f, 0},
                {std::numeric_limits<F32>::quiet_NaN(), 0},
                {std::numeric_limits<F32>::infinity(), 0},
                {100.0f, 11}};
   // Only a finite, positive distance yields steps; zero, negative, NaN and infinite distances all
   // give 0.
   for (const Case& c : cases)
      EXPECT_EQ(AudioEmitter::cloudSteps(c.maxDistance), c.steps) << c.maxDistance;
}
