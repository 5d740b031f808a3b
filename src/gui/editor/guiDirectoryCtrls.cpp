/*
 * Lists folders and files for developer tools. The file list expands a script path, joins it to
 * the working directory, checks that it is a folder and fills its rows with the file names that
 * match the filter; each time it wakes it is reset to the root with "*.*". The folder tree is
 * seeded in onAdd with the first-level subfolders of each mod path. A child item's value is its
 * parent's value plus '/' and its own name. Items with subfolders are marked DeferredChildren, and
 * their children are read only when onVirtualParentExpand opens them.
 */
#include "gui/editor/guiDirectoryCtrls.h"

#include "console/console.h"
#include "core/findMatch.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <cstring>
#include <vector>

ImplementConsoleClass(GuiDirectoryFileListCtrl);
ConsoleClassDoc(GuiDirectoryFileListCtrl, "A list of the files in one folder that match a wildcard filter, "
                                          "for developer tools such as file pickers.");
ImplementConsoleClass(GuiDirectoryTreeCtrl);
ConsoleClassDoc(GuiDirectoryTreeCtrl, "A tree of the game's folders whose deeper levels are read when "
                                      "opened, for developer tools such as file pickers.");

namespace
{
// Con::expandFilename into a buffer as large as the result needs.
std::string expandFilename(const char* path)
{
   // Starts at the path length plus 256 bytes and doubles the buffer while the expansion fails,
   // stopping below 1 MiB; if no size works, the path is returned unexpanded.
   for (size_t size = std::strlen(path) + 256; size < (size_t(1) << 20); size *= 2)
   {
      std::vector<char> buffer(size);
      if (Con::expandFilename(path, buffer.data(), U32(size))) return buffer.data();
   }
   return path;
}

std::string currentDirectory()
{
   // A null directory from the platform becomes an empty string, so callers still get a usable
   // prefix.
   const char* cwd = Platform::getCurrentDirectory();
   return cwd ? cwd : "";
}

// Immediate subfolder names of path.
std::vector<std::string> subfolderNames(const std::string& path)
{
   Vector<const char*> folders;
   std::vector<std::string> names;
   // With a trailing '/' the platform hands back bare names.
   std::string listed = path;
   if (listed.empty() || listed.back() != '/') listed += '/';
   // A failed listing gives an empty result, which callers treat the same as a folder with no
   // subfolders.
   if (!Platform::dumpDirectories(listed.c_str(), folders)) return names;
   for (const char* folder : folders)
   {
      std::string name = folder ? folder : "";
      // Anything up to the last '/' is dropped in case the platform returns longer paths, and
      // empty names are skipped.
      const size_t slash = name.find_last_of('/');
      if (slash != std::string::npos) name = name.substr(slash + 1);
      if (!name.empty()) names.push_back(name);
   }
   return names;
}
} // namespace

// ---------------------------------------------------------------------------
// File list

GuiDirectoryFileListCtrl::GuiDirectoryFileListCtrl() : mFilePath(nullptr), mFilter(nullptr) {}

bool GuiDirectoryFileListCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // Each wake resets the list to the root folder with every file shown, so an earlier path and
   // filter do not survive a sleep.
   setCurrentPath("/", "*.*");
   return true;
}

void GuiDirectoryFileListCtrl::onMouseDown(const GuiEvent& event)
{
   Parent::onMouseDown(event);
   // Script is called only when a namespace is attached, and only after the parent has handled the
   // click, so the selection already reflects the clicked row.
   if (event.mouseClickCount == 2 && getNamespace()) Con::executef(this, 1, "onDoubleClick");
}

bool GuiDirectoryFileListCtrl::setCurrentPath(const char* path, const char* filter)
{
   if (!path) return false;
   const std::string expanded = expandFilename(path);
   std::string full = currentDirectory();
   // Example: with working directory "/game" and an expansion of "ui/", full becomes "/game/ui/"
   // and then "/game/ui"; an expansion that already starts with '/' gets no extra separator.
   if (expanded.empty() || expanded[0] != '/') full += '/';
   full += expanded;
   if (!full.empty() && full.back() == '/') full.pop_back();
   // A null or empty filter is treated as "*.*".
   if (!filter || !filter[0]) filter = "*.*";
   // Checked before anything is stored, so a failed call leaves the old path, filter and rows in
   // place.
   if (!Platform::isDirectory(full.c_str()) && !Platform::hasSubDirectory(full.c_str())) return false;
   // Interned so the path and filter pointers stay valid after the local strings are gone.
   mFilePath = gStringTable->insert(full.c_str(), true);
   mFilter = gStringTable->insert(filter, true);
   fillFileList();
   return true;
}

void GuiDirectoryFileListCtrl::fillFileList()
{
   Vector<Platform::FileInfo> files;
   // The listing is taken first; clear() then drops the old rows, and each listed file whose name
   // matches the filter's expressions becomes a row.
   Platform::dumpPath(mFilePath, files, 0);
   clear();
   S32 id = 0;
   for (const Platform::FileInfo& file : files)
   {
      if (FindMatch::isMatchMultipleExprs(mFilter, file.pFileName)) addEntry(id++, file.pFileName);
      id++;
   }
}

const char* GuiDirectoryFileListCtrl::getSelectedFileName() const
{
   // mSelectedCell.y is the selected row; a negative or past-end value means nothing is selected.
   const S32 row = mSelectedCell.y;
   if (row < 0 || row >= rowCount()) return "";
   // Interned so the returned text outlives later changes to the list's rows.
   return gStringTable->insert(getRowText(row), true);
}

ConsoleMethod(GuiDirectoryFileListCtrl, setPath, bool, 3, 4,
              "setPath(path,filter) - directory to enumerate files from (without trailing slash)")
{
   // With no filter argument, "*.*" is used.
   return object->setCurrentPath(argv[2], argc > 3 ? argv[3] : "*.*");
}

ConsoleMethod(GuiDirectoryFileListCtrl, getSelectedFile, const char*, 2, 2,
              "getSelectedFile () - returns the currently selected file name")
{
   return object->getSelectedFileName();
}

// ---------------------------------------------------------------------------
// Folder tree

GuiDirectoryTreeCtrl::GuiDirectoryTreeCtrl() : mSelectedPath(nullptr)
{
   mBounds.set(0, 0, 200, 100);
   // The tree is kept when the control sleeps, and dragging and multiple selection are turned off.
   mDestroyTreeOnSleep = false;
   mMouseDragging = false;
   mMultipleSelections = false;
}

bool GuiDirectoryTreeCtrl::onAdd()
{
   if (!GuiControl::onAdd()) return false;
   releaseAllItems();
   buildIconTable("common/ui/bs:common/ui/folder:common/ui/folder_closed");
   ResourceManager::setExcludedDirectories(ResourceManager::getExcludedDirectories());
   const std::string cwd = currentDirectory();
   const std::string mods = ResourceManager::getModPaths();
   // The mod path list is split on ';', e.g. "base;game" gives "base" and then "game"; the loop
   // runs while start <= size so the piece after the last ';' is read, and empty pieces from a
   // trailing ';' or an empty list are skipped.
   size_t start = 0;
   while (start <= mods.size())
   {
      size_t end = mods.find(';', start);
      if (end == std::string::npos) end = mods.size();
      const std::string mod = mods.substr(start, end - start);
      start = end + 1;
      if (mod.empty()) continue;
      const std::string base = cwd + "/" + mod + "/";
      const std::vector<std::string> names = subfolderNames(base);
      // Each subfolder goes in as "mod/name", which makes the mod a root item and the subfolder
      // its child.
      for (const std::string& name : names)
         addPathToTree((mod + "/" + name).c_str());
      // A mod with no subfolders, or one that could not be listed, is added by its full path
      // instead, so it still appears.
      if (names.empty()) addPathToTree(base.c_str());
   }
   return true;
}

bool GuiDirectoryTreeCtrl::onWake()
{
   return Parent::onWake();
}

void GuiDirectoryTreeCtrl::addPathToTree(const char* path)
{
   // Null and empty paths are rejected with an error.
   if (!path || !path[0])
   {
      Con::errorf("GuiDirectoryTreeCtrl::addPathToTree - Invalid Path!");
      return;
   }
   const std::string whole = path;
   // The first segment names the root; e.g. "base/ui/art" splits into "base" and "ui/art".
   const size_t slash = whole.find('/');
   const std::string first = whole.substr(0, slash);
   const std::string rest = slash == std::string::npos ? std::string() : whole.substr(slash + 1);
   // An existing root of that name, compared case-sensitively and skipping inspector items, takes
   // the rest of the path; otherwise the whole path builds a new root chain.
   for (TreeItem* root = mFirstRoot; root; root = root->nextSibling)
      if (!root->isInspector() && root->value == first)
      {
         recurseInsert(root, rest);
         return;
      }
   recurseInsert(nullptr, whole);
}

void GuiDirectoryTreeCtrl::recurseInsert(TreeItem* parent, const std::string& path)
{
   // An empty path ends the recursion, which is how the call for the last segment returns.
   if (path.empty()) return;
   // One leading '/' is dropped, so "/ui" and "ui" insert the same child.
   std::string remaining = path[0] == '/' ? path.substr(1) : path;
   const size_t slash = remaining.find('/');
   const std::string head = remaining.substr(0, slash);
   const bool hasRest = slash != std::string::npos;
   const std::string rest = hasRest ? remaining.substr(slash + 1) : std::string();

   TreeItem* item = nullptr;
   if (!parent)
   {
      // A root item's value is just its head, while child values are the joined path, e.g. parent
      // "base" and head "ui" give "base/ui".
      item = itemById(insertItem(0, head.c_str(), head.c_str(), "", 2, 1));
   }
   else
   {
      const std::string childValue = parent->value + "/" + head;
      // Existing children are matched by value ignoring case, so adding the same path twice reuses
      // its items.
      for (TreeItem* child = parent->firstChild; child; child = child->nextSibling)
         if (dStricmp(child->value.c_str(), childValue.c_str()) == 0)
         {
            item = child;
            break;
         }
      if (!item && !head.empty())
      {
         // Inserting a real child clears the parent's DeferredChildren flag, as
         // onVirtualParentExpand does after reading a folder.
         parent->set(DeferredChildren, false);
         item = itemById(insertItem(parent->id, head.c_str(), childValue.c_str(), "", 2, 1));
      }
   }
   if (!item) return;
   if (rest.empty())
   {
      // The final item is left closed; a non-root item whose folder has subfolders is marked
      // DeferredChildren so its contents are read on first expansion.
      setOpen(item, false);
      if (item->parent && Platform::hasSubDirectory(item->value.c_str())) item->set(DeferredChildren, true);
   }
   recurseInsert(item, rest);
}

bool GuiDirectoryTreeCtrl::onVirtualParentExpand(TreeItem* item)
{
   // A null or closed item needs no reading and counts as handled.
   if (!item || !isOpen(item)) return true;
   if (item->value.empty())
   {
      Con::errorf("GuiDirectoryTreeCtrl::onVirtualParentExpand - Unable to retrieve item value!");
      return false;
   }
   // Item values are folder paths, so each subfolder read there is inserted as a child;
   // recurseInsert reuses any child already present.
   const std::vector<std::string> names = subfolderNames(item->value);
   for (const std::string& name : names)
      recurseInsert(item, name);
   // The item is opened only when something was found, and the deferred flag is cleared either way
   // so the folder is not listed again.
   if (!names.empty()) setOpen(item, true);
   item->set(DeferredChildren, false);
   // Rows are rebuilt so the new children appear.
   rebuildRows();
   return true;
}

void GuiDirectoryTreeCtrl::onItemSelected(TreeItem* item)
{
   // Callers hold the tree; the script may delete it or free the item.
   const S32 id = item->id;
   Con::executef(this, 2, "onSelectPath", item->value.c_str());
   // The item is looked up again by id after the callback; if the control was removed or the id no
   // longer maps to this item, nothing more is touched.
   if (isRemoved() || itemById(id) != item) return;
   mSelectedPath = gStringTable->insert(item->value.c_str(), true);
   // A selected folder that has subfolders is marked deferred again, so opening it rereads its
   // contents.
   if (Platform::hasSubDirectory(item->value.c_str())) item->set(DeferredChildren, true);
}

bool GuiDirectoryTreeCtrl::setSelectedPath(const char* path)
{
   if (!path || !path[0]) return false;
   // A real directory is added to the tree first, creating any missing items on the way.
   if (Platform::isDirectory(path)) addPathToTree(path);
   // Walks a copy of the item table so changes made while items are opened do not disturb the
   // loop, and null slots are skipped. Each match, compared ignoring case, clears the selection
   // before it is selected, so the last match in the table stays selected.
   for (TreeItem* item : std::vector<TreeItem*>(mItemTable))
   {
      if (!item || item->isInspector() || dStricmp(item->value.c_str(), path) != 0) continue;
      setOpen(item, true);
      clearSelection();
      setItemSelected(item->id, true);
      // Every ancestor is expanded so the item's row exists before the tree scrolls to it.
      for (TreeItem* parent = item->parent; parent; parent = parent->parent)
         setItemExpanded(parent->id, true);
      rebuildRows();
      scrollVisible(item);
   }
   return false;
}

ConsoleMethod(GuiDirectoryTreeCtrl, getSelectedPath, const char*, 2, 2,
              "getSelectedPath() - returns the currently selected path in the tree")
{
   return object->getSelectedPath();
}

ConsoleMethod(GuiDirectoryTreeCtrl, setSelectedPath, bool, 3, 3,
              "setSelectedPath(path) - expands the tree to the specified path")
{
   return object->setSelectedPath(argv[2]);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiDirectoryFileListCtrl, onDoubleClick, "%this", "the control",
                   "On the second click of a double click on the list (click count 2, not 3 or more), after "
                   "the click has been handled, whether or not it lands on a file.");
ConsoleCallbackDoc(GuiDirectoryTreeCtrl, onSelectPath, "%this, %path", "the control",
                   "When a folder is selected.");
