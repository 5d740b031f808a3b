#ifndef GAME_NET_TCPOBJECT_H
#define GAME_NET_TCPOBJECT_H

// Script object over one TCP socket: connects or listens, sends text, and
// hands what arrives to scripts line by line ("onLine") or, in binary mode,
// collects it into a buffer that can be saved to a file.

#include <string>
#include <vector>

#include "console/simObject.h"
#include "platform/platformNet.h"
#include "platform/types.h"

struct ConnectedNotifyEvent;

class TCPObject : public SimObject
{
   typedef SimObject Parent;

public:
   enum
   {
      // Chains of the socket-tag table, indexed by the tag's low byte.
      TableSize = 256,
   };

   TCPObject();
   ~TCPObject() override;

   DeclareConsoleClass(TCPObject);

   // No argument: no socket; one argument: adopts that socket tag (a
   // connection offered through "onConnectRequest").
   bool processArguments(S32 argc, const char** argv) override;
   // Links a named object's namespace below its class and joins TCPGroup.
   bool onAdd() override;

   // The object registered under a socket tag, or null.
   static TCPObject* find(U32 tag);
   // Routes a socket state change to the object under its tag, if any; both
   // programs' event loops share it.
   static void dispatchNotify(const ConnectedNotifyEvent& event);

   // Offers received bytes until all are consumed or a pass consumes nothing.
   void offerReceived(U8* data, U32 size);

   // Offered received bytes; answers how many it consumed (never 0 for a
   // non-empty offer).
   virtual U32 onReceive(U8* buffer, U32 bufferLength);
   // One received line; calls "onLine". False when the object was deleted
   // by the callback.
   virtual bool onLine(const char* line);
   virtual void onConnectionRequest(const NetAddress* address, U32 connectionTag);
   virtual void onDNSResolved();
   virtual void onDNSFailed();
   virtual void onConnected();
   virtual void onConnectFailed();
   virtual void onDisconnect();

   void connect(const char* addressText);
   // False when the port could not be opened.
   bool listen(U16 port);
   // Closes the socket without any callback; the object stays.
   void disconnect();
   // Takes over a socket: leaves the old tag's chain, joins the new one.
   void adoptSocket(NetSocket tag);
   NetSocket getSocket() const { return mTag; }

   // Sends bytes as they are; a failure calls "onSendError".
   bool sendBytes(const U8* data, size_t length);
   bool sendText(const std::string& text)
   {
      return sendBytes(reinterpret_cast<const U8*>(text.data()), text.size());
   }

   void setBinary(bool binary);
   void setBinarySize(S32 size);
   bool isBinary() const { return mBinary; }
   bool saveBufferToFile(const char* fileName);

   // The fixed page request to $Pref::Net::FileHost.
   bool getFile();
   // Uploads a file as a multipart form to script on host.
   bool postFile(const char* fileName, const char* contentType, const char* host, const char* script);

   // The multipart boundary word of postFile (20 capital letters).
   static const char* getFormBoundary();

protected:
   // Line mode: delivers at most one line from buffer per call.
   U32 receiveLines(U8* buffer, U32 bufferLength);
   // Binary mode: stores everything and reports progress.
   U32 receiveBinary(U8* buffer, U32 bufferLength);
   // Calls a script callback; false when the callback deleted this object.
   bool callScript(S32 argc, const char* name, const char* arg1 = nullptr, const char* arg2 = nullptr);
   // Leaves the tag table without closing the socket.
   void unlinkSocket();

   NetSocket mTag;
   TCPObject* mNextInTable;
   bool mBinary;
   // Line mode: the pending partial line.
   std::string mPendingLine;
   // Binary mode: the download; mBufferSize is its expected size.
   std::vector<U8> mDownload;
   S32 mBufferSize;
   S32 mReceived;

private:
   static TCPObject* smTable[TableSize];
};

#endif
