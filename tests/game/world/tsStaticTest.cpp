// Scenery shapes: which details collide and which answer rays, rays and
// poly lists through the shape, and the shape names that fail onAdd.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../console/folderSimTestFixture.h"
#include "shapeWriter.h"
#include "collision/collision.h"
#include "collision/concretePolyList.h"
#include "console/console.h"
#include "game/gameProcess.h"
#include "game/world/tsStatic.h"
#include "lighting/qkObjectLighting.h"
#include "shapes/tsShape.h"
#include "sim/netStringTable.h"

#include "../gameTestObjects.h"

namespace
{
// The cube with details "Detail10" (0), "Collision-1" (1), "LOS-10" (2) and
// "Collision-3" (3).
shapeWriter::Shape sceneryShape()
{
   // The cube keeps one object and gains one mesh per detail; each detail's first value indexes
   // names, so the four details are names 2 to 5.
   shapeWriter::Shape s = shapeWriter::cubeShape();
   s.names = {"Root", "Cube", "Detail10", "Collision-1", "LOS-10", "Collision-3"};
   s.objects = {{1, 4, 0, 1}};
   s.details = {{2, 0, 0, 10.0f}, {3, 0, 1, -1.0f}, {4, 0, 2, -1.0f}, {5, 0, 3, -1.0f}};
   s.meshes = {shapeWriter::cubeMesh(), shapeWriter::cubeMesh(), shapeWriter::cubeMesh(),
               shapeWriter::cubeMesh()};
   // The cube's animation data is dropped, leaving a shape with no sequences, triggers or node
   // transforms.
   s.sequences.clear();
   s.triggers.clear();
   s.groundRotations.clear();
   s.groundTranslations.clear();
   s.nodeRotations.clear();
   s.nodeTranslations.clear();
   s.smallestVisibleDL = 0;
   s.radius = 4.0f;
   return s;
}

// Copies an engine Vector into a std::vector so EXPECT_EQ can compare lists and print both on
// failure.
std::vector<S32> asStdVector(const Vector<S32>& list)
{
   return std::vector<S32>(list.begin(), list.end());
}
} // namespace

// Each test gets the scenery shape written to shapes/rock.dts in its folder, with that folder on
// the resource path and .dts files loading as shapes; TearDown deletes connections, then every
// object left in the root group (last first, until the group is empty), then resets both process
// lists.
class TSStaticTest : public FolderSimTest
{
protected:
   TSStaticTest() : FolderSimTest("tsStatic") {}

   // True only when SetUp created the net string table, so TearDown destroys a table it made and
   // leaves one that earlier code made.
   bool mOwnStrings = false;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      FolderSimTest::SetUp();
      resetGameConnectionTestState();
      // The extension must be registered before any TSStatic loads rock.dts, or the file would not
      // be built into a shape.
      gResourceManager->registerExtension(".dts", constructTSShape);
      const std::vector<U8> bytes = shapeWriter::write(sceneryShape(), 24);
      std::filesystem::create_directories(mFolder / "shapes");
      std::ofstream(mFolder / "shapes" / "rock.dts", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      gResourceManager->addPath("shapes");
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimGroup* root = Sim::getRootGroup();
      while (root->size())
         root->last()->deleteObject();
      gClientProcessList.reset();
      gServerProcessList.reset();
      if (mOwnStrings) NetStringTable::destroy();
      FolderSimTest::TearDown();
   }

   // Returns nullptr when registerObject refuses the object (onAdd failed), deleting it first;
   // only registered objects join the root group, where TearDown deletes them.
   TSStatic* makeStatic(const std::string& shape, bool noCollision = false)
   {
      TSStatic* object = new TSStatic;
      object->shapeName = gStringTable->insert(shape.c_str());
      object->disableCollision = noCollision;
      if (!object->registerObject())
      {
         delete object;
         return nullptr;
      }
      Sim::getRootGroup()->addObject(object);
      return object;
   }
};

TEST_F(TSStaticTest, DetailsCollideAndAnswerRays)
{
   TSStatic* rock = makeStatic("shapes/rock.dts");
   ASSERT_NE(rock, nullptr);
   // Collision details are the two "Collision-" ones (1 and 3); ray details are "LOS-10" (2) and
   // also Collision-3, while Collision-1 does not answer rays.
   EXPECT_EQ(asStdVector(rock->getCollisionDetails()), (std::vector<S32>{1, 3}));
   EXPECT_EQ(asStdVector(rock->getLOSDetails()), (std::vector<S32>{2, 3}));
   EXPECT_EQ(rock->getTypeMask() & 0x5000001u, 0x5000001u);
   EXPECT_NE(rock->getTypeMask() & QkStaticObjectTypeMask, 0u);

   RayInfo hit;
   // The ray runs 20 units from y = -10 to y = 10, so t of 0.45 puts the hit at y = -10 + 0.45 ×
   // 20 = -1; the same ray at z = 8 passes over the shape.
   ASSERT_TRUE(rock->castRay(Point3F(0, -10, 2), Point3F(0, 10, 2), &hit));
   EXPECT_EQ(hit.object, rock);
   EXPECT_NEAR(hit.t, 0.45f, 0.01f);
   EXPECT_FALSE(rock->castRay(Point3F(0, -10, 8), Point3F(0, 10, 8), &hit));

   ConcretePolyList polys;
   // A query box equal to the object's world box must produce polygons.
   EXPECT_TRUE(rock->buildPolyList(&polys, rock->getWorldBox(), SphereF()));
   EXPECT_FALSE(polys.isEmpty());

   // Rays still have their "los-" detail but are refused.
   TSStatic* ghost = makeStatic("shapes/rock.dts", true);
   ASSERT_NE(ghost, nullptr);
   // With collision off, detail 3 leaves the ray list with the collision list, so only the "LOS-"
   // detail 2 remains.
   EXPECT_TRUE(ghost->getCollisionDetails().empty());
   EXPECT_EQ(asStdVector(ghost->getLOSDetails()), std::vector<S32>{2});
   EXPECT_FALSE(ghost->castRay(Point3F(0, -10, 2), Point3F(0, 10, 2), &hit));
}

TEST_F(TSStaticTest, ShapeNamesThatFailOnAdd)
{
   // An empty name and a file that is not there each fail registration and print their own onAdd
   // message.
   EXPECT_EQ(makeStatic(""), nullptr);
   EXPECT_TRUE(printed("TSStatic::onAdd: no shape name!"));
   EXPECT_EQ(makeStatic("shapes/none.dts"), nullptr);
   EXPECT_TRUE(printed("TSStatic::onAdd: unable to load shape: shapes/none.dts"));

   // A path leaving the tree, which every client would refuse, is refused
   // by the server with the clients' message, so the clients stay and see
   // the rest of the scene.
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   // The path climbs one folder and comes back into the test folder by name, so it reaches the
   // same rock.dts that loads below, yet it is refused.
   const std::string outside = "../" + mFolder.filename().string() + "/shapes/rock.dts";
   const struct
   {
      const char* name;
      std::string shape;
   } unsafe[] = {{"parent folder", outside}, {"absolute", (mFolder / "shapes/rock.dts").string()}};
   for (const auto& c : unsafe)
   {
      // Clearing the captured messages makes printed() see only this case's output.
      messages().clear();
      EXPECT_EQ(makeStatic(c.shape), nullptr) << c.name;
      EXPECT_TRUE(printed("TSStatic::onAdd: unable to load shape: " + c.shape)) << c.name;
   }
   // After both refusals an in-tree name still loads, and, scoped to every client, it reaches the
   // client in four exchanges with the connection kept and no net error.
   TSStatic* rock = makeStatic("shapes/rock.dts");
   ASSERT_NE(rock, nullptr);
   rock->setScopeAlways();
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 4);
   ASSERT_TRUE(mClient);
   EXPECT_STREQ(NetConnection::getLastError(), "");
}

// Data blocks name files for every client too: the server refuses a name
// leaving the tree when the data block is made, before any client sees it.
TEST_F(TSStaticTest, DataBlocksWithUnsafeFileNamesAreRefusedOnTheServer)
{
   // A real shape, named by its absolute path.
   // Forward slashes: a script string reads a backslash as an escape.
   const std::string outside = (mFolder / "shapes/rock.dts").generic_string();
   // Each case gives the data block class, the field holding the file name, and the text expected
   // in the preload failure; an empty text matches any message, so the shape case checks only the
   // data block name and the path.
   const struct
   {
      const char* name;
      const char* className;
      const char* field;
      const char* message;
   } cases[] = {
       {"shape", "ShapeBaseData", "shapeFile", ""},
       {"image", "ShapeBaseImageData", "shapeFile", "Unable to load shape"},
       {"particle", "ParticleData", "textureName", "ParticleData: unsafe file name"},
       {"splash", "SplashData", "texture[0]", "SplashData: unsafe file name"},
       {"lightning", "LightningData", "strikeTextures[0]", "LightningData: unsafe file name"},
       {"weather", "WeatherLightningData", "flashTextures[0]", "WeatherLightningData: unsafe file name"},
       {"precipitation", "PrecipitationData", "dropTexture", "PrecipitationData: unsafe file name"},
   };
   for (const auto& c : cases)
   {
      messages().clear();
      const std::string name = std::string("Unsafe_") + c.name;
      Con::evaluate(("datablock " + std::string(c.className) + "(" + name + ") { " + c.field + " = \"" + outside +
                     "\"; };")
                        .c_str());
      // A refused data block is never registered under its name.
      EXPECT_EQ(Sim::findObject(name.c_str()), nullptr) << c.name;
      // Passes only when one message holds all three: the preload failure for this data block, the
      // case's text and the path.
      bool said = false;
      for (const CapturedMessage& m : messages())
         said |= m.text.find("preload failed for " + name) != std::string::npos &&
                 m.text.find(c.message) != std::string::npos && m.text.find(outside) != std::string::npos;
      EXPECT_TRUE(said) << c.name;
   }
}
