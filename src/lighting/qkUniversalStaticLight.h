#ifndef LIGHTING_QKUNIVERSALSTATICLIGHT_H
#define LIGHTING_QKUNIVERSALSTATICLIGHT_H

// A static light of the lighting pack: a placed light (fxLight) that also
// lights light maps and, when assigned to an object through its
// lightGroupName, that object's drawing. Here what object lighting reads and
// what the placed light and the volume light call; the static light's own
// behaviour comes with the static lights themselves.

#include "game/fx/fxLight.h"

class ParticleEmitterNode;

// Chooses static (light maps) or dynamic, point or spot, the lighting model
// and the light's share of ambient.
class qkUniversalStaticLightData : public fxLightData
{
   typedef fxLightData Parent;

public:
   qkUniversalStaticLightData();

   DeclareConsoleClass(qkUniversalStaticLightData);
   static void initPersistFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   bool mStaticLight;
   bool mSpotLight;
   F32 mSpotAngle; // full cone, degrees
   bool mAdvancedLightingModel;
   bool mEffectsDTSObjects; // a static light also lights shapes
   bool mCastsShadows;
   bool mDiffuseRestrictZone;
   bool mAmbientRestrictZone;
   F32 mLocalAmbientAmount;
   bool mSmoothSpotLight;
   bool mDoubleSidedAmbient;
   InternedString mLightingModelName;
   bool mUseNormals;
   S32 mMountPoint;
   MatrixF mMountOffset;
};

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
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void onDeleteNotify(SimObject* object) override;
   // Light maps get the unanimated light (staticPass); shapes get it when the
   // light is dynamic or a static light set to light them.
   void registerLights(LightManager* manager, bool staticPass) override;
   // The zone is found again at the next registration.
   void setWorldTransform(const MatrixF& transform) override;
   // Server: an attachment made since the last update goes out with the next.
   void processTick(const Move* move) override;
   // The flare or icon; in the mission editor also the marker: a green line
   // along the light's z axis as long as its radius and four yellow lines
   // along the edges of its spot cone.
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   // One slab of a volume light at texture coordinate x (0 to 1 across the
   // slabs), as two quads: foot points at p3 mirrored, on the axis and at
   // p3, tails at p1, over the axis and at p2. Along x the texture runs
   // (x, t), along y (t, x) with the x and y of the points exchanged.
   static void drawSlabStripX(F32 x, const Point3F& p1, const Point3F& p2, const Point3F& p3,
                              const ColorF& foot, const ColorF& tail);
   static void drawSlabStripY(F32 x, const Point3F& p1, const Point3F& p2, const Point3F& p3,
                              const ColorF& foot, const ColorF& tail);

   // Called by the animation step while attached: the light moves with the
   // attached object (a shape's mount node times the data block's offset).
   virtual void followAttachedObject();

   // Its data block has StaticLight and LightOn set and the light is on.
   virtual bool isAssignableStaticLight() const { return false; }
   LightInfo* getLightInfo() { return &mLight; }

protected:
   // The volume light also takes a plain fxLightData.
   virtual bool acceptsPlainLightData() const { return false; }

   qkUniversalStaticLightData* mLightData = nullptr;
   S32 mCachedZone = -1;
   // The attachment's mount node and offset, from the data block.
   S32 mMountPoint = 0;
   MatrixF mMountOffset = MatrixF(true);
   LightInfo mLight; // the static light record
   enum
   {
      GhostIndexBits = 12,
   };
   // Links from the network: an index that names no object of the right
   // class clears the link.
   void setClientAttachment(GameBase* object);
   void setParticleEmitter(ParticleEmitterNode* node, S32 index);

   S32 mParticleEmitterIndex = -1;                  // ghost index, -1: none
   ParticleEmitterNode* mParticleEmitter = nullptr; // client; watched for deletion
   bool mHasParticleEmitter = false;                // server: the named node exists
   F32 mParticleColorAttenuation;
   InternedString mParticleEmitterName;
};

#endif
