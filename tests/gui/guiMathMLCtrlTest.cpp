// The formula control: the bitmap size it draws into, clearing and pasting
// formulas through the platform clipboard, a profile name that names no
// formula profile, its keys and mouse callbacks, and, drawn on the machine's
// GL (Mesa, off-screen), the formula texture rebuilt after a device change.
// Cases that need the formula engine skip when none is installed.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiRenderFixture.h"
#include "guiTextTestFixture.h"

#include "dgl/bitmapMathML.h"
#include "dgl/dgl.h"
#include "dgl/dglFormula.h"
#include "gui/controls/guiMathMLCtrl.h"
#include "learning/mathFormulaEngine.h"
#include "platform/platformBrowser.h"

namespace
{
// The draw window is 320 x 100, which leaves room for the 300 x 80 control placed at (10, 10).
const S32 FormulaWidth = 320;
const S32 FormulaHeight = 100;

// A small fraction used by most cases. Stored text is compared with it byte for byte.
const char* const Fraction = "<math><mfrac><mi>a</mi><mn>2</mn></mfrac></math>";

class GuiMathMLCtrlTest : public GuiTextTest
{
protected:
   void SetUp() override
   {
      GuiTextTest::SetUp();
      // The engine is installed after the base SetUp and removed in TearDown before the base
      // TearDown. haveEngine reports whether one is actually available.
      installMathFormulaEngine();
      // Fixed DejaVu faces at every level; each math font its own pattern
      // of DejaVu Sans, so that each gets its own glyph map.
      std::string script = "new MathMLProfile(FormulaProfile) {";
      // Levels 0 to 2 get sizes 20, 14 and 10. For example, level 1 gets fontType1 = "DejaVu
      // Serif" and fontSize1 = 14, with the same size for the italic face and the six math faces:
      // eight faces per level.
      const char* sizes[] = {"20", "14", "10"};
      for (int level = 0; level < 3; level++)
      {
         const std::string l = std::to_string(level);
         script += " fontType" + l + " = \"DejaVu Serif\"; fontSize" + l + " = " + sizes[level] + ";";
         script += " fontItalicType" + l + " = \"DejaVu Sans Mono\"; fontItalicSize" + l + " = " +
                   sizes[level] + ";";
         for (int n = 1; n <= 6; n++)
            script += " fontMath" + std::to_string(n) + "Type" + l +
                      " = \"DejaVu Sans:mathfont=" + std::to_string(n) + "\"; fontMath" + std::to_string(n) +
                      "Size" + l + " = " + sizes[level] + ";";
      }
      script += " };";
      eval(script.c_str());
      // Counters start at zero for each test. The right-mouse callback is defined on the MathProbe
      // name, so only a control with that name counts right clicks.
      eval("$mathCmd = 0; $mathAlt = 0; $mathEsc = 0; $mathRight = 0;"
           "function MathProbe::onRightMouseDown(%this) { $mathRight++; }");
   }

   void TearDown() override
   {
      uninstallMathFormulaEngine();
      GuiTextTest::TearDown();
   }

   static bool haveEngine() { return dglGetFormulaEngine() != nullptr; }

   // "MathProbe" (or the given name), 300 x 80, counting its commands.
   GuiMathMLCtrl* makeFormula(const char* name = "MathProbe", S32 y = 10)
   {
      // Each command increments its own global, so a test reads through var() how often Command,
      // AltCommand and escapeCommand ran.
      const std::string script = std::string("new GuiMathMLCtrl(") + name + ") { position = \"10 " +
                                 std::to_string(y) +
                                 "\"; extent = \"300 80\"; MathMLProfile = FormulaProfile;"
                                 " Command = \"$mathCmd++;\"; AltCommand = \"$mathAlt++;\";"
                                 " escapeCommand = \"$mathEsc++;\"; };";
      eval(script.c_str());
      GuiMathMLCtrl* control = dynamic_cast<GuiMathMLCtrl*>(Sim::findObject(name));
      // Returns null, adding nothing to content, when the script did not create the control.
      if (control) content->addObject(control);
      return control;
   }

   static S32 var(const char* name) { return Con::getIntVariable(name); }
};

class GuiMathMLCtrlDrawTest : public GuiDrawTest<GuiMathMLCtrlTest>
{
protected:
   GuiMathMLCtrlDrawTest() : GuiDrawTest("gui formula control", FormulaWidth, FormulaHeight) {}

   // Sum of the red channel over the window after drawing the control.
   U64 drawInk(GuiControl* control)
   {
      drawOnWindow(control);
      U64 sum = 0;
      // Pixels are four bytes each, so every fourth byte is a red value. The sum measures how much
      // of the formula shows, wherever it lands; a full window at 255 sums to 8,160,000.
      for (size_t i = 0; i < pixels.size(); i += 4)
         sum += pixels[i];
      return sum;
   }
};
} // namespace

TEST_F(GuiMathMLCtrlTest, BitmapSizeFollowsTheControlAndEmptyTextClears)
{
   GuiMathMLCtrl* control = makeFormula();
   ASSERT_NE(control, nullptr);
   ASSERT_TRUE(control->isAwake());
   EXPECT_EQ(control->mBitmapExtent, Point2I(300, 80)) << "a (0, 0) bitmap extent takes the control's";

   // The second argument 1 marks the formula correct, which shows up as the texture's ownerFlag.
   // This setFormula also runs Command once.
   eval((std::string("MathProbe.setFormula(\"") + Fraction + "\", 1);").c_str());
   ASSERT_TRUE(control->getTexture());
   EXPECT_EQ(control->getTexture().getWidth(), 300u);
   EXPECT_EQ(control->getTexture().getHeight(), 80u);
   EXPECT_EQ(control->getTexture().object()->owner, control);
   EXPECT_TRUE(control->getTexture().object()->ownerFlag) << "the correct-answer flag";
   EXPECT_STREQ(eval("return MathProbe.getFormula();"), Fraction);
   EXPECT_EQ(var("$mathCmd"), 1);

   eval("MathProbe.setFormula(\"\", 0);");
   EXPECT_FALSE(control->getTexture());
   EXPECT_STREQ(eval("return MathProbe.getFormula();"), "");
   // Clearing the text also resets the laid-out formula size to zero.
   EXPECT_STREQ(eval("return MathProbe.getFormulaWidth() SPC MathProbe.getFormulaHeight();"), "0 0");
   EXPECT_EQ(var("$mathCmd"), 2) << "Command runs for an empty text too";

   // A larger bitmap for a sharper picture at the same size.
   eval("MathProbe.bitmapExtent = \"600 160\";");
   control->setFormula(Fraction, false);
   EXPECT_EQ(control->getTexture().getWidth(), 600u);
   EXPECT_EQ(control->getTexture().getHeight(), 160u);
   // Only the bitmap grows; the control keeps its 300 x 80 extent.
   EXPECT_EQ(control->getExtent(), Point2I(300, 80));

   // Delete clears as well; asleep, the texture is given back.
   control->setFirstResponder();
   press(control, "<del>");
   EXPECT_FALSE(control->getTexture());
   // The setFormula above raised the count to 3, and the delete key raises it to 4.
   EXPECT_EQ(var("$mathCmd"), 4);
   control->setFormula(Fraction, false);
   // While asleep the texture is released but the stored text stays, as the next two checks show.
   control->sleep();
   EXPECT_FALSE(control->getTexture());
   EXPECT_STREQ(control->getFormula(), Fraction);
}

TEST_F(GuiMathMLCtrlTest, ProfileNamingNoFormulaProfileDrawsNothingButRunsCommand)
{
   eval("new GuiControlProfile(NotAFormulaProfile);");
   // Three names that each leave the control without a formula profile: a name with no object, an
   // object that is a plain control profile, and an empty name.
   const char* names[] = {"NoSuchProfile", "NotAFormulaProfile", ""};
   GuiMathMLCtrl* control = makeFormula();
   for (const char* name : names)
   {
      // The field is set directly, so the setFormula that follows works with this name.
      control->mMathMLProfileName = gStringTable->insert(name);
      messages().clear();
      const S32 before = var("$mathCmd");
      control->setFormula(Fraction, false);
      EXPECT_FALSE(control->getTexture()) << name;
      EXPECT_EQ(control->getFormulaWidth(), 0) << name;
      EXPECT_EQ(control->getFormulaHeight(), 0) << name;
      // Command still runs once, even though nothing is drawn.
      EXPECT_EQ(var("$mathCmd"), before + 1) << name;
      bool reported = false;
      for (const CapturedMessage& m : messages())
         reported |= m.level == 2 && m.text.find("is not a MathMLProfile") != std::string::npos;
      EXPECT_TRUE(reported) << name;
      // With no usable profile there is no bitmap to rebuild either.
      EXPECT_EQ(control->rebuildTexture(nullptr), nullptr) << name;
   }
}

// A profile without the fonts a formula needs says which ones, once each:
// the row's regular font, and the italic "a" over the regular "2" of a
// fraction, set one level smaller.
TEST_F(GuiMathMLCtrlTest, ProfileWithoutFontsSaysWhichIsMissing)
{
   eval("new MathMLProfile(FontlessProfile);");
   GuiMathMLCtrl* control = makeFormula();
   control->mMathMLProfileName = gStringTable->insert("FontlessProfile");
   const char* const missing[] = {"fontType0", "fontItalicType1", "fontType1"};
   // Run 0 expects each message, and run 1 expects none of them for the same profile and formula.
   for (int run = 0; run < 2; run++)
   {
      messages().clear();
      control->setFormula(Fraction, false);
      for (const char* field : missing)
         EXPECT_EQ(printed(std::string("MathMLProfile FontlessProfile - no font ") + field +
                           " (\"\" size 0); text set in it is not drawn."),
                   run == 0)
            << field << " run " << run;
   }
   eval("FontlessProfile.delete();");
}

TEST_F(GuiMathMLCtrlTest, CopyAndPasteThroughTheClipboard)
{
   GuiMathMLCtrl* source = makeFormula("MathSource", 10);
   GuiMathMLCtrl* target = makeFormula("MathTarget", 100);
   // Both kinds of quote, an entity, newlines and runs of spaces check that the clipboard round
   // trip keeps every byte.
   const std::string text = "<math display=\"block\">\n  <msqrt><mi>x</mi></msqrt> <mo>&#x002B;</mo> "
                            "<mi mathvariant='fraktur'>ab</mi>\n</math>";
   // Marked correct at the source; the pasted copy is checked not to carry that mark.
   source->setFormula(text.c_str(), true);
   source->setFirstResponder();
   press(source, "<^c>");
   EXPECT_EQ(std::string(Platform::getClipboard()), text);
   target->setFirstResponder();
   press(target, "<^v>");
   EXPECT_EQ(std::string(target->getFormula()), text) << "copied exactly";
   EXPECT_TRUE(target->getTexture());
   EXPECT_FALSE(target->getTexture().object()->ownerFlag) << "pasted formulas are not marked correct";

   // A clipboard text over the bitmap's limit is refused and not kept.
   Platform::setClipboard(std::string(BitmapMathML::c_maxFormulaLength, 'x').c_str());
   messages().clear();
   const S32 before = var("$mathCmd");
   press(target, "<^v>");
   EXPECT_TRUE(printed("Formula is greater than 10k and was rejected!"));
   EXPECT_STREQ(target->getFormula(), "");
   EXPECT_FALSE(target->getTexture());
   // Command runs once even for the refused paste.
   EXPECT_EQ(var("$mathCmd"), before + 1);
   // Also when no profile would draw it (a shorter text is kept for copying).
   target->mMathMLProfileName = gStringTable->insert("NoSuchProfile");
   press(target, "<^v>");
   EXPECT_STREQ(target->getFormula(), "");
   Platform::setClipboard(text.c_str());
   press(target, "<^v>");
   EXPECT_EQ(std::string(target->getFormula()), text);
   EXPECT_FALSE(target->getTexture());
}

TEST_F(GuiMathMLCtrlTest, KeysAndMouse)
{
   GuiMathMLCtrl* control = makeFormula();
   // Key focus is allowed before the right click, which is then expected to make the control first
   // responder.
   profile->mCanKeyFocus = true;
   control->onRightMouseDown(mouseEvent(20, 20));
   EXPECT_EQ(var("$mathRight"), 1);
   EXPECT_TRUE(control->isFirstResponder());

   struct Case
   {
      const char* keys;
      S32 alt, esc;
   };
   // Return runs AltCommand and Escape runs escapeCommand. Ctrl+R and Shift+Escape run neither.
   const Case cases[] = {{"<ret>", 1, 0}, {"<esc>", 0, 1}, {"<^r>", 0, 0}, {"<+esc>", 0, 0}};
   for (const Case& c : cases)
   {
      eval("$mathAlt = 0; $mathEsc = 0;");
      press(control, c.keys);
      EXPECT_EQ(var("$mathAlt"), c.alt) << c.keys;
      EXPECT_EQ(var("$mathEsc"), c.esc) << c.keys;
   }
   // The numeric keypad's Enter, sent as a raw key event, also runs AltCommand.
   GuiEvent enter = keyEvent(KEY_NUMPADENTER);
   eval("$mathAlt = 0;");
   control->onKeyDown(enter);
   EXPECT_EQ(var("$mathAlt"), 1);

   // Inactive, the control handles no key.
   control->setFormula(Fraction, false);
   control->setActive(false);
   // The delete key returns false and leaves the formula in place.
   EXPECT_FALSE(control->onKeyDown(keyEvent(KEY_DELETE)));
   EXPECT_STREQ(control->getFormula(), Fraction);
}

TEST_F(GuiMathMLCtrlTest, SizesAfterParseErrorsAndFormulasTooBig)
{
   GuiMathMLCtrl* control = makeFormula();
   // The mrow is never closed, so the formula fails to parse: its size is zero but the texture
   // holds the error text. This part runs with or without an engine.
   control->setFormula("<math><mrow><mi>x</mi></math>", false);
   EXPECT_EQ(control->getFormulaWidth(), 0);
   EXPECT_EQ(control->getFormulaHeight(), 0);
   EXPECT_TRUE(control->getTexture()) << "the error text is the picture";

   if (!haveEngine()) GTEST_SKIP() << "no formula engine installed";
   control->setFormula(Fraction, false);
   const S32 w = control->getFormulaWidth(), h = control->getFormulaHeight();
   EXPECT_GT(w, 0);
   EXPECT_GT(h, 0);
   // The fraction fits inside the 300-pixel control.
   EXPECT_LE(w, 300);

   std::string wide = "<math><mtext>";
   wide += std::string(200, 'W');
   wide += "</mtext></math>";
   messages().clear();
   // Two hundred W letters lay out wider than the control. The width reported is the laid-out
   // width, not the control's.
   control->setFormula(wide.c_str(), false);
   EXPECT_GT(control->getFormulaWidth(), 300) << "the laid-out width of a formula too big";
   EXPECT_GT(control->getFormulaHeight(), 0);

   // The texture manager's rebuild draws the stored text again.
   control->setFormula(Fraction, true);
   // rebuildTexture returns a new bitmap drawn from the stored text, which has the same sizes as
   // the first layout of the fraction. The test owns the bitmap and deletes it.
   GBitmap* rebuilt = control->rebuildTexture(nullptr);
   ASSERT_NE(rebuilt, nullptr);
   BitmapMathML* formula = dynamic_cast<BitmapMathML*>(rebuilt);
   ASSERT_NE(formula, nullptr);
   EXPECT_EQ(formula->getFormulaWidth(), w);
   EXPECT_EQ(formula->getFormulaHeight(), h);
   delete rebuilt;
}

// A formula made or rebuilt after a control left the bitmap modulation
// faded (or fully clear) still shows whole; the modulation is given back.
TEST_F(GuiMathMLCtrlDrawTest, FormulasDrawWholeWhateverModulationWasLeft)
{
   if (!haveEngine()) GTEST_SKIP() << "no formula engine installed";
   GuiMathMLCtrl* control = makeFormula();
   // The baseline ink is measured with no modulation left behind.
   dglClearBitmapModulation();
   control->setFormula(Fraction, false);
   const U64 whole = drawInk(control);
   ASSERT_GT(whole, 0u);
   TextureObject* entry = control->getTexture().object();

   // Alpha 0 and alpha 0.5 are each left in place before the formula is made, and again before it
   // is rebuilt.
   for (F32 alpha : {0.0f, 0.5f})
   {
      dglSetBitmapModulation(ColorF(1, 1, 1, alpha));
      // A green text anchor colour is set as well, to check that making the formula gives back
      // both colours unchanged.
      dglSetTextAnchorColor(ColorF(0, 1, 0, 1));
      control->setFormula(Fraction, false);
      ColorI modulation, anchor;
      dglGetBitmapModulation(modulation);
      dglGetTextAnchorColor(anchor);
      // The expected value goes through the same ColorF to ColorI conversion, so the rounding of
      // 0.5 matches.
      EXPECT_EQ(modulation, ColorF(1, 1, 1, alpha).toColorI()) << alpha;
      EXPECT_EQ(anchor, ColorI(0, 255, 0, 255)) << alpha;
      EXPECT_EQ(drawInk(control), whole) << "made with modulation alpha " << alpha;

      entry = control->getTexture().object();
      // zombify drops the GL texture. The modulation is set again before resurrect, so the rebuild
      // runs under the faded state; a nonzero texGLName afterwards shows the texture was made
      // again.
      TextureManager::zombify();
      dglSetBitmapModulation(ColorF(1, 1, 1, alpha));
      TextureManager::resurrect();
      EXPECT_NE(entry->texGLName, 0u);
      EXPECT_EQ(drawInk(control), whole) << "rebuilt with modulation alpha " << alpha;
   }
}

TEST_F(GuiMathMLCtrlDrawTest, DeviceChangeRebuildsTheTextureFromTheStoredText)
{
   GuiMathMLCtrl* control = makeFormula();
   control->setFormula(Fraction, false);
   ASSERT_TRUE(control->getTexture());
   TextureObject* entry = control->getTexture().object();
   ASSERT_NE(entry->texGLName, 0u);
   const U64 before = drawInk(control);

   TextureManager::zombify();
   // After zombify the entry has no GL name until resurrect rebuilds it from the stored formula
   // text.
   EXPECT_EQ(entry->texGLName, 0u);
   TextureManager::resurrect();
   EXPECT_NE(entry->texGLName, 0u) << "the control drew the formula again";
   // Compared before the engine check: with or without an engine, the rebuilt texture must draw
   // the same ink as the first.
   EXPECT_EQ(drawInk(control), before);
   if (!haveEngine()) GTEST_SKIP() << "no formula engine installed: no ink to compare";
   EXPECT_GT(before, 0u) << "the formula shows";

   // With the text cleared there is nothing to rebuild.
   control->setFormula("", false);
   // With the text cleared, rebuildTexture returns null.
   EXPECT_EQ(control->rebuildTexture(nullptr), nullptr);
}
