// Game objects whose script callbacks delete the object called, the object
// the callback is about, its owner or a sibling: triggers entered by a
// player, a car and an item, the bots' callbacks, shape damage, image,
// mount and movement callbacks, and a new block's onNewDataBlock. The
// server ticks on over what is left, and nothing reads what a script freed
// (ASan here, memcheck in the "valgrind" entry).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/simSet.h"
#include "game/ai/aiPlayer.h"
#include "game/gameProcess.h"
#include "game/moveManager.h"
#include "game/player/player.h"
#include "game/vehicles/aiWheeledVehicle.h"
#include "game/world/item.h"
#include "game/world/trigger.h"

#include "player/playerTestFixture.h"
#include "shapeBase/shapeImageFixture.h"
#include "vehicles/vehicleFixture.h"

namespace
{
// Every callback the rows use, quiet; a row redefines the ones it needs.
const char* const kQuietCallbacks =
    "function Gate::onEnterTrigger(%db, %t, %o) {}"
    "function Gate::onLeaveTrigger(%db, %t, %o) {}"
    "function Gate::onTickTrigger(%db, %t) {}"
    "function Runner::onReachDestination(%db, %obj) {}"
    "function Runner::onMoveStuck(%db, %obj) {}"
    "function Runner::onTargetEnterLOS(%db, %obj) {}"
    "function Runner::onTargetExitLOS(%db, %obj) {}"
    "function Runner::onDamage(%db, %obj, %delta) {}"
    "function Runner::onDisabled(%db, %obj, %state) {}"
    "function Runner::onDestroyed(%db, %obj, %state) {}"
    "function Runner::onImpact(%db, %obj, %other, %vec, %len) {}"
    "function Runner::onCollision(%db, %obj, %other, %vec, %len) {}"
    "function Runner::onChargeValue(%db, %obj, %charge) {}"
    "function Runner::doDismount(%db, %obj) {}"
    "function Runner::onTrigger(%db, %obj, %index, %state) {}"
    "function Runner::onMount(%db, %obj, %mount, %node) {}"
    "function Runner::onUnmount(%db, %obj, %mount, %node) {}"
    "function Runner::onEnterMissionArea(%db, %obj) {}"
    "function Runner::onLeaveMissionArea(%db, %obj) {}"
    "function Car::onReachDestination(%db, %obj) {}"
    "function Car::onMoveStuck(%db, %obj) {}"
    "function Car::onImpact(%db, %obj, %other, %vec, %len) {}"
    "function Car::onCollision(%db, %obj, %other, %vec, %len) {}"
    "function Gun::onFire(%db, %obj, %slot) {}"
    "function Gun::onMount(%db, %obj, %slot) {}"
    "function Gun::onUnmount(%db, %obj, %slot) {}";

// Returns the $log global that each row's callbacks append "name;" entries to, as a std::string so
// it can be sliced and compared after more script runs.
std::string deleteRowLog()
{
   return Con::getVariable("$log");
}
} // namespace

// Adds to VehicleTest the player and gun shapes, the Runner, Ball and Gate blocks, and helpers the
// rows share: place and gate build named objects, tickServer runs the server, baseline and
// clearRow remove what a row added, and resolve, enteredOnce and expectNames turn the row tables
// into checks.
class CallbackDeleteTest : public VehicleTest
{
protected:
   void SetUp() override
   {
      VehicleTest::SetUp();
      // Both shapes are written into the fixture folder before that folder is added as a resource
      // path, so the shapeFile paths in the blocks resolve against it during the preloads below.
      playerTestShape::write(mFolder / "shapes" / "player.dts");
      shapeImageTest::writeBytes(mFolder / "shapes" / "gun.dts",
                                 shapeWriter::write(shapeImageTest::gunShape(), 24));
      gResourceManager->addPath(mFolder.string().c_str());
      Con::evaluate("datablock PlayerData(Runner) { drag = 0; shapeFile = \"shapes/player.dts\"; maxDamage = 10; };"
                    "datablock ItemData(Ball) { drag = 0; };"
                    "datablock TriggerData(Gate) { tickPeriodMS = 100; };");
      // Runs the image fixture's script; the loop below then requires a Gun block to exist, which
      // the image rows mount.
      Con::evaluate(shapeImageTest::kGun);
      // Runner and Gun are preloaded by hand so their shapes are loaded before any row places a
      // Player or mounts the image; a missing block or a failed preload ends SetUp with the name
      // and the preload's error text.
      for (const char* name : {"Runner", "Gun"})
      {
         auto* data = dynamic_cast<SimDataBlock*>(Sim::findObject(name));
         ASSERT_NE(data, nullptr) << name;
         // Starts empty so a failure that writes no message prints an empty reason.
         char error[SimDataBlock::PreloadErrorBufferSize] = "";
         ASSERT_TRUE(data->preload(true, error)) << name << ": " << error;
      }
      // Gives row scripts the ground height to place things against, as in Wall.setTransform("10
      // 20 " @ $ground) or Ride at $ground + 0.6.
      Con::setFloatVariable("$ground", mGround);
   }

   // Names a new object (at `at`, on the ground plus z) in the root group.
   template <class T> T* place(T* object, const char* data, const char* name, const Point3F& at)
   {
      // Only items get a box here: a 0.5 by 0.5 by 0.5 cube whose base sits at the item's origin;
      // other classes keep the box they already have.
      if (Item* item = dynamic_cast<Item*>(object))
         item->setObjBox(Box3F(Point3F(-0.25f, -0.25f, 0), Point3F(0.25f, 0.25f, 0.5f)));
      // The block is set before registration, while the object still has no name.
      object->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject(data)));
      MatrixF mat(true);
      // at.z is a height over mGround: with mGround at 2, Point3F(10, 10, 0.5f) puts the object at
      // (10, 10, 2.5).
      mat.setPosition(Point3F(at.x, at.y, mGround + at.z));
      object->setWorldTransform(mat);
      // EXPECT rather than ASSERT, so a failed registration, such as a name already taken, is
      // reported and the row goes on.
      EXPECT_TRUE(object->registerObject(name));
      // Root group membership is what baseline and clearRow compare, so every placed object is
      // added here even when the caller then puts it in its own group.
      Sim::getRootGroup()->addObject(object);
      return object;
   }

   // A cube trigger of side 8 standing on the ground around (x, y), in group.
   Trigger* gate(const char* name, F32 x, F32 y, SimGroup* group = nullptr)
   {
      Trigger* trigger = new Trigger;
      Polyhedron poly;
      // Corner (-4, 4, 0) with edges of 8 along x, -8 along y and 8 up spans x and y from -4 to 4
      // and z from 0 to 8 about the trigger's origin.
      buildTriggerPolyhedron(Point3F(-4, 4, 0), Point3F(8, 0, 0), Point3F(0, -8, 0), Point3F(0, 0, 8), &poly);
      trigger->setTriggerPolyhedron(poly);
      // Placed 1 below the ground, so the cube runs from 1 under it to 7 over it and an object
      // standing on the ground is inside.
      place(trigger, "Gate", name, Point3F(x, y, -1));
      // Rows pass their Zone group, so a single getGroup().delete() from a callback takes both
      // triggers.
      if (group) group->addObject(trigger);
      return trigger;
   }

   static void tickServer(int ticks)
   {
      for (int i = 0; i < ticks; i++)
         gServerProcessList.advanceServerTime(ProcessList::TickMs);
   }

   // Rows check objects only by name; once a script deletes an object its name no longer resolves.
   static bool exists(const char* name) { return Sim::findObject(name) != nullptr; }

   // The root group's members when the row starts (the ground, the data blocks).
   std::vector<SimObject*> baseline() const
   {
      // Taken before a row creates anything; clearRow later treats every root member not in this
      // snapshot as the row's.
      return std::vector<SimObject*>(Sim::getRootGroup()->begin(), Sim::getRootGroup()->end());
   }

   // What a row added to the root group goes.
   static void clearRow(const std::vector<SimObject*>& before)
   {
      // Members are gathered first and deleted after, since deleting while walking the root group
      // would change the set being walked.
      std::vector<SimObjectPtr<SimObject>> added;
      for (SimObject* member : *Sim::getRootGroup())
         if (std::find(before.begin(), before.end(), member) == before.end()) added.emplace_back(member);
      // A SimObjectPtr turns null when its object is deleted, so a team or zone whose deletion
      // also takes its members leaves null entries that are skipped rather than deleted twice.
      for (SimObject* member : added)
         if (member) member->deleteObject();
   }

   // The ";"-separated list with A and B replaced by the names a and b.
   static std::string resolve(const char* list, const std::string& a, const std::string& b)
   {
      // A name is emitted only when its ';' is reached, so text after the last ';' is dropped and
      // "" gives "". Example: resolve("Mover;A;", "First", "Second") gives "Mover;First;".
      std::string out, name;
      for (const char* p = list; *p; p++)
      {
         if (*p != ';')
         {
            name += *p;
            continue;
         }
         // Only the exact names A and B are replaced; any other, such as Zone, is copied as it
         // stands.
         out += (name == "A" ? a : name == "B" ? b : name) + ";";
         name.clear();
      }
      return out;
   }

   // An item left bouncing on a trigger's top (the other trigger gone)
   // enters it again at each bounce: the log with each run of one name kept
   // once.
   static std::string enteredOnce(const std::string& log)
   {
      std::string out, last;
      // Only adjacent repeats collapse: "First;First;Second;" gives "First;Second;", while
      // "First;Second;First;" stays as it is; anything after the last ';' is ignored.
      for (size_t start = 0, end; (end = log.find(';', start)) != std::string::npos; start = end + 1)
      {
         const std::string name = log.substr(start, end - start);
         if (name != last) out += name + ";";
         last = name;
      }
      return out;
   }

   // Checks the ";"-separated names in gone are gone and those in kept are there.
   static void expectNames(const char* gone, const char* kept)
   {
      // gone is checked first, then kept; list == kept compares pointers, so each name in gone
      // must be absent and each in kept present, and an empty list checks nothing.
      for (const char* list : {gone, kept})
      {
         std::string names = list;
         // Each pass checks the name before the first ';' and then erases it, with its ';', from
         // the front of the copy.
         for (size_t at = names.find(';'); at != std::string::npos; names.erase(0, at + 1), at = names.find(';'))
            EXPECT_EQ(exists(names.substr(0, at).c_str()), list == kept) << names.substr(0, at);
      }
   }
};

TEST_F(CallbackDeleteTest, TriggerEnteredByAPlayerACarOrAnItemMayDeleteAnything)
{
   // Chooses what enters the triggers: Walker a Player, Driver a WheeledVehicle, Thrown an Item
   // dropped from above them.
   enum Entrant
   {
      Walker,
      Driver,
      Thrown
   };
   // A stands for the trigger entered first (the order the mover meets the
   // two overlapping triggers in is the container's), B for the other.
   struct Row
   {
      const char* name;
      Entrant entrant;
      const char* enter;    // body of Gate::onEnterTrigger(%db, %t, %o)
      const char* expected; // $log: each trigger entered, in order
      const char* gone;     // names that must be gone afterwards, ";"-separated
      const char* kept;     // names that must still be there
   };
   // Deletes whichever trigger is not the one whose callback is running, so it works whichever one
   // the mover enters first.
   const char* const other = "if (%t.getName() $= \"First\") Second.delete(); else First.delete();";
   // When the entered trigger deletes only itself the mover still enters B, so the log reads A;B;;
   // once the mover, B or the whole group is gone, only A is logged.
   const Row rows[] = {
       {"player: the trigger deletes itself", Walker, "%t.delete();", "A;B;", "A;B;", "Mover;Zone;"},
       {"player: the trigger deletes the player", Walker, "%o.delete();", "A;", "Mover;", "A;B;Zone;"},
       {"player: the trigger deletes the other trigger", Walker, other, "A;", "B;", "Mover;A;Zone;"},
       {"player: the trigger deletes its group with both triggers", Walker, "%t.getGroup().delete();", "A;",
        "A;B;Zone;", "Mover;"},
       {"player: the trigger deletes the player and itself", Walker, "%o.delete(); %t.delete();", "A;",
        "Mover;A;", "B;Zone;"},
       {"car: the trigger deletes itself", Driver, "%t.delete();", "A;B;", "A;B;", "Mover;Zone;"},
       {"car: the trigger deletes the car", Driver, "%o.delete();", "A;", "Mover;", "A;B;Zone;"},
       {"car: the trigger deletes the other trigger", Driver, other, "A;", "B;", "Mover;A;Zone;"},
       {"car: the trigger deletes its group with both triggers", Driver, "%t.getGroup().delete();", "A;",
        "A;B;Zone;", "Mover;"},
       {"item: the trigger deletes itself", Thrown, "%t.delete();", "A;B;", "A;B;", "Mover;Zone;"},
       {"item: the trigger deletes the item", Thrown, "%o.delete();", "A;", "Mover;", "A;B;Zone;"},
       {"item: the trigger deletes the other trigger", Thrown, other, "A;", "B;", "Mover;A;Zone;"},
       {"item: the trigger deletes its group with both triggers", Thrown, "%t.getGroup().delete();", "A;",
        "A;B;Zone;", "Mover;"},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      const std::vector<SimObject*> before = baseline();
      // Restores every quiet callback first, so a handler redefined by the previous row does not
      // carry into this one.
      Con::evaluate(kQuietCallbacks);
      // The entry is logged before the row's body runs, so it is recorded even when the body
      // deletes %t or the mover.
      Con::evaluate(
          (std::string("function Gate::onEnterTrigger(%db, %t, %o) { $log = $log @ %t.getName() @ \";\"; ") +
           row.enter + " }")
              .c_str());
      // Emptied before anything is placed, so the log holds only this row's entries.
      Con::setVariable("$log", "");
      SimGroup* zone = new SimGroup;
      ASSERT_TRUE(zone->registerObject("Zone"));
      Sim::getRootGroup()->addObject(zone);
      // Both triggers stand at (10, 10) and overlap fully, so a mover that comes down there ends
      // inside both.
      gate("First", 10, 10, zone);
      gate("Second", 10, 10, zone);
      // Each falls into the two triggers, which overlap.
      if (row.entrant == Walker)
         place(new Player, "Runner", "Mover", Point3F(10, 10, 0.5f));
      else if (row.entrant == Driver)
         fit(place(new WheeledVehicle, "Car", "Mover", Point3F(10, 10, 1.5f)));
      else
         place(new Item, "Ball", "Mover", Point3F(10, 10, 9)) -> setVelocity(Point3F(0, 0, -4));
      // 60 ticks covers the falls: the player starts 0.5 and the car 1.5 over the ground, and the
      // item 9 over it, above the triggers' top at 7, moving down at 4.
      tickServer(60);
      const std::string log = enteredOnce(deleteRowLog());
      // ASSERT returns from the test, so a row that logs nothing stops every later row too.
      ASSERT_FALSE(log.empty()) << "no trigger was entered";
      // The first name logged is A, so the tables are resolved afterwards: for the log
      // "Second;First;", A is Second and B is First, and "A;B;" must match "Second;First;".
      const std::string first = log.substr(0, log.find(';'));
      const std::string second = first == "First" ? "Second" : "First";
      EXPECT_EQ(log, resolve(row.expected, first, second));
      // For example "Mover;A;Zone;" is checked as "Mover;Second;Zone;" when Second was entered
      // first.
      expectNames(resolve(row.gone, first, second).c_str(), resolve(row.kept, first, second).c_str());
      // An object left in a trigger goes too.
      clearRow(before);
      // Two more ticks run over the cleared root group before the next row builds its objects.
      tickServer(2);
   }
}

TEST_F(CallbackDeleteTest, BotCallbacksMayDeleteTheBotItsTargetOrItsTeam)
{
   // Each row redefines some Runner or Car callbacks, runs a setup script and ticks 40 times; an
   // empty kept list means only that everything in gone, Team included, must be gone.
   struct Row
   {
      const char* name;
      const char* callbacks; // redefined for the row
      const char* setup;     // run once Team holds Bot, Other, Target and AICar (Wall stands away)
      const char* expected;  // $log
      const char* gone;
      const char* kept;
   };
   // Bot already stands at (10, 10), so sending it there reaches at once; speed 0 with a far
   // destination gets it stuck; Target at (10, 30) is in sight; moving Wall to (10, 20) puts it
   // between Bot and Target; AICar is sent to its own position, or far away after Car.integration
   // = 0.
   const Row rows[] = {
       {"onReachDestination deletes the bot",
        "function Runner::onReachDestination(%db, %obj) { $log = $log @ \"reach;\"; %obj.delete(); }",
        "Bot.setMoveDestination(\"10 10 0\");", "reach;", "Bot;", "Other;Target;AICar;"},
       {"onReachDestination deletes the other bot",
        "function Runner::onReachDestination(%db, %obj) { $log = $log @ \"reach;\"; Other.delete(); }",
        "Bot.setMoveDestination(\"10 10 0\");", "reach;", "Other;", "Bot;Target;AICar;"},
       {"onReachDestination deletes the bot's team",
        "function Runner::onReachDestination(%db, %obj) { $log = $log @ \"reach;\"; "
        "%obj.getGroup().delete(); }",
        "Bot.setMoveDestination(\"10 10 0\");", "reach;", "Team;Bot;Other;Target;AICar;", ""},
       {"onMoveStuck deletes the bot",
        "function Runner::onMoveStuck(%db, %obj) { $log = $log @ \"stuck;\"; %obj.delete(); }",
        "Bot.setMoveSpeed(0); Bot.setMoveDestination(\"10 60 0\");", "stuck;", "Bot;", "Other;Target;"},
       {"onTargetEnterLOS deletes the bot",
        "function Runner::onTargetEnterLOS(%db, %obj) { $log = $log @ \"sight;\"; %obj.delete(); }",
        "Bot.setAimObject(Target);", "sight;", "Bot;", "Other;Target;"},
       {"onTargetEnterLOS deletes the bot while it walks",
        "function Runner::onTargetEnterLOS(%db, %obj) { $log = $log @ \"sight;\"; %obj.delete(); }",
        "Bot.setAimObject(Target); Bot.setMoveDestination(\"10 60 0\");", "sight;", "Bot;", "Other;Target;"},
       {"onTargetEnterLOS deletes the target",
        "function Runner::onTargetEnterLOS(%db, %obj) { $log = $log @ \"sight;\"; Target.delete(); }",
        "Bot.setAimObject(Target);", "sight;", "Target;", "Bot;Other;"},
       {"onTargetExitLOS deletes the bot",
        "function Runner::onTargetEnterLOS(%db, %obj) { $log = $log @ \"sight;\"; Wall.setTransform(\"10 20 "
        "\" @ $ground); }"
        "function Runner::onTargetExitLOS(%db, %obj) { $log = $log @ \"lost;\"; %obj.delete(); }",
        "Bot.setAimObject(Target);", "sight;lost;", "Bot;", "Other;Target;"},
       {"onTargetExitLOS of a target deleted in sight deletes the bot",
        "function Runner::onTargetEnterLOS(%db, %obj) { $log = $log @ \"sight;\"; Target.delete(); }"
        "function Runner::onTargetExitLOS(%db, %obj) { $log = $log @ \"lost;\"; %obj.delete(); }",
        "Bot.setAimObject(Target);", "sight;lost;", "Bot;Target;", "Other;"},
       {"onReachDestination deletes the car",
        "function Car::onReachDestination(%db, %obj) { $log = $log @ \"reach;\"; %obj.delete(); }",
        "AICar.setMoveDestination(AICar.getPosition());", "reach;", "AICar;", "Bot;Other;Target;"},
       {"onReachDestination deletes the car's team",
        "function Car::onReachDestination(%db, %obj) { $log = $log @ \"reach;\"; %obj.getGroup().delete(); }",
        "AICar.setMoveDestination(AICar.getPosition());", "reach;", "Team;AICar;Bot;Other;Target;", ""},
       {"onMoveStuck deletes the car",
        "function Car::onMoveStuck(%db, %obj) { $log = $log @ \"stuck;\"; %obj.delete(); }",
        "Car.integration = 0; AICar.setMoveDestination(\"40 200 0\");", "stuck;", "AICar;",
        "Bot;Other;Target;"},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      const std::vector<SimObject*> before = baseline();
      Con::evaluate(kQuietCallbacks);
      // The row's handlers replace the quiet ones defined just before, since a later definition of
      // a function overrides the earlier one.
      Con::evaluate(row.callbacks);
      Con::setVariable("$log", "");
      SimGroup* team = new SimGroup;
      ASSERT_TRUE(team->registerObject("Team"));
      Sim::getRootGroup()->addObject(team);
      // place puts each object in the root group first; the team then takes it, so a script
      // deleting the team through getGroup() reaches it.
      team->addObject(place(new AIPlayer, "Runner", "Bot", Point3F(10, 10, 0)));
      team->addObject(place(new AIPlayer, "Runner", "Other", Point3F(20, 10, 0)));
      // Target is a plain Player 20 units north of Bot, the object Bot aims at in the sight rows.
      team->addObject(place(new Player, "Runner", "Target", Point3F(10, 30, 0)));
      WheeledVehicle* car = place(new AIWheeledVehicle, "Car", "AICar", Point3F(40, 100, 0.6f));
      fit(car);
      team->addObject(car);
      // A 6 by 1 by 6 box standing at (80, 80), out of the way until the exit-of-sight row moves
      // it to (10, 20), across the line from Bot to Target.
      LedgeBox* wall = new LedgeBox(Box3F(Point3F(-3, -0.5f, 0), Point3F(3, 0.5f, 6)));
      MatrixF away(true);
      away.setPosition(Point3F(80, 80, mGround));
      wall->setWorldTransform(away);
      ASSERT_TRUE(wall->registerObject("Wall"));
      Sim::getRootGroup()->addObject(wall);
      // Runs only after every named object exists, since setup scripts refer to Bot, Target, Wall
      // and AICar by name.
      Con::evaluate(row.setup);
      tickServer(40);
      EXPECT_EQ(deleteRowLog(), row.expected);
      expectNames(row.gone, row.kept);
      clearRow(before);
      // Car's integration goes back to 4 after each row, so the stuck car row's Car.integration =
      // 0 carries into no later row.
      carData()->integration = 4;
   }
}

TEST_F(CallbackDeleteTest, ShapeCallbacksMayDeleteTheShapeOrWhatTheyAreAbout)
{
   // A row may raise its callback from setup, from the mover's own first move, or from a fall from
   // moverHeight; the move is fed to the mover once, after the first 20 ticks.
   struct Row
   {
      const char* name;
      const char* callbacks; // redefined for the row
      const char* setup;     // run once Mover stands at (10, 10) and Ride, Ride2 and Pebble are placed
      F32 moverHeight;       // above the ground
      Move move;             // the mover's own first move (ticks on with none after)
      const char* expected;  // $log
      const char* gone;
      const char* kept;
   };
   // Each move differs from NullMove in one field: pz 3 for the charge row (logged as "charge 3"),
   // trigger 0 to fire the mounted gun, trigger 4 for onTrigger (logged as "trigger 4"), and
   // trigger 2 for a mounted player's dismount.
   Move charge = NullMove;
   charge.pz = 3;
   Move fire = NullMove;
   fire.trigger[0] = true;
   Move button = NullMove;
   button.trigger[4] = true;
   Move jump = NullMove;
   jump.trigger[2] = true;
   // $armed is set only after setDamageLevel and setRepairRate, so only damage changes in later
   // ticks log; movers dropped from 60 land on the ground or on Ride moved under them; Pebble is
   // moved onto the mover to collide; one unmount row deletes Ride while Mover sits on it.
   const Row rows[] = {
       {"onDamage from the repair tick deletes the player",
        "function Runner::onDamage(%db, %obj, %d) { if ($armed) { $log = $log @ \"damage;\"; %obj.delete(); "
        "} }",
        "Mover.setDamageLevel(5); Mover.setRepairRate(0.5); $armed = 1;", 0, NullMove, "damage;", "Mover;",
        "Ride;Pebble;"},
       {"onDisabled deletes the player",
        "function Runner::onDisabled(%db, %obj, %s) { $log = $log @ \"disabled;\"; %obj.delete(); }"
        "function Runner::onDestroyed(%db, %obj, %s) { $log = $log @ \"destroyed;\"; }",
        "Mover.setDamageState(\"Destroyed\");", 0, NullMove, "disabled;", "Mover;", "Ride;"},
       {"onDestroyed deletes the player",
        "function Runner::onDestroyed(%db, %obj, %s) { $log = $log @ \"destroyed;\"; %obj.delete(); }",
        "Mover.setDamageState(\"Destroyed\");", 0, NullMove, "destroyed;", "Mover;", "Ride;"},
       {"onImpact deletes the player",
        "function Runner::onImpact(%db, %obj, %o, %v, %l) { $log = $log @ \"impact;\"; %obj.delete(); }", "",
        60, NullMove, "impact;", "Mover;", "Ride;"},
       {"onImpact deletes the car the player lands on",
        "function Runner::onImpact(%db, %obj, %o, %v, %l) { $log = $log @ \"impact;\"; if (%o $= "
        "Ride.getId()) Ride.delete(); }",
        "Ride.setTransform(\"10 10 \" @ $ground + 0.6);", 60, NullMove, "impact;", "Ride;", "Mover;"},
       {"onCollision deletes the player",
        "function Runner::onCollision(%db, %obj, %o, %v, %l) { $log = $log @ \"collision;\"; %obj.delete(); "
        "}",
        "Pebble.setTransform(Mover.getPosition());", 0, NullMove, "collision;", "Mover;", "Pebble;"},
       {"onCollision deletes the item",
        "function Runner::onCollision(%db, %obj, %o, %v, %l) { $log = $log @ \"collision;\"; %o.delete(); }",
        "Pebble.setTransform(Mover.getPosition());", 0, NullMove, "collision;", "Pebble;", "Mover;"},
       {"the item's onCollision deletes the player",
        "function Ball::onCollision(%db, %obj, %o, %v, %l) { $log = $log @ \"collision;\"; %o.delete(); }",
        "Pebble.setTransform(Mover.getPosition());", 0, NullMove, "collision;", "Mover;", "Pebble;"},
       {"onChargeValue deletes the player",
        "function Runner::onChargeValue(%db, %obj, %c) { $log = $log @ \"charge \" @ %c @ \";\"; "
        "%obj.delete(); }",
        "", 0, charge, "charge 3;", "Mover;", "Ride;"},
       {"doDismount deletes the player",
        "function Runner::doDismount(%db, %obj) { $log = $log @ \"dismount;\"; %obj.delete(); }",
        "Ride.mountObject(Mover, 0);", 0, jump, "dismount;", "Mover;", "Ride;"},
       {"onTrigger deletes the player",
        "function Runner::onTrigger(%db, %obj, %i, %s) { $log = $log @ \"trigger \" @ %i @ \";\"; "
        "%obj.delete(); }",
        "", 0, button, "trigger 4;", "Mover;", "Ride;"},
       {"an image state script deletes the player",
        "function Gun::onFire(%db, %obj, %slot) { $log = $log @ \"fire;\"; %obj.delete(); }",
        "Mover.mountImage(Gun, 0);", 0, fire, "fire;", "Mover;", "Ride;"},
       {"an image's onUnmount deletes the player",
        "function Gun::onUnmount(%db, %obj, %slot) { $log = $log @ \"unmount;\"; %obj.delete(); }",
        "Mover.mountImage(Gun, 0); Mover.unmountImage(0);", 0, NullMove, "unmount;", "Mover;", "Ride;"},
       {"onUnmount deletes the player moved to another mount",
        "function Runner::onUnmount(%db, %obj, %m, %n) { $log = $log @ \"unmount;\"; %obj.delete(); }",
        "Ride.mountObject(Mover, 0); Ride2.mountObject(Mover, 0);", 0, NullMove, "unmount;", "Mover;",
        "Ride;Ride2;"},
       {"onUnmount deletes the new mount",
        "function Runner::onUnmount(%db, %obj, %m, %n) { $log = $log @ \"unmount;\"; Ride2.delete(); }",
        "Ride.mountObject(Mover, 0); Ride2.mountObject(Mover, 0);", 0, NullMove, "unmount;", "Ride2;",
        "Mover;Ride;"},
       {"onMount deletes the car it mounts",
        "function Runner::onMount(%db, %obj, %m, %n) { $log = $log @ \"mount;\"; %m.delete(); }",
        "Ride.mountObject(Mover, 0);", 0, NullMove, "mount;", "Ride;", "Mover;"},
       {"onMount deletes the player",
        "function Runner::onMount(%db, %obj, %m, %n) { $log = $log @ \"mount;\"; %obj.delete(); }",
        "Ride.mountObject(Mover, 0);", 0, NullMove, "mount;", "Mover;", "Ride;"},
       {"deleting the car unmounts a player whose onUnmount deletes it",
        "function Runner::onUnmount(%db, %obj, %m, %n) { $log = $log @ \"unmount;\"; %obj.delete(); }",
        "Ride.mountObject(Mover, 0); Ride.delete();", 0, NullMove, "unmount;", "Mover;Ride;", "Ride2;"},
       {"onLeaveMissionArea deletes the player",
        "function Runner::onLeaveMissionArea(%db, %obj) { $log = $log @ \"area;\"; %obj.delete(); }",
        "new MissionArea(MissionArea) { area = \"50 50 10 10\"; };", 0.5f, NullMove, "area;", "Mover;",
        "Ride;"},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      const std::vector<SimObject*> before = baseline();
      Con::evaluate(kQuietCallbacks);
      // Ball::onCollision is not among the quiet callbacks, so it is reset here to keep the item
      // row's handler out of later rows.
      Con::evaluate("function Ball::onCollision(%db, %obj, %o, %v, %l) {}");
      Con::evaluate(row.callbacks);
      Con::setVariable("$log", "");
      // Cleared so only the damage row, whose setup sets it last, logs from onDamage.
      Con::setVariable("$armed", "");
      // Held through a SimObjectPtr, which turns null once setup or a callback deletes the mover,
      // so the direct tick below is skipped for a mover already gone.
      SimObjectPtr<Player> mover = place(new Player, "Runner", "Mover", Point3F(10, 10, row.moverHeight));
      fit(place(new WheeledVehicle, "Car", "Ride", Point3F(40, 40, 0.6f)));
      fit(place(new WheeledVehicle, "Car", "Ride2", Point3F(60, 40, 0.6f)));
      place(new Item, "Ball", "Pebble", Point3F(30, 10, 0));
      // Runs before any tick; setups such as mounting onto Ride or setting the damage state can
      // raise their callback right here.
      Con::evaluate(row.setup);
      // Long enough for the gun to be ready; the falls take longer.
      tickServer(20);
      // The row's move is handed to the mover directly, once, outside the process list; the ticks
      // after it carry no move.
      if (mover) mover->processTick(&row.move);
      tickServer(100);
      EXPECT_EQ(deleteRowLog(), row.expected);
      expectNames(row.gone, row.kept);
      clearRow(before);
      // The area made by the mission-area row is looked up by name and deleted, so no later row
      // starts with a mission area.
      if (SimObject* area = Sim::findObject("MissionArea")) area->deleteObject();
   }
}

TEST_F(CallbackDeleteTest, NewDataBlockScriptMayDeleteTheObject)
{
   // setDataBlock from script: the new block's onNewDataBlock deletes the
   // object while the class that called it still sets up the block.
   Con::evaluate("datablock SplineBeamData(BeamA) { beamLength = 100; };"
                 "datablock SplineBeamData(BeamB) { beamLength = 50; };"
                 "datablock PlayerData(RunnerB : Runner) { maxDamage = 10; };"
                 "function BeamB::onNewDataBlock(%db, %obj) { $log = $log @ \"beam;\"; %obj.delete(); }"
                 "function RunnerB::onNewDataBlock(%db, %obj) { $log = $log @ \"runner;\"; %obj.delete(); }");
   // Each row makes Doomed with one block and switches it from script to a block whose
   // onNewDataBlock deletes it; RunnerB copies Runner, so the player row changes only which block
   // is set.
   struct Row
   {
      const char* name;
      const char* make;
      const char* block; // the one set from script
      const char* expected;
   };
   const Row rows[] = {
       {"a beam", "new SplineBeam(Doomed) { dataBlock = BeamA; };", "BeamB", "beam;"},
       {"a player", "new Player(Doomed) { dataBlock = Runner; };", "RunnerB", "runner;"},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      const std::vector<SimObject*> before = baseline();
      Con::setVariable("$log", "");
      Con::evaluate(row.make);
      // The object must exist before the switch, or the check that it is gone would pass without
      // the callback having run.
      ASSERT_TRUE(exists("Doomed"));
      // Builds "Doomed.setDataBlock(BeamB);" or "Doomed.setDataBlock(RunnerB);" from the row.
      Con::evaluatef("Doomed.setDataBlock(%s);", row.block);
      // The log shows the new block's handler ran exactly once.
      EXPECT_EQ(deleteRowLog(), row.expected);
      EXPECT_FALSE(exists("Doomed"));
      // Two ticks run the server over the world with Doomed gone before the row's leftovers are
      // cleared.
      tickServer(2);
      clearRow(before);
   }
}
