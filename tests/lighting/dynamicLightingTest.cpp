// Dynamic lighting: light scores for the GL light slots (weights, the
// visibility floor, saturation, the zone filter), a dynamic light drawn on
// a one-surface interior (pixels read back from Mesa) and the combiner
// set-ups of the renderers.

// GL names stay unredirected: the tests call through gGLCall.
#define KG_GL_NO_REDIRECT
#include "glTestContext.h"

#include "lightingTestFixture.h"

#include "interior/interior.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkObjectLighting.h"
#include "sceneGraph/sceneObject.h"

#include <climits>

namespace
{
// Scores below that use this model rely on its strength being 0.5 at the light's radius.
const char* const NearLinearName = "QK - Near Linear (Lighting Pack)";

// An object whose zones the test chooses.
class ZonedObject : public SceneObject
{
public:
   // Storage for setZones, which therefore holds at most two zones.
   ObjectReference refs[2];

   // Rebuilds the zone list as a chain through nextForObject in the given order. An empty list
   // leaves mZoneReferences null and the count at 0.
   void setZones(std::initializer_list<U32> zones)
   {
      mZoneReferences = nullptr;
      mZoneRefCount = 0;
      ObjectReference** tail = &mZoneReferences;
      for (U32 zone : zones)
      {
         ObjectReference& ref = refs[mZoneRefCount++];
         ref = ObjectReference{this, nullptr, nullptr, nullptr, zone};
         *tail = &ref;
         tail = &ref.nextForObject;
      }
   }
   // The zone test sets 4 and 8 here, the masks for which no zone filter is applied.
   void setTypeMaskForTest(U32 mask) { mTypeMask = mask; }
   // No light-map colour below: only the scene's lights are installed.
   bool getLightMapColorBelow(ColorF*) override { return false; }
   // The chain points into refs, so it is detached before the object is destroyed.
   ~ZonedObject() override
   {
      mZoneReferences = nullptr;
      mZoneRefCount = 0;
   }
};

// A one-surface interior: the square (-1, -1)..(1, 1) in the plane z = 0,
// facing +z, with white base and falloff textures.
class OneSurfaceInterior : public Interior
{
public:
   U32 baseTexture = 0;
   U32 falloffTexture = 0;

   OneSurfaceInterior()
   {
      planes.push_back(PlaneF(0, 0, 1, 0));
      for (const Point3F& p : {Point3F(-1, -1, 0), Point3F(1, -1, 0), Point3F(-1, 1, 0), Point3F(1, 1, 0)})
         points.push_back(PaddedPoint{p, 0.0f});
      for (U32 i = 0; i < 4; i++)
         windings.push_back(i);
      TexMapping texMapping;
      // s = 0.5x + 0.5 and t = 0.5y + 0.5 map the square's -1..1 range onto texture coordinates
      // 0..1.
      texMapping.planeS = PlaneF(0.5f, 0, 0, 0.5f);
      texMapping.planeT = PlaneF(0, 0.5f, 0, 0.5f);
      texMappings.push_back(texMapping);
      Surface surface = {};
      surface.windingStart = 0;
      surface.windingCount = 4;
      surface.planeIndex = 0;
      surfaces.push_back(surface);
   }
   // Both overrides return textures the test sets, which are white in the drawing test.
   U32 getSurfaceBaseTexture(U32) const override { return baseTexture; }
   U32 getDynamicLightFalloffTexture() const override { return falloffTexture; }
};

class DynamicLightingTest : public LightingGLTest
{
protected:
   // A 1 x 1 white texture with nearest filtering. The caller deletes it, as the drawing test does
   // at its end.
   static U32 whiteTexture()
   {
      GLuint name = 0;
      gGLCall.glGenTextures(1, &name);
      gGLCall.glBindTexture(GL_TEXTURE_2D, name);
      const U8 white[4] = {255, 255, 255, 255};
      gGLCall.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
      gGLCall.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gGLCall.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      return name;
   }

   static S32 scoreOf(LightInfo& light, const SphereF& sphere)
   {
      // qkScoreLight stores its result in the light, and that stored value is read back.
      qkScoreLight(&light, sphere);
      return light.mScore;
   }
};

LightInfo pointLight(LightInfo::Type type, const ColorF& colour, const char* model, F32 radius, F32 distance)
{
   LightInfo light;
   light.mType = type;
   light.mColour = colour;
   light.mRadius = radius;
   light.mPosition.set(distance, 0, 0);
   // With a null model the name stays null; the centre case below treats that as a Stock light.
   light.mLightingModelName = model ? gStringTable->insert(model, true) : nullptr;
   return light;
}
} // namespace

TEST_F(DynamicLightingTest, ScoresWeighBrightnessStrengthAndKind)
{
   const SphereF object(Point3F(0, 0, 0), 1.0f);
   const ColorF white(1, 1, 1);

   // Near Linear at its radius has strength 0.5.
   LightInfo point = pointLight(LightInfo::Point, white, NearLinearName, 10, 10);
   EXPECT_EQ(scoreOf(point, object), 511);
   point.mAssignedToObject = true;
   // Assigning the light to the object raises the same light from 511 to 3071.
   EXPECT_EQ(scoreOf(point, object), 3071);
   LightInfo staticPoint = pointLight(LightInfo::StaticPoint, white, NearLinearName, 10, 10);
   // Being static alone raises the score from 511 to 2047.
   EXPECT_EQ(scoreOf(staticPoint, object), 2047);
   // Emitter-coloured lights count as brightness 0.5 whatever their colour.
   LightInfo emitter = pointLight(LightInfo::Point, ColorF(0, 0, 0), NearLinearName, 10, 10);
   emitter.mColourFromEmitter = true;
   // 256 is about half of 511, matching the fixed brightness of 0.5 in place of 1.
   EXPECT_EQ(scoreOf(emitter, object), 256);

   LightInfo sun;
   sun.mType = LightInfo::Vector;
   sun.mColour.set(0.5f, 0.5f, 0.5f);
   sun.mAmbient.set(0.2f, 0.2f, 0.2f);
   // The vector light scores 4318, above every point light in this test that is not saturated.
   EXPECT_EQ(scoreOf(sun, object), 4318);

   // Invisible: brightness x strength under 1/255.
   LightInfo faint = pointLight(LightInfo::Point, ColorF(0.001f, 0.001f, 0.001f), NearLinearName, 10, 0);
   // Even at distance 0, the faint colour keeps brightness x strength under the 1/255 floor.
   EXPECT_EQ(scoreOf(faint, object), 0);

   // A static Stock light at the centre has strength 1e6: the score
   // saturates instead of overflowing.
   LightInfo centre = pointLight(LightInfo::StaticPoint, white, nullptr, 10, 0);
   EXPECT_EQ(scoreOf(centre, object), S32_MAX);
   centre.mAssignedToObject = true;
   // Assignment raises the score no further once it is clamped, so it does not wrap.
   EXPECT_EQ(scoreOf(centre, object), S32_MAX);
}

TEST_F(DynamicLightingTest, InvisibleLightsAreNotInstalled)
{
   TestLightOwner* faint = addOwner(LightInfo::Point, ColorF(0.001f, 0.001f, 0.001f));
   faint->light.mRadius = 10;
   faint->light.mLightingModelName = gStringTable->insert(NearLinearName, true);
   TestLightOwner* bright = addOwner(LightInfo::StaticPoint, ColorF(1, 1, 1));
   bright->light.mRadius = 10;
   bright->light.mPosition.set(0, 0, 5);
   manager->registerLights(false);
   // Only the bright light is installed, at GL_LIGHT0, with its z of 5 read back from the GL
   // position.
   EXPECT_EQ(manager->installGLLights(SphereF(Point3F(0, 0, 0), 1)), 1u);
   EXPECT_EQ(lightParam(GL_LIGHT0, GL_POSITION, 4)[2], 5.0f);

   Vector<LightInfo*> scored;
   // The collected list also leaves out the zero-scored faint light.
   qkCollectScoredLights(scored, manager);
   ASSERT_EQ(scored.size(), 1u);
   EXPECT_EQ(scored[0], &bright->light);
   manager->uninstallGLLights();
}

TEST_F(DynamicLightingTest, ZoneFilterLimitsRestrictedLights)
{
   const SphereF sphere(Point3F(0, 0, 0), 1.0f);
   struct Case
   {
      const char* name;
      std::initializer_list<U32> objectZones;
      bool restricted;
      // A value of -1 stands for no second zone in these cases.
      S32 lightZone0, lightZone1;
      bool lit;
   };
   const Case cases[] = {
       {"other zone", {5}, true, 3, -1, false},         {"light's first zone", {5}, true, 5, -1, true},
       {"light's second zone", {5}, true, 3, 5, true},  {"object's second zone", {3, 5}, true, 5, -1, true},
       {"unrestricted light", {5}, false, 3, -1, true}, {"object in no zone", {}, true, 3, -1, false},
   };
   for (const Case& c : cases)
   {
      ZonedObject object;
      object.setZones(c.objectZones);
      LightInfo light = pointLight(LightInfo::Point, ColorF(1, 1, 1), NearLinearName, 10, 10);
      light.mDiffuseRestrictZone = c.restricted;
      light.mZone[0] = c.lightZone0;
      light.mZone[1] = c.lightZone1;
      // With the filter on, a restricted light scores only if one of the object's zones matches
      // either of its zones. An object in no zone is never lit by it.
      qkSetLightingZones(&object, true);
      EXPECT_EQ(scoreOf(light, sphere) > 0, c.lit) << c.name;
      qkSetLightingZones(&object, false);
      EXPECT_FALSE(gQkZoneFilter.active);
      // Once the filter is off, every case gets the plain unfiltered score of 511.
      EXPECT_EQ(scoreOf(light, sphere), 511) << c.name;
   }

   // Terrain and interiors take no zone filter.
   ZonedObject terrain;
   terrain.setZones({5});
   LightInfo light = pointLight(LightInfo::Point, ColorF(1, 1, 1), NearLinearName, 10, 10);
   light.mDiffuseRestrictZone = true;
   light.mZone[0] = 3;
   for (U32 mask : {4u, 8u})
   {
      terrain.setTypeMaskForTest(mask);
      qkSetLightingZones(&terrain, true);
      EXPECT_FALSE(gQkZoneFilter.active) << mask;
      EXPECT_EQ(scoreOf(light, sphere), 511) << mask;
   }
}

TEST_F(DynamicLightingTest, ObjectInstallUsesItsZones)
{
   TestLightOwner* near = addOwner(LightInfo::Point, ColorF(1, 1, 1));
   near->light.mRadius = 10;
   near->light.mDiffuseRestrictZone = true;
   near->light.mZone[0] = 3;
   TestLightOwner* far = addOwner(LightInfo::Point, ColorF(0.5f, 0.5f, 0.5f));
   far->light.mRadius = 10;
   far->light.mPosition.set(0, 0, 5);
   manager->registerLights(false);

   ZonedObject object;
   object.setZones({5});
   object.installLights();
   // The restricted light at the origin is in zone 3 and the object is in zone 5, so it scores 0
   // and only the far light takes GL_LIGHT0.
   EXPECT_EQ(near->light.mScore, 0);
   EXPECT_EQ(enabledLights().size(), 1u);
   EXPECT_EQ(lightParam(GL_LIGHT0, GL_POSITION, 4)[2], 5.0f);
   object.uninstallLights();
   // Uninstalling also switches the zone filter off and disables every GL light.
   EXPECT_FALSE(gQkZoneFilter.active);
   EXPECT_TRUE(enabledLights().empty());
}

TEST_F(DynamicLightingTest, DynamicLightOnInteriorSurface)
{
   OneSurfaceInterior interior;
   interior.baseTexture = whiteTexture();
   interior.falloffTexture = whiteTexture();
   const U32 surfaces[] = {0};

   struct Case
   {
      const char* name;
      Point3F position; // world
      bool doubleSided;
      // For example, on the plane alpha is 1, giving 2 x 0.25 x 1 x 255 = 127.5, or about 128.
      // Halfway to radius 4, alpha is 0.5, giving about 64.
      S32 red; // 2 x 0.25 x alpha, 0..255
   };
   const Case cases[] = {
       {"on the plane: alpha 1", Point3F(0, 0, 0), false, 128},
       {"halfway: alpha 0.5", Point3F(0, 0, 2), false, 64},
       {"at the radius: unlit", Point3F(0, 0, 4), false, 0},
       {"behind: skipped", Point3F(0, 0, -2), false, 0},
       {"behind, double-sided", Point3F(0, 0, -2), true, 64},
   };
   for (const Case& c : cases)
   {
      resetGL();
      LightInfo light;
      light.mType = LightInfo::Point;
      light.mColour.set(0.25f, 0.25f, 0.25f);
      light.mRadius = 4;
      light.mPosition = c.position;
      // This flag lets a light behind the facing plane still reach the surface, as the
      // double-sided case shows.
      light.mDoubleSidedAmbient = c.doubleSided;
      qkLightInteriorSurfaces(Point3F(1, 1, 1), MatrixF(true), &interior, &light, surfaces, 1);
      EXPECT_NEAR(pixel(Size / 2, Size / 2)[0], c.red, 2) << c.name;
   }

   // The light reaches object space through the instance's transform and
   // scale: world (10, 0, 4) is (0, 0, 2) in the interior.
   resetGL();
   LightInfo light;
   light.mColour.set(0.25f, 0.25f, 0.25f);
   light.mRadius = 4;
   light.mPosition.set(10, 0, 4);
   MatrixF worldToObject(true);
   worldToObject.setPosition(Point3F(-10, 0, 0));
   // The translation takes (10, 0, 4) to (0, 0, 4), and scale 2 brings it to (0, 0, 2). That is
   // halfway to radius 4, giving red of about 64.
   qkLightInteriorSurfaces(Point3F(2, 2, 2), worldToObject, &interior, &light, surfaces, 1);
   EXPECT_NEAR(pixel(Size / 2, Size / 2)[0], 64, 2);

   // Afterwards: no blending, depth writes on, plain texture units.
   EXPECT_FALSE(gGLCall.glIsEnabled(GL_BLEND));
   EXPECT_FALSE(gGLCall.glIsEnabled(GL_POLYGON_OFFSET_FILL));
   GLboolean depthWrites = GL_FALSE;
   gGLCall.glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
   EXPECT_TRUE(depthWrites);
   EXPECT_EQ(texEnv(GL_TEXTURE_ENV_MODE), GL_REPLACE);
   gGLCall.glActiveTextureARB(GL_TEXTURE1_ARB);
   EXPECT_EQ(texEnv(GL_RGB_SCALE), 1);
   EXPECT_EQ(texEnv(GL_TEXTURE_ENV_MODE), GL_REPLACE);
   gGLCall.glActiveTextureARB(GL_TEXTURE0_ARB);

   // Surface indices and windings come from a file: bad ones are skipped.
   resetGL();
   // The surface now claims 200 windings where only 4 exist, and 7 and 0xFFFFFFFF index past the
   // single surface.
   interior.surfaces[0].windingCount = 200;
   const U32 bad[] = {0, 7, 0xFFFFFFFF};
   light.mPosition.set(0, 0, 0);
   qkLightInteriorSurfaces(Point3F(1, 1, 1), MatrixF(true), &interior, &light, bad, 3);
   // With the light on the plane, a drawn surface would read about 128, so 0 shows that all three
   // entries were skipped.
   EXPECT_EQ(pixel(Size / 2, Size / 2)[0], 0);

   GLuint names[2] = {interior.baseTexture, interior.falloffTexture};
   gGLCall.glDeleteTextures(2, names);
}

TEST_F(DynamicLightingTest, CombinerSetUps)
{
   qkSetupModulate2xAlpha();
   EXPECT_EQ(texEnv(GL_TEXTURE_ENV_MODE), GL_COMBINE);
   EXPECT_EQ(texEnv(GL_COMBINE_RGB), GL_MODULATE);
   EXPECT_EQ(texEnv(GL_RGB_SCALE), 2);
   EXPECT_EQ(texEnv(GL_COMBINE_ALPHA), GL_MODULATE);
   EXPECT_EQ(texEnv(GL_SOURCE0_ALPHA), GL_TEXTURE);

   // Saved so the reset runs with multitexture on, then restored for the tests that follow.
   const bool multitexture = gGLState.multitextureSupported;
   gGLState.multitextureSupported = true;
   qkResetSelfIllumCombiner();
   EXPECT_EQ(texEnv(GL_TEXTURE_ENV_MODE), GL_REPLACE);
   EXPECT_EQ(texEnv(GL_RGB_SCALE), 1);
   gGLState.multitextureSupported = multitexture;

   qkSetupModulate2x();
   EXPECT_EQ(texEnv(GL_COMBINE_RGB), GL_MODULATE);
   EXPECT_EQ(texEnv(GL_RGB_SCALE), 2);
   qkResetRgbScale();
   EXPECT_EQ(texEnv(GL_RGB_SCALE), 1);

   qkSetupTerrainBlend();
   EXPECT_EQ(texEnv(GL_COMBINE_RGB), GL_INTERPOLATE);
   // The interpolation factor comes from the constant colour's alpha, which is read back as 0.5.
   EXPECT_EQ(texEnv(GL_SOURCE2_RGB), GL_CONSTANT);
   EXPECT_EQ(texEnv(GL_OPERAND2_RGB), GL_SRC_ALPHA);
   GLfloat constant[4] = {};
   gGLCall.glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
   EXPECT_NEAR(constant[3], 0.5f, 1e-2f);
   GLint source = 0, destination = 0;
   gGLCall.glGetIntegerv(GL_BLEND_SRC, &source);
   gGLCall.glGetIntegerv(GL_BLEND_DST, &destination);
   EXPECT_EQ(source, GL_DST_COLOR);
   EXPECT_EQ(destination, GL_SRC_COLOR);
   // Puts back the default blend, since qkSetupTerrainBlend changed it.
   gGLCall.glBlendFunc(GL_ONE, GL_ZERO);
}

TEST_F(DynamicLightingTest, SelfIlluminationColour)
{
   auto colour = []()
   {
      GLfloat c[4] = {};
      gGLCall.glGetFloatv(GL_CURRENT_COLOR, c);
      return std::vector<F32>{c[0], c[1], c[2], c[3]};
   };
   // Used only by the adaptive case, which takes its RGB from this colour.
   qkCurrentAmbientColour.set(0.25f, 0.5f, 0.75f, 1.0f);

   struct Case
   {
      const char* name;
      U32 flags;
      bool adaptive, lightingOn;
      std::vector<F32> colour;
      bool lightingAfter;
   };
   // Self-illumination sets alpha to the 0.5 passed in. The adaptive case also turns lighting off
   // and uses the ambient RGB, an unlit material gets 0.5 grey, and a lit material keeps the
   // colour set before the call.
   const Case cases[] = {
       {"adaptive self-illumination", QkSelfIlluminatingFlag, true, true, {0.25f, 0.5f, 0.75f, 0.5f}, false},
       {"plain self-illumination", QkSelfIlluminatingFlag, false, true, {1, 1, 1, 0.5f}, true},
       {"unlit material", 0, false, false, {0.5f, 0.5f, 0.5f, 0.5f}, true},
       {"lit material keeps its colour", 0, false, true, {0.1f, 0.2f, 0.3f, 0.4f}, true},
   };
   for (const Case& c : cases)
   {
      // Lighting and the current colour are reset before each case, so every case starts from the
      // same state.
      gGLCall.glEnable(GL_LIGHTING);
      gGLCall.glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
      gQkCurrentObject.useAdaptiveSelfIllumination = c.adaptive;
      qkSetupSelfIllumColour(c.flags, 0.5f, c.lightingOn);
      const std::vector<F32> got = colour();
      for (U32 i = 0; i < 4; i++)
         EXPECT_NEAR(got[i], c.colour[i], 1e-5f) << c.name;
      EXPECT_EQ(bool(gGLCall.glIsEnabled(GL_LIGHTING)), c.lightingAfter) << c.name;
   }
   // Puts back the globals this test changed.
   gQkCurrentObject.useAdaptiveSelfIllumination = false;
   gGLCall.glDisable(GL_LIGHTING);

   qkSetupParticleColour(ColorF(0.2f, 0.4f, 0.6f, 0.8f));
   // The particle colour's alpha of 0.8 reaches the current GL colour.
   EXPECT_NEAR(colour()[3], 0.8f, 1e-5f);
}
