/*
 * Checks the fixed build values, and that VersionStrings start empty after reset, return pointers
 * interned in the global string table, and keep case. The test resets again at the end so later
 * tests see empty strings.
 */
#include <gtest/gtest.h>

#include "core/stringTable.h"
#include "core/version.h"

TEST(Version, FixedBuildFacts)
{
   EXPECT_EQ(getBuildVersionNumber(), 1410);
   EXPECT_STREQ(getCompileTimeString(), "Jun 11 2011 at 10:18:10");
   EXPECT_STREQ(getBuildString(), "Release");
}

TEST(Version, StringsStartEmptyAndInternCaseSensitively)
{
   VersionStrings::reset();
   EXPECT_STREQ(VersionStrings::getGameVersion(), "");
   EXPECT_STREQ(VersionStrings::getVersionNumber(), "");
   EXPECT_STREQ(currentGameTypeString(), "");
   EXPECT_STREQ(currentNetworkVersionString(), "");
   EXPECT_STREQ(currentSaveGameDirectory(), "");

   const char* lower = VersionStrings::setGameVersion("beta one");
   // The pointer matches a case-sensitive insert, so "Beta One" gets its own entry rather than
   // reusing "beta one".
   EXPECT_EQ(lower, gStringTable->insert("beta one", true));
   const char* upper = VersionStrings::setGameVersion("Beta One");
   EXPECT_NE(lower, upper);
   EXPECT_STREQ(VersionStrings::getGameVersion(), "Beta One");

   EXPECT_STREQ(VersionStrings::setSaveGameDirectory("saves"), "saves");
   EXPECT_STREQ(currentSaveGameDirectory(), "saves");
   VersionStrings::reset();
}
