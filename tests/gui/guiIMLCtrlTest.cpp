// The question page control: the default item of the page editor, the game
// colours and answer clicks (drawn on the machine's GL, Mesa off-screen),
// hit and edge tests with the resize cursor, arrow-key moves, the size
// limits of the property rule, auto-sizing, and whole texts for long
// component contents and image lists.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "guiRenderFixture.h"
#include "guiTextTestFixture.h"

#include "dgl/gBitmap.h"
#include "learning/guiIMLCtrl.h"
#include "learning/imlCanvas.h"

namespace
{
// The page matches the draw window size and is the default extent of makePage.
const S32 PageWidth = 200;
const S32 PageHeight = 240;

// Builds a text component at 0 0 with the given size; its data sits in CDATA after a DejaVu Sans
// font tag, which is why each test skips when haveFont() fails.
std::string textComp(const std::string& text, S32 w, S32 h)
{
   const std::string size = std::to_string(w) + " " + std::to_string(h);
   return "<Comp Type=\"text\" Pos=\"0 0\" Size=\"" + size + "\"><Data><![CDATA[<font:DejaVu Sans:16>" +
          text + "]]></Data></Comp>";
}

// A 200 x 40 question at 0, 0 with four 200 x 40 slots 50 px apart below.
std::string questionText()
{
   // The four slots start at y 50, 100, 150 and 200, so the last one ends at 240, the page height.
   std::string text =
       "<IML Version=\"1.0\"><Question Pos=\"0 0\" Size=\"200 40\">" + textComp("Q", 200, 40) + "</Question>";
   for (S32 i = 0; i < 4; i++)
      text += "<AnswerSlot Pos=\"0 " + std::to_string(50 + 50 * i) + "\" Size=\"200 40\"/>";
   return text + "</IML>";
}

std::string answerText(const std::string& label)
{
   return "<IML Version=\"1.0\"><Answer Pos=\"0 0\" Size=\"200 40\">" + textComp(label, 200, 40) +
          "</Answer></IML>";
}

class GuiIMLCtrlTest : public GuiTextTest
{
protected:
   void SetUp() override
   {
      GuiTextTest::SetUp();
      // Emptying the two maxWidth and maxHeight preferences makes the size limits fall back to
      // their defaults unless a case sets them. The callbacks copy their arguments into globals
      // that the tests read.
      eval("$imlClicked = \"\"; $imlSelected = \"\"; $pref::IML::maxWidth = \"\"; $pref::IML::maxHeight = "
           "\"\";"
           "function IMLProbe::onObjectClicked(%this, %kind, %n) { $imlClicked = %kind SPC %n; }"
           "function IMLProbe::onObjectSelected(%this, %i, %x, %y, %w, %h, %k, %n)"
           " { $imlSelected = %i SPC %x SPC %y SPC %w SPC %h SPC %k SPC %n; }"
           "function IMLProbe::onObjectUnselected(%this) { $imlSelected = \"none\"; }");
   }

   // "IMLProbe" at (x, y) of the given size, awake on the canvas.
   GuiIMLCtrl* makePage(const std::string& fields, S32 x = 0, S32 y = 0, S32 w = PageWidth,
                        S32 h = PageHeight)
   {
      const std::string script = "new GuiIMLCtrl(IMLProbe) { position = \"" + std::to_string(x) + " " +
                                 std::to_string(y) + "\"; extent = \"" + std::to_string(w) + " " +
                                 std::to_string(h) + "\"; " + fields + " };";
      eval(script.c_str());
      // The lookup returns null if the script failed to create the control; only a control that
      // exists is added to the canvas.
      GuiIMLCtrl* control = dynamic_cast<GuiIMLCtrl*>(Sim::findObject("IMLProbe"));
      if (control) content->addObject(control);
      return control;
   }

   // The question and four answers, the third correct.
   static void fillGamePage(GuiIMLCtrl* control)
   {
      // The question becomes page object 0 and the answers follow it in order, labelled A to D.
      // The true flag is passed only for i == 2, so the third answer is the correct one.
      control->addQuestion(questionText().c_str());
      for (S32 i = 0; i < 4; i++)
         control->addAnswer(answerText(std::string(1, char('A' + i))).c_str(), i == 2);
   }

   // Only the mouse point, key code and modifier are set; every other field keeps its default
   // value.
   static GuiEvent ev(S32 x, S32 y, U8 key = 0, U8 modifier = 0)
   {
      GuiEvent event;
      event.mousePoint.set(x, y);
      event.keyCode = key;
      event.modifier = modifier;
      return event;
   }

   static RectI box(const IMLComponent* item) { return RectI(item->x, item->y, item->width, item->height); }

   // The colour is preset to (1, 2, 3, 4), and the check fails if there is no page, no bitmap, or
   // getColor cannot read the pixel. The pixel comes from the page bitmap, not from the screen.
   static ColorI pagePixel(GuiIMLCtrl* control, S32 x, S32 y)
   {
      ColorI c(1, 2, 3, 4);
      const GBitmap* bitmap = control->getPage() ? control->getPage()->bitmap : nullptr;
      EXPECT_TRUE(bitmap && bitmap->getColor(U32(x), U32(y), c)) << x << ", " << y;
      return c;
   }
};

class GuiIMLCtrlDrawTest : public GuiDrawTest<GuiIMLCtrlTest>
{
protected:
   GuiIMLCtrlDrawTest() : GuiDrawTest("gui iml page control", PageWidth, PageHeight) {}
};

// Alpha is left out, so frames drawn at any opacity still match.
bool sameRGB(const ColorI& a, const ColorI& b)
{
   return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
} // namespace

TEST_F(GuiIMLCtrlTest, NewItemGivesThreeFramedBoxesInThePageEditor)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   GuiIMLCtrl* control = makePage("editMode = 1; bitmapExtent = \"320 640\";");
   ASSERT_NE(control, nullptr);
   ASSERT_TRUE(control->newItem());
   ASSERT_EQ(control->getObjectCount(), 3);
   // Three 300 by 200 boxes at x 10 and 10 pixels apart: 10 + 200 + 10 = 220, and 220 + 210 = 430.
   // Together they fit the 320 by 640 bitmap extent, whose width the texture takes.
   const S32 tops[3] = {10, 220, 430};
   for (S32 i = 0; i < 3; i++)
      EXPECT_EQ(box(control->getPage()->getObject(i)), RectI(10, tops[i], 300, 200)) << i;
   EXPECT_EQ(control->getSelection(), -1);
   ASSERT_TRUE(control->getTexture());
   EXPECT_EQ(control->getTexture().getWidth(), 320u);

   // (11, 221) lies one pixel inside the second box's top-left corner, on its frame.
   EXPECT_TRUE(sameRGB(pagePixel(control, 11, 221), ColorI(0, 200, 0))) << "the correct answer's frame";
   EXPECT_TRUE(sameRGB(pagePixel(control, 11, 431), ColorI(200, 0, 0))) << "the incorrect answer's frame";
   EXPECT_EQ(pagePixel(control, 11, 11).alpha, 0) << "the question has no background";
   EXPECT_STREQ(eval("return IMLProbe.getCorrectAnswerCount() SPC IMLProbe.getIncorrectAnswerCount();"),
                "1 1");
}

TEST_F(GuiIMLCtrlDrawTest, GameModeColoursTheAnswersAndReportsTheClickedOne)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   GuiIMLCtrl* control = makePage("gameMode = 1;");
   ASSERT_NE(control, nullptr);
   fillGamePage(control);
   ASSERT_TRUE(control->generate());

   drawOnWindow(control);
   const ColorI colours[4] = {ColorI(0, 0, 255), ColorI(255, 0, 0), ColorI(0, 255, 0), ColorI(255, 255, 0)};
   for (S32 i = 0; i < 4; i++)
   {
      // (1, top + 1) and (198, top + 38) sit just inside opposite corners of each 200 by 40 slot,
      // so both must carry the frame colour.
      const S32 top = 50 + 50 * i;
      EXPECT_TRUE(sameRGB(at(1, top + 1), colours[i])) << "frame of answer " << i;
      EXPECT_TRUE(sameRGB(at(198, top + 38), colours[i])) << "frame of answer " << i;
   }
   EXPECT_TRUE(sameRGB(at(6, 56), ColorI(230, 230, 255))) << "the pale inside of the blue answer";

   // (100, 170) falls in the third slot, y 150..190.
   control->onMouseDown(ev(100, 170));
   EXPECT_STREQ(Con::getVariable("$imlClicked"), "1 2") << "the third answer is the correct one";
   eval("$imlClicked = \"\";");
   // (100, 20) is on the question, which reports no click.
   control->onMouseDown(ev(100, 20));
   EXPECT_STREQ(Con::getVariable("$imlClicked"), "") << "the question is no answer";
   control->onMouseDown(ev(100, 75));
   EXPECT_STREQ(Con::getVariable("$imlClicked"), "2 0") << "the first answer";
}

TEST_F(GuiIMLCtrlTest, HitsReachTwoPixelsOutsideAndACornerPressResizesWithTheCornerCursor)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   // The five cursor objects are created before the hit test, so getCursor has a cursor to return.
   for (const char* name : {"UpDownCursor", "LeftRightCursor", "MoveCursor", "NWSECursor", "NESWCursor"})
      eval((std::string("new GuiCursor(") + name + ") {};").c_str());
   // The control sits at 20, 30: the item's box is offset by its position.
   GuiIMLCtrl* control = makePage("editMode = 1;", 20, 30);
   ASSERT_NE(control, nullptr);
   fillGamePage(control);
   ASSERT_TRUE(control->generate());
   const S32 left = 20, top = 30 + 100; // the second answer

   struct Case
   {
      const char* name;
      S32 x;
      S32 selection;
   } cases[] = {{"2 px left of the box", left - 2, 2}, {"3 px left of the box", left - 3, -1}};
   for (const Case& c : cases)
   {
      control->onMouseDown(ev(c.x, top + 20));
      control->onMouseUp(ev(c.x, top + 20));
      EXPECT_EQ(control->getSelection(), c.selection) << c.name;
   }
   EXPECT_STREQ(Con::getVariable("$imlSelected"), "none");

   // A press 3 pixels inside the top-left corner starts a resize instead of a drag.
   control->onMouseDown(ev(left + 3, top + 3));
   EXPECT_EQ(control->getSelection(), 2);
   EXPECT_TRUE(control->isResizing());
   EXPECT_STREQ(Con::getVariable("$imlSelected"), "2 0 100 200 40 2 1");
   GuiCursor* cursor = nullptr;
   bool visible = false;
   control->getCursor(cursor, visible, ev(left + 3, top + 3));
   EXPECT_EQ(cursor, Sim::findObject("NWSECursor"));

   // Dragging the corner 10 right and 5 down moves it and shrinks the box.
   control->onMouseDragged(ev(left + 13, top + 8));
   control->onMouseUp(ev(left + 13, top + 8));
   EXPECT_FALSE(control->isResizing());
   // The corner moved by (10, 5): x 0 + 10 = 10, y 100 + 5 = 105, width 200 - 10 = 190, height 40
   // - 5 = 35.
   EXPECT_EQ(box(control->getPage()->getObject(2)), RectI(10, 105, 190, 35));

   // A press in the middle drags; no cursor of its own then.
   control->onMouseDown(ev(left + 100, top + 20));
   EXPECT_TRUE(control->isDragging());
   control->getCursor(cursor, visible, ev(left + 100, top + 20));
   EXPECT_EQ(cursor, nullptr);
   // Releasing 10 pixels to the left of the press moves the box from x 10 to 0, and its size is
   // kept.
   control->onMouseUp(ev(left + 90, top + 20));
   EXPECT_EQ(box(control->getPage()->getObject(2)), RectI(0, 105, 190, 35));
}

TEST_F(GuiIMLCtrlTest, ArrowKeysMoveTheSelectionAndThePropertyRuleLimitsSizes)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   GuiIMLCtrl* control = makePage("editMode = 1;");
   ASSERT_NE(control, nullptr);
   fillGamePage(control);
   ASSERT_TRUE(control->generate());
   // (100, 120) lies in the second slot, y 100..140, which is object 2.
   control->onMouseDown(ev(100, 120));
   control->onMouseUp(ev(100, 120));
   ASSERT_EQ(control->getSelection(), 2);

   control->onKeyDown(ev(0, 0, KEY_UP, ModifierLShift));
   // The box was at y 100, so Shift+Up moves it to 90; Right moves x from 0 to 1.
   EXPECT_EQ(control->getPage()->getObject(2)->y, 90) << "Shift+Up moves 10";
   control->onKeyDown(ev(0, 0, KEY_RIGHT));
   EXPECT_EQ(control->getPage()->getObject(2)->x, 1) << "Right moves 1";

   // Sizes below 25 are raised to 25; without preferences, sizes are capped at 1008 by 752; the
   // preferences lower the caps, so a height of 100 is stored as 90. The third case's preferences
   // stay set for later calls.
   struct Case
   {
      const char* name;
      const char* prelude;
      S32 width, height;
      S32 storedWidth, storedHeight;
   } cases[] = {
       {"raised to 25", "", 10, 5, 25, 25},
       {"lowered to the defaults", "", 5000, 5000, 1008, 752},
       {"lowered to the preferences", "$pref::IML::maxWidth = 300; $pref::IML::maxHeight = 90;", 5000, 100,
        300, 90},
   };
   for (const Case& c : cases)
   {
      eval(c.prelude);
      const std::string call = "IMLProbe.setComponentProperties(4, 6, " + std::to_string(c.width) + ", " +
                               std::to_string(c.height) + ", 100, 0, 2, 1, 1, 0);";
      eval(call.c_str());
      EXPECT_EQ(box(control->getPage()->getObject(2)), RectI(4, 6, c.storedWidth, c.storedHeight)) << c.name;
   }

   // The draw order index is clamped to the list and the selection follows.
   eval("IMLProbe.setComponentProperties(4, 6, 300, 90, 100, 0, 99, 1, 1, 0);");
   EXPECT_EQ(control->getSelection(), 4);
   EXPECT_EQ(box(control->getPage()->getObject(4)), RectI(4, 6, 300, 90));
}

TEST_F(GuiIMLCtrlTest, AutoSizeGivesTheControlThePageBox)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   GuiIMLCtrl* control = makePage("autoSize = 1; bitmapExtent = \"400 400\";", 0, 0, 400, 400);
   ASSERT_NE(control, nullptr);
   fillGamePage(control);
   // Moving the question to x 30 makes the objects span 30 + 200 = 230 wide, and the last slot
   // ends at 200 + 40 = 240. Both the control and its texture take that box instead of the 400 by
   // 400 extent.
   control->getPage()->getObject(0)->x = 30;
   ASSERT_TRUE(control->generate());
   // Objects span x 0..230 and y 0..240.
   EXPECT_EQ(control->getExtent(), Point2I(230, 240));
   EXPECT_EQ(control->getTexture().getWidth(), 230u);
   EXPECT_EQ(control->getTexture().getHeight(), 240u);
}

TEST_F(GuiIMLCtrlTest, LongComponentTextsAndImageListsComeBackWhole)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   GuiIMLCtrl* control = makePage("editMode = 2;");
   ASSERT_NE(control, nullptr);
   // The new object already holds one default text component, so the next component gets index 1.
   ASSERT_TRUE(control->createNewObject());

   // Over 1,024 bytes, with a CDATA end marker inside.
   const std::string text = "<font:DejaVu Sans:12>" + std::string(3000, 'x') + "]]>end";
   control->createNewComponent(2, text.c_str());
   EXPECT_EQ(control->getSelection(), 1);
   EXPECT_EQ(std::string(control->getComponentData()), text);

   std::string expected;
   for (S32 i = 0; i < 40; i++)
   {
      // Each name is "picture", its number and 60 'p' characters, so the 40 names joined by spaces
      // are well over 2048 bytes.
      const std::string name = "picture" + std::to_string(i) + std::string(60, 'p');
      control->createNewComponent(0, name.c_str());
      expected += (i ? " " : "") + name;
   }
   EXPECT_GT(expected.size(), 2048u);
   EXPECT_EQ(std::string(eval("return IMLProbe.getImageList();")), expected);
   const std::string question = eval("return IMLProbe.getQuestion();");
   // The serialised question must still hold the whole 3000-character run and end with the closing
   // IML tag.
   EXPECT_NE(question.find(std::string(3000, 'x')), std::string::npos);
   EXPECT_EQ(question.substr(question.size() - 6), "</IML>");
}

TEST_F(GuiIMLCtrlTest, ComponentEditorArrangesTheFirstBoxsComponents)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   eval("$imlComp = \"\";"
        "function IMLProbe::onComponentSelected(%this, %i, %x, %y, %w, %h, %k, %o, %r, %ha, %va, %b)"
        " { $imlComp = %i SPC %x SPC %y SPC %w SPC %h SPC %k SPC %o SPC %r SPC %ha SPC %va SPC %b; }"
        "function IMLProbe::onComponentUnselected(%this) { $imlComp = \"none\"; }");
   GuiIMLCtrl* control = makePage("editMode = 2;");
   ASSERT_NE(control, nullptr);
   ASSERT_TRUE(control->createNewObject());
   const IMLComponent* question = control->getPage()->getObject(0);
   ASSERT_EQ(question->children.size(), 1u) << "the default question's text";

   // A missing picture shows the 50 x 50 red square and takes its size.
   control->createNewComponent(0, "missing");
   ASSERT_EQ(question->children.size(), 2u);
   EXPECT_EQ(box(question->children[1]), RectI(0, 0, 50, 50));
   EXPECT_STREQ(Con::getVariable("$imlComp"), "1 0 0 50 50 0 100 0 1 1 0");
   ASSERT_TRUE(control->getTexture());
   // The texture is as wide as the 300 by 200 question box, not as the page.
   EXPECT_EQ(control->getTexture().getWidth(), 300u) << "mode 2 shows the box, not the page";

   // The copy sits 20 pixels right and down from the original, and the selection moves to it at
   // index 2.
   control->duplicateComponent();
   ASSERT_EQ(question->children.size(), 3u);
   EXPECT_EQ(control->getSelection(), 2);
   EXPECT_EQ(box(question->children[2]), RectI(20, 20, 50, 50));

   struct Step
   {
      const char* name;
      const char* call;
      RectI expected;
   } steps[] = {
       {"bottom right of the box", "IMLProbe.alignComponent(2, 2);", RectI(250, 150, 50, 50)},
       {"centred", "IMLProbe.alignComponent(1, 1);", RectI(125, 75, 50, 50)},
       {"other values keep the place", "IMLProbe.alignComponent(7, 0);", RectI(125, 0, 50, 50)},
       {"the whole question box, no inset", "IMLProbe.sizeComponentToFitParent();", RectI(0, 0, 300, 200)},
       {"back to its natural size about its centre", "IMLProbe.sizeComponentToFit();",
        RectI(125, 75, 50, 50)},
   };
   for (const Step& step : steps)
   {
      eval(step.call);
      EXPECT_EQ(box(question->children[control->getSelection()]), step.expected) << step.name;
   }

   eval("IMLProbe.sendComponentToBack();");
   EXPECT_EQ(control->getSelection(), 0);
   EXPECT_EQ(box(question->children[0]), RectI(125, 75, 50, 50));
   eval("IMLProbe.bringComponentToFront();");
   EXPECT_EQ(control->getSelection(), 2);

   // Tab inside the control walks the components, then leaves it.
   struct Tab
   {
      bool forward;
      S32 selection;
      bool stays;
   } tabs[] = {{false, 1, true}, {false, 0, true}, {false, -1, false}, {true, 0, true},
               {true, 1, true},  {true, 2, true},  {true, -1, false}};
   for (const Tab& tab : tabs)
   {
      GuiControl* next =
          tab.forward ? control->findNextFocusable(control) : control->findPrevFocusable(control);
      EXPECT_EQ(control->getSelection(), tab.selection);
      EXPECT_EQ(next == control, tab.stays) << tab.selection;
   }
   EXPECT_STREQ(Con::getVariable("$imlComp"), "none");

   // With selection -1 the delete removes nothing. The forward tab selects component 0, which the
   // second delete then removes.
   eval("IMLProbe.deleteObject();");
   EXPECT_EQ(question->children.size(), 3u) << "nothing selected, nothing deleted";
   control->findNextFocusable(control);
   eval("IMLProbe.deleteObject();");
   EXPECT_EQ(question->children.size(), 2u);
   EXPECT_EQ(control->getSelection(), -1);
}

TEST_F(GuiIMLCtrlTest, TextureIsRebuiltFromThePageAndReleasedOnSleep)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   GuiIMLCtrl* control = makePage("gameMode = 1;");
   ASSERT_NE(control, nullptr);
   // generate fails before the page has any objects.
   EXPECT_FALSE(control->generate()) << "no page yet";
   fillGamePage(control);
   ASSERT_TRUE(control->generate());
   ASSERT_TRUE(control->getTexture());
   EXPECT_EQ(control->getTexture().object()->owner, control);
   // rfind from position 0 checks only that the name starts with "IMLTexture".
   EXPECT_EQ(std::string(control->getTexture().getName()).rfind("IMLTexture", 0), 0u);

   // The unique_ptr takes the returned bitmap, so the test frees it; its size matches the 200 by
   // 240 page.
   std::unique_ptr<GBitmap> rebuilt(control->rebuildTexture(control->getTexture().getName()));
   ASSERT_NE(rebuilt, nullptr);
   EXPECT_EQ(rebuilt->getWidth(), U32(PageWidth));
   EXPECT_EQ(rebuilt->getHeight(), U32(PageHeight));

   // Removing the control from the canvas makes it sleep, which frees the texture but keeps the
   // page's five objects. After that it must be deleted by hand.
   content->removeObject(control);
   EXPECT_FALSE(control->getTexture()) << "released on sleep";
   EXPECT_EQ(control->getObjectCount(), 5) << "the page is kept";
   control->deleteObject();
}

// A callback or command that deletes the control, or the dialog it sits in,
// ends the event: nothing of the control is touched after the script (the
// sanitizer build shows any use), and a tab step returns no control.
TEST_F(GuiIMLCtrlTest, ScriptThatDeletesTheControlOrItsDialogEndsTheEvent)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   // imlDeleteOn deletes $imlKill only when $imlKillOn names the callback that is running. The
   // callbacks take no other arguments, so they replace the recording versions from SetUp.
   eval("function imlDeleteOn(%callback) { if ($imlKillOn $= %callback) $imlKill.delete(); }"
        "function IMLProbe::onObjectSelected(%this) { imlDeleteOn(\"selected\"); }"
        "function IMLProbe::onObjectUnselected(%this) { imlDeleteOn(\"unselected\"); }"
        "function IMLProbe::onUpdateObjectPos(%this) { imlDeleteOn(\"pos\"); }"
        "function IMLProbe::onUpdateObjectSize(%this) { imlDeleteOn(\"size\"); }"
        "function IMLProbe::onRightMouseDown(%this) { imlDeleteOn(\"right\"); }");
   typedef void (*Step)(GuiIMLCtrl*);
   // Captureless lambdas convert to the plain function-pointer Step.
   const Step none = [](GuiIMLCtrl*) {};
   const Step pressItem = [](GuiIMLCtrl* c) { c->onMouseDown(ev(100, 120)); };
   const Step pickItem = [](GuiIMLCtrl* c)
   {
      c->onMouseDown(ev(100, 120));
      c->onMouseUp(ev(100, 120));
   };
   struct Case
   {
      const char* name;
      const char* fields;
      const char* killOn; // the callback that deletes; "" for a command field
      const char* victim;
      Step before;
      Step action;
   };
   // (100, 45) lies between the question, which ends at 40 (42 with the 2-pixel reach), and the
   // first slot, which starts at 50 (48 with the reach), so the press hits nothing. (3, 103) is 3
   // pixels inside the second answer's corner, which starts a resize.
   const Case cases[] = {
       {"press selects", "", "selected", "IMLProbe", none, pressItem},
       {"press selects, dialog", "", "selected", "IMLDialog", none, pressItem},
       {"press on nothing", "", "unselected", "IMLProbe", none,
        [](GuiIMLCtrl* c) { c->onMouseDown(ev(100, 45)); }},
       {"drag reports", "", "pos", "IMLProbe", pressItem,
        [](GuiIMLCtrl* c) { c->onMouseDragged(ev(110, 125)); }},
       {"resize reports", "", "size", "IMLDialog", [](GuiIMLCtrl* c) { c->onMouseDown(ev(3, 103)); },
        [](GuiIMLCtrl* c) { c->onMouseDragged(ev(13, 108)); }},
       {"drop moves", "", "selected", "IMLProbe", pressItem,
        [](GuiIMLCtrl* c) { c->onMouseUp(ev(90, 120)); }},
       {"arrow key moves", "", "selected", "IMLDialog", pickItem,
        [](GuiIMLCtrl* c) { c->onKeyDown(ev(0, 0, KEY_RIGHT)); }},
       {"right press selects", "", "selected", "IMLProbe", none,
        [](GuiIMLCtrl* c) { c->onRightMouseDown(ev(100, 120)); }},
       {"right press reports", "", "right", "IMLDialog", none,
        [](GuiIMLCtrl* c) { c->onRightMouseDown(ev(100, 120)); }},
       {"Escape command", "escapeCommand = \"IMLDialog.delete();\";", "", "IMLDialog", none,
        [](GuiIMLCtrl* c) { EXPECT_TRUE(c->onKeyDown(ev(0, 0, KEY_ESCAPE))); }},
       {"Return command", "altCommand = \"IMLProbe.delete();\";", "", "IMLProbe", none,
        [](GuiIMLCtrl* c) { EXPECT_TRUE(c->onKeyDown(ev(0, 0, KEY_RETURN))); }},
       {"tab to the next item", "", "selected", "IMLProbe", pickItem,
        [](GuiIMLCtrl* c) { EXPECT_EQ(c->findNextFocusable(c), nullptr); }},
       {"tab back", "", "selected", "IMLDialog", pickItem,
        [](GuiIMLCtrl* c) { EXPECT_EQ(c->findPrevFocusable(c), nullptr); }},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      eval("$imlKillOn = \"\";");
      const std::string script =
          std::string("new GuiControl(IMLDialog) { extent = \"640 480\"; new GuiIMLCtrl(IMLProbe) "
                      "{ extent = \"200 240\"; editMode = 1; ") +
          c.fields + " }; };";
      eval(script.c_str());
      GuiControl* dialog = dynamic_cast<GuiControl*>(Sim::findObject("IMLDialog"));
      GuiIMLCtrl* control = dynamic_cast<GuiIMLCtrl*>(Sim::findObject("IMLProbe"));
      ASSERT_TRUE(dialog && control);
      content->addObject(dialog);
      fillGamePage(control);
      ASSERT_TRUE(control->generate());
      // Keyboard cases need the control to be the first responder.
      control->setFirstResponder();
      c.before(control);
      ASSERT_TRUE(Sim::findObject("IMLProbe"));
      // The kill is armed only after the before step, so callbacks fired while setting up delete
      // nothing.
      eval((std::string("$imlKillOn = \"") + c.killOn + "\"; $imlKill = \"" + c.victim + "\";").c_str());
      c.action(control);
      EXPECT_EQ(Sim::findObject("IMLProbe"), nullptr);
      // Deleting IMLDialog also deletes IMLProbe inside it, so both lookups must be null in every
      // case.
      EXPECT_EQ(Sim::findObject(c.victim), nullptr);
      // When only the control was deleted, the dialog is still there and must be removed before
      // the next case reuses its name.
      if (SimObject* left = Sim::findObject("IMLDialog")) left->deleteObject();
   }
}
