#ifndef LIGHTING_QKUNIVERSALSTATICLIGHT_H
#define LIGHTING_QKUNIVERSALSTATICLIGHT_H

// A static light of the lighting pack: a placed light (fxLight) that also
// lights light maps and, when assigned to an object through its
// lightGroupName, that object's drawing. Here what object lighting reads and
// what the placed light and the volume light call; the static light's own
// behaviour comes with the static lights themselves.

#include "game/fx/fxLight.h"

class qkUniversalStaticLight : public fxLight
{
   typedef fxLight Parent;

public:
   qkUniversalStaticLight();

   DeclareConsoleClass(qkUniversalStaticLight);
   // fxLight's fields, then ParticleColorAttenuation and ParticleEmitterName.
   static void initPersistFields();

   bool onAdd() override;
   // fxLight's, then every update mask bit.
   void inspectPostApply() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   // The flare or icon.
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   // Called by the animation step while attached: the light moves with the
   // attached object.
   virtual void followAttachedObject();

   // Its data block has StaticLight and LightOn set and the light is on.
   virtual bool isAssignableStaticLight() const { return false; }
   LightInfo* getLightInfo() { return &mLight; }

protected:
   LightInfo mLight; // the static light record
   F32 mParticleColorAttenuation;
   InternedString mParticleEmitterName;
};

#endif
