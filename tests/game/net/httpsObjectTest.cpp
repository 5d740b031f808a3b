// The HTTPS object's steps driven by a scripted web session: which calls it
// makes, how status reports from the main thread and from other threads turn
// into callbacks, how the body is cut into lines, and how failures and
// "disconnect" end a request.

#include "httpsTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

// Records every call; answers the way a test sets it up.
class ScriptedSession : public WebSession
{
public:
   // current is the session the factory made last, so tests can reach it, and the destructor
   // clears it. callback is the status function the object handed to the factory.
   static ScriptedSession* current;
   static StatusCallback callback;

   // Calls are recorded as text with handles printed in decimal (0x10 as 16, 0x20 as 32), so a
   // test can compare the whole order of calls at once.
   Strings calls;
   void* context = nullptr;
   U32 connectError = 0;      // non-zero: the connection handle is refused
   bool statusKnown = true;
   U32 statusCode = 200;
   std::deque<std::string> body; // chunks each read hands out at once
   bool readsWait = false;    // reads complete only through complete()
   // This is the buffer given to the last readFile; take() copies the next chunk into it and sets
   // readLength.
   char* pendingBuffer = nullptr;
   U32 readLength = 0;

   ~ScriptedSession() override { current = nullptr; }

   // Reports the new handle through the callback before returning. When connectError is set, it
   // reports handle 0 with that error and returns null.
   Handle connect(const char* host, U16 port, void* ctx) override
   {
      context = ctx;
      calls.push_back("connect " + std::string(host) + ":" + std::to_string(port));
      created(connectError ? 0 : 0x10, connectError);
      return connectError ? nullptr : reinterpret_cast<Handle>(0x10);
   }

   // The flags are printed in hex so tests can compare them exactly.
   Handle openRequest(Handle connection, const char* verb, const char* path, U32 flags, void*) override
   {
      char text[32];
      std::snprintf(text, sizeof(text), "%#x", flags);
      calls.push_back("open " + std::to_string(uintptr_t(connection)) + " " + verb + " " + path + " " + text);
      created(0x20, 0);
      return reinterpret_cast<Handle>(0x20);
   }

   bool addRequestHeaders(Handle, const char* headers) override
   {
      calls.push_back("headers " + std::string(headers));
      return true;
   }

   // Returning false leaves the object waiting in SendRequest until a test calls result(). A null
   // body is recorded as "-".
   bool sendRequest(Handle request, const void* data, U32 length, void*) override
   {
      calls.push_back("send " + std::to_string(uintptr_t(request)) + " " +
                      (data ? std::string(static_cast<const char*>(data), length) : std::string("-")));
      return false;
   }

   // Like the send, the end step finishes only when a test later calls result().
   bool endRequest(Handle, void*) override
   {
      calls.push_back("end");
      return false;
   }

   // With statusKnown false the query fails, and the failure message then shows getLastError's
   // value of 6.
   bool queryStatusCode(Handle, U32* code) override
   {
      *code = statusCode;
      return statusKnown;
   }

   // Each read is recorded with its capacity. With readsWait unset, the next chunk is copied at
   // once and the call succeeds; with it set, the call returns false and the data comes only
   // through complete().
   bool readFile(Handle, void* buffer, U32 capacity, void*) override
   {
      calls.push_back("read " + std::to_string(capacity));
      pendingBuffer = static_cast<char*>(buffer);
      if (readsWait)
         return false;
      take();
      return true;
   }

   U32 getReadLength(Handle) override { return readLength; }

   void closeHandle(Handle handle) override { calls.push_back("close " + std::to_string(uintptr_t(handle))); }

   // A fixed code, so tests can look for it in failure messages.
   U32 getLastError() override { return 6; }

   // Reports as the system would, on this thread.
   void report(U32 status) { callback(context, status, nullptr, 0); }
   // Sends a status together with an AsyncResult record holding a value (a handle, or 1 for
   // success and 0 for failure) and an error code. The default status is request-complete.
   void result(uintptr_t value, U32 error, U32 status = StatusRequestComplete)
   {
      const AsyncResult record = {value, error};
      callback(context, status, &record, sizeof(record));
   }
   // The pending read finishes with the next body chunk (0 bytes when none).
   void complete()
   {
      take();
      result(1, 0);
   }

   // True when any recorded call starts with prefix.
   bool called(const std::string& prefix) const
   {
      for (const std::string& call : calls)
         if (call.compare(0, prefix.size(), prefix) == 0)
            return true;
      return false;
   }

private:
   // Handle-creation reports go through result() with StatusHandleCreated.
   void created(uintptr_t handle, U32 error) { result(handle, error, StatusHandleCreated); }

   void take()
   {
      // When no chunks are left, the read hands back 0 bytes, which the object takes as the end of
      // the body.
      readLength = 0;
      if (body.empty())
         return;
      readLength = U32(body.front().size());
      std::memcpy(pendingBuffer, body.front().data(), readLength);
      body.pop_front();
   }
};

ScriptedSession* ScriptedSession::current = nullptr;
WebSession::StatusCallback ScriptedSession::callback = nullptr;

// Keeps the object's callback and makes a new session, which the fixture then picks up from
// current.
WebSession* openScripted(const char*, WebSession::StatusCallback callback, U32*)
{
   ScriptedSession::callback = callback;
   ScriptedSession::current = new ScriptedSession;
   return ScriptedSession::current;
}

// Fails with error 5, the code shown in the constructor's message.
WebSession* refuseOpen(const char*, WebSession::StatusCallback, U32* error)
{
   *error = 5;
   return nullptr;
}

class HTTPSObjectStepTest : public HTTPSObjectTest
{
protected:
   ScriptedSession* session = nullptr;

   // The factory must be set before makeObject so the object gets a ScriptedSession. TearDown
   // clears the factory only after the object is gone.
   void SetUp() override
   {
      HTTPSObjectTest::SetUp();
      WebSession::setFactory(openScripted);
      makeObject();
      session = ScriptedSession::current;
   }

   void TearDown() override
   {
      HTTPSObjectTest::TearDown();
      WebSession::setFactory(nullptr);
   }

   // Ticks until the request has sent its request (state EndRequest).
   void runToEnd()
   {
      // The connect step already ran inside command(). The send step stays put until a completion
      // arrives, so result(1, 0) must come before the third tick.
      object->processTick(); // open
      object->processTick(); // send
      session->result(1, 0);
      object->processTick(); // end
      ASSERT_EQ(object->getState(), HTTPSObject::EndRequest);
   }

   void tickUntilIdle()
   {
      // Limited to 50 ticks so a stuck state cannot loop for ever; callers check the state
      // afterwards.
      for (int i = 0; i < 50 && object->getState() != HTTPSObject::Idle; i++)
         object->processTick();
   }
};

TEST_F(HTTPSObjectStepTest, SuccessfulRequestMakesItsCallsAndCallbacksInOrder)
{
   // The chunks split lines across reads. They yield "one", "two", an empty line and "three": both
   // CR LF and LF end a line, and the last line is delivered without a newline.
   session->body = {"one\r\ntw", "o\n\nthr", "ee"};
   // HTTPS with port -1 connects on 443, and the headers argument leads to a single
   // addRequestHeaders call.
   command("get(\"HTTPS\", \"example.test\", \"/a/b?c=1\", -1, \"X-A: 1\\r\\n\")");
   EXPECT_EQ(object->getState(), HTTPSObject::Connect);
   object->processTick();
   EXPECT_EQ(object->getState(), HTTPSObject::OpenRequest);
   object->processTick();
   EXPECT_EQ(object->getState(), HTTPSObject::SendRequest);
   // Plain reports without a result record do not move the state, which stays SendRequest after
   // the tick.
   for (U32 status : {10u, 11u, 20u, 21u, 30u, 31u})
      session->report(status);
   object->processTick();
   EXPECT_EQ(object->getState(), HTTPSObject::SendRequest) << "no step before the send completes";
   session->result(1, 0);
   object->processTick();
   EXPECT_EQ(object->getState(), HTTPSObject::EndRequest);
   session->report(40);
   session->report(41);
   // This result completes the end step. tickUntilIdle then checks the status and reads until a
   // read hands back 0 bytes.
   session->result(1, 0);
   tickUntilIdle();

   // Four reads of 1024 bytes each: three hand back chunks and the fourth hands back none. After
   // that the request handle (32) is closed before the connection handle (16).
   EXPECT_EQ(session->calls, (Strings{"connect example.test:443", "open 16 GET /a/b?c=1 0x84880300",
                                      "headers X-A: 1\r\n", "send 32 -", "end", "read 1024", "read 1024",
                                      "read 1024", "read 1024", "close 32", "close 16"}));
   // onConnectRequest carries the host and 0, the lines arrive in order, and onDisconnect ends the
   // request.
   EXPECT_EQ(events(), (Strings{"onConnectRequest example.test 0", "onDNSResolved", "onConnected", "onLine one",
                                "onLine two", "onLine ", "onLine three", "onDisconnect"}));
   EXPECT_EQ(object->getState(), HTTPSObject::Idle);
}

// Reports from the system's own threads wait in the queue until the tick.
TEST_F(HTTPSObjectStepTest, ReportsFromOtherThreadsAreHandledByTheTick)
{
   session->readsWait = true;
   session->body = {"x\ny\n"};
   command("post(\"http\", \"10.1.2.3\", \"/p\", 8080, \"a=1&b=2\")");
   object->processTick();
   object->processTick();
   // Reports from another thread are queued rather than handled: two are waiting and the state has
   // not changed until the tick drains them.
   std::thread([&] {
      session->report(20);
      session->result(1, 0);
   }).join();
   EXPECT_EQ(object->getQueuedCount(), 2u);
   EXPECT_EQ(object->getState(), HTTPSObject::SendRequest);
   object->processTick();
   EXPECT_EQ(object->getQueuedCount(), 0u);
   EXPECT_EQ(object->getState(), HTTPSObject::EndRequest);
   std::thread([&] { session->result(1, 0); }).join();
   object->processTick(); // status 200, then the first read waits
   EXPECT_EQ(object->getState(), HTTPSObject::Read);
   EXPECT_EQ(events(), (Strings{"onConnectRequest 10.1.2.3 0", "onConnected"}));
   // Each complete() finishes the pending read from another thread. The first delivers "x\ny\n",
   // and the second a 0-byte read that ends the request at the next tick.
   std::thread([&] { session->complete(); }).join();
   object->processTick();
   std::thread([&] { session->complete(); }).join();
   object->processTick();

   EXPECT_EQ(session->calls[0], "connect 10.1.2.3:8080");
   // These flags match the plain GET in the protocol test, so they depend on TLS and not on the
   // verb. The POST body goes out with the send call.
   EXPECT_EQ(session->calls[1], "open 16 POST /p 0x84080300");
   EXPECT_EQ(session->calls[2], "send 32 a=1&b=2");
   EXPECT_EQ(events(), (Strings{"onConnectRequest 10.1.2.3 0", "onConnected", "onLine x", "onLine y",
                                "onDisconnect"}));
}

// "https" in any case means TLS; port -1 is the protocol's default.
TEST_F(HTTPSObjectStepTest, ProtocolChoosesTlsAndDefaultPort)
{
   struct Case
   {
      const char* protocol;
      int port;
      const char* connect;
      bool secure;
   };
   const Case cases[] = {
      {"HTTPS", -1, "connect h:443", true},  {"https", -1, "connect h:443", true},
      {"HtTpS", 8443, "connect h:8443", true}, {"http", -1, "connect h:80", false},
      {"HTTP", 81, "connect h:81", false},    {"ftp", -1, "connect h:80", false},
   };
   // reset() and clearing the calls let one object and one session serve every case. Any protocol
   // other than https, in any letter case, is plain HTTP, so "ftp" with -1 connects on 80.
   for (const Case& c : cases)
   {
      object->reset();
      session->calls.clear();
      command(std::string("get(\"") + c.protocol + "\", \"h\", \"/\", " + std::to_string(c.port) + ")");
      // isSecure is already set by the command, before any tick.
      EXPECT_EQ(object->isSecure(), c.secure) << c.protocol;
      object->processTick();
      ASSERT_GE(session->calls.size(), 2u);
      EXPECT_EQ(session->calls[0], c.connect) << c.protocol;
      EXPECT_EQ(session->calls[1], c.secure ? "open 16 GET / 0x84880300" : "open 16 GET / 0x84080300")
         << c.protocol;
      EXPECT_FALSE(session->called("headers")) << "no headers argument, no header call";
   }
}

TEST_F(HTTPSObjectStepTest, ResponseStatusDecidesTheCallback)
{
   struct Case
   {
      U32 code;
      bool known;
      Strings callbacks;
      const char* message;
   };
   // Codes 200 to 299 give onConnected and the request goes on. 502 and 504 count as a failed
   // connection and print a message. Other codes give onHTTPError with the code and end the
   // request. When the status cannot be read, the message shows 6 from getLastError.
   const Case cases[] = {
      {200, true, {"onConnected"}, nullptr},
      {299, true, {"onConnected"}, nullptr},
      {204, true, {"onConnected"}, nullptr},
      {404, true, {"onHTTPError 404"}, nullptr},
      {301, true, {"onHTTPError 301"}, nullptr},
      {500, true, {"onHTTPError 500"}, nullptr},
      {502, true, {"onConnectFailed"}, "HTTPSObject::onEndRequestStatus: HttpQueryInfoA returned error code 502"},
      {504, true, {"onConnectFailed"}, "HTTPSObject::onEndRequestStatus: HttpQueryInfoA returned error code 504"},
      {0, false, {"onConnectFailed"}, "HTTPSObject::onEndRequestStatus: HttpQueryInfoA returned error code 6"},
   };
   for (const Case& c : cases)
   {
      session->statusCode = c.code;
      session->statusKnown = c.known;
      session->body = {"page\n"};
      command("get(\"http\", \"h\", \"/\", 80)");
      runToEnd();
      // Clearing messages also clears what events() returns, as the one-item expected lists show.
      messages().clear();
      // This result completes the end step, which is where the status is checked, so the callback
      // comes without a tick.
      session->result(1, 0);
      Strings seen = events();
      const bool success = c.code >= 200 && c.code <= 299;
      EXPECT_EQ(seen, c.callbacks) << c.code;
      EXPECT_EQ(object->getState(), success ? HTTPSObject::EndRequest : HTTPSObject::Idle) << c.code;
      if (c.message)
      {
         EXPECT_TRUE(printed(c.message)) << c.code;
      }
      // A failed request delivers no lines.
      tickUntilIdle();
      if (!success)
      {
         EXPECT_EQ(events(), c.callbacks) << c.code;
      }
      object->reset();
   }
}

TEST_F(HTTPSObjectStepTest, FailedStepsReportAndGoIdle)
{
   // Connection handle refused.
   session->connectError = 12029;
   // connect runs inside command(), and the session reports the refused handle at once, so the
   // failure and its callbacks arrive before any tick.
   command("get(\"http\", \"h\", \"/\", 80)");
   EXPECT_EQ(events(), (Strings{"onConnectRequest h 0", "onConnectFailed"}));
   EXPECT_TRUE(printed("HTTPSObject::onConnectStatus: InternetConnectA returned error code 12029"));
   EXPECT_EQ(object->getState(), HTTPSObject::Idle);
   session->connectError = 0;

   // Send failures: an unknown name, anything else.
   struct Case
   {
      U32 error;
      const char* callback;
   };
   // result(0, error) is a failed send completion. Only 12007 gives onDNSFailed, and the other
   // codes give onConnectFailed.
   for (const Case& c : {Case{12007, "onDNSFailed"}, Case{12029, "onConnectFailed"}, Case{12045, "onConnectFailed"}})
   {
      command("get(\"http\", \"h\", \"/\", 80)");
      object->processTick();
      object->processTick();
      messages().clear();
      session->result(0, c.error);
      EXPECT_EQ(events(), Strings{c.callback}) << c.error;
      EXPECT_TRUE(printed("HTTPSObject::onSendRequestStatus: HttpSendRequestExA returned error code " +
                          std::to_string(c.error)));
      EXPECT_EQ(object->getState(), HTTPSObject::Idle);
   }

   // End of the request failed.
   command("get(\"http\", \"h\", \"/\", 80)");
   runToEnd();
   messages().clear();
   // A failed completion of the end step gives onConnectFailed.
   session->result(0, 12030);
   EXPECT_EQ(events(), Strings{"onConnectFailed"});
   EXPECT_TRUE(printed("HTTPSObject::onEndRequestStatus: HttpEndRequestA returned error code 12030"));

   // A read failed: the lines so far arrived, then the connection ends.
   session->readsWait = true;
   session->body = {"a\nb"};
   command("get(\"http\", \"h\", \"/\", 80)");
   runToEnd();
   // This result completes the end step. The tick starts a read that waits, complete() delivers
   // "a\nb", and the next tick handles it before the failed read arrives.
   session->result(1, 0);
   object->processTick();
   session->complete();
   object->processTick();
   messages().clear();
   session->result(0, 12030);
   EXPECT_EQ(events(), Strings{"onDisconnect"});
   EXPECT_TRUE(printed("HTTPSObject::onReadResponseStatus: InternetReadFileExA returned error code 12030"));
   EXPECT_EQ(object->getState(), HTTPSObject::Idle);
}

TEST_F(HTTPSObjectStepTest, UnexpectedStatusWarnsAndChangesNothing)
{
   struct Case
   {
      int ticks;
      HTTPSObject::State state;
      const char* message;
   };
   // Status 70 is not a status these steps expect. Each step prints a warning naming its own call
   // and keeps both its state and its events.
   const Case cases[] = {
      {1, HTTPSObject::OpenRequest, "HTTPSObject::onOpenRequestStatus: HttpOpenRequestA returned an unexpected status code 70"},
      {2, HTTPSObject::SendRequest, "HTTPSObject::onSendRequestStatus: HttpSendRequestExA returned an unexpected status code 70"},
   };
   for (const Case& c : cases)
   {
      session->readsWait = true;
      command("get(\"http\", \"h\", \"/\", 80)");
      for (int i = 0; i < c.ticks; i++)
         object->processTick();
      // The open step's handle report already came; let the state stay.
      messages().clear();
      session->report(70);
      EXPECT_TRUE(printed(c.message));
      EXPECT_EQ(object->getState(), c.state);
      EXPECT_TRUE(events().empty());
   }

   // Right after command() the object is in the connect step, so the same report warns from there.
   command("get(\"http\", \"h\", \"/\", 80)");
   messages().clear();
   session->report(70);
   EXPECT_TRUE(printed("HTTPSObject::onConnectStatus: InternetConnectA returned an unexpected status code 70"));

   runToEnd();
   messages().clear();
   session->report(70);
   EXPECT_TRUE(printed("HTTPSObject::onEndRequestStatus: HttpEndRequestA returned an unexpected status code 70"));
   session->result(1, 0);
   object->processTick();
   ASSERT_EQ(object->getState(), HTTPSObject::Read);
   messages().clear();
   session->report(70);
   EXPECT_TRUE(
      printed("HTTPSObject::onReadResponseStatus: InternetReadFileExA returned an unexpected status code 70"));
   EXPECT_EQ(object->getState(), HTTPSObject::Read);
}

TEST_F(HTTPSObjectStepTest, DisconnectWhileReadingStopsEveryCallback)
{
   session->body = {"l1\nl2\nl3\n", "l4\n"};
   // Going by the expected events, the lines stop after "l2", no onDisconnect follows, and the
   // request handle is still closed.
   Con::setVariable("$HttpsProbe::stopAt", "l2");
   command("get(\"http\", \"h\", \"/\", 80)");
   runToEnd();
   session->result(1, 0);
   tickUntilIdle();
   // Extra ticks after the object is idle must bring no further callbacks.
   for (int i = 0; i < 5; i++)
      object->processTick();
   // A late report of the abandoned request finds the object idle.
   session->result(1, 0);
   object->processTick();
   EXPECT_EQ(events(), (Strings{"onConnectRequest h 0", "onConnected", "onLine l1", "onLine l2"}));
   EXPECT_TRUE(session->called("close 32"));
   Con::setVariable("$HttpsProbe::stopAt", "");
}

TEST_F(HTTPSObjectStepTest, NewRequestAbandonsTheRunningOne)
{
   command("get(\"http\", \"first\", \"/\", 80)");
   object->processTick();
   object->processTick();
   session->calls.clear();
   // The new command closes the running request's handles, the request before the connection, and
   // only then connects again. The first request's late send completion changes nothing after
   // that.
   command("get(\"http\", \"second\", \"/two\", 80)");
   // The first request's send completes after it was abandoned.
   session->result(1, 0);
   EXPECT_EQ(session->calls, (Strings{"close 32", "close 16", "connect second:80"}));
   EXPECT_EQ(events(), (Strings{"onConnectRequest first 0", "onConnectRequest second 0"}));
   EXPECT_EQ(object->getState(), HTTPSObject::Connect);
}

// A callback that starts a new request keeps it; one that deletes the object
// ends the tick quietly.
TEST_F(HTTPSObjectStepTest, CallbacksMayRetryOrDeleteTheObject)
{
   // This handler starts a new request from inside the failure callback. The new request survives,
   // left in the connect step.
   Con::evaluate("function HttpsProbe::onDNSFailed(%this) { echo(\"onDNSFailed\");"
                 "   %this.get(\"http\", \"retry\", \"/\", 80); }");
   command("get(\"http\", \"h\", \"/\", 80)");
   object->processTick();
   object->processTick();
   session->result(0, 12007);
   EXPECT_EQ(object->getState(), HTTPSObject::Connect);
   EXPECT_EQ(session->calls.back(), "connect retry:80");

   // This handler deletes the object. The loop looks the object up by name before each tick and
   // stops once the name is gone, so it never ticks a deleted object.
   Con::evaluate("function HttpsProbe::onLine(%this, %line) { echo(\"onLine \" @ %line); %this.delete(); }");
   session->body = {"a\nb\n"};
   object->processTick();
   object->processTick();
   session->result(1, 0);
   object->processTick();
   session->result(1, 0);
   messages().clear();
   for (int i = 0; i < 3; i++)
   {
      HTTPSObject* found = dynamic_cast<HTTPSObject*>(Sim::findObject("HttpsProbe"));
      if (!found)
         break;
      found->processTick();
   }
   // The script deleted the object this pointer referred to, so the pointer is set to null.
   object = nullptr;
   EXPECT_EQ(Sim::findObject("HttpsProbe"), nullptr);
   EXPECT_EQ(events(), Strings{"onLine a"});
}

TEST_F(HTTPSObjectTest, FailedSessionMakesEveryRequestFail)
{
   // The factory is cleared right after construction, yet the failure stays with the object: every
   // later request prints the constructor failure, gives onConnectFailed and stays Idle.
   WebSession::setFactory(refuseOpen);
   object = new HTTPSObject;
   WebSession::setFactory(nullptr);
   EXPECT_TRUE(printed("HTTPSObject::HTTPSObject(): InternetOpenA returned error code 5"));
   ASSERT_TRUE(object->registerObject("HttpsProbe"));
   messages().clear();
   command("get(\"https\", \"h\", \"/\", -1)");
   EXPECT_TRUE(printed("HTTPSObject::connect: This HTTPSObject's constructor failed."));
   EXPECT_EQ(events(), Strings{"onConnectFailed"});
   object->processTick();
   EXPECT_EQ(object->getState(), HTTPSObject::Idle);
}
}
