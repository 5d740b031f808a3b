// The client's own player drawn under a real GL (Mesa, off-screen): in first
// person its body and its items follow the two preferences, its items show
// at their highest detail and nothing of it takes the haze, and a cloaked
// player draws at its own alpha.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "sceneGraph/sceneGLFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "shapeWriter.h"
#include "console/console.h"
#include "core/resManager.h"
#include "../gameTestObjects.h"
#include "game/player/player.h"
#include "game/shapeBase/shapeImage.h"
#include "platform/platform.h"
#include "playerTestShape.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace
{
// Width and height of the region read back; columns 0 to 31 count as the left half, 32 to 63 as
// the right.
const S32 c_firstPersonViewSize = 64;

// Records the alpha the shape code saw while the body drew.
class AlphaProbePlayer : public Player
{
public:
   // Stays -1 until a draw of this player reaches renderImage.
   F32 seenAlpha = -1;
   void renderImage(SceneState* state, SceneRenderImage* image) override
   {
      Player::renderImage(state, image);
      // Read after the parent's draw, so it holds the alpha that draw set.
      if (getShapeInstance()) seenAlpha = getShapeInstance()->mAlphaAlwaysValue;
   }
};

class FirstPersonDrawTest : public SceneGLFixture
{
protected:
   FirstPersonDrawTest() : SceneGLFixture("playerFirstPerson") {}

   std::filesystem::path mFolder;
   std::string mOldDirectory;
   bool mOwnResources = false;
   AlphaProbePlayer* mPlayer = nullptr;
   CraftedGameConnection* mConnection = nullptr;

   void SetUp() override
   {
      SceneGLFixture::SetUp();
      // Without a running GL context the setup stops here; TearDown then skips the root-group
      // sweep.
      if (!running) return;
      mOldDirectory = Platform::getCurrentDirectory();
      // The process id keeps concurrent runs out of each other's folder; any folder left by an
      // earlier run is removed first.
      mFolder = std::filesystem::temp_directory_path() / ("kgFirstPerson" + std::to_string(::getpid()));
      std::filesystem::remove_all(mFolder);
      std::filesystem::create_directories(mFolder);
      // The working directory moves into the folder so "player.dts", "gun.dts" and the path "."
      // resolve there.
      ASSERT_TRUE(Platform::setCurrentDirectory(mFolder.string().c_str()));
      if (!gResourceManager)
      {
         ResourceManager::create();
         // Made only when none exists; mOwnResources tells TearDown to destroy it.
         mOwnResources = true;
      }
      gResourceManager->registerExtension(".dts", constructTSShape);
      playerTestShape::write(mFolder / "player.dts");
      // The weapon: a cube of sides 2 round the image's origin.
      shapeWriter::Shape gun = shapeWriter::cubeShape();
      gun.names = {"Root", "Cube", "detail2"};
      gun.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 0)};
      gun.objects = {{1, 1, 0, 1}};
      gun.meshes = {shapeWriter::cubeMesh()};
      gun.details = {{2, 0, 0, 10.0f}};
      gun.smallestVisibleDL = 0;
      gun.triggers.clear();
      gun.groundRotations.clear();
      gun.groundTranslations.clear();
      gun.nodeRotations.clear();
      gun.nodeTranslations.clear();
      gun.sequences.clear();
      const std::vector<U8> bytes = shapeWriter::write(gun, 24);
      std::ofstream(mFolder / "gun.dts", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      gResourceManager->addPath(".");

      // The body stands left of the view's centre, the weapon is held 4
      // units to its right.
      Con::evaluate("datablock PlayerData(FirstPersonRunner) { shapeFile = \"player.dts\";"
                    "   renderFirstPerson = true; };"
                    "datablock ShapeBaseImageData(FirstPersonGun) { shapeFile = \"gun.dts\";"
                    "   stateName[0] = \"Idle\"; offset = \"4 0 0\"; cloakable = true; };");
      PlayerData* data = dynamic_cast<PlayerData*>(Sim::findObject("FirstPersonRunner"));
      ShapeBaseImageData* gunData = dynamic_cast<ShapeBaseImageData*>(Sim::findObject("FirstPersonGun"));
      ASSERT_TRUE(data && gunData);
      char error[SimDataBlock::PreloadErrorBufferSize] = "";
      ASSERT_TRUE(data->preload(true, error)) << error;

      mPlayer = new AlphaProbePlayer;
      mPlayer->setNetFlags(NetObject::GhostFlag);
      mPlayer->setDataBlock(data);
      MatrixF at(true);
      // At x -2 the body falls in the left half of the view; the gun's offset of 4 puts it in the
      // right half.
      at.setPosition(Point3F(-2, 5, 0));
      mPlayer->setWorldTransform(at);
      ASSERT_TRUE(mPlayer->registerObject());
      graph->addObjectToScene(mPlayer);
      mPlayer->mountImage(gunData, 0, true, 0);

      mConnection = new CraftedGameConnection;
      ASSERT_TRUE(mConnection->registerObject());
      // Marked as the connection to the server, with the player as its control object, so the
      // player counts as the client's own and is seen in first person.
      mConnection->setTypeFlag(NetConnection::ConnectionToServer);
      NetConnection::setConnectionToServer(mConnection);
      mConnection->setControlObject(mPlayer);
      ASSERT_TRUE(mConnection->isFirstPerson());
   }

   void TearDown() override
   {
      // The preferences are global and are reset before anything else.
      Player::sRenderMyPlayer = Player::sRenderMyItems = true;
      if (mConnection)
      {
         // The connection drops the player and stops being the connection to the server before
         // either object is deleted.
         mConnection->setControlObject(nullptr);
         NetConnection::setConnectionToServer(nullptr);
         mConnection->deleteObject();
      }
      if (mPlayer)
      {
         graph->removeObjectFromScene(mPlayer);
         mPlayer->deleteObject();
      }
      if (running)
      {
         SimGroup* rootGroup = Sim::getRootGroup();
         while (rootGroup->size())
            rootGroup->last()->deleteObject();
      }
      SceneGLFixture::TearDown();
      if (mOwnResources) ResourceManager::destroy();
      // The old directory is restored before the folder is removed, so the process is no longer
      // inside it.
      if (!mOldDirectory.empty()) Platform::setCurrentDirectory(mOldDirectory.c_str());
      std::filesystem::remove_all(mFolder);
   }

   std::vector<U8> frame()
   {
      // Colour and depth are cleared so each frame counts only this render.
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      graph->renderScene();
      std::vector<U8> rgba(c_firstPersonViewSize * c_firstPersonViewSize * 4);
      // The render is finished before reading; alignment 1 keeps the rows packed into exactly
      // 64·64·4 bytes.
      gGLCall.glFinish();
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, c_firstPersonViewSize, c_firstPersonViewSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      return rgba;
   }

   // Summed red, green and blue left of the view's centre (the body) and
   // right of it (the weapon).
   std::pair<ColorF, ColorF> colours()
   {
      const std::vector<U8> rgba = frame();
      std::pair<ColorF, ColorF> sums(ColorF(0, 0, 0, 0), ColorF(0, 0, 0, 0));
      for (S32 i = 0; i < c_firstPersonViewSize * c_firstPersonViewSize; i++)
      {
         // i % 64 is the pixel's column, which picks the half it is added to.
         ColorF& sum = i % c_firstPersonViewSize < c_firstPersonViewSize / 2 ? sums.first : sums.second;
         sum.red += rgba[i * 4] / 255.0f;
         sum.green += rgba[i * 4 + 1] / 255.0f;
         sum.blue += rgba[i * 4 + 2] / 255.0f;
      }
      return sums;
   }

   // Lit pixels left and right of the view's centre: the body, the weapon.
   std::pair<S32, S32> drawn()
   {
      const std::vector<U8> rgba = frame();
      std::pair<S32, S32> count(0, 0);
      // A pixel counts as lit when any of red, green or blue is non-zero; alpha is ignored.
      for (S32 i = 0; i < c_firstPersonViewSize * c_firstPersonViewSize; i++)
         if (rgba[i * 4] || rgba[i * 4 + 1] || rgba[i * 4 + 2])
            (i % c_firstPersonViewSize < c_firstPersonViewSize / 2 ? count.first : count.second)++;
      return count;
   }
};
} // namespace

TEST_F(FirstPersonDrawTest, OwnBodyAndItemsFollowThePreferences)
{
   struct Case
   {
      const char* name;
      bool control, renderMyPlayer, renderMyItems;
      bool body, weapon;
   };
   // Under control the body follows sRenderMyPlayer and the weapon sRenderMyItems; under someone
   // else's view both draw even with both preferences off.
   const Case cases[] = {
       {"first person, both shown", true, true, true, true, true},
       {"body hidden", true, false, true, false, true},
       {"items hidden too", true, false, false, false, false},
       {"someone else's view", false, false, false, true, true},
   };
   for (const Case& c : cases)
   {
      mConnection->setControlObject(c.control ? mPlayer : nullptr);
      Player::sRenderMyPlayer = c.renderMyPlayer;
      Player::sRenderMyItems = c.renderMyItems;
      const std::pair<S32, S32> lit = drawn();
      // More than 100 lit pixels in a half counts as drawn.
      EXPECT_EQ(lit.first > 100, c.body) << c.name << " " << lit.first;
      EXPECT_EQ(lit.second > 100, c.weapon) << c.name << " " << lit.second;
   }
}

TEST_F(FirstPersonDrawTest, CloakedPlayerDrawsAtItsOwnAlpha)
{
   // Not under control, so the first-person rules play no part; the expected alphas are 1, 0.52
   // and 0.28, and the body still lights more than 100 pixels.
   mConnection->setControlObject(nullptr);
   for (F32 cloak : {0.0f, 0.5f, 0.75f})
   {
      mPlayer->setCloakLevel(cloak);
      const std::pair<S32, S32> lit = drawn();
      EXPECT_GT(lit.first, 100) << cloak;
      EXPECT_FLOAT_EQ(mPlayer->seenAlpha, cloak ? (1 - cloak) * 0.96f + 0.04f : 1.0f) << cloak;
   }
}

TEST_F(FirstPersonDrawTest, OwnViewShowsItemsAtFullDetailAndAllClearOfTheHaze)
{
   // A weapon whose only mesh is at a detail meant for a screen-filling
   // size: from anywhere else it falls to an empty detail.
   shapeWriter::Shape gun = shapeWriter::cubeShape();
   gun.names = {"Root", "Cube", "detail1000", "detail2"};
   gun.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 0)};
   gun.objects = {{1, 1, 0, 1}};
   gun.meshes = {shapeWriter::cubeMesh()};
   // Detail 0, at size 1000, holds the cube's mesh; detail 1, at size 2, is the smallest visible
   // one.
   gun.details = {{2, 0, 0, 1000.0f, 0, 0, -1}, {3, 0, 1, 2.0f, 0, 0, -1}};
   gun.smallestVisibleDL = 1;
   gun.triggers.clear();
   gun.groundRotations.clear();
   gun.groundTranslations.clear();
   gun.nodeRotations.clear();
   gun.nodeTranslations.clear();
   gun.sequences.clear();
   const std::vector<U8> bytes = shapeWriter::write(gun, 24);
   std::ofstream(mFolder / "fineGun.dts", std::ios::binary)
       .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
   gResourceManager->addPath(".");
   Con::evaluate("datablock ShapeBaseImageData(FirstPersonFineGun) { shapeFile = \"fineGun.dts\";"
                 "   stateName[0] = \"Idle\"; offset = \"4 0 0\"; };");
   ShapeBaseImageData* fine = dynamic_cast<ShapeBaseImageData*>(Sim::findObject("FirstPersonFineGun"));
   ASSERT_NE(fine, nullptr);
   // Mounting in slot 0 replaces the plain gun mounted in SetUp.
   mPlayer->mountImage(fine, 0, true, 0);
   ASSERT_NE(mPlayer->getImageSlot(0).shapeInstance, nullptr);

   for (bool control : {true, false})
   {
      mConnection->setControlObject(control ? mPlayer : nullptr);
      const std::pair<S32, S32> lit = drawn();
      EXPECT_EQ(lit.second > 100, control) << control << " " << lit.second;
      // The own view picks detail 0 and draws the weapon; any other view picks detail 1, and the
      // weapon lights no more than 100 pixels.
      EXPECT_EQ(mPlayer->getImageSlot(0).shapeInstance->getCurrentDetail(), control ? 0 : 1) << control;
   }

   // The plain weapon and the body in blue haze: seen from the player's eyes
   // they keep their clear colours, seen by anyone else they take the haze.
   ShapeBaseImageData* plain = dynamic_cast<ShapeBaseImageData*>(Sim::findObject("FirstPersonGun"));
   ASSERT_NE(plain, nullptr);
   mPlayer->mountImage(plain, 0, true, 0);
   mConnection->setControlObject(mPlayer);
   // The clear colours are taken before any haze is set.
   const std::pair<ColorF, ColorF> clear = colours();
   // Blue haze with a visible distance of 12 and a fog distance of 1.
   graph->setFogColor(ColorF(0, 0, 1));
   graph->setVisibleDistance(12);
   graph->setFogDistance(1);
   // Someone else's view first: its haze must not carry over.
   for (bool control : {false, true})
   {
      mConnection->setControlObject(control ? mPlayer : nullptr);
      const std::pair<ColorF, ColorF> seen = colours();
      const char* who = control ? "own view" : "someone else's";
      for (const auto& [part, now, before] :
           {std::tuple("body", seen.first, clear.first), std::tuple("weapon", seen.second, clear.second)})
      {
         if (control)
         {
            // Summed over a half, each channel of the own view stays within 1.0 of its clear
            // value.
            EXPECT_NEAR(now.red, before.red, 1.0f) << who << " " << part;
            EXPECT_NEAR(now.blue, before.blue, 1.0f) << who << " " << part;
         }
         else
         {
            // In someone else's view red drops below 80% of its clear sum and blue rises above
            // 120%.
            EXPECT_LT(now.red, before.red * 0.8f) << who << " " << part;
            EXPECT_GT(now.blue, before.blue * 1.2f) << who << " " << part;
         }
      }
   }
}
