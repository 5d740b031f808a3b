#ifndef TERRAIN_SUN_H
#define TERRAIN_SUN_H

// The mission's directional light. The server object turns azimuth and
// elevation into a light direction and sends it with the colours; the ghost
// joins "LightSet" and hands a filtered copy of its light to the light
// manager each frame, where it becomes the sun.

#include "lighting/lightManager.h"
#include "sim/netObject.h"

class Sun : public NetObject
{
   typedef NetObject Parent;

public:
   enum
   {
      UpdateMask = BIT(0),
   };

   Sun();

   DeclareConsoleClass(Sun);
   static void initPersistFields();

   bool onAdd() override;
   // A ghost takes its light out of the client's light manager.
   void onRemove() override;
   void inspectPostApply() override;
   void registerLights(LightManager* manager, bool lightingScene) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;

   // Direction normalised (zero gives (0, 0, 1)), colours clamped to 0..1.
   void conformLight();
   // $WorldThemeSunColor and $WorldThemeSunAmbientColor ("r g b [a]" over
   // 255) over the received colours.
   void applyThemeColors();

   const LightInfo& getLight() const { return mLight; }
   LightInfo& getLight() { return mLight; }
   const LightInfo& getRegisteredLight() const { return mRegisteredLight; }

private:
   LightInfo mLight;
   LightInfo mRegisteredLight;
   F32 mAzimuth;   // degrees; the compass direction the light comes from
   F32 mElevation; // degrees above the horizon
};

#endif
