/*
 * Builds a flat terrain for player tests: SetUp loads it, finds its surface height with a downward
 * ray, writes the test player shape, defines and preloads the Runner datablock, and clears `$log`.
 * Runner's onImpact appends to `$log`, so tests read impacts through log(). makePlayer and
 * moveWith create registered players and input moves. Every object a test adds to the root group
 * is deleted in TearDown before the terrain fixture tears down. LedgeBox is a solid box that takes
 * part in collision through convexes, poly lists and ray casts.
 */
#ifndef TESTS_GAME_PLAYERTESTFIXTURE_H
#define TESTS_GAME_PLAYERTESTFIXTURE_H

// Players over a flat terrain block, with the player test shape and the
// "Runner" data block (drag 0).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../../terrain/terrainTestFixture.h"
#include "collision/abstractPolyList.h"
#include "collision/boxConvex.h"
#include "collision/collision.h"
#include "console/console.h"
#include "game/gameProcess.h"
#include "game/moveManager.h"
#include "game/player/player.h"
#include "playerTestShape.h"
#include "sceneGraph/sceneObject.h"
#include "shapes/tsShape.h"

class PlayerTest : public TerrainTest
{
protected:
   // Terrain surface z under (4, 4), read from the ray hit in SetUp; tests place players relative
   // to it.
   F32 mGround = 0;
   PlayerData* mData = nullptr;

   void SetUp() override
   {
      TerrainTest::SetUp();
      // Clears the server process list so nothing left from an earlier test is ticked.
      gServerProcessList.reset();
      terrainTest::FileLayout flat;
      // Every sample has the same height, so the block is flat; the world height comes from the
      // ray below rather than from this raw value.
      flat.height = [](S32, S32) { return U16(3200); };
      addFile("t/flat.ter", terrainTest::makeBytes(flat));
      TerrainBlock* terrain = addBlock("t/flat.ter");
      ASSERT_NE(terrain, nullptr);
      Sim::getRootGroup()->addObject(terrain);
      RayInfo ray;
      // Straight down from z 1000 to -1000 at (4, 4); the hit point gives the ground height.
      ASSERT_TRUE(gServerContainer.castRay(Point3F(4, 4, 1000), Point3F(4, 4, -1000), 0x4, &ray));
      mGround = ray.point.z;
      // The shape loader, the shape file and its search path are all set up before the datablock
      // that names shapes/player.dts is preloaded at 54.
      gResourceManager->registerExtension(".dts", constructTSShape);
      playerTestShape::write(mFolder / "shapes" / "player.dts");
      gResourceManager->addPath(mFolder.string().c_str());
      // Each onImpact call appends "impact;" to `$log`, so a test can count impacts in the string.
      Con::evaluate(
          "datablock PlayerData(Runner) { drag = 0; shapeFile = \"shapes/player.dts\"; };"
          "function Runner::onImpact(%db, %obj, %other, %vec, %len) { $log = $log @ \"impact;\"; }");
      mData = dynamic_cast<PlayerData*>(Sim::findObject("Runner"));
      ASSERT_NE(mData, nullptr);
      char error[SimDataBlock::PreloadErrorBufferSize] = "";
      // On failure, preload fills error, which is streamed into the assertion message.
      ASSERT_TRUE(mData->preload(true, error)) << error;
      // Cleared after preload, so `$log` starts empty in every test.
      Con::setVariable("$log", "");
   }

   void TearDown() override
   {
      SimGroup* root = Sim::getRootGroup();
      // Deleting the last member removes it from the group, so the loop ends once every added
      // object, the terrain included, is gone.
      while (root->size())
         root->last()->deleteObject();
      gServerProcessList.reset();
      TerrainTest::TearDown();
   }

   // heading is a rotation about z in radians. The player is put in the root group, so TearDown
   // deletes it and callers must not.
   Player* makePlayer(const Point3F& at, F32 heading = 0)
   {
      Player* player = new Player;
      player->setDataBlock(mData);
      MatrixF mat;
      mat.set(Point3F(0, 0, heading));
      mat.setPosition(at);
      player->setWorldTransform(mat);
      EXPECT_TRUE(player->registerObject());
      Sim::getRootGroup()->addObject(player);
      return player;
   }

   // Only forward input y and triggers 2 (jump) and 3 (jet) differ from NullMove.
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

// A solid static box standing on the terrain: players step up on it when
// it is low enough.
class LedgeBox : public SceneObject
{
   typedef SceneObject Parent;

public:
   explicit LedgeBox(const Box3F& box)
   {
      // ORed onto the mask SceneObject already set; mObjectBox is in object space, and the world
      // box follows from the transform in onAdd.
      mTypeMask |= 0x1 | 0x2000; // static, static shape
      mObjectBox = box;
   }
   bool onAdd() override
   {
      if (!Parent::onAdd()) return false;
      resetWorldBox();
      addToScene();
      return true;
   }
   void onRemove() override
   {
      // Frees every working-list reference that other objects still hold to this box's convexes,
      // so none outlives the object.
      for (Convex* c = mConvexList.mNext; c != &mConvexList; c = c->mNext)
         while (c->mReference.rLink.mNext != &c->mReference)
            c->mReference.rLink.mNext->free();
      removeFromScene();
      Parent::onRemove();
   }
   void buildConvex(const Box3F& box, Convex* convex) override
   {
      // Returns early if the query box misses this object, or if one of its convexes is already in
      // the caller's working list, so no duplicate is added. Otherwise it drops unreferenced
      // convexes and links one new box convex for the whole mObjectBox.
      if (!box.overlaps(getWorldBox())) return;
      CollisionWorkingList& head = convex->getWorkingList();
      for (CollisionWorkingList* n = head.wLink.mNext; n != &head; n = n->wLink.mNext)
         if (n->mConvex->mObject == this) return;
      mConvexList.deleteUnreferenced();
      BoxConvex* cp = new OrthoBoxConvex;
      cp->init(this);
      cp->setBox(mObjectBox);
      cp->linkAfter(&mConvexList);
      convex->addToWorkingList(cp);
   }
   bool buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override
   {
      // Ignores the query box and sphere and always adds the whole box.
      list->setObject(this);
      list->setTransform(mObjectToWorld, mObjectScale);
      list->addBox(mObjectBox);
      return true;
   }
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      // Slab test against mObjectBox, with tIn and tOut clipped to the segment. For example, start
      // (0,0,10), end (0,0,-10) and a box z range of 0..0.5 give d = -20, t0 = 0.5 and t1 = 0.475.
      // After the swap, tIn = 0.475, and the hit z is 10 - 20·0.475 = 0.5.
      F32 tIn = 0, tOut = 1;
      for (U32 k = 0; k < 3; k++)
      {
         const F32 d = end[k] - start[k];
         // A segment parallel to this axis cannot divide by d, so it misses unless its start lies
         // inside the slab.
         if (d == 0)
         {
            if (start[k] < mObjectBox.min[k] || start[k] > mObjectBox.max[k]) return false;
            continue;
         }
         F32 t0 = (mObjectBox.min[k] - start[k]) / d, t1 = (mObjectBox.max[k] - start[k]) / d;
         if (t0 > t1) std::swap(t0, t1);
         tIn = std::max(tIn, t0);
         tOut = std::min(tOut, t1);
         if (tIn > tOut) return false;
      }
      info->t = tIn;
      info->point = start + (end - start) * tIn;
      // The normal is always up, whichever face is hit.
      info->normal.set(0, 0, 1);
      info->object = this;
      return true;
   }
   // Deletes whatever convexes remain linked in the list.
   ~LedgeBox() override { mConvexList.deleteList(); }

private:
   // Sentinel head of the circular list holding this box's convexes.
   Convex mConvexList;
};

#endif
