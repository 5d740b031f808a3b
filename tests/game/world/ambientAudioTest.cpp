// The ambient audio manager over a local pair: the control object's camera
// walks through the two-room building while the building's ambient sound,
// an outdoor emitter and the alarm's power sounds follow it.

#include <gtest/gtest.h>

#include <string>

#include "../../audio/audioTestUtil.h"
#include "../../interior/buildingFiles.h"
#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "collision/collision.h"
#include "game/world/ambientAudioManager.h"
#include "game/world/audioEmitter.h"
#include "game/gameProcess.h"
#include "interior/interiorInstance.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"

#include "../gameTestObjects.h"

namespace
{
// Not a building, but of the interior type.
class FakeInterior : public SceneObject
{
public:
   FakeInterior()
   {
      mTypeMask |= 0x8;
      mNetFlags |= GhostFlag;
   }
   // Every ray hits this object halfway along, so the camera meets an object of the interior type
   // that is not an InteriorInstance.
   bool castRay(const Point3F&, const Point3F&, RayInfo* info) override
   {
      info->t = 0.5f;
      info->face = 0;
      info->object = this;
      return true;
   }
};
} // namespace

class AmbientAudioTest : public SimTest
{
protected:
   // The building files are written into this folder and read back from it by path.
   buildingFiles::BuildingFolder mFolder;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   SceneRoot* mRoot = nullptr;
   ShapeBaseData* mData = nullptr;
   TestShape* mEye = nullptr;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      gAmbientAudioManager.reset();
      InteriorInstance::consoleInit();
      // A fresh client scene graph with its root is built for each test and taken down in reverse
      // order in TearDown.
      gClientSceneGraph = new SceneGraph(true);
      mRoot = new SceneRoot;
      gClientSceneGraph->addObjectToScene(mRoot);
      // The null output lets OpenAL start with no sound device, so handles and gains can still be
      // queried.
      AudioTest::useOutput("null");
      ASSERT_TRUE(Audio::OpenALInit());
      // Half a second of a 440 Hz mono 16-bit tone at 22050 Hz. It is the file behind every
      // profile and behind the emitter.
      const std::vector<uint8_t> tone = AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 0.5, 440));
      mFolder.writeBytes("hum.wav", tone);
      // Hum loops in 3D and serves as each building's ambient profile. PowerUp and PowerDown play
      // once and are registered as the alarm's power sounds.
      Con::evaluate("datablock AudioDescription(Loop3D) { isLooping = true; is3D = true; };"
                    "datablock AudioDescription(Once) { isLooping = false; };"
                    "datablock AudioProfile(Hum) { description = Loop3D; filename = \"art/hum.wav\"; };"
                    "datablock AudioProfile(PowerUp) { description = Once; filename = \"art/hum.wav\"; };"
                    "datablock AudioProfile(PowerDown) { description = Once; filename = \"art/hum.wav\"; };"
                    "setPowerAudioProfiles(PowerUp, PowerDown);");
      // Data block for the eye shape that becomes the control object.
      mData = new ShapeBaseData;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject("AmbientEyeData"));
   }

   void TearDown() override
   {
      // The manager is reset at both ends of each test, so no interior or handle carries over.
      // Here the reset comes before OpenAL is shut down.
      gAmbientAudioManager.reset();
      deleteGameConnections();
      Audio::OpenALShutdown();
      gClientSceneGraph->removeObjectFromScene(mRoot);
      delete mRoot;
      delete gClientSceneGraph;
      gClientSceneGraph = nullptr;
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   InteriorInstance* place(const std::string& file, const char* name, const char* position)
   {
      // Every building placed here gets Hum as its ambient sound.
      Con::evaluate(("new InteriorInstance(" + std::string(name) + ") { interiorFile = \"" + file +
                     "\"; position = \"" + position + "\"; audioProfile = Hum; };")
                        .c_str());
      // Returns null when the script failed to create the object.
      return dynamic_cast<InteriorInstance*>(Sim::findObject(name));
   }

   // Connects, makes the eye the control object and ghosts the world.
   TestShape* connect()
   {
      // An empty string means the pair connected.
      EXPECT_EQ(connectLocalPair(mClient, mServer), "");
      mEye = makeTestShape(mData);
      mServer->setControlObject(mEye);
      mServer->activateGhosting();
      // Eight packet exchanges are enough for the tests' eye, buildings and emitter to have ghosts
      // on the client.
      exchangePackets(mServer, mClient, 8);
      TestShape* ghost = static_cast<TestShape*>(mClient->getControlObject());
      EXPECT_NE(ghost, nullptr);
      // The tests then steer the camera by writing cameraPoint on this ghost.
      if (ghost) ghost->fixedCamera = true;
      return ghost;
   }

   template <class T> T* ghostOf(T* object)
   {
      // A negative index means the object has no ghost on this connection.
      const S32 index = mServer->getGhostIndex(object);
      return index < 0 ? nullptr : dynamic_cast<T*>(mClient->resolveGhost(index));
   }

   static F32 gainOf(AudioHandle handle)
   {
      // Starts at −1, so a failed query shows up as a gain that no sound can have.
      ALfloat gain = -1.0f;
      alxGetSourcef(handle, AL_GAIN_LINEAR, &gain);
      return gain;
   }
};

TEST_F(AmbientAudioTest, SoundFollowsTheCameraThroughTheBuilding)
{
   InteriorInstance* building = place(mFolder.write("rooms.dif", buildingFiles::building()), "Building", "0 0 0");
   ASSERT_TRUE(building);
   Con::evaluate("new AudioEmitter(Birds) { fileName = \"art/hum.wav\"; volume = 0.5; position = \"0 -20 1\"; };");
   TestShape* eye = connect();
   ASSERT_TRUE(eye);
   AudioEmitter* birds = ghostOf(dynamic_cast<AudioEmitter*>(Sim::findObject("Birds")));
   ASSERT_TRUE(birds);
   ASSERT_NE(birds->getHandle(), NULL_AUDIOHANDLE);
   // Before the camera moves, the emitter plays at its own volume of 0.5.
   EXPECT_NEAR(gainOf(birds->getHandle()), 0.5f, 1e-4f);

   // The emitter's gain is its volume of 0.5 times one minus the interior gain. That gives 0.5 ×
   // (1 − 0.5) = 0.25 at the doorway, 0 deep inside and 0.5 outside.
   struct Case
   {
      const char* name;
      Point3F camera;
      bool inside;
      F32 interiorGain;
      F32 emitterGain;
   } cases[] = {
      {"5 from the doorway", Point3F(-1, 3, 1 + std::sqrt(15.0f)), true, 0.5f, 0.25f},
      {"deep inside", Point3F(-1, 7, 1), true, 1.0f, 0.0f},
      {"over the outside floor", Point3F(1, 2, 1), false, 0.0f, 0.5f},
      {"outside", Point3F(0, -3, 1), false, 0.0f, 0.5f},
   };
   for (const Case& c : cases)
   {
      eye->cameraPoint = c.camera;
      // One update per camera position is enough for both gains to reach their expected values.
      gAmbientAudioManager.update();
      const AudioHandle sound = gAmbientAudioManager.getInteriorSound();
      if (c.inside)
      {
         EXPECT_EQ(gAmbientAudioManager.getCurrentInterior(), ghostOf(building)) << c.name;
         ASSERT_NE(sound, NULL_AUDIOHANDLE) << c.name;
         EXPECT_NEAR(gainOf(sound), c.interiorGain, 1e-3f) << c.name;
      }
      else
      {
         EXPECT_EQ(gAmbientAudioManager.getCurrentInterior(), nullptr) << c.name;
         EXPECT_EQ(sound, NULL_AUDIOHANDLE) << c.name;
         // With no current interior, the outside scale is full.
         EXPECT_FLOAT_EQ(gAmbientAudioManager.getCurrentOutsideScale(), 1.0f) << c.name;
      }
      EXPECT_NEAR(gainOf(birds->getHandle()), c.emitterGain, 1e-3f) << c.name;
   }
}

TEST_F(AmbientAudioTest, AlarmSwitchesPlayPowerSounds)
{
   InteriorInstance* building = place(mFolder.write("rooms.dif", buildingFiles::building()), "Building", "0 0 0");
   ASSERT_TRUE(building);
   TestShape* eye = connect();
   ASSERT_TRUE(eye);
   // The camera is deep inside, so the building's ambient sound is playing before the alarm
   // changes.
   eye->cameraPoint = Point3F(-1, 7, 1);
   gAmbientAudioManager.update();
   const AudioHandle ambient = gAmbientAudioManager.getInteriorSound();
   ASSERT_NE(ambient, NULL_AUDIOHANDLE);

   Con::evaluate("Building.setAlarmMode(\"On\");");
   // Two packet exchanges carry the alarm mode to the building's ghost before the manager reads
   // it.
   exchangePackets(mServer, mClient, 2);
   gAmbientAudioManager.update();
   // Turning the alarm on stops the ambient sound and starts the power-down sound in the same
   // update.
   EXPECT_FALSE(alxIsPlaying(ambient));
   EXPECT_EQ(gAmbientAudioManager.getInteriorSound(), NULL_AUDIOHANDLE);
   const AudioHandle down = gAmbientAudioManager.getPowerSound();
   ASSERT_NE(down, NULL_AUDIOHANDLE);
   // Stopped by hand instead of waiting for the half-second tone to end.
   alxStop(down);

   Con::evaluate("Building.setAlarmMode(\"Off\");");
   exchangePackets(mServer, mClient, 2);
   gAmbientAudioManager.update();
   const AudioHandle up = gAmbientAudioManager.getPowerSound();
   ASSERT_NE(up, NULL_AUDIOHANDLE);
   // Power-up gets a new handle, not the stopped power-down one.
   EXPECT_NE(up, down);
   EXPECT_TRUE(alxIsPlaying(up));
   // The ambient sound waits for the power-up sound to end.
   gAmbientAudioManager.update();
   EXPECT_EQ(gAmbientAudioManager.getInteriorSound(), NULL_AUDIOHANDLE);
   alxStop(up);
   // The first update after the power sound ends only drops its handle; the ambient sound returns
   // on the update after that.
   gAmbientAudioManager.update();
   EXPECT_EQ(gAmbientAudioManager.getPowerSound(), NULL_AUDIOHANDLE);
   gAmbientAudioManager.update();
   EXPECT_NE(gAmbientAudioManager.getInteriorSound(), NULL_AUDIOHANDLE);

   // A profile argument that is no profile clears it.
   Con::evaluate("setPowerAudioProfiles(PowerUp, Building);");
   // Building is an object but not an AudioProfile, so the power-down slot is cleared while
   // power-up is kept.
   EXPECT_EQ(gAmbientAudioManager.getPowerDownProfile(), nullptr);
   EXPECT_NE(gAmbientAudioManager.getPowerUpProfile(), nullptr);
}

TEST_F(AmbientAudioTest, NextBuildingAndStrangeObjectsStopTheSound)
{
   InteriorInstance* first = place(mFolder.write("rooms.dif", buildingFiles::building()), "First", "0 0 0");
   // The second building reuses the already written file by its path and stands 100 units along x.
   InteriorInstance* second = place("art/rooms.dif", "Second", "100 0 0");
   ASSERT_TRUE(first && second);
   TestShape* eye = connect();
   ASSERT_TRUE(eye);
   eye->cameraPoint = Point3F(-1, 7, 1);
   gAmbientAudioManager.update();
   const AudioHandle firstSound = gAmbientAudioManager.getInteriorSound();
   ASSERT_NE(firstSound, NULL_AUDIOHANDLE);

   // The same inside point as before, shifted by 100 into the second building.
   eye->cameraPoint = Point3F(99, 7, 1);
   gAmbientAudioManager.update();
   // Moving into another building stops the first sound and starts a new one for the second.
   EXPECT_FALSE(alxIsPlaying(firstSound));
   EXPECT_EQ(gAmbientAudioManager.getCurrentInterior(), ghostOf(second));
   EXPECT_NE(gAmbientAudioManager.getInteriorSound(), NULL_AUDIOHANDLE);
   EXPECT_NE(gAmbientAudioManager.getInteriorSound(), firstSound);

   FakeInterior fake;
   fake.setObjBox(Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1)));
   MatrixF at(true);
   at.setPosition(Point3F(200, 0, 0));
   fake.setWorldTransform(at);
   // Added to the client container so the manager's searches can find it. It is removed again
   // before the stack object goes out of scope.
   gClientContainer.addObject(&fake);
   // Half a unit above the fake object's centre, which puts the camera inside its box.
   eye->cameraPoint = Point3F(200, 0, 0.5f);
   gAmbientAudioManager.update();
   EXPECT_TRUE(printed("AmbientAudioManager::getOutsideScale: invalid interior on collision"));
   EXPECT_EQ(gAmbientAudioManager.getInteriorSound(), NULL_AUDIOHANDLE);
   EXPECT_EQ(gAmbientAudioManager.getCurrentInterior(), nullptr);
   gClientContainer.removeObject(&fake);
}
