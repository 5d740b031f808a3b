#ifndef GUI_EDITOR_CREATORTREE_H
#define GUI_EDITOR_CREATORTREE_H

// The world editor's palette of things to place: a one-column tree of
// groups and items built by script, where an item's value is the script
// that creates the object. Groups open and close with their box or a double
// click; releasing the mouse fires the control's action.

#include "core/stringTable.h"
#include "core/tVector.h"
#include "gui/controls/guiArrayCtrl.h"

class CreatorTree : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   struct Node
   {
      enum Flags
      {
         Group = 0x1,
         Expanded = 0x2,
         Selected = 0x4,
         Root = 0x8
      };
      U32 flags = 0;
      S32 id = 0;
      S32 depth = 0;
      Node* parent = nullptr;
      Vector<Node*> children;
      InternedString name = nullptr;
      InternedString value = nullptr;

      ~Node();
      bool isGroup() const { return (flags & Group) != 0; }
      bool isExpanded() const { return (flags & Expanded) != 0; }
      bool isSelected() const { return (flags & Selected) != 0; }
      bool isLastChild() const { return !parent || parent->children.last() == this; }
      bool hasItem() const;
   };

   CreatorTree();
   ~CreatorTree() override;
   DeclareConsoleClass(CreatorTree);

   bool onWake() override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   // Under the group parentId: the child named name (any kind, any letter
   // case), else a new group; -1 when the parent is missing or an item.
   S32 addGroup(S32 parentId, const char* name);
   S32 addItem(S32 parentId, const char* name, const char* value);
   static bool fileNameMatch(const char* world, const char* type, const char* fileName);
   // The first selected node depth-first; -1 when none.
   S32 getSelected() const;
   Node* findNode(S32 id) const;
   void clear();
   void setExpanded(Node* node, bool open);
   void buildRows();
   const Vector<Node*>& getRows() const { return mRows; }

private:
   Node* createNode(Node* parent, const char* name, const char* value, U32 flags);

   S32 mNextId;
   Node* mRoot;
   Vector<Node*> mRows;
   S32 mTabSize;
   S32 mMaxWidth;
   S32 mTextOffset;
};

#endif
