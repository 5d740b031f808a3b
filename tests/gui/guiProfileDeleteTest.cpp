// A script deletes a profile that controls on the canvas still point at: the
// profile is unregistered at once, and the controls go on drawing, taking
// input, sleeping, waking and being deleted with it until they let it go.

#include <gtest/gtest.h>

#include "guiContainerFixture.h"

#include <string>

namespace
{
class GuiProfileDeleteTest : public GuiContainerTest
{
protected:
   void TearDown() override
   {
      Platform::clearRealMillisecondsOverride();
      eval("if (isObject(PHDlg)) PHDlg.delete(); if (isObject(PHNext)) PHNext.delete();");
      GuiContainerTest::TearDown();
   }

   void frame() { canvas->renderFrame(false, false); }

   // Rests the mouse on (x, y) long enough for the tooltip to be drawn.
   void hover(S32 x, S32 y)
   {
      Platform::setRealMillisecondsOverride(1000);
      moveTo(x, y);
      frame();
      Platform::setRealMillisecondsOverride(3000);
      frame();
      frame();
   }

   void click(S32 x, S32 y)
   {
      advanceTime(1000);
      moveTo(x, y);
      mouseButton(true);
      mouseButton(false);
   }
};

struct ProfileDeleteRow
{
   const char* name;
   std::string setup;  // profiles and callbacks, before PHDlg is made
   const char* ctrl;   // the one control in PHDlg
   const char* remove; // run while PHDlg is on the canvas
   const char* gone;   // the profile no longer found by name
};

const char* const kProfiles =
    "new GuiControlProfile(PHProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; opaque = true;"
    " border = true; modal = true; };"
    "new GuiControlProfile(PHTipProfile) { fontType = \"DejaVu Sans\"; fontSize = 12; };";
} // namespace

TEST_F(GuiProfileDeleteTest, ProfileDeletedByAScriptStaysValidForTheControlsUsingIt)
{
   const ProfileDeleteRow rows[] = {
       {"profile field's profile deleted while awake", kProfiles,
        "new GuiButtonCtrl(PHCtrl) { profile = PHProfile;", "PHProfile.delete();", "PHProfile"},
       {"tooltip profile deleted after the tooltip was drawn", kProfiles,
        "new GuiButtonCtrl(PHCtrl) { profile = PHProfile; tooltipprofile = PHTipProfile;",
        "PHTipProfile.delete();", "PHTipProfile"},
       {"profile deleted by the control's own onWake",
        std::string(kProfiles) + "function PHWaker::onWake(%this) { PHProfile.delete(); }",
        "new GuiControl(PHWaker) { profile = PHProfile;", "", "PHProfile"},
       {"profile a script-made control took by default deleted",
        "new GuiControlProfile(GuiShapeNameHudProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; };",
        "new GuiShapeNameHud(PHHud) {", "GuiShapeNameHudProfile.delete();", "GuiShapeNameHudProfile"},
       {"default profile deleted, then a new control wakes", "", "new GuiControl(PHPlain) {",
        "GuiDefaultProfile.delete();"
        "new GuiControl(PHNext) { position = \"0 0\"; extent = \"50 50\"; };"
        "Canvas.pushDialog(PHNext, 6);",
        "GuiDefaultProfile"},
   };
   for (const ProfileDeleteRow& row : rows)
   {
      SCOPED_TRACE(row.name);
      if (!Sim::findObject("GuiDefaultProfile")) profile = makeProfile();
      eval(row.setup.c_str());
      eval((std::string("new GuiControl(PHDlg) { profile = GuiDefaultProfile; position = \"0 0\";"
                        " extent = \"800 600\"; ") +
            row.ctrl +
            " position = \"100 100\"; extent = \"200 40\"; text = \"Hold\"; tooltip = \"tip\"; }; };"
            "Canvas.pushDialog(PHDlg, 5);")
               .c_str());
      ASSERT_STREQ(eval("return PHDlg.getCount();"), "1");
      hover(150, 120);
      eval(row.remove);
      EXPECT_EQ(Sim::findObject(row.gone), nullptr);

      hover(150, 120);
      click(150, 120);
      key(KEY_TAB, ActionMake);
      eval("Canvas.popDialog(PHDlg); Canvas.pushDialog(PHDlg, 5);");
      frame();
      eval("Canvas.popDialog(PHDlg); PHDlg.getObject(0).delete(); PHDlg.delete();"
           "if (isObject(PHNext)) PHNext.delete();");
      frame();
      EXPECT_EQ(Sim::findObject("PHDlg"), nullptr);
      eval("if (isObject(PHProfile)) PHProfile.delete(); if (isObject(PHTipProfile)) PHTipProfile.delete();"
           "if (isObject(GuiShapeNameHudProfile)) GuiShapeNameHudProfile.delete();");
   }
}
