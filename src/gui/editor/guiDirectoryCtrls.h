#ifndef GUI_EDITOR_GUIDIRECTORYCTRLS_H
#define GUI_EDITOR_GUIDIRECTORYCTRLS_H

// Folder browsers for the developer tools: a tree of the mod folders whose
// deeper levels are read when opened, and a list of one folder's files that
// match a wildcard filter.

#include "core/stringTable.h"
#include "gui/controls/guiTextListCtrl.h"
#include "gui/editor/guiTreeViewCtrl.h"

#include <string>

class GuiDirectoryFileListCtrl : public GuiTextListCtrl
{
   typedef GuiTextListCtrl Parent;

public:
   GuiDirectoryFileListCtrl();

   DeclareConsoleClass(GuiDirectoryFileListCtrl);

   bool onWake() override;
   void onMouseDown(const GuiEvent& event) override;

   // False, changing nothing, when path names no folder.
   bool setCurrentPath(const char* path, const char* filter);
   // The selected row's text; "" when no row is selected.
   const char* getSelectedFileName() const;
   InternedString getCurrentPath() const { return mFilePath; }

private:
   void fillFileList();

   InternedString mFilePath;
   InternedString mFilter;
};

class GuiDirectoryTreeCtrl : public GuiTreeViewCtrl
{
   typedef GuiTreeViewCtrl Parent;

public:
   GuiDirectoryTreeCtrl();

   DeclareConsoleClass(GuiDirectoryTreeCtrl);

   bool onAdd() override;
   bool onWake() override;
   bool onVirtualParentExpand(TreeItem* item) override;
   void onItemSelected(TreeItem* item) override;

   void addPathToTree(const char* path);
   bool setSelectedPath(const char* path);
   const char* getSelectedPath() const { return mSelectedPath ? mSelectedPath : ""; }

private:
   void recurseInsert(TreeItem* parent, const std::string& path);

   InternedString mSelectedPath;
};

#endif
