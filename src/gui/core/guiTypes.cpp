/*
 * Declares the script-facing GUI data classes: mouse cursors, control profiles and the field type
 * that points controls at a profile. A cursor loads its image the first time it is drawn and draws
 * it shifted by a fraction of its size. A profile copies GuiDefaultProfile's look when built, and
 * its font and bitmap exist only while its use count is above zero. The first incRefCount loads
 * them, the last decRefCount lets them go, and sliceBitmapArray must run while the bitmap is
 * loaded. Profile fields move one use and one object hold from the old profile to the new one
 * through TypeGuiProfile and setProfileSlot.
 */
#include "gui/core/guiTypes.h"

#include "audio/audioDataBlock.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "math/mathTypes.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiCursor);
ConsoleClassDoc(GuiCursor,
                "A mouse cursor picture that the canvas draws at the mouse position. Canvas.setCursor "
                "selects one; the editors switch between cursors found by name, such as "
                "DefaultCursor.");
ImplementConsoleClass(GuiControlProfile);
ConsoleClassDoc(GuiControlProfile,
                "The shared look and feel of GUI controls: font, text and fill colours, border style, bitmap "
                "and sounds, how the control takes keyboard focus and whether the mouse finds it (modal). "
                "Controls name a profile in their "
                "Profile field; a profile created after GuiDefaultProfile starts as a copy of it.");

namespace
{
// Character sets as the platform font numbers them.
const EnumValueTable::Value gCharsetValues[] = {
   {0, "ANSI"},     {1, "SYMBOL"},       {2, "SHIFTJIS"}, {3, "HANGEUL"},     {4, "HANGUL"},
   {5, "GB2312"},   {6, "CHINESEBIG5"},  {7, "OEM"},      {8, "JOHAB"},       {9, "HEBREW"},
   {10, "ARABIC"},  {11, "GREEK"},       {12, "TURKISH"}, {13, "VIETNAMESE"}, {14, "THAI"},
   {15, "EASTEUROPE"}, {16, "RUSSIAN"}, {17, "MAC"},     {18, "BALTIC"},
};
// The count comes from the array's size, so adding a charset updates it.
const EnumValueTable gCharsetTable = {S32(sizeof(gCharsetValues) / sizeof(gCharsetValues[0])),
                                      gCharsetValues};

// Labels in the order scripts and the inspector list them, not by value.
const EnumValueTable::Value gJustifyValues[] = {
   {GuiControlProfile::LeftJustify, "left"},
   {GuiControlProfile::CenterJustify, "center"},
   {GuiControlProfile::RightJustify, "right"},
};
// The 3 must match the number of entries in gJustifyValues.
const EnumValueTable gJustifyTable = {3, gJustifyValues};

// Turns a null name into "" for error messages and script return values.
const char* orEmpty(const char* text)
{
   return text ? text : "";
}

GuiControlProfile* findDefaultProfile()
{
   // Null when nothing has that name or when the object of that name is not a GuiControlProfile.
   return dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiDefaultProfile"));
}

void addToGuiDataGroup(SimObject* object)
{
   // With no GUI data group the object stays ungrouped, and onAdd still succeeds.
   if (SimGroup* group = Sim::getGuiDataGroup())
      group->addObject(object);
}
} // namespace

// ---- GuiCursor ----------------------------------------------------------------------

GuiCursor::GuiCursor()
   : mHotSpot(0, 0), mRenderOffset(0.0f, 0.0f), mBitmapName(nullptr), mExtent(1, 1),
     mTriedBitmapName(nullptr)
{
}

GuiCursor::~GuiCursor() {}

void GuiCursor::initPersistFields()
{
   // Parent fields are registered first, then the cursor's own.
   Parent::initPersistFields();
   addField("hotSpot", TypePoint2I, Offset(mHotSpot, GuiCursor), 1, nullptr,
            "Pixel of the picture, from its top-left corner, that sits on the mouse position.");
   addField(
       "renderOffset", TypePoint2F, Offset(mRenderOffset, GuiCursor), 1, nullptr,
       "Shift of the picture as a fraction of its size (0.5 0.5 centres it on the hot spot); 0 0 for none.");
   addField("bitmapName", TypeFilename, Offset(mBitmapName, GuiCursor), 1, nullptr,
            "Image file of the cursor; loaded when it is first drawn.");
}

bool GuiCursor::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Only objects that registered are grouped.
   addToGuiDataGroup(this);
   return true;
}

// render does not apply mHotSpot; the caller has already subtracted it from point.
void GuiCursor::render(const Point2I& point)
{
   // Loaded on first draw and kept: cursors are declared long before a
   // window exists to upload to. A name that failed is not tried again every
   // frame; a new name is.
   if (!mTexture && mBitmapName && mBitmapName[0] && mBitmapName != mTriedBitmapName)
   {
      // The name is recorded before the load, so a failing file is not reopened every frame until
      // bitmapName changes.
      mTriedBitmapName = mBitmapName;
      mTexture = TextureRef(mBitmapName, FileTexture, false);
      // mExtent changes only on success, so a cursor whose image never loaded stays 1 by 1.
      if (mTexture)
         mExtent.set(S32(mTexture.getWidth()), S32(mTexture.getHeight()));
   }
   if (!mTexture)
      return;

   // renderOffset is a fraction of the image size, so (0.5, 0.5) centres it.
   const F32 width = F32(mTexture.getWidth());
   const F32 height = F32(mTexture.getHeight());
   // Example: point (100, 50), a 32 by 16 image and renderOffset (0.5, 0.5) give width * 0.5 = 16
   // and height * 0.5 = 8, so the image is drawn at (84, 42).
   const Point2I at(S32(F32(point.x) - width * mRenderOffset.x),
                    S32(F32(point.y) - height * mRenderOffset.y));
   // Clears any tint left by earlier drawing, so the cursor keeps its own colours.
   dglClearBitmapModulation();
   dglDrawBitmap(mTexture, at);
}

// ---- GuiControlProfile ------------------------------------------------------------

InternedString GuiControlProfile::smFontCacheDirectory = nullptr;

// Every value starts at zero or false except fontSpacing and borderThickness at 1, and alignment
// at left.
GuiControlProfile::GuiControlProfile()
   : mTabable(false), mCanKeyFocus(false), mMouseOverSelected(false), mUseBitmapArray(false),
     mModal(false), mOpaque(false), mFillColor(0, 0, 0, 0), mFillColorHL(0, 0, 0, 0),
     mFillColorNA(0, 0, 0, 0), mBorder(0), mBorderThickness(1), mBorderColor(0, 0, 0, 0),
     mBorderColorHL(0, 0, 0, 0), mBorderColorNA(0, 0, 0, 0), mBevelColorHL(0, 0, 0, 0),
     mBevelColorLL(0, 0, 0, 0), mFontType(nullptr), mFontSize(0), mFontSpacing(1), mFontCharset(0),
     mAlignment(LeftJustify), mTextOffset(0, 0), mAutoSizeWidth(false), mAutoSizeHeight(false),
     mReturnTab(false), mNumbersOnly(false), mCursorColor(0, 0, 0, 0), mBitmapName(nullptr),
     mShadow(false), mSoundButtonDown(nullptr), mSoundButtonOver(nullptr), mRefCount(0)
{
   for (S32 i = 0; i < FontColorCount; i++)
      mFontColors[i].set(0, 0, 0, 0);

   // A profile declared after the default one starts as a copy of its look;
   // the declaration's own fields are applied afterwards. Bitmap-array use
   // and mouse-over selection belong to each profile and are not copied.
   GuiControlProfile* def = findDefaultProfile();
   // When no GuiControlProfile named GuiDefaultProfile is found, the values set above stand.
   if (!def)
      return;
   mTabable = def->mTabable;
   mCanKeyFocus = def->mCanKeyFocus;
   mOpaque = def->mOpaque;
   mFillColor = def->mFillColor;
   mFillColorHL = def->mFillColorHL;
   mFillColorNA = def->mFillColorNA;
   mBorder = def->mBorder;
   mBorderThickness = def->mBorderThickness;
   mBorderColor = def->mBorderColor;
   mBorderColorHL = def->mBorderColorHL;
   mBorderColorNA = def->mBorderColorNA;
   mBevelColorHL = def->mBevelColorHL;
   mBevelColorLL = def->mBevelColorLL;
   mFontSpacing = def->mFontSpacing;
   mFontType = def->mFontType;
   mFontSize = def->mFontSize;
   mFontCharset = def->mFontCharset;
   for (S32 i = 0; i < FontColorCount; i++)
      mFontColors[i] = def->mFontColors[i];
   // Only the name is copied; this profile loads its own texture on its first use.
   mBitmapName = def->mBitmapName;
   mTextOffset = def->mTextOffset;
   mSoundButtonDown = def->mSoundButtonDown;
   mSoundButtonOver = def->mSoundButtonOver;
   mModal = def->mModal;
   mAlignment = def->mAlignment;
   mAutoSizeWidth = def->mAutoSizeWidth;
   mAutoSizeHeight = def->mAutoSizeHeight;
   mReturnTab = def->mReturnTab;
   mNumbersOnly = def->mNumbersOnly;
   mCursorColor = def->mCursorColor;
   mShadow = def->mShadow;
}

// The font handle unlocks, the texture releases and the array frees itself.
GuiControlProfile::~GuiControlProfile() {}

// Each field writes straight into its member at the given offset, so a declaration's assignments
// overwrite values copied from the default profile.
void GuiControlProfile::initPersistFields()
{
   Parent::initPersistFields();
   // P shortens the Offset expressions below.
   typedef GuiControlProfile P;

   addField("tab", TypeBool, Offset(mTabable, P), 1, nullptr,
            "Controls with this profile take part in Tab and Shift-Tab keyboard focus, and the first of them "
            "in a dialog gets the focus when the dialog is pushed; they receive it only when canKeyFocus is "
            "also set.");
   addField("canKeyFocus", TypeBool, Offset(mCanKeyFocus, P), 1, nullptr,
            "Controls with this profile can hold the keyboard focus, and only the focused control gets keys. "
            "Setting it gives the focus to nobody by itself: the control must ask for it. With tab also set "
            "it asks when it wakes, when its dialog is pushed (the first such control) and on Tab. Clicks "
            "ask in the controls that take the focus when pressed: buttons, check boxes, edit boxes, lists, "
            "pop-up menus (once a row is chosen), sliders, scroll controls, tree views, the colour picker "
            "and formatted (ML and IML) text; a click on any other control (a plain GuiControl, a bitmap, a "
            "splash) does not. makeFirstResponder(true) asks from script.");
   addField("mouseOverSelected", TypeBool, Offset(mMouseOverSelected, P), 1, nullptr,
            "Text lists and pop-up menus highlight the row under the mouse as if it were selected.");
   addField("hasBitmapArray", TypeBool, Offset(mUseBitmapArray, P), 1, nullptr,
            "The bitmap is a sheet of pieces divided by lines of its top-left pixel's colour, which controls "
            "such as sliders, scroll bars and check boxes cut into the parts they draw.");
   addField("modal", TypeBool, Offset(mModal, P), 1, nullptr,
            "Whether the mouse finds controls with this profile. The canvas looks for the control under the "
            "pointer from the top dialog down, frontmost first, and stops only at a control whose profile sets "
            "this: it gets the presses, releases, moves, wheel turns and enter and leave, active or not. A "
            "control whose profile does not set it is passed over: the mouse goes to a modal control behind "
            "it or else to the dialog (the canvas's child) itself, which takes a press only when it is active "
            "or modal; otherwise the press goes on to the dialog below. So every button, list or edit box to be "
            "clicked needs it; keys reach the focused control either way. Profiles made after "
            "GuiDefaultProfile copy its value.");
   addField("opaque", TypeBool, Offset(mOpaque, P), 1, nullptr,
            "Fill the control's rectangle with fillColor before drawing it, in controls that draw a "
            "background: a plain GuiControl and those that draw its background, scroll and frame-set "
            "controls, the menu bar, pop-up menus, edit boxes, bitmap borders and graph windows. A text label "
            "(GuiTextCtrl) and a button draw no fill from it. False leaves the background see-through.");
   addField("fillColor", TypeColorI, Offset(mFillColor, P), 1, nullptr,
            "Background colour (red green blue alpha, 0 to 255).");
   addField("fillColorHL", TypeColorI, Offset(mFillColorHL, P), 1, nullptr,
            "Background colour of a highlighted part: a pressed or switched-on button with a border, the "
            "selected row of text lists, pop-up menus and tree views, selected text in edit boxes and "
            "formatted text, the tab title under the mouse and a pressed scroll-bar trough.");
   addField("fillColorNA", TypeColorI, Offset(mFillColorNA, P), 1, nullptr,
            "Background colour of the parts a few controls draw unlit: scroll-bar troughs (and the square "
            "where two bars meet), the titles of tab pages neither shown nor under the mouse, and the "
            "inspector's group header boxes. An inactive control does not draw its background in it.");
   addField("border", TypeS32, Offset(mBorder, P), 1, nullptr,
            "Border style: 0 none, 1 a line in borderColor, 2 raised and 3 sunken bevels, 4 a raised edge, 5 "
            "a filled box outlined in borderColorHL.");
   addField("borderThickness", TypeS32, Offset(mBorderThickness, P), 1, nullptr,
            "Width of the border in pixels, used by scroll controls.");
   addField("borderColor", TypeColorI, Offset(mBorderColor, P), 1, nullptr, "Colour of the border line.");
   addField("borderColorHL", TypeColorI, Offset(mBorderColorHL, P), 1, nullptr,
            "Border colour of a highlighted part, and the outline of border style 5.");
   addField("borderColorNA", TypeColorI, Offset(mBorderColorNA, P), 1, nullptr,
            "Border colour of an inactive part, and the dark edge of the bevelled styles.");
   addField("bevelColorHL", TypeColorI, Offset(mBevelColorHL, P), 1, nullptr,
            "Light edge of bevelled borders and boxes.");
   addField("bevelColorLL", TypeColorI, Offset(mBevelColorLL, P), 1, nullptr,
            "Dark inner edge of bevelled borders.");
   addField("fontType", TypeString, Offset(mFontType, P), 1, nullptr,
            "Font face name, such as Arial; empty means no font, and controls draw no text.");
   addField("fontSize", TypeS32, Offset(mFontSize, P), 1, nullptr, "Font height in pixels.");
   addField("fontSpacing", TypeS32, Offset(mFontSpacing, P), 1, nullptr,
            "Extra pixels after each character, read only where text is drawn justified in its control (text "
            "controls, buttons and bitmap buttons, check boxes, list box rows, tab titles) and by the text edit "
            "box; text lists, pop-up menus, window titles, formatted (ML) text, the console and the HUDs ignore "
            "it.");
   // Script gives and reads the charset by name; gCharsetTable maps the names to the numbers
   // stored in mFontCharset.
   addField("fontCharset", TypeEnum, Offset(mFontCharset, P), 1, &gCharsetTable,
            "Character set of the font, such as ANSI, GREEK or RUSSIAN.");
   // One field covers all FontColorCount entries, indexed from 0.
   addField("fontColors", TypeColorI, Offset(mFontColors, P), FontColorCount, nullptr,
            "Ten text colours; a text switches to colour n with the colour code byte n, and the first six "
            "also have names (fontColor to fontColorLinkHL).");
   // Names for the first six entries of "fontColors" (same storage).
   addField("fontColor", TypeColorI, Offset(mFontColors[0], P), 1, nullptr,
            "Normal text colour (fontColors entry 0).");
   // Shares storage with fontColors entry 1, so setting either one changes both.
   addField("fontColorHL", TypeColorI, Offset(mFontColors[1], P), 1, nullptr,
            "Text colour of a control under the mouse, of a selected row in text lists and of selected edit "
            "text (fontColors entry 1), and of the console's warning lines; at 0 0 0 0 such text is "
            "invisible.");
   addField("fontColorNA", TypeColorI, Offset(mFontColors[2], P), 1, nullptr,
            "Text colour of an inactive control in the controls that draw one: buttons, bitmap buttons, the "
            "text edit box, a pop-up menu's shown text and the inactive rows of text lists (fontColors entry "
            "2). Check boxes, radio buttons and text controls keep fontColor when inactive. The console also "
            "writes its error lines in it, and the tree view fills the box behind the row under the mouse "
            "with it.");
   addField("fontColorSEL", TypeColorI, Offset(mFontColors[3], P), 1, nullptr,
            "Text colour of the selected item of tree views and pop-up menu lists only (fontColors entry 3); "
            "text lists and edit boxes draw their selection in fontColorHL.");
   addField("fontColorLink", TypeColorI, Offset(mFontColors[4], P), 1, nullptr,
            "Colour of links in formatted text (fontColors entry 4).");
   addField("fontColorLinkHL", TypeColorI, Offset(mFontColors[5], P), 1, nullptr,
            "Colour of a link under the mouse in formatted text (fontColors entry 5).");
   // Stored as a Justification value; gJustifyTable converts the names.
   addField("justify", TypeEnum, Offset(mAlignment, P), 1, &gJustifyTable,
            "Horizontal alignment of the control's text: left, center or right.");
   addField(
       "textOffset", TypePoint2I, Offset(mTextOffset, P), 1, nullptr,
       "Offset in pixels of text from the control's edges, read by edit boxes, window titles (and their "
       "buttons), plain buttons (GuiButtonCtrl), list box rows (x only) and the icon HUD's labels; other "
       "controls ignore it.");
   addField("autoSizeWidth", TypeBool, Offset(mAutoSizeWidth, P), 1, nullptr,
            "Text controls (GuiTextCtrl and its kinds) and the console text control (GuiConsoleTextCtrl) "
            "resize their width to fit their text.");
   addField(
       "autoSizeHeight", TypeBool, Offset(mAutoSizeHeight, P), 1, nullptr,
       "Text controls (GuiTextCtrl and its kinds) and the console text control resize their height to fit "
       "one line of their font; a tree view takes its row height from the font or its bitmap, whichever "
       "is taller.");
   addField("returnTab", TypeBool, Offset(mReturnTab, P), 1, nullptr,
            "Pressing Return in an edit box also moves the keyboard focus to the next control.");
   addField("numbersOnly", TypeBool, Offset(mNumbersOnly, P), 1, nullptr,
            "Edit boxes accept only digits and a leading minus sign.");
   addField("cursorColor", TypeColorI, Offset(mCursorColor, P), 1, nullptr,
            "Colour of the text cursor in edit boxes.");
   addField("bitmap", TypeFilename, Offset(mBitmapName, P), 1, nullptr,
            "Image file the controls draw their parts from (see hasBitmapArray); empty for none.");
   addField("shadow", TypeBool, Offset(mShadow, P), 1, nullptr,
            "Draw a dark shadow 2 pixels down and to the right of text drawn justified in its control (text "
            "controls, buttons and bitmap buttons, check boxes, list box rows, tab titles); edit boxes, text "
            "lists, pop-up menus, window titles, formatted (ML) text, the console and the HUDs draw none.");
   // Holds a pointer to the AudioProfile, which a null value or empty text leaves silent.
   addField("soundButtonDown", TypeAudioProfilePtr, Offset(mSoundButtonDown, P), 1, nullptr,
            "AudioProfile played when a button is pressed or Return runs an edit box's command; empty for "
            "silence.");
   addField("soundButtonOver", TypeAudioProfilePtr, Offset(mSoundButtonOver, P), 1, nullptr,
            "AudioProfile played when the mouse enters a button, slider or pop-up menu; empty for silence.");
}

// Profiles join the same data group as cursors.
bool GuiControlProfile::onAdd()
{
   if (!Parent::onAdd())
      return false;
   addToGuiDataGroup(this);
   return true;
}

// Only the move from 0 to 1 loads anything; later uses just count. Callers must pair each call
// with decRefCount.
void GuiControlProfile::incRefCount()
{
   if (mRefCount++ != 0)
      return;

   // The variable is read at each first use, so each load uses the directory it holds at that
   // moment, and smFontCacheDirectory records the last one read.
   const char* directory = Con::getVariable("$GUI::fontCacheDirectory");
   smFontCacheDirectory = gStringTable->insert(directory);

   // Drops any font still held before a new one is created.
   mFont.unlock();
   if (mFontType)
      mFont = GFont::create(directory, mFontType, U32(mFontSize > 0 ? mFontSize : 0), U32(mFontCharset));
   // A missing or zero-height font is only reported. The count still rises, so controls must cope
   // with mFont holding no usable font.
   if (mFont.isNull() || mFont->getHeight() == 0)
      Con::errorf("Failed to load/create profile font (%s/%d)", orEmpty(mFontType), mFontSize);

   // The slicer reads the source pixels, so the texture keeps its bitmap.
   // Most profiles name none: that is no failure.
   mTextureHandle = TextureRef(mBitmapName, KeptBitmapTexture, false);
   // An error is logged only when a bitmap name was given.
   if (!mTextureHandle && mBitmapName && *mBitmapName)
      Con::errorf("Failed to load profile bitmap (%s)", mBitmapName);
}

// Extra calls at a count of zero do nothing, so the count never goes negative.
void GuiControlProfile::decRefCount()
{
   if (mRefCount == 0)
      return;
   // Example: at a count of 2 this call leaves 1 and keeps the font. At 1 it reaches 0 and
   // unloads.
   if (--mRefCount != 0)
      return;
   // The cut rectangles stay: they describe the bitmap, not the texture.
   mFont.unlock();
   mTextureHandle.release();
}

// Example: a 6 by 4 bitmap with rows 0 and 3 all separator, and rows 1 and 2 reading A A S B B S,
// gives two cells: (0, 1, 2, 2) and (3, 1, 2, 2).
bool sliceBitmapCells(const GBitmap* bitmap, Vector<RectI>& cells)
{
   ColorI separator;
   // The colour of the top-left pixel is the separator for the whole bitmap.
   if (!bitmap || !bitmap->getColor(0, 0, separator))
      return false;

   const U32 width = bitmap->getWidth();
   const U32 height = bitmap->getHeight();
   // All four bytes take part in the comparison.
   auto isSeparator = [&](U32 x, U32 y) {
      ColorI color;
      // A pixel whose colour cannot be read does not count as a separator.
      return bitmap->getColor(x, y, color) && color == separator;
   };

   // The output is emptied only after the separator has been read, so a failed call leaves cells
   // as it was.
   cells.clear();
   U32 y = 0;
   while (y < height)
   {
      // A row is scanned for cells only when its leftmost pixel is not the separator; separator
      // rows between bands of cells are skipped here.
      if (isSeparator(0, y))
      {
         y++;
         continue;
      }
      // A row of cells starts here; each cell's height is measured down its
      // own left column, so a missing line below ends it at the bottom edge.
      U32 x = 0;
      while (x < width)
      {
         if (isSeparator(x, y))
         {
            x++;
            continue;
         }
         const U32 startX = x;
         // The cell's width is the run of non-separator pixels along its top row.
         while (x < width && !isSeparator(x, y))
            x++;
         U32 stepY = y;
         // The cell's height is measured down its own left column, so cells in one band may differ
         // in height.
         while (stepY < height && !isSeparator(startX, stepY))
            stepY++;
         // The rectangle is x, y, width and height in bitmap pixels.
         cells.push_back(RectI(S32(startX), S32(y), S32(x - startX), S32(stepY - y)));
      }
      // Moves to the band's end using column 0, which decides where the next band of cells may
      // start.
      while (y < height && !isSeparator(0, y))
         y++;
   }
   return true;
}

// Needs the profile in use, because mTextureHandle and its kept bitmap exist only after
// incRefCount.
S32 GuiControlProfile::sliceBitmapArray()
{
   // Cut rectangles are cached and returned at once. An empty cache, whether from a failure or a
   // bitmap with no cells, is cut again on the next call.
   if (!mBitmapArrayRects.empty())
      return S32(mBitmapArrayRects.size());
   // Profiles without hasBitmapArray report 0 and cut nothing.
   if (!mUseBitmapArray)
      return 0;

   if (!sliceBitmapCells(mTextureHandle.getBitmap(), mBitmapArrayRects))
   {
      Con::errorf("Failed to create bitmap array from %s for profile %s - couldn't ascertain seperator color!",
                  orEmpty(mBitmapName), orEmpty(getName()));
      return 0;
   }
   return S32(mBitmapArrayRects.size());
}

// ---- TypeGuiProfile ---------------------------------------------------------------

ImplementConsoleType(TypeGuiProfile, GuiControlProfile*, "GuiControlProfile");

namespace
{
// Runs once during static initialisation; the comma expression exists only so the call has a value
// to initialise from.
const bool gGuiProfileInspectorName =
   (gConsoleTypeTypeGuiProfileInstance.setInspectorClassName("GuiProfile"), true);
}

// Stores the profile named by one argument. Any other argument count, or a name that is not a
// profile, stores GuiDefaultProfile, or null when there is none.
ConsoleTypeSetData(TypeGuiProfile)
{
   GuiControlProfile** field = static_cast<GuiControlProfile**>(dptr);
   GuiControlProfile* profile = nullptr;
   if (argc == 1)
      profile = dynamic_cast<GuiControlProfile*>(Sim::findObject(argv[0]));
   if (!profile)
      profile = findDefaultProfile();

   // Each profile field holds one use of what it points at.
   if (profile == *field)
      return;
   // Example: a field on A set to B drops A from 2 uses to 1 and raises B from 0 to 1, which loads
   // B's font and bitmap.
   if (*field)
      (*field)->decRefCount();
   if (profile)
      profile->incRefCount();
   // The object hold moves separately from the use count, so the memory outlives a script delete
   // while the field still points at the profile.
   setProfileSlot(*field, profile);
}

// Holding the new profile before letting go of the old one keeps the slot from ever pointing at
// freed memory, even when the release frees old.
void setProfileSlot(GuiControlProfile*& slot, GuiControlProfile* profile)
{
   if (profile == slot)
      return;
   GuiControlProfile* old = slot;
   if (profile)
      profile->hold();
   // The slot is updated before the release, so it no longer names old if that release deletes it.
   slot = profile;
   // The last release frees a profile a script has deleted.
   if (old)
      old->release();
}

ConsoleTypeGetData(TypeGuiProfile)
{
   GuiControlProfile* profile = *static_cast<GuiControlProfile**>(dptr);
   // An unset field and an unnamed profile both read as "".
   return profile ? orEmpty(profile->getName()) : "";
}
