// The box of terrain and objects a mover keeps near it is bounded: an item
// or a player thrown at an absurd speed, or a player of an absurd size,
// gathers a bounded number of terrain squares per tick and is named in one
// warning, however many ticks it runs.

#include <string>

#include "game/world/item.h"
#include "player/playerTestFixture.h"

class WorkingSetBoundTest : public PlayerTest
{
protected:
   void SetUp() override
   {
      PlayerTest::SetUp();
      Item::consoleInit();
      Con::evaluate("datablock ItemData(Puck) { drag = 0; gravityMod = 0; };"
                    "datablock PlayerData(Giant : Runner) { boundingBox = \"1e6 1e6 1e6\"; };");
      char error[SimDataBlock::PreloadErrorBufferSize] = "";
      auto* giant = dynamic_cast<SimDataBlock*>(Sim::findObject("Giant"));
      ASSERT_NE(giant, nullptr);
      ASSERT_TRUE(giant->preload(true, error)) << error;
   }

   // Warnings that name the object by id and its data block.
   static U32 warningsNaming(SimObject* object, const char* data)
   {
      U32 count = 0;
      const std::string id = " " + std::to_string(object->getId());
      for (const CapturedMessage& message : messages())
         if (message.level == 1 && message.text.find("updateWorkingCollisionSet:") == 0 &&
             message.text.find(id) != std::string::npos && message.text.find(data) != std::string::npos)
            count++;
      return count;
   }
};

TEST_F(WorkingSetBoundTest, AbsurdSpeedOrSizeGathersABoundedBoxWithOneWarning)
{
   const S32 Ticks = 6;
   // The bounded box reaches 64 units each way: at most 18 squares of 8 a side.
   const U32 SquaresPerTick = 18 * 18;
   const struct
   {
      const char* name;
      const char* data;
      bool item;
      const char* velocity;
      U32 warnings; // at most this many; at least one unless zero
   } rows[] = {
       {"item at 1e4", "Puck", true, "1e4 0 0", 1},
       {"player at 1e4", "Runner", false, "1e4 0 0", 1},
       // A data block whose box was already cut down on loading needs no
       // cut here, so none or one warning.
       {"player of a 1e6 box", "Giant", false, "", 0},
   };
   for (const auto& row : rows)
   {
      SCOPED_TRACE(row.name);
      messages().clear();
      ShapeBase* mover = nullptr;
      if (row.item)
      {
         Item* item = new Item;
         item->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject(row.data)));
         item->setObjBox(Box3F(Point3F(-0.25f, -0.25f, 0.0f), Point3F(0.25f, 0.25f, 0.5f)));
         MatrixF mat(true);
         mat.setPosition(Point3F(0, 0, mGround + 1));
         item->setWorldTransform(mat);
         ASSERT_TRUE(item->registerObject());
         Sim::getRootGroup()->addObject(item);
         mover = item;
      }
      else
      {
         Player* player = makePlayer(Point3F(0, 0, mGround + 0.1f));
         ASSERT_TRUE(player->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject(row.data))));
         mover = player;
      }
      if (*row.velocity)
         Con::evaluate(("return " + std::to_string(mover->getId()) + ".setVelocity(\"" + row.velocity + "\");")
                           .c_str());

      const U32 before = TerrainBlock::sSquaresBuilt;
      for (S32 t = 0; t < Ticks; t++)
         mover->processTick(nullptr);
      EXPECT_LE(TerrainBlock::sSquaresBuilt - before, Ticks * SquaresPerTick);
      EXPECT_GT(TerrainBlock::sSquaresBuilt - before, 0u);
      const U32 warned = warningsNaming(mover, row.data);
      if (row.warnings)
         EXPECT_EQ(warned, row.warnings);
      else
         EXPECT_LE(warned, 1u);
      mover->deleteObject();
   }
}

TEST_F(WorkingSetBoundTest, OrdinaryMoversAreNotCut)
{
   Player* player = makePlayer(Point3F(0, 0, mGround + 0.1f));
   Con::evaluate(("return " + std::to_string(player->getId()) + ".setVelocity(\"40 0 0\");").c_str());
   for (S32 t = 0; t < 10; t++)
      player->processTick(nullptr);
   EXPECT_EQ(warningsNaming(player, "Runner"), 0u);
}
