/*
 * While this control is awake, every object under the root group, and under each nested group, is
 * told that editing has begun, and gMissionEditing is set; sleeping repeats the walk with
 * onEditorDisable and clears the flag. It also holds ten transforms that the script methods save
 * from, and restore to, the local client's control object.
 */
#include "editors/editManager.h"

#include "console/console.h"
#include "console/simBase.h"
#include "editors/missionEditing.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(EditManager);
ConsoleClassDoc(
    EditManager,
    "An invisible control that puts the world into editing mode while it is awake: every object of the "
    "mission is told that editing began, and again when it ends. It also keeps ten camera bookmarks.");

namespace
{
// Into groups only: members of a plain set belong to a group elsewhere.
void forEachEditable(SimGroup* group, bool enable)
{
   // Each group is notified before its own members, so a group hears of the change ahead of the
   // objects it holds, and both walks visit objects in the same order.
   for (SimObject* object : *group)
   {
      if (enable)
         object->onEditorEnable();
      else
         object->onEditorDisable();
      if (SimGroup* child = dynamic_cast<SimGroup*>(object)) forEachEditable(child, enable);
   }
}

// The server side of the local client's connection holds its control object.
ShapeBase* localControlObject()
{
   GameConnection* connection = dynamic_cast<GameConnection*>(NetConnection::getLocalClientConnection());
   return connection ? connection->getControlObject() : nullptr;
}
} // namespace

EditManager::EditManager()
{
   // Until a slot is set, going to it moves the control object to the world origin with no
   // rotation.
   for (MatrixF& bookmark : mBookmarks)
      bookmark.identity();
}

bool EditManager::onWake()
{
   if (!Parent::onWake()) return false;
   // The flag is raised only after the parent woke and every object has been told.
   if (SimGroup* root = Sim::getRootGroup()) forEachEditable(root, true);
   gMissionEditing = true;
   return true;
}

void EditManager::onSleep()
{
   if (SimGroup* root = Sim::getRootGroup()) forEachEditable(root, false);
   gMissionEditing = false;
   // Objects hear that editing has ended before the parent control goes to sleep.
   Parent::onSleep();
}

void EditManager::setBookmark(S32 slot)
{
   if (slot < 0 || slot >= BookmarkCount) return;
   // Only the transform is kept, and nothing here clears a slot, so bookmarks survive sleeping and
   // waking.
   if (ShapeBase* control = localControlObject()) mBookmarks[slot] = control->getTransform();
}

void EditManager::gotoBookmark(S32 slot)
{
   if (slot < 0 || slot >= BookmarkCount) return;
   if (ShapeBase* control = localControlObject()) control->setWorldTransform(mBookmarks[slot]);
}

ConsoleMethod(EditManager, setBookmark, void, 3, 3, "(int slot)")
{
   object->setBookmark(dAtoi(argv[2]));
}

ConsoleMethod(EditManager, gotoBookmark, void, 3, 3, "(int slot)")
{
   object->gotoBookmark(dAtoi(argv[2]));
}
