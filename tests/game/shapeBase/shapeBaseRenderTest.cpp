// Shape objects drawn on Mesa over a flat terrain: the box and its mounted
// image show, destroyed boxes follow renderWhenDestroyed, fade and cloak
// reach the shape code, the debug outlines, and the box's shadow darkens the
// ground below it.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"
#include "terrain/terrainGLFixture.h"

#include "game/shapeBase/shapeImage.h"
#include "shapeDrawFixture.h"

using namespace shapeDrawTest;

namespace
{
// The frame's lights in the order given, in place of the sun.
class LightRig : public SimObject
{
public:
   LightInfo lights[4];
   U32 count = 0;
   void registerLights(LightManager* manager, bool) override
   {
      for (U32 i = 0; i < count; i++)
         manager->addLight(&lights[i]);
   }
};

// Records the global alpha the shape code sees while the box draws.
class FadeProbe : public ShapeBase
{
public:
   F32 seenFade = -1;
   F32 seenAlpha = -1;
   U32 draws = 0;
   void renderImage(SceneState* state, SceneRenderImage* image) override
   {
      draws++;
      seenFade = objectFade;
      ShapeBase::renderImage(state, image);
      if (getShapeInstance()) seenAlpha = getShapeInstance()->mAlphaAlwaysValue;
   }
};
} // namespace

TEST_F(ShapeBaseRenderTest, BoxShowsAndDestroyedBoxesFollowTheirBlock)
{
   ShapeBase* box = addBox();
   ASSERT_NE(box->getShapeInstance(), nullptr);
   const std::vector<U8> frame = draw();
   EXPECT_GT(boxPixels(frame), 20u);
   const ColorI middle = at(frame, mView->toScreen(BoxAt + Point3F(0, 0, 2)));
   EXPECT_GT(middle.red, 120) << S32(middle.red) << " " << S32(middle.green) << " " << S32(middle.blue);

   box->setDamageState(ShapeBase::Destroyed);
   mData->renderWhenDestroyed = false;
   const std::vector<U8> gone = draw();
   EXPECT_EQ(boxPixels(gone), 0u);
   // The terrain still faces the camera after a frame that drew a shape.
   EXPECT_GT(at(gone, mView->toScreen(Point3F(BoxAt.x, BoxAt.y + 2.5f, 0))).green, 120);
   mData->renderWhenDestroyed = true;
   EXPECT_GT(boxPixels(draw()), 20u);
}

TEST_F(ShapeBaseRenderTest, BoxAndItsMountedImageBothShow)
{
   // The image: the same cube in blue, mounted beside the box.
   writeSolid("shapes/gunSkin.png", ColorI(30, 30, 220, 255), 8);
   shapeWriter::Shape gun = shapeWriter::cubeShape();
   gun.materials = {{"gunSkin"}};
   const std::vector<U8> bytes = shapeWriter::write(gun, 24);
   std::ofstream(mFolder / "shapes" / "gun.dts", std::ios::binary)
       .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
   Con::evaluate("datablock ShapeBaseImageData(BesideGun) { shapeFile = \"shapes/gun.dts\";"
                 "   offset = \"0 2.5 0\"; stateName[0] = \"Idle\"; };");
   ShapeBaseImageData* image = dynamic_cast<ShapeBaseImageData*>(Sim::findObject("BesideGun"));
   ASSERT_NE(image, nullptr);
   mOwned->addObject(image);

   ShapeBase* box = addBox();
   ASSERT_TRUE(box->mountImage(image, 0, true, 0));
   const std::vector<U8> frame = draw();
   U32 blue = 0;
   for (size_t i = 0; i < frame.size(); i += 4)
      if (frame[i + 2] > 120 && frame[i] < 80 && frame[i + 1] < 80) blue++;
   EXPECT_GT(boxPixels(frame), 20u);
   EXPECT_GT(blue, 20u);
   const ColorI imageMiddle = at(frame, mView->toScreen(BoxAt + Point3F(0, 2.5f, 2)));
   EXPECT_GT(imageMiddle.blue, 120) << S32(imageMiddle.red) << " " << S32(imageMiddle.green);
}

TEST_F(ShapeBaseRenderTest, FadeAndCloakReachTheShapeCode)
{
   FadeProbe* box = addBox<FadeProbe>();
   box->setFadeVal(0.4f);
   draw();
   EXPECT_FLOAT_EQ(box->seenFade, 0.4f);
   EXPECT_EQ(objectFade, 1.0f);

   box->setFadeVal(1.0f);
   box->setCloakLevel(0.5f);
   draw();
   EXPECT_FLOAT_EQ(box->seenFade, 1.0f);
   EXPECT_FLOAT_EQ(box->seenAlpha, 0.5625f);
   box->setCloakLevel(0);
   draw();
   EXPECT_FLOAT_EQ(box->seenAlpha, 1.0f);
   EXPECT_FALSE(box->getShapeInstance()->mOverrideTextureOn) << "no cloak texture once visible";
}

TEST_F(ShapeBaseRenderTest, DebugSwitchOutlinesTheBoxes)
{
   ShapeBase* box = addBox();
   box->setHidden(false);
   SceneGraph::smRenderBoundingBoxes = true;
   const std::vector<U8> frame = draw();
   U32 magenta = 0, cyan = 0;
   for (size_t i = 0; i < frame.size(); i += 4)
   {
      if (frame[i] == 255 && frame[i + 1] == 0 && frame[i + 2] == 255) magenta++;
      if (frame[i] == 0 && frame[i + 1] == 255 && frame[i + 2] == 255) cyan++;
   }
   EXPECT_GT(magenta, 10u);
   EXPECT_GT(cyan, 10u);
}

TEST_F(ShapeBaseRenderTest, ShadowDarkensTheGroundBelowTheBox)
{
   addBox();
   const Point2I below = mView->toScreen(Point3F(BoxAt.x, BoxAt.y, 0));
   const Point2I beside = mView->toScreen(Point3F(BoxAt.x, BoxAt.y + 2.5f, 0));
   ASSERT_TRUE(below.x > 0 && below.x < ShapeViewWidth && below.y > 0 && below.y < ShapeViewHeight);

   ShapeShadow::setDetailLevel(1);
   const std::vector<U8> shadowed = draw();
   const ColorI under = at(shadowed, below);
   const ColorI side = at(shadowed, beside);
   EXPECT_GT(side.green, 120) << "lit ground beside the box";
   EXPECT_LT(S32(under.green) + 40, S32(side.green))
       << "under " << S32(under.red) << " " << S32(under.green) << " " << S32(under.blue);

   // The base block's threshold (2.0) is above every level: no shadow.
   mData->noShadowLevel = 2.0f;
   const std::vector<U8> plain = draw();
   EXPECT_NEAR(S32(at(plain, below).green), S32(side.green), 12);

   // A block that always casts: a blob just above level 0.01, nothing below.
   mData->noShadowLevel = 0.0f;
   ShapeShadow::setDetailLevel(0.02f);
   EXPECT_LT(S32(at(draw(), below).green) + 40, S32(side.green)) << "blob at 0.02";
   ShapeShadow::setDetailLevel(0.0f);
   EXPECT_NEAR(S32(at(draw(), below).green), S32(side.green), 12) << "none at 0";
}

TEST_F(ShapeBaseRenderTest, OnlyTheControlObjectDrawsInThickFog)
{
   FadeProbe* box = addBox<FadeProbe>();
   // The box (14.1 from the camera) lies where the haze is above 0.99.
   gClientSceneGraph->setFogDistance(1);
   gClientSceneGraph->setVisibleDistance(14.5f);
   draw();
   EXPECT_EQ(box->draws, 0u);

   CraftedGameConnection* connection = new CraftedGameConnection;
   ASSERT_TRUE(connection->registerObject());
   mOwned->addObject(connection);
   connection->setTypeFlag(NetConnection::ConnectionToServer);
   NetConnection::setConnectionToServer(connection);
   connection->setControlObject(box);
   draw();
   EXPECT_GT(box->draws, 0u);
   connection->setControlObject(nullptr);
   NetConnection::setConnectionToServer(nullptr);
}

TEST_F(ShapeBaseRenderTest, EachLightKeepsAShadowUntilItLeaves)
{
   // Outdoors with vector lighting the sun lights the box, not the colour below it.
   const bool savedVectorLighting = gQkDynamicDTSVectorLighting;
   gQkDynamicDTSVectorLighting = true;
   ShapeBase* box = addBox();
   ShapeShadow::setDetailLevel(1);
   draw();
   Vector<qkLightingSettings::LightShadow>& shadows = box->getLightingSettings().shadows;
   ASSERT_EQ(shadows.size(), 1u);
   EXPECT_EQ(shadows[0].light, &mSun->light);

   // Fog 0 and full opacity: half at the light's plane, less by a tenth per
   // unit along the light.
   const ShapeShadow* shadow = shadows[0].shadow;
   EXPECT_EQ(ShapeShadow::smShadowOpacity, 1.0f);
   ASSERT_FALSE(shadow->getPartitionPoints().empty());
   for (U32 i = 0; i < shadow->getPartitionPoints().size(); i++)
   {
      const F32 expected = 0.5f * (1.0f - 0.1f * shadow->getPartitionPoints()[i].y);
      EXPECT_NEAR(shadow->getPartitionColours()[i].red, expected, 1e-5f);
      EXPECT_NEAR(shadow->getPartitionColours()[i].alpha, expected, 1e-5f);
   }

   // The sun gone from the frame's list, its shadow goes with it.
   Sim::getLightSet()->removeObject(mSun);
   draw();
   EXPECT_TRUE(shadows.empty());
   Sim::getLightSet()->addObject(mSun);
   gQkDynamicDTSVectorLighting = savedVectorLighting;
}

TEST_F(ShapeBaseRenderTest, StaticObjectsCastNoSunShadowAndDisabledShadowsNone)
{
   // Outdoors with vector lighting the sun lights the box, not the colour below it.
   const bool savedVectorLighting = gQkDynamicDTSVectorLighting;
   gQkDynamicDTSVectorLighting = true;
   ShapeBase* box = addBox();
   ShapeShadow::setDetailLevel(1);
   box->getLightingSettings().disableDynamicShadows = true;
   draw();
   EXPECT_TRUE(box->getLightingSettings().shadows.empty());

   box->getLightingSettings().disableDynamicShadows = false;
   qkSetStaticObjectMask(box);
   ASSERT_TRUE(box->getTypeMask() & QkStaticObjectTypeMask);
   draw();
   EXPECT_TRUE(box->getLightingSettings().shadows.empty());
   gQkDynamicDTSVectorLighting = savedVectorLighting;
}

TEST_F(ShapeBaseRenderTest, ShadowOpacityFollowsTheLightAndSkipsFaintOnes)
{
   const bool savedVectorLighting = gQkDynamicDTSVectorLighting;
   gQkDynamicDTSVectorLighting = true;
   addBox();
   ShapeShadow::setDetailLevel(1);
   // The sun alone, strength 3; 0 stands for "not drawn".
   struct Case
   {
      const char* name;
      ColorF colour;
      bool fromEmitter;
      F32 opacity;
   };
   const Case cases[] = {
       {"brightest channel", ColorF(0.1f, 0.2f, 0.05f), false, 0.9f},
       {"very strong light clamps", ColorF(1, 1, 1), false, 1.0f},
       {"emitter colour, whatever the light's", ColorF(0, 0, 0), true, 1.0f},
       {"exactly 0.1", ColorF(1.0f / 45, 0, 0), false, 0.0f},
       {"just above 0.1", ColorF(0.0225f, 0, 0), false, 0.10125f},
       {"faint", ColorF(0.01f, 0.01f, 0.01f), false, 0.0f},
   };
   for (const Case& c : cases)
   {
      mSun->light.mColour = c.colour;
      mSun->light.mColourFromEmitter = c.fromEmitter;
      ShapeShadow::smShadowOpacity = -1;
      draw();
      if (c.opacity == 0.0f)
         EXPECT_EQ(ShapeShadow::smShadowOpacity, -1.0f) << c.name;
      else
         EXPECT_NEAR(ShapeShadow::smShadowOpacity, c.opacity, 1e-5f) << c.name;
   }
   ShapeShadow::smShadowOpacity = 1;
   gQkDynamicDTSVectorLighting = savedVectorLighting;
}

TEST_F(ShapeBaseRenderTest, AmbientLightListedFirstDrawsLastAndSofter)
{
   const bool savedVectorLighting = gQkDynamicDTSVectorLighting;
   gQkDynamicDTSVectorLighting = true;
   Sim::getLightSet()->removeObject(mSun);
   LightRig* rig = new LightRig;
   ASSERT_TRUE(rig->registerObject());
   mOwned->addObject(rig);
   Sim::getLightSet()->addObject(rig);
   rig->count = 4;
   // The brightest, so first by score; its colour comes from an emitter, so
   // its opacity is 0.75 x its strength.
   LightInfo& ambient = rig->lights[0];
   ambient.mType = LightInfo::Ambient;
   ambient.mDirection.set(0, 0, -1);
   ambient.mAmbient.set(1, 1, 1, 1);
   ambient.mColourFromEmitter = true;
   for (U32 i = 1; i < 4; i++)
   {
      rig->lights[i].mType = LightInfo::Vector;
      rig->lights[i].mDirection.set(0, 0, -1);
   }
   ShapeBase* box = addBox();
   ShapeShadow::setDetailLevel(1);

   // Faint suns still light the box but cast no shadow, so they do not
   // count toward the ambient light's strength 3 / (n + 1).
   struct Case
   {
      U32 faint;
      F32 opacity;
   };
   const Case cases[] = {{0, 0.75f * 3 / 4}, {1, 0.75f * 3 / 3}, {2, 1.0f}};
   for (const Case& c : cases)
   {
      for (U32 i = 1; i < 4; i++)
      {
         const bool faint = i > 3 - c.faint;
         rig->lights[i].mColour = faint ? ColorF(0.01f, 0.01f, 0.01f) : ColorF(0.5f, 0.5f, 0.5f);
         rig->lights[i].mAmbient = faint ? ColorF(0.3f, 0.3f, 0.3f) : ColorF(0, 0, 0);
      }
      box->deleteShadows();
      draw();
      // Drawn last: the value left behind is the ambient light's.
      EXPECT_NEAR(ShapeShadow::smShadowOpacity, c.opacity, 1e-5f) << c.faint << " faint";
      const ShapeShadow* shadow = nullptr;
      for (const qkLightingSettings::LightShadow& pair : box->getLightingSettings().shadows)
         if (pair.light == &ambient) shadow = pair.shadow;
      ASSERT_NE(shadow, nullptr);
      ASSERT_FALSE(shadow->getPartitionPoints().empty());
      const F32 y = shadow->getPartitionPoints()[0].y;
      EXPECT_NEAR(shadow->getPartitionColours()[0].alpha, 0.5f * c.opacity * (1.0f - 0.1f * y), 1e-5f);
   }
   Sim::getLightSet()->removeObject(rig);
   Sim::getLightSet()->addObject(mSun);
   gQkDynamicDTSVectorLighting = savedVectorLighting;
}
