// The label: its 255-byte display cut at whole characters, auto-sizing, text
// from a language table and following a bound variable frame by frame.

#include <gtest/gtest.h>

#include <string>

#include "guiTextTestFixture.h"

#include "gui/controls/guiTextCtrl.h"
#include "i18n/lang.h"

namespace
{
// Fixture for labels: each is 100 x 20 at (10, 10) under the canvas content.
class GuiTextCtrlTest : public GuiTextTest
{
protected:
   GuiTextCtrl* makeLabel(const char* name = nullptr)
   {
      return makeControl<GuiTextCtrl>(10, 10, 100, 20, content, name);
   }

   // Renders one canvas frame, the point at which a label picks up a changed bound variable.
   void frame() { canvas->renderFrame(true, false); }
};
} // namespace

TEST_F(GuiTextCtrlTest, DisplayKeeps255BytesCutAtAWholeCharacter)
{
   Con::setVariable("$labelText", "");
   GuiTextCtrl* label = makeLabel();
   label->setVariableName("$labelText");
   const struct
   {
      const char* name;
      std::string text;
      size_t shown;
   } cases[] = {
       {"300 ASCII bytes", std::string(300, 'x'), 255},
       {"two-byte character across byte 255", std::string(254, 'a') + "\xc3\xa9" + "b", 254},
       {"two-byte character ending at byte 255", std::string(253, 'a') + "\xc3\xa9" + "b", 255},
       {"three-byte character across byte 255", std::string(253, 'a') + "\xe2\x82\xac", 253},
       {"short text", "Hello", 5},
   };
   for (const auto& c : cases)
   {
      label->setText(c.text.c_str());
      EXPECT_EQ(std::string(label->getText()), c.text.substr(0, c.shown)) << c.name;
      EXPECT_EQ(std::string(eval(("return " + std::to_string(label->getId()) + ".getValue();").c_str())),
                c.text.substr(0, c.shown))
          << c.name;
      // The bound variable keeps the whole text.
      EXPECT_EQ(std::string(Con::getVariable("$labelText")), c.text) << c.name;
   }

   // A null text leaves the previous text in place.
   label->setText(nullptr);
   EXPECT_STREQ(label->getText(), "Hello");

   // The "text" field of a declaration is cut the same way.
   const std::string declared =
       "new GuiTextCtrl(Declared) { text = \"" + std::string(254, 'z') + "\xc3\xa9\"; };";
   // 254 + 2 = 256 bytes, so the declared text loses its final two-byte character.
   eval(declared.c_str());
   GuiTextCtrl* fromScript = dynamic_cast<GuiTextCtrl*>(Sim::findObject("Declared"));
   ASSERT_NE(fromScript, nullptr);
   EXPECT_EQ(std::string(fromScript->getText()), std::string(254, 'z'));
}

TEST_F(GuiTextCtrlTest, AutoSizeFollowsTheText)
{
   // Exact widths need a known font, so the test is skipped when that font is missing.
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   eval(
       "new GuiControlProfile(WideProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; autoSizeWidth = true;"
       " autoSizeHeight = true; };"
       "new GuiControlProfile(TallProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; autoSizeHeight = "
       "true; };");
   GuiTextCtrl* wide = makeLabel();
   GuiTextCtrl* tall = makeLabel();
   wide->setControlProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("WideProfile")));
   tall->setControlProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("TallProfile")));

   wide->setText("Hello, world");
   tall->setText("Hello, world");
   GFont* font = wide->getControlProfile()->mFont;
   ASSERT_NE(font, nullptr);
   // A line is the font height plus 4 pixels.
   const S32 lineHeight = S32(font->getHeight()) + 4;
   EXPECT_EQ(wide->getExtent(), Point2I(S32(font->getStrWidth("Hello, world")), lineHeight));
   // With height-only auto-size, the width stays at the 100 it was made with.
   EXPECT_EQ(tall->getExtent(), Point2I(100, lineHeight));

   wide->setText("Hi");
   EXPECT_EQ(wide->getExtent().x, S32(font->getStrWidth("Hi")));
   EXPECT_LT(wide->getExtent().x, S32(font->getStrWidth("Hello, world")));
}

TEST_F(GuiTextCtrlTest, TextIdTakesTheLanguageString)
{
   // Strings are numbered in the order they are added: "zero" is id 0 and "Start the game" is id
   // 1.
   LangFile* english = new LangFile("english");
   english->addString("zero");
   english->addString("Start the game");
   LangTable* table = new LangTable;
   ASSERT_TRUE(table->registerObject());
   table->addLanguage(english);
   Sim::getRootGroup()->addObject(table);
   // The label's table name "Menu" is looked up through $I18N::Menu, which holds the table's id.
   Con::setIntVariable("$I18N::Menu", S32(table->getId()));

   Con::setVariable("$captionId", "");
   GuiTextCtrl* label = makeLabel("Caption");
   label->mLangTableName = gStringTable->insert("Menu");
   label->setText("before");

   const struct
   {
      const char* name;
      const char* variableValue; // null: unset
      const char* expected;
   } cases[] = {
       {"unset variable changes nothing", nullptr, "before"},
       {"-1 changes nothing", "-1", "before"},
       {"id 1", "1", "Start the game"},
       {"unknown id changes nothing", "7", "Start the game"},
   };
   for (const auto& c : cases)
   {
      if (c.variableValue) Con::setVariable("$captionId", c.variableValue);
      // setTextID takes the name of the variable holding the id, not the id itself.
      eval("Caption.setTextID(\"$captionId\");");
      EXPECT_STREQ(label->getText(), c.expected) << c.name;
   }

   // The id variable is remembered and applied again at the next wake.
   label->setText("changed");
   Con::setVariable("$captionId", "1");
   content->removeObject(label);
   // Removing and re-adding the label wakes it, and the wake applies the remembered id variable
   // over "changed".
   content->addObject(label);
   EXPECT_STREQ(label->getText(), "Start the game");
}

TEST_F(GuiTextCtrlTest, FollowsTheVariableAtTheNextFrameUnlessOnlyTheCaseDiffers)
{
   Con::setVariable("$score", "");
   GuiTextCtrl* label = makeLabel();
   label->setVariableName("$score");
   const struct
   {
      const char* value;
      const char* shownAfterFrame;
   } steps[] = {
       {"Hello", "Hello"},
       {"HELLO", "Hello"},
       {"World", "World"},
       {"", "World"},
   };
   for (const auto& step : steps)
   {
      Con::setVariable("$score", step.value);
      frame();
      EXPECT_STREQ(label->getText(), step.shownAfterFrame) << step.value;
   }

   // A text longer than the display shows its first 255 bytes and stays
   // whole in the variable, frame after frame.
   const std::string longText(300, 'q');
   Con::setVariable("$score", longText.c_str());
   frame();
   frame();
   EXPECT_EQ(std::string(label->getText()), longText.substr(0, 255));
   EXPECT_EQ(std::string(Con::getVariable("$score")), longText);

   // Waking reads the variable, cut to maxLength characters.
   GuiTextCtrl* late = new GuiTextCtrl;
   late->setVariableName("$greeting");
   // The limit counts characters, so "h", the two-byte character and "l" make four bytes.
   late->mMaxStrLen = 3;
   ASSERT_TRUE(late->registerObject());
   // The variable is set before the label is added, so the wake is what reads it.
   Con::setVariable("$greeting", "h\xc3\xa9llo");
   content->addObject(late);
   EXPECT_STREQ(late->getText(), "h\xc3\xa9l");
}
