/*
 * Gives each shape-image test a folder holding two generated shape files, a Carrier shape data
 * block and a Gun::onFire script that appends to $log, plus helpers to make, tick and ghost
 * shapes. SetUp registers the .dts loader, writes carrier.dts and gun.dts, adds the shapes path,
 * and only then evaluates the Carrier data block that names its file; kGun is left for each test
 * to evaluate. makeShape puts every shape in the root group. TearDown deletes the connections,
 * then every root-group object and the client emitters, and then resets both process lists.
 * connect() fills mClient and mServer, which exchange and ghostOf rely on; ghostOf finds a server
 * object's client copy by its ghost index.
 */
#ifndef TESTS_GAME_SHAPEIMAGEFIXTURE_H
#define TESTS_GAME_SHAPEIMAGEFIXTURE_H

// Shape objects carrying mounted images: a carrier shape ("Carrier", mass
// 10, "mount0" at (1, 0, 0)) and a gun shape written into the test's folder,
// the image "Gun" of kGun, and a local client/server pair on demand.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../console/folderSimTestFixture.h"
#include "shapeWriter.h"
#include "console/console.h"
#include "game/gameProcess.h"
#include "game/shapeBase/shapeBase.h"
#include "game/shapeBase/shapeImage.h"
#include "shapes/tsShape.h"
#include "sim/netStringTable.h"

#include "../gameTestObjects.h"

namespace shapeImageTest
{
// The carrier: a cube with "mount0" at (1, 0, 0), five sequences.
inline shapeWriter::Shape carrierShape()
{
   // Starts from the cube shape and swaps in three nodes, one mesh object and one detail; the name
   // indices 4 to 8 become five two-keyframe sequences named "a" to "e".
   shapeWriter::Shape s = shapeWriter::cubeShape();
   s.names = {"Root", "Cube", "detail2", "mount0", "a", "b", "c", "d", "e"};
   s.nodes = {{0, -1}, {1, 0}, {3, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 2), Point3F(1, 0, 0)};
   s.objects = {{1, 1, 0, 1}};
   s.meshes = {shapeWriter::cubeMesh()};
   s.subShapes = {{0, 0, 0, 3, 1, 0}};
   s.details = {{2, 0, 0, 10.0f}};
   s.smallestVisibleDL = 0;
   // The cube's trigger, ground and keyframe tables are emptied so that only the sequences added
   // below exist.
   s.triggers.clear();
   s.groundRotations.clear();
   s.groundTranslations.clear();
   s.nodeRotations.clear();
   s.nodeTranslations.clear();
   s.sequences.clear();
   for (S32 name = 4; name <= 8; name++)
   {
      shapeWriter::Sequence q;
      q.name = name;
      q.numKeyframes = 2;
      s.sequences.push_back(q);
   }
   return s;
}

// The gun: "mountPoint" at (0, 0, 0.5), "muzzlePoint" at (0, 1, 0),
// "ejectPoint"; sequences "fire", "fire_vis" and the cyclic "spin".
inline shapeWriter::Shape gunShape()
{
   // Reuses the carrier's mesh, object and detail and replaces names, nodes, translations and
   // sequences; sequences take names 6 to 8, so "fire", "fire_vis" and "spin" become sequences 0,
   // 1 and 2, the indices the tests expect.
   shapeWriter::Shape s = carrierShape();
   s.names = {"Root",       "Cube", "detail2",  "mountPoint", "muzzlePoint",
              "ejectPoint", "fire", "fire_vis", "spin"};
   s.nodes = {{0, -1}, {1, 0}, {3, 0}, {4, 0}, {5, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 2), Point3F(0, 0, 0.5f), Point3F(0, 1, 0),
                            Point3F(0.5f, 0, 0)};
   s.subShapes = {{0, 0, 0, 5, 1, 0}};
   s.sequences.clear();
   for (S32 name = 6; name <= 8; name++)
   {
      shapeWriter::Sequence q;
      q.name = name;
      q.numKeyframes = 2;
      if (name == 8) q.flags |= TSShape::Sequence::Cyclic;
      s.sequences.push_back(q);
   }
   return s;
}

// Creates the parent folders first because ofstream does not create them, then writes the bytes in
// binary mode, replacing any file already there.
inline void writeBytes(const std::filesystem::path& path, const std::vector<U8>& bytes)
{
   std::filesystem::create_directories(path.parent_path());
   std::ofstream out(path, std::ios::binary);
   out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The shape of acceptance: Ready waits 0.5 s for the trigger, Fire calls
// onFire and recoils, Reload returns to Ready; 3 and 4 unnamed.
inline const char* const kGun =
    "datablock ShapeBaseImageData(Gun) { shapeFile = \"shapes/gun.dts\"; mass = 2;"
    "   stateName[0] = \"Ready\"; stateTransitionOnTriggerDown[0] = \"Fire\";"
    "   stateTimeoutValue[0] = 0.5; stateWaitForTimeout[0] = true;"
    "   stateName[1] = \"Fire\"; stateFire[1] = true; stateScript[1] = \"onFire\";"
    "   stateTimeoutValue[1] = 0.1; stateTransitionOnTimeout[1] = \"Reload\"; stateRecoil[1] = LightRecoil;"
    "   stateSequence[1] = \"fire\"; stateSequenceRandomFlash[1] = true; stateAllowImageChange[1] = false;"
    "   stateName[2] = \"Reload\"; stateTimeoutValue[2] = 0.3; stateTransitionOnTimeout[2] = \"Ready\";"
    "   stateEnergyDrain[2] = 1.5; stateLoadedFlag[2] = Loaded; stateSpinThread[2] = SpinUp;"
    "   stateName[5] = \"Spare\"; stateTransitionOnWet[5] = \"reload\"; };";

} // namespace shapeImageTest

class ShapeImageTest : public FolderSimTest
{
protected:
   ShapeImageTest() : FolderSimTest("shapeImage") {}

   // Set only when SetUp created the net string table, so TearDown never destroys a table it did
   // not create.
   bool mOwnStrings = false;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      FolderSimTest::SetUp();
      resetGameConnectionTestState();
      gResourceManager->registerExtension(".dts", constructTSShape);
      shapeImageTest::writeBytes(mFolder / "shapes" / "carrier.dts",
                                 shapeWriter::write(shapeImageTest::carrierShape(), 24));
      shapeImageTest::writeBytes(mFolder / "shapes" / "gun.dts",
                                 shapeWriter::write(shapeImageTest::gunShape(), 24));
      gResourceManager->addPath("shapes");
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      ShapeBase::consoleInit();
      // Empties $log; Gun::onFire appends "fire <shape id> <slot>;", so a first shot from slot 0
      // of shape 5 leaves "fire 5 0;".
      Con::setVariable("log", "");
      Con::evaluate("datablock ShapeBaseData(Carrier) { shapeFile = \"shapes/carrier.dts\"; mass = 10;"
                    "   maxEnergy = 100; maxDamage = 1; };");
      Con::evaluate(
          "function Gun::onFire(%db, %obj, %slot) { $log = $log @ \"fire \" @ %obj SPC %slot @ \";\"; }");
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimGroup* root = Sim::getRootGroup();
      // Deletes from the back while any objects remain; the loop ends only because deleting an
      // object takes it out of the group.
      while (root->size())
         root->last()->deleteObject();
      deleteClientEmitters();
      gClientProcessList.reset();
      gServerProcessList.reset();
      if (mOwnStrings) NetStringTable::destroy();
      FolderSimTest::TearDown();
   }

   static ShapeBaseImageData* image(const char* name)
   {
      return dynamic_cast<ShapeBaseImageData*>(Sim::findObject(name));
   }

   // Every shape gets the Carrier data block and joins the root group so TearDown deletes it;
   // EXPECT is used because gtest's ASSERT cannot appear in a function that returns a value. Tests
   // that need a client ghost pass scopeAlways.
   template <class T = ShapeBase> T* makeShape(bool scopeAlways = false)
   {
      T* shape = new T;
      shape->setDataBlock(dynamic_cast<ShapeBaseData*>(Sim::findObject("Carrier")));
      EXPECT_TRUE(shape->registerObject());
      if (scopeAlways) shape->setScopeAlways();
      Sim::getRootGroup()->addObject(shape);
      return shape;
   }

   // Runs ticks with no move; the tests count 0.032 s per tick, so 16 ticks pass Gun's 0.5 s wait
   // in Ready.
   static void tick(ShapeBase* shape, int count)
   {
      for (int i = 0; i < count; i++)
         shape->processTick(nullptr);
   }

   void connect() { ASSERT_EQ(connectLocalPair(mClient, mServer), ""); }

   void exchange(int count = 4) { exchangePackets(mServer, mClient, count); }

   template <class T> T* ghostOf(T* object)
   {
      const S32 index = mServer->getGhostIndex(object);
      // A negative index means the object has no ghost on this connection, and the answer is null.
      return index < 0 ? nullptr : dynamic_cast<T*>(mClient->resolveGhost(index));
   }

   static std::string log() { return Con::getVariable("log"); }
};

#endif
