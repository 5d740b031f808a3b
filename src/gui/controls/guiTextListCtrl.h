#ifndef GUI_CONTROLS_GUITEXTLISTCTRL_H
#define GUI_CONTROLS_GUITEXTLISTCTRL_H

// A one-column grid of text rows, each with a script-chosen id, a text of
// tab-separated columns drawn at fixed pixel offsets and an active flag.
// Scripts add, replace, find, sort, select and remove rows by id or number.

#include "core/tVector.h"
#include "gui/controls/guiArrayCtrl.h"

class GuiTextListCtrl : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   struct Entry
   {
      char* text; // owned by the list
      S32 id;
      bool active;
   };

   GuiTextListCtrl();
   ~GuiTextListCtrl() override;

   DeclareConsoleClass(GuiTextListCtrl);
   static void initPersistFields();

   void onRemove() override;
   bool onWake() override;
   const char* getScriptValue() override;
   void setScriptValue(const char* value) override;
   bool onKeyDown(const GuiEvent& event) override;
   void onCellSelected(Point2I cell) override;
   void setSize(Point2I size) override;
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   virtual void setCellSize(const Point2I& size) { mCellSize = size; }
   virtual Point2I getCellSize() const { return mCellSize; }
   virtual void addEntry(S32 id, const char* text);
   // index below 0 counts as 0, above the count appends.
   virtual void insertEntry(S32 id, const char* text, S32 index);
   virtual void removeEntry(S32 index);
   virtual void sort(U32 column, bool increasing);
   virtual void sortNumerical(U32 column, bool increasing);

   void clear();
   S32 rowCount() const { return S32(mList.size()); }
   // -1 / "" / false when there is no such row.
   S32 getRowId(S32 index) const;
   const char* getRowText(S32 index) const;
   S32 findEntryById(S32 id) const;
   // First row whose whole text equals the needle, ignoring case; -1.
   S32 findEntryByText(const char* text) const;
   S32 getSelectedId() const;
   void setEntryText(S32 id, const char* text);
   // Matched by row id; deactivating the selected row clears the selection.
   void setEntryActive(S32 id, bool active);
   bool isEntryActive(S32 id) const;

   bool mEnumerate;
   bool mResizeCell;
   Vector<S32> mColumnOffsets;
   bool mFitParentWidth;
   bool mClipColumnText;

protected:
   // Pixel width of a row's columns as drawn; at least 1.
   U32 rowWidth(const char* text) const;
   void sortRows(U32 column, bool increasing, bool numerical);

   Vector<Entry> mList;
};

#endif
