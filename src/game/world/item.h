#ifndef GAME_WORLD_ITEM_H
#define GAME_WORLD_ITEM_H

// The pick-up object: a shape that stands still, spins in place, or falls,
// bounces and slides under its own simple physics, sticks to terrain and
// interiors when its block says so, and may carry a point light. The server
// runs the physics; clients run it too between updates or glide to a
// corrected position over a few ticks.

#include "collision/boxConvex.h"
#include "game/shapeBase/shapeBase.h"

class ItemData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   enum LightType
   {
      NoLight,
      ConstantLight,
      PulsingLight,
   };

   ItemData();

   DeclareConsoleClass(ItemData);
   static void initPersistFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   InternedString pickUpName;
   F32 friction;   // share of the impact speed taken from the tangential speed
   F32 elasticity; // the normal speed is reflected with 1 + elasticity
   bool sticky;    // stops where it hits terrain or an interior
   F32 gravityMod;
   F32 maxVelocity; // no limit unless > 0
   S32 dynamicType; // only DamagableItemObjectType is taken
   S32 lightType;
   ColorF lightColor;
   S32 lightTime; // ms, pulse period
   F32 lightRadius;
   bool lightOnlyStatic;
};

class Item : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum MaskBits
   {
      SnapMask = NoWarpMask, // the position change is applied at once
      CollisionTimeoutMask = BIT(26),
      PositionMask = BIT(27),
      RotationMask = BIT(28),
   };

   enum
   {
      ItemObjectType = 0x8000,
      DamagableItemObjectType = 0x8000000,
      // Terrain, interiors, static shapes, players, vehicles, static TS
      // shapes and objectives; the server adds triggers.
      CollisionMask = 0x1101600C,
      ServerCollisionMask = CollisionMask | 0x20,
      TimeoutTicks = 15,
   };

   Item();
   ~Item() override;

   DeclareConsoleClass(Item);
   static void initPersistFields();
   static void consoleInit();

   bool onAdd() override;
   void onRemove() override;
   void onDeleteNotify(SimObject* object) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 delta) override;
   void setWorldTransform(const MatrixF& mat) override;
   void buildConvex(const Box3F& box, Convex* convex) override;
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere) override;
   Point3F getVelocity() const override { return mVelocity; }
   void setVelocity(const Point3F& velocity) override;
   void applyImpulse(const Point3F& point, const Point3F& impulse) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderImage(SceneState* state, SceneRenderImage* image) override;
   void registerLights(LightManager* manager, bool lightingScene) override;

   // False for null; true after the object's collisions are ignored for 15 ticks.
   bool setCollisionTimeout(ShapeBase* object);
   ShapeBase* getCollisionTimeoutObject() const { return mCollisionObject; }
   S32 getCollisionTimeoutTicks() const { return mCollisionTimeout; }

   ItemData* getItemData() const { return mDataBlock; }
   bool isStatic() const { return mStatic; }
   bool isRotating() const { return mRotate; }
   bool isAtRest() const { return mAtRest; }
   bool isInLiquid() const { return mInLiquid; }
   S32 getAtRestCounter() const { return mAtRestCounter; }
   const Point3F& getLastStickyPos() const { return mStickyCollisionPos; }
   const Point3F& getLastStickyNormal() const { return mStickyCollisionNormal; }
   S32 getWarpTicks() const { return mWarpTicks; }
   const Point3F& getWarpOffset() const { return mWarpOffset; }
   const Point3F& getDeltaPos() const { return mDeltaPos; }
   // The rotation of a rotating item at sim time ms: one turn in 3 s.
   static MatrixF spinRotation(U32 ms);

   static F32 sMinWarpTicks;
   static S32 sMaxWarpTicks;

protected:
   void updateVelocity(F32 dt);
   void updateWorkingCollisionSet(U32 mask, F32 dt);
   void updatePos(U32 mask, F32 dt);
   // Bounces the velocity off n with penetration speed bd (> 0).
   void bounce(const Point3F& n, F32 bd);
   // True when the contact holds a sticky item.
   bool stick(SceneObject* object, const Point3F& point, const Point3F& normal);
   // Trigger entry and collision queueing for one contact (server side).
   // False when a trigger's script deleted this item (its tick holds it).
   bool touch(SceneObject* object);
   void resetWorkingBox();

   ItemData* mDataBlock;
   bool mCollideable;
   bool mStatic;
   bool mRotate;
   Point3F mVelocity;
   bool mAtRest;
   S32 mAtRestCounter;
   ShapeBase* mCollisionObject;
   S32 mCollisionTimeout;
   Point3F mStickyCollisionPos;
   Point3F mStickyCollisionNormal;
   bool mInLiquid;

   Point3F mLastPos;
   Point3F mDeltaPos;
   F32 mDeltaDt;
   S32 mWarpTicks;
   Point3F mWarpOffset;

   U32 mPulseStartTime;
   LightInfo mLight;
   OrthoBoxConvex mConvex;
   Box3F mWorkingBox;
   bool mStuck = false;
};

#endif
