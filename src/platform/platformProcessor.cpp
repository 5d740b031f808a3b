/*
 * Identifies the processor and estimates its clock through functions passed in rather than by
 * running CPUID or reading clocks itself. identify turns the identification leaves into a type,
 * name and property bits, measureClock times the counter against the millisecond tick, and
 * snapClock rounds the result to a usual clock. init runs these in that order and prints the
 * report through an optional line printer, and gProcessor is the one record that getProcessorInfo
 * hands out.
 */
#include "platform/platformProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platformString.h"

namespace
{
   // CPUID leaf 1 EDX bits, and 3DNow! from leaf 0x80000001 EDX.
   const U32 FeatureFPU = BIT(0);
   const U32 FeatureTSC = BIT(4);
   const U32 FeatureMMX = BIT(23);
   const U32 FeatureSSE = BIT(25);
   const U32 Feature3DNow = BIT(31);

   struct Named
   {
      S32 type;
      const char* name;
   };

   Named intelType(U32 family, U32 model)
   {
      switch (family)
      {
         case 4:
            return {ProcessorIntel486, "Intel 486 class"};
         case 5:
            if (model >= 1 && model <= 3)
               return {ProcessorIntelPentium, "Intel Pentium"};
            if (model == 4)
               return {ProcessorIntelPentiumMMX, "Intel Pentium MMX"};
            return {ProcessorIntelPentium, "Intel (unknown, Pentium family)"};
         case 6:
            switch (model)
            {
               case 1:
                  return {ProcessorIntelPentiumPro, "Intel Pentium Pro"};
               case 3:
               case 5:
                  return {ProcessorIntelPentiumII, "Intel Pentium II"};
               case 6:
                  return {ProcessorIntelPentiumCeleron, "Intel Pentium Celeron"};
               case 7:
               case 8:
               case 10:
               case 11:
                  return {ProcessorIntelPentiumIII, "Intel Pentium III"};
               default:
                  return {ProcessorIntelPentiumPro, "Intel (unknown, Pentium Pro/II/III family)"};
            }
         case 15:
            return {ProcessorIntelPentium4, "Intel Pentium 4"};
         default:
            return {ProcessorIntelUnknown, "Intel (unknown)"};
      }
   }

   Named amdType(U32 family, U32 model)
   {
      if (family == 5)
      {
         if (model <= 3)
            return {ProcessorAMDK63, "AMD K5"};
         if (model <= 7)
            return {ProcessorAMDK6, "AMD K6"};
         if (model == 8)
            return {ProcessorAMDK62, "AMD K6-2"};
         return {ProcessorAMDK63, "AMD K6-3"};
      }
      if (family == 6)
         return {ProcessorAMDAthlon, "AMD Athlon"};
      return {ProcessorAMDUnknown, "AMD (unknown)"};
   }

   Named cyrixType(U32 signature)
   {
      switch (signature)
      {
         case 0x440:
            return {ProcessorCyrixMediaGX, "Cyrix Media GX"};
         case 0x520:
            return {ProcessorCyrix6x86, "Cyrix 6x86"};
         case 0x540:
            return {ProcessorCyrixGXm, "Cyrix GXm"};
         case 0x600:
            return {ProcessorCyrix6x86MX, "Cyrix 6x86mx/MII"};
         default:
            return {ProcessorCyrixUnknown, "Cyrix (unknown)"};
      }
   }

   void printLine(Processor::PrintFunction print, const char* format, ...)
      __attribute__((format(printf, 2, 3)));

   void printLine(Processor::PrintFunction print, const char* format, ...)
   {
      // Formats into a 256-byte line before handing it on; with a null print, init prints nothing.
      if (!print)
         return;
      char line[256];
      va_list args;
      va_start(args, format);
      Platform::stringPrintfV(line, sizeof(line), format, args);
      va_end(args);
      print(line);
   }

   ProcessorInfo gProcessor;
}

ProcessorInfo& Platform::getProcessorInfo()
{
   return gProcessor;
}

void Processor::identify(CpuIdFunction cpuid, ProcessorInfo& info)
{
   char vendor[13] = {0};
   U32 signature = 0;
   U32 features = 0;
   U32 registers[4];

   // Without a cpuid function or leaf 0, the vendor stays empty and features 0, so only
   // ProcessorPlainC is set and the default type and name remain.
   if (cpuid && cpuid(0, registers))
   {
      // Vendor text is EBX, EDX, ECX in that order.
      std::memcpy(vendor + 0, &registers[1], 4);
      std::memcpy(vendor + 4, &registers[3], 4);
      std::memcpy(vendor + 8, &registers[2], 4);
      if (cpuid(1, registers))
      {
         // Keeps bits 4..11 (model and family) and drops bits 0..3.
         signature = registers[0] & 0xFF0;
         features = registers[3];
      }
      // 3DNow! is read only when the extended leaves go beyond 0x80000000, and only that one bit
      // joins the leaf-1 features.
      if (cpuid(0x80000000u, registers) && registers[0] > 0x80000000u &&
          cpuid(0x80000001u, registers))
         features |= registers[3] & Feature3DNow;
   }

   // A vendor not matched below keeps the default type and name; mhz is left for init.
   const ProcessorInfo defaults;
   info.type = defaults.type;
   info.name = defaults.name;
   info.properties = ProcessorPlainC;
   if (features & FeatureFPU)
      info.properties |= ProcessorHasFPU;
   if (features & FeatureTSC)
      info.properties |= ProcessorHasTSC;
   if (features & FeatureMMX)
      info.properties |= ProcessorHasMMX;

   // Example: signature 0x6A0 gives family 6 and model 10, which intelType names Intel Pentium
   // III.
   const U32 family = (signature >> 8) & 0xF;
   const U32 model = (signature >> 4) & 0xF;
   Named named = {defaults.type, defaults.name};
   // Vendor texts compare without case. SSE counts only in the Intel and AMD branches, and 3DNow!
   // only for AMD.
   if (Platform::stringCompareNoCase(vendor, "GenuineIntel") == 0)
   {
      if (features & FeatureSSE)
         info.properties |= ProcessorHasSSE;
      named = intelType(family, model);
   }
   else if (Platform::stringCompareNoCase(vendor, "AuthenticAMD") == 0)
   {
      if (features & FeatureSSE)
         info.properties |= ProcessorHasSSE;
      if (features & Feature3DNow)
         info.properties |= ProcessorHas3DNow;
      named = amdType(family, model);
   }
   else if (Platform::stringCompareNoCase(vendor, "CyrixInstead") == 0)
      named = cyrixType(signature);

   info.type = named.type;
   info.name = named.name;
}

U32 Processor::measureClock(const ClockSource& clock)
{
   // Zero means not measured: init then prints Unknown and keeps 200 MHz.
   if (!clock.readCounter || !clock.tickMs || clock.windowMs == 0)
      return 0;
   const U32 startTick = clock.tickMs();
   const U64 startCount = clock.readCounter();
   // Busy-waits for windowMs ticks; the unsigned difference stays correct across a wrap of the
   // tick count.
   while (clock.tickMs() - startTick < clock.windowMs)
   {
   }
   const U64 endCount = clock.readCounter();
   // With windowMs 1000 and 733,000,000 counts: 733e6 * 1001 / 1000 * 1e-6 + 0.5 = 734.23, which
   // truncates to 734.
   const F64 mhz = F64(endCount - startCount) * 1001.0 / F64(clock.windowMs) * 1e-6 + 0.5;
   return U32(U16(U64(mhz)));
}

U32 Processor::snapClock(U32 measured)
{
   const S32 m = S32(measured);
   // r50 rounds to the nearest 50; r66 rounds three times m to the nearest 200 and divides by 3.
   // 733 gives 750 and 733, so 733; 498 gives 500 and 466, so 500. A tie goes to r66.
   const S32 r50 = ((m + 25) / 50) * 50;
   const S32 r66 = (((m * 3 + 100) / 200) * 200) / 3;
   S32 clock = std::abs(r50 - m) < std::abs(r66 - m) ? r50 : r66;
   // Only r66 can give 666: a measured 666 gives (2098 / 200) * 200 / 3 = 666.
   if (clock == 666)
      clock = 667;
   return U32(clock);
}

void Processor::init(ProcessorInfo& info, CpuIdFunction cpuid, const ClockSource& clock,
                     PrintFunction print)
{
   printLine(print, "Processor Init:");
   identify(cpuid, info);

   info.mhz = 200;
   const U32 needed = ProcessorHasTSC | ProcessorHasFPU;
   // The counter is timed only when both TSC and FPU were found; otherwise measured is 0.
   const U32 measured = (info.properties & needed) == needed ? measureClock(clock) : 0;
   if (measured == 0)
      printLine(print, "   %s, (Unknown) Mhz", info.name);
   else
   {
      info.mhz = snapClock(measured);
      // From 1000 MHz up the report switches to GHz, so 1400 prints "~1.40 Ghz".
      if (info.mhz < 1000)
         printLine(print, "   %s, ~%d Mhz", info.name, S32(info.mhz));
      else
         printLine(print, "   %s, ~%.2f Ghz", info.name, info.mhz * 0.001);
      // The raw timing is printed only when snapping changed it.
      if (measured != info.mhz)
      {
         if (measured < 1000)
            printLine(print, "     (timed at roughly %d Mhz)", S32(measured));
         else
            printLine(print, "     (timed at roughly %.2f Ghz)", measured * 0.001);
      }
   }

   if (info.properties & ProcessorHasFPU)
      printLine(print, "   FPU detected");
   if (info.properties & ProcessorHasMMX)
      printLine(print, "   MMX detected");
   if (info.properties & ProcessorHas3DNow)
      printLine(print, "   3DNow detected");
   if (info.properties & ProcessorHasSSE)
      printLine(print, "   SSE detected");
   printLine(print, " ");
}
