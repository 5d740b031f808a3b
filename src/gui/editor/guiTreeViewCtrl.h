#ifndef GUI_EDITOR_GUITREEVIEWCTRL_H
#define GUI_EDITOR_GUITREEVIEWCTRL_H

// A tree of items, one per row, holding script items (text, value, images)
// and inspector items bound to live objects. Opening the tree on a SimSet
// shows the set and, as groups are expanded, their members; moving inspector
// items moves their objects between the sets too.

#include "console/simObject.h"
#include "dgl/gTexManager.h"
#include "gui/controls/guiArrayCtrl.h"

#include <string>
#include <vector>

class SimSet;

typedef S16 TreeItemId;

class GuiTreeViewCtrl : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   enum ItemState : U32
   {
      Selected = 0x01,
      Expanded = 0x02,
      HoverButton = 0x08,
      HoverText = 0x10,
      InspectorData = 0x20,
      DeferredChildren = 0x40,
   };

   // Where a point falls on a row.
   enum HitFlags : U32
   {
      OnIndent = 1,
      OnButton = 2,
      OnText = 4,
      OnRow = 8,
   };

   enum
   {
      MaxIcons = 32,
      DefaultIcon = 29,
   };

   struct TreeItem
   {
      U32 state = 0;
      TreeItemId id = 0;
      U16 depth = 0;
      TreeItem* parent = nullptr;
      TreeItem* firstChild = nullptr;
      TreeItem* nextSibling = nullptr;
      TreeItem* prevSibling = nullptr;
      S32 icon = 0;
      S8 normalImage = 0;
      S8 expandedImage = 0;
      std::string text;
      std::string value;
      SimObjectPtr<SimObject> object;

      bool has(U32 flag) const { return (state & flag) != 0; }
      void set(U32 flag, bool on) { state = on ? (state | flag) : (state & ~flag); }
      bool isInspector() const { return has(InspectorData); }
   };

   GuiTreeViewCtrl();
   ~GuiTreeViewCtrl() override;

   DeclareConsoleClass(GuiTreeViewCtrl);
   static void initPersistFields();

   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   virtual bool buildDeferredChildren(TreeItem* item);
   virtual bool onVirtualParentExpand(TreeItem* item);
   virtual bool collapseDeferred(TreeItem* item);
   virtual void onItemSelected(TreeItem* item);

   // Item model.
   TreeItem* itemById(S32 id) const;
   S32 insertItem(S32 parent, const char* text, const char* value, const char* iconClass, S32 normalImage,
                  S32 expandedImage);
   bool removeItem(S32 id);
   void releaseAllItems();
   TreeItem* addInspectorItem(TreeItem* parent, SimObject* object);
   void open(SimSet* set, bool okToEdit);
   bool setItemExpanded(S32 id, bool expand);
   bool scrollVisible(TreeItem* item);
   std::string getTextToRoot(S32 id, const char* delimiter);
   bool buildIconTable(const char* list);
   void moveItemUp(S32 id);
   void rebuildRows();
   bool editItem(S32 id, const char* text, const char* value);
   S32 findItemByName(const char* name) const;
   S32 getItemCount() const { return mLiveItems; }
   S32 getFirstRootId() const { return mFirstRoot ? mFirstRoot->id : 0; }
   S32 getLastSelectedId() const { return mLastSelectedId; }
   const std::vector<TreeItem*>& getRows() const { return mRows; }
   const std::vector<TreeItem*>& getSelectedItems() const { return mSelectedItems; }
   bool isEditable() const { return mEditable; }

   // Item halves; using the wrong half prints an error and changes nothing.
   const char* getItemText(TreeItem* item) const;
   const char* getItemValue(TreeItem* item) const;
   bool setItemText(TreeItem* item, const char* text);
   bool setItemValue(TreeItem* item, const char* value);
   bool setNormalImage(TreeItem* item, S32 image);
   bool setExpandedImage(TreeItem* item, S32 image);
   S32 getNormalImage(TreeItem* item) const;
   S32 getExpandedImage(TreeItem* item) const;
   SimObject* getItemObject(TreeItem* item) const;
   // "<id>: <name> - <class>" for inspector items.
   std::string rowText(TreeItem* item) const;

   static bool showsAsParent(const TreeItem* item);
   static bool isOpen(const TreeItem* item);
   static void setOpen(TreeItem* item, bool open);
   static S32 iconIndexForClass(const char* className);
   // The SimSet of the first inspector item from item upwards; null when none.
   static SimSet* nearestSet(TreeItem* item);

   // Selection.
   void addSelection(S32 id);
   void removeSelection(S32 id);
   bool setItemSelected(S32 id, bool select);
   void clearSelection();
   void deleteSelection();
   void lockSelection(bool locked);
   bool isItemSelected(const TreeItem* item) const;

   // The item under a screen point and HitFlags; null on a miss.
   TreeItem* pickRow(const Point2I& screenPoint, U32& flags);
   S32 getDragMidPoint() const { return mDragMidPoint; }

   S32 mTabSize;
   S32 mTextOffset;
   bool mFullRowSelect;
   S32 mItemHeight;
   bool mDestroyTreeOnSleep;
   bool mMouseDragging;
   bool mMultipleSelections;

protected:
   // One remembered selection: an item id of a script item or an object id.
   struct SelectedId
   {
      S32 id;
      bool isObject;
      bool operator==(const SelectedId& other) const { return id == other.id && isObject == other.isObject; }
   };

   TreeItem* allocItem(S32 icon);
   // deleteObject false lets an inspector item's object live on.
   void freeItem(TreeItem* item, bool deleteObject);
   void freeSubtree(TreeItem* item, bool deleteObjects);
   void removeItem(TreeItem* item, bool deleteObjects);
   void appendRows(TreeItem* item, U16 depth);
   void restoreSelection();
   void unlinkItem(TreeItem* item);
   void appendChild(TreeItem* parent, TreeItem* item);
   void insertAfter(TreeItem* sibling, TreeItem* item);
   void insertFirstChild(TreeItem* parent, TreeItem* item);
   void insertBefore(TreeItem* sibling, TreeItem* item);
   TreeItem* findInspectorItem(S32 objectId) const;
   TreeItem* findSelectable(S32 id) const;
   SelectedId selectionKey(S32 id) const;
   void pushSelected(const SelectedId& key);
   void dropSelected(const SelectedId& key);
   void dropSelectedItem(TreeItem* item);
   bool subtreeHasObject(TreeItem* item, SimObject* object) const;
   static void moveInSet(SimSet* set, SimObject* object, SimObject* before);
   static void removeFromSet(SimSet* set, SimObject* object);
   S32 rowOf(const TreeItem* item) const;

   bool hasArrayRect(S32 index) const;
   // Draws rectangle index of the profile's bitmap array; its width or 0.
   S32 drawArrayRect(S32 index, Point2I at);
   void clearHover(S32 row);
   static void setHover(TreeItem* item, U32 flags);
   void toggleItem(TreeItem* item);
   static bool isAncestorOf(const TreeItem* ancestor, const TreeItem* item);
   // Moves p onto (0), above (1) or below (2) t, objects included.
   void dropItem(TreeItem* p, TreeItem* t, S32 mode);
   // The parent p would have after dropItem(p, t, mode).
   TreeItem* dropParent(TreeItem* t, S32 mode);
   // True when moving p under newParent would take its object out of its
   // group and put it in none.
   static bool leavesObjectGroupless(TreeItem* p, TreeItem* newParent);
   void moveSubtreeObjects(SimSet* oldSet, TreeItem* start, TreeItem* stop, SimSet* newSet);
   void selectOnly(TreeItem* from, TreeItem* to);
   static SimObject* firstFollowingObject(TreeItem* item);
   void moveOut(TreeItem* p);
   void moveIn(TreeItem* p);

   std::vector<TreeItem*> mItemTable;
   TreeItem* mFreeItems;
   TreeItem* mFirstRoot;
   S32 mLiveItems;
   std::vector<TreeItem*> mRows;
   std::vector<TreeItem*> mSelectedItems;
   std::vector<SelectedId> mSelected;
   S32 mLastSelectedId;
   S32 mInstantGroupItem;
   S32 mWidestRow;
   bool mRebuildVisible;
   bool mEditable;
   bool mBuildingRows;
   TextureRef mIcons[MaxIcons];

   // Drag state.
   S32 mLastDropCell;
   S32 mCurrentDragCell;
   S32 mPrevHoverCell;
   S32 mDragMidPoint;
   bool mDragging;
};

#endif
