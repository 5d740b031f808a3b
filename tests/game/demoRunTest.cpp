// The bundled demo run as the README runs it, without a display: the game
// program draws the start screen off screen, saves the last frame and quits.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/fileStream.h"
#include "core/zipTestArchive.h"
#include "dgl/gBitmap.h"
#include "math/mRect.h"

namespace
{
std::string readText(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream text;
   text << in.rdbuf();
   return text.str();
}

// Pixels of exactly the colour (alpha aside) inside the rectangle.
S32 countColour(const GBitmap& bitmap, const RectI& area, const ColorI& wanted)
{
   S32 count = 0;
   ColorI colour;
   for (S32 y = area.point.y; y < area.point.y + area.extent.y; ++y)
      for (S32 x = area.point.x; x < area.point.x + area.extent.x; ++x)
         if (bitmap.getColor(U32(x), U32(y), colour) && colour.red == wanted.red &&
             colour.green == wanted.green && colour.blue == wanted.blue)
            count++;
   return count;
}

bool hasColour(const GBitmap& bitmap, const ColorI& wanted)
{
   ColorI colour;
   for (U32 y = 0; y < bitmap.getHeight(); ++y)
      for (U32 x = 0; x < bitmap.getWidth(); ++x)
         if (bitmap.getColor(x, y, colour) && colour.red == wanted.red && colour.green == wanted.green &&
             colour.blue == wanted.blue)
            return true;
   return false;
}
} // namespace

TEST(DemoRunTest, HeadlessRunSavesTheStartScreen)
{
   // The tests run in <build>/tests; the game program is built beside them.
   const std::filesystem::path program = std::filesystem::current_path().parent_path() / "KestrovaGames";
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   if (!source || !std::filesystem::exists(program))
      GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";

   ZipTest::TempFolder folder;
   const std::filesystem::path demo = std::filesystem::path(folder.path()) / "demo";
   std::filesystem::copy(std::filesystem::path(source) / "demo", demo,
                         std::filesystem::copy_options::recursive);
   std::filesystem::remove_all(demo / "screenshots");

   // The off-screen driver stands in for a machine without a display.
   const std::string command = "cd '" + demo.string() + "' && SDL_VIDEODRIVER=offscreen timeout 120 '" +
                               program.string() + "' main.cs > run.log 2>&1; echo $? > exit.txt";
   ASSERT_EQ(std::system(command.c_str()), 0);
   const std::string log = readText((demo / "run.log").string());
   EXPECT_EQ(readText((demo / "exit.txt").string()), "0\n") << log;
   EXPECT_NE(log.find("Saved the last frame of the start screen to screenshots/startScreen.png"),
             std::string::npos)
       << log;
   // The scripted click ran, and the scripts, profiles and art loaded
   // without a complaint.
   EXPECT_NE(log.find("Play chosen."), std::string::npos) << log;
   std::string lower = log;
   for (char& c : lower)
      c = char(std::tolower(static_cast<unsigned char>(c)));
   for (const char* complaint : {"unknown command", "syntax error", "failed", "illegal", "not a valid"})
      EXPECT_EQ(lower.find(complaint), std::string::npos) << complaint << "\n" << log;

   FileStream stream;
   ASSERT_TRUE(stream.open((demo / "screenshots/startScreen.png").string().c_str(), FileStream::AccessRead))
       << log;
   GBitmap bitmap;
   ASSERT_TRUE(bitmap.readPNG(stream));
   stream.close();
   EXPECT_EQ(bitmap.getWidth(), 800u);
   EXPECT_EQ(bitmap.getHeight(), 600u);

   std::set<U32> colours;
   ColorI colour;
   for (U32 y = 0; y < bitmap.getHeight(); y += 3)
      for (U32 x = 0; x < bitmap.getWidth(); x += 3)
         if (bitmap.getColor(x, y, colour))
            colours.insert(U32(colour.red) << 16 | U32(colour.green) << 8 | colour.blue);
   EXPECT_GE(colours.size(), 5u) << "the picture is (nearly) one flat colour";
   // The backdrop, the title's blocks and the tooltip of the panel under the
   // cursor are on the start screen.
   EXPECT_TRUE(hasColour(bitmap, ColorI(16, 24, 42)));
   EXPECT_TRUE(hasColour(bitmap, ColorI(255, 192, 64)));
   EXPECT_TRUE(hasColour(bitmap, ColorI(250, 244, 214)));

   // Each panel button: its caption in the profile's font colour (golden
   // under the cursor, which rests on Options) and its bitmap icon's badge.
   const ColorI caption(246, 240, 226);
   const ColorI captionHL(255, 214, 110);
   const struct
   {
      const char* name;
      S32 top;
      ColorI caption;
      ColorI badge;
   } panels[] = {
       {"Play", 166, caption, ColorI(52, 168, 84)},
       {"Options", 262, captionHL, ColorI(60, 132, 214)},
       {"Quit", 358, caption, ColorI(206, 64, 56)},
   };
   for (const auto& panel : panels)
   {
      EXPECT_GE(countColour(bitmap, RectI(320, panel.top, 160, 76), panel.caption), 40) << panel.name;
      EXPECT_EQ(countColour(bitmap, RectI(320, panel.top, 160, 76),
                            panel.caption.red == caption.red ? captionHL : caption),
                0)
          << panel.name;
      EXPECT_GE(countColour(bitmap, RectI(254, panel.top + 14, 48, 48), panel.badge), 500) << panel.name;
   }
   // The clicked Play panel shows the pressed plate (orange), Quit the normal one.
   ColorI plate;
   ASSERT_TRUE(bitmap.getColor(300, 230, plate));
   EXPECT_GT(plate.red, 150);
   EXPECT_LT(plate.blue, 80);
   ASSERT_TRUE(bitmap.getColor(300, 422, plate));
   EXPECT_GT(plate.blue, plate.red);
   // The footer's line of text.
   EXPECT_GE(countColour(bitmap, RectI(10, 560, 600, 30), ColorI(199, 217, 245)), 50);

   // The news box below the panels: its border, a vertical bar drawn from
   // the skin (the trough's flat colour, the thumb's light top edge) and the
   // markup text in its two colours and the link colour.
   const RectI news(240, 446, 320, 100);
   const RectI bar(543, 447, 16, 98);
   const RectI text(241, 447, 302, 98);
   EXPECT_GE(countColour(bitmap, news, ColorI(150, 180, 230)), 600);
   EXPECT_GE(countColour(bitmap, bar, ColorI(24, 34, 56)), 100);
   EXPECT_GE(countColour(bitmap, bar, ColorI(109, 161, 241)), 10);
   EXPECT_EQ(countColour(bitmap, text, ColorI(24, 34, 56)), 0);
   EXPECT_GE(countColour(bitmap, text, ColorI(255, 208, 96)), 10);
   EXPECT_GE(countColour(bitmap, text, ColorI(230, 235, 245)), 100);
   EXPECT_GE(countColour(bitmap, text, ColorI(255, 200, 90)), 20);
}
