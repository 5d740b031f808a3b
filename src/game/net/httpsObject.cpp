/*
 * Runs one web request at a time through the platform WebSession as a state machine: Connect,
 * OpenRequest, SendRequest, EndRequest, then Read repeated until a read returns no bytes.
 * statusCallback handles session reports directly, or queues them as StatusRecords under
 * mQueueLock. Each tick handles the queue and, when a report has set mStepSignalled, starts the
 * next session call. Script callbacks go through notify. notify detects that the script deleted
 * the object (through the mAlive flag chain) or started a different request (through a changed
 * mGeneration), so that callers stop before touching stale state.
 */
#include "game/net/httpsObject.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/consoleObject.h"
#include "platform/platformMutex.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

namespace
{
   const char* const c_agent = "Drovik HTTPSObject";
}

// A status report copied off the thread it arrived on.
struct HTTPSObject::StatusRecord
{
   // The report code exactly as the session passed it to statusCallback.
   U32 status;
   // A private copy of the report bytes, or null when there were none; it is freed with delete[]
   // by whoever takes the record off the queue, either the tick or the destructor.
   U8* info;
   U32 infoLength;
   // Links records in arrival order from mQueueHead to mQueueTail.
   StatusRecord* next;
};

ImplementConsoleClass(HTTPSObject);
ConsoleClassDoc(HTTPSObject, "A script object for one HTTP or HTTPS request at a time; the answer arrives as "
                             "callbacks such as onConnected, onLine for each line of the body and "
                             "onDisconnect, and failures as onDNSFailed, onConnectFailed or onHTTPError.");

HTTPSObject::HTTPSObject()
   : mOwnerThread(std::this_thread::get_id()), mQueueLock(Mutex::create()), mQueueHead(nullptr),
     mQueueTail(nullptr), mQueueCount(0), mSession(nullptr), mState(Idle), mConnection(nullptr),
     mRequest(nullptr), mStepSignalled(false), mSecure(false), mGeneration(0), mPolling(false),
     mAlive(nullptr)
{
   // Lets the tick system call processTick, which drives every step after the first.
   setProcessTicks(true);
   U32 error = 0;
   // On failure mSession stays null, and every later connect ends at once in onConnectFailed.
   mSession = WebSession::open(c_agent, &HTTPSObject::statusCallback, &error);
   if (!mSession)
      Con::typedErrorf(Con::WebRequest, "HTTPSObject::HTTPSObject(): InternetOpenA returned error code %d",
                       S32(error));
}

HTTPSObject::~HTTPSObject()
{
   // Queued records are freed first, under the lock, because other threads may still append to the
   // queue.
   Mutex::lock(mQueueLock);
   while (StatusRecord* record = mQueueHead)
   {
      mQueueHead = record->next;
      delete[] record->info;
      delete record;
   }
   mQueueTail = nullptr;
   mQueueCount = 0;
   Mutex::unlock(mQueueLock);
   Mutex::destroy(mQueueLock);
   // reset closes any open request and connection handles before the session itself is deleted.
   reset();
   delete mSession;
   // Tells a tick or notify further up the stack that the object is gone, so it returns without
   // touching members.
   if (mAlive)
      *mAlive = false;
}

bool HTTPSObject::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Scripts may define the callbacks on the object's name.
   const char* name = getName();
   AbstractClassRep* rep = getClassRep();
   // After linking, callbacks defined on the object's name are found as well as those on the
   // class; mNameSpace changes only when linking succeeds.
   if (name && name[0] && rep && Con::linkNamespaces(rep->getClassName(), name))
      mNameSpace = Con::lookupNamespace(name);
   return true;
}

U32 HTTPSObject::getQueuedCount() const
{
   // Locked because other threads may be appending records at the same time.
   Mutex::lock(mQueueLock);
   const U32 count = mQueueCount;
   Mutex::unlock(mQueueLock);
   return count;
}

// ---------------------------------------------------------------------------
// Requests

void HTTPSObject::connect(const char* headers, const char* protocol, const char* verb, const char* host,
                          const char* objectName, S32 port, const char* postData)
{
   // Without a session, the callback fires but nothing is reset.
   if (!mSession)
   {
      Con::typedErrorf(Con::WebRequest, "HTTPSObject::connect: This HTTPSObject's constructor failed.");
      notify("onConnectFailed");
      return;
   }

   // Abandons any earlier request and starts a new generation before the new fields are stored.
   reset();
   mVerb = verb ? verb : "";
   mHost = host ? host : "";
   mObjectName = objectName ? objectName : "";
   mPostData = postData ? postData : "";
   mHeaders = headers ? headers : "";
   // Any case: a signed request must never go out in the clear.
   mSecure = protocol && Platform::stringCompareNoCase(protocol, "HTTPS") == 0;

   // Stops when the script deleted the object or replaced this request inside onConnectRequest.
   if (!notify("onConnectRequest", mHost.c_str(), "0"))
      return;

   mState = Connect;
   // Port -1 selects 443 for HTTPS and 80 otherwise; any other value is cut to U16, e.g. 8080 is
   // used as given.
   const U16 defaultPort = mSecure ? 443 : 80;
   // The Connect step continues when onHandleStatus stores the connection handle and sets
   // mStepSignalled.
   mSession->connect(mHost.c_str(), port == -1 ? defaultPort : U16(port), this);
}

void HTTPSObject::reset()
{
   // Any notify still on the stack sees the changed generation and returns false, so its caller
   // does not go on with the abandoned request.
   mGeneration++;
   mState = Idle;
   // Keeps the tick from starting a step for the abandoned request.
   mStepSignalled = false;
   if (mSession)
   {
      // The request handle is closed before the connection it was opened on.
      if (mRequest)
         mSession->closeHandle(mRequest);
      if (mConnection)
         mSession->closeHandle(mConnection);
   }
   mRequest = nullptr;
   mConnection = nullptr;
   mVerb.clear();
   mHost.clear();
   mObjectName.clear();
   mPostData.clear();
   mHeaders.clear();
   mLineBuffer.clear();
   mSecure = false;
}

bool HTTPSObject::notify(const char* callback, const char* argument, const char* argument2)
{
   // The local flag is chained through mAlive: the destructor writes false to the innermost flag,
   // and the code below passes that on to the outer one.
   bool alive = true;
   bool* outer = mAlive;
   mAlive = &alive;
   const U32 generation = mGeneration;
   if (argument2)
      Con::executef(this, 3, callback, argument, argument2);
   else if (argument)
      Con::executef(this, 2, callback, argument);
   else
      Con::executef(this, 1, callback);
   // The object is gone, so mAlive is not restored and no member is read.
   if (!alive)
   {
      if (outer)
         *outer = false;
      return false;
   }
   mAlive = outer;
   // true only when the object survived and no reset or new connect happened during the callback.
   return generation == mGeneration;
}

void HTTPSObject::fail(const char* callback)
{
   // No reset when the callback deleted the object or already started another request.
   if (notify(callback))
      reset();
}

// ---------------------------------------------------------------------------
// Status reports

void HTTPSObject::statusCallback(void* context, U32 status, const void* info, U32 infoLength)
{
   HTTPSObject* object = static_cast<HTTPSObject*>(context);
   // A null context is ignored.
   if (!object)
      return;
   // Reports arriving during the session's poll are queued even on the owner thread.
   if (std::this_thread::get_id() == object->mOwnerThread && !object->mPolling)
   {
      object->handleStatus(status, info, infoLength);
      return;
   }

   StatusRecord* record = new StatusRecord{status, nullptr, 0, nullptr};
   // The bytes are copied so the record owns them; a report with no bytes keeps info null.
   if (info && infoLength)
   {
      record->info = new U8[infoLength];
      std::memcpy(record->info, info, infoLength);
      record->infoLength = infoLength;
   }
   Mutex::lock(object->mQueueLock);
   // Appends at the tail, so the tick handles reports in arrival order.
   if (object->mQueueTail)
      object->mQueueTail->next = record;
   else
      object->mQueueHead = record;
   object->mQueueTail = record;
   object->mQueueCount++;
   Mutex::unlock(object->mQueueLock);
}

void HTTPSObject::handleStatus(U32 status, const void* info, U32 infoLength)
{
   // Stays {0, 0} when the report is shorter than AsyncResult, so the handlers see a zero result
   // and error.
   WebSession::AsyncResult result = {0, 0};
   if (info && infoLength >= sizeof(result))
      std::memcpy(&result, info, sizeof(result));

   // The state picks the handler; reports that arrive in Idle are ignored.
   switch (mState)
   {
   case Connect:
      onHandleStatus("HTTPSObject::onConnectStatus", "InternetConnectA", &mConnection, status, result);
      break;
   case OpenRequest:
      onHandleStatus("HTTPSObject::onOpenRequestStatus", "HttpOpenRequestA", &mRequest, status, result);
      break;
   case SendRequest:
      onSendRequestStatus(status, result);
      break;
   case EndRequest:
      onEndRequestStatus(status, result);
      break;
   case Read:
      onReadResponseStatus(status, result);
      break;
   default:
      // Late reports of an abandoned request.
      break;
   }
}

void HTTPSObject::onHandleStatus(const char* op, const char* call, WebSession::Handle* handle, U32 status,
                                 const WebSession::AsyncResult& result)
{
   // Other statuses are only logged and leave the step waiting.
   if (status != WebSession::StatusHandleCreated)
   {
      Con::typedWarnf(Con::WebRequest, "%s: %s returned an unexpected status code %d", op, call, S32(status));
      return;
   }
   *handle = reinterpret_cast<WebSession::Handle>(result.result);
   if (*handle)
   {
      mStepSignalled = true;
      return;
   }
   Con::typedErrorf(Con::WebRequest, "%s: %s returned error code %d", op, call, S32(result.error));
   fail("onConnectFailed");
}

void HTTPSObject::onSendRequestStatus(U32 status, const WebSession::AsyncResult& result)
{
   switch (status)
   {
   // Progress reports need no action.
   case WebSession::StatusResolvingName:
   case WebSession::StatusConnectingToServer:
   case WebSession::StatusConnectedToServer:
   case WebSession::StatusSendingRequest:
   case WebSession::StatusRequestSent:
      return;
   case WebSession::StatusNameResolved:
      // The callback's result is ignored; a reset or new request during it is caught by later
      // generation checks.
      notify("onDNSResolved");
      return;
   case WebSession::StatusRequestComplete:
      if (result.result)
      {
         mStepSignalled = true;
         return;
      }
      Con::typedErrorf(Con::WebRequest,
                       "HTTPSObject::onSendRequestStatus: HttpSendRequestExA returned error code %d",
                       S32(result.error));
      // A name that cannot be resolved reports onDNSFailed; every other send failure reports
      // onConnectFailed.
      fail(result.error == WebSession::ErrorNameNotResolved ? "onDNSFailed" : "onConnectFailed");
      return;
   default:
      Con::typedWarnf(Con::WebRequest,
                      "HTTPSObject::onSendRequestStatus: HttpSendRequestExA returned an unexpected status code %d",
                      S32(status));
   }
}

void HTTPSObject::onEndRequestStatus(U32 status, const WebSession::AsyncResult& result)
{
   if (status == WebSession::StatusReceivingResponse || status == WebSession::StatusResponseReceived)
      return;
   if (status != WebSession::StatusRequestComplete)
   {
      Con::typedWarnf(Con::WebRequest,
                      "HTTPSObject::onEndRequestStatus: HttpEndRequestA returned an unexpected status code %d",
                      S32(status));
      return;
   }
   if (!result.result)
   {
      Con::typedErrorf(Con::WebRequest, "HTTPSObject::onEndRequestStatus: HttpEndRequestA returned error code %d",
                       S32(result.error));
      fail("onConnectFailed");
      return;
   }

   U32 code = 0;
   // A status code that cannot be read is treated like a gateway failure, and the log shows the
   // session's last error instead of a code.
   const bool known = mSession->queryStatusCode(mRequest, &code);
   // A gateway that could not reach the service counts as no connection.
   if (!known || code == 502 || code == 504)
   {
      Con::typedErrorf(Con::WebRequest, "HTTPSObject::onEndRequestStatus: HttpQueryInfoA returned error code %d",
                       S32(known ? code : mSession->getLastError()));
      fail("onConnectFailed");
      return;
   }
   if (code >= 200 && code <= 299)
   {
      // Reading starts on the next tick only when onConnected left this request standing.
      if (notify("onConnected"))
         mStepSignalled = true;
      return;
   }
   char text[16];
   // The status number is passed to scripts as text, e.g. 404 becomes "404".
   std::snprintf(text, sizeof(text), "%u", code);
   if (notify("onHTTPError", text))
      reset();
}

void HTTPSObject::onReadResponseStatus(U32 status, const WebSession::AsyncResult& result)
{
   switch (status)
   {
   case WebSession::StatusReceivingResponse:
   case WebSession::StatusResponseReceived:
   case WebSession::StatusClosingConnection:
   case WebSession::StatusConnectionClosed:
      return;
   case WebSession::StatusRequestComplete:
      // A successful read lets the tick process the bytes that arrived in mReadBuffer.
      if (result.result)
      {
         mStepSignalled = true;
         return;
      }
      Con::typedErrorf(Con::WebRequest,
                       "HTTPSObject::onReadResponseStatus: InternetReadFileExA returned error code %d",
                       S32(result.error));
      // A failed read is reported as onDisconnect and the request is reset.
      fail("onDisconnect");
      return;
   default:
      Con::typedWarnf(Con::WebRequest,
                      "HTTPSObject::onReadResponseStatus: InternetReadFileExA returned an unexpected status code %d",
                      S32(status));
   }
}

// ---------------------------------------------------------------------------
// The tick

void HTTPSObject::processTick()
{
   // The flag lives on this stack frame; if the object is destroyed during the tick, mAlive is
   // left pointing at it and never reset here.
   bool alive = true;
   mAlive = &alive;
   tick(alive);
   if (alive)
      mAlive = nullptr;
}

void HTTPSObject::tick(const bool& alive)
{
   // Reports raised while the session polls wait in the queue like those of
   // other threads: handling one may close handles the poll is using.
   if (mSession)
   {
      mPolling = true;
      mSession->poll();
      mPolling = false;
   }

   // Taken off the queue under its lock, handled after it: closing a handle
   // may wait for a report that is waiting for the lock.
   Mutex::lock(mQueueLock);
   // The whole list is detached, so reports queued while it is being handled wait for the next
   // tick.
   StatusRecord* record = mQueueHead;
   mQueueHead = mQueueTail = nullptr;
   mQueueCount = 0;
   Mutex::unlock(mQueueLock);
   while (record)
   {
      StatusRecord* next = record->next;
      // Once the object is gone, the remaining records are only freed; they are no longer linked
      // to it.
      if (alive)
         handleStatus(record->status, record->info, record->infoLength);
      delete[] record->info;
      delete record;
      record = next;
   }
   // At most one session call is started per tick.
   if (!alive || !mStepSignalled)
      return;
   mStepSignalled = false;

   switch (mState)
   {
   case Connect:
   {
      mState = OpenRequest;
      U32 flags = WebSession::FlagReload | WebSession::FlagNoCacheWrite | WebSession::FlagNoCookies |
                  WebSession::FlagNoUI | WebSession::FlagPragmaNoCache;
      if (mSecure)
         flags |= WebSession::FlagSecure;
      const U32 generation = mGeneration;
      WebSession::Handle request =
         mSession->openRequest(mConnection, mVerb.c_str(), mObjectName.c_str(), flags, this);
      // openRequest may report straight back on this thread, and a failure can reset or delete the
      // object through a callback. Headers are added only when the same request survived and a
      // handle came back.
      if (alive && generation == mGeneration && request && !mHeaders.empty())
         mSession->addRequestHeaders(request, mHeaders.c_str());
      break;
   }
   case OpenRequest:
      mState = SendRequest;
      // Empty post data is passed as a null pointer with length 0.
      mSession->sendRequest(mRequest, mPostData.empty() ? nullptr : mPostData.data(), U32(mPostData.size()), this);
      break;
   case SendRequest:
      mState = EndRequest;
      mSession->endRequest(mRequest, this);
      break;
   case EndRequest:
      // EndRequest was signalled only after onConnected, so reading starts here.
      startRead();
      break;
   case Read:
   {
      // count is the byte count the session gives for the last read into mReadBuffer, capped at
      // ReadSize; 0 marks the end of the body.
      U32 count = mSession->getReadLength(mRequest);
      if (count > ReadSize)
         count = ReadSize;
      if (count == 0)
      {
         // The last line may lack its line feed.
         if (!mLineBuffer.empty() && !emitLines("\n", 1))
            return;
         if (notify("onDisconnect"))
            reset();
         return;
      }
      // The next read starts only if every onLine callback left the object and this request
      // standing.
      if (emitLines(mReadBuffer, count))
         startRead();
      break;
   }
   default:
      break;
   }
}

void HTTPSObject::startRead()
{
   mState = Read;
   // When readFile returns true, the step is signalled at once; otherwise it waits for a
   // RequestComplete report handled by onReadResponseStatus.
   if (mSession->readFile(mRequest, mReadBuffer, ReadSize, this))
      mStepSignalled = true;
}

bool HTTPSObject::emitLines(const char* bytes, U32 count)
{
   // Bytes after the last line feed stay in mLineBuffer for the next read.
   mLineBuffer.append(bytes, count);
   for (;;)
   {
      const size_t end = mLineBuffer.find('\n');
      if (end == std::string::npos)
         return true;
      std::string line = mLineBuffer.substr(0, end);
      mLineBuffer.erase(0, end + 1);
      // One trailing carriage return is removed, e.g. "ab\r\ncd" gives onLine("ab") and keeps
      // "cd".
      if (!line.empty() && line.back() == '\r')
         line.pop_back();
      if (!notify("onLine", line.c_str()))
         return false;
   }
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(HTTPSObject, get, void, 6, 7,
              "(string protocol, TransportAddress addr, string requestURI, int port, string headers)")
{
   // argv[0] and argv[1] are the method name and object; argv[2] is the protocol, argv[3] the
   // host, argv[4] the URI, argv[5] the port and the optional argv[6] the headers.
   object->connect(argc > 6 ? argv[6] : nullptr, argv[2], "GET", argv[3], argv[4], dAtoi(argv[5]), nullptr);
}

ConsoleMethod(HTTPSObject, post, void, 7, 8,
              "(string protocol, TransportAddress addr, string requestURI, int port, string post, string headers)")
{
   // As get, with the body in argv[6] and optional headers in argv[7].
   object->connect(argc > 7 ? argv[7] : nullptr, argv[2], "POST", argv[3], argv[4], dAtoi(argv[5]), argv[6]);
}

ConsoleMethod(HTTPSObject, put, void, 7, 8,
              "(string protocol, TransportAddress addr, string requestURI, int port, string post, string headers)")
{
   object->connect(argc > 7 ? argv[7] : nullptr, argv[2], "PUT", argv[3], argv[4], dAtoi(argv[5]), argv[6]);
}

ConsoleMethod(HTTPSObject, disconnect, void, 2, 2, "Disconnect from whatever we're connected to, if anything.")
{
   // No callback fires; handles are closed and later reports for the old request fall into Idle
   // and are ignored.
   object->reset();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(
    HTTPSObject, onConnectRequest, "%this, %host, 0", "the object",
    "When a request starts (get or post); a script that deletes the object there stops the request.");
ConsoleCallbackDoc(HTTPSObject, onDNSResolved, "%this", "the object",
                   "When the host's name has been resolved.");
ConsoleCallbackDoc(HTTPSObject, onDNSFailed, "%this", "the object",
                   "When sending the request fails because the host's name cannot be resolved.");
ConsoleCallbackDoc(HTTPSObject, onConnected, "%this", "the object",
                   "When the server answers with a status from 200 to 299; the answer's lines follow.");
ConsoleCallbackDoc(
    HTTPSObject, onConnectFailed, "%this", "the object",
    "When the request cannot be made or sent, or no status comes back (also for 502 and 504).");
ConsoleCallbackDoc(HTTPSObject, onHTTPError, "%this, %status", "the object",
                   "When the server answers with any other status; %status is its number.");
ConsoleCallbackDoc(HTTPSObject, onLine, "%this, %line", "the object",
                   "For each line of the answer, without its line end.");
ConsoleCallbackDoc(HTTPSObject, onDisconnect, "%this", "the object",
                   "When the whole answer has been read, or reading it fails.");
