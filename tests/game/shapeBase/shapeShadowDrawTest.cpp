// Shadow strength when the box is drawn on Mesa: with one shadow per light
// an ambient light listed first is drawn last and softened by the shadows
// before it, a light whose colour comes from an emitter counts half, and a
// shadow too faint to see is not drawn at all.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"
#include "terrain/terrainGLFixture.h"

#include "shapeDrawFixture.h"

using namespace shapeDrawTest;

namespace
{
// A light the test sets up as it likes.
class Lamp : public SimObject
{
public:
   LightInfo light;
   Lamp(LightInfo::Type type, F32 grey)
   {
      light.mType = type;
      light.mDirection.set(0, 0, -1);
      light.mColour.set(grey, grey, grey, 1);
      light.mAmbient.set(0.5f, 0.5f, 0.5f, 1);
   }
   void registerLights(LightManager* manager, bool) override { manager->addLight(&light); }
};

class ShapeShadowDrawTest : public ShapeBaseRenderTest
{
protected:
   bool mSavedMulti = false;
   bool mSavedVectorLighting = false;

   void SetUp() override
   {
      ShapeBaseRenderTest::SetUp();
      if (!mRunning) return;
      mSavedMulti = gQkMultiDynamicDTSShadows;
      mSavedVectorLighting = gQkDynamicDTSVectorLighting;
      Sim::getLightSet()->removeObject(mSun);
      ShapeShadow::setDetailLevel(1);
      // Outdoors with vector lighting the suns reach the box.
      gQkDynamicDTSVectorLighting = true;
   }

   void TearDown() override
   {
      if (mRunning)
      {
         gQkMultiDynamicDTSShadows = mSavedMulti;
         gQkDynamicDTSVectorLighting = mSavedVectorLighting;
      }
      ShapeBaseRenderTest::TearDown();
   }

   Lamp* addLamp(LightInfo::Type type, F32 grey)
   {
      Lamp* lamp = new Lamp(type, grey);
      EXPECT_TRUE(lamp->registerObject());
      mOwned->addObject(lamp);
      Sim::getLightSet()->addObject(lamp);
      return lamp;
   }
};
} // namespace

TEST_F(ShapeShadowDrawTest, AmbientLightIsDrawnLastSoftenedByTheShadowsBeforeIt)
{
   gQkMultiDynamicDTSShadows = true;
   // Listed first, its colour from an emitter: half strength.
   Lamp* ambient = addLamp(LightInfo::Ambient, 1.0f);
   ambient->light.mColourFromEmitter = true;
   // Three dim suns, each 3 x 0.1 x 1.5 = 0.45.
   for (S32 i = 0; i < 3; i++)
      addLamp(LightInfo::Vector, 0.1f);
   ShapeBase* box = addBox();
   ShapeShadow::smShadowOpacity = -1;
   draw();
   const Vector<qkLightingSettings::LightShadow>& shadows = box->getLightingSettings().shadows;
   ASSERT_EQ(shadows.size(), 4u);
   // Each light's shadow is made when it is first drawn.
   EXPECT_EQ(shadows.last().light, &ambient->light);
   // The ambient light's strength is 3 / (3 + 1) after three shadows; from
   // an emitter that gives 0.75 x 0.75 x 1.5, the last opacity written.
   EXPECT_FLOAT_EQ(ShapeShadow::smShadowOpacity, 0.75f * 0.75f);
}

TEST_F(ShapeShadowDrawTest, FaintShadowsAreNotDrawn)
{
   const Point2I below = mView->toScreen(Point3F(BoxAt.x, BoxAt.y, 0));
   const Point2I beside = mView->toScreen(Point3F(BoxAt.x, BoxAt.y + 2.5f, 0));
   Lamp* sun = addLamp(LightInfo::Vector, 1.0f);
   addBox();
   struct Case
   {
      F32 grey;
      F32 opacity; // 3 x grey x 1.5; -1 when not drawn
   };
   // The last: three times as bright, still clamped to 1.
   for (const Case& c : {Case{0.02f, -1}, Case{0.2f, 0.9f}, Case{3.0f, 1.0f}})
   {
      sun->light.mColour.set(c.grey, c.grey, c.grey, 1);
      ShapeShadow::smShadowOpacity = -1;
      const std::vector<U8> frame = draw();
      EXPECT_NEAR(ShapeShadow::smShadowOpacity, c.opacity, 1e-5f) << c.grey;
      const S32 under = at(frame, below).green, side = at(frame, beside).green;
      if (c.opacity < 0)
         EXPECT_NEAR(under, side, 8) << c.grey;
      else
         EXPECT_LT(under + 20, side) << c.grey;
   }
}
