#ifndef GUI_CORE_GUITYPES_H
#define GUI_CORE_GUITYPES_H

// Records shared by every control: the event the canvas passes to mouse and
// key handlers, the script-declared control profile and the mouse cursor.

#include "console/consoleTypes.h"
#include "console/simObject.h"
#include "core/color.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "math/mPoint.h"
#include "math/mRect.h"

class GBitmap;
class GFont;
class AudioProfile;

// Filled by the canvas and passed by reference to every handler.
struct GuiEvent
{
   U16 ascii = 0;          // character of a key event
   U8 modifier = 0;        // InputModifiers bits (shift 0x03, ctrl 0x0C, alt 0x30)
   U8 keyCode = 0;         // key code of a key event
   Point2I mousePoint;     // canvas (screen) coordinates
   U8 mouseClickCount = 0; // 1 single click, 2 double click, ...
};

// Mouse cursor image with a hot spot; loads its bitmap on first draw.
class GuiCursor : public SimObject
{
   typedef SimObject Parent;

public:
   GuiCursor();
   ~GuiCursor() override;

   DeclareConsoleClass(GuiCursor);
   static void initPersistFields();

   // Adds the cursor to "GuiDataGroup".
   bool onAdd() override;

   // point = cursor position minus the hot spot.
   void render(const Point2I& point);
   const Point2I& getHotSpot() const { return mHotSpot; }
   const Point2I& getExtent() const { return mExtent; }

   Point2I mHotSpot;
   Point2F mRenderOffset;
   InternedString mBitmapName;

private:
   Point2I mExtent;
   TextureRef mTexture;
   InternedString mTriedBitmapName; // last name render tried to load
};

// A named bundle of look and behaviour shared by controls. Users hold it
// through incRefCount/decRefCount; the font and bitmap are loaded only while
// the use count is above zero.
// Cuts a bitmap array into its cells: the colour of pixel (0, 0) separates
// them, rows of cells run left to right and top to bottom. False when the
// bitmap is missing or its separator colour cannot be read.
bool sliceBitmapCells(const GBitmap* bitmap, Vector<RectI>& cells);

class GuiControlProfile : public SimObject
{
   typedef SimObject Parent;

public:
   enum Justification
   {
      LeftJustify = 0,
      RightJustify = 1,
      CenterJustify = 2,
   };
   enum
   {
      FontColorCount = 10,
   };

   GuiControlProfile();
   ~GuiControlProfile() override;

   DeclareConsoleClass(GuiControlProfile);
   static void initPersistFields();

   // Adds the profile to "GuiDataGroup".
   bool onAdd() override;

   void incRefCount();
   void decRefCount();
   S32 getRefCount() const { return mRefCount; }

   // Number of rectangles of the bitmap array (0 when none); cut once.
   S32 constructBitmapArray() { return sliceBitmapArray(); }
   S32 sliceBitmapArray();

   // "$GUI::fontCacheDirectory" as the last font load read it.
   static InternedString smFontCacheDirectory;

   bool mTabable;
   bool mCanKeyFocus;
   bool mMouseOverSelected;
   bool mUseBitmapArray;
   bool mModal;
   bool mOpaque;
   ColorI mFillColor;
   ColorI mFillColorHL;
   ColorI mFillColorNA;
   S32 mBorder;
   S32 mBorderThickness;
   ColorI mBorderColor;
   ColorI mBorderColorHL;
   ColorI mBorderColorNA;
   ColorI mBevelColorHL;
   ColorI mBevelColorLL;
   InternedString mFontType;
   S32 mFontSize;
   S32 mFontSpacing;
   S32 mFontCharset;
   // "fontColor", "fontColorHL", "fontColorNA", "fontColorSEL",
   // "fontColorLink" and "fontColorLinkHL" are entries 0 to 5.
   ColorI mFontColors[FontColorCount];
   ColorI& fontColor() { return mFontColors[0]; }
   ColorI& fontColorHL() { return mFontColors[1]; }
   ColorI& fontColorNA() { return mFontColors[2]; }
   ColorI& fontColorSEL() { return mFontColors[3]; }
   S32 mAlignment; // Justification
   Point2I mTextOffset;
   bool mAutoSizeWidth;
   bool mAutoSizeHeight;
   bool mReturnTab;
   bool mNumbersOnly;
   ColorI mCursorColor;
   InternedString mBitmapName;
   bool mShadow;
   AudioProfile* mSoundButtonDown;
   AudioProfile* mSoundButtonOver;

   // Valid while the use count is above zero.
   Resource<GFont> mFont;
   TextureRef mTextureHandle;
   Vector<RectI> mBitmapArrayRects;

   GuiControlProfile(const GuiControlProfile&) = delete;
   GuiControlProfile& operator=(const GuiControlProfile&) = delete;

private:
   S32 mRefCount;
};

// Profile-valued fields: set from text stores the named profile or
// "GuiDefaultProfile" and moves one use from the old profile to the new one.
// A field holds (SimObject::hold) the profile it points at.
DeclareConsoleType(TypeGuiProfile);

// Points slot at profile, holding the new profile and releasing the old one.
// A script may delete a profile controls still point at: it is unregistered
// at once and its memory lives until the last slot lets go. Every
// GuiControlProfile* member a script can set keeps its hold this way and
// lets go with clearProfileSlot when its object is destroyed.
void setProfileSlot(GuiControlProfile*& slot, GuiControlProfile* profile);
inline void clearProfileSlot(GuiControlProfile*& slot) { setProfileSlot(slot, nullptr); }

#endif
