#ifndef GUI_CONTROLS_GUILISTBOXCTRL_H
#define GUI_CONTROLS_GUILISTBOXCTRL_H

// A vertical list of text items, each with an optional value and colour
// swatch, keeping a single or multiple selection. Sizes itself to its items
// and may take its width from a parent scroll control.

#include "core/color.h"
#include "core/tVector.h"
#include "gui/core/guiControl.h"

class GuiListBoxCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   struct ListBoxItem
   {
      InternedString text;
      InternedString value;
      bool selected;
      void* data; // never set
      ColorF color;
      bool showSwatch;
   };

   GuiListBoxCtrl();
   ~GuiListBoxCtrl() override;

   DeclareConsoleClass(GuiListBoxCtrl);
   static void initPersistFields();

   void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;

   virtual void drawRow(const RectI& rect, ListBoxItem* item);

   // -1 on failure; a negative index inserts at the front, one above the
   // count appends.
   S32 insertItem(S32 index, const char* text, const char* value);
   S32 insertColoredItem(S32 index, const char* text, const ColorF& color);
   void deleteItem(S32 index);
   void clearItems();
   void clearSelection();
   void addSelection(S32 index);
   void removeSelection(S32 index);
   // -1 empties the selection but leaves the highlights.
   void setCurSel(S32 index);
   void setCurSelRange(S32 start, S32 stop);
   S32 getSelectedItem() const;
   S32 findItemText(const char* text, bool caseSensitive) const;
   bool setItemColor(S32 index, const char* color);

   S32 getItemCount() const { return S32(mItems.size()); }
   S32 getSelCount() const { return S32(mSelectedItems.size()); }
   ListBoxItem* getItem(S32 index) const { return isIndex(index) ? mItems[index] : nullptr; }
   bool isIndex(S32 index) const { return index >= 0 && index < S32(mItems.size()); }
   Point2I getRowSize() const { return mRowSize; }
   // Row size and extent from the font and the parent scroll control.
   void updateSize();

   bool mMultipleSelections;
   bool mFitParentWidth;

protected:
   void addSelection(ListBoxItem* item, S32 index);
   void removeSelection(ListBoxItem* item, S32 index);
   void callItem(const char* method, ListBoxItem* item, S32 index);

   Vector<ListBoxItem*> mItems;
   Vector<ListBoxItem*> mSelectedItems; // most recently added first
   Point2I mRowSize;
   ListBoxItem* mLastClickItem;
};

#endif
