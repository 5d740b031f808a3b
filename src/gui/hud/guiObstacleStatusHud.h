#ifndef GUI_HUD_GUIOBSTACLESTATUSHUD_H
#define GUI_HUD_GUIOBSTACLESTATUSHUD_H

// A race bar: every player stands on a horizontal track at the place his
// art status (0..1) gives, the local player drawn last in his own marker.

#include "core/color.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"

class GuiObstacleStatusHud : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiObstacleStatusHud();
   ~GuiObstacleStatusHud() override;

   DeclareConsoleClass(GuiObstacleStatusHud);
   static void initPersistFields();

   bool onWake() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // Screen x of a marker's centre on a control at offsetX of width width.
   S32 markerX(S32 offsetX, S32 width, F32 artStatus) const;
   // Marker colours of a team: half transparent for the others, opaque for
   // the local player; teams outside 1..4 take (1, 1, 1, 0.5).
   static ColorF otherColor(S32 team);
   static ColorF localColor(S32 team);

   void setBackground(const char* name);

   S32 mLeft;
   S32 mRight;
   S32 mHeight;
   InternedString mTeamsName;
   InternedString mPlayerName;
   InternedString mBackgroundName;
   bool mShowTeams;

   TextureRef mTeamsTexture;
   TextureRef mPlayerTexture;
   TextureRef mBackgroundTexture;
};

#endif
