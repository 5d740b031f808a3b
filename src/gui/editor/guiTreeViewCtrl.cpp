/*
 * Keeps a tree of rows that open and close. Its items are either made by script (text, value, two
 * images) or each show a SimObject, and a SimSet's members are added only when that set is opened.
 * Items live in mItemTable at their id minus one and are linked by parent, first-child and sibling
 * pointers; freed items are reused through a free list threaded on nextSibling. rebuildRows walks
 * the open branches into mRows, measures the widest row, sets the size to one column by the row
 * count, and marks the remembered selection again. Selection is kept twice: mSelected holds keys
 * that outlive rebuilds, and mSelectedItems holds the items now marked. Script callbacks may
 * delete the control or its items, so callers hold the control with GuiChainHold and look items up
 * again by id after each call.
 */
#include "gui/editor/guiTreeViewCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/stringTable.h"
#include "gui/containers/guiScrollCtrl.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Registers the class with the console so scripts can create it and call the console methods
// below.
ImplementConsoleClass(GuiTreeViewCtrl);
ConsoleClassDoc(GuiTreeViewCtrl, "A tree of items, one per row, that open and close. It holds items made by "
                                 "script (text, value, icons) or shows a SimSet and its members for the "
                                 "editors, where dragging items moves their objects between sets.");

namespace
{
// Colon-separated icon names loaded by buildIconTable when onDefineIcons does not return true;
// each name fills the next slot in order.
const char* const DefaultIcons =
    "common/ui/default:common/ui/simgroup:common/ui/simgroup_closed:common/ui/simgroup_selected:"
    "common/ui/simgroup_selected_closed:common/ui/audio:common/ui/camera:common/ui/fxfoliage:"
    "common/ui/fxlight:common/ui/fxshapereplicator:common/ui/fxsunlight:common/ui/hidden:"
    "common/ui/interior:common/ui/lightning:common/ui/common/ui/shll_icon_passworded_hi:"
    "common/ui/shll_icon_passworded:common/ui/mission_area:common/ui/particle:common/ui/path:"
    "common/ui/pathmarker:common/ui/physical_area:common/ui/precipitation:common/ui/shape:common/ui/sky:"
    "common/ui/static_shape:common/ui/sun:common/ui/terrain:common/ui/trigger:common/ui/water:"
    "common/ui/default";

// Turns a null C string into an empty one, so std::string assignments and comparisons never see
// null.
const char* orEmpty(const char* text)
{
   return text ? text : "";
}

// Copies text, terminator included, into the console return buffer, so script gets a copy rather
// than a pointer into an item's own string; text must not be null.
const char* returnText(const char* text)
{
   const size_t length = std::strlen(text);
   char* buffer = Con::getReturnBuffer(U32(length + 1));
   std::memcpy(buffer, text, length + 1);
   return buffer;
}

// Reads a script return as true when it is "true" in any case or parses to a non-zero integer.
// Null is false, so "1" and "TRUE" pass but "yes" does not.
bool scriptTrue(const char* text)
{
   return text && (dStricmp(text, "true") == 0 || std::atoi(text) != 0);
}
} // namespace

GuiTreeViewCtrl::GuiTreeViewCtrl()
    : mTabSize(16), mTextOffset(2), mFullRowSelect(false), mItemHeight(20), mDestroyTreeOnSleep(true),
      mMouseDragging(true), mMultipleSelections(true), mFreeItems(nullptr), mFirstRoot(nullptr),
      mLiveItems(0), mLastSelectedId(0), mInstantGroupItem(0), mWidestRow(0), mRebuildVisible(false),
      mEditable(false), mBuildingRows(false), mLastDropCell(0), mCurrentDragCell(0), mPrevHoverCell(-1),
      mDragMidPoint(0), mDragging(false)
{
   // One column by zero rows matches the empty visible list, the same size releaseAllItems resets
   // to.
   mSize.set(1, 0);
}

GuiTreeViewCtrl::~GuiTreeViewCtrl()
{
   // Deletes every item, live or freed; their objects are only let go, never deleted.
   releaseAllItems();
}

void GuiTreeViewCtrl::initPersistFields()
{
   // Exposes the layout and behaviour settings to script under the TreeView group.
   Parent::initPersistFields();
   addGroup("TreeView", "Layout and behaviour of the tree.");
   addField("tabSize", TypeS32, Offset(mTabSize, GuiTreeViewCtrl), 1, nullptr,
            "Indent in pixels of each level of the tree.");
   addField("textOffset", TypeS32, Offset(mTextOffset, GuiTreeViewCtrl), 1, nullptr,
            "Space in pixels between an item's icons and its text.");
   addField("fullRowSelect", TypeBool, Offset(mFullRowSelect, GuiTreeViewCtrl), 1, nullptr,
            "Open or close a group on a click anywhere on its row, not only on its box.");
   addField("itemHeight", TypeS32, Offset(mItemHeight, GuiTreeViewCtrl), 1, nullptr,
            "Height in pixels of each row; with the profile's autoSizeHeight it follows the font and icons.");
   addField("destroyTreeOnSleep", TypeBool, Offset(mDestroyTreeOnSleep, GuiTreeViewCtrl), 1, nullptr,
            "Delete all items when the control sleeps, and ask the script to fill it again (onWake) when it "
            "wakes.");
   addField("MouseDragging", TypeBool, Offset(mMouseDragging, GuiTreeViewCtrl), 1, nullptr,
            "Show a mark where a dragged item would be dropped.");
   addField(
       "MultipleSelections", TypeBool, Offset(mMultipleSelections, GuiTreeViewCtrl), 1, nullptr,
       "Let more than one item be selected at once; false makes each new selection replace the old one.");
   endGroup("TreeView");
}

// ---------------------------------------------------------------------------
// Item kinds

bool GuiTreeViewCtrl::showsAsParent(const TreeItem* item)
{
   // An item whose children are not yet built still shows as a parent: a script item always, an
   // object item only when its set has members. Any other item is a parent only when it has a
   // linked child.
   if (item->has(DeferredChildren))
   {
      if (!item->isInspector()) return true;
      SimSet* set = dynamic_cast<SimSet*>(item->object.getObject());
      return set && set->size() > 0;
   }
   return item->firstChild != nullptr;
}

bool GuiTreeViewCtrl::isOpen(const TreeItem* item)
{
   // Script items keep their open state in their own Expanded flag. Object items keep it on the
   // SimObject, so it carries over when the tree is rebuilt from the same objects, and a gone
   // object reads as closed.
   if (!item->isInspector()) return item->has(Expanded);
   SimObject* object = item->object;
   return object && object->isExpanded();
}

void GuiTreeViewCtrl::setOpen(TreeItem* item, bool open)
{
   // Mirrors isOpen; when an object item's object is gone, nothing is set.
   if (!item->isInspector())
      item->set(Expanded, open);
   else if (SimObject* object = item->object)
      object->setExpanded(open);
}

S32 GuiTreeViewCtrl::iconIndexForClass(const char* className)
{
   // Maps a class name to an icon number by exact, case-sensitive match; a name not listed, or
   // null, gives DefaultIcon. Only the exact class name is matched, so a subclass of a listed
   // class gets the default.
   static const struct
   {
      const char* name;
      S32 icon;
   } table[] = {{"Sky", 23},
                {"Sun", 25},
                {"Lightning", 13},
                {"Water", 28},
                {"WaterBlock", 28},
                {"Terrain", 26},
                {"TerrainBlock", 26},
                {"AudioEmitter", 5},
                {"Precipitation", 21},
                {"ParticleEmitter", 17},
                {"ParticleEmitterNode", 17},
                {"fxSunLight", 10},
                {"fxLight", 8},
                {"fxShapeReplicator", 9},
                {"fxFoliageReplicator", 7},
                {"MissionArea", 16},
                {"Path", 18},
                {"PathMarker", 19},
                {"Marker", 19},
                {"Trigger", 27},
                {"PhysicalZone", 20},
                {"Camera", 6},
                {"SimGroup", 1},
                {"Interior", 12},
                {"InteriorInstance", 12},
                {"TSStatic", 24},
                {"Item", 22}};
   if (className)
      for (const auto& entry : table)
         if (std::strcmp(entry.name, className) == 0) return entry.icon;
   return DefaultIcon;
}

SimSet* GuiTreeViewCtrl::nearestSet(TreeItem* item)
{
   // Walks up from item itself to the first object item and returns its object as a SimSet. The
   // result is null when no object item is found or that object is not a set; script items along
   // the way are passed over.
   for (; item; item = item->parent)
      if (item->isInspector()) return dynamic_cast<SimSet*>(item->object.getObject());
   return nullptr;
}

// ---------------------------------------------------------------------------
// Item halves

const char* GuiTreeViewCtrl::getItemText(TreeItem* item) const
{
   // Only script items carry text and value; an object item's row text is built by rowText
   // instead.
   if (item->isInspector())
   {
      Con::errorf("Tried to get the text for item %d, which is InspectorData!", item->id);
      return "";
   }
   return item->text.c_str();
}

const char* GuiTreeViewCtrl::getItemValue(TreeItem* item) const
{
   if (item->isInspector())
   {
      Con::errorf("Tried to get the value for item %d, which is InspectorData!", item->id);
      return "";
   }
   return item->value.c_str();
}

bool GuiTreeViewCtrl::setItemText(TreeItem* item, const char* text)
{
   if (item->isInspector())
   {
      Con::errorf("Tried to set text for item %d, which is InspectorData!", item->id);
      return false;
   }
   // A null text is stored as an empty string.
   item->text = orEmpty(text);
   return true;
}

bool GuiTreeViewCtrl::setItemValue(TreeItem* item, const char* value)
{
   if (item->isInspector())
   {
      Con::errorf("Tried to set value for item %d, which is InspectorData!", item->id);
      return false;
   }
   item->value = orEmpty(value);
   return true;
}

bool GuiTreeViewCtrl::setNormalImage(TreeItem* item, S32 image)
{
   if (item->isInspector())
   {
      Con::errorf("Tried to set normal image %d for item %d, which is InspectorData!", image, item->id);
      return false;
   }
   // The image number is stored as S8, so only values that fit that type keep their value.
   item->normalImage = S8(image);
   return true;
}

bool GuiTreeViewCtrl::setExpandedImage(TreeItem* item, S32 image)
{
   if (item->isInspector())
   {
      Con::errorf("Tried to set expanded image %d for item %d, which is InspectorData!", image, item->id);
      return false;
   }
   item->expandedImage = S8(image);
   return true;
}

S32 GuiTreeViewCtrl::getNormalImage(TreeItem* item) const
{
   if (item->isInspector())
   {
      Con::errorf("Tried to get the normal image for item %d, which is InspectorData!", item->id);
      return 0;
   }
   return item->normalImage;
}

S32 GuiTreeViewCtrl::getExpandedImage(TreeItem* item) const
{
   if (item->isInspector())
   {
      Con::errorf("Tried to get the expanded image for item %d, which is InspectorData!", item->id);
      return 0;
   }
   return item->expandedImage;
}

SimObject* GuiTreeViewCtrl::getItemObject(TreeItem* item) const
{
   // The reverse of the other accessors: only object items hold an object.
   if (!item->isInspector())
   {
      Con::errorf("Tried to get the object for item %d, which is not InspectorData!", item->id);
      return nullptr;
   }
   return item->object;
}

std::string GuiTreeViewCtrl::rowText(TreeItem* item) const
{
   // Script items show their text, and object items show "id: name - class", for example "1234:
   // MyGroup - SimGroup". An unnamed object gives "1234:  - SimGroup", and a gone object gives an
   // empty row.
   if (!item->isInspector()) return item->text;
   SimObject* object = item->object;
   if (!object) return std::string();
   char id[16];
   dSprintf(id, sizeof(id), "%d", S32(object->getId()));
   return std::string(id) + ": " + orEmpty(object->getName()) + " - " + orEmpty(object->getClassName());
}

// ---------------------------------------------------------------------------
// Item storage

GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::itemById(S32 id) const
{
   // Ids start at 1, and id n sits in slot n-1. Zero, negative and too-large ids give null, as
   // does a freed id, whose slot is null.
   if (id < 1 || id > S32(mItemTable.size())) return nullptr;
   return mItemTable[id - 1];
}

GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::allocItem(S32 icon)
{
   TreeItem* item;
   // A freed item is reused with its old id and its slot filled again; otherwise a new item takes
   // the next id, which equals the new table size.
   if (mFreeItems)
   {
      item = mFreeItems;
      mFreeItems = item->nextSibling;
      mItemTable[item->id - 1] = item;
   }
   else
   {
      // Ids are 16-bit; the table never grows past them.
      if (mItemTable.size() >= 0x7fff) return nullptr;
      item = new TreeItem;
      mItemTable.push_back(item);
      item->id = TreeItemId(mItemTable.size());
   }
   // Resetting to a default TreeItem wipes links, flags and strings, so only the id carries over.
   const TreeItemId id = item->id;
   *item = TreeItem();
   item->id = id;
   // An icon number of 0 is replaced by DefaultIcon.
   item->icon = icon ? icon : DefaultIcon;
   mLiveItems++;
   return item;
}

void GuiTreeViewCtrl::unlinkItem(TreeItem* item)
{
   // Detaches item from its siblings, its parent's first-child link and, for a root, the root
   // list; its own children stay linked under it.
   if (item->prevSibling) item->prevSibling->nextSibling = item->nextSibling;
   if (item->nextSibling) item->nextSibling->prevSibling = item->prevSibling;
   if (item->parent && item->parent->firstChild == item) item->parent->firstChild = item->nextSibling;
   if (mFirstRoot == item) mFirstRoot = item->nextSibling;
   item->prevSibling = item->nextSibling = nullptr;
   item->parent = nullptr;
}

void GuiTreeViewCtrl::appendChild(TreeItem* parent, TreeItem* item)
{
   // Walks to the end of the sibling list, so appending takes time linear in the sibling count; a
   // null parent appends to the root list.
   item->parent = parent;
   TreeItem* last = parent ? parent->firstChild : mFirstRoot;
   if (!last)
   {
      if (parent)
         parent->firstChild = item;
      else
         mFirstRoot = item;
      return;
   }
   while (last->nextSibling)
      last = last->nextSibling;
   last->nextSibling = item;
   item->prevSibling = last;
}

void GuiTreeViewCtrl::insertFirstChild(TreeItem* parent, TreeItem* item)
{
   // head is a reference to the parent's firstChild or to mFirstRoot itself, so assigning it
   // updates whichever list the item joins.
   TreeItem*& head = parent ? parent->firstChild : mFirstRoot;
   item->parent = parent;
   item->prevSibling = nullptr;
   item->nextSibling = head;
   if (head) head->prevSibling = item;
   head = item;
}

void GuiTreeViewCtrl::insertAfter(TreeItem* sibling, TreeItem* item)
{
   // Links item right after sibling under the same parent; the list head is unchanged because item
   // never goes first here.
   item->parent = sibling->parent;
   item->prevSibling = sibling;
   item->nextSibling = sibling->nextSibling;
   if (sibling->nextSibling) sibling->nextSibling->prevSibling = item;
   sibling->nextSibling = item;
}

void GuiTreeViewCtrl::insertBefore(TreeItem* sibling, TreeItem* item)
{
   // With no previous sibling, sibling heads its list, so item becomes the new head through
   // insertFirstChild.
   if (!sibling->prevSibling)
   {
      insertFirstChild(sibling->parent, item);
      return;
   }
   insertAfter(sibling->prevSibling, item);
}

void GuiTreeViewCtrl::dropSelectedItem(TreeItem* item)
{
   // Removes every occurrence of item from the selected list and the visible rows, so neither
   // keeps a pointer to a freed item.
   mSelectedItems.erase(std::remove(mSelectedItems.begin(), mSelectedItems.end(), item),
                        mSelectedItems.end());
   mRows.erase(std::remove(mRows.begin(), mRows.end(), item), mRows.end());
}

void GuiTreeViewCtrl::freeItem(TreeItem* item, bool deleteObject)
{
   // The object reference is cleared before any delete request, and the object is deleted only
   // when deleteObject is set.
   if (item->isInspector())
   {
      SimObject* object = item->object;
      item->object = nullptr;
      if (deleteObject && object) object->requestDelete("GuiTreeViewCtrl::removeItem");
   }
   item->text.clear();
   item->value.clear();
   // Children are not walked here (firstChild is only cleared below), so freeSubtree frees them
   // first.
   unlinkItem(item);
   dropSelectedItem(item);
   if (mInstantGroupItem == item->id) mInstantGroupItem = 0;
   mItemTable[item->id - 1] = nullptr;
   item->state = 0;
   item->firstChild = nullptr;
   // Freed items are pushed on the free list through nextSibling, and their table slot is emptied
   // so itemById no longer finds them.
   item->nextSibling = mFreeItems;
   mFreeItems = item;
   mLiveItems--;
}

void GuiTreeViewCtrl::freeSubtree(TreeItem* item, bool deleteObjects)
{
   while (TreeItem* child = item->firstChild)
   {
      // Goes depth first, so every item is childless by the time freeItem runs on it.
      freeSubtree(child, deleteObjects);
      // freeItem moved the parent's first child on.
   }
   freeItem(item, deleteObjects);
}

void GuiTreeViewCtrl::removeItem(TreeItem* item, bool deleteObjects)
{
   // Frees item and its whole subtree; the visible rows are not rebuilt here.
   freeSubtree(item, deleteObjects);
}

bool GuiTreeViewCtrl::removeItem(S32 id)
{
   // Id 0 clears the whole tree and deletes no object. Any other valid id removes that item and
   // its subtree, asks each of their objects to delete itself, and rebuilds the rows.
   if (id == 0)
   {
      releaseAllItems();
      return true;
   }
   TreeItem* item = itemById(id);
   if (!item) return false;
   removeItem(item, true);
   rebuildRows();
   return true;
}

void GuiTreeViewCtrl::releaseAllItems()
{
   for (TreeItem* item : mItemTable)
      if (item) item->object = nullptr;
   for (TreeItem* item : mItemTable)
      delete item;
   // Released items sit on the free list only: their table slots are empty.
   for (TreeItem* item = mFreeItems; item;)
   {
      TreeItem* next = item->nextSibling;
      delete item;
      item = next;
   }
   mItemTable.clear();
   mRows.clear();
   mSelectedItems.clear();
   mFreeItems = nullptr;
   mFirstRoot = nullptr;
   mLiveItems = 0;
   mLastSelectedId = 0;
   mInstantGroupItem = 0;
   // Back to one column by zero rows, as for a new control.
   mSize.set(1, 0);
}

S32 GuiTreeViewCtrl::insertItem(S32 parentId, const char* text, const char* value, const char* iconClass,
                                S32 normalImage, S32 expandedImage)
{
   // A parent id of 0 makes a root item; an id past the table or a freed id fails with 0.
   if (parentId < 0 || parentId > S32(mItemTable.size()))
   {
      Con::errorf("GuiTreeViewCtrl::insertItem: invalid parent id!");
      return 0;
   }
   TreeItem* parent = nullptr;
   if (parentId > 0)
   {
      parent = mItemTable[parentId - 1];
      if (!parent)
      {
         Con::errorf("GuiTreeViewCtrl::insertItem: parent item invalid!");
         return 0;
      }
   }
   // iconClass is taken as a class name for iconIndexForClass, so script passes a name such as
   // "SimGroup" to pick its icon; unknown names give the default.
   TreeItem* item = allocItem(iconIndexForClass(iconClass));
   if (!item) return 0;
   item->text = orEmpty(text);
   item->value = orEmpty(value);
   item->normalImage = S8(normalImage);
   item->expandedImage = S8(expandedImage);
   appendChild(parent, item);
   // Rows are rebuilt at once when the new item is a root or its parent is open, or when a rebuild
   // was already pending.
   if (!parent || isOpen(parent)) mRebuildVisible = true;
   if (mRebuildVisible) rebuildRows();
   return item->id;
}

GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::addInspectorItem(TreeItem* parent, SimObject* object)
{
   // Marks the item as object data, and a set's item as having children still to build. A null
   // parent puts the item first among the roots rather than last.
   TreeItem* item = allocItem(iconIndexForClass(object->getClassName()));
   if (!item) return nullptr;
   item->set(InspectorData, true);
   if (dynamic_cast<SimSet*>(object)) item->set(DeferredChildren, true);
   item->object = object;
   if (parent)
   {
      appendChild(parent, item);
      if (isOpen(parent)) mRebuildVisible = true;
   }
   else
      insertFirstChild(nullptr, item);
   // Rebuilds on every add, unlike insertItem.
   rebuildRows();
   return item;
}

void GuiTreeViewCtrl::open(SimSet* set, bool okToEdit)
{
   // A null set opens the root group; the old items go first, without deleting their objects.
   if (!set) set = Sim::getRootGroup();
   releaseAllItems();
   mEditable = okToEdit;
   // onDefineIcons may delete the tree or the set.
   GuiChainHold hold(this);
   // Holding the set in a SimObjectPtr means that, if the callback deletes it, opened reads null
   // and no root is added.
   SimObjectPtr<SimSet> opened = set;
   const bool defined = scriptTrue(Con::executef(this, 1, "onDefineIcons"));
   if (hold.isGone()) return;
   // When onDefineIcons returns false or nothing, the default icon list is loaded.
   if (!defined) buildIconTable(DefaultIcons);
   if (opened) addInspectorItem(nullptr, opened);
}

bool GuiTreeViewCtrl::buildIconTable(const char* list)
{
   // Every slot is emptied first, so slots past the end of the list, or with empty names, stay
   // empty. Only text before the first tab is read, and names are split on ':' into slots 0, 1, 2
   // and so on, up to MaxIcons. For example "a::b" fills slot 0 with a, leaves slot 1 empty and
   // fills slot 2 with b.
   for (TextureRef& icon : mIcons)
      icon = TextureRef();
   std::string names = orEmpty(list);
   const size_t tab = names.find('\t');
   if (tab != std::string::npos) names.resize(tab);
   size_t start = 0;
   for (S32 slot = 0; slot < MaxIcons && start <= names.size(); slot++)
   {
      size_t end = names.find(':', start);
      if (end == std::string::npos) end = names.size();
      const std::string name = names.substr(start, end - start);
      if (!name.empty()) mIcons[slot] = TextureRef(name.c_str(), KeptBitmapTexture);
      if (end == names.size()) break;
      start = end + 1;
   }
   return true;
}

// ---------------------------------------------------------------------------
// Visible list

void GuiTreeViewCtrl::appendRows(TreeItem* item, U16 depth)
{
   for (TreeItem* next; item; item = next)
   {
      // next is read before the item can be freed, so the walk carries on past removed items.
      next = item->nextSibling;
      if (item->isInspector() && !item->object)
      {
         // The object went away elsewhere: drop its items, keeping the
         // objects of the items below, which other sets may own.
         removeItem(item, false);
         continue;
      }
      // A set's item gets its member children before it is listed, so an opened set shows its
      // members in this same pass.
      if (item->has(DeferredChildren) && !buildDeferredChildren(item)) continue;
      item->depth = depth;
      mRows.push_back(item);
      if (mFont)
      {
         GFont* font = mFont;
         // Row width counts the text plus one tab and one row-height square for each level, this
         // one included. For example, text 60 pixels wide at depth 1 with tabSize 16 and
         // itemHeight 20 gives 60 + 32 + 40 = 132, plus the width of the profile's first bitmap.
         S32 width = S32(font->getStrWidth(rowText(item).c_str())) + (depth + 1) * mTabSize +
                     (depth + 1) * mItemHeight;
         if (mProfile && !mProfile->mBitmapArrayRects.empty())
            width += mProfile->mBitmapArrayRects[0].extent.x;
         mWidestRow = std::max(mWidestRow, width);
      }
      // Only open items add their children, one level deeper.
      if (isOpen(item)) appendRows(item->firstChild, U16(depth + 1));
   }
}

void GuiTreeViewCtrl::rebuildRows()
{
   // Member items made while a build runs are taken up by that build.
   if (mBuildingRows) return;
   mBuildingRows = true;
   mWidestRow = 0;
   mRows.clear();
   mRebuildVisible = false;
   // The rows are built from scratch each time, starting from the roots at depth 0.
   appendRows(mFirstRoot, 0);
   // Cells are one pixel wider than the widest row and one row high.
   mCellSize.set(mWidestRow + 1, mItemHeight);
   setSize(Point2I(1, S32(mRows.size())));
   // Selection marks are applied again from mSelected, because the set of items may have changed.
   restoreSelection();
   mBuildingRows = false;
}

void GuiTreeViewCtrl::restoreSelection()
{
   for (TreeItem* item : mRows)
   {
      // An object item's key is its object's id and a script item's key is its item id, matching
      // selectionKey; a gone object gets key -1.
      const SelectedId key = item->isInspector()
                                 ? SelectedId{item->object ? S32(item->object->getId()) : -1, true}
                                 : SelectedId{item->id, false};
      if (std::find(mSelected.begin(), mSelected.end(), key) == mSelected.end()) continue;
      if (isItemSelected(item)) continue;
      item->set(Selected, true);
      // Restored items go to the front like other new selections, so the back of mSelectedItems
      // holds the oldest.
      mSelectedItems.insert(mSelectedItems.begin(), item);
   }
}

bool GuiTreeViewCtrl::subtreeHasObject(TreeItem* item, SimObject* object) const
{
   // Searches every level below item, but not item itself, for an item that shows object. This
   // keeps each set member listed once across repeated builds.
   for (TreeItem* child = item->firstChild; child; child = child->nextSibling)
   {
      if (child->isInspector() && child->object.getObject() == object) return true;
      if (subtreeHasObject(child, object)) return true;
   }
   return false;
}

bool GuiTreeViewCtrl::buildDeferredChildren(TreeItem* item)
{
   // Closed items, script items and objects that are not sets need nothing. Members already shown
   // anywhere under item are skipped, so each build adds only new members.
   if (!item->isInspector() || !isOpen(item)) return true;
   SimSet* set = dynamic_cast<SimSet*>(item->object.getObject());
   if (!set) return true;
   // Copy first: adding items must not disturb the walk over the set.
   std::vector<SimObject*> members(set->begin(), set->end());
   for (SimObject* member : members)
      if (!subtreeHasObject(item, member)) addInspectorItem(item, member);
   return true;
}

bool GuiTreeViewCtrl::onVirtualParentExpand(TreeItem*)
{
   // Called for items with DeferredChildren as they open; it does nothing here.
   return true;
}

bool GuiTreeViewCtrl::collapseDeferred(TreeItem*)
{
   return true;
}

S32 GuiTreeViewCtrl::rowOf(const TreeItem* item) const
{
   // Linear search of the visible list; -1 when the item has no row.
   for (size_t i = 0; i < mRows.size(); i++)
      if (mRows[i] == item) return S32(i);
   return -1;
}

bool GuiTreeViewCtrl::setItemExpanded(S32 id, bool expand)
{
   TreeItem* item = itemById(id);
   if (!item)
   {
      Con::errorf("GuiTreeViewCtrl::setItemExpanded: invalid item id!");
      return false;
   }
   // Nothing changes when the item is already in the requested state.
   if (isOpen(item) == expand) return true;
   if (expand)
   {
      // Opening also opens every ancestor, so the item ends up visible. Closing changes only the
      // item and leaves its children's own states alone.
      for (TreeItem* walk = item; walk; walk = walk->parent)
      {
         if (walk->has(DeferredChildren)) onVirtualParentExpand(walk);
         setOpen(walk, true);
      }
   }
   else
   {
      if (item->has(DeferredChildren)) collapseDeferred(item);
      setOpen(item, false);
   }
   // The change shows at the next rebuildRows, which onPreRender runs.
   mRebuildVisible = true;
   return true;
}

bool GuiTreeViewCtrl::scrollVisible(TreeItem* item)
{
   if (!item) return false;
   if (!item->isInspector() && item->has(DeferredChildren)) onVirtualParentExpand(item);
   // Opens every ancestor but not the item itself, then rebuilds so the item has a row.
   for (TreeItem* parent = item->parent; parent; parent = parent->parent)
   {
      if (!parent->isInspector() && parent->has(DeferredChildren)) onVirtualParentExpand(parent);
      setOpen(parent, true);
   }
   rebuildRows();
   GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
   if (!scroll)
   {
      Con::warnf("GuiTreeViewCtrl::scrollVisible - parent control is not a GuiScrollCtrl!");
      return false;
   }
   const S32 row = rowOf(item);
   if (row < 0)
   {
      Con::errorf("GuiTreeViewCtrl::scrollVisible - was unable to find specified item in visible list!");
      return false;
   }
   // The rectangle spans the item's row, starting row times itemHeight from the top, across the
   // widest row; for example row 5 at height 20 starts at y 100.
   scroll->scrollRectVisible(RectI(0, row * mItemHeight, mWidestRow, mItemHeight));
   return true;
}

std::string GuiTreeViewCtrl::getTextToRoot(S32 id, const char* delimiter)
{
   TreeItem* item = itemById(id);
   if (!item)
   {
      Con::errorf("GuiTreeViewCtrl::getTextToRoot: invalid start item id!");
      return std::string();
   }
   if (item->isInspector())
   {
      Con::errorf("GuiTreeViewCtrl::getTextToRoot: cannot get text to root of inspector data items");
      return std::string();
   }
   // Joins texts from the root down to the item, and an object ancestor adds an empty part. For
   // example, with delimiter "/", an item "c" under "b" under "a" gives "a/b/c".
   std::string path = item->text;
   for (TreeItem* parent = item->parent; parent; parent = parent->parent)
      path = (parent->isInspector() ? std::string() : parent->text) + orEmpty(delimiter) + path;
   return path;
}

bool GuiTreeViewCtrl::editItem(S32 id, const char* text, const char* value)
{
   TreeItem* item = itemById(id);
   if (!item)
   {
      Con::errorf("GuiTreeViewCtrl::editItem: invalid item id!");
      return false;
   }
   if (item->isInspector())
   {
      Con::errorf("GuiTreeViewCtrl::editItem: item %d is inspector data and may not be modified!", id);
      return false;
   }
   // A null text or value is stored as empty; the rows are rebuilt so the new width counts.
   item->text = orEmpty(text);
   item->value = orEmpty(value);
   rebuildRows();
   return true;
}

S32 GuiTreeViewCtrl::findItemByName(const char* name) const
{
   // Returns the first script item in table order, lowest id first, whose text equals name
   // exactly. Each object item met is skipped with an error, and 0 means no match.
   for (TreeItem* item : mItemTable)
   {
      if (!item) continue;
      if (item->isInspector())
      {
         Con::errorf("Tried to get the text for item %d, which is InspectorData!", item->id);
         continue;
      }
      if (item->text == orEmpty(name)) return item->id;
   }
   return 0;
}

void GuiTreeViewCtrl::moveInSet(SimSet* set, SimObject* object, SimObject* before)
{
   // Reorders object before another member, and leaves the set alone when object is not a member.
   if (set && object && set->isMember(object)) set->reOrder(object, before);
}

void GuiTreeViewCtrl::removeFromSet(SimSet* set, SimObject* object)
{
   if (!set || !object || !set->isMember(object)) return;
   // The last member is taken before removal so it can be put back at the end.
   SimObject* last = set->last();
   set->removeObject(object);
   // Removal may reorder the set; its former last member goes back to the end.
   if (last != object && set->isMember(last)) set->pushObject(last);
}

void GuiTreeViewCtrl::moveItemUp(S32 id)
{
   TreeItem* item = itemById(id);
   if (!item)
   {
      Con::errorf("GuiTreeViewCtrl::moveItemUp: invalid item id!");
      return;
   }
   // The first child has nothing to move above, and that is reported as an error.
   TreeItem* prev = item->prevSibling;
   if (!prev)
   {
      Con::errorf("GuiTreeViewCtrl::moveItemUp: no previous sibling - how'd this get called?");
      return;
   }
   unlinkItem(item);
   item->parent = prev->parent;
   // The item trades places with its previous sibling.
   insertBefore(prev, item);
   // For an object item, the object is moved in the nearest set to just before the object of the
   // next object item after it, so the set's order follows the tree; when none follows, before is
   // null.
   if (item->isInspector() && item->object && item->parent)
   {
      if (SimSet* set = nearestSet(item->parent))
      {
         SimObject* before = nullptr;
         for (TreeItem* next = item->nextSibling; next; next = next->nextSibling)
            if (next->isInspector() && next->object)
            {
               before = next->object;
               break;
            }
         moveInSet(set, item->object, before);
      }
   }
   rebuildRows();
}

// ---------------------------------------------------------------------------
// Selection

bool GuiTreeViewCtrl::isItemSelected(const TreeItem* item) const
{
   // Linear search; true for any item in mSelectedItems, whatever its Selected flag.
   return std::find(mSelectedItems.begin(), mSelectedItems.end(), item) != mSelectedItems.end();
}

GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::findInspectorItem(S32 objectId) const
{
   // Finds the first object item, in id order, whose object has objectId.
   for (TreeItem* item : mItemTable)
      if (item && item->isInspector() && item->object && S32(item->object->getId()) == objectId) return item;
   return nullptr;
}

GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::findSelectable(S32 id) const
{
   // An item id is tried first, then an object id, so an id that is both picks the item.
   if (TreeItem* item = itemById(id)) return item;
   return findInspectorItem(id);
}

GuiTreeViewCtrl::SelectedId GuiTreeViewCtrl::selectionKey(S32 id) const
{
   // Script items are remembered by item id, everything else by object id,
   // so that only object ids are ever taken as objects.
   if (TreeItem* item = itemById(id))
   {
      if (!item->isInspector()) return SelectedId{id, false};
      if (item->object) return SelectedId{S32(item->object->getId()), true};
   }
   // An id naming no item, or an object item whose object is gone, is kept as an object id.
   return SelectedId{id, true};
}

void GuiTreeViewCtrl::pushSelected(const SelectedId& key)
{
   // New keys go to the front. Duplicates are not checked, so a key can appear twice, and
   // dropSelected removes only the first one.
   mSelected.insert(mSelected.begin(), key);
}

void GuiTreeViewCtrl::dropSelected(const SelectedId& key)
{
   auto it = std::find(mSelected.begin(), mSelected.end(), key);
   if (it != mSelected.end()) mSelected.erase(it);
}

void GuiTreeViewCtrl::addSelection(S32 id)
{
   // An item id selects that item; with single selection, the old selection is first cleared with
   // an onUnSelect for each.
   if (TreeItem* item = itemById(id))
   {
      if (!mMultipleSelections)
      {
         // onUnSelect may delete the tree or free its items.
         GuiChainHold hold(this);
         clearSelection();
         if (hold.isGone() || !(item = itemById(id))) return;
      }
      // The key is saved before scrollVisible rebuilds, so restoreSelection may already have put
      // the item in mSelectedItems; the check below avoids adding it twice.
      pushSelected(selectionKey(id));
      item->set(Selected, true);
      scrollVisible(item);
      if (!isItemSelected(item)) mSelectedItems.insert(mSelectedItems.begin(), item);
      return;
   }
   // An object id selects the item that shows it, with no key saved and the old selection kept.
   if (TreeItem* item = findInspectorItem(id))
   {
      if (isItemSelected(item)) return;
      item->set(Selected, true);
      scrollVisible(item);
      if (!isItemSelected(item)) mSelectedItems.insert(mSelectedItems.begin(), item);
      return;
   }
   // An id the tree does not show is still saved as an object id, so a later rebuild selects its
   // item once one appears.
   if (!mMultipleSelections) clearSelection();
   pushSelected(SelectedId{id, true});
}

void GuiTreeViewCtrl::removeSelection(S32 id)
{
   // The key is dropped even when no item is found; no callback is made.
   dropSelected(selectionKey(id));
   TreeItem* item = findSelectable(id);
   if (!item) return;
   item->set(Selected, false);
   mSelectedItems.erase(std::remove(mSelectedItems.begin(), mSelectedItems.end(), item),
                        mSelectedItems.end());
}

bool GuiTreeViewCtrl::setItemSelected(S32 id, bool select)
{
   // The callbacks may delete the tree or free its items (releaseAllItems):
   // an item is found again by its id after each.
   GuiChainHold hold(this);
   if (select)
   {
      // Selecting goes through addSelection with the item id and then onSelect, even for an item
      // already selected.
      TreeItem* item = findSelectable(id);
      if (!item) return false;
      const S32 itemId = item->id;
      addSelection(itemId);
      if (hold.isGone()) return true;
      item = itemById(itemId);
      if (!item) return true;
      onItemSelected(item);
      if (hold.isGone()) return true;
      requestRedraw();
      return true;
   }
   // Deselecting clears the mark and calls onUnSelect whether or not the item was selected, but
   // not for an object item whose object is gone; the item then leaves mSelectedItems.
   dropSelected(selectionKey(id));
   TreeItem* item = findSelectable(id);
   if (!item) return false;
   item->set(Selected, false);
   char buffer[16];
   if (item->isInspector())
   {
      if (SimObject* object = item->object)
      {
         dSprintf(buffer, sizeof(buffer), "%d", S32(object->getId()));
         Con::executef(this, 2, "onUnSelect", buffer);
      }
   }
   else
   {
      dSprintf(buffer, sizeof(buffer), "%d", S32(item->id));
      Con::executef(this, 2, "onUnSelect", buffer);
   }
   if (hold.isGone()) return true;
   mSelectedItems.erase(std::remove(mSelectedItems.begin(), mSelectedItems.end(), item),
                        mSelectedItems.end());
   requestRedraw();
   return true;
}

void GuiTreeViewCtrl::onItemSelected(TreeItem* item)
{
   // Callers hold the tree; onSelect may delete it or free the item.
   const S32 id = item->id;
   char buffer[16];
   if (item->isInspector())
   {
      SimObject* object = item->object;
      dSprintf(buffer, sizeof(buffer), "%d", object ? S32(object->getId()) : 0);
      Con::executef(this, 2, "onSelect", buffer);
      // After onSelect the item is checked again, and a freed or reused slot ends the call.
      // onInspect follows only for a leaf and gets the same id argument.
      if (isRemoved() || itemById(id) != item) return;
      if (!showsAsParent(item) && item->object) Con::executef(this, 2, "onInspect", buffer);
   }
   else
   {
      dSprintf(buffer, sizeof(buffer), "%d", S32(item->id));
      Con::executef(this, 2, "onSelect", buffer);
      if (isRemoved() || itemById(id) != item) return;
      if (!showsAsParent(item)) Con::executef(this, 2, "onInspect", buffer);
   }
   if (isRemoved()) return;
   // mLastSelectedId holds the item id, not the object id.
   mLastSelectedId = id;
}

void GuiTreeViewCtrl::clearSelection()
{
   GuiChainHold hold(this);
   // Items are deselected from the back, each with onUnSelect. An entry that setItemSelected did
   // not take out is popped here, so it cannot stall the loop.
   while (!mSelectedItems.empty())
   {
      TreeItem* last = mSelectedItems.back();
      const bool unselected = setItemSelected(last->id, false);
      if (hold.isGone()) return;
      if (!unselected || (!mSelectedItems.empty() && mSelectedItems.back() == last))
         mSelectedItems.pop_back();
   }
   // Saved keys go too, including ones for ids the tree does not show.
   mSelected.clear();
   mSelectedItems.clear();
}

void GuiTreeViewCtrl::deleteSelection()
{
   GuiChainHold hold(this);
   // The script is told first and may change or delete the tree.
   Con::executef(this, 1, "onDeleteSelection");
   if (hold.isGone()) return;
   if (!mSelectedItems.empty())
   {
      // Each selected item is deselected with onUnSelect, then removed with its subtree, deleting
      // their objects. A root is deselected but stays in the tree.
      while (!mSelectedItems.empty())
      {
         TreeItem* last = mSelectedItems.back();
         const S32 id = last->id;
         setItemSelected(id, false);
         if (hold.isGone()) return;
         if (itemById(id) != last)
         {
            // The script freed the item: only its place in the list is left.
            if (!mSelectedItems.empty() && mSelectedItems.back() == last) mSelectedItems.pop_back();
            continue;
         }
         if (last->parent) removeItem(id);
         // A root, or an item that deselecting left at the back, is popped here so the loop moves
         // on.
         if (!mSelectedItems.empty() && mSelectedItems.back() == last) mSelectedItems.pop_back();
      }
   }
   else
   {
      // With no item marked, saved object ids are looked up and each object found is asked to
      // delete itself; script item keys are skipped.
      for (const SelectedId& entry : mSelected)
         if (entry.isObject)
            if (SimObject* object = Sim::findObject(SimObjectId(entry.id)))
               object->requestDelete("GuiTreeViewCtrl::deleteSelection");
   }
   mSelected.clear();
   mSelectedItems.clear();
}

void GuiTreeViewCtrl::lockSelection(bool locked)
{
   // Only object items are affected: each selected item's object is locked or unlocked.
   for (TreeItem* item : mSelectedItems)
      if (item->isInspector() && item->object) item->object->setLocked(locked);
}

// ---------------------------------------------------------------------------
// Life cycle

bool GuiTreeViewCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // Waking fails unless the profile's bitmap array has at least one entry; the row height below
   // reads its first rectangle.
   if (!mProfile || mProfile->constructBitmapArray() < 1) return false;
   if (mDestroyTreeOnSleep)
   {
      releaseAllItems();
      // Its wake holds the tree; the scripts may delete it.
      Con::executef(this, 1, "onWake");
      // When a callback deleted the control, the wake stops here but still reports success.
      if (isRemoved()) return true;
      const bool defined = scriptTrue(Con::executef(this, 1, "onDefineIcons"));
      if (isRemoved()) return true;
      if (!defined) buildIconTable(DefaultIcons);
   }
   if (mProfile->mAutoSizeHeight)
   {
      const S32 fontHeight = mFont ? S32(static_cast<GFont*>(mFont)->getHeight()) : 0;
      // Row height becomes the larger of the font height and the first bitmap's height; for
      // example a 14-pixel font and an 18-pixel bitmap give 18.
      mItemHeight = std::max(fontHeight, mProfile->mBitmapArrayRects[0].extent.y);
   }
   return true;
}

void GuiTreeViewCtrl::onSleep()
{
   Parent::onSleep();
   // Items go on sleep only with destroyTreeOnSleep, and their objects are not deleted.
   if (mDestroyTreeOnSleep) releaseAllItems();
}

void GuiTreeViewCtrl::onPreRender()
{
   Parent::onPreRender();
   // Rows are rebuilt before every frame, so objects deleted elsewhere lose their rows and any
   // pending change shows.
   rebuildRows();
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiTreeViewCtrl, findItemByName, S32, 3, 3, "(find item by name and returns the mId)")
{
   // Returns 0 when no script item has that text.
   return object->findItemByName(argv[2]);
}

ConsoleMethod(GuiTreeViewCtrl, insertItem, S32, 4, 8,
              "(TreeItemId parent, name, value, icon, normalImage=0, expandedImage=0)")
{
   // argv[2] is the parent id, 0 for a root. A missing value or icon becomes empty, and missing
   // images become 0.
   return object->insertItem(dAtoi(argv[2]), argv[3], argc > 4 ? argv[4] : "", argc > 5 ? argv[5] : "",
                             argc > 6 ? dAtoi(argv[6]) : 0, argc > 7 ? dAtoi(argv[7]) : 0);
}

ConsoleMethod(GuiTreeViewCtrl, lockSelection, void, 2, 3, "(locks selections)")
{
   // With no argument the selection is locked.
   object->lockSelection(argc > 2 ? Platform::stringToBool(argv[2]) : true);
}

ConsoleMethod(GuiTreeViewCtrl, clearSelection, void, 2, 2,
              "()Deselects every selected item, calling onUnSelect for each.")
{
   object->clearSelection();
}

ConsoleMethod(GuiTreeViewCtrl, deleteSelection, void, 2, 2,
              "()Calls onDeleteSelection, then removes the selected items from the tree (or, where no item "
              "is selected but objects are, deletes those objects).")
{
   object->deleteSelection();
}

ConsoleMethod(GuiTreeViewCtrl, addSelection, void, 3, 3,
              "(int id)Selects the item with that id, or the item that shows the object with that id, and "
              "scrolls it into view; no onSelect. Without multipleSelections, selecting a script item (or "
              "an id the tree does not show) first clears the old selection, with onUnSelect for each.")
{
   object->addSelection(dAtoi(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, removeSelection, void, 3, 3,
              "(int id)Deselects the item with that id, or the item that shows the object with that id; no "
              "callback.")
{
   object->removeSelection(dAtoi(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, selectItem, bool, 3, 4, "(TreeItemId item, bool select=true)")
{
   return object->setItemSelected(dAtoi(argv[2]), argc > 3 ? Platform::stringToBool(argv[3]) : true);
}

ConsoleMethod(GuiTreeViewCtrl, expandItem, bool, 3, 4, "(TreeItemId item, bool expand=true)")
{
   return object->setItemExpanded(dAtoi(argv[2]), argc > 3 ? Platform::stringToBool(argv[3]) : true);
}

ConsoleMethod(GuiTreeViewCtrl, buildIconTable, bool, 3, 3, "(builds an icon table)")
{
   return object->buildIconTable(argv[2]);
}

ConsoleMethod(GuiTreeViewCtrl, open, void, 3, 4,
              "(SimSet obj, bool okToEdit=true) Set the root of the tree view to the specified object, or to "
              "the root set.")
{
   // A name or id that is not a set opens the root group; okToEdit defaults to true.
   object->open(dynamic_cast<SimSet*>(Sim::findObject(argv[2])),
                argc > 3 ? Platform::stringToBool(argv[3]) : true);
}

ConsoleMethod(GuiTreeViewCtrl, getItemText, const char*, 3, 3, "(TreeItemId item)")
{
   GuiTreeViewCtrl::TreeItem* item = object->itemById(dAtoi(argv[2]));
   if (!item)
   {
      Con::errorf("GuiTreeViewCtrl::getItemText: invalid item id!");
      return "";
   }
   // An object item gives an empty string after getItemText's error.
   return returnText(object->getItemText(item));
}

ConsoleMethod(GuiTreeViewCtrl, getItemValue, const char*, 3, 3, "(TreeItemId item)")
{
   GuiTreeViewCtrl::TreeItem* item = object->itemById(dAtoi(argv[2]));
   if (!item)
   {
      Con::errorf("GuiTreeViewCtrl::getItemValue: invalid item id!");
      return "";
   }
   // For an object item the value is its object's id, or 0 when the object is gone.
   if (item->isInspector())
   {
      char* buffer = Con::getReturnBuffer(16);
      dSprintf(buffer, 16, "%d", item->object ? S32(item->object->getId()) : 0);
      return buffer;
   }
   return returnText(item->value.c_str());
}

ConsoleMethod(GuiTreeViewCtrl, editItem, bool, 5, 5, "(TreeItemId item, string newText, string newValue)")
{
   return object->editItem(dAtoi(argv[2]), argv[3], argv[4]);
}

ConsoleMethod(GuiTreeViewCtrl, removeItem, bool, 3, 3, "(TreeItemId item)")
{
   return object->removeItem(dAtoi(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, clear, void, 2, 2, "() - empty tree")
{
   // Clears through removeItem(0), which frees every item but deletes no object.
   object->removeItem(0);
}

ConsoleMethod(GuiTreeViewCtrl, getFirstRootItem, S32, 2, 2, "Get id for root item.")
{
   return object->getFirstRootId();
}

namespace
{
// Reads one link of the item whose id is idText, through a member pointer. Returns 0 when the link
// is empty, or when the id is invalid, in which case message is printed first.
S32 linkOf(GuiTreeViewCtrl* tree, const char* idText, const char* message,
           GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::TreeItem::*link)
{
   GuiTreeViewCtrl::TreeItem* item = tree->itemById(dAtoi(idText));
   if (!item)
   {
      Con::errorf("%s", message);
      return 0;
   }
   GuiTreeViewCtrl::TreeItem* other = item->*link;
   return other ? other->id : 0;
}
} // namespace

ConsoleMethod(GuiTreeViewCtrl, getChild, S32, 3, 3, "(TreeItemId item)")
{
   return linkOf(object, argv[2], "GuiTreeViewCtrl::getChild: invalid item id!",
                 &GuiTreeViewCtrl::TreeItem::firstChild);
}

ConsoleMethod(GuiTreeViewCtrl, getParent, S32, 3, 3, "(TreeItemId item)")
{
   return linkOf(object, argv[2], "GuiTreeViewCtrl::getParent: invalid item id!",
                 &GuiTreeViewCtrl::TreeItem::parent);
}

ConsoleMethod(GuiTreeViewCtrl, getNextSibling, S32, 3, 3, "(TreeItemId item)")
{
   return linkOf(object, argv[2], "GuiTreeViewCtrl::getNextSibling: invalid item id!",
                 &GuiTreeViewCtrl::TreeItem::nextSibling);
}

ConsoleMethod(GuiTreeViewCtrl, getPrevSibling, S32, 3, 3, "(TreeItemId item)")
{
   return linkOf(object, argv[2], "GuiTreeViewCtrl::getPrevSibling: invalid item id!",
                 &GuiTreeViewCtrl::TreeItem::prevSibling);
}

ConsoleMethod(GuiTreeViewCtrl, getItemCount, S32, 2, 2, "()Returns the number of items in the tree.")
{
   return object->getItemCount();
}

ConsoleMethod(GuiTreeViewCtrl, getSelectedItem, S32, 2, 2,
              "()Returns the id of the item selected last, 0 when none is.")
{
   return object->getLastSelectedId();
}

ConsoleMethod(GuiTreeViewCtrl, moveItemUp, void, 3, 3, "(TreeItemId item)")
{
   object->moveItemUp(dAtoi(argv[2]));
}

ConsoleMethod(
    GuiTreeViewCtrl, getTextToRoot, const char*, 4, 4,
    "(TreeItemId item,Delimiter=none) gets the text from the current node to the root, concatenating "
    "at each branch upward, with a specified delimiter optionally")
{
   // The path is stored in the string table so the returned pointer outlives the temporary
   // std::string.
   return gStringTable->insert(object->getTextToRoot(dAtoi(argv[2]), argv[3]).c_str(), true);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiTreeViewCtrl, onDefineIcons, "%this", "the control",
                   "When the tree is opened on a set (open) or wakes with destroyTreeOnSleep; returning true "
                   "means the script set the icons (buildIconTable), else the default icons are used.");
ConsoleCallbackDoc(
    GuiTreeViewCtrl, onSelect, "%this, %id", "the control",
    "Each time an item is selected by a click, the arrow keys or selectItem; selectItem calls it for an "
    "item already selected too. %id is the object's id for an object tree, else the item's id. "
    "addSelection makes no call.");
ConsoleCallbackDoc(GuiTreeViewCtrl, onUnSelect, "%this, %id", "the control",
                   "Each time an item is deselected: by a click on another item, the arrow keys, "
                   "selectItem(id, false), clearSelection or deleteSelection. selectItem(id, false) calls it "
                   "for an item that was not selected too (not for an object item whose object is gone). %id "
                   "as for onSelect; removeSelection makes no call.");
ConsoleCallbackDoc(GuiTreeViewCtrl, onInspect, "%this, %id", "the control",
                   "Right after onSelect, for an item that shows no children (a leaf).");
ConsoleCallbackDoc(GuiTreeViewCtrl, onDeleteSelection, "%this", "the control",
                   "When the selection is about to be deleted (Delete key or deleteSelection).");
ConsoleCallbackDoc(
    GuiTreeViewCtrl, onWake, "%this", "the control",
    "A second time on waking, when destroyTreeOnSleep is set: the tree is empty then, to be filled again.");
