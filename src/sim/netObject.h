#ifndef SIM_NETOBJECT_H
#define SIM_NETOBJECT_H

// An object whose state is replicated to clients as ghosts. Changed parts of
// the state are marked with bits of a 32-bit dirty mask; each connection
// that ghosts keeps one GhostInfo per object in scope and owes the client
// the bits accumulated there.

#include "console/simObject.h"
#include "math/mPoint.h"

class BitStream;
class NetConnection;
class NetObject;
struct GhostRef;

// What the scope object sees; filled before each packet's scope pass.
struct CameraScopeQuery
{
   NetObject* camera;
   Point3F pos;
   Point3F orientation;
   F32 fov; // half field of view, radians
   F32 sinFov;
   F32 cosFov;
   F32 visibleDistance;
};

// One object in scope on one sending connection; its index is the ghost
// index on the wire.
struct GhostInfo
{
   enum Flags
   {
      InScope = BIT(1),
      ScopeAlways = BIT(2),
      NotYetGhosted = BIT(3),
      Ghosting = BIT(4), // creation in flight
      KillGhost = BIT(5),
      KillingGhost = BIT(6), // deletion in flight
      GhostAlwaysSent = BIT(7),
      ScopedToClient = BIT(8),
   };

   NetObject* obj;
   U32 updateMask; // bits owed to the client
   S32 updateSkipCount;
   U32 flags;
   F32 priority;
   GhostRef* lastUpdateChain; // newest ref in flight, linked to older ones
   GhostInfo* nextObjectRef;
   GhostInfo* prevObjectRef;
   NetConnection* connection;
   GhostInfo* nextLookupInfo;
   U32 index;
   S32 arrayIndex;
};

// One record written into one packet.
struct GhostRef
{
   U32 mask;
   U32 ghostInfoFlags; // 0, Ghosting or KillingGhost
   GhostInfo* ghost;
   GhostRef* nextRef;
   GhostRef* nextUpdateChain; // the next older ref of the same record
   GhostRef* prevUpdateChain; // the next newer one, null at the chain's head
};

class NetObject : public SimObject
{
   typedef SimObject Parent;
   friend class NetConnection;

public:
   enum NetFlags
   {
      GhostFlag = BIT(1),
      ScopeAlways = BIT(6),
      ScopeLocal = BIT(7), // only ghosted to a local client
      Ghostable = BIT(8),
   };

   NetObject();
   ~NetObject() override;

   DeclareConsoleClass(NetObject);

   bool onAdd() override;
   void onRemove() override;

   // Base: skipped packets x 0.1.
   virtual F32 getUpdatePriority(CameraScopeQuery* query, U32 updateMask, S32 updateSkips);
   // Returns the bits still to send.
   virtual U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream);
   virtual void unpackUpdate(NetConnection* connection, BitStream* stream);
   // Base: scopes every ghostable NetObject under the root group.
   virtual void onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query);

   void setMaskBits(U32 bits);
   void clearMaskBits(U32 bits);
   // Moves the bits of every dirty object into its ghost records.
   static void collapseDirtyList();

   void setScopeAlways();
   void clearScopeAlways();

   U32 getNetFlags() const { return mNetFlags; }
   void setNetFlags(U32 flags) { mNetFlags |= flags; }
   void clearNetFlags(U32 flags) { mNetFlags &= ~flags; }
   bool isGhost() const { return (mNetFlags & GhostFlag) != 0; }
   bool isGhostable() const { return (mNetFlags & Ghostable) != 0; }
   S32 getNetIndex() const { return mNetIndex; }
   U32 getDirtyMask() const { return mDirtyMask; }
   // On a ghost of a local pair: the object it mirrors.
   NetObject* getServerObject() const { return mServerObject; }

protected:
   U32 mDirtyMask;
   NetObject* mPrevDirty;
   NetObject* mNextDirty;
   SimObjectPtr<NetObject> mServerObject;
   U32 mNetFlags;
   S32 mNetIndex;
   GhostInfo* mFirstObjectRef;

   static NetObject* sDirtyList;

private:
   void unlinkDirty();
};

#endif
