// A shape object's mounted image drawn under a real GL (Mesa, off-screen):
// the image is queued and drawn at its mount, and nothing is left once it is
// unmounted.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "sceneGraph/sceneGLFixture.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <fstream>
#include <vector>

#include "shapeWriter.h"
#include "core/resManager.h"
#include "game/shapeBase/shapeBase.h"
#include "game/shapeBase/shapeImage.h"
#include "platform/platform.h"
#include "shapes/tsShape.h"

namespace
{
// The count in drawn assumes a 64 by 64 frame.
const S32 c_imageViewSize = 64;

// Queues and draws only its images, as the shape's own drawing does.
class ImageCarrier : public ShapeBase
{
public:
   // A cube of side 2 around the object's origin.
   ImageCarrier() { mObjectBox = Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1)); }
   bool prepRenderImage(SceneState* state, U32, U32, bool) override
   {
      // Only the mounted images are queued; the shape itself adds nothing, so anything drawn comes
      // from an image.
      prepMountedImageRenderImages(state, 4.0f, 1.0f);
      return false;
   }
   void renderObject(SceneState* state, SceneRenderImage* image) override
   {
      // The cast holds because prepRenderImage queues nothing but mounted image render images for
      // this object.
      renderMountedImage(state, static_cast<ShapeImageRenderImage*>(image));
   }
};

class ImageDrawTest : public SceneGLFixture
{
protected:
   ImageDrawTest() : SceneGLFixture("imageDraw") {}

   std::filesystem::path mFolder;
   std::string mOldDirectory;
   bool mOwnResources = false;
   ShapeBase* mHolder = nullptr;

   void SetUp() override
   {
      SceneGLFixture::SetUp();
      if (!running) return;
      mOldDirectory = Platform::getCurrentDirectory();
      // The process id keeps folders of runs going at the same time apart; the folder is wiped
      // first to drop anything a previous run left behind.
      mFolder = std::filesystem::temp_directory_path() / ("kgImageDraw" + std::to_string(::getpid()));
      std::filesystem::remove_all(mFolder);
      std::filesystem::create_directories(mFolder);
      // Working inside the folder lets "gun.dts" in the data block and addPath(".") find the file
      // written below; TearDown restores the old directory.
      ASSERT_TRUE(Platform::setCurrentDirectory(mFolder.string().c_str()));
      if (!gResourceManager)
      {
         ResourceManager::create();
         mOwnResources = true;
      }
      gResourceManager->registerExtension(".dts", constructTSShape);
      // The cube (sides 2) round node "Cube" at the image's origin.
      shapeWriter::Shape gun = shapeWriter::cubeShape();
      gun.names = {"Root", "Cube", "detail2"};
      gun.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 0)};
      gun.objects = {{1, 1, 0, 1}};
      gun.meshes = {shapeWriter::cubeMesh()};
      gun.details = {{2, 0, 0, 10.0f}};
      gun.smallestVisibleDL = 0;
      // With no triggers, ground motion, node motion or sequences, the image shape is static.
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
   }

   void TearDown() override
   {
      if (mHolder)
      {
         // Taken out of the scene before deletion so the graph keeps no entry for it.
         graph->removeObjectFromScene(mHolder);
         mHolder->deleteObject();
      }
      if (running)
      {
         SimGroup* rootGroup = Sim::getRootGroup();
         // Deletes the data blocks the test made from script, last first, so nothing is left for
         // the next test.
         while (rootGroup->size())
            rootGroup->last()->deleteObject();
      }
      SceneGLFixture::TearDown();
      if (mOwnResources) ResourceManager::destroy();
      if (!mOldDirectory.empty()) Platform::setCurrentDirectory(mOldDirectory.c_str());
      std::filesystem::remove_all(mFolder);
   }

   // Pixels that are not black.
   S32 drawn()
   {
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      graph->renderScene();
      std::vector<U8> rgba(c_imageViewSize * c_imageViewSize * 4);
      gGLCall.glFinish();
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, c_imageViewSize, c_imageViewSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      S32 count = 0;
      for (S32 i = 0; i < c_imageViewSize * c_imageViewSize; i++)
         if (rgba[i * 4] || rgba[i * 4 + 1] || rgba[i * 4 + 2]) count++;
      return count;
   }
};
} // namespace

TEST_F(ImageDrawTest, ImageIsDrawnAtItsMountUntilUnmounted)
{
   Con::evaluate("datablock ShapeBaseData(Holder) { mass = 1; };"
                 "datablock ShapeBaseImageData(Block) { shapeFile = \"gun.dts\"; stateName[0] = \"Idle\";"
                 "   offset = \"0 0 0\"; };");
   ShapeBaseImageData* block = dynamic_cast<ShapeBaseImageData*>(Sim::findObject("Block"));
   ASSERT_TRUE(block);
   ImageCarrier* holder = new ImageCarrier;
   holder->setNetFlags(NetObject::GhostFlag);
   holder->setDataBlock(dynamic_cast<ShapeBaseData*>(Sim::findObject("Holder")));
   ASSERT_TRUE(holder->registerObject());
   mHolder = holder;
   // The holder stands 4 units along y from the origin.
   holder->setPosition(Point3F(0, 4, 0));
   gClientContainer.addObject(holder);
   graph->addObjectToScene(holder);
   // No image is mounted yet, and ImageCarrier draws nothing of its own, so the frame must stay
   // empty.
   EXPECT_EQ(drawn(), 0);

   holder->mountImage(block, 0, true, 0);
   // The cube's near face, 3 units away, covers a third of the view each way.
   const S32 opaque = drawn();
   // A third of 64 is about 21 pixels, and 21 * 21 is about 441, so more than 400 pixels means the
   // face was drawn.
   EXPECT_GT(opaque, 400);

   // Cloaked, it goes to the sorted pass and is still drawn.
   holder->setCloakedState(true);
   holder->advanceTime(1.0f);
   // After one second of advanceTime the cloak level must have reached 1, so the next draw takes
   // the cloaked path.
   ASSERT_EQ(holder->getCloakLevel(), 1.0f);
   EXPECT_GT(drawn(), 400);

   holder->unmountImage(0);
   // With slot 0 empty again nothing is queued, so no pixel may remain.
   EXPECT_EQ(drawn(), 0);
}
