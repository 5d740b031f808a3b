// The window: its skin and buttons, dragging the title and the edges,
// minimising into slots, maximising and restoring, closing, cursors, the
// keyboard focus kept inside, and Ctrl+Tab between windows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiContainerFixture.h"

#include "gui/containers/guiTabPageCtrl.h"
#include "gui/containers/guiWindowCtrl.h"

namespace
{
// Counts the presses that reach it.
class PressProbe : public GuiControl
{
public:
   // Every press delivered to the probe bumps this count; the unmovable-window test expects 0 when
   // the title takes the press and 1 when it passes through.
   S32 presses = 0;
   void onMouseDown(const GuiEvent&) override { presses++; }
};

// Fixture that puts every window into the fixture's content control unless given another parent.
// The skin art and profiles are written in SetUp before any window exists, because waking a window
// reads its bitmap array from its profile.
class WindowTest : public GuiContainerTest
{
protected:
   void SetUp() override
   {
      GuiContainerTest::SetUp();
      // 23 pieces of 16 x 16: title height 20, resize margins 10.
      writeCells("art/window", std::vector<U32>(23, 16), 16);
      // One piece short of the 23 the window needs; the skin test expects a window with this art
      // to fail to wake.
      writeCells("art/window22", std::vector<U32>(22, 16), 16);
      // Centred titles put the buttons on the left: close x 0, minimise
      // 18, maximise 36, each 16 x 16.
      eval("new GuiControlProfile(WindowProfile) { hasBitmapArray = true; bitmap = \"art/window\";"
           " justify = center; modal = true; };"
           "new GuiControlProfile(FieldProfile) { tab = true; canKeyFocus = true; modal = true; };");
   }

   // Builds a script declaration from the arguments, runs it, looks the window up by name and adds
   // it to the parent. For example ("Win", 100, 100, 200, 150) runs: new GuiWindowCtrl(Win) {
   // profile = WindowProfile; position = "100 100"; extent = "200 150"; }. Extra fields go last,
   // so they override the profile set before them.
   GuiWindowCtrl* makeWindow(const char* name, S32 x, S32 y, S32 w, S32 h, const char* fields = "",
                             GuiControl* parent = nullptr)
   {
      eval((std::string("new GuiWindowCtrl(") + name + ") { profile = WindowProfile; position = \"" +
            std::to_string(x) + " " + std::to_string(y) + "\"; extent = \"" + std::to_string(w) + " " +
            std::to_string(h) + "\"; " + fields + " };")
               .c_str());
      GuiWindowCtrl* window = find<GuiWindowCtrl>(name);
      EXPECT_NE(window, nullptr);
      // Adding the window to a parent is what wakes it. A window whose wake fails is gone
      // afterwards, which the skin test checks by name. When the lookup fails, the EXPECT records
      // it and nullptr is returned.
      if (window) (parent ? parent : content)->addObject(window);
      return window;
   }

   static GuiControl* makeField(GuiControl* parent, S32 x, S32 y)
   {
      // Gets the fixture's 40 x 20 control, with a profile that can hold the keyboard focus and
      // take part in Tab stepping.
      GuiControl* field = makeControl(x, y, 40, 20);
      field->setControlProfile(find<GuiControlProfile>("FieldProfile"));
      // Tab stepping passes over inactive controls.
      field->setActive(true);
      parent->addObject(field);
      return field;
   }

   // Press and release on a button of the window where it is now.
   static void clickButton(GuiWindowCtrl* window, const RectI& button)
   {
      // Button rectangles are in window coordinates, but click takes screen coordinates. The 5, 5
      // offset lands well inside a 16 x 16 button.
      const Point2I at = window->toScreenPoint(button.point + Point2I(5, 5));
      click(window, at.x, at.y);
   }
};
} // namespace

TEST_F(WindowTest, TheSkinPlacesTheButtonsAndNeeds23Pieces)
{
   struct Case
   {
      const char* name;
      const char* fields;
      RectI close, minimize, maximize;
   };
   eval("new GuiControlProfile(LeftProfile : WindowProfile) { justify = left; textOffset = \"3 2\"; };"
        "new GuiControlProfile(CenterProfile : WindowProfile) { textOffset = \"3 2\"; };");
   // Left titles count back from the right edge: close at 200 - 16 - 3 = 181, maximise 18 further
   // left at 163, minimise at 145. Centred titles count forward from the 3 of textOffset: 3, 21,
   // 39. The y of 2 is the second number of textOffset.
   const Case cases[] = {
       {"left title: buttons on the right", "profile = LeftProfile;", RectI(181, 2, 16, 16),
        RectI(145, 2, 16, 16), RectI(163, 2, 16, 16)},
       {"centred title: buttons on the left", "profile = CenterProfile;", RectI(3, 2, 16, 16),
        RectI(21, 2, 16, 16), RectI(39, 2, 16, 16)},
   };
   for (const Case& c : cases)
   {
      GuiWindowCtrl* window = makeWindow("Win", 0, 0, 200, 150, c.fields);
      // If the window did not wake, the button checks would read an unbuilt skin, so the loop
      // stops here.
      ASSERT_TRUE(window->isAwake()) << c.name;
      EXPECT_EQ(window->getTitleHeight(), 20) << c.name;
      EXPECT_EQ(window->getCloseButton(), c.close) << c.name;
      EXPECT_EQ(window->getMinimizeButton(), c.minimize) << c.name;
      EXPECT_EQ(window->getMaximizeButton(), c.maximize) << c.name;
      // Each case reuses the name "Win", so the last window must be gone before the next
      // declaration.
      window->deleteObject();
   }

   // 22 pieces, or no bitmap array: the wake fails and the window goes.
   eval("new GuiControlProfile(Window22Profile : WindowProfile) { bitmap = \"art/window22\"; };"
        "new GuiControlProfile(PlainProfile) { };");
   for (const char* profileName : {"Window22Profile", "PlainProfile"})
   {
      // Cleared on each pass, so the printed check below can only match this profile's failed
      // wake.
      messages().clear();
      makeWindow("WindowWithShortSkin", 0, 0, 200, 150,
                 (std::string("profile = ") + profileName + ";").c_str());
      EXPECT_EQ(Sim::findObject("WindowWithShortSkin"), nullptr) << profileName;
      EXPECT_TRUE(printed("GuiControl::awaken: failed onWake for obj: WindowWithShortSkin")) << profileName;
   }
}

TEST_F(WindowTest, TheTitleDragsTheWindowInsideItsParent)
{
   struct Case
   {
      const char* name;
      S32 dx, dy;
      Point2I position;
   };
   // The parent is 800 x 600, so the window's corner is clamped to 800 - 200 = 600 and 600 - 150 =
   // 450. Past the left and top edges it stops at 0, 0.
   const Case cases[] = {
       {"a small move", 10, 20, Point2I(110, 120)},
       {"past the right and bottom edges", 790, 1000, Point2I(600, 450)},
       {"past the left and top edges", -500, -500, Point2I(0, 0)},
   };
   GuiWindowCtrl* window = makeWindow("Win", 100, 100, 200, 150);
   for (const Case& c : cases)
   {
      // Each case starts from the same place, so its offsets are measured from 100, 100.
      window->resize(Point2I(100, 100), Point2I(200, 150));
      // Screen 160, 110 is window point 60, 10, which lies inside the 20 high title.
      drag(window, 160, 110, 160 + c.dx, 110 + c.dy);
      EXPECT_EQ(window->getBounds(), RectI(c.position.x, c.position.y, 200, 150)) << c.name;
      EXPECT_FALSE(window->isMouseLocked()) << c.name;
   }
}

TEST_F(WindowTest, TitleClicksReachTheChildOfAnUnmovableWindow)
{
   for (bool canMove : {true, false})
   {
      GuiWindowCtrl* window = makeWindow("Win", 100, 100, 200, 150, canMove ? "" : "canMove = 0;");
      PressProbe* probe = makeControl<PressProbe>(60, 2, 40, 16);
      probe->setControlProfile(find<GuiControlProfile>("FieldProfile"));
      window->addObject(probe);
      // The press at screen 170, 105 is window point 70, 5, inside the probe on the title. A
      // movable window takes the drag and moves by 20, 20. An unmovable one lets the probe have
      // the press.
      drag(window, 170, 105, 190, 125);
      EXPECT_EQ(probe->presses, canMove ? 0 : 1) << canMove;
      EXPECT_EQ(window->getPosition(), canMove ? Point2I(120, 120) : Point2I(100, 100)) << canMove;
      window->deleteObject();
   }
}

TEST_F(WindowTest, EdgeDragsStopAtTheMinimumAndTheParent)
{
   struct Case
   {
      const char* name;
      const char* fields;
      Point2I press; // window coordinates
      S32 dx, dy;
      Point2I extent;
   };
   // Window point 195, 145 lies within 10 of both the right and bottom edges, so it is the corner.
   // Point 195, 100 lies only in the right margin, so only the width grows, 200 + 30 = 230. With
   // no minSize field, the smallest reachable extent is 50 x 50.
   const Case cases[] = {
       {"corner, smaller than allowed", "", Point2I(195, 145), -1000, -1000, Point2I(50, 50)},
       {"corner, larger than the parent", "", Point2I(195, 145), 1000, 1000, Point2I(800, 600)},
       {"right edge only", "", Point2I(195, 100), 30, 30, Point2I(230, 150)},
       {"bottom edge only", "", Point2I(100, 145), 30, 30, Point2I(200, 180)},
       {"minimum from the fields", "minSize = \"120 90\";", Point2I(195, 145), -1000, -1000,
        Point2I(120, 90)},
       {"edges fixed", "resizeWidth = 0; resizeHeight = 0;", Point2I(195, 145), 30, 30, Point2I(200, 150)},
   };
   for (const Case& c : cases)
   {
      GuiWindowCtrl* window = makeWindow("Win", 100, 100, 200, 150, c.fields);
      const Point2I at = window->toScreenPoint(c.press);
      drag(window, at.x, at.y, at.x + c.dx, at.y + c.dy);
      EXPECT_EQ(window->getExtent(), c.extent) << c.name;
      // Only the right and bottom edges resize, so the top-left corner never moves.
      EXPECT_EQ(window->getPosition(), Point2I(100, 100)) << c.name;
      window->deleteObject();
   }
}

TEST_F(WindowTest, MinimisedWindowsTakeSlotsAlongTheBottom)
{
   std::vector<GuiWindowCtrl*> windows;
   for (S32 i = 0; i < 3; i++)
      windows.push_back(makeWindow(("Win" + std::to_string(i)).c_str(), 100 + 30 * i, 100, 200, 150));
   for (GuiWindowCtrl* window : windows)
      clickButton(window, window->getMinimizeButton());
   for (S32 i = 0; i < 3; i++)
   {
      EXPECT_TRUE(windows[i]->isMinimized()) << i;
      EXPECT_EQ(windows[i]->getMinimizeIndex(), i);
      // Slot i sits at x 2 + 100 * i and is 98 wide, with the title's height of 20. Its y of 576
      // leaves it 4 above the bottom of the 600 high parent.
      EXPECT_EQ(windows[i]->getBounds(), RectI(2 + 100 * i, 576, 98, 20)) << i;
      // A minimised window takes every hit itself.
      EXPECT_EQ(windows[i]->findHitControl(Point2I(5, 5)), windows[i]) << i;
   }

   // Restoring the middle one frees its slot for the next.
   clickButton(windows[1], windows[1]->getMinimizeButton());
   EXPECT_FALSE(windows[1]->isMinimized());
   EXPECT_EQ(windows[1]->getBounds(), RectI(130, 100, 200, 150));
   GuiWindowCtrl* fourth = makeWindow("Win3", 10, 10, 200, 150);
   clickButton(fourth, fourth->getMinimizeButton());
   // The lowest free slot is reused, so the new window takes index 1 and x 2 + 100 = 102, not a
   // fourth slot.
   EXPECT_EQ(fourth->getMinimizeIndex(), 1);
   EXPECT_EQ(fourth->getPosition(), Point2I(102, 576));

   // A parent narrower than 100 (or too low) refuses.
   GuiControl* narrow = makeControl(0, 0, 99, 300, content);
   GuiWindowCtrl* inNarrow = makeWindow("Narrow", 0, 0, 60, 100, "", narrow);
   clickButton(inNarrow, inNarrow->getMinimizeButton());
   EXPECT_FALSE(inNarrow->isMinimized());
   EXPECT_EQ(inNarrow->getExtent(), Point2I(60, 100));
}

TEST_F(WindowTest, RestoringReturnsToTheSizeBeforeMaximising)
{
   GuiWindowCtrl* window = makeWindow("Win", 100, 100, 200, 150);
   clickButton(window, window->getMaximizeButton());
   EXPECT_TRUE(window->isMaximized());
   EXPECT_EQ(window->getBounds(), RectI(0, 0, 800, 600));
   clickButton(window, window->getMinimizeButton());
   EXPECT_TRUE(window->isMinimized());
   EXPECT_FALSE(window->isMaximized());
   // Minimising a maximised window clears the maximised state and uses slot 0.
   EXPECT_EQ(window->getBounds(), RectI(2, 576, 98, 20));
   // While minimised the minimise button restores.
   clickButton(window, window->getMinimizeButton());
   EXPECT_FALSE(window->isMinimized());
   // Restoring goes back to the size from before maximising, not to the full 800 x 600.
   EXPECT_EQ(window->getBounds(), RectI(100, 100, 200, 150));

   // Maximise twice toggles back; restoring keeps the window inside.
   clickButton(window, window->getMaximizeButton());
   // The saved bounds, 100, 100 at 200 x 150, no longer fit the 250 x 200 parent. The restore
   // shifts the window to 250 - 200 = 50 and 200 - 150 = 50.
   content->resize(Point2I(0, 0), Point2I(250, 200));
   clickButton(window, window->getMaximizeButton());
   EXPECT_FALSE(window->isMaximized());
   EXPECT_EQ(window->getBounds(), RectI(50, 50, 200, 150));
}

TEST_F(WindowTest, CloseRunsOnlyWhenReleasedOnTheButton)
{
   GuiWindowCtrl* window = makeWindow("Win", 100, 100, 200, 150, "closeCommand = \"$closed = 1;\";");
   // Console variables outlive the test that set them.
   Con::setVariable("$closed", "");
   const Point2I close = window->toScreenPoint(Point2I(5, 5));
   // Pressed on the close button but released 100, 50 away, so the command must not run.
   click(window, close.x, close.y, close.x + 100, close.y + 50);
   EXPECT_STREQ(Con::getVariable("$closed"), "");
   click(window, close.x, close.y);
   EXPECT_STREQ(Con::getVariable("$closed"), "1");
   // The command may delete the window.
   eval("Win.closeCommand = \"Win.delete();\";");
   // The command deletes the window during the click; the test needs the click to return and the
   // window to be gone.
   click(window, close.x, close.y);
   EXPECT_EQ(Sim::findObject("Win"), nullptr);
}

TEST_F(WindowTest, CursorsShowTheResizeZones)
{
   // The window sits in a parent that is not at the screen's origin.
   GuiControl* frame = makeControl(100, 50, 500, 400, content);
   GuiWindowCtrl* window = makeWindow("Win", 10, 10, 200, 150, "", frame);
   // The frame at 100, 50 plus the window at 10, 10 gives the screen origin of window point 0, 0.
   const Point2I origin(110, 60);
   EXPECT_EQ(cursorName(window, origin.x + 195, origin.y + 50), "none") << "before the cursors exist";
   declareCursors();
   struct Case
   {
      const char* name;
      const char* fields;
      Point2I at; // window coordinates
      const char* cursor;
   };
   // The resize margins are 10, so x 190 is the first column of the right zone on a 200 wide
   // window. Point 205 lies past the right edge. A fixed dimension drops its part of the corner
   // cursor.
   const Case cases[] = {
       {"right edge", "", Point2I(195, 50), "LeftRightCursor"},
       {"first column of the right zone", "", Point2I(190, 50), "LeftRightCursor"},
       {"bottom edge", "", Point2I(50, 145), "UpDownCursor"},
       {"corner", "", Point2I(199, 149), "NWSECursor"},
       {"inside", "", Point2I(100, 70), "none"},
       {"outside", "", Point2I(205, 50), "none"},
       {"corner, width fixed", "Win.resizeWidth = 0;", Point2I(199, 149), "UpDownCursor"},
       {"corner, height fixed", "Win.resizeHeight = 0;", Point2I(199, 149), "LeftRightCursor"},
       {"corner, both fixed", "Win.resizeWidth = 0; Win.resizeHeight = 0;", Point2I(199, 149), "none"},
   };
   for (const Case& c : cases)
   {
      // Fields set on Win persist between cases, so both resize flags are turned back on before
      // each case's own fields.
      eval((std::string("Win.resizeWidth = 1; Win.resizeHeight = 1; ") + c.fields).c_str());
      EXPECT_EQ(cursorName(window, origin.x + c.at.x, origin.y + c.at.y), c.cursor) << c.name;
   }
}

TEST_F(WindowTest, CtrlTabSelectsTheWindowWithTheNextTabIndex)
{
   std::vector<GuiWindowCtrl*> windows;
   std::vector<GuiControl*> fields;
   for (S32 i = 0; i < 3; i++)
   {
      eval(("new GuiWindowCtrl(Win" + std::to_string(i) +
            ") { profile = WindowProfile; extent = \"200 150\"; };")
               .c_str());
      // Each window gets its focusable field before it joins the content control.
      GuiWindowCtrl* window = find<GuiWindowCtrl>(("Win" + std::to_string(i)).c_str());
      fields.push_back(makeField(window, 20, 40));
      content->addObject(window);
      windows.push_back(window);
   }
   GuiWindowCtrl* empty = makeWindow("Empty", 0, 0, 200, 150);
   for (S32 i = 0; i < 3; i++)
      EXPECT_EQ(windows[i]->getTabIndex(), i);
   // The three windows holding a focusable field get tab indices 0, 1 and 2 in order. The window
   // with none gets -1.
   EXPECT_EQ(empty->getTabIndex(), -1);

   struct Case
   {
      U32 from;
      U32 to;
   };
   // Stepping from the last window wraps back to index 0.
   for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{2, 0}})
   {
      canvas->setFirstResponder(fields[c.from]);
      EXPECT_TRUE(fields[c.from]->onKeyDown(key(KEY_TAB, ModifierLCtrl))) << c.from;
      // The chosen window is brought to the top of the content's children, and its field takes the
      // focus.
      EXPECT_EQ(content->last(), windows[c.to]) << c.from;
      EXPECT_EQ(canvas->getFirstResponder(), fields[c.to]) << c.from;
   }

   // Keys to a hidden or inactive window are swallowed.
   windows[0]->setVisible(false);
   // A hidden window swallows the key, returning true. A visible, active one leaves it unhandled,
   // and an inactive one swallows it again.
   EXPECT_TRUE(windows[0]->onKeyDown(key(KEY_A)));
   windows[0]->setVisible(true);
   EXPECT_FALSE(windows[0]->onKeyDown(key(KEY_A)));
   windows[0]->setActive(false);
   EXPECT_TRUE(windows[0]->onKeyDown(key(KEY_A)));
}

TEST_F(WindowTest, TheFocusSearchStaysInsideWindowsAndPages)
{
   GuiWindowCtrl* window = makeWindow("Win", 0, 0, 300, 200);
   GuiTabPageCtrl* page = makeControl<GuiTabPageCtrl>(300, 0, 200, 200, content);
   GuiControl* outside = makeField(content, 600, 0);
   // The same cases run on a window and on a tab page. In each, the second field is nested one
   // level down in a holder, so the search must descend into children.
   for (GuiControl* owner : {static_cast<GuiControl*>(window), static_cast<GuiControl*>(page)})
   {
      GuiControl* first = makeField(owner, 10, 30);
      GuiControl* holder = makeControl(10, 60, 100, 100, owner);
      GuiControl* second = makeField(holder, 0, 0);
      struct Case
      {
         const char* name;
         GuiControl* current;
         bool next;
         GuiControl* found;
      };
      // A control outside the owner, or no current focus, gives nullptr in both directions rather
      // than starting a search.
      const Case cases[] = {
          {"next", first, true, second},
          {"next wraps to the first", second, true, first},
          {"previous wraps to the last", first, false, second},
          {"previous", second, false, first},
          {"from outside: none", outside, true, nullptr},
          {"from outside, previous: none", outside, false, nullptr},
          {"no focus: none", nullptr, true, nullptr},
      };
      for (const Case& c : cases)
      {
         GuiControl* found =
             c.next ? owner->findNextFocusable(c.current) : owner->findPrevFocusable(c.current);
         EXPECT_EQ(found, c.found) << owner->getClassName() << ": " << c.name;
         if (found)
         {
            // A found control also becomes the owner's first responder.
            EXPECT_EQ(owner->getFirstResponder(), found) << owner->getClassName() << ": " << c.name;
         }
      }
   }
   // The canvas's Tab cycles inside the window holding the focus.
   canvas->setFirstResponder(static_cast<GuiControl*>(static_cast<GuiControl*>(window->at(1))->at(0)));
   content->findNextFocusable(canvas->getFirstResponder());
   // The search runs on the content control, yet it wraps inside the window holding the focus to
   // its first field. The page's fields and the outside field are skipped.
   EXPECT_EQ(content->getFirstResponder(), window->at(0));
}
