// Object lighting settings: the "Lighting" fields, sending them to ghosts
// with the assigned static lights, and installing an object's lights (the
// light-map colour below as ambient light, the sun dimmed by the ground,
// assigned static lights) read back from Mesa.

// GL names stay unredirected: the tests call through gGLCall.
#define KG_GL_NO_REDIRECT
#include "glTestContext.h"

#include "lightingTestFixture.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkObjectLighting.h"
#include "lighting/qkUniversalStaticLight.h"
#include "sim/netConnection.h"

#include <string>

namespace
{
// A static shape as the static-shape classes will be: the "Lighting"
// fields, its settings' install, and a chosen light-map colour below it.
class QkTestStaticShape : public SceneObject
{
   typedef SceneObject Parent;

public:
   DeclareConsoleClass(QkTestStaticShape);
   // Adds the "Lighting" fields after the parent's fields.
   static void initPersistFields()
   {
      Parent::initPersistFields();
      qkInitLightingFields();
   }

   // With hasColourBelow false, getLightMapColorBelow reports no colour and leaves *colour
   // untouched.
   bool hasColourBelow = true;
   ColorF colourBelow{0.6f, 0.6f, 0.6f, 1.0f};

   bool getLightMapColorBelow(ColorF* colour) override
   {
      if (hasColourBelow) *colour = colourBelow;
      return hasColourBelow;
   }
   // Installs through qkInstallStaticShapeLights with this shape's settings, the path the tests
   // below drive.
   void installLights() override { qkInstallStaticShapeLights(mLightingSettings, this); }
   void uninstallLights() override { qkUninstallStaticShapeLights(this); }

   // Zone 0 only: outdoors.
   void setZone(U32 zone)
   {
      // A single zone reference, owned by this object, that points at the given zone.
      mZoneRef = ObjectReference{this, nullptr, nullptr, nullptr, zone};
      mZoneReferences = &mZoneRef;
      mZoneRefCount = 1;
   }
   // Drops the references to mZoneRef, a member destroyed with this object.
   ~QkTestStaticShape() override
   {
      mZoneReferences = nullptr;
      mZoneRefCount = 0;
   }

private:
   ObjectReference mZoneRef;
};

ImplementConsoleClass(QkTestStaticShape);

// A static light with a chosen ghost index (the index a connection without
// a ghost array reports).
class TestStaticLight : public qkUniversalStaticLight
{
public:
   // Returned by isAssignableStaticLight; one test sets it false so the light is refused.
   bool assignable = true;
   explicit TestStaticLight(S32 ghostIndex)
   {
      // The ghost index the light reports. Tests pass -1 for a light without one.
      mNetIndex = ghostIndex;
      mLight.mType = LightInfo::StaticPoint;
      mLight.mColour.set(1, 1, 1);
      mLight.mRadius = 10;
   }
   bool isAssignableStaticLight() const override { return assignable; }
   // Registers without the data block a placed light needs.
   bool onAdd() override { return SceneObject::onAdd(); }
   void onRemove() override { SceneObject::onRemove(); }
   LightInfo& light() { return mLight; }
};

// The client's connection to its server, with ghosts placed by the test.
class FakeServerConnection : public NetConnection
{
public:
   std::vector<S32> mapped;
   // Marks the connection as one to a server, ghosting and established. Constructing it makes it
   // the connection qkGetServerConnection returns.
   FakeServerConnection()
   {
      setTypeFlag(ConnectionToServer);
      setGhostTo(true);
      setEstablished();
   }
   ~FakeServerConnection() override
   {
      // The ghosts belong to the test, not to the connection.
      for (S32 index : mapped)
         mLocalGhosts[index] = nullptr;
   }
   // Records the index so the destructor can clear the slot again.
   void map(S32 index, NetObject* object)
   {
      mLocalGhosts[index] = object;
      mapped.push_back(index);
   }
};

class ObjectLightingTest : public LightingGLTest
{
protected:
   // Packs settings as a server (or ghost) object would and unpacks them
   // into fresh settings.
   static qkLightingSettings roundTrip(qkLightingSettings& settings, SceneObject* object,
                                       NetConnection* connection, U32 mask = 1)
   {
      // A zeroed 256-byte buffer. The reading stream starts at its beginning and sees what pack
      // wrote. Mask 1 is the class's bit.
      U8 buffer[256] = {};
      BitStream out(buffer, sizeof(buffer));
      settings.pack(&out, mask, 1, object, connection);
      BitStream in(buffer, sizeof(buffer));
      qkLightingSettings received;
      received.unpack(object, &in);
      return received;
   }

   // Registered, named if asked, and owned by mOwned, so the fixture deletes it at teardown.
   TestStaticLight* addStaticLight(S32 ghostIndex, const char* name = nullptr)
   {
      TestStaticLight* light = new TestStaticLight(ghostIndex);
      light->registerObject(name);
      mOwned->addObject(light);
      return light;
   }
};
} // namespace

TEST_F(ObjectLightingTest, ScriptFieldsAndStaticMask)
{
   // receiveLMLighting is not set in the script, so it keeps its default of true.
   Con::evaluate(
       "$qkShape = new QkTestStaticShape() { receiveSunLight = false; useCustomAmbientLighting = true;"
       " customAmbientLighting = \"0.1 0.2 0.3 1\"; lightGroupName = \"qkLampA;qkLampB\";"
       " disableDynamicShadowAnimate = true; };");
   QkTestStaticShape* shape = dynamic_cast<QkTestStaticShape*>(Sim::findObject(Con::getVariable("$qkShape")));
   ASSERT_NE(shape, nullptr);
   const qkLightingSettings& s = shape->getLightingSettings();
   EXPECT_FALSE(s.receiveSunLight);
   EXPECT_TRUE(s.receiveLMLighting);
   EXPECT_TRUE(s.useCustomAmbientLighting);
   EXPECT_NEAR(s.customAmbientLighting.green, 0.2f, 1e-6f);
   EXPECT_STREQ(s.lightGroupName, "qkLampA;qkLampB");
   EXPECT_TRUE(s.disableDynamicShadowAnimate);
   EXPECT_FALSE(s.disableDynamicShadows);
   // Defaults of a plain scene object.
   SceneObject plain;
   // A plain scene object's defaults: the shadow points down and the custom ambient is opaque.
   EXPECT_EQ(plain.getLightingSettings().shadowDirection.z, -1.0f);
   EXPECT_EQ(plain.getLightingSettings().customAmbientLighting.alpha, 1.0f);

   const U32 before = shape->getTypeMask();
   // Adds 0x80000000 and keeps every other type bit.
   qkSetStaticObjectMask(shape);
   EXPECT_EQ(shape->getTypeMask(), before | 0x80000000u);
   // The script registered the shape, so the test deletes it here.
   shape->deleteObject();
}

TEST_F(ObjectLightingTest, PackRoundTripsSettingsAndSevenLights)
{
   // A ghost with no connection. Nine indices, 4095 down to 4087, go in, but only the first seven
   // are sent. Colours arrive within 1/255, and lightGroupName is not sent at all.
   QkTestStaticShape ghost;
   ghost.setNetFlags(NetObject::GhostFlag);
   qkLightingSettings& s = ghost.getLightingSettings();
   s.receiveSunLight = false;
   s.receiveLMLighting = false;
   s.useAdaptiveSelfIllumination = true;
   s.useCustomAmbientLighting = true;
   s.customAmbientSelfIllumination = true;
   s.disableDynamicShadows = true;
   s.disableDynamicShadowMove = false;
   s.disableDynamicShadowAnimate = true;
   s.customAmbientLighting.set(0.2f, 0.4f, 0.6f, 0.8f);
   s.lightGroupName = gStringTable->insert("qkNotSent");
   for (S32 i = 0; i < 9; i++)
      s.lightList.push_back(4095 - i);

   const qkLightingSettings r = roundTrip(s, &ghost, nullptr);
   EXPECT_EQ(r.receiveSunLight, s.receiveSunLight);
   EXPECT_EQ(r.receiveLMLighting, s.receiveLMLighting);
   EXPECT_EQ(r.useAdaptiveSelfIllumination, s.useAdaptiveSelfIllumination);
   EXPECT_EQ(r.useCustomAmbientLighting, s.useCustomAmbientLighting);
   EXPECT_EQ(r.customAmbientSelfIllumination, s.customAmbientSelfIllumination);
   EXPECT_EQ(r.disableDynamicShadows, s.disableDynamicShadows);
   EXPECT_EQ(r.disableDynamicShadowMove, s.disableDynamicShadowMove);
   EXPECT_EQ(r.disableDynamicShadowAnimate, s.disableDynamicShadowAnimate);
   EXPECT_NEAR(r.customAmbientLighting.red, 0.2f, 1.0f / 255.0f);
   EXPECT_NEAR(r.customAmbientLighting.blue, 0.6f, 1.0f / 255.0f);
   EXPECT_NEAR(r.customAmbientLighting.alpha, 0.8f, 1.0f / 255.0f);
   EXPECT_EQ(r.lightGroupName, nullptr);
   ASSERT_EQ(r.lightList.size(), 7u);
   for (S32 i = 0; i < 7; i++)
      EXPECT_EQ(r.lightList[i], 4095 - i);

   // Without the class's bit nothing but the flag goes: the receiver keeps
   // its settings.
   const qkLightingSettings untouched = roundTrip(s, &ghost, nullptr, 2);
   EXPECT_TRUE(untouched.receiveSunLight);
   EXPECT_EQ(untouched.lightList.size(), 0u);
}

TEST_F(ObjectLightingTest, LightGroupNameChoosesTheSentLights)
{
   FakeServerConnection* connection = new FakeServerConnection;
   SimGroup* group = new SimGroup;
   group->registerObject("qkLampGroup");
   mOwned->addObject(group);
   // The group holds ghost indices 10, 11 and 12, and the solo light has 20.
   for (S32 i = 0; i < 3; i++)
      group->addObject(addStaticLight(10 + i));
   addStaticLight(20, "qkLampSolo");
   // Neither a light without a ghost index nor another kind of object.
   addStaticLight(-1, "qkLampUnghosted");
   SimObject* notALight = new SimObject;
   notALight->registerObject("qkNotALamp");
   mOwned->addObject(notALight);

   QkTestStaticShape server;
   qkLightingSettings& s = server.getLightingSettings();
   // Names are separated by ';'. Groups expand to their lights, and the empty name, the missing
   // name, the unghosted light and the non-light are skipped. That gives 10, 11, 12, 20, and the
   // sender's own list is rebuilt as well.
   s.lightGroupName =
       gStringTable->insert("qkLampGroup;qkLampSolo;qkLampUnghosted;qkNotALamp;;qkMissingLamp");
   qkLightingSettings r = roundTrip(s, &server, connection);
   ASSERT_EQ(r.lightList.size(), 4u);
   EXPECT_EQ(r.lightList[0], 10);
   EXPECT_EQ(r.lightList[3], 20);
   EXPECT_EQ(s.lightList.size(), 4u);

   // Nine lights: the first seven are sent.
   for (S32 i = 0; i < 5; i++)
      group->addObject(addStaticLight(30 + i));
   r = roundTrip(s, &server, connection);
   ASSERT_EQ(s.lightList.size(), 9u);
   ASSERT_EQ(r.lightList.size(), 7u);
   EXPECT_EQ(r.lightList[6], 33);

   delete connection;
}

TEST_F(ObjectLightingTest, LightMapColourBelowBecomesAmbientWithoutTheSun)
{
   // A vector light in LightSet that the shape refuses, as it does not receive the sun.
   TestLightOwner* sun = addOwner(LightInfo::Vector, ColorF(1, 1, 1));
   sun->light.mDirection.set(0, 0.6f, -0.8f);
   QkTestStaticShape shape;
   shape.getLightingSettings().receiveSunLight = false;

   // Gathers the LightSet lights before the shape installs its own.
   manager->registerLights(false);
   shape.installLights();
   // The colour below, 0.6, is split by the fixture's diffuse amount of 0.3: 0.6 * 0.3 = 0.18 as
   // colour and 0.6 * 0.7 = 0.42 as ambient. The direction is taken from the sun.
   EXPECT_NEAR(qkObjectAmbientLight.mColour.red, 0.18f, 1e-6f);
   EXPECT_NEAR(qkObjectAmbientLight.mAmbient.green, 0.42f, 1e-6f);
   EXPECT_EQ(qkObjectAmbientLight.mType, LightInfo::Ambient);
   EXPECT_NEAR(qkObjectAmbientLight.mDirection.y, 0.6f, 1e-6f);
   // A score of 0 shows the sun was not installed.
   EXPECT_EQ(sun->light.mScore, 0);
   ASSERT_EQ(enabledLights().size(), 1u);
   EXPECT_NEAR(lightParam(GL_LIGHT0, GL_AMBIENT, 4)[0], 0.42f, 1e-6f);
   EXPECT_FALSE(gQkCurrentObject.receiveSunLight);

   // Uninstalling turns the GL lights off and removes the ambient light, leaving only the sun. It
   // also allows sun install again and clears the custom-ambient flag.
   shape.uninstallLights();
   EXPECT_TRUE(enabledLights().empty());
   EXPECT_EQ(manager->getNumLights(), 1u);
   EXPECT_TRUE(manager->isSunInstallAllowed());
   EXPECT_FALSE(gQkCurrentObject.useCustomAmbientLighting);

   struct Case
   {
      const char* name;
      bool receiveSun;
      bool custom, customSelfIllumOnly;
      ColorF below;
      bool ambientAdded, sunInstalled;
      F32 ambientColour;
      F32 selfIllumination; // qkCurrentAmbientColour afterwards
   };
   // A colour below of 0.003 adds nothing. A received sun hands on its colour 1.0. Custom ambient
   // replaces the ground with 0.2 * 0.3 = 0.06 and keeps the sun out. Self-illumination only keeps
   // the sun but sets the current ambient to 0.2.
   const Case cases[] = {
       {"black ground: nothing added", false, false, false, ColorF(0.003f, 0.003f, 0.003f), false, false, 0,
        0},
       // The installed sun hands on its colour.
       {"sun received", true, false, false, ColorF(0.6f, 0.6f, 0.6f), false, true, 0, 1.0f},
       {"custom ambient replaces the ground", true, true, false, ColorF(0.6f, 0.6f, 0.6f), true, false, 0.06f,
        0.2f},
       {"custom colour for self-illumination only", true, true, true, ColorF(0.6f, 0.6f, 0.6f), false, true,
        0, 0.2f},
   };
   for (const Case& c : cases)
   {
      qkLightingSettings& s = shape.getLightingSettings();
      s.receiveSunLight = c.receiveSun;
      s.useCustomAmbientLighting = c.custom;
      s.customAmbientSelfIllumination = c.customSelfIllumOnly;
      s.customAmbientLighting.set(0.2f, 0.2f, 0.2f, 1.0f);
      shape.colourBelow = c.below;
      manager->registerLights(false);
      shape.installLights();
      bool ambientAdded = false;
      // Searches the manager's list for the object's ambient light.
      for (U32 i = 0; i < manager->getNumLights(); i++)
         ambientAdded |= manager->getLight(i) == &qkObjectAmbientLight;
      EXPECT_EQ(ambientAdded, c.ambientAdded) << c.name;
      EXPECT_EQ(sun->light.mScore > 0, c.sunInstalled) << c.name;
      if (c.ambientAdded)
      {
         EXPECT_NEAR(qkObjectAmbientLight.mColour.red, c.ambientColour, 1e-6f) << c.name;
      }
      EXPECT_NEAR(qkCurrentAmbientColour.red, c.selfIllumination, 1e-6f) << c.name;
      shape.uninstallLights();
   }
}

TEST_F(ObjectLightingTest, AssignedStaticLightsAreResolvedAndWeighted)
{
   FakeServerConnection* connection = new FakeServerConnection;
   ASSERT_EQ(qkGetServerConnection(), connection);
   // Ghost index -1, since these lights are found through map below.
   TestStaticLight* on = addStaticLight(-1);
   on->light().mPosition.set(0, 0, 5);
   TestStaticLight* off = addStaticLight(-1);
   off->assignable = false;
   connection->map(3, on);
   connection->map(4, off);

   QkTestStaticShape shape;
   shape.hasColourBelow = false;
   qkLightingSettings& s = shape.getLightingSettings();
   // Index 3 is assignable and 4 is not. Index 5 is unmapped, and -1 and 4095 name no ghost. Only
   // the light at 3 is installed.
   for (S32 index : {3, 4, 5, -1, 4095})
      s.lightList.push_back(index);

   manager->registerLights(false);
   shape.installLights();
   EXPECT_TRUE(on->light().mAssignedToObject);
   EXPECT_FALSE(off->light().mAssignedToObject);
   ASSERT_EQ(enabledLights().size(), 1u);
   EXPECT_EQ(lightParam(GL_LIGHT0, GL_POSITION, 4)[2], 5.0f);
   // Stock radius 10 at 5: strength 4, weight 6.
   EXPECT_EQ(on->light().mScore, S32(6.0 * F64(3 * 0.3333f) * 4.0 * 1024.0));

   shape.uninstallLights();
   // Uninstalling clears the assignment and leaves the manager with no lights.
   EXPECT_FALSE(on->light().mAssignedToObject);
   EXPECT_EQ(manager->getNumLights(), 0u);

   delete connection;
   // Deleting the connection clears the server connection again.
   EXPECT_EQ(qkGetServerConnection(), nullptr);
}

TEST_F(ObjectLightingTest, OutdoorVectorLightingDimsTheSun)
{
   TestLightOwner* sun = addOwner(LightInfo::Vector, ColorF(1, 1, 1));
   sun->light.mAmbient.set(0.1f, 0.1f, 0.1f);
   QkTestStaticShape object;
   // The mean of 0.2, 0.4 and 0.9 is 0.5, the brightness expected below.
   object.colourBelow.set(0.2f, 0.4f, 0.9f);
   object.setZone(0);
   // Turns on the vector lighting the outdoor path below relies on. The fixture resets it in
   // SetUp.
   gQkDynamicDTSVectorLighting = true;

   // SceneObject's own install, as any scene object uses it.
   manager->registerLights(false);
   object.SceneObject::installLights();
   EXPECT_TRUE(gQkCurrentObject.receiveSunLight);
   EXPECT_NEAR(manager->getLightMapBrightness(), 0.5f, 1e-6f);
   ASSERT_EQ(enabledLights().size(), 1u);
   // The sun's diffuse is scaled by brightness - its mean ambient.
   EXPECT_NEAR(lightParam(GL_LIGHT0, GL_DIFFUSE, 4)[0], 0.4f, 1e-5f);
   object.SceneObject::uninstallLights();
   // Uninstalling resets the brightness to 1.
   EXPECT_EQ(manager->getLightMapBrightness(), 1.0f);

   // Indoors (another zone), the ground colour is an ambient light instead.
   object.setZone(2);
   manager->registerLights(false);
   object.SceneObject::installLights();
   EXPECT_FALSE(gQkCurrentObject.receiveSunLight);
   EXPECT_EQ(sun->light.mScore, 0);
   // The sun is not installed, and the ambient light takes 0.9 * 0.3 = 0.27 in blue.
   EXPECT_NEAR(qkObjectAmbientLight.mColour.blue, 0.27f, 1e-6f);
   object.SceneObject::uninstallLights();
}
