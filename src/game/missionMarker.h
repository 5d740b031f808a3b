#ifndef GAME_MISSIONMARKER_H
#define GAME_MISSIONMARKER_H

// Markers that mark places for scripts and the mission editor: linked
// markers, team way points that clients collect in "WayPointSet", and spawn
// spheres. Always in scope; in the scene only while the editor is active.

#include "game/shapeBase.h"

class MissionMarkerData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   DeclareConsoleClass(MissionMarkerData);
};

class MissionMarker : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum
   {
      NumLinks = 3,
      PositionMask = BIT(25),
      LinkMask = BIT(26),
   };

   MissionMarker();
   DeclareConsoleClass(MissionMarker);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   void onEditorEnable() override;
   void onEditorDisable() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void setWorldTransform(const MatrixF& transform) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;

   // Link n resolved on demand; null outside 0..2 or when unresolved.
   MissionMarker* getLink(S32 n);
   void setupLinks();
   bool isInScene() const { return mInScene; }

   InternedString mLinkName[NumLinks];
   S32 mOwner = 0;

protected:
   bool mInScene = false;
   SimObjectPtr<MissionMarker> mLink[NumLinks];
};

class WayPoint : public MissionMarker
{
   typedef MissionMarker Parent;

public:
   enum
   {
      NameMask = BIT(28),
      TeamMask = BIT(29),
      HiddenMask = BIT(30),
   };

   WayPoint();
   DeclareConsoleClass(WayPoint);
   static void initPersistFields();

   bool onAdd() override;
   void inspectPostApply() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void setHidden(bool hidden) override;

   InternedString mName; // the team is GameBase's "team" field
};

class SpawnSphere : public MissionMarker
{
   typedef MissionMarker Parent;

public:
   enum
   {
      UpdateSphereMask = BIT(28),
   };

   SpawnSphere();
   DeclareConsoleClass(SpawnSphere);
   static void initPersistFields();

   bool onAdd() override;
   void inspectPostApply() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;

   F32 mRadius = 100;
   F32 mSphereWeight = 100;
   F32 mIndoorWeight = 100;
   F32 mOutdoorWeight = 100;
};

#endif
