/*
 * Draws one MathML formula into a bitmap once, keeps it as a texture and stretches that over the
 * control. The control also takes focus, copies and pastes the formula text and runs scripts from
 * keys. setFormula drops the old texture, checks the text's length, finds the profile object and
 * renders through drawFormula. It then makes the control the texture entry's owner, so
 * rebuildTexture can later draw the stored text and flag again. releaseTexture gives up that
 * ownership before every drop.
 */
#include "gui/controls/guiMathMLCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "dgl/bitmapMathML.h"
#include "dgl/dgl.h"
#include "math/mathTypes.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformBrowser.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <cstring>

ImplementConsoleClass(GuiMathMLCtrl);
ConsoleClassDoc(
    GuiMathMLCtrl,
    "Shows one formula given as MathML, drawn into a picture with the fonts of a MathMLProfile and stretched "
    "over the control. The formula is drawn in white; colour it with modColor or setModulationColor.");

namespace
{
constexpr U8 letterKey(char letter)
{
   return U8(KEY_A + (letter - 'a'));
}

bool isEmpty(const char* text)
{
   return !text || !text[0];
}
} // namespace

GuiMathMLCtrl::GuiMathMLCtrl()
    : mMathMLProfileName(gStringTable->insert("")), mBitmapExtent(0, 0), mBitmapBorder(false),
      mEscapeCommand(gStringTable->insert("")), mText(gStringTable->insert("", true)), mCorrectAnswer(false),
      mFormulaWidth(0), mFormulaHeight(0)
{
}

GuiMathMLCtrl::~GuiMathMLCtrl()
{
   releaseTexture();
}

void GuiMathMLCtrl::initPersistFields()
{
   addField("MathMLProfile", TypeString, Offset(mMathMLProfileName, GuiMathMLCtrl), 1, nullptr,
            "Name of the MathMLProfile object whose fonts and sizes draw the formula.");
   addField(
       "bitmapExtent", TypePoint2I, Offset(mBitmapExtent, GuiMathMLCtrl), 1, nullptr,
       "Size in pixels of the picture the formula is drawn into; 0 takes the control's width or height.");
   addField("bitmapBorder", TypeBool, Offset(mBitmapBorder, GuiMathMLCtrl), 1, nullptr,
            "Draw a frame round the formula in modColor.");
   addField(
       "escapeCommand", TypeString, Offset(mEscapeCommand, GuiMathMLCtrl), 1, nullptr,
       "Script evaluated when Escape is pressed while the control has the keyboard focus; empty for none.");
}

void GuiMathMLCtrl::releaseTexture()
{
   // The entry may outlive this handle; it must not call back a control
   // that is gone.
   if (TextureObject* entry = mTexture.object())
      if (entry->owner == this) entry->owner = nullptr;
   mTexture.release();
}

void GuiMathMLCtrl::runScript(const char* script)
{
   // Empty scripts are skipped; $ThisControl carries this control's id into the script.
   if (isEmpty(script)) return;
   char id[16];
   dSprintf(id, sizeof(id), "%d", S32(getId()));
   Con::setVariable("$ThisControl", id);
   Con::evaluate(script);
}

SimObject* GuiMathMLCtrl::findFormulaProfile() const
{
   // The profile class belongs to the formula engine above this layer: it
   // is recognised by its console class.
   SimObject* object = isEmpty(mMathMLProfileName) ? nullptr : Sim::findObject(mMathMLProfileName);
   // Walks the class and its parents, so an object of any class derived from MathMLProfile is
   // accepted. A blank name, a missing object and a wrong class all end in the same error and a
   // null result.
   for (AbstractClassRep* rep = object ? object->getClassRep() : nullptr; rep; rep = rep->getParentClass())
      if (!std::strcmp(rep->getClassName(), "MathMLProfile")) return object;
   Con::errorf("GuiMathMLCtrl::setFormula - '%s' is not a MathMLProfile; the formula is not drawn.",
               mMathMLProfileName ? mMathMLProfileName : "");
   return nullptr;
}

GBitmap* GuiMathMLCtrl::drawFormula(SimObject& profile, const char* text, bool correctAnswer, S32* width,
                                    S32* height)
{
   // A positive bitmapExtent component wins, otherwise the control's extent is used. onWake fills
   // in zero components, so this fallback applies before the first wake or to negative values.
   const Point2I size(mBitmapExtent.x > 0 ? mBitmapExtent.x : mBounds.extent.x,
                      mBitmapExtent.y > 0 ? mBitmapExtent.y : mBounds.extent.y);
   if (size.x <= 0 || size.y <= 0)
   {
      Con::errorf("GuiMathMLCtrl::setFormula - no bitmap size (%d x %d); the formula is not drawn.", size.x,
                  size.y);
      return nullptr;
   }
   BitmapMathML* bitmap = new BitmapMathML(profile, U32(size.x), U32(size.y));
   // The bitmap refuses texts over its limit with its own message.
   if (!bitmap->addFormula(text, size.y, correctAnswer))
   {
      delete bitmap;
      return nullptr;
   }
   // Only a formula the bitmap accepted is rendered. Its laid-out size goes to the outputs only
   // when they are given, and rebuildTexture does not ask for them.
   bitmap->render();
   if (width) *width = bitmap->getFormulaWidth();
   if (height) *height = bitmap->getFormulaHeight();
   return bitmap;
}

void GuiMathMLCtrl::setFormula(const char* text, bool correctAnswer)
{
   // State is reset first, so a refused, empty or unprofiled text leaves no picture and a formula
   // size of 0 by 0.
   releaseTexture();
   mFormulaWidth = mFormulaHeight = 0;
   mCorrectAnswer = correctAnswer;
   mText = gStringTable->insert("", true);
   // Texts come from topic files and the clipboard: the bitmap's limit is
   // checked before the text is kept anywhere.
   if (!isEmpty(text) && std::strlen(text) >= BitmapMathML::c_maxFormulaLength)
      Con::errorf("Formula is greater than 10k and was rejected!");
   else if (!isEmpty(text))
   {
      SimObject* profile = findFormulaProfile();
      GBitmap* bitmap =
          profile ? drawFormula(*profile, text, correctAnswer, &mFormulaWidth, &mFormulaHeight) : nullptr;
      // A refused text is not kept; one without a profile is, for copying.
      if (bitmap || !profile) mText = gStringTable->insert(text, true);
      if (bitmap)
      {
         // The texture is made from the rendered bitmap. The entry's owner and ownerFlag record
         // this control and correctAnswer for a later rebuild.
         mTexture = TextureRef(nullptr, bitmap, FileTexture, false);
         if (TextureObject* entry = mTexture.object())
         {
            entry->owner = this;
            entry->ownerFlag = correctAnswer;
         }
      }
   }
   // Runs in every case above, including a refusal and the clear done by Delete.
   runScript(mConsoleCommand);
   requestRedraw();
}

GBitmap* GuiMathMLCtrl::rebuildTexture(const char*)
{
   // The description is ignored. The stored text and correctAnswer are drawn again with the
   // current profile and size, and the stored formula width and height stay as they were.
   if (isEmpty(mText)) return nullptr;
   SimObject* profile = findFormulaProfile();
   return profile ? drawFormula(*profile, mText, mCorrectAnswer, nullptr, nullptr) : nullptr;
}

bool GuiMathMLCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // Each wake makes the control active, and onKeyDown needs that to handle keys.
   setActive(true);
   // Zero components are fixed to the extent at wake time, so later resizes leave the picture size
   // alone until bitmapExtent is set back to 0 and the control wakes again.
   if (mBitmapExtent.x == 0) mBitmapExtent.x = mBounds.extent.x;
   if (mBitmapExtent.y == 0) mBitmapExtent.y = mBounds.extent.y;
   return true;
}

void GuiMathMLCtrl::onSleep()
{
   // The texture is released on sleep and not rebuilt on wake; the picture comes back only with
   // the next setFormula.
   releaseTexture();
   Parent::onSleep();
}

void GuiMathMLCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI rect(offset, mBounds.extent);
   if (mProfile && mProfile->mOpaque) dglDrawRectFill(rect, mProfile->mFillColor);
   if (mProfile && mProfile->mBorder) dglDrawRect(rect, mProfile->mBorderColor);
   if (mTexture)
   {
      dglClearBitmapModulation();
      // Modulates with modColor and the control's alpha, which tints the white formula.
      dglSetBitmapModulation(ColorF(mModColor.red, mModColor.green, mModColor.blue, mAlpha));
      dglDrawBitmapStretch(mTexture, rect);
   }
   if (mBitmapBorder) dglDrawRect(rect, mModColor.toColorI());
   // The focus frame is drawn last, over the formula and any bitmapBorder frame.
   if (mProfile && isFirstResponder()) dglDrawRect(rect, mProfile->mBorderColorHL);
   renderChildren(offset, updateRect);
}

void GuiMathMLCtrl::onMouseDown(const GuiEvent&)
{
   // A click takes the keyboard only when the profile has canKeyFocus, and onKeyDown depends on
   // that focus.
   if (mProfile && mProfile->mCanKeyFocus) setFirstResponder();
}

void GuiMathMLCtrl::onRightMouseDown(const GuiEvent& event)
{
   onMouseDown(event);
   // Focusing comes first, so the script already finds the control focused.
   Con::executef(this, 1, "onRightMouseDown");
}

bool GuiMathMLCtrl::onKeyDown(const GuiEvent& event)
{
   if (!mActive) return false;
   // Delete, Return and Escape count only without modifiers. Return and Escape run their script
   // and still pass the key on to the base class.
   if (event.modifier == 0)
   {
      switch (event.keyCode)
      {
      case KEY_DELETE:
         setFormula("", false);
         return true;
      case KEY_RETURN:
      case KEY_NUMPADENTER:
         runScript(mAltConsoleCommand);
         break;
      case KEY_ESCAPE:
         runScript(mEscapeCommand);
         break;
      default:
         break;
      }
   }
   else if (event.modifier & ModifierCtrl)
   {
      // Any Ctrl combination with C, Shift included, copies the stored text. With V, the clipboard
      // becomes the new formula with correctAnswer false, and an empty or null clipboard clears
      // it.
      if (event.keyCode == letterKey('c'))
      {
         Platform::setClipboard(mText);
         return true;
      }
      if (event.keyCode == letterKey('v'))
      {
         setFormula(Platform::getClipboard(), false);
         return true;
      }
   }
   return Parent::onKeyDown(event);
}

ConsoleMethod(GuiMathMLCtrl, setFormula, void, 4, 4,
              "(string text, bool correctAnswer)Set the MathML on the bitmap.")
{
   // argv[2] is the text and argv[3] the flag, read as a boolean string.
   object->setFormula(argv[2], Platform::stringToBool(argv[3]));
}

ConsoleMethod(GuiMathMLCtrl, getFormula, const char*, 2, 2, "()Get the MathML on the bitmap.")
{
   return object->getFormula();
}

// The size comes from the last setFormula that drew a picture and is 0 otherwise.
ConsoleMethod(GuiMathMLCtrl, getFormulaWidth, S32, 2, 2, "()Gets the width of the formula on the bitmap.")
{
   return object->getFormulaWidth();
}

ConsoleMethod(GuiMathMLCtrl, getFormulaHeight, S32, 2, 2, "()Gets the height of the formula on the bitmap.")
{
   return object->getFormulaHeight();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiMathMLCtrl, onRightMouseDown, "%this", "the control",
                   "When the formula is right-clicked.");
