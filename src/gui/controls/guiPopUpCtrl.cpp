/*
 * Implements a drop-down menu control, the two temporary controls its open list uses, and the
 * script methods that drive it. The menu keeps its entries and colour schemes in vectors. onAction
 * builds a background, a scroll control and a text list, sizes and places them against the canvas,
 * and pushes the background as a dialog. A click on a row, Return, Escape or a click on the
 * background all lead to closeList, which reads the list's selected row, deletes the three
 * controls and reports the choice to script. Steps that follow a script call recheck whether the
 * menu or the list controls still exist, since scripts may delete them.
 */
#include "gui/controls/guiPopUpCtrl.h"

#include "audio/audio.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ImplementConsoleClass(GuiPopUpMenuCtrl);
ConsoleClassDoc(
    GuiPopUpMenuCtrl,
    "A drop-down menu: a label showing the current choice that opens a list of entries below or above itself "
    "when clicked. Scripts add entries with an id each and hear the choice through onSelect.");
ImplementConsoleClass(GuiPopUpTextListCtrl);
ConsoleClassDoc(
    GuiPopUpTextListCtrl,
    "The list of entries a GuiPopUpMenuCtrl opens; made for each opening and deleted on closing.");
ImplementConsoleClass(GuiPopUpBackgroundCtrl);
ConsoleClassDoc(GuiPopUpBackgroundCtrl, "The full-screen layer behind an open pop-up menu's list: a click on "
                                        "it closes the list without a choice.");

namespace
{
// True for a null pointer as well as for a string whose first byte is the terminator.
bool isEmpty(const char* text)
{
   return !text || !text[0];
}

// Bytes before the first tab.
U32 firstColumnLength(const char* text)
{
   // The length stops at the first tab, so only the first column is measured and drawn; for
   // example, "Name\tinfo" gives 4.
   const char* tab = strchr(text, '\t');
   return tab ? U32(tab - text) : U32(strlen(text));
}

// "r g b" with single blanks; a missing channel is 0, alpha 255.
ColorI readColor(const char* text)
{
   // Worked example: "10 20" parses 10, then the pointer moves past the blank to "20" and parses
   // 20; no further blank is found, so the loop stops, giving (10, 20, 0, 255).
   S32 rgb[3] = {0, 0, 0};
   const char* p = text ? text : "";
   for (S32 i = 0; i < 3 && *p; i++)
   {
      rgb[i] = atoi(p);
      // Moving to the next channel relies on single blanks: after two blanks the next atoi reads
      // from the second blank.
      p = strchr(p, ' ');
      if (!p) break;
      p++;
   }
   return ColorI(U8(rgb[0]), U8(rgb[1]), U8(rgb[2]), 255);
}

// This is a qsort comparator over whole Entry records, ordering them by their text without regard
// to case.
int compareEntries(const void* a, const void* b)
{
   return dStricmp(static_cast<const GuiPopUpMenuCtrl::Entry*>(a)->buf,
                   static_cast<const GuiPopUpMenuCtrl::Entry*>(b)->buf);
}
} // namespace

// ---------------------------------------------------------------------------
// The open list's rows

GuiPopUpTextListCtrl::GuiPopUpTextListCtrl() : mPopUpCtrl(nullptr) {}

GuiPopUpTextListCtrl::GuiPopUpTextListCtrl(GuiPopUpMenuCtrl* menu) : mPopUpCtrl(menu) {}

bool GuiPopUpTextListCtrl::onKeyDown(const GuiEvent& event)
{
   // A hidden, inactive or sleeping list leaves the key unhandled, so it passes on to other
   // controls.
   if (!mVisible || !mActive || !mAwake) return false;
   if (event.modifier == 0 && mPopUpCtrl)
   {
      // Return closes the list with the current row still selected, so closeList reports it as the
      // choice.
      if (event.keyCode == KEY_RETURN)
      {
         mPopUpCtrl->closeList();
         return true;
      }
      if (event.keyCode == KEY_ESCAPE)
      {
         // Clearing the selection first makes closeList read row -1, which it reports as a cancel.
         mSelectedCell.set(-1, -1);
         mPopUpCtrl->closeList();
         return true;
      }
   }
   // Keys that carry modifiers, and any key other than Return or Escape, go to the text list's own
   // handling, such as moving between rows.
   return Parent::onKeyDown(event);
}

void GuiPopUpTextListCtrl::onMouseDown(const GuiEvent& event)
{
   // The base handler runs first so that the selected cell reflects the click before closeList
   // reads it.
   GuiArrayCtrl::onMouseDown(event);
   // Closing deletes this control: nothing of it is touched after.
   if (mPopUpCtrl) mPopUpCtrl->closeList();
}

void GuiPopUpTextListCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   // A row index outside the list, or a missing profile, draws nothing.
   if (cell.y < 0 || cell.y >= S32(mList.size()) || !mProfile) return;
   const Entry& row = mList[cell.y];
   // Only active rows get the highlight fill; the hover fill also needs the profile's
   // mMouseOverSelected.
   if (row.active && (selected || (mouseOver && mProfile->mMouseOverSelected)))
      dglDrawRectFill(RectI(offset, mCellSize), mProfile->mFillColorHL);

   // An entry's colour scheme, if it has one, replaces the profile's three font colours. Selected
   // takes precedence over hovered.
   const GuiPopUpMenuCtrl::Scheme* scheme = mPopUpCtrl ? mPopUpCtrl->findScheme(row.id) : nullptr;
   ColorI color;
   if (scheme)
      color = selected ? scheme->fontColorSEL : (mouseOver ? scheme->fontColorHL : scheme->fontColor);
   else
      color =
          selected ? mProfile->fontColorSEL() : (mouseOver ? mProfile->fontColorHL() : mProfile->fontColor());
   dglSetBitmapModulation(color.toColorF());

   GFont* font = mFont;
   if (!font) return;
   // Text is indented 4 pixels and cut at the first tab, the same way the closed menu draws it.
   dglDrawTextN(font, Point2I(offset.x + 4, offset.y), row.text, firstColumnLength(row.text),
                mProfile->mFontColors, 9);
}

// ---------------------------------------------------------------------------
// The full-canvas background

GuiPopUpBackgroundCtrl::GuiPopUpBackgroundCtrl() : mPopUpCtrl(nullptr), mTextList(nullptr) {}

GuiPopUpBackgroundCtrl::GuiPopUpBackgroundCtrl(GuiPopUpMenuCtrl* menu, GuiPopUpTextListCtrl* textList)
    : mPopUpCtrl(menu), mTextList(textList)
{
}

void GuiPopUpBackgroundCtrl::onMouseDown(const GuiEvent&)
{
   // Clearing the selected cell makes closeList report a cancel, so a click outside the list never
   // picks a row.
   if (mTextList) mTextList->setSelectedCell(Point2I(-1, -1));
   // Closing deletes this control.
   if (mPopUpCtrl) mPopUpCtrl->closeList();
}

// ---------------------------------------------------------------------------
// The menu

GuiPopUpMenuCtrl::GuiPopUpMenuCtrl()
    : mMaxPopupWidth(0), mTransparentMenu(false), mMaxPopupHeight(200), mFocusBorder(false),
      mEscapeCommand(gStringTable->insert("")), mPressed(false), mHovered(false), mTl(nullptr), mSc(nullptr),
      mBackground(nullptr), mSelIndex(-1), mInAction(false), mReplaceText(true)
{
   // A menu takes clicks and keys from the start.
   mActive = true;
}

GuiPopUpMenuCtrl::~GuiPopUpMenuCtrl() = default;

void GuiPopUpMenuCtrl::initPersistFields()
{
   // The field is registered and saved but nothing in the menu's placement reads it.
   addField(
       "maxPopupHeight", TypeS32, Offset(mMaxPopupHeight, GuiPopUpMenuCtrl), 1, nullptr,
       "Kept for older layouts; the open list takes the room left on the screen and this value is not used.");
   addField("MaxPopupWidth", TypeS32, Offset(mMaxPopupWidth, GuiPopUpMenuCtrl), 1, nullptr,
            "Width in pixels of the open list; 0 fits it to the menu and its widest entry.");
   addField("TransparentMenu", TypeBool, Offset(mTransparentMenu, GuiPopUpMenuCtrl), 1, nullptr,
            "Leave out the filled box and border behind the menu label even when the profile is opaque and "
            "has a border.");
   addField("focusBorder", TypeBool, Offset(mFocusBorder, GuiPopUpMenuCtrl), 1, nullptr,
            "Draw a frame in the profile's border colour round the menu while it has the keyboard focus or "
            "its list is open.");
   addField("escapeCommand", TypeString, Offset(mEscapeCommand, GuiPopUpMenuCtrl), 1, nullptr,
            "Script evaluated when Escape is pressed while the menu has the keyboard focus; empty for none.");
}

bool GuiPopUpMenuCtrl::onAdd()
{
   // The selection and text replacement are reset only after the parent has been added
   // successfully.
   if (!Parent::onAdd()) return false;
   mSelIndex = -1;
   mReplaceText = true;
   return true;
}

bool GuiPopUpMenuCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // Slices the skin so that arrowPieces can find the arrow rectangles when drawing.
   mProfile->sliceBitmapArray();
   return true;
}

void GuiPopUpMenuCtrl::onSleep()
{
   Parent::onSleep();
   // Closing here means the temporary list controls do not remain on the canvas after their menu
   // has gone to sleep.
   closeList();
}

const RectI* GuiPopUpMenuCtrl::arrowPieces() const
{
   // Needs at least 48 rectangles, because onRender reads pieces 39 to 41 and 47.
   if (!mProfile || mProfile->mBitmapArrayRects.size() < ArrowPieceCount) return nullptr;
   return mProfile->mBitmapArrayRects.address();
}

void GuiPopUpMenuCtrl::setMenuProfile(GuiControlProfile* profile)
{
   setControlProfile(profile);
   // Re-slices the new profile's bitmap array, as onWake does, so the arrow is drawn from the new
   // skin.
   if (mProfile) mProfile->sliceBitmapArray();
}

// ---------------------------------------------------------------------------
// Entries

void GuiPopUpMenuCtrl::appendEntry(const char* text, S32 id, S32 scheme)
{
   Entry entry;
   const char* source = text ? text : "";
   // Text longer than 255 characters is cut off; the last byte is always set to the terminator.
   strncpy(entry.buf, source, sizeof(entry.buf) - 1);
   entry.buf[sizeof(entry.buf) - 1] = 0;
   entry.id = id;
   entry.scheme = U16(scheme);
   const char* tilde = strchr(entry.buf, '~');
   // A "~" at the end of the text reads the terminator, which leaves 0. The S8 cast sign-extends
   // bytes above 127.
   entry.ascii = tilde ? S16(S8(tilde[1])) : 0;
   mEntries.push_back(entry);

   // If the list is already open, the new entry also becomes a row at its end, and a subclass can
   // react through onEntryAddedToOpenList.
   if (mInAction && mTl)
   {
      mTl->addEntry(entry.id, entry.buf);
      onEntryAddedToOpenList();
   }
}

void GuiPopUpMenuCtrl::addScheme(S32 id, const ColorI& fontColor, const ColorI& fontColorHL,
                                 const ColorI& fontColorSEL)
{
   // Scheme id 0 is refused because an entry's scheme 0 means it uses the profile colours (see
   // findScheme).
   if (id == 0) return;
   mSchemes.push_back(Scheme{id, fontColor, fontColorHL, fontColorSEL});
}

const GuiPopUpMenuCtrl::Entry* GuiPopUpMenuCtrl::getEntry(S32 index) const
{
   return index >= 0 && index < S32(mEntries.size()) ? &mEntries[index] : nullptr;
}

const GuiPopUpMenuCtrl::Scheme* GuiPopUpMenuCtrl::findScheme(S32 entryId) const
{
   // Only the first entry with the id is considered; within the schemes, the first one whose id
   // matches wins.
   for (S32 i = 0; i < S32(mEntries.size()); i++)
   {
      if (mEntries[i].id != entryId) continue;
      if (mEntries[i].scheme == 0) return nullptr;
      for (S32 j = 0; j < S32(mSchemes.size()); j++)
         if (mSchemes[j].id == S32(mEntries[i].scheme)) return &mSchemes[j];
      return nullptr;
   }
   return nullptr;
}

void GuiPopUpMenuCtrl::clear()
{
   // Schemes are kept, so entries added later can still name them.
   mEntries.clear();
   Parent::setText("");
   mSelIndex = -1;
}

void GuiPopUpMenuCtrl::clearSelection()
{
   Parent::setText("");
   mSelIndex = -1;
}

void GuiPopUpMenuCtrl::sort()
{
   if (mEntries.size() < 2) return;
   // qsort moves whole Entry records, so each id stays with its own text.
   qsort(mEntries.address(), size_t(mEntries.size()), sizeof(Entry), compareEntries);
}

S32 GuiPopUpMenuCtrl::getSelected() const
{
   // getEntry bounds-checks the index, so -1 or a stale index returns -1 rather than reading
   // outside the vector.
   const Entry* entry = getEntry(mSelIndex);
   return entry ? entry->id : -1;
}

S32 GuiPopUpMenuCtrl::findText(const char* text) const
{
   for (S32 i = 0; i < S32(mEntries.size()); i++)
      if (strcmp(mEntries[i].buf, text ? text : "") == 0) return mEntries[i].id;
   return -1;
}

const char* GuiPopUpMenuCtrl::getTextById(S32 id) const
{
   for (S32 i = 0; i < S32(mEntries.size()); i++)
      if (mEntries[i].id == id) return mEntries[i].buf;
   return "";
}

void GuiPopUpMenuCtrl::reportChoice(S32 index)
{
   if (const Entry* entry = getEntry(index))
   {
      char id[16];
      dSprintf(id, sizeof(id), "%d", entry->id);
      // The id is passed to script as decimal text; for example, id 7 becomes "7".
      Con::executef(this, 3, "onSelect", id, entry->buf);
   }
   else
      Con::executef(this, 1, "onCancel");
   // The callback above may have deleted the menu, and reading mConsoleCommand after that would
   // touch a removed object.
   if (isRemoved()) return;
   if (!isEmpty(mConsoleCommand)) Con::evaluate(mConsoleCommand);
}

void GuiPopUpMenuCtrl::setSelected(S32 id)
{
   for (S32 i = 0; i < S32(mEntries.size()); i++)
   {
      if (mEntries[i].id != id) continue;
      // A hit notifies onSelect but does not run Command; only the miss path below goes through
      // reportChoice and runs it.
      mSelIndex = i;
      Parent::setText(mEntries[i].buf);
      char idText[16];
      dSprintf(idText, sizeof(idText), "%d", id);
      Con::executef(this, 3, "onSelect", idText, mEntries[i].buf);
      return;
   }
   Parent::setText("");
   mSelIndex = -1;
   reportChoice(-1);
}

void GuiPopUpMenuCtrl::setEnumContent(const char* className, const char* fieldName)
{
   AbstractClassRep* rep = AbstractClassRep::getClassList();
   // Class names are matched case-insensitively along the registered class list.
   for (; rep; rep = rep->nextClass)
      if (dStricmp(rep->getClassName(), className) == 0) break;
   if (!rep)
   {
      Con::warnf("failed to locate class rep for '%s'", className);
      return;
   }
   const ClassField* field = nullptr;
   for (const ClassField* entry : rep->getAllFields())
      if (entry->fieldName && dStricmp(entry->fieldName, fieldName) == 0)
      {
         field = entry;
         break;
      }
   if (!field)
   {
      Con::warnf("failed to locate field '%s' for class '%s'", fieldName, className);
      return;
   }
   // Only fields of TypeEnum that have a value table can fill the menu.
   if (field->type != TypeEnum || !field->table)
   {
      Con::warnf("field '%s' is not an enumeration for class '%s'", fieldName, className);
      return;
   }
   for (S32 i = 0; i < field->table->count; i++)
      appendEntry(field->table->table[i].label, field->table->table[i].index, 0);
}

// ---------------------------------------------------------------------------
// Opening and closing

void GuiPopUpMenuCtrl::createListControls()
{
   mTl = new GuiPopUpTextListCtrl(this);
   mTl->setControlProfile(mProfile);
   mSc = new GuiScrollCtrl;
   mSc->setControlProfile(mProfile);
   // The list never scrolls sideways; a vertical bar appears only when the rows are taller than
   // the scroll control.
   mSc->mForceHScrollBar = GuiScrollCtrl::ScrollBarAlwaysOff;
   mSc->mForceVScrollBar = GuiScrollCtrl::ScrollBarDynamic;
   mBackground = new GuiPopUpBackgroundCtrl(this, mTl);
   // An "onAdd" script may delete what it is called on.
   mSc->registerObject();
   // The earlier registrations can run script that deletes a later control, so each pointer is
   // checked before registering.
   if (mTl) mTl->registerObject();
   if (mBackground) mBackground->registerObject();
}

void GuiPopUpMenuCtrl::onAction()
{
   // The script may delete the menu (callers hold it).
   Con::executef(this, 1, "onAction");
   if (isRemoved()) return;
   // A list whose background a script deleted (with the rows in it) is shut.
   if (mInAction && !mBackground)
   {
      // Clearing mInAction first lets the stale list be discarded and a new one open below.
      mInAction = false;
      discardListControls();
   }
   // The placement needs the canvas's extent and the profile's font: a menu
   // that is asleep or off any canvas opens nothing.
   GuiCanvas* canvas = findCanvas();
   if (!canvas || !mAwake || !mProfile || mInAction) return;
   GFont* font = mProfile->mFont;
   if (!font) return;

   createListControls();
   // Any of the three controls may have been deleted during registration; whatever remains is
   // discarded and nothing opens.
   if (isRemoved() || !mTl || !mSc || !mBackground)
   {
      discardListControls();
      return;
   }
   const Point2I canvasExtent = canvas->getExtent();
   // The background covers the whole canvas, so a click anywhere outside the list reaches it.
   mBackground->mBounds.set(0, 0, canvasExtent.x, canvasExtent.y);

   S32 width = mBounds.extent.x;
   S32 widest = 0;
   for (S32 i = 0; i < S32(mEntries.size()); i++)
   {
      const S32 textWidth = S32(font->getStrWidth(mEntries[i].buf));
      if (textWidth > widest) widest = textWidth + 30;
   }
   if (widest > width) width = widest + 10;

   const S32 fontHeight = S32(font->getHeight());
   // Each row is as tall as the font plus 3 pixels.
   mTl->setCellSize(Point2I(width, fontHeight + 3));
   for (S32 i = 0; i < S32(mEntries.size()); i++)
      mTl->addEntry(mEntries[i].id, mEntries[i].buf);

   const Point2I corner = toScreenPoint(Point2I(0, 0));
   const S32 below = corner.y + mBounds.extent.y;
   // Worked example: on a 600-pixel canvas, a 20-pixel menu at y 500 leaves 600 - 20 - 500 - 5 =
   // 75 pixels below and 500 - 5 = 495 above.
   const S32 spaceBelow = canvasExtent.y - mBounds.extent.y - corner.y - 5;
   const S32 listHeight = mTl->getExtent().y + 2;
   // The current choice is preselected, so Return at once keeps it.
   if (mSelIndex >= 0) mTl->setSelectedCell(Point2I(0, mSelIndex));

   bool scrollToSelection = false;
   Point2I place(corner.x, below);
   S32 height = listHeight;
   // Below when it fits; else on the roomier side, above only when it fits
   // there; a list cut short scrolls.
   const S32 spaceAbove = corner.y - 5;
   if (spaceBelow < listHeight)
   {
      // Continuing the example: a 200-pixel list does not fit in 75 below but fits in 495 above,
      // so it starts at 500 - 200 - 1 = 299.
      if (spaceBelow < spaceAbove && spaceAbove >= listHeight)
         place.y = corner.y - listHeight - 1;
      else
      {
         // A 1000-pixel list fits on neither side, so it takes the roomier 495 pixels, starts at y
         // 4, and scrolls, with rows one pixel shorter.
         height = spaceBelow >= spaceAbove ? spaceBelow : spaceAbove;
         if (spaceBelow < spaceAbove) place.y = 4;
         if (widest >= width) width += 20; // room for the bar
         mTl->setCellSize(Point2I(width, fontHeight + 2));
         scrollToSelection = true;
      }
   }
   // A nonzero MaxPopupWidth overrides every width worked out above, including the room added for
   // the bar.
   if (mMaxPopupWidth != 0) width = mMaxPopupWidth;

   // The background sits at the canvas origin: screen and background points
   // are the same. A list wider than the menu that would leave the canvas
   // lines up its right edge with the menu's.
   if (place.x + width > mBackground->getExtent().x && width > mBounds.extent.x)
      place.x -= width - mBounds.extent.x;
   // The extra pixel of height is added to the scroll control only, not to the list's own rows.
   mSc->mBounds.set(place.x, place.y, width, height + 1);

   mSc->addObject(mTl);
   mBackground->addObject(mSc);
   // Open from here: the scripts that pushing the list and giving it the
   // keyboard run (wake callbacks, the old holder's validate) may delete the
   // menu, whose sleep then closes the list, or the list itself.
   mInAction = true;
   canvas->pushDialog(mBackground, ListLayer);
   // If the menu was removed or the list was closed or deleted during the push, the scrolling and
   // focus below are skipped.
   if (isRemoved() || !mInAction || !mTl) return;

   // Only a list that was cut short needs scrolling to bring the preselected row into view.
   if (scrollToSelection && mTl->getSelectedCell().y >= 0) mTl->scrollCellVisible(mTl->getSelectedCell());
   GuiPopUpTextListCtrl* list = mTl;
   GuiChainHold hold(list);
   list->setFirstResponder();
}

void GuiPopUpMenuCtrl::discardListControls()
{
   // Each pointer is checked separately because scripts may already have deleted any one of the
   // three controls.
   if (mTl) mTl->deleteObject();
   if (mSc) mSc->deleteObject();
   if (mBackground) mBackground->deleteObject();
   mTl = nullptr;
   mSc = nullptr;
   mBackground = nullptr;
}

void GuiPopUpMenuCtrl::closeList()
{
   if (!mInAction) return;
   // onSelect, onCancel or the command may delete the menu or its dialog.
   GuiChainHold hold(this);
   S32 row = mTl ? mTl->getSelectedCell().y : -1;
   // A row outside the entries, for example after clear ran while the list was open, counts as a
   // cancel.
   if (row < -1 || row >= S32(mEntries.size())) row = -1;
   if (row != -1)
   {
      mSelIndex = row;
      // The text and the bound variable are set before reportChoice, so onSelect and Command
      // already see the new choice.
      if (mReplaceText) Parent::setText(mEntries[row].buf);
      if (!isEmpty(mConsoleVariable)) setIntVariable(mEntries[row].id);
   }

   // Clearing the flag before popping the dialog makes any closeList reached while popping return
   // at once.
   mInAction = false;
   if (mTl) mTl->mouseUnlock();
   if (GuiCanvas* canvas = mBackground ? mBackground->findCanvas() : nullptr) canvas->popDialog(mBackground);
   if (mSc && mTl) mSc->removeObject(mTl);
   discardListControls();

   // Only an awake menu takes the keyboard back from the deleted list.
   if (mAwake) setFirstResponder();
   // The row, -1 for a cancel, was read before the list controls were deleted.
   reportChoice(row);
}

// ---------------------------------------------------------------------------
// Keys and mouse on the closed menu

void GuiPopUpMenuCtrl::onMouseDown(const GuiEvent&)
{
   if (!mActive || !mAwake || !mVisible) return;
   // The lock keeps mouse events coming to the menu until the button is released, even once the
   // pointer leaves it.
   mouseLock();
   mPressed = true;
   onAction();
}

void GuiPopUpMenuCtrl::onMouseUp(const GuiEvent&)
{
   mouseUnlock();
   mPressed = false;
}

void GuiPopUpMenuCtrl::onMouseEnter(const GuiEvent&)
{
   requestRedraw();
   // A locked mouse means the button is still down after leaving, so coming back shows the arrow
   // pressed again instead of playing the hover sound.
   if (isMouseLocked())
      mPressed = true;
   else if (mActive && mProfile && mProfile->mSoundButtonOver)
   {
      if (AudioHandle handle = alxCreateSourceFromProfile(mProfile->mSoundButtonOver, nullptr))
         alxPlay(handle);
   }
   mHovered = true;
}

void GuiPopUpMenuCtrl::onMouseLeave(const GuiEvent&)
{
   requestRedraw();
   // While the button is held, the arrow looks pressed only when the pointer is over the menu.
   if (isMouseLocked()) mPressed = false;
   mHovered = false;
}

bool GuiPopUpMenuCtrl::onKeyDown(const GuiEvent& event)
{
   if (!mVisible || !mActive || !mAwake) return false;
   if (event.modifier == 0)
   {
      switch (event.keyCode)
      {
      case KEY_RETURN:
      case KEY_NUMPADENTER:
         // Return and keypad Enter run the alternate command and do not open the list.
         if (!isEmpty(mAltConsoleCommand)) Con::evaluate(mAltConsoleCommand);
         return true;
      case KEY_ESCAPE:
         if (!isEmpty(mEscapeCommand)) Con::evaluate(mEscapeCommand);
         return true;
      case KEY_DOWN:
      {
         GuiChainHold hold(this);
         // The Down arrow opens the list the same way a click does.
         onAction();
      }
         return true;
      default:
         break;
      }
   }
   // Unhandled keys go straight to GuiControl, bypassing GuiTextCtrl's key handling.
   return GuiControl::onKeyDown(event);
}

// ---------------------------------------------------------------------------
// Drawing

void GuiPopUpMenuCtrl::getShownText(char* out, U32 size)
{
   if (!out || size == 0) return;
   out[0] = 0;
   const U32 length = firstColumnLength(mText);
   GFont* font = mFont;
   U32 keep = length;
   bool dots = false;
   // The 20 pixels leave room for the arrow on the right.
   const S32 room = mBounds.extent.x - 20;
   if (font && S32(font->getStrNWidth(mText, length)) > room)
   {
      // The shortest prefix that reaches the room, less four characters
      // for the dots; the whole text when none reaches it.
      for (U32 i = 1; i <= length; i++)
         if (S32(font->getStrNWidth(mText, i)) >= room)
         {
            // Worked example: if the first 12 characters are the first prefix to reach the room, 8
            // are kept and "..." is added.
            keep = i > 4 ? i - 4 : 0;
            dots = true;
            break;
         }
   }
   // Clamps the text plus dots to the buffer, leaving one byte for the terminator.
   if (keep + (dots ? 3 : 0) >= size) keep = size - 1 - (dots ? 3 : 0);
   memcpy(out, mText, keep);
   out[keep] = 0;
   if (dots) strcat(out, "...");
}

void GuiPopUpMenuCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mProfile)
   {
      renderChildren(offset, updateRect);
      return;
   }
   const RectI bounds(offset, mBounds.extent);
   dglClearBitmapModulation();
   // The filled box needs a profile that has both a border and an opaque fill, and TransparentMenu
   // must be off.
   if (mProfile->mBorder && mProfile->mOpaque && !mTransparentMenu)
      renderFilledBorder(bounds, mProfile->mBorderColorHL, mProfile->mFillColor);
   // The focus frame is also drawn while the list is open, even though the list then has the
   // keyboard.
   if (mFocusBorder && (isFirstResponder() || mInAction)) dglDrawRect(bounds, mProfile->mBorderColor);

   if (GFont* font = mFont)
   {
      const U32 length = firstColumnLength(mText);
      const S32 textWidth = S32(font->getStrNWidth(mText, length));
      S32 x = 4;
      // Alignment uses the full first-column width, even when the text shown is cut short with
      // dots.
      if (mProfile->mAlignment == GuiControlProfile::RightJustify)
         x = mBounds.extent.x - textWidth;
      else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
         x = (mBounds.extent.x - textWidth) / 2;
      // Centres the text vertically using the font's height.
      const Point2I at(offset.x + x, offset.y + (mBounds.extent.y - S32(font->getHeight())) / 2);
      dglSetBitmapModulation((mActive ? mProfile->fontColor() : mProfile->fontColorNA()).toColorF());

      char shown[MaxTextLength + 4];
      getShownText(shown, sizeof(shown));
      dglDrawTextN(font, at, shown, U32(strlen(shown)), mProfile->mFontColors, 9);
      dglClearBitmapModulation();
   }

   if (const RectI* pieces = arrowPieces())
   {
      // Piece 41 is drawn while pressed, 40 while hovered, and 39 otherwise.
      const RectI& arrow = pieces[mPressed ? 41 : (mHovered ? 40 : 39)];
      // A menu shorter than the arrow image draws no arrow.
      if (mBounds.extent.y >= arrow.extent.y)
      {
         // The arrow sits at the right edge, inset by its own width plus half the width of piece
         // 47, and is centred vertically.
         const Point2I at(offset.x + mBounds.extent.x - arrow.extent.x - pieces[47].extent.x / 2,
                          offset.y + mBounds.extent.y / 2 - arrow.extent.y / 2);
         dglDrawBitmapSR(mProfile->mTextureHandle, at, arrow);
      }
   }
   renderChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiPopUpMenuCtrl, add, void, 4, 5, "(string name, int idNum, int scheme=0)")
{
   // The scheme argument is optional; with four arguments the entry gets scheme 0, the profile
   // colours.
   object->appendEntry(argv[2], dAtoi(argv[3]), argc == 5 ? dAtoi(argv[4]) : 0);
}

ConsoleMethod(GuiPopUpMenuCtrl, addScheme, void, 6, 6,
              "(int id, ColorI fontColor, ColorI fontColorHL, ColorI fontColorSEL)")
{
   // Each colour is read as "r g b" text; any channel left out is 0.
   object->addScheme(dAtoi(argv[2]), readColor(argv[3]), readColor(argv[4]), readColor(argv[5]));
}

ConsoleMethod(GuiPopUpMenuCtrl, setText, void, 3, 3, "(string text)")
{
   object->setText(argv[2]);
}

ConsoleMethod(GuiPopUpMenuCtrl, getText, const char*, 2, 2, "()Returns the text shown in the closed menu.")
{
   return object->getText();
}

ConsoleMethod(GuiPopUpMenuCtrl, clear, void, 2, 2, "Clear the popup list.")
{
   object->clear();
}

ConsoleMethod(GuiPopUpMenuCtrl, clearSelection, void, 2, 2, "Clear the selection.")
{
   object->clearSelection();
}

ConsoleMethod(GuiPopUpMenuCtrl, sort, void, 2, 2, "Sort the list alphabetically.")
{
   object->sort();
}

ConsoleMethod(GuiPopUpMenuCtrl, forceOnAction, void, 2, 2, "()Opens the list as a click would.")
{
   GuiChainHold hold(object);
   object->onAction();
}

ConsoleMethod(GuiPopUpMenuCtrl, forceClose, void, 2, 2, "()Closes the open list.")
{
   object->closeList();
}

ConsoleMethod(GuiPopUpMenuCtrl, getSelected, S32, 2, 2,
              "()Returns the id of the selected entry, -1 when none is.")
{
   return object->getSelected();
}

ConsoleMethod(GuiPopUpMenuCtrl, setSelected, void, 3, 3, "(int id)")
{
   object->setSelected(dAtoi(argv[2]));
}

ConsoleMethod(GuiPopUpMenuCtrl, setSelectedIndex, void, 3, 3, "(int index)")
{
   const GuiPopUpMenuCtrl::Entry* entry = object->getEntry(dAtoi(argv[2]));
   // An index outside the entries asks for id 0, which selects an entry with id 0 if there is one
   // and cancels otherwise.
   object->setSelected(entry ? entry->id : 0);
}

ConsoleMethod(GuiPopUpMenuCtrl, getTextById, const char*, 3, 3, "(int id)")
{
   return object->getTextById(dAtoi(argv[2]));
}

ConsoleMethod(GuiPopUpMenuCtrl, setEnumContent, void, 4, 4,
              "(string class, string enum)This fills the popup with a classrep's field enumeration type "
              "info.\n\nMore of a helper function than anything.   If console access to the field list is "
              "added, at least for the enumerated types, then this should go away..")
{
   object->setEnumContent(argv[2], argv[3]);
}

ConsoleMethod(GuiPopUpMenuCtrl, findText, S32, 3, 3,
              "(string text)Returns the position of the first entry containing the specified text.")
{
   // Returns the id of the first entry whose whole text matches exactly.
   return object->findText(argv[2]);
}

ConsoleMethod(GuiPopUpMenuCtrl, size, S32, 2, 2, "Get the size of the menu - the number of entries in it.")
{
   return object->getNumEntries();
}

ConsoleMethod(GuiPopUpMenuCtrl, replaceText, void, 3, 3, "(bool doReplaceText)")
{
   object->setReplaceText(dAtoi(argv[2]) != 0);
}

ConsoleMethod(GuiPopUpMenuCtrl, setProfile, void, 3, 3, "(GuiControlProfile p)")
{
   // A name that does not resolve to a GuiControlProfile is ignored.
   if (GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject(argv[2])))
      object->setMenuProfile(profile);
}

ConsoleMethod(GuiPopUpMenuCtrl, isInAction, bool, 2, 2, "()")
{
   return object->isInAction();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(
    GuiPopUpMenuCtrl, onSelect, "%this, %id, %text", "the control",
    "When an entry is chosen from the open menu (the command runs after it) or set by setSelected or "
    "setSelectedIndex (no command); %id is the entry's id.");
ConsoleCallbackDoc(GuiPopUpMenuCtrl, onCancel, "%this", "the control",
                   "When the open menu is closed without a choice, and when setSelected names an id the menu does "
                   "not hold (with no menu open; the text is cleared; setSelectedIndex out of range asks for id "
                   "0). The command runs after it.");
ConsoleCallbackDoc(GuiPopUpMenuCtrl, onAction, "%this", "the control",
                   "When the menu is opened (clicked or its key pressed), before it shows.");
