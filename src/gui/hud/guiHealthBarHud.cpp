/*
 * GuiHealthBarHud reads one value from the control object on every frame. valueOf chooses the
 * value, barRect turns it into the filled part of the update rectangle, and pulseAlpha turns
 * virtual time into a blink alpha while the value is below the threshold. The drawing order is
 * background, bar, then frame, and the bar is either a bitmap revealed by clipping or a solid
 * rectangle. onWake loads both optional bitmaps through loadTexture, and mValue keeps the last
 * value read.
 */
#include "gui/hud/guiHealthBarHud.h"

#include <cmath>

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "game/player/player.h"
#include "gui/hud/hudCommon.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiHealthBarHud);
ConsoleClassDoc(GuiHealthBarHud, "A bar showing the damage, energy or power-up cool-down of the object the "
                                 "player controls, vertical unless wider than high, that can pulse when low. "
                                 "Damage is shown as damage over maxDamage: the bar is empty while the object "
                                 "is unhurt and fills as it is hurt. "
                                 "Shows nothing without a connection to a server and a control object.");

GuiHealthBarHud::GuiHealthBarHud()
    : mFillColor(0, 0, 0, 0.5f), mFrameColor(0, 1, 0, 1), mDamageFillColor(0, 1, 0, 1), mPulseRate(0),
      mPulseThreshold(0.3f), mFlipped(false), mShowFill(true), mShowFrame(true), mDisplayEnergy(false),
      mDisplayCooldown(false), mBackgroundName(gStringTable->insert("")), mBarName(gStringTable->insert("")),
      mValue(0)
{
}

GuiHealthBarHud::~GuiHealthBarHud()
{
   // Both texture references are dropped explicitly when the control is destroyed.
   mBackground.release();
   mBar.release();
}

void GuiHealthBarHud::initPersistFields()
{
   addGroup("Colors", "Colours of the bar when no bitmaps are given.");
   addField("fillColor", TypeColorF, Offset(mFillColor, GuiHealthBarHud), 1, nullptr,
            "Background colour (red green blue alpha, 0 to 1), used when there is no background bitmap.");
   addField("frameColor", TypeColorF, Offset(mFrameColor, GuiHealthBarHud), 1, nullptr,
            "Frame colour (red green blue alpha, 0 to 1).");
   addField("damageFillColor", TypeColorF, Offset(mDamageFillColor, GuiHealthBarHud), 1, nullptr,
            "Colour of the bar itself, used when there is no bar bitmap.");
   endGroup("Colors");
   addGroup("Pulse", "Blinking of the bar when the value is low.");
   addField("pulseRate", TypeS32, Offset(mPulseRate, GuiHealthBarHud), 1, nullptr,
            "Period in milliseconds of the bar bitmap's pulsing while the value is below pulseThreshold; 0 "
            "for none.");
   addField("pulseThreshold", TypeF32, Offset(mPulseThreshold, GuiHealthBarHud), 1, nullptr,
            "Value, 0 to 1, below which the bar pulses; with damage shown, that is while the object is "
            "barely hurt.");
   endGroup("Pulse");
   addGroup("Misc", "What the bar shows and how.");
   addField("flipped", TypeBool, Offset(mFlipped, GuiHealthBarHud), 1, nullptr,
            "Grow the bar from the top instead of the bottom (from the right instead of the left when "
            "horizontal).");
   addField("showFill", TypeBool, Offset(mShowFill, GuiHealthBarHud), 1, nullptr,
            "Draw the background (bitmap or fillColor).");
   addField("showFrame", TypeBool, Offset(mShowFrame, GuiHealthBarHud), 1, nullptr,
            "Draw a frame in frameColor round the bar.");
   addField("displayEnergy", TypeBool, Offset(mDisplayEnergy, GuiHealthBarHud), 1, nullptr,
            "Show the control object's energy instead of its damage.");
   addField("displayCooldown", TypeBool, Offset(mDisplayCooldown, GuiHealthBarHud), 1, nullptr,
            "Show the player's power-up cool-down instead of the damage.");
   endGroup("Misc");
   addGroup("Bitmaps", "Pictures of the bar; empty draws it with colours.");
   addField("background", TypeFilename, Offset(mBackgroundName, GuiHealthBarHud), 1, nullptr,
            "Image file stretched over the control behind the bar; empty uses fillColor.");
   addField("bar", TypeFilename, Offset(mBarName, GuiHealthBarHud), 1, nullptr,
            "Image file of the full bar, uncovered up to the value; empty uses damageFillColor.");
   endGroup("Bitmaps");
}

namespace
{
void loadTexture(InternedString& name, TextureRef& texture)
{
   // Interning turns a null name into an empty string, and an empty name yields a null texture,
   // which makes the drawing fall back to colours.
   name = gStringTable->insert(name ? name : "");
   TextureRef loaded;
   if (name[0]) loaded = TextureRef(name, FileTexture, true);
   texture = loaded;
}
} // namespace

bool GuiHealthBarHud::onWake()
{
   if (!Parent::onWake()) return false;
   // Both pictures are reloaded on each wake, so changed file fields take effect the next time the
   // control wakes.
   loadTexture(mBackgroundName, mBackground);
   loadTexture(mBarName, mBar);
   requestRedraw();
   return true;
}

F32 GuiHealthBarHud::valueOf(ShapeBase* object) const
{
   // The flags are checked in order, so with both set, energy wins over cool-down.
   if (mDisplayEnergy) return object->getEnergyValue();
   if (mDisplayCooldown)
   {
      Player* player = dynamic_cast<Player*>(object);
      // A control object that is not a Player reports a cool-down of 0.
      return player ? player->getPowerupCooldown() : 0.0f;
   }
   return object->getDamageValue();
}

RectI GuiHealthBarHud::barRect(const RectI& r, F32 v, bool flipped)
{
   RectI bar = r;
   // A square control counts as vertical, because the test is width <= height.
   if (r.extent.x <= r.extent.y)
   {
      // Example: r at (10,20), 20x100, with v = 0.25 gives height 25; unflipped, y = 20 + 100 - 25
      // = 95, so the bar grows up from the bottom.
      bar.extent.y = Hud::toS32(F64(r.extent.y) * F64(v));
      if (!flipped) bar.point.y = r.point.y + r.extent.y - bar.extent.y;
   }
   else
   {
      bar.extent.x = Hud::toS32(F64(r.extent.x) * F64(v));
      // A horizontal bar grows from the left unless flipped, in which case it is pushed against
      // the right edge.
      if (flipped) bar.point.x = r.point.x + r.extent.x - bar.extent.x;
   }
   return bar;
}

F32 GuiHealthBarHud::pulseAlpha(U32 nowMs, S32 rate)
{
   // Example: with rate 1000, at 1250 ms the value is 250 / 500 = 0.5, rising; at 1750 ms it is
   // 750 / 500 = 1.5, folded to 0.5, falling.
   F32 p = F32(std::fmod(F32(nowMs), F32(rate)) / (F32(rate) * 0.5f));
   if (p > 1.0f) p = 2.0f - p;
   return p;
}

void GuiHealthBarHud::onRender(Point2I, const RectI& updateRect)
{
   // With no control object nothing is drawn, and mValue keeps the value from the last frame that
   // had one.
   ShapeBase* object = Hud::getControlObject();
   if (!object) return;
   mValue = valueOf(object);
   // All geometry comes from updateRect, not from the control's bounds.
   const RectI& r = updateRect;

   if (mShowFill)
   {
      if (mBackground)
      {
         dglClearBitmapModulation();
         dglDrawBitmapStretch(mBackground, r);
      }
      else
         dglDrawRectFill(r, mFillColor.toColorI());
   }

   // A rate of 0 skips the pulse entirely, which also keeps the division by the rate in pulseAlpha
   // out of reach.
   if (mPulseRate != 0)
   {
      if (mPulseThreshold > mValue)
         dglSetBitmapModulation(ColorF(1, 1, 1, pulseAlpha(Platform::getVirtualTimeMs(), mPulseRate)));
      else
         dglClearBitmapModulation();
   }

   // The bar uses the fresh value, so a value outside 0..1 over- or underfills as barRect allows.
   const RectI bar = barRect(r, mValue, mFlipped);
   if (mBar)
   {
      // The bitmap is revealed by the clip, not squeezed into the bar.
      RectI clip = bar;
      // When the bar and r share no area, for example at value 0, the bitmap is not drawn at all.
      if (clip.intersect(r))
      {
         dglSetClipRect(clip);
         dglDrawBitmapStretch(mBar, r);
         // The clip is reset to the whole update rectangle so that the frame drawn below is not
         // cut to the bar.
         dglSetClipRect(r);
      }
      // This clears the pulse modulation, so it does not tint drawing after the bar.
      dglClearBitmapModulation();
   }
   else
      dglDrawRectFill(bar, mDamageFillColor.toColorI());

   // The frame is drawn last, so it lies over both the background and the bar.
   if (mShowFrame) dglDrawRect(r, mFrameColor.toColorI());
}
