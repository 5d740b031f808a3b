#ifndef TESTS_EDITORS_WORLDEDITORFIXTURE_H
#define TESTS_EDITORS_WORLDEDITORFIXTURE_H

// A world editor over a local connection pair: the editor's cursors and
// handle images made by the test, a control object that answers a fixed
// camera point, and helpers that place boxed test shapes (ghosted to the
// client) in a small mission: "MissionGroup" holding a layer group.

#include <string>

#include "gui/guiImageFixture.h"

#include "console/simSet.h"
#include "editors/editTSCtrl.h"
#include "editors/worldEditor.h"
#include "game/gameProcess.h"
#include "game/gameTestObjects.h"
#include "game/world/tsStatic.h"
#include "shapeWriter.h"
#include "shapes/tsShape.h"

#include <gtest/gtest.h>

#include <initializer_list>

// True when name is one of the space-separated words of list.
inline bool editorTestListed(const char* list, const char* name)
{
   return (std::string(" ") + list + " ").find(std::string(" ") + name + " ") != std::string::npos;
}

// Of names, each listed in gone no longer finds an object and each listed
// in kept still does.
inline void expectGoneAndKept(const char* gone, const char* kept, std::initializer_list<const char*> names)
{
   for (const char* name : names)
   {
      if (editorTestListed(gone, name))
      {
         EXPECT_EQ(Sim::findObject(name), nullptr) << name;
      }
      if (editorTestListed(kept, name))
      {
         EXPECT_NE(Sim::findObject(name), nullptr) << name;
      }
   }
}

class WorldEditorTest : public GuiImageTest
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   ShapeBaseData* mData = nullptr;
   TestShape* mCamera = nullptr;
   SimGroup* mMission = nullptr;
   SimGroup* mLayer = nullptr;
   WorldEditor* mEditor = nullptr;

   void SetUp() override
   {
      GuiImageTest::SetUp();
      resetGameConnectionTestState();
      EditTSCtrl::consoleInit();
      EditTSCtrl::smEditCameraMatrix.identity();
      EditTSCtrl::smEditCameraPosition.set(0.0f, 0.0f, 0.0f);
      ASSERT_NE(makeProfile(), nullptr);
      for (const char* name : {"DefaultCursor", "EditorHandCursor", "EditorRotateCursor", "EditorMoveCursor",
                               "EditorArrowCursor"})
         eval((std::string("new GuiCursor(") + name + ");").c_str());
      for (const char* name :
           {"common/editor/SelectHandle", "common/editor/DefaultHandle", "common/editor/LockedHandle"})
         writeSolid(name, 4, 4, ColorI(255, 255, 255, 255));

      mData = new ShapeBaseData;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject("WEditShapeData"));
      mCamera = makeTestShape(mData);
      mCamera->fixedCamera = true;
      mCamera->cameraPoint.set(0.0f, -100.0f, 50.0f);

      mMission = new SimGroup;
      ASSERT_TRUE(mMission->registerObject("MissionGroup"));
      Sim::getRootGroup()->addObject(mMission);
      mLayer = new SimGroup;
      ASSERT_TRUE(mLayer->registerObject("WEditLayer"));
      mMission->addObject(mLayer);

      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      mServer->setControlObject(mCamera);
   }

   void TearDown() override
   {
      if (mEditor) mEditor->deleteObject();
      deleteGameConnections();
      GuiImageTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   // Makes the editor; false when its onAdd failed.
   bool makeEditor()
   {
      mEditor = new WorldEditor;
      if (mEditor->registerObject("WEdit")) return true;
      delete mEditor;
      mEditor = nullptr;
      return false;
   }

   // A shape with a box of +-half about its origin (or the given box) at
   // position, in group (the root group when none), scoped to every client.
   TestShape* addShape(const Point3F& position, SimGroup* group = nullptr, const char* name = nullptr,
                       const Box3F* box = nullptr)
   {
      TestShape* shape = makeTestShape(mData);
      if (name) shape->assignName(name);
      if (group) group->addObject(shape);
      shape->setObjBox(box ? *box : Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1)));
      MatrixF at(true);
      at.setPosition(position);
      shape->setWorldTransform(at);
      shape->addToScene();
      shape->setScopeAlways();
      return shape;
   }

   // A static shape of the writer's cube, made by script as a mission file
   // would; added to group.
   TSStatic* addStatic(const char* name, const char* position, SimGroup* group)
   {
      if (!gResourceManager->find("cube.dts"))
      {
         gResourceManager->registerExtension(".dts", constructTSShape);
         const std::vector<U8> bytes = shapeWriter::write(shapeWriter::cubeShape(), 24);
         FileStream out;
         EXPECT_TRUE(gResourceManager->openFileForWrite(out, "cube.dts"));
         EXPECT_TRUE(out.write(U32(bytes.size()), bytes.data()));
         out.close();
         gResourceManager->addResource("cube.dts");
      }
      eval((std::string("new TSStatic(") + name + ") { shapeName = \"cube.dts\"; position = \"" + position +
            "\"; };")
               .c_str());
      TSStatic* shape = dynamic_cast<TSStatic*>(Sim::findObject(name));
      if (shape && group) group->addObject(shape);
      return shape;
   }

   void startGhosting()
   {
      mServer->activateGhosting();
      exchangePackets(mServer, mClient, 8);
   }

   SceneObject* ghostOf(SceneObject* object)
   {
      const S32 index = mServer->getGhostIndex(object);
      return index < 0 ? nullptr : dynamic_cast<SceneObject*>(mClient->resolveGhost(index));
   }
};

#endif
