// Placed buildings over a local pair: the client copy checks its file
// against the server's CRC, registers the building's zones, follows the
// server's lights, and refuses scripts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "game/gameProcess.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"

#include "../../interior/buildingFiles.h"
#include "../gameTestObjects.h"

using namespace buildingFiles;

class InteriorGhostTest : public SimTest
{
protected:
   BuildingFolder mFolder;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   SceneRoot* mRoot = nullptr;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      // The setting is reset each time because DetailLevelFollowsTheProjectedSize changes
      // $pref::Interior::detailAdjust, and the next test must start from 1.
      InteriorInstance::consoleInit();
      InteriorInstance::smDetailAdjust = 1.0f;
      // Each test gets a fresh client scene graph. The zone checks read it, and TearDown deletes
      // it and sets the global back to null.
      gClientSceneGraph = new SceneGraph(true);
      mRoot = new SceneRoot;
      gClientSceneGraph->addObjectToScene(mRoot);
   }

   void TearDown() override
   {
      // Connections are deleted first, so the client copies go away before the root and the scene
      // graph they were added to are deleted.
      deleteGameConnections();
      gClientSceneGraph->removeObjectFromScene(mRoot);
      delete mRoot;
      delete gClientSceneGraph;
      gClientSceneGraph = nullptr;
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   // Runs count rounds of packet exchange from mServer to mClient. Eight rounds are enough for
   // every ghost and update these tests wait for.
   void exchange(int count) { exchangePackets(mServer, mClient, count); }

   // Every building is placed at "10 0 0", so the world points in the tests below are
   // building-local points shifted by 10 in x. The result is null when script creation fails or
   // the named object is not an InteriorInstance.
   InteriorInstance* place(const std::string& file, const char* name = "Building")
   {
      Con::evaluate(("new InteriorInstance(" + std::string(name) + ") { interiorFile = \"" + file +
                     "\"; position = \"10 0 0\"; };")
                        .c_str());
      return dynamic_cast<InteriorInstance*>(Sim::findObject(name));
   }

   InteriorInstance* ghostOf(InteriorInstance* object)
   {
      // A negative index means the server has no ghost for the object, and then there is no client
      // copy to look up.
      const S32 index = mServer->getGhostIndex(object);
      return index < 0 ? nullptr : dynamic_cast<InteriorInstance*>(mClient->resolveGhost(index));
   }

   // A file of one level whose lights are nine one-frame ramps.
   static interiorWriter::File nineLights()
   {
      interiorWriter::File f = buildingFiles::building();
      std::vector<LightDesc> lights;
      static const char* const names[] = {"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"};
      for (const char* name : names)
         lights.push_back(LightDesc{0, 100, {frame(0, 0)}, name});
      setLights(*f.levels[0].level, lights);
      return f;
   }
};

TEST_F(InteriorGhostTest, CopyRegistersZonesAndAnswersZoneQueries)
{
   // The second file is cut down to one zone with no portals, zone-portal links or BSP nodes. This
   // is the case that registers no scene zones.
   interiorWriter::File oneZone = buildingFiles::building();
   Interior& l = *oneZone.levels[0].level;
   l.zones.setSize(1);
   l.portals.clear();
   l.zonePortalList.clear();
   l.bspNodes.clear();
   l.zones[0].portalCount = 0;
   InteriorInstance* building = place(mFolder.write("rooms.dif", buildingFiles::building()));
   InteriorInstance* shed = place(mFolder.write("shed.dif", oneZone), "Shed");
   ASSERT_TRUE(building && shed);

   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   mServer->activateGhosting();
   exchange(8);
   InteriorInstance* copy = ghostOf(building);
   InteriorInstance* shedCopy = ghostOf(shed);
   ASSERT_TRUE(copy && shedCopy);
   // Equal CRCs show the client loaded the same file bytes the server did.
   EXPECT_EQ(copy->getCRC(), building->getCRC());

   // Two rooms: two scene zones; a one-zone file none.
   const Vector<SceneGraph::ZoneManagerRecord>& managers = gClientSceneGraph->getZoneManagers();
   U32 copyZones = 0, shedZones = 0;
   // Each copy's zone count is taken from its zone-manager record. A copy with no record keeps the
   // count 0.
   for (const SceneGraph::ZoneManagerRecord& r : managers)
   {
      if (r.object == copy) copyZones = r.zoneCount;
      if (r.object == shedCopy) shedZones = r.zoneCount;
   }
   EXPECT_EQ(copyZones, 2u);
   EXPECT_EQ(shedZones, 0u);
   // Managed zones are numbered from first, and zone 0 is the outside. Room one is at y 2 and room
   // two at y 7. y -3 lies outside the building, and y 4.5 lies in the wall between the rooms, so
   // both give 0.
   const U32 first = copy->getFirstManagedZone();
   EXPECT_EQ(copy->getPointZone(Point3F(10, 2, 1)), first);
   EXPECT_EQ(copy->getPointZone(Point3F(10, 7, 1)), first + 1);
   EXPECT_EQ(copy->getPointZone(Point3F(10, -3, 1)), 0u);
   EXPECT_EQ(copy->getPointZone(Point3F(10, 4.5f, 1)), 0u);

   // A box across the doorway reaches zone 1 and the outside.
   SceneObject probe;
   // The probe box spans y -1 to 1 around the building origin. The call returns true and lists
   // exactly one managed zone, the first room's.
   probe.setObjBox(Box3F(Point3F(-0.5f, -1, 0), Point3F(0.5f, 1, 1)));
   MatrixF at(true);
   at.setPosition(Point3F(10, 0, 0));
   probe.setWorldTransform(at);
   U32 zones[InteriorInstance::MaxZoneQuery];
   U32 count = 0;
   EXPECT_TRUE(copy->getOverlappingZones(&probe, zones, &count));
   ASSERT_EQ(count, 1u);
   EXPECT_EQ(zones[0], first);
   // The connection must still exist after the queries.
   EXPECT_TRUE(mClient);
}

TEST_F(InteriorGhostTest, DifferentOrMissingFilesDropTheConnection)
{
   const std::string good = mFolder.write("rooms.dif", buildingFiles::building());
   std::vector<U8> bytes = interiorWriter::write(buildingFiles::building());
   // Flipping one bit of the last byte keeps the file loadable but changes its CRC. The client
   // then finds a mismatch, not a load failure.
   bytes.back() ^= 1;
   const std::string changed = mFolder.writeBytes("changed.dif", bytes);

   struct Case
   {
      std::string file;
      std::string error;
   };
   // One case has a changed file and one a missing file. The third has a name that climbs out of
   // the folders with "..". Each expects the connection error the client prints.
   const std::vector<Case> cases = {
       {changed, "Local interior file '" + changed + "' does not match version on server."},
       {"art/missing.dif", "Unable to load interior: art/missing.dif"},
       {"../x.dif", "Unable to load interior: ../x.dif"},
   };
   for (const Case& c : cases)
   {
      InteriorInstance* building = place(good);
      ASSERT_NE(building, nullptr);
      // The server sends another name with the CRC of the file it loaded.
      building->setInteriorFile(c.file.c_str());
      // Cleared so that printed() only sees this case's output.
      messages().clear();
      ASSERT_EQ(connectLocalPair(mClient, mServer), "") << c.file;
      mServer->activateGhosting();
      exchange(8);
      EXPECT_EQ(ghostOf(building), nullptr) << c.file;
      EXPECT_TRUE(printed("Connection error: " + c.error + ".")) << c.file;
      // Connections and the building are removed so the next case can reuse the name "Building"
      // and reconnect.
      deleteGameConnections();
      building->deleteObject();
   }
}

TEST_F(InteriorGhostTest, CopiesFollowLightsAndRefuseScripts)
{
   InteriorInstance* building = place(mFolder.write("nine.dif", nineLights()));
   ASSERT_NE(building, nullptr);
   // Switched on before any client joins: the initial update has no room
   // for it, the next one carries it.
   Con::evaluate("Building.activateLight(l2);");
   // The dirty state is collapsed before the client exists. After connecting, the client learns
   // the light only from the ghost's own updates.
   NetObject::collapseDirtyList();
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   mServer->activateGhosting();
   exchange(8);
   InteriorInstance* copy = ghostOf(building);
   ASSERT_NE(copy, nullptr);
   EXPECT_EQ(copy->getLightInfo(0)->lights[2].active, 1);

   Con::evaluate("Building.activateLight(l8); Building.deactivateLight(l2);");
   exchange(4);
   // l8 turning on and l2 turning off arrive in the same few packets. l0 was never touched and
   // stays off.
   EXPECT_EQ(copy->getLightInfo(0)->lights[8].active, 1);
   EXPECT_EQ(copy->getLightInfo(0)->lights[2].active, 0);
   EXPECT_EQ(copy->getLightInfo(0)->lights[0].active, 0);

   Con::evaluate("Building.setAlarmMode(on); Building.setSkinBase(red);");
   exchange(4);
   EXPECT_TRUE(copy->inAlarmState());
   EXPECT_STREQ(copy->getSkinBase(), "red");

   // The copy refuses every method but the two detail ones.
   messages().clear();
   // Each of these five calls on the client copy is refused with the same message and changes
   // nothing. The alarm stays on and l0 stays off.
   for (const char* call : {"setAlarmMode(off)", "activateLight(l0)", "deactivateLight(l8)",
                            "echoTriggerableLights()", "setSkinBase(blue)"})
      Con::evaluate(("" + std::to_string(copy->getId()) + "." + call + ";").c_str());
   U32 refused = 0;
   for (const CapturedMessage& m : messages())
      if (m.text == "InteriorInstance: client objects may not receive console commands.  Ignored") refused++;
   EXPECT_EQ(refused, 5u);
   EXPECT_TRUE(copy->inAlarmState());
   EXPECT_EQ(copy->getLightInfo(0)->lights[0].active, 0);
   // getNumDetailLevels is accepted on the copy and reports the file's single level.
   EXPECT_EQ(std::string(Con::evaluate(
                 ("return " + std::to_string(copy->getId()) + ".getNumDetailLevels();").c_str())),
             "1");

   // The server's setDetailLevel forces the copy in this process.
   Con::evaluate("Building.setDetailLevel(1);");
   EXPECT_EQ(copy->getForcedDetailLevel(), 1);
   // setDetailLevel called on the copy itself is also accepted, so it sets its own forced level.
   Con::evaluate((std::to_string(copy->getId()) + ".setDetailLevel(0);").c_str());
   EXPECT_EQ(copy->getForcedDetailLevel(), 0);
}

TEST_F(InteriorGhostTest, IsPointInsideLooksDownOntoTheFloor)
{
   InteriorInstance* building = place(mFolder.write("rooms.dif", buildingFiles::building()));
   ASSERT_NE(building, nullptr);
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   mServer->activateGhosting();
   exchange(8);
   ASSERT_NE(ghostOf(building), nullptr);

   // Above the wall between the rooms: the ray starts in solid space and
   // finds no face.
   messages().clear();
   // Three values packed in one string are accepted as a point.
   EXPECT_STREQ(Con::evaluate("return isPointInside(\"10 4.5 5\");"), "0");
   EXPECT_TRUE(printed("cIsPointInside: failed to find hit face on interior"));
   // (9, 2, 1) lies in room one, and the three-argument form is accepted.
   EXPECT_STREQ(Con::evaluate("return isPointInside(9, 2, 1);"), "1");
   // Two arguments: the parameter error and the last result; above nothing
   // the last result too.
   messages().clear();
   // The previous call returned "1", so that result comes back again here.
   EXPECT_STREQ(Con::evaluate("return isPointInside(10, 4.5);"), "1");
   EXPECT_TRUE(printed("cIsPointInside: invalid parameters"));
   EXPECT_STREQ(Con::evaluate("return isPointInside(\"100 100 1\");"), "1");
   // Over the floor half that counts as outside.
   EXPECT_STREQ(Con::evaluate("return isPointInside(\"11 2 1\");"), "0");
}

TEST_F(InteriorGhostTest, DetailLevelFollowsTheProjectedSize)
{
   interiorWriter::File f = building();
   // Level 0 is kept only while the building covers at least 100 pixels. Otherwise the second
   // level, detail level 1, is used.
   f.levels[0].level->minPixels = 100;
   f.levels.push_back(interiorWriter::twoRoomLevel());
   f.levels[1].level->boundingSphereRadius = 10.0f;
   f.levels[1].level->detailLevel = 1;
   InteriorInstance* building = place(mFolder.write("detail.dif", f));
   ASSERT_NE(building, nullptr);
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   mServer->activateGhosting();
   exchange(8);
   InteriorInstance* copy = ghostOf(building);
   ASSERT_NE(copy, nullptr);

   // The level's sphere centre is (10, 4.5, 1.5) in the world.
   auto levelFrom = [&](F32 distance)
   {
      // The camera sits distance units in -y from the sphere centre, with an 800x600 viewport and
      // a ±0.1 by ±0.075 frustum.
      SceneState state(nullptr, gClientSceneGraph->getZoneCount(), -0.1, 0.1, -0.075, 0.075, 0.1, 1000,
                       RectI(0, 0, 800, 600), Point3F(10, 4.5f - distance, 1.5f), MatrixF(true), 500.0f,
                       1000.0f, ColorF(0, 0, 0, 1), 0, nullptr, TextureRef(), 1.0f);
      // Only the outside zone is set to render, with the full frustum and viewport.
      SceneState::ZoneState& outside = state.getZoneState(0);
      outside.render = true;
      const F64 frustum[4] = {-0.1, 0.1, -0.075, 0.075};
      std::copy(frustum, frustum + 4, outside.frustum);
      outside.viewport = RectI(0, 0, 800, 600);
      return copy->chooseDetailLevel(&state);
   };
   EXPECT_EQ(levelFrom(50), 1u);
   // From 20 units the sphere projects 2.5 times larger than from 50. That crosses level 0's
   // threshold.
   EXPECT_EQ(levelFrom(20), 0u);
   Con::setVariable("$pref::Interior::detailAdjust", "0.3");
   // Scaling by 0.3 drops the 20-unit view back below the threshold.
   EXPECT_EQ(levelFrom(20), 1u);
   Con::setVariable("$pref::Interior::detailAdjust", "5");
   EXPECT_EQ(levelFrom(20), 0u);
   // 5 is not kept: the variable reads back 1, and the choice matches the default.
   EXPECT_STREQ(Con::getVariable("$pref::Interior::detailAdjust"), "1");
   // Inside the building's box: level 0 whatever the size.
   EXPECT_EQ(levelFrom(2), 0u);

   // A forced level holds from outside; one past the levels is ignored.
   Con::evaluate("Building.setDetailLevel(1);");
   EXPECT_EQ(levelFrom(20), 1u);
   Con::evaluate("Building.setDetailLevel(7);");
   // Level 7 does not exist, so the size rule picks level 0 again.
   EXPECT_EQ(levelFrom(20), 0u);
}
