// The mission area: its defaults, one per server, the program's current
// area, and client copies that publish only what they were added with.

#include <gtest/gtest.h>

#include <string>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/world/missionArea.h"

namespace
{
// Writes the point and then the extent, separated by spaces, in the same order getArea returns
// them to script, so both can be compared as strings; RectI(1, 2, 3, 4) gives "1 2 3 4".
std::string rectText(const RectI& r)
{
   return std::to_string(r.point.x) + " " + std::to_string(r.point.y) + " " + std::to_string(r.extent.x) +
          " " + std::to_string(r.extent.y);
}
} // namespace

// No members of its own; SimTest supplies the simulation the console calls below run in.
class MissionAreaTest : public SimTest
{
};

TEST_F(MissionAreaTest, OnePerServerPublishingTheCurrentArea)
{
   // The object is named MissionArea, so later script calls reach it by that name; creating it
   // both sets its own area and publishes the same rect as the program's current area.
   EXPECT_STREQ(Con::evaluate("$area = new MissionArea(MissionArea); return $area.getArea();"),
                "768 768 512 512");
   EXPECT_EQ(rectText(MissionArea::currentMissionArea()), "768 768 512 512");
   // The ghost-always set gives back the very object the name finds.
   MissionArea* area = MissionArea::findInGhostAlwaysSet();
   ASSERT_NE(area, nullptr);
   EXPECT_EQ(area, Sim::findObject("MissionArea"));
   EXPECT_EQ(area->getFlightCeiling(), 2000.0f);
   EXPECT_EQ(area->getFlightCeilingRange(), 50.0f);

   // With every dirty bit cleared first, the AreaMask check below can only pass because setArea
   // raised it, not because creation left it set.
   area->clearMaskBits(0xFFFFFFFF);
   Con::evaluate("MissionArea.setArea(0, 0, 100, 200);");
   EXPECT_STREQ(Con::evaluate("return MissionArea.getArea();"), "0 0 100 200");
   EXPECT_EQ(rectText(MissionArea::currentMissionArea()), "0 0 100 200");
   EXPECT_TRUE(area->getDirtyMask() & MissionArea::AreaMask);

   // Three numbers are refused by the console.
   Con::evaluate("MissionArea.setArea(1, 2, 3);");
   EXPECT_STREQ(Con::evaluate("return MissionArea.getArea();"), "0 0 100 200");

   // A second one is not added.
   messages().clear();
   // isObject gives "0" because onAdd fails, and the refused object's area never becomes the
   // current one.
   EXPECT_STREQ(Con::evaluate("return isObject(new MissionArea(Second) { area = \"1 1 1 1\"; });"), "0");
   EXPECT_TRUE(printed("MissionArea::onAdd - MissionArea already instantiated!"));
   EXPECT_EQ(rectText(MissionArea::currentMissionArea()), "0 0 100 200");

   // The current area outlives the object.
   area->deleteObject();
   // Deleting the object takes it out of the set, yet the last published rect stays current.
   EXPECT_EQ(MissionArea::findInGhostAlwaysSet(), nullptr);
   EXPECT_EQ(rectText(MissionArea::currentMissionArea()), "0 0 100 200");
}

TEST_F(MissionAreaTest, ClientCopyPublishesOnlyItsFirstUpdate)
{
   // An update as a server sends it, without a server object publishing.
   auto update = [](MissionArea* ghost, const RectI& rect)
   {
      // The flag and then four ints and two floats (ceiling, then range), about 25 bytes in all,
      // fit well inside 64; a second stream reads the same buffer back.
      U8 buffer[64] = {};
      BitStream out(buffer, sizeof(buffer));
      out.writeFlag(true);
      out.write(rect.point.x);
      out.write(rect.point.y);
      out.write(rect.extent.x);
      out.write(rect.extent.y);
      out.write(3000.0f);
      out.write(10.0f);
      BitStream in(buffer, sizeof(buffer));
      // No connection is passed: the update is read straight into the object.
      ghost->unpackUpdate(nullptr, &in);
   };

   // The current area is program-wide and may hold what an earlier test left, so the baseline is
   // read first.
   const std::string before = rectText(MissionArea::currentMissionArea());
   MissionArea* ghost = new MissionArea;
   // Marked as a client copy, so it never enters the ghost-always set (checked below).
   ghost->setNetFlags(NetObject::GhostFlag);
   // An update read before the object is added does not publish anything yet.
   update(ghost, RectI(1, 2, 3, 4));
   EXPECT_EQ(rectText(MissionArea::currentMissionArea()), before);
   // Registering publishes the rect that was read before the add.
   ASSERT_TRUE(ghost->registerObject());
   EXPECT_EQ(rectText(MissionArea::currentMissionArea()), "1 2 3 4");
   EXPECT_EQ(ghost->getFlightCeiling(), 3000.0f);
   EXPECT_EQ(MissionArea::findInGhostAlwaysSet(), nullptr);

   // A later update changes the object's own area but leaves the published one as the first.
   update(ghost, RectI(5, 6, 7, 8));
   EXPECT_STREQ(Con::executef(ghost, 1, "getArea"), "5 6 7 8");
   EXPECT_EQ(rectText(MissionArea::currentMissionArea()), "1 2 3 4");

   // A client object refuses script changes.
   messages().clear();
   Con::executef(ghost, 5, "setArea", "0", "0", "10", "10");
   EXPECT_TRUE(printed("MissionArea::cSetArea - cannot alter client object!"));
   EXPECT_EQ(rectText(ghost->getArea()), "5 6 7 8");
   EXPECT_EQ(rectText(MissionArea::currentMissionArea()), "1 2 3 4");
   ghost->deleteObject();
}
