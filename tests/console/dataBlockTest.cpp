// Data blocks: the id range, DataBlockGroup, modified keys and
// deleteDataBlocks.

#include <gtest/gtest.h>

#include <vector>

#include "simTestFixture.h"
#include "console/consoleTypes.h"
#include "console/simDataBlock.h"

namespace
{
   class TestDataBlock : public SimDataBlock
   {
      typedef SimDataBlock Parent;

   public:
      S32 mValue = 0;

      DeclareConsoleClass(TestDataBlock);
      static void initPersistFields() { addField("value", TypeS32, Offset(mValue, TestDataBlock)); }
   };

   ImplementConsoleClass(TestDataBlock);

   TestDataBlock* declare()
   {
      TestDataBlock* block = new TestDataBlock;
      if (!block->assignId())
      {
         delete block;
         return nullptr;
      }
      EXPECT_TRUE(block->registerObject());
      return block;
   }
}

class DataBlockTest : public SimTest
{
};

TEST_F(DataBlockTest, IdsStartAtThreeAndRestartAfterDeleteDataBlocks)
{
   TestDataBlock* first = declare();
   TestDataBlock* second = declare();
   ASSERT_TRUE(first && second);
   EXPECT_EQ(first->getId(), 3u);
   EXPECT_EQ(second->getId(), 4u);
   SimDataBlockGroup* group = Sim::getDataBlockGroup();
   ASSERT_EQ(group->size(), 2u);
   EXPECT_EQ(group->at(0), first);
   EXPECT_EQ(first->getGroup(), group);

   // assignId keeps an id already in the range.
   EXPECT_TRUE(first->assignId());
   EXPECT_EQ(first->getId(), 3u);

   // A block outside the range is registered but not grouped.
   TestDataBlock* outside = new TestDataBlock;
   ASSERT_TRUE(outside->registerObject(5000));
   EXPECT_EQ(outside->getGroup(), nullptr);

   call({"deleteDataBlocks"});
   EXPECT_TRUE(group->empty());
   EXPECT_EQ(Sim::findObjectById(3), nullptr);
   EXPECT_EQ(Sim::findObjectById(5000), outside);
   EXPECT_EQ(SimDataBlock::getNextModifiedKey(), 0u);

   TestDataBlock* again = declare();
   EXPECT_EQ(again->getId(), 3u);
   EXPECT_EQ(again->getModifiedKey(), 1u);
   outside->deleteObject();

   // On an empty group only the counters reset.
   call({"deleteDataBlocks"});
   call({"deleteDataBlocks"});
   EXPECT_EQ(SimDataBlock::getNextObjectId(), 3u);
}

TEST_F(DataBlockTest, ModifiedKeyStamping)
{
   TestDataBlock* first = declare();
   TestDataBlock* second = declare();
   const U32 k = first->getModifiedKey();
   EXPECT_EQ(second->getModifiedKey(), k + 1);

   // Declared fields can be set by name without any script step.
   second->setDataField(gStringTable->insert("value"), nullptr, "12");
   EXPECT_EQ(second->mValue, 12);
   EXPECT_EQ(second->getModifiedKey(), k + 1);
   second->setDataField(gStringTable->insert("value"), nullptr, "13");
   EXPECT_EQ(second->getModifiedKey(), k + 2);
   // Dynamic fields do not restamp.
   first->setDataField(gStringTable->insert("note"), nullptr, "x");
   EXPECT_EQ(first->getModifiedKey(), k);
}

TEST_F(DataBlockTest, RangeExhaustionRefusesTheDeclaration)
{
   std::vector<TestDataBlock*> blocks;
   for (int i = 0; i < 1024; i++)
   {
      TestDataBlock* block = declare();
      ASSERT_NE(block, nullptr) << i;
      blocks.push_back(block);
   }
   EXPECT_EQ(blocks.back()->getId(), 1026u);
   EXPECT_EQ(declare(), nullptr);
   EXPECT_TRUE(printed("SimDataBlock::assignId - no data block id left for TestDataBlock (ids 3 to 1026 are in use)."));
   EXPECT_EQ(Sim::getDataBlockGroup()->size(), 1024u);
   EXPECT_EQ(Sim::findObjectById(1027), static_cast<SimObject*>(Sim::getActiveActionMapSet()));

   call({"deleteDataBlocks"});
   TestDataBlock* fresh = declare();
   ASSERT_NE(fresh, nullptr);
   EXPECT_EQ(fresh->getId(), 3u);
}

// A block deleted while something still holds it (an object using it) keeps
// its id: it is no longer found, the blocks declared meanwhile skip the id,
// and an id from a server still reaches it. Once freed, the id is free again.
TEST_F(DataBlockTest, ADeletedBlockStillHeldKeepsItsIdUntilFreed)
{
   TestDataBlock* used = declare();
   TestDataBlock* unused = declare();
   ASSERT_TRUE(used && unused);
   used->hold();
   call({"deleteDataBlocks"});
   EXPECT_EQ(Sim::findObjectById(3), nullptr);
   EXPECT_EQ(SimDataBlock::findById(3), used);
   EXPECT_EQ(SimDataBlock::findById(4), nullptr);

   TestDataBlock* next = declare();
   TestDataBlock* after = declare();
   ASSERT_TRUE(next && after);
   EXPECT_EQ(next->getId(), 4u);
   EXPECT_EQ(after->getId(), 5u);
   EXPECT_EQ(SimDataBlock::findById(4), next);

   used->release();
   EXPECT_EQ(SimDataBlock::findById(3), nullptr);
   call({"deleteDataBlocks"});
   TestDataBlock* fresh = declare();
   ASSERT_NE(fresh, nullptr);
   EXPECT_EQ(fresh->getId(), 3u);
}
