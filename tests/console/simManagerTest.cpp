// The Sim manager: named sets and groups, references as text, the name
// dictionary and the event queue.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "simTestFixture.h"
#include "console/scriptObject.h"
#include "console/simDataBlock.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "platform/platformSemaphore.h"
#include "platform/platformString.h"
#include "platform/platformThread.h"
#include "platform/platformTime.h"

namespace
{
   // These two vectors run in parallel: what each recorded event or call was named, and the Sim
   // time it ran at. SetUp clears both.
   std::vector<std::string> gRan;
   std::vector<U32> gRanAt;

   // Records its label and the Sim time it ran at.
   class RecordEvent : public SimEvent
   {
   public:
      // A postEarlier of zero means the event posts nothing when it runs.
      explicit RecordEvent(const char* label, U32 postEarlier = 0) : mLabel(label), mPostEarlier(postEarlier) {}
      void process(SimObject* object) override
      {
         gRan.push_back(mLabel);
         gRanAt.push_back(Sim::getCurrentTime());
         // The second argument is taken as a time on the Sim clock. In
         // EventsRunInTimeThenPostingOrder, "c" runs at 30 and posts an event due at 15. That
         // event still runs within the same advance and records the time 15.
         if (mPostEarlier)
            Sim::postEvent(new RecordEvent("posted"), mPostEarlier, object);
      }

   private:
      std::string mLabel;
      U32 mPostEarlier;
   };
}

ConsoleFunction(simTestRecord, void, 1, 0, "simTestRecord(label...)")
{
   // The command records its first argument, or "" when it is called without one, together with
   // the current Sim time.
   gRan.push_back(argc > 1 ? argv[1] : "");
   gRanAt.push_back(Sim::getCurrentTime());
}

ConsoleFunction(simTestWhere, const char*, 2, 2, "simTestWhere(text)")
{
   // The text goes into a 64-byte console return buffer and reports which thread ran the call.
   char* buffer = Con::getReturnBuffer(64);
   dSprintf(buffer, 64, "%s on %s", argv[1], Con::isMainThread() ? "main" : "other");
   return buffer;
}

class SimManagerTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      gRan.clear();
      gRanAt.clear();
   }
};

TEST_F(SimManagerTest, NamedSetsAndGroupsInTableOrder)
{
   const char* names[] = {"ActiveActionMapSet", "GhostAlwaysSet", "LightSet", "WayPointSet", "fxReplicatorSet",
                          "fxFoliageSet", "ActionMapGroup", "ClientGroup", "GuiGroup", "GuiDataGroup", "TCPGroup",
                          "ClientConnectionGroup", "ChunkFileGroup", "DataBlockGroup",
                          "qkMissionLightingFilterSet"};
   SimGroup* root = Sim::getRootGroup();
   ASSERT_NE(root, nullptr);
   // The root group has the id 0xFFFFFFFF. Its 15 children hold the ids 1027 to 1041 in table
   // order, so the first free id afterwards is 1042.
   EXPECT_EQ(root->getId(), 0xFFFFFFFFu);
   EXPECT_STREQ(root->getName(), "RootGroup");
   ASSERT_EQ(root->size(), 15u);
   for (U32 i = 0; i < 15; i++)
   {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(root->at(i)->getId(), 1027 + i);
      EXPECT_STREQ(root->at(i)->getName(), names[i]);
      EXPECT_EQ(root->at(i)->getGroup(), root);
   }
   // Index 13 is the data block group, and index 8 is the GUI group that Sim::getGuiGroup returns.
   EXPECT_STREQ(root->at(13)->getClassName(), "SimDataBlockGroup");
   EXPECT_EQ(static_cast<SimObject*>(Sim::getDataBlockGroup()), root->at(13));
   EXPECT_EQ(static_cast<SimObject*>(Sim::getGuiGroup()), root->at(8));
   EXPECT_EQ(Sim::getNextObjectId(), 1042u);
}

TEST_F(SimManagerTest, FindObjectByPathIdAndName)
{
   SimObject* gui = Sim::getGuiGroup();
   SimObject* child = new SimObject;
   // The child is registered first and then placed in the GUI group, so "GuiGroup/SimPathChild"
   // reaches it.
   ASSERT_TRUE(child->registerObject("SimPathChild"));
   Sim::getGuiGroup()->addObject(child);

   struct Case
   {
      const char* reference;
      SimObject* expected;
   } cases[] = {
      {"/GuiGroup", gui},
      {"1035", gui},
      {"GuiGroup", gui},
      {"guigroup", gui},
      {"GuiGroup/SimPathChild", child},
      {"/GuiGroup/SimPathChild", child},
      {"1035/SimPathChild", child},
      {"4294967295", Sim::getRootGroup()},
      {"GuiGroup/NoSuchChild", nullptr},
      {"/NoSuchGroup", nullptr},
      {"99999", nullptr},
      {"", nullptr},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.reference);
      // References can be a path with or without a leading slash, a numeric id, or a name in any
      // letter case. The text "4294967295" is the root's id. An empty, unknown or unregistered
      // reference gives null.
      EXPECT_EQ(Sim::findObject(c.reference), c.expected);
   }
   EXPECT_STREQ(call({"nameToID", "GuiGroup"}), "1035");
   // nameToID answers "-1" for an unknown name. isObject answers "0" for "0" and for an empty
   // string.
   EXPECT_STREQ(call({"nameToID", "NoSuchThing"}), "-1");
   EXPECT_STREQ(call({"isObject", "GuiGroup"}), "1");
   EXPECT_STREQ(call({"isObject", "0"}), "0");
   EXPECT_STREQ(call({"isObject", ""}), "0");
}

TEST_F(SimManagerTest, FindObjectWithAGivenLengthFindsWhatTheTextNames)
{
   // Names that are prefixes of each other, each looked up once so that the
   // cache holds them; then texts given with right and wrong lengths. Every
   // buffer has 40 readable bytes, as the given length asks.
   SimObject* shortName = new SimObject;
   SimObject* longName = new SimObject;
   ASSERT_TRUE(shortName->registerObject("LenProbe"));
   ASSERT_TRUE(longName->registerObject("LenProbeX"));
   // These lookups put both names into the lookup cache before the length cases run.
   EXPECT_EQ(Sim::findObject("LenProbe"), shortName);
   EXPECT_EQ(Sim::findObject("LenProbeX"), longName);

   struct Case
   {
      const char* label;
      char text[40];
      U32 length;
      SimObject* expected;
   } cases[] = {
      {"exact", "LenProbe", 8, shortName},
      {"exact longer", "LenProbeX", 9, longName},
      {"too short", "LenProbeX", 8, longName},
      {"too long", "LenProbe", 9, shortName},
      {"zero", "LenProbe", 0, shortName},
      {"far too long", "LenProbe", 39, shortName},
      {"id", "1035", 2, Sim::getGuiGroup()},
      {"path", "GuiGroup/LenProbe", 8, nullptr},
      {"empty", "", 5, nullptr},
   };
   // The "too long" text carries the longer name's last letter behind its 0.
   cases[3].text[9] = 'X';
   // A second pass repeats every look-up against whatever the first pass left cached.
   for (int pass = 0; pass < 2; pass++)
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.label);
         EXPECT_EQ(Sim::findObject(c.text, c.length), c.expected);
      }

   // Renamed and deleted between look-ups of the same text.
   shortName->assignName("LenProbeY");
   // After the rename, the old text no longer finds the object, even though it was cached before.
   EXPECT_EQ(Sim::findObject("LenProbe", 8), nullptr);
   EXPECT_EQ(Sim::findObject("LenProbeY", 9), shortName);
   longName->deleteObject();
   // Once an object is deleted, its cached name finds nothing.
   EXPECT_EQ(Sim::findObject("LenProbeX", 9), nullptr);
   shortName->deleteObject();
   EXPECT_EQ(Sim::findObject("LenProbeY", 9), nullptr);
}

TEST_F(SimManagerTest, NeverInternedNameIsNotInterned)
{
   const char* name = "SimNameNeverSeenAnywhere_x7Q";
   // The name must not be in the string table beforehand for the check below to mean anything.
   ASSERT_EQ(gStringTable->lookup(name), nullptr);
   const U32 before = gStringTable->getEntryCount();
   EXPECT_EQ(Sim::findObject(name), nullptr);
   EXPECT_EQ(Sim::findObject("SimNameNeverSeenAnywhere_y8R/child"), nullptr);
   EXPECT_EQ(Sim::findObject("/SimNameNeverSeenAnywhere_z9S"), nullptr);
   EXPECT_EQ(gStringTable->lookup(name), nullptr);
   // Plain, path and rooted look-ups of unknown names all add nothing to the string table.
   EXPECT_EQ(gStringTable->getEntryCount(), before);
}

TEST_F(SimManagerTest, NameDictionaryGrowsAndKeepsNewestOfAName)
{
   std::vector<SimObject*> objects;
   for (int i = 0; i < 40; i++)
   {
      SimObject* object = new SimObject;
      char name[32];
      // 40 objects share 10 names, and each name is used four times: by objects i, i+10, i+20 and
      // i+30.
      dSprintf(name, sizeof(name), "SimGrow%d", i % 10);
      ASSERT_TRUE(object->registerObject(name));
      objects.push_back(object);
   }
   // 16 named objects of Sim::init plus 40: rebuilt past 29 to 59 buckets.
   for (int i = 0; i < 10; i++)
   {
      char name[32];
      dSprintf(name, sizeof(name), "SimGrow%d", i);
      // The newest object of each name wins, which is objects[30 + i].
      EXPECT_EQ(Sim::findObject(name), objects[30 + i]) << name;
   }
   objects[35]->deleteObject();
   // Deleting the newest "SimGrow5" exposes the next newest, objects[25].
   EXPECT_EQ(Sim::findObject("SimGrow5"), objects[25]);
   for (int i = 0; i < 40; i++)
      if (i != 35)
         objects[i]->deleteObject();
   // When every object of a name is gone, the name finds nothing.
   EXPECT_EQ(Sim::findObject("SimGrow5"), nullptr);
}

TEST_F(SimManagerTest, EventsRunInTimeThenPostingOrder)
{
   SimObject* target = Sim::getRootGroup();
   Sim::postEvent(new RecordEvent("b1"), 20, target);
   Sim::postEvent(new RecordEvent("b2"), 20, target);
   Sim::postEvent(new RecordEvent("a"), 10, target);
   Sim::postEvent(new RecordEvent("c", 15), 30, target); // posts an event due at 15 < target
   Sim::postEvent(new RecordEvent("late"), 101, target);
   // Posting to a null object gives the id 0, and "none" never appears among the recorded runs.
   EXPECT_EQ(Sim::postEvent(new RecordEvent("none"), 5, nullptr), 0u);

   // Everything due at or before 100 runs in time order, with ties kept in posting order. "late"
   // is due at 101 and waits.
   Sim::advanceToTime(100);
   EXPECT_EQ(gRan, (std::vector<std::string>{"a", "b1", "b2", "c", "posted"}));
   EXPECT_EQ(gRanAt, (std::vector<U32>{10, 20, 20, 30, 15}));
   EXPECT_EQ(Sim::getCurrentTime(), 100u);
   EXPECT_EQ(Sim::getTargetTime(), 100u);

   // advanceTime is relative, so one more millisecond reaches 101 and runs "late".
   Sim::advanceTime(1);
   EXPECT_EQ(gRan.back(), "late");
}

TEST_F(SimManagerTest, CancelAndTiming)
{
   SimObject* target = Sim::getRootGroup();
   Sim::advanceToTime(50);
   const U32 first = Sim::postEvent(new RecordEvent("first"), 80, target);
   const U32 second = Sim::postEvent(new RecordEvent("second"), 90, target);
   EXPECT_TRUE(Sim::isEventPending(first));
   // At time 50, "first" is due at 80, leaving 30. "second" is due at 90, so its duration is 90 -
   // 50 = 40.
   EXPECT_EQ(Sim::getEventTimeLeft(first), 30);
   EXPECT_EQ(Sim::getScheduleDuration(second), 40);
   Sim::advanceToTime(60);
   // At 60, "second" was posted 10 ago and has 30 left.
   EXPECT_EQ(Sim::getTimeSinceStart(second), 10);
   EXPECT_EQ(Sim::getEventTimeLeft(second), 30);

   Sim::cancelEvent(first);
   EXPECT_FALSE(Sim::isEventPending(first));
   // A cancelled event is not pending, and every one of its timing queries gives 0.
   EXPECT_EQ(Sim::getEventTimeLeft(first), 0);
   EXPECT_EQ(Sim::getScheduleDuration(first), 0);
   EXPECT_EQ(Sim::getTimeSinceStart(first), 0);
   Sim::cancelEvent(first); // no longer queued: nothing happens
   Sim::advanceToTime(100);
   EXPECT_EQ(gRan, (std::vector<std::string>{"second"}));
}

TEST_F(SimManagerTest, DeletingAnObjectCancelsItsEvents)
{
   SimObject* object = new SimObject;
   ASSERT_TRUE(object->registerObject());
   const U32 id = Sim::postEvent(new RecordEvent("gone"), 10, object);
   Sim::postEvent(new RecordEvent("kept"), 10, Sim::getRootGroup());
   // Deleting the target object removes its queued event, while the root group's event stays
   // queued.
   object->deleteObject();
   EXPECT_FALSE(Sim::isEventPending(id));
   Sim::advanceToTime(20);
   EXPECT_EQ(gRan, (std::vector<std::string>{"kept"}));
}

TEST_F(SimManagerTest, ScheduleRunsScriptFunctionsAtTheirTime)
{
   Sim::advanceToTime(1000);
   // The arguments are delay, object, function and its arguments. The object "0" schedules a plain
   // function call, and its event id is positive.
   const char* text = call({"schedule", "0", "0", "simTestRecord", "now"});
   const S32 now = dAtoi(text);
   EXPECT_GT(now, 0);
   // A delay of "250.9" is cut to 250, as getScheduleDuration shows below. The call is due at 1000
   // + 250 = 1250.
   const S32 later = dAtoi(call({"schedule", "250.9", "GuiGroup", "simTestRecord", "later"}));
   const S32 cancelled = dAtoi(call({"schedule", "10", "0", "simTestRecord", "cancelled"}));
   // An unknown object schedules nothing and answers "0".
   EXPECT_STREQ(call({"schedule", "10", "NoSuchObject", "simTestRecord", "x"}), "0");
   EXPECT_STREQ(call({"getScheduleDuration", Con::getIntArg(later)}), "250");
   EXPECT_STREQ(call({"isEventPending", Con::getIntArg(cancelled)}), "1");
   call({"cancel", Con::getIntArg(cancelled)});
   EXPECT_STREQ(call({"isEventPending", Con::getIntArg(cancelled)}), "0");

   // Even a delay of 0 runs only when time is advanced, here by zero.
   Sim::advanceTime(0);
   EXPECT_EQ(gRan, (std::vector<std::string>{"now"}));
   EXPECT_STREQ(call({"getTimeSinceStart", Con::getIntArg(later)}), "0");
   Sim::advanceTime(100);
   EXPECT_STREQ(call({"getTimeSinceStart", Con::getIntArg(later)}), "100");
   EXPECT_STREQ(call({"getEventTimeLeft", Con::getIntArg(later)}), "150");
   Sim::advanceTime(150);
   EXPECT_EQ(gRan, (std::vector<std::string>{"now", "later"}));
   EXPECT_EQ(gRanAt.back(), 1250u);
}

namespace
{
   std::string gThreadResults[2];
   std::atomic<int> gThreadCallsDone{0};

   void callFromOtherThread(S32)
   {
      const char* first[] = {"simTestWhere", "asked"};
      // Called off the main thread, the function is queued and the caller waits for its result.
      // The main thread's advance runs it, so it reports "main".
      gThreadResults[0] = Con::executeFunction(2, first);
      gThreadCallsDone = 1;
      // The main thread drops this one unrun: the caller still wakes.
      const char* second[] = {"simTestWhere", "dropped"};
      // The main thread cancels this call before running it. The wait still ends, and the result
      // is empty.
      gThreadResults[1] = Con::executeFunction(2, second);
      gThreadCallsDone = 2;
   }
}

TEST_F(SimManagerTest, CallFromAnotherThreadRunsOnTheNextAdvance)
{
   gThreadCallsDone = 0;
   // Ids are handed out in order: the thread's calls get the next two.
   const U32 marker = Sim::postEvent(new RecordEvent("marker"), 0xFFFFFFF0u, Sim::getRootGroup());
   Thread thread(callFromOtherThread, 0, true);
   // The call is queued by the other thread; each advance runs what is due.
   while (gThreadCallsDone == 0)
   {
      Sim::advanceTime(0);
      Platform::sleep(1);
   }
   EXPECT_EQ(gThreadResults[0], "asked on main");
   // Waiting until the second call, id marker + 2, is queued makes sure the cancel finds it.
   while (!Sim::isEventPending(marker + 2))
      Platform::sleep(1);
   Sim::cancelEvent(marker + 2);
   thread.join();
   EXPECT_EQ(gThreadCallsDone, 2);
   EXPECT_EQ(gThreadResults[1], "");
}

TEST_F(SimManagerTest, ShutdownReleasesAWaitingThread)
{
   // An event dropped unrun still wakes its caller, with an empty result.
   Sim::ThreadExecResult slot;
   // The semaphore starts at zero, so it can be acquired only after it is released.
   slot.semaphore = Semaphore::create(0);
   slot.result = nullptr;
   const char* argv[] = {"simTestWhere", "dropped"};
   ASSERT_TRUE(Sim::postThreadExec(2, argv, &slot));
   Sim::shutdown();
   // The acquire succeeds because the shutdown released the waiting slot without running the call,
   // which leaves the result null.
   EXPECT_TRUE(Semaphore::acquire(slot.semaphore, false));
   EXPECT_EQ(slot.result, nullptr);
   Semaphore::destroy(slot.semaphore);
   // Sim::init brings the manager back after the shutdown for the rest of the fixture.
   Sim::init();
}

// Scheduled methods due at the same time, the first of which deletes its
// own object, the other's object or the group both sit in: what was
// deleted runs no more, the rest runs in order.
TEST_F(SimManagerTest, ScheduledCallThatDeletesObjectsLeavesTheRestOfTheQueue)
{
   // The method records its tag and deletes the victim when the victim is an object.
   Con::evaluate("function SchedProbe::go(%this, %tag, %victim) { simTestRecord(%tag); if (isObject(%victim)) "
                 "%victim.delete(); }");
   struct Case
   {
      const char* name;
      const char* victim;
      std::vector<std::string> ran;
   };
   const Case cases[] = {
      {"itself", "SchedFirst", {"first", "other"}},
      {"the other", "SchedOther", {"first", "again"}},
      {"their group", "SchedBox", {"first"}},
   };
   for (const Case& c : cases)
   {
      gRan.clear();
      Con::evaluate("new SimGroup(SchedBox) { new ScriptObject(SchedFirst) { class = SchedProbe; };"
                    " new ScriptObject(SchedOther) { class = SchedProbe; }; };");
      // All three calls are due at 10. SchedFirst runs "first" with the victim and then "again",
      // and SchedOther runs "other". A deleted object's later calls are dropped: deleting
      // SchedFirst drops "again", deleting SchedOther drops "other", and deleting the group drops
      // both.
      Con::evaluatef("SchedFirst.schedule(10, go, first, %s); SchedFirst.schedule(10, go, again, \"\");"
                     "SchedOther.schedule(10, go, other, \"\");",
                     c.victim);
      Sim::advanceTime(20);
      EXPECT_EQ(gRan, c.ran) << c.name;
      EXPECT_EQ(Sim::findObject(c.victim), nullptr) << c.name;
      // The group is deleted here only when the case did not already delete it, so the next case
      // can create it again.
      Con::evaluate("if (isObject(SchedBox)) SchedBox.delete();");
   }
}

namespace
{
   // Engine code's object in no group: records its removal and whether the
   // tree's keeper is still there.
   class OwnedProbe : public SimObject
   {
   public:
      void onRemove() override
      {
         // Logs "1" when QuitKeeper still exists at the time of removal, "0" once it is gone.
         gRan.push_back(std::string("QuitOwned ") + (Sim::findObject("QuitKeeper") ? "1" : "0"));
         SimObject::onRemove();
      }
   };
}

// Objects a group let go of (clear(), remove()) stay registered with no
// group until the shutdown, which deletes them before the object tree,
// highest id first, while what they use is there; a let-go group takes its
// members with it. An object engine code registered in no group belongs to
// its owner and goes only after the tree.
TEST_F(SimManagerTest, ShutdownDeletesWhatGroupsLetGoBeforeTheTree)
{
   // Ids rise in creation order: Keeper, Mission, Front, Folder, Inner, Last, Loose, Returned.
   // After clear and remove, Front, Folder (holding Inner), Last and Loose have no group. Returned
   // is back in QuitMission.
   Con::evaluate("function ShutdownProbe::onRemove(%this) { simTestRecord(%this.getName() SPC "
                 "isObject(QuitKeeper) SPC isObject(QuitMission)); }"
                 "new ScriptObject(QuitKeeper) { class = ShutdownProbe; };"
                 "new SimGroup(QuitMission) { new ScriptObject(QuitFront) { class = ShutdownProbe; };"
                 " new SimGroup(QuitFolder) { new ScriptObject(QuitInner) { class = ShutdownProbe; }; };"
                 " new ScriptObject(QuitLast) { class = ShutdownProbe; }; };"
                 "new ScriptObject(QuitLoose) { class = ShutdownProbe; };"
                 "QuitMission.clear(); RootGroup.remove(QuitLoose);"
                 // Back in a group: the tree deletes it.
                 "new ScriptObject(QuitReturned) { class = ShutdownProbe; }; RootGroup.remove(QuitReturned);"
                 "QuitMission.add(QuitReturned);");
   OwnedProbe* owned = new OwnedProbe;
   ASSERT_TRUE(owned->registerObject());
   ASSERT_EQ(owned->getGroup(), nullptr);
   ASSERT_EQ(Sim::findObject("QuitFront")->getGroup(), nullptr);

   Sim::shutdown();
   // The let-go objects go first, highest id first: Loose, Last, then Folder, which takes Inner
   // with it, then Front. Next the tree deletes QuitMission's member Returned while the group
   // still exists, then QuitMission, then Keeper, which sees no QuitMission. The owned probe goes
   // last and finds no QuitKeeper.
   const std::vector<std::string> expected = {"QuitLoose 1 1",    "QuitLast 1 1",   "QuitInner 1 1", "QuitFront 1 1",
                                              "QuitReturned 1 1", "QuitKeeper 1 0", "QuitOwned 0"};
   EXPECT_EQ(gRan, expected);
   Sim::init();
}
