// Lighting filters: the zone choice and colour arithmetic of mission
// filters, their datablock's network form, and the full-screen exposure
// filter's easing, light weights and drawing (Mesa, read back).

#define KG_GL_NO_REDIRECT

#include <gtest/gtest.h>

#include "gui/guiImageFixture.h"
#include "gui/guiRenderFixture.h"

#include "collision/collision.h"
#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "lighting/fullScreenFilter.h"
#include "lighting/lightManager.h"
#include "lighting/lightingFilter.h"
#include "platform/platformTime.h"

namespace
{
// A filter placed in a zone other than the outdoor zone 0.
class ZonedFilter : public qkMissionLightingFilter
{
public:
   // Checks mission lighting filters and the full-screen exposure filter through their visible
   // effects. Mission filters join the client's filter set with a data block and an optional zone.
   // applyFilter is expected to use a filter in the asked zone, else the last filter in zone 0,
   // else leave the colours unchanged. The data block's tint and cinematic grading are traced with
   // worked numbers, and its packed network form is read back. Exposure tests fake the view and
   // the real-time clock through ViewHook, then check easing, light weighting, blocking by a
   // static box, and the frame drawn into a 32 by 32 window.
   void setZone(U32 zone)
   {
      mZone.zone = zone;
      mZoneReferences = &mZone;
   }
   // Clears the pointer in the body because mZone is destroyed before the base part. The base
   // destructor therefore never sees an address into a destroyed member.
   ~ZonedFilter() override { mZoneReferences = nullptr; }

private:
   // Zero-initialised; it becomes the filter's zone reference only after setZone.
   ObjectReference mZone{};
};

class MissionFilterTest : public SimTest
{
protected:
   // Each block made here is owned by mData, so it outlives every filter pointing at it until
   // TearDown.
   qkMissionLightingFilterData* makeData(const ColorF& filter, F32 intensity)
   {
      qkMissionLightingFilterData* data = new qkMissionLightingFilterData;
      data->lightingFilter = filter;
      data->lightingIntensity = intensity;
      mData.emplace_back(data);
      return data;
   }

   // Joins the client's filter set as a filter ghost does.
   ZonedFilter* addFilter(qkMissionLightingFilterData* data, U32 zone)
   {
      ZonedFilter* filter = new ZonedFilter;
      filter->setDataBlock(data);
      EXPECT_TRUE(filter->registerObject());
      Sim::getRootGroup()->addObject(filter);
      // Zone 0 leaves the base's zone reference untouched, and the tests treat that as the outdoor
      // zone.
      if (zone) filter->setZone(zone);
      Sim::getqkMissionLightingFilterSet()->addObject(filter);
      return filter;
   }

   // Data blocks are freed only after SimTest::TearDown, so nothing torn down there can reach a
   // freed block.
   void TearDown() override
   {
      SimTest::TearDown();
      mData.clear();
   }

   std::vector<std::unique_ptr<qkMissionLightingFilterData>> mData;
};

// Compares red, green and blue within 1e-5 and ignores alpha; what labels the failing case.
void expectColour(const ColorF& c, F32 r, F32 g, F32 b, const char* what)
{
   EXPECT_NEAR(c.red, r, 1e-5f) << what;
   EXPECT_NEAR(c.green, g, 1e-5f) << what;
   EXPECT_NEAR(c.blue, b, 1e-5f) << what;
}
} // namespace

TEST_F(MissionFilterTest, ZoneChoice)
{
   ColorF colour(0.4f, 0.5f, 0.6f), ambient(0.1f, 0.2f, 0.3f);
   qkMissionLightingFilter::applyFilter(colour, ambient, 0);
   expectColour(colour, 0.4f, 0.5f, 0.6f, "no filters at all");

   // A single grey filter, in zone 3 only. Asking for zone 7 finds none in that zone and none in
   // zone 0, so the colour is unchanged.
   addFilter(makeData(ColorF(0.5f, 0.5f, 0.5f), 1.0f), 3);
   qkMissionLightingFilter::applyFilter(colour, ambient, 7);
   expectColour(colour, 0.4f, 0.5f, 0.6f, "none in the zone, none in zone 0");

   addFilter(makeData(ColorF(0.0f, 1.0f, 1.0f), 1.0f), 0);
   addFilter(makeData(ColorF(1.0f, 0.0f, 1.0f), 1.0f), 0); // the last in zone 0 wins
   ColorF c(0.4f, 0.5f, 0.6f), a(0.1f, 0.2f, 0.3f);
   // Zone 7 has no filter, so the last zone-0 filter (1, 0, 1) applies: green 0.5 and 0.2 become
   // 0, while red and blue keep factor 1.
   qkMissionLightingFilter::applyFilter(c, a, 7);
   expectColour(c, 0.4f, 0.0f, 0.6f, "zone 0 fallback");
   expectColour(a, 0.1f, 0.0f, 0.3f, "zone 0 fallback, ambient");

   ColorF inZone(0.4f, 0.5f, 0.6f), inZoneAmbient(0.1f, 0.2f, 0.3f);
   // Zone 3's own grey 0.5 filter beats zone 0: 0.4, 0.5 and 0.6 halve to 0.2, 0.25 and 0.3.
   qkMissionLightingFilter::applyFilter(inZone, inZoneAmbient, 3);
   expectColour(inZone, 0.2f, 0.25f, 0.3f, "the zone's own filter wins");
}

TEST_F(MissionFilterTest, FilterWithoutFilterDataChangesNothing)
{
   ZonedFilter* bare = new ZonedFilter;
   bare->setDataBlock(makeData(ColorF(0, 0, 0), 1.0f));
   ASSERT_TRUE(bare->registerObject());
   Sim::getRootGroup()->addObject(bare);
   // Dropping the data block leaves a registered filter with no data. Its black filter would zero
   // the colour, so an unchanged colour shows the filter was skipped.
   bare->onNewDataBlock(nullptr);
   Sim::getqkMissionLightingFilterSet()->addObject(bare);
   ColorF kept(0.4f, 0.5f, 0.6f), keptAmbient(0.1f, 0.2f, 0.3f);
   qkMissionLightingFilter::applyFilter(kept, keptAmbient, 0);
   expectColour(kept, 0.4f, 0.5f, 0.6f, "filter without data");
}

TEST(MissionFilterDataTest, TintAndCinematicGrading)
{
   // In the tint cases each channel is multiplied by filter times intensity and capped at 1. Red
   // 0.8 × 2 = 1.6 clamps to 1, and ambient 0.3 × 2 = 0.6.
   struct Case
   {
      const char* name;
      ColorF filter;
      F32 intensity;
      bool cinematic;
      ColorF colourIn, ambientIn;
      ColorF colourOut, ambientOut;
   } cases[] = {
       {"red filter doubled: red clamps, green and blue go", ColorF(1, 0, 0, 1), 2.0f, false,
        ColorF(0.8f, 0.5f, 0.3f), ColorF(0.3f, 0.3f, 0.3f), ColorF(1.0f, 0, 0), ColorF(0.6f, 0, 0)},
       {"neutral", ColorF(1, 1, 1, 1), 1.0f, false, ColorF(0.8f, 0.5f, 0.3f), ColorF(0.3f, 0.2f, 0.1f),
        ColorF(0.8f, 0.5f, 0.3f), ColorF(0.3f, 0.2f, 0.1f)},
       // Total 4.5 against reference 3: e = 1.5 / 4 / 10 = 0.0375.
       {"brighter than the reference turns warm", ColorF(1, 1, 1, 1), 1.0f, true, ColorF(1, 1, 1),
        ColorF(0.5f, 0.5f, 0.5f), ColorF(0.9625f, 0.98125f, 1.0f), ColorF(0.48125f, 0.490625f, 0.51875f)},
       // Total 0.3: e = -2.7 / 10 = -0.27.
       {"darker than the reference turns cool", ColorF(1, 1, 1, 1), 1.0f, true, ColorF(0.1f, 0.1f, 0.1f),
        ColorF(0, 0, 0), ColorF(0.127f, 0.0865f, 0.073f), ColorF(0, 0, 0)},
   };
   // Fields not set keep the type's defaults, which the cinematic cases rely on. Brighter case, e
   // = 0.0375: red × (1 − e) = 0.9625, green × (1 − e/2) = 0.98125, blue × (1 + e) clamps to 1,
   // and ambient 0.5 takes the same factors. Darker case, e = −0.27: red 0.1 × 1.27 = 0.127, blue
   // 0.1 × 0.73 = 0.073, green 0.1 × 0.865 = 0.0865. Green thus drops by half of |e| on either
   // side.
   for (const Case& c : cases)
   {
      qkMissionLightingFilterData data;
      data.lightingFilter = c.filter;
      data.lightingIntensity = c.intensity;
      data.cinematicFilter = c.cinematic;
      ColorF colour = c.colourIn, ambient = c.ambientIn;
      data.filterColours(colour, ambient);
      expectColour(colour, c.colourOut.red, c.colourOut.green, c.colourOut.blue, c.name);
      expectColour(ambient, c.ambientOut.red, c.ambientOut.green, c.ambientOut.blue, c.name);
   }
}

TEST(MissionFilterDataTest, NetworkFormRoundTrips)
{
   qkMissionLightingFilterData sent;
   sent.cinematicFilter = true;
   sent.lightingIntensity = 1.75f;
   sent.lightingFilter = ColorF(0.1f, 0.5f, 0.9f, 1.0f);
   sent.cinematicFilterAmount = 0.25f;
   sent.cinematicFilterReferenceIntensity = 3.0f;
   sent.cinematicFilterReferenceColor = ColorF(0.2f, 0.4f, 0.6f, 0.8f);
   U8 buffer[256] = {};
   BitStream out(buffer, sizeof(buffer));
   sent.packData(&out);
   // The reader gets only what the writer reached, so unpackData must find every field within it.
   BitStream in(buffer, S32(out.getPosition()));
   qkMissionLightingFilterData received;
   received.unpackData(&in);
   EXPECT_TRUE(in.isValid());
   EXPECT_TRUE(received.cinematicFilter);
   // Floats are compared exactly, so intensity, amount and reference intensity must travel
   // unquantised.
   EXPECT_EQ(received.lightingIntensity, 1.75f);
   EXPECT_EQ(received.cinematicFilterAmount, 0.25f);
   EXPECT_EQ(received.cinematicFilterReferenceIntensity, 3.0f);
   // One 8-bit colour level; each unpacked channel should be a whole multiple of it.
   const F32 step = 1.0f / 255.0f;
   for (const ColorF* c : {&received.lightingFilter, &received.cinematicFilterReferenceColor})
   {
      // Whole 8-bit steps.
      EXPECT_NEAR(c->red / step, std::round(c->red / step), 1e-3f);
      EXPECT_NEAR(c->alpha / step, std::round(c->alpha / step), 1e-3f);
   }
   // Rounded to the nearest step: 0.1 x 255 = 25.5 goes up to 26.
   EXPECT_EQ(received.lightingFilter.toColorI(), ColorI(26, 128, 230, 255));
   // 0.2, 0.4, 0.6 and 0.8 × 255 give exactly 51, 102, 153 and 204, alpha included.
   EXPECT_EQ(received.cinematicFilterReferenceColor.toColorI(), ColorI(51, 102, 153, 204));
}

// ---------------------------------------------------------------------------
// Exposure

namespace
{
// A solid static object for the blocked-light case.
class FilterBlocker : public SceneObject
{
   typedef SceneObject Parent;

public:
   DeclareConsoleClass(FilterBlocker);
   FilterBlocker()
   {
      mTypeMask = 1; // StaticObjectType
      // A 2-unit cube in object space; its world box comes from this box and the transform set in
      // the test.
      mObjectBox.min.set(-1, -1, -1);
      mObjectBox.max.set(1, 1, 1);
   }
   // Answers rays with a hit on the object box, which is how the blocked-light case sees this
   // object.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      return collideBox(start, end, info);
   }
};

// A directional light arriving at the eye from the given side.
LightInfo directional(const Point3F& fromEye, const ColorF& colour)
{
   LightInfo light;
   light.mType = LightInfo::Vector;
   // Negated so the light travels toward the eye from fromEye's side.
   light.mDirection = -fromEye;
   light.mColour = colour;
   // No ambient, so the expected totals come from mColour alone.
   light.mAmbient = ColorF(0, 0, 0, 0);
   return light;
}

// Read by testView; a test clears it to report no view, which holds the exposure where it is.
bool sHaveView = true;
bool testView(MatrixF* eye)
{
   eye->identity();
   return sHaveView;
}

struct ViewHook
{
   // Keeps the real view source so the destructor can put it back.
   qkGuiFullScreenFilter::ViewSource saved = qkGuiFullScreenFilter::smViewSource;
   ViewHook() { qkGuiFullScreenFilter::smViewSource = testView; }
   // Undoes what the exposure tests change: the view source, the clock override and the view flag.
   // Later tests then see real time and a view.
   ~ViewHook()
   {
      qkGuiFullScreenFilter::smViewSource = saved;
      Platform::clearRealMillisecondsOverride();
      sHaveView = true;
   }
};
} // namespace

ImplementConsoleClass(FilterBlocker);

TEST(ExposureTest, EasesTowardTheTargetAtMostEvery20Ms)
{
   ViewHook hook;
   qkGuiFullScreenFilter filter;
   // A new filter starts at exposure 1.
   EXPECT_EQ(filter.getExposure(), 1.0f);
   // Dark view: target 1.3, a fifth of the way per update.
   Platform::setRealMillisecondsOverride(1000);
   EXPECT_NEAR(filter.computeExposure(), 1.06f, 1e-6f);
   Platform::setRealMillisecondsOverride(1019);
   // 19 ms after the last update is too soon, so no step is taken.
   EXPECT_NEAR(filter.computeExposure(), 1.06f, 1e-6f);
   Platform::setRealMillisecondsOverride(1020);
   // At 20 ms the next step moves 1.06 by (1.3 − 1.06) / 5 = 0.048, giving 1.108.
   EXPECT_NEAR(filter.computeExposure(), 1.108f, 1e-5f);

   // Without a view nothing changes.
   sHaveView = false;
   Platform::setRealMillisecondsOverride(2000);
   EXPECT_NEAR(filter.computeExposure(), 1.108f, 1e-5f);
}

TEST(ExposureTest, LightTotalsAndWeights)
{
   MatrixF eye(true);
   struct Case
   {
      const char* name;
      Point3F from;
      ColorF colour;
      F32 total;
   } cases[] = {
       // (r + g + b) x 0.666, weighted 0.3 x (horizontal dot) + 0.7.
       {"ahead", Point3F(0, 1, 0), ColorF(0.5f, 0, 0), 0.333f},
       {"behind", Point3F(0, -1, 0), ColorF(0.5f, 0, 0), 0.4f * 0.333f},
       {"to the side", Point3F(1, 0, 0), ColorF(0.5f, 0, 0), 0.7f * 0.333f},
       {"straight above counts as level", Point3F(0, 0, 1), ColorF(0.5f, 0, 0), 0.7f * 0.333f},
       {"clamped at 4", Point3F(0, 1, 0), ColorF(3, 3, 3), 4.0f},
       {"black", Point3F(0, 1, 0), ColorF(0, 0, 0), 0.0f},
   };
   // Behind: 0.3 × −1 + 0.7 = 0.4. To the side and straight above, the horizontal dot is 0, giving
   // 0.7. White (3, 3, 3) gives 9 × 0.666 = 5.994, clamped to 4.
   for (const Case& c : cases)
   {
      LightInfo light = directional(c.from, c.colour);
      Vector<LightInfo*> lights;
      lights.push_back(&light);
      EXPECT_NEAR(qkGuiFullScreenFilter::getLightTotal(eye, lights), c.total, 1e-5f) << c.name;
   }

   // A total of 1 or more keeps the target at 1.0.
   qkGuiFullScreenFilter filter;
   LightInfo bright = directional(Point3F(0, 1, 0), ColorF(1, 1, 1));
   Vector<LightInfo*> lights;
   lights.push_back(&bright);
   // White ahead totals 3 × 0.666 = 1.998, so the target is 1, and an exposure starting at 1 stays
   // there.
   EXPECT_NEAR(filter.updateExposure(eye, lights), 1.0f, 1e-6f);

   // A static object between the light and the eye blocks it.
   FilterBlocker blocker;
   MatrixF at(true);
   // At y 10 the 2-unit box spans y 9 to 11, across the path of the light arriving from ahead.
   at.setPosition(Point3F(0, 10, 0));
   blocker.setWorldTransform(at);
   // The world box must follow the new transform before the container takes the object.
   blocker.resetWorldBox();
   gClientContainer.addObject(&blocker);
   EXPECT_NEAR(qkGuiFullScreenFilter::getLightTotal(eye, lights), 0.0f, 1e-6f);
   // The blocker lives on the stack, so it must leave the container before it is destroyed.
   gClientContainer.removeObject(&blocker);
}

namespace
{
class FullScreenFilterDrawTest : public GuiDrawTest<GuiImageTest>
{
protected:
   FullScreenFilterDrawTest() : GuiDrawTest<GuiImageTest>("fullScreenFilter", 32, 32) {}
};
} // namespace

TEST_F(FullScreenFilterDrawTest, HalfGreyAtExposureOneLeavesTheFrame)
{
   ViewHook hook;
   sHaveView = false; // exposure stays 1
   qkGuiFullScreenFilter* filter = makeControl<qkGuiFullScreenFilter>(0, 0, 32, 32);
   ASSERT_NE(filter, nullptr);
   struct Case
   {
      const char* name;
      ColorF exposure;
      ColorI left, right; // expected
   } cases[] = {
       {"default", ColorF(0.5f, 0.5f, 0.5f, 1), ColorI(200, 100, 50), ColorI(30, 60, 90)},
       {"tinted", ColorF(0.75f, 0.5f, 0.25f, 1), ColorI(255, 100, 25), ColorI(45, 60, 45)},
   };
   for (const Case& c : cases)
   {
      filter->mExposureColor = c.exposure;
      clearWindow();
      // Two flat halves; the samples at x 4 and x 28 sit well inside each half.
      dglDrawRectFill(RectI(0, 0, 16, 32), ColorI(200, 100, 50));
      dglDrawRectFill(RectI(16, 0, 16, 32), ColorI(30, 60, 90));
      // At exposure 1 each channel scales by twice the exposure colour, so grey 0.5 keeps the
      // frame. The tint's 0.75, 0.5 and 0.25 give factors 1.5, 1 and 0.5: 200 clamps to 255, 50
      // becomes 25, 30 becomes 45 and 90 becomes 45.
      filter->onRender(Point2I(0, 0), RectI(0, 0, 32, 32));
      readWindow();
      const ColorI left = at(4, 16), right = at(28, 16);
      // A tolerance of one level allows for rounding in the read-back colours.
      EXPECT_NEAR(left.red, c.left.red, 1) << c.name;
      EXPECT_NEAR(left.green, c.left.green, 1) << c.name;
      EXPECT_NEAR(left.blue, c.left.blue, 1) << c.name;
      EXPECT_NEAR(right.red, c.right.red, 1) << c.name;
      EXPECT_NEAR(right.green, c.right.green, 1) << c.name;
      EXPECT_NEAR(right.blue, c.right.blue, 1) << c.name;
   }
}
