// Image states on a client: looping state sounds on OpenAL Soft's null
// output (none for a state passed through), shell casings and the image's
// light.

#include <gtest/gtest.h>

#include "../../audio/audioTestUtil.h"
#include "audio/audio.h"
#include "console/simSet.h"
#include "game/shapeBase/shapeBase.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netObject.h"

#include "shapeImageFixture.h"

using namespace shapeImageTest;

TEST_F(ShapeImageTest, ClientStatesPlaySoundsEjectCasingsAndLight)
{
   // The null output lets OpenAL play sources without a sound device.
   AudioTest::useOutput("null");
   ASSERT_TRUE(Audio::OpenALInit());
   AudioTest::writeFile(mFolder / "sounds" / "hum.wav",
                        AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 2.0, 440)));
   gResourceManager->addPath("sounds");
   // Hummer enters Humming on trigger down and leaves it on trigger up; Passer's first state is
   // left as soon as the trigger is up.
   Con::evaluate("datablock AudioDescription(HumLoop) { isLooping = true; is3D = false; };"
                 "datablock AudioProfile(Hum) { description = HumLoop; filename = \"sounds/hum.wav\"; };"
                 "datablock DebrisData(Shell) { category = \"casings\"; };"
                 "datablock ShapeBaseImageData(Hummer) { shapeFile = \"shapes/gun.dts\"; casing = Shell;"
                 "   shellVelocity = 3; lightType = ConstantLight;"
                 "   stateName[0] = \"Idle\"; stateTransitionOnTriggerDown[0] = \"Humming\";"
                 "   stateName[1] = \"Humming\"; stateSound[1] = Hum; stateEjectShell[1] = true;"
                 "   stateTransitionOnTriggerUp[1] = \"Idle\"; };"
                 "datablock ShapeBaseImageData(Passer) { shapeFile = \"shapes/gun.dts\";"
                 "   stateName[0] = \"Pass\"; stateSound[0] = Hum; stateSequence[0] = \"fire_vis\";"
                 "   stateTransitionOnTriggerUp[0] = \"Rest\";"
                 "   stateName[1] = \"Rest\"; };");

   ShapeBase* ghost = new ShapeBase;
   // Flagged as a ghost so that the image's client-side sounds, casings and light run on this
   // object without any connection.
   ghost->setNetFlags(NetObject::GhostFlag);
   ghost->setDataBlock(dynamic_cast<ShapeBaseData*>(Sim::findObject("Carrier")));
   ASSERT_TRUE(ghost->registerObject());
   Sim::getRootGroup()->addObject(ghost);
   ghost->mountImage(image("Hummer"), 0, true, 0);
   // Mounting an image with ConstantLight puts the shape in the light set.
   EXPECT_TRUE(Sim::getLightSet()->isMember(ghost));

   ghost->setImageTriggerState(0, true);
   ASSERT_STREQ(ghost->getImageState(0), "Humming");
   const AudioHandle handle = ghost->getImageSlot(0).soundHandle;
   ASSERT_NE(handle, NULL_AUDIOHANDLE);
   // Entering Humming started its looping sound, whose handle the slot keeps.
   EXPECT_TRUE(alxIsPlaying(handle));
   EXPECT_TRUE(ghost->getImageSlot(0).soundLooping);
   // The casing left at the image's shellVelocity of 3.
   EXPECT_NEAR(ghost->getLastCasingVelocity().len(), 3.0f, 1e-4f);

   // Leaving the state stops its looping sound.
   ghost->setImageTriggerState(0, false);
   EXPECT_STREQ(ghost->getImageState(0), "Idle");
   EXPECT_FALSE(alxIsPlaying(handle));

   // A state left at once through a met transition plays neither its sound
   // nor its sequence.
   ghost->mountImage(image("Passer"), 1, true, 0);
   EXPECT_STREQ(ghost->getImageState(1), "Rest");
   const ShapeBase::MountedImage& passer = ghost->getImageSlot(1);
   EXPECT_EQ(passer.soundHandle, NULL_AUDIOHANDLE);
   ASSERT_TRUE(passer.shapeInstance && passer.animThread);
   // The slot's thread is not left on fire_vis, the sequence of the state that was passed through.
   EXPECT_NE(passer.shapeInstance->getSequence(passer.animThread), image("Passer")->states[0].sequence);

   ghost->deleteObject();
   Audio::OpenALShutdown();
}
