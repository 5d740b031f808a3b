// The sky's data and network side: fog volume counting, fog colour bytes,
// storm commands and their updates, the wind, the initial record, malformed
// records, material lists of every size, and the sky's geometry and fog band
// arithmetic (no drawing: see skyRenderTest.cpp).

#include "skyTestFixture.h"

#include <cmath>

#include "sim/netConnection.h"

namespace
{
// Ten distinct colours, so every entry of a list up to ten long differs from the others.
const std::vector<ColorI> sTenColours = {ColorI(255, 0, 0),   ColorI(0, 255, 0),     ColorI(0, 0, 255),
                                         ColorI(255, 255, 0), ColorI(0, 255, 255),   ColorI(255, 0, 255),
                                         ColorI(20, 20, 20),  ColorI(200, 200, 200), ColorI(100, 100, 100),
                                         ColorI(50, 50, 50)};

// Cycles past ten: firstColours(12) repeats the first two colours as entries 10 and 11.
std::vector<ColorI> firstColours(U32 count)
{
   std::vector<ColorI> out;
   for (U32 i = 0; i < count; i++)
      out.push_back(sTenColours[i % sTenColours.size()]);
   return out;
}

std::string field(SimObject* object, const char* name, const char* index = nullptr)
{
   object->setModStaticFields(true);
   const char* value = object->getDataField(gStringTable->insert(name), index);
   // Null becomes an empty string, so an unset field compares equal to "" as a std::string.
   return value ? value : "";
}
} // namespace

TEST_F(SkyTest, FogVolumesInUseAreTheLeadingOnesWithADistance)
{
   struct Case
   {
      const char* name;
      const char* volume1;
      const char* volume2;
      const char* volume3;
      U32 count;
   };
   // Volumes count from the first only while each has a distance, its first number, other than 0
   // or -1: a distance of 0 on the second stops the count at 1 although the third has one, and -1
   // on the first gives 0.
   const Case cases[] = {
       {"second at distance 0", "500 0 100", "0 0 0", "300 0 50", 1},
       {"first at -1", "-1 0 100", "400 0 100", "300 0 50", 0},
       {"all three", "500 0 100", "400 0 200", "300 0 300", 3},
       {"defaults", nullptr, nullptr, nullptr, 0},
   };
   for (const Case& c : cases)
   {
      std::vector<std::pair<const char*, const char*>> fields;
      if (c.volume1)
         fields = {{"fogVolume1", c.volume1}, {"fogVolume2", c.volume2}, {"fogVolume3", c.volume3}};
      Sky* sky = makeServerSky(fields);
      ASSERT_TRUE(sky) << c.name;
      EXPECT_EQ(sky->getFogVolumeCount(), c.count) << c.name;
      // The server scene graph gets the same count.
      EXPECT_EQ(gServerSceneGraph->getFogVolumeCount(), c.count) << c.name;
      sky->deleteObject();
   }

   // A storm-flagged volume starts with no fog, the others full.
   Sky* stormy = makeServerSky(
       {{"fogVolume1", "500 0 100"}, {"fogVolume2", "400 0 200"}, {"fogStorm2", "1"}, {"fogStorm3", "1"}});
   ASSERT_EQ(stormy->getFogVolumeCount(), 2u);
   EXPECT_EQ(stormy->getFogVolume(0).percentage, 1.0f);
   EXPECT_EQ(stormy->getFogVolume(1).percentage, 0.0f);
   EXPECT_EQ(gServerSceneGraph->getFogVolumes()[1].percentage, 0.0f);

   // The inspector recounts.
   stormy->setDataField(gStringTable->insert("fogVolume2"), nullptr, "-1 0 0");
   stormy->inspectPostApply();
   EXPECT_EQ(stormy->getFogVolumeCount(), 1u);
   EXPECT_EQ(stormy->getDirtyMask() & (Sky::InitMask | Sky::VisibilityMask),
             U32(Sky::InitMask | Sky::VisibilityMask));
}

TEST_F(SkyTest, ServerSkyIsNamedAndSetsTheProgramsWind)
{
   Sky* sky = makeServerSky({{"windVelocity", "3 4 0"}});
   EXPECT_EQ(Sim::findObject("Sky"), sky);
   EXPECT_EQ(Sky::getWindVelocity(), Point3F(3.0f, 4.0f, 0.0f));
   // The script method prints the vector as "3 4 0"; setting it through script changes the shared
   // wind and marks the wind record dirty.
   EXPECT_STREQ(Con::evaluate("Sky.getWindVelocity();"), "3 4 0");
   Con::evaluate("Sky.setWindVelocity(1, 2, 3);");
   EXPECT_EQ(Sky::getWindVelocity(), Point3F(1.0f, 2.0f, 3.0f));
   EXPECT_NE(sky->getDirtyMask() & Sky::WindMask, 0u);
   EXPECT_EQ(gServerSceneGraph->getCurrentSky(), sky);
}

TEST_F(SkyTest, ClientFogColourBytesThemeAndSixteenBitTextures)
{
   writeSkyList(firstColours(7));
   struct Case
   {
      const char* name;
      const char* fogColor;
      const char* theme;
      bool force16;
      U8 byte0;
      ColorF graphColour;
   };
   // Half grey gives byte 128 (0.5 × 255 = 127.5, rounded up); forcing 16-bit textures gives 136,
   // and the graph colour follows that byte. With no fogColor field, the byte is 128 and the graph
   // colour 128.0 per channel, not 128/255. A theme of three numbers replaces the colour; a single
   // number leaves it.
   const Case cases[] = {
       {"half grey", "0.5 0.5 0.5", "", false, 128, ColorF(0.5f, 0.5f, 0.5f)},
       {"half grey at 16 bits", "0.5 0.5 0.5", "", true, 136,
        ColorF(136 / 255.0f, 136 / 255.0f, 136 / 255.0f)},
       {"default components of 128", nullptr, "", false, 128, ColorF(128.0f, 128.0f, 128.0f)},
       {"theme wins", "0.5 0.5 0.5", "255 0 0", false, 255, ColorF(1.0f, 0.0f, 0.0f)},
       {"short theme leaves the colour", "0.5 0.5 0.5", "255", false, 128, ColorF(0.5f, 0.5f, 0.5f)},
   };
   for (const Case& c : cases)
   {
      // The theme variable is set in every case and emptied after the loop, so later tests do not
      // inherit it.
      Con::setVariable("$WorldThemeFogColor", c.theme);
      TextureManager::smForce16BitTexture = c.force16;
      std::vector<std::pair<const char*, const char*>> fields = {{"materialList", "sky/sky.dml"}};
      if (c.fogColor) fields.push_back({"fogColor", c.fogColor});
      Sky* server = makeServerSky(fields);
      Sky* client = makeClientSky(server);
      ASSERT_TRUE(client) << c.name;
      EXPECT_EQ(client->getFogColorBytes()[0], c.byte0) << c.name;
      const ColorF& graph = gClientSceneGraph->getFogColor();
      EXPECT_NEAR(graph.red, c.graphColour.red, 1e-5f) << c.name;
      EXPECT_NEAR(graph.green, c.graphColour.green, 1e-5f) << c.name;
      client->deleteObject();
      server->deleteObject();
   }
   Con::setVariable("$WorldThemeFogColor", "");
}

TEST_F(SkyTest, MaterialListsOfEverySizeAndUnsafeNames)
{
   struct Case
   {
      const char* name;
      U32 entries;
      const char* listName;
      bool added;
      U32 faces;
      bool environment;
      U32 clouds;
   };
   // By the expected counts, entries fill the six faces, then the environment map, then up to
   // three clouds; a name reaching a parent folder, an absolute path or a drive letter is refused
   // like a name with no file behind it, by server and client alike.
   const Case cases[] = {
       {"five: faces 5 and 6 stay empty", 5, "sky/sky.dml", true, 5, false, 0},
       {"seven: no clouds", 7, "sky/sky.dml", true, 6, true, 0},
       {"eight: one cloud layer", 8, "sky/sky.dml", true, 6, true, 1},
       {"twelve: three layers, the rest unused", 12, "sky/sky.dml", true, 6, true, 3},
       {"missing file", 7, "sky/none.dml", false, 0, false, 0},
       {"parent folder", 7, "../sky/sky.dml", false, 0, false, 0},
       {"absolute", 7, "/sky/sky.dml", false, 0, false, 0},
       {"drive letter", 7, "c:/sky/sky.dml", false, 0, false, 0},
   };
   for (const Case& c : cases)
   {
      writeSkyList(firstColours(c.entries));
      // The server refuses a list its clients could not load; one sent
      // anyway (by an unregistered copy here) is refused by the client.
      Sky* server = makeServerSky({{"materialList", c.listName}});
      EXPECT_EQ(server != nullptr, c.added) << c.name;
      // An unregistered Sky whose field is set directly, so the client side is tried even with
      // names the server refuses.
      Sky sender;
      sender.setModStaticFields(true);
      sender.setDataField(gStringTable->insert("materialList"), nullptr, c.listName);
      Sky* client = makeClientSky(&sender);
      EXPECT_EQ(client != nullptr, c.added) << c.name;
      if (client)
      {
         U32 faces = 0;
         // Counts the faces that got a texture.
         for (U32 i = 0; i < Sky::SkyBoxFaces; i++)
            faces += client->getSkyBoxTexture(i) ? 1 : 0;
         EXPECT_EQ(faces, c.faces) << c.name;
         EXPECT_EQ(bool(client->getEnvironmentMap()), c.environment) << c.name;
         EXPECT_EQ(client->getCloudLayerCount(), c.clouds) << c.name;
         client->deleteObject();
      }
      if (server) server->deleteObject();
   }
}

TEST_F(SkyTest, StormCommandsSendTheirState)
{
   writeSkyList(firstColours(10));
   Sky* server = makeServerSky({{"materialList", "sky/sky.dml"}});
   Sky* client = makeClientSky(server);
   ASSERT_TRUE(client);
   ASSERT_EQ(client->getCloudLayerCount(), 3u);

   // On, for 10 seconds.
   Con::evaluate("Sky.stormClouds(1, 10);");
   EXPECT_NE(server->getDirtyMask() & Sky::StormCloudMask, 0u);
   transfer(server, client, Sky::StormCloudMask);
   EXPECT_EQ(client->getStormCloudState(), 1u);
   EXPECT_TRUE(SkyCloudLayer::storm().active);
   EXPECT_EQ(SkyCloudLayer::storm().layer, 0);
   // 2 r (n + 1) / (32 x duration) with r = 0.95 x the visible distance.
   const F32 r = client->getRadius();
   // With n = 3 layers and 10 seconds this is 2r × 4 / 320, that is r / 40.
   EXPECT_FLOAT_EQ(client->getStormCloudSpeed(), 2.0f * r * 4.0f / 320.0f);

   Con::evaluate("Sky.stormClouds(0, 10);");
   transfer(server, client, Sky::StormCloudMask);
   // Off gives state 2 and starts from the top layer, 2, fading out.
   EXPECT_EQ(client->getStormCloudState(), 2u);
   EXPECT_EQ(SkyCloudLayer::storm().layer, 2);
   EXPECT_TRUE(SkyCloudLayer::storm().fadingOut);

   // A duration of 0 stores the state and starts nothing.
   SkyCloudLayer::storm().active = false;
   Con::evaluate("Sky.stormClouds(1, 0);");
   transfer(server, client, Sky::StormCloudMask);
   EXPECT_EQ(client->getStormCloudState(), 1u);
   EXPECT_FALSE(SkyCloudLayer::storm().active);

   Con::evaluate("Sky.stormCloudsShow(false);");
   transfer(server, client, Sky::StormCloudsShowMask);
   EXPECT_FALSE(client->areStormCloudsOn());
   // The string "true" counts as true.
   Con::evaluate("Sky.stormCloudsShow(\"true\");");
   transfer(server, client, Sky::StormCloudsShowMask);
   EXPECT_TRUE(client->areStormCloudsOn());
}

TEST_F(SkyTest, StormFogStartsFromThePreviousTarget)
{
   Sky* server = makeServerSky();
   struct Step
   {
      const char* call;
      U32 direction;
      F32 start;
   };
   // The very first compares with 1.0, the percentage of a volume at rest.
   const Step steps[] = {
       {"Sky.stormFog(0.5, 10);", 2, 1.0f},
       {"Sky.stormFog(0.2, 10);", 2, 0.5f},
       {"Sky.stormFog(0.8, 10);", 1, 0.2f},
   };
   // Direction 2 when the target is below the previous one and 1 when above, starting from the
   // previous target: 0.5 < 1.0 gives 2 from 1.0, 0.2 < 0.5 gives 2 from 0.5, and 0.8 > 0.2 gives
   // 1 from 0.2.
   for (const Step& step : steps)
   {
      Con::evaluate(step.call);
      EXPECT_EQ(server->getStormFogDirection(), step.direction) << step.call;
      EXPECT_EQ(server->getStormFogStart(), step.start) << step.call;
      EXPECT_NE(server->getDirtyMask() & Sky::StormFogMask, 0u) << step.call;
   }

   // A new sky has no previous target, so 1.5 is compared with 1.0.
   Sky* first = makeServerSky();
   first->stormFog(1.5f, 10.0f);
   EXPECT_EQ(first->getStormFogDirection(), 1u) << "above the resting 1.0";
}

TEST_F(SkyTest, ClientStormFogRunsToItsTargetAndShowFalseClearsStormVolumes)
{
   writeSkyList(firstColours(7));
   Sky* server = makeServerSky({{"materialList", "sky/sky.dml"},
                                {"fogVolume1", "500 0 100"},
                                {"fogVolume2", "400 0 200"},
                                {"fogStorm2", "1"}});
   Sky* client = makeClientSky(server);
   ASSERT_TRUE(client);
   ASSERT_EQ(client->getFogVolumeCount(), 2u);
   // The storm-flagged second volume starts empty.
   EXPECT_EQ(client->getFogVolume(1).percentage, 0.0f);

   Sim::advanceTime(100);
   // Target 1.0 over one second.
   server->stormFog(1.0f, 1.0f);
   transfer(server, client, Sky::StormFogMask);
   EXPECT_TRUE(client->isStormFogOn());
   EXPECT_EQ(client->getStormFogLayer(), 0);
   // Volume 0 is at its target already; the excess-free step moves to volume 1.
   Sim::advanceTime(32);
   client->updateStormFog();
   EXPECT_TRUE(printed("OFFSET: 1"));
   EXPECT_EQ(client->getStormFogLayer(), 1);
   // A second later volume 1 has passed its target and the fog is done.
   Sim::advanceTime(1000);
   client->updateStormFog();
   EXPECT_TRUE(printed("FOG IS DONE"));
   EXPECT_FALSE(client->isStormFogOn());
   // Volume 1 ends exactly at its target, both in the sky and in the client graph.
   EXPECT_EQ(client->getFogVolume(1).percentage, 1.0f);
   EXPECT_EQ(gClientSceneGraph->getFogVolumes()[1].percentage, 1.0f);

   // Turning the show off sets storm-flagged volumes back to 0 and leaves the others.
   server->stormFogShow(false);
   transfer(server, client, Sky::StormFogShowMask);
   EXPECT_EQ(client->getFogVolume(0).percentage, 1.0f) << "not storm-flagged";
   EXPECT_EQ(client->getFogVolume(1).percentage, 0.0f) << "storm-flagged";
}

TEST_F(SkyTest, RealFogSwingsTheVolumesBetweenItsLimits)
{
   writeSkyList(firstColours(7));
   Sky* server = makeServerSky(
       {{"materialList", "sky/sky.dml"}, {"fogVolume1", "500 0 100"}, {"fogVolume2", "400 0 200"}});
   Sky* client = makeClientSky(server);
   ASSERT_TRUE(client);
   Con::evaluate("Sky.realFog(1, 1, 0.5, 0.01);");
   transfer(server, client, Sky::RealFogMask);
   // Speeds -(n - i)^2 x speed, those of volumes 0 and 1 exchanged.
   EXPECT_FLOAT_EQ(client->getFogStorm(0).speed, -0.01f);
   EXPECT_FLOAT_EQ(client->getFogStorm(1).speed, -0.04f);
   // Volume 1 falls 0.04 a frame from 1.0: after 12 frames it is at 0.52, and the 13th would take
   // it below 0.5, so it is held there and turned; volume 0 falls 0.01 a frame, to 1.0 - 0.13 =
   // 0.87.
   for (U32 frame = 0; frame < 13; frame++)
      client->updateRealFog();
   EXPECT_EQ(client->getFogVolume(1).percentage, 0.5f) << "held at the lower limit";
   EXPECT_FLOAT_EQ(client->getFogStorm(1).speed, 0.04f) << "and turned back";
   EXPECT_EQ(client->getFogStorm(1).target, 1.0f);
   EXPECT_NEAR(client->getFogVolume(0).percentage, 0.87f, 1e-4f);
   // Rising 0.04 a frame from 0.5, thirteen frames would pass 1.0, so volume 1 is held at 1.0.
   for (U32 frame = 0; frame < 13; frame++)
      client->updateRealFog();
   EXPECT_EQ(client->getFogVolume(1).percentage, 1.0f) << "held at the upper limit";
   EXPECT_EQ(gClientSceneGraph->getFogVolumes()[1].percentage, 1.0f);
}

TEST_F(SkyTest, SetWindVelocityOnAClientDoesNothing)
{
   writeSkyList(firstColours(7));
   Sky* server = makeServerSky({{"materialList", "sky/sky.dml"}, {"windVelocity", "1 0 0"}});
   Sky* client = makeClientSky(server);
   ASSERT_TRUE(client);
   // On a client the call is ignored: the shared wind and the field keep the server's value.
   Con::evaluatef("%d.setWindVelocity(7, 8, 9);", client->getId());
   EXPECT_EQ(Sky::getWindVelocity(), Point3F(1.0f, 0.0f, 0.0f));
   EXPECT_EQ(field(client, "windVelocity"), "1 0 0");

   // The server's change reaches the client through the wind record.
   server->setWindVelocity(Point3F(0.0f, 2.0f, 0.0f));
   // The server's change arrives only through the wind record.
   transfer(server, client, Sky::WindMask);
   EXPECT_EQ(field(client, "windVelocity"), "0 2 0");
}

TEST_F(SkyTest, TheInitialRecordRoundTrips)
{
   writeSkyList(firstColours(7));
   Sky* server = makeServerSky({{"materialList", "sky/sky.dml"},
                                {"cloudText", "low clouds"},
                                {"cloudHeightPer", "0.3"},
                                {"cloudSpeed2", "0.25"},
                                {"fogColor", "0.1 0.2 0.3 1"},
                                {"fogVolume1", "500 0 100"},
                                {"fogVolume2", "300 10 250"},
                                {"fogVolumeColor2", "0.5 0.25 0.125 1"},
                                {"fogStorm2", "1"},
                                {"windVelocity", "2 -3 0.5"},
                                {"windEffectPrecipitation", "1"},
                                {"SkySolidColor", "0.25 0.5 0.75 0"},
                                {"useSkyTextures", "0"},
                                {"renderBottomTexture", "1"},
                                {"noRenderBans", "1"},
                                {"visibleDistance", "700"},
                                {"fogDistance", "350"}});
   // Index 2 of these indexed fields differs from the others, which is why indices 0 to 2 are
   // compared one by one below.
   server->setDataField(gStringTable->insert("cloudText"), "2", "high clouds");
   server->setDataField(gStringTable->insert("cloudHeightPer"), "2", "0.6");
   Sky client;
   // A ghost-flagged Sky on the stack, never registered, so only what the record carries is
   // compared.
   client.setNetFlags(NetObject::GhostFlag);
   transfer(server, &client, Sky::InitMask | Sky::VisibilityMask);

   const char* names[] = {"materialList",
                          "cloudSpeed1",
                          "cloudSpeed2",
                          "cloudSpeed3",
                          "fogColor",
                          "fogVolume1",
                          "fogVolume2",
                          "fogVolume3",
                          "fogVolumeColor1",
                          "fogVolumeColor2",
                          "fogStorm1",
                          "fogStorm2",
                          "windVelocity",
                          "windEffectPrecipitation",
                          "SkySolidColor",
                          "useSkyTextures",
                          "renderBottomTexture",
                          "noRenderBans",
                          "visibleDistance",
                          "fogDistance"};
   // Every listed field reads the same on both sides.
   for (const char* name : names)
      EXPECT_EQ(field(&client, name), field(server, name)) << name;
   for (const char* index : {"0", "1", "2"})
   {
      EXPECT_EQ(field(&client, "cloudText", index), field(server, "cloudText", index)) << index;
      EXPECT_EQ(field(&client, "cloudHeightPer", index), field(server, "cloudHeightPer", index)) << index;
   }
   EXPECT_EQ(client.getFogVolumeCount(), 2u);
   // The record sets the shared wind on the receiving side too.
   EXPECT_EQ(Sky::getWindVelocity(), Point3F(2.0f, -3.0f, 0.5f));
}

TEST_F(SkyTest, AStormFogUnderWayReachesAJoiningClient)
{
   Sky* server = makeServerSky({{"fogVolume1", "500 0 100"}, {"fogStorm1", "1"}});
   // A second passes before the command.
   Sim::advanceTime(1000);
   server->stormFog(0.5f, 10.0f);
   U8 buffer[256];
   BitStream sent(buffer, sizeof(buffer));
   server->packUpdate(nullptr, Sky::StormFogMask, &sent); // the storm fog's clock starts
   // A client joins two seconds into the ten-second storm fog.
   Sim::advanceTime(2000);

   Sky client;
   client.setNetFlags(NetObject::GhostFlag);
   transfer(server, &client, Sky::InitMask);
   EXPECT_TRUE(printed("WRITE OFFSET: 62.5"));
   EXPECT_TRUE(printed("Server Storm Time: 2000"));
   EXPECT_TRUE(client.isStormFogOn());
   // Direction 2, since the target 0.5 lies below the resting 1.0.
   EXPECT_EQ(client.getFogStorm(0).direction, 2u);
   EXPECT_EQ(client.getFogStorm(0).target, 0.5f);
   EXPECT_EQ(client.getFogVolume(0).percentage, 1.0f) << "the volume starts where the server's fog started";

   // Ten seconds after the command the storm fog is over and is not sent.
   Sim::advanceTime(8000);
   Sky late;
   late.setNetFlags(NetObject::GhostFlag);
   transfer(server, &late, Sky::InitMask);
   EXPECT_FALSE(late.isStormFogOn());
}

TEST_F(SkyTest, MoreThanThreeFogVolumesInAnUpdateAreRefused)
{
   Sky client;
   client.setNetFlags(NetObject::GhostFlag);
   client.setModStaticFields(true);
   client.setDataField(gStringTable->insert("fogColor"), nullptr, "0.1 0.2 0.3 1");
   const std::string before = field(&client, "fogColor");
   NetConnection::clearLastError();

   U8 buffer[512] = {};
   BitStream out(buffer, sizeof(buffer));
   // The record declares seven fog volumes, more than a sky's three, followed by sixty floats of
   // 1000.
   out.writeFlag(true);
   out.writeString("sky/other.dml");
   out.write(0.9f);
   out.write(0.9f);
   out.write(0.9f);
   out.write(U32(7));
   for (U32 i = 0; i < 60; i++)
      out.write(F32(1000.0f));
   BitStream in(buffer, out.getPosition());
   client.unpackUpdate(nullptr, &in);

   // The update is refused as a whole: an error is set, and neither the volumes, the fog colour
   // nor the material list change.
   EXPECT_STRNE(NetConnection::getLastError(), "");
   EXPECT_EQ(client.getFogVolumeCount(), 0u);
   EXPECT_EQ(field(&client, "fogColor"), before);
   EXPECT_EQ(field(&client, "materialList"), "");
   // Cleared so the error does not reach the next test.
   NetConnection::clearLastError();
}

TEST_F(SkyTest, AWindWithoutHorizontalPartLeavesTheCloudsStill)
{
   writeSkyList(firstColours(10));
   struct Case
   {
      const char* name;
      const char* wind;
      Point2F layer0Speed;
   };
   // Only the wind's direction in the plane counts: 3 along y and -2 along x both give a speed of
   // 0.0001 on that axis, and a wind with no x or y part gives none.
   const Case cases[] = {
       {"vertical wind", "0 0 5", Point2F(0.0f, 0.0f)},
       {"along y only", "0 3 0", Point2F(0.0f, 0.0001f)},
       {"along x", "-2 0 0", Point2F(-0.0001f, 0.0f)},
   };
   for (const Case& c : cases)
   {
      Sky* server = makeServerSky({{"materialList", "sky/sky.dml"}, {"windVelocity", c.wind}});
      Sky* client = makeClientSky(server);
      ASSERT_TRUE(client) << c.name;
      const Point2F speed = client->getCloudLayer(0).getSpeed();
      EXPECT_NEAR(speed.x, c.layer0Speed.x, 1e-9f) << c.name;
      EXPECT_NEAR(speed.y, c.layer0Speed.y, 1e-9f) << c.name;

      // A storm on such a drift keeps every number finite.
      server->stormClouds(true, 10.0f);
      transfer(server, client, Sky::StormCloudMask);
      for (U32 i = 0; i < 3; i++)
      {
         SkyCloudLayer& layer = client->getCloudLayer(i);
         EXPECT_TRUE(std::isfinite(layer.getStormSpeed().x) && std::isfinite(layer.getStormSpeed().y))
             << c.name;
         EXPECT_TRUE(std::isfinite(layer.getStormOffset().x) && std::isfinite(layer.getStormOffset().y))
             << c.name;
         layer.advanceTime(3, 1000);
         layer.drift();
         layer.stormStep();
         for (U32 p = 0; p < SkyCloudLayer::PointCount; p++)
            EXPECT_TRUE(std::isfinite(layer.getStormAlpha(p)) && std::isfinite(layer.getTexCoords(p)[0]))
                << c.name;
      }
      client->deleteObject();
      server->deleteObject();
   }
   // Along y only the disc moves along y and not at all along x.
   writeSkyList(firstColours(8));
   Sky* server = makeServerSky({{"materialList", "sky/sky.dml"}, {"windVelocity", "0 1 0"}});
   Sky* client = makeClientSky(server);
   ASSERT_TRUE(client);
   server->stormClouds(true, 10.0f);
   transfer(server, client, Sky::StormCloudMask);
   EXPECT_EQ(SkyCloudLayer::storm().axis, 121u);
   EXPECT_EQ(client->getCloudLayer(0).getStormSpeed().x, 0.0f);
   EXPECT_GT(client->getCloudLayer(0).getStormSpeed().y, 0.0f) << "from -2r towards the middle";
}

// ---- geometry and fog bands ----------------------------------------------------------

TEST_F(SkyTest, GeometryFollowsTheVisibleDistance)
{
   Sky sky;
   // The radius is 0.95 of the visible distance times $pref::visibleDistanceMod: 0.95 × 500 = 475
   // here, and 237.5 with a mod of 0.5.
   gClientSceneGraph->setVisibleDistance(500.0f);
   Con::setFloatVariable("$pref::visibleDistanceMod", 1.0f);
   sky.buildGeometry();
   EXPECT_NEAR(sky.getRadius(), 475.0f, 1e-3f);
   EXPECT_NEAR(sky.getHalfSize(), 274.24f, 1e-2f);
   EXPECT_NEAR(sky.getHorizonHeight(), 193.92f, 1e-2f);
   // The storm's cloud radius is set to the sky's.
   EXPECT_EQ(SkyCloudLayer::storm().cloudRadius, sky.getRadius());

   Con::setFloatVariable("$pref::visibleDistanceMod", 0.5f);
   sky.buildGeometry();
   EXPECT_NEAR(sky.getRadius(), 237.5f, 1e-3f);
   Con::setFloatVariable("$pref::visibleDistanceMod", 1.0f);

   // Without a client scene graph the sky's own distance (250) counts.
   SceneGraph* graph = gClientSceneGraph;
   gClientSceneGraph = nullptr;
   // The sky's own 250 at a mod of 1 gives 0.95 × 250 = 237.5.
   sky.buildGeometry();
   // The graph pointer is restored before the check.
   gClientSceneGraph = graph;
   EXPECT_NEAR(sky.getRadius(), 237.5f, 1e-3f);
}

TEST_F(SkyTest, FogBandsFromTheCameraHeight)
{
   struct Case
   {
      const char* name;
      const char* volume; // null: no fog volumes
      F32 cameraZ;
      F32 lower, upper, alphaBand, alphaTop;
   };
   // The horizon height found in GeometryFollowsTheVisibleDistance at visible distance 500.
   const F32 hh = 193.9186f;
   // With no volumes, or with the camera at 80 above the fog line, the bands run from 0 to 60 with
   // no alpha; deep in fog, both bands sit at the horizon height with full alpha.
   const Case cases[] = {
       {"no fog volumes", nullptr, 10.0f, 0.0f, 60.0f, 0.0f, 0.0f},
       {"camera above the fog line", "400 0 50", 80.0f, 0.0f, 60.0f, 0.0f, 0.0f},
       {"thin fog below", "400 0 50", 0.0f, 34.5515f, 171.4009f, 0.17818f, 0.0f},
       {"deep in fog", "10 0 1000", 0.0f, hh, hh, 1.0f, 1.0f},
   };
   for (const Case& c : cases)
   {
      std::vector<std::pair<const char*, const char*>> fields = {{"visibleDistance", "500"}};
      if (c.volume) fields.push_back({"fogVolume1", c.volume});
      Sky* sky = makeServerSky(fields);
      // buildGeometry reads the client graph's visible distance.
      gClientSceneGraph->setVisibleDistance(500.0f);
      sky->buildGeometry();
      const Sky::Bands bands = sky->computeBands(Point3F(0.0f, 0.0f, c.cameraZ));
      EXPECT_NEAR(bands.lower, c.lower, 1e-3f) << c.name;
      EXPECT_NEAR(bands.upper, c.upper, 1e-3f) << c.name;
      EXPECT_NEAR(bands.alphaBand, c.alphaBand, 1e-4f) << c.name;
      EXPECT_NEAR(bands.alphaTop, c.alphaTop, 1e-4f) << c.name;
      sky->deleteObject();
   }
}

TEST_F(SkyTest, CloudGridAlphasAndDrift)
{
   struct Case
   {
      F32 distance; // over the radius
      F32 alpha;
   };
   // Alpha by distance over the radius: 1 at the centre, 0.8 at 0.5, 0.7 at 0.6, and 0 from 0.95
   // outward.
   for (const Case& c :
        {Case{0.0f, 1.0f}, Case{0.5f, 0.8f}, Case{0.6f, 0.7f}, Case{0.95f, 0.0f}, Case{2.0f, 0.0f}})
      EXPECT_NEAR(SkyCloudLayer::cloudAlpha(c.distance), c.alpha, 1e-6f) << c.distance;

   SkyCloudLayer layer;
   // With radius 100 and height 0.5, the centre point sits at 0.5 × 100 = 50, the inner ring at 45
   // and the edge at 5.
   SkyCloudLayer::storm().cloudRadius = 100.0f;
   layer.setHeights(0.5f);
   layer.setPoints();
   EXPECT_EQ(layer.getPoint(12), Point3F(0.0f, 0.0f, 50.0f)) << "centre";
   EXPECT_EQ(layer.getAlpha(12), 1.0f);
   EXPECT_NEAR(layer.getPoint(7).z, 45.0f, 1e-4f) << "inner ring";
   EXPECT_NEAR(layer.getPoint(2).z, 5.0f, 1e-4f) << "edge";
   // A corner is pulled out along its diagonal: down to 2 x edge - ring.
   EXPECT_NEAR(layer.getPoint(0).x, -100.0f, 1e-4f);
   EXPECT_NEAR(layer.getPoint(0).y, 100.0f, 1e-4f);
   // 2 × 5 - 45 = -35, below the edge.
   EXPECT_NEAR(layer.getPoint(0).z, 2.0f * 5.0f - 45.0f, 1e-4f);
   EXPECT_EQ(layer.getAlpha(0), 0.0f);

   // Draws at 1000 (the first: one unit), 1032, 1096 and 1160 ms.
   layer.setSpeed(Point2F(-0.25f, 0.0f));
   const struct
   {
      U32 now;
      F32 dt;
      F32 offsetU;
   } draws[] = {{1000, 1.0f, -0.25f}, {1032, 1.0f, -0.5f}, {1096, 2.0f, 0.0f}, {1160, 2.0f, -0.5f}};
   // The step is the elapsed time over 32 ms (1032 - 1000 = 32 gives 1, 64 gives 2), and the
   // offset moves by speed × step, with a whole unit dropped: -0.5 + 2 × -0.25 = -1.0 reads 0.0,
   // then 0.0 - 0.5 = -0.5.
   for (const auto& draw : draws)
   {
      layer.advanceTime(3, draw.now);
      layer.drift();
      EXPECT_EQ(layer.getTimeStep(), draw.dt) << draw.now;
      EXPECT_EQ(layer.getOffsetU(), draw.offsetU) << draw.now;
      // The u coordinate of point 6 is 1 plus the offset.
      EXPECT_EQ(layer.getTexCoords(6)[0], 1.0f + draw.offsetU) << draw.now;
   }
}
