#ifndef GAME_WORLD_PHYSICALZONE_H
#define GAME_WORLD_PHYSICALZONE_H

// A convex volume that changes the physics of shapes inside it: it
// multiplies their gravity, pushes them and scales the velocity of players
// moving through it. Scripts switch it on and off; clients receive it to
// predict the same physics.

#include "collision/convex.h"
#include "game/world/trigger.h"
#include "sceneGraph/sceneObject.h"

class PhysicalZone : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum UpdateMasks
   {
      ZoneMask = BIT(0), // transform, scale, volume and factors
      ActiveMask = BIT(1),
   };

   PhysicalZone();
   ~PhysicalZone() override;

   DeclareConsoleClass(PhysicalZone);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void setWorldTransform(const MatrixF& transform) override;
   void buildConvex(const Box3F& box, Convex* convex) override;

   void setPolyhedron(const Polyhedron& poly);
   const Polyhedron& getPolyhedron() const { return mPolyhedron; }

   // True when any of object's polygons over its world box lies inside the
   // volume, whether the zone is active or not.
   bool testObject(SceneObject* object);

   // Server objects only; a client copy follows their updates.
   void activate();
   void deactivate();
   bool isActive() const { return mActive; }

   F32 getVelocityMod() const { return mVelocityMod; }
   F32 getGravityMod() const { return mGravityMod; }
   const Point3F& getForce() const { return mAppliedForce; }

private:
   void updateVolumeTransform();

   F32 mVelocityMod;
   F32 mGravityMod;
   Point3F mAppliedForce;
   Polyhedron mPolyhedron;
   bool mActive;
   TriggerVolume mVolume;
   Convex mConvexList;
};

#endif
