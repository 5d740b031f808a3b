/*
 * Tests the script-facing TCP and HTTP web objects by feeding them bytes and socket state changes,
 * then checking the ordered list of script callbacks that result. Bytes and states are either
 * posted by hand to a socket connected to nothing, or carried over real loopback connections to a
 * Peer built from plain sockets. Each fixture test defines recording script functions for the
 * TcpProbe and HttpProbe namespaces; each of these calls tcpTestRecord, which appends "name(args)"
 * to gCalls. The WebObjectTest fixture installs a DemoGame as gGame, creates a resource manager if
 * none exists, and gives each test its own scratch folder. Loopback tests move forward only
 * through pumpUntil, which processes stream sockets over and over. The HTTPObject text helpers,
 * chunk-size parsing and path encoding, are checked with table-driven cases that don't use the
 * fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "core/resManager.h"
#include "game/demoGame.h"
#include "game/net/httpObject.h"
#include "game/net/tcpObject.h"
#include "platform/platformNet.h"
#include "platform/platformTime.h"
#include "systemSockets.h"

#ifdef _WIN32
// Device name used to throw away the output of the python3 presence check; the macro is joined
// into a string literal by adjacent-literal concatenation.
#define KG_NULL_DEVICE "NUL"
#else
#define KG_NULL_DEVICE "/dev/null"
#endif

namespace
{
   // Script callbacks as "name(arg,arg)", in the order they ran.
   std::vector<std::string> gCalls;

   // Expected callback sequences are compared whole against gCalls, so both order and count
   // matter.
   typedef std::vector<std::string> Calls;

   // Every callback of the web objects for the namespace ns records itself.
   std::string recordingScript(const char* ns)
   {
      // args is the number of script parameters after %this; the builder below only handles 0, 1
      // or 2.
      struct Callback
      {
         const char* name;
         S32 args;
      };
      // Only callbacks listed here get a recording definition; a name left out would add nothing
      // to gCalls when it ran.
      const Callback callbacks[] = {
         {"onLine", 1},           {"onDisconnect", 0},       {"onConnected", 0},     {"onConnectFailed", 0},
         {"onDNSResolved", 0},    {"onDNSFailed", 0},        {"onConnectRequest", 2}, {"onSendError", 0},
         {"onDownloadProgress", 1}, {"onDownloadComplete", 0}, {"onDownloadError", 0},
      };
      std::string script;
      for (const Callback& c : callbacks)
      {
         // Example: for ns "TcpProbe" and {"onConnectRequest", 2} this emits function
         // TcpProbe::onConnectRequest(%this, %a, %b) { tcpTestRecord("onConnectRequest", %a, %b);
         // }.
         script += std::string("function ") + ns + "::" + c.name + "(%this" + (c.args > 0 ? ", %a" : "") +
                   (c.args > 1 ? ", %b" : "") + ") { tcpTestRecord(\"" + c.name + "\"" +
                   (c.args > 0 ? ", %a" : "") + (c.args > 1 ? ", %b" : "") + "); }\n";
      }
      return script;
   }

   U16 randomPort()
   {
      // The random value modulo 20000, plus 40000, gives a port in 40000..59999, which fits U16. A
      // busy port is handled by the callers, which retry.
      return U16(40000 + std::random_device{}() % 20000);
   }

   sockaddr_in loopback(U16 port)
   {
      sockaddr_in address;
      // Zeroing clears sin_zero and any other platform fields before the address is used with
      // bind.
      std::memset(&address, 0, sizeof(address));
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      // Port and address are stored in network byte order.
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      return address;
   }

   // The far end of a connection: a plain listening socket on 127.0.0.1 and
   // the one connection it accepts.
   struct Peer
   {
      // listener keeps a closed handle when every attempt fails; port stays 0 in that case, and
      // both the tests and the destructor check port to see whether listener is open.
      NetSocket listener = InvalidSocket;
      NetSocket connection = InvalidSocket;
      U16 port = 0;

      Peer()
      {
         // Up to ten random ports are tried. Each failed socket is closed before the next attempt.
         for (S32 attempt = 0; attempt < 10 && !port; attempt++)
         {
            listener = SystemSockets::open(SOCK_STREAM);
            const U16 candidate = randomPort();
            if (SystemSockets::bind(listener, loopback(candidate)) == 0 && SystemSockets::listen(listener, 4) == 0)
               port = candidate;
            else
               SystemSockets::close(listener);
         }
         // Non-blocking, so accept inside a pump loop returns at once when nobody has connected
         // yet.
         if (port)
            SystemSockets::setNonBlocking(listener);
      }
      ~Peer()
      {
         closeConnection();
         if (port)
            SystemSockets::close(listener);
      }

      std::string address() const { return "127.0.0.1:" + std::to_string(port); }

      bool accept()
      {
         // Calling again once a connection exists returns true without accepting a second one, so
         // pumpUntil predicates may call it on every pass.
         if (connection != InvalidSocket)
            return true;
         sockaddr_in remote;
         connection = SystemSockets::accept(listener, remote);
         if (connection == InvalidSocket)
            return false;
         // Non-blocking, so read in a pump loop returns at once when nothing is waiting.
         SystemSockets::setNonBlocking(connection);
         return true;
      }

      // Appends what has arrived; false once the other end has closed.
      bool read(std::string& into)
      {
         U8 buffer[4096];
         // A positive count appends the bytes. Zero means the far end closed and gives false. A
         // negative count is treated as nothing yet and gives true, so callers keep waiting.
         const int count = SystemSockets::recv(connection, buffer, sizeof(buffer));
         if (count > 0)
            into.append(reinterpret_cast<const char*>(buffer), size_t(count));
         return count != 0;
      }

      void send(const std::string& text)
      {
         SystemSockets::send(connection, reinterpret_cast<const U8*>(text.data()), S32(text.size()));
      }

      void closeConnection()
      {
         if (connection != InvalidSocket)
            SystemSockets::close(connection);
         // Reset after closing, so the destructor and accept both see that no connection is held,
         // and a second call does nothing.
         connection = InvalidSocket;
      }
   };

   // Fixture shared by the web-object tests: it swaps in its own game object and scratch folder,
   // and records script callbacks into gCalls.
   class WebObjectTest : public SimTest
   {
   protected:
      // Installed as gGame for the length of the test and marked running in SetUp.
      DemoGame mGame;
      // Restored into gGame by TearDown.
      GameInterface* mSavedGame = nullptr;
      // True only when SetUp created the resource manager, so TearDown destroys only what it made.
      bool mOwnResources = false;
      // One folder per test: ctest runs the tests of this file side by side
      // in one working folder.
      std::filesystem::path mFiles;

      void SetUp() override
      {
         SimTest::SetUp();
         // Example folder: tcpObjectTestFiles_BinaryModeCollectsReportsAndSaves, relative to the
         // working folder.
         mFiles = std::string("tcpObjectTestFiles_") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
         // gCalls is a namespace-level global, so entries left by an earlier test are dropped
         // here.
         gCalls.clear();
         // Both probe namespaces get recording callbacks. Tests that need other behaviour redefine
         // single functions afterwards, which replaces the recording version.
         Con::evaluate((recordingScript("TcpProbe") + recordingScript("HttpProbe")).c_str());
         mSavedGame = gGame;
         gGame = &mGame;
         mGame.setRunning(true);
         if (!gResourceManager)
         {
            ResourceManager::create();
            mOwnResources = true;
         }
         // Removes leftovers of an earlier run. The folder itself is only created when a test
         // writes a file.
         std::filesystem::remove_all(mFiles);
      }

      void TearDown() override
      {
         // The objects close their sockets as TCPGroup goes, before the socket
         // layer closes whatever is left.
         Sim::shutdown();
         Net::shutdown();
         gGame = mSavedGame;
         if (mOwnResources)
            ResourceManager::destroy();
         std::filesystem::remove_all(mFiles);
         ConsoleTest::TearDown();
      }

      template <class T> T* make(const char* name)
      {
         // The registered name is also the script namespace whose callbacks run, as the TcpProbe::
         // functions show. A failed registration is reported, but the object is still returned.
         T* object = new T;
         EXPECT_TRUE(object->registerObject(name));
         return object;
      }

      // An object on a socket that is open but connected to nothing, so that
      // hand-made events can be addressed to it.
      template <class T> T* makeOffline(const char* name)
      {
         T* object = make<T>(name);
         // adoptSocket hands the freshly opened socket to the object, so events posted for that
         // socket number reach it.
         object->adoptSocket(Net::openSocket());
         return object;
      }

      static void arrive(TCPObject* object, const std::string& bytes)
      {
         // The tests read gCalls right after this returns, so the callbacks caused by the posted
         // bytes must already have run.
         Net::postSocketReceive(object->getSocket(), reinterpret_cast<const U8*>(bytes.data()), S32(bytes.size()));
      }

      static void notify(TCPObject* object, U32 state)
      {
         // state is one of the ConnectedNotifyEvent constants.
         Net::postSocketNotify(object->getSocket(), state);
      }

      // Null for an id whose object was deleted, or for an object that isn't a TCPObject.
      static TCPObject* liveObject(SimObjectId id) { return dynamic_cast<TCPObject*>(Sim::findObjectById(id)); }

      // As arrive and notify, for an object still there.
      static void arriveAt(SimObjectId id, const std::string& bytes)
      {
         if (TCPObject* object = liveObject(id))
            arrive(object, bytes);
      }
      static void notifyAt(SimObjectId id, U32 state)
      {
         if (TCPObject* object = liveObject(id))
            notify(object, state);
      }

      // Runs the socket pump until done or about five seconds of passes ran
      // out.
      static bool pumpUntil(const std::function<bool()>& done)
      {
         // done is checked after each processing pass, so a condition set by a callback is seen in
         // the same pass. Returns false on timeout; callers wrap this in ASSERT_TRUE where it
         // matters.
         for (S32 pass = 0; pass < 2500; pass++)
         {
            Net::processStreamSockets();
            if (done())
               return true;
            Platform::sleep(2);
         }
         return false;
      }

      static bool called(const std::string& call)
      {
         // Matches the whole entry, arguments included; position in the list is ignored.
         for (const std::string& entry : gCalls)
            if (entry == call)
               return true;
         return false;
      }

      // Everything the peer receives until the object's side closes.
      static std::string readUntilClosed(Peer& peer)
      {
         std::string text;
         // Stops when read reports the close. On timeout, whatever arrived is still returned.
         pumpUntil([&]() { return !peer.read(text); });
         return text;
      }

      static std::string readUntil(Peer& peer, const std::string& end)
      {
         std::string text;
         // Stops once end appears anywhere in the collected text; bytes after end that came in the
         // same read stay in the result.
         pumpUntil(
            [&]()
            {
               peer.read(text);
               return text.find(end) != std::string::npos;
            });
         return text;
      }
   };
}

// Takes 2 to 4 argv entries: the function name, the callback name and up to two arguments. For
// example, tcpTestRecord("onLine", "ab") records "onLine(ab)" and a call without arguments records
// "onDisconnect()".
ConsoleFunction(tcpTestRecord, void, 2, 4, "(name, args...) records a web-object callback")
{
   std::string call = std::string(argv[1]) + "(";
   for (S32 i = 2; i < argc; i++)
      call += std::string(i > 2 ? "," : "") + argv[i];
   gCalls.push_back(call + ")");
}

TEST_F(WebObjectTest, LineModeSplitsArrivalsIntoLines)
{
   struct Case
   {
      const char* name;
      std::vector<std::string> arrivals;
      Calls expected;
   };
   // CR before LF is dropped, a zero byte ends a line just as LF does, and "\r\n\n" yields two
   // empty lines. Bytes left without a terminator are delivered as a last line when the disconnect
   // arrives, before onDisconnect.
   const Case cases[] = {
      {"pending line delivered at close", {"ab\r\ncd"}, {"onLine(ab)", "onLine(cd)", "onDisconnect()"}},
      {"zero byte ends a line", {std::string("a\0b\n", 4)}, {"onLine(a)", "onLine(b)", "onDisconnect()"}},
      {"two lines in one arrival", {"one\ntwo\n"}, {"onLine(one)", "onLine(two)", "onDisconnect()"}},
      {"line over three arrivals", {"he", "llo\r", "\nx"}, {"onLine(hello)", "onLine(x)", "onDisconnect()"}},
      {"empty lines", {"\r\n\n"}, {"onLine()", "onLine()", "onDisconnect()"}},
   };
   for (const Case& c : cases)
   {
      // A fresh object for each case, so a partial line can't carry over into the next case.
      TCPObject* object = makeOffline<TCPObject>("TcpProbe");
      gCalls.clear();
      for (const std::string& bytes : c.arrivals)
         arrive(object, bytes);
      // The disconnect flushes any pending line before reporting onDisconnect.
      notify(object, ConnectedNotifyEvent::Disconnected);
      EXPECT_EQ(gCalls, c.expected) << c.name;
      object->deleteObject();
   }
}

TEST_F(WebObjectTest, DisconnectOrDeleteInsideOnLineStopsDelivery)
{
   TCPObject* object = makeOffline<TCPObject>("TcpProbe");
   // Redefined onLine disconnects on the line "stop". Lines b and c came in the same arrival but
   // must not be delivered.
   Con::evaluate("function TcpProbe::onLine(%this, %a) { tcpTestRecord(\"onLine\", %a); if (%a $= \"stop\") "
                 "%this.disconnect(); }");
   arrive(object, "a\nstop\nb\nc\n");
   EXPECT_EQ(gCalls, (Calls{"onLine(a)", "onLine(stop)"}));
   // disconnect gives up the socket at once.
   EXPECT_EQ(object->getSocket(), InvalidSocket);

   // The sanitizer build shows any use of the deleted object.
   gCalls.clear();
   object = makeOffline<TCPObject>("TcpProbe");
   const NetSocket socket = object->getSocket();
   // This callback deletes its object on the first line, so object must not be used after arrive.
   Con::evaluate("function TcpProbe::onLine(%this, %a) { tcpTestRecord(\"onLine\", %a); %this.delete(); }");
   arrive(object, "a\nb\n");
   EXPECT_EQ(gCalls, Calls{"onLine(a)"});
   // find looks objects up by socket number; after the deletion nothing is registered for the old
   // socket.
   EXPECT_EQ(TCPObject::find(U32(socket)), nullptr);
}

TEST_F(WebObjectTest, FailedSendCallsOnSendError)
{
   TCPObject* object = makeOffline<TCPObject>("TcpProbe");
   // send takes several pieces. On a socket connected to nothing, the first one already fails.
   Con::evaluatef("%d.send(\"a\", \"b\");", object->getId());
   // The first piece fails; the second is not sent after it.
   EXPECT_EQ(gCalls, Calls{"onSendError()"});
}

TEST_F(WebObjectTest, FailedConnectsGiveUpTheirSocket)
{
   // The socket layer closes the socket of a failed look-up itself; the
   // object must not close that number again later.
   for (U32 state : {U32(ConnectedNotifyEvent::DNSFailed), U32(ConnectedNotifyEvent::ConnectFailed)})
   {
      TCPObject* object = makeOffline<TCPObject>("TcpProbe");
      const NetSocket socket = object->getSocket();
      gCalls.clear();
      notify(object, state);
      // Each state maps to its own callback and to nothing else.
      EXPECT_EQ(gCalls, Calls{state == ConnectedNotifyEvent::DNSFailed ? "onDNSFailed()" : "onConnectFailed()"});
      EXPECT_EQ(object->getSocket(), InvalidSocket);
      EXPECT_EQ(TCPObject::find(U32(socket)), nullptr);
      // The object no longer owns the number, so the test closes it itself.
      Net::closeSocket(socket);
      object->deleteObject();
   }
}

TEST_F(WebObjectTest, BinaryModeCollectsReportsAndSaves)
{
   TCPObject* object = makeOffline<TCPObject>("TcpProbe");
   // Progress is received bytes over the size, as a percentage: 400 of 1000 gives 40.0, 1000 gives
   // 100.0, and reaching the size reports completion.
   object->setBinarySize(1000);
   arrive(object, std::string(400, 'x'));
   arrive(object, std::string(600, 'y'));
   EXPECT_EQ(gCalls, (Calls{"onDownloadProgress(40.0)", "onDownloadProgress(100.0)", "onDownloadComplete()"}));

   // Only the checked write path is written.
   EXPECT_FALSE(object->saveBufferToFile("../tcpObjectEscape.bin"));
   // A refused path must leave nothing on disk.
   EXPECT_FALSE(std::filesystem::exists("../tcpObjectEscape.bin"));
   // The test folder isn't created beforehand, so the save must create it for the ASSERT below to
   // pass.
   const std::string saved = (mFiles / "download.bin").generic_string();
   ASSERT_TRUE(object->saveBufferToFile(saved.c_str()));
   std::ifstream file(saved, std::ios::binary);
   const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
   EXPECT_EQ(content, std::string(400, 'x') + std::string(600, 'y'));

   // The buffer goes with the connection.
   notify(object, ConnectedNotifyEvent::Disconnected);
   // Once disconnected, no data is held, so saving fails.
   EXPECT_FALSE(object->saveBufferToFile(saved.c_str()));

   // Without a size every arrival completes the buffer.
   gCalls.clear();
   TCPObject* open = makeOffline<TCPObject>("TcpProbe");
   // Binary mode is switched on through the script method, with no size set.
   Con::evaluatef("%d.setBinary(true);", open->getId());
   EXPECT_FALSE(open->saveBufferToFile(saved.c_str())); // nothing received
   arrive(open, "<h1>HTTP Error 404</h1>");
   arrive(open, "more");
   EXPECT_EQ(gCalls, (Calls{"onDownloadProgress(100.0)", "onDownloadComplete()", "onDownloadProgress(100.0)",
                            "onDownloadComplete()"}));
   gCalls.clear();
   // With the received error page held, saving fails, reports onDownloadError and writes no file.
   EXPECT_FALSE(open->saveBufferToFile((mFiles / "error.bin").generic_string().c_str()));
   EXPECT_EQ(gCalls, Calls{"onDownloadError()"});
   EXPECT_FALSE(std::filesystem::exists(mFiles / "error.bin"));
}

TEST(HTTPObjectText, ChunkSizes)
{
   struct Case
   {
      const char* line;
      bool accepted;
      S32 size;
   };
   // Hex digits are read up to the first other character, so a ';' extension, trailing blanks or a
   // letter past f end the number. The limit is on the value, not on the digit count: 0000000010
   // is 16 and accepted, while 80000000 is one past 0x7fffffff and refused. Longer inputs are
   // refused rather than wrapped. An empty or non-hex line is accepted as 0.
   const Case cases[] = {
      {"1a", true, 26},
      {"1A;x=y", true, 26},
      {"ff \t", true, 255},
      {"0", true, 0},
      {"0000000010", true, 16},
      {"7fffffff", true, 0x7fffffff},
      {"80000000", false, 0},
      {"7fffffffff", false, 0},
      {"fffffffffffffffff1", false, 0},
      {"1g", true, 1}, // a letter past "f" ends the size
      {"zz", true, 0},
      {"", true, 0},
   };
   for (const Case& c : cases)
   {
      // Starts at -1, so an accepted case that left size unset would show up.
      S32 size = -1;
      EXPECT_EQ(HTTPObject::parseChunkSize(c.line, &size), c.accepted) << c.line;
      // The size is only compared when the line was accepted.
      if (c.accepted)
      {
         EXPECT_EQ(size, c.size) << c.line;
      }
   }
}

TEST(HTTPObjectText, PathEncoding)
{
   struct Case
   {
      std::string path;
      bool accepted;
      std::string encoded;
   };
   // Letters, '/', '?', '=', ':' and '.' pass unchanged. Blank, '-', '_', '~', '%' and the other
   // listed punctuation become %XX with uppercase hex, as do tab and bytes from 0x80 up, while
   // 0x7f passes unchanged. The encoded result may be at most 8189 characters. A blank costs
   // three, so 2729 blanks make 8187 and two letters bring that to 8189, while 2730 blanks, or
   // 2729 blanks and three letters, make 8190 and are refused.
   const Case cases[] = {
      {"/x?a b", true, "/x?a%20b"},
      {"/a-b_c~d", true, "/a%2Db%5Fc%7Ed"},
      {"/p/q=r:s.t", true, "/p/q=r:s.t"},
      {"\"#$%&'+", true, "%22%23%24%25%26%27%2B"},
      {"\t\x7f\x80\xff", true, "%09\x7f%80%FF"},
      {std::string(8189, 'a'), true, std::string(8189, 'a')},
      {std::string(8190, 'a'), false, ""},
      {std::string(2729, ' ') + "aa", true, ""},  // 8,189 characters encoded
      {std::string(2730, ' '), false, ""},        // 8,190
      {std::string(2729, ' ') + "aaa", false, ""}, // 8,190
   };
   for (const Case& c : cases)
   {
      std::string encoded;
      EXPECT_EQ(HTTPObject::encodePath(c.path.c_str(), &encoded), c.accepted) << c.path.size();
      // Cases with an empty expected string only check acceptance.
      if (c.accepted && !c.encoded.empty())
      {
         EXPECT_EQ(encoded, c.encoded);
      }
   }
}

TEST_F(WebObjectTest, HTTPResponsesReachScriptsLineByLine)
{
   // head lacks the blank line that ends the header; the first case appends it.
   const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
   const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX-A: 1\r\n\r\n";
   struct Case
   {
      const char* name;
      std::vector<std::string> arrivals;
      Calls expected;
      bool closedByObject;
   };
   // Header names and the chunked value match regardless of case, may be split over arrivals, and
   // never reach onLine. In chunked bodies, lines are built across chunks and arrivals, the CRLF
   // after each chunk isn't line data, and text after the zero chunk, such as "after", is dropped.
   // A chunk size above 0x7fffffff makes the object close on its own with only onDisconnect, even
   // though the partial line "ab" is pending.
   const Case cases[] = {
      {"plain body to the close", {head + "\r\nl1\r\nl2"}, {"onLine(l1)", "onLine(l2)", "onDisconnect()"}, false},
      {"header split over arrivals",
       {"HTTP/1.1 200 OK\r\nTransfer-Enc", "oding: CHUNKED\r\n\r\n2\r\nab\r\n0\r\n\r\n"},
       {"onLine(ab)", "onDisconnect()"},
       false},
      {"line split across chunks",
       {chunkedHead + "3\r\nhel\r\n3\r\nlo\n\r\n0\r\n\r\nafter\n"},
       {"onLine(hello)", "onDisconnect()"},
       false},
      {"chunks in separate arrivals",
       {chunkedHead, "5\r\nab\ncd", "\r\n", "2\r\n", "ef", "\r\n0\r\n\r\n"},
       {"onLine(ab)", "onLine(cdef)", "onDisconnect()"},
       false},
      {"size line split", {chunkedHead + "1", "a;x=y\r\n" + std::string(25, 'q') + "\n\r\n0\r\n\r\n"},
       {"onLine(" + std::string(25, 'q') + ")", "onDisconnect()"},
       false},
      {"size 80000000 closes", {chunkedHead + "2\r\nab\r\n80000000\r\nline\n"}, {"onDisconnect()"}, true},
      {"size 7fffffffff closes", {chunkedHead + "7fffffffff\r\nline\n"}, {"onDisconnect()"}, true},
   };
   for (const Case& c : cases)
   {
      HTTPObject* object = makeOffline<HTTPObject>("HttpProbe");
      // As after "get": the request was sent and the answer is awaited.
      object->onConnected();
      gCalls.clear();
      for (const std::string& bytes : c.arrivals)
         arrive(object, bytes);
      // Where the object closed on its own, its socket is already gone, so no disconnect is
      // posted.
      if (!c.closedByObject)
         notify(object, ConnectedNotifyEvent::Disconnected);
      EXPECT_EQ(gCalls, c.expected) << c.name;
      EXPECT_EQ(object->getSocket() == InvalidSocket, c.closedByObject) << c.name;
      object->deleteObject();
   }
   // Only the 7fffffffff case prints this exact message.
   EXPECT_TRUE(printed("HTTPObject::onLine - chunk size '7fffffffff' is too large; connection closed."));
}

TEST_F(WebObjectTest, HTTPGetAndPostOverLoopback)
{
   Peer peer;
   ASSERT_NE(peer.port, 0);
   HTTPObject* object = make<HTTPObject>("HttpProbe");
   // The query "a b" is appended after '?' and encoded with the path, giving /x?a%20b.
   Con::evaluatef("%d.get(\"%s\", \"/x\", \"a b\");", object->getId(), peer.address().c_str());
   ASSERT_TRUE(pumpUntil([&]() { return peer.accept() && called("onConnected()"); }));
   // The Host header carries the address exactly as given, port included.
   const std::string host = "Host: " + peer.address() + "\r\n";
   // The request holds only the request line, Host and the blank line.
   EXPECT_EQ(readUntil(peer, "\r\n\r\n"), "GET /x?a%20b HTTP/1.1\r\n" + host + "\r\n");
   // The size-5 chunk holds "ab\r\nc", so ab and c arrive as two lines.
   peer.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab\r\nc\r\n0\r\n\r\n");
   // Closing from the peer side leads to onDisconnect through the pump.
   peer.closeConnection();
   ASSERT_TRUE(pumpUntil([]() { return called("onDisconnect()"); }));
   EXPECT_EQ(gCalls, (Calls{"onConnected()", "onLine(ab)", "onLine(c)", "onDisconnect()"}));

   // The object takes the next request on a new connection.
   gCalls.clear();
   // The post arguments are server, path, query (empty here) and body. The path /p-q is sent as
   // /p%2Dq.
   Con::evaluatef("%d.post(\"%s\", \"/p-q\", \"\", \"k=v w\");", object->getId(), peer.address().c_str());
   ASSERT_TRUE(pumpUntil([&]() { return peer.accept() && called("onConnected()"); }));
   const std::string body = "k=v w";
   // Content-length is the 5-byte body, which is followed by an extra CRLF.
   EXPECT_EQ(readUntil(peer, body + "\r\n"),
             "POST /p%2Dq HTTP/1.1\r\n" + host +
                "Content-type: application/x-www-form-urlencoded\r\nContent-length: 5\r\n\r\n" + body + "\r\n");
   // A non-200 status still delivers its body as lines; no callback reports the status.
   peer.send("HTTP/1.1 404 Not Found\r\n\r\nmissing");
   peer.closeConnection();
   ASSERT_TRUE(pumpUntil([]() { return called("onDisconnect()"); }));
   EXPECT_EQ(gCalls, (Calls{"onConnected()", "onLine(missing)", "onDisconnect()"}));
}

TEST_F(WebObjectTest, OverlongPathSendsNothing)
{
   Peer peer;
   ASSERT_NE(peer.port, 0);
   HTTPObject* object = make<HTTPObject>("HttpProbe");
   // 8,190 characters once the blanks are encoded.
   object->get(peer.address().c_str(), ("/" + std::string(2729, ' ') + "aa").c_str(), nullptr);
   // The connect succeeds; the request is refused only when it would be sent, so onSendError
   // follows onConnected.
   ASSERT_TRUE(pumpUntil([&]() { return peer.accept() && called("onSendError()"); }))
      << ::testing::PrintToString(gCalls);
   EXPECT_EQ(gCalls, (Calls{"onConnected()", "onSendError()"}));
   object->disconnect();
   // The peer receives no bytes before the close.
   EXPECT_EQ(readUntilClosed(peer), "");
}

TEST_F(WebObjectTest, ConnectByNameAndRefusedConnect)
{
   Peer peer;
   ASSERT_NE(peer.port, 0);
   TCPObject* object = make<TCPObject>("TcpProbe");
   // A host name is looked up first, which reports onDNSResolved before onConnected.
   object->connect(("localhost:" + std::to_string(peer.port)).c_str());
   ASSERT_TRUE(pumpUntil([&]() { return peer.accept() && called("onConnected()"); }));
   EXPECT_EQ(gCalls, (Calls{"onDNSResolved()", "onConnected()"}));

   // Lines both ways; the peer's close delivers the last partial line.
   Con::evaluatef("%d.send(\"ping\", \"\\r\\n\");", object->getId());
   EXPECT_EQ(readUntil(peer, "\r\n"), "ping\r\n");
   gCalls.clear();
   peer.send("pong\r\nlast");
   peer.closeConnection();
   ASSERT_TRUE(pumpUntil([]() { return called("onDisconnect()"); }));
   EXPECT_EQ(gCalls, (Calls{"onLine(pong)", "onLine(last)", "onDisconnect()"}));

   // A port with nothing listening: the socket is given up with the report.
   U16 closedPort = 0;
   {
      // Building a Peer and letting it go yields a port that was just bound and is now closed.
      Peer gone;
      closedPort = gone.port;
   }
   gCalls.clear();
   object->connect(("127.0.0.1:" + std::to_string(closedPort)).c_str());
   // A refusal may be known at once, leaving no socket and no callback, or arrive later through
   // the pump as onConnectFailed. Either way the object ends with no socket.
   if (object->getSocket() != InvalidSocket)
   {
      ASSERT_TRUE(pumpUntil([]() { return called("onConnectFailed()"); }));
      EXPECT_EQ(gCalls, Calls{"onConnectFailed()"});
   }
   EXPECT_EQ(object->getSocket(), InvalidSocket);
}

TEST_F(WebObjectTest, ListenAcceptsAndAdoptsConnections)
{
   Con::evaluate(recordingScript("TcpListener").c_str());
   Con::evaluate("function TcpListener::onConnectRequest(%this, %address, %tag) {"
                 "   tcpTestRecord(\"onConnectRequest\", getSubStr(%address, 0, 13));"
                 "   %peer = new TCPObject(TcpAccepted, %tag);"
                 "   %peer.send(\"welcome\\n\"); }");
   TCPObject* listener = make<TCPObject>("TcpListener");
   U16 port = 0;
   // Random ports are retried, as Peer does.
   for (S32 attempt = 0; attempt < 10 && !port; attempt++)
   {
      const U16 candidate = randomPort();
      if (listener->listen(candidate))
         port = candidate;
   }
   ASSERT_NE(port, 0);

   TCPObject* client = make<TCPObject>("TcpProbe");
   client->connect(("127.0.0.1:" + std::to_string(port)).c_str());
   ASSERT_TRUE(pumpUntil([]() { return called("onLine(welcome)"); }));
   // The accept and the connect may be reported in either order.
   ASSERT_EQ(gCalls.size(), 3u);
   EXPECT_TRUE(called("onConnectRequest(IP:127.0.0.1:)"));
   EXPECT_TRUE(called("onConnected()"));
   // The greeting is sent only after the accept, so it comes last.
   EXPECT_EQ(gCalls[2], "onLine(welcome)");
   TCPObject* accepted = dynamic_cast<TCPObject*>(Sim::findObject("TcpAccepted"));
   ASSERT_NE(accepted, nullptr);
   // An object built from a connection tag is placed in the TCP group.
   EXPECT_EQ(accepted->getGroup(), Sim::getTCPGroup());
   EXPECT_NE(accepted->getSocket(), InvalidSocket);

   // More than one constructor argument is refused.
   Con::evaluate("new TCPObject(TcpTooMany, 1, 2);");
   EXPECT_EQ(Sim::findObject("TcpTooMany"), nullptr);
}

TEST_F(WebObjectTest, FixedRequestsGetFileAndPostFile)
{
   Peer peer;
   ASSERT_NE(peer.port, 0);
   TCPObject* object = make<TCPObject>("TcpProbe");
   object->connect(peer.address().c_str());
   ASSERT_TRUE(pumpUntil([&]() { return peer.accept() && called("onConnected()"); }));

   // getFile takes its Host header from this preference.
   Con::setVariable("$Pref::Net::FileHost", "files.example.test");
   EXPECT_TRUE(object->getFile());
   // Reading stops at "test\r\n", the end of the Host line.
   EXPECT_EQ(readUntil(peer, "test\r\n"),
             "GET Skellan.asp HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\nHost: files.example.test\r\n");

   // A missing file makes postFile fail and print that it couldn't load the file.
   EXPECT_FALSE(object->postFile("tcpObjectTestFiles/missing.txt", "text/plain", "h", "/up"));
   EXPECT_TRUE(printed("Unable to load tcpObjectTestFiles/missing.txt!"));

   std::filesystem::create_directories(mFiles);
   // The content holds a zero byte, CRLF and dashes, to check that the part is copied byte for
   // byte, including bytes that end a line or start a boundary marker.
   const std::string content("a\0b\r\n--", 7);
   std::ofstream((mFiles / "upload.bin").generic_string(), std::ios::binary) << content;
   const std::string name = (mFiles / "upload.bin").generic_string();
   EXPECT_TRUE(object->postFile(name.c_str(), "application/octet-stream", "up.example.test", "/cgi/up"));
   // The boundary of the last form is read back after postFile.
   const std::string boundary = TCPObject::getFormBoundary();
   // The request ends with "--", the boundary, "--" and CRLF.
   const std::string request = readUntil(peer, "--" + boundary + "--\r\n");
   ASSERT_EQ(boundary.size(), 20u);

   const size_t headerEnd = request.find("\r\n\r\n");
   ASSERT_NE(headerEnd, std::string::npos);
   const std::string header = request.substr(0, headerEnd + 4);
   const std::string body = request.substr(headerEnd + 4);
   // rfind at position 0 checks that the header starts with these fixed lines, in this order.
   EXPECT_EQ(header.rfind("POST /cgi/up HTTP/1.1\r\nCache-Control: no-cache\r\nConnection: Keep-Alive\r\n"
                          "Host: up.example.test\r\n",
                          0),
             0u);
   // Content-Length counts the whole body after the blank line, closing boundary included.
   EXPECT_NE(header.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
   EXPECT_NE(header.find("\r\nContent-Type: multipart/form-data; boundary=" + boundary + "\r\n\r\n"),
             std::string::npos);
   // Two parts: the file under field filMyFile with the full path as filename, then a cmdSend
   // field whose value is Send.
   EXPECT_EQ(body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"filMyFile\"; filename=\"" + name +
                      "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"cmdSend\"\r\n\r\nSend\r\n--" + boundary + "--\r\n");

   // A standard multipart parser reads the same two fields from it.
   std::ofstream((mFiles / "request.bin").generic_string(), std::ios::binary) << request;
   // The script splits the header from the body, hands the multipart content type and the body to
   // a standard MIME parser, and prints each part's name, filename, type, decoded payload and
   // defect count.
   std::ofstream((mFiles / "parseForm.py").generic_string()) << R"(import sys, email.parser, email.policy
data = open(sys.argv[1], 'rb').read()
head, body = data.split(b'\r\n\r\n', 1)
lines = head.split(b'\r\n')
ctype = [l for l in lines if l.lower().startswith(b'content-type:')][0].split(b':', 1)[1].strip()
form = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(b'Content-Type: ' + ctype + b'\r\n\r\n' + body)
print(form.is_multipart(), len(form.defects))
for part in form.iter_parts():
    print(part.get_param('name', header='content-disposition'), part.get_filename(), part.get_content_type(),
          repr(part.get_payload(decode=True)), len(part.defects))
)";
   // Paths are relative to the working folder; the parser's output goes to form.txt.
   const std::string command = "python3 " + (mFiles / "parseForm.py").generic_string() + " " +
                               (mFiles / "request.bin").generic_string() + " > " +
                               (mFiles / "form.txt").generic_string();
   // A failed run counts as a skip only when python3 itself is missing; otherwise it is a test
   // failure.
   if (std::system(command.c_str()) != 0)
   {
      if (std::system("python3 --version > " KG_NULL_DEVICE " 2>&1") != 0)
         GTEST_SKIP() << "python3 is not installed";
      FAIL() << "the form does not parse";
   }
   std::ifstream result((mFiles / "form.txt").generic_string());
   const std::string parsed((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
   // Expected: a multipart form with no defects, the file part with its exact bytes, and cmdSend
   // with no filename and the default text/plain type.
   EXPECT_EQ(parsed, "True 0\nfilMyFile " + name + " application/octet-stream b'a\\x00b\\r\\n--' 0\n"
                     "cmdSend None text/plain b'Send' 0\n");
}

// A callback that deletes its own object ends the delivery there; one that
// deletes another object leaves this one going on. The sanitizer build
// shows any use of a deleted object.
TEST_F(WebObjectTest, CallbackThatDeletesItsObjectOrAnotherEndsOnlyWhatWasDeleted)
{
   // Each step finds the object again: an earlier one may have deleted it.
   typedef void (*Trigger)(SimObjectId);
   struct Case
   {
      const char* name;
      bool http;
      const char* callback; // the one that deletes
      bool self;            // deletes its own object, or another
      Trigger trigger;
      Calls expected;
   };
   // expected lists the calls made before delivery stops. The deleting callback records without
   // arguments, hence "onLine()". For example, "line, self" stops after the first line, while
   // "line, another" lets both lines through.
   const Case cases[] = {
      {"line, self", false, "onLine", true, [](SimObjectId o) { arriveAt(o, "a\nb\n"); }, {"onLine()"}},
      {"line, another", false, "onLine", false, [](SimObjectId o) { arriveAt(o, "a\nb\n"); },
       {"onLine()", "onLine()"}},
      {"last line at the close", false, "onLine", true,
       [](SimObjectId o)
       {
          arriveAt(o, "a");
          notifyAt(o, ConnectedNotifyEvent::Disconnected);
       },
       {"onLine()"}},
      {"disconnect", false, "onDisconnect", true,
       [](SimObjectId o) { notifyAt(o, ConnectedNotifyEvent::Disconnected); }, {"onDisconnect()"}},
      {"connected", false, "onConnected", true,
       [](SimObjectId o) { notifyAt(o, ConnectedNotifyEvent::Connected); }, {"onConnected()"}},
      {"name found", false, "onDNSResolved", true,
       [](SimObjectId o) { notifyAt(o, ConnectedNotifyEvent::DNSResolved); }, {"onDNSResolved()"}},
      {"name not found", false, "onDNSFailed", false,
       [](SimObjectId o) { notifyAt(o, ConnectedNotifyEvent::DNSFailed); }, {"onDNSFailed()"}},
      {"connect failed", false, "onConnectFailed", true,
       [](SimObjectId o) { notifyAt(o, ConnectedNotifyEvent::ConnectFailed); }, {"onConnectFailed()"}},
      {"download progress", false, "onDownloadProgress", true,
       [](SimObjectId o)
       {
          // Size 10 with 4 bytes first: the first progress callback deletes the object, so the
          // second arrival finds nothing.
          liveObject(o)->setBinarySize(10);
          arriveAt(o, "1234");
          arriveAt(o, "567890");
       },
       {"onDownloadProgress()"}},
      {"download complete", false, "onDownloadComplete", true,
       [](SimObjectId o)
       {
          // One arrival reaches size 4, giving progress 100.0, then onDownloadComplete deletes the
          // object; the later notifyAt finds nothing.
          liveObject(o)->setBinarySize(4);
          arriveAt(o, "1234");
          notifyAt(o, ConnectedNotifyEvent::Disconnected);
       },
       {"onDownloadProgress(100.0)", "onDownloadComplete()"}},
      {"send error", false, "onSendError", true,
       [](SimObjectId o) { Con::evaluatef("%d.send(\"a\", \"b\");", S32(o)); }, {"onSendError()"}},
      {"HTTP connected", true, "onConnected", true,
       [](SimObjectId o) { notifyAt(o, ConnectedNotifyEvent::Connected); }, {"onConnected()"}},
      {"HTTP chunked line", true, "onLine", true,
       [](SimObjectId o)
       {
          // The size-4 chunk holds "ab\nc". The line ab triggers the deletion, so c is never
          // delivered at the close.
          static_cast<HTTPObject*>(liveObject(o))->onConnected();
          arriveAt(o, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nab\nc\r\n0\r\n\r\n");
          notifyAt(o, ConnectedNotifyEvent::Disconnected);
       },
       {"onConnected()", "onSendError()", "onLine()"}},
      {"HTTP disconnect, another", true, "onDisconnect", false,
       [](SimObjectId o)
       {
          // Here onDisconnect deletes the other object, so the full sequence, body line included,
          // appears.
          static_cast<HTTPObject*>(liveObject(o))->onConnected();
          arriveAt(o, "HTTP/1.1 200 OK\r\n\r\nbody");
          notifyAt(o, ConnectedNotifyEvent::Disconnected);
       },
       {"onConnected()", "onSendError()", "onLine(body)", "onDisconnect()"}},
   };
   // The HTTP rows' request goes out on a socket connected to nothing:
   // onSendError.
   for (const Case& c : cases)
   {
      const char* ns = c.http ? "HttpProbe" : "TcpProbe";
      // Recording callbacks are defined again for each case, undoing the previous case's deleting
      // override.
      Con::evaluate(recordingScript(ns).c_str());
      // %% gives a literal %this in the script. The callback deletes whatever $tcpVictim names, if
      // it still exists.
      Con::evaluatef("function %s::%s(%%this) { tcpTestRecord(\"%s\"); if (isObject($tcpVictim)) "
                     "$tcpVictim.delete(); }",
                     ns, c.callback, c.callback);
      TCPObject* object =
         c.http ? static_cast<TCPObject*>(makeOffline<HTTPObject>(ns)) : makeOffline<TCPObject>(ns);
      const SimObjectId objectId = object->getId();
      // The second offline object is the target of the "another" cases; it is made in every case.
      const SimObjectId otherId = makeOffline<TCPObject>("TcpOther")->getId();
      const SimObjectId victim = c.self ? objectId : otherId;
      Con::setIntVariable("$tcpVictim", S32(victim));
      gCalls.clear();
      c.trigger(objectId);
      EXPECT_EQ(gCalls, c.expected) << c.name;
      // The victim must be gone, whichever object it was.
      EXPECT_EQ(Sim::findObjectById(victim), nullptr) << c.name;
      // Whatever survived is deleted, so the next case starts without stray objects.
      for (SimObjectId id : {objectId, otherId})
         if (SimObject* left = Sim::findObjectById(id))
            left->deleteObject();
   }
}
