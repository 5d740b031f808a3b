#ifndef GAME_WORLD_MISSIONOBJECTIVE_H
#define GAME_WORLD_MISSIONOBJECTIVE_H

// A shape marking a goal of the mission that scripts switch on and off;
// only an active objective shows its radar icons.

#include "game/shapeBase/shapeBase.h"

class MissionObjectiveData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   DeclareConsoleClass(MissionObjectiveData);
};

class MissionObjective : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum
   {
      MissionObjectiveType = 0x10000000,
      PositionMask = BIT(25),
      ActiveMask = BIT(26),
   };

   MissionObjective();
   DeclareConsoleClass(MissionObjective);

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void setWorldTransform(const MatrixF& transform) override;
   void installLights() override;
   void uninstallLights() override;
   bool getLightMapColorBelow(ColorF* color) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   TextureRef getRadarIcon() const;
   TextureRef getOffRadarIcon() const;

   // Calls the data block's onActivate / onDeactivate on the server, even
   // when the state does not change.
   void setActive(bool active);
   bool isActive() const { return mActive; }

private:
   bool mActive = false;
};

#endif
