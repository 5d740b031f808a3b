#ifndef GUI_CONTROLS_GUIPOPUPCTRL_H
#define GUI_CONTROLS_GUIPOPUPCTRL_H

// A drop-down menu: a label showing the current choice with an arrow that,
// when clicked, opens a list of entries below or above itself. The open list
// is three temporary controls made for each opening and deleted on closing:
// a full-canvas background (a click on it cancels) pushed as a dialog on
// layer 99, a scroll control and a text list with one row per entry.

#include "core/color.h"
#include "core/tVector.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/controls/guiTextListCtrl.h"

class GuiPopUpMenuCtrl;
struct EnumValueTable;

class GuiPopUpTextListCtrl : public GuiTextListCtrl
{
   typedef GuiTextListCtrl Parent;

public:
   GuiPopUpTextListCtrl();
   explicit GuiPopUpTextListCtrl(GuiPopUpMenuCtrl* menu);

   DeclareConsoleClass(GuiPopUpTextListCtrl);

   void onMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

protected:
   // The menu that opened the list; a script may delete it while it is open.
   SimObjectPtr<GuiPopUpMenuCtrl> mPopUpCtrl;
};

class GuiPopUpBackgroundCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiPopUpBackgroundCtrl();
   GuiPopUpBackgroundCtrl(GuiPopUpMenuCtrl* menu, GuiPopUpTextListCtrl* textList);

   DeclareConsoleClass(GuiPopUpBackgroundCtrl);

   void onMouseDown(const GuiEvent& event) override;

protected:
   SimObjectPtr<GuiPopUpMenuCtrl> mPopUpCtrl;
   SimObjectPtr<GuiPopUpTextListCtrl> mTextList;
};

class GuiPopUpMenuCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   enum
   {
      // Skin pieces read: 39-41 arrow (normal, hovered, pressed), 47 the
      // margin right of it. A shorter bitmap array draws no arrow.
      ArrowPieceCount = 48,
      ListLayer = 99,
   };

   struct Entry
   {
      char buf[256]; // at most 255 characters
      S32 id;
      S16 ascii; // hot key: the character after the first "~", 0 without one
      U16 scheme;
   };

   struct Scheme
   {
      S32 id;
      ColorI fontColor;
      ColorI fontColorHL;
      ColorI fontColorSEL;
   };

   GuiPopUpMenuCtrl();
   ~GuiPopUpMenuCtrl() override;

   DeclareConsoleClass(GuiPopUpMenuCtrl);
   static void initPersistFields();

   bool onAdd() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;
   // Script "onAction", then opens the list; opens nothing when the menu is
   // not awake on a canvas or the list is already open.
   void onAction() override;

   // Makes the three list controls for one opening.
   virtual void createListControls();
   // Called after an entry is added to an open list.
   virtual void onEntryAddedToOpenList() {}
   // Takes the list's choice, deletes the list controls and reports
   // "onSelect" or "onCancel", then Command. Nothing when the list is shut.
   virtual void closeList();

   void appendEntry(const char* text, S32 id, S32 scheme);
   void addScheme(S32 id, const ColorI& fontColor, const ColorI& fontColorHL, const ColorI& fontColorSEL);
   void clear();
   void clearSelection();
   void sort();
   // The first entry with the id, or a cancel (empty text, "onCancel", Command).
   void setSelected(S32 id);
   // Adds every value of a class field's enumeration.
   void setEnumContent(const char* className, const char* fieldName);
   void setMenuProfile(GuiControlProfile* profile);

   // The text as drawn: up to its first tab, and cut to end in "..." when
   // wider than the control less 20 pixels (needs the font: awake).
   void getShownText(char* out, U32 size);

   S32 getSelected() const;
   S32 getSelectedIndex() const { return mSelIndex; }
   S32 findText(const char* text) const;
   const char* getTextById(S32 id) const;
   S32 getNumEntries() const { return S32(mEntries.size()); }
   const Entry* getEntry(S32 index) const;
   // The entry with the id's colour scheme; null for scheme 0 or none.
   const Scheme* findScheme(S32 entryId) const;
   bool isInAction() const { return mInAction; }
   void setReplaceText(bool replace) { mReplaceText = replace; }
   GuiPopUpTextListCtrl* getTextList() const { return mTl; }
   GuiScrollCtrl* getScroll() const { return mSc; }
   GuiPopUpBackgroundCtrl* getBackground() const { return mBackground; }

   S32 mMaxPopupWidth;            // "MaxPopupWidth"; 0 = from the entries
   bool mTransparentMenu;         // "TransparentMenu"
   S32 mMaxPopupHeight;           // "maxPopupHeight" (kept for scripts)
   bool mFocusBorder;             // "focusBorder"
   InternedString mEscapeCommand; // "escapeCommand"

protected:
   // The profile's bitmap array when it holds the arrow pieces; else null.
   const RectI* arrowPieces() const;
   void reportChoice(S32 index);
   // Deletes whichever of the list controls are still there.
   void discardListControls();

   bool mPressed;
   bool mHovered;
   // The open list's controls are registered: a script may delete them.
   SimObjectPtr<GuiPopUpTextListCtrl> mTl;
   SimObjectPtr<GuiScrollCtrl> mSc;
   SimObjectPtr<GuiPopUpBackgroundCtrl> mBackground;
   Vector<Entry> mEntries;
   Vector<Scheme> mSchemes;
   S32 mSelIndex;
   bool mInAction;
   bool mReplaceText;
};

#endif
