#ifndef GAME_NET_HTTPSOBJECT_H
#define GAME_NET_HTTPSOBJECT_H

// Script object for one asynchronous HTTP or HTTPS request at a time. The
// answer reaches the script as callbacks on the object: "onConnectRequest",
// "onDNSResolved", "onConnected", one "onLine" per line of the body, then
// "onDisconnect"; failures give "onDNSFailed", "onConnectFailed" or
// "onHTTPError" (the status code). Status reports of the platform's web
// session that arrive on other threads are queued and handled by the tick on
// the main thread; each tick takes at most one step of the request.

#include <string>
#include <thread>

#include "console/simObject.h"
#include "core/iTickable.h"
#include "platform/platformWebRequest.h"

class HTTPSObject : public SimObject, public virtual ITickable
{
   typedef SimObject Parent;

public:
   // What the request waits for.
   enum State
   {
      Idle = -1,
      Connect = 0,
      OpenRequest = 1,
      SendRequest = 2,
      EndRequest = 3,
      Read = 4,
   };

   static const U32 ReadSize = 1024;

   HTTPSObject();
   ~HTTPSObject() override;
   DeclareConsoleClass(HTTPSObject);

   bool onAdd() override;

   // Abandons any request in progress and starts this one. Port -1 means
   // the protocol's default; "https" in any case uses TLS.
   void connect(const char* headers, const char* protocol, const char* verb, const char* host,
                const char* objectName, S32 port, const char* postData);
   // Abandons the request in progress without a callback.
   void reset();

   // The platform session's report entry: handled at once on the thread that
   // made the object, queued from any other thread and from the session's
   // poll (the tick handles the queue right after it).
   static void statusCallback(void* context, U32 status, const void* info, U32 infoLength);

   void processTick() override;
   void interpolateTick(F32) override {}
   void advanceTime(F32) override {}

   S32 getState() const { return mState; }
   bool isSecure() const { return mSecure; }
   U32 getQueuedCount() const;

private:
   struct StatusRecord;

   void tick(const bool& alive);
   void handleStatus(U32 status, const void* info, U32 infoLength);
   // Connect and open-request steps: both wait for a created handle.
   void onHandleStatus(const char* op, const char* call, WebSession::Handle* handle, U32 status,
                       const WebSession::AsyncResult& result);
   void onSendRequestStatus(U32 status, const WebSession::AsyncResult& result);
   void onEndRequestStatus(U32 status, const WebSession::AsyncResult& result);
   void onReadResponseStatus(U32 status, const WebSession::AsyncResult& result);
   void startRead();
   // false when the object or the request did not survive the script call.
   bool emitLines(const char* bytes, U32 count);
   bool notify(const char* callback, const char* argument = nullptr, const char* argument2 = nullptr);
   // Reports a failed step: the message, the callback, then the object goes
   // idle unless the callback already started another request.
   void fail(const char* callback);

   std::thread::id mOwnerThread;
   void* mQueueLock;
   StatusRecord* mQueueHead;
   StatusRecord* mQueueTail;
   U32 mQueueCount;

   WebSession* mSession;
   S32 mState;
   WebSession::Handle mConnection;
   WebSession::Handle mRequest;
   bool mStepSignalled;
   bool mSecure;
   // Every reset starts a new request generation; callbacks compare it.
   U32 mGeneration;
   std::string mVerb;
   std::string mHost;
   std::string mObjectName;
   std::string mPostData;
   std::string mHeaders;
   char mReadBuffer[ReadSize];
   std::string mLineBuffer;
   // Reports raised inside the session's poll are queued, not handled.
   bool mPolling;
   // Set while a tick or a script call is on the stack; cleared by the
   // destructor so the caller stops touching the object.
   bool* mAlive;
};

#endif
