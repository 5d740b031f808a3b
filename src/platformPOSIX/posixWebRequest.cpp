// Web requests over libcurl: one easy handle per request in the session's
// multi handle, driven by poll on the thread that polls. Progress is turned
// into the status reports of the platform interface: resolving and resolved
// (for a host given by name), connecting, connected, sending, sent, then
// completion once the response's headers are in; reads hand out the buffered
// body.

#include "platform/platformWebRequest.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>

namespace
{
   // A transfer stops taking body bytes while this many wait to be read; the
   // reader takes at most a kilobyte a tick.
   const size_t c_pauseAbove = 256 * 1024;
   // Every asynchronous call that returns false leaves this as the thread's last error when its
   // result will come later as a StatusRequestComplete report. Callers use it to tell a deferred
   // result from an immediate failure.
   const U32 c_errorIoPending = 997;

   // A connection records only the host and port, and no network work happens when it is made.
   // Each request copies both fields, so the connection may be closed before its requests are.
   struct Connection
   {
      std::string host;
      U16 port;
   };

   class CurlSession;

   // Holds one request's state from openRequest to closeHandle. The pending flags mark send and
   // read calls whose results are still owed, and progress() settles them as the transfer
   // advances.
   struct Request
   {
      CurlSession* session;
      std::string host;
      U16 port;
      std::string verb;
      std::string path;
      U32 flags;
      // Filled by openRequest, addRequestHeaders and configure in that order, handed to curl in
      // configure, and freed in closeHandle.
      curl_slist* headers = nullptr;
      bool hasContentType = false;
      std::string body;
      // Stays null until sendRequest creates the transfer. A non-null value makes a second
      // sendRequest fail.
      CURL* easy = nullptr;

      // The context passed to sendRequest. The connect-phase reports queued from curl callbacks
      // also use it.
      void* sendContext = nullptr;
      bool sendPending = false;
      bool connectReported = false;
      // Set by the blank line that ends a final response's headers, by the first body bytes, or by
      // a transfer that ends without error.
      bool headersDone = false;
      bool finished = false;
      U32 finishError = 0; // 0: the transfer succeeded

      // The body bytes curl has delivered. Bytes before receivedOffset are already read and are
      // erased in batches by takeBytes.
      std::string received;
      size_t receivedOffset = 0;
      // True while curl has been told to pause the write callback. takeBytes resumes the transfer
      // once the unread backlog shrinks.
      bool paused = false;

      // The read that waits for body bytes: its destination, capacity and context. readLength is
      // what the last finished read delivered, with 0 at the end of the body.
      bool readPending = false;
      U8* readBuffer = nullptr;
      U32 readCapacity = 0;
      void* readContext = nullptr;
      U32 readLength = 0;
   };

   // One status callback, held until deliver() runs. The handle lets closeHandle drop the reports
   // of a closed handle. hasResult selects an AsyncResult payload; otherwise the text is sent, or
   // nothing when the text is empty.
   struct Report
   {
      void* handle;
      void* context;
      U32 status;
      bool hasResult;
      WebSession::AsyncResult result;
      std::string text;
   };

   bool isNumericHost(const std::string& host)
   {
      in6_addr address;
      return inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
   }

   // A name that would change the meaning of the URL around it cannot be a
   // host name.
   bool isPlainHost(const std::string& host)
   {
      // An empty host, which is what connect stores for a null name, is rejected here.
      if (host.empty())
         return false;
      // Control bytes, spaces, non-ASCII bytes and URL delimiters reject the name. For example,
      // "a@b" would put user info into the URL. Brackets are rejected as well, so an IPv6 literal
      // must come bare; configure adds the brackets.
      for (unsigned char c : host)
         if (c <= ' ' || c >= 127 || std::strchr("/?#@\\[]", c))
            return false;
      return true;
   }

   // Maps a curl result to a WebSession error number. Only CURLE_OK gives 0, and any code not
   // listed becomes ErrorConnectionAborted.
   U32 errorNumber(CURLcode code)
   {
      switch (code)
      {
      case CURLE_OK:
         return 0;
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
         return WebSession::ErrorNameNotResolved;
      case CURLE_COULDNT_CONNECT:
         return WebSession::ErrorCannotConnect;
      case CURLE_OPERATION_TIMEDOUT:
         return WebSession::ErrorTimeout;
      case CURLE_URL_MALFORMAT:
         return WebSession::ErrorInvalidUrl;
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_ISSUER_ERROR:
         return WebSession::ErrorInvalidCA;
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_ENGINE_NOTFOUND:
      case CURLE_SSL_ENGINE_SETFAILED:
      case CURLE_SSL_ENGINE_INITFAILED:
      case CURLE_SSL_CRL_BADFILE:
      case CURLE_SSL_SHUTDOWN_FAILED:
         return WebSession::ErrorSecureFailure;
      default:
         return WebSession::ErrorConnectionAborted;
      }
   }

   // Compares ASCII letters without regard to case up to the end of the prefix. A shorter text
   // stops at its terminator, because 0 never equals a prefix character, so the check reads no
   // further than the text.
   bool startsWithNoCase(const char* text, const char* prefix)
   {
      for (; *prefix; text++, prefix++)
         if (std::tolower((unsigned char)*text) != std::tolower((unsigned char)*prefix))
            return false;
      return true;
   }

   // Kept per thread, so getLastError reports what the calling thread's last failing call set.
   // Calls that succeed leave it unchanged.
   thread_local U32 tLastError = 0;

   class CurlSession : public WebSession
   {
   public:
      // Takes ownership of the multi handle, which the destructor releases.
      CurlSession(CURLM* multi, const char* agent, StatusCallback callback)
         : mMulti(multi), mAgent(agent), mCallback(callback)
      {
      }

      // closeHandle removes each handle from its set, so both loops end. Requests go first, so
      // their easy handles leave the multi handle before curl_multi_cleanup.
      ~CurlSession() override
      {
         while (!mRequests.empty())
            closeHandle(*mRequests.begin());
         while (!mConnections.empty())
            closeHandle(*mConnections.begin());
         curl_multi_cleanup(mMulti);
      }

      // Never fails. The created report is made synchronously, before the handle is returned. A
      // null host is stored as empty, which sendRequest later fails as an unresolved name.
      Handle connect(const char* host, U16 port, void* context) override
      {
         Connection* connection = new Connection{host ? host : "", port};
         mConnections.insert(connection);
         reportCreated(connection, context);
         return connection;
      }

      Handle openRequest(Handle connectionHandle, const char* verb, const char* path, U32 flags,
                         void* context) override
      {
         Connection* connection = static_cast<Connection*>(connectionHandle);
         // A handle that is not a live connection yields null with ErrorInvalidUrl, and no report
         // is made.
         if (!mConnections.count(connection))
         {
            tLastError = ErrorInvalidUrl;
            return nullptr;
         }
         Request* request = new Request;
         request->session = this;
         request->host = connection->host;
         request->port = connection->port;
         request->verb = verb ? verb : "GET";
         request->path = path ? path : "";
         // The path always starts with a slash. For example, "" becomes "/" and "a?b" becomes
         // "/a?b".
         if (request->path.empty() || request->path[0] != '/')
            request->path.insert(0, "/");
         request->flags = flags;
         if (flags & FlagPragmaNoCache)
            request->headers = curl_slist_append(request->headers, "Pragma: no-cache");
         mRequests.insert(request);
         reportCreated(request, context);
         return request;
      }

      // Splits the text on CR and LF and appends each non-empty line. For example, "A: 1\r\nB:
      // 2\r\n" adds two entries. A Content-Type line is noted so that configure will not blank
      // that header.
      bool addRequestHeaders(Handle handle, const char* headers) override
      {
         Request* request = findRequest(handle);
         if (!request || !headers)
            return false;
         const char* line = headers;
         while (*line)
         {
            const char* end = line + std::strcspn(line, "\r\n");
            if (end > line)
            {
               const std::string text(line, end);
               request->headers = curl_slist_append(request->headers, text.c_str());
               if (startsWithNoCase(text.c_str(), "content-type:"))
                  request->hasContentType = true;
            }
            line = end;
            while (*line == '\r' || *line == '\n')
               line++;
         }
         return true;
      }

      // Always returns false, because success and failure both arrive later as reports. An unknown
      // handle, or one already sent, fails at once with ErrorConnectionAborted and no report;
      // every other path leaves c_errorIoPending.
      bool sendRequest(Handle handle, const void* body, U32 bodyLength, void* context) override
      {
         Request* request = findRequest(handle);
         if (!request || request->easy)
         {
            tLastError = ErrorConnectionAborted;
            return false;
         }
         request->sendContext = context;
         request->sendPending = true;
         if (body && bodyLength)
            request->body.assign(static_cast<const char*>(body), bodyLength);

         // Only a host given by name gets the resolving and resolved reports.
         const bool named = !isNumericHost(request->host);
         // The reports queued here are delivered on the next poll, since only poll() calls
         // deliver().
         if (!isPlainHost(request->host))
         {
            if (named)
               queue(request, context, StatusResolvingName);
            request->finished = true;
            request->finishError = ErrorNameNotResolved;
            progress(request);
            tLastError = c_errorIoPending;
            return false;
         }

         CURL* easy = curl_easy_init();
         if (!easy)
         {
            request->finished = true;
            request->finishError = ErrorConnectionAborted;
            progress(request);
            tLastError = c_errorIoPending;
            return false;
         }
         request->easy = easy;
         // configure must run before the handle joins the multi handle, because the transfer may
         // start on the next curl_multi_perform.
         configure(request);
         if (named)
            queue(request, context, StatusResolvingName);
         // If curl refuses the handle, progress settles the pending send as a failure with
         // ErrorConnectionAborted.
         if (curl_multi_add_handle(mMulti, easy) != CURLM_OK)
         {
            request->finished = true;
            request->finishError = ErrorConnectionAborted;
            progress(request);
         }
         tLastError = c_errorIoPending;
         return false;
      }

      // Only valid once the headers are in. It queues the receiving, received and success reports,
      // which reach the callback on the next poll.
      bool endRequest(Handle handle, void* context) override
      {
         Request* request = findRequest(handle);
         if (!request || !request->headersDone)
         {
            tLastError = ErrorConnectionAborted;
            return false;
         }
         queue(request, context, StatusReceivingResponse);
         queue(request, context, StatusResponseReceived);
         queueResult(request, context, 1, 0);
         tLastError = c_errorIoPending;
         return false;
      }

      // Reads curl's status code for the last response received, so an interim 1xx answer is
      // replaced by the final one.
      bool queryStatusCode(Handle handle, U32* code) override
      {
         Request* request = findRequest(handle);
         if (!request || !request->headersDone || !request->easy)
         {
            tLastError = ErrorConnectionAborted;
            return false;
         }
         long status = 0;
         curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &status);
         *code = U32(status);
         return true;
      }

      // Buffered bytes complete the read at once and return true. A finished, successful transfer
      // with nothing left returns true with a length of 0, which marks the end of the body.
      // Otherwise the read waits, and progress() may settle it right away if the transfer has
      // already failed. A second read while one is pending fails.
      bool readFile(Handle handle, void* buffer, U32 capacity, void* context) override
      {
         Request* request = findRequest(handle);
         if (!request || request->readPending)
         {
            tLastError = ErrorConnectionAborted;
            return false;
         }
         request->readBuffer = static_cast<U8*>(buffer);
         request->readCapacity = capacity;
         request->readContext = context;
         if (takeBytes(request))
            return true;
         if (request->finished && request->finishError == 0)
         {
            request->readLength = 0;
            return true;
         }
         request->readPending = true;
         progress(request);
         tLastError = c_errorIoPending;
         return false;
      }

      U32 getReadLength(Handle handle) override
      {
         Request* request = findRequest(handle);
         return request ? request->readLength : 0;
      }

      // Drops the handle's queued reports first, so none reach the callback after the close. The
      // kind of handle is told by set membership. Unknown handles are ignored, so closing twice
      // does nothing the second time.
      void closeHandle(Handle handle) override
      {
         if (!handle)
            return;
         mReports.erase(std::remove_if(mReports.begin(), mReports.end(),
                                       [handle](const Report& report) { return report.handle == handle; }),
                        mReports.end());
         if (Connection* connection = static_cast<Connection*>(handle); mConnections.erase(connection))
         {
            delete connection;
            return;
         }
         Request* request = findRequest(handle);
         if (!request)
            return;
         mRequests.erase(request);
         if (request->easy)
         {
            // The easy handle must leave the multi handle before curl_easy_cleanup frees it.
            curl_multi_remove_handle(mMulti, request->easy);
            curl_easy_cleanup(request->easy);
         }
         curl_slist_free_all(request->headers);
         delete request;
      }

      U32 getLastError() override { return tLastError; }

      // curl_multi_perform runs the transfers, and the callbacks inside it queue reports. Finished
      // transfers are settled next. Then every queued report is delivered, including reports
      // queued by earlier calls such as sendRequest and endRequest.
      void poll() override
      {
         int running = 0;
         curl_multi_perform(mMulti, &running);
         int left = 0;
         while (CURLMsg* message = curl_multi_info_read(mMulti, &left))
         {
            if (message->msg != CURLMSG_DONE)
               continue;
            Request* request = nullptr;
            // CURLINFO_PRIVATE returns the Request stored in configure. The set check skips a
            // request that was closed in the meantime.
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
            if (!request || !mRequests.count(request))
               continue;
            request->finished = true;
            request->finishError = errorNumber(message->data.result);
            // A clean finish counts as headers done even without a body, so a pending send settles
            // as a success.
            if (request->finishError == 0)
               request->headersDone = true;
            progress(request);
         }
         deliver();
      }

      // Turns what the transfer has reached into the reports that wait for it.
      void progress(Request* request)
      {
         // The send settles at whichever comes first, the headers or the end of the transfer.
         // Headers give RequestSent and a success result; an end without headers gives a failure
         // carrying the transfer's error.
         if (request->sendPending && (request->headersDone || request->finished))
         {
            request->sendPending = false;
            if (request->headersDone)
            {
               queue(request, request->sendContext, StatusRequestSent);
               queueResult(request, request->sendContext, 1, 0);
            }
            else
               queueResult(request, request->sendContext, 0,
                           request->finishError ? request->finishError : U32(ErrorConnectionAborted));
         }
         // A waiting read takes bytes first. When none are left and the transfer is over, the read
         // ends with a length of 0: as a success at a clean end, or with the transfer's error
         // otherwise.
         if (request->readPending)
         {
            if (takeBytes(request))
            {
               request->readPending = false;
               queueResult(request, request->readContext, 1, 0);
            }
            else if (request->finished)
            {
               request->readPending = false;
               request->readLength = 0;
               if (request->finishError == 0)
                  queueResult(request, request->readContext, 1, 0);
               else
                  queueResult(request, request->readContext, 0, request->finishError);
            }
         }
      }

      void queue(Request* request, void* context, U32 status, const std::string& text = std::string())
      {
         mReports.push_back(Report{request, context, status, false, {0, 0}, text});
      }

      // Every result goes out as StatusRequestComplete with {result, error}. Success uses result 1
      // and error 0.
      void queueResult(Request* request, void* context, uintptr_t result, U32 error)
      {
         mReports.push_back(Report{request, context, StatusRequestComplete, true, {result, error}, std::string()});
      }

      // curl callbacks

      static size_t onHeader(char* data, size_t size, size_t count, void* user)
      {
         Request* request = static_cast<Request*>(user);
         const size_t length = size * count;
         const bool blank = (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
         if (blank && !request->headersDone)
         {
            long status = 0;
            curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &status);
            // An interim 1xx answer is followed by the real one.
            if (status >= 200)
            {
               request->headersDone = true;
               request->session->progress(request);
            }
         }
         return length;
      }

      static size_t onBody(char* data, size_t size, size_t count, void* user)
      {
         Request* request = static_cast<Request*>(user);
         // With more than c_pauseAbove bytes unread, the transfer pauses, and curl hands over the
         // same data again after it resumes. For example, with 300 KB unread the transfer pauses;
         // it resumes once a read brings the backlog to 256 KB or less.
         if (request->received.size() - request->receivedOffset > c_pauseAbove)
         {
            request->paused = true;
            return CURL_WRITEFUNC_PAUSE;
         }
         // Body bytes imply that the headers are over, even if onHeader never saw a final blank
         // line.
         request->headersDone = true;
         request->received.append(data, size * count);
         request->session->progress(request);
         return size * count;
      }

      static curl_socket_t onOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address)
      {
         Request* request = static_cast<Request*>(user);
         // Only the first connection socket is reported, so a retry on another address adds
         // nothing. The resolved address text goes with both reports, and a numeric host gets no
         // NameResolved report.
         if (purpose == CURLSOCKTYPE_IPCXN && !request->connectReported)
         {
            request->connectReported = true;
            char text[INET6_ADDRSTRLEN] = "";
            if (address->family == AF_INET)
               inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address->addr)->sin_addr, text, sizeof(text));
            else if (address->family == AF_INET6)
               inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address->addr)->sin6_addr, text,
                         sizeof(text));
            if (!isNumericHost(request->host))
               request->session->queue(request, request->sendContext, StatusNameResolved, text);
            request->session->queue(request, request->sendContext, StatusConnectingToServer, text);
         }
         // The socket is created just as curl would create it. The callback is only a way to
         // observe the connect.
         return socket(address->family, address->socktype, address->protocol);
      }

      // curl calls this once the connection is up and before the request goes out, which is the
      // point at which connected and sending are reported.
      static int onConnected(void* user, char*, char*, int, int)
      {
         Request* request = static_cast<Request*>(user);
         request->session->queue(request, request->sendContext, StatusConnectedToServer);
         request->session->queue(request, request->sendContext, StatusSendingRequest);
         return CURL_PREREQFUNC_OK;
      }

   private:
      // Accepts only pointers held in mRequests, so a stale handle or a connection handle yields
      // null.
      Request* findRequest(Handle handle)
      {
         Request* request = static_cast<Request*>(handle);
         return mRequests.count(request) ? request : nullptr;
      }

      // Sent synchronously, before connect or openRequest returns. The result value carries the
      // handle itself.
      void reportCreated(void* handle, void* context)
      {
         const AsyncResult result = {reinterpret_cast<uintptr_t>(handle), 0};
         mCallback(context, StatusHandleCreated, &result, sizeof(result));
      }

      // Moves buffered body bytes into the waiting read; false when none wait.
      bool takeBytes(Request* request)
      {
         // Copies min(available, capacity) bytes. For example, with 5000 bytes available and a
         // capacity of 1024, a read delivers 1024, and the offset moves to 1024 without erasing
         // anything yet.
         const size_t available = request->received.size() - request->receivedOffset;
         if (available == 0)
            return false;
         const U32 count = U32(std::min<size_t>(available, request->readCapacity));
         std::memcpy(request->readBuffer, request->received.data() + request->receivedOffset, count);
         request->receivedOffset += count;
         request->readLength = count;
         // The bytes already read go once they are many, so that a body that
         // keeps arriving as fast as it is read does not pile up behind it.
         if (request->receivedOffset == request->received.size() || request->receivedOffset > c_pauseAbove)
         {
            request->received.erase(0, request->receivedOffset);
            request->receivedOffset = 0;
         }
         // Resumes curl only once the unread backlog is back within the limit that onBody pauses
         // above.
         if (request->paused && request->received.size() - request->receivedOffset <= c_pauseAbove)
         {
            request->paused = false;
            curl_easy_pause(request->easy, CURLPAUSE_CONT);
         }
         return true;
      }

      void configure(Request* request)
      {
         CURL* easy = request->easy;
         const bool secure = (request->flags & FlagSecure) != 0;
         const bool ipv6 = request->host.find(':') != std::string::npos;
         std::string url = secure ? "https://" : "http://";
         url += ipv6 ? "[" + request->host + "]" : request->host;
         url += ":" + std::to_string(request->port) + request->path;

         curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
         // Lets poll() map a finished easy handle back to its Request.
         curl_easy_setopt(easy, CURLOPT_PRIVATE, request);
         // Keeps curl from using signals for its timeouts. The process handles the quit signals
         // itself.
         curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
         // Any other scheme is refused, even if a URL somehow names one.
         curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
         curl_easy_setopt(easy, CURLOPT_USERAGENT, mAgent.c_str());
         // Redirects are answered as the status they are; the signed header
         // never follows one.
         curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
         curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
         curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
         // The standard variables name a CA file other than the system's.
         const char* caFile = std::getenv("CURL_CA_BUNDLE");
         if (!caFile || !*caFile)
            caFile = std::getenv("SSL_CERT_FILE");
         if (caFile && *caFile)
            curl_easy_setopt(easy, CURLOPT_CAINFO, caFile);
         curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
         // The system library's defaults: 60 s to connect, 30 s without data.
         curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 60L);
         curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
         curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 30L);

         // A GET without a body stays a plain GET. Any other case posts the body with an explicit
         // size, and every verb other than POST replaces the method name while keeping that body.
         if (request->verb == "GET" && request->body.empty())
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
         else
         {
            if (request->verb != "GET" || !request->body.empty())
            {
               // The size is set before COPYPOSTFIELDS, so curl copies that many bytes, including
               // any zero bytes in a binary body. Because curl keeps its own copy, request->body
               // may change afterwards. A header "Content-Type:" with an empty value removes the
               // content type curl would otherwise add for a posted body.
               curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(request->body.size()));
               curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request->body.c_str());
            }
            if (request->verb != "POST")
               curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request->verb.c_str());
            // Only the caller's header lines describe the body.
            if (!request->hasContentType)
               request->headers = curl_slist_append(request->headers, "Content-Type:");
         }
         curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);

         // Each callback receives the Request as its user pointer. The callbacks are static and
         // reach the session through request->session.
         curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlSession::onHeader);
         curl_easy_setopt(easy, CURLOPT_HEADERDATA, request);
         curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlSession::onBody);
         curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
         curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlSession::onOpenSocket);
         curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, request);
         curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &CurlSession::onConnected);
         curl_easy_setopt(easy, CURLOPT_PREREQDATA, request);
      }

      // Reports go out one at a time: a callback may close handles, which
      // takes their reports off the list.
      void deliver()
      {
         // Each report is copied and popped before its callback runs. A callback that closes
         // handles then edits the list safely, and reports queued during delivery go out in the
         // same loop.
         while (!mReports.empty())
         {
            const Report report = mReports.front();
            mReports.pop_front();
            if (report.hasResult)
               mCallback(report.context, report.status, &report.result, sizeof(report.result));
            else if (!report.text.empty())
               mCallback(report.context, report.status, report.text.c_str(), U32(report.text.size() + 1));
            else
               mCallback(report.context, report.status, nullptr, 0);
         }
      }

      CURLM* mMulti;
      std::string mAgent;
      StatusCallback mCallback;
      std::unordered_set<Connection*> mConnections;
      std::unordered_set<Request*> mRequests;
      // Delivered in first-in, first-out order, which keeps each request's statuses in the order
      // they were queued.
      std::deque<Report> mReports;
   };
}

// curl's global setup runs once per process, and its result is reused by every later call. If that
// setup or the multi handle fails, the function returns null and writes ErrorConnectionAborted to
// a non-null error.
WebSession* WebSession::openSystem(const char* agent, StatusCallback callback, U32* error)
{
   static std::once_flag once;
   static CURLcode initResult = CURLE_OK;
   std::call_once(once, [] { initResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
   CURLM* multi = initResult == CURLE_OK ? curl_multi_init() : nullptr;
   if (!multi)
   {
      if (error)
         *error = ErrorConnectionAborted;
      return nullptr;
   }
   return new CurlSession(multi, agent ? agent : "", callback);
}
