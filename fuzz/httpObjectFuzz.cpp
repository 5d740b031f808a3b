// Fuzz target: what a web server or TCP peer sends back, through the script
// objects that read it: HTTPObject's status line, headers, chunk sizes and
// chunked body; TCPObject's line mode and binary mode; and HTTPSObject's
// status code and body lines as its web session hands them over. A body
// line "delete" or "disconnect" makes the script callback do that, as
// scripts do in the middle of a response.
//
// Input: byte 0 picks the object (HTTPObject, TCPObject lines, TCPObject
// binary, HTTPSObject), byte 1 the size of each received batch (1 to 256),
// byte 2 for HTTPSObject the status code; the rest is the response.
// Seeds: responses written by seeds.sh.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "game/net/httpObject.h"
#include "game/net/httpsObject.h"
#include "game/net/tcpObject.h"
#include "platform/platformNet.h"
#include "platform/platformWebRequest.h"

namespace
{
const U8* gResponse = nullptr;
size_t gResponseSize = 0;
size_t gBatch = 1;
U32 gStatusCode = 200;

// A web session whose every step completes at once and whose reads hand out
// the response in batches.
class ResponseSession : public WebSession
{
public:
   StatusCallback callback = nullptr;
   void* context = nullptr;
   size_t at = 0;
   U32 readLength = 0;

   Handle connect(const char*, U16, void* ctx) override
   {
      context = ctx;
      report(0x10, StatusHandleCreated);
      return reinterpret_cast<Handle>(0x10);
   }
   Handle openRequest(Handle, const char*, const char*, U32, void*) override
   {
      report(0x20, StatusHandleCreated);
      return reinterpret_cast<Handle>(0x20);
   }
   bool addRequestHeaders(Handle, const char*) override { return true; }
   bool sendRequest(Handle, const void*, U32, void*) override
   {
      report(1, StatusRequestComplete);
      return false;
   }
   bool endRequest(Handle, void*) override
   {
      report(1, StatusRequestComplete);
      return false;
   }
   bool queryStatusCode(Handle, U32* code) override
   {
      *code = gStatusCode;
      return true;
   }
   bool readFile(Handle, void* buffer, U32 capacity, void*) override
   {
      const size_t left = gResponseSize - at;
      readLength = U32(left < gBatch ? left : gBatch);
      if (readLength > capacity) readLength = capacity;
      std::memcpy(buffer, gResponse + at, readLength);
      at += readLength;
      return true;
   }
   U32 getReadLength(Handle) override { return readLength; }
   void closeHandle(Handle) override {}
   U32 getLastError() override { return 0; }

private:
   void report(uintptr_t value, U32 status)
   {
      const AsyncResult result = {value, 0};
      callback(context, status, &result, sizeof(result));
   }
};

WebSession* openResponseSession(const char*, WebSession::StatusCallback callback, U32*)
{
   ResponseSession* session = new ResponseSession;
   session->callback = callback;
   return session;
}

void offerInBatches(TCPObject* object)
{
   SimObjectPtr<TCPObject> alive(object);
   // Each batch is its own receive event, as the socket layer posts them.
   for (size_t at = 0; at < gResponseSize && !alive.isNull() && object->getSocket() != InvalidSocket;)
   {
      const size_t count = gResponseSize - at < gBatch ? gResponseSize - at : gBatch;
      U8 bytes[256];
      std::memcpy(bytes, gResponse + at, count);
      object->offerReceived(bytes, U32(count));
      at += count;
   }
   if (alive.isNull()) return;
   // The server closes the connection.
   if (object->getSocket() != InvalidSocket) object->onDisconnect();
   if (!alive.isNull()) object->deleteObject();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   Sim::init();
   WebSession::setFactory(openResponseSession);
   Con::evaluate("function FuzzWeb::onLine(%this, %line)"
                 "{ if (%line $= \"delete\") %this.delete(); else if (%line $= \"disconnect\") %this.disconnect(); }");
   // The script's code is freed at exit, so that the leak check sees only
   // what an input lost.
   std::atexit(
       []()
       {
          Sim::shutdown();
          Con::shutdown();
       });
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 3) return 0;
   const U8 mode = data[0] & 3;
   gBatch = size_t(data[1]) + 1;
   gStatusCode = (data[2] & 0x80) ? 404 : 200;
   gResponse = data + 3;
   gResponseSize = size - 3;

   if (mode == 3)
   {
      HTTPSObject* object = new HTTPSObject;
      if (!object->registerObject("FuzzWeb"))
      {
         delete object;
         return 0;
      }
      SimObjectPtr<HTTPSObject> alive(object);
      object->connect(nullptr, "https", "GET", "127.0.0.1", "/page", -1, nullptr);
      // Each tick takes one step; a read of at least one byte per step.
      for (size_t tick = 0; tick < gResponseSize + 16 && !alive.isNull() && object->getState() != HTTPSObject::Idle;
           tick++)
         object->processTick();
      if (!alive.isNull()) object->deleteObject();
      return 0;
   }

   TCPObject* object = mode == 0 ? new HTTPObject : new TCPObject;
   if (!object->registerObject("FuzzWeb"))
   {
      delete object;
      return 0;
   }
   // A socket that is not connected: the object owns it and closes it.
   object->adoptSocket(Net::openSocket());
   if (mode == 2) object->setBinary(true);
   offerInBatches(object);
   return 0;
}
