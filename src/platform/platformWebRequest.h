#ifndef PLATFORM_PLATFORMWEBREQUEST_H
#define PLATFORM_PLATFORMWEBREQUEST_H

// Asynchronous HTTP and HTTPS requests in the model of the Windows internet
// library: a session makes connection and request handles, and every
// operation reports its progress to the session's status callback with that
// library's status codes and error numbers. Reports may arrive on other
// threads (Windows) or, from poll, on the thread that polls (POSIX); a
// handle's reports stop once it is closed.

#include <cstdint>

#include "platform/types.h"

class WebSession
{
public:
   typedef void* Handle;

   // Status codes.
   enum Status : U32
   {
      StatusResolvingName = 10,
      StatusNameResolved = 11,
      StatusConnectingToServer = 20,
      StatusConnectedToServer = 21,
      StatusSendingRequest = 30,
      StatusRequestSent = 31,
      StatusReceivingResponse = 40,
      StatusResponseReceived = 41,
      StatusClosingConnection = 50,
      StatusConnectionClosed = 51,
      StatusHandleCreated = 60,
      StatusRequestComplete = 100,
   };

   // Error numbers carried in AsyncResult::error.
   enum Error : U32
   {
      ErrorTimeout = 12002,
      ErrorInvalidUrl = 12005,
      ErrorNameNotResolved = 12007,
      ErrorCannotConnect = 12029,
      ErrorConnectionAborted = 12030,
      ErrorInvalidCA = 12045,
      ErrorSecureFailure = 12175,
   };

   // openRequest flags.
   enum RequestFlags : U32
   {
      FlagNoUI = 0x200,
      FlagPragmaNoCache = 0x100,
      FlagNoCookies = 0x80000,
      FlagSecure = 0x800000,
      FlagNoCacheWrite = 0x4000000,
      FlagReload = 0x80000000,
   };

   // The information of StatusHandleCreated (result: the new handle) and
   // StatusRequestComplete (result non-zero on success, else error).
   struct AsyncResult
   {
      uintptr_t result;
      U32 error;
   };

   // context: the value given to the operation that reports.
   typedef void (*StatusCallback)(void* context, U32 status, const void* info, U32 infoLength);

   // The system's session, or null with the error number in *error; agent
   // is the User-Agent text. A factory set for tests takes its place.
   static WebSession* open(const char* agent, StatusCallback callback, U32* error);
   typedef WebSession* (*Factory)(const char* agent, StatusCallback callback, U32* error);
   // Null restores the system's session.
   static void setFactory(Factory factory);

   virtual ~WebSession() {}

   // The handle, or null. The handle also arrives as StatusHandleCreated,
   // reported before the call returns.
   virtual Handle connect(const char* host, U16 port, void* context) = 0;
   virtual Handle openRequest(Handle connection, const char* verb, const char* path, U32 flags,
                              void* context) = 0;
   // Header lines, each ended by CR LF, sent as they stand.
   virtual bool addRequestHeaders(Handle request, const char* headers) = 0;
   // Completion (the response's headers are in, or failure) is reported as
   // StatusRequestComplete. The body is copied.
   virtual bool sendRequest(Handle request, const void* body, U32 bodyLength, void* context) = 0;
   virtual bool endRequest(Handle request, void* context) = 0;
   // The response's HTTP status; false with getLastError when unknown.
   virtual bool queryStatusCode(Handle request, U32* code) = 0;
   // Reads up to capacity bytes into buffer, which must stay valid until the
   // read completes: true when it completed at once, else completion is
   // reported as StatusRequestComplete. getReadLength then gives the count;
   // 0 means the response has ended.
   virtual bool readFile(Handle request, void* buffer, U32 capacity, void* context) = 0;
   virtual U32 getReadLength(Handle request) = 0;
   // No reports for the handle follow.
   virtual void closeHandle(Handle handle) = 0;
   // The error number of the last failed call on this thread.
   virtual U32 getLastError() = 0;
   // Drives transfers that need the caller's thread; reports from here go to
   // the callback on that thread.
   virtual void poll() {}

private:
   // The system folder's session.
   static WebSession* openSystem(const char* agent, StatusCallback callback, U32* error);
};

#endif
