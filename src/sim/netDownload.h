#ifndef SIM_NETDOWNLOAD_H
#define SIM_NETDOWNLOAD_H

// The two events of a file transfer over a connection: the client's request
// for the files it lacks, and the server's file data in small chunks.

#include "sim/netConnection.h"
#include "sim/netEvent.h"

// Up to 31 resource paths the client wants, in order.
class FileDownloadRequestEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   enum
   {
      PathSlotSize = NetConnection::MaxFilePathLength + 1,
   };

   // The first (up to) 31 paths of the list, or none.
   explicit FileDownloadRequestEvent(const Vector<char*>* paths = nullptr);
   DeclareConsoleClass(FileDownloadRequestEvent);

   void write(NetConnection* connection, BitStream* stream) override { pack(connection, stream); }
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   // Server: sends the first path that can be sent.
   void process(NetConnection* connection) override;

   U32 getPathCount() const { return mPathCount; }
   const char* getPath(U32 index) const { return mPaths[index]; }

private:
   U32 mPathCount;
   char mPaths[NetConnection::MaxFileRequestPaths][PathSlotSize];
};

// Up to 63 bytes of the file being sent; no bytes means no such file.
class FileChunkEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   FileChunkEvent(const U8* data = nullptr, U32 count = 0);
   DeclareConsoleClass(FileChunkEvent);

   void write(NetConnection* connection, BitStream* stream) override { pack(connection, stream); }
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   void process(NetConnection* connection) override;
   // Each delivered chunk releases the next one.
   void notifyDelivered(NetConnection* connection, bool delivered) override;

   U32 getCount() const { return mCount; }

private:
   U8 mData[NetConnection::FileChunkSize];
   U32 mCount;
};

#endif
