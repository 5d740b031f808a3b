// Mounted images: their data blocks and transfer, the state machine on the
// server, the image transforms and muzzle vector, image lights, and the
// shape object's ghost update and control-object data.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "game/fx/particleEmitter.h"
#include "game/gameProcess.h"
#include "game/world/missionArea.h"
#include "game/shapeBase/shapeBase.h"
#include "game/shapeBase/shapeImage.h"
#include "lighting/lightManager.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

#include "../gameTestBox.h"
#include "../gameTestObjects.h"
#include "shapeImageFixture.h"

using namespace shapeImageTest;

namespace
{
// A shape that counts its recoils and explosions, on both sides.
class CountingShape : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   // Together with ImplementNetworkClass below, lets this class be ghosted as itself, so its
   // client copy counts too.
   DeclareConsoleClass(CountingShape);
   // Counts every recoil the image machine reports, whatever its kind.
   void onImageRecoil(U32, ShapeBaseImageData::StateData::RecoilState) override { recoils++; }
   // Counts each blow-up, then blows up as ShapeBase does.
   void blowUp() override
   {
      blowUps++;
      Parent::blowUp();
   }
   U32 recoils = 0;
   U32 blowUps = 0;
};

// A wall across the y axis, 0.2 thick and 10 wide.
class BlockingWall : public GameTestBox
{
public:
   // Centred on its transform: placed at y 2.1 it spans y 2.0 to 2.2.
   BlockingWall() { mObjectBox = Box3F(Point3F(-5, -0.1f, -5), Point3F(5, 0.1f, 5)); }
};
} // namespace

ImplementNetworkClass(CountingShape, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);

// ---- data block ---------------------------------------------------------------------------

TEST_F(ShapeImageTest, StatesCompileAndTravelToClients)
{
   Con::evaluate(kGun);
   ShapeBaseImageData* gun = image("Gun");
   ASSERT_TRUE(gun);
   // fireState is the index of the state with stateFire, here Fire at 1.
   EXPECT_EQ(gun->fireState, 1);
   // trigger[1] holds the trigger-down target: Ready goes to Fire, index 1.
   EXPECT_EQ(gun->states[0].transition.trigger[1], 1);
   // State names resolve to indices: Fire times out into Reload (2), and Reload into Ready (0).
   EXPECT_EQ(gun->states[1].transition.timeout, 2);
   EXPECT_EQ(gun->states[2].transition.timeout, 0);
   // Names match exactly: "reload" is no state and resolves to 0, not 2.
   EXPECT_TRUE(printed("ShapeBaseImageData:: Could not resolve state \"reload\" for image \"Gun\""));
   EXPECT_EQ(gun->states[5].transition.wet[1], 0);
   // Node indices follow gunShape's node list, where muzzlePoint is the fourth node and ejectPoint
   // the fifth.
   EXPECT_EQ(gun->muzzleNode, 3);
   EXPECT_EQ(gun->ejectNode, 4);
   // Sequence indices follow gunShape's sequence order: fire 0, fire_vis 1, spin 2; fire_vis is
   // taken as the flash sequence of "fire" because stateSequenceRandomFlash is set.
   EXPECT_EQ(gun->spinSequence, 2);
   EXPECT_EQ(gun->states[1].sequence, 0);
   EXPECT_EQ(gun->states[1].sequenceVis, 1);
   EXPECT_TRUE(gun->states[1].flashSequence);
   EXPECT_TRUE(gun->hasAnimation);
   EXPECT_TRUE(gun->hasFlash);
   // The image's mount point node is taken off the offset.
   EXPECT_FLOAT_EQ(gun->mountTransform.getPosition().z, -0.5f);

   U8 buffer[4096];
   BitStream out(buffer, sizeof(buffer));
   gun->packData(&out);
   ShapeBaseImageData received;
   BitStream in(buffer, sizeof(buffer));
   received.unpackData(&in);
   // The reader stops at the writer's last bit, so nothing written is left unread and nothing
   // extra is read.
   EXPECT_EQ(in.getCurPos(), out.getCurPos());
   EXPECT_TRUE(received.statesFromNetwork);
   EXPECT_EQ(received.fireState, 1);
   for (S32 i = 0; i < ShapeBaseImageData::MaxStates; i++)
   {
      const ShapeBaseImageData::StateData& a = gun->states[i];
      const ShapeBaseImageData::StateData& b = received.states[i];
      EXPECT_STREQ(a.name ? a.name : "", b.name ? b.name : "") << i;
      // The whole transition table must match byte for byte.
      EXPECT_EQ(0, std::memcmp(&a.transition, &b.transition, sizeof(a.transition))) << i;
      EXPECT_EQ(a.timeoutValue, b.timeoutValue) << i;
      EXPECT_EQ(a.energyDrain, b.energyDrain) << i;
      EXPECT_EQ(a.waitForTimeout, b.waitForTimeout) << i;
      EXPECT_EQ(a.fire, b.fire) << i;
      EXPECT_EQ(a.loaded, b.loaded) << i;
      EXPECT_EQ(a.spin, b.spin) << i;
      EXPECT_EQ(a.recoil, b.recoil) << i;
      EXPECT_EQ(a.sequence, b.sequence) << i;
      EXPECT_EQ(a.sequenceVis, b.sequenceVis) << i;
      EXPECT_EQ(a.flashSequence, b.flashSequence) << i;
      // Image changes and scripts are the server's.
      EXPECT_TRUE(b.allowImageChange) << i;
      EXPECT_EQ(b.script, nullptr) << i;
   }

   // Unnamed states 3 and 4 arrive without names, while state 5 after them keeps its name in the
   // loop above.
   EXPECT_EQ(received.states[3].name, nullptr);
   EXPECT_EQ(received.states[4].name, nullptr);
}

TEST_F(ShapeImageTest, ServerValuesAreCheckedBeforeUse)
{
   Con::evaluate(kGun);
   // Smoky : Gun copies Gun's fields and adds an emitter to state 0.
   Con::evaluate("datablock ParticleData(GunBit) { lifetimeMS = 100; };"
                 "datablock ParticleEmitterData(GunSmoke) { particles = \"GunBit\"; };"
                 "datablock ShapeBaseImageData(Smoky : Gun) { stateEmitter[0] = GunSmoke;"
                 "   stateEmitterTime[0] = 1; };");
   ShapeBaseImageData* smoky = image("Smoky");
   ASSERT_TRUE(smoky && smoky->states[0].emitter);
   // Out-of-range values are planted on the server copy before packing, to see what the receiving
   // side's preload makes of them.
   smoky->states[0].sequence = 9999;
   smoky->states[0].sequenceVis = -7;
   smoky->states[0].flashSequence = true;
   smoky->states[0].emitterNode = -7;
   smoky->states[0].recoil = ShapeBaseImageData::StateData::RecoilState(6);
   smoky->states[0].spin = ShapeBaseImageData::StateData::SpinState(7);
   smoky->states[0].loaded = ShapeBaseImageData::StateData::NumLoadedStates;
   smoky->bitmapText = gStringTable->insert("../../secret.png");

   U8 buffer[4096];
   BitStream out(buffer, sizeof(buffer));
   smoky->packData(&out);
   ShapeBaseImageData received;
   BitStream in(buffer, sizeof(buffer));
   received.unpackData(&in);
   char error[SimDataBlock::PreloadErrorBufferSize] = "";
   // The unpacked block is preloaded with false as its first argument; the checks below hold after
   // that call.
   ASSERT_TRUE(received.preload(false, error)) << error;
   const ShapeBaseImageData::StateData& s = received.states[0];
   // 9999 and -7 name none of the gun's three sequences, so both become -1 and the flash flag
   // drops.
   EXPECT_EQ(s.sequence, -1);
   EXPECT_EQ(s.sequenceVis, -1);
   EXPECT_FALSE(s.flashSequence);
   // An emitter node of -7 falls back to the muzzle node.
   EXPECT_EQ(s.emitterNode, received.muzzleNode);
   // Enum values past their ranges come back as NoRecoil, IgnoreSpin and IgnoreLoaded.
   EXPECT_EQ(s.recoil, ShapeBaseImageData::StateData::NoRecoil);
   EXPECT_EQ(s.spin, ShapeBaseImageData::StateData::IgnoreSpin);
   EXPECT_EQ(s.loaded, ShapeBaseImageData::StateData::IgnoreLoaded);
   EXPECT_EQ(s.emitter, smoky->states[0].emitter);
   // A bitmap path that climbs out with ".." is cleared to the empty string.
   EXPECT_STREQ(received.bitmapText, "");

   // A shape name leaving the tree is not opened.
   ShapeBaseImageData outside;
   outside.shapeName = gStringTable->insert("../gun.dts");
   EXPECT_FALSE(outside.preload(false, error));
   EXPECT_STREQ(error, "Unable to load shape: ../gun.dts");

   const std::string longName(150, 's');
   // 150 characters: the base name is cut to 100 before "_vis" is appended.
   EXPECT_EQ(ShapeBaseImageData::flashSequenceName(longName.c_str()), std::string(100, 's') + "_vis");
}

// ---- the machine on the server -------------------------------------------------------------

TEST_F(ShapeImageTest, TriggerWaitsForTheTimeoutThenFires)
{
   Con::evaluate(kGun);
   ShapeBase* shape = makeShape();
   // Mounting enters state 0, Ready.
   ASSERT_TRUE(shape->mountImage(image("Gun"), 0, true, 0));
   EXPECT_STREQ(shape->getImageState(0), "Ready");
   shape->setImageTriggerState(0, true);
   EXPECT_TRUE(shape->getImageTriggerState(0));
   // 15 ticks are 0.48 s, short of Ready's 0.5 s wait, so there is no shot and no log.
   tick(shape, 15);
   EXPECT_STREQ(shape->getImageState(0), "Ready");
   EXPECT_EQ(log(), "");
   // The 16th tick reaches 0.512 s, past the wait, and the held trigger takes Ready to Fire.
   tick(shape, 1);
   EXPECT_STREQ(shape->getImageState(0), "Fire");
   EXPECT_TRUE(shape->isImageFiring(0));
   EXPECT_EQ(log(), "fire " + std::to_string(shape->getId()) + " 0;");
   EXPECT_EQ(shape->getImageSlot(0).fireCount, 1u);
   // Fire (0.1 s), Reload (0.3 s), then straight back into Fire: the trigger is down.
   tick(shape, 4 + 10);
   // 4 ticks (0.128 s) outlast Fire's 0.1 s and 10 ticks (0.32 s) outlast Reload's 0.3 s, which
   // leaves the second shot counted.
   EXPECT_STREQ(shape->getImageState(0), "Fire");
   EXPECT_EQ(shape->getImageSlot(0).fireCount, 2u);

   // Script methods answer for the slot; slot 7 is none.
   const std::string id = std::to_string(shape->getId());
   // Slot 7 lies outside the four image slots and answers "Error"; the empty slot 1 answers the
   // empty string.
   EXPECT_STREQ(Con::evaluate(("return " + id + ".getImageState(7);").c_str()), "Error");
   EXPECT_STREQ(Con::evaluate(("return " + id + ".getImageState(1);").c_str()), "");
   EXPECT_STREQ(Con::evaluate(("return " + id + ".getMountedImage(0);").c_str()),
                std::to_string(image("Gun")->getId()).c_str());
   EXPECT_STREQ(Con::evaluate(("return " + id + ".getMountSlot(Gun);").c_str()), "0");
   EXPECT_STREQ(Con::evaluate(("return " + id + ".setImageTrigger(0, false);").c_str()), "0");
   // Six arguments: the loaded argument is not read.
   Con::evaluate(("" + id + ".mountImage(Gun, 2, false, \"red\");").c_str());
   EXPECT_TRUE(shape->getImageLoadedState(2));
   EXPECT_STREQ(gNetStringTable->lookupString(shape->getImageSkinTag(2)), "red");
   // The first unmount finds the image and answers 1; the second finds slot 2 empty and answers 0.
   EXPECT_STREQ(Con::evaluate(("return " + id + ".unmountImage(2);").c_str()), "1");
   EXPECT_STREQ(Con::evaluate(("return " + id + ".unmountImage(2);").c_str()), "0");
}

TEST_F(ShapeImageTest, ImageScriptMethodsAnswerForTheirSlots)
{
   Con::evaluate(kGun);
   ShapeBase* shape = makeShape();
   // $shape lets every row address the same shape by its id.
   Con::setIntVariable("shape", S32(shape->getId()));
   ASSERT_STREQ(Con::evaluate("return $shape.mountImage(Gun, 0, true, \"red\");"), "1");
   const U32 red = shape->getImageSkinTag(0);
   // A nonzero tag shows that "red" was entered in the net string table.
   ASSERT_NE(red, 0u);
   ASSERT_STREQ(gNetStringTable->lookupString(red), "red");

   struct Row
   {
      const char* call;
      const char* result;
      const char* message = ""; // the one line printed, "" none
   };
   // Slots outside 0..3 and arguments that are no image answer as bracketed
   // and change nothing; mountImage answers whether it mounted and says why
   // it did not.
   const Row rows[] = {
       {"getImageState(7)", "Error"},
       {"getImageState(1)", ""},
       {"getImageSkinTag(7)", "-1"},
       {"getImageSkinTag(1)", "0"},
       {"getMuzzleVector(7)", "0 1 0"},
       {"getMuzzlePoint(-1)", "0 0 0"},
       {"getMountedImage(4)", "0"},
       {"getPendingImage(4)", "0"},
       {"isImageFiring(4)", "0"},
       {"getImageTrigger(7)", "0"},
       {"setImageTrigger(7, true)", "0"},
       {"getImageAmmo(7)", "0"},
       {"setImageAmmo(7, true)", "0"},
       {"getImageLoaded(7)", "0"},
       {"setImageLoaded(7, true)", "0"},
       {"unmountImage(7)", "0"},
       {"isImageMounted(Carrier)", "0"},
       {"getMountSlot(Carrier)", "-1"},
       {"isImageMounted(Gun)", "1"},
       {"mountImage(Carrier, 1)", "0",
        "<input> (1): mountImage: Carrier is a ShapeBaseData, not a ShapeBaseImageData."},
       {"mountImage(NoSuchGun, 1)", "0",
        "<input> (1): mountImage: there is no ShapeBaseImageData named NoSuchGun."},
       {"mountImage(Gun, 9)", "0", "<input> (1): mountImage: slot 9 is not an image slot (0-3)."},
       {"mountImage(Gun, -1)", "0", "<input> (1): mountImage: slot -1 is not an image slot (0-3)."},
       {"mountImage(Gun, 4, false)", "0", "<input> (1): mountImage: slot 4 is not an image slot (0-3)."},
       // Five arguments: loaded is read. Six: it is not.
       {"mountImage(Gun, 2, false)", "1"},
       {"mountImage(Gun, 3, false, \"blue\")", "1"},
       // Mounted again as it is: still mounted.
       {"mountImage(Gun, 3, false, \"blue\")", "1"},
       {"getImageLoaded(2) SPC $shape.getImageLoaded(3)", "0 1"},
       // A tag mark naming no live tag leaves the skin as it was.
       {"setImageSkin(0, \"\\x01\" @ 999999)", ""},
       {"setImageSkin(7, \"green\")", ""},
   };
   for (const Row& row : rows)
   {
      const std::string script = std::string("return $shape.") + row.call + ";";
      // Cleared for each row, so a row's expected message must be the only line that row printed.
      messages().clear();
      EXPECT_STREQ(Con::evaluate(script.c_str()), row.result) << row.call;
      if (row.message[0])
      {
         EXPECT_EQ(messages().size(), 1u) << row.call;
         EXPECT_TRUE(printed(row.message)) << row.call;
      }
      else if (std::string(row.call).rfind("mountImage", 0) == 0)
      {
         EXPECT_TRUE(messages().empty()) << row.call;
      }
   }
   // The failing rows mounted nothing in slot 1.
   EXPECT_EQ(shape->getMountedImage(1), nullptr);
   // The dead tag mark and the out-of-range slot left slot 0's "red" skin as it was.
   EXPECT_EQ(shape->getImageSkinTag(0), red);
   EXPECT_STREQ(gNetStringTable->lookupString(shape->getImageSkinTag(3)), "blue");

   // A live tag mark names that tag.
   const U32 green = gNetStringTable->addString("green");
   const std::string mark = "$shape.setImageSkin(0, \"\\x01\" @ " + std::to_string(green) + ");";
   Con::evaluate(mark.c_str());
   EXPECT_EQ(shape->getImageSkinTag(0), green);
   // After the test removes the string it added, the slot's tag still looks up as "green".
   gNetStringTable->removeString(green);
   EXPECT_STREQ(gNetStringTable->lookupString(shape->getImageSkinTag(0)), "green");
}

TEST_F(ShapeImageTest, ImmediateTransitionsSkipTheStatesTheyLeave)
{
   Con::evaluate("datablock ShapeBaseImageData(Pistol) { shapeFile = \"shapes/gun.dts\";"
                 "   stateName[0] = \"Activate\"; stateTransitionOnNoAmmo[0] = \"Empty\";"
                 "   stateScript[0] = \"onActivate\"; stateSequence[0] = \"fire\"; stateTimeoutValue[0] = 1;"
                 "   stateRecoil[0] = HeavyRecoil;"
                 "   stateName[1] = \"Empty\"; stateScript[1] = \"onEmpty\"; };"
                 "function Pistol::onActivate(%db, %obj, %slot) { $log = $log @ \"activate;\"; }"
                 "function Pistol::onEmpty(%db, %obj, %slot) { $log = $log @ \"empty;\"; }");
   // CountingShape, so a recoil from the skipped HeavyRecoil state would show in recoils.
   CountingShape* shape = makeShape<CountingShape>();
   shape->mountImage(image("Pistol"), 1, true, 0);
   // The new slot has no ammo, so Activate's no-ammo transition is met at once: only Empty's
   // script runs, and no recoil happens.
   EXPECT_STREQ(shape->getImageState(1), "Empty");
   EXPECT_EQ(log(), "empty;");
   EXPECT_EQ(shape->recoils, 0u);
}

TEST_F(ShapeImageTest, EnergyDrainAndAmmoFollowMinEnergy)
{
   Con::evaluate("datablock ShapeBaseImageData(Beam) { shapeFile = \"shapes/gun.dts\"; usesEnergy = true;"
                 "   minEnergy = 9; stateName[0] = \"On\"; stateEnergyDrain[0] = 10; };");
   ShapeBase* shape = makeShape();
   // 10 energy against a minEnergy of 9 and a drain of 10 per second.
   shape->setEnergyLevel(10);
   shape->mountImage(image("Beam"), 0, true, 0);
   tick(shape, 1);
   // One 0.032 s tick drains 0.32, leaving 9.68, still at least 9, so the image has ammo.
   EXPECT_NEAR(shape->getEnergyLevel(), 9.68f, 1e-4f);
   EXPECT_TRUE(shape->getImageAmmoState(0));
   tick(shape, 3);
   // Three more ticks drain 0.96, down to 8.72, under 9, and the ammo state goes false.
   EXPECT_NEAR(shape->getEnergyLevel(), 8.72f, 1e-4f);
   EXPECT_FALSE(shape->getImageAmmoState(0));
   // Scripts do not set the ammo of an energy image.
   shape->setImageAmmoState(0, true);
   EXPECT_FALSE(shape->getImageAmmoState(0));
}

TEST_F(ShapeImageTest, SpinRampsContinueAndCyclesEndWithAnError)
{
   // Up and Down each ramp the spin over 1 s and leave on the opposite trigger without waiting out
   // their timeout.
   Con::evaluate("datablock ShapeBaseImageData(Minigun) { shapeFile = \"shapes/gun.dts\";"
                 "   stateName[0] = \"Idle\"; stateTransitionOnTriggerDown[0] = \"Up\";"
                 "   stateName[1] = \"Up\"; stateSpinThread[1] = SpinUp; stateTimeoutValue[1] = 1;"
                 "   stateTransitionOnTriggerUp[1] = \"Down\"; stateWaitForTimeout[1] = false;"
                 "   stateName[2] = \"Down\"; stateSpinThread[2] = SpinDown; stateTimeoutValue[2] = 1;"
                 "   stateTransitionOnTriggerDown[2] = \"Up\"; stateWaitForTimeout[2] = false; };"
                 "datablock ShapeBaseImageData(Loop) { shapeFile = \"shapes/gun.dts\";"
                 "   stateName[0] = \"A\"; stateTransitionOnTimeout[0] = \"B\";"
                 "   stateName[1] = \"B\"; stateTransitionOnTimeout[1] = \"A\"; };");
   ShapeBase* shape = makeShape();
   shape->mountImage(image("Minigun"), 0, true, 0);
   shape->setImageTriggerState(0, true);
   ASSERT_STREQ(shape->getImageState(0), "Up");
   // delayTime starts at Up's 1 s timeout.
   EXPECT_FLOAT_EQ(shape->getImageSlot(0).delayTime, 1.0f);
   // 0.4 s into a 1 s spin-up: the spin-down starts 0.4 s from its end.
   for (int i = 0; i < 25; i++)
      shape->updateImageState(0, 0.016f);
   // 25 updates of 0.016 s spend 0.4 s, leaving 0.6.
   EXPECT_NEAR(shape->getImageSlot(0).delayTime, 0.6f, 1e-4f);
   shape->setImageTriggerState(0, false);
   EXPECT_STREQ(shape->getImageState(0), "Down");
   // Down starts with the 0.4 s that Up had spent rather than its full 1 s, so the spin carries on
   // from where it stood.
   EXPECT_NEAR(shape->getImageSlot(0).delayTime, 0.4f, 1e-4f);

   // Zero timeouts both ways: the entering stops after 15 states.
   shape->mountImage(image("Loop"), 1, true, 0);
   EXPECT_TRUE(printed("ShapeBaseImageData \"Loop\": states pass through one another without end; staying in "
                       "state \"A\"."));
   EXPECT_STREQ(shape->getImageState(1), "A");
}

// A cycle of states that pass at once is reported once per data block on
// either side of a local pair, however many ticks run into it.
TEST_F(ShapeImageTest, StateCycleIsReportedOncePerDataBlock)
{
   connect();
   Con::evaluate("datablock ShapeBaseImageData(Loop) { shapeFile = \"shapes/gun.dts\";"
                 "   stateName[0] = \"A\"; stateTransitionOnTimeout[0] = \"B\";"
                 "   stateName[1] = \"B\"; stateTransitionOnTimeout[1] = \"A\"; };");
   // Only the first shape is scoped for ghosting; the second stays on the server.
   ShapeBase* shape = makeShape(true);
   shape->mountImage(image("Loop"), 0, true, 0);
   mServer->activateGhosting();
   exchange();
   ShapeBase* ghost = ghostOf(shape);
   ASSERT_TRUE(ghost);
   ASSERT_TRUE(ghost->getMountedImage(0));
   ShapeBase* second = makeShape();
   second->mountImage(image("Loop"), 0, true, 0);
   for (int i = 0; i < 30; i++)
   {
      // The server shape, the second shape and the client ghost each run into the cycle on every
      // pass.
      tick(shape, 1);
      tick(second, 1);
      tick(ghost, 1);
      exchange(1);
   }
   const std::string text = "ShapeBaseImageData \"Loop\": states pass through one another without end; "
                            "staying in state \"A\".";
   size_t count = 0;
   for (const CapturedMessage& message : messages())
      count += message.text.find("pass through one another") != std::string::npos;
   EXPECT_TRUE(printed(text));
   // One report per data block: when the pointers match, the ghost and the server shape share one
   // block object; otherwise the client holds its own copy and reports once more.
   const size_t blocks = ghost->getMountedImage(0) == shape->getMountedImage(0) ? 1 : 2;
   EXPECT_EQ(count, blocks);
}

TEST_F(ShapeImageTest, ImageChangesWaitForAStateThatAllowsThem)
{
   Con::evaluate(kGun);
   Con::evaluate("datablock ShapeBaseImageData(Pack) { shapeFile = \"shapes/gun.dts\"; mass = 3;"
                 "   stateName[0] = \"Idle\"; };");
   ShapeBase* shape = makeShape();
   // Carrier's mass is 10; each mounted image adds its own mass.
   EXPECT_FLOAT_EQ(shape->getMass(), 10.0f);
   shape->mountImage(image("Gun"), 0, true, 0);
   shape->mountImage(image("Pack"), 1, true, 0);
   // 10 + Gun's 2 + Pack's 3 = 15.
   EXPECT_FLOAT_EQ(shape->getMass(), 15.0f);

   shape->setImageTriggerState(0, true);
   // 16 ticks take the held trigger into Fire, whose stateAllowImageChange is false.
   tick(shape, 16);
   ASSERT_STREQ(shape->getImageState(0), "Fire");
   shape->mountImage(image("Pack"), 0, true, 0);
   EXPECT_EQ(shape->getMountedImage(0), image("Gun"));
   // While Fire forbids it, the change is held as pending.
   EXPECT_EQ(shape->getPendingImage(0), image("Pack"));
   // The same image and skin again cancels the change.
   shape->mountImage(image("Gun"), 0, true, 0);
   EXPECT_EQ(shape->getPendingImage(0), nullptr);
   // With nothing pending, moving on into Reload keeps the Gun.
   tick(shape, 4);
   EXPECT_EQ(shape->getMountedImage(0), image("Gun"));

   // Reload's 10 ticks bring it back to Ready and, with the trigger still down, into Fire again.
   tick(shape, 10);
   ASSERT_STREQ(shape->getImageState(0), "Fire");
   shape->mountImage(image("Pack"), 0, true, 0);
   tick(shape, 4); // into Reload, which allows it
   EXPECT_EQ(shape->getMountedImage(0), image("Pack"));
   EXPECT_STREQ(shape->getImageState(0), "Idle");
   // Both slots now hold Pack: 10 + 3 + 3 = 16.
   EXPECT_FLOAT_EQ(shape->getMass(), 16.0f);
}

TEST_F(ShapeImageTest, WeaponFireLightFadesOverItsTime)
{
   Con::evaluate(kGun);
   // Torch copies Gun and adds a light that fades over 1000 ms; its blue of 2 lies above 1.
   Con::evaluate("datablock ShapeBaseImageData(Torch : Gun) { lightType = WeaponFireLight; lightTime = 1000;"
                 "   lightRadius = 4; lightColor = \"1 0.5 2 1\"; };");
   ShapeBase* shape = makeShape();
   SimSet* lights = Sim::getLightSet();
   shape->mountImage(image("Torch"), 0, true, 0);
   EXPECT_TRUE(lights->isMember(shape));
   // The slot is only reachable as const, so the light's start is set to now through a const_cast.
   const_cast<ShapeBase::MountedImage&>(shape->getImageSlot(0)).lightStart = Sim::getCurrentTime();

   LightManager manager;
   // Halfway through the 1000 ms: red 1 × 0.5 = 0.5 and green 0.5 × 0.5 = 0.25.
   Sim::advanceTime(500);
   shape->registerImageLights(&manager, false);
   const LightInfo& light = shape->getImageSlot(0).light;
   EXPECT_FLOAT_EQ(light.mColour.red, 0.5f);
   EXPECT_FLOAT_EQ(light.mColour.green, 0.25f);
   EXPECT_FLOAT_EQ(light.mColour.blue, 1.0f); // clamped
   EXPECT_FLOAT_EQ(light.mRadius, 4.0f);
   EXPECT_FLOAT_EQ(light.mPosition.x, 1.0f); // "mount0"
   // z is -0.5 because the image's mount point at z 0.5 is taken off.
   EXPECT_FLOAT_EQ(light.mPosition.z, -0.5f);

   LightInfo* const seen = const_cast<LightInfo*>(&light);
   // A marker value: if registration wrote the light again, red would no longer be 7.
   seen->mColour.red = 7;
   // 500 + 501 = 1001 ms, past the 1000 ms lightTime.
   Sim::advanceTime(501);
   shape->registerImageLights(&manager, false);
   EXPECT_FLOAT_EQ(seen->mColour.red, 7.0f); // none after the light's time

   shape->unmountImage(0);
   // Unmounting the only lit image takes the shape out of the light set.
   EXPECT_FALSE(lights->isMember(shape));
}

TEST_F(ShapeImageTest, ImageLightsFollowTheirTypeAndTime)
{
   Con::evaluate(kGun);
   Con::evaluate("datablock ShapeBaseImageData(Lamp : Gun) { lightType = ConstantLight; lightRadius = 3; };");
   ShapeBaseImageData* lamp = image("Lamp");
   ShapeBase* shape = makeShape();
   shape->mountImage(lamp, 0, true, 0);
   ShapeBase::MountedImage& slot = const_cast<ShapeBase::MountedImage&>(shape->getImageSlot(0));
   // Moves the clock on 5 s so that subtracting up to 4000 ms of elapsed time below stays above
   // zero.
   Sim::advanceTime(5000);

   struct Case
   {
      ShapeBaseImageData::LightType type;
      S32 lightTime;
      U32 elapsed;   // ms since the light's start
      F32 intensity; // < 0: no light
   };
   // A fading light scales by 1 − elapsed/lightTime: 500 of 1000 ms gives 0.5 and 1000 gives 0,
   // and one millisecond later there is no light.
   const Case cases[] = {
       {ShapeBaseImageData::ConstantLight, 1000, 4000, 1.0f},
       {ShapeBaseImageData::WeaponFireLight, 1000, 0, 1.0f},
       {ShapeBaseImageData::WeaponFireLight, 1000, 500, 0.5f},
       {ShapeBaseImageData::WeaponFireLight, 1000, 1000, 0.0f},
       {ShapeBaseImageData::WeaponFireLight, 1000, 1001, -1},
       {ShapeBaseImageData::PulsingLight, 1000, 0, 0.575f},
       {ShapeBaseImageData::PulsingLight, 1000, 500, 1.0f},
       {ShapeBaseImageData::PulsingLight, 1000, 1500, 0.15f},
       // No time to pulse or fade over: steady, or no light at all.
       {ShapeBaseImageData::PulsingLight, 0, 500, 1.0f},
       {ShapeBaseImageData::PulsingLight, -20, 500, 1.0f},
       {ShapeBaseImageData::WeaponFireLight, 0, 0, -1},
       {ShapeBaseImageData::WeaponFireLight, -20, 0, -1},
   };
   for (const Case& c : cases)
   {
      lamp->lightType = c.type;
      lamp->lightTime = c.lightTime;
      slot.lightStart = Sim::getCurrentTime() - c.elapsed;
      // Seeded with 7 on each pass so that any write to the colour shows.
      slot.light.mColour.set(7, 7, 7);
      // A fresh manager for each row, so the count is that row's alone.
      LightManager manager;
      shape->registerLights(&manager, false);
      const std::string label =
          std::to_string(c.type) + " " + std::to_string(c.lightTime) + " at " + std::to_string(c.elapsed);
      if (c.intensity < 0)
      {
         EXPECT_EQ(manager.getNumLights(), 0u) << label;
         continue;
      }
      ASSERT_EQ(manager.getNumLights(), 1u) << label;
      EXPECT_EQ(manager.getLight(0), &slot.light) << label;
      EXPECT_EQ(slot.light.mType, LightInfo::Point) << label;
      EXPECT_FLOAT_EQ(slot.light.mRadius, 3.0f) << label;
      EXPECT_NEAR(slot.light.mColour.red, c.intensity, 1e-5f) << label;
      EXPECT_NEAR(slot.light.mColour.blue, c.intensity, 1e-5f) << label;
   }

   // The static lighting pass gets no image lights.
   lamp->lightType = ShapeBaseImageData::ConstantLight;
   LightManager lighting;
   shape->registerLights(&lighting, true);
   EXPECT_EQ(lighting.getNumLights(), 0u);
}

// ---- muzzle vector ------------------------------------------------------------------------

TEST_F(ShapeImageTest, MuzzleAimsAtTheEyeLineInFirstPerson)
{
   connect();
   Con::evaluate(kGun);
   // Straight is Gun with correctMuzzleVector off; slot 1 keeps Gun's correction.
   Con::evaluate("datablock ShapeBaseImageData(Straight : Gun) { correctMuzzleVector = false; };");
   ShapeBase* shape = makeShape();
   shape->mountImage(image("Straight"), 0, true, 0);
   shape->mountImage(image("Gun"), 1, true, 0);

   BlockingWall* wall = new BlockingWall;
   wall->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("Carrier")));
   MatrixF at(true);
   at.setPosition(Point3F(0, 2.1f, 0));
   wall->setWorldTransform(at);
   ASSERT_TRUE(wall->registerObject());
   Sim::getRootGroup()->addObject(wall);

   MatrixF muzzle;
   shape->getMuzzleTransform(0, &muzzle);
   // mount0 (1, 0, 0), the image's mount point taken off, its muzzle at y 1.
   EXPECT_NEAR(muzzle.getPosition().x, 1.0f, 1e-5f);
   EXPECT_NEAR(muzzle.getPosition().y, 1.0f, 1e-5f);
   EXPECT_NEAR(muzzle.getPosition().z, -0.5f, 1e-5f);
   VectorF vec;
   shape->getMuzzleVector(0, &vec);
   EXPECT_NEAR(vec.y, 1.0f, 1e-5f);

   // Without a controlling client the aim stays.
   shape->getMuzzleVector(1, &vec);
   EXPECT_NEAR(vec.y, 1.0f, 1e-5f);

   mServer->setControlObject(shape);
   // The server connection now controls the shape, so slot 1's corrected vector no longer points
   // straight along y.
   ASSERT_EQ(shape->getControllingClient(), static_cast<GameConnection*>(mServer));
   shape->getMuzzleVector(1, &vec);
   // From the muzzle (1, 1, -0.5) toward (0, 6, 0): direction (-1, 5, 0.5) before it is
   // normalized.
   Point3F expected = Point3F(0, 6, 0) - muzzle.getPosition();
   expected.normalize();
   EXPECT_NEAR(vec.x, expected.x, 1e-4f);
   EXPECT_NEAR(vec.y, expected.y, 1e-4f);
   EXPECT_NEAR(vec.z, expected.z, 1e-4f);
}

// ---- ghost layout ------------------------------------------------------------------------------

TEST_F(ShapeImageTest, GhostUpdateLayout)
{
   connect();
   ShapeBase* shape = makeShape();
   U8 buffer[1024];
   {
      BitStream out(buffer, sizeof(buffer));
      // An initial update with the cloak mask, read back one bit at a time.
      shape->packUpdate(mServer, GameBase::InitialUpdateMask | ShapeBase::CloakMask, &out);
      BitStream in(buffer, sizeof(buffer));
      std::vector<int> bits;
      const int count = out.getCurPos();
      for (int i = 0; i < count; i++)
         bits.push_back(in.readFlag() ? 1 : 0);
      // Scale, data block and control flags of the game object first.
      const std::vector<int> expected = {0, 0, 0, 1, 0, 0, 0,
                                         0, 1, 1, 0, 0, 0, 1, // cloak: off, no client, no fade, fully in
                                         0, 0, 0, 0,          // name, shield, invincibility, skin
                                         0};                  // mount
      EXPECT_EQ(bits, expected);
   }

   // Damage in six bits, truncated.
   shape->setDamageLevel(0.5f);
   ShapeBase copy;
   // The receiving copy is given the same data block before it unpacks.
   copy.setDataBlock(shape->getDataBlock());
   copy.onNewDataBlock(shape->getDataBlock());
   {
      BitStream out(buffer, sizeof(buffer));
      shape->packUpdate(mServer, ShapeBase::DamageMask, &out);
      BitStream in(buffer, sizeof(buffer));
      copy.unpackUpdate(mClient, &in);
      // 0.5 × 63 = 31.5 truncates to 31, which reads back as 31/63.
      EXPECT_FLOAT_EQ(copy.getDamageLevel(), 31.0f / 63.0f);
   }

   // A mount without a ghost here is sent later.
   ShapeBase* mount = makeShape();
   mount->mountObject(shape, 0);
   BitStream out(buffer, sizeof(buffer));
   // packUpdate hands back the mask bits it could not send; MountedMask stays set because the
   // mount has no ghost yet.
   EXPECT_EQ(shape->packUpdate(mServer, ShapeBase::MountedMask, &out) & ShapeBase::MountedMask,
             U32(ShapeBase::MountedMask));
}

TEST_F(ShapeImageTest, CraftedUpdatesSetThePacketError)
{
   connect();
   Con::evaluate(kGun);
   // A ghosted object that is not a shape, for the mount-on-no-shape case.
   Con::evaluate("new MissionArea(MissionArea) {};");
   ShapeBase* shape = makeShape(true);
   mServer->activateGhosting();
   exchange();
   ShapeBase* ghost = ghostOf(shape);
   ASSERT_TRUE(ghost);
   // Indices on the server connection, which the client resolves because the ghosts have already
   // arrived.
   const S32 areaIndex = mServer->getGhostIndex(dynamic_cast<NetObject*>(Sim::findObject("MissionArea")));
   const S32 selfIndex = mServer->getGhostIndex(shape);
   ASSERT_GE(areaIndex, 0);

   struct Case
   {
      const char* label;
      std::function<void(BitStream&)> write;
      const char* error;
   };
   const S32 carrierId = S32(Sim::findObject("Carrier")->getId());
   const Case cases[] = {
       {"image of another class",
        [&](BitStream& s)
        {
           s.writeFlag(true);  // shape part
           s.writeFlag(false); // damage
           s.writeFlag(false); // threads
           s.writeFlag(false); // sounds
           s.writeFlag(true);  // images
           s.writeFlag(true);  // slot 0
           s.writeFlag(true);
           s.writeInt(carrierId - 3, 10);
        },
        "Invalid packet (mounted images)."},
       {"mount on no shape",
        [&](BitStream& s)
        {
           s.writeFlag(true);
           for (int i = 0; i < 5; i++)
              s.writeFlag(false);
           // Then the mount flags and the MissionArea's ghost index, which names no shape.
           s.writeFlag(true);
           s.writeFlag(true);
           s.writeInt(areaIndex, NetConnection::GhostIdBitSize);
           s.writeInt(0, 5);
        },
        "Invalid packet from server."},
       {"mount on itself",
        [&](BitStream& s)
        {
           s.writeFlag(true);
           for (int i = 0; i < 5; i++)
              s.writeFlag(false);
           s.writeFlag(true);
           s.writeFlag(true);
           s.writeInt(selfIndex, NetConnection::GhostIdBitSize);
           s.writeInt(0, 5);
        },
        "Invalid packet (mount cycle)."},
       {"thread sequence past the shape's",
        [&](BitStream& s)
        {
           s.writeFlag(true);
           s.writeFlag(false);
           s.writeFlag(true); // threads
           s.writeFlag(true); // thread 0
           // Sequence 40 in six bits lies past the carrier's five sequences.
           s.writeInt(40, 6);
           s.writeInt(0, 2);
           s.writeFlag(true);
           s.writeFlag(false);
        },
        "Invalid packet (script thread)."},
       {"damage state 3",
        [&](BitStream& s)
        {
           s.writeFlag(true);
           s.writeFlag(true);
           s.writeUnitFloat(0.5f, 6);
           // Damage state 3 in two bits, past the states the reader accepts.
           s.writeInt(3, 2);
           s.writeNormalVector(Point3F(0, 0, 1), 8);
        },
        "Invalid packet (damage state)."},
   };
   for (const Case& c : cases)
   {
      // Zeroed so that any bits read past the written ones are zero.
      U8 buffer[256] = {};
      BitStream out(buffer, sizeof(buffer));
      out.writeFlag(false); // scale
      out.writeFlag(false); // data block
      out.writeFlag(false); // control
      c.write(out);
      BitStream in(buffer, sizeof(buffer));
      // Cleared for each case so that each error belongs to its own update.
      NetConnection::clearLastError();
      ghost->unpackUpdate(mClient, &in);
      EXPECT_STREQ(NetConnection::getLastError(), c.error) << c.label;
   }
   NetConnection::clearLastError();
   // None of the bad updates left a mount or a script thread sequence behind.
   EXPECT_EQ(ghost->getObjectMount(), nullptr);
   EXPECT_EQ(ghost->getScriptThread(0).sequence, -1);
}

// ---- the local pair ----------------------------------------------------------------------------

TEST_F(ShapeImageTest, ClientsFollowTheServersImagesAndShots)
{
   connect();
   Con::evaluate(kGun);
   CountingShape* shape = makeShape<CountingShape>(true);
   shape->mountImage(image("Gun"), 0, true, 0);
   mServer->activateGhosting();
   exchange();
   CountingShape* ghost = ghostOf(shape);
   ASSERT_TRUE(ghost);
   EXPECT_EQ(ghost->getMountedImage(0), image("Gun"));
   EXPECT_STREQ(ghost->getImageState(0), "Ready");
   // Carrier's 10 plus Gun's 2.
   EXPECT_FLOAT_EQ(ghost->getMass(), 12.0f);

   // The client's trigger is down, yet it waits in Ready for the server's shots.
   shape->setImageTriggerState(0, true);
   exchange(1);
   for (int i = 0; i < 20; i++)
      ghost->processTick(nullptr);
   EXPECT_STREQ(ghost->getImageState(0), "Ready");
   EXPECT_EQ(ghost->recoils, 0u);

   // 16 ticks to the first shot, then 4 in Fire and 10 in Reload to the second.
   tick(shape, 16 + 14); // two shots
   EXPECT_EQ(shape->getImageSlot(0).fireCount, 2u);
   EXPECT_EQ(shape->recoils, 2u);
   exchange(1);
   EXPECT_EQ(ghost->getImageSlot(0).fireCount, 2u);
   EXPECT_STREQ(ghost->getImageState(0), "Fire");
   // The ghost learns of both shots in one packet, takes the count of 2 and recoils once.
   EXPECT_EQ(ghost->recoils, 1u);
   exchange(2); // no change in the count, no shot
   EXPECT_EQ(ghost->recoils, 1u);
   EXPECT_STREQ(NetConnection::getLastError(), "");
}

TEST_F(ShapeImageTest, DestructionSkinsAndControlDataReachTheClient)
{
   connect();
   // Destroyed before it is ever ghosted, so the client copy arrives destroyed without blowing up.
   CountingShape* early = makeShape<CountingShape>(true);
   early->setDamageState(ShapeBase::Destroyed);
   CountingShape* late = makeShape<CountingShape>(true);
   late->setSkinName("blue");
   mServer->activateGhosting();
   exchange();
   CountingShape* earlyGhost = ghostOf(early);
   CountingShape* lateGhost = ghostOf(late);
   ASSERT_TRUE(earlyGhost && lateGhost);
   EXPECT_EQ(earlyGhost->getDamageState(), ShapeBase::Destroyed);
   EXPECT_EQ(earlyGhost->blowUps, 0u);
   EXPECT_STREQ(lateGhost->getSkinNameText(), "blue");

   // Destroyed after ghosting, so the update makes the client copy blow up once.
   late->setDamageState(ShapeBase::Destroyed);
   exchange();
   EXPECT_EQ(lateGhost->blowUps, 1u);

   // A skin of the client's own holds until the override goes.
   lateGhost->setSkinName("green");
   late->setSkinName("red");
   exchange();
   EXPECT_STREQ(lateGhost->getSkinNameText(), "green");
   lateGhost->turnOffSkinOverride();
   late->setSkinName("black");
   exchange();
   EXPECT_STREQ(lateGhost->getSkinNameText(), "black");

   // The controlled shape's energy comes with every packet.
   CountingShape* player = makeShape<CountingShape>(true);
   // The server connection controls player, so its energy and recharge rate travel with each
   // packet.
   mServer->setControlObject(player);
   player->setEnergyLevel(42);
   player->setRechargeRate(0.25f);
   exchange();
   CountingShape* copy = ghostOf(player);
   ASSERT_TRUE(copy);
   EXPECT_FLOAT_EQ(copy->getEnergyLevel(), 42.0f);
   EXPECT_FLOAT_EQ(copy->getRechargeRate(), 0.25f);
   // The checksums agree once the client has the data, then differ as soon as the server's energy
   // changes.
   EXPECT_EQ(copy->getPacketDataChecksum(mClient), player->getPacketDataChecksum(mServer));
   player->setEnergyLevel(41);
   EXPECT_NE(copy->getPacketDataChecksum(mClient), player->getPacketDataChecksum(mServer));
   exchange(1);
   EXPECT_FLOAT_EQ(copy->getEnergyLevel(), 41.0f);
   EXPECT_STREQ(NetConnection::getLastError(), "");
}

TEST_F(ShapeImageTest, MountsWaitForTheMountsGhost)
{
   connect();
   ShapeBase* rider = makeShape(true);
   // The mount is not scoped, so at first the rider's ghost has nothing to mount on.
   ShapeBase* mount = makeShape();
   mount->mountObject(rider, 1);
   mServer->activateGhosting();
   exchange();
   ShapeBase* riderGhost = ghostOf(rider);
   ASSERT_TRUE(riderGhost);
   EXPECT_EQ(riderGhost->getObjectMount(), nullptr);

   // Once it is scoped, the mount's ghost arrives and the rider's mount follows, on node 1.
   mount->setScopeAlways();
   exchange();
   ShapeBase* mountGhost = ghostOf(mount);
   ASSERT_TRUE(mountGhost);
   EXPECT_EQ(riderGhost->getObjectMount(), mountGhost);
   EXPECT_EQ(riderGhost->getMountNode(), 1u);

   rider->unmount();
   exchange();
   EXPECT_EQ(riderGhost->getObjectMount(), nullptr);
}

TEST_F(ShapeImageTest, ClientEmittersAreSharedBetweenEntries)
{
   connect();
   // Four emitters for Smoker's states Puff, A, B and C, lasting 1, 1, 2 and 3 s.
   Con::evaluate("datablock ParticleData(SmokeBit) { lifetimeMS = 100; };"
                 "datablock ParticleEmitterData(Smoke) { particles = \"SmokeBit\"; };"
                 "datablock ParticleEmitterData(SmokeA) { particles = \"SmokeBit\"; };"
                 "datablock ParticleEmitterData(SmokeB) { particles = \"SmokeBit\"; };"
                 "datablock ParticleEmitterData(SmokeC) { particles = \"SmokeBit\"; };"
                 "datablock ShapeBaseImageData(Smoker) { shapeFile = \"shapes/gun.dts\";"
                 "   stateName[0] = \"Idle\";"
                 "   stateName[1] = \"Puff\"; stateEmitter[1] = Smoke; stateEmitterTime[1] = 1;"
                 "   stateName[2] = \"A\"; stateEmitter[2] = SmokeA; stateEmitterTime[2] = 1;"
                 "   stateName[3] = \"B\"; stateEmitter[3] = SmokeB; stateEmitterTime[3] = 2;"
                 "   stateName[4] = \"C\"; stateEmitter[4] = SmokeC; stateEmitterTime[4] = 3; };");
   ShapeBase* shape = makeShape(true);
   shape->mountImage(image("Smoker"), 0, true, 0);
   mServer->activateGhosting();
   exchange();
   ShapeBase* ghost = ghostOf(shape);
   ASSERT_TRUE(ghost);
   // Counts the ghost's image emitter entries that hold a live emitter.
   auto live = [&]()
   {
      U32 count = 0;
      for (const auto& entry : ghost->getImageSlot(0).emitters)
         if (entry.emitter) count++;
      return count;
   };

   // Entering Puff on the client starts its emitter.
   ghost->setImageState(0, 1, true);
   ASSERT_EQ(live(), 1u);
   ghost->advanceTime(0.5f);
   const ShapeBase::MountedImage::ImageEmitter* entry = nullptr;
   for (const auto& e : ghost->getImageSlot(0).emitters)
      if (e.emitter) entry = &e;
   ASSERT_TRUE(entry);
   // Time counts down: Puff's 1 s less 0.5 s leaves 0.5.
   EXPECT_NEAR(entry->time, 0.5f, 1e-5f);
   EXPECT_TRUE(entry->emitter->hasLastPosition()); // fed at the muzzle
   // With no emitter node set, the muzzle node is used.
   EXPECT_EQ(entry->node, image("Smoker")->muzzleNode);

   // Leaving and entering Puff again reuses the same entry, with its time set back to the full 1
   // s.
   ghost->setImageState(0, 0, true);
   ghost->setImageState(0, 1, true);
   EXPECT_EQ(live(), 1u);
   EXPECT_NEAR(entry->time, 1.0f, 1e-5f);

   // Its time spent, the emitter is let go.
   ghost->advanceTime(1.0f);
   ghost->advanceTime(0.1f);
   EXPECT_EQ(live(), 0u);

   // With all three busy the one with the least time left makes way, and
   // goes once empty.
   for (U32 state : {2u, 3u, 4u})
      ghost->setImageState(0, state, true);
   ASSERT_EQ(live(), 3u);
   // A, B and C last 1, 2 and 3 s, so SmokeA has the least time left.
   SimObjectPtr<ParticleEmitter> pushedOut;
   for (const auto& e : ghost->getImageSlot(0).emitters)
      if (e.emitter && e.emitter->getEmitterData() == Sim::findObject("SmokeA")) pushedOut = e.emitter;
   ASSERT_TRUE(pushedOut);
   // Entering Puff again takes SmokeA's entry; the count stays at three.
   ghost->setImageState(0, 1, true);
   EXPECT_EQ(live(), 3u);
   for (const auto& e : ghost->getImageSlot(0).emitters)
      EXPECT_NE(e.emitter, pushedOut);
   // One more millisecond, and the pushed-out emitter, now empty, is gone.
   Sim::advanceTime(1);
   EXPECT_FALSE(pushedOut);
}
