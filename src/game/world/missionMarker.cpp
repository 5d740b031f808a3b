/*
 * Implements three kinds of point markers for game scripts: a base marker with up to three named
 * links, a team way point and a spawn sphere. Each is ghosted to all clients but joins the scene
 * only while the mission editor is on, and mInScene keeps adding and removing from being repeated.
 * Links are stored as names on the server, resolved to markers by getLink and sent as ghost
 * indices. A client keeps an index whose ghost has not arrived and resolves it later in getLink.
 * Way points and spawn spheres add fields, each block sent under its own mask bit.
 */
#include "game/world/missionMarker.h"

#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "editors/missionEditing.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(MissionMarkerData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(MissionMarkerData, "The data block of a mission marker: the shape the editor shows for it.");
ImplementNetworkClass(MissionMarker, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(MissionMarker,
                "A point placed in a mission for the game's scripts to find, for example a way point or a "
                "spawn sphere; it can name up to three other markers as links. It needs a MissionMarkerData "
                "data block (without one it is not added) and is in the scene, drawn with that block's shape "
                "and found by searches and rays, only while the mission editor is on; scripts find it by its "
                "name or its group. Every client always has it, and a GuiMapHud marks it, when inside the "
                "mission area, with a small square in its team's colour and lines to its links.");
ImplementNetworkClass(WayPoint, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      0);
ConsoleClassDoc(WayPoint, "A named point in the mission that the game's scripts can point players to; it is "
                          "sent to every client, where it joins the WayPointSet. Like every mission marker "
                          "it shows on a GuiMapHud as a square in its team's colour; no HUD shows its name.");
ImplementNetworkClass(SpawnSphere, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(SpawnSphere, "A sphere in which the game's scripts place players or objects when they spawn; "
                             "its size and weights are for those scripts: the engine stores and sends them "
                             "and does nothing else with them.");

// ---- marker ----------------------------------------------------------------------------------

MissionMarker::MissionMarker()
{
   mTypeMask |= 0x1 | 0x2000 | 0x200000;
   mNetFlags |= Ghostable | ScopeAlways;
   // Each link name starts as the interned empty string, which getLink and setupLinks read as no
   // link.
   for (InternedString& name : mLinkName)
      name = gStringTable->insert("", true);
}

void MissionMarker::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Link Nodes");
   addField("link1", TypeCaseString, Offset(mLinkName[0], MissionMarker), 1, nullptr,
            "Name of the first marker this one links to, for the game's scripts and drawn as a line on a "
            "GuiMapHud; empty for none.");
   addField("link2", TypeCaseString, Offset(mLinkName[1], MissionMarker), 1, nullptr,
            "Name of the second marker this one links to; empty for none.");
   addField("link3", TypeCaseString, Offset(mLinkName[2], MissionMarker), 1, nullptr,
            "Name of the third marker this one links to; empty for none.");
   endGroup("Link Nodes");
}

bool MissionMarker::onNewDataBlock(GameBaseData* dataBlock)
{
   // Any data block that is not a MissionMarkerData is refused; the script callback runs only on
   // the server.
   if (!dynamic_cast<MissionMarkerData*>(dataBlock) || !Parent::onNewDataBlock(dataBlock)) return false;
   if (!isGhost()) scriptOnNewDataBlock();
   return true;
}

bool MissionMarker::onAdd()
{
   if (!Parent::onAdd() || !getDataBlock()) return false;
   // A marker added while the editor is off stays out of the scene until onEditorEnable.
   if (gMissionEditing)
   {
      addToScene();
      mInScene = true;
   }
   return true;
}

void MissionMarker::onRemove()
{
   if (mInScene)
   {
      removeFromScene();
      mInScene = false;
   }
   Parent::onRemove();
}

void MissionMarker::inspectPostApply()
{
   GameBase::inspectPostApply();
   // Flags the transform and scale edited in the inspector for sending to clients.
   setMaskBits(PositionMask);
}

void MissionMarker::onEditorEnable()
{
   if (mInScene) return;
   addToScene();
   mInScene = true;
}

void MissionMarker::onEditorDisable()
{
   if (!mInScene) return;
   removeFromScene();
   mInScene = false;
}

void MissionMarker::setWorldTransform(const MatrixF& transform)
{
   // Marks the change so clients receive the new transform together with the scale.
   SceneObject::setWorldTransform(transform);
   setMaskBits(PositionMask);
}

MissionMarker* MissionMarker::getLink(S32 n)
{
   // Only the three links exist; other numbers name nothing.
   if (n < 0 || n >= NumLinks) return nullptr;
   // On a client, a ghost index stored by unpackUpdate is tried first; once it resolves, the
   // marker is cached and the index cleared to -1. Without a connection to the server this step
   // does nothing.
   if (!mLink[n] && mLinkGhost[n] >= 0)
      if (NetConnection* connection = NetConnection::getConnectionToServer())
         if (MissionMarker* link = dynamic_cast<MissionMarker*>(connection->resolveGhost(mLinkGhost[n])))
         {
            mLink[n] = link;
            mLinkGhost[n] = -1;
         }
   // Falls back to a lookup by name; an object of that name that is not a MissionMarker gives
   // null, and the lookup is repeated on the next call.
   if (!mLink[n] && mLinkName[n] && mLinkName[n][0])
      mLink[n] = dynamic_cast<MissionMarker*>(Sim::findObject(mLinkName[n]));
   return mLink[n];
}

void MissionMarker::setupLinks()
{
   // An empty name leaves that slot's current link as it is.
   for (S32 i = 0; i < NumLinks; i++)
      if (mLinkName[i] && mLinkName[i][0])
         mLink[i] = dynamic_cast<MissionMarker*>(Sim::findObject(mLinkName[i]));
   // Marks the links for sending even when no name resolved.
   setMaskBits(LinkMask);
}

U32 MissionMarker::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   U32 retMask = Parent::packUpdate(connection, mask, stream);
   if (stream->writeFlag(mask & PositionMask))
   {
      stream->writeTransform(getTransform());
      stream->write(getScale().x);
      stream->write(getScale().y);
      stream->write(getScale().z);
   }
   // Each slot is a flag followed, when the flag is set, by a 13-bit ghost index, so the indices
   // sent here range from 0 to 8191.
   if (stream->writeFlag(mask & LinkMask))
      for (S32 i = 0; i < NumLinks; i++)
      {
         // Links named in the mission resolve here, once the markers they
         // name exist, without a script calling setupLinks first.
         getLink(i);
         if (mLink[i])
         {
            // The link is sent as this connection's ghost index. -1 means the linked marker has no
            // ghost on this client yet; the slot then goes out as an empty flag, and LinkMask is
            // returned so the links are sent again later.
            const S32 index = connection->getGhostIndex(mLink[i]);
            if (stream->writeFlag(index != -1))
               stream->writeInt(index, 13);
            else
               retMask |= LinkMask; // sent again once the link is ghosted
         }
         else
            stream->writeFlag(false);
      }
   return retMask;
}

void MissionMarker::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag())
   {
      MatrixF mat;
      stream->readTransform(&mat);
      Point3F scale;
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
      // Calls SceneObject's setter directly, skipping this class's override and its PositionMask.
      SceneObject::setWorldTransform(mat);
      setObjectScale(scale);
   }
   if (stream->readFlag())
      for (S32 i = 0; i < NumLinks; i++)
      {
         // Any earlier pending index is dropped before the slot is read.
         mLinkGhost[i] = -1;
         if (!stream->readFlag())
         {
            // A cleared flag means the server sent no link for this slot, either because there is
            // none or because it is not yet ghosted.
            mLink[i] = nullptr;
            continue;
         }
         const S32 index = stream->readInt(13);
         // An index that resolves to an object that is not a marker leaves the slot's previous
         // link and no pending index.
         if (MissionMarker* link = dynamic_cast<MissionMarker*>(connection->resolveGhost(index)))
            mLink[i] = link;
         else if (!connection->resolveGhost(index))
         {
            // Not arrived yet: resolved when asked for.
            mLink[i] = nullptr;
            // Kept for getLink, which retries the lookup through the connection to the server.
            mLinkGhost[i] = index;
         }
      }
}

ConsoleMethod(MissionMarker, getLink, S32, 3, 3,
              "(int n)Returns the marker linked in slot n (0 to 2), 0 when none.")
{
   // Slots outside 0 to 2 return 0 through getLink's range check; a non-numeric argument reads as
   // slot 0.
   MissionMarker* link = object->getLink(std::atoi(argv[2]));
   return link ? S32(link->getId()) : 0;
}

ConsoleMethod(MissionMarker, setOwner, void, 3, 3,
              "(int objectId)Sets the marker's owner object, as getOwner returns it.")
{
   // Only stores the number; nothing here checks that an object with that id exists.
   object->mOwner = std::atoi(argv[2]);
}

ConsoleMethod(MissionMarker, getOwner, S32, 2, 2, "()Returns the marker's owner object, 0 when none.")
{
   return object->mOwner;
}

ConsoleMethod(MissionMarker, setupLinks, void, 2, 2,
              "()Finds the linked markers by their names again and sends the links.")
{
   object->setupLinks();
}

// ---- way point -------------------------------------------------------------------------------

ImplementIntConsoleType(TypeWayPointTeam, WayPointTeam, "WayPointTeam");

ConsoleTypeGetData(TypeWayPointTeam)
{
   char* buffer = Con::getReturnBuffer(32);
   // Formats only the team number; the owning way point is not part of the text.
   std::snprintf(buffer, 32, "%d", static_cast<const WayPointTeam*>(dptr)->mTeamId);
   return buffer;
}

ConsoleTypeSetData(TypeWayPointTeam)
{
   // A value must be a single argument; anything else is reported and leaves the team unchanged.
   if (argc != 1)
   {
      Con::printf("(TypeWayPointTeam) Cannot set multiple args to a single S32.");
      return;
   }
   WayPointTeam* team = static_cast<WayPointTeam*>(dptr);
   team->mTeamId = std::atoi(argv[0]);
   // Before a server way point is added the record has no owner, so only the number is stored and
   // onAdd copies it later; after that, each change is mirrored and sent at once.
   if (team->mWayPoint && !team->mWayPoint->isGhost()) team->mWayPoint->onTeamChanged();
}

WayPoint::WayPoint() : mName(gStringTable->insert("", true)) {}

void WayPoint::initPersistFields()
{
   Parent::initPersistFields();
   // The way point's own "team" stands for GameBase's.
   removeField("team");
   addGroup("Misc");
   addField("name", TypeCaseString, Offset(mName, WayPoint), 1, nullptr,
            "Name of the way point for the game's scripts; sent to clients, where no HUD of the engine "
            "shows it.");
   // Backed by the team record, so script writes go through TypeWayPointTeam's setter and reach
   // onTeamChanged.
   addField("team", TypeWayPointTeam, Offset(mTeamRecord, WayPoint), 1, nullptr,
            "Number of the team the way point belongs to, for the game's scripts; it sets the object's team, "
            "is sent to clients and colours its square on a GuiMapHud (1 blue, 2 red, 3 yellow, 4 green, "
            "others white).");
   endGroup("Misc");
}

bool WayPoint::onAdd()
{
   if (!Parent::onAdd()) return false;
   // GameBase's team takes the value the record was given before the add.
   mTeam = mTeamRecord.mTeamId;
   if (isGhost())
   {
      // Clients gather each way point ghost in the WayPointSet when that set exists.
      if (SimSet* set = Sim::getWayPointSet()) set->addObject(this);
   }
   else
   {
      // Binds the record to this server object so later team writes reach onTeamChanged, and sends
      // the name and team with the first update.
      mTeamRecord.mWayPoint = this;
      setMaskBits(NameMask | TeamMask);
   }
   return true;
}

void WayPoint::onTeamChanged()
{
   mTeam = mTeamRecord.mTeamId;
   if (!isGhost()) setMaskBits(TeamMask);
}

void WayPoint::inspectPostApply()
{
   Parent::inspectPostApply();
   // Keeps mName non-null for the writeString in packUpdate.
   if (!mName) mName = gStringTable->insert("", true);
   setMaskBits(NameMask | TeamMask);
}

void WayPoint::setHidden(bool hidden)
{
   // The marker stays in the scene; the flag is for client scripts.
   mHidden = hidden;
   // Only the server sends the flag on to clients.
   if (!isGhost()) setMaskBits(HiddenMask);
}

U32 WayPoint::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   // Three independent flagged blocks, read back in the same order by unpackUpdate.
   if (stream->writeFlag(mask & NameMask)) stream->writeString(mName);
   if (stream->writeFlag(mask & TeamMask)) stream->write(mTeamRecord.mTeamId);
   if (stream->writeFlag(mask & HiddenMask)) stream->writeFlag(mHidden);
   return retMask;
}

void WayPoint::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag())
   {
      // The name is read into a 256-byte buffer and then interned, so the client's pointer stays
      // valid after the buffer goes.
      char text[256];
      stream->readString(text);
      mName = gStringTable->insert(text, true);
   }
   if (stream->readFlag())
   {
      stream->read(&mTeamRecord.mTeamId);
      // The client's GameBase team follows the received number, as onAdd does on the server.
      mTeam = mTeamRecord.mTeamId;
   }
   if (stream->readFlag()) mHidden = stream->readFlag();
}

// ---- spawn sphere ----------------------------------------------------------------------------

SpawnSphere::SpawnSphere()
{
   // Assigns the whole type mask, replacing the bits set by MissionMarker's constructor.
   mTypeMask = 0x2C01;
}

void SpawnSphere::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Dimensions");
   addField("radius", TypeF32, Offset(mRadius, SpawnSphere), 1, nullptr,
            "Radius of the sphere in world units, for the game's scripts; stored and sent, not acted on.");
   endGroup("Dimensions");
   addGroup("Weight");
   addField("sphereWeight", TypeF32, Offset(mSphereWeight, SpawnSphere), 1, nullptr,
            "How likely the game's scripts are to choose this sphere among others; stored and sent, not "
            "acted on.");
   addField("indoorWeight", TypeF32, Offset(mIndoorWeight, SpawnSphere), 1, nullptr,
            "How likely the game's scripts are to spawn indoors in this sphere; stored and sent, not acted "
            "on.");
   addField("outdoorWeight", TypeF32, Offset(mOutdoorWeight, SpawnSphere), 1, nullptr,
            "How likely the game's scripts are to spawn outdoors in this sphere; stored and sent, not acted "
            "on.");
   endGroup("Weight");
}

bool SpawnSphere::onAdd()
{
   if (!Parent::onAdd()) return false;
   // The server sends the radius and weights with the first update.
   if (!isGhost()) setMaskBits(UpdateSphereMask);
   return true;
}

void SpawnSphere::inspectPostApply()
{
   Parent::inspectPostApply();
   // Inspector edits to the four values are sent again.
   setMaskBits(UpdateSphereMask);
}

U32 SpawnSphere::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   // All four floats travel together whenever the bit is set.
   if (stream->writeFlag(mask & UpdateSphereMask))
   {
      stream->write(mRadius);
      stream->write(mSphereWeight);
      stream->write(mIndoorWeight);
      stream->write(mOutdoorWeight);
   }
   return retMask;
}

void SpawnSphere::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag())
   {
      stream->read(&mRadius);
      stream->read(&mSphereWeight);
      stream->read(&mIndoorWeight);
      stream->read(&mOutdoorWeight);
   }
}
