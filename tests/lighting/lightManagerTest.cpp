// The light manager: the frame's light list and its sun, choosing the GL
// lights for an object under Mesa, the light limit preference, the simple
// scores of getBestLights and the resetLighting console function.

// GL names stay unredirected: the tests call through gGLCall.
#define KG_GL_NO_REDIRECT
#include "glTestContext.h"

#include "lightingTestFixture.h"

#include "console/console.h"

#include <algorithm>

namespace
{
// Exercises the light manager on a Mesa GL context set up by LightingGLTest, whose owners supply
// the lights the manager registers. Tests register a frame's lights, install GL lights for a
// sphere or a box, and read GL state back. That shows which lights won, in which slot and with
// what parameters. Other tests cover the hardware light limit set through a console preference,
// removing and capping lights, the simple score table, and the resetLighting console function.
// Captured console messages are checked by exact text.
class LightManagerTest : public LightingGLTest
{
protected:
   // Counts captured messages whose text matches exactly, so a repeated warning counts more than
   // once.
   U32 count(const std::string& text)
   {
      return U32(std::count_if(messages().begin(), messages().end(),
                               [&](const CapturedMessage& m) { return m.text == text; }));
   }

   // A point light of grey level g, 10 units from the origin: with the
   // Stock model and radius 10 its strength there is 1.
   TestLightOwner* addPoint(F32 g)
   {
      TestLightOwner* owner = addOwner(LightInfo::Point, ColorF(g, g, g));
      owner->light.mPosition.set(10.0f, 0.0f, 0.0f);
      owner->light.mRadius = 10.0f;
      return owner;
   }

   // Unit sphere at the origin, 10 units from every point light that addPoint makes.
   const SphereF origin{Point3F(0.0f, 0.0f, 0.0f), 1.0f};
};
} // namespace

TEST_F(LightManagerTest, SunIsTheLastVectorLightAndGoesWithItsOwner)
{
   // With no vector light there is no sun, and the sun direction defaults to straight down.
   manager->registerLights(false);
   EXPECT_EQ(manager->getSunLight(), nullptr);
   Point3F down = manager->getSunDirection();
   EXPECT_EQ(down.x, 0.0f);
   EXPECT_EQ(down.y, 0.0f);
   EXPECT_EQ(down.z, -1.0f);

   TestLightOwner* first = addOwner(LightInfo::Vector, ColorF(1, 1, 1));
   first->light.mDirection.set(1.0f, 0.0f, 0.0f);
   TestLightOwner* second = addOwner(LightInfo::Vector, ColorF(1, 1, 1));
   second->light.mDirection.set(0.0f, 1.0f, 0.0f);
   manager->registerLights(false);
   EXPECT_EQ(manager->getNumLights(), 2u);
   // The sun is the vector light registered last.
   EXPECT_EQ(manager->getSunLight(), &second->light);
   EXPECT_EQ(manager->getSunDirection().y, 1.0f);

   // Both owners gone: the next frame has no sun, and no pointer into them.
   first->deleteObject();
   second->deleteObject();
   // Registration rebuilds the list from live owners, so the deleted owners leave no sun behind.
   manager->registerLights(false);
   EXPECT_EQ(manager->getNumLights(), 0u);
   EXPECT_EQ(manager->getSunLight(), nullptr);
   EXPECT_EQ(manager->getSunDirection().z, -1.0f);
}

TEST_F(LightManagerTest, RegistrationAsksOnlyTheLightSetAndTellsThePass)
{
   TestLightOwner* dynamicLight = addOwner(LightInfo::Point, ColorF(1, 1, 1));
   dynamicLight->dynamicOnly = true;
   addOwner(LightInfo::StaticPoint, ColorF(1, 1, 1));
   // Registered but outside the light set, so it is never asked for lights.
   TestLightOwner outsider;
   outsider.registerObject();

   manager->registerLights(false);
   EXPECT_EQ(manager->getNumLights(), 2u);
   // The static pass drops the dynamic-only owner, leaving the static point light.
   manager->registerLights(true);
   ASSERT_EQ(manager->getNumLights(), 1u);
   EXPECT_EQ(manager->getLight(0)->mType, LightInfo::StaticPoint);
   // Unregistered before the stack object is destroyed.
   outsider.unregisterObject();
}

TEST_F(LightManagerTest, InstallsTheBestLightsUpToTheLimit)
{
   // Twelve lights of rising brightness, registered out of order.
   const S32 order[12] = {3, 11, 0, 7, 5, 9, 1, 10, 2, 8, 4, 6};
   for (S32 i : order)
      addPoint(F32(i + 1) / 12.0f);
   manager->registerLights(false);
   ASSERT_EQ(manager->getMaxGLLightCount(), 8u);

   EXPECT_EQ(manager->installGLLights(origin), 8u);
   EXPECT_TRUE(manager->areLightsInstalled());
   EXPECT_TRUE(gGLCall.glIsEnabled(GL_LIGHTING));
   // Eight of twelve fit: levels 12/12 down to 5/12, with the four dimmest left out.
   EXPECT_EQ(enabledLights().size(), 8u);
   // Highest score first: GL_LIGHT0 is the brightest, GL_LIGHT7 the eighth.
   for (GLenum i = 0; i < 8; i++)
      EXPECT_NEAR(lightParam(GL_LIGHT0 + i, GL_DIFFUSE, 4)[0], F32(12 - i) / 12.0f, 1e-5f) << "light " << i;

   // Uninstall disables every light slot and GL lighting, and resets the count.
   manager->uninstallGLLights();
   EXPECT_TRUE(enabledLights().empty());
   EXPECT_FALSE(gGLCall.glIsEnabled(GL_LIGHTING));
   EXPECT_EQ(manager->getGLLightCount(), 0u);
}

TEST_F(LightManagerTest, ZeroScoreEndsInstallation)
{
   addPoint(0.0f);
   addPoint(0.5f);
   addPoint(0.0f);
   addPoint(1.0f);
   manager->registerLights(false);
   // After sorting the zero scores come last, and the first zero stops installation. Only the 1.0
   // and 0.5 lights get slots.
   EXPECT_EQ(manager->installGLLights(origin), 2u);
   EXPECT_EQ(enabledLights().size(), 2u);
   manager->uninstallGLLights();
}

TEST_F(LightManagerTest, BoxInstallUsesTheBoxSphere)
{
   // Stock radius 10 at the box centre's distance 10: strength 1.
   addPoint(1.0f);
   manager->registerLights(false);
   EXPECT_EQ(manager->installGLLights(Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1))), 1u);
   // Score = (1 + 1 + 1) × 0.3333 × strength 1 × 1024 = 1023.9, truncated to 1023.
   EXPECT_EQ(manager->getLight(0)->mScore, S32(3 * 0.3333f * 1024.0f));
   manager->uninstallGLLights();
}

TEST_F(LightManagerTest, SunStaysOffWhileSunInstallIsNotAllowed)
{
   TestLightOwner* sun = addOwner(LightInfo::Vector, ColorF(1, 1, 1));
   sun->light.mAmbient.set(1, 1, 1);
   addPoint(0.1f);
   manager->registerLights(false);

   manager->setAllowSunInstall(false);
   // Only the point light installs; the sun's score is left at 0.
   EXPECT_EQ(manager->installGLLights(origin), 1u);
   EXPECT_EQ(sun->light.mScore, 0);
   // The one GL light is the point light (position w 1).
   EXPECT_EQ(lightParam(GL_LIGHT0, GL_POSITION, 4)[3], 1.0f);
   EXPECT_FALSE(gGLCall.glIsEnabled(GL_LIGHT1));
   manager->uninstallGLLights();
   // Uninstall resets the permission, so the next install may use the sun again.
   EXPECT_TRUE(manager->isSunInstallAllowed());

   // Allowed again, the sun outscores the dim light and comes first.
   EXPECT_EQ(manager->installGLLights(origin), 2u);
   // A w of 0 marks a directional light in GL_LIGHT0.
   EXPECT_EQ(lightParam(GL_LIGHT0, GL_POSITION, 4)[3], 0.0f);
   manager->uninstallGLLights();
}

TEST_F(LightManagerTest, LightLimitPreferenceIsClampedToTheHardware)
{
   GLint hardware = 0;
   gGLCall.glGetIntegerv(GL_MAX_LIGHTS, &hardware);
   // The cases below assume this context reports 8 lights.
   ASSERT_EQ(hardware, 8);
   for (S32 i = 0; i < 12; i++)
      addPoint(1.0f);

   struct Case
   {
      const char* name;
      const char* preference;
      U32 used;
      U32 errors;
   };
   const Case cases[] = {
       {"above the hardware", "20", 8, 1},
       {"at the hardware", "8", 8, 0},
       {"below", "3", 3, 0},
       {"none", "0", 0, 0},
       {"negative means none", "-1", 0, 0},
   };
   for (const Case& c : cases)
   {
      messages().clear();
      Con::evaluate((std::string("$pref::OpenGL::maxHardwareLights = ") + c.preference + ";").c_str());
      manager->setMaxGLLights();
      // Only a preference above the hardware is reported. 0 and negative values mean no lights,
      // with no error.
      EXPECT_EQ(count("LightManager::setMaxGLLights: too many lights."), c.errors) << c.name;
      EXPECT_EQ(manager->getMaxGLLightCount(), c.used) << c.name;
      // The preference keeps what was set.
      EXPECT_EQ(S32(manager->getMaxGLLights()), atoi(c.preference)) << c.name;

      // Each case registers and installs again, so the count installed follows the limit just set.
      manager->registerLights(false);
      EXPECT_EQ(manager->installGLLights(origin), c.used) << c.name;
      EXPECT_EQ(enabledLights().size(), c.used) << c.name;
      manager->uninstallGLLights();
   }
}

TEST_F(LightManagerTest, SecondUninstallComplainsAndChangesNothing)
{
   addPoint(1.0f);
   manager->registerLights(false);
   manager->setAmbient(ColorF(0.2f, 0.3f, 0.4f, 1.0f));
   manager->installGLLights(origin);
   GLfloat ambient[4] = {};
   gGLCall.glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
   // Install writes the manager's ambient into the GL light model.
   EXPECT_NEAR(ambient[1], 0.3f, 1e-6f);

   manager->uninstallGLLights();
   gGLCall.glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
   // Uninstall zeroes the GL ambient and resets the manager's ambient to black with alpha 1.
   EXPECT_EQ(ambient[1], 0.0f);
   EXPECT_EQ(manager->getAmbient().alpha, 1.0f);
   EXPECT_EQ(manager->getAmbient().red, 0.0f);

   // Something else turns GL lighting on; the failed uninstall leaves it.
   gGLCall.glEnable(GL_LIGHTING);
   messages().clear();
   manager->uninstallGLLights();
   EXPECT_EQ(count("LightManager::uninstallGLLights: no lights installed!"), 1u);
   EXPECT_TRUE(gGLCall.glIsEnabled(GL_LIGHTING));
   // Turned off here so later tests start without GL lighting.
   gGLCall.glDisable(GL_LIGHTING);
}

TEST_F(LightManagerTest, RegisteringWithLightsInstalledWarnsAndUninstalls)
{
   addPoint(1.0f);
   manager->registerLights(false);
   manager->installGLLights(origin);
   messages().clear();
   manager->registerLights(false);
   EXPECT_EQ(count("LightManager::registerLights: lights are already installed."), 1u);
   EXPECT_FALSE(manager->areLightsInstalled());
   EXPECT_TRUE(enabledLights().empty());
}

TEST_F(LightManagerTest, RemoveLightKeepsOthersAndClearsTheSun)
{
   LightInfo a, b, c, sun, stranger;
   sun.mType = LightInfo::Vector;
   for (LightInfo* light : {&a, &b, &sun, &c})
      manager->addLight(light);
   manager->removeLight(&a);
   ASSERT_EQ(manager->getNumLights(), 3u);
   // The last entry took the removed one's place.
   EXPECT_EQ(manager->getLight(0), &c);

   // Removing a light not in the list leaves both the count and the sun alone.
   manager->removeLight(&stranger);
   EXPECT_EQ(manager->getNumLights(), 3u);
   EXPECT_EQ(manager->getSunLight(), &sun);
   manager->removeLight(&sun);
   EXPECT_EQ(manager->getSunLight(), nullptr);

   Vector<LightInfo*> copy;
   copy.push_back(&stranger);
   // getLights replaces what the vector held. The stranger is gone, and the two remaining lights
   // come in list order.
   manager->getLights(copy);
   ASSERT_EQ(copy.size(), 2u);
   EXPECT_EQ(copy[0], &c);
   EXPECT_EQ(copy[1], &b);
}

TEST_F(LightManagerTest, BestLightsAreCappedWithDirectionalLightsFirst)
{
   // Indices ending in 9 are directional. They are Vector where i % 20 == 9 (9, 29, …) and Ambient
   // otherwise (19, 39, …), ten in all.
   std::vector<LightInfo> lights(100);
   for (U32 i = 0; i < lights.size(); i++)
   {
      // Every tenth light is directional.
      if (i % 10 == 9) lights[i].mType = i % 20 == 9 ? LightInfo::Vector : LightInfo::Ambient;
      manager->addLight(&lights[i]);
   }
   Vector<LightInfo*> best;
   manager->getBestLights(best);
   ASSERT_EQ(best.size(), 64u);
   for (U32 i = 0; i < 10; i++)
      EXPECT_TRUE(best[i]->mType == LightInfo::Vector || best[i]->mType == LightInfo::Ambient) << i;
   // The ten directional lights are followed by the others, each scoring 1, and the list stops at
   // 64.
   EXPECT_EQ(best[10]->mScore, 1);
}

TEST_F(LightManagerTest, SimpleScoreTable)
{
   struct Case
   {
      const char* name;
      LightInfo::Type type;
      ColorF colour, ambient;
      S32 score;
   };
   // In these cases directional kinds score between 100 and 200, and a negative colour scores like
   // black. Point and spot kinds score 1 whatever their colour.
   const Case cases[] = {
       {"black sun", LightInfo::Vector, ColorF(0, 0, 0), ColorF(0, 0, 0), 100},
       {"negative sun", LightInfo::Vector, ColorF(-1, -1, -1), ColorF(0, 0, 0), 100},
       {"grey ambient", LightInfo::Ambient, ColorF(0.25f, 0.25f, 0.25f), ColorF(0.25f, 0.25f, 0.25f), 150},
       {"white sun", LightInfo::Vector, ColorF(1, 1, 1), ColorF(1, 1, 1), 200},
       {"point", LightInfo::Point, ColorF(1, 1, 1), ColorF(0, 0, 0), 1},
       {"static spot", LightInfo::StaticSpot, ColorF(0, 0, 0), ColorF(0, 0, 0), 1},
   };
   for (const Case& c : cases)
   {
      LightInfo light;
      light.mType = c.type;
      light.mColour = c.colour;
      light.mAmbient = c.ambient;
      LightManager::scoreLight(&light);
      EXPECT_EQ(light.mScore, c.score) << c.name;
   }
}

TEST_F(LightManagerTest, ResetLightingResetsTheMaterialAndNeedsAClientGraph)
{
   manager->registerLights(false);
   const GLfloat red[4] = {1, 0, 0, 1};
   gGLCall.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, red);
   gGLCall.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, red);
   Con::evaluate("$pref::OpenGL::maxHardwareLights = 2;");
   Con::evaluate("resetLighting();");
   // Ambient starts at −1, so a read of 0 shows that GL wrote it.
   GLfloat ambient[4] = {-1, -1, -1, -1}, diffuse[4] = {};
   gGLCall.glGetMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
   gGLCall.glGetMaterialfv(GL_BACK, GL_DIFFUSE, diffuse);
   // The red material is gone: front ambient reads all zero, alpha included, and back diffuse
   // green is 1.
   EXPECT_EQ(ambient[0], 0.0f);
   EXPECT_EQ(ambient[3], 0.0f);
   EXPECT_EQ(diffuse[1], 1.0f);
   // resetLighting also rereads the light limit preference.
   EXPECT_EQ(manager->getMaxGLLightCount(), 2u);

   SceneGraph* graph = gClientSceneGraph;
   // Without a client scene graph resetLighting only reports; the graph is restored afterwards for
   // later tests.
   gClientSceneGraph = nullptr;
   messages().clear();
   Con::evaluate("resetLighting();");
   EXPECT_TRUE(printed("LightManager::cResetLighting: no client scenegraph!"));
   gClientSceneGraph = graph;
}
