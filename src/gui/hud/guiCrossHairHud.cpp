/*
 * GuiCrossHairHud adds a second texture to its bitmap parent, whose texture is the crosshair.
 * onWake loads the turret sight from bitmapTurret, and onRender draws the sight and then the
 * crosshair, both centred on the full screen resolution rather than on the control. The clip
 * rectangle is widened only for the drawing. The sight survives sleep and is released in the
 * destructor.
 */
#include "gui/hud/guiCrossHairHud.h"

#include "console/consoleTypes.h"
#include "platform/platformString.h"
#include "dgl/dgl.h"
#include "math/mathTypes.h"
#include "platform/platformVideo.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiCrossHairHud);
ConsoleClassDoc(GuiCrossHairHud,
                "A crosshair and a turret sight drawn at the centre of the screen, wherever the control "
                "itself sits; bitmap is the crosshair. Nothing is drawn unless both pictures load.");

GuiCrossHairHud::GuiCrossHairHud()
    : mDamageFillColor(0, 1, 0, 1), mDamageFrameColor(1, 0.6f, 0, 1), mDamageRect(50, 4),
      mDamageOffset(0, 32), mTurretBitmapName(gStringTable->insert(""))
{
}

GuiCrossHairHud::~GuiCrossHairHud()
{
   // Only the turret reference is released here; the crosshair texture is the parent's member.
   mTurretTexture.release();
}

void GuiCrossHairHud::initPersistFields()
{
   addGroup("Damage", "A target damage bar, not drawn by this control.");
   addField("damageFillColor", TypeColorF, Offset(mDamageFillColor, GuiCrossHairHud), 1, nullptr,
            "Not used; kept so that older layouts load.");
   addField("damageFrameColor", TypeColorF, Offset(mDamageFrameColor, GuiCrossHairHud), 1, nullptr,
            "Not used; kept so that older layouts load.");
   addField("damageRect", TypePoint2I, Offset(mDamageRect, GuiCrossHairHud), 1, nullptr,
            "Not used; kept so that older layouts load.");
   addField("damageOffset", TypePoint2I, Offset(mDamageOffset, GuiCrossHairHud), 1, nullptr,
            "Not used; kept so that older layouts load.");
   endGroup("Damage");
   addField("bitmapTurret", TypeFilename, Offset(mTurretBitmapName, GuiCrossHairHud), 1, nullptr,
            "Image file of the turret sight, drawn at the screen's centre under the crosshair; needed for "
            "anything to show.");
}

bool GuiCrossHairHud::onWake()
{
   if (!Parent::onWake()) return false;
   // Re-interning turns a null field into an empty string, so indexing the first character below
   // is well defined.
   mTurretBitmapName = gStringTable->insert(mTurretBitmapName ? mTurretBitmapName : "");
   TextureRef turret;
   // An empty name leaves the reference null, and onRender then draws nothing at all.
   if (mTurretBitmapName[0]) turret = TextureRef(mTurretBitmapName, FileTexture, true);
   // Assigning replaces any earlier sight, so a changed bitmapTurret takes effect on the next
   // wake.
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
   // The sight is drawn first and the crosshair second, so the crosshair lies on top.
   for (const TextureRef* texture : {&mTurretTexture, &mTextureHandle})
   {
      dglClearBitmapModulation();
      const S32 tw = S32(texture->getWidth());
      const S32 th = S32(texture->getHeight());
      // Example: on an 800x600 screen a 32x32 picture goes to (384, 284); integer division moves
      // odd sizes half a pixel up and left.
      dglDrawBitmap(*texture, Point2I(w / 2 - tw / 2, h / 2 - th / 2));
   }
   // The saved clip is restored so that later controls are clipped as the canvas set them.
   dglSetClipRect(savedClip);
}
