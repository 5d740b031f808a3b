#ifndef GUI_HUD_GUIHEALTHBARHUD_H
#define GUI_HUD_GUIHEALTHBARHUD_H

// A bar of the control object's damage, energy or power-up cool-down,
// vertical when the control is not wider than high, pulsing below a
// threshold. Draws nothing without a server connection and control object.

#include "core/color.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"

class ShapeBase;

class GuiHealthBarHud : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiHealthBarHud();
   ~GuiHealthBarHud() override;

   DeclareConsoleClass(GuiHealthBarHud);
   static void initPersistFields();

   bool onWake() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // The value the flags choose: energy over cool-down over damage. The
   // cool-down of an object that is not a player is 0.
   F32 valueOf(ShapeBase* object) const;
   // The part of r the value fills; not clamped, so v > 1 overfills.
   static RectI barRect(const RectI& r, F32 v, bool flipped);
   // Triangle wave 0 -> 1 -> 0 over rate ms.
   static F32 pulseAlpha(U32 nowMs, S32 rate);

   ColorF mFillColor;
   ColorF mFrameColor;
   ColorF mDamageFillColor;
   S32 mPulseRate; // ms; 0 no pulse
   F32 mPulseThreshold;
   bool mFlipped;
   bool mShowFill;
   bool mShowFrame;
   bool mDisplayEnergy;
   bool mDisplayCooldown;
   InternedString mBackgroundName;
   InternedString mBarName;

   F32 mValue; // last shown
   TextureRef mBackground;
   TextureRef mBar;
};

#endif
