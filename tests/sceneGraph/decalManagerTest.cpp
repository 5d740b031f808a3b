// Decals: the record pool and its eviction, ageing and fading by virtual
// time, the placement axes, the datablock's network form and texture name
// check, the console functions, and drawing under Mesa with read-back.

#define KG_GL_NO_REDIRECT

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gui/guiImageFixture.h"
#include "gui/guiRenderFixture.h"
#include "sceneGraph/sceneTestBox.h"

#include "core/bitStream.h"
#include "platform/platformTime.h"
#include "sceneGraph/decalManager.h"

namespace
{
// Restores the decal preferences and the global manager after each test.
struct DecalPrefs
{
   // DecalPrefs copies the three decal statics and the global manager when it is built and puts
   // them back when it is destroyed. As a fixture member it is declared before `manager`, so it is
   // built first and destroyed last. The global pointer is therefore restored only after the
   // fixture's manager is gone.
   bool decalsOn = DecalManager::smDecalsOn;
   S32 maxNum = DecalManager::smMaxNumDecals;
   S32 timeout = DecalManager::smDecalTimeout;
   DecalManager* saved = gDecalManager;
   ~DecalPrefs()
   {
      DecalManager::smDecalsOn = decalsOn;
      DecalManager::smMaxNumDecals = maxNum;
      DecalManager::smDecalTimeout = timeout;
      gDecalManager = saved;
   }
};

class DecalManagerTest : public ::testing::Test
{
protected:
   // The static entry points used below, addOwnedDecal, removeDecalsOfOwner and datablock
   // deletion, reach decals through gDecalManager, so the global must point at this fixture's
   // manager before any test body runs.
   void SetUp() override { gDecalManager = &manager; }

   // The unique_ptr owns the datablock. When it goes out of scope at the end of a test, the
   // datablock is deleted, and that deletion also removes its decals from the manager.
   std::unique_ptr<DecalData> makeData(S32 lifeSpan, F32 sizeX = 1.0f, F32 sizeY = 1.0f)
   {
      std::unique_ptr<DecalData> data(new DecalData);
      data->lifeSpan = lifeSpan;
      data->sizeX = sizeX;
      data->sizeY = sizeY;
      return data;
   }

   void place(DecalData* data, F32 x = 0.0f)
   {
      manager.addDecal(Point3F(x, 0.0f, 0.0f), Point3F(0, 0, 1), data);
   }

   // A decal is identified by its first corner. For a 1 by 1 datablock laid with an up normal,
   // corners[0].x is the centre x minus the half-extent, so a decal placed at x has corners[0].x
   // equal to x - 1, matched within 1e-4.
   bool holds(F32 x) const
   {
      for (U32 i = 0; i < manager.getDecalCount(); i++)
         if (std::fabs(manager.getDecal(i)->corners[0].x - (x - 1.0f)) < 1e-4f) return true;
      return false;
   }

   DecalPrefs prefs;
   DecalManager manager;
};

// Each component is checked within 1e-5, and the label names the point in any failure message.
void expectPoint(const Point3F& p, F32 x, F32 y, F32 z, const char* what)
{
   EXPECT_NEAR(p.x, x, 1e-5f) << what;
   EXPECT_NEAR(p.y, y, 1e-5f) << what;
   EXPECT_NEAR(p.z, z, 1e-5f) << what;
}
} // namespace

TEST_F(DecalManagerTest, NoPlacementWhenTheMaximumIsZero)
{
   // With a maximum of zero, none of the three add paths (plain, oriented and owned) may place a
   // decal, not even by evicting one.
   DecalManager::smMaxNumDecals = 0;
   auto data = makeData(1000);
   place(data.get());
   manager.addOrientedDecal(Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 0, 1), Point3F(1, 1, 1),
                            data.get());
   DecalManager::addOwnedDecal(Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 0, 1), Point3F(1, 1, 1),
                               data.get(), nullptr);
   EXPECT_EQ(manager.getDecalCount(), 0u);
}

TEST_F(DecalManagerTest, FullPoolEvictsTheDecalClosestToExpiry)
{
   auto longLived = makeData(100000);
   auto shortLived = makeData(5000);
   // Equal datablocks: the oldest goes (decal 0 placed first).
   for (U32 i = 0; i < 256; i++)
   {
      // The clock moves 1 ms after each placement, so every decal has a distinct placement time.
      // This lets the eviction order be predicted.
      place(longLived.get(), F32(i));
      Platform::advanceVirtualTime(1);
   }
   // This is the 257th decal in a pool capped at 256. All 256 share a lifespan of 100000, so the
   // one placed first, at x = 0, has the least time left and is the one evicted.
   place(longLived.get(), 1000.0f);
   EXPECT_EQ(manager.getDecalCount(), 256u);
   EXPECT_FALSE(holds(0.0f));
   EXPECT_TRUE(holds(1.0f));
   EXPECT_TRUE(holds(1000.0f));

   // A later decal with a shorter life is closer to expiry than older ones.
   manager.addDecal(Point3F(2000, 0, 0), Point3F(0, 0, 1), shortLived.get());
   // At about 256 ms the short-lived decal has 5000 ms left, well below any long-lived one's
   // roughly 99700. Placing it still evicts the oldest long-lived decal, x = 1. The next placement
   // then evicts the short-lived decal, because it is now the closest to expiry.
   EXPECT_FALSE(holds(1.0f));
   place(longLived.get(), 3000.0f);
   EXPECT_FALSE(holds(2000.0f));
   EXPECT_TRUE(holds(2.0f));
   EXPECT_EQ(manager.getDecalCount(), 256u);
}

TEST_F(DecalManagerTest, DeletingTheDatablockRemovesItsDecals)
{
   auto kept = makeData(1000);
   DecalData* doomed = new DecalData;
   place(kept.get(), 0.0f);
   place(doomed, 10.0f);
   place(doomed, 20.0f);
   place(kept.get(), 30.0f);
   // Deleting the datablock directly, with no manager call, removes exactly the two decals that
   // referenced it and leaves the others in place.
   delete doomed;
   ASSERT_EQ(manager.getDecalCount(), 2u);
   EXPECT_TRUE(holds(0.0f));
   EXPECT_TRUE(holds(30.0f));
   // Freed records are reused: a new decal takes no new block.
   place(kept.get(), 40.0f);
   EXPECT_EQ(manager.getDecalCount(), 3u);
}

TEST_F(DecalManagerTest, OwnedDecalsAreRemovedByOwner)
{
   auto data = makeData(1000);
   SimObject ownerA, ownerB;
   DecalManager::addOwnedDecal(Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 0, 1), Point3F(1, 1, 1),
                               data.get(), &ownerA);
   DecalManager::addOwnedDecal(Point3F(5, 0, 0), Point3F(1, 0, 0), Point3F(0, 0, 1), Point3F(1, 1, 1),
                               data.get(), &ownerB);
   // Only the decals whose owner pointer matches are removed; the decal owned by ownerB keeps its
   // record.
   DecalManager::removeDecalsOfOwner(&ownerA);
   ASSERT_EQ(manager.getDecalCount(), 1u);
   EXPECT_EQ(manager.getDecal(0)->owner, &ownerB);
}

TEST_F(DecalManagerTest, FadeFollowsVirtualTime)
{
   struct Case
   {
      const char* name;
      S32 lifeSpan;
      U32 age;
      bool present;
      F32 fade;
   } cases[] = {
       {"new", 4000, 0, true, 1.0f},
       {"three quarters", 4000, 3000, true, 1.0f},
       {"half way through the fade", 4000, 3500, true, 0.5f},
       {"at the life span", 4000, 4000, true, 0.0f},
       {"just past", 4000, 4001, false, 0.0f},
       // A quarter of 0 ms: opaque until removed, never a non-finite alpha.
       {"tiny life, new", 2, 0, true, 1.0f},
       {"tiny life, at the end", 2, 2, true, 1.0f},
       {"tiny life, past", 2, 3, false, 0.0f},
       {"one ms life", 1, 1, true, 1.0f},
   };
   // The fade stays at 1 until the last quarter of the lifespan, then falls linearly to 0 at the
   // lifespan, and the decal is removed once its age passes the lifespan. For example, with a
   // lifespan of 4000 the fade starts at 3000, and at age 3500 it is (4000 - 3500) / 1000 = 0.5.
   for (const Case& c : cases)
   {
      // Each case gets a fresh manager so earlier decals cannot be evicted or counted. Here `data`
      // is declared after `fresh`, so it is destroyed first, while the global still points at a
      // live manager. After the loop the global points at a destroyed local, and DecalPrefs resets
      // it.
      DecalManager fresh;
      gDecalManager = &fresh;
      auto data = makeData(c.lifeSpan);
      fresh.addDecal(Point3F(0, 0, 0), Point3F(0, 0, 1), data.get());
      // Virtual time keeps accumulating across cases, but each decal's age is measured from its
      // own placement.
      Platform::advanceVirtualTime(c.age);
      fresh.ageDecals();
      ASSERT_EQ(fresh.getDecalCount(), c.present ? 1u : 0u) << c.name;
      if (c.present)
      {
         EXPECT_TRUE(std::isfinite(fresh.getDecal(0)->fade)) << c.name;
         EXPECT_NEAR(fresh.getDecal(0)->fade, c.fade, 1e-6f) << c.name;
      }
   }
}

TEST_F(DecalManagerTest, DecalsOffStopsAgeingButNotEviction)
{
   DecalManager::smDecalsOn = false;
   auto data = makeData(100);
   place(data.get(), 0.0f);
   Platform::advanceVirtualTime(500);
   // The scene pass leaves them alone while decals are off.
   EXPECT_FALSE(manager.prepRenderImage(nullptr, 1, 0, false));
   EXPECT_EQ(manager.getDecalCount(), 1u);
   // Lowering the cap to 1 still makes the next placement evict the existing decal, so eviction is
   // independent of smDecalsOn.
   DecalManager::smMaxNumDecals = 1;
   place(data.get(), 10.0f);
   ASSERT_EQ(manager.getDecalCount(), 1u);
   EXPECT_TRUE(holds(10.0f));
}

TEST_F(DecalManagerTest, AxisAlignedPlacementPicksTheSideAxisFromTheNormal)
{
   // sizeX and sizeY act as half-extents: the corners below sit at plus or minus 2 along X and
   // plus or minus 1 along Y from the centre. Every corner is also lifted 0.008 along the normal.
   auto data = makeData(1000, 2.0f, 1.0f);
   // Normal up: side axis from (0, 1, 0), giving X = (-1, 0, 0), Y = (0, 1, 0).
   manager.addDecal(Point3F(5, 5, 0), Point3F(0, 0, 1), data.get());
   // Normal along x: side axis from (0, 0, 1), giving X = (0, -1, 0), Y = (0, 0, 1).
   manager.addDecal(Point3F(0, 0, 0), Point3F(1, 0, 0), data.get());
   ASSERT_EQ(manager.getDecalCount(), 2u);
   const DecalInstance* up = manager.getDecal(0);
   expectPoint(up->corners[0], 5 - 2, 5 + 1, 0.008f, "up c0");
   expectPoint(up->corners[1], 5 - 2, 5 - 1, 0.008f, "up c1");
   expectPoint(up->corners[2], 5 + 2, 5 - 1, 0.008f, "up c2");
   expectPoint(up->corners[3], 5 + 2, 5 + 1, 0.008f, "up c3");
   const DecalInstance* side = manager.getDecal(1);
   expectPoint(side->corners[0], 0.008f, -2, 1, "side c0");
   expectPoint(side->corners[2], 0.008f, 2, -1, "side c2");
}

TEST_F(DecalManagerTest, OrientedPlacementFollowsTheTangent)
{
   auto data = makeData(1000);
   // The Y axis follows the tangent; scale stretches both axes per component.
   manager.addOrientedDecal(Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 0, 3), Point3F(1, 2, 1),
                            data.get());
   ASSERT_EQ(manager.getDecalCount(), 1u);
   const DecalInstance* d = manager.getDecal(0);
   // X = tangent x normal = (0, -1, 0) scaled to (0, -2, 0); Y = (1, 0, 0).
   expectPoint(d->corners[0], 1, -2, 0.008f, "c0");
   expectPoint(d->corners[3], 1, 2, 0.008f, "c3");

   // A tangent along the normal places nothing.
   manager.addOrientedDecal(Point3F(0, 0, 0), Point3F(0, 0, 1), Point3F(0, 0, 1), Point3F(1, 1, 1),
                            data.get());
   // Neither a tangent equal to the normal nor this nearly parallel one yields a decal, so the
   // count stays at one.
   manager.addOrientedDecal(Point3F(0, 0, 0), Point3F(0.2f, 0, 0.99f), Point3F(0, 0, 1), Point3F(1, 1, 1),
                            data.get());
   EXPECT_EQ(manager.getDecalCount(), 1u);

   // An opposite tangent: a zero side axis normalises to (0, 0, 1).
   manager.addOrientedDecal(Point3F(0, 0, 0), Point3F(0, 0, -1), Point3F(0, 0, 1), Point3F(1, 1, 1),
                            data.get());
   ASSERT_EQ(manager.getDecalCount(), 2u);
   const DecalInstance* flat = manager.getDecal(1);
   // Corner 0 minus corner 3 spans the full width, which is twice the X axis. A result of (0, 0,
   // 2) at unit scale and size shows that the side axis was normalised to length 1.
   const Point3F x2 = flat->corners[0] - flat->corners[3]; // 2X
   expectPoint(x2, 0, 0, 2, "opposite tangent side axis");
}

TEST(DecalDataTest, NetworkFormRoundTrips)
{
   DecalData sent;
   sent.sizeX = 1.5f;
   sent.sizeY = -2.0f;
   sent.textureName = gStringTable->insert("marks/scorch");
   sent.selfIlluminated = true;
   sent.lifeSpan = 1234;
   U8 buffer[512] = {};
   BitStream out(buffer, sizeof(buffer));
   // The stream writes into the fixed 512-byte buffer. Only the bytes actually written, as given
   // by getPosition, are handed to the reading stream.
   sent.packData(&out);
   BitStream in(buffer, S32(out.getPosition()));
   DecalData received;
   received.unpackData(&in);
   EXPECT_TRUE(in.isValid());
   // The negative sizeY is compared exactly, so the network form has to carry the sign and the
   // value without loss.
   EXPECT_EQ(received.sizeX, 1.5f);
   EXPECT_EQ(received.sizeY, -2.0f);
   EXPECT_STREQ(received.textureName, "marks/scorch");
   EXPECT_TRUE(received.selfIlluminated);
   EXPECT_EQ(received.lifeSpan, 1234);

   // A truncated record leaves SelfIlluminated as it was.
   BitStream cut(buffer, 8);
   DecalData partial;
   partial.unpackData(&cut);
   // `partial` is freshly built, so its false selfIlluminated is the constructor default. The
   // truncated read must not change it.
   EXPECT_FALSE(partial.selfIlluminated);
}

TEST(DecalDataTest, LifeSpanDefaultsToTheTimeoutPreference)
{
   DecalPrefs prefs;
   // The lifespan default is read from smDecalTimeout when the datablock is constructed, so the
   // preference has to be set before the DecalData is created.
   DecalManager::smDecalTimeout = 777;
   DecalData data;
   EXPECT_EQ(data.lifeSpan, 777);
}

// ---------------------------------------------------------------------------
// With the resource and texture managers and a GL context.

namespace
{
class DecalDrawTest : public GuiDrawTest<GuiImageTest>
{
protected:
   // The fixture renders into a 32 by 32 window named decalDraw and reads back pixels through
   // at().
   DecalDrawTest() : GuiDrawTest<GuiImageTest>("decalDraw", 32, 32) {}

   void SetUp() override
   {
      GuiDrawTest<GuiImageTest>::SetUp();
      // When the GL base fixture skips, for example because it has no context, the test returns
      // before repointing the global or writing the texture.
      if (IsSkipped()) return;
      gDecalManager = &manager;
      writeSolid("marks/decalRed", 4, 4, ColorI(255, 0, 0, 255));
   }

   void TearDown() override
   {
      // The global is restored here, before the base TearDown runs. The DecalPrefs destructor
      // restores it again later.
      gDecalManager = prefs.saved;
      GuiDrawTest<GuiImageTest>::TearDown();
   }

   DecalData* makeData(const char* texture, S32 lifeSpan = 4000)
   {
      DecalData* data = new DecalData;
      data->textureName = gStringTable->insert(texture);
      data->lifeSpan = lifeSpan;
      // `owned` keeps every datablock alive until the fixture is destroyed, so the tests never
      // free them by hand.
      owned.emplace_back(data);
      return data;
   }

   // A mid-grey ground quad at z = 0 seen from above, depth tested, then the
   // decals.
   void drawScene()
   {
      // The orthographic range of -2 to 2 over 32 pixels gives 8 pixels per unit. A 1 by 1 decal
      // at the origin therefore covers pixels 8 to 24, while pixel (1, 1) shows only ground.
      gGLCall.glViewport(0, 0, 32, 32);
      gGLCall.glMatrixMode(GL_PROJECTION);
      gGLCall.glLoadIdentity();
      gGLCall.glOrtho(-2, 2, -2, 2, -10, 10);
      gGLCall.glMatrixMode(GL_MODELVIEW);
      gGLCall.glLoadIdentity();
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClearDepth(1.0);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      gGLCall.glDisable(GL_BLEND);
      gGLCall.glDisable(GL_TEXTURE_2D);
      gGLCall.glEnable(GL_DEPTH_TEST);
      // With GL_LESS, a fragment at exactly the ground's depth fails the test. A coplanar decal
      // can only appear if its depth is pushed nearer.
      gGLCall.glDepthFunc(GL_LESS);
      gGLCall.glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
      gGLCall.glRectf(-2, -2, 2, 2);
      manager.drawDecals();
      gGLCall.glDisable(GL_DEPTH_TEST);
      readWindow();
   }

   DecalPrefs prefs;
   DecalManager manager;
   std::vector<std::unique_ptr<DecalData>> owned;
   char errorBuffer[SimDataBlock::PreloadErrorBufferSize] = {};
};

void expectNear(const ColorI& got, S32 r, S32 g, S32 b, const char* what)
{
   EXPECT_NEAR(got.red, r, 2) << what;
   EXPECT_NEAR(got.green, g, 2) << what;
   EXPECT_NEAR(got.blue, b, 2) << what;
}
} // namespace

TEST_F(DecalDrawTest, DecalShowsOverCoplanarGroundWithItsFade)
{
   DecalData* red = makeData("marks/decalRed");
   // Passing false to preload takes the client path, which loads the texture. The test stops if
   // that load fails.
   ASSERT_TRUE(red->preload(false, errorBuffer));
   // Lifted 0.008 back onto the ground plane: only the polygon offset keeps
   // it in front of the ground it lies on.
   manager.addDecal(Point3F(0, 0, -0.008f), Point3F(0, 0, 1), red);
   // Ageing before the first draw sets the new decal's fade to 1.
   manager.ageDecals();
   drawScene();
   expectNear(at(16, 16), 255, 0, 0, "opaque decal at the centre");
   expectNear(at(1, 1), 128, 128, 128, "ground outside the decal");

   // At 3500 ms out of 4000 the fade is 0.5, so red blends with grey as 0.5 × 255 + 0.5 × 128 ≈
   // 191 for red and 0.5 × 128 = 64 for green and blue.
   Platform::advanceVirtualTime(3500);
   manager.ageDecals();
   drawScene();
   expectNear(at(16, 16), 191, 64, 64, "half faded over grey");
}

TEST_F(DecalDrawTest, SelfIlluminatedDecalAddsToThePicture)
{
   DecalData* glow = makeData("marks/decalRed");
   glow->selfIlluminated = true;
   ASSERT_TRUE(glow->preload(false, errorBuffer));
   // Self-illuminated decals add their colour. Grey 128 plus red 255 clamps to 255 in the red
   // channel, while green and blue keep the ground's 128.
   manager.addDecal(Point3F(0, 0, 0), Point3F(0, 0, 1), glow);
   manager.ageDecals();
   drawScene();
   expectNear(at(16, 16), 255, 128, 128, "grey plus red");
}

TEST_F(DecalDrawTest, TextureNamesOutsideTheResourceTreeLoadNothing)
{
   writeSolid("marks/decalInside", 2, 2, ColorI(0, 255, 0, 255));
   // Each would name an existing image if it were followed.
   const std::string absolute = Platform::getCurrentDirectory() + std::string("/marks/decalRed.png");
   const std::string names[] = {
       "marks/../marks/decalRed.png", "marks\\..\\marks/decalRed", absolute,
       "../" + std::filesystem::path(Platform::getCurrentDirectory()).filename().string() +
           "/marks/decalRed.png"};
   // Each name, whether it uses parent steps, backslashes or an absolute path, must fail preload
   // and leave the handle null. It must also print the message quoting the name as given.
   for (const std::string& text : names)
   {
      const char* name = text.c_str();
      DecalData* data = makeData(name);
      ConsoleTest::messages().clear();
      EXPECT_FALSE(data->preload(false, errorBuffer)) << name;
      EXPECT_TRUE(data->textureHandle.isNull()) << name;
      EXPECT_TRUE(ConsoleTest::printed(std::string("Unable to load texture: ") + name + " for decal!"))
          << name;
   }
   // The server does not load textures; an empty name fails on both sides.
   EXPECT_TRUE(makeData("../marks/decalRed.png")->preload(true, errorBuffer));
   ConsoleTest::messages().clear();
   EXPECT_FALSE(makeData("")->preload(true, errorBuffer));
   EXPECT_TRUE(ConsoleTest::printed("No texture name for decal!"));
   // A plain name inside the tree still loads, so the rejections above come from the path form and
   // not from the checks in general.
   EXPECT_TRUE(makeData("marks/decalInside")->preload(false, errorBuffer));
}

TEST_F(DecalDrawTest, ConsoleFunctionsPlaceOnTheClient)
{
   DecalData* data = new DecalData;
   data->textureName = gStringTable->insert("marks/decalRed");
   // The datablock is registered by name so the console calls can find it through their last
   // argument.
   ASSERT_TRUE(data->registerObject("DropDecalTestData"));

   // With no ground registered yet, the drop finds nothing, prints the error and places nothing.
   call({"_qkDropDecal", "0 0 5", "1 0 0", "0 0 1", "1 1 1", "DropDecalTestData"});
   EXPECT_TRUE(ConsoleTest::printed("Error in _qkDropDecal: no drop object found."));
   EXPECT_EQ(manager.getDecalCount(), 0u);

   // A terrain-typed box below the point: the decal lands on its top face.
   SceneTestBox* ground = new SceneTestBox;
   ground->setTypeMask(4);
   ground->makeGhost();
   ASSERT_TRUE(ground->registerObject());
   // The decal lands on the box's top face, and its centre is lifted 0.008 along the up normal.
   call({"_qkDropDecal", "0 0 5", "1 0 0", "0 0 1", "1 1 1", "DropDecalTestData"});
   ASSERT_EQ(manager.getDecalCount(), 1u);
   const DecalInstance* d = manager.getDecal(0);
   const Point3F centre = (d->corners[0] + d->corners[2]) * 0.5f;
   expectPoint(centre, 0, 0, 1.008f, "dropped centre");

   // Unparsed components keep their defaults; an unknown block does nothing.
   call({"_qkCreateDecal", "3 0 0", "", "", "", "DropDecalTestData"});
   // An unknown datablock name adds nothing, so only the call with default components added a
   // decal.
   call({"_qkCreateDecal", "3 0 0", "1 0 0", "0 0 1", "1 1 1", "NoSuchDecalData"});
   ASSERT_EQ(manager.getDecalCount(), 2u);
   expectPoint(manager.getDecal(1)->corners[0], 4, -1, 0.008f, "created c0");
   ground->deleteObject();
   // Deleting the registered datablock removes both decals it placed.
   data->deleteObject();
   EXPECT_EQ(manager.getDecalCount(), 0u);
}

TEST_F(DecalDrawTest, DecalDataPointerTypeTakesOnlyDecalData)
{
   DecalData* data = new DecalData;
   ASSERT_TRUE(data->registerObject("PointerTypeDecalData"));
   DecalData* field = nullptr;
   const char* name[] = {"PointerTypeDecalData"};
   // setData resolves the object name to the datablock pointer, and getData turns the pointer back
   // into the same name.
   Con::setData(TypeDecalDataPtr, &field, 0, 1, name);
   EXPECT_EQ(field, data);
   EXPECT_STREQ(Con::getData(TypeDecalDataPtr, &field, 0), "PointerTypeDecalData");
   ConsoleBaseType* type = ConsoleBaseType::getType(TypeDecalDataPtr);
   ASSERT_NE(type, nullptr);
   EXPECT_TRUE(type->isDatablock());
   EXPECT_STREQ(type->getTypeClassName(), "DecalData");
   ConsoleTest::messages().clear();
   const char* wrong[] = {"RootGroup"};
   // A name that refers to an object of another class sets the field to null and prints a message
   // naming both the expected class and the actual one.
   Con::setData(TypeDecalDataPtr, &field, 0, 1, wrong);
   EXPECT_EQ(field, nullptr);
   EXPECT_TRUE(
       ConsoleTest::printed("Object 'RootGroup' is not a member of the 'DecalData' data block class: it is a "
                            "SimGroup, not a data block."));
   const char* two[] = {"a", "b"};
   // Two arguments are refused for a single pointer field, and a message is printed.
   Con::setData(TypeDecalDataPtr, &field, 0, 2, two);
   EXPECT_TRUE(ConsoleTest::printed("Cannot set multiple args to a single pointer."));
   data->deleteObject();
}
