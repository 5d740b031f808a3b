#ifndef GAME_WORLD_MISSIONAREA_H
#define GAME_WORLD_MISSIONAREA_H

// The playable rectangle of a mission and its flight ceiling. One per
// mission, ghosted to every client; the area it was added with (and every
// server-side change) is published as the program's current mission area.

#include "math/mRect.h"
#include "sim/netObject.h"

class MissionArea : public NetObject
{
   typedef NetObject Parent;

public:
   enum UpdateMasks
   {
      AreaMask = BIT(0),
   };

   MissionArea();

   DeclareConsoleClass(MissionArea);
   static void initPersistFields();

   bool onAdd() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;

   const RectI& getArea() const { return mArea; }
   // Sets the area and the current mission area; a server object sends it on.
   void setArea(const RectI& area);
   F32 getFlightCeiling() const { return mFlightCeiling; }
   F32 getFlightCeilingRange() const { return mFlightCeilingRange; }

   // The first MissionArea of the ghost-always set, or null.
   static MissionArea* findInGhostAlwaysSet();
   // Kept after the object that published it is gone; empty at start.
   static const RectI& currentMissionArea();

private:
   RectI mArea;
   F32 mFlightCeiling;
   F32 mFlightCeilingRange;
};

#endif
