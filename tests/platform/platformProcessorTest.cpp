/*
 * Drives Processor::identify, snapClock, init and measureClock with fake hardware. fakeCpuId
 * answers identification queries from whichever CpuIdTable gTable points at, fakeTick and
 * fakeCounter stand in for the millisecond tick and the cycle counter, and collect gathers the
 * startup report lines. Every fake reads globals, so each test sets gTable, gHz and gTick before a
 * call and puts gTable back to null afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platformProcessor.h"

namespace
{
   // A synthetic identification table: vendor, leaf-1 EAX and EDX, and the
   // extended EDX (0 leaves the extended leaves out).
   struct CpuIdTable
   {
      const char* vendor;
      U32 signature;
      U32 features;
      U32 extendedFeatures;
   };
   // While null, fakeCpuId reports that no identification query can be made.
   const CpuIdTable* gTable = nullptr;

   bool fakeCpuId(U32 leaf, U32 out[4])
   {
      // Returning false tells identify the query failed; the last check in
      // IdentifiesFromCpuIdTable relies on this.
      if (!gTable)
         return false;
      // Leaves not handled below come back as all zeros.
      out[0] = out[1] = out[2] = out[3] = 0;
      if (leaf == 0)
      {
         // The vendor is zero-padded to twelve bytes and split into four-byte words stored in
         // slots 1, 3 and 2, the register order the identification standard uses for the vendor
         // string.
         char vendor[12] = {0};
         std::memcpy(vendor, gTable->vendor, std::strlen(gTable->vendor));
         std::memcpy(&out[1], vendor + 0, 4);
         std::memcpy(&out[3], vendor + 4, 4);
         std::memcpy(&out[2], vendor + 8, 4);
         // Reports 1 as the highest standard leaf, so leaf 1 is the only other standard leaf the
         // table answers.
         out[0] = 1;
      }
      else if (leaf == 1)
      {
         out[0] = gTable->signature;
         out[3] = gTable->features;
      }
      else if (leaf == 0x80000000u)
         out[0] = gTable->extendedFeatures ? 0x80000001u : 0x80000000u;
      else if (leaf == 0x80000001u)
         out[3] = gTable->extendedFeatures;
      return true;
   }

   // The counter runs at `gHz` while every tick read advances 1 ms.
   U32 gTick = 0;
   U64 gHz = 0;
   // Each read advances the fake clock by one millisecond, so a loop that polls the tick moves
   // time forward by itself.
   U32 fakeTick()
   {
      return ++gTick;
   }
   U64 fakeCounter()
   {
      // The counter value at the current tick: with gHz 2000000000 and gTick 5 this is 10000000
      // counts.
      return U64(gTick) * gHz / 1000;
   }

   std::vector<std::string> gLines;
   void collect(const char* line)
   {
      gLines.push_back(line);
   }
}

TEST(Processor, IdentifiesFromCpuIdTable)
{
   // Bits of the leaf-1 EDX word, except amd3d, which belongs to the extended EDX word.
   const U32 fpu = BIT(0), tsc = BIT(4), mmx = BIT(23), sse = BIT(25), amd3d = BIT(31);
   struct Case
   {
      CpuIdTable table;
      S32 type;
      const char* name;
      U32 properties;
   };
   // Each row pairs a vendor and signature with the type, name and property mask identify must
   // produce; the lowercase Intel row shows vendor matching ignores case, and unmatched signatures
   // fall back to a vendor's unknown name.
   const Case cases[] = {
      {{"GenuineIntel", 0x480, fpu, 0}, 2, "Intel 486 class", 0x03},
      {{"GenuineIntel", 0x520, fpu | tsc, 0}, 3, "Intel Pentium", 0x23},
      {{"GenuineIntel", 0x540, fpu | tsc | mmx, 0}, 4, "Intel Pentium MMX", 0x27},
      {{"GenuineIntel", 0x570, fpu, 0}, 3, "Intel (unknown, Pentium family)", 0x03},
      {{"GenuineIntel", 0x610, fpu, 0}, 5, "Intel Pentium Pro", 0x03},
      {{"GenuineIntel", 0x650, fpu, 0}, 6, "Intel Pentium II", 0x03},
      {{"GenuineIntel", 0x660, fpu, 0}, 7, "Intel Pentium Celeron", 0x03},
      {{"GenuineIntel", 0x6B0, fpu | mmx | sse, 0}, 8, "Intel Pentium III", 0x17},
      {{"GenuineIntel", 0x6F0, fpu, 0}, 5, "Intel (unknown, Pentium Pro/II/III family)", 0x03},
      {{"GenuineIntel", 0xF20, fpu | tsc | mmx | sse, 0}, 9, "Intel Pentium 4", 0x37},
      {{"GenuineIntel", 0x300, 0, 0}, 1, "Intel (unknown)", 0x01},
      // Intel does not get 3DNow! even when the bit is set.
      {{"genuineintel", 0xF20, fpu, amd3d}, 9, "Intel Pentium 4", 0x03},
      {{"AuthenticAMD", 0x520, fpu, 0}, 12, "AMD K5", 0x03},
      {{"AuthenticAMD", 0x560, fpu | mmx, 0}, 10, "AMD K6", 0x07},
      {{"AuthenticAMD", 0x580, fpu | mmx, amd3d}, 11, "AMD K6-2", 0x0F},
      {{"AuthenticAMD", 0x590, fpu, 0}, 12, "AMD K6-3", 0x03},
      {{"AuthenticAMD", 0x640, fpu | sse, amd3d}, 13, "AMD Athlon", 0x1B},
      {{"AuthenticAMD", 0xF00, fpu, 0}, 14, "AMD (unknown)", 0x03},
      {{"CyrixInstead", 0x440, fpu, 0}, 16, "Cyrix Media GX", 0x03},
      {{"CyrixInstead", 0x520, fpu, 0}, 15, "Cyrix 6x86", 0x03},
      {{"CyrixInstead", 0x540, fpu, 0}, 18, "Cyrix GXm", 0x03},
      {{"CyrixInstead", 0x600, fpu | mmx | sse, 0}, 17, "Cyrix 6x86mx/MII", 0x07},
      {{"CyrixInstead", 0x610, fpu, 0}, 19, "Cyrix (unknown)", 0x03},
      {{"SomeOtherCPU", 0x600, fpu | sse, 0}, 0, "Unknown x86 Compatible", 0x03},
   };
   for (const Case& c : cases)
   {
      // identify reaches this table only through fakeCpuId.
      gTable = &c.table;
      ProcessorInfo info;
      Processor::identify(fakeCpuId, info);
      EXPECT_EQ(info.type, c.type) << c.table.vendor << std::hex << " " << c.table.signature;
      EXPECT_STREQ(info.name, c.name) << std::hex << c.table.signature;
      EXPECT_EQ(info.properties, c.properties) << std::hex << c.table.signature;
   }
   gTable = nullptr;

   // With gTable null fakeCpuId fails, and identify must leave type 0 and only the plain-C
   // property.
   ProcessorInfo none;
   Processor::identify(fakeCpuId, none);
   EXPECT_EQ(none.type, 0);
   EXPECT_EQ(none.properties, U32(ProcessorPlainC));
}

TEST(Processor, SnapsToUsualClocks)
{
   struct Case
   {
      U32 measured;
      U32 clock;
   };
   // snapClock must move a measured megahertz value to a usual clock: 998 goes up to 1000, 665 to
   // 667, 451 down to 450, while 733 stays.
   const Case cases[] = {{998, 1000}, {733, 733}, {665, 667}, {500, 500}, {1999, 2000}, {451, 450}};
   for (const Case& c : cases)
      EXPECT_EQ(Processor::snapClock(c.measured), c.clock) << c.measured;
}

TEST(Processor, StartupReport)
{
   // The table sets BIT(4), the counter bit, so init times the clock.
   const CpuIdTable table = {"GenuineIntel", 0x6B0, BIT(0) | BIT(4) | BIT(23) | BIT(25), 0};
   gTable = &table;
   // Both fakes run off gTick, so resetting gTick for each case restarts the timing.
   const Processor::ClockSource clock = {fakeCounter, fakeTick};
   struct Case
   {
      U64 hz;
      U32 mhz;
      std::vector<std::string> clockLines;
   };
   // The counter over one second, scaled by 1.001 as the measurement does.
   const Case cases[] = {
      {997002998u, 1000, {"   Intel Pentium III, ~1.00 Ghz", "     (timed at roughly 998 Mhz)"}},
      {732267733u, 733, {"   Intel Pentium III, ~733 Mhz"}},
      {664335665u, 667, {"   Intel Pentium III, ~667 Mhz", "     (timed at roughly 665 Mhz)"}},
      {0u, 200, {"   Intel Pentium III, (Unknown) Mhz"}},
   };
   for (const Case& c : cases)
   {
      // Worked example: 997002998 counts times 1.001 is about 998 MHz, which snaps to 1000 and
      // adds a "timed at roughly" line because the two differ; 732267733 gives exactly 733, so
      // there is no second line; with hz 0 nothing is measured and mhz is 200.
      gHz = c.hz;
      gTick = 0;
      gLines.clear();
      ProcessorInfo info;
      Processor::init(info, fakeCpuId, clock, collect);
      EXPECT_EQ(info.mhz, c.mhz);
      // The feature lines follow the clock lines in FPU, MMX, SSE order, and the report ends with
      // a one-space line.
      std::vector<std::string> expected = {"Processor Init:"};
      expected.insert(expected.end(), c.clockLines.begin(), c.clockLines.end());
      expected.insert(expected.end(),
                      {"   FPU detected", "   MMX detected", "   SSE detected", " "});
      EXPECT_EQ(gLines, expected) << c.hz;
   }

   // No time-stamp counter: nothing is timed.
   const CpuIdTable noCounter = {"GenuineIntel", 0x480, BIT(0), 0};
   // Without BIT(4) nothing is timed: mhz is 200 and the name line shows Unknown.
   gTable = &noCounter;
   gLines.clear();
   ProcessorInfo info;
   Processor::init(info, fakeCpuId, clock, collect);
   EXPECT_EQ(info.mhz, 200u);
   EXPECT_EQ(gLines[1], "   Intel 486 class, (Unknown) Mhz");
   gTable = nullptr;
}

// A shorter window times the same clock in fewer ticks.
TEST(Processor, MeasuresOverTheClocksWindow)
{
   struct Case
   {
      U32 windowMs;
      U64 hz;
      U32 measured;
   };
   // At 2000000000 Hz both a 1000 ms and a 50 ms window read 2002, so the result is a per-second
   // value; 733000000 Hz over 1 ms reads 734; a zero window measures 0.
   const Case cases[] = {{1000, 2000000000u, 2002}, {50, 2000000000u, 2002}, {1, 733000000u, 734},
                         {0, 2000000000u, 0}};
   for (const Case& c : cases)
   {
      Processor::ClockSource clock = {fakeCounter, fakeTick};
      clock.windowMs = c.windowMs;
      gHz = c.hz;
      gTick = 0;
      EXPECT_EQ(Processor::measureClock(clock), c.measured) << c.windowMs;
      if (c.windowMs)
      {
         // The measurement may read the tick at most two times beyond the window, so a short
         // window really uses fewer ticks.
         EXPECT_LE(gTick, c.windowMs + 2) << c.windowMs;
      }
   }
}
