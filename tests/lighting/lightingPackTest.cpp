// The lighting pack's start-up banner, relight filter with its editor
// highlight, and qkCompileAllScripts over a folder of scripts, including a
// file name written to break out of a quoted string.

#include "../console/folderSimTestFixture.h"

#include "console/console.h"
#include "editors/editTSCtrl.h"
#include "game/game.h"
#include "lighting/qkLightingPack.h"
#include "sceneGraph/sceneObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// A function-local static, so the capture consumer and linesOf share one list.
std::vector<std::string>& captured()
{
   static std::vector<std::string> lines;
   return lines;
}

// The console consumer; the level is ignored and every line is kept.
void capture(S32, const char* text)
{
   captured().push_back(text);
}

// Console lines printed while f runs.
template <class F> std::vector<std::string> linesOf(F f)
{
   // Cleared first and removed as a consumer afterwards, so only lines printed during f are
   // returned, as a copy.
   captured().clear();
   Con::addConsumer(capture);
   f();
   Con::removeConsumer(capture);
   return captured();
}

// The dashed line that opens and closes the banner and the compile output.
const char* const Dashes = "//-----------------------------------------------";

// A box-shaped object of any type mask in the server container.
class MarkerObject : public SceneObject
{
public:
   // resetWorldBox derives the world box from the object box just set. The object is never
   // registered with Sim; tests add it to gServerContainer directly.
   MarkerObject(U32 type, const Box3F& box)
   {
      mTypeMask = type;
      mObjectBox = box;
      resetWorldBox();
   }
};
} // namespace

class LightingPackTest : public FolderSimTest
{
protected:
   LightingPackTest() : FolderSimTest("kg_lightpack_") {}

   void SetUp() override
   {
      FolderSimTest::SetUp();
      // The filter variables are registered first, then set to off with radius 20 and the camera
      // at the origin, so every test starts alike.
      qkRegisterRelightFilterVariables();
      setFilter(false, false, false, 20.0f);
      EditTSCtrl::smEditCameraPosition.set(0.0f, 0.0f, 0.0f);
   }

   void TearDown() override
   {
      // Turns the filter off again so no setting leaks into later tests.
      setFilter(false, false, false, 20.0f);
      FolderSimTest::TearDown();
   }

   static void setFilter(bool on, bool byDistance, bool visible, F32 radius)
   {
      Con::setBoolVariable("SceneLighting::qkFilterRelight", on);
      Con::setBoolVariable("SceneLighting::qkFilterRelightByDistance", byDistance);
      Con::setBoolVariable("SceneLighting::qkFilterRelightVisible", visible);
      Con::setFloatVariable("SceneLighting::qkFilterRelightByDistanceRadius", radius);
   }

   static void writeFile(const std::string& path, const std::string& text)
   {
      // A bare file name has an empty parent, so "." is created instead. The temporary ofstream
      // closes at the end of the statement, flushing the text before any compile.
      std::filesystem::create_directories(std::filesystem::path(path).parent_path().empty()
                                              ? std::filesystem::path(".")
                                              : std::filesystem::path(path).parent_path());
      std::ofstream(path) << text;
   }
};

TEST_F(LightingPackTest, BannerListsTheOptionsBetweenTheDashedLines)
{
   // Registering the game variables prints the banner.
   const std::vector<std::string> lines = linesOf([] { gameRegisterVariables(); });
   size_t first = 0;
   // If no dashed line is found, first equals the size and the assert below fails.
   while (first < lines.size() && lines[first] != Dashes)
      first++;
   // The banner needs 16 lines from the first dashes: version, core, base, the options header, ten
   // options and the closing dashes.
   ASSERT_LT(first + 15, lines.size());
   EXPECT_NE(lines[first + 1].find("1.4.0.0"), std::string::npos);
   EXPECT_EQ(lines[first + 2], "  Lighting Pack Core version: 2.2");
   EXPECT_EQ(lines[first + 3], "  Based on Drovik version: 1.4");
   EXPECT_EQ(lines[first + 4], "  Compiled lighting options:");
   const char* const options[] = {"QK_LIGHTING",
                                  "QK_USE_TERRAIN_COLOR_CORRECTION",
                                  "QK_STATIC_LIGHT_SHADOWS_BLUR",
                                  "QK_TRANSPARENT_INTERIORS",
                                  "QK_ADVANCED_INTERIOR_LIGHTING",
                                  "QK_ADVANCED_DYNAMIC_SHADOWS",
                                  "QK_ADVANCED_DTS_DYNAMIC_LIGHTING",
                                  "QK_ADVANCED_PARTICLE_LIGHTING",
                                  "QK_OVEREXPOSED_SELFILLUMINATION",
                                  "QK_INTERIOR_DETAILMAPPING"};
   for (U32 i = 0; i < 10; i++)
   {
      const std::string& line = lines[first + 5 + i];
      const std::string head = std::string("    ") + options[i] + " -";
      EXPECT_EQ(line.compare(0, head.size(), head), 0) << line;
      // Each option name is padded with spaces so its state starts at column 39.
      EXPECT_EQ(line.find_first_not_of(' ', head.size()), 39u) << line;
      // Only index 3, QK_TRANSPARENT_INTERIORS, is compiled out.
      EXPECT_EQ(line.substr(39), i == 3 ? "disabled" : "enabled") << line;
   }
   EXPECT_EQ(lines[first + 15], Dashes);
}

TEST_F(LightingPackTest, RelightFilterByDistanceAroundTheEditorCamera)
{
   EditTSCtrl::smEditCameraPosition.set(100.0f, 0.0f, 0.0f);
   // The camera box spans 80..120 in x with radius 20.
   const Box3F touching(Point3F(120, -1, -1), Point3F(130, 1, 1));
   const Box3F inside(Point3F(99, -1, -1), Point3F(101, 1, 1));
   const Box3F farBox(Point3F(121, -1, -1), Point3F(130, 1, 1));
   struct Case
   {
      const char* name;
      bool on, byDistance, visible, force;
      const Box3F& box;
      bool accepted;
   };
   // The filter needs all three switches; distance alone, or Visible off, changes nothing or
   // rejects everything. The edge at x = 120 counts as inside, but 121 does not. Forcing applies
   // the distance test even while the filter is off.
   const Case cases[] = {
       {"filter off: every box", false, false, false, false, farBox, true},
       {"distance alone does not filter", false, true, true, false, farBox, true},
       {"filter and distance, Visible off: none", true, true, false, false, inside, false},
       {"near the camera", true, true, true, false, inside, true},
       {"touching the camera box's edge", true, true, true, false, touching, true},
       {"beyond the camera box", true, true, true, false, farBox, false},
       {"forced while off", false, false, true, true, farBox, false},
       {"forced while off, near", false, false, true, true, touching, true},
   };
   for (const Case& c : cases)
   {
      setFilter(c.on, c.byDistance, c.visible, 20.0f);
      EXPECT_EQ(qkRelightFilterAccepts(c.box, c.force), c.accepted) << c.name;
   }
}

TEST_F(LightingPackTest, HighlightPicksTheInteriorsTheFilterWouldRelight)
{
   EditTSCtrl::smEditCameraPosition.set(0.0f, 0.0f, 0.0f);
   // The filter is off but Visible is on, the state the highlight is tested in.
   setFilter(false, false, true, 20.0f);
   // The near type-8 box lies within the camera box of -20..20. The far one lies outside it. The
   // 0x80000000 box is near but of the wrong type, so only the first should be picked.
   MarkerObject nearInterior(8, Box3F(Point3F(5, 5, 0), Point3F(10, 10, 5)));
   MarkerObject farInterior(8, Box3F(Point3F(50, 50, 0), Point3F(60, 60, 5)));
   MarkerObject nearShape(0x80000000u, Box3F(Point3F(0, 0, 0), Point3F(1, 1, 1)));
   for (MarkerObject* object : {&nearInterior, &farInterior, &nearShape})
      ASSERT_TRUE(gServerContainer.addObject(object));
   Vector<SceneObject*> picked;
   qkCollectRelightHighlights(picked);
   for (MarkerObject* object : {&nearInterior, &farInterior, &nearShape})
      gServerContainer.removeObject(object);
   ASSERT_EQ(picked.size(), 1u);
   EXPECT_EQ(picked[0], &nearInterior);
}

TEST_F(LightingPackTest, CompileAllScriptsCompilesEveryScriptAndGuiFile)
{
   // A first run with no scripts reports zero files.
   std::vector<std::string> lines = linesOf([] { Con::evaluate("qkCompileAllScripts();"); });
   ASSERT_GE(lines.size(), 3u);
   EXPECT_EQ(lines[1], Dashes);
   EXPECT_EQ(lines[4], "Performing full script recompile...");
   EXPECT_EQ(lines[5], "Compiling cs files...");
   EXPECT_NE(std::find(lines.begin(), lines.end(), "Done (0 files compiled)."), lines.end());

   // One script at the top and two in a sub folder; the .gui file is compiled too.
   writeFile("one.cs", "$compiledOne = 1;\n");
   writeFile("sub/two.cs", "$compiledTwo = 2;\n");
   writeFile("sub/panel.gui", "$compiledPanel = 3;\n");
   // Without this path the resource manager would not see the new files.
   gResourceManager->addPath(".");
   lines = linesOf([] { Con::evaluate("qkCompileAllScripts();"); });
   EXPECT_NE(std::find(lines.begin(), lines.end(), "Done (3 files compiled)."), lines.end());
   // Each compiled file is written next to its source with ".dso" added.
   for (const char* compiled : {"one.cs.dso", "sub/two.cs.dso", "sub/panel.gui.dso"})
      EXPECT_TRUE(std::filesystem::exists(compiled)) << compiled;
   // Compiling runs nothing.
   EXPECT_STREQ(Con::getVariable("$compiledOne"), "");
}

TEST_F(LightingPackTest, QuotesInAFileNameStayInTheName)
{
   // Cleared first, so only running a file name as script could set it.
   Con::setVariable("$injected", "");
   // Each name closes a quoted string and calls script, one to quit and one to set $injected.
   const std::string names[] = {"a\");quit();(\".cs", "b\");$injected=1;(\".cs"};
   for (const std::string& name : names)
      writeFile(name, "$x = 1;\n");
   gResourceManager->addPath(".");
   const std::vector<std::string> lines = linesOf([] { Con::evaluate("qkCompileAllScripts();"); });
   // Both files compile under their literal names.
   EXPECT_NE(std::find(lines.begin(), lines.end(), "Done (2 files compiled)."), lines.end());
   for (const std::string& name : names)
      EXPECT_TRUE(std::filesystem::exists(name + ".dso")) << name;
   EXPECT_STREQ(Con::getVariable("$injected"), "");
}
