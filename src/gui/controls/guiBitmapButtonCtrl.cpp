/*
 * Implements a push button that shows one picture per visual state. setBitmap either loads up to
 * four files named with _n, _h, _d and _i endings, filling gaps from other states, or loads one
 * kept bitmap and cuts it once into state rectangles. Loading happens only while awake: onWake
 * calls setBitmap with the stored name, and onSleep releases three of the textures. onRender maps
 * the active, pressed, on and hover flags to a state index, draws that picture or rectangle
 * stretched over the control, then the caption; with no picture for the state it draws as the
 * parent text button.
 */
#include "gui/controls/guiBitmapButtonCtrl.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "gui/core/guiTypes.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <cstring>

ImplementConsoleClass(GuiBitmapButtonCtrl);
ConsoleClassDoc(
    GuiBitmapButtonCtrl,
    "A button drawn from pictures: one per state (name_n normal, _h under the mouse, _d pressed, _i "
    "inactive) or one picture cut into state pieces. Without a picture it draws as a text button; with one, "
    "its child controls are not drawn.");

namespace
{
// Loads name + suffix; a name too long for a state file name counts as a
// missing file.
TextureRef loadState(const char* name, const char* suffix)
{
   // The buffer holds MaxStateNameLength characters plus the terminator, so a 1021-character name
   // with "_n" (1023) still loads while a 1022-character one does not.
   if (strlen(name) + strlen(suffix) > GuiBitmapButtonCtrl::MaxStateNameLength) return TextureRef();
   char buffer[GuiBitmapButtonCtrl::MaxStateNameLength + 1];
   dSprintf(buffer, sizeof(buffer), "%s%s", name, suffix);
   return TextureRef(buffer, FileTexture, true);
}
} // namespace

GuiBitmapButtonCtrl::GuiBitmapButtonCtrl()
    : mBitmapName(gStringTable->insert("")), mRetainStatusOnWake(false), mUseBitmapArray(false)
{
   // Starts with an empty caption, so onRender draws no text until one is set.
   mButtonText = gStringTable->insert("", true);
   mBounds.extent.set(140, 30);
}

void GuiBitmapButtonCtrl::initPersistFields()
{
   addField("bitmap", TypeFilename, Offset(mBitmapName, GuiBitmapButtonCtrl), 1, nullptr,
            "Base name of the state pictures, without the _n, _h, _d or _i ending; with useBitmapArray, the "
            "one picture holding all states.");
   addField("useBitmapArray", TypeBool, Offset(mUseBitmapArray, GuiBitmapButtonCtrl), 1, nullptr,
            "Cut the states from the one bitmap, separated by lines of its top-left pixel's colour, instead "
            "of loading a file per state.");
   addField(
       "retainStatusOnWake", TypeBool, Offset(mRetainStatusOnWake, GuiBitmapButtonCtrl), 1, nullptr,
       "Keep the button inactive across a sleep and wake; false makes it active again every time it wakes.");
}

bool GuiBitmapButtonCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // With retainStatusOnWake false, an inactive button becomes active again each time it wakes.
   if (!mRetainStatusOnWake) setActive(true);
   // The control is awake here, so this call loads the textures rather than only storing the name.
   setBitmap(mBitmapName);
   return true;
}

void GuiBitmapButtonCtrl::onSleep()
{
   // The inactive state's texture is only dropped by the next setBitmap.
   mTextureNormal.release();
   mTextureHilight.release();
   mTextureDepressed.release();
   Parent::onSleep();
}

void GuiBitmapButtonCtrl::inspectPostApply()
{
   Parent::inspectPostApply();
   // A control sized to zero in the editor adopts the normal picture's size.
   if (mBounds.extent.x == 0 && mBounds.extent.y == 0 && mTextureNormal)
   {
      mBounds.extent.set(S32(mTextureNormal.getWidth()), S32(mTextureNormal.getHeight()));
      requestRedraw();
   }
}

void GuiBitmapButtonCtrl::releaseTextures()
{
   mTextureNormal.release();
   mTextureHilight.release();
   mTextureDepressed.release();
   mTextureInactive.release();
}

void GuiBitmapButtonCtrl::setBitmap(const char* name)
{
   mBitmapName = gStringTable->insert(name ? name : "");
   // While asleep only the name is kept; onWake calls this again to load the textures.
   if (!mAwake) return;

   const bool hasName = mBitmapName[0] != 0;
   if (!mUseBitmapArray)
   {
      releaseTextures();
      if (hasName)
      {
         mTextureNormal = loadState(mBitmapName, "_n");
         // A base file with no ending is used when no _n file exists.
         if (!mTextureNormal) mTextureNormal = loadState(mBitmapName, "");
         mTextureHilight = loadState(mBitmapName, "_h");
         // Missing states fall back along a chain: highlight to normal, pressed to highlight,
         // inactive to normal.
         if (!mTextureHilight) mTextureHilight = mTextureNormal;
         mTextureDepressed = loadState(mBitmapName, "_d");
         if (!mTextureDepressed) mTextureDepressed = mTextureHilight;
         mTextureInactive = loadState(mBitmapName, "_i");
         if (!mTextureInactive) mTextureInactive = mTextureNormal;
      }
   }
   else if (hasName)
   {
      // The slicer reads the source pixels, so the bitmap is kept.
      mTextureNormal = TextureRef(mBitmapName, KeptBitmapTexture, false);
      mTextureHilight = mTextureNormal;
      mTextureDepressed = mTextureNormal;
      mTextureInactive = mTextureNormal;
      if (sliceStateRects() == 0)
      {
         // No rectangles: separate state files after all.
         mUseBitmapArray = false;
         // mUseBitmapArray is cleared first, so this call takes the separate-file branch and
         // cannot recurse again.
         setBitmap(mBitmapName);
         return;
      }
      // Pads to four entries by repeating the first rectangle, so every state index 0..3 finds
      // one; two slices [a, b] become [a, b, a, a].
      while (mStateRects.size() < 4)
         mStateRects.push_back(mStateRects[0]);
   }
   requestRedraw();
}

S32 GuiBitmapButtonCtrl::sliceStateRects()
{
   // Rectangles are cut once and reused, even if a later setBitmap names a different picture.
   if (!mStateRects.empty()) return S32(mStateRects.size());

   // Slicing reads pixels from the kept bitmap, so this depends on loading with KeptBitmapTexture.
   if (!sliceBitmapCells(mTextureNormal.getBitmap(), mStateRects))
   {
      const char* name = getName();
      Con::errorf(
          "Failed to create bitmap array from %s for profile %s - couldn't ascertain seperator color!",
          mBitmapName, name ? name : "");
      return 0;
   }
   return S32(mStateRects.size());
}

const TextureRef& GuiBitmapButtonCtrl::getStateTexture(S32 state) const
{
   switch (state)
   {
   case 1:
      return mTextureHilight;
   case 2:
      return mTextureDepressed;
   case 3:
      return mTextureInactive;
   default:
      return mTextureNormal;
   }
}

S32 GuiBitmapButtonCtrl::getStateIndex() const
{
   // Inactive takes priority over pressed or on, and both take priority over hover.
   if (!mActive) return 3;
   if (mDepressed || mStateOn) return 2;
   return mMouseOver ? 1 : 0;
}

void GuiBitmapButtonCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const S32 index = getStateIndex();
   const TextureRef& texture = getStateTexture(index);
   // Without a picture for this state, the parent draws the button as text.
   if (!texture)
   {
      Parent::onRender(offset, updateRect);
      return;
   }

   dglSetBitmapModulation(ColorF(mModColor.red, mModColor.green, mModColor.blue, mAlpha));
   const RectI bounds(offset, mBounds.extent);
   // In array mode the state's rectangle is cut from the normal texture; otherwise, or with too
   // few rectangles, the whole state texture is stretched.
   if (mUseBitmapArray && S32(mStateRects.size()) > index)
      dglDrawBitmapStretchSR(mTextureNormal, bounds, mStateRects[index]);
   else
      dglDrawBitmapStretch(texture, bounds);

   if (mProfile && mButtonText && mButtonText[0])
   {
      // Caption colour is the inactive colour when inactive, the highlight colour under the mouse,
      // and the normal colour otherwise.
      const ColorI& fontColor =
          !mActive ? mProfile->fontColorNA() : (mMouseOver ? mProfile->fontColorHL() : mProfile->fontColor());
      dglSetBitmapModulation(fontColor.toColorF());
      renderJustifiedText(mButtonText, offset, mBounds.extent);
   }
   // The children of a bitmap button are not drawn.
}

ConsoleMethod(GuiBitmapButtonCtrl, setBitmap, void, 3, 3,
              "(string filename)Set the bitmap displayed in the control. Note that it is limited in size, to "
              "256x256.")
{
   object->setBitmap(argv[2]);
}
