// The engine's own sets and groups (RootGroup and the named ones Sim::init
// makes) asked to go by a script: the delete is refused with one line that
// names the set and what it holds, they cannot be moved into a group that a
// script deletes, and the engine goes on reading them: keys through the main
// loop's input path, a client that connects afterwards, frames drawn after a
// light's owner went, schedules aimed at 0. Nothing reads what the script
// freed (ASan here, memcheck in the "valgrind" entry).

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <string>

#include "console/simTestFixture.h"
#include "game/demoGame.h"
#include "game/gameProcess.h"
#include "gui/core/guiCanvas.h"
#include "lighting/lightManager.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "sceneGraph/sceneGLFixture.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/actionMap.h"
#include "sim/netConnection.h"
#include "terrain/sun.h"

#include "gameTestObjects.h"

namespace
{
// The line a script's delete of the named set prints.
std::string refusedDelete(const char* set, const char* holds)
{
   return std::string("SimObject::delete - ") + set + " holds " + holds +
          ": it is the engine's own and stays in RootGroup until the engine shuts down.";
}

bool engineSetExists(const char* name)
{
   return Sim::findObject(name) != nullptr;
}

class EngineSetDeleteTest : public SimTest
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   bool mOwnGraphs = false;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      if (!gClientSceneGraph)
      {
         gClientSceneGraph = new SceneGraph(true);
         gServerSceneGraph = new SceneGraph(false);
         mOwnGraphs = true;
      }
      ActionMap::clearPressedBindings();
   }

   void TearDown() override
   {
      deleteGameConnections();
      if (Canvas) Canvas->deleteObject();
      Canvas = nullptr;
      ActionMap::clearPressedBindings();
      gClientProcessList.reset();
      gServerProcessList.reset();
      SimTest::TearDown();
      if (mOwnGraphs)
      {
         delete gClientSceneGraph;
         delete gServerSceneGraph;
         gClientSceneGraph = gServerSceneGraph = nullptr;
      }
   }

   // A canvas without a window, as the main loop offers input to it.
   static void makeCanvas()
   {
      GuiCanvas* canvas = new GuiCanvas;
      ASSERT_TRUE(canvas->registerObject("Canvas"));
      Canvas = canvas;
   }

   // A press and release of the key through the main loop's input path:
   // GlobalActionMap, the canvas, then the pushed maps.
   static void press(U16 code)
   {
      DemoGame game;
      for (U8 action : {U8(ActionMake), U8(ActionBreak)})
      {
         InputEvent event;
         event.deviceType = KeyboardDevice;
         event.objectType = SI_KEY;
         event.objectCode = code;
         event.action = action;
         event.value = action == ActionMake ? 1.0f : 0.0f;
         game.onInput(&event);
      }
   }
};

const U16 c_keyW = KEY_A + ('w' - 'a');

// A 3D view that draws with the sun's light, on Mesa.
class EngineSetDrawDeleteTest : public SceneGLFixture
{
protected:
   EngineSetDrawDeleteTest() : SceneGLFixture("engineSetDraw") {}

   void SetUp() override
   {
      SceneGLFixture::SetUp();
      if (!running) return;
      mSavedGraph = gClientSceneGraph;
      gClientSceneGraph = graph;
   }

   void TearDown() override
   {
      if (running) gClientSceneGraph = mSavedGraph;
      SceneGLFixture::TearDown();
   }

   SceneGraph* mSavedGraph = nullptr;
};
} // namespace

// Two maps bind w; the script deletes the set of pushed maps (or the group
// of every map), then the map on top. The key still reaches the map below,
// and never the one that went.
TEST_F(EngineSetDeleteTest, ActionMapSetsRefuseADeleteAndKeysReachTheMapsLeft)
{
   struct Row
   {
      const char* name;
      const char* set;
      const char* holds;
   };
   const Row rows[] = {
       {"the pushed maps", "ActiveActionMapSet", "the pushed action maps that take the input"},
       {"every map", "ActionMapGroup", "every action map"},
   };
   makeCanvas();
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      messages().clear();
      Con::evaluate("$keys = \"\";"
                    "function onBelow(%v) { $keys = $keys @ \"below\" @ %v @ \";\"; }"
                    "function onTop(%v) { $keys = $keys @ \"top\" @ %v @ \";\"; }"
                    "new ActionMap(BelowMap); BelowMap.bind(keyboard, \"w\", onBelow); BelowMap.push();"
                    "new ActionMap(TopMap); TopMap.bind(keyboard, \"w\", onTop); TopMap.push();");
      press(c_keyW);
      EXPECT_EQ(std::string(Con::getVariable("$keys")), "top1;top0;");

      Con::evaluate((std::string(row.set) + ".delete();").c_str());
      EXPECT_TRUE(printed(refusedDelete(row.set, row.holds)));
      EXPECT_TRUE(engineSetExists(row.set));
      EXPECT_TRUE(engineSetExists("TopMap")) << "its maps stay";
      Con::evaluate("$keys = \"\"; TopMap.delete();");
      press(c_keyW);
      EXPECT_EQ(std::string(Con::getVariable("$keys")), "below1;below0;");
      EXPECT_EQ(Sim::getActiveActionMapSet()->size(), 1u);
      Con::evaluate("BelowMap.delete();");
      EXPECT_TRUE(Sim::getActiveActionMapSet()->empty());
   }
}

// A script deletes the set of ghost-always objects, then the sun, then a
// client connects: it is sent the mission area that is left.
TEST_F(EngineSetDeleteTest, GhostAlwaysSetRefusesADeleteAndALaterClientGetsWhatIsLeft)
{
   Con::evaluate("new Sun(LateSun) { azimuth = 30; elevation = 50; }; new MissionArea(LateArea);");
   ASSERT_TRUE(engineSetExists("LateSun"));
   ASSERT_EQ(Sim::getGhostAlwaysSet()->size(), 2u);
   Con::evaluate("GhostAlwaysSet.delete(); LateSun.delete();");
   EXPECT_TRUE(printed(refusedDelete("GhostAlwaysSet", "the objects sent to every client that connects")));
   EXPECT_TRUE(engineSetExists("GhostAlwaysSet"));
   EXPECT_EQ(Sim::getGhostAlwaysSet()->size(), 1u);

   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   Con::evaluate((std::string(mServer->getIdString()) + ".activateGhosting();").c_str());
   exchangePackets(mServer, mClient, 8);
   ASSERT_TRUE(mClient);
   EXPECT_EQ(mClient->getGhostsActive(), 1u);
}

// RootGroup refuses a script's delete, so what a script schedules on 0
// still runs (the simulation's clock, advanced here).
TEST_F(EngineSetDeleteTest, RootGroupRefusesADeleteAndSchedulesOnZeroStillRun)
{
   Con::evaluate("$ran = 0; function ranLater() { $ran++; }"
                 "new SimGroup(MissionGroup) { new ScriptObject(Note); };"
                 "RootGroup.delete(); schedule(0, 0, ranLater); RootGroup.schedule(0, \"delete\");"
                 "schedule(0, 0, ranLater);");
   EXPECT_TRUE(printed(refusedDelete("RootGroup", "every object, and runs what schedule() aims at 0")));
   Sim::advanceTime(1);
   EXPECT_EQ(Con::getIntVariable("$ran"), 2);
   for (const char* name : {"RootGroup", "MissionGroup", "Note", "ActionMapGroup"})
      EXPECT_TRUE(engineSetExists(name)) << name;
   // A mission's own group is the script's to delete.
   Con::evaluate("MissionGroup.delete();");
   EXPECT_FALSE(engineSetExists("MissionGroup"));
   EXPECT_FALSE(engineSetExists("Note"));
}

// The routes by which a script's group would take an engine set with it:
// adding it to the group, taking it out of RootGroup, clearing RootGroup,
// and a tree view's delete of the items showing it.
TEST_F(EngineSetDeleteTest, EngineSetsStayInRootGroupWhateverTheScriptMovesOrDeletes)
{
   const char* const all[] = {"ActiveActionMapSet", "GhostAlwaysSet",  "LightSet",
                              "WayPointSet",        "fxReplicatorSet", "fxFoliageSet",
                              "ActionMapGroup",     "ClientGroup",     "GuiGroup",
                              "GuiDataGroup",       "TCPGroup",        "ClientConnectionGroup",
                              "ChunkFileGroup",     "DataBlockGroup",  "qkMissionLightingFilterSet"};
   struct Row
   {
      const char* name;
      const char* script; // %set names the engine set
      const char* line;   // the start of the refusing line, "" when none
   };
   const Row rows[] = {
       {"added to a mission group that is deleted", "new SimGroup(Mine); Mine.add(%set); Mine.delete();",
        "SimGroup::addObject - "},
       {"added to a script group", "new ScriptGroup(Mine); Mine.add(%set); Mine.delete();",
        "SimGroup::addObject - "},
       {"taken out of RootGroup", "RootGroup.remove(%set);", "SimGroup::removeObject - "},
       {"deleted by a schedule", "%set.schedule(0, \"delete\");", "SimObject::delete - "},
   };
   for (const Row& row : rows)
      for (const char* set : all)
      {
         SCOPED_TRACE(std::string(row.name) + ": " + set);
         messages().clear();
         Con::setVariable("$set", set);
         Con::evaluate((std::string("function moveIt(%set) {") + row.script + "} moveIt($set);").c_str());
         Sim::advanceTime(1);
         SimObject* found = Sim::findObject(set);
         ASSERT_NE(found, nullptr);
         EXPECT_EQ(found->getGroup(), Sim::getRootGroup());
         bool refused = false;
         for (const CapturedMessage& message : messages())
            refused = refused || (message.text.rfind(std::string(row.line) + set + " holds ", 0) == 0);
         EXPECT_TRUE(refused);
      }

   // A tree view's removal of the item showing RootGroup deletes the objects
   // below it that are the script's, not the root.
   messages().clear();
   Con::evaluate("new ScriptObject(Listed); new GuiTreeViewCtrl(Tree); Tree.open(RootGroup);"
                 "Tree.removeItem(Tree.getFirstRootItem());");
   EXPECT_TRUE(
       printed("GuiTreeViewCtrl::removeItem - RootGroup holds every object, and runs what schedule() "
               "aims at 0: it is the engine's own and stays in RootGroup until the engine shuts down."));
   EXPECT_TRUE(engineSetExists("RootGroup"));
   Con::evaluate("if (isObject(Tree)) Tree.delete(); if (isObject(Listed)) Listed.delete();");

   // Clearing RootGroup lets the script's objects go and keeps the engine's.
   messages().clear();
   Con::evaluate("new ScriptObject(Loose); RootGroup.clear();");
   EXPECT_TRUE(printed("Set::clear - the engine's own sets and groups stay in RootGroup until the engine "
                       "shuts down."));
   EXPECT_EQ(Sim::getRootGroup()->size(), sizeof(all) / sizeof(all[0]));
   SimObject* loose = Sim::findObject("Loose");
   ASSERT_NE(loose, nullptr);
   EXPECT_EQ(loose->getGroup(), nullptr);
   loose->deleteObject();
}

// The script deletes the set of light owners, then the sun while frames are
// drawn: the next frame draws without it.
TEST_F(EngineSetDrawDeleteTest, LightSetRefusesADeleteAndTheNextFrameDrawsWithoutTheSun)
{
   Sun* sun = new Sun;
   sun->setNetFlags(NetObject::GhostFlag);
   ASSERT_TRUE(sun->registerObject());
   Sim::getRootGroup()->addObject(sun);
   graph->renderScene();
   EXPECT_NE(graph->getLightManager()->getSunLight(), nullptr) << "the sun lights the frame";

   Con::evaluate("LightSet.delete();");
   EXPECT_TRUE(printed(refusedDelete("LightSet", "the objects whose lights the 3D view draws with")));
   Con::evaluate((std::string(sun->getIdString()) + ".delete();").c_str());
   EXPECT_TRUE(Sim::getLightSet()->empty());
   graph->renderScene();
   EXPECT_EQ(graph->getLightManager()->getSunLight(), nullptr);
}
