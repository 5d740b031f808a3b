// magicButton: the entities, moving parts and triggers of a building file
// become objects of the building's group, placed through its transform and
// scale; bad records are reported and passed over.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platformString.h"
#include "console/simTestFixture.h"
#include "game/gameProcess.h"
#include "game/world/trigger.h"
#include "interior/interiorInstance.h"
#include "interior/pathedInterior.h"
#include "sceneGraph/simPath.h"
#include "sim/pathManager.h"

#include "../../interior/buildingFiles.h"
#include "../gameTestBox.h"

using namespace buildingFiles;

namespace
{
// Builds a bare entity record from class, block name and position; callers add any properties
// afterwards.
InteriorResource::GameEntity entity(const char* className, const char* dataBlock, const Point3F& at)
{
   InteriorResource::GameEntity e;
   e.gameClassName = className;
   e.datablockName = dataBlock;
   e.position = at;
   return e;
}

// Name and value go into the record through the writer's setField.
InteriorDictEntry property(const char* name, const char* value)
{
   InteriorDictEntry e;
   interiorWriter::setField(e.name, name);
   interiorWriter::setField(e.value, value);
   return e;
}

bool closeTo(const Point3F& a, const Point3F& b)
{
   return (a - b).len() < 1e-4f;
}

// Collects only the direct members that cast to T, in group order. A null group gives an empty
// list.
template <class T> std::vector<T*> membersOf(SimGroup* group)
{
   std::vector<T*> out;
   for (U32 i = 0; group && i < group->size(); i++)
      if (T* object = dynamic_cast<T*>(group->at(i))) out.push_back(object);
   return out;
}
} // namespace

class InteriorEntitiesTest : public SimTest
{
protected:
   BuildingFolder mFolder;
   // A private path store for the server global to point at during each test, so path times can be
   // read from it.
   PathManager mServerStore{false};
   PathManager* mSavedServer = nullptr;

   void SetUp() override
   {
      SimTest::SetUp();
      // The previous server path manager is kept and put back in TearDown.
      mSavedServer = gServerPathManager;
      gServerPathManager = &mServerStore;
      // BoxData serves the entities, DoorData the moving part and DoorTriggerData the door's
      // trigger.
      Con::evaluate("datablock GameBaseData(BoxData) { category = \"box\"; };"
                    "datablock PathedInteriorData(DoorData) { category = \"door\"; };"
                    "datablock TriggerData(DoorTriggerData) { tickPeriodMS = 100; };");
   }

   void TearDown() override
   {
      // SimTest's teardown runs while this fixture's store is still installed.
      SimTest::TearDown();
      gServerPathManager = mSavedServer;
      gServerProcessList.reset();
      gClientProcessList.reset();
   }

   // The two-room building with its records replaced: good and bad
   // entities and a door with two way points and trigger 0.
   static interiorWriter::File recordsFile()
   {
      // Starts from the two-room building, so the file already has a moving part and a trigger to
      // rewrite.
      interiorWriter::File f = buildingFiles::building();
      f.entities.clear();
      // This is the only record with a property, so later checks can tell the two good boxes
      // apart.
      InteriorResource::GameEntity box = entity("GameTestBox", "BoxData", Point3F(1, 2, 3));
      box.properties.push_back(property("colour", "red"));
      f.entities.push_back(box);
      // Three records are meant to fail: SimObject and NoSuchClass are not game classes, and
      // NoBlock names no data block.
      f.entities.push_back(entity("SimObject", "BoxData", Point3F(0, 0, 0)));
      f.entities.push_back(entity("NoSuchClass", "BoxData", Point3F(0, 0, 0)));
      f.entities.push_back(entity("GameTestBox", "NoBlock", Point3F(0, 0, 0)));
      f.entities.push_back(entity("GameTestBox", "BoxData", Point3F(0, 0, 1)));

      // The offset (1, 0, 0) becomes (102, 0, 0) once it is scaled by 2 and moved by (100, 0, 0).
      f.triggers[0].offset = Point3F(1, 0, 0);
      f.triggers[0].datablockName = "DoorTriggerData";

      InteriorResource::MovingInterior& door = f.movingInteriors[0];
      door.offset = Point3F(0, 0, 0);
      door.triggerIndices.clear();
      // The door links to trigger 0, the one just rewritten.
      door.triggerIndices.push_back(0);
      door.waypoints.clear();
      // Waypoints sit at heights 0 and 5, with 500 and 700 ms to the next, so the path totals 1200
      // ms.
      door.waypoints.push_back(InteriorResource::Waypoint{Point3F(0, 0, 0), {0, 0, 0, 1}, 500, 1});
      door.waypoints.push_back(InteriorResource::Waypoint{Point3F(0, 0, 5), {0, 0, 0, 1}, 700, 0});
      door.properties.clear();
      door.properties.push_back(property("sound", "creak"));
      return f;
   }

   InteriorInstance* place(const std::string& file)
   {
      // The building sits inside MissionGroup at (100, 0, 0) with scale 2, so every object made
      // from it must be placed through both.
      Con::evaluate(("new SimGroup(MissionGroup) { new InteriorInstance(Building) { interiorFile = \"" +
                     file + "\"; position = \"100 0 0\"; scale = \"2 2 2\"; }; };")
                        .c_str());
      InteriorInstance* building = dynamic_cast<InteriorInstance*>(Sim::findObject("Building"));
      // A missing building is reported together with every captured message, to show why it
      // failed.
      if (!building)
         for (const CapturedMessage& m : messages())
            ADD_FAILURE() << m.text;
      return building;
   }
};

TEST_F(InteriorEntitiesTest, RecordsBecomeObjectsPlacedWithTheBuilding)
{
   InteriorInstance* building = place(mFolder.write("records.dif", recordsFile()));
   ASSERT_NE(building, nullptr);
   // Records the reader would refuse, put in after loading: a trigger index
   // beyond the list and a door naming a level the file lacks.
   InteriorResource* res = building->getResource();
   // Index 9 goes to the front of the list, so the bad link is met before the good one.
   res->movingInteriors[0]->triggerIndices.push_front(9);
   InteriorResource::MovingInterior* broken = new InteriorResource::MovingInterior;
   broken->name = "broken";
   broken->datablockName = "DoorData";
   broken->interiorIndex = 5;
   res->movingInteriors.push_back(broken);
   // Loading messages are dropped, so the checks below see only those from magicButton.
   messages().clear();
   Con::evaluate("Building.magicButton();");
   SimGroup* mission = dynamic_cast<SimGroup*>(Sim::findObject("MissionGroup"));
   ASSERT_NE(mission, nullptr);

   const std::vector<GameTestBox*> boxes = membersOf<GameTestBox>(mission);
   ASSERT_EQ(boxes.size(), 2u);
   // (1, 2, 3) × 2 + (100, 0, 0) = (102, 4, 6).
   EXPECT_TRUE(closeTo(boxes[0]->getTransform().getPosition(), Point3F(102, 4, 6)));
   EXPECT_EQ(boxes[0]->getDataBlock(), Sim::findObject("BoxData"));
   EXPECT_STREQ(boxes[0]->getDataField(gStringTable->insert("colour"), nullptr), "red");
   // (0, 0, 1) × 2 + (100, 0, 0) = (100, 0, 2).
   EXPECT_TRUE(closeTo(boxes[1]->getTransform().getPosition(), Point3F(100, 0, 2)));

   // Each moving part gets its own group, named after it with "_g", inside the mission group.
   SimGroup* doorGroup = dynamic_cast<SimGroup*>(Sim::findObject("door_g"));
   ASSERT_NE(doorGroup, nullptr);
   EXPECT_EQ(doorGroup->getGroup(), mission);
   const std::vector<Path*> paths = membersOf<Path>(doorGroup);
   ASSERT_EQ(paths.size(), 1u);
   const std::vector<Marker*> markers = membersOf<Marker>(paths[0]);
   ASSERT_EQ(markers.size(), 2u);
   EXPECT_TRUE(closeTo(markers[0]->getTransform().getPosition(), Point3F(100, 0, 0)));
   // The waypoint (0, 0, 5) scaled by 2 gives a height of 10.
   EXPECT_TRUE(closeTo(markers[1]->getTransform().getPosition(), Point3F(100, 0, 10)));
   EXPECT_EQ(markers[0]->mSeqNum, 0);
   EXPECT_EQ(markers[1]->mSeqNum, 1);
   EXPECT_EQ(markers[0]->mMSToNext, 500);
   EXPECT_EQ(markers[1]->mMSToNext, 700);
   EXPECT_EQ(markers[0]->mSmoothingType, 1);
   EXPECT_EQ(markers[1]->mSmoothingType, 0);

   const std::vector<Trigger*> triggers = membersOf<Trigger>(doorGroup);
   ASSERT_EQ(triggers.size(), 1u);
   EXPECT_STREQ(triggers[0]->getName(), "doorTrigger");
   EXPECT_TRUE(closeTo(triggers[0]->getTransform().getPosition(), Point3F(102, 0, 0)));
   // The trigger takes on the building's scale.
   EXPECT_TRUE(closeTo(triggers[0]->getScale(), Point3F(2, 2, 2)));
   EXPECT_EQ(triggers[0]->getTriggerPolyhedron().pointList.size(), 2u);
   EXPECT_STREQ(triggers[0]->getDataField(gStringTable->insert("speed"), nullptr), "2");

   const std::vector<PathedInterior*> doors = membersOf<PathedInterior>(doorGroup);
   ASSERT_EQ(doors.size(), 1u);
   // Names are case-blind, and the name table keeps the spelling it met first.
   EXPECT_STRCASEEQ(doors[0]->getName(), "door");
   // The door keeps the building's scale and position as its base.
   EXPECT_TRUE(closeTo(doors[0]->getBaseScale(), Point3F(2, 2, 2)));
   EXPECT_TRUE(closeTo(doors[0]->getBaseTransform().getPosition(), Point3F(100, 0, 0)));
   EXPECT_EQ(doors[0]->getDataBlock(), Sim::findObject("DoorData"));
   EXPECT_STREQ(doors[0]->getDataField(gStringTable->insert("sound"), nullptr), "creak");
   // The path is in the store at once: the door runs without a reload.
   doors[0]->setTargetPosition(-1);
   // The door's path key is the index of the path made in its own group.
   EXPECT_EQ(doors[0]->getPathKey(), paths[0]->getPathIndex());
   // 500 + 700 = 1200 ms, read from the store installed in SetUp.
   EXPECT_EQ(mServerStore.getPathTotalTime(U32(paths[0]->getPathIndex())), 1200u);

   // The part that failed keeps its group and an empty path.
   SimGroup* brokenGroup = dynamic_cast<SimGroup*>(Sim::findObject("broken_g"));
   ASSERT_NE(brokenGroup, nullptr);
   ASSERT_EQ(membersOf<Path>(brokenGroup).size(), 1u);
   // The broken part's path has no markers, and no door stands beside it.
   EXPECT_EQ(membersOf<Path>(brokenGroup)[0]->size(), 0u);
   EXPECT_TRUE(membersOf<PathedInterior>(brokenGroup).empty());

   for (const char* line :
        {"Invalid game class for entity: SimObject", "Invalid game class for entity: NoSuchClass",
         "Failed to register entity: GameTestBox: NoBlock",
         "Warning, could not register door.  Door skipped!",
         "magicButton: door door names trigger 9, beyond the file's 1."})
   {
      bool found = false;
      for (const CapturedMessage& message : messages())
         found = found || dStricmp(message.text.c_str(), line) == 0;
      EXPECT_TRUE(found) << line;
   }

   // A second run makes everything again.
   const U32 before = mission->size();
   Con::evaluate("Building.magicButton();");
   EXPECT_EQ(mission->size(), before * 2 - 1); // the building itself stays one
   // Each run makes two boxes.
   EXPECT_EQ(membersOf<GameTestBox>(mission).size(), 4u);
}

// A block whose onNewDataBlock deletes the trigger made for a door, or an
// entity, as it is made: each is left out and the rest is made.
TEST_F(InteriorEntitiesTest, RecordsTheirBlockDeletesAsTheyAreMadeAreLeftOut)
{
   interiorWriter::File f = recordsFile();
   // An extra Trigger entity, so both the door's trigger and an entity trigger meet the script.
   f.entities.push_back(entity("Trigger", "DoorTriggerData", Point3F(0, 0, 4)));
   InteriorInstance* building = place(mFolder.write("dropped.dif", f));
   ASSERT_NE(building, nullptr);
   // Defined after placing and before magicButton, so it acts on the objects that magicButton
   // makes.
   Con::evaluate("function DoorTriggerData::onNewDataBlock(%data, %obj) { $dropped++; %obj.delete(); }");
   Con::setIntVariable("$dropped", 0);
   Con::evaluate("Building.magicButton();");

   // One deletion for the door's trigger and one for the entity trigger.
   EXPECT_EQ(Con::getIntVariable("$dropped"), 2);
   SimGroup* mission = dynamic_cast<SimGroup*>(Sim::findObject("MissionGroup"));
   SimGroup* doorGroup = dynamic_cast<SimGroup*>(Sim::findObject("door_g"));
   ASSERT_NE(mission, nullptr);
   ASSERT_NE(doorGroup, nullptr);
   EXPECT_TRUE(membersOf<Trigger>(mission).empty());
   EXPECT_TRUE(membersOf<Trigger>(doorGroup).empty());
   // The two good boxes and the door are still made.
   EXPECT_EQ(membersOf<GameTestBox>(mission).size(), 2u);
   EXPECT_EQ(membersOf<PathedInterior>(doorGroup).size(), 1u);
   // No object keeps the name the door's trigger would have had.
   EXPECT_EQ(Sim::findObject("doorTrigger"), nullptr);
}
