#ifndef GUI_HUD_GUIPLAYERSTATUSHUD_H
#define GUI_HUD_GUIPLAYERSTATUSHUD_H

// A scoreboard of up to four teams: per team a header, a cell for each of
// its generators and each of its players (status word, name, health bar).
// A click on a cell selects that object's ghost index for scripts.

#include "core/color.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"

class GameConnection;
class ShapeBase;

class GuiPlayerStatusHud : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum
   {
      TeamCount = 4,
      PlayersPerTeam = 4,
      GeneratorsPerTeam = 2,
      // One fewer than the player slots: the sixteenth player is left out.
      MaxPlayers = 15
   };

   struct Slot
   {
      RectI rect;        // screen, as last drawn
      S32 id;            // ghost index; -1 empty
      SimObjectPtr<ShapeBase> object; // null once the object goes; clicks come between frames
   };

   GuiPlayerStatusHud();
   ~GuiPlayerStatusHud() override;

   DeclareConsoleClass(GuiPlayerStatusHud);
   static void initPersistFields();

   bool onWake() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;

   // Empties the slots and files the connection's players and generators
   // (static shapes) by team. Objects past a team's slots, of a team
   // outside 1..4 or whose class cannot hold the data are dropped.
   void collect(GameConnection* connection);
   // Selects the slot under the screen point; true (and onSelect) on a hit.
   bool select(const Point2I& point);

   // The word the integer part of an art status stands for.
   static const char* statusWord(F32 artStatus);
   // Width of the health part of a bar.
   static S32 healthWidth(S32 barWidth, F32 damage);

   const Slot& playerSlot(S32 index) const { return mPlayers[index]; }
   const Slot& generatorSlot(S32 index) const { return mGenerators[index]; }
   S32 getSelectedId() const { return mSelectedId; }

   ColorF mFillColor;
   ColorF mFrameColor;
   Point2I mCellPadding;
   S32 mCellSpacing;
   bool mShowFill;
   bool mShowFrame;
   F32 mVerticalOffset; // stored only
   F32 mDistanceFade;   // stored only
   // Team headers and cell backgrounds in team order (blue, red, yellow,
   // green), then the health bar's background and fill.
   InternedString mBitmapNames[10];

private:
   void drawCell(const Slot& slot, S32 team, bool player, S32 fontHeight);

   TextureRef mTextures[10];
   S32 mReferenceWidth;
   S32 mSelectedId;
   Slot mPlayers[TeamCount * PlayersPerTeam];
   Slot mGenerators[TeamCount * GeneratorsPerTeam];
};

#endif
