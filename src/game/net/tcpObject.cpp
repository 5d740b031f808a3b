/*
 * Wraps one socket for script: each object holding a socket sits in the chain
 * smTable[chainOf(tag)], so find, and through it dispatchNotify, can route socket-layer events by
 * socket number. connect, listen, disconnect and processArguments move the object between sockets
 * through adoptSocket and unlinkSocket. offerReceived hands a received block to onReceive until it
 * is used up; text mode cuts it into lines for onLine, and binary mode collects it in mDownload
 * for saveBufferToFile. Every script callback goes through callScript, which reports whether the
 * object survived, and each receiving path stops once it did not. getFile and postFile build fixed
 * HTTP requests and send them as text or bytes.
 */
#include "game/net/tcpObject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/simSet.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/event.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(TCPObject);
ConsoleClassDoc(
    TCPObject,
    "A script object over one TCP socket: it connects or listens, sends text, and hands what arrives to its "
    "onLine callback line by line, or collects it in binary mode to save to a file.");

// Chain heads linked through mNextInTable; an object with a valid mTag is in exactly one chain,
// and unlinkSocket takes it out before the tag changes or the object goes.
TCPObject* TCPObject::smTable[TCPObject::TableSize] = {};

namespace
{
   // Byte counts are passed to the socket layer and kept in the download state as S32, so larger
   // sizes are refused.
   const S32 MaxS32 = 0x7fffffff;

   // Keeps only the low bits of the tag, which gives an index below TableSize for any tag; find
   // uses the same mask. With a TableSize of 16, tag 37 lands in chain 5.
   U32 chainOf(NetSocket tag)
   {
      return U32(tag) & (TCPObject::TableSize - 1);
   }

   bool contains(const U8* data, size_t length, const char* text)
   {
      const size_t textLength = std::strlen(text);
      return std::search(data, data + length, text, text + textLength) != data + length;
   }

   // "~/" and "./" name places relative to the running script.
   bool expandScriptPath(const char* name, char* buffer, U32 size)
   {
      // Only names beginning with "~/" or "./" are expanded; any other name is copied unchanged if
      // it fits with its terminator, so with size 1024 a 1024-character name fails.
      if ((name[0] == '~' || name[0] == '.') && name[1] == '/')
         return Con::expandFilename(name, buffer, size);
      if (std::strlen(name) >= size)
         return false;
      std::strcpy(buffer, name);
      return true;
   }
}

TCPObject::TCPObject()
   : mTag(InvalidSocket),
     mNextInTable(nullptr),
     mBinary(false),
     mBufferSize(0),
     mReceived(0)
{
}

TCPObject::~TCPObject()
{
   // Closing and unlinking here keeps smTable from pointing at a destroyed object.
   disconnect();
}

bool TCPObject::processArguments(S32 argc, const char** argv)
{
   // With one argument, the number is taken as an existing socket, such as the %tag handed to
   // onConnectRequest, and adopted; two or more arguments are refused.
   if (argc == 0)
      return true;
   if (argc == 1)
   {
      adoptSocket(NetSocket(std::atoi(argv[0])));
      return true;
   }
   return false;
}

bool TCPObject::onAdd()
{
   if (!Parent::onAdd())
      return false;
   const char* name = getName();
   // Script methods defined under the object's name are found for its callbacks only if linking
   // that namespace under the class's namespace succeeds; otherwise mNameSpace stays as it was.
   if (name && name[0] && Con::linkNamespaces(getClassRep()->getClassName(), name))
      mNameSpace = Con::lookupNamespace(name);
   if (SimGroup* group = Sim::getTCPGroup())
      group->addObject(this);
   return true;
}

TCPObject* TCPObject::find(U32 tag)
{
   // Walks only the chain the tag maps to, comparing whole tags, since different sockets share a
   // chain.
   for (TCPObject* walk = smTable[tag & (TableSize - 1)]; walk; walk = walk->mNextInTable)
      if (U32(walk->mTag) == tag)
         return walk;
   return nullptr;
}

void TCPObject::dispatchNotify(const ConnectedNotifyEvent& event)
{
   TCPObject* object = find(event.tag);
   // Events for a socket that no object holds, for example after unlinkSocket, are dropped.
   if (!object)
      return;
   switch (event.state)
   {
      case ConnectedNotifyEvent::DNSResolved:
         object->onDNSResolved();
         break;
      case ConnectedNotifyEvent::DNSFailed:
         object->onDNSFailed();
         break;
      case ConnectedNotifyEvent::Connected:
         object->onConnected();
         break;
      case ConnectedNotifyEvent::ConnectFailed:
         object->onConnectFailed();
         break;
      case ConnectedNotifyEvent::Disconnected:
         object->onDisconnect();
         break;
      default:
         break;
   }
}

void TCPObject::offerReceived(U8* data, U32 size)
{
   U32 offset = 0;
   while (offset < size)
   {
      // onReceive returns how many bytes it used. For the 5 bytes "ab\ncd", the first call sends
      // "ab" to onLine and returns 3, and the second keeps "cd" pending and returns 2.
      const U32 used = onReceive(data + offset, size - offset);
      // An object that takes nothing would otherwise be offered the same
      // bytes for ever.
      if (used == 0)
         break;
      // A count larger than the remainder is clamped, so offset never passes size.
      offset += used < size - offset ? used : size - offset;
   }
}

void TCPObject::unlinkSocket()
{
   // Walking pointers to links lets the head and an inner link be removed the same way; an object
   // that is in no chain just falls off the end. The socket itself is not closed here.
   TCPObject** link = &smTable[chainOf(mTag)];
   while (*link)
   {
      if (*link == this)
      {
         *link = mNextInTable;
         break;
      }
      link = &(*link)->mNextInTable;
   }
   mNextInTable = nullptr;
   mTag = InvalidSocket;
}

void TCPObject::adoptSocket(NetSocket tag)
{
   // The old socket is only unlinked, never closed; connect and listen close it first through
   // disconnect.
   unlinkSocket();
   if (tag == InvalidSocket)
      return;
   mTag = tag;
   mNextInTable = smTable[chainOf(tag)];
   smTable[chainOf(tag)] = this;
}

// A socket given up for another is closed: nothing else would close it.
void TCPObject::connect(const char* addressText)
{
   disconnect();
   adoptSocket(Net::openConnectTo(addressText));
}

bool TCPObject::listen(U16 port)
{
   disconnect();
   adoptSocket(Net::openListenPort(port));
   // False when no port could be opened, in which case the object is left without a socket.
   return mTag != InvalidSocket;
}

void TCPObject::disconnect()
{
   if (mTag != InvalidSocket)
      Net::closeConnectTo(mTag);
   unlinkSocket();
}

bool TCPObject::callScript(S32 argc, const char* name, const char* arg1, const char* arg2)
{
   // The script may delete the object during the call; the pointer then turns null, and a false
   // result tells callers not to touch any member afterwards.
   SimObjectPtr<TCPObject> self(this);
   Con::executef(this, argc, name, arg1, arg2);
   return !self.isNull();
}

bool TCPObject::sendBytes(const U8* data, size_t length)
{
   // A length over MaxS32 cannot be passed as S32 and fails like a socket error; either failure
   // raises onSendError.
   if (length > size_t(MaxS32) || Net::sendtoSocket(mTag, data, S32(length)) != Net::NoError)
   {
      callScript(1, "onSendError");
      return false;
   }
   return true;
}

// ---- receiving ----------------------------------------------------------------

U32 TCPObject::onReceive(U8* buffer, U32 bufferLength)
{
   // After "disconnect" the rest of an arrival is not delivered.
   if (mTag == InvalidSocket)
      return bufferLength;
   // The mode is read anew on every call, so a mode switched inside a callback applies to the rest
   // of the same arrival.
   return mBinary ? receiveBinary(buffer, bufferLength) : receiveLines(buffer, bufferLength);
}

U32 TCPObject::receiveLines(U8* buffer, U32 bufferLength)
{
   U32 end = 0;
   // Both '\n' and a NUL byte end a line, so "a\0b\n" gives the lines "a" and "b".
   while (end < bufferLength && buffer[end] != '\n' && buffer[end] != 0)
      end++;
   // No line end in this block: the whole block waits in mPendingLine and is used up.
   if (end == bufferLength)
   {
      mPendingLine.append(reinterpret_cast<const char*>(buffer), bufferLength);
      return bufferLength;
   }

   std::string line;
   if (!mPendingLine.empty())
   {
      // Taken out first: onLine may put another pending line in place.
      line.swap(mPendingLine);
      line.append(reinterpret_cast<const char*>(buffer), end);
      // The '\r' is stripped after joining, so "ab\r" left pending from one block and a lone "\n"
      // in the next still give "ab".
      if (!line.empty() && line.back() == '\r')
         line.pop_back();
   }
   else
   {
      U32 length = end;
      if (length > 0 && buffer[length - 1] == '\r')
         length--;
      line.assign(reinterpret_cast<const char*>(buffer), length);
   }
   if (!onLine(line.c_str()))
      return bufferLength; // deleted: nothing of this arrival is offered again
   // One past the line end, so the terminator is used up too.
   return end + 1;
}

U32 TCPObject::receiveBinary(U8* buffer, U32 bufferLength)
{
   // Summed in S64 so the test itself cannot overflow; a block that would pass MaxS32 is dropped
   // whole.
   if (S64(mReceived) + bufferLength > MaxS32)
   {
      Con::errorf("TCPObject::onReceive - download larger than %d bytes, rest dropped.", MaxS32);
      return bufferLength;
   }
   const S32 total = mReceived + S32(bufferLength);
   // Growing exactly to the received total (plus one spare byte) means that after setBinary alone
   // (mBufferSize 0) a first piece of 500 bytes sets mBufferSize to 500, reports "100.0" and
   // raises onDownloadComplete. Each later piece does the same.
   if (mBufferSize < total)
   {
      mDownload.resize(size_t(total) + 1);
      mBufferSize = total;
   }
   else if (mDownload.size() < size_t(mBufferSize))
      mDownload.resize(size_t(mBufferSize));
   std::memcpy(mDownload.data() + mReceived, buffer, bufferLength);
   mReceived = total;

   char percent[32];
   // After setBinarySize(2000), 500 bytes received give "25.0".
   std::snprintf(percent, sizeof(percent), "%0.1f", F64(mReceived) / F64(mBufferSize) * 100.0);
   // A script that deletes the object in onDownloadProgress gets no onDownloadComplete.
   if (!callScript(2, "onDownloadProgress", percent))
      return bufferLength;
   if (mReceived == mBufferSize)
      callScript(1, "onDownloadComplete");
   return bufferLength;
}

bool TCPObject::onLine(const char* line)
{
   return callScript(2, "onLine", line);
}

void TCPObject::setBinarySize(S32 size)
{
   mBinary = true;
   // A size of zero or less only switches to binary mode; a positive size sets the expected total,
   // zero-fills the buffer and drops any partial text line.
   if (size > 0)
   {
      mBufferSize = size;
      mDownload.assign(size_t(size), 0);
      mPendingLine.clear();
   }
}

void TCPObject::setBinary(bool binary)
{
   // Only the mode changes; buffered bytes, counts and any pending line are kept.
   mBinary = binary;
}

bool TCPObject::saveBufferToFile(const char* fileName)
{
   // Only the mReceived bytes are written, so a partial download is saved as far as it got.
   if (mReceived <= 0)
      return false;
   // These texts anywhere in the data count as an error page, and no file is written.
   if (contains(mDownload.data(), size_t(mReceived), "HTTP Error") ||
       contains(mDownload.data(), size_t(mReceived), "Bad Request (Invalid Hostname)"))
   {
      callScript(1, "onDownloadError");
      return false;
   }
   char path[1024];
   FileStream stream;
   // Each of these failures returns false without a script callback.
   if (!gResourceManager || !expandScriptPath(fileName, path, sizeof(path)) ||
       !ResourceManager::checkWriteFileName("TCPObject::saveBufferToFile", path) ||
       !gResourceManager->openFileForWrite(stream, path))
      return false;
   stream.write(U32(mReceived), mDownload.data());
   // True only if the stream is still sound after the write and the flush succeeds; the stream is
   // closed either way.
   const bool written = stream.getStatus() == Stream::StatusOk && stream.flush();
   stream.close();
   return written;
}

// ---- notifications --------------------------------------------------------------

void TCPObject::onConnectionRequest(const NetAddress* address, U32 connectionTag)
{
   char text[Net::AddressStringSize];
   Net::addressToString(address, text);
   char tag[16];
   // Passed as decimal text, the form processArguments reads back with atoi.
   std::snprintf(tag, sizeof(tag), "%u", connectionTag);
   callScript(3, "onConnectRequest", text, tag);
}

void TCPObject::onDNSResolved()
{
   callScript(1, "onDNSResolved");
}

void TCPObject::onDNSFailed()
{
   // The socket layer has closed the socket already; its number may be
   // reused, so a later "disconnect" must not close it again.
   unlinkSocket();
   callScript(1, "onDNSFailed");
}

void TCPObject::onConnected()
{
   callScript(1, "onConnected");
}

void TCPObject::onConnectFailed()
{
   // Released now rather than by a later "disconnect", when its number may
   // belong to another socket.
   disconnect();
   callScript(1, "onConnectFailed");
}

void TCPObject::onDisconnect()
{
   // In text mode a last line with no line end is delivered before onDisconnect, and is swapped
   // out so it cannot be delivered twice.
   if (!mBinary && !mPendingLine.empty())
   {
      std::string line;
      line.swap(mPendingLine);
      if (!onLine(line.c_str()))
         return;
   }
   if (!callScript(1, "onDisconnect"))
      return;
   // The binary buffer is freed only after onDisconnect returns, so the script can still call
   // saveBufferToFile from that callback.
   if (mBinary)
   {
      mDownload.clear();
      mDownload.shrink_to_fit();
      mBufferSize = 0;
      mReceived = 0;
   }
}

// ---- fixed requests -------------------------------------------------------------

const char* TCPObject::getFormBoundary()
{
   // Used both in the Content-Type header and to open and close each form part in postFile.
   return "KESTROVAFORMBOUNDARY";
}

bool TCPObject::getFile()
{
   const char* host = Con::getVariable("$Pref::Net::FileHost");
   std::string request = "GET Skellan.asp HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\nHost: ";
   // An unset or empty $Pref::Net::FileHost falls back to "localhost"; the result is whatever
   // sendText returns.
   request += host && host[0] ? host : "localhost";
   request += "\r\n";
   return sendText(request);
}

bool TCPObject::postFile(const char* fileName, const char* contentType, const char* host, const char* script)
{
   Stream* stream = gResourceManager ? gResourceManager->openStream(fileName) : nullptr;
   if (!stream)
   {
      Con::errorf("Unable to load %s!", fileName);
      return false;
   }
   const U32 size = gResourceManager->getSize(fileName);
   std::vector<U8> file(size);
   U32 delivered = 0;
   if (size)
   {
      const U32 start = stream->getPosition();
      stream->read(size, file.data());
      // Counts only the bytes the stream actually advanced, capped at size, so a short read sends
      // what was read and Content-Length still matches the body.
      delivered = std::min(stream->getPosition() - start, size);
   }
   gResourceManager->closeStream(stream);
   file.resize(delivered);

   const std::string boundary = getFormBoundary();
   std::string part = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"filMyFile\"; filename=\"";
   part += fileName;
   part += "\"\r\nContent-Type: ";
   part += contentType;
   part += "\r\n\r\n";
   // The send button's field closes the form; its value is its caption.
   const std::string trailer = "\r\n--" + boundary +
                               "\r\nContent-Disposition: form-data; name=\"cmdSend\"\r\n\r\nSend\r\n--" + boundary +
                               "--\r\n";

   // Content-Length covers the body alone: the opening part, the file bytes and the trailer, not
   // the request headers.
   const size_t contentLength = part.size() + file.size() + trailer.size();
   std::string request = "POST ";
   request += script;
   request += " HTTP/1.1\r\nCache-Control: no-cache\r\nConnection: Keep-Alive\r\nHost: ";
   request += host;
   request += "\r\nUser-Agent: Mozilla/4.0 (compatible; Windows NT 6.0)\r\nContent-Length: ";
   request += std::to_string(contentLength);
   request += "\r\nAccept: image/gif, image/jpeg, image/png, application/pdf, application/msword, "
              "application/vnd.ms-excel, application/vnd.ms-powerpoint, */*\r\n"
              "Accept-Encoding: gzip, deflate\r\nAccept-Language: en-us\r\n"
              "Content-Type: multipart/form-data; boundary=";
   request += boundary;
   request += "\r\n\r\n";

   std::vector<U8> message;
   message.reserve(request.size() + contentLength);
   message.insert(message.end(), request.begin(), request.end());
   message.insert(message.end(), part.begin(), part.end());
   message.insert(message.end(), file.begin(), file.end());
   message.insert(message.end(), trailer.begin(), trailer.end());
   // The send result is reported only through onSendError; the method returns true once the file
   // could be opened.
   sendBytes(message.data(), message.size());
   return true;
}

// ---- console methods -------------------------------------------------------------

ConsoleMethod(TCPObject, send, void, 3, 0, "(...)Parameters are transmitted as strings, one at a time.")
{
   // The script's own parameters start at argv[2]; empty strings are skipped without a send.
   for (S32 i = 2; i < argc; i++)
   {
      const size_t length = std::strlen(argv[i]);
      // A piece that did not go leaves the stream broken: stop there.
      if (length && !object->sendBytes(reinterpret_cast<const U8*>(argv[i]), length))
         return;
   }
}

ConsoleMethod(TCPObject, listen, bool, 3, 3, "(int port)Start listening on the specified ports for connections.")
{
   // The port is cut to 16 bits, so "70000" listens on 4464.
   return object->listen(U16(std::atoi(argv[2])));
}

ConsoleMethod(TCPObject, connect, void, 3, 3, "(string addr)Connect to the given address.")
{
   object->connect(argv[2]);
}

ConsoleMethod(TCPObject, disconnect, void, 2, 2, "Disconnect from whatever we're connected to, if anything.")
{
   object->disconnect();
}

ConsoleMethod(TCPObject, getFile, bool, 2, 2, "()Gets a file with a query string")
{
   return object->getFile();
}

ConsoleMethod(TCPObject, postFile, bool, 6, 6,
              "(string filename, string contentType, string host, string script)Sends a file to the server using a "
              "POST.")
{
   return object->postFile(argv[2], argv[3], argv[4], argv[5]);
}

ConsoleMethod(TCPObject, saveBufferToFile, bool, 3, 3,
              "(string filename)Save the data recieved since isBinary(true) to a file.")
{
   return object->saveBufferToFile(argv[2]);
}

ConsoleMethod(TCPObject, setBinarySize, void, 3, 3,
              "(int filesize)Starts to accumulate recived data into a buffer and initialises an array of size "
              "filesize. This can be saved with saveBufferToFile")
{
   // Text that is not a number reads as 0, which only switches to binary mode.
   object->setBinarySize(std::atoi(argv[2]));
}

ConsoleMethod(TCPObject, setBinary, void, 3, 3,
              "(bool true/false)Starts to accumulate recived data into a buffer. This can be saved with "
              "saveBufferToFile")
{
   // Read as a number, so only numeric text other than 0 turns binary mode on; "true" reads as 0.
   object->setBinary(std::atoi(argv[2]) != 0);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(TCPObject, onSendError, "%this", "the object",
                   "When send cannot hand the bytes to the socket (HTTPObject also when the request path is "
                   "too long once encoded).");
ConsoleCallbackDoc(TCPObject, onDownloadProgress, "%this, %percent", "the object",
                   "For each piece received while the object is in binary mode (setBinary); %percent is how "
                   "much of the expected size has arrived, with one decimal.");
ConsoleCallbackDoc(TCPObject, onDownloadComplete, "%this", "the object",
                   "In binary mode, when all the expected bytes have arrived.");
ConsoleCallbackDoc(
    TCPObject, onDownloadError, "%this", "the object",
    "When saveBufferToFile finds an HTTP error page in the received bytes; nothing is written.");
// A piece ended by a NUL byte also counts as a line.
ConsoleCallbackDoc(TCPObject, onLine, "%this, %line", "the object",
                   "For each line received (without its line end), in text mode; the last line without a "
                   "line end comes when the other side closes.");
ConsoleCallbackDoc(TCPObject, onConnectRequest, "%this, %address, %tag", "the object",
                   "On a listening object, when another program connects; %tag is the new socket, for a "
                   "TCPObject to take over.");
ConsoleCallbackDoc(TCPObject, onDNSResolved, "%this", "the object",
                   "When the name of the host to connect to has been resolved.");
ConsoleCallbackDoc(TCPObject, onDNSFailed, "%this", "the object",
                   "When the name of the host cannot be resolved.");
ConsoleCallbackDoc(TCPObject, onConnected, "%this", "the object", "When the connection is made.");
ConsoleCallbackDoc(TCPObject, onConnectFailed, "%this", "the object", "When the connection cannot be made.");
// Comes after any last onLine.
ConsoleCallbackDoc(TCPObject, onDisconnect, "%this", "the object",
                   "When the other side closes the connection.");
