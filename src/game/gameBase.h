#ifndef GAME_GAMEBASE_H
#define GAME_GAMEBASE_H

// The tick-driven world object and its data block. Every GameBase sits in
// one of the two process lists (server objects in the server list, ghosts in
// the client list) and is ticked every 32 ms; clients interpolate between
// ticks for drawing.

#include "console/consoleTypes.h"
#include "console/simDataBlock.h"
#include "core/stringTable.h"
#include "sceneGraph/sceneObject.h"

class BitStream;
class GameBase;
class GameConnection;
struct Move;

class GameBaseData : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   GameBaseData();

   DeclareConsoleClass(GameBaseData);
   static void initPersistFields();

   // Links the namespaces registered class <- className <- data-block name.
   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;

   bool packed;
   bool displayOnMap;
   InternedString category;
   InternedString className;
   InternedString displayIcon;
   S32 teamID;
};

// A field holding a GameBaseData pointer.
DeclareConsoleType(TypeGameBaseDataPtr);

// One node of a circular doubly linked process list; an unlinked node
// points to itself. A list's head node has no object.
struct ProcessLink
{
   ProcessLink* next;
   ProcessLink* prev;
   GameBase* object;

   explicit ProcessLink(GameBase* owner = nullptr) : next(this), prev(this), object(owner) {}
   bool isLinked() const { return next != this; }
   void unlink();
   // Joins the list just before node.
   void linkBefore(ProcessLink* node);
};

class GameBase : public SceneObject
{
   typedef SceneObject Parent;
   friend class ProcessList;

public:
   enum GameBaseMasks
   {
      InitialUpdateMask = BIT(1), // set only by a ghost's first update
      DataBlockMask = BIT(2),
      ExtendedInfoMask = BIT(3),
      ControlMask = BIT(4), // name tag, team, global id, controlling client
      NextFreeMask = BIT(5),
   };

   GameBase();
   ~GameBase() override;

   DeclareConsoleClass(GameBase);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   F32 getUpdatePriority(CameraScopeQuery* query, U32 updateMask, S32 updateSkips) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;

   // ---- virtual operations of the game objects --------------------------------
   // Stores the block; false for none, else sets DataBlockMask.
   virtual bool onNewDataBlock(GameBaseData* dataBlock);
   // One 32 ms tick; move is the controlling client's input or null.
   virtual void processTick(const Move* move);
   // delta: fraction of a tick back from the last tick (0..1).
   virtual void interpolateTick(F32 delta);
   // Once per client frame, seconds.
   virtual void advanceTime(F32 dt);
   // The control object's full state in the game connection's packets.
   virtual void writePacketData(GameConnection* connection, BitStream* stream);
   virtual void readPacketData(GameConnection* connection, BitStream* stream);
   virtual U32 getPacketDataChecksum(GameConnection* connection);
   virtual void setControllingClient(GameConnection* connection);

   // Before the object is added it only stores the block.
   bool setDataBlock(GameBaseData* dataBlock);
   GameBaseData* getDataBlock() const { return mDataBlock; }
   // Null once that connection is gone.
   GameConnection* getControllingClient() const;

   // Script callbacks of the data block, server objects only.
   void scriptOnAdd();
   void scriptOnRemove();
   void scriptOnNewDataBlock();

   // ---- process list ---------------------------------------------------------------
   // This object ticks after object; a reverse dependency is dropped.
   void processAfter(GameBase* object);
   void clearProcessAfter();
   GameBase* getProcessAfter() const { return mAfterObject; }
   void unlinkFromProcessList();
   void linkProcessBefore(ProcessLink* node);
   void linkProcessBefore(GameBase* object) { linkProcessBefore(&object->mProcessLink); }
   bool isInProcessList() const { return mProcessLink.isLinked(); }
   bool isProcessingTick() const { return mProcessTick; }
   void setProcessTick(bool on) { mProcessTick = on; }
   F32 getLastInterpDelta() const { return mLastDelta; }

   S32 getTeam() const { return mTeam; }
   void setTeam(S32 team);
   S32 getGlobalId() const { return mGlobalId; }
   InternedString getNameTag() const { return mNameTag; }

protected:
   void gatherHeldDataBlocks(Vector<SimObject*>& blocks) override;

   GameBaseData* mDataBlock;
   // The block last given to onNewDataBlock, which the subclasses' typed
   // copies point at (a later store into the dataBlock field changes
   // mDataBlock alone).
   GameBaseData* mTypedDataBlock = nullptr;
   S32 mTeam;
   S32 mGlobalId;
   InternedString mNameTag;
   U32 mProcessTag;
   ProcessLink mProcessLink;
   SimObjectPtr<GameBase> mAfterObject;
   SimObjectPtr<GameConnection> mControllingClient;
   bool mProcessTick;
   F32 mLastDelta;
};

#endif
