#ifndef TESTS_EDITORS_TERRAINEDITORFIXTURE_H
#define TESTS_EDITORS_TERRAINEDITORFIXTURE_H

// A terrain editor on a canvas, attached to a mission terrain ("Terrain" in
// "MissionGroup") that is ghosted to the client of a local connection pair.
// The terrain's heights and material bytes come from the test's layout;
// strokes are edit mouse events straight down onto chosen grid points.

#include <string>

#include "console/simSet.h"
#include "editors/terrainEditor.h"
#include "game/gameProcess.h"
#include "game/gameTestObjects.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTypes.h"
#include "terrain/terrainTestFixture.h"

class TerrainEditorTest : public TerrainTest
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   SimGroup* mMission = nullptr;
   TerrainBlock* mTerrain = nullptr;
   TerrainBlock* mGhost = nullptr;
   GuiCanvas* mCanvas = nullptr;
   TerrainEditor* mEditor = nullptr;

   // The terrain the test edits; flat at height 0 with one material.
   virtual terrainTest::FileLayout layout() { return terrainTest::FileLayout(); }

   void SetUp() override
   {
      TerrainTest::SetUp();
      resetGameConnectionTestState();
      EditTSCtrl::consoleInit();
      EditTSCtrl::smEditCameraMatrix.identity();
      GuiControlProfile* profile = new GuiControlProfile;
      profile->mCanKeyFocus = true;
      ASSERT_TRUE(profile->registerObject("GuiDefaultProfile"));
      Con::evaluate("new GuiCursor(EditorArrowCursor);");

      addFile("t/edit.ter", terrainTest::makeBytes(layout()));
      mTerrain = addBlock("t/edit.ter", "Terrain");
      ASSERT_NE(mTerrain, nullptr);
      mMission = new SimGroup;
      ASSERT_TRUE(mMission->registerObject("MissionGroup"));
      Sim::getRootGroup()->addObject(mMission);
      mMission->addObject(mTerrain);

      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      mServer->activateGhosting();
      exchangePackets(mServer, mClient, 8);
      const S32 index = mServer->getGhostIndex(mTerrain);
      ASSERT_GE(index, 0);
      mGhost = dynamic_cast<TerrainBlock*>(mClient->resolveGhost(index));
      ASSERT_NE(mGhost, nullptr);

      mCanvas = new GuiCanvas;
      ASSERT_TRUE(mCanvas->registerObject());
      mEditor = new TerrainEditor;
      mEditor->mBounds.set(0, 0, 64, 64);
      ASSERT_TRUE(mEditor->registerObject("TEdit"));
      mCanvas->setContent(mEditor);
      mEditor->setFirstResponder();
      ASSERT_TRUE(mEditor->isFirstResponder());
      Con::evaluate("TEdit.attachTerrain(Terrain);");
      ASSERT_EQ(mEditor->getTerrain(), mTerrain);
      messages().clear();
   }

   void TearDown() override
   {
      if (mCanvas) mCanvas->deleteObject();
      deleteGameConnections();
      if (mMission) mMission->deleteObject();
      TerrainTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   TerrainFile* file() const { return mTerrain->getFile(); }
   U16 rawHeight(S32 x, S32 y) const { return file()->getHeight(x, y); }
   F32 height(S32 x, S32 y) const { return F32(rawHeight(x, y)) / 32.0f; }
   void setHeight(S32 x, S32 y, F32 h) { mTerrain->setHeight(Point2I(x, y), h); }

   // A ray straight down onto grid point (x, y) from above the terrain.
   EditMouseEvent eventAt(S32 x, S32 y, U8 modifier = 0) const
   {
      EditMouseEvent event;
      event.pos.set(-1024.0f + 8.0f * F32(x), -1024.0f + 8.0f * F32(y), 1000.0f);
      event.vec.set(0.0f, 0.0f, -1.0f);
      event.event.modifier = modifier;
      return event;
   }

   // Moves the brush to (x, y), presses, and releases without a repeat.
   void stroke(S32 x, S32 y, U8 modifier = 0)
   {
      const EditMouseEvent event = eventAt(x, y, modifier);
      mEditor->onEditMouseMove(event);
      mEditor->onEditMouseDown(event);
      mEditor->onEditMouseUp(event);
   }

   static std::string eval(const std::string& script) { return Con::evaluate(script.c_str()); }

   std::vector<std::string> errors() const
   {
      std::vector<std::string> out;
      for (const CapturedMessage& m : messages())
         if (m.level == 2) out.push_back(m.text);
      return out;
   }
};

#endif
