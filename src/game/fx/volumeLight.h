#ifndef GAME_FX_VOLUMELIGHT_H
#define GAME_FX_VOLUMELIGHT_H

// A shaft of light through an opening: a bright foot rectangle in the
// object's z = 0 plane and translucent textured slices running from it away
// from a light point lpDistance behind the foot, fading from the foot colour
// to the tail colour. Built in object space each frame.

#include "lighting/qkUniversalStaticLight.h"

class volumeLight : public qkUniversalStaticLight
{
   typedef qkUniversalStaticLight Parent;

public:
   volumeLight();
   ~volumeLight() override;

   DeclareConsoleClass(volumeLight);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   void onStaticModified(const char* slotName) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   // ±Xextent, ±Yextent, ±ShootDistance.
   void updateObjectBox() override;

   void setVolumeTexture(const char* name);
   // updateObjectBox, the render transform, and mask bit 0 on the server.
   void updateBox();
   // The foot and the slices in object space (no state set up).
   void renderVolume();

   InternedString mTexture;
   // The last Texture sent to clients; an unsafe one is put back to it.
   InternedString mGoodTexture = nullptr;
   F32 mLPDistance;
   F32 mShootDistance;
   F32 mXExtent;
   F32 mYExtent;
   S32 mSubdivideU;
   S32 mSubdivideV;
   ColorF mFootColour;
   ColorF mTailColour;

   const TextureRef& getVolumeTexture() const { return mVolumeTexture; }

private:
   // Slices across x (acrossX) or across y: two quads per slice.
   void drawSlabs(bool acrossX);

   TextureRef mVolumeTexture;
   bool mVolumeAdded;

protected:
   bool acceptsPlainLightData() const override { return true; }
};

#endif
