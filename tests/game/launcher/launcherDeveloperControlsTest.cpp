// The launcher carries the console, tree and folder controls of the
// developer tools, and none of the game program's editors.

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/consoleObject.h"
#include "console/simTestFixture.h"

namespace
{
class LauncherDeveloperControlsTest : public SimTest
{
};

TEST_F(LauncherDeveloperControlsTest, CarriesTheSharedControlsOnly)
{
   for (const char* name : {"GuiTreeViewCtrl", "GuiConsole", "GuiConsoleEditCtrl", "GuiConsoleTextCtrl",
                            "GuiDirectoryTreeCtrl", "GuiDirectoryFileListCtrl"})
      EXPECT_NE(AbstractClassRep::findClassRep(name), nullptr) << name;
   for (const char* name : {"GuiInspector", "GuiMenuBar", "WorldEditor"})
      EXPECT_EQ(AbstractClassRep::findClassRep(name), nullptr) << name;
   EXPECT_STREQ(Con::evaluate("return isDebugBuild();"), "0");
}
} // namespace
