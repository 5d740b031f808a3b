#ifndef GUI_HUD_GUICROSSHAIRHUD_H
#define GUI_HUD_GUICROSSHAIRHUD_H

// A crosshair and a turret sight centred on the screen, wherever the control
// sits. Both bitmaps must load for anything to be drawn.

#include "core/color.h"
#include "gui/controls/guiBitmapCtrl.h"

class GuiCrossHairHud : public GuiBitmapCtrl
{
   typedef GuiBitmapCtrl Parent;

public:
   GuiCrossHairHud();
   ~GuiCrossHairHud() override;

   DeclareConsoleClass(GuiCrossHairHud);
   static void initPersistFields();

   bool onWake() override;
   void onSleep() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // Kept for scripts; the drawing does not use them.
   ColorF mDamageFillColor;
   ColorF mDamageFrameColor;
   Point2I mDamageRect;
   Point2I mDamageOffset;

   InternedString mTurretBitmapName;
   TextureRef mTurretTexture;
};

#endif
