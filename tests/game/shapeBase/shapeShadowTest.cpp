// Shape shadows: the settings one detail level derives, the blob texture,
// the size tables and the console function.

#include <gtest/gtest.h>

#include "../../console/consoleTestFixture.h"
#include "console/console.h"
#include "game/shapeBase/shapeShadow.h"
#include "lighting/lightManager.h"
#include "platform/platformTime.h"
#include "sceneGraph/sceneObject.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkShadowTables.h"
#include "sceneGraph/sceneDrawDoubles.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"

namespace
{
// Tests for the shape shadow settings: the values one global detail level derives, the blob texel
// falloff, the size tables and their clamped size preference, the setShadowDetailLevel console
// function, and how qkGetShadowLightDirection eases its direction toward the lights. The detail
// level, gQkShadowDetailSize and gQkMultiDynamicDTSShadows are shared globals, so each test that
// changes one sets it back before it ends. The direction tests pin the real clock with a
// millisecond override, because the direction only moves after 20 ms. Each eases a fifth of the
// way from its last direction, starting straight down.
struct LevelCase
{
   F32 level;
   S32 maxDetailIndex;
   F32 sizeScale;
   F32 minProjectedSize;
};
} // namespace

TEST(ShapeShadowTest, DetailLevelDerivesTheSettings)
{
   // The expected size scales follow 0.5 + 0.5 × level with the level held to 0..1: 0.35 gives
   // 0.675, while -1 and 2 give 0.5 and 1.0.
   const LevelCase cases[] = {
       {-1.0f, 3, 0.5f, 10},  {0.5f, 2, 0.75f, 7}, {0.35f, 3, 0.675f, 8},
       {0.25f, 3, 0.625f, 9}, {0.8f, 2, 0.9f, 6},  {2.0f, 2, 1.0f, 6},
   };
   for (const LevelCase& c : cases)
   {
      ShapeShadow::setDetailLevel(c.level);
      EXPECT_EQ(ShapeShadow::getMaxDetailIndex(), c.maxDetailIndex) << c.level;
      EXPECT_FLOAT_EQ(ShapeShadow::getSizeScale(), c.sizeScale) << c.level;
      EXPECT_EQ(ShapeShadow::getMinProjectedSize(), c.minProjectedSize) << c.level;
   }
   // At 0 every shadow is a blob.
   ShapeShadow::setDetailLevel(0);
   EXPECT_EQ(ShapeShadow::getDetailLevel(), 0.0f);
   EXPECT_GT(ShapeShadow::GenericLevel, ShapeShadow::getDetailLevel());
   EXPECT_FLOAT_EQ(ShapeShadow::getTiltFactor(), 0.85f);
   EXPECT_FLOAT_EQ(ShapeShadow::getLengthFactor(), 0.5f);
   // Changes under 0.001 do not count.
   EXPECT_FALSE(ShapeShadow::setDetailLevel(0.0005f));
   // setDetailLevel returns whether the level changed. From 0, a step of 0.0005 is under the 0.001
   // threshold and is refused; a step of 0.001 is taken.
   EXPECT_TRUE(ShapeShadow::setDetailLevel(0.001f));
   // Other tests draw at level 1, so the shared level is put back.
   ShapeShadow::setDetailLevel(1);
}

TEST(ShapeShadowTest, BlobTexelsFallOffFromTheCentre)
{
   // The expected texels follow 180 × (1 − d² / 256) for distance d from (16, 16): d = 8 gives
   // 135, d = 15 gives the last case, and d = 16 gives 0.
   EXPECT_EQ(ShapeShadow::blobTexel(16, 16), 180);
   EXPECT_EQ(ShapeShadow::blobTexel(24, 16), 135);
   EXPECT_EQ(ShapeShadow::blobTexel(0, 16), 0);
   EXPECT_EQ(ShapeShadow::blobTexel(16, 31), U8(180.0f * (1.0f - 225.0f / 256.0f)));
}

TEST(ShapeShadowTest, SizeTablesPickTheFirstRowReached)
{
   // Row 0 switches from 256 to 128 texels at a projected size of exactly 130.
   EXPECT_EQ(qkShadowDetailRowFor(0, 200).bitmapSize, 256u);
   EXPECT_EQ(qkShadowDetailRowFor(0, 130).bitmapSize, 256u);
   EXPECT_EQ(qkShadowDetailRowFor(0, 129.9f).bitmapSize, 128u);
   EXPECT_EQ(qkShadowDetailRowFor(1, 7).bitmapMode, 0u);
   EXPECT_EQ(qkShadowDetailRowFor(1, 7).refreshInterval, 50u);
   // Row 1 falls back to a generic blob below a projected size of 7; rows 5 and 6 give a blob here
   // at any size shown.
   EXPECT_TRUE(qkShadowDetailRowFor(1, 6.9f).generic);
   EXPECT_TRUE(qkShadowDetailRowFor(5, 20).generic);
   EXPECT_TRUE(qkShadowDetailRowFor(6, 1000).generic);

   const S32 saved = gQkShadowDetailSize;
   gQkShadowDetailSize = 9;
   // The clamp writes the 0..6 result back into the global as well as returning it.
   EXPECT_EQ(qkClampShadowDetailSize(), 6);
   EXPECT_EQ(gQkShadowDetailSize, 6);
   gQkShadowDetailSize = -3;
   EXPECT_EQ(qkClampShadowDetailSize(), 0);
   gQkShadowDetailSize = saved;
}

class ShadowConsoleTest : public ConsoleTest
{
};

TEST_F(ShadowConsoleTest, SetShadowDetailLevelClampsAndStoresThePreference)
{
   // Starting at 1 makes 2 clamp back to 1, so nothing changes and the emptied preference stays
   // unwritten.
   ShapeShadow::setDetailLevel(1);
   Con::setVariable("$pref::Shadows", "");
   Con::evaluate("setShadowDetailLevel(2);");
   EXPECT_STREQ(Con::getVariable("$pref::Shadows"), ""); // no change from 1
   Con::evaluate("setShadowDetailLevel(-1);");
   EXPECT_EQ(ShapeShadow::getDetailLevel(), 0.0f);
   EXPECT_STREQ(Con::getVariable("$pref::Shadows"), "0");
   Con::evaluate("setShadowDetailLevel(0.5);");
   EXPECT_FLOAT_EQ(Con::getFloatVariable("$pref::Shadows"), 0.5f);
   ShapeShadow::setDetailLevel(1);
}

TEST(ShapeShadowTest, SizePreferenceIsClampedOnConstructionAndOnCheck)
{
   const S32 saved = gQkShadowDetailSize;
   // The shadow sits in its own scope so it is destroyed before the saved size is restored.
   gQkShadowDetailSize = 9;
   {
      // Constructing a shadow clamps an out-of-range size preference and takes the result as its
      // quality level.
      ShapeShadow shadow;
      EXPECT_EQ(shadow.getQualityLevel(), 6);
      EXPECT_EQ(gQkShadowDetailSize, 6);
      gQkShadowDetailSize = -3;
      qkCheckShadowDetailSize(shadow);
      EXPECT_EQ(shadow.getQualityLevel(), 0);
      EXPECT_EQ(gQkShadowDetailSize, 0);
   }
   gQkShadowDetailSize = saved;
}

namespace
{
// A scene object with nothing but a transform: zone 0, no scene.
class PlacedObject : public SceneObject
{
public:
   PlacedObject() = default;
};

// A point light whose score the direction code weighs; the other light fields keep their defaults.
LightInfo pointLight(const Point3F& at, S32 score)
{
   LightInfo light;
   light.mType = LightInfo::Point;
   light.mPosition = at;
   light.mScore = score;
   return light;
}
} // namespace

TEST(ShapeShadowTest, SingleModeDirectionEasesTowardTheTwoStrongestLights)
{
   const bool savedMulti = gQkMultiDynamicDTSShadows;
   gQkMultiDynamicDTSShadows = false;
   LightManager manager;
   // Equal weights: the target is half of each light's direction.
   LightInfo west = pointLight(Point3F(-4, 0, 0), 100);
   LightInfo south = pointLight(Point3F(0, -4, 0), 100);
   // A score of 0 keeps this light out of the two strongest, so its direction never enters the
   // target.
   LightInfo weak = pointLight(Point3F(0, 0, 5), 0);
   manager.addLight(&weak);
   manager.addLight(&west);
   manager.addLight(&south);
   PlacedObject object;

   Platform::setRealMillisecondsOverride(1000);
   // Seen from the object at the origin, the west and south lights point along +x and +y; half of
   // each gives (0.5, 0.5, 0), and the first call moves a fifth of the way there from straight
   // down.
   Point3F expected = Point3F(0, 0, -1) + (Point3F(0.5f, 0.5f, 0) - Point3F(0, 0, -1)) * 0.2f;
   expected.normalize();
   Point3F dir = qkGetShadowLightDirection(&manager, &object);
   EXPECT_NEAR(dir.x, expected.x, 1e-5f);
   EXPECT_NEAR(dir.y, expected.y, 1e-5f);
   EXPECT_NEAR(dir.z, expected.z, 1e-5f);
   EXPECT_NEAR(dir.len(), 1.0f, 1e-5f);

   // Within 20 ms nothing moves, even when the lights change.
   west.mScore = 0;
   // 19 ms after the last update is still inside the 20 ms hold, so the lowered score is not seen
   // yet.
   Platform::setRealMillisecondsOverride(1019);
   EXPECT_EQ(qkGetShadowLightDirection(&manager, &object), dir);

   // One light left: its direction alone is the target.
   Platform::setRealMillisecondsOverride(1020);
   // The ease starts from the last direction returned, not from straight down.
   Point3F next = dir + (Point3F(0, 1, 0) - dir) * 0.2f;
   next.normalize();
   dir = qkGetShadowLightDirection(&manager, &object);
   EXPECT_NEAR(dir.y, next.y, 1e-5f);
   EXPECT_NEAR(dir.z, next.z, 1e-5f);

   // Later tests must read the real clock again.
   Platform::clearRealMillisecondsOverride();
   gQkMultiDynamicDTSShadows = savedMulti;
}

// Under a roof the sun and the ambient light cast straight down, in single
// and in multiple mode; outdoors the light's own direction.
TEST(ShapeShadowTest, IndoorsVectorAndAmbientLightsCastStraightDown)
{
   const bool savedMulti = gQkMultiDynamicDTSShadows;
   SceneGraph graph(true);
   SceneRoot root;
   graph.addObjectToScene(&root);
   // The object at the origin lands in this room's zone; the one at x = 100 falls in zone 0, which
   // counts as outdoors.
   SceneDraw::ZoneManagerDouble room("room", Point3F(5, 5, 5), 1);
   gClientContainer.addObject(&room);
   graph.addObjectToScene(&room);
   struct Case
   {
      bool multi;
      bool inside;
      LightInfo::Type type;
      Point3F target;
   };
   const Point3F down(0, 0, -1), east(1, 0, 0);
   const Case cases[] = {
       {false, true, LightInfo::Vector, down},  {false, true, LightInfo::Ambient, down},
       {false, false, LightInfo::Vector, east}, {false, false, LightInfo::Ambient, east},
       {true, true, LightInfo::Vector, down},   {true, false, LightInfo::Vector, east},
   };
   Platform::setRealMillisecondsOverride(1000);
   for (const Case& c : cases)
   {
      SCOPED_TRACE(::testing::Message() << c.multi << c.inside << c.type);
      gQkMultiDynamicDTSShadows = c.multi;
      LightManager manager;
      LightInfo light;
      light.mType = c.type;
      light.mDirection = east;
      light.mColour.set(1, 1, 1);
      light.mScore = 600;
      manager.addLight(&light);
      // A fresh object for each case, so every ease starts from straight down.
      PlacedObject object;
      object.setPosition(c.inside ? Point3F(0, 0, 0) : Point3F(100, 0, 0));
      gClientContainer.addObject(&object);
      graph.addObjectToScene(&object);
      ASSERT_EQ(object.getZoneReferences()->zone, c.inside ? room.getFirstManagedZone() : 0u);
      // Indoors the target is straight down, so the expected direction stays (0, 0, -1).
      Point3F expected = down + (c.target - down) * 0.2f;
      expected.normalize();
      const Point3F dir = qkGetShadowLightDirection(&manager, &object);
      EXPECT_NEAR((dir - expected).len(), 0.0f, 1e-5f);
      // The object is taken out of the scene and container before it goes out of scope at the end
      // of the loop body.
      graph.removeObjectFromScene(&object);
      gClientContainer.removeObject(&object);
   }
   Platform::clearRealMillisecondsOverride();
   graph.removeObjectFromScene(&room);
   gClientContainer.removeObject(&room);
   graph.removeObjectFromScene(&root);
   gQkMultiDynamicDTSShadows = savedMulti;
}
