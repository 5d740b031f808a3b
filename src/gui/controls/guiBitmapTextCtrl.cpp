/*
 * Renders a text string into a texture once, using the profile's font at the control's current
 * size, and stretches that texture over the control. setBitmapText discards any old texture and
 * builds a new one. The control registers itself as the texture entry's owner, so rebuildTexture
 * can later build the same text again from the stored text, wrap flag and current extent.
 * releaseTexture clears that ownership link before dropping the handle.
 */
#include "gui/controls/guiBitmapTextCtrl.h"

#include "dgl/bitmapText.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiBitmapTextCtrl);
ConsoleClassDoc(GuiBitmapTextCtrl, "Shows a text drawn once in its profile's font into a picture, which is "
                                   "stretched over the control and coloured by modColor and alpha.");

GuiBitmapTextCtrl::GuiBitmapTextCtrl() : mText(gStringTable->insert("", true)), mWrap(false) {}

GuiBitmapTextCtrl::~GuiBitmapTextCtrl()
{
   releaseTexture();
}

void GuiBitmapTextCtrl::releaseTexture()
{
   // The entry may outlive this handle; it must not call back a control
   // that is gone.
   if (TextureObject* entry = mTextureHandle.object())
      if (entry->owner == this) entry->owner = nullptr;
   mTextureHandle.release();
}

bool GuiBitmapTextCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   setActive(true);
   return true;
}

void GuiBitmapTextCtrl::setBitmapText(const char* text, bool wrap)
{
   releaseTexture();
   mText = gStringTable->insert(text ? text : "", true);
   mWrap = wrap;
   GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
   // Empty text, no font or a zero-sized control leaves the texture released, so onRender draws
   // only the frame.
   if (mText[0] && font && mBounds.extent.x > 0 && mBounds.extent.y > 0)
   {
      BitmapText* bitmap = new BitmapText(font, U32(mBounds.extent.x), U32(mBounds.extent.y), mText, wrap);
      // The texture is made from the bitmap with no file name behind it.
      mTextureHandle = TextureRef(nullptr, bitmap, FileTexture, false);
      if (TextureObject* entry = mTextureHandle.object())
      {
         // Registering as owner is what lets rebuildTexture be called for this entry; the wrap
         // flag is stored with it.
         entry->owner = this;
         entry->ownerFlag = wrap;
      }
   }
   requestRedraw();
}

GBitmap* GuiBitmapTextCtrl::rebuildTexture(const char*)
{
   GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
   // Rebuilds from the current text, profile font and extent, so a resize since setBitmapText
   // changes the layout.
   if (!mText[0] || !font || mBounds.extent.x <= 0 || mBounds.extent.y <= 0) return nullptr;
   return new BitmapText(font, U32(mBounds.extent.x), U32(mBounds.extent.y), mText, mWrap);
}

void GuiBitmapTextCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mTextureHandle)
   {
      dglSetBitmapModulation(ColorF(mModColor.red, mModColor.green, mModColor.blue, mAlpha));
      dglDrawBitmapStretch(mTextureHandle, RectI(offset, mBounds.extent));
   }
   // Draws a frame when the profile asks for a border, or when no texture exists.
   if (mProfile && (mProfile->mBorder || !mTextureHandle))
      dglDrawRect(RectI(offset, mBounds.extent), mProfile->mBorderColor);
   renderChildren(offset, updateRect);
}

ConsoleMethod(GuiBitmapTextCtrl, setValue, void, 4, 4, "(int xAxis, int yAxis)Set the offset of the bitmap.")
{
   // The texture has no offset to move; the arguments are read and dropped.
}

ConsoleMethod(GuiBitmapTextCtrl, setBitmapText, void, 3, 4,
              "(string text, [wrap])Set the text on the bitmap.")
{
   // Any second argument turns wrapping on, whatever its text.
   object->setBitmapText(argv[2], argc == 4);
}
