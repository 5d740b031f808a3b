/*
 * Holds the paths (knot positions, rotations, times, smoothing) on the server and on the client,
 * and carries them between the two. storePath replaces a path on the server and posts a
 * PathManagerEvent to each connection that already has its mission paths. sendAllPaths sends the
 * full store, and the first event tells the client to clear its own. On the client, the event's
 * process hands the path to receivePath, which accepts only a replacement or the next index. A
 * separate demo format saves and restores only positions, times and total times.
 */
#include "sim/pathManager.h"

#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

PathManager* gServerPathManager = nullptr;
PathManager* gClientPathManager = nullptr;

namespace
{
// Bits left to read; exact for packets and blocks of whole bytes.
U32 bitsLeft(BitStream* stream)
{
   // The bytes still readable plus the byte position give the block's end in bytes; subtracting
   // the bit cursor gives the bits remaining, and a negative result becomes 0.
   const S64 left = S64(stream->getReadByteSize() + stream->getPosition()) * 8 - stream->getCurPos();
   return left > 0 ? U32(left) : 0;
}

// Demo record sizes: an entry's total time and knot count, a knot's
// position and ms to next.
const U32 kDemoEntryBits = 2 * 32;
const U32 kDemoKnotBits = 4 * 32;
} // namespace

PathManager::PathManager(bool isClient) : mIsClient(isClient) {}

PathManager::~PathManager()
{
   clearPaths();
}

void PathManager::clearPaths()
{
   for (PathEntry* entry : mPaths)
      delete entry;
   mPaths.clear();
}

U32 PathManager::newPath()
{
   // New paths take the next index; earlier indices keep their place.
   mPaths.push_back(new PathEntry);
   return mPaths.size() - 1;
}

void PathManager::storePath(U32 index, const Vector<Point3F>& positions, const Vector<QuatF>& rotations,
                            const Vector<U32>& msToNext, const Vector<U32>& smoothingType)
{
   // A path keeps its index across clearServerPaths; its slot may be gone.
   if (index >= mPaths.size())
   {
      Con::errorf("PathManager::storePath - no path %u.", index);
      return;
   }
   PathEntry& entry = *mPaths[index];
   entry.positions = positions;
   entry.rotations = rotations;
   entry.msToNext = msToNext;
   entry.smoothingType = smoothingType;
   // The sum stops at the largest U32 instead of wrapping to a short path.
   U64 total = 0;
   for (U32 ms : msToNext)
      total += ms;
   // The total is kept in the entry so getPathTotalTime need not add the knots up.
   entry.totalTime = U32(getMin(total, U64(U32_MAX)));

   SimGroup* clients = Sim::getClientGroup();
   if (!clients) return;
   for (SimObject* object : *clients)
   {
      NetConnection* connection = dynamic_cast<NetConnection*>(object);
      // Connections that have not received their mission paths yet get no update from here.
      if (!connection || !connection->getMissionPathsSent()) continue;
      PathManagerEvent* event = new PathManagerEvent;
      event->modifiedPath = index;
      event->clearPaths = false;
      event->path = entry;
      connection->postNetEvent(event);
   }
}

void PathManager::sendAllPaths(NetConnection* connection)
{
   for (U32 i = 0; i < mPaths.size(); i++)
   {
      PathManagerEvent* event = new PathManagerEvent;
      event->modifiedPath = i;
      // Only the first event clears the client's store; with no paths, no event is sent.
      event->clearPaths = i == 0;
      event->path = *mPaths[i];
      connection->postNetEvent(event);
   }
}

U32 PathManager::getPathTotalTime(U32 index) const
{
   return index < mPaths.size() ? mPaths[index]->totalTime : 0;
}

U32 PathManager::getPathTimeBits(U32 index) const
{
   // Counts the bits needed to hold the total time, with at least 1: 0 or 1 give 1, 5 gives 3, and
   // 8 gives 4.
   U32 time = getPathTotalTime(index);
   U32 bits = 1;
   while (time > 1)
   {
      time >>= 1;
      bits++;
   }
   return bits;
}

bool PathManager::receivePath(U32 index, bool clear, const PathEntry& entry)
{
   // Refused with the store unchanged.
   if (index > (clear ? 0 : mPaths.size())) return false;
   if (clear) clearPaths();
   if (index == mPaths.size())
      mPaths.push_back(new PathEntry(entry));
   else
      *mPaths[index] = entry;
   return true;
}

void PathManager::writeDemoState(BitStream* stream)
{
   // Layout: path count, then per path its total time and knot count, then per knot x, y, z and ms
   // to next. Rotations and smoothing are not written.
   stream->write(mPaths.size());
   for (const PathEntry* entry : mPaths)
   {
      stream->write(entry->totalTime);
      stream->write(entry->positions.size());
      for (U32 k = 0; k < entry->positions.size(); k++)
      {
         stream->write(entry->positions[k].x);
         stream->write(entry->positions[k].y);
         stream->write(entry->positions[k].z);
         // A knot with no time entry is written with 0.
         stream->write(k < entry->msToNext.size() ? entry->msToNext[k] : 0u);
      }
   }
}

bool PathManager::readDemoState(BitStream* stream)
{
   clearPaths();
   U32 count = 0;
   stream->read(&count);
   // Counts are checked against what the block still holds before anything
   // is allocated for them.
   if (!stream->isValid() || count > bitsLeft(stream) / kDemoEntryBits)
   {
      Con::errorf("PathManager::readDemoState - bad path count %u.", count);
      return false;
   }
   for (U32 i = 0; i < count; i++)
   {
      PathEntry* entry = new PathEntry;
      // The entry is stored before its knots are checked, so that clearPaths frees it on failure.
      mPaths.push_back(entry);
      U32 knots = 0;
      stream->read(&entry->totalTime);
      stream->read(&knots);
      if (!stream->isValid() || knots > bitsLeft(stream) / kDemoKnotBits)
      {
         Con::errorf("PathManager::readDemoState - bad knot count %u.", knots);
         clearPaths();
         return false;
      }
      entry->positions.setSize(knots);
      entry->msToNext.setSize(knots);
      for (U32 k = 0; k < knots; k++)
      {
         stream->read(&entry->positions[k].x);
         stream->read(&entry->positions[k].y);
         stream->read(&entry->positions[k].z);
         stream->read(&entry->msToNext[k]);
      }
   }
   // A read that ran past the end shows only here; the partly read store is discarded.
   if (!stream->isValid())
   {
      clearPaths();
      return false;
   }
   return true;
}

// ---------------------------------------------------------------------------
// PathManagerEvent

ImplementNetworkClass(PathManagerEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirServerToClient);
ConsoleClassDoc(PathManagerEvent, "A network message that carries one path of the server's path store to a "
                                  "client, so that objects following the path move the same on both sides.");

void PathManagerEvent::pack(NetConnection*, BitStream* stream)
{
   stream->write(modifiedPath);
   stream->writeFlag(clearPaths);
   stream->write(path.totalTime);
   const U32 knots = path.positions.size();
   stream->write(knots);
   for (U32 k = 0; k < knots; k++)
   {
      const Point3F& p = path.positions[k];
      // A knot with no rotation is sent as the identity quaternion, and missing times and
      // smoothing types as 0, so every knot has the same size on the wire.
      const QuatF q = k < path.rotations.size() ? path.rotations[k] : QuatF(0.0f, 0.0f, 0.0f, 1.0f);
      stream->write(p.x);
      stream->write(p.y);
      stream->write(p.z);
      stream->write(q.x);
      stream->write(q.y);
      stream->write(q.z);
      stream->write(q.w);
      stream->write(k < path.msToNext.size() ? path.msToNext[k] : 0u);
      stream->write(k < path.smoothingType.size() ? path.smoothingType[k] : 0u);
   }
}

void PathManagerEvent::unpack(NetConnection*, BitStream* stream)
{
   stream->read(&modifiedPath);
   clearPaths = stream->readFlag();
   stream->read(&path.totalTime);
   U32 knots = 0;
   stream->read(&knots);
   // The count comes from the peer: it must fit in what the packet holds.
   if (!stream->isValid() || knots > bitsLeft(stream) / KnotBits)
   {
      NetConnection::setLastError("Invalid packet: path knot count %u.", knots);
      // On failure the path's arrays are left as they were, and no knots are read.
      return;
   }
   path.positions.setSize(knots);
   path.rotations.setSize(knots);
   path.msToNext.setSize(knots);
   path.smoothingType.setSize(knots);
   for (U32 k = 0; k < knots; k++)
   {
      Point3F& p = path.positions[k];
      QuatF& q = path.rotations[k];
      stream->read(&p.x);
      stream->read(&p.y);
      stream->read(&p.z);
      stream->read(&q.x);
      stream->read(&q.y);
      stream->read(&q.z);
      stream->read(&q.w);
      stream->read(&path.msToNext[k]);
      stream->read(&path.smoothingType[k]);
   }
}

void PathManagerEvent::process(NetConnection*)
{
   // Without a client store the event has no effect.
   if (!gClientPathManager) return;
   if (!gClientPathManager->receivePath(modifiedPath, clearPaths, path))
      NetConnection::setLastError("Invalid packet: path index %u beyond the store.", modifiedPath);
}
