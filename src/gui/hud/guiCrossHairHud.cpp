#include "gui/hud/guiCrossHairHud.h"

#include "console/consoleTypes.h"
#include "platform/platformString.h"
#include "dgl/dgl.h"
#include "math/mathTypes.h"
#include "platform/platformVideo.h"

ImplementConsoleClass(GuiCrossHairHud);

GuiCrossHairHud::GuiCrossHairHud()
    : mDamageFillColor(0, 1, 0, 1), mDamageFrameColor(1, 0.6f, 0, 1), mDamageRect(50, 4),
      mDamageOffset(0, 32), mTurretBitmapName(gStringTable->insert(""))
{
}

GuiCrossHairHud::~GuiCrossHairHud()
{
   mTurretTexture.release();
}

void GuiCrossHairHud::initPersistFields()
{
   addGroup("Damage");
   addField("damageFillColor", TypeColorF, Offset(mDamageFillColor, GuiCrossHairHud));
   addField("damageFrameColor", TypeColorF, Offset(mDamageFrameColor, GuiCrossHairHud));
   addField("damageRect", TypePoint2I, Offset(mDamageRect, GuiCrossHairHud));
   addField("damageOffset", TypePoint2I, Offset(mDamageOffset, GuiCrossHairHud));
   endGroup("Damage");
   addField("bitmapTurret", TypeFilename, Offset(mTurretBitmapName, GuiCrossHairHud));
}

bool GuiCrossHairHud::onWake()
{
   if (!Parent::onWake()) return false;
   mTurretBitmapName = gStringTable->insert(mTurretBitmapName ? mTurretBitmapName : "");
   TextureRef turret;
   if (mTurretBitmapName[0]) turret = TextureRef(mTurretBitmapName, FileTexture, true);
   mTurretTexture = turret;
   requestRedraw();
   return true;
}

void GuiCrossHairHud::onSleep()
{
   // The turret sight stays loaded until the next wake.
   Parent::onSleep();
}

void GuiCrossHairHud::onRender(Point2I, const RectI&)
{
   if (!mTextureHandle || !mTurretTexture) return;
   const Resolution screen = Video::getResolution();
   const S32 w = S32(screen.w);
   const S32 h = S32(screen.h);
   // The sights sit at the screen's centre wherever the control is, so the
   // canvas's clip to the control's rectangle must not cut them.
   const RectI savedClip = dglGetClipRect();
   dglSetClipRect(RectI(0, 0, w, h));
   for (const TextureRef* texture : {&mTurretTexture, &mTextureHandle})
   {
      dglClearBitmapModulation();
      const S32 tw = S32(texture->getWidth());
      const S32 th = S32(texture->getHeight());
      dglDrawBitmap(*texture, Point2I(w / 2 - tw / 2, h / 2 - th / 2));
   }
   dglSetClipRect(savedClip);
}
