/*
 * Sun is a networked directional light. The server object clamps its colours, then in packUpdate
 * turns azimuth and elevation into a light direction and sends it with both colours. The client
 * ghost reads these in unpackUpdate, lays the theme colours over them when it is added, and joins
 * the light set. Each frame registerLights filters a copy of the light and registers that copy,
 * which onRemove takes back out of the client's light manager.
 */
#include "terrain/sun.h"

#include <cmath>
#include <cstdio>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "lighting/lightingFilter.h"
#include "math/mMath.h"
#include "math/mathUtils.h"
#include "sceneGraph/sceneGraph.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(Sun, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(
    Sun, "The mission's sun: a directional light from a compass direction and height, with a colour and an "
         "ambient colour. It lights shapes and the terrain, and the light maps when the scene is relit.");

namespace
{
// $TypeMasks::EnvironmentObjectType.
const U32 EnvironmentTypeMask = 2;

F32 clampUnit(F32 value)
{
   return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

void clampColor(ColorF& c)
{
   c.set(clampUnit(c.red), clampUnit(c.green), clampUnit(c.blue), clampUnit(c.alpha));
}

// "r g b [a]" integers over 255, unchecked above 255; fewer than three
// integers leave the colour as it is.
void scanThemeColor(const char* text, ColorF& color)
{
   if (!text || !text[0]) return;
   S32 r = 0, g = 0, b = 0, a = 0;
   // sscanf returns how many integers it read. For example, "255 128 0" reads three and gives (1,
   // about 0.502, 0) with alpha unchanged, while "255 128" reads two and changes nothing.
   const S32 read = std::sscanf(text, "%d %d %d %d", &r, &g, &b, &a);
   if (read < 3) return;
   const F32 scale = 1.0f / 255.0f;
   color.red = F32(r) * scale;
   color.green = F32(g) * scale;
   color.blue = F32(b) * scale;
   if (read == 4) color.alpha = F32(a) * scale;
}
} // namespace

// The direction and colours set here are only defaults: packUpdate recomputes the direction from
// the two angles before each send.
Sun::Sun() : mAzimuth(0.0f), mElevation(35.0f)
{
   mTypeMask = EnvironmentTypeMask;
   // ScopeAlways sends the sun to every client whatever it can see, since it lights the whole
   // scene.
   mNetFlags |= ScopeAlways | Ghostable;
   mLight.mType = LightInfo::Vector;
   mLight.mDirection.set(0.0f, 0.707f, -0.707f);
   mLight.mColour.set(0.7f, 0.7f, 0.7f, 1.0f);
   mLight.mAmbient.set(0.3f, 0.3f, 0.3f, 1.0f);
}

void Sun::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Misc");
   addField("azimuth", TypeF32, Offset(mAzimuth, Sun), 1, nullptr,
            "Compass direction the sunlight comes from, in degrees 0 to 359 (0 along the +y axis); values "
            "outside are clamped, not wrapped, so -90 acts as 0.");
   addField("elevation", TypeF32, Offset(mElevation, Sun), 1, nullptr,
            "Height of the sun above the horizon in degrees (90 straight overhead), clamped to -360 to 360.");
   addField("color", TypeColorF, Offset(mLight.mColour, Sun), 1, nullptr,
            "Colour of the direct sunlight, each channel 0 to 1. On each client $WorldThemeSunColor (\"r g b "
            "[a]\", 0 to 255), when set, replaces it.");
   addField("ambient", TypeColorF, Offset(mLight.mAmbient, Sun), 1, nullptr,
            "Colour of the ambient light that reaches every surface, sunlit or not, each channel 0 to 1. On "
            "each client $WorldThemeSunAmbientColor (\"r g b [a]\", 0 to 255), when set, replaces it.");
   endGroup("Misc");
}

void Sun::conformLight()
{
   const F32 length = mLight.mDirection.len();
   if (length == 0.0f)
      mLight.mDirection.set(0.0f, 0.0f, 1.0f);
   else
      mLight.mDirection *= 1.0f / length;
   clampColor(mLight.mColour);
   clampColor(mLight.mAmbient);
}

void Sun::applyThemeColors()
{
   scanThemeColor(Con::getVariable("$WorldThemeSunColor"), mLight.mColour);
   scanThemeColor(Con::getVariable("$WorldThemeSunAmbientColor"), mLight.mAmbient);
}

bool Sun::onAdd()
{
   if (!Parent::onAdd()) return false;
   if (isGhost())
   {
      // Theme colours are laid over the colours the ghost already holds; a later unpackUpdate
      // replaces them with the server's colours.
      applyThemeColors();
      if (SimSet* lights = Sim::getLightSet()) lights->addObject(this);
   }
   else
      conformLight();
   return true;
}

void Sun::onRemove()
{
   // The manager would otherwise keep a pointer to this light as its sun.
   if (isGhost() && gClientSceneGraph) gClientSceneGraph->getLightManager()->removeLight(&mRegisteredLight);
   Parent::onRemove();
}

void Sun::inspectPostApply()
{
   conformLight();
   // Flags the object so the next packUpdate sends the new angles and colours to every ghost.
   setMaskBits(UpdateMask);
}

void Sun::registerLights(LightManager* manager, bool)
{
   // The filter works on a copy so it applies afresh every frame.
   mRegisteredLight = mLight;
   qkMissionLightingFilter::applyFilter(mRegisteredLight.mColour, mRegisteredLight.mAmbient, 0);
   manager->addLight(&mRegisteredLight);
}

U32 Sun::packUpdate(NetConnection*, U32 mask, BitStream* stream)
{
   // When UpdateMask is clear only this one flag bit is written, and unpackUpdate's readFlag then
   // skips the rest. Returning 0 leaves no mask bits pending.
   if (!stream->writeFlag(mask & UpdateMask)) return 0;
   // Not greater than 0 also catches a NaN.
   F32 azimuth = mAzimuth > 0.0f ? mAzimuth : 0.0f;
   if (azimuth > 359.0f) azimuth = 359.0f;
   F32 elevation = mElevation < -360.0f ? -360.0f : (mElevation > 360.0f ? 360.0f : mElevation);
   // Degrees to radians, e.g. 90 becomes about 1.5708.
   azimuth = azimuth * M_PI_F * (1.0f / 180.0f);
   elevation = elevation * M_PI_F * (1.0f / 180.0f);
   // The light travels away from where it comes from.
   mLight.mDirection = -yawPitchToVector(azimuth, elevation);
   // The write order here (direction, then colour RGBA, then ambient RGBA) must match
   // unpackUpdate's reads exactly, or every later field is misread.
   stream->writePoint3F(mLight.mDirection);
   stream->write(mLight.mColour.red);
   stream->write(mLight.mColour.green);
   stream->write(mLight.mColour.blue);
   stream->write(mLight.mColour.alpha);
   stream->write(mLight.mAmbient.red);
   stream->write(mLight.mAmbient.green);
   stream->write(mLight.mAmbient.blue);
   stream->write(mLight.mAmbient.alpha);
   return 0;
}

void Sun::unpackUpdate(NetConnection*, BitStream* stream)
{
   if (!stream->readFlag()) return;
   // Fields are read in packUpdate's write order; colours are taken as sent, without clamping or
   // theme colours.
   stream->readPoint3F(&mLight.mDirection);
   stream->read(&mLight.mColour.red);
   stream->read(&mLight.mColour.green);
   stream->read(&mLight.mColour.blue);
   stream->read(&mLight.mColour.alpha);
   stream->read(&mLight.mAmbient.red);
   stream->read(&mLight.mAmbient.green);
   stream->read(&mLight.mAmbient.blue);
   stream->read(&mLight.mAmbient.alpha);
}
