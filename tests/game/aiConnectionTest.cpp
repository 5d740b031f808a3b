// A bot's connection reports itself as AI controlled to scripts.

#include <gtest/gtest.h>

#include "console/simTestFixture.h"
#include "game/aiConnection.h"

// Creates an AIConnection and a plain GameConnection from script, expects isAIControlled to return
// "1" for the first and "0" for the second, then deletes both.
class AIConnectionTest : public SimTest
{
};

TEST_F(AIConnectionTest, ReportsItselfAIControlledUnlikeAClientConnection)
{
   Con::evaluate("$fovAi = new AIConnection(); $fovPlain = new GameConnection();");
   EXPECT_STREQ(Con::evaluate("return $fovAi.isAIControlled();"), "1");
   EXPECT_STREQ(Con::evaluate("return $fovPlain.isAIControlled();"), "0");
   Con::evaluate("$fovAi.delete(); $fovPlain.delete();");
}
