// A cursor whose image does not load is drawn every frame; the file is tried
// once per name, not once per frame.

#include "gui/guiTestFixture.h"

#include "dgl/dglTestUtil.h"

#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"

#include <memory>
#include <string>

using DglTest::TempWorkingFolder;

namespace
{
// Gives each test a temporary working folder and a resource manager with bitmap types and a
// texture manager that does not upload, all built after the GUI fixture and torn down after it. It
// also counts captured messages by text. The test writes truncated PNGs under two names, renders a
// cursor ten frames per name, and expects one file access and one read failure per name.
class GuiCursorLoadTest : public GuiTest
{
protected:
   std::unique_ptr<TempWorkingFolder> folder;

   void SetUp() override
   {
      GuiTest::SetUp();
      folder.reset(new TempWorkingFolder);
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
   }

   void TearDown() override
   {
      GuiTest::TearDown();
      TextureManager::preDestroy();
      ResourceManager::destroy();
      TextureManager::destroy();
      // The folder is removed only after both managers are gone.
      folder.reset();
   }

   // A message counts once if it contains part anywhere, so two matching messages give 2.
   static size_t count(const std::string& part)
   {
      size_t n = 0;
      for (const CapturedMessage& m : messages())
         if (m.text.find(part) != std::string::npos) n++;
      return n;
   }
};
} // namespace

TEST_F(GuiCursorLoadTest, DamagedImageIsReadOncePerName)
{
   // A PNG signature and nothing else.
   const std::vector<U8> cut = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
   folder->write("art/cursor.png", cut);
   folder->write("art/other.png", cut);
   gResourceManager->addResource("art/cursor.png");
   gResourceManager->addResource("art/other.png");

   eval("new GuiCursor(Damaged) { bitmapName = \"art/cursor\"; };");
   GuiCursor* cursor = dynamic_cast<GuiCursor*>(Sim::findObject("Damaged"));
   ASSERT_NE(cursor, nullptr);
   eval("setEchoFileLoads(1);");
   // Cleared after echo is switched on, so only the renders' messages are counted.
   messages().clear();
   for (int frame = 0; frame < 10; frame++)
      cursor->render(Point2I(5, 5));
   EXPECT_EQ(count("FILE ACCESS: art/cursor.png"), 1u);
   EXPECT_EQ(count("cannot read 'art/cursor.png'"), 1u);
   // With no image loaded, the cursor's extent is 1 by 1.
   EXPECT_EQ(cursor->getExtent(), Point2I(1, 1));

   // Another name is tried, once.
   eval("Damaged.bitmapName = \"art/other\";");
   for (int frame = 0; frame < 10; frame++)
      cursor->render(Point2I(5, 5));
   EXPECT_EQ(count("FILE ACCESS: art/other.png"), 1u);
   EXPECT_EQ(count("cannot read 'art/other.png'"), 1u);
}
