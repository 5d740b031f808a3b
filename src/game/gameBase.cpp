/*
 * Implements the base of every ticking, networked game object and of the data blocks that
 * configure them. GameBaseData chains its script namespaces when it is added and sends its map and
 * team fields to clients. A console type lets script fields name such a block. GameBase will not
 * be added without a data block: a server object passes it through onNewDataBlock, then joins the
 * server process list and takes the next global id, while a ghost joins the client process list.
 * ProcessLink places each object in a circular process list. packUpdate and unpackUpdate send
 * scale, data block and control info as three flagged sections in a fixed order.
 */
#include "game/gameBase.h"

#include <cmath>
#include <cstdlib>

#include "console/console.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(GameBaseData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(GameBaseData, "The base of every game data block: it links the data block's script namespace "
                              "to its class and carries a few values for maps and editors.");
ImplementNetworkClass(GameBase, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      0);
ConsoleClassDoc(
    GameBase,
    "The base of every game object that ticks and has a data block: players, vehicles, items, projectiles, "
    "cameras and effects. It runs the object's moves and ticks, and sends its data block to clients.");

namespace
{
// Server objects take the next serial number on add.
S32 sNextGlobalId = 0;
} // namespace

// ---- the data-block pointer type ---------------------------------------------------

S32 TypeGameBaseDataPtr = -1;
namespace
{
class ConsoleTypeTypeGameBaseDataPtr : public ConsoleBaseType
{
public:
   ConsoleTypeTypeGameBaseDataPtr()
       : ConsoleBaseType(S32(sizeof(GameBaseData*)), &TypeGameBaseDataPtr, "TypeGameBaseDataPtr")
   {
   }
   // Clears the pointer before resolving, so an empty string or a name that finds no GameBaseData
   // leaves null; an object of another class is reported, not stored.
   void setData(void* dptr, S32 argc, const char** argv, const EnumValueTable*, U32) override
   {
      // With more or fewer than one argument the function returns before the clear, so the stored
      // pointer keeps its old value.
      if (argc != 1)
      {
         Con::printf("Cannot set multiple args to a single pointer.");
         return;
      }
      GameBaseData** value = static_cast<GameBaseData**>(dptr);
      *value = nullptr;
      if (argv[0] && argv[0][0])
      {
         *value = dynamic_cast<GameBaseData*>(Sim::findObject(argv[0]));
         if (!*value)
            SimDataBlock::reportNotOfClass(argv[0], "GameBaseData");
      }
   }
   // An unnamed block reads back as an empty string, and setData turns that empty string into
   // null.
   const char* getData(void* dptr, const EnumValueTable*, U32) override
   {
      GameBaseData* value = *static_cast<GameBaseData**>(dptr);
      return value && value->getName() ? value->getName() : "";
   }
   const char* getTypeClassName() override { return "GameBaseData"; }
   // These two overrides mark fields of this type as data-block references; getDataBlock hands the
   // referenced block to whatever collects them.
   bool isDatablock() override { return true; }
   SimObject* getDataBlock(void* dptr) override { return *static_cast<GameBaseData**>(dptr); }
};
ConsoleTypeTypeGameBaseDataPtr gConsoleTypeGameBaseDataPtrInstance;
} // namespace

// ---- GameBaseData ---------------------------------------------------------------------

GameBaseData::GameBaseData()
    : packed(false), displayOnMap(false), category(gStringTable->insert("")),
      className(gStringTable->insert("")), displayIcon(gStringTable->insert("")), teamID(-1)
{
}

void GameBaseData::initPersistFields()
{
   addField("displayOnMap", TypeBool, Offset(displayOnMap, GameBaseData), 1, nullptr,
            "Whether a map HUD should show objects of this block; the engine only sends it to clients.");
   addField("category", TypeCaseString, Offset(category, GameBaseData), 1, nullptr,
            "Group an editor may list the data block under; the engine does not read it.");
   addField("className", TypeString, Offset(className, GameBaseData), 1, nullptr,
            "Script namespace placed between the data block's name and its class, so that several blocks "
            "share script methods.");
   addField("displayIcon", TypeFilename, Offset(displayIcon, GameBaseData), 1, nullptr,
            "Icon a map HUD may show for objects of this block; the engine does not read it.");
   addField("teamID", TypeS32, Offset(teamID, GameBaseData), 1, nullptr,
            "Team the data block belongs to, -8 to 7, for the game's scripts; sent to clients.");
}

// Builds the namespace chain. Example: a block named FastCar of class WheeledVehicleData with
// className Car links WheeledVehicleData <- Car <- FastCar. With an empty className, or one equal
// to the class name ignoring case, the middle link is skipped.
bool GameBaseData::onAdd()
{
   if (!Parent::onAdd()) return false;
   const char* registered = getClassRep()->getClassName();
   const char* name = getName();
   if (name && name[0])
   {
      // The && means the second link is tried only when the first succeeded; an unnamed block gets
      // no links at all.
      bool linked;
      if (className && className[0] && Platform::stringCompareNoCase(className, registered) != 0)
         linked = Con::linkNamespaces(registered, className) && Con::linkNamespaces(className, name);
      else
         linked = Con::linkNamespaces(registered, name);
      // The block's own namespace replaces mNameSpace only when every link succeeded; otherwise it
      // keeps what the parent set.
      if (linked) mNameSpace = Con::lookupNamespace(name);
   }
   // An empty className is filled in after linking, so later readers see the class name; the add
   // succeeds even when linking failed.
   if (!className || !className[0]) className = gStringTable->insert(registered);
   return true;
}

// Written in the exact order unpackData reads: flag, 4-bit signed team (range -8 to 7), icon
// string.
void GameBaseData::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->writeFlag(displayOnMap);
   stream->writeSignedInt(teamID, 4);
   stream->writeString(displayIcon ? displayIcon : "");
}

void GameBaseData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   displayOnMap = stream->readFlag();
   teamID = stream->readSignedInt(4);
   displayIcon = stream->readInternedString();
   // packed marks a block that came off the network; preload clears it again.
   packed = true;
}

bool GameBaseData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // Reached only when the parent's preload succeeded; a failed preload returns false and leaves
   // packed as it was.
   packed = false;
   return true;
}

// ---- process links -------------------------------------------------------------------------

void ProcessLink::unlink()
{
   // Also correct on an unlinked node: prev and next are the node itself, so the two stores change
   // nothing, and the node ends self-linked either way.
   prev->next = next;
   next->prev = prev;
   next = prev = this;
}

// Unlinking first lets a node move from one place or list to another. Example: in H <-> A,
// X.linkBefore(A) gives H <-> X <-> A.
void ProcessLink::linkBefore(ProcessLink* node)
{
   unlink();
   next = node;
   prev = node->prev;
   prev->next = this;
   node->prev = this;
}

// ---- GameBase -----------------------------------------------------------------------------

GameBase::GameBase()
    : mDataBlock(nullptr), mTeam(0), mGlobalId(0), mNameTag(gStringTable->insert("")), mProcessTag(0),
      mProcessLink(this), mControllingClient(nullptr), mProcessTick(true), mLastDelta(0)
{
   // New objects are ghostable, so they can be sent to clients in scope.
   mNetFlags |= Ghostable;
   mTypeMask |= 0x400; // $TypeMasks::GameBaseObjectType
}

GameBase::~GameBase()
{
   // Also runs after onRemove has already unlinked; a second unlink leaves the self-linked node
   // unchanged.
   unlinkFromProcessList();
   mAfterObject = nullptr;
}

void GameBase::initPersistFields()
{
   addGroup("Misc");
   addField("nameTag", TypeCaseString, Offset(mNameTag, GameBase), 1, nullptr,
            "A name tag for the object, kept for the game's scripts and sent to clients; shape name HUDs "
            "show setShapeName instead.");
   // The field system stores straight into mDataBlock, with no onNewDataBlock; onAdd then requires
   // the field to be set.
   addField("dataBlock", TypeGameBaseDataPtr, Offset(mDataBlock, GameBase), 1, nullptr,
            "The data block that sets up the object; set it when the object is made.");
   addField("team", TypeS32, Offset(mTeam, GameBase), 1, nullptr,
            "Number of the team the object belongs to, for the game's scripts; sent to clients. HUDs that "
            "show teams colour the object's name or icon by it: 1 blue, 2 red, 3 yellow, 4 green; 0 (the "
            "default) and others are no team.");
   endGroup("Misc");
}

namespace
{
// The data-block class an object of rep's class takes: the first "<class>Data"
// along its class and parents (a Trigger a TriggerData, an AIWheeledVehicle
// a WheeledVehicleData); null when none is registered.
AbstractClassRep* dataBlockClassOf(AbstractClassRep* rep)
{
   for (; rep; rep = rep->getParentClass())
   {
      char name[256];
      dSprintf(name, sizeof(name), "%sData", rep->getClassName());
      if (AbstractClassRep* data = AbstractClassRep::findClassRep(name)) return data;
   }
   return nullptr;
}

// True when base is rep itself or any of rep's ancestors; false for a null rep.
bool derivesFrom(AbstractClassRep* rep, AbstractClassRep* base)
{
   for (; rep; rep = rep->getParentClass())
      if (rep == base) return true;
   return false;
}
} // namespace

bool GameBase::onAdd()
{
   if (!Parent::onAdd()) return false;
   // wanted only feeds the refusal messages below; it is null when no matching data-block class is
   // registered.
   AbstractClassRep* wanted = dataBlockClassOf(getClassRep());
   // A missing block refuses the add for ghosts and server objects alike.
   if (!mDataBlock)
   {
      SimObject::refuseAdd("it has no data block (set dataBlock to a %s)",
                           wanted ? wanted->getClassName() : "data block of its kind");
      return false;
   }
   // A ghost is not passed through onNewDataBlock here; setDataBlock treats a ghost as already
   // added and calls it when unpackUpdate delivers a block.
   if (isGhost())
      gClientProcessList.addObject(this);
   else
   {
      const bool accepted = onNewDataBlock(mDataBlock);
      // The block's script may have deleted the object: it is made no
      // further, and every override stops at this false before it adds the
      // object anywhere (registerObject takes it as made and then deleted).
      if (isRemoved()) return false;
      if (!accepted)
      {
         // An unnamed block is identified by its id string in the message.
         const char* blockName = mDataBlock->getName() ? mDataBlock->getName() : mDataBlock->getIdString();
         // Tells a block of the wrong class apart from one the subclass refused for another
         // reason.
         if (wanted && !derivesFrom(mDataBlock->getClassRep(), wanted))
            SimObject::refuseAdd("its data block %s is a %s, not a %s", blockName, mDataBlock->getClassName(),
                                 wanted->getClassName());
         else
            SimObject::refuseAdd("its data block %s (a %s) was refused", blockName,
                                 mDataBlock->getClassName());
         return false;
      }
      gServerProcessList.addObject(this);
      // Only server objects that reach this point take an id: the first gets 0, the next 1. Ghosts
      // receive theirs in unpackUpdate under ControlMask.
      mGlobalId = sNextGlobalId++;
   }
   return true;
}

void GameBase::onRemove()
{
   // Leaves the process list before the parent's removal, so no list walk reaches the object
   // afterwards.
   unlinkFromProcessList();
   Parent::onRemove();
}

void GameBase::inspectPostApply()
{
   Parent::inspectPostApply();
   // GameBase's own packUpdate does not read ExtendedInfoMask, so what the bit resends depends on
   // the subclass's packUpdate.
   setMaskBits(ExtendedInfoMask);
}

// Both pointers are stored and holds updated before the null check, so a null block is still
// stored. Only a non-null block raises DataBlockMask, which makes packUpdate send the block id.
bool GameBase::onNewDataBlock(GameBaseData* dataBlock)
{
   mDataBlock = dataBlock;
   mTypedDataBlock = dataBlock;
   updateDataBlockHolds();
   if (!mDataBlock) return false;
   setMaskBits(DataBlockMask);
   return true;
}

bool GameBase::setDataBlock(GameBaseData* dataBlock)
{
   // Added objects and ghosts call onNewDataBlock only on a real change; the current block returns
   // true with no callback. Before add, only mDataBlock is stored and mTypedDataBlock waits for
   // onAdd's onNewDataBlock.
   if (isGhost() || isProperlyAdded())
   {
      // The subclasses read the block they had while they switch.
      SimObjectHold previous(mTypedDataBlock);
      if (mDataBlock != dataBlock) return onNewDataBlock(dataBlock);
      return true;
   }
   mDataBlock = dataBlock;
   updateDataBlockHolds();
   return true;
}

void GameBase::gatherHeldDataBlocks(Vector<SimObject*>& blocks)
{
   Parent::gatherHeldDataBlocks(blocks);
   // mTypedDataBlock is null until the first onNewDataBlock.
   blocks.push_back(mTypedDataBlock);
}

void GameBase::scriptOnAdd()
{
   // These three callbacks run on a server object's data block, passing the object's id; ghosts
   // and objects without a block get none.
   if (!isGhost() && mDataBlock) Con::executef(mDataBlock, 2, "onAdd", getIdString());
}

void GameBase::scriptOnNewDataBlock()
{
   if (!isGhost() && mDataBlock) Con::executef(mDataBlock, 2, "onNewDataBlock", getIdString());
}

void GameBase::scriptOnRemove()
{
   if (!isGhost() && mDataBlock) Con::executef(mDataBlock, 2, "onRemove", getIdString());
}

void GameBase::processTick(const Move*)
{
   // processTick sets the delta to 0 and interpolateTick records it, so getLastInterpDelta tells
   // how far back from the last tick the object was last placed; overrides that do not call these
   // leave it unchanged.
   mLastDelta = 0;
}

void GameBase::interpolateTick(F32 delta)
{
   mLastDelta = delta;
}

void GameBase::advanceTime(F32) {}

void GameBase::writePacketData(GameConnection*, BitStream*) {}

void GameBase::readPacketData(GameConnection*, BitStream*) {}

U32 GameBase::getPacketDataChecksum(GameConnection*)
{
   // The client checksum that GameConnection compares against matches this 0 only when the client
   // also sent 0.
   return 0;
}

GameConnection* GameBase::getControllingClient() const
{
   return mControllingClient;
}

void GameBase::setControllingClient(GameConnection* connection)
{
   // On a ghost, script hears setControl 0 for the old controller, then 1 for the new one, with a
   // deletion check after each. On the server the connection is only stored.
   if (isGhost())
   {
      // The script may delete this object or either connection; a deleted
      // connection is no controller.
      SimObjectHold hold(this);
      SimObjectHold holdConnection(connection);
      if (mControllingClient)
      {
         Con::executef(this, 2, "setControl", "0");
         if (isRemoved()) return;
      }
      if (connection && !connection->isRemoved())
      {
         Con::executef(this, 2, "setControl", "1");
         if (isRemoved()) return;
      }
      // A connection the script deleted is stored as null.
      if (connection && connection->isRemoved()) connection = nullptr;
   }
   mControllingClient = connection;
   // ControlMask's packUpdate section sends name tag, team and global id; the connection pointer
   // itself is not sent.
   setMaskBits(ControlMask);
}

void GameBase::setTeam(S32 team)
{
   mTeam = team;
   // Team goes out under ControlMask with the name tag and global id.
   setMaskBits(ControlMask);
}

// ---- process list membership -----------------------------------------------------------------

void GameBase::processAfter(GameBase* object)
{
   // Null and self are ignored.
   if (!object || object == this) return;
   mAfterObject = object;
   // Breaks a mutual pair: after B.processAfter(A), calling A.processAfter(B) leaves only A
   // ticking after B. Longer cycles are not checked here.
   if (object->mAfterObject == this) object->mAfterObject = nullptr;
   (isGhost() ? gClientProcessList : gServerProcessList).markDirty();
}

void GameBase::clearProcessAfter()
{
   mAfterObject = nullptr;
}

void GameBase::unlinkFromProcessList()
{
   mProcessLink.unlink();
}

void GameBase::linkProcessBefore(ProcessLink* node)
{
   // Ignores null and the object's own link, which cannot be its own target.
   if (node && node != &mProcessLink) mProcessLink.linkBefore(node);
}

// ---- networking ------------------------------------------------------------------------------

F32 GameBase::getUpdatePriority(CameraScopeQuery* query, U32, S32 updateSkips)
{
   Point3F centre;
   mWorldBox.getCenter(&centre);
   Point3F v = centre - query->pos;
   F32 distance = v.len();
   // Bumped so that normalising v never divides by zero when the camera sits at the box centre.
   if (distance == 0) distance = 0.001f;
   v *= 1.0f / distance;

   // Falls linearly from 1 at the camera to 0 at visibleDistance and beyond; e.g. 250 units of 500
   // gives 0.5.
   const F32 distanceWeight =
       distance < query->visibleDistance ? 1.0f - distance / query->visibleDistance : 0.0f;
   F32 inViewWeight = 0;
   F32 speedWeight = 0;
   // v points from the camera to the object; a dot above cosFov means the object is inside the
   // view cone.
   if (mDot(v, query->orientation) > query->cosFov)
   {
      inViewWeight = 1;
      const Point3F cross = mCross(query->orientation, getVelocity());
      const F32 denominator = query->fov * query->visibleDistance;
      // fov cancels, so this is sideways speed |orientation x velocity| divided by
      // visibleDistance, capped at 1; a zero fov or distance gives 0.
      speedWeight = denominator != 0 ? cross.len() * query->fov / denominator : 0;
      if (speedWeight > 1) speedWeight = 1;
   }

   F32 interest = 0;
   const U32 mask = getTypeMask();
   if (mask & 0x4000) // PlayerObjectType
      interest = 0.75f;
   else if (mask & 0x40000) // ProjectileObjectType
   {
      interest = 0.3f;
      // The velocity component toward the camera; only an incoming projectile gains interest.
      const F32 approach = -mDot(v, getVelocity());
      if (approach > 0) interest += 0.2f * approach;
   }
   else if (mask & 0x8000) // ItemObjectType
      interest = 0.25f;

   // Example: an in-view, still player 250 of 500 units away, skipped twice: 1 + 0.4*(0.5+0) +
   // 0.2*(0.75+1) = 1.55. Each skip adds 0.1, so starved objects rise.
   return inViewWeight + 0.4f * (distanceWeight + speedWeight) + 0.2f * (interest + 0.5f * F32(updateSkips));
}

U32 GameBase::packUpdate(NetConnection*, U32 mask, BitStream* stream)
{
   // Three flagged sections, read back by unpackUpdate in this order: scale, data block, control
   // info.
   if (stream->writeFlag(mask & ScaleMask))
   {
      stream->write(mObjectScale.x);
      stream->write(mObjectScale.y);
      stream->write(mObjectScale.z);
   }
   // Data-block ids start at 3; 10 bits cover the whole range.
   if (stream->writeFlag((mask & DataBlockMask) && mDataBlock))
      stream->writeInt(S32(mDataBlock->getId() - DataBlockObjectIdFirst), 10);
   if (stream->writeFlag(mask & ControlMask))
   {
      stream->writeString(mNameTag ? mNameTag : "");
      stream->write(mTeam);
      stream->write(mGlobalId);
   }
   // No mask bits are kept back for a later update.
   return 0;
}

void GameBase::unpackUpdate(NetConnection*, BitStream* stream)
{
   if (stream->readFlag())
   {
      Point3F scale;
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
      setObjectScale(scale);
   }
   if (stream->readFlag())
   {
      // Undoes packUpdate's offset by DataBlockObjectIdFirst.
      const U32 id = U32(stream->readInt(10)) + DataBlockObjectIdFirst;
      GameBaseData* data = dynamic_cast<GameBaseData*>(SimDataBlock::findById(id));
      // An id with no GameBaseData, or a block setDataBlock refuses, fails the packet; reading
      // stops, so the control section is skipped.
      if (!data || !setDataBlock(data))
      {
         NetConnection::setLastError("Invalid packet GameBase::unpackUpdate()");
         return;
      }
   }
   if (stream->readFlag())
   {
      mNameTag = stream->readInternedString(true);
      stream->read(&mTeam);
      stream->read(&mGlobalId);
   }
}

// ---- console --------------------------------------------------------------------------------

ConsoleMethod(GameBase, getDataBlock, S32, 2, 2, "()Return the datablock this GameBase is using.")
{
   // 0 stands for no data block.
   return object->getDataBlock() ? S32(object->getDataBlock()->getId()) : 0;
}

ConsoleMethod(GameBase, setDataBlock, bool, 3, 3,
              "(DataBlock db)Assign this GameBase to use the specified datablock.")
{
   // A name that finds no GameBaseData is reported and returns false; the current block stays.
   GameBaseData* data = dynamic_cast<GameBaseData*>(Sim::findObject(argv[2]));
   if (!data)
   {
      Con::errorf("Could not find data block \"%s\"", argv[2]);
      return false;
   }
   return object->setDataBlock(data);
}

ConsoleMethod(GameBase, setTeam, void, 3, 3, "(int team)Sets the object's team number.")
{
   // Non-numeric text reads as 0, the no-team value.
   object->setTeam(std::atoi(argv[2]));
}

ConsoleMethod(GameBase, getTeam, S32, 2, 2, "()Returns the object's team number.")
{
   return object->getTeam();
}

ConsoleMethod(GameBase, getGlobalId, S32, 2, 2,
              "()Returns the object's id on the server, also for a client's ghost.")
{
   return object->getGlobalId();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GameBaseData, onAdd, "%this, %obj", "the data block of the GameBase",
                   "On the server, once an object with this data block has been added to the world; made by "
                   "players, items, static shapes, turrets, triggers, mission objectives, AdvancedCamera and "
                   "the flying, hover and wheeled vehicles (the AI ones too), not by the other classes "
                   "(projectiles, effects, Camera).");
ConsoleCallbackDoc(GameBaseData, onNewDataBlock, "%this, %obj", "the data block of the GameBase",
                   "On the server, when an object of a class that reports it takes this data block: while it "
                   "is added and when setDataBlock changes it. A script that deletes the object here while it "
                   "is added ends its making: no onAdd follows (the onRemove of a delete does), nothing of it "
                   "stays in the world, and the `new` that made it gives the gone object's id.");
ConsoleCallbackDoc(GameBaseData, onRemove, "%this, %obj", "the data block of the GameBase",
                   "On the server, when an object with this data block leaves the world; made by the classes "
                   "that make onAdd except the trigger, which calls Trigger::onRemove(%this, %id) on itself "
                   "instead.");
ConsoleCallbackDoc(GameBase, setControl, "%this, %controlled", "the object (a client's ghost)",
                   "On a client, when the object stops being (%controlled 0) or becomes (1) the control "
                   "object of the client's connection.");
