// Particle and emitter data blocks: the add-time checks and corrections,
// and the network form with its quantisation and its bounded counts.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/fx/particle.h"
#include "sim/netConnection.h"

namespace
{
class ParticleDataTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      // Unpack failures set the connection's last error, so it is cleared before each test.
      NetConnection::clearLastError();
   }

   // Null when the name is unknown or names an object of another type.
   template <class T> T* find(const char* name) { return dynamic_cast<T*>(Sim::findObject(name)); }

   // A block packed and read back into a fresh copy.
   template <class T> void roundTrip(T& block, T& copy)
   {
      // Both streams share one zeroed 2048-byte buffer; the block's packed form must fit in it.
      // The reader starts again at bit 0.
      U8 buffer[2048] = {};
      BitStream out(buffer, sizeof(buffer));
      block.packData(&out);
      BitStream in(buffer, sizeof(buffer));
      copy.unpackData(&in);
   }
};

TEST_F(ParticleDataTest, AddTimeChecksCorrectOrRefuse)
{
   // times[2] (0.4) below times[1] (0.5) is reported and raised to 0.5, while times[3] is left at
   // 1.
   Con::evaluate("datablock ParticleData(KeyTimesBlock) { times[0] = 0; times[1] = 0.5; times[2] = 0.4;"
                 "   times[3] = 1; };");
   ParticleData* keys = find<ParticleData>("KeyTimesBlock");
   ASSERT_NE(keys, nullptr);
   EXPECT_TRUE(printed("ParticleData(KeyTimesBlock) times[2] < times[1]"));
   EXPECT_FLOAT_EQ(keys->times[2], 0.5f);
   EXPECT_FLOAT_EQ(keys->times[3], 1.0f);

   struct Case
   {
      const char* name;
      F32 spinMin, spinMax;
      S32 lifetime, variance;
      bool accepted;
      F32 spinMinAfter;
      const char* warning;
   };
   // The first two cases are refused. The expected spinRandomMin afterwards is 0 for min above max
   // and -360 for a min far out of range. A variance equal to the lifetime is accepted with a
   // warning.
   const Case cases[] = {
       {"SpinMinAboveMax", 10, 5, 1000, 0, false, 0,
        "ParticleData(SpinMinAboveMax) spinRandomMin greater than spinRandomMax"},
       {"SpinMinOutOfRange", -20000, 5, 1000, 0, false, -360,
        "ParticleData(SpinMinOutOfRange) spinRandomMin invalid"},
       {"VarianceAsLong", 0, 0, 500, 500, true, 0,
        "ParticleData(VarianceAsLong) lifetimeVariance >= lifetime"},
       {"Plain", 0, 0, 500, 20, true, 0, nullptr},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      messages().clear();
      ParticleData* block = new ParticleData;
      block->assignName(c.name);
      block->spinRandomMin = c.spinMin;
      block->spinRandomMax = c.spinMax;
      block->lifetimeMS = c.lifetime;
      block->lifetimeVarianceMS = c.variance;
      const bool added = block->registerObject();
      EXPECT_EQ(added, c.accepted);
      EXPECT_FLOAT_EQ(block->spinRandomMin, c.spinMinAfter);
      // A variance equal to the lifetime is expected to be cut to lifetime − 1 (500 → 499); any
      // other variance is kept.
      EXPECT_EQ(block->lifetimeVarianceMS, c.variance == c.lifetime ? c.lifetime - 1 : c.variance);
      if (c.warning)
      {
         EXPECT_TRUE(printed(c.warning));
      }
      if (!c.warning)
      {
         EXPECT_TRUE(messages().empty());
      }
      // Registered blocks go through deleteObject; refused ones were never registered, so a plain
      // delete is used.
      if (added)
         block->deleteObject();
      else
         delete block;
   }
}

TEST_F(ParticleDataTest, EmitterBlocksKeepEqualVarianceAndSkipUnknownParticles)
{
   // The unknown name is reported and skipped while SmokeBit is kept. An emitter's variance equal
   // to its lifetime (400) is kept without a warning, unlike a particle block's.
   Con::evaluate("datablock ParticleData(SmokeBit) { lifetimeMS = 500; };"
                 "datablock ParticleEmitterData(SmokeEmitter) { particles = \"NoSuchBit SmokeBit\";"
                 "   lifetimeMS = 400; lifetimeVarianceMS = 400; };");
   ParticleEmitterData* emitter = find<ParticleEmitterData>("SmokeEmitter");
   ASSERT_NE(emitter, nullptr);
   EXPECT_TRUE(printed("ParticleEmitterData(SmokeEmitter) unable to find particle datablock: NoSuchBit"));
   EXPECT_FALSE(printed("ParticleEmitterData(SmokeEmitter) lifetimeVarianceMS >= lifetimeMS"));
   EXPECT_EQ(emitter->lifetimeVarianceMS, 400);
   ASSERT_EQ(emitter->particleDataBlocks.size(), 1u);
   EXPECT_EQ(emitter->particleDataBlocks[0], find<ParticleData>("SmokeBit"));
   // The ids line up index for index with particleDataBlocks.
   EXPECT_EQ(emitter->dataBlockIds[0], find<ParticleData>("SmokeBit")->getId());

   struct Case
   {
      const char* declaration;
      const char* message;
   };
   // Three ways to be refused: no particles field, a value of only spaces and tabs, and only
   // unknown names. None of them is registered afterwards.
   const Case refused[] = {
       {"datablock ParticleEmitterData(NoParticles) { thetaMin = 0; };",
        "ParticleEmitterData(NoParticles) no particleString, invalid datablock"},
       {"datablock ParticleEmitterData(BlankParticles) { particles = \" \t \"; };",
        "ParticleEmitterData(BlankParticles) invalid particles string.  No datablocks found"},
       {"datablock ParticleEmitterData(UnknownParticles) { particles = \"a b\"; };",
        "ParticleEmitterData(UnknownParticles) unable to find any particle datablocks"},
   };
   for (const Case& c : refused)
   {
      SCOPED_TRACE(c.declaration);
      Con::evaluate(c.declaration);
      EXPECT_TRUE(printed(c.message));
   }
   EXPECT_EQ(Sim::findObject("NoParticles"), nullptr);
   EXPECT_EQ(Sim::findObject("BlankParticles"), nullptr);
   EXPECT_EQ(Sim::findObject("UnknownParticles"), nullptr);

   // reload runs the add-time checks again, so thetaMax 200 is reported and clamped to 180.
   Con::evaluate("SmokeEmitter.thetaMax = 200; SmokeEmitter.reload();");
   EXPECT_TRUE(printed("ParticleEmitterData(SmokeEmitter) thetaMax > 180.0"));
   EXPECT_FLOAT_EQ(emitter->thetaMax, 180.0f);
}

TEST_F(ParticleDataTest, ParticleBlockTravelsQuantised)
{
   // The lifetime of 1000 comes back as 992 (31 × 32). The sizes travel within 0.01, and the
   // texture names after the last one set arrive null.
   ParticleData block;
   block.lifetimeMS = 1000;
   block.windCoefficient = 0.25f;
   block.spinRandomMin = -90;
   block.spinRandomMax = 45;
   block.sizes[1] = 3;
   block.animTexName[0] = "fx/smoke";
   block.animTexName[1] = "fx/smoke2";

   struct Case
   {
      const char* name;
      F32 times[4];
      S32 keysSent;
   };
   // Key times past the last one that is at most 1 are not sent. The two-key case sends 0 and 1,
   // and the copy keeps its default of 2 for the rest. Sent times come back within 1/255, capped
   // at 1.
   const Case cases[] = {
       {"two keys", {0, 1, 2, 2}, 2},
       {"four keys", {0, 0.3f, 0.6f, 0.9f}, 4},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      for (S32 i = 0; i < 4; i++)
         block.times[i] = c.times[i];
      // A fresh copy each case, so unsent keys show the defaults and not the previous case's
      // values.
      ParticleData copy;
      roundTrip(block, copy);
      EXPECT_EQ(copy.lifetimeMS, 992);
      EXPECT_FLOAT_EQ(copy.windCoefficient, 0.25f);
      EXPECT_FLOAT_EQ(copy.spinRandomMin, -90.0f);
      EXPECT_FLOAT_EQ(copy.spinRandomMax, 45.0f);
      EXPECT_NEAR(copy.sizes[1], 3.0f, 0.01f);
      EXPECT_STREQ(copy.animTexName[1], "fx/smoke2");
      EXPECT_EQ(copy.animTexName[2], nullptr);
      for (S32 i = 0; i < 4; i++)
         if (i < c.keysSent)
            EXPECT_NEAR(copy.times[i], std::min(c.times[i], 1.0f), 1.0f / 255) << i;
         else
            EXPECT_FLOAT_EQ(copy.times[i], 2.0f) << i; // the defaults stay
   }
}

TEST_F(ParticleDataTest, EmitterBlockTravelsWithItsParticleIds)
{
   // phiReferenceVel and orientOnVelocity are not set here; the copy is expected to read 0 and
   // true for them. The lifetime of 1000 again arrives as 992.
   ParticleEmitterData block;
   block.ejectionPeriodMS = 50;
   block.ejectionVelocity = 2.5f;
   block.ejectionOffset = 0.75f;
   block.phiVariance = 90;
   block.lifetimeMS = 1000;
   block.orientParticles = true;
   block.dataBlockIds.push_back(7);
   block.dataBlockIds.push_back(9);
   ParticleEmitterData copy;
   roundTrip(block, copy);
   EXPECT_EQ(copy.ejectionPeriodMS, 50);
   EXPECT_FLOAT_EQ(copy.ejectionVelocity, 2.5f);
   EXPECT_FLOAT_EQ(copy.ejectionOffset, 0.75f);
   EXPECT_FLOAT_EQ(copy.phiVariance, 90.0f);
   EXPECT_FLOAT_EQ(copy.phiReferenceVel, 0.0f);
   EXPECT_EQ(copy.lifetimeMS, 992);
   EXPECT_TRUE(copy.orientParticles);
   EXPECT_TRUE(copy.orientOnVelocity);
   ASSERT_EQ(copy.dataBlockIds.size(), 2u);
   EXPECT_EQ(copy.dataBlockIds[1], 9u);
   // An empty last error means the unpack accepted the packet.
   EXPECT_STREQ(NetConnection::getLastError(), "");
}

// The fields of a particle block up to its texture names, written by hand.
void writeParticlePrefix(BitStream& out)
{
   // The widths and order here must match what ParticleData::unpackData reads. The prefix stops
   // just before the texture-name count, which each case writes next in 6 bits.
   out.writeUnitFloat(0, 10);
   out.writeFlag(false);
   out.writeSignedUnitFloat(0, 12);
   out.writeUnitFloat(0, 9);
   out.writeFlag(false);
   out.writeInt(31, 10);
   out.writeInt(0, 10);
   out.writeFlag(false);
   out.writeFlag(false);
   out.writeFlag(false);
   out.writeInt(0, 2); // one key
   for (S32 i = 0; i < 4; i++)
      out.writeUnitFloat(1, 7);
   out.writeUnitFloat(0.02f, 14);
   out.writeUnitFloat(0, 8);
}

TEST_F(ParticleDataTest, CraftedCountsAndNamesMarkThePacketInvalid)
{
   {
      SCOPED_TRACE("63 texture names");
      U8 buffer[4096] = {};
      BitStream out(buffer, sizeof(buffer));
      writeParticlePrefix(out);
      // 63 is the largest count 6 bits can hold. It is expected to be refused, and no name is
      // kept.
      out.writeInt(63, 6);
      for (S32 i = 0; i < 63; i++)
         out.writeString("fx/frame");
      ParticleData copy;
      BitStream in(buffer, sizeof(buffer));
      copy.unpackData(&in);
      EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
      EXPECT_EQ(copy.animTexName[0], nullptr);
   }
   // Cleared between cases so each checks its own error.
   NetConnection::clearLastError();
   {
      SCOPED_TRACE("a name out of the resource tree");
      U8 buffer[512] = {};
      BitStream out(buffer, sizeof(buffer));
      writeParticlePrefix(out);
      out.writeInt(1, 6);
      // A relative path climbing out of the tree is expected to be refused.
      out.writeString("../../outside/image");
      ParticleData copy;
      BitStream in(buffer, sizeof(buffer));
      copy.unpackData(&in);
      EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
   }
   NetConnection::clearLastError();
   {
      SCOPED_TRACE("an id count beyond the packet");
      ParticleEmitterData block;
      U8 buffer[512] = {};
      BitStream out(buffer, sizeof(buffer));
      block.packData(&out);
      // The packed length in bits. The last 32 bits are overwritten with a huge id count.
      const S32 end = out.getCurPos();
      out.setCurPos(U32(end - 32)); // the count closes an empty id list
      out.write(U32(0x7FFFFFFF));
      ParticleEmitterData copy;
      // The read stream ends at the packed length rounded up to whole bytes, e.g. 100 bits → 13
      // bytes. The count then asks for far more ids than remain, and the copy must keep an empty
      // list.
      BitStream in(buffer, (end + 7) / 8);
      copy.unpackData(&in);
      EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
      EXPECT_TRUE(copy.dataBlockIds.empty());
   }
}
} // namespace
