// Shape replicators: the same locked copies on the server and the client,
// copies only where they belong, turns and scales, the copy class and its
// lighting settings, and the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../console/folderSimTestFixture.h"
#include "shapeWriter.h"
#include "console/simSet.h"
#include "editors/missionEditing.h"
#include "game/fx/fxShapeReplicator.h"
#include "game/world/tsStatic.h"
#include "shapes/tsShape.h"
#include "sim/netStringTable.h"

#include "replicatorWorld.h"

namespace
{
// Type bit given to the level ground boxes in SetUp, so the replicator's placement rays meet them
// as terrain on both sides.
const U32 TerrainTypeBit = 0x4;
// Every client update in this file sends both masks, so the client receives the placement fields
// and the lighting settings together.
const U32 SentMask = fxShapeReplicator::ReplicationMask | fxShapeReplicator::LightingMask;

// A snapshot of one copy's placement, kept so server and client copies can be compared after both
// have built.
struct CopyState
{
   MatrixF transform;
   Point3F scale;
};

// Copies are gathered in getShapes() order and null entries are skipped, so the comparison is
// order-sensitive: both sides must build their copies in the same sequence.
std::vector<CopyState> copiesOf(const fxShapeReplicator* r)
{
   std::vector<CopyState> out;
   for (fxShapeReplicatedStatic* copy : r->getShapes())
      if (copy) out.push_back({copy->getTransform(), copy->getScale()});
   return out;
}

// The client's ring turns by the transform as the wire carries it (a
// rebuilt quaternion), so positions agree to float rounding, not bit for bit.
bool sameCopies(const std::vector<CopyState>& a, const std::vector<CopyState>& b)
{
   // A size mismatch returns first, which keeps the indexing below inside both vectors.
   if (a.size() != b.size()) return false;
   for (size_t i = 0; i < a.size(); i++)
   {
      // All 16 matrix elements are compared within 1e-3. Scales are compared exactly on the next
      // test, since only the transform goes through the rebuilt quaternion.
      for (U32 k = 0; k < 16; k++)
         if (std::fabs(a[i].transform[k] - b[i].transform[k]) > 1e-3f) return false;
      if (a[i].scale != b[i].scale) return false;
   }
   return true;
}

// Counts exact matches rather than testing presence, so a warning repeated once per copy can be
// checked by its count.
size_t timesPrinted(const std::string& text)
{
   size_t n = 0;
   for (const CapturedMessage& m : ConsoleTest::messages())
      n += m.text == text;
   return n;
}
} // namespace

// Each test runs in its own folder, which SetUp fills with a written cube shape reachable as
// 'shapes/rock.dts'.
class ShapeReplicatorTest : public FolderSimTest
{
protected:
   ShapeReplicatorTest() : FolderSimTest("shapeReplicator") {}

   // True only when this fixture created the net string table, so TearDown destroys only a table
   // it made itself.
   bool mOwnStrings = false;
   SurfaceBoxes mBoxes;
   // Every replicator made here, deleted in reverse order at TearDown. A test that deletes one
   // itself must pop it from this list.
   std::vector<fxShapeReplicator*> mReplicators;

   void SetUp() override
   {
      FolderSimTest::SetUp();
      // The .dts loader is registered and the shapes folder added as a resource path, so
      // 'shapes/rock.dts' resolves to the bytes written below.
      gResourceManager->registerExtension(".dts", constructTSShape);
      const std::vector<U8> bytes = shapeWriter::write(shapeWriter::cubeShape(), 24);
      std::filesystem::create_directories(mFolder / "shapes");
      std::ofstream(mFolder / "shapes" / "rock.dts", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      gResourceManager->addPath("shapes");
      // An existing string table is reused and left in place.
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      // Level ground at height 0 on both sides.
      mBoxes.addBoth(TerrainTypeBit, Box3F(Point3F(-500, -500, -1), Point3F(500, 500, 0)));
   }

   void TearDown() override
   {
      // Reset because the editor test sets this global, and otherwise later tests would build in
      // editor mode.
      gMissionEditing = false;
      // Reverse order deletes each client copy before the server it was made from.
      for (auto it = mReplicators.rbegin(); it != mReplicators.rend(); ++it)
         (*it)->deleteObject();
      mBoxes.clear();
      if (mOwnStrings) NetStringTable::destroy();
      FolderSimTest::TearDown();
   }

   // Defaults are six copies within radius 20 and seed 99. The setup callback runs before the
   // transform and registration, so its changes apply to the first build, which happens at
   // registration on the server. The optional name becomes the '[Rocks]' prefix in warnings.
   fxShapeReplicator* makeServer(const std::function<void(fxShapeReplicator*)>& setup,
                                 const char* name = nullptr)
   {
      fxShapeReplicator* r = new fxShapeReplicator;
      r->mShapeFile = gStringTable->insert("shapes/rock.dts");
      r->mShapeCount = 6;
      r->mOuterRadiusX = r->mOuterRadiusY = 20;
      r->mSeed = 99;
      setup(r);
      // The replicator is turned 0.3 about Z at (10, -5, 0), so the tests check copies away from
      // the origin and unturned frame.
      r->setWorldTransform(rotationAboutZ(0.3f, Point3F(10, -5, 0)));
      EXPECT_TRUE(name ? r->registerObject(name) : r->registerObject());
      mReplicators.push_back(r);
      return r;
   }

   // A registered client copy; started through the console function.
   fxShapeReplicator* makeClient(fxShapeReplicator* server, bool start = true)
   {
      // The client copy is built from the server's update with both masks. Passing start=false
      // lets a test change the client, or check it, before StartClientReplication runs.
      fxShapeReplicator* r = clientCopyOf(server, SentMask);
      EXPECT_TRUE(r->registerObject());
      mReplicators.push_back(r);
      if (start) call({"StartClientReplication"});
      return r;
   }
};

TEST_F(ShapeReplicatorTest, ServerAndClientPlaceTheSameLockedCopies)
{
   fxShapeReplicator* server = makeServer(
       [](fxShapeReplicator* r)
       {
          // Turns about Z up to 360, scales 0.5 to 2, and a lift of 2 above the ground, which tops
          // out at z 0.
          r->mShapeRotateMax.set(0, 0, 360);
          r->mShapeScaleMin.set(0.5f, 0.5f, 0.5f);
          r->mShapeScaleMax.set(2, 2, 2);
          r->mOffsetZ = 2;
       });
   // ASSERT because the loops below read the copies; the count equals mShapeCount.
   ASSERT_EQ(server->getShapes().size(), 6u) << "the server copy builds at once";
   fxShapeReplicator* client = makeClient(server, false);
   EXPECT_TRUE(client->getShapes().empty()) << "the client waits for the start";
   call({"StartClientReplication"});
   EXPECT_TRUE(ConsoleTest::printed("Client Replication Startup has Happened!"));
   // Both sides seed from mSeed 99, so the client rebuilds the same six copies in the same order.
   EXPECT_TRUE(sameCopies(copiesOf(client), copiesOf(server)));

   AbstractClassRep* sceneRep = AbstractClassRep::findClassRep("SceneObject");
   for (fxShapeReplicatedStatic* copy : server->getShapes())
   {
      EXPECT_TRUE(copy->isLocked());
      EXPECT_FALSE(copy->isGhostable()) << "never sent";
      EXPECT_FALSE(copy->isGhost());
      EXPECT_STREQ(copy->getClassName(), "fxShapeReplicatedStatic");
      // The copy class derives straight from SceneObject, not from a static-shape class.
      EXPECT_EQ(copy->getClassRep()->getParentClass(), sceneRep);
      EXPECT_STREQ(copy->shapeName, "shapes/rock.dts");
      EXPECT_EQ(copy->getContainer(), &gServerContainer) << "met by the server's rays";
      const Point3F p = copy->getTransform().getPosition();
      // Ground at z 0 plus mOffsetZ 2 gives z 2 for every copy.
      EXPECT_NEAR(p.z, 2.0f, 1e-4f);
      Point3F up;
      copy->getTransform().getColumn(2, &up);
      // Column 2 is the copy's up axis; a z of 1 shows the 360-degree range was applied about Z
      // alone.
      EXPECT_NEAR(up.z, 1.0f, 1e-5f) << "turned about the vertical only";
   }
   for (fxShapeReplicatedStatic* copy : client->getShapes())
   {
      EXPECT_TRUE(copy->isLocked());
      EXPECT_TRUE(copy->isGhost());
      EXPECT_EQ(copy->getContainer(), &gClientContainer);
   }

   // Every update after the start rebuilds the client's copies, alike.
   server->mSeed = 5;
   // inspectPostApply rebuilds the server copies with seed 5, and the update carries the new seed
   // to the already started client.
   server->inspectPostApply();
   sendUpdate(server, client, SentMask);
   EXPECT_TRUE(sameCopies(copiesOf(client), copiesOf(server)));
   EXPECT_EQ(client->getShapes().size(), 6u);

   // HideReplications clears every copy.
   server->mHideReplications = true;
   // Hiding empties the list rather than keeping hidden copies.
   server->inspectPostApply();
   EXPECT_TRUE(server->getShapes().empty());
}

TEST_F(ShapeReplicatorTest, WithoutInteractionsOnlyTheClientHasCopies)
{
   // With interactions off the server builds nothing, yet the client still places all six copies
   // once started.
   fxShapeReplicator* server = makeServer([](fxShapeReplicator* r) { r->mInteractions = false; });
   EXPECT_TRUE(server->getShapes().empty());
   fxShapeReplicator* client = makeClient(server);
   EXPECT_TRUE(ConsoleTest::printed("Client Replication Startup has Happened!"));
   EXPECT_EQ(client->getShapes().size(), 6u);
}

TEST_F(ShapeReplicatorTest, TurnsAndScales)
{
   // Each case checks the heading of every copy's x axis about the vertical, as an absolute angle
   // in radians, and that the up axis stays vertical. Alignment (1, 1, 1) gives exactly 1, the
   // zero vector gives none, and with no rotation range the copies keep heading 0 despite the
   // replicator's own 0.3 turn.
   struct
   {
      const char* name;
      bool align;
      Point3F alignment;
      F32 expectedTurn;
   } turns[] = {{"aligned with (1, 1, 1)", true, {1, 1, 1}, 1.0f},
                {"aligned with (0, 0, 0)", true, {0, 0, 0}, 0.0f},
                {"no rotation range", false, {1, 1, 1}, 0.0f}};
   for (const auto& t : turns)
   {
      fxShapeReplicator* r = makeServer(
          [&](fxShapeReplicator* f)
          {
             f->mAlignToTerrain = t.align;
             f->mTerrainAlignment = t.alignment;
          });
      ASSERT_EQ(r->getShapes().size(), 6u) << t.name;
      for (fxShapeReplicatedStatic* copy : r->getShapes())
      {
         Point3F x, z;
         copy->getTransform().getColumn(0, &x);
         copy->getTransform().getColumn(2, &z);
         // fabs lets either sign of the turn pass.
         EXPECT_NEAR(std::fabs(std::atan2(x.y, x.x)), t.expectedTurn, 1e-5f) << t.name;
         EXPECT_NEAR(z.z, 1.0f, 1e-5f) << t.name;
      }
   }

   // FixShapeAspect stays with the copy it is set on.
   fxShapeReplicator* server = makeServer(
       [](fxShapeReplicator* r)
       {
          r->mFixShapeAspect = true;
          r->mShapeScaleMin.set(0.5f, 0.5f, 0.5f);
          r->mShapeScaleMax.set(2, 2, 2);
       });
   fxShapeReplicator* client = makeClient(server);
   // The flag is not carried by SentMask, so the client scales each axis from its own draw.
   EXPECT_FALSE(client->mFixShapeAspect);
   for (fxShapeReplicatedStatic* copy : server->getShapes())
   {
      const Point3F s = copy->getScale();
      // Exact equality holds because a single drawn value is used for all three axes.
      EXPECT_TRUE(s.x == s.y && s.y == s.z) << s.x << " " << s.y << " " << s.z;
      EXPECT_TRUE(s.x >= 0.5f && s.x <= 2.0f);
   }
   ASSERT_EQ(client->getShapes().size(), 6u);
   for (fxShapeReplicatedStatic* copy : client->getShapes())
   {
      const Point3F s = copy->getScale();
      // With seed 99 and a 0.5 to 2 range, the client's separate per-axis draws differ on every
      // copy.
      EXPECT_FALSE(s.x == s.y && s.y == s.z);
   }
}

TEST_F(ShapeReplicatorTest, CopiesTakeTheLightingFieldsOnly)
{
   fxShapeReplicator* server = makeServer(
       [](fxShapeReplicator* r)
       {
          qkLightingSettings& l = r->getLightingSettings();
          // Flipping the default makes the check meaningful whatever receiveSunLight starts as.
          l.receiveSunLight = !l.receiveSunLight;
          l.useCustomAmbientLighting = true;
          l.customAmbientLighting = ColorF(0.25f, 0.5f, 0.75f, 1.0f);
          // The run-time list entry 3 must not reach the copies, which are checked below to have
          // empty lists.
          l.lightList.push_back(3);
       });
   ASSERT_FALSE(server->getShapes().empty());
   for (fxShapeReplicatedStatic* copy : server->getShapes())
   {
      const qkLightingSettings& l = copy->getLightingSettings();
      EXPECT_EQ(l.receiveSunLight, server->getLightingSettings().receiveSunLight);
      EXPECT_TRUE(l.useCustomAmbientLighting);
      EXPECT_EQ(l.customAmbientLighting, ColorF(0.25f, 0.5f, 0.75f, 1.0f));
      EXPECT_TRUE(l.lightList.empty()) << "the run-time list is the copy's own";
   }
}

// The client resolves no light names: its copies are lit by the ghost
// indices the server sent for the replicator's lightGroupName.
TEST_F(ShapeReplicatorTest, ClientCopiesTakeTheLightsSentForTheGroup)
{
   fxShapeReplicator* server = makeServer(
       [](fxShapeReplicator* r) { r->getLightingSettings().lightGroupName = gStringTable->insert("Lamps"); });
   // The three ghost indices go into the client's list before the start, and each copy must end up
   // with the same indices in the same order.
   fxShapeReplicator* client = makeClient(server, false);
   const std::vector<S32> sent = {4, 9, 11};
   for (S32 index : sent)
      client->getLightingSettings().lightList.push_back(index);
   call({"StartClientReplication"});
   ASSERT_FALSE(client->getShapes().empty());
   for (fxShapeReplicatedStatic* copy : client->getShapes())
   {
      const Vector<S32>& list = copy->getLightingSettings().lightList;
      // Converted to std::vector so the comparison covers both order and length.
      EXPECT_EQ(std::vector<S32>(list.begin(), list.end()), sent);
   }
}

TEST_F(ShapeReplicatorTest, RefusalsLeaveNoCopies)
{
   struct
   {
      const char* name;
      std::function<void(fxShapeReplicator*)> setup;
      const char* warning;
      // Expected count of the warning. Six means one warning per copy of mShapeCount 6; one means
      // the whole build is refused at once.
      size_t warnings;
   } cases[] = {
       {"unloadable shape",
        [](fxShapeReplicator* r) { r->mShapeFile = gStringTable->insert("shapes/missing.dts"); },
        "[Rocks] - Could not load shape file 'shapes/missing.dts'!", 1},
       {"negative count", [](fxShapeReplicator* r) { r->mShapeCount = -2; },
        "[Rocks] - ShapeCount is negative (-2); taken as 0.", 1},
       {"negative retries", [](fxShapeReplicator* r) { r->mShapeRetries = -1; },
        "[Rocks] - Could not find satisfactory position for shape 'shapes/rock.dts' on Server!", 6},
       {"no retries", [](fxShapeReplicator* r) { r->mShapeRetries = 0; },
        "[Rocks] - Could not find satisfactory position for shape 'shapes/rock.dts' on Server!", 6},
       {"all alloweds off",
        [](fxShapeReplicator* r) { r->mAllowOnTerrain = r->mAllowOnInteriors = r->mAllowOnStatics = false; },
        "[Rocks] - Could not place object, All alloweds are off!", 1},
       {"hidden", [](fxShapeReplicator* r) { r->mHideReplications = true; }, nullptr, 0},
   };
   for (const auto& c : cases)
   {
      // Cleared so each case's warning count covers only its own build.
      ConsoleTest::messages().clear();
      fxShapeReplicator* r = makeServer(c.setup, "Rocks");
      EXPECT_TRUE(r->getShapes().empty()) << c.name;
      if (c.warning)
      {
         EXPECT_EQ(timesPrinted(c.warning), c.warnings) << c.name;
      }
      // Deleted and popped here, so TearDown does not delete it a second time.
      r->deleteObject();
      mReplicators.pop_back();
   }
   // Every deleted replicator has also left the simulation's replicator set.
   EXPECT_EQ(Sim::getfxReplicatorSet()->size(), 0u);

   // A shape name from the server that leaves the resource tree.
   fxShapeReplicator* server = makeServer([](fxShapeReplicator* r) { r->mInteractions = false; });
   // Set after registration, so the server never loads this name, but the next update still
   // carries it to the client.
   server->mShapeFile = gStringTable->insert("../outside/rock.dts");
   ConsoleTest::messages().clear();
   fxShapeReplicator* client = makeClient(server);
   EXPECT_TRUE(ConsoleTest::printed(
       "fxShapeReplicator::unpackUpdate - unsafe shape file '../outside/rock.dts' refused."));
   // The refused name is emptied on the client rather than kept, so no copies are built from it.
   EXPECT_STREQ(client->mShapeFile, "");
   EXPECT_TRUE(client->getShapes().empty());
}

TEST_F(ShapeReplicatorTest, TheEditorShowsTheReplicatorAndStartsTheClient)
{
   fxShapeReplicator* server = makeServer([](fxShapeReplicator*) {});
   // Outside the editor the server replicator is in no container at all.
   EXPECT_EQ(server->getContainer(), nullptr) << "outside the editor the replicator is not in the scene";
   // Set before the client is made, so the client registers already started and enters the client
   // container.
   gMissionEditing = true;
   fxShapeReplicator* client = makeClient(server, false);
   EXPECT_TRUE(client->isReplicationStarted());
   EXPECT_EQ(client->getContainer(), &gClientContainer);
   sendUpdate(server, client, SentMask);
   EXPECT_EQ(client->getShapes().size(), 6u) << "placed by the update, without the console function";
   // Turning the editor off takes the client out of its container, and turning it back on restores
   // it.
   client->onEditorDisable();
   EXPECT_EQ(client->getContainer(), nullptr);
   client->onEditorEnable();
   EXPECT_EQ(client->getContainer(), &gClientContainer);
}
