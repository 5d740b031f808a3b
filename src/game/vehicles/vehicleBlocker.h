#ifndef GAME_VEHICLES_VEHICLEBLOCKER_H
#define GAME_VEHICLES_VEHICLEBLOCKER_H

// An invisible box that stops vehicles. Only vehicles put its type bit in
// their collision masks, so players and shots pass through it. Every client
// has it, so that vehicle prediction collides with it too.

#include "collision/boxConvex.h"
#include "sceneGraph/sceneObject.h"

class VehicleBlocker : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum
   {
      VehicleBlockerObjectType = 0x20000,
   };

   VehicleBlocker();
   ~VehicleBlocker() override;

   DeclareConsoleClass(VehicleBlocker);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void buildConvex(const Box3F& box, Convex* convex) override;

   // Half extents in x and y, full height in z; the box stands on the origin.
   // Zero (an empty box) until a mission gives it.
   Point3F dimensions;

private:
   void updateObjectBox();

   Convex mConvexList;
};

#endif
