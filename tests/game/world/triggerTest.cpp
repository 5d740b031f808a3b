// Triggers on the server: the polyhedron text form, objects entering and
// leaving on the tick clock, the default script methods, scripts that
// delete objects or the trigger from their callbacks, ray casts and the
// volume in updates.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "collision/collision.h"
#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/gameProcess.h"
#include "game/world/trigger.h"
#include "sim/netConnection.h"

#include "../gameTestBox.h"

namespace
{
// A cube of side 4 around the object's origin, in the editors' left-handed form.
const char* const kTriggerCube = "-2 2 -2 4 0 0 0 -4 0 0 0 4";

// Prints min then max with %g, so whole values lose their decimals: a box from (0, -1, 0) to (1,
// 0, 1) reads "0 -1 0 1 0 1".
std::string boxText(const Box3F& box)
{
   char text[128];
   std::snprintf(text, sizeof(text), "%g %g %g %g %g %g", box.min.x, box.min.y, box.min.z, box.max.x,
                 box.max.y, box.max.z);
   return text;
}

std::string polyText(Polyhedron& poly)
{
   // Goes through the console type, so the result is the editor form that script reads from the
   // polyhedron field, each number with one decimal.
   return Con::getData(TypeTriggerPolyhedron, &poly, 0);
}
} // namespace

// Both data blocks use a 100 ms period; LoggedTrigger's script callbacks append "enter", "leave"
// and "tick" entries to $log, while PlainTrigger defines none and uses the default methods.
class TriggerTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      // Resets both process lists so the tick counts in each test start from a clean clock.
      gServerProcessList.reset();
      gClientProcessList.reset();
      NetConnection::clearLastError();
      Con::evaluate("datablock GameBaseData(BoxData) { category = \"box\"; };"
                    "datablock TriggerData(LoggedTrigger) { tickPeriodMS = 100; };"
                    "datablock TriggerData(PlainTrigger) { tickPeriodMS = 100; };"
                    "function LoggedTrigger::onEnterTrigger(%db, %t, %o) { $log = $log @ \"enter \" @ "
                    "%o.getName() @ \";\"; }"
                    "function LoggedTrigger::onLeaveTrigger(%db, %t, %o) { $log = $log @ \"leave \" @ "
                    "%o.getName() @ \";\"; }"
                    "function LoggedTrigger::onTickTrigger(%db, %t) { $log = $log @ \"tick;\"; }");
      Con::setVariable("$log", "");
   }

   void TearDown() override
   {
      SimTest::TearDown();
      gServerProcessList.reset();
      gClientProcessList.reset();
   }

   // Creating through script sends the polyhedron through its text form; when no trigger results,
   // every captured console message is reported and nullptr is returned for the caller's ASSERT to
   // stop on.
   Trigger* makeTrigger(const char* name, const char* data = "LoggedTrigger",
                        const char* polyhedron = kTriggerCube)
   {
      Con::evaluate(("new Trigger(" + std::string(name) + ") { dataBlock = " + data + "; polyhedron = \"" +
                     polyhedron + "\"; };")
                        .c_str());
      Trigger* t = dynamic_cast<Trigger*>(Sim::findObject(name));
      if (!t)
         for (const CapturedMessage& m : messages())
            ADD_FAILURE() << m.text;
      return t;
   }

   GameTestBox* makeBox(const char* name, const Point3F& position)
   {
      GameTestBox* box = new GameTestBox;
      box->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("BoxData")));
      box->setPosition(position);
      EXPECT_TRUE(box->registerObject(name));
      Sim::getRootGroup()->addObject(box);
      return box;
   }

   // Each step advances server time by one ProcessList::TickMs, the unit all the tick counts below
   // are measured in.
   static void tick(U32 count)
   {
      for (U32 i = 0; i < count; i++)
         gServerProcessList.advanceServerTime(ProcessList::TickMs);
   }

   static std::string log() { return Con::getVariable("$log"); }
   static void clearLog() { Con::setVariable("$log", ""); }
};

// Twelve numbers set the polyhedron; anything else prints a message and keeps the previous value.
// The cases share one Polyhedron, so each refused case must still show the editor form left by the
// first case.
TEST_F(TriggerTest, TextFormReadsTwelveNumbersAndKeepsTheOldValueOtherwise)
{
   struct Case
   {
      const char* name;
      std::vector<const char*> args;
      const char* expected;
      const char* message;
   };
   const char* const editorForm = "0.0 0.0 0.0 1.0 0.0 0.0 0.0 -1.0 0.0 0.0 0.0 1.0";
   // Values print rounded to one decimal, so in the last case 0.25 reads 0.2 and 4.04 reads 4.0.
   const std::vector<Case> cases = {
       {"editor form", {"0 0 0 1 0 0 0 -1 0 0 0 1"}, editorForm, nullptr},
       {"eleven numbers", {"1 2 3 4 5 6 7 8 9 10 11"}, editorForm, "Bad polyhedron!"},
       {"thirteen numbers", {"1 2 3 4 5 6 7 8 9 10 11 12 13"}, editorForm, "Bad polyhedron!"},
       {"not numbers", {"a b c d e f g h i j k l"}, editorForm, "Bad polyhedron!"},
       {"two arguments",
        {"0 0 0 1 0 0 0 1 0 0 0 1", "x"},
        editorForm,
        "(TypeTriggerPolyhedron) multiple args not supported for polyhedra"},
       {"one decimal",
        {"0.25 1 2 3 0 0 0 4.04 0 0 0 -5"},
        "0.2 1.0 2.0 3.0 0.0 0.0 0.0 4.0 0.0 0.0 0.0 -5.0",
        nullptr},
   };
   Polyhedron poly;
   for (const Case& c : cases)
   {
      messages().clear();
      Con::setData(TypeTriggerPolyhedron, &poly, 0, S32(c.args.size()),
                   const_cast<const char**>(c.args.data()));
      EXPECT_EQ(polyText(poly), c.expected) << c.name;
      if (c.message)
         EXPECT_TRUE(printed(c.message)) << c.name;
      else
         EXPECT_TRUE(messages().empty()) << c.name;
   }
   // After the loop the polyhedron holds the last case's box: 8 corners, 6 faces and 12 edges.
   EXPECT_EQ(poly.pointList.size(), 8u);
   EXPECT_EQ(poly.planeList.size(), 6u);
   EXPECT_EQ(poly.edgeList.size(), 12u);

   // The object box is the points' bounds; without points it is the unit cube.
   Trigger* editor = makeTrigger("EditorTrigger", "LoggedTrigger", "0 0 0 1 0 0 0 -1 0 0 0 1");
   ASSERT_NE(editor, nullptr);
   EXPECT_EQ(boxText(editor->getObjBox()), "0 -1 0 1 0 1");
   EXPECT_STREQ(Con::evaluate("return EditorTrigger.polyhedron;"), editorForm);
   Con::evaluate("new Trigger(EmptyTrigger) { dataBlock = LoggedTrigger; };");
   Trigger* empty = dynamic_cast<Trigger*>(Sim::findObject("EmptyTrigger"));
   ASSERT_NE(empty, nullptr);
   EXPECT_EQ(boxText(empty->getObjBox()), "-0.5 -0.5 -0.5 0.5 0.5 0.5");
   EXPECT_NE(empty->getTypeMask() & 0x20, 0u);
   EXPECT_TRUE(empty->getNetFlags() & NetObject::ScopeAlways);
   // An empty volume contains nothing; forced entries still join.
   GameTestBox* box = makeBox("EmptyBox", Point3F(0, 0, 0));
   // -1 means the box did not enter; a forced entry returns the index it got in the list, here the
   // first.
   EXPECT_EQ(empty->tryEnterObject(box), -1);
   EXPECT_EQ(empty->tryEnterObject(box, true), 0);

   // A data block of another class is refused.
   EXPECT_STREQ(Con::evaluate("return isObject(new Trigger() { dataBlock = BoxData; });"), "0");
}

// tryEnterObject answers the object's index in the trigger's list, or -1 when it stays out; an
// object already listed answers its old index and gets no second enter callback.
TEST_F(TriggerTest, ObjectsEnterOnceAndLeaveAtTheNextTest)
{
   Trigger* trigger = makeTrigger("Volume");
   ASSERT_NE(trigger, nullptr);
   GameTestBox* inside = makeBox("Inside", Point3F(0, 0, 0));
   GameTestBox* outside = makeBox("Outside", Point3F(10, 0, 0));
   // At (1, 1, 1) Doomed lies inside the cube, which spans -2..2 on each axis.
   GameTestBox* doomed = makeBox("Doomed", Point3F(1, 1, 1));

   EXPECT_EQ(trigger->tryEnterObject(inside), 0);
   EXPECT_EQ(log(), "enter Inside;");
   EXPECT_EQ(trigger->tryEnterObject(inside), 0);
   EXPECT_EQ(trigger->tryEnterObject(outside), -1);
   EXPECT_EQ(log(), "enter Inside;");
   // Forcing lists Outside at index 1 even though it lies 10 units away.
   EXPECT_EQ(trigger->tryEnterObject(outside, true), 1);
   EXPECT_EQ(trigger->tryEnterObject(doomed), 2);
   EXPECT_EQ(log(), "enter Inside;enter Outside;enter Doomed;");

   struct Lookup
   {
      const char* script;
      std::string expected;
   };
   // getObject answers -1 for an index below 0 or at or past the count.
   for (const Lookup& l : std::vector<Lookup>{{"Volume.getNumObjects()", "3"},
                                              {"Volume.getObject(-1)", "-1"},
                                              {"Volume.getObject(3)", "-1"},
                                              {"Volume.getObject(0)", std::to_string(inside->getId())},
                                              {"Volume.getObject(1)", std::to_string(outside->getId())}})
      EXPECT_STREQ(Con::evaluate(("return " + std::string(l.script) + ";").c_str()), l.expected.c_str())
          << l.script;

   // A deleted object leaves at once; the others move up.
   clearLog();
   // The leave callback runs during the deletion itself, with no tick needed.
   doomed->deleteObject();
   EXPECT_EQ(log(), "leave Doomed;");
   EXPECT_EQ(trigger->getNumObjects(), 2u);

   // The forced object is outside: the fifth tick after its entry tests it,
   // then every fifth.
   clearLog();
   struct Step
   {
      U32 ticks;
      std::string log;
   };
   // The log is not cleared between steps, so each expected text extends the one before; every
   // test that still finds Inside listed adds one "tick;".
   const std::vector<Step> steps = {
       {4, ""}, {1, "leave Outside;tick;"}, {4, "leave Outside;tick;"}, {1, "leave Outside;tick;tick;"}};
   for (const Step& s : steps)
   {
      tick(s.ticks);
      EXPECT_EQ(log(), s.log);
   }
   EXPECT_EQ(trigger->getNumObjects(), 1u);
   // Only the object that is really inside remains, now at index 0.
   EXPECT_EQ(trigger->getObject(0), inside);

   // Moved out: gone at the next test, after which the counter stands still.
   inside->setPosition(Point3F(0, 20, 0));
   clearLog();
   // Five ticks reach the next test, where Inside is found outside and leaves; with the list empty
   // no "tick;" entries follow.
   tick(5);
   EXPECT_EQ(log(), "leave Inside;");
   tick(20);
   EXPECT_EQ(log(), "leave Inside;");
}

TEST_F(TriggerTest, InsideTestFollowsTurnAndScale)
{
   // The cube of side 4 turned 90 degrees about z and scaled 3 along its own
   // y: it spans x -6..6 and y -2..2 in the world, around (0, 0, 10).
   Con::evaluate((std::string("new Trigger(Turned) { dataBlock = LoggedTrigger; position = \"0 0 10\"; "
                              "rotation = \"0 0 1 90\"; scale = \"1 3 1\"; polyhedron = \"") +
                  kTriggerCube + "\"; };")
                     .c_str());
   Trigger* trigger = dynamic_cast<Trigger*>(Sim::findObject("Turned"));
   ASSERT_NE(trigger, nullptr);
   struct Case
   {
      Point3F position;
      bool inside;
   };
   // Against the span x -6..6, y -2..2, z 8..12: (7, 0, 10) is past x 6, (0, 5, 10) is past y 2
   // and (0, 0, 13) is past z 12, while the other two lie inside.
   for (const Case& c : std::vector<Case>{{Point3F(5, 0, 10), true},
                                          {Point3F(-5.5f, 1.5f, 11), true},
                                          {Point3F(0, 5, 10), false},
                                          {Point3F(7, 0, 10), false},
                                          {Point3F(0, 0, 13), false}})
   {
      GameTestBox* box = makeBox("Probe", c.position);
      EXPECT_EQ(trigger->tryEnterObject(box) == 0, c.inside) << c.position.x << " " << c.position.y;
      // Deleting each probe also takes it out of the trigger's list before the next case.
      box->deleteObject();
   }
}

// Objects are tested every floor(period / 32) + 2 ticks: 100 ms gives 3 + 2 = 5 and 320 ms gives
// 10 + 2 = 12, while 0 and 31 both give 2.
TEST_F(TriggerTest, TickPeriodSetsTheTestInterval)
{
   struct Case
   {
      S32 period;
      U32 ticks; // floor(period / 32) + 2
   };
   TriggerData* data = dynamic_cast<TriggerData*>(Sim::findObject("LoggedTrigger"));
   ASSERT_NE(data, nullptr);
   for (const Case& c : std::vector<Case>{{0, 2}, {31, 2}, {32, 3}, {100, 5}, {320, 12}})
   {
      // Changed on the shared data block before each trigger is made, so each new trigger takes
      // that period.
      data->tickPeriodMS = c.period;
      Trigger* trigger = makeTrigger("PeriodVolume");
      ASSERT_NE(trigger, nullptr);
      GameTestBox* box = makeBox("Mover", Point3F(0, 0, 0));
      // The box enters at the origin and is then moved far out, so its leave marks the first test
      // after its entry.
      trigger->tryEnterObject(box);
      box->setPosition(Point3F(50, 0, 0));
      clearLog();
      // One tick short of the interval must leave the log empty; the next tick brings the leave.
      tick(c.ticks - 1);
      EXPECT_EQ(log(), "") << c.period;
      tick(1);
      EXPECT_EQ(log(), "leave Mover;") << c.period;
      // Trigger and box are deleted each round so the next round makes fresh ones under the same
      // names.
      trigger->deleteObject();
      box->deleteObject();
   }
}

TEST_F(TriggerTest, VolumesThatHoldNothingTakeOnlyForcedEntries)
{
   // A right-handed triple turns every plane inwards; a 33-plane volume
   // cannot be clipped against.
   Polyhedron tooMany;
   const char* cube = kTriggerCube;
   Con::setData(TypeTriggerPolyhedron, &tooMany, 0, 1, &cube);
   // Pads with copies of the first plane until there are 33.
   while (tooMany.planeList.size() < 33)
      tooMany.planeList.push_back(tooMany.planeList[0]);

   struct Case
   {
      const char* name;
      const char* polyhedron;
      const Polyhedron* replaced;
      U32 errorLines;
   };
   const std::vector<Case> cases = {
       {"left-handed", kTriggerCube, nullptr, 0},
       {"right-handed", "-2 -2 -2 4 0 0 0 4 0 0 0 4", nullptr, 0},
       {"33 planes", kTriggerCube, &tooMany, 1},
   };
   for (const Case& c : cases)
   {
      Trigger* trigger = makeTrigger("Holder", "LoggedTrigger", c.polyhedron);
      ASSERT_NE(trigger, nullptr) << c.name;
      messages().clear();
      if (c.replaced)
      {
         // The 33-plane volume is set twice, yet its case expects exactly one error line.
         trigger->setTriggerPolyhedron(*c.replaced);
         trigger->setTriggerPolyhedron(*c.replaced);
      }
      U32 errors = 0;
      for (const CapturedMessage& m : messages())
         errors += m.level == 2; // error level
      EXPECT_EQ(errors, c.errorLines) << c.name;
      if (c.errorLines)
      {
         EXPECT_TRUE(
             printed("Trigger::setPolyhedron - 33 planes, at most 32 are supported; the volume contains "
                     "nothing."))
             << c.name;
      }

      GameTestBox* box = makeBox("Probe", Point3F(0, 0, 0));
      // Only the left-handed cube takes the box without forcing.
      const bool holds = c.replaced == nullptr && std::string(c.name) == "left-handed";
      EXPECT_EQ(trigger->tryEnterObject(box), holds ? 0 : -1) << c.name;
      // The forced entry answers 0 in every case: the box is either already first in the list or
      // becomes the first in an empty one.
      EXPECT_EQ(trigger->tryEnterObject(box, true), 0) << c.name;
      trigger->deleteObject();
      box->deleteObject();
   }
}

// PlainTrigger defines no script callbacks, so the defaults pass each event to the Listener
// objects in the trigger's group in group order, First then Second.
TEST_F(TriggerTest, DefaultMethodsTellTheGroup)
{
   const std::string script =
       "function Listener::onTrigger(%this, %t, %on) { $log = $log @ %this.getName() @ \" \" @ %on @ \";\"; }"
       "function Listener::onTriggerTick(%this, %t) { $log = $log @ %this.getName() @ \" tick;\"; }"
       "new SimGroup(Room) {"
       "   new ScriptObject(First) { class = Listener; };"
       "   new Trigger(Door) { dataBlock = PlainTrigger; polyhedron = \"" +
       std::string(kTriggerCube) +
       "\"; };"
       "   new ScriptObject(Second) { class = Listener; };"
       "};";
   Con::evaluate(script.c_str());
   Trigger* trigger = dynamic_cast<Trigger*>(Sim::findObject("Door"));
   ASSERT_NE(trigger, nullptr);
   GameTestBox* a = makeBox("A", Point3F(0, 0, 0));
   GameTestBox* b = makeBox("B", Point3F(0, 0, 0));

   trigger->tryEnterObject(a);
   // Each entry tells the group 1, even when another object was already listed.
   EXPECT_EQ(log(), "First 1;Second 1;");
   trigger->tryEnterObject(b);
   EXPECT_EQ(log(), "First 1;Second 1;First 1;Second 1;");

   // b leaves at the next test while a stays: no "0", a tick for the group.
   clearLog();
   b->setPosition(Point3F(0, 30, 0));
   tick(5);
   EXPECT_EQ(log(), "First tick;Second tick;");
   clearLog();
   a->deleteObject();
   // With the last listed object gone, the group hears 0.
   EXPECT_EQ(log(), "First 0;Second 0;");

   // A first argument that names no trigger does nothing.
   clearLog();
   Con::evaluate("PlainTrigger.onEnterTrigger(First, 0);"
                 "PlainTrigger.onLeaveTrigger(987654, 0);"
                 "PlainTrigger.onTickTrigger(PlainTrigger);");
   EXPECT_EQ(log(), "");
}

// Callbacks that delete the trigger or other listed objects: alive turns null when the trigger
// goes, and the remaining count shows which objects were dropped.
TEST_F(TriggerTest, ScriptsMayDeleteObjectsOrTheTriggerFromTheirCallbacks)
{
   struct Case
   {
      const char* name;
      const char* onLeave; // body of the data block's onLeaveTrigger
      bool deleteFirst;    // delete the first object instead of ticking
      bool triggerGone;
      U32 left; // objects still listed when the trigger stays
   };
   const std::vector<Case> cases = {
       {"delete trigger at the test", "%t.delete();", false, true, 0},
       {"delete another listed object", "if (%o.getName() $= \"Last\") Middle.delete();", false, false, 1},
       {"delete trigger on a deletion", "%t.delete();", true, true, 0},
       {"delete the next listed object", "if (%o.getName() $= \"First\") Last.delete();", true, false, 1},
   };
   for (const Case& c : cases)
   {
      // A fresh clock for each case, so five ticks reach the first test.
      gServerProcessList.reset();
      // KillerTrigger and its onLeaveTrigger are declared anew each case with that case's extra
      // body, and the data block is deleted at the end of each round.
      Con::evaluate(
          ("datablock TriggerData(KillerTrigger) { tickPeriodMS = 100; };"
           "function KillerTrigger::onLeaveTrigger(%db, %t, %o) { $log = $log @ %o.getName() @ \";\"; " +
           std::string(c.onLeave) + " }")
              .c_str());
      Trigger* trigger = makeTrigger("Killer", "KillerTrigger");
      ASSERT_NE(trigger, nullptr) << c.name;
      // SimObjectPtr turns null when the trigger is deleted, so it can be checked after callbacks
      // that may delete it.
      SimObjectPtr<Trigger> alive(trigger);
      GameTestBox* first = makeBox("First", Point3F(0, 0, 0));
      GameTestBox* middle = makeBox("Middle", Point3F(0, 0, 0));
      GameTestBox* last = makeBox("Last", Point3F(0, 0, 0));
      // Forcing lists all three boxes, in the order First, Middle, Last.
      for (GameTestBox* box : {first, middle, last})
         trigger->tryEnterObject(box, true);
      clearLog();
      if (c.deleteFirst)
         first->deleteObject();
      else
      {
         // Last and Middle leave; First stays.
         last->setPosition(Point3F(40, 0, 0));
         middle->setPosition(Point3F(40, 0, 0));
         tick(5);
      }
      EXPECT_EQ(alive.isNull(), c.triggerGone) << c.name << " " << log();
      if (alive)
      {
         // In the kept cases one object remains: First, after Last's leave deletes Middle, or
         // Middle, after First's leave deletes Last.
         EXPECT_EQ(alive->getNumObjects(), c.left) << c.name << " " << log();
      }
      // Ten more ticks run further tests on whatever the callbacks left behind.
      tick(10);
      if (alive) alive->deleteObject();
      for (const char* name : {"First", "Middle", "Last"})
         if (SimObject* o = Sim::findObject(name)) o->deleteObject();
      Con::evaluate("KillerTrigger.delete();");
   }
}

TEST_F(TriggerTest, RayCastsAnswerTheWorldNormalOfTheFaceHit)
{
   // A cube of side 2 at (10, 0, 0): a ray along +x meets its -x face at
   // x = 9 whatever its turn about z.
   struct Case
   {
      const char* rotation;
      const char* scale;
      F32 hitX;
   };
   // Turned 90 degrees with scale 1 3 1, the local y scale of 3 lies along world x, so the -x face
   // sits at 10 - 3 = 7; without that scale it sits at 10 - 1 = 9.
   for (const Case& c : std::vector<Case>{{"0 0 1 0", "1 1 1", 9},
                                          {"0 0 1 90", "1 1 1", 9},
                                          {"0 0 1 180", "1 1 1", 9},
                                          {"0 0 1 90", "1 3 1", 7}})
   {
      Con::evaluate(
          (std::string(
               "new Trigger(Slab) { dataBlock = LoggedTrigger; position = \"10 0 0\"; rotation = \"") +
           c.rotation + "\"; scale = \"" + c.scale + "\"; polyhedron = \"-1 1 -1 2 0 0 0 -2 0 0 0 2\"; };")
              .c_str());
      Trigger* trigger = dynamic_cast<Trigger*>(Sim::findObject("Slab"));
      ASSERT_NE(trigger, nullptr);
      // The answer is the hit object's id, the hit point and the normal: seven numbers in all.
      const std::string hit = Con::evaluate("return containerRayCast(\"0 0 0\", \"20 0 0\", 32);");
      S32 id = 0;
      Point3F point, normal;
      ASSERT_EQ(std::sscanf(hit.c_str(), "%d %g %g %g %g %g %g", &id, &point.x, &point.y, &point.z, &normal.x,
                            &normal.y, &normal.z),
                7)
          << c.rotation << ": " << hit;
      EXPECT_EQ(U32(id), trigger->getId());
      EXPECT_NEAR(point.x, c.hitX, 1e-4f) << c.rotation;
      EXPECT_NEAR(normal.x, -1.0f, 1e-4f) << c.rotation << " " << c.scale;
      EXPECT_NEAR(normal.y, 0.0f, 1e-4f) << c.rotation << " " << c.scale;
      EXPECT_NEAR(normal.z, 0.0f, 1e-4f) << c.rotation << " " << c.scale;
      trigger->deleteObject();
   }
}

TEST_F(TriggerTest, UpdatesCarryTheWholeVolumeAndRefuseBadCounts)
{
   Con::evaluate((std::string("new Trigger(Sent) { dataBlock = LoggedTrigger; position = \"5 6 7\"; "
                              "scale = \"2 1 1\"; polyhedron = \"") +
                  kTriggerCube + "\"; };")
                     .c_str());
   Trigger* trigger = dynamic_cast<Trigger*>(Sim::findObject("Sent"));
   ASSERT_NE(trigger, nullptr);

   Trigger ghost;
   // GhostFlag makes the stack object read updates the way a client copy does.
   ghost.setNetFlags(NetObject::GhostFlag);
   auto send = [&](U32 mask)
   {
      // A zeroed buffer, so any bits past what packUpdate wrote read as zero.
      U8 buffer[1024] = {};
      BitStream out(buffer, sizeof(buffer));
      trigger->packUpdate(nullptr, mask, &out);
      BitStream in(buffer, sizeof(buffer));
      ghost.unpackUpdate(nullptr, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "");
   };
   // Even an update for the transform alone resends scale and volume.
   send(Trigger::TransformMask);
   // The side-4 cube at (5, 6, 7) scaled 2 along x spans x 5±4, y 6±2 and z 7±2, which prints as
   // "1 4 5 9 8 9".
   EXPECT_EQ(boxText(ghost.getWorldBox()), "1 4 5 9 8 9");
   EXPECT_EQ(ghost.getTriggerPolyhedron().edgeList.size(), 12u);
   MatrixF moved(true);
   moved.setPosition(Point3F(-5, 0, 0));
   // Moving the trigger marks TransformMask dirty, and the next transform update brings the
   // ghost's box to the same place.
   trigger->setWorldTransform(moved);
   EXPECT_TRUE(trigger->getDirtyMask() & Trigger::TransformMask);
   send(Trigger::TransformMask);
   EXPECT_EQ(boxText(ghost.getWorldBox()), boxText(trigger->getWorldBox()));

   // Crafted volumes after a valid GameBase part, transform and scale.
   struct Case
   {
      const char* name;
      std::function<void(BitStream*)> write;
      const char* error;
   };
   // Writes a point count, then three 1.0 floats for each point.
   auto pointsThen = [](BitStream* s, U32 points)
   {
      s->write(points);
      for (U32 i = 0; i < points * 3; i++)
         s->write(1.0f);
   };
   // Each tail carries one bad count or index and must be refused with its own message; 40 points
   // would need 120 floats, 480 bytes, far more than follows the count.
   const std::vector<Case> cases = {
       {"point count 0xFFFFFFFF", [](BitStream* s) { s->write(0xFFFFFFFFu); },
        "Invalid packet Trigger::unpackUpdate() - polyhedron point count 4294967295."},
       {"more points than the packet holds", [](BitStream* s) { s->write(40u); },
        "Invalid packet Trigger::unpackUpdate() - polyhedron point count 40."},
       {"plane count 0x10000000",
        [&](BitStream* s)
        {
           pointsThen(s, 8);
           s->write(0x10000000u);
        },
        "Invalid packet Trigger::unpackUpdate() - polyhedron plane count 268435456."},
       {"edge naming vertex 8 of 8",
        [&](BitStream* s)
        {
           pointsThen(s, 8);
           // Six planes of four floats each: 24 values of 0.5.
           s->write(6u);
           for (U32 i = 0; i < 24; i++)
              s->write(0.5f);
           // Edges are read here as four U32s each, two faces then two vertices, so {0, 1, 0, 8}
           // names vertex 8 when only 0 to 7 exist.
           s->write(1u);
           for (U32 v : {0u, 1u, 0u, 8u})
              s->write(v);
        },
        "Invalid packet Trigger::unpackUpdate() - polyhedron edge 0 is out of range."},
       {"edge naming face 6 of 6",
        [&](BitStream* s)
        {
           pointsThen(s, 8);
           s->write(6u);
           for (U32 i = 0; i < 24; i++)
              s->write(0.5f);
           s->write(2u);
           // The first edge {0, 1, 0, 1} is in range; the second names face 6 of faces 0 to 5, so
           // edge 1 is the one refused.
           for (U32 v : {0u, 1u, 0u, 1u, 6u, 1u, 0u, 1u})
              s->write(v);
        },
        "Invalid packet Trigger::unpackUpdate() - polyhedron edge 1 is out of range."},
   };
   // The box before any crafted packet. Each refused packet must leave the box, points and edges
   // as they were, even though its transform to (100, 100, 100) and its scale of 3 were read
   // before the volume.
   const std::string keptBox = boxText(ghost.getWorldBox());
   for (const Case& c : cases)
   {
      U8 buffer[1024] = {};
      BitStream out(buffer, sizeof(buffer));
      // These three flags, with the transform and scale after them, form the valid leading part
      // that each crafted tail follows.
      out.writeFlag(false); // scale
      out.writeFlag(false); // data block
      out.writeFlag(false); // control
      MatrixF distant(true);
      distant.setPosition(Point3F(100, 100, 100));
      out.writeTransform(distant);
      for (U32 i = 0; i < 3; i++)
         out.write(3.0f);
      c.write(&out);
      const U32 size = out.getPosition();
      // The read stream ends where writing ended, so a count larger than what remains runs into
      // the end.
      BitStream in(buffer, S32(size));
      NetConnection::clearLastError();
      ghost.unpackUpdate(nullptr, &in);
      EXPECT_STREQ(NetConnection::getLastError(), c.error) << c.name;
      EXPECT_EQ(boxText(ghost.getWorldBox()), keptBox) << c.name;
      EXPECT_EQ(ghost.getTriggerPolyhedron().pointList.size(), 8u) << c.name;
      EXPECT_EQ(ghost.getTriggerPolyhedron().edgeList.size(), 12u) << c.name;
   }
   // Leaves no error behind for the data block check below.
   NetConnection::clearLastError();

   // The data block's period travels as 32 bits.
   TriggerData* data = dynamic_cast<TriggerData*>(Sim::findObject("LoggedTrigger"));
   ASSERT_NE(data, nullptr);
   data->tickPeriodMS = 1234;
   U8 buffer[256] = {};
   BitStream out(buffer, sizeof(buffer));
   data->packData(&out);
   TriggerData copy;
   BitStream in(buffer, sizeof(buffer));
   copy.unpackData(&in);
   EXPECT_EQ(copy.tickPeriodMS, 1234);
}
