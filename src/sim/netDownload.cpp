// File transfer over a connection: a client that lacks the files of a
// ghost-always object asks the server for them; the server streams each one
// as ordered chunk events, up to 32 of them in flight.

#include "sim/netDownload.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/consoleParser.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

// The request event joins the game class group and may travel either way on the wire; its
// process() then refuses it when it arrives on a connection to a server.
ImplementNetworkClass(FileDownloadRequestEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(
    FileDownloadRequestEvent,
    "A network message in which a client asks the server for the files it lacks (up to 31 paths).");
ImplementNetworkClass(FileChunkEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(FileChunkEvent,
                "A network message that carries the next piece (up to 63 bytes) of a file the server sends "
                "to a client; an empty piece means the server has no such file.");

// ---- paths -------------------------------------------------------------------------------

namespace
{
// The extension is the text after the last dot of the final path component, compared
// case-insensitively, first against the fixed names and then against the extension of the parser
// that getParserForFile returns for the path, if there is one.
bool isScriptFile(const char* path)
{
   const char* slash = std::strrchr(path, '/');
   // Starting at the last slash keeps a dot in a folder name, as in "v1.2/readme", from being
   // taken as an extension.
   const char* dot = std::strrchr(slash ? slash : path, '.');
   if (!dot) return false;
   const char* extension = dot + 1;
   // Compiled scripts carry ".dso" whatever grammar they came from.
   static const char* const fixed[] = {"cs", "dso", "gui"};
   for (const char* name : fixed)
      if (Platform::stringCompareNoCase(extension, name) == 0) return true;
   const ConsoleParser* parser = ConsoleParser::getParserForFile(path);
   return parser && parser->extension && Platform::stringCompareNoCase(parser->extension, extension) == 0;
}
} // namespace

// Checks a server-supplied path before it is requested and again before it is written. Example:
// "data/x.png" passes; "x.png" fails for having no folder; "data//x" and "data/" fail on an empty
// component; "a\b" and "c:x" fail at once.
bool NetConnection::isDownloadablePath(const char* path)
{
   if (!path || !path[0] || std::strlen(path) > MaxFilePathLength) return false;
   if (path[0] == '/' || std::strchr(path, '\\') || std::strchr(path, ':')) return false;
   // Normalised: no empty, "." or ".." component; and below some folder,
   // as the checked write path needs.
   bool inFolder = false;
   // Each pass measures one component, up to the next slash or to the end of the string.
   for (const char* p = path;;)
   {
      const char* end = std::strchr(p, '/');
      const size_t length = end ? size_t(end - p) : std::strlen(p);
      if (length == 0 || (length == 1 && p[0] == '.') || (length == 2 && p[0] == '.' && p[1] == '.'))
         return false;
      if (!end) break;
      inFolder = true;
      p = end + 1;
   }
   // Only after the text checks and the script check does the resource manager's own rule for
   // writable names decide.
   if (!inFolder || isScriptFile(path)) return false;
   return ResourceManager::isValidWriteFileName(path);
}

// Unlike the client check, this accepts backslashes and repeated separators and skips "."
// components, but refuses any "..". Example: "data\.\maps//a.mis" becomes "data/maps/a.mis".
bool NetConnection::normaliseUploadPath(const char* path, char* out, U32 outSize)
{
   if (!path || !path[0] || !out || !outSize) return false;
   if (path[0] == '/' || path[0] == '\\' || std::strchr(path, ':')) return false;
   U32 length = 0;
   for (const char* p = path; *p;)
   {
      while (*p == '/' || *p == '\\')
         p++;
      const char* start = p;
      while (*p && *p != '/' && *p != '\\')
         p++;
      const U32 size = U32(p - start);
      // An empty or "." component adds nothing; p already points past it, so the loop goes on from
      // there.
      if (size == 0 || (size == 1 && start[0] == '.')) continue;
      if (size == 2 && start[0] == '.' && start[1] == '.') return false;
      // The 2 reserves room for a separator and the closing zero, so out[length] below stays
      // inside outSize.
      if (length + size + 2 > outSize) return false;
      if (length) out[length++] = '/';
      std::memcpy(out + length, start, size);
      length += size;
   }
   out[length] = 0;
   // A path of only "." components, such as "./.", normalises to nothing and is refused.
   if (!length || length > MaxFilePathLength) return false;
   // Links inside the tree must not lead out of it.
   return ResourceManager::isValidWriteFileName(out);
}

// ---- client ------------------------------------------------------------------------------

void NetConnection::addMissingFile(const char* path)
{
   // The list owns this copy; dropFirstMissingFile, clearFileTransfer or the filter in
   // sendNextFileDownloadRequest frees it.
   const size_t length = std::strlen(path);
   char* copy = new char[length + 1];
   std::memcpy(copy, path, length + 1);
   mMissingFiles.push_back(copy);
}

void NetConnection::dropFirstMissingFile()
{
   if (mMissingFiles.empty()) return;
   delete[] mMissingFiles[0];
   mMissingFiles.erase(U32(0));
}

// Drives the client side. A new request goes out when the list first fills and again after each
// saved file or each DownloadNextRequest answer, so at most one request is handled at a time.
void NetConnection::sendNextFileDownloadRequest()
{
   // Paths come from data the server sent: one that may not be written
   // here counts as absent on the server.
   for (U32 i = 0; i < mMissingFiles.size();)
   {
      if (isDownloadablePath(mMissingFiles[i]))
      {
         i++;
         continue;
      }
      Con::warnf("NetConnection::sendNextFileDownloadRequest - not requesting '%s'.", mMissingFiles[i]);
      delete[] mMissingFiles[i];
      mMissingFiles.erase(i);
   }
   const bool neverDownload = Con::getBoolVariable("$NetConnection::neverDownloadFiles");
   // Only leading entries are dropped: a later path that already exists stays until it reaches the
   // front.
   while (!mMissingFiles.empty() &&
          (neverDownload || (gResourceManager && gResourceManager->find(mMissingFiles[0]))))
      dropFirstMissingFile();

   if (mMissingFiles.empty())
   {
      mFileRequestPending = false;
      mRequestedPaths = 0;
      fileDownloadSegmentComplete();
      return;
   }
   // The event copies at most MaxFileRequestPaths paths, so with 40 missing, 31 are requested and
   // the other 9 wait for the next request.
   FileDownloadRequestEvent* request = new FileDownloadRequestEvent(&mMissingFiles);
   for (U32 i = 0; i < request->getPathCount(); i++)
      Con::printf("Sending request for file %s", request->getPath(i));
   // nextRequestReceived drops this many paths from the front when the server sends no file for
   // them.
   mRequestedPaths = request->getPathCount();
   mFileRequestPending = true;
   postNetEvent(request);
}

void NetConnection::fileDownloadSegmentComplete()
{
   // The ghost-always queue resumes only if it holds objects; the argument is whether this
   // connection has saved any file yet.
   if (mGhostAlwaysQueue.size()) loadGhostAlwaysObjects(mNumDownloadedFiles != 0);
}

// Only a connection with a local ghost table, the receiving side, accepts the size the server
// announces.
void NetConnection::fileSizeReceived(U32 size)
{
   if (!mLocalGhosts)
   {
      setLastError("Invalid packet.");
      return;
   }
   // The size comes from the peer: bound it before sizing the buffer.
   delete[] mReceiveBuffer;
   mReceiveBuffer = nullptr;
   // When this is refused, the buffer stays null, so every later chunk of this file fails the
   // buffer check in chunkReceived.
   if (size > U32(MaxDownloadFileSize) || mMissingFiles.empty())
   {
      setLastError("Invalid file chunk from server.");
      return;
   }
   // One byte at least, so an empty file still has a non-null buffer.
   mReceiveBuffer = new U8[size ? size : 1];
   mFileSize = size;
   mFilePosition = 0;
   // The server answers the rest of the request once this file is saved.
   mRequestedPaths = 0;
   // An empty file gets no chunk at all.
   if (!size) saveReceivedFile();
}

// Handles DownloadNextRequest. Example: a request for 3 paths the server lacks brings 3 empty
// chunks, each of which drops one path and lowers mRequestedPaths to 0; this answer then drops
// nothing more and asks for the rest.
void NetConnection::nextRequestReceived()
{
   if (!mLocalGhosts)
   {
      setLastError("Invalid packet.");
      return;
   }
   // A server that uploads nothing answers each path and the request once
   // more; only the first answer after a request counts.
   if (!mFileRequestPending) return;
   // No file of the last request arrived: the server has none of them.
   for (U32 i = 0; i < mRequestedPaths; i++)
      dropFirstMissingFile();
   mRequestedPaths = 0;
   sendNextFileDownloadRequest();
}

// Chunks arrive in the order sent, so each one is appended at mFilePosition. Example: for a
// 100-byte file, a 63-byte chunk reports 63 of 100 to script and a 37-byte chunk completes the
// file and saves it.
void NetConnection::chunkReceived(const U8* data, U32 count)
{
   if (!mLocalGhosts)
   {
      setLastError("Invalid packet.");
      return;
   }
   if (!count)
   {
      delete[] mReceiveBuffer;
      mReceiveBuffer = nullptr;
      mFileSize = mFilePosition = 0;
      dropFirstMissingFile();
      if (mRequestedPaths) mRequestedPaths--;
      return;
   }
   // mFilePosition never exceeds mFileSize, so this subtraction cannot wrap; a chunk that would
   // overrun the announced size is refused.
   if (!mReceiveBuffer || count > mFileSize - mFilePosition)
   {
      setLastError("Invalid file chunk from server.");
      delete[] mReceiveBuffer;
      mReceiveBuffer = nullptr;
      return;
   }
   std::memcpy(mReceiveBuffer + mFilePosition, data, count);
   mFilePosition += count;
   if (mFilePosition == mFileSize)
   {
      saveReceivedFile();
      return;
   }
   // Sixteen characters hold any U32 in decimal, which takes at most ten digits.
   char received[16], size[16];
   std::snprintf(received, sizeof(received), "%u", mFilePosition);
   std::snprintf(size, sizeof(size), "%u", mFileSize);
   Con::executeFunctionf(4, "onFileChunkReceived", mMissingFiles[0], received, size);
   if (isRemoved()) return;
}

// A path refused here is dropped without writing and the transfer moves on; when opening or
// writing fails, the error is set and the buffer and list are left as they are.
void NetConnection::saveReceivedFile()
{
   const char* path = mMissingFiles[0];
   Con::printf("Saving file %s.", path);
   const bool allowed = isDownloadablePath(path);
   if (allowed)
   {
      FileStream stream;
      if (!gResourceManager || !gResourceManager->openFileForWrite(stream, path))
      {
         setLastError("Couldn't open file downloaded by server.");
         return;
      }
      // A zero-size file writes nothing but still counts as downloaded.
      const bool written = !mFileSize || stream.write(mFileSize, mReceiveBuffer);
      stream.close();
      if (!written)
      {
         setLastError("Couldn't open file downloaded by server.");
         return;
      }
      mNumDownloadedFiles++;
   }
   else
      Con::warnf("NetConnection::saveReceivedFile - not writing '%s'.", path);
   dropFirstMissingFile();
   delete[] mReceiveBuffer;
   mReceiveBuffer = nullptr;
   mFileSize = mFilePosition = 0;
   sendNextFileDownloadRequest();
}

// Resets both the client side (missing list, buffer) and the server side (upload stream).
void NetConnection::clearFileTransfer()
{
   while (!mMissingFiles.empty())
      dropFirstMissingFile();
   delete[] mReceiveBuffer;
   mReceiveBuffer = nullptr;
   if (mUploadStream && gResourceManager) gResourceManager->closeStream(mUploadStream);
   mUploadStream = nullptr;
   mFileSize = mFilePosition = 0;
   mRequestedPaths = 0;
   mFileRequestPending = false;
}

// ---- server ------------------------------------------------------------------------------

bool NetConnection::sendFile(const char* path)
{
   // A null path ends a request: DownloadNextRequest tells the client that no file of it will
   // come.
   if (!path || Con::getBoolVariable("$NetConnection::neverUploadFiles"))
   {
      sendConnectionMessage(DownloadNextRequest, 0, 0);
      return false;
   }
   // A refused path is answered exactly like a missing one.
   char normal[MaxFilePathLength + 1];
   Stream* stream = nullptr;
   // The stream is opened under the normalised name; the log lines print the path as requested.
   if (gResourceManager && normaliseUploadPath(path, normal, sizeof(normal)))
      stream = gResourceManager->openStream(normal);
   if (!stream)
   {
      Con::printf("No such file '%s'.", path);
      postNetEvent(new FileChunkEvent);
      return false;
   }
   // A new file replaces any upload still open on this connection.
   if (mUploadStream) gResourceManager->closeStream(mUploadStream);
   Con::printf("Sending file '%s'.", path);
   mUploadStream = stream;
   mFileSize = gResourceManager->getSize(normal);
   mFilePosition = 0;
   sendConnectionMessage(DownloadFileSize, mFileSize, 0);
   // Primes the window: each delivered chunk sends one more through notifyDelivered. A 1000-byte
   // file needs 16 chunks, so the 17th call closes the stream and the rest return at once.
   for (U32 i = 0; i < FileChunksInFlight; i++)
      sendNextFileChunk();
   return true;
}

void NetConnection::sendNextFileChunk()
{
   if (!mUploadStream) return;
   if (mFilePosition >= mFileSize)
   {
      gResourceManager->closeStream(mUploadStream);
      mUploadStream = nullptr;
      return;
   }
   // Example: at position 945 of 1000, the last chunk carries 55 bytes.
   const U32 count = getMin(U32(FileChunkSize), mFileSize - mFilePosition);
   U8 data[FileChunkSize];
   if (!mUploadStream->read(count, data))
   {
      Con::errorf("NetConnection::sendNextFileChunk - read failed at byte %u of %u.", mFilePosition, mFileSize);
      gResourceManager->closeStream(mUploadStream);
      mUploadStream = nullptr;
      return;
   }
   mFilePosition += count;
   postNetEvent(new FileChunkEvent(data, count));
}

// ---- events ------------------------------------------------------------------------------

FileDownloadRequestEvent::FileDownloadRequestEvent(const Vector<char*>* paths) : mPathCount(0)
{
   // Ordered delivery keeps paths and chunks in the order they were posted.
   mGuaranteeType = GuaranteedOrdered;
   if (!paths) return;
   // Paths past 31 stay in the client's list for a later request; the 5-bit count written by pack
   // holds 0..31.
   mPathCount = getMin(paths->size(), U32(NetConnection::MaxFileRequestPaths));
   for (U32 i = 0; i < mPathCount; i++)
   {
      // A longer path is cut to fit its slot and always ends with a zero.
      std::strncpy(mPaths[i], (*paths)[i], PathSlotSize - 1);
      mPaths[i][PathSlotSize - 1] = 0;
   }
}

void FileDownloadRequestEvent::pack(NetConnection*, BitStream* stream)
{
   stream->writeInt(S32(mPathCount), 5);
   for (U32 i = 0; i < mPathCount; i++)
      stream->writeString(mPaths[i]);
}

void FileDownloadRequestEvent::unpack(NetConnection*, BitStream* stream)
{
   mPathCount = U32(stream->readInt(5));
   for (U32 i = 0; i < mPathCount; i++)
      stream->readString(mPaths[i]);
}

// Paths are tried in order until one is sent; each missing path before it has already been
// answered with an empty chunk.
void FileDownloadRequestEvent::process(NetConnection* connection)
{
   // Only a client asks for files; its server answers.
   if (connection->isConnectionToServer())
   {
      NetConnection::setLastError("Invalid packet.");
      return;
   }
   for (U32 i = 0; i < mPathCount; i++)
      if (connection->sendFile(mPaths[i])) return;
   // Reached when no path was sent, including a request with no paths.
   connection->sendFile(nullptr);
}

// Without data the count stays 0, making the empty chunk that tells the client the server has no
// such file.
FileChunkEvent::FileChunkEvent(const U8* data, U32 count) : mCount(0)
{
   mGuaranteeType = GuaranteedOrdered;
   if (data) mCount = getMin(count, U32(NetConnection::FileChunkSize));
   if (mCount) std::memcpy(mData, data, mCount);
}

void FileChunkEvent::pack(NetConnection*, BitStream* stream)
{
   // Six bits hold 0..63, matching FileChunkSize; the data follows as count * 8 bits.
   stream->writeInt(S32(mCount), 6);
   stream->writeBits(S32(mCount * 8), mData);
}

void FileChunkEvent::unpack(NetConnection*, BitStream* stream)
{
   mCount = U32(stream->readInt(6)); // at most 63
   stream->readBits(S32(mCount * 8), mData);
}

void FileChunkEvent::process(NetConnection* connection)
{
   connection->chunkReceived(mData, mCount);
}

// The flag is ignored: every delivery notice pulls the next chunk, keeping up to
// FileChunksInFlight chunks of the current file outstanding.
void FileChunkEvent::notifyDelivered(NetConnection* connection, bool)
{
   if (!connection->isRemoved()) connection->sendNextFileChunk();
}

// Script callbacks made here, for the scripting reference.
ConsoleFunctionCallbackDoc(onFileChunkReceived, "%file, %received, %size",
                           "On the client, for each piece of a missing file downloaded from the server; "
                           "%received and %size in bytes.");
