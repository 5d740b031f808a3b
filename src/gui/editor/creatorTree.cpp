/*
 * Builds a tree of named groups and items from script, gives every node a numeric id, and draws
 * the expanded part as a one-column grid with one row per visible node. Script adds nodes by
 * parent id, and each change rebuilds mRows, the flat list of visible nodes in tree order, along
 * with the grid size. Selection is a flag on a node: rebuilding clears it, and a mouse press sets
 * it on the clicked row. The release then fires the control's action so script can read
 * getSelected. Nodes own their children, so deleting the root frees the whole tree.
 */
#include "gui/editor/creatorTree.h"

#include <cctype>
#include <cstring>

#include "console/console.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(CreatorTree);
ConsoleClassDoc(CreatorTree, "The world editor's palette of things to place: a tree of groups and items "
                             "built by script, where each item's value is the script that creates its "
                             "object. Groups open and close with their box or a double click.");

namespace
{
// Every row is 11 pixels high, and the box and connecting lines in onRenderCell are drawn within
// that height.
const S32 RowHeight = 11;
// Width of one indent level, and of the expand box column a click can hit.
const S32 AwakeTabSize = 11;
const ColorI GroupWithItemsColour(128, 0, 0, 255);
const ColorI ItemColour(0, 0, 128, 255);
} // namespace

CreatorTree::Node::~Node()
{
   // Deleting one node frees its whole subtree.
   for (Node* child : children)
      delete child;
}

// True when any descendant is an item; nested empty groups alone give false.
bool CreatorTree::Node::hasItem() const
{
   for (const Node* child : children)
      if (!child->isGroup() || child->hasItem()) return true;
   return false;
}

CreatorTree::CreatorTree() : mNextId(0), mRoot(nullptr), mTabSize(AwakeTabSize), mMaxWidth(0), mTextOffset(5)
{
   // The tree always has a root group, so findNode and getSelected have somewhere to start.
   clear();
}

CreatorTree::~CreatorTree()
{
   delete mRoot;
}

void CreatorTree::clear()
{
   // Ids restart at 0 here, so the new root is always id 0 and script handles from before the
   // clear are no longer valid.
   delete mRoot;
   mRoot = nullptr;
   mRows.clear();
   mNextId = 0;
   // The root is born expanded and has no name; buildRows starts from its children, so it never
   // shows as a row.
   mRoot = createNode(nullptr, nullptr, nullptr, Node::Group | Node::Expanded | Node::Root);
   setSize(Point2I(1, 0));
}

// The id is taken before the parent check, so a refused node still uses one up and ids can have
// gaps.
CreatorTree::Node* CreatorTree::createNode(Node* parent, const char* name, const char* value, U32 flags)
{
   Node* node = new Node;
   node->id = mNextId++;
   node->flags = flags;
   node->name = name ? gStringTable->insert(name) : nullptr;
   node->value = value ? gStringTable->insert(value) : nullptr;
   node->parent = parent;
   if (parent && !parent->isGroup())
   {
      delete node;
      return nullptr;
   }
   // A null parent leaves the node detached; only clear does that, for the root.
   if (parent) parent->children.push_back(node);
   return node;
}

// Searches depth-first in tree order, checking every node until the id matches. An unknown id
// gives null.
CreatorTree::Node* CreatorTree::findNode(S32 id) const
{
   if (!mRoot) return nullptr;
   Vector<Node*> stack;
   stack.push_back(mRoot);
   while (!stack.empty())
   {
      Node* node = stack.last();
      stack.pop_back();
      if (node->id == id) return node;
      for (S32 i = S32(node->children.size()) - 1; i >= 0; i--)
         stack.push_back(node->children[U32(i)]);
   }
   return nullptr;
}

S32 CreatorTree::addGroup(S32 parentId, const char* name)
{
   Node* parent = findNode(parentId);
   if (!parent || !parent->isGroup()) return -1;
   // A child of the same name, compared without case, is returned instead of adding a duplicate,
   // whether that child is a group or an item. A null name never matches.
   for (Node* child : parent->children)
      if (child->name && name && !dStricmp(child->name, name)) return child->id;
   Node* node = createNode(parent, name, nullptr, Node::Group);
   buildRows();
   return node ? node->id : -1;
}

S32 CreatorTree::addItem(S32 parentId, const char* name, const char* value)
{
   Node* parent = findNode(parentId);
   if (!parent || !parent->isGroup()) return -1;
   Node* node = createNode(parent, name, value, 0);
   buildRows();
   return node ? node->id : -1;
}

// Example: world "s", type "Tree" and file "STREE01" match, because 's' equals 'S' and "TREE"
// equals the next four letters, ignoring case. A file shorter than the type plus one letter never
// matches.
bool CreatorTree::fileNameMatch(const char* world, const char* type, const char* fileName)
{
   if (!world || !type || !fileName) return false;
   const size_t typeLength = std::strlen(type);
   if (std::strlen(fileName) < typeLength + 1) return false;
   if (std::toupper(U8(world[0])) != std::toupper(U8(fileName[0]))) return false;
   for (size_t i = 0; i < typeLength; i++)
      if (std::toupper(U8(type[i])) != std::toupper(U8(fileName[i + 1]))) return false;
   return true;
}

// Returns the first selected node in tree order, or -1 when nothing is selected.
S32 CreatorTree::getSelected() const
{
   Vector<Node*> stack;
   stack.push_back(mRoot);
   while (!stack.empty())
   {
      Node* node = stack.last();
      stack.pop_back();
      if (node->isSelected()) return node->id;
      for (S32 i = S32(node->children.size()) - 1; i >= 0; i--)
         stack.push_back(node->children[U32(i)]);
   }
   return -1;
}

void CreatorTree::setExpanded(Node* node, bool open)
{
   if (!node) return;
   if (open)
   {
      // Opening a node also opens all its ancestors, so the node becomes visible.
      if (node->parent) setExpanded(node->parent, true);
      node->flags |= Node::Expanded;
      return;
   }
   // The root never closes.
   if (node->flags & Node::Root) return;
   // Closing a group also closes every group below it and deselects everything inside it.
   for (Node* child : node->children)
      if (child->isGroup())
         setExpanded(child, false);
      else
         child->flags &= ~U32(Node::Selected);
   node->flags &= ~U32(Node::Expanded | Node::Selected);
}

// Only the children of expanded groups become rows; depth counts from 0 for the root's children.
void CreatorTree::buildRows()
{
   mRows.clear();
   mMaxWidth = 0;
   GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
   struct Walk
   {
      static void run(CreatorTree* tree, Node* node, S32 depth, GFont* font)
      {
         if (!node->isExpanded()) return;
         for (Node* child : node->children)
         {
            // Every visible row loses its selection here, so callers that rebuild must set it
            // again.
            child->flags &= ~U32(Node::Selected);
            child->depth = depth;
            tree->mRows.push_back(child);
            if (font && child->name)
               tree->mMaxWidth =
                   getMax(tree->mMaxWidth, S32(font->getStrWidth(child->name)) +
                                               (depth + 1) * tree->mTabSize + tree->mTextOffset);
            if (child->isGroup()) run(tree, child, depth + 1, font);
         }
      }
   };
   Walk::run(this, mRoot, 0, font);
   // Without a profile or font the width stays 0, so the cell is 1 pixel wide.
   setGridCellSize(Point2I(mMaxWidth + 1, RowHeight));
   setSize(Point2I(1, S32(mRows.size())));
}

bool CreatorTree::onWake()
{
   if (!Parent::onWake()) return false;
   // The tree rebuilds on wake so its widths use the profile's font.
   mTabSize = AwakeTabSize;
   buildRows();
   return true;
}

void CreatorTree::onMouseDown(const GuiEvent& event)
{
   const Point2I local = toLocalPoint(event.mousePoint);
   bool toggleOnDouble = event.mouseClickCount > 1;
   if (local.x < 0 || local.y < 0 || mCellSize.y <= 0) return;
   // Example: a click at local y 25 with 11-pixel rows lands on row 2.
   const S32 row = local.y / mCellSize.y;
   if (row >= mSize.y || row >= S32(mRows.size()) || local.x >= mCellSize.x * mSize.x) return;

   Node* node = mRows[U32(row)];
   const S32 indent = mTabSize * node->depth;
   // Clicks left of the row's indent are ignored.
   if (local.x < indent) return;
   // A click in the box column of a non-empty group toggles it once; clearing toggleOnDouble keeps
   // a double click there from toggling it back.
   if (node->isGroup() && !node->children.empty() && local.x <= indent + mTabSize)
   {
      setExpanded(node, !node->isExpanded());
      buildRows();
      toggleOnDouble = false;
   }
   // A double click elsewhere on a group row toggles it, even when the group is empty.
   if (toggleOnDouble && node->isGroup()) setExpanded(node, !node->isExpanded());
   buildRows();
   // A rebuild may have hidden it (its group closed above): it stays unselected then.
   for (Node* shown : mRows)
      if (shown == node) node->flags |= Node::Selected;
}

void CreatorTree::onMouseUp(const GuiEvent&)
{
   // Every release runs the action, so script reads getSelected there.
   onAction();
}

void CreatorTree::onRenderCell(Point2I offset, Point2I cell, bool, bool)
{
   if (cell.y < 0 || cell.y >= S32(mRows.size()) || !mProfile) return;
   Node* node = mRows[U32(cell.y)];
   const S32 x0 = offset.x + mTabSize * node->depth;
   const S32 y0 = offset.y;
   const ColorI& line = mProfile->fontColor();

   // A group draws a box with a minus sign, and a plus sign when closed; an item draws a short
   // horizontal tick.
   if (node->isGroup())
   {
      dglDrawRectFillCorners(Point2I(x0 + 2, y0 + 1), Point2I(x0 + 10, y0 + 9), mProfile->mFillColor);
      dglDrawRectCorners(Point2I(x0 + 2, y0 + 1), Point2I(x0 + 10, y0 + 9), line);
      dglDrawLineXY(x0 + 4, y0 + 5, x0 + 9, y0 + 5, line);
      if (!node->isExpanded()) dglDrawLineXY(x0 + 6, y0 + 3, x0 + 6, y0 + 8, line);
   }
   else
   {
      dglDrawLineXY(x0 + 6, y0 + 5, x0 + 11, y0 + 5, line);
      // A last child's connector stops at the row's middle; other children draw it through the
      // whole row to meet the next sibling.
      if (node->isLastChild())
         dglDrawLineXY(x0 + 6, y0 - 1, x0 + 6, y0 + 5, line);
      else
         dglDrawLineXY(x0 + 6, y0 - 5, x0 + 6, y0 + 11, line);
   }
   // Continues the vertical line of every ancestor that still has siblings below it; the root
   // draws none.
   for (Node* ancestor = node->parent; ancestor && !(ancestor->flags & Node::Root);
        ancestor = ancestor->parent)
      if (!ancestor->isLastChild())
      {
         const S32 x = offset.x + ancestor->depth * mTabSize + 6;
         dglDrawLineXY(x, y0 - 2, x, y0 + 11, line);
      }

   // The selected node uses fontColorHL, a group holding items dark red, an empty group fontColor
   // and an item dark blue.
   ColorI colour = mProfile->fontColor();
   if (node->isSelected())
      colour = mProfile->fontColorHL();
   else if (node->isGroup())
      colour = node->hasItem() ? GroupWithItemsColour : mProfile->fontColor();
   else
      colour = ItemColour;
   GFont* font = mProfile->mFont;
   if (!font || !node->name) return;
   dglSetBitmapModulation(colour.toColorF());
   // Text starts one indent past the node's own level, after its box or tick, plus mTextOffset.
   dglDrawText(font, Point2I(offset.x + (node->depth + 1) * mTabSize + mTextOffset, y0), node->name);
   dglClearBitmapModulation();
}

// ---- console methods ----------------------------------------------------------------

ConsoleMethod(CreatorTree, addGroup, S32, 4, 4, "(string group, string name, string value)")
{
   // argv[2] is the parent id and argv[3] the name; returns -1 when the parent is unknown or not a
   // group.
   return object->addGroup(dAtoi(argv[2]), argv[3]);
}

ConsoleMethod(CreatorTree, addItem, S32, 5, 5, "(Node group, string name, string value)")
{
   // Returns the new item's id, or -1 when the parent is unknown or not a group.
   return object->addItem(dAtoi(argv[2]), argv[3], argv[4]);
}

ConsoleMethod(CreatorTree, fileNameMatch, bool, 5, 5, "(string world, string type, string filename)")
{
   // Needs no tree content, so any CreatorTree object can answer it.
   return CreatorTree::fileNameMatch(argv[2], argv[3], argv[4]);
}

ConsoleMethod(CreatorTree, getSelected, S32, 2, 2, "Return a handle to the currently selected item.")
{
   return object->getSelected();
}

ConsoleMethod(CreatorTree, isGroup, bool, 3, 3, "(Group g)")
{
   // Unknown ids give false.
   CreatorTree::Node* node = object->findNode(dAtoi(argv[2]));
   return node && node->isGroup();
}

ConsoleMethod(CreatorTree, getName, const char*, 3, 3, "(Node item)")
{
   CreatorTree::Node* node = object->findNode(dAtoi(argv[2]));
   // Unknown ids and nameless nodes give "".
   return node && node->name ? node->name : "";
}

ConsoleMethod(CreatorTree, getValue, const char*, 3, 3, "(Node n)")
{
   CreatorTree::Node* node = object->findNode(dAtoi(argv[2]));
   return node && node->value ? node->value : "";
}

ConsoleMethod(CreatorTree, clear, void, 2, 2, "Clear the tree.")
{
   object->clear();
}

ConsoleMethod(CreatorTree, getParent, S32, 3, 3, "(Node n)")
{
   CreatorTree::Node* node = object->findNode(dAtoi(argv[2]));
   // The root and unknown ids give -1.
   return node && node->parent ? node->parent->id : -1;
}
