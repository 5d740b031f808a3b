// Lighting models: the registry and its console functions, attenuation,
// reach and scores of each model, light-map terms of spots and back faces,
// and the GL lights they program (read back from Mesa).

// GL names stay unredirected: the tests call through gGLCall.
#define KG_GL_NO_REDIRECT
#include "glTestContext.h"

#include "lightingTestFixture.h"

#include "console/console.h"
#include "lighting/qkLightingModels.h"
#include "math/mMath.h"

#include <cmath>
#include <string>

namespace
{
// The exact registered names; lookup by name is exact and case-sensitive, so these strings must
// match the registry character for character.
const char* const StockName = "QK - Original Stock (Lighting Pack)";
const char* const AdvancedName = "QK - Original Advanced (Lighting Pack)";
const char* const NearLinearModel = "QK - Near Linear (Lighting Pack)";

// Receives the three outputs of lightingLM: the diffuse and ambient colours and the normal the
// model lit with.
struct Terms
{
   ColorF diffuse, ambient;
   Point3F lightingNormal;
};

// The light-map terms of light at point on a surface with normal.
Terms lightMapTerms(LightInfo& light, const Point3F& point, const Point3F& normal)
{
   // A null or unknown name yields the Stock model, so a light with no model name is still lit.
   qkLightingModel* model = qkLightingModelManager::getLightingModel(light.mLightingModelName);
   Terms t;
   // Every use here runs setState, initStateLM, lightingLM and then resetState in that order. The
   // registry hands out one shared model per name, so resetState frees it for the next light.
   model->setState(&light);
   model->initStateLM();
   model->lightingLM(point, normal, t.diffuse, t.ambient, t.lightingNormal);
   model->resetState();
   return t;
}

// A white static point light of the given radius. A null model name stays null, which the lookup
// maps to Stock.
LightInfo whitePoint(const char* model, F32 radius)
{
   LightInfo light;
   light.mType = LightInfo::StaticPoint;
   light.mColour.set(1, 1, 1, 1);
   light.mRadius = radius;
   // Names are interned through gStringTable, the form mLightingModelName holds.
   light.mLightingModelName = model ? gStringTable->insert(model, true) : nullptr;
   return light;
}

// Diffuse of a white light straight above a surface facing it.
F32 attenuationAt(const char* model, F32 radius, F32 distance)
{
   // The light sits straight above the origin and the surface faces it, so the diffuse red is the
   // attenuation alone.
   LightInfo light = whitePoint(model, radius);
   light.mPosition.set(0, 0, distance);
   return lightMapTerms(light, Point3F(0, 0, 0), Point3F(0, 0, 1)).diffuse.red;
}

// Adds nothing to LightingGLTest; it only names the fixture of these tests.
class LightingModelsTest : public LightingGLTest
{
};
} // namespace

TEST_F(LightingModelsTest, RegistryHoldsSixModelsInOrder)
{
   const char* names[6] = {StockName,
                           AdvancedName,
                           "QK - Inverse Square (Lighting Pack)",
                           "QK - Inverse Square Fast Falloff (Lighting Pack)",
                           NearLinearModel,
                           "QK - Near Linear Fast Falloff (Lighting Pack)"};
   // The count and each name come through the console functions, indexed from 0.
   EXPECT_STREQ(call({"qkLightingModelCount"}), "6");
   for (S32 i = 0; i < 6; i++)
   {
      const std::string index = std::to_string(i);
      EXPECT_STREQ(call({"qkLightingModelName", index.c_str()}), names[i]);
      // Lookup by name and by index return the same object, so the registry holds a single
      // instance of each model.
      EXPECT_EQ(qkLightingModelManager::getLightingModel(names[i]), qkLightingModelManager::getModel(U32(i)));
   }
   // Indices past the end, or negative ones, give an empty string rather than failing.
   EXPECT_STREQ(call({"qkLightingModelName", "6"}), "");
   EXPECT_STREQ(call({"qkLightingModelName", "-1"}), "");
}

TEST_F(LightingModelsTest, UnknownNamesGiveStock)
{
   qkLightingModel* stock = qkLightingModelManager::getModel(0);
   // Null, empty, a name missing its suffix, and the two case variants all fall back to Stock.
   for (const char* name : {(const char*)nullptr, "", "QK - Near Linear", "qk - near linear (lighting pack)",
                            "QK - NEAR LINEAR (LIGHTING PACK)"})
      EXPECT_EQ(qkLightingModelManager::getLightingModel(name), stock) << (name ? name : "null");
   EXPECT_NE(qkLightingModelManager::getLightingModel(NearLinearModel), stock);
}

TEST_F(LightingModelsTest, AttenuationAndReachPerModel)
{
   struct Case
   {
      const char* name;
      const char* model;
      F32 radius, distance, attenuation;
   };
   // Stock fits (radius/distance)^2: 10 at 10 gives 1, and 10 at 20 gives 0.25. Advanced fits 1 -
   // (d/r)^2: 1 - (5/10)^2 = 0.75, and it is 0 from its radius on. At radius 0, Stock and Advanced
   // give 0, while Near Linear and Inverse Square give a constant 1.
   const Case cases[] = {
       {"stock at its radius", StockName, 10, 10, 1.0f},
       {"stock at twice its radius", StockName, 10, 20, 0.25f},
       {"default model is stock", nullptr, 10, 20, 0.25f},
       {"near linear at its radius", NearLinearModel, 10, 10, 0.5f},
       {"advanced halfway", AdvancedName, 10, 5, 0.75f},
       {"advanced at its radius", AdvancedName, 10, 10, 0.0f},
       {"advanced beyond", AdvancedName, 10, 12, 0.0f},
       {"stock radius 0", StockName, 0, 1, 0.0f},
       {"advanced radius 0", AdvancedName, 0, 1, 0.0f},
       {"near linear radius 0 is constant", NearLinearModel, 0, 50, 1.0f},
       {"inverse square radius 0 is constant", "QK - Inverse Square (Lighting Pack)", 0, 50, 1.0f},
   };
   for (const Case& c : cases)
      EXPECT_NEAR(attenuationAt(c.model, c.radius, c.distance), c.attenuation, 1e-5f) << c.name;

   struct Reach
   {
      const char* name;
      const char* model;
      F32 radius;
      bool speedOverQuality, glStyle;
      F32 maxRadius;
   };
   // Stock's 159.6886 matches 10 * sqrt(255), where (10/d)^2 falls to 1/255. With speed it is 10 *
   // sqrt(10) = 31.6228. Advanced reaches only its radius for light maps but further in GL style,
   // a value tied to the 0.6 linear attenuation read back in PointAndSpotGLLights.
   const Reach reaches[] = {
       {"stock", StockName, 10, false, false, 159.6886f},
       {"stock, speed", StockName, 10, true, true, 31.6228f},
       {"near linear", NearLinearModel, 10, false, false, 2540.0447f},
       {"advanced, light maps", AdvancedName, 10, false, false, 10.0f},
       {"advanced, GL", AdvancedName, 10, false, true, 255.00447f / 0.6f},
       {"stock radius 0", StockName, 0, false, false, 0.0f},
       {"near linear radius 0", NearLinearModel, 0, false, false, 1000000.0f},
   };
   for (const Reach& r : reaches)
   {
      LightInfo light = whitePoint(r.model, r.radius);
      qkLightingModel* model = qkLightingModelManager::getLightingModel(light.mLightingModelName);
      model->setState(&light);
      // The tolerance is relative, so an expected reach of 0 must come out exactly 0.
      EXPECT_NEAR(model->getMaxRadius(r.speedOverQuality, r.glStyle), r.maxRadius, r.maxRadius * 1e-4f)
          << r.name;
      model->resetState();
   }
}

TEST_F(LightingModelsTest, ScoresAndReachTests)
{
   // Every light is scored against this sphere of radius 100 at the origin.
   const SphereF at(Point3F(0, 0, 0), 100.0f);
   struct Case
   {
      const char* name;
      const char* model;
      F32 radius, distance, score;
   };
   // Advanced at its radius scores 1/6, which is 1 / (0.6 * 10): GL linear falloff at distance 10.
   // At radius 0, Stock and Advanced score 1000000 and Near Linear scores 1.
   const Case cases[] = {
       {"stock at its radius", StockName, 10, 10, 1.0f},
       {"stock radius 0", StockName, 0, 10, 1000000.0f},
       {"advanced radius 0", AdvancedName, 0, 10, 1000000.0f},
       {"advanced at its radius (GL falloff)", AdvancedName, 10, 10, 1.0f / 6.0f},
       {"near linear radius 0", NearLinearModel, 0, 10, 1.0f},
   };
   for (const Case& c : cases)
   {
      LightInfo light = whitePoint(c.model, c.radius);
      light.mPosition.set(c.distance, 0, 0);
      qkLightingModel* model = qkLightingModelManager::getLightingModel(light.mLightingModelName);
      model->setState(&light);
      EXPECT_NEAR(model->scoreLight(&light, at), c.score, c.score * 1e-5f) << c.name;
      model->resetState();
   }

   LightInfo sun;
   sun.mType = LightInfo::Vector;
   // A default vector light, scored through the model at index 3, gives exactly 0.5.
   EXPECT_EQ(qkLightingModelManager::getModel(3)->scoreLight(&sun, at), 0.5f);

   // Reach of a box: Stock fades below 1/255 past about 160 units; the
   // Advanced light stops at its radius.
   LightInfo stock = whitePoint(StockName, 10);
   qkLightingModel* model = qkLightingModelManager::getLightingModel(stock.mLightingModelName);
   model->setState(&stock);
   // The box at 150..151 lies inside Stock's reach of about 159.69. The box at 170 lies past it.
   EXPECT_TRUE(model->canIlluminate(Box3F(Point3F(150, -1, -1), Point3F(151, 1, 1))));
   EXPECT_FALSE(model->canIlluminate(Box3F(Point3F(170, -1, -1), Point3F(171, 1, 1))));
   model->resetState();
   LightInfo advanced = whitePoint(AdvancedName, 10);
   model = qkLightingModelManager::getLightingModel(advanced.mLightingModelName);
   model->setState(&advanced);
   // A box starting at 9.9 overlaps the radius of 10 and is accepted. One starting exactly at 10
   // is rejected, so the radius bound is exclusive.
   EXPECT_TRUE(model->canIlluminate(Box3F(Point3F(9.9f, -1, -1), Point3F(11, 1, 1))));
   EXPECT_FALSE(model->canIlluminate(Box3F(Point3F(10, -1, -1), Point3F(11, 1, 1))));
   model->resetState();
}

TEST_F(LightingModelsTest, StaticSpotLightsItsCone)
{
   // Inverse Square with a huge radius: attenuation is 1 within a few units.
   const char* flat = "QK - Inverse Square (Lighting Pack)";
   // The spot sits at (0, 0, 1) and shines down. Each sample point lies on the unit circle about
   // the light, so the distance stays 1 and only the off-axis angle changes. mUseNormals is off,
   // so only the cone and the distance shape the result.
   auto spotAt = [&](F32 angle, F32 offAxisDegrees, bool smooth)
   {
      // A radius of 1e6 keeps the attenuation at about 1 for the unit distance used here.
      LightInfo light = whitePoint(flat, 1e6f);
      light.mType = LightInfo::StaticSpot;
      light.mSpotAngle = angle;
      light.mSmoothSpotLight = smooth;
      light.mUseNormals = false;
      // A spot's direction points back at it: it shines along -direction.
      light.mPosition.set(0, 0, 1);
      light.mDirection.set(0, 0, 1);
      const F32 r = mDegToRad(offAxisDegrees);
      return lightMapTerms(light, Point3F(std::sin(r), 0, 1 - std::cos(r)), Point3F(0, 0, 1)).diffuse;
   };
   // A 90 degree spot lights up to 44 degrees off axis and nothing at 46, so its cutoff is half
   // the angle, as GL_SPOT_CUTOFF 25 for 50 shows below.
   EXPECT_NEAR(spotAt(90, 0, false).red, 1.0f, 1e-4f);
   EXPECT_GT(spotAt(90, 30, false).red, 0.0f);
   EXPECT_GT(spotAt(90, 44, false).red, 0.0f);
   EXPECT_EQ(spotAt(90, 46, false).red, 0.0f);
   // Smoothing steepens the fade near the edge.
   EXPECT_LT(spotAt(90, 40, true).red, spotAt(90, 40, false).red);

   // A 0 degree spot has no fade range: on its axis it is full and finite.
   const ColorF narrow = spotAt(0, 0, false);
   // Checks that the zero-width cone yields a finite value rather than NaN or infinity.
   EXPECT_TRUE(std::isfinite(narrow.red));
   EXPECT_NEAR(narrow.red, 1.0f, 1e-4f);
   // At 10 degrees off axis a 0 degree spot gives nothing.
   EXPECT_EQ(spotAt(0, 10, false).red, 0.0f);
}

TEST_F(LightingModelsTest, BackFacesTakeOnlyDoubleSidedAmbient)
{
   struct Case
   {
      const char* name;
      bool doubleSided;
      F32 localAmbient;
      bool useNormals;
      F32 diffuse, ambient;
   };
   // The light sits at (0, 0, -1), behind a surface facing +z. Only a double-sided light gives
   // ambient there, and only when its share is not too small: 0.0039 gives nothing and 0.00392
   // passes. With mUseNormals off, the back face also takes diffuse.
   const Case cases[] = {
       {"single-sided", false, 0.5f, true, 0, 0},
       {"ambient share too small", true, 0.0039f, true, 0, 0},
       {"double-sided ambient", true, 0.5f, true, 0, 0.5f},
       {"at the threshold", true, 0.00392f, true, 0, 0.00392f},
       {"without normals diffuse too", true, 0.5f, false, 0.5f, 0.5f},
   };
   for (const Case& c : cases)
   {
      LightInfo light = whitePoint("QK - Inverse Square (Lighting Pack)", 1e6f);
      light.mPosition.set(0, 0, -1);
      light.mDoubleSidedAmbient = c.doubleSided;
      light.mLocalAmbientAmount = c.localAmbient;
      light.mUseNormals = c.useNormals;
      const Terms t = lightMapTerms(light, Point3F(0, 0, 0), Point3F(0, 0, 1));
      EXPECT_NEAR(t.diffuse.red, c.diffuse, 1e-5f) << c.name;
      EXPECT_NEAR(t.ambient.red, c.ambient, 1e-5f) << c.name;
   }

   // A zero normal counts as (0, 0, 1).
   LightInfo light = whitePoint("QK - Inverse Square (Lighting Pack)", 1e6f);
   light.mPosition.set(0, 0, 1);
   light.mDoubleSidedAmbient = true;
   light.mLocalAmbientAmount = 0.5f;
   // The expected 0.5 equals the diffuse of the no-normals case above with the same ambient share
   // of 0.5.
   EXPECT_NEAR(lightMapTerms(light, Point3F(0, 0, 0), Point3F(0, 0, 0)).diffuse.red, 0.5f, 1e-4f);
}

TEST_F(LightingModelsTest, PointAndSpotGLLights)
{
   // Advanced as a GL point light: w = 1 makes it positional, and a cutoff of 180 means no cone.
   // Ambient and specular are zero, and its radius of 10 turns into a linear attenuation of 0.6
   // only.
   LightInfo light = whitePoint(AdvancedName, 10);
   light.mType = LightInfo::Point;
   light.mPosition.set(1, 2, 3);
   light.mColour.set(0.5f, 0.25f, 1.0f);
   qkLightingModel* model = qkLightingModelManager::getLightingModel(light.mLightingModelName);
   model->setState(&light);
   model->lightingGL(GL_LIGHT0);
   model->resetState();
   EXPECT_EQ(lightParam(GL_LIGHT0, GL_POSITION, 4), (std::vector<F32>{1, 2, 3, 1}));
   EXPECT_EQ(lightParam(GL_LIGHT0, GL_DIFFUSE, 4), (std::vector<F32>{0.5f, 0.25f, 1, 1}));
   EXPECT_EQ(lightParam(GL_LIGHT0, GL_AMBIENT, 4), (std::vector<F32>{0, 0, 0, 0}));
   EXPECT_EQ(lightParam(GL_LIGHT0, GL_SPECULAR, 4), (std::vector<F32>{0, 0, 0, 0}));
   EXPECT_EQ(lightParam(GL_LIGHT0, GL_SPOT_CUTOFF, 1)[0], 180.0f);
   EXPECT_EQ(lightParam(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1)[0], 0.0f);
   EXPECT_NEAR(lightParam(GL_LIGHT0, GL_LINEAR_ATTENUATION, 1)[0], 0.6f, 1e-6f);
   EXPECT_EQ(lightParam(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 1)[0], 0.0f);

   // Stock spot: the cutoff is half the 50 degree angle, and the quadratic term 0.01 is 1 / 10^2,
   // the (radius/distance)^2 falloff in GL form.
   LightInfo spot = whitePoint(StockName, 10);
   spot.mType = LightInfo::Spot;
   spot.mSpotAngle = 50;
   spot.mDirection.set(0, 0, -1);
   model = qkLightingModelManager::getLightingModel(spot.mLightingModelName);
   model->setState(&spot);
   model->lightingGL(GL_LIGHT1);
   model->resetState();
   EXPECT_EQ(lightParam(GL_LIGHT1, GL_SPOT_CUTOFF, 1)[0], 25.0f);
   // The light shines the other way from its stored direction.
   EXPECT_EQ(lightParam(GL_LIGHT1, GL_SPOT_DIRECTION, 3), (std::vector<F32>{0, 0, 1}));
   EXPECT_NEAR(lightParam(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 1)[0], 0.01f, 1e-7f);
}

TEST_F(LightingModelsTest, SunGLLightIsDimmedByTheGroundBelow)
{
   LightInfo sun;
   sun.mType = LightInfo::Vector;
   // Direction (0, 0.6, -0.8) is already unit length, so GL_POSITION can be compared exactly.
   sun.mDirection.set(0, 0.6f, -0.8f);
   sun.mColour.set(1.0f, 0.5f, 0.25f);
   sun.mAmbient.set(0.1f, 0.1f, 0.1f);

   struct Case
   {
      const char* name;
      bool allowSun;
      F32 brightness;
      bool customAmbient;
      F32 k;
   };
   // k is the brightness minus the sun's mean ambient of 0.1, floored at 0. So 1 gives 0.9, 0.5
   // gives 0.4, and 0.05 gives 0. Without sun install the brightness is ignored, which gives 0.9.
   const Case cases[] = {
       {"full brightness", true, 1.0f, false, 0.9f},
       {"dim ground", true, 0.5f, false, 0.4f},
       {"darker than its ambient", true, 0.05f, false, 0.0f},
       {"brightness ignored without sun install", false, 0.5f, false, 0.9f},
       {"custom ambient keeps its colour", true, 0.5f, true, 0.4f},
   };
   for (const Case& c : cases)
   {
      // These manager settings outlive each case and are restored after the loop.
      manager->setAllowSunInstall(c.allowSun);
      manager->setLightMapBrightness(c.brightness);
      gQkCurrentObject.useCustomAmbientLighting = c.customAmbient;
      // Preset each time so the check below shows whether lightingGL overwrote it.
      qkCurrentAmbientColour.set(0.7f, 0.7f, 0.7f, 1.0f);
      // A null name gives the Stock model.
      qkLightingModel* model = qkLightingModelManager::getLightingModel(nullptr);
      model->setState(&sun);
      model->lightingGL(GL_LIGHT2);
      model->resetState();

      // A sun goes to GL as the negated direction with w = 0, that is, a directional light.
      EXPECT_EQ(lightParam(GL_LIGHT2, GL_POSITION, 4), (std::vector<F32>{0, -0.6f, 0.8f, 0})) << c.name;
      const std::vector<F32> diffuse = lightParam(GL_LIGHT2, GL_DIFFUSE, 4);
      EXPECT_NEAR(diffuse[0], 1.0f * c.k, 1e-5f) << c.name;
      EXPECT_NEAR(diffuse[1], 0.5f * c.k, 1e-5f) << c.name;
      EXPECT_NEAR(diffuse[2], 0.25f * c.k, 1e-5f) << c.name;
      EXPECT_NEAR(lightParam(GL_LIGHT2, GL_AMBIENT, 4)[0], 0.1f, 1e-6f) << c.name;
      EXPECT_EQ(lightParam(GL_LIGHT2, GL_LINEAR_ATTENUATION, 1)[0], 1.0f) << c.name;
      // Without custom ambient the current ambient takes the dimmed sun red, 1.0 * k. With custom
      // ambient it keeps the 0.7 set above.
      EXPECT_NEAR(qkCurrentAmbientColour.red, c.customAmbient ? 0.7f : 1.0f * c.k, 1e-5f) << c.name;
   }
   // Restores the shared globals so later tests see the defaults.
   gQkCurrentObject.useCustomAmbientLighting = false;
   manager->setAllowSunInstall(true);
   manager->setLightMapBrightness(1.0f);

   // An ambient light hands its ambient colour on.
   LightInfo ambient = sun;
   ambient.mType = LightInfo::Ambient;
   qkLightingModel* model = qkLightingModelManager::getLightingModel(nullptr);
   model->setState(&ambient);
   model->lightingGL(GL_LIGHT3);
   model->resetState();
   EXPECT_NEAR(qkCurrentAmbientColour.red, 0.1f, 1e-6f);
}
