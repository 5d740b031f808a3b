// Web requests over the system's internet library in asynchronous mode. Each
// connection and request handle has a record that the library hands back to
// the status callback; the record turns the library's handle into the
// platform handle, keeps the read buffers alive while a read is in flight and
// silences the handle once it is closed. The library frees nothing of ours:
// a record goes with the handle's last report (INTERNET_STATUS_HANDLE_CLOSING).

#include "platform/platformWebRequest.h"

#include <windows.h>
#include <wininet.h>

#include <cstring>
#include <mutex>
#include <string>

namespace
{
   // Serves both as the platform Handle and as the context value given to the library, so every
   // report and every call maps straight to it. It is deleted only by the handle's closing report,
   // or by created when the library refuses the handle.
   struct HandleRecord
   {
      WebSession::StatusCallback callback;
      // Replaced by each send, end and read call, so reports go to the context of the most recent
      // call.
      void* context;
      // Set by forwardCreated; stays null for a refused handle.
      HINTERNET handle = nullptr;
      // Held while a report is forwarded, so that once closeHandle has
      // taken it no report for the handle reaches the caller.
      std::recursive_mutex lock;
      bool closed = false;
      // Lets forwardCreated report only once, because the creation may be reported both by the
      // library's HANDLE_CREATED and by the call's return, in either order.
      bool createdReported = false;
      // Set while InternetReadFileExA may still fill readBuffers; the completion report then takes
      // the byte count from it.
      bool readInFlight = false;
      INTERNET_BUFFERSA sendBuffers = {};
      // Holds a copy of the request body so that sendBuffers can point into it while the send is
      // pending.
      std::string body;
      INTERNET_BUFFERSA readBuffers = {};
      U32 readLength = 0;

      HandleRecord(WebSession::StatusCallback callback, void* context) : callback(callback), context(context) {}

      void forward(U32 status, const void* info, U32 infoLength)
      {
         // The mutex is recursive because forwardCreated holds it and then reaches forward through
         // forwardResult on the same thread.
         std::lock_guard<std::recursive_mutex> guard(lock);
         if (!closed)
            callback(context, status, info, infoLength);
      }

      void forwardResult(uintptr_t result, U32 error, U32 status = WebSession::StatusRequestComplete)
      {
         // For example, a failed send is reported as {0, error} and a send that finished at once
         // as {1, 0}.
         const WebSession::AsyncResult record = {result, error};
         forward(status, &record, sizeof(record));
      }

      // Once per handle, from the library's report or from the call.
      void forwardCreated(HINTERNET created, U32 error)
      {
         std::lock_guard<std::recursive_mutex> guard(lock);
         if (createdReported)
            return;
         createdReported = true;
         // A failed creation leaves any earlier handle in place and reports a result of zero; a
         // success reports this record, not the library's handle, as the result.
         if (created)
            handle = created;
         forwardResult(created ? reinterpret_cast<uintptr_t>(this) : 0, error, WebSession::StatusHandleCreated);
      }
   };

   // The context is the record given at creation or on each asynchronous call, so the library's
   // handle argument is not needed.
   void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength)
   {
      HandleRecord* record = reinterpret_cast<HandleRecord*>(context);
      if (!record)
         return;
      switch (status)
      {
      case INTERNET_STATUS_HANDLE_CLOSING:
         // This is the last report for a handle, so the record can be deleted; the caller gets no
         // report for it.
         delete record;
         return;
      case INTERNET_STATUS_HANDLE_CREATED:
      {
         const INTERNET_ASYNC_RESULT* result = static_cast<const INTERNET_ASYNC_RESULT*>(info);
         // Reports too short to hold a result are dropped.
         if (result && infoLength >= sizeof(*result))
            record->forwardCreated(reinterpret_cast<HINTERNET>(result->dwResult), U32(result->dwError));
         return;
      }
      case INTERNET_STATUS_REQUEST_COMPLETE:
      {
         const INTERNET_ASYNC_RESULT* result = static_cast<const INTERNET_ASYNC_RESULT*>(info);
         // A read that went pending completes here, and its byte count is now in readBuffers.
         if (record->readInFlight)
         {
            record->readInFlight = false;
            record->readLength = record->readBuffers.dwBufferLength;
         }
         // A completion without a usable result is forwarded as result 0 and error 0.
         if (result && infoLength >= sizeof(*result))
            record->forwardResult(uintptr_t(result->dwResult), U32(result->dwError));
         else
            record->forwardResult(0, 0);
         return;
      }
      default:
         // All other reports are passed through unchanged, still subject to the closed check.
         record->forward(status, info, infoLength);
      }
   }

   class WinInetSession : public WebSession
   {
   public:
      WinInetSession(HINTERNET internet, StatusCallback callback) : mInternet(internet), mCallback(callback) {}

      ~WinInetSession() override { InternetCloseHandle(mInternet); }

      Handle connect(const char* host, U16 port, void* context) override
      {
         HandleRecord* record = new HandleRecord(mCallback, context);
         // The record is passed as context so that the library's reports for this connection,
         // including HANDLE_CREATED, can find it.
         HINTERNET handle = InternetConnectA(mInternet, host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0,
                                             reinterpret_cast<DWORD_PTR>(record));
         return created(record, handle);
      }

      Handle openRequest(Handle connection, const char* verb, const char* path, U32 flags,
                         void* context) override
      {
         HandleRecord* parent = static_cast<HandleRecord*>(connection);
         if (!parent)
            return nullptr;
         HandleRecord* record = new HandleRecord(mCallback, context);
         // The request is opened under the connection's library handle, which is found through its
         // record.
         HINTERNET handle = HttpOpenRequestA(parent->handle, verb, path, nullptr, nullptr, nullptr, DWORD(flags),
                                             reinterpret_cast<DWORD_PTR>(record));
         return created(record, handle);
      }

      bool addRequestHeaders(Handle request, const char* headers) override
      {
         HandleRecord* record = static_cast<HandleRecord*>(request);
         // DWORD(-1) lets the library measure the null-terminated headers; HTTP_ADDREQ_FLAG_ADD
         // adds them without replacing existing ones.
         return record && HttpAddRequestHeadersA(record->handle, headers, DWORD(-1), HTTP_ADDREQ_FLAG_ADD);
      }

      bool sendRequest(Handle request, const void* body, U32 bodyLength, void* context) override
      {
         HandleRecord* record = static_cast<HandleRecord*>(request);
         if (!record)
            return false;
         record->context = context;
         // A null body is treated as empty, whatever bodyLength says.
         record->body.assign(body ? static_cast<const char*>(body) : "", body ? bodyLength : 0);
         record->sendBuffers = {};
         record->sendBuffers.dwStructSize = sizeof(INTERNET_BUFFERSA);
         // An empty body is sent with a null buffer and lengths of zero.
         record->sendBuffers.lpvBuffer = record->body.empty() ? nullptr : &record->body[0];
         record->sendBuffers.dwBufferLength = DWORD(record->body.size());
         record->sendBuffers.dwBufferTotal = DWORD(record->body.size());
         const BOOL done = HttpSendRequestExA(record->handle, &record->sendBuffers, nullptr, 0,
                                              reinterpret_cast<DWORD_PTR>(record));
         // finish reports a call that ended at once, so the caller gets one completion per send
         // whether the call finished, failed or went pending.
         return finish(record, done);
      }

      bool endRequest(Handle request, void* context) override
      {
         HandleRecord* record = static_cast<HandleRecord*>(request);
         if (!record)
            return false;
         record->context = context;
         const BOOL done = HttpEndRequestA(record->handle, nullptr, 0, reinterpret_cast<DWORD_PTR>(record));
         return finish(record, done);
      }

      bool queryStatusCode(Handle request, U32* code) override
      {
         HandleRecord* record = static_cast<HandleRecord*>(request);
         DWORD value = 0;
         DWORD size = sizeof(value);
         // HTTP_QUERY_FLAG_NUMBER returns the code as a DWORD (for example, 404) rather than as
         // text.
         if (!record || !HttpQueryInfoA(record->handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &value,
                                        &size, nullptr))
            return false;
         *code = U32(value);
         return true;
      }

      bool readFile(Handle request, void* buffer, U32 capacity, void* context) override
      {
         HandleRecord* record = static_cast<HandleRecord*>(request);
         if (!record)
            return false;
         record->context = context;
         // readBuffers lives in the record, not on the stack, because a pending read keeps writing
         // into it after this call returns.
         record->readBuffers = {};
         record->readBuffers.dwStructSize = sizeof(INTERNET_BUFFERSA);
         record->readBuffers.lpvBuffer = buffer;
         record->readBuffers.dwBufferLength = DWORD(capacity);
         record->readInFlight = true;
         // A read that finishes at once returns true with no completion report; readLength already
         // holds its count, and 0 means the end of the body.
         if (InternetReadFileExA(record->handle, &record->readBuffers, 0, reinterpret_cast<DWORD_PTR>(record)))
         {
            record->readInFlight = false;
            record->readLength = record->readBuffers.dwBufferLength;
            return true;
         }
         const DWORD error = GetLastError();
         // ERROR_IO_PENDING returns false with no report yet, and the completion arrives through
         // onStatus; any other error is reported now as a completion with result 0.
         if (error != ERROR_IO_PENDING)
         {
            record->readInFlight = false;
            record->forwardResult(0, U32(error));
         }
         return false;
      }

      U32 getReadLength(Handle request) override
      {
         HandleRecord* record = static_cast<HandleRecord*>(request);
         return record ? record->readLength : 0;
      }

      void closeHandle(Handle handle) override
      {
         HandleRecord* record = static_cast<HandleRecord*>(handle);
         if (!record)
            return;
         {
            std::lock_guard<std::recursive_mutex> guard(record->lock);
            // Set under the lock, so a report already being forwarded finishes first and no later
            // report reaches the caller.
            record->closed = true;
         }
         // The record goes with the handle's closing report.
         InternetCloseHandle(record->handle);
      }

      // Reads the calling thread's last error, which created and finish leave set after a failed
      // call.
      U32 getLastError() override { return U32(GetLastError()); }

   private:
      // A handle the library refused never reports: its failure is reported
      // here, as a creation with a null handle.
      Handle created(HandleRecord* record, HINTERNET handle)
      {
         if (handle)
         {
            record->forwardCreated(handle, 0);
            return record;
         }
         // The error is read before forwardCreated runs the caller's callback, which may change
         // it, and is restored after the record is deleted.
         const U32 error = U32(GetLastError());
         record->forwardCreated(nullptr, error);
         delete record;
         SetLastError(DWORD(error));
         return nullptr;
      }

      // Completion is always reported: a call that finished at once or failed
      // at once gets its report here.
      bool finish(HandleRecord* record, BOOL done)
      {
         if (done)
         {
            record->forwardResult(1, 0);
            return true;
         }
         const DWORD error = GetLastError();
         // A pending call gets no report here; its completion comes through onStatus.
         if (error != ERROR_IO_PENDING)
            record->forwardResult(0, U32(error));
         SetLastError(error);
         return false;
      }

      HINTERNET mInternet;
      StatusCallback mCallback;
   };
}

WebSession* WebSession::openSystem(const char* agent, StatusCallback callback, U32* error)
{
   // INTERNET_OPEN_TYPE_PRECONFIG uses the system's proxy settings; INTERNET_FLAG_ASYNC makes
   // calls return ERROR_IO_PENDING and complete through the status callback.
   HINTERNET internet = InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
   if (!internet)
   {
      if (error)
         *error = U32(GetLastError());
      return nullptr;
   }
   // The callback is set on the root handle before any connection is made, so the connection and
   // request handles made from it report to onStatus as well.
   InternetSetStatusCallbackW(internet, &onStatus);
   return new WinInetSession(internet, callback);
}
