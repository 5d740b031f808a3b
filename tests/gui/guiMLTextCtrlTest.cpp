// The markup text control: tag handling and layout measured against the
// DejaVu faces' own widths, loops that must end, link clicks, selection and
// copy, scrolling through a parent scroll control and the script methods.

#include <gtest/gtest.h>

#include <string>

#include "guiImageFixture.h"
#include "guiTextTestFixture.h"

#include "core/fileStream.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "platform/platformBrowser.h"

namespace
{
// Builds markup controls in the shared content area, lays them out at once, and then reads their
// lines, runs and placed bitmaps directly.
class GuiMLTextTest : public GuiTextTest
{
protected:
   GuiMLTextCtrl* makeText(const char* text, S32 width = 400, GuiControl* parent = nullptr,
                           const char* name = nullptr)
   {
      // A height of 20 is only a start, because reflow resizes the control to its text, as
      // LayoutPositions checks.
      GuiMLTextCtrl* control = makeControl<GuiMLTextCtrl>(0, 0, width, 20, parent ? parent : content, name);
      control->setText(text, U32(std::strlen(text)));
      // Layout runs here so the lines and atoms exist before any test reads them.
      control->reflow();
      return control;
   }

   // This is the fixture profile's font, used by text with no font tag. Expected positions are
   // measured with it so they follow the face's own metrics.
   GFont* font() { return profile->mFont; }
   U32 width(const char* text) { return font()->getStrWidthPrecise(text); }

   // A solid image "name.png" in the working folder.
   void writeImage(const char* name, U32 w, U32 h)
   {
      // Every pixel is opaque yellow. Only the image's size affects layout.
      writeImageResource(name, w, h, [](U32, U32) { return ColorI(255, 255, 0, 255); });
   }

   static U32 lineCount(const GuiMLTextCtrl* control)
   {
      U32 count = 0;
      for (const GuiMLTextCtrl::Line* line = control->getLines(); line; line = line->next)
         count++;
      return count;
   }

   static const GuiMLTextCtrl::Atom* firstAtom(const GuiMLTextCtrl* control)
   {
      // Returns null when no line exists. Otherwise it returns the first line's first run, which
      // can itself be null.
      return control->getLines() ? control->getLines()->atomList : nullptr;
   }
};
} // namespace

TEST_F(GuiMLTextTest, TagsThatAreNotTagsStayText)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   const struct
   {
      const char* text;
      bool isTag;
   } cases[] = {
       {"<font:DejaVu Sans:0>x", false},
       {"<font:DejaVu Sans:65>x", false},
       {"<font:DejaVu Sans:64>x", true},
       {"<color:ff00>x", false},
       {"<color:ff0000>x", true},
       {"<color:ff000080>x", true},
       {"<a:http://x>x", false},
       {"<a:target>x", true},
       {"<tag:>x", false},
       {"<BR>x", true},
       {"<unknown>x", false},
       {"<shadow:1:2>x", true},
       {"<shadow:1>x", false},
       {"<lmargin%:10>x", true},
       {"<div:1\n>x", false},
   };
   for (const auto& c : cases)
   {
      GuiMLTextCtrl* control = makeText(c.text);
      const GuiMLTextCtrl::Atom* atom = nullptr;
      // A line may have no runs, so the search moves on until some line has one.
      for (const GuiMLTextCtrl::Line* line = control->getLines(); line && !atom; line = line->next)
         atom = line->atomList;
      ASSERT_NE(atom, nullptr) << c.text;
      // A textStart of 0 means the '<' stayed as text, and any other start means the tag was
      // consumed. For example, font sizes 0 and 65 are refused but 64 is accepted, and four hex
      // digits are refused while six or eight are accepted.
      EXPECT_EQ(atom->textStart != 0, c.isTag) << c.text;
      control->deleteObject();
   }
}

TEST_F(GuiMLTextTest, StyleTagsSetTheRunsLook)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   // There are five runs, a to e. b takes half-transparent red, spush saves it, c is green, spop
   // brings red back for d, and e keeps red under the new font.
   GuiMLTextCtrl* control = makeText("a<color:ff000080>b<spush><color:00ff00>c<spop>d<font:DejaVu Sans:64>e");
   const GuiMLTextCtrl::Atom* atom = firstAtom(control);
   // Alpha 0x80 gives 128. The last entry shows the font tag leaving the colour unchanged.
   const ColorI expected[] = {profile->fontColor(), ColorI(255, 0, 0, 128), ColorI(0, 255, 0, 255),
                              ColorI(255, 0, 0, 128), ColorI(255, 0, 0, 128)};
   for (const ColorI& color : expected)
   {
      ASSERT_NE(atom, nullptr);
      EXPECT_EQ(atom->style->color, color) << "run at " << atom->textStart;
      atom = atom->next;
   }
   const GuiMLTextCtrl::Atom* big = firstAtom(control);
   // The last run is 'e', the only run in the 64-size font.
   while (big->next)
      big = big->next;
   EXPECT_EQ(big->style->font->size, 64u);
   // Runs share one baseline: the small ones sit lower.
   EXPECT_GT(firstAtom(control)->yStart, big->yStart);
   // The line's height is the height of its tallest run's font.
   EXPECT_EQ(control->getLines()->height, S32(big->style->font->fontRes->getHeight()));
}

TEST_F(GuiMLTextTest, LayoutPositions)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   const U32 fontHeight = font()->getHeight();

   // Text right after a line break starts its line's range; after runs,
   // a line ends where its last run does.
   GuiMLTextCtrl* control = makeText("<br>cd");
   ASSERT_EQ(lineCount(control), 2u);
   // '<br>' is 4 bytes, so the second line's range starts at 4 even though the first line has no
   // run.
   EXPECT_EQ(control->getLines()->next->textStart, 4u);
   control = makeText("ab<br>cd");
   ASSERT_EQ(lineCount(control), 2u);
   // The first line holds only 'ab', which is 2 bytes. The tag that ends it is not counted.
   EXPECT_EQ(control->getLines()->len, 2u);
   // 'ab<br>' is 6 bytes, so 'cd' starts at offset 6.
   EXPECT_EQ(control->getLines()->next->atomList->textStart, 6u);
   EXPECT_EQ(control->getLines()->next->y, S32(fontHeight));
   // Two lines of font height, with nothing taller on them, make the control exactly twice that
   // height.
   EXPECT_EQ(control->getExtent().y, S32(2 * fontHeight));

   // A right margin is an x position: words wrap before x = 200.
   control = makeText("<rmargin:200>one two three four five six seven eight nine ten eleven twelve");
   EXPECT_GT(lineCount(control), 1u);
   U32 widest = 0;
   for (const GuiMLTextCtrl::Line* line = control->getLines(); line; line = line->next)
      for (const GuiMLTextCtrl::Atom* atom = line->atomList; atom; atom = atom->next)
         widest = getMax(widest, atom->xStart + atom->width);
   EXPECT_LE(widest, 200u);
   // The widest right edge must stay at or before 200 but within one 'eleven ' of it. This shows
   // lines are filled rather than broken early.
   EXPECT_GT(widest, 200u - width("eleven "));

   // A clip of 50 pixels ends the wider text with the ellipsis; the text
   // after the clip's end follows at x 50.
   control = makeText("<clip:50>a very long clipped text</clip>z");
   const GuiMLTextCtrl::Atom* clipped = firstAtom(control);
   ASSERT_NE(clipped, nullptr);
   EXPECT_TRUE(clipped->isClipped);
   // The clipped run is exactly the clip width and holds fewer bytes than its source text.
   EXPECT_EQ(clipped->width, 50u);
   EXPECT_LT(clipped->len, std::strlen("a very long clipped text"));
   ASSERT_NE(clipped->next, nullptr);
   EXPECT_EQ(clipped->next->xStart, 50u);

   // Three tabs over two stops: the third moves nothing.
   control = makeText("<tab:100,200>\ta\tb\tc");
   const GuiMLTextCtrl::Atom* a = firstAtom(control);
   ASSERT_TRUE(a && a->next && a->next->next);
   // The stops are at 100 and 200, so 'a' starts at 100 and 'b' at 200. The third tab has no stop
   // left, so 'c' follows right after 'b'.
   EXPECT_EQ(a->xStart, 100u);
   EXPECT_EQ(a->next->xStart, 200u);
   EXPECT_EQ(a->next->next->xStart, 200u + width("b"));

   // Centre and right justification.
   control = makeText("<just:center>mid");
   // In the 400-pixel control, centring puts 'mid' at half the leftover width, with integer
   // division rounding down.
   EXPECT_EQ(firstAtom(control)->xStart, (400u - width("mid")) / 2);
   control = makeText("<just:right>end");
   EXPECT_EQ(firstAtom(control)->xStart, 400u - width("end"));
   control = makeText("<lmargin%:25>in");
   // 25 percent of the 400-pixel width is 100.
   EXPECT_EQ(firstAtom(control)->xStart, 100u);

   // An empty text is one line of the font's height, raised to MinExtent.
   control = makeText("");
   ASSERT_EQ(lineCount(control), 1u);
   EXPECT_EQ(control->getLines()->height, S32(fontHeight));
   EXPECT_EQ(control->getExtent().y, getMax(S32(fontHeight), control->getMinExtent().y));
   // Raising the minimum height to 40 needs another layout to apply. The 40 then wins over the
   // single line's height.
   control->mMinExtent.set(8, 40);
   control->reflow();
   EXPECT_EQ(control->getExtent().y, 40);
}

TEST_F(GuiMLTextTest, EveryLayoutEnds)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   // No character fits: one a line.
   GuiMLTextCtrl* control = makeText("abc", 3);
   ASSERT_EQ(lineCount(control), 3u);
   for (const GuiMLTextCtrl::Line* line = control->getLines(); line; line = line->next)
   {
      ASSERT_NE(line->atomList, nullptr);
      EXPECT_EQ(line->atomList->len, 1u);
   }
   // A right margin just right of the left one.
   control = makeText("<lmargin:10><rmargin:12>wide words", 100);
   EXPECT_EQ(lineCount(control), std::strlen("wide words"));

   // A bitmap that fits the margins but not the control is dropped.
   writeImage("art/wide", 150, 10);
   // The right margin of 1000 leaves room for the 150-pixel bitmap, but the control is only 100
   // wide. The bitmap is not placed, while the text after it still is.
   control = makeText("<rmargin:1000><bitmap:art/wide>after", 100);
   EXPECT_EQ(control->getPlacedBitmaps(), nullptr);
   EXPECT_NE(firstAtom(control), nullptr);

   // A bitmap name over 255 characters is dropped; the tag is consumed.
   const std::string longName = "<bitmap:" + std::string(300, 'n') + ">x";
   control = makeText(longName.c_str());
   EXPECT_EQ(control->getPlacedBitmaps(), nullptr);
   // The only run is the final 'x', which starts one byte before the string's end.
   EXPECT_EQ(firstAtom(control)->textStart, longName.size() - 1);

   // A tag longer than the scratch stays text.
   const std::string longTag = "<a:" + std::string(1100, 'u') + ">x";
   control = makeText(longTag.c_str());
   EXPECT_EQ(firstAtom(control)->textStart, 0u);
   // Multi-byte characters near the scratch's end are converted whole.
   std::string nearEnd = "<a:" + std::string(1016, 'u');
   for (int i = 0; i < 4; i++)
      nearEnd += "\xC3\xA9";
   nearEnd += ">x";
   control = makeText(nearEnd.c_str());
   EXPECT_EQ(firstAtom(control)->textStart, 0u) << "the tag does not fit 1023 bytes";
}

TEST_F(GuiMLTextTest, BitmapsFlowWithTheText)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   writeImage("art/pic", 40, 50);
   // No file was written for the second bitmap's name.
   GuiMLTextCtrl* control = makeText("<bitmap:art/pic>beside<bitmap:art/missing>");
   const GuiMLTextCtrl::BitmapRef* placed = control->getPlacedBitmaps();
   ASSERT_NE(placed, nullptr);
   EXPECT_EQ(placed->next, nullptr) << "an unloadable bitmap is dropped";
   EXPECT_EQ(placed->x, 0u);
   EXPECT_EQ(placed->y, 0u);
   EXPECT_EQ(placed->width, 40u);
   EXPECT_EQ(firstAtom(control)->xStart, 40u) << "text flows right of the bitmap";
   EXPECT_EQ(control->getExtent().y, 50) << "the bitmap's bottom counts";

   control = makeText("<bitmap:art/pic><bitmapk:art/pic>");
   placed = control->getPlacedBitmaps();
   ASSERT_TRUE(placed && placed->next);
   // Lines of the font's height close until the first bitmap ends.
   const U32 h = font()->getHeight();
   // Worked value: with a 16-pixel font, (50 + 15) / 16 * 16 = 64. That is the first line boundary
   // at or below the 50-pixel bitmap's bottom.
   EXPECT_EQ(placed->y, (50 + h - 1) / h * h) << "bitmapk goes below the bitmaps in the flow";
   EXPECT_EQ(placed->x, 0u);
}

TEST_F(GuiMLTextTest, LinksReportReleaseOnTheSameLink)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   // The control is named 'Links' so the script method Links::onURL below is its link callback.
   GuiMLTextCtrl* control = makeText("<a:first>one</a> gap <a:second>two</a>", 400, nullptr, "Links");
   // Each call appends its target in brackets, so $url records every report and the order of the
   // reports.
   eval("function Links::onURL(%this, %target) { $url = $url @ \"[\" @ %target @ \"]\"; }");
   Con::setVariable("$url", "");
   const GuiMLTextCtrl::Atom* one = firstAtom(control);
   // one->next is the ' gap ' run, and the second link's run follows it.
   const GuiMLTextCtrl::Atom* two = one->next->next;
   ASSERT_NE(two, nullptr);
   // Mouse events take screen coordinates, so points 2 and 3 pixels inside each run are converted
   // first.
   const Point2I onOne = control->toScreenPoint(Point2I(S32(one->xStart) + 2, S32(one->yStart) + 3));
   const Point2I onTwo = control->toScreenPoint(Point2I(S32(two->xStart) + 2, S32(two->yStart) + 3));

   control->onMouseDown(mouseEvent(onOne.x, onOne.y));
   EXPECT_TRUE(one->url->mouseDown);
   control->onMouseDragged(mouseEvent(onTwo.x, onTwo.y));
   EXPECT_FALSE(one->url->mouseDown) << "away from the link it is not pressed";
   // The press was on the first link and the release is on the second, so neither link is
   // reported.
   control->onMouseUp(mouseEvent(onTwo.x, onTwo.y));
   EXPECT_STREQ(Con::getVariable("$url"), "") << "released on another link";

   control->onMouseDown(mouseEvent(onTwo.x, onTwo.y));
   EXPECT_TRUE(two->url->mouseDown);
   // The press locks the mouse to the control.
   EXPECT_TRUE(control->isMouseLocked());
   control->onMouseUp(mouseEvent(onTwo.x, onTwo.y));
   EXPECT_STREQ(Con::getVariable("$url"), "[second]");

   // New text while a link is held: the next layout forgets the link.
   control->onMouseDown(mouseEvent(onTwo.x, onTwo.y));
   // The text is replaced while the second link is held. The release afterwards adds nothing, so
   // $url stays '[second]'.
   control->setText("plain", 5);
   control->onMouseDragged(mouseEvent(onTwo.x, onTwo.y));
   control->onMouseUp(mouseEvent(onTwo.x, onTwo.y));
   EXPECT_STREQ(Con::getVariable("$url"), "[second]");
}

TEST_F(GuiMLTextTest, SelectCopyAndScriptMethods)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   GuiMLTextCtrl* control = makeText("hello <color:ff0000>world");
   control->assignName("Rich");
   const Point2I start = control->toScreenPoint(Point2I(1, 3));
   // A drag from x 1 to just past 'hel' selects bytes 0 to 3.
   const Point2I end = control->toScreenPoint(Point2I(S32(width("hel")) + 1, 3));
   control->onMouseDown(mouseEvent(start.x, start.y));
   control->onMouseDragged(mouseEvent(end.x, end.y));
   control->onMouseUp(mouseEvent(end.x, end.y));
   ASSERT_TRUE(control->hasSelection());
   EXPECT_EQ(control->getSelectionStart(), 0u);
   EXPECT_EQ(control->getSelectionEnd(), 3u);
   Platform::setClipboard("");
   // KEY_A + 2 with right Ctrl copies the selection, as the clipboard check shows.
   EXPECT_TRUE(control->onKeyDown(keyEvent(U8(KEY_A + 2), ModifierRCtrl)));
   EXPECT_STREQ(Platform::getClipboard(), "hel");

   // A click without moving clears the selection.
   control->onMouseDown(mouseEvent(start.x, start.y));
   // Releasing one pixel from the press still clears the selection.
   control->onMouseUp(mouseEvent(start.x + 1, start.y));
   EXPECT_FALSE(control->hasSelection());

   // getText returns the stored markup, tags included.
   EXPECT_STREQ(eval("return Rich.getText();"), "hello <color:ff0000>world");
   // Positions -3 and 99 lie outside the text and return 1, while 4 lies inside and returns 0.
   // After 99 the cursor sits at the text's length.
   EXPECT_STREQ(eval("return Rich.setCursorPosition(-3);"), "1");
   EXPECT_STREQ(eval("return Rich.setCursorPosition(4);"), "0");
   EXPECT_STREQ(eval("return Rich.setCursorPosition(99);"), "1");
   EXPECT_EQ(control->getCursorPosition(), control->getTextLength());

   // addText without reformat shows nothing until the next layout.
   const U32 lines = lineCount(control);
   eval("Rich.addText(\"<br>more\", false);");
   // addText with reformat false does not mark the control for layout, so the line count holds
   // until forceReflow.
   EXPECT_FALSE(control->needsLayout());
   EXPECT_EQ(lineCount(control), lines);
   eval("Rich.forceReflow();");
   EXPECT_EQ(lineCount(control), lines + 1);

   // maxChars cuts set text at a whole character.
   control->mMaxBufferSize = 4;
   // With a limit of 4, 'ab' plus one two-byte sequence fills 4 bytes, and the second sequence is
   // left out whole.
   eval("Rich.setText(\"ab\xC3\xA9\xC3\xA9\");");
   EXPECT_STREQ(control->getTextContent(), "ab\xC3\xA9");

   // addText keeps the whole text below maxChars bytes; a refused piece
   // leaves the text as it was.
   const struct
   {
      S32 maxChars;
      const char* start;
      const char* piece;
      const char* text;
   } appends[] = {
       {5, "ab", "cd", "abcd"},
       {5, "abc", "de", "abc"},
       {5, "ab\xC3\xA9", "c", "ab\xC3\xA9"},
       {5, "", "abcde", ""},
       {-1, "abc", "de", "abcde"},
   };
   // Worked rows: 'ab' + 'cd' is 4 bytes, under 5, so it is kept. 'abc' + 'de' would reach 5 and
   // is refused. A 4-byte start refuses even one more byte. A limit of -1 sets no limit.
   for (const auto& a : appends)
   {
      control->mMaxBufferSize = a.maxChars;
      eval((std::string("Rich.setText(\"") + a.start + "\");").c_str());
      eval((std::string("Rich.addText(\"") + a.piece + "\", true);").c_str());
      EXPECT_STREQ(control->getTextContent(), a.text) << a.start << " + " << a.piece;
   }

   // Only the colour tag is removed, and '<br>' is kept.
   EXPECT_STREQ(eval("return StripMLControlChars(\"<color:ff0000>Hi<br>\");"), "Hi<br>");
}

TEST_F(GuiMLTextTest, MessagesTagsAndScrolling)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   GuiScrollCtrl* scroll = makeControl<GuiScrollCtrl>(0, 0, 200, 100, content);
   scroll->mForceHScrollBar = GuiScrollCtrl::ScrollBarAlwaysOff;
   scroll->mForceVScrollBar = GuiScrollCtrl::ScrollBarDynamic;
   std::string text = "<tag:1>top";
   for (int i = 0; i < 30; i++)
      text += "<br>line";
   // Tag 2 appears twice so that adding it the second time prints the duplicate warning.
   text += "<tag:2>bottom<tag:2>";
   GuiMLTextCtrl* control = makeText(text.c_str(), 180, scroll);
   control->assignName("Tagged");
   EXPECT_TRUE(printed("GuiMLTextCtrl - can't add duplicate line tags!"));

   eval("Tagged.scrollToTag(2);");
   // 'bottom' follows 30 line breaks, so tag 2 sits 30 font heights down.
   const S32 tagY = S32(30 * font()->getHeight());
   // Scrolling to the tag brings its line to the view's bottom edge: position = tagY + 1 - visible
   // height.
   EXPECT_EQ(scroll->getScrollPosition().y, tagY + 1 - scroll->getContentExtent().y);
   eval("Tagged.scrollToTag(7);");
   EXPECT_TRUE(printed("GuiMLTextCtrl::scrollToTag - tag id 7 not found!"));
   eval("Tagged.scrollToTop();");
   EXPECT_EQ(scroll->getScrollPosition().y, 0);

   GuiMLTextCtrl* asleep = new GuiMLTextCtrl;
   // The control is registered but never given a parent, which is the case forceReflow refuses
   // with the message below.
   ASSERT_TRUE(asleep->registerObject("Asleep"));
   eval("Asleep.forceReflow();");
   EXPECT_TRUE(printed("GuiMLTextCtrl::forceReflow can only be called on visible controls."));
   asleep->deleteObject();
}
