/*
 * Holds a label's text in a fixed buffer of MaxTextLength bytes, cut by wholeCharacterPrefix so no
 * UTF-8 character is split. onAdd copies in the text field. After that the text changes through
 * setText, which is reached from script, from the bound variable each frame in onPreRender, and
 * from language-table strings via setTextID; inspectPostApply prefers textID over text. setText
 * also refreshes the font reference, resizes the control when the profile auto-sizes and writes
 * the full text back to the bound variable. The font is unlocked on sleep and on destruction.
 */
#include "gui/controls/guiTextCtrl.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/core/guiTypes.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <cstring>

ImplementConsoleClass(GuiTextCtrl);
ConsoleClassDoc(
    GuiTextCtrl,
    "A one-line text label in its profile's font and alignment. The text comes from text, from setText, from "
    "the variable named in Variable (followed every frame) or from a language table.");

namespace
{
bool isEmpty(const char* text)
{
   return !text || !text[0];
}

// Bytes of the first maxCharacters UTF-8 characters of text.
U32 characterPrefixBytes(const char* text, S32 maxCharacters)
{
   // A maxLength of zero or less takes nothing from the variable.
   if (maxCharacters <= 0) return 0;
   S32 characters = 0;
   U32 i = 0;
   for (; text[i]; i++)
   {
      // Only lead bytes (any byte not of the form 10xxxxxx) are counted. Stopping at the next lead
      // byte keeps the last character's continuation bytes: for "a" followed by a two-byte
      // character, with a maximum of 1, i stops at 1.
      if ((U8(text[i]) & 0xC0) != 0x80)
      {
         if (characters == maxCharacters) break;
         characters++;
      }
   }
   return i;
}
} // namespace

GuiTextCtrl::GuiTextCtrl()
    : mInitialText(gStringTable->insert("")), mInitialTextID(gStringTable->insert("")),
      mMaxStrLen(MaxTextLength)
{
   mText[0] = 0;
}

GuiTextCtrl::~GuiTextCtrl()
{
   // Releases the font reference held in mFont.
   mFont.unlock();
}

void GuiTextCtrl::initPersistFields()
{
   addField("text", TypeCaseString, Offset(mInitialText, GuiTextCtrl), 1, nullptr,
            "The text shown from when the control is added, cut at 255 bytes on a whole character; setText "
            "changes it later. When textID names a string, that string shows instead.");
   addField(
       "textID", TypeString, Offset(mInitialTextID, GuiTextCtrl), 1, nullptr,
       "Name of a variable holding the text's string id in the control's language table; empty uses text.");
   addField("maxLength", TypeS32, Offset(mMaxStrLen, GuiTextCtrl), 1, nullptr,
            "Most characters an edit box takes by typing or pasting, and a label takes from Variable when it "
            "wakes (255 by default). text and setText are cut at 255 bytes whatever it says.");
}

U32 GuiTextCtrl::wholeCharacterPrefix(const UTF8* text, U32 maxBytes)
{
   if (!text) return 0;
   U32 length = 0;
   // Counts bytes up to maxBytes or the terminator, whichever comes first.
   while (length < maxBytes && text[length])
      length++;
   // The whole text fits, so its length is returned unchanged.
   if (text[length] == 0) return length;
   // Cut inside the text: step back over continuation bytes to the lead
   // byte of the character that did not fit.
   while (length > 0 && (U8(text[length]) & 0xC0) == 0x80)
      length--;
   return length;
}

bool GuiTextCtrl::onAdd()
{
   if (!Parent::onAdd()) return false;
   // The field is copied directly instead of through setText, so no variable is written and no
   // resize happens at add time.
   const U32 length = wholeCharacterPrefix(mInitialText, MaxTextLength);
   std::memcpy(mText, mInitialText, length);
   mText[length] = 0;
   return true;
}

void GuiTextCtrl::inspectPostApply()
{
   Parent::inspectPostApply();
   // After an inspector edit, a non-empty textID wins over text.
   if (!isEmpty(mInitialTextID))
      setTextID(mInitialTextID);
   else
      setText(mInitialText);
}

bool GuiTextCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // The font is taken from the profile on every wake; onSleep unlocks it.
   mFont = mProfile->mFont;

   // A language string replaces the text here, and a bound variable below replaces that in turn.
   if (!isEmpty(mInitialTextID)) setTextID(mInitialTextID);

   const char* value = getVariable();
   if (!isEmpty(value))
   {
      // The variable's text is limited to maxLength characters, not bytes. setScriptValue then
      // cuts it further to MaxTextLength bytes.
      const U32 length = characterPrefixBytes(value, mMaxStrLen);
      char* copy = new char[length + 1];
      std::memcpy(copy, value, length);
      copy[length] = 0;
      setScriptValue(copy);
      delete[] copy;
   }
   // Resizes even when no text arrived, so an auto-sizing profile fits the current text.
   autoResize();
   return true;
}

void GuiTextCtrl::onSleep()
{
   mFont.unlock();
   Parent::onSleep();
}

void GuiTextCtrl::setText(const char* text)
{
   if (!mProfile) return;
   if (text)
   {
      // text may point into mText itself.
      const U32 length = wholeCharacterPrefix(text, MaxTextLength);
      std::memmove(mText, text, length);
      mText[length] = 0;
   }

   // A use of the profile makes sure its font is loaded.
   GuiControlProfile* profile = mProfile;
   // The profile reference is held for the whole update and released at the end.
   profile->incRefCount();
   mFont = profile->mFont;
   autoResize();
   // The variable keeps the whole text; only the display is cut.
   setVariable(text ? text : mText);
   requestRedraw();
   profile->decRefCount();
}

void GuiTextCtrl::setTextID(const char* variableName)
{
   if (isEmpty(variableName)) return;
   const char* value = Con::getVariable(variableName);
   // An unset or empty variable gives -1, as does a variable holding -1, and both leave the text
   // alone.
   const S32 id = isEmpty(value) ? -1 : dAtoi(value);
   if (id == -1) return;
   // The variable name is remembered so that inspectPostApply and onWake reuse it.
   mInitialTextID = gStringTable->insert(variableName);
   setTextID(id);
}

void GuiTextCtrl::setTextID(S32 id)
{
   // When the table gives null, the current text stays.
   if (const char* text = getLangString(U32(id))) setText(text);
}

void GuiTextCtrl::autoResize()
{
   if (!mProfile || !mFont) return;
   GFont* font = mFont;
   // The line height is the font height plus 4: a 14-pixel font gives 18.
   const S32 lineHeight = S32(font->getHeight()) + 4;
   if (mProfile->mAutoSizeWidth)
   {
      const S32 height = mProfile->mAutoSizeHeight ? lineHeight : mBounds.extent.y;
      // The width becomes the text's pixel width, and the height becomes the line height or stays
      // as it is.
      resize(mBounds.point, Point2I(S32(font->getStrWidth(mText)), height));
   }
   else if (mProfile->mAutoSizeHeight)
      resize(mBounds.point, Point2I(mBounds.extent.x, lineHeight));
}

void GuiTextCtrl::onPreRender()
{
   // Follows the bound variable; a difference only in letter case, or only
   // beyond the bytes the label shows, is no change.
   const char* value = getVariable();
   if (isEmpty(value)) return;
   const U32 shown = wholeCharacterPrefix(value, MaxTextLength);
   // The length check catches a longer or shorter text first; only then are the shown bytes
   // compared without regard to case.
   if (std::strlen(mText) != shown || Platform::stringCompareNoCaseN(value, mText, shown) != 0)
      setText(value);
}

void GuiTextCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mProfile)
   {
      const ColorF font = mProfile->fontColor().toColorF();
      // The font colour is multiplied channel by channel by mModColor, so a mModColor alpha of 0.5
      // halves the text's opacity.
      dglSetBitmapModulation(ColorF(font.red * mModColor.red, font.green * mModColor.green,
                                    font.blue * mModColor.blue, font.alpha * mModColor.alpha));
      renderJustifiedText(mText, offset, mBounds.extent);
   }
   renderChildren(offset, updateRect);
}

const char* GuiTextCtrl::getScriptValue()
{
   // This is the cut display text, not the variable's full text.
   return mText;
}

void GuiTextCtrl::setScriptValue(const char* value)
{
   setText(value);
}

ConsoleMethod(GuiTextCtrl, setText, void, 3, 3, "obj.setText( newText ) Sets the text the label shows.")
{
   object->setText(argv[2]);
}

ConsoleMethod(GuiTextCtrl, setTextID, void, 3, 3,
              "obj.setTextID( newText ) Shows the string of the control's language table whose number the "
              "variable of that name holds; nothing when the variable is unset.")
{
   // argv[2] names the variable holding the id; it is not the text itself.
   object->setTextID(argv[2]);
}
