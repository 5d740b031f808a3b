// Physical zones: factor limits checked when added, switching on the
// server, the inside test, the zone's box convex and its updates.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "collision/convex.h"
#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/gameProcess.h"
#include "game/world/physicalZone.h"
#include "sim/netConnection.h"

#include "../gameTestBox.h"

namespace
{
// The volume string shared by every zone here. The tests rely on it holding the origin, leaving
// out (0, 0, 9) and giving six planes and eight points.
const char* const kCube = "-2 2 -2 4 0 0 0 -4 0 0 0 4";

// Returns null when the name is unknown or names an object of another class.
PhysicalZone* findZone(const char* name)
{
   return dynamic_cast<PhysicalZone*>(Sim::findObject(name));
}
} // namespace

// Resets the server process list at both ends and clears the last net error, which the update test
// reads through getLastError.
class PhysicalZoneTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      gServerProcessList.reset();
      NetConnection::clearLastError();
   }

   void TearDown() override
   {
      SimTest::TearDown();
      gServerProcessList.reset();
   }

   // Always creates the zone under the name Zone, so a test that makes several deletes each one
   // before making the next.
   PhysicalZone* makeZone(const std::string& fields)
   {
      Con::evaluate(
          ("new PhysicalZone(Zone) { polyhedron = \"" + std::string(kCube) + "\"; " + fields + " };")
              .c_str());
      return findZone("Zone");
   }
};

// Factors out of range are pulled to the nearest bound once, when the zone is added, with one
// level 2 message per factor or force component; values exactly on a bound pass without a message.
TEST_F(PhysicalZoneTest, FactorsAreClampedWhenAdded)
{
   struct Case
   {
      const char* name;
      const char* fields;
      const char* field;
      const char* expected;
      std::vector<std::string> messages;
   };
   const std::string gravity = "PhysicalZone: GravityMod out of range.  [-40, 40]";
   const std::string velocity = "PhysicalZone: velocity mod out of range.  [-40, 40]";
   // appliedForce 50000 0 -50000 gives two messages, for x and for z, and becomes 40000 0 -40000;
   // y at 0 is in range and gets no message.
   const std::vector<Case> cases = {
       {"gravity 41", "gravityMod = 41;", "gravityMod", "40", {gravity}},
       {"gravity -41", "gravityMod = -41;", "gravityMod", "-40", {gravity}},
       {"gravity 40", "gravityMod = 40;", "gravityMod", "40", {}},
       {"gravity -40", "gravityMod = -40;", "gravityMod", "-40", {}},
       {"velocity -50", "velocityMod = -50;", "velocityMod", "-40", {velocity}},
       {"velocity 0.5", "velocityMod = 0.5;", "velocityMod", "0.5", {}},
       {"force",
        "appliedForce = \"50000 0 -50000\";",
        "appliedForce",
        "40000 0 -40000",
        {"PhysicalZone: applied force: x out of range.  [-40000, 40000]",
         "PhysicalZone: applied force: z out of range.  [-40000, 40000]"}},
       {"force at the bounds", "appliedForce = \"40000 -40000 1\";", "appliedForce", "40000 -40000 1", {}},
   };
   for (const Case& c : cases)
   {
      messages().clear();
      PhysicalZone* zone = makeZone(c.fields);
      ASSERT_NE(zone, nullptr) << c.name;
      EXPECT_STREQ(Con::evaluate((std::string("return Zone.") + c.field + ";").c_str()), c.expected)
          << c.name;
      std::vector<std::string> errors;
      for (const CapturedMessage& m : messages())
         if (m.level == 2) errors.push_back(m.text);
      EXPECT_EQ(errors, c.messages) << c.name;
      zone->deleteObject();
   }

   // Later script changes are taken as they are.
   PhysicalZone* zone = makeZone("");
   ASSERT_NE(zone, nullptr);
   EXPECT_EQ(zone->getGravityMod(), 1.0f);
   EXPECT_EQ(zone->getVelocityMod(), 1.0f);
   Con::evaluate("Zone.gravityMod = 100;");
   EXPECT_EQ(zone->getGravityMod(), 100.0f);
   EXPECT_NE(zone->getTypeMask() & 0x800000, 0u);
   EXPECT_TRUE(zone->getNetFlags() & NetObject::ScopeAlways);
}

TEST_F(PhysicalZoneTest, SwitchingInsideTestAndBoxConvex)
{
   PhysicalZone* zone = makeZone("");
   ASSERT_NE(zone, nullptr);
   Con::evaluate("datablock GameBaseData(ZoneBoxData) { category = \"box\"; };");
   GameTestBox* inside = new GameTestBox;
   inside->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("ZoneBoxData")));
   ASSERT_TRUE(inside->registerObject());
   GameTestBox* outside = new GameTestBox;
   outside->setDataBlock(inside->getDataBlock());
   outside->setPosition(Point3F(0, 0, 9));
   ASSERT_TRUE(outside->registerObject());

   // Switching sets bit 1 only on a change; the volume stays.
   NetObject::collapseDirtyList();
   struct Step
   {
      const char* method;
      bool active;
      bool dirty;
   };
   // A new zone is active: activate changes nothing and sets no bit, the first deactivate sets it,
   // a second deactivate does not, and activate again sets it.
   for (const Step& s : std::vector<Step>{{"activate", true, false},
                                          {"deactivate", false, true},
                                          {"deactivate", false, false},
                                          {"activate", true, true}})
   {
      zone->clearMaskBits(0xFFFFFFFF);
      Con::executef(zone, 1, s.method);
      EXPECT_EQ(zone->isActive(), s.active) << s.method;
      EXPECT_EQ((zone->getDirtyMask() & PhysicalZone::ActiveMask) != 0, s.dirty) << s.method;
   }
   // An inactive zone still answers the inside test.
   zone->deactivate();
   EXPECT_TRUE(zone->testObject(inside));
   EXPECT_FALSE(zone->testObject(outside));

   // A volume of more planes than can be clipped against holds nothing.
   Polyhedron tooMany = zone->getPolyhedron();
   // Copies of the first plane pad the list to 33, one more than the 32 allowed.
   while (tooMany.planeList.size() < 33)
      tooMany.planeList.push_back(tooMany.planeList[0]);
   messages().clear();
   zone->setPolyhedron(tooMany);
   EXPECT_FALSE(zone->testObject(inside));
   ASSERT_EQ(messages().size(), 1u);
   EXPECT_EQ(
       messages()[0].text,
       "PhysicalZone::setPolyhedron - 33 planes, at most 32 are supported; the volume contains nothing.");
   // Cutting the list back to the six cube planes makes the volume hold the box again.
   tooMany.planeList.setSize(6);
   zone->setPolyhedron(tooMany);
   EXPECT_TRUE(zone->testObject(inside));

   // A client copy ignores both methods.
   PhysicalZone ghost;
   // With GhostFlag set, the zone acts as a client copy, so deactivate leaves it active.
   ghost.setNetFlags(NetObject::GhostFlag);
   ghost.deactivate();
   EXPECT_TRUE(ghost.isActive());

   // One box convex per working list.
   Convex probe;
   // Counts the nodes on the probe's circular working list, stopping when the walk comes back to
   // the head.
   auto listed = [&]()
   {
      U32 count = 0;
      CollisionWorkingList& head = probe.getWorkingList();
      for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
         count++;
      return count;
   };
   // A box away from the zone adds nothing. A box overlapping it adds one convex, and building
   // again over the same box does not add a second.
   zone->buildConvex(Box3F(Point3F(10, 10, 10), Point3F(11, 11, 11)), &probe);
   EXPECT_EQ(listed(), 0u);
   const Box3F nearBox(Point3F(-1, -1, -1), Point3F(1, 1, 1));
   zone->buildConvex(nearBox, &probe);
   EXPECT_EQ(listed(), 1u);
   zone->buildConvex(nearBox, &probe);
   EXPECT_EQ(listed(), 1u);
   EXPECT_EQ(probe.getWorkingList().wLink.mNext->mConvex->mObject, zone);
   // Removing the zone takes its convex out of the list.
   zone->deleteObject();
   EXPECT_EQ(listed(), 0u);
   inside->deleteObject();
   outside->deleteObject();
}

TEST_F(PhysicalZoneTest, UpdatesCarryTheZoneGroupOrOnlyTheFlag)
{
   // Position, scale, gravity and force are set away from their defaults, so the copy can be
   // checked for each one arriving.
   PhysicalZone* zone =
       makeZone("position = \"1 2 3\"; scale = \"1 1 2\"; gravityMod = 0.5; appliedForce = \"0 0 100\";");
   ASSERT_NE(zone, nullptr);
   PhysicalZone ghost;
   ghost.setNetFlags(NetObject::GhostFlag);

   U8 buffer[1024] = {};
   BitStream out(buffer, sizeof(buffer));
   // With every mask bit set, all groups are written.
   zone->packUpdate(nullptr, 0xFFFFFFFF, &out);
   BitStream in(buffer, sizeof(buffer));
   ghost.unpackUpdate(nullptr, &in);
   EXPECT_STREQ(NetConnection::getLastError(), "");
   EXPECT_EQ(ghost.getWorldBox().min, zone->getWorldBox().min);
   EXPECT_EQ(ghost.getWorldBox().max, zone->getWorldBox().max);
   EXPECT_EQ(ghost.getGravityMod(), 0.5f);
   EXPECT_EQ(ghost.getForce().z, 100.0f);
   EXPECT_EQ(ghost.getPolyhedron().planeList.size(), 6u);

   // The active bit alone: two flags.
   zone->deactivate();
   U8 small[16] = {};
   BitStream flagOut(small, sizeof(small));
   zone->packUpdate(nullptr, PhysicalZone::ActiveMask, &flagOut);
   // ActiveMask alone costs two bits; afterwards the copy's gravityMod is still the 0.5 from the
   // full update.
   EXPECT_EQ(flagOut.getCurPos(), 2);
   BitStream flagIn(small, sizeof(small));
   ghost.unpackUpdate(nullptr, &flagIn);
   EXPECT_FALSE(ghost.isActive());
   EXPECT_EQ(ghost.getGravityMod(), 0.5f);

   // Crafted volumes: refused before anything is allocated or changed.
   struct Case
   {
      const char* name;
      std::function<void(BitStream*)> write;
      const char* error;
   };
   // Each case writes a bad volume. The copy has to report it and keep its old world box, its
   // eight points and its inactive state.
   const std::vector<Case> cases = {
       {"point count 0xFFFFFFFF", [](BitStream* s) { s->write(0xFFFFFFFFu); },
        "Invalid packet PhysicalZone::unpackUpdate() - polyhedron point count 4294967295."},
       {"edge count 0xFFFFFFF0",
        [](BitStream* s)
        {
           s->write(0u);
           s->write(0u);
           // Zero points and zero planes, then an edge count near the U32 maximum.
           s->write(0xFFFFFFF0u);
        },
        "Invalid packet PhysicalZone::unpackUpdate() - polyhedron edge count 4294967280."},
       {"edge naming a point without points",
        [](BitStream* s)
        {
           // No points, one plane of four floats, then one edge whose four indices all name point
           // 0.
           s->write(0u);
           s->write(1u);
           for (U32 i = 0; i < 4; i++)
              s->write(0.0f);
           s->write(1u);
           for (U32 i = 0; i < 4; i++)
              s->write(0u);
           for (U32 i = 0; i < 5; i++)
              s->write(2.0f);
        },
        "Invalid packet PhysicalZone::unpackUpdate() - polyhedron edge 0 is out of range."},
   };
   for (const Case& c : cases)
   {
      U8 crafted[1024] = {};
      BitStream craftedOut(crafted, sizeof(crafted));
      // The leading flag, a matrix at (50, 50, 50) and a scale of 1 1 1 come before the volume, so
      // any of them being applied would show in the copy's world box.
      craftedOut.writeFlag(true);
      MatrixF distant(true);
      distant.setPosition(Point3F(50, 50, 50));
      craftedOut.writeMatrixF(distant);
      for (U32 i = 0; i < 3; i++)
         craftedOut.write(1.0f);
      c.write(&craftedOut);
      craftedOut.writeFlag(true);
      // The reader is limited to what the writer put out, so a read past the case's data does not
      // find the zeros of the unused buffer.
      BitStream craftedIn(crafted, S32(craftedOut.getPosition()));
      NetConnection::clearLastError();
      ghost.unpackUpdate(nullptr, &craftedIn);
      EXPECT_STREQ(NetConnection::getLastError(), c.error) << c.name;
      // A world box still equal to the zone's shows that the matrix at (50, 50, 50) was not
      // applied.
      EXPECT_EQ(ghost.getWorldBox().min, zone->getWorldBox().min) << c.name;
      EXPECT_EQ(ghost.getPolyhedron().pointList.size(), 8u) << c.name;
      EXPECT_FALSE(ghost.isActive()) << c.name;
   }
   // Cleared here so this test's last error is not left behind for the next one.
   NetConnection::clearLastError();
}
