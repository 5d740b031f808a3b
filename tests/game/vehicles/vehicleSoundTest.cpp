// A client's car sounds on OpenAL Soft's null output: the engine runs from
// the data block on, the jet follows the jets.

#include "../../audio/audioTestUtil.h"
#include "audio/audio.h"
#include "audio/audioDataBlock.h"

#include "vehicleFixture.h"

TEST_F(VehicleTest, ClientEngineRunsAndJetSoundFollowsTheJets)
{
   // Audio comes up on OpenAL's null device before any profile loads, so sounds get real handles
   // without a speaker.
   AudioTest::useOutput("null");
   ASSERT_TRUE(Audio::OpenALInit());
   addFile("hum.wav", AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 2.0, 440)));
   Con::evaluate("datablock AudioDescription(HumLoop) { isLooping = true; is3D = false; };"
                 "datablock AudioProfile(Hum) { description = HumLoop; filename = \"hum.wav\"; };");
   carData()->sound[WheeledVehicleData::EngineSound] = dynamic_cast<AudioProfile*>(Sim::findObject("Hum"));
   // The jet reuses the engine's looping profile, so one loaded sound serves both slots.
   carData()->sound[WheeledVehicleData::JetSound] = carData()->sound[WheeledVehicleData::EngineSound];

   WheeledVehicle* server = makeCar(Point3F(100, 100, mGround + 20), true);
   // The server car plays nothing; only the client car made next starts its engine loop.
   EXPECT_EQ(server->getEngineSound(), NULL_AUDIOHANDLE);
   WheeledVehicle* client = makeCar(Point3F(100, 100, mGround + 20), true, true);
   const AudioHandle engine = client->getEngineSound();
   ASSERT_NE(engine, NULL_AUDIOHANDLE);
   EXPECT_TRUE(alxIsPlaying(engine));

   Move jet = NullMove;
   // The fourth trigger is held and the car is given energy, so this move puts it into jetting.
   jet.trigger[3] = true;
   client->setEnergyLevel(5);
   client->updateMove(&jet);
   ASSERT_TRUE(client->isJetting());
   // The jet sound starts on the time advance, not in updateMove.
   client->advanceTime(0.016f);
   const AudioHandle jetSound = client->getJetSound();
   ASSERT_NE(jetSound, NULL_AUDIOHANDLE);
   EXPECT_TRUE(alxIsPlaying(jetSound));

   Move coast = NullMove;
   // A move without the trigger ends jetting; the next advance clears the jet handle and stops its
   // voice.
   client->updateMove(&coast);
   client->advanceTime(0.016f);
   EXPECT_EQ(client->getJetSound(), NULL_AUDIOHANDLE);
   EXPECT_FALSE(alxIsPlaying(jetSound));
   // Without wheels turning nothing squeals.
   EXPECT_EQ(client->getSquealSound(), NULL_AUDIOHANDLE);

   client->deleteObject();
   // Deleting the car stops its engine loop.
   EXPECT_FALSE(alxIsPlaying(engine));
   Audio::OpenALShutdown();
}
