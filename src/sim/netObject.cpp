/*
 * Keeps track of which replicated objects have changed and which connections must hear of it.
 * setMaskBits puts an object on the static dirty list, and collapseDirtyList later moves its bits
 * into each GhostInfo record the object has on a ghosting connection, telling the connection when
 * a record's mask turns nonzero. clearMaskBits removes bits from both places. Scope passes call
 * objectInScope on connections: the default camera query walks the whole sim tree, and the
 * scope-always calls register with the ghost-always set. Removal or destruction detaches every
 * record through its connection.
 */
#include "sim/netObject.h"

#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(NetObject);
ConsoleClassDoc(NetObject,
                "The base of objects whose state is copied to clients as ghosts: the server marks the parts "
                "that changed and each connection sends them to its client when the object is in scope.");

// Head of a doubly linked list through mPrevDirty/mNextDirty; an object is on it exactly while its
// mDirtyMask is nonzero.
NetObject* NetObject::sDirtyList = nullptr;

NetObject::NetObject()
    : mDirtyMask(0), mPrevDirty(nullptr), mNextDirty(nullptr), mNetFlags(0), mNetIndex(-1),
      mFirstObjectRef(nullptr)
{
}

NetObject::~NetObject()
{
   // Keeps the static list from pointing at freed memory.
   unlinkDirty();
   // An object destroyed without removal still owns records.
   while (mFirstObjectRef)
      mFirstObjectRef->connection->detachObject(mFirstObjectRef);
}

bool NetObject::onAdd()
{
   // A ScopeAlways flag set before registration is acted on here, once the object exists in the
   // sim.
   if (mNetFlags & ScopeAlways) setScopeAlways();
   return Parent::onAdd();
}

void NetObject::onRemove()
{
   while (mFirstObjectRef)
      mFirstObjectRef->connection->detachObject(mFirstObjectRef);
   Parent::onRemove();
}

void NetObject::unlinkDirty()
{
   // A clean object is not linked, so there is nothing to undo.
   if (!mDirtyMask) return;
   if (mPrevDirty)
      mPrevDirty->mNextDirty = mNextDirty;
   else
      sDirtyList = mNextDirty;
   if (mNextDirty) mNextDirty->mPrevDirty = mPrevDirty;
   mPrevDirty = mNextDirty = nullptr;
   // Zeroing the mask keeps the rule that a clean object is off the list.
   mDirtyMask = 0;
}

F32 NetObject::getUpdatePriority(CameraScopeQuery*, U32, S32 updateSkips)
{
   // For example, five skipped updates give 0.5.
   return F32(updateSkips) * 0.1f;
}

U32 NetObject::packUpdate(NetConnection*, U32, BitStream*)
{
   return 0;
}

void NetObject::unpackUpdate(NetConnection*, BitStream*) {}

namespace
{
void scopeGhostables(NetConnection* connection, SimSet* set)
{
   // Depth-first walk: every ghostable server object found in any nested set is put in scope on
   // the connection.
   for (U32 i = 0; i < set->size(); i++)
   {
      SimObject* object = set->at(i);
      if (NetObject* netObject = dynamic_cast<NetObject*>(object))
         if (netObject->isGhostable() && !netObject->isGhost()) connection->objectInScope(netObject);
      // A receiving connection holds the client's side of a local game:
      // its ghosts and the objects its scripts add to it.
      if (NetConnection* client = dynamic_cast<NetConnection*>(object))
         if (client->doesGhostTo()) continue;
      // A connection whose doesGhostTo() is true has its members skipped; any other set, including
      // a receiving connection, is searched, and isGhost() keeps ghosts out.
      if (SimSet* child = dynamic_cast<SimSet*>(object)) scopeGhostables(connection, child);
   }
}
} // namespace

void NetObject::onCameraScopeQuery(NetConnection* connection, CameraScopeQuery*)
{
   scopeGhostables(connection, Sim::getRootGroup());
}

void NetObject::setMaskBits(U32 bits)
{
   if (!bits) return;
   // Only the clean-to-dirty change links the object, at the head. For example, setting 0x3 on a
   // clean object links it, and a later 0x4 only makes the mask 0x7.
   if (!mDirtyMask)
   {
      mPrevDirty = nullptr;
      mNextDirty = sDirtyList;
      if (sDirtyList) sDirtyList->mPrevDirty = this;
      sDirtyList = this;
   }
   mDirtyMask |= bits;
}

void NetObject::clearMaskBits(U32 bits)
{
   // Bits cleared during deletion are ignored.
   if (isDeleted()) return;
   if (mDirtyMask)
   {
      const U32 left = mDirtyMask & ~bits;
      if (!left)
         unlinkDirty();
      else
         mDirtyMask = left;
   }
   for (GhostInfo* info = mFirstObjectRef; info; info = info->nextObjectRef)
   {
      // Records that already owe nothing are skipped, so ghostPushToZero is called only when a
      // mask actually drops to zero.
      if (!info->updateMask) continue;
      info->updateMask &= ~bits;
      if (!info->updateMask) info->connection->ghostPushToZero(info);
   }
}

void NetObject::collapseDirtyList()
{
   // Each pass takes the head, and unlinkDirty advances sDirtyList, so the loop ends once every
   // dirty object has been handled.
   while (NetObject* object = sDirtyList)
   {
      const U32 bits = object->mDirtyMask;
      object->unlinkDirty();
      // A deleted object's bits are dropped, but it is still unlinked.
      if (object->isDeleted()) continue;
      for (GhostInfo* info = object->mFirstObjectRef; info; info = info->nextObjectRef)
      {
         // For example, bits 0x5 turn a record at 0 into 0x5 and push it as nonzero; a record
         // holding 0x2 just becomes 0x7.
         if (!info->updateMask)
         {
            info->updateMask = bits;
            info->connection->ghostPushNonZero(info);
         }
         else
            info->updateMask |= bits;
      }
   }
}

void NetObject::setScopeAlways()
{
   if (!isGhostable() || isGhost()) return;
   mNetFlags |= ScopeAlways;
   Sim::getGhostAlwaysSet()->addObject(this);
   // Every connection that has started ghosting takes it, also one whose
   // client is still loading the ghost-always list: the list it was sent
   // holds only the objects there were then, and the record made here is
   // ghosted as soon as normal ghosting begins.
   SimGroup* clients = Sim::getClientGroup();
   // Connections that are not scoping yet are skipped.
   for (U32 i = 0; i < clients->size(); i++)
      if (NetConnection* connection = dynamic_cast<NetConnection*>(clients->at(i)))
         if (connection->isScoping()) connection->objectInScope(this);
}

void NetObject::clearScopeAlways()
{
   if (isGhost()) return;
   mNetFlags &= ~ScopeAlways;
   Sim::getGhostAlwaysSet()->removeObject(this);
   // Every record on every connection is detached, including ones put in scope by other means.
   while (mFirstObjectRef)
      mFirstObjectRef->connection->detachObject(mFirstObjectRef);
}

ConsoleMethod(NetObject, setScopeAlways, void, 2, 2, "Always scope this object on all connections.")
{
   object->setScopeAlways();
}

namespace
{
NetConnection* findConnection(const char* name)
{
   // The name may be any form Sim::findObject accepts; null when no such object exists or it is
   // not a NetConnection.
   return dynamic_cast<NetConnection*>(Sim::findObject(name));
}
} // namespace

ConsoleMethod(
    NetObject, scopeToClient, void, 3, 3,
    "(NetConnection %client)Cause the NetObject to be forced as scoped on the specified NetConnection.")
{
   NetConnection* connection = findConnection(argv[2]);
   if (!connection)
   {
      Con::errorf("NetObject::scopeToClient: Couldn't find connection %s", argv[2]);
      return;
   }
   connection->objectInScope(object);
   // The flag is set only if objectInScope left a record on that connection.
   if (GhostInfo* info = connection->findGhostInfo(object)) info->flags |= GhostInfo::ScopedToClient;
}

ConsoleMethod(NetObject, clearScopeToClient, void, 3, 3,
              "clearScopeToClient(%client)Undo the effects of a scopeToClient() call.")
{
   NetConnection* connection = findConnection(argv[2]);
   if (!connection)
   {
      Con::errorf("NetObject::clearScopeToClient: Couldn't find connection %s", argv[2]);
      return;
   }
   // Only the flag is cleared; the ghost stays until scoping drops it.
   if (GhostInfo* info = connection->findGhostInfo(object)) info->flags &= ~GhostInfo::ScopedToClient;
}

ConsoleMethod(NetObject, getGhostID, S32, 2, 2, "()Returns the object's ghost index on its connection.")
{
   // -1 until assigned, as set by the constructor.
   return object->getNetIndex();
}
