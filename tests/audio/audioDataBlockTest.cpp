/*
 * Checks the audio data blocks defined from script: how AudioDescription brings its fields into
 * range, how a profile's pointer fields accept only their own class and only networked data
 * blocks, and how packData and unpackData carry each block's fields across a bit stream. Blocks
 * are made with Con::evaluate and fetched by name. roundTrip unpacks a sent block into a fresh
 * local object, so only what travels reaches it. The last test sends file names that would leave
 * the file tree and expects them dropped on arrival.
 */
#include "audioTestUtil.h"

#include "audio/audioDataBlock.h"
#include "core/bitStream.h"

namespace
{
   class AudioDataBlockTest : public AudioTest_Fixture
   {
   protected:
      // Looks the name up among the Sim objects; null when no object has it or it is not a T.
      template <class T> T* block(const char* name)
      {
         return dynamic_cast<T*>(Sim::findObject(name));
      }

      // Packs from into a bit stream and unpacks it into to.
      static void roundTrip(SimDataBlock* from, SimDataBlock* to)
      {
         // The zeroed 1500 bytes must hold any block's packed data; the closing check proves
         // unpackData read exactly the bits packData wrote, so a mismatch in field order or width
         // shows even when the values look right.
         U8 buffer[1500] = {};
         BitStream out(buffer, sizeof(buffer));
         from->packData(&out);
         BitStream in(buffer, sizeof(buffer));
         to->unpackData(&in);
         EXPECT_EQ(in.getPosition(), out.getPosition());
      }
   };

   TEST_F(AudioDataBlockTest, DescriptionFieldsAreBroughtIntoRange)
   {
      Con::evaluate("datablock AudioDescription(Clamped) { volume = 1.5; loopCount = -7; type = 40; };"
                    "datablock AudioDescription(Far) { is3D = true; referenceDistance = 10; maxDistance = 5;"
                    "  coneInsideAngle = 400; coneOutsideAngle = 100; coneVector = \"0 0 3\"; };"
                    "datablock AudioDescription(Gaps1) { minLoopGap = 5; maxLoopGap = 2; };"
                    "datablock AudioDescription(Gaps2) { minLoopGap = -3; maxLoopGap = -8; };"
                    "datablock AudioDescription(Negative) { type = -2; };");
      AudioDescription* c = block<AudioDescription>("Clamped");
      ASSERT_NE(c, nullptr);
      // Volume 1.5 is capped at 1, loopCount -7 becomes -1, and a type of 40, or of -2 below,
      // falls back to 0.
      EXPECT_EQ(c->mDescription.mVolume, 1.0f);
      EXPECT_EQ(c->mDescription.mLoopCount, -1);
      EXPECT_EQ(c->mDescription.mType, 0);
      AudioDescription* f = block<AudioDescription>("Far");
      ASSERT_NE(f, nullptr);
      // maxDistance 5 is below referenceDistance 10, so it is raised to 10.01; both cone angles
      // are held to 360, the outside one also raised to at least the inside one, and coneVector 0
      // 0 3 is scaled to unit length.
      EXPECT_FLOAT_EQ(f->mDescription.mMaxDistance, 10.01f);
      EXPECT_EQ(f->mDescription.mConeInsideAngle, 360);
      EXPECT_EQ(f->mDescription.mConeOutsideAngle, 360);
      EXPECT_FLOAT_EQ(f->mDescription.mConeVector.z, 1.0f);
      // Gaps1's max 2 rises to its min 5; Gaps2 shows the order, as max -8 first rises to min -3
      // and only then is min raised to 0, leaving max at -3.
      EXPECT_EQ(block<AudioDescription>("Gaps1")->mDescription.mMaxLoopGap, 5);
      EXPECT_EQ(block<AudioDescription>("Gaps2")->mDescription.mMaxLoopGap, -3);
      EXPECT_EQ(block<AudioDescription>("Gaps2")->mDescription.mMinLoopGap, 0);
      EXPECT_EQ(block<AudioDescription>("Negative")->mDescription.mType, 0);
   }

   TEST_F(AudioDataBlockTest, PointerFieldsKeepOnlyTheirClass)
   {
      Con::evaluate("datablock AudioDescription(Desc) { volume = 1; };"
                    "datablock AudioProfile(Prof) { description = Desc; filename = \"sounds/a.wav\"; };"
                    "datablock AudioProfile(Wrong) { description = Prof; };");
      AudioProfile* p = block<AudioProfile>("Prof");
      ASSERT_NE(p, nullptr);
      // The description field takes a block by name, and reading it back from script gives that
      // name.
      EXPECT_EQ(p->mDescriptionObject, block<AudioDescription>("Desc"));
      EXPECT_STREQ(Con::evaluate("return Prof.description;"), "Desc");
      // Wrong is still created, but its description naming a profile is refused with the console
      // line below and left null.
      ASSERT_NE(block<AudioProfile>("Wrong"), nullptr);
      EXPECT_EQ(block<AudioProfile>("Wrong")->mDescriptionObject, nullptr);
      EXPECT_TRUE(printed("<input> (1): Object 'Prof' is not a member of the 'AudioDescription' data block class: it "
                          "is an AudioProfile."));

      // A networked profile may not point at a description outside the data block range.
      Con::evaluate("new AudioDescription(Local) { volume = 1; };"
                    "datablock AudioProfile(Bad) { description = Local; };");
      // Local is made with new rather than as a data block, so no block named Bad can be found
      // afterwards.
      EXPECT_EQ(block<AudioProfile>("Bad"), nullptr);
      EXPECT_TRUE(printed("AudioProfile: data dataBlock not networkable (use datablock to create)."));
   }

   TEST_F(AudioDataBlockTest, PackAndUnpackRoundTrips)
   {
      Con::evaluate("datablock AudioDescription(Desc) { volume = 0.5; isLooping = true; loopCount = 3;"
                    "  minLoopGap = 10; maxLoopGap = 20; is3D = true; referenceDistance = 2; maxDistance = 50;"
                    "  coneInsideAngle = 90; coneOutsideAngle = 180; coneOutsideVolume = 0.25; type = 13; };"
                    "datablock AudioSampleEnvironment(SEnv) { direct = -500; room = 200; obstruction = 0.5; flags = 5; };"
                    "datablock AudioEnvironment(Room) { useRoom = true; room = CAVE; reverb = 77; };"
                    "datablock AudioEnvironment(Custom) { useRoom = false; reflections = 1000; decayTime = 10;"
                    "  environmentSize = 100; airAbsorption = -50; flags = 63; };"
                    "datablock AudioProfile(Prof) { description = Desc; environment = SEnv; filename = \"sounds/a.wav\"; };");

      // Each block is unpacked into a default-made object, so a field that does not travel keeps
      // its default.
      AudioDescription d;
      roundTrip(block<AudioDescription>("Desc"), &d);
      const Audio::Description& r = d.mDescription;
      // Volume and cone outside volume are quantized, so they come back within 1/63 of what was
      // set; type 13 arrives as 13 & 7, which is 5.
      EXPECT_NEAR(r.mVolume, 0.5f, 1.0f / 63.0f);
      EXPECT_TRUE(r.mIsLooping);
      EXPECT_EQ(r.mLoopCount, 3);
      EXPECT_EQ(r.mMinLoopGap, 10);
      EXPECT_EQ(r.mMaxLoopGap, 20);
      EXPECT_TRUE(r.mIs3D);
      EXPECT_EQ(r.mReferenceDistance, 2.0f);
      EXPECT_EQ(r.mMaxDistance, 50.0f);
      EXPECT_EQ(r.mConeInsideAngle, 90);
      EXPECT_EQ(r.mConeOutsideAngle, 180);
      EXPECT_NEAR(r.mConeOutsideVolume, 0.25f, 1.0f / 63.0f);
      EXPECT_EQ(r.mType, 13 & 7); // the channel travels in 3 bits

      AudioSampleEnvironment s;
      roundTrip(block<AudioSampleEnvironment>("SEnv"), &s);
      EXPECT_EQ(s.mDirect, -500);
      EXPECT_EQ(s.mRoom, 200);
      EXPECT_NEAR(s.mObstruction, 0.5f, 0.002f);
      EXPECT_EQ(s.mFlags, 5);

      AudioEnvironment room;
      // mReverb is set to 12 before unpacking so the test can see the unpack leave it alone; the
      // preset arrives as 8.
      room.mReverb = 12;
      roundTrip(block<AudioEnvironment>("Room"), &room);
      EXPECT_TRUE(room.mUseRoom);
      EXPECT_EQ(room.mRoom, 8);
      EXPECT_EQ(room.mReverb, 12); // only the flag and the preset travel

      AudioEnvironment custom;
      roundTrip(block<AudioEnvironment>("Custom"), &custom);
      EXPECT_FALSE(custom.mUseRoom);
      EXPECT_EQ(custom.mReflections, 1000);
      // The custom environment's floats travel with limited precision, hence the tolerances.
      EXPECT_NEAR(custom.mDecayTime, 10.0f, 0.1f);
      EXPECT_NEAR(custom.mEnvironmentSize, 100.0f, 0.01f);
      EXPECT_NEAR(custom.mAirAbsorption, -50.0f, 0.1f);
      EXPECT_EQ(custom.mFlags, 63);

      AudioProfile p;
      roundTrip(block<AudioProfile>("Prof"), &p);
      EXPECT_EQ(p.mDescriptionObject, block<AudioDescription>("Desc"));
      EXPECT_EQ(p.mSampleEnvironment, block<AudioSampleEnvironment>("SEnv"));
      EXPECT_STREQ(p.mFilename, "sounds/a.wav");
      // preload was never set in script, yet the unpacked profile reports true.
      EXPECT_TRUE(p.mPreload);
   }

   TEST_F(AudioDataBlockTest, ServerFileNamesStayInsideTheTree)
   {
      // An absolute path and two relative ones that climb above the root.
      const char* names[] = {"/etc/passwd", "../../secret.wav", "a/../../b.wav"};
      for (const char* name : names)
      {
         AudioProfile from;
         from.mFilename = gStringTable->insert(name);
         AudioProfile to;
         roundTrip(&from, &to);
         // The sender packs the raw name; the receiving profile refuses it and keeps a null
         // filename.
         EXPECT_EQ(to.mFilename, nullptr) << name;
      }
   }
}
