// The sun: the direction it sends for azimuth and elevation, the themed
// colour variables, the one-bit empty update, and the ghost's light in the
// light manager.

#include "skyTestFixture.h"

#include "lighting/lightManager.h"
#include "math/mMath.h"

namespace
{
// The three light fields a ghost holds after one full update.
struct SentSun
{
   Point3F direction;
   ColorF colour, ambient;
};

// The client need not be registered: its light is read straight after unpackUpdate.
SentSun sendSun(Sun* server, Sun* client)
{
   SkyTest::transfer(server, client, Sun::UpdateMask);
   return {client->getLight().mDirection, client->getLight().mColour, client->getLight().mAmbient};
}

// Each axis is checked to within 1e-4, and what labels any failure.
void expectPoint(const Point3F& p, F32 x, F32 y, F32 z, const std::string& what)
{
   EXPECT_NEAR(p.x, x, 1e-4f) << what;
   EXPECT_NEAR(p.y, y, 1e-4f) << what;
   EXPECT_NEAR(p.z, z, 1e-4f) << what;
}

class SunTest : public SkyTest
{
protected:
   // Fields left null keep the Sun's defaults.
   Sun* makeServer(const char* azimuth = nullptr, const char* elevation = nullptr)
   {
      Sun* sun = new Sun;
      sun->setModStaticFields(true);
      if (azimuth) sun->setDataField(gStringTable->insert("azimuth"), nullptr, azimuth);
      if (elevation) sun->setDataField(gStringTable->insert("elevation"), nullptr, elevation);
      EXPECT_TRUE(sun->registerObject());
      return own(sun);
   }

   // Registering after the transfer runs the ghost's onAdd, where the theme-colour tests expect
   // overrides to apply.
   Sun* makeGhost(Sun* server)
   {
      Sun* client = new Sun;
      client->setNetFlags(NetObject::GhostFlag);
      transfer(server, client, Sun::UpdateMask);
      EXPECT_TRUE(client->registerObject());
      return own(client);
   }
};
} // namespace

TEST_F(SunTest, AzimuthAndElevationBecomeTheSentDirection)
{
   // The direction of azimuth a, elevation e: -(sin a cos e, cos a cos e, sin e).
   auto expected = [](F32 a, F32 e)
   {
      a = mDegToRad(a);
      e = mDegToRad(e);
      // For azimuth 90 and elevation 0 this gives (-1, 0, 0), the "east, level" case. For 0 and 35
      // it gives (0, -0.8192, -0.5736), the defaults' direction.
      return Point3F(-std::sin(a) * std::cos(e), -std::cos(a) * std::cos(e), -std::sin(e));
   };
   struct Case
   {
      const char* name;
      const char* azimuth;
      const char* elevation;
      Point3F direction;
   };
   const Case cases[] = {
       {"defaults", nullptr, nullptr, Point3F(0.0f, -0.8192f, -0.5736f)},
       {"east, level", "90", "0", Point3F(-1.0f, 0.0f, 0.0f)},
       {"azimuth 400 clamps to 359", "400", "35", expected(359.0f, 35.0f)},
       {"azimuth -10 clamps to 0", "-10", "35", expected(0.0f, 35.0f)},
       {"azimuth nan gives 0", "nan", "35", expected(0.0f, 35.0f)},
       {"elevation 500 clamps to 360", "0", "500", expected(0.0f, 360.0f)},
       {"elevation -500 clamps to -360", "0", "-500", expected(0.0f, -360.0f)},
   };
   for (const Case& c : cases)
   {
      Sun* server = makeServer(c.azimuth, c.elevation);
      // A plain stack object that is never registered, so it joins no set and needs no cleanup.
      Sun client;
      const SentSun sent = sendSun(server, &client);
      expectPoint(sent.direction, c.direction.x, c.direction.y, c.direction.z, c.name);
      // The server computes the same direction for its own light as it sends.
      expectPoint(server->getLight().mDirection, c.direction.x, c.direction.y, c.direction.z,
                  std::string(c.name) + " (server's own light)");
      // Neither azimuth nor elevation changes the default colour (0.7) or ambient (0.3).
      EXPECT_EQ(sent.colour, ColorF(0.7f, 0.7f, 0.7f, 1.0f)) << c.name;
      EXPECT_EQ(sent.ambient, ColorF(0.3f, 0.3f, 0.3f, 1.0f)) << c.name;
   }
}

TEST_F(SunTest, AnUpdateWithoutItsBitIsOneBit)
{
   Sun* server = makeServer();
   Sun client;
   client.getLight().mColour.set(0.1f, 0.2f, 0.3f, 0.4f);
   // A mask without UpdateMask packs one bit, and unpacking it leaves the client's colour
   // untouched. The full update is 353 bits: that bit plus eleven 32-bit words.
   EXPECT_EQ(transfer(server, &client, 0), 1u);
   EXPECT_EQ(client.getLight().mColour, ColorF(0.1f, 0.2f, 0.3f, 0.4f));
   EXPECT_EQ(transfer(server, &client, Sun::UpdateMask), 1u + 11u * 32u);
}

TEST_F(SunTest, ServerConformsItsLightAndInspectorEditsAreSent)
{
   Sun* server = new Sun;
   // Out-of-range values are set before registration so onAdd has to conform them. Colour (1.5,
   // -0.5, 0.5, 2) becomes (1, 0, 0.5, 1), and a zero direction becomes (0, 0, 1).
   server->getLight().mColour.set(1.5f, -0.5f, 0.5f, 2.0f);
   server->getLight().mDirection.set(0.0f, 0.0f, 0.0f);
   ASSERT_TRUE(server->registerObject());
   own(server);
   EXPECT_EQ(server->getLight().mColour, ColorF(1.0f, 0.0f, 0.5f, 1.0f));
   expectPoint(server->getLight().mDirection, 0.0f, 0.0f, 1.0f, "zero direction");

   server->getLight().mAmbient.set(3.0f, 0.5f, 0.5f, 1.0f);
   // Inspector edits are conformed the same way and mark UpdateMask dirty so they are sent.
   server->inspectPostApply();
   EXPECT_EQ(server->getLight().mAmbient, ColorF(1.0f, 0.5f, 0.5f, 1.0f));
   EXPECT_NE(server->getDirtyMask() & Sun::UpdateMask, 0u);
}

TEST_F(SunTest, ThemeColoursOverrideTheReceivedOnesOnce)
{
   struct Case
   {
      const char* name;
      const char* value;
      ColorF colour;
   };
   const ColorF sent(0.7f, 0.7f, 0.7f, 1.0f);
   const Case cases[] = {
       {"three integers keep alpha", "255 128 0", ColorF(1.0f, 128.0f / 255.0f, 0.0f, 1.0f)},
       {"a fourth sets alpha", "255 128 0 64", ColorF(1.0f, 128.0f / 255.0f, 0.0f, 64.0f / 255.0f)},
       {"empty leaves the colour", "", sent},
       {"one integer leaves the colour", "255", sent},
       {"two integers leave the colour", "255 0", sent},
       {"not a number leaves the colour", "red", sent},
       {"no range check", "510 0 0", ColorF(2.0f, 0.0f, 0.0f, 1.0f)},
   };
   Sun* server = makeServer();
   for (const Case& c : cases)
   {
      // Both variables get the same text, so ambient matches colour when the text parses and stays
      // at the sent 0.3 when it does not.
      Con::setVariable("$WorldThemeSunColor", c.value);
      Con::setVariable("$WorldThemeSunAmbientColor", c.value);
      Sun* client = makeGhost(server);
      const ColorF& colour = client->getLight().mColour;
      EXPECT_NEAR(colour.red, c.colour.red, 1e-5f) << c.name;
      EXPECT_NEAR(colour.green, c.colour.green, 1e-5f) << c.name;
      EXPECT_NEAR(colour.blue, c.colour.blue, 1e-5f) << c.name;
      EXPECT_NEAR(colour.alpha, c.colour.alpha, 1e-5f) << c.name;
      const ColorF ambientSent(0.3f, 0.3f, 0.3f, 1.0f);
      // Cases whose expected colour equals sent are the ones that do not parse.
      const ColorF ambient = c.colour == sent ? ambientSent : c.colour;
      EXPECT_NEAR(client->getLight().mAmbient.red, ambient.red, 1e-5f) << c.name << " (ambient)";
      EXPECT_NEAR(client->getLight().mAmbient.alpha, ambient.alpha, 1e-5f) << c.name << " (ambient)";

      // A later update brings the server's colours back.
      transfer(server, client, Sun::UpdateMask);
      EXPECT_EQ(client->getLight().mColour, sent) << c.name;
   }
   // Cleared so no later test sees a theme colour.
   Con::setVariable("$WorldThemeSunColor", "");
   Con::setVariable("$WorldThemeSunAmbientColor", "");
}

TEST_F(SunTest, TheGhostJoinsLightSetAndIsTheManagersSun)
{
   Sun* server = makeServer("90", "45");
   EXPECT_FALSE(Sim::getLightSet()->isMember(server)) << "the server object joins no set";
   Sun* client = makeGhost(server);
   ASSERT_TRUE(Sim::getLightSet()->isMember(client));

   LightManager* manager = gClientSceneGraph->getLightManager();
   manager->registerLights(false);
   // The manager holds the ghost's registered light, a separate object from getLight().
   ASSERT_EQ(manager->getSunLight(), &client->getRegisteredLight());
   const LightInfo& light = *manager->getSunLight();
   EXPECT_EQ(light.mType, LightInfo::Vector);
   // No mission filter: the registered copy is the light as sent.
   EXPECT_EQ(light.mColour, client->getLight().mColour);
   EXPECT_EQ(light.mAmbient, client->getLight().mAmbient);
   expectPoint(manager->getSunDirection(), client->getLight().mDirection.x, client->getLight().mDirection.y,
               client->getLight().mDirection.z, "sun direction");

   client->deleteObject();
   // Deleting the ghost also removes it from the light set.
   EXPECT_EQ(Sim::getLightSet()->size(), 0u);
}
