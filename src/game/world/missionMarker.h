#ifndef GAME_WORLD_MISSIONMARKER_H
#define GAME_WORLD_MISSIONMARKER_H

// Markers that mark places for scripts and the mission editor: linked
// markers, team way points that clients collect in "WayPointSet", and spawn
// spheres. Always in scope; in the scene only while the editor is active.

#include "console/consoleTypes.h"
#include "game/shapeBase/shapeBase.h"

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
   // On a client: the ghost index a link named before that ghost arrived
   // (markers sent together arrive one by one), resolved by getLink; -1 none.
   S32 mLinkGhost[NumLinks] = {-1, -1, -1};
};

class WayPoint;

// A way point's team: the number, and the way point that owns it (known on
// the server once the way point is added), so a team set from script
// reaches the clients.
struct WayPointTeam
{
   S32 mTeamId = 0;
   WayPoint* mWayPoint = nullptr;
};
DeclareConsoleType(TypeWayPointTeam);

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
   // The team record changed: GameBase's team follows it and, on the
   // server, the change is sent.
   void onTeamChanged();

   InternedString mName;
   WayPointTeam mTeamRecord; // the "team" field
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
