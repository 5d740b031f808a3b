// Game base objects and their data blocks: namespaces of data blocks, the
// data-block pointer field, the ghost update and the data-block script
// callbacks.

#include <gtest/gtest.h>

#include <string>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/gameBase.h"
#include "game/gameProcess.h"
#include "sim/netConnection.h"

// Fixture that resets both process lists around each test and clears the last network error; it
// defines one data block with className BaseTestKind, whose script methods the tests call, and one
// plain block.
class GameBaseTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      gServerProcessList.reset();
      gClientProcessList.reset();
      NetConnection::clearLastError();
      Con::evaluate("datablock GameBaseData(BaseTestBlock) { className = \"BaseTestKind\"; teamID = -3;"
                    "   displayOnMap = true; displayIcon = \"icons/base\"; };"
                    "datablock GameBaseData(PlainTestBlock) { category = \"plain\"; };"
                    "function BaseTestKind::describe(%this) { return \"kind of \" @ %this.getName(); }"
                    "function BaseTestKind::onAdd(%this, %object) { echo(\"onAdd \" @ %object); }");
   }

   void TearDown() override
   {
      SimTest::TearDown();
      gServerProcessList.reset();
      gClientProcessList.reset();
   }
};

TEST_F(GameBaseTest, DataBlocksLinkTheirNamespacesAndFieldsCheckTheirClass)
{
   EXPECT_STREQ(Con::evaluate("return BaseTestBlock.describe();"), "kind of BaseTestBlock");
   // With no className the block reports its own class, GameBaseData.
   EXPECT_STREQ(Con::evaluate("return PlainTestBlock.className;"), "GameBaseData");

   EXPECT_STREQ(Con::evaluate("$o = new GameBase(BaseTestObject) { dataBlock = BaseTestBlock; team = 2; };"
                              "return $o.getDataBlock() == BaseTestBlock.getId();"),
                "1");
   EXPECT_STREQ(Con::evaluate("return BaseTestObject.getTeam();"), "2");
   // No data block: the object is not added.
   EXPECT_STREQ(Con::evaluate("return isObject(new GameBase());"), "0");

   // Assigning an object that is not a data block to the field must log an error naming the
   // expected class.
   Con::evaluate("BaseTestObject.dataBlock = BaseTestObject;");
   EXPECT_TRUE(printed("<input> (1): Object 'BaseTestObject' is not a member of the 'GameBaseData' data block class: "
                       "it is a GameBase, not a data block."));
   // An unknown name makes setDataBlock return 0 and log the missing block.
   EXPECT_STREQ(Con::evaluate("return BaseTestObject.setDataBlock(\"NoSuchBlock\");"), "0");
   EXPECT_TRUE(printed("Could not find data block \"NoSuchBlock\""));
   EXPECT_STREQ(Con::evaluate("return BaseTestObject.setDataBlock(PlainTestBlock);"), "1");
   EXPECT_STREQ(Con::evaluate("return BaseTestObject.getDataBlock() == PlainTestBlock.getId();"), "1");

   GameBase* object = dynamic_cast<GameBase*>(Sim::findObject("BaseTestObject"));
   ASSERT_NE(object, nullptr);
   EXPECT_TRUE(object->isInProcessList());
   EXPECT_NE(object->getTypeMask() & 0x400, 0u);
   object->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("BaseTestBlock")));
   // scriptOnAdd calls onAdd in the data block's namespace, passing the object's id, which the
   // echo prints.
   object->scriptOnAdd();
   EXPECT_TRUE(printed("onAdd " + std::to_string(object->getId())));
}

TEST_F(GameBaseTest, DataBlockPacksItsFields)
{
   GameBaseData* block = dynamic_cast<GameBaseData*>(Sim::findObject("BaseTestBlock"));
   ASSERT_NE(block, nullptr);
   U8 buffer[256] = {};
   BitStream out(buffer, sizeof(buffer));
   block->packData(&out);
   GameBaseData copy;
   BitStream in(buffer, sizeof(buffer));
   copy.unpackData(&in);
   // unpackData sets packed on the copy; the other fields must match the block.
   EXPECT_TRUE(copy.packed);
   EXPECT_TRUE(copy.displayOnMap);
   EXPECT_EQ(copy.teamID, -3);
   EXPECT_STREQ(copy.displayIcon, block->displayIcon);
}

TEST_F(GameBaseTest, GhostUpdateCarriesScaleDataBlockAndTeam)
{
   Con::evaluate(
       "new GameBase(UpdateTestObject) { dataBlock = BaseTestBlock; scale = \"1 2 3\"; nameTag = \"Tag\"; };"
       "UpdateTestObject.setTeam(5);");
   GameBase* object = dynamic_cast<GameBase*>(Sim::findObject("UpdateTestObject"));
   ASSERT_NE(object, nullptr);

   U8 buffer[256] = {};
   BitStream out(buffer, sizeof(buffer));
   // A full mask sends every part of the update, and packUpdate is expected to return 0.
   EXPECT_EQ(object->packUpdate(nullptr, 0xFFFFFFFF, &out), 0u);
   GameBase ghost;
   // Marked as a ghost before unpacking, as a ghost on a client would be.
   ghost.setNetFlags(NetObject::GhostFlag);
   BitStream in(buffer, sizeof(buffer));
   ghost.unpackUpdate(nullptr, &in);
   EXPECT_STREQ(NetConnection::getLastError(), "");
   EXPECT_EQ(ghost.getDataBlock(), object->getDataBlock());
   EXPECT_EQ(ghost.getTeam(), 5);
   EXPECT_EQ(ghost.getGlobalId(), object->getGlobalId());
   EXPECT_STREQ(ghost.getNameTag(), "Tag");
   EXPECT_EQ(ghost.getScale().y, 2.0f);

   // A data-block id that names no GameBaseData.
   for (U32 id : {1000u, 3u + 1020u})
   {
      // A hand-built update: flag false, flag true, a 10-bit data-block id stored less 3, then
      // flag false; 1000 travels as 997 and 1023 as 1020, the top of the id range tried.
      U8 crafted[16] = {};
      BitStream craftedOut(crafted, sizeof(crafted));
      craftedOut.writeFlag(false);
      craftedOut.writeFlag(true);
      craftedOut.writeInt(S32(id - 3), 10);
      craftedOut.writeFlag(false);
      BitStream craftedIn(crafted, sizeof(crafted));
      NetConnection::clearLastError();
      ghost.unpackUpdate(nullptr, &craftedIn);
      // Neither id names a GameBaseData, so unpackUpdate must set this error.
      EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet GameBase::unpackUpdate()") << id;
   }
}
