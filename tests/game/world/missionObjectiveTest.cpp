// Mission objectives: switching calls the data block every time, and only
// an active objective hands out radar icons.

#include <gtest/gtest.h>

#include "../../console/folderSimTestFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "game/gameProcess.h"
#include "game/world/missionObjective.h"
#include "sim/netStringTable.h"

// There is no connection here: objectives are created and switched on the server side only.
class MissionObjectiveTest : public FolderSimTest
{
protected:
   MissionObjectiveTest() : FolderSimTest("missionObjective") {}

   bool mOwnStrings = false;

   void SetUp() override
   {
      FolderSimTest::SetUp();
      gServerProcessList.reset();
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      ShapeBase::consoleInit();
   }

   void TearDown() override
   {
      SimGroup* root = Sim::getRootGroup();
      while (root->size())
         root->last()->deleteObject();
      gServerProcessList.reset();
      if (mOwnStrings) NetStringTable::destroy();
      FolderSimTest::TearDown();
   }
};

TEST_F(MissionObjectiveTest, SwitchingCallsBackAndGatesTheRadarIcons)
{
   // The data block's callbacks append to $log, so the order and number of calls can be read back
   // afterwards.
   Con::evaluate(
       "datablock MissionObjectiveData(Flag) { radarIcon = \"icons/flag\"; offRadarIcon = \"icons/off\"; };"
       "function Flag::onActivate(%db, %obj) { $log = $log @ \"on \"; }"
       "function Flag::onDeactivate(%db, %obj) { $log = $log @ \"off \"; }"
       "$log = \"\"; new MissionObjective(Goal) { dataBlock = Flag; };");
   MissionObjective* goal = dynamic_cast<MissionObjective*>(Sim::findObject("Goal"));
   ASSERT_NE(goal, nullptr);
   EXPECT_EQ(goal->getTypeMask() & 0x10000001u, 0x10000001u);
   // The data block names both icons, but an inactive objective hands out neither.
   EXPECT_FALSE(goal->getRadarIcon());
   EXPECT_FALSE(goal->getOffRadarIcon());

   // A second activate call still reaches the callback, so "on" is logged twice.
   Con::evaluate("Goal.activate(); Goal.activate(); Goal.deactivate();");
   EXPECT_STREQ(Con::getVariable("log"), "on on off ");
   EXPECT_STREQ(Con::evaluate("return Goal.isActive();"), "0");

   ColorF below;
   // The colour below is reported, with its red part at 0.5.
   EXPECT_TRUE(goal->getLightMapColorBelow(&below));
   EXPECT_FLOAT_EQ(below.red, 0.5f);

   // Another block class is refused.
   Con::evaluate(
       "datablock ShapeBaseData(Plain) { mass = 1; }; new MissionObjective(Bad) { dataBlock = Plain; };");
   // A block of another class means the object is never added.
   EXPECT_EQ(Sim::findObject("Bad"), nullptr);
}
