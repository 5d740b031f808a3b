#ifndef EDITORS_EDITMANAGER_H
#define EDITORS_EDITMANAGER_H

// An invisible control that puts the world into editing mode while it is
// awake: waking tells every object under the root group (through nested
// groups, not plain sets) that editing began and sets gMissionEditing;
// sleeping undoes both. It also keeps ten camera bookmarks of the local
// control object.

#include "gui/core/guiControl.h"
#include "math/mMatrix.h"

class EditManager : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum
   {
      BookmarkCount = 10
   };

   EditManager();
   DeclareConsoleClass(EditManager);

   // A named manager takes script methods declared on its name: GuiControl's
   // onAdd links that namespace already.
   bool onWake() override;
   void onSleep() override;

   // Slots outside 0..9 and a missing control object do nothing.
   void setBookmark(S32 slot);
   void gotoBookmark(S32 slot);

private:
   MatrixF mBookmarks[BookmarkCount];
};

#endif
