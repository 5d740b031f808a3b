/*
 * Builds a flat terrain block, writes the player test shape, defines and preloads the Runner data
 * block, and then hands each test registered players and ready-made moves. SetUp casts a ray
 * straight down onto the terrain and keeps the hit height in mGround, so tests can place players
 * relative to the ground. Runner::onImpact appends "impact;" to $log, and log() reads that back.
 * TearDown deletes everything in the root group, players and terrain alike, before the server list
 * is reset.
 */
#ifndef TESTS_GAME_PLAYERTESTFIXTURE_H
#define TESTS_GAME_PLAYERTESTFIXTURE_H

// Players over a flat terrain block, with the player test shape and the
// "Runner" data block (drag 0).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../terrain/terrainTestFixture.h"
#include "collision/collision.h"
#include "console/console.h"
#include "game/gameProcess.h"
#include "game/moveManager.h"
#include "game/player.h"
#include "playerTestShape.h"
#include "sceneGraph/sceneObject.h"
#include "shapes/tsShape.h"

class PlayerTest : public TerrainTest
{
protected:
   F32 mGround = 0;
   PlayerData* mData = nullptr;

   void SetUp() override
   {
      TerrainTest::SetUp();
      gServerProcessList.reset();
      terrainTest::FileLayout flat;
      // Every cell gets the same height sample, so the ray at (4, 4) gives the ground height for
      // any point on the block.
      flat.height = [](S32, S32) { return U16(3200); };
      addFile("t/flat.ter", terrainTest::makeBytes(flat));
      TerrainBlock* terrain = addBlock("t/flat.ter");
      ASSERT_NE(terrain, nullptr);
      Sim::getRootGroup()->addObject(terrain);
      RayInfo ray;
      ASSERT_TRUE(gServerContainer.castRay(Point3F(4, 4, 1000), Point3F(4, 4, -1000), 0x4, &ray));
      mGround = ray.point.z;
      gResourceManager->registerExtension(".dts", constructTSShape);
      // The shape is written, and the folder is added as a path, before the data block is
      // declared, so that the relative shapeFile resolves and preload can load it.
      playerTestShape::write(mFolder / "shapes" / "player.dts");
      gResourceManager->addPath(mFolder.string().c_str());
      Con::evaluate(
          "datablock PlayerData(Runner) { drag = 0; shapeFile = \"shapes/player.dts\"; };"
          "function Runner::onImpact(%db, %obj, %other, %vec, %len) { $log = $log @ \"impact;\"; }");
      mData = dynamic_cast<PlayerData*>(Sim::findObject("Runner"));
      ASSERT_NE(mData, nullptr);
      // Starts empty, so a failed preload with no message prints nothing extra.
      char error[SimDataBlock::PreloadErrorBufferSize] = "";
      ASSERT_TRUE(mData->preload(true, error)) << error;
      // Cleared after setup, so $log only holds impacts from the test body.
      Con::setVariable("$log", "");
   }

   void TearDown() override
   {
      SimGroup* root = Sim::getRootGroup();
      // Always takes the last child, so the group shrinks on each pass until it is empty.
      while (root->size())
         root->last()->deleteObject();
      gServerProcessList.reset();
      TerrainTest::TearDown();
   }

   Player* makePlayer(const Point3F& at, F32 heading = 0)
   {
      Player* player = new Player;
      player->setDataBlock(mData);
      MatrixF mat;
      // heading is the z component of the Euler angles.
      mat.set(Point3F(0, 0, heading));
      mat.setPosition(at);
      player->setWorldTransform(mat);
      // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
      // returning void.
      EXPECT_TRUE(player->registerObject());
      Sim::getRootGroup()->addObject(player);
      return player;
   }

   static Move moveWith(F32 y, bool jump = false, bool jet = false)
   {
      Move m = NullMove;
      m.y = y;
      m.trigger[2] = jump;
      m.trigger[3] = jet;
      return m;
   }

   static std::string log() { return Con::getVariable("$log"); }
};

#endif
