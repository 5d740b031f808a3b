#ifndef SIM_PATHMANAGER_H
#define SIM_PATHMANAGER_H

// Paths followed by moving objects, kept as compact knot lists so both sides
// can evaluate a path by index. The server's store sends every path to each
// client (PathManagerEvent); a client's store is written into demo files.

#include "core/tVector.h"
#include "math/mPoint.h"
#include "math/mQuat.h"
#include "platform/types.h"
#include "sim/netEvent.h"

class BitStream;
class NetConnection;

class PathManager
{
public:
   struct PathEntry
   {
      U32 totalTime = 0; // ms, the sum of msToNext
      Vector<Point3F> positions;
      Vector<QuatF> rotations;
      Vector<U32> smoothingType; // 0 linear, 1 spline
      Vector<U32> msToNext;
   };

   // isClient: false for the server's store, true for the client's.
   explicit PathManager(bool isClient);
   ~PathManager();
   PathManager(const PathManager&) = delete;
   PathManager& operator=(const PathManager&) = delete;

   bool isClient() const { return mIsClient; }
   void clearPaths();

   // ---- server -------------------------------------------------------------
   // Appends an empty path; its index.
   U32 newPath();
   // Copies the knots into path index and sends it to every client that has
   // received the paths.
   void storePath(U32 index, const Vector<Point3F>& positions, const Vector<QuatF>& rotations,
                  const Vector<U32>& msToNext, const Vector<U32>& smoothingType);
   // One event per path, the first clearing the client's store; nothing
   // without paths.
   void sendAllPaths(NetConnection* connection);

   // ---- both ---------------------------------------------------------------
   U32 getPathCount() const { return mPaths.size(); }
   // Null past the end.
   const PathEntry* getPath(U32 index) const { return index < mPaths.size() ? mPaths[index] : nullptr; }
   // 0 for an index past the end.
   U32 getPathTotalTime(U32 index) const;
   // Bits needed to send a time on the path: 1 for 0, else floor(log2) + 1.
   U32 getPathTimeBits(U32 index) const;

   // ---- client -------------------------------------------------------------
   // Replaces path index or appends at index == count (counted after the
   // clear); false, with nothing changed, for an index beyond that.
   bool receivePath(U32 index, bool clear, const PathEntry& entry);
   // Total times, positions and ms to next only; reading replaces the store.
   void writeDemoState(BitStream* stream);
   bool readDemoState(BitStream* stream);

private:
   bool mIsClient;
   Vector<PathEntry*> mPaths;
};

extern PathManager* gServerPathManager;
extern PathManager* gClientPathManager;

// One path for the client's store; guaranteed ordered.
class PathManagerEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   enum
   {
      // Bits of one knot on the wire: position, rotation, ms to next and
      // smoothing type, 32 bits each.
      KnotBits = 9 * 32,
   };

   PathManagerEvent() { mGuaranteeType = GuaranteedOrdered; }
   DeclareConsoleClass(PathManagerEvent);

   void write(NetConnection* connection, BitStream* stream) override { pack(connection, stream); }
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   void process(NetConnection* connection) override;

   U32 modifiedPath = 0;
   bool clearPaths = false;
   PathManager::PathEntry path;
};

#endif
