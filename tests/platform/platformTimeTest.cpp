#include "platform/platformTime.h"

#include <gtest/gtest.h>

namespace
{
// The override replaces the GUI's real clock only; the system tick count
// keeps running so the main loop and timeouts are not frozen.
TEST(PlatformTime, RealMillisecondsOverrideSetsAndClears)
{
   ASSERT_FALSE(Platform::hasRealMillisecondsOverride());

   Platform::setRealMillisecondsOverride(5000);
   EXPECT_TRUE(Platform::hasRealMillisecondsOverride());
   EXPECT_EQ(Platform::getRealMilliseconds(), 5000u);
   Platform::sleep(5);
   EXPECT_EQ(Platform::getRealMilliseconds(), 5000u);

   // Wrap-around values pass through unchanged.
   Platform::setRealMillisecondsOverride(0xFFFFFFFFu);
   EXPECT_EQ(Platform::getRealMilliseconds(), 0xFFFFFFFFu);

   // The Windows tick count moves in steps of up to 16 ms.
   const U32 before = Platform::getRealTimeMs();
   Platform::sleep(40);
   EXPECT_NE(Platform::getRealTimeMs(), before);

   Platform::clearRealMillisecondsOverride();
   EXPECT_FALSE(Platform::hasRealMillisecondsOverride());
   const U32 real = Platform::getRealTimeMs();
   const U32 gui = Platform::getRealMilliseconds();
   EXPECT_LE(gui - real, 1000u);
}
} // namespace
