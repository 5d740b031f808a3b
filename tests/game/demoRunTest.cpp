// The bundled demo run as the README runs it, without a display: the game
// program draws the start screen off screen, saves the last frame, then opens
// the question screen that Play leads to, answers it, saves it, flies
// through the 3D scene, saves its view, saves the editor over it and quits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/fileStream.h"
#include "core/zipTestArchive.h"
#include "dgl/gBitmap.h"
#include "math/mRect.h"
#include "platform/platformWindow.h"

namespace
{
std::string readWholeFile(const std::string& path)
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

// The longest horizontal run of pixels of exactly the colour in the rectangle.
S32 longestRun(const GBitmap& bitmap, const RectI& area, const ColorI& wanted)
{
   S32 best = 0;
   ColorI colour;
   for (S32 y = area.point.y; y < area.point.y + area.extent.y; ++y)
   {
      S32 run = 0;
      for (S32 x = area.point.x; x < area.point.x + area.extent.x; ++x)
      {
         const bool match = bitmap.getColor(U32(x), U32(y), colour) && colour.red == wanted.red &&
                            colour.green == wanted.green && colour.blue == wanted.blue;
         run = match ? run + 1 : 0;
         best = run > best ? run : best;
      }
   }
   return best;
}

// A fresh copy of the bundled demo under the folder, without pictures or
// compiled scripts; empty when the test cannot run here.
std::filesystem::path copyDemo(const ZipTest::TempFolder& folder, std::filesystem::path& program,
                               std::filesystem::path& source)
{
   // The tests run in <build>/tests; the game program is built beside them.
   program = std::filesystem::current_path().parent_path() / "KestrovaGames";
   const char* sourceDir = std::getenv("KG_TEST_SOURCE_DIR");
   if (!sourceDir || !std::filesystem::exists(program)) return {};
   source = sourceDir;
   const std::filesystem::path demo = std::filesystem::path(folder.path()) / "demo";
   std::filesystem::copy(source / "demo", demo, std::filesystem::copy_options::recursive);
   std::filesystem::remove_all(demo / "screenshots");
   // A compiled script left by a run in the source folder may be older than
   // its script, but the copy gives both the same time: compile afresh.
   std::vector<std::filesystem::path> compiled;
   for (const auto& entry : std::filesystem::recursive_directory_iterator(demo))
      if (entry.path().extension() == ".dso") compiled.push_back(entry.path());
   for (const auto& path : compiled)
      std::filesystem::remove(path);
   return demo;
}

// A runtime folder of its own: the single-instance lock lives there, and
// other runs on the machine (tests in parallel) must not hold it.
std::filesystem::path makeRuntimeFolder(const ZipTest::TempFolder& folder)
{
   const std::filesystem::path runtime = std::filesystem::path(folder.path()) / "run";
   std::filesystem::create_directories(runtime);
   std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
   return runtime;
}

// The run command's own part (tools/runDemo.sh) on the demo copy, off
// screen; its output goes to run.log, its exit code to exit.txt.
std::string runCommand(const std::filesystem::path& demo, const std::filesystem::path& runtime,
                       const std::filesystem::path& source, const std::filesystem::path& program)
{
   return "cd '" + demo.string() + "' && XDG_RUNTIME_DIR='" + runtime.string() +
          "' SDL_VIDEODRIVER=offscreen timeout 120 bash '" + (source / "tools/runDemo.sh").string() + "' '" +
          program.string() + "' > run.log 2>&1; echo $? > exit.txt";
}

// Pixels in the rectangle that match.
template <class Match> S32 countWhere(const GBitmap& bitmap, const RectI& area, Match match)
{
   S32 count = 0;
   ColorI colour;
   for (S32 y = area.point.y; y < area.point.y + area.extent.y; ++y)
      for (S32 x = area.point.x; x < area.point.x + area.extent.x; ++x)
         if (bitmap.getColor(U32(x), U32(y), colour) && match(colour)) count++;
   return count;
}

template <class Match> S32 percentOf(const GBitmap& bitmap, const RectI& area, Match match)
{
   return countWhere(bitmap, area, match) * 100 / (area.extent.x * area.extent.y);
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
   ZipTest::TempFolder folder;
   std::filesystem::path program, source;
   const std::filesystem::path demo = copyDemo(folder, program, source);
   if (demo.empty()) GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";
   const std::filesystem::path runtime = makeRuntimeFolder(folder);
   // The off-screen driver stands in for a machine without a display.
   ASSERT_EQ(std::system(runCommand(demo, runtime, source, program).c_str()), 0);
   const std::string log = readWholeFile((demo / "run.log").string());
   EXPECT_EQ(readWholeFile((demo / "exit.txt").string()), "0\n") << log;
   EXPECT_NE(log.find("Picture of the start screen: " + (demo / "screenshots/startScreen.png").string()),
             std::string::npos)
       << log;
   EXPECT_NE(log.find("Saved the last frame of the start screen to screenshots/startScreen.png"),
             std::string::npos)
       << log;
   // The scripted click ran, and the scripts, profiles and art loaded
   // without a complaint.
   EXPECT_NE(log.find("Play chosen."), std::string::npos) << log;
   // The splash came first and was clicked through; on a heavily loaded
   // machine a long frame can end its fade before the scripted click lands.
   EXPECT_TRUE(log.find("Splash skipped: the start screen follows.") != std::string::npos ||
               log.find("Splash done: the start screen follows.") != std::string::npos)
       << log;
   std::string lower = log;
   for (char& c : lower)
      c = char(std::tolower(static_cast<unsigned char>(c)));
   for (const char* complaint : {"unknown command", "syntax error", "failed", "illegal", "not a valid"})
      EXPECT_EQ(lower.find(complaint), std::string::npos) << complaint << "\n" << log;

   // Before the start screen the run tours the options screen and saves it:
   // a row picked in the backdrop list (its fill, the rows' text), the typed
   // name in the field, the slider's orange knob and the value beside it.
   EXPECT_NE(log.find("Saved the options screen to screenshots/optionsScreen.png."), std::string::npos) << log;
   EXPECT_LT(log.find("Options screen closed."), log.find("Saved the last frame of the start screen")) << log;
   {
      FileStream options;
      ASSERT_TRUE(options.open((demo / "screenshots/optionsScreen.png").string().c_str(), FileStream::AccessRead));
      GBitmap picture;
      ASSERT_TRUE(picture.readPNG(options));
      ASSERT_EQ(picture.getWidth(), 800u);
      const RectI list(145, 151, 490, 178);
      const RectI field(275, 339, 238, 24);
      const RectI slider(274, 377, 240, 20);
      EXPECT_TRUE(hasColour(picture, ColorI(44, 56, 24))) << "the picked backdrop";
      EXPECT_GE(countColour(picture, list, ColorI(60, 100, 160)), 4000) << "the picked row";
      EXPECT_GE(countColour(picture, list, ColorI(230, 235, 245)), 200) << "row text";
      EXPECT_GE(countColour(picture, field, ColorI(255, 236, 180)), 30) << "typed name";
      auto orange = [&](const RectI& area)
      {
         S32 count = 0;
         ColorI colour;
         for (S32 y = area.point.y; y < area.point.y + area.extent.y; ++y)
            for (S32 x = area.point.x; x < area.point.x + area.extent.x; ++x)
               if (picture.getColor(U32(x), U32(y), colour) && colour.red > 150 && colour.blue < 80) count++;
         return count;
      };
      // The knob sits at 70 of 0..100 along the bar.
      EXPECT_GE(orange(RectI(slider.point.x + 140, slider.point.y, 40, 20)), 80) << "slider knob";
      EXPECT_EQ(orange(RectI(slider.point.x, slider.point.y, 130, 20)), 0) << "slider knob";
      EXPECT_GE(countColour(picture, RectI(520, 377, 60, 20), ColorI(230, 235, 245)), 5) << "value label";
   }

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

   // The formula box left of the panels: its fill, and the formula in white
   // ink with the fraction bar, the longest solid row (an error text would
   // have no run that long).
   const RectI formula(12, 166, 216, 120);
   EXPECT_GE(countColour(bitmap, formula, ColorI(28, 40, 66)), 10000);
   EXPECT_GE(countColour(bitmap, formula, ColorI(255, 255, 255)), 300);
   EXPECT_GE(longestRun(bitmap, formula, ColorI(255, 255, 255)), 80);

   // The question screen: a seed drawn from the demo's topic file in the page
   // control, the scripted answer's verdict and the saved picture.
   EXPECT_LT(log.find("Play chosen."), log.find("Question screen opened: seed 900")) << log;
   EXPECT_NE(log.find("clicked: right."), std::string::npos) << log;
   EXPECT_NE(log.find("Saved the question screen to screenshots/questionScreen.png."), std::string::npos)
       << log;
   for (const char* complaint : {"Unable to", "could not", "MathMLGuiProfile not found"})
      EXPECT_EQ(log.find(complaint), std::string::npos) << complaint << "\n" << log;
   FileStream question;
   ASSERT_TRUE(
       question.open((demo / "screenshots/questionScreen.png").string().c_str(), FileStream::AccessRead));
   GBitmap page;
   ASSERT_TRUE(page.readPNG(question));
   ASSERT_EQ(page.getWidth(), 800u);
   ASSERT_EQ(page.getHeight(), 600u);
   // Four 500 x 100 answer boxes from y 180, 105 apart, framed 4 px wide in
   // the game colours; the formula's ink is black.
   const ColorI frames[4] = {ColorI(0, 0, 255), ColorI(255, 0, 0), ColorI(0, 255, 0), ColorI(255, 255, 0)};
   for (S32 i = 0; i < 4; i++)
   {
      const RectI box(254, 180 + 105 * i, 500, 100);
      EXPECT_GE(countColour(page, box, frames[i]), 4 * 2 * 500) << "frame of answer " << i;
      EXPECT_GE(countColour(page, box, ColorI(0, 0, 0)), 20) << "formula of answer " << i;
   }
   EXPECT_GE(countColour(page, RectI(254, 20, 500, 150), ColorI(0, 0, 0)), 40) << "the question's formula";

   // The 3D scene after it: the client flew its camera to the path's end,
   // where the view shows sky above the valley, grass along the bottom,
   // the lake to the right and the sign in the middle (its orange block and
   // the question board with the answers' colours).
   EXPECT_LT(log.find("Saved the question screen"), log.find("Scene: the client flies the camera.")) << log;
   EXPECT_NE(log.find("Scene: the camera landed at -5 12 10."), std::string::npos) << log;
   EXPECT_NE(log.find("Saved the 3D scene to screenshots/scene.png."), std::string::npos) << log;
   EXPECT_NE(log.find("Picture of the 3D scene: " + (demo / "screenshots/scene.png").string()),
             std::string::npos)
       << log;
   FileStream sceneFile;
   ASSERT_TRUE(sceneFile.open((demo / "screenshots/scene.png").string().c_str(), FileStream::AccessRead));
   GBitmap scene;
   ASSERT_TRUE(scene.readPNG(sceneFile));
   ASSERT_EQ(scene.getWidth(), 800u);
   ASSERT_EQ(scene.getHeight(), 600u);
   const auto sky = [](const ColorI& c) { return c.blue > 150 && c.blue >= c.green && c.blue > c.red + 30; };
   const auto grass = [](const ColorI& c) { return c.green > c.red + 20 && c.green > c.blue + 20; };
   const auto water = [](const ColorI& c) { return c.blue > 100 && c.red < 60 && c.blue > c.green + 40; };
   EXPECT_GE(percentOf(scene, RectI(250, 10, 300, 110), sky), 90) << "sky";
   EXPECT_GE(percentOf(scene, RectI(0, 540, 800, 50), grass), 90) << "grass";
   EXPECT_GE(percentOf(scene, RectI(620, 330, 170, 70), water), 90) << "the lake";
   EXPECT_EQ(percentOf(scene, RectI(0, 300, 300, 300), water), 0) << "the lake";
   const RectI board(300, 140, 200, 210);
   const struct
   {
      const char* what;
      RectI area;
      bool (*match)(const ColorI&);
      S32 least;
   } signParts[] = {
       {"the sign's block", RectI(360, 360, 80, 70),
        [](const ColorI& c) { return c.red > 200 && c.green > 100 && c.green < 190 && c.blue < 90; }, 500},
       {"the board's page", board,
        [](const ColorI& c) { return c.red > 215 && c.green > 215 && c.blue > 215; }, 5000},
       {"a red answer frame", board,
        [](const ColorI& c) { return c.red > 200 && c.green < 90 && c.blue < 90; }, 100},
       {"a blue answer frame", board,
        [](const ColorI& c) { return c.blue > 200 && c.red < 90 && c.green < 90; }, 100},
   };
   for (const auto& part : signParts)
      EXPECT_GE(countWhere(scene, part.area, part.match), part.least) << part.what;
   // The clock in the top left corner: its green frame around a darkened
   // field with the time in green.
   EXPECT_GE(countColour(scene, RectI(10, 10, 80, 24), ColorI(0, 255, 0)), 2 * 80 + 2 * 22) << "the clock";
   EXPECT_GE(countWhere(scene, RectI(11, 11, 78, 22), [](const ColorI& c) { return c.blue < 150 && c.red < 100; }),
             78 * 22 / 2)
       << "the clock's field";
   // Then the world editor over the scene with the sign selected: its yellow
   // selection box and the gizmo's teal axes.
   EXPECT_LT(log.find("Saved the 3D scene"), log.find("Editor opened.")) << log;
   EXPECT_NE(log.find("Picture of the editor: " + (demo / "screenshots/editor.png").string()),
             std::string::npos)
       << log;
   FileStream editorFile;
   ASSERT_TRUE(editorFile.open((demo / "screenshots/editor.png").string().c_str(), FileStream::AccessRead));
   GBitmap editor;
   ASSERT_TRUE(editor.readPNG(editorFile));
   const RectI whole(0, 0, 800, 600);
   EXPECT_GE(
       countWhere(editor, whole, [](const ColorI& c) { return c.red > 240 && c.green > 240 && c.blue < 40; }),
       200)
       << "the selection box";
   EXPECT_GE(countWhere(editor, whole,
                        [](const ColorI& c) { return c.red < 40 && c.green > 100 && c.green == c.blue; }),
             30)
       << "the gizmo";
   // Where the sign stands, the selected sign itself shows: its orange
   // block and the board's answer frames, not hidden behind the grass
   // replicator's placement area.
   for (const auto& part : signParts)
      EXPECT_GE(countWhere(editor, part.area, part.match), part.least / 2) << "the selected sign: " << part.what;
}

// The scene's structures in the saved view: the house (its mirror front
// showing the grass, its sunlit east wall, the doorway its door slid open
// from) and the slate tower of the hand-written .map beside it.
TEST(DemoRunTest, SceneShowsTheHouseAndTheTower)
{
   ZipTest::TempFolder folder;
   std::filesystem::path program, source;
   const std::filesystem::path demo = copyDemo(folder, program, source);
   if (demo.empty()) GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";
   const std::filesystem::path runtime = makeRuntimeFolder(folder);
   ASSERT_EQ(std::system(runCommand(demo, runtime, source, program).c_str()), 0);
   const std::string log = readWholeFile((demo / "run.log").string());
   ASSERT_EQ(readWholeFile((demo / "exit.txt").string()), "0\n") << log;
   // The client lit the scene once it held the house, before the flight (or
   // read the lighting a run in the source folder kept).
   const size_t lit =
       std::min(log.find("Scene lighting complete"), log.find("Successfully loaded mission lighting"));
   EXPECT_LT(lit, log.find("Scene: the client flies the camera.")) << log;
   for (const char* complaint : {"Unable to load interior", "could not register door", "Invalid packet",
                                 "AudioEmitter::", "Failed to light"})
      EXPECT_EQ(log.find(complaint), std::string::npos) << complaint << "\n" << log;

   FileStream sceneFile;
   ASSERT_TRUE(sceneFile.open((demo / "screenshots/scene.png").string().c_str(), FileStream::AccessRead))
       << log;
   GBitmap scene;
   ASSERT_TRUE(scene.readPNG(sceneFile));
   ASSERT_EQ(scene.getWidth(), 800u);
   ASSERT_EQ(scene.getHeight(), 600u);
   // The camera's last view has the house and the tower in its lower left;
   // how far the camera got varies a little, so pixels are counted there.
   const RectI left(0, 300, 320, 180);
   const struct
   {
      const char* what;
      bool (*match)(const ColorI&);
      S32 least;
   } parts[] = {
       // Blended over the reflected grass: greener than stone, darker than grass seen directly.
       {"the mirror front",
        [](const ColorI& c)
        { return c.green > 90 && c.green < 180 && c.green > c.red + 30 && c.green > c.blue + 50; },
        3000},
       {"the east wall's stone",
        [](const ColorI& c)
        { return c.red > 170 && c.red > c.green && c.green > c.blue && c.blue > 110 && c.blue < 180; },
        2000},
       // A closed door would show its sunlit planks.
       {"the open doorway", [](const ColorI& c) { return c.red < 60 && c.green < 45 && c.blue < 35; }, 300},
       // Lit by the scene's lights like the other objects (the ground's
       // light below it), the slate keeps its hue darker than unlit.
       {"the slate tower",
        [](const ColorI& c) { return c.blue > c.red && c.red > c.green && c.red > 40 && c.red < 160; }, 2000},
   };
   for (const auto& part : parts)
      EXPECT_GE(countWhere(scene, left, part.match), part.least) << part.what;
}

// Two runs in one folder: the first lights the scene and saves the cache,
// the second loads it at the start and does not relight, leaving it as it
// was.
TEST(DemoRunTest, SecondRunLoadsTheLightingCache)
{
   ZipTest::TempFolder folder;
   std::filesystem::path program, source;
   const std::filesystem::path demo = copyDemo(folder, program, source);
   if (demo.empty()) GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";
   const std::filesystem::path runtime = makeRuntimeFolder(folder);
   auto caches = [&]()
   {
      std::vector<std::filesystem::path> found;
      for (const auto& entry : std::filesystem::directory_iterator(demo / "art/scene"))
         if (entry.path().extension() == ".ml") found.push_back(entry.path());
      return found;
   };
   for (const auto& kept : caches())
      std::filesystem::remove(kept);

   ASSERT_EQ(std::system(runCommand(demo, runtime, source, program).c_str()), 0);
   const std::string first = readWholeFile((demo / "run.log").string());
   EXPECT_NE(first.find("Successfully saved mission lighting file: 'art/scene/scene_"), std::string::npos) << first;
   const std::vector<std::filesystem::path> saved = caches();
   ASSERT_EQ(saved.size(), 1u) << first;
   const std::string bytes = readWholeFile(saved[0].string());

   ASSERT_EQ(std::system(runCommand(demo, runtime, source, program).c_str()), 0);
   const std::string second = readWholeFile((demo / "run.log").string());
   EXPECT_EQ(readWholeFile((demo / "exit.txt").string()), "0\n") << second;
   EXPECT_NE(second.find(" Successfully loaded mission lighting file: 'art/scene/scene_"), std::string::npos) << second;
   EXPECT_EQ(second.find("Starting scene lighting..."), std::string::npos) << second;
   EXPECT_EQ(second.find("Successfully saved"), std::string::npos) << second;
   EXPECT_EQ(readWholeFile(saved[0].string()), bytes);
   EXPECT_LT(second.find(" Successfully loaded mission lighting"), second.find("Scene: the client flies the camera."))
       << second;
}

// The building file in the demo is what its tool writes today.
TEST(DemoRunTest, BuildingIsTheToolsOutput)
{
   const std::filesystem::path tool = std::filesystem::current_path().parent_path() / "makeDemoBuilding";
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   if (!source || !std::filesystem::exists(tool)) GTEST_SKIP() << "needs makeDemoBuilding next to the tests";
   ZipTest::TempFolder folder;
   const std::filesystem::path written = std::filesystem::path(folder.path()) / "building.dif";
   ASSERT_EQ(std::system(("'" + tool.string() + "' '" + written.string() + "' > /dev/null").c_str()), 0);
   const std::string made = readWholeFile(written.string());
   EXPECT_GT(made.size(), 1000u);
   EXPECT_TRUE(made ==
               readWholeFile((std::filesystem::path(source) / "demo/art/scene/building.dif").string()))
       << "run makeDemoBuilding in the repository's folder";
}

// The sign's shape file in the demo is what the tool writes today.
TEST(DemoRunTest, SignShapeIsTheToolsOutput)
{
   const std::filesystem::path tool = std::filesystem::current_path().parent_path() / "makeDemoShape";
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   if (!source || !std::filesystem::exists(tool)) GTEST_SKIP() << "needs makeDemoShape next to the tests";
   ZipTest::TempFolder folder;
   const std::filesystem::path written = std::filesystem::path(folder.path()) / "sign.dts";
   ASSERT_EQ(std::system(("'" + tool.string() + "' '" + written.string() + "' > /dev/null").c_str()), 0);
   const std::string made = readWholeFile(written.string());
   EXPECT_GT(made.size(), 1000u);
   EXPECT_TRUE(made == readWholeFile((std::filesystem::path(source) / "demo/art/scene/sign.dts").string()))
       << "run makeDemoShape in the repository's folder";
}

// Another windowed program of the same user holds the single-instance lock:
// the run fails, and says which lock and what to do.
TEST(DemoRunTest, HeldLockFailsTheRunAndIsNamed)
{
   ZipTest::TempFolder folder;
   std::filesystem::path program, source;
   const std::filesystem::path demo = copyDemo(folder, program, source);
   if (demo.empty()) GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";
   const std::filesystem::path runtime = makeRuntimeFolder(folder);
   const std::string lock = (runtime / "DrovikTest").string();
   ASSERT_TRUE(Platform::ensureSingleInstanceAt(lock.c_str()));
   const int status = std::system(runCommand(demo, runtime, source, program).c_str());
   Platform::releaseSingleInstance();
   ASSERT_EQ(status, 0);
   const std::string log = readWholeFile((demo / "run.log").string());
   EXPECT_NE(readWholeFile((demo / "exit.txt").string()), "0\n") << log;
   EXPECT_NE(log.find("holds the single-instance lock " + lock + ". Close that program and start again."),
             std::string::npos)
       << log;
   EXPECT_NE(log.find("the demo saved no picture"), std::string::npos) << log;
   EXPECT_FALSE(std::filesystem::exists(demo / "screenshots/startScreen.png"));
}

// The scene's actors in the headless run: after the camera's flight the
// client runs the runner (its shirt and trousers left of the sign, seen
// from its camera, which stops where the camera landed), with the gem
// beside it, the sun's and the lamp's flares, grass tufts around the sign
// and snow flakes over the grass on the left; an explosion went off and
// the grass was scattered on the client.
TEST(DemoRunTest, SceneShowsTheRunnerAndWhatSurroundsIt)
{
   ZipTest::TempFolder folder;
   std::filesystem::path program, source;
   const std::filesystem::path demo = copyDemo(folder, program, source);
   if (demo.empty()) GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";
   const std::filesystem::path runtime = makeRuntimeFolder(folder);
   ASSERT_EQ(std::system(runCommand(demo, runtime, source, program).c_str()), 0);
   const std::string log = readWholeFile((demo / "run.log").string());
   ASSERT_EQ(readWholeFile((demo / "exit.txt").string()), "0\n") << log;

   std::size_t at = 0;
   for (const char* line :
        {"Scene: the camera landed at -5 12 10.", "Scene: the client runs the runner.",
         "Scene: an explosion goes off by the sign.", "Scene: the runner jumps.",
         "Scene: the runner stopped at -6.79 28.06 0.", "Saved the 3D scene to screenshots/scene.png."})
   {
      const std::size_t found = log.find(line, at);
      ASSERT_NE(found, std::string::npos) << line << "\n" << log;
      at = found;
   }
   EXPECT_NE(log.find("fxFoliageReplicator - Client Foliage Replication Startup is complete."),
             std::string::npos)
       << log;
   // The engine's own complaints; the sound library's lines about a machine
   // without a sound device are not the demo's.
   std::string engineLog;
   {
      std::istringstream lines(log);
      for (std::string line; std::getline(lines, line);)
         if (line.rfind("AL lib:", 0) != 0) engineLog += line + "\n";
   }
   for (const char* complaint :
        {"Could not", "Unable to", "unsafe", "Invalid packet", "fxFoliageReplicator - Could"})
      EXPECT_EQ(engineLog.find(complaint), std::string::npos) << complaint << "\n" << log;

   FileStream sceneFile;
   ASSERT_TRUE(sceneFile.open((demo / "screenshots/scene.png").string().c_str(), FileStream::AccessRead));
   GBitmap scene;
   ASSERT_TRUE(scene.readPNG(sceneFile));
   ASSERT_EQ(scene.getWidth(), 800u);
   ASSERT_EQ(scene.getHeight(), 600u);
   const struct
   {
      const char* what;
      RectI area;
      bool (*match)(const ColorI&);
      S32 least;
   } parts[] = {
       {"the runner's shirt", RectI(150, 430, 180, 170),
        [](const ColorI& c) { return c.red > 150 && c.green < 80 && c.blue < 80; }, 300},
       {"the runner's trousers", RectI(150, 430, 180, 170),
        [](const ColorI& c) { return c.blue > 120 && c.red < 80 && c.green < 110; }, 150},
       {"the gem", RectI(250, 430, 100, 100),
        [](const ColorI& c) { return c.red > 120 && c.blue > 150 && c.green < 110; }, 100},
       {"the sun's flare", RectI(60, 0, 220, 200),
        [](const ColorI& c) { return c.red > 235 && c.green > 235 && c.blue > 235; }, 1500},
       {"the lamp's flare", RectI(440, 400, 120, 120),
        [](const ColorI& c) { return c.red > 240 && c.green > 230; }, 150},
       {"grass tufts", RectI(0, 430, 800, 170),
        [](const ColorI& c) { return c.green > c.red + 25 && c.blue < 70 && c.red > 90; }, 3000},
       {"snow flakes", RectI(0, 300, 260, 130),
        [](const ColorI& c) { return c.blue > 180 && c.red > 140 && c.blue > c.red + 10; }, 30},
   };
   for (const auto& part : parts)
      EXPECT_GE(countWhere(scene, part.area, part.match), part.least) << part.what;
}

// The shape files in the demo are what their tools write today.
TEST(DemoRunTest, ShapesAreTheToolsOutput)
{
   struct Tool
   {
      const char* name;
      std::vector<const char*> files;
   };
   const Tool tools[] = {{"makeDemoPlayer", {"runner.dts", "gem.dts", "gun.dts"}}, {"makeDemoCar", {"car.dts", "tyre.dts"}}};
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   for (const Tool& t : tools)
   {
      const std::filesystem::path tool = std::filesystem::current_path().parent_path() / t.name;
      if (!source || !std::filesystem::exists(tool)) GTEST_SKIP() << "needs " << t.name << " next to the tests";
      ZipTest::TempFolder folder;
      ASSERT_EQ(std::system(("'" + tool.string() + "' '" + folder.path() + "' > /dev/null").c_str()), 0) << t.name;
      for (const char* name : t.files)
      {
         const std::string made = readWholeFile((std::filesystem::path(folder.path()) / name).string());
         EXPECT_GT(made.size(), 500u) << name;
         EXPECT_TRUE(made == readWholeFile((std::filesystem::path(source) / "demo/art/scene" / name).string()))
             << name << ": run " << t.name << " in the repository's folder";
      }
   }
}
