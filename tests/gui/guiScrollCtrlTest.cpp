// The scroll control: bar layout by mode, clamped scrolling, bringing a
// rectangle into view, held arrows on the virtual clock, thumb drags, the
// wheel and keys.

#include <gtest/gtest.h>

#include "guiTextTestFixture.h"

#include "gui/containers/guiScrollCtrl.h"

namespace
{
// Fixture for scroll-control tests: each test builds its scroll through makeScroll and then drives
// it with the GuiTextTest helpers (mouse and key events, the virtual clock, script eval). With
// border 1 and bar 16, the 198-pixel inside leaves 182 pixels of content along an axis whose
// crossing bar is shown.
class GuiScrollTest : public GuiTextTest
{
protected:
   // A 200 x 200 scroll (border 1, bar 16, the given modes) at (20, 20)
   // around a child of the given size.
   GuiScrollCtrl* makeScroll(S32 childWidth, S32 childHeight, S32 hMode = GuiScrollCtrl::ScrollBarDynamic,
                             S32 vMode = GuiScrollCtrl::ScrollBarDynamic, Point2I at = Point2I(1, 1))
   {
      // Bounds and bar modes are set before registration and before the child is added, so the
      // layout the tests read right after this call already follows the requested modes.
      GuiScrollCtrl* scroll = new GuiScrollCtrl;
      scroll->mBounds.set(20, 20, 200, 200);
      scroll->mForceHScrollBar = hMode;
      scroll->mForceVScrollBar = vMode;
      EXPECT_TRUE(scroll->registerObject());
      content->addObject(scroll);
      // The child is made with the scroll as parent; child always points at the newest one, so a
      // loop that deletes the scroll must not use it afterwards.
      child = makeControl(at.x, at.y, childWidth, childHeight, scroll);
      return scroll;
   }

   GuiControl* child = nullptr;
};

// A wheel event that differs only in its modifier; the Ctrl cases pass ModifierLCtrl or
// ModifierRCtrl here.
GuiEvent wheel(U8 modifier = 0)
{
   GuiEvent event;
   event.modifier = modifier;
   return event;
}
} // namespace

TEST_F(GuiScrollTest, BarsFollowTheModes)
{
   const struct
   {
      const char* name;
      S32 childWidth, childHeight, hMode, vMode;
      bool hShown, vShown;
      S32 contentWidth, contentHeight;
   } cases[] = {
       {"a tall child needs the vertical bar, which then needs the horizontal one", 198, 400,
        GuiScrollCtrl::ScrollBarDynamic, GuiScrollCtrl::ScrollBarDynamic, true, true, 182, 182},
       {"a smaller child needs no bars", 100, 100, GuiScrollCtrl::ScrollBarDynamic,
        GuiScrollCtrl::ScrollBarDynamic, false, false, 198, 198},
       {"a wide child needs only the horizontal bar", 400, 100, GuiScrollCtrl::ScrollBarDynamic,
        GuiScrollCtrl::ScrollBarDynamic, true, false, 198, 182},
       {"alwaysOn shows both bars", 100, 100, GuiScrollCtrl::ScrollBarAlwaysOn,
        GuiScrollCtrl::ScrollBarAlwaysOn, true, true, 182, 182},
       {"alwaysOff never shows", 400, 400, GuiScrollCtrl::ScrollBarAlwaysOff,
        GuiScrollCtrl::ScrollBarAlwaysOff, false, false, 198, 198},
   };
   for (const auto& c : cases)
   {
      // Each case gets a fresh scroll and deletes it at the end of the iteration, so earlier cases
      // leave no controls inside content.
      GuiScrollCtrl* scroll = makeScroll(c.childWidth, c.childHeight, c.hMode, c.vMode);
      EXPECT_EQ(scroll->isHBarShown(), c.hShown) << c.name;
      EXPECT_EQ(scroll->isVBarShown(), c.vShown) << c.name;
      EXPECT_EQ(scroll->getContentExtent(), Point2I(c.contentWidth, c.contentHeight)) << c.name;
      EXPECT_EQ(scroll->getScrollPosition(), Point2I(0, 0)) << c.name;
      scroll->deleteObject();
   }

   // A smaller child is pulled into the window's corner; a larger one left
   // of the window stays scrolled.
   const struct
   {
      // at is the child's requested position and pulledTo where layout leaves it. For {-20, 0}
      // with a 400-wide child the horizontal bar shows, and x = -20 is within the 400 - 198 = 202
      // range, so it stays, while y is pulled to 1. The scroll position is then (1,1) - (-20,1) =
      // (21, 0).
      Point2I at, size, pulledTo;
   } pulls[] = {
       {{50, 50}, {100, 100}, {1, 1}}, {{0, 0}, {100, 100}, {1, 1}}, {{-20, 0}, {400, 100}, {-20, 1}}};
   for (const auto& pull : pulls)
   {
      GuiScrollCtrl* scroll = makeScroll(pull.size.x, pull.size.y, GuiScrollCtrl::ScrollBarDynamic,
                                         GuiScrollCtrl::ScrollBarDynamic, pull.at);
      EXPECT_EQ(child->getPosition(), pull.pulledTo);
      EXPECT_EQ(scroll->getScrollPosition(), Point2I(1, 1) - pull.pulledTo);
      scroll->deleteObject();
   }
}

TEST_F(GuiScrollTest, ScrollingClampsAndShowsRectangles)
{
   GuiScrollCtrl* scroll = makeScroll(198, 400);
   scroll->assignName("Scroller");
   // x can only go from 0 to 198 - 182 = 16, so -5 clamps to 0; y clamps to 400 - 182 = 218, the
   // largest offset that still fills the 182-pixel view.
   eval("Scroller.scrollTo(-5, 100000);");
   EXPECT_EQ(scroll->getScrollPosition(), Point2I(0, 218));
   EXPECT_STREQ(eval("return Scroller.getScrollY();"), "218");
   EXPECT_EQ(child->getPosition(), Point2I(1, 1 - 218));
   // The thumb sits at the trough's end.
   EXPECT_EQ(scroll->getVThumbPos() + scroll->getVThumbSize(),
             scroll->getVTrackRect().point.y + scroll->getVTrackRect().extent.y);

   eval("Scroller.scrollToTop();");
   EXPECT_EQ(scroll->getScrollPosition(), Point2I(0, 0));
   // Rectangles are in child coordinates. (0,190) with height 10 ends at 200, so the view scrolls
   // to 200 - 182 = 18. A 300-tall rectangle cannot fit in 182, so its top 100 is shown instead.
   scroll->scrollRectVisible(RectI(0, 10, 10, 10));
   EXPECT_EQ(scroll->getScrollPosition().y, 0) << "a visible rectangle does nothing";
   scroll->scrollRectVisible(RectI(0, 190, 10, 10));
   EXPECT_EQ(scroll->getScrollPosition().y, 18) << "the bottom edge comes into view";
   scroll->scrollRectVisible(RectI(0, 100, 10, 300));
   EXPECT_EQ(scroll->getScrollPosition().y, 100) << "a taller rectangle shows its top";
   eval("Scroller.scrollToBottom();");
   EXPECT_EQ(scroll->getScrollPosition().y, 218);

   // Growing the window pulls the scrolled child back down.
   scroll->resize(scroll->getPosition(), Point2I(200, 300));
   // The 300-high window has 298 inside, less 16 for the horizontal bar that the 198-wide child
   // still needs beside the vertical bar, giving 282. The old offset of 218 is past the new
   // maximum of 400 - 282 = 118, so it is pulled back to that maximum.
   EXPECT_EQ(scroll->getContentExtent().y, 282);
   EXPECT_EQ(scroll->getScrollPosition().y, 400 - 282);
}

TEST_F(GuiScrollTest, HeldArrowRepeatsOnTheClock)
{
   GuiScrollCtrl* scroll = makeScroll(198, 4000);
   const RectI down = scroll->getDownArrowRect();
   // Two pixels into the down arrow, turned into screen coordinates because onMouseDown takes
   // screen positions.
   const Point2I press = scroll->toScreenPoint(down.point + Point2I(2, 2));
   const U32 start = elapsedTime();
   scroll->onMouseDown(mouseEvent(press.x, press.y));
   EXPECT_EQ(scroll->getScrollPosition().y, 10) << "one step at once";

   const struct
   {
      U32 at;
      S32 scrollY;
   } frames[] = {{510, 10}, {521, 20}, {535, 20}, {542, 30}};
   for (const auto& frame : frames)
   {
      // Moves the clock to start + frame.at exactly, whatever earlier steps have already advanced
      // it.
      advanceTime(start + frame.at - elapsedTime());
      scroll->onPreRender();
      EXPECT_EQ(scroll->getScrollPosition().y, frame.scrollY) << "frame at " << frame.at;
   }
   scroll->onMouseUp(mouseEvent(press.x, press.y));
   advanceTime(100);
   scroll->onPreRender();
   EXPECT_EQ(scroll->getScrollPosition().y, 30) << "released: no more steps";
}

TEST_F(GuiScrollTest, ThumbDragFollowsAndSnapsBack)
{
   GuiScrollCtrl* scroll = makeScroll(198, 400);
   const RectI track = scroll->getVTrackRect();
   const S32 thumbX = track.point.x + 4;
   const Point2I grab = scroll->toScreenPoint(Point2I(thumbX, scroll->getVThumbPos() + 2));
   scroll->onMouseDown(mouseEvent(grab.x, grab.y));
   EXPECT_EQ(scroll->getHitRegion(), GuiScrollCtrl::VertThumb);

   const S32 travel = track.extent.y - scroll->getVThumbSize();
   scroll->onMouseDragged(mouseEvent(grab.x, grab.y + travel / 2));
   // The thumb's travel maps linearly onto the 0..218 range with integer division, so half the
   // travel lands on 218 * (travel/2) / travel.
   EXPECT_EQ(scroll->getScrollPosition().y, 218 * (travel / 2) / travel);

   // More than the bar thickness to the left of the trough: back to the start.
   scroll->onMouseDragged(mouseEvent(grab.x - 4 - 17, grab.y + travel / 2));
   // The grab was 4 pixels right of the trough's left edge, so x = grab.x - 21 is 17 pixels left
   // of it, past the 16-pixel bar width; the position returns to its value when the drag began,
   // here 0.
   EXPECT_EQ(scroll->getScrollPosition().y, 0);
   // Within the grown area the drag applies again.
   scroll->onMouseDragged(mouseEvent(grab.x - 4 - 16, grab.y + travel));
   EXPECT_EQ(scroll->getScrollPosition().y, 218);
   scroll->onMouseUp(mouseEvent(grab.x, grab.y));
   EXPECT_FALSE(scroll->isButtonHeld());
}

TEST_F(GuiScrollTest, ThumbFillingItsTroughStays)
{
   // The minimum thumb length fills a trough of two pixels.
   GuiScrollCtrl* scroll = new GuiScrollCtrl;
   scroll->mBounds.set(20, 20, 100, 36);
   scroll->mForceHScrollBar = GuiScrollCtrl::ScrollBarAlwaysOff;
   scroll->mForceVScrollBar = GuiScrollCtrl::ScrollBarAlwaysOn;
   ASSERT_TRUE(scroll->registerObject());
   content->addObject(scroll);
   makeControl(1, 1, 80, 400, scroll);
   // Thumb length minus trough length is the drag travel; at zero or below, any pointer movement
   // must leave the position at 0.
   ASSERT_LE(scroll->getVTrackRect().extent.y - scroll->getVThumbSize(), 0);
   const Point2I grab =
       scroll->toScreenPoint(Point2I(scroll->getVTrackRect().point.x + 2, scroll->getVThumbPos()));
   scroll->onMouseDown(mouseEvent(grab.x, grab.y));
   ASSERT_EQ(scroll->getHitRegion(), GuiScrollCtrl::VertThumb);
   scroll->onMouseDragged(mouseEvent(grab.x, grab.y + 1));
   EXPECT_EQ(scroll->getScrollPosition().y, 0);
}

TEST_F(GuiScrollTest, WheelAndKeys)
{
   GuiScrollCtrl* scroll = makeScroll(400, 4000);
   const struct
   {
      const char* name;
      bool wheelDown, wheelUp;
      U8 modifier, key;
      // The scroll position expected after this step, each step starting where the previous one
      // left off. A row is 10, a column 30, and a page 172, the 182-pixel content height less one
      // row.
      Point2I scroll;
   } steps[] = {
       {"wheel down: a row", true, false, 0, 0, {0, 10}},
       {"Ctrl+wheel down: a page", true, false, ModifierLCtrl, 0, {0, 10 + 172}},
       {"Ctrl+wheel up: a page back", false, true, ModifierRCtrl, 0, {0, 10}},
       {"wheel up: a row back", false, true, 0, 0, {0, 0}},
       {"Page Down", false, false, 0, KEY_PAGE_DOWN, {0, 172}},
       {"Right: a column", false, false, 0, KEY_RIGHT, {30, 172}},
       {"Up", false, false, 0, KEY_UP, {30, 162}},
   };
   for (const auto& step : steps)
   {
      if (step.wheelDown)
         EXPECT_TRUE(scroll->onMouseWheelDown(wheel(step.modifier)));
      else if (step.wheelUp)
         EXPECT_TRUE(scroll->onMouseWheelUp(wheel(step.modifier)));
      else
         EXPECT_TRUE(scroll->onKeyDown(keyEvent(step.key, step.modifier)));
      EXPECT_EQ(scroll->getScrollPosition(), step.scroll) << step.name;
   }
   // With willFirstRespond off, onKeyDown no longer scrolls; its result is not checked, only that
   // the position stays (30, 162).
   scroll->mWillFirstRespond = false;
   scroll->onKeyDown(keyEvent(KEY_DOWN));
   EXPECT_EQ(scroll->getScrollPosition(), Point2I(30, 162)) << "keys off without willFirstRespond";
}

TEST_F(GuiScrollTest, HitsOnBarsStayWithTheScroll)
{
   GuiScrollCtrl* scroll = makeScroll(198, 400);
   // Points are in the scroll's own coordinates. x 0 is the border, x 190 falls in the vertical
   // bar at 183..198, and y 190 falls in the horizontal bar.
   EXPECT_EQ(scroll->findHitControl(Point2I(0, 50)), scroll) << "border";
   EXPECT_EQ(scroll->findHitControl(Point2I(190, 50)), scroll) << "vertical bar";
   EXPECT_EQ(scroll->findHitControl(Point2I(50, 190)), scroll) << "horizontal bar";
   // The child's profile is not modal, so a hit on it is handed back to the scroll itself.
   EXPECT_EQ(scroll->findHitControl(Point2I(50, 50)), scroll)
       << "a child profile without modal passes through";
   EXPECT_EQ(scroll->findHitRegion(Point2I(50, 50)), GuiScrollCtrl::None);
   EXPECT_EQ(scroll->findHitRegion(scroll->getUpArrowRect().point), GuiScrollCtrl::UpArrow);
   eval("new GuiControlProfile(NotAProfile2);");
   scroll->assignName("Scroller");
   // NoSuchProfile names no object, so setProfile leaves the fixture's profile in place.
   eval("Scroller.setProfile(NoSuchProfile);");
   EXPECT_EQ(scroll->getControlProfile(), profile);
}
