#ifndef SCENEGRAPH_DECALPROJECTOR_H
#define SCENEGRAPH_DECALPROJECTOR_H

// A mapper-placed object that drops one decal onto the terrain or interior
// along its own z axis. The server finds the drop point; every client lays
// the decal there and replaces it when the projector moves.

#include "game/gameBase.h"

class DecalData;

class qkDecalProjector : public GameBase
{
   typedef GameBase Parent;

public:
   qkDecalProjector();
   DeclareConsoleClass(qkDecalProjector);

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void inspectPostApply() override;
   void setWorldTransform(const MatrixF& transform) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   bool hasDecal() const { return mHasDecal; }
   const Point3F& getDropPoint() const { return mDropPoint; }
   const Point3F& getDropNormal() const { return mDropNormal; }

private:
   // Server: casts along the object's z axis and keeps the hit.
   void drop();
   // Client: replaces this projector's decal.
   void reproject();

   DecalData* mDecalData;
   bool mHasDecal;
   Point3F mDropPoint;
   Point3F mDropNormal;
   bool mNeedsFirstDrop;
};

#endif
