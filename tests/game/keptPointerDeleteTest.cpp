// Objects the engine keeps pointing at from one frame or click to the next,
// deleted by a script in between: the particle emitters of a splash, an
// explosion, a piece of debris and a projectile's trails, a player listed on
// the scoreboard and the name HUD's spare profile. Frames and clicks go on
// over what is left, the effects end on their own, and nothing reads what
// the script freed (ASan here, memcheck in the "valgrind" entry).

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <string>

#include "console/simTestFixture.h"
#include "game/fx/debris.h"
#include "game/fx/explosion.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/splash.h"
#include "game/gameProcess.h"
#include "game/vehicles/wheeledVehicle.h"
#include "game/weapons/projectile.h"
#include "gui/core/guiCanvas.h"
#include "gui/guiRenderFixture.h"
#include "gui/guiTextTestFixture.h"
#include "gui/hud/guiPlayerStatusHud.h"
#include "gui/hud/guiShapeNameHud.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netConnection.h"
#include "terrain/waterBlock.h"

#include "game/gameTestObjects.h"
#include "hud/hudTestObjects.h"
#include "vehicles/vehicleFixture.h"

namespace
{
// Deletes the object whose id is in $kept and says so in $log.
const char* const kDeleteKept = "function deleteKept() {"
                                "   $log = $log @ \"deleted \" @ $kept @ \";\";"
                                "   $kept.delete();"
                                "}";

std::string keptLog()
{
   return Con::getVariable("$log");
}

bool keptExists()
{
   return Sim::findObject(Con::getVariable("$kept")) != nullptr;
}

// Runs deleteKept on the object, as a client script between frames would;
// the log the script must have left.
std::string deleteFromScript(SimObject* object)
{
   const std::string id = object->getIdString();
   Con::setVariable("$kept", id.c_str());
   Con::setVariable("$log", "");
   Con::evaluate("deleteKept();");
   return "deleted " + id + ";";
}

class KeptPointerDeleteTest : public SimTest
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   bool mOwnGraphs = false;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      NetConnection::clearLastError();
      ParticleStore::init();
      if (!gClientSceneGraph)
      {
         gClientSceneGraph = new SceneGraph(true);
         gServerSceneGraph = new SceneGraph(false);
         mOwnGraphs = true;
      }
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      Con::evaluate(kDeleteKept);
      Con::evaluate(
          "datablock ParticleData(Spark) { lifetimeMS = 200; };"
          "datablock ParticleEmitterData(Sparks) { particles = Spark; ejectionPeriodMS = 1; };"
          "datablock SplashData(Wash) { emitter[0] = Sparks; lifetimeMS = 320; ringLifetime = 0.2; };"
          "datablock ExplosionData(Blast) { emitter[0] = Sparks; lifetimeMS = 320; };"
          "datablock DebrisData(Shard) { emitters[0] = Sparks; lifetime = 0.32; };"
          "datablock ProjectileData(Bolt) { particleEmitter = Sparks; particleWaterEmitter = Sparks; };");
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimGroup* root = Sim::getRootGroup();
      while (root->size())
         root->last()->deleteObject();
      // Emitters let go by the rows' effects, still running out.
      deleteClientEmitters();
      gClientProcessList.reset();
      gServerProcessList.reset();
      ParticleStore::destroy();
      if (mOwnGraphs)
      {
         delete gClientSceneGraph;
         delete gServerSceneGraph;
         gClientSceneGraph = gServerSceneGraph = nullptr;
      }
      SimTest::TearDown();
   }

   template <class T> static T* data(const char* name) { return dynamic_cast<T*>(Sim::findObject(name)); }

   template <class T> static T* placed(T* object, const Point3F& at)
   {
      MatrixF transform(true);
      transform.setPosition(at);
      object->setWorldTransform(transform);
      return object;
   }

   // Water from z = -50 up to its surface at z = 0, as the client holds it.
   void addWater()
   {
      WaterBlock* water = new WaterBlock;
      water->setNetFlags(NetObject::GhostFlag);
      placed(water, Point3F(-100, -100, -50));
      water->setObjectScale(Point3F(200, 200, 50));
      ASSERT_TRUE(water->registerObject());
      mClient->addObject(water);
   }

   // A client projectile flying level from at, as a ghost would be.
   Projectile* shot(const Point3F& at)
   {
      Projectile* projectile = new Projectile;
      projectile->setNetFlags(NetObject::GhostFlag);
      projectile->setModStaticFields(true);
      projectile->setDataBlock(data<ProjectileData>("Bolt"));
      const std::string from = std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(at.z);
      projectile->setDataField(gStringTable->insert("initialPosition"), nullptr, from.c_str());
      projectile->setDataField(gStringTable->insert("initialVelocity"), nullptr, "10 0 0");
      if (!projectile->registerObject())
      {
         delete projectile;
         return nullptr;
      }
      mClient->addObject(projectile);
      return projectile;
   }

   static void frames(U32 count)
   {
      for (U32 i = 0; i < count; i++)
         gClientProcessList.advanceClientTime(32);
   }
};

TEST_F(KeptPointerDeleteTest, EffectEmitterDeletedByAScriptBetweenFrames)
{
   enum Owner
   {
      SplashOwner,
      ExplosionOwner,
      DebrisOwner,
      AirTrail,
      WaterTrail
   };
   struct Row
   {
      const char* name;
      Owner owner;
      bool endsAlone; // the effect deletes itself once its time is up (a ghost waits for the server)
   };
   const Row rows[] = {
       {"a splash's emitter", SplashOwner, false},
       {"an explosion's emitter", ExplosionOwner, true},
       {"a piece of debris's emitter", DebrisOwner, true},
       {"a projectile's trail in the air", AirTrail, false},
       {"a projectile's trail under water", WaterTrail, false},
   };
   addWater();
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      SimObjectPtr<GameBase> owner;
      ParticleEmitter* emitter = nullptr;
      switch (row.owner)
      {
      case SplashOwner:
      {
         Splash* splash = placed(new Splash, Point3F(0, 0, 10));
         splash->setNetFlags(NetObject::GhostFlag);
         splash->setDataBlock(data<SplashData>("Wash"));
         splash->setInitialState(Point3F(0, 0, 10), Point3F(0, 0, 1));
         ASSERT_TRUE(splash->registerObject());
         owner = splash;
         emitter = splash->getEmitter(0);
         break;
      }
      case ExplosionOwner:
      {
         Explosion* explosion = placed(new Explosion, Point3F(0, 0, 10));
         explosion->setDataBlock(data<ExplosionData>("Blast"));
         explosion->setInitialState(Point3F(0, 0, 10), Point3F(0, 0, 1));
         ASSERT_TRUE(explosion->registerObject());
         owner = explosion;
         emitter = explosion->getEmitter(0);
         break;
      }
      case DebrisOwner:
      {
         Debris* debris = new Debris;
         debris->setDataBlock(data<DebrisData>("Shard"));
         debris->init(Point3F(0, 0, 10), Point3F(1, 0, 0));
         ASSERT_TRUE(debris->registerObject());
         owner = debris;
         emitter = debris->getEmitter(0);
         break;
      }
      case AirTrail:
      case WaterTrail:
      {
         Projectile* projectile = shot(Point3F(0, 0, row.owner == WaterTrail ? -10.0f : 10.0f));
         ASSERT_NE(projectile, nullptr);
         owner = projectile;
         emitter = projectile->getEmitter(row.owner == WaterTrail);
         break;
      }
      }
      ASSERT_NE(emitter, nullptr);
      frames(1);
      ASSERT_TRUE(owner);
      EXPECT_GT(emitter->getParticleCount(), 0u) << "the emitter was in use";

      const std::string deleted = deleteFromScript(emitter);
      EXPECT_EQ(keptLog(), deleted);
      EXPECT_FALSE(keptExists());
      // The owner's next frames would emit from it.
      frames(40);
      if (row.endsAlone)
         EXPECT_FALSE(owner) << "the effect ran to its end";
      else
      {
         ASSERT_TRUE(owner);
         owner->deleteObject();
      }
      frames(10);
   }
}

TEST_F(KeptPointerDeleteTest, WaterDeletedByAScriptBetweenFrames)
{
   addWater();
   Vector<SceneObject*> waters;
   gClientSceneGraph->getWaterObjectList(waters);
   ASSERT_EQ(waters.size(), 1u);
   Projectile* projectile = shot(Point3F(0, 0, -10));
   ASSERT_NE(projectile, nullptr);
   frames(1);
   EXPECT_GT(projectile->getEmitter(true)->getParticleCount(), 0u) << "the trail starts under water";
   const U32 dry = projectile->getEmitter(false)->getParticleCount();

   const std::string deleted = deleteFromScript(waters[0]);
   EXPECT_EQ(keptLog(), deleted);
   EXPECT_FALSE(keptExists());
   gClientSceneGraph->getWaterObjectList(waters);
   EXPECT_EQ(waters.size(), 0u);
   // The scene's water list no longer holds it: the trail goes on in the air.
   frames(5);
   EXPECT_GT(projectile->getEmitter(false)->getParticleCount(), dry);
   projectile->deleteObject();
   frames(10);
}

const S32 HudWidth = 640;
const S32 HudHeight = 480;

class KeptPointerHudDeleteTest : public GuiDrawTest<HudTest<GuiTextTest>>
{
protected:
   KeptPointerHudDeleteTest() : GuiDrawTest("kept hud pointers", HudWidth, HudHeight) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      if (IsSkipped()) return;
      eval(kDeleteKept);
   }

   // A press of the left button at a point of the board, as the canvas
   // hands it on.
   static void clickAt(GuiControl* board, const Point2I& point)
   {
      GuiEvent event;
      event.mousePoint = point;
      event.mouseClickCount = 1;
      board->onMouseDown(event);
   }
};

TEST_F(KeptPointerHudDeleteTest, ScoreboardPlayerDeletedBetweenTheFrameAndTheClick)
{
   eval("function GuiPlayerStatusHud::onSelect(%this) { $selected = %this.getSelectedId(); }"
        "$selected = \"none\";");
   controlPlayer(3);
   HudPlayer* runner = player(3, 7, "Runner");
   GuiPlayerStatusHud* board = makeControl<GuiPlayerStatusHud>(0, 0, 300, 400, content);
   ASSERT_NE(board, nullptr);
   drawClipped(board);
   const GuiPlayerStatusHud::Slot& cell = board->playerSlot(9);
   ASSERT_EQ(cell.id, 7);
   const Point2I inside = cell.rect.point + Point2I(3, 3);
   clickAt(board, inside);
   ASSERT_STREQ(eval("return $selected;"), "7") << "a listed player is selected";
   eval("$selected = \"none\";");

   const std::string deleted = deleteFromScript(runner);
   EXPECT_EQ(keptLog(), deleted);
   EXPECT_FALSE(keptExists());
   // The click comes before the next frame lists the players again.
   clickAt(board, inside);
   EXPECT_STREQ(eval("return $selected;"), "none") << "a player no longer there is not selected";
   drawClipped(board);
   EXPECT_EQ(board->playerSlot(9).id, -1);
   board->deleteObject();
}

TEST_F(KeptPointerHudDeleteTest, NameHudSpareProfileDeletedByAScript)
{
   struct Row
   {
      const char* name;
      const char* setup; // run once the Names control is awake
   };
   const Row rows[] = {
       {"the profile found on waking", ""},
       {"a profile a script set", "Names.backupProfile = SpareProfile;"},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      eval("new GuiControlProfile(GuiShapeNameHudProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; };"
           "new GuiControlProfile(SpareProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; };"
           "if (!isObject(NamesOwnProfile))"
           "   new GuiControlProfile(NamesOwnProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; };");
      GuiControl* root = makeControl(0, 0, 300, 200);
      // Drawn with a profile of its own: only the spare one goes.
      eval("new GuiShapeNameHud(Names) {"
           "   profile = NamesOwnProfile; position = \"0 0\"; extent = \"300 200\"; };");
      GuiShapeNameHud* names = dynamic_cast<GuiShapeNameHud*>(Sim::findObject("Names"));
      ASSERT_NE(names, nullptr);
      root->addObject(names);
      root->awaken();
      eval(row.setup);
      const char* expected = row.setup[0] ? "SpareProfile" : "GuiShapeNameHudProfile";
      ASSERT_STREQ(eval("return Names.backupProfile;"), expected);

      const std::string deleted = deleteFromScript(Sim::findObject(expected));
      EXPECT_EQ(keptLog(), deleted);
      EXPECT_FALSE(keptExists());
      // Read, drawn, put to sleep and woken again.
      EXPECT_STREQ(eval("return Names.backupProfile;"), "");
      drawClipped(names);
      root->sleep();
      root->awaken();
      EXPECT_STRNE(eval("return Names.backupProfile;"), expected);
      root->deleteObject();
      eval("if (isObject(GuiShapeNameHudProfile)) GuiShapeNameHudProfile.delete();"
           "if (isObject(SpareProfile)) SpareProfile.delete();");
   }
}
class KeptPointerVehicleDeleteTest : public VehicleTest
{
protected:
   void SetUp() override
   {
      VehicleTest::SetUp();
      Con::evaluate(kDeleteKept);
   }
};

TEST_F(KeptPointerVehicleDeleteTest, GroundUnderACarDeletedBetweenTicks)
{
   WheeledVehicle* car = makeCar(Point3F(4, 4, mGround + 1.5f));
   run(car, move(), 30);
   for (S32 i = 0; i < car->getWheelCount(); i++)
      ASSERT_EQ(static_cast<SceneObject*>(car->getWheel(i)->surface.object), mTerrain)
          << "wheel " << i << " stands on the ground";
   const F32 resting = car->getTransformPosition().z;

   const std::string deleted = deleteFromScript(mTerrain);
   mTerrain = nullptr;
   EXPECT_EQ(keptLog(), deleted);
   EXPECT_FALSE(keptExists());
   for (S32 i = 0; i < car->getWheelCount(); i++)
      EXPECT_EQ(static_cast<SceneObject*>(car->getWheel(i)->surface.object), nullptr) << "wheel " << i;
   // Nothing below now: the car drops, drawn as it goes.
   for (int i = 0; i < 10; i++)
   {
      run(car, move(), 1);
      car->advanceTime(0.032f);
   }
   EXPECT_LT(car->getTransformPosition().z, resting - 0.5f);
}
} // namespace
