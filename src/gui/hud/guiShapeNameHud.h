#ifndef GUI_HUD_GUISHAPENAMEHUD_H
#define GUI_HUD_GUISHAPENAMEHUD_H

// Names of the other players over their heads in the parent 3D view, fading
// with distance, hidden behind terrain, interiors and shapes, optionally in
// team colours and over a damage bar.

#include "core/color.h"
#include "gui/core/guiControl.h"

class GuiShapeNameHud : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiShapeNameHud();
   ~GuiShapeNameHud() override;

   DeclareConsoleClass(GuiShapeNameHud);
   static void initPersistFields();

   bool onAdd() override;
   bool onWake() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onStaticModified(const char* slotName) override;
   void onDeleteNotify(SimObject* object) override;

   // Label opacity at distance d with visible distance v and fade distance
   // f; a label exactly where a zero-width fade begins is transparent.
   static F32 labelAlpha(F32 d, F32 v, F32 f, F32 cloak);
   // The view test compares the dot product with the half angle in
   // radians, not with its cosine.
   static bool inView(F32 dot, F32 fovDegrees);
   // Label colour: the font colour, or the team's colour with show-teams.
   ColorF labelColor(S32 team, F32 alpha) const;

   ColorF mFillColor;
   ColorF mFrameColor;
   ColorF mTextColor;
   bool mShowFill;
   bool mShowFrame;
   F32 mVerticalOffset;
   F32 mDistanceFade;
   bool mAssaultGame;
   GuiControlProfile* mBackupProfile;
   bool mShowTeams;
   bool mShowHealth;

private:
   void drawLabel(const char* name, F32 damage, S32 px, S32 py, const ColorF& color);
   // The backup profile is a field a script may point anywhere and a profile
   // a script may delete: the control watches the one the field holds.
   void watchBackupProfile();

   GuiControlProfile* mWatchedProfile;
};

#endif
