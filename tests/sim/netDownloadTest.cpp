// Files fetched over a connection: which paths may be asked for and written,
// the chunks, requests and refusals over a local pair, a server that sends
// nothing, and a ghost-always object whose file comes from a second process.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "core/resManager.h"
#include "core/zipTestArchive.h"
#include "netGhostPair.h"
#include "platform/gameInterface.h"
#include "platform/platformTime.h"
#include "sim/netDownload.h"
#include "sim/netInterface.h"
#include "sim/netObject.h"

namespace
{
using ZipTest::Bytes;
using ZipTest::readFile;
using ZipTest::writeFile;

// Names resource files; a ghost registers only once it finds the first.
class DownloadTestObject : public NetObject
{
   typedef NetObject Parent;

public:
   DeclareConsoleClass(DownloadTestObject);

   // Sent as a 4-bit count, so at most 15 names.
   std::vector<std::string> files;

   // Ghostable lets the server create a copy of it on a client.
   DownloadTestObject() { mNetFlags |= Ghostable; }

   bool onAdd() override
   {
      // Only a ghost looks for files; returning false makes its add fail. The server's object
      // registers directly.
      if (isGhost())
      {
         // Every lookup counts, so each absent file is recorded.
         bool found = true;
         for (size_t i = 0; i < files.size(); i++)
            if (!gResourceManager->find(files[i].c_str()) && i == 0) found = false;
         if (!found) return false;
         // With a client watched, notes how many entries its ghost-always queue still held when
         // this ghost registered.
         if (sWatched) sQueueAtAdd = S32(sWatched->getGhostAlwaysQueueSize());
      }
      return Parent::onAdd();
   }
   U32 packUpdate(NetConnection*, U32, BitStream* stream) override
   {
      stream->writeInt(S32(files.size()), 4);
      for (const std::string& file : files)
         stream->writeString(file.c_str());
      // Returning 0 leaves nothing pending for a later update.
      return 0;
   }
   void unpackUpdate(NetConnection*, BitStream* stream) override
   {
      // Reads back in the order and widths packUpdate used; each name has to fit the 256-byte
      // buffer.
      files.resize(size_t(stream->readInt(4)));
      for (std::string& file : files)
      {
         char buffer[256];
         stream->readString(buffer);
         file = buffer;
      }
   }

   // The client whose ghost-always queue is noted when a ghost registers.
   static inline NetConnection* sWatched = nullptr;
   // Stays -1 until a watched ghost registers.
   static inline S32 sQueueAtAdd = -1;
};

ImplementNetworkClass(DownloadTestObject, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);

// Hands received datagrams to the packet interface.
class DownloadPacketGame : public GameInterface
{
public:
   GameInterface* previous;
   // Installs itself as the game interface for its lifetime and restores the previous one when
   // destroyed.
   DownloadPacketGame() : previous(gGame) { gGame = this; }
   ~DownloadPacketGame() override { gGame = previous; }
   void postEvent(Event& event) override
   {
      // Only packet-receive events are passed to GNet; every other event is dropped.
      if (event.type == PacketReceiveEventType) GNet->processPacketReceive(&static_cast<PacketReceiveEvent&>(event));
   }
};

// A fixed pattern, i * 7 + 3 modulo 256, so a copy can be compared byte for byte and a shifted or
// swapped chunk shows.
Bytes pattern(size_t size)
{
   Bytes bytes(size);
   for (size_t i = 0; i < size; i++)
      bytes[i] = U8(i * 7 + 3);
   return bytes;
}

// Counts captured console lines that begin with prefix, for checks that a message appeared a given
// number of times.
size_t countPrinted(const std::string& prefix)
{
   const auto& list = ConsoleTest::messages();
   return size_t(std::count_if(list.begin(), list.end(),
                               [&](const CapturedMessage& m) { return m.text.compare(0, prefix.size(), prefix) == 0; }));
}
} // namespace

class NetDownloadTest : public SimTest
{
protected:
   ZipTest::TempFolder mRoot;
   std::string mSavedDirectory;
   GhostPairConnection* mClient = nullptr;
   GhostPairConnection* mServer = nullptr;

   // Each test gets a fresh resource manager and 450-byte packets. outside.bin sits in the root,
   // so "../outside.bin" names an existing file.
   void SetUp() override
   {
      SimTest::SetUp();
      ResourceManager::create();
      NetConnection::clearLastError();
      Con::setIntVariable("pref::Net::PacketSize", 450);
      // The game's folder sits one below the root, so "../" names a real file.
      mSavedDirectory = Platform::getCurrentDirectory();
      std::filesystem::create_directories(mRoot.file("game/data"));
      ASSERT_TRUE(Platform::setCurrentDirectory(mRoot.file("game").c_str()));
      writeFile(mRoot.file("outside.bin"), pattern(10));
      DownloadTestObject::sWatched = nullptr;
      DownloadTestObject::sQueueAtAdd = -1;
   }

   // Restores the folder and clears neverUploadFiles so later suites start as they would alone.
   void TearDown() override
   {
      while (NetConnection* connection = NetConnection::getConnectionList())
         connection->deleteObject();
      Platform::setCurrentDirectory(mSavedDirectory.c_str());
      ResourceManager::destroy();
      Con::setBoolVariable("$NetConnection::neverUploadFiles", false);
      SimTest::TearDown();
   }

   // Deletes earlier connections first, so tests that loop over cases get a fresh pair each time.
   void makePair()
   {
      while (NetConnection* connection = NetConnection::getConnectionList())
         connection->deleteObject();
      mClient = new GhostPairConnection;
      ASSERT_TRUE(mClient->registerObject());
      ASSERT_STREQ(mClient->connectLocal(), "");
      mServer = dynamic_cast<GhostPairConnection*>(NetConnection::getLocalClientConnection());
      ASSERT_NE(mServer, nullptr);
   }

   // Each round lets the server and then the client send one packet at once, so a request and its
   // answer each take a round.
   void exchange(int count)
   {
      for (int i = 0; i < count; i++)
      {
         NetObject::collapseDirtyList();
         mServer->sendNow();
         mClient->sendNow();
      }
   }
};

TEST_F(NetDownloadTest, PathsTheClientAsksForAndWrites)
{
   // 5 + 251 = 256 characters, refused.
   const std::string longName = "data/" + std::string(251, 'n'); // 256 characters
   struct Case
   {
      std::string path;
      bool accepted;
   };
   // Each refused case breaks one rule: stay inside a folder, use forward slashes, have no empty,
   // "." or ".." parts, carry no root or drive, not end in a slash, and not name a script or GUI
   // file in any letter case.
   const Case cases[] = {
       {"data/shape.dts", true},
       {"data/deeper/texture.png", true},
       {"shape.dts", false}, // outside any folder
       {"scripts/x.cs", false},
       {"scripts/x.CS", false},
       {"scripts/x.cs.dso", false},
       {"ui/main.gui", false},
       {"scripts/x.bas", false}, // a registered grammar
       {"../x", false},
       {"data/../x", false},
       {"./data/x", false},
       {"data//x", false},
       {"data/x/", false},
       {"/tmp/x", false},
       {"C:x", false},
       {"data\\x", false},
       {"", false},
       {longName, false},
   };
   for (const Case& c : cases)
      EXPECT_EQ(NetConnection::isDownloadablePath(c.path.c_str()), c.accepted) << c.path;
}

TEST_F(NetDownloadTest, PathsTheServerSends)
{
   // Writes the file that the accepted cases point at.
   writeFile("data/f63.bin", pattern(63));
   struct Case
   {
      std::string path;
      const char* normal; // null: refused
   };
   // Backslashes become slashes, and "." parts and doubled slashes collapse. Any "..", absolute
   // path or drive prefix is refused.
   const Case cases[] = {
       {"data/f63.bin", "data/f63.bin"},
       {"data\\f63.bin", "data/f63.bin"},
       {"./data//f63.bin", "data/f63.bin"},
       {"../outside.bin", nullptr},
       {"data/../../outside.bin", nullptr},
       {"data/../data/f63.bin", nullptr}, // ".." is refused wherever it leads
       {mRoot.file("outside.bin"), nullptr},
       {"\\outside.bin", nullptr},
       {"C:x", nullptr},
       {"C:/data/f63.bin", nullptr},
       {"", nullptr},
   };
   for (const Case& c : cases)
   {
      char out[256];
      const bool accepted = NetConnection::normaliseUploadPath(c.path.c_str(), out, sizeof(out));
      EXPECT_EQ(accepted, c.normal != nullptr) << c.path;
      // Checking normal avoids comparing with a null pointer when a refused path is accepted.
      if (accepted && c.normal)
      {
         EXPECT_STREQ(out, c.normal) << c.path;
      }
   }

   // A refused path is answered exactly like a missing one.
   makePair();
   // A refused path prints the same "No such file" line as a missing one, and no upload starts.
   for (const char* path : {"../outside.bin", "data/absent.bin", "C:x"})
   {
      messages().clear();
      EXPECT_FALSE(mServer->sendFile(path)) << path;
      EXPECT_TRUE(printed(std::string("No such file '") + path + "'.")) << path;
      EXPECT_FALSE(mServer->isUploading());
   }
   const std::string absolute = mRoot.file("outside.bin");
   EXPECT_FALSE(mServer->sendFile(absolute.c_str()));
   EXPECT_TRUE(printed("No such file '" + absolute + "'."));
   // Each answer drops the client's first wanted path.
   for (int i = 0; i < 4; i++)
      mClient->addMissingFile(("data/wanted" + std::to_string(i) + ".bin").c_str());
   // Three rounds cover four wanted paths: they go out together, and each answer removes one.
   // Nothing is saved and no error follows.
   exchange(3);
   EXPECT_TRUE(mClient->getMissingFiles().empty());
   EXPECT_EQ(mClient->getNumDownloadedFiles(), 0u);
   EXPECT_TRUE(mClient->errors.empty());
}

TEST_F(NetDownloadTest, FilesTravelInChunksOf63Bytes)
{
   // Defines the script hook the client calls for each chunk; it appends "path:received/total " to
   // $chunkLog. %% gives a single % through the format.
   Con::evaluatef("function onFileChunkReceived(%%path, %%got, %%size)"
                  "{ $chunkLog = $chunkLog @ %%path @ \":\" @ %%got @ \"/\" @ %%size @ \" \"; }");
   struct Case
   {
      const char* name;
      size_t size;
      const char* progress; // what onFileChunkReceived saw
   };
   // Progress is reported after each chunk but the last. 200 bytes give chunks ending at 63, 126
   // and 189, and the final 11 bytes complete the file without a call.
   const Case cases[] = {
       {"empty", 0, ""},
       {"one chunk", 63, ""},
       {"two chunks", 64, "got/copy.bin:63/64 "},
       {"four chunks", 200, "got/copy.bin:63/200 got/copy.bin:126/200 got/copy.bin:189/200 "},
       {"beyond the first 32 chunks", 63 * 40 + 5, nullptr},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      makePair();
      Con::setVariable("$chunkLog", "");
      const Bytes bytes = pattern(c.size);
      writeFile("data/source.bin", bytes);
      // Removing got first means any file found there afterwards came from this case.
      std::filesystem::remove_all("got");
      // The client saves under its first wanted path, whatever the server sent.
      mClient->addMissingFile("got/copy.bin");
      ASSERT_TRUE(mServer->sendFile("data/source.bin"));
      EXPECT_TRUE(printed("Sending file 'data/source.bin'."));
      // 32 chunks go at once; a larger file waits for their delivery.
      EXPECT_EQ(mServer->isUploading(), c.size > 63 * 32);
      // Twenty rounds are enough to confirm the first chunks and send the rest.
      exchange(20);
      EXPECT_FALSE(mServer->isUploading());
      EXPECT_EQ(readFile("got/copy.bin"), bytes);
      EXPECT_TRUE(printed("Saving file got/copy.bin."));
      EXPECT_EQ(mClient->getNumDownloadedFiles(), 1u);
      EXPECT_TRUE(mClient->getMissingFiles().empty());
      EXPECT_FALSE(mClient->isReceivingFile());
      if (c.progress)
      {
         EXPECT_EQ(std::string(Con::getVariable("$chunkLog")), c.progress);
      }
      EXPECT_TRUE(mClient->errors.empty());
   }
}

TEST_F(NetDownloadTest, RequestsCarry31PathsAndSkipRefusedOnes)
{
   makePair();
   // 40 absent but allowed paths come first, then two that a client refuses to ask for.
   for (int i = 0; i < 40; i++)
      mClient->addMissingFile(("data/absent" + std::to_string(i) + ".bin").c_str());
   // Named by a server, never asked for.
   mClient->addMissingFile("scripts/x.cs");
   mClient->addMissingFile("../x");
   mClient->sendNextFileDownloadRequest();
   // One request carries 31 paths. The two refused paths leave the list without being asked, so 42
   // becomes 40.
   EXPECT_EQ(countPrinted("Sending request for file "), 31u);
   EXPECT_EQ(mClient->getMissingFiles().size(), 40u);
   exchange(20);
   // The remaining 9 go out in a later request, and each of the 40 is answered as missing and
   // removed.
   EXPECT_EQ(countPrinted("Sending request for file "), 40u);
   EXPECT_EQ(countPrinted("No such file 'data/absent"), 40u);
   EXPECT_EQ(countPrinted("Sending request for file scripts/x.cs"), 0u);
   EXPECT_EQ(countPrinted("Sending request for file ../x"), 0u);
   EXPECT_TRUE(mClient->getMissingFiles().empty());
   EXPECT_TRUE(mClient->errors.empty());
}

TEST_F(NetDownloadTest, BadFileDataEndsTheConnection)
{
   struct Case
   {
      const char* name;
      std::function<void(GhostPairConnection* server)> send;
      const char* error;
   };
   // Zeroed data: only the sizes matter to these cases.
   const U8 data[63] = {};
   // Each case breaks one download rule: a size above 64 MiB, even by a byte ((64 << 20) + 1 =
   // 67108865), a chunk with no size announced first, 63 + 8 = 71 bytes against a size of 70, or a
   // file request sent from server to client.
   const Case cases[] = {
       {"size past the cap", [](GhostPairConnection* s)
        { s->sendConnectionMessage(NetConnection::DownloadFileSize, 0xFFFFFFFF); },
        "Invalid file chunk from server."},
       {"size just past 64 MiB", [](GhostPairConnection* s)
        { s->sendConnectionMessage(NetConnection::DownloadFileSize, (64u << 20) + 1); },
        "Invalid file chunk from server."},
       {"chunk without a size", [&](GhostPairConnection* s) { s->postNetEvent(new FileChunkEvent(data, 10)); },
        "Invalid file chunk from server."},
       {"chunk past the size", [&](GhostPairConnection* s)
        {
           s->sendConnectionMessage(NetConnection::DownloadFileSize, 70);
           s->postNetEvent(new FileChunkEvent(data, 63));
           s->postNetEvent(new FileChunkEvent(data, 8));
        },
        "Invalid file chunk from server."},
       {"a server asked for files", [](GhostPairConnection* s)
        {
           // Only clients ask; the request goes the wrong way here.
           Vector<char*> paths;
           char path[] = "data/x.bin";
           paths.push_back(path);
           s->postNetEvent(new FileDownloadRequestEvent(&paths));
        },
        "Invalid packet."},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      makePair();
      mClient->addMissingFile("data/wanted.bin");
      c.send(mServer);
      // Every case ends the connection with its error, leaves no download running and writes no
      // file.
      exchange(3);
      EXPECT_EQ(mClient->errors, std::vector<std::string>{c.error});
      EXPECT_FALSE(mClient->isReceivingFile());
      EXPECT_FALSE(std::filesystem::exists("data/wanted.bin"));
   }
}

TEST_F(NetDownloadTest, MissingFileNobodyHasEndsLoadingWithTheSavedError)
{
   // One pass with a server that lacks the file, one with a server that uploads nothing.
   for (bool neverUpload : {false, true})
   {
      SCOPED_TRACE(neverUpload ? "server uploads nothing" : "server lacks the file");
      Con::setBoolVariable("$NetConnection::neverUploadFiles", neverUpload);
      makePair();
      messages().clear();
      DownloadTestObject* object = new DownloadTestObject;
      object->files = {"data/nowhere.bin"};
      ASSERT_TRUE(object->registerObject());
      Sim::getRootGroup()->addObject(object);
      object->setScopeAlways();
      mServer->activateGhosting();
      exchange(30);
      // Asked once, then the object's own error ends the connection.
      EXPECT_EQ(countPrinted("Sending request for file data/nowhere.bin"), 1u);
      // With neverUploadFiles set, the server sends no "No such file" answer.
      EXPECT_EQ(countPrinted("No such file 'data/nowhere.bin'."), neverUpload ? 0u : 1u);
      EXPECT_EQ(mClient->errors, std::vector<std::string>{"Invalid packet."});
      // The ghost never registers, and ghosting stops on the server.
      EXPECT_EQ(mClient->getGhostsActive(), 0u);
      EXPECT_FALSE(mServer->isGhosting());
      // The object lives in the root group, not among the connections, so each pass deletes it
      // itself.
      object->deleteObject();
   }
}

TEST_F(NetDownloadTest, GhostAlwaysObjectFetchesItsFileFromAnotherProcess)
{
   // Server in root/server; client in root/client/game, so "../secret/..."
   // names a file only the server has.
   const Bytes shape = pattern(200);
   std::filesystem::create_directories(mRoot.file("server/data"));
   std::filesystem::create_directories(mRoot.file("server/scripts"));
   std::filesystem::create_directories(mRoot.file("secret"));
   std::filesystem::create_directories(mRoot.file("client/game"));
   writeFile(mRoot.file("server/data/shape.bin"), shape);
   writeFile(mRoot.file("server/scripts/evil.cs"), ZipTest::toBytes("quit();"));
   writeFile(mRoot.file("secret/evil.bin"), pattern(5));
   const std::vector<std::string> files = {"data/shape.bin", "scripts/evil.cs", "../secret/evil.bin"};

   // Both processes talk over the loopback address.
   Con::setVariable("Pref::Net::BindAddress", "127.0.0.1");
   // Net is started before fork, so both processes begin with it.
   ASSERT_TRUE(Net::init());
   // A random port from 30000 to 49999 makes collisions between concurrent runs less likely.
   const U16 serverPort = U16(30000 + std::random_device{}() % 20000);
   // Flushing before fork keeps buffered output from being written by both processes.
   std::fflush(nullptr);
   const pid_t child = fork();
   ASSERT_GE(child, 0);
   // The child is the server, working in root/server. It leaves with _exit so the test framework's
   // exit handling runs only in the parent; exit code 2 means setup failed, 3 registration failed,
   // 4 the outcome was wrong.
   if (child == 0)
   {
      // The server: ghosts one ghost-always object and serves its file.
      DownloadPacketGame game;
      GNet->setAllowsConnections(true);
      if (!Platform::setCurrentDirectory(mRoot.file("server").c_str()) || !Net::openPort(serverPort)) _exit(2);
      DownloadTestObject* object = new DownloadTestObject;
      object->files = files;
      if (!object->registerObject()) _exit(3);
      Sim::getRootGroup()->addObject(object);
      object->setScopeAlways();
      // Ghosting is activated once, on the first pass that finds the connection established. The
      // loop ends when ghosting runs or after 20000 passes.
      bool activated = false;
      NetConnection* server = nullptr;
      for (int pass = 0; pass < 20000 && !(server && server->isGhosting()); pass++)
      {
         Net::process();
         Platform::advanceVirtualTime(2);
         GNet->processServer();
         GNet->checkTimeouts();
         server = NetConnection::getConnectionList();
         if (server && server->isEstablished() && !activated)
         {
            server->activateGhosting();
            activated = true;
         }
         Platform::sleep(1);
      }
      // Acknowledge what the client still sends for a moment.
      for (int pass = 0; pass < 200; pass++)
      {
         Net::process();
         Platform::advanceVirtualTime(2);
         GNet->processServer();
         Platform::sleep(1);
      }
      // Success means ghosting is running, the shape file was sent, and neither the script nor the
      // file outside the server's folder was.
      const bool ok = server && server->isGhosting() && printed("Sending file 'data/shape.bin'.") &&
                      countPrinted("Sending file 'scripts") == 0 && countPrinted("Sending file '../") == 0;
      _exit(ok ? 0 : 4);
   }

   DownloadPacketGame game;
   // The client works in root/client/game, where "../secret/evil.bin" would land in
   // root/client/secret.
   ASSERT_TRUE(Platform::setCurrentDirectory(mRoot.file("client/game").c_str()));
   U16 clientPort = 0;
   // Tries up to ten random ports, skipping the server's, until one opens.
   for (int attempt = 0; attempt < 10 && !clientPort; attempt++)
   {
      const U16 port = U16(30000 + std::random_device{}() % 20000);
      if (port != serverPort && Net::openPort(port)) clientPort = port;
   }
   ASSERT_NE(clientPort, 0);
   GhostPairConnection* client = new GhostPairConnection;
   ASSERT_TRUE(client->registerObject());
   DownloadTestObject::sWatched = client;
   Platform::sleep(100); // the child opens its port
   // Connects through the script method on the client's id.
   Con::evaluatef("%d.connect(\"127.0.0.1:%d\");", client->getId(), serverPort);
   int status = -1;
   // Drives the client until the child exits; WNOHANG keeps the check from blocking the loop.
   for (int pass = 0; pass < 20000; pass++)
   {
      Net::process();
      Platform::advanceVirtualTime(2);
      GNet->processClient();
      GNet->checkTimeouts();
      Platform::sleep(1);
      if (waitpid(child, &status, WNOHANG) == child) break;
   }
   // status is still -1 only if the child never exited, so it is killed and then reaped.
   if (status == -1)
   {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
   }
   DownloadTestObject::sWatched = nullptr;
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

   // The shape arrived intact, and the refused names were neither requested nor written.
   EXPECT_EQ(readFile("data/shape.bin"), shape);
   EXPECT_TRUE(printed("Sending request for file data/shape.bin"));
   EXPECT_TRUE(printed("Saving file data/shape.bin."));
   EXPECT_EQ(countPrinted("Sending request for file scripts"), 0u);
   EXPECT_EQ(countPrinted("Sending request for file ../"), 0u);
   EXPECT_FALSE(std::filesystem::exists("scripts/evil.cs"));
   EXPECT_FALSE(std::filesystem::exists(mRoot.file("client/secret/evil.bin")));
   EXPECT_EQ(client->getNumDownloadedFiles(), 1u);
   // The ghost registered once its first file arrived, even though its other two names were never
   // fetched.
   EXPECT_EQ(client->getGhostsActive(), 1u);
   // The list's end marker was still queued: NormalGhostingReady came after.
   EXPECT_EQ(DownloadTestObject::sQueueAtAdd, 2);
   // The queue is empty once ghosting has finished.
   EXPECT_EQ(client->getGhostAlwaysQueueSize(), 0u);
   EXPECT_TRUE(client->errors.empty());
   Net::shutdown();
}
