#ifndef PLATFORM_PLATFORMPROCESSOR_H
#define PLATFORM_PLATFORMPROCESSOR_H

// Processor detection: name, estimated clock and instruction-set features,
// filled once at start-up.

#include "platform/types.h"

enum ProcessorType
{
   ProcessorUnknown = 0,
   ProcessorIntelUnknown = 1,
   ProcessorIntel486 = 2,
   ProcessorIntelPentium = 3,
   ProcessorIntelPentiumMMX = 4,
   ProcessorIntelPentiumPro = 5,
   ProcessorIntelPentiumII = 6,
   ProcessorIntelPentiumCeleron = 7,
   ProcessorIntelPentiumIII = 8,
   ProcessorIntelPentium4 = 9,
   ProcessorAMDK6 = 10,
   ProcessorAMDK62 = 11,
   ProcessorAMDK63 = 12, // shared with the K5
   ProcessorAMDAthlon = 13,
   ProcessorAMDUnknown = 14,
   ProcessorCyrix6x86 = 15,
   ProcessorCyrixMediaGX = 16,
   ProcessorCyrix6x86MX = 17,
   ProcessorCyrixGXm = 18,
   ProcessorCyrixUnknown = 19,
};

enum ProcessorProperties
{
   ProcessorPlainC = 0x01, // plain C, always set
   ProcessorHasFPU = 0x02,
   ProcessorHasMMX = 0x04,
   ProcessorHas3DNow = 0x08,
   ProcessorHasSSE = 0x10,
   ProcessorHasTSC = 0x20,
};

struct ProcessorInfo
{
   S32 type = ProcessorUnknown;
   const char* name = "Unknown x86 Compatible";
   U32 mhz = 200;
   U32 properties = ProcessorPlainC;
};

namespace Processor
{
   // One CPUID leaf: out = {EAX, EBX, ECX, EDX}. False when the processor
   // has no identification instruction.
   typedef bool (*CpuIdFunction)(U32 leaf, U32 out[4]);

   // The clocks used to time the processor: the time-stamp counter and the
   // millisecond tick count.
   struct ClockSource
   {
      U64 (*readCounter)();
      U32 (*tickMs)();
      // Ticks the measurement counts over.
      U32 windowMs = 1000;
   };

   typedef void (*PrintFunction)(const char* line);

   // The system's identification instruction and clocks; the environment
   // variable KG_CLOCK_TIMING_MS shortens the one-second measurement (test
   // runs start the programs hundreds of times).
   CpuIdFunction systemCpuId();
   ClockSource systemClock();

   // Type, name and properties from the identification leaves.
   void identify(CpuIdFunction cpuid, ProcessorInfo& info);
   // Counter ticks over the window (one second of ticks unless set), as
   // MHz (16 bits).
   U32 measureClock(const ClockSource& clock);
   // Snaps a measured clock to the nearest usual one (multiples of 50 or of
   // 66.67 MHz; 666 is reported as 667).
   U32 snapClock(U32 measured);
   // Identification, clock measurement and the start-up report, printed
   // line by line.
   void init(ProcessorInfo& info, CpuIdFunction cpuid, const ClockSource& clock,
             PrintFunction print);
}

namespace Platform
{
   // The processor record, filled once by Processor::init at start-up.
   ProcessorInfo& getProcessorInfo();
}

#endif
