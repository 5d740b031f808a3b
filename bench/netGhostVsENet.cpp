// Packets per second through one connection between two processes on
// 127.0.0.1. The engine's connection ghosts 64 simple net objects whose texts
// change before every packet the server sends; both ends send as soon as the
// packet window allows (forced sends, as a demo send point makes them).
// ENet's client and echo server carry payloads of the same sizes on a
// reliable or an unreliable channel, up to 30 packets in flight as the
// engine's window allows. Counted the same way for both: packets delivered
// in either direction, per second of wall time, seen from the client (the
// client's received packets plus its packets the peer confirmed or echoed).
// ENet packs several packets into one datagram; its datagram rate is printed
// beside its packet rate.

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "game/net/net.h"
#include "platform/gameInterface.h"
#include "platform/platformNet.h"
#include "platform/platformTime.h"
#include "sim/netConnection.h"
#include "sim/netInterface.h"
#include "sim/netObject.h"
#include "sim/netStringTable.h"

namespace
{
// A steady clock is used so that changes to the system clock cannot stretch or shrink a measured
// interval.
typedef std::chrono::steady_clock Clock;

// Each timed iteration loops until at least this much wall time has passed. The rate then divides
// by the seconds actually elapsed, which can be slightly more than 2.0.
const double kMeasureSeconds = 2.0;
// The client's setup loop waits for this many active ghosts before it measures anything. If fewer
// arrive, the run is marked as an error.
const int kObjectCount = 64;
// Only the ENet client reads this constant, as its limit on packets sent but not yet echoed. The
// engine side stops at windowFull() instead.
const U32 kWindow = 30; // the engine's packets in flight

// Returns elapsed wall time in seconds as a double; for example, 1500 ms gives 1.5.
double secondsSince(Clock::time_point start)
{
   return std::chrono::duration<double>(Clock::now() - start).count();
}

U16 somePort()
{
   // Gives a port from 30000 to 49999, with a fresh random_device on each call. Only the engine
   // client checks for a clash with the server's port, and it retries until its port differs and
   // opens.
   return U16(30000 + std::random_device{}() % 20000);
}

// ---- the engine's connection ------------------------------------------------------------

class BenchConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   DeclareConsoleClass(BenchConnection);

   // Works with the registration in sRemoteCreatable. The server's loop relies on this, because
   // its dynamic_cast of the first connection to BenchConnection must succeed.
   bool canRemoteCreate() override { return true; }
   // The side that called connect() is the client. It marks itself as the connection to the server
   // and receives ghosts, while the accepting side in the forked server sends them. Ghost updates
   // therefore flow only from server to client.
   void onConnectionEstablished(bool isInitiator) override
   {
      if (isInitiator)
      {
         setTypeFlag(ConnectionToServer);
         setGhostTo(true);
      }
      else
         setGhostFrom(true);
   }
   void handlePacket(BitStream* stream) override
   {
      // Counts a packet before the parent handles it. On the client this counter is half of the
      // measured packet count.
      received++;
      Parent::handlePacket(stream);
   }
   void handleNotify(bool wasReceived) override
   {
      // Only packets the peer confirmed are counted, and lost ones are not. The other half of the
      // client's count is received.
      if (wasReceived) confirmed++;
      Parent::handleNotify(wasReceived);
   }
   void connectionError(const char* text) override { std::fprintf(stderr, "connection error: %s\n", text); }
   // Passes true to force a packet now. Every caller loops on windowFull(), so sends stop once the
   // window is full.
   void send() { checkPacketSend(true); }

   // Both counters only ever grow. engineRun reads them before and after the timed loop and takes
   // the difference.
   U64 received = 0;
   U64 confirmed = 0;
};

ImplementConsoleClass(BenchConnection);

// The comma expression registers the class during static initialisation, before main and before
// fork, so both processes hold the registration.
const bool sRemoteCreatable =
    (NetConnection::registerRemoteCreatable(BenchConnection::getStaticClassRep()), true);

class PacketGame : public GameInterface
{
public:
   // Setting gGame here lets the platform layer post events to this object. main builds it as a
   // static before Net::init.
   PacketGame() { gGame = this; }
   void postEvent(Event& event) override
   {
      // Only packet-receive events go on to GNet, and every other event type is dropped.
      if (event.type == PacketReceiveEventType) GNet->processPacketReceive(&static_cast<PacketReceiveEvent&>(event));
   }
};

// The virtual clock follows the wall clock, for the handshake's timers.
class VirtualClock
{
public:
   // Advances virtual time by whole elapsed milliseconds. mLast moves by that same amount, so the
   // fraction left over carries into the next step. For example, 2.7 ms elapsed advances 2 ms and
   // keeps 0.7 ms.
   void step()
   {
      const auto now = Clock::now();
      const U32 ms = U32(std::chrono::duration_cast<std::chrono::milliseconds>(now - mLast).count());
      if (ms)
      {
         Platform::advanceVirtualTime(ms);
         mLast += std::chrono::milliseconds(ms);
      }
   }

private:
   // Starts at construction, so the first step counts from when the clock was made.
   Clock::time_point mLast = Clock::now();
};

// "text %u" without printf, whose cost is the harness's and not the
// connection's.
void formatText(char* out, U32 value)
{
   // Ten digits hold the largest U32, 4294967295. The whole output is at most 5 + 10 + 1 = 16
   // bytes, which fits the caller's 32-byte buffer.
   char digits[10];
   S32 count = 0;
   // The do-while loop emits at least one digit, so 0 becomes "text 0". Digits are collected
   // lowest first; for example, 307 is stored as 7, 0, 3 and then copied back in reverse.
   do
   {
      digits[count++] = char('0' + value % 10);
      value /= 10;
   } while (value);
   std::memcpy(out, "text ", 5);
   out += 5;
   while (count)
      *out++ = digits[--count];
   *out = 0;
}

// Runs in the forked child and never returns. It leaves through _exit(2) or _exit(3) on a setup
// failure, or when the parent sends SIGKILL. Both processes set the same packet size.
[[noreturn]] void runEngineServer(U16 port, S32 packetSize)
{
   Con::setIntVariable("pref::Net::PacketSize", packetSize);
   if (!Net::openPort(port)) _exit(2);
   GNet->setAllowsConnections(true);
   std::vector<SimpleNetObject*> objects;
   for (int i = 0; i < kObjectCount; i++)
   {
      SimpleNetObject* object = new SimpleNetObject; // ghost-always
      if (!object->registerObject()) _exit(3);
      Sim::getRootGroup()->addObject(object);
      objects.push_back(object);
   }
   VirtualClock clock;
   BenchConnection* server = nullptr;
   U32 counter = 0;
   // Runs until the client kills it.
   for (;;)
   {
      Net::process();
      clock.step();
      GNet->checkTimeouts();
      // Until a connection exists, each pass takes the first connection from the list, but only
      // once it is established. Ghosting is then activated exactly once, and the continue skips
      // sending until then.
      if (!server)
      {
         server = dynamic_cast<BenchConnection*>(NetConnection::getConnectionList());
         if (server && server->isEstablished())
         {
            server->checkMaxRate();
            server->activateGhosting();
         }
         else
            server = nullptr;
         continue;
      }
      // Refills the window. Before each forced send, all 64 objects get a new text, so the counter
      // rises by 64 for every packet. collapseDirtyList runs after the changes and before the
      // send.
      while (!server->windowFull())
      {
         char text[32];
         for (SimpleNetObject* object : objects)
         {
            formatText(text, counter++);
            object->setMessage(text);
         }
         NetObject::collapseDirtyList();
         server->send();
      }
   }
}

void engineRun(benchmark::State& state, S32 packetSize, double* rate)
{
   const U16 port = somePort();
   // Flushes stdio buffers before forking so the child does not write pending output a second
   // time.
   std::fflush(nullptr);
   const pid_t child = fork();
   if (child < 0)
   {
      state.SkipWithError("fork failed");
      return;
   }
   // The child becomes the server and never comes back here.
   if (child == 0) runEngineServer(port, packetSize);

   Con::setIntVariable("pref::Net::PacketSize", packetSize);
   U16 clientPort = somePort();
   while (clientPort == port || !Net::openPort(clientPort))
      clientPort = somePort();
   BenchConnection* client = new BenchConnection;
   client->registerObject();
   client->checkMaxRate();
   usleep(100000); // the child opens its port
   char address[64];
   // Builds the address in the "IP:host:port" form that stringToAddress parses.
   std::snprintf(address, sizeof(address), "IP:127.0.0.1:%d", port);
   NetAddress peer;
   Net::stringToAddress(address, &peer);
   client->connect(peer);

   VirtualClock clock;
   // Measured once every object is in place and normal updates flow.
   const auto setupStart = Clock::now();
   // Gives setup at most 10 seconds. The client sends only once it is established, and
   // checkTimeouts runs here for the handshake. If ghosting never completes, the measurement still
   // runs and the run is marked as an error afterwards.
   while (client->getGhostsActive() < U32(kObjectCount) && secondsSince(setupStart) < 10)
   {
      Net::process();
      clock.step();
      GNet->checkTimeouts();
      if (client->isEstablished()) client->send();
   }
   // Registered with Iterations(1), so this body runs once. The reported time is the elapsed
   // seconds passed to SetIterationTime.
   for (auto _ : state)
   {
      const U64 startCount = client->received + client->confirmed;
      const auto start = Clock::now();
      while (secondsSince(start) < kMeasureSeconds)
      {
         Net::process();
         clock.step();
         // Refills the client's window on every pass. Confirmations from the server's packets free
         // slots in the window.
         while (!client->windowFull())
            client->send();
      }
      const double seconds = secondsSince(start);
      state.SetIterationTime(seconds);
      *rate = double(client->received + client->confirmed - startCount) / seconds;
   }
   // The check comes after the timed loop, so the rate counter is still reported alongside the
   // error.
   if (client->getGhostsActive() < U32(kObjectCount)) state.SkipWithError("ghosting did not start");
   state.counters["packets_per_s"] = *rate;
   // Kills and reaps the server before the client connection is deleted and the port closed.
   kill(child, SIGKILL);
   waitpid(child, nullptr, 0);
   client->deleteObject();
   Net::closePort();
}

// ---- ENet ---------------------------------------------------------------------------------

[[noreturn]] void runEnetEcho(U16 port)
{
   ENetAddress address;
   enet_address_set_host(&address, "127.0.0.1");
   address.port = port;
   // Creates a host with one peer, one channel and no bandwidth limits. The service call waits up
   // to 1 ms for events, and all echoes are flushed once the queue is drained.
   ENetHost* host = enet_host_create(&address, 1, 1, 0, 0);
   if (!host) _exit(2);
   for (;;)
   {
      ENetEvent event;
      while (enet_host_service(host, &event, 1) > 0)
         if (event.type == ENET_EVENT_TYPE_RECEIVE)
         {
            // Copies the payload and keeps only the reliable flag, so an unreliable packet is
            // echoed unreliably. The received packet is then destroyed.
            ENetPacket* echo = enet_packet_create(event.packet->data, event.packet->dataLength,
                                                  event.packet->flags & ENET_PACKET_FLAG_RELIABLE);
            enet_peer_send(event.peer, event.channelID, echo);
            enet_packet_destroy(event.packet);
         }
      enet_host_flush(host);
   }
}

void enetRun(benchmark::State& state, S32 payloadSize, bool reliable, double* rate, double* datagramRate)
{
   const U16 port = somePort();
   std::fflush(nullptr);
   const pid_t child = fork();
   if (child < 0)
   {
      state.SkipWithError("fork failed");
      return;
   }
   if (child == 0) runEnetEcho(port);

   // Waits the same 100 ms as the engine client for the child to open its port.
   usleep(100000);
   ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
   ENetAddress address;
   enet_address_set_host(&address, "127.0.0.1");
   address.port = port;
   ENetPeer* peer = enet_host_connect(host, &address, 1, 0);
   ENetEvent event;
   bool connected = false;
   const auto setupStart = Clock::now();
   // Polls every 10 ms for up to 5 seconds for the connect event. On failure it cleans up the
   // child and host and skips the run.
   while (!connected && secondsSince(setupStart) < 5)
      if (enet_host_service(host, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
   if (!connected)
   {
      state.SkipWithError("ENet did not connect");
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      enet_host_destroy(host);
      return;
   }

   // The payload is the same size as the engine's packet size (200 or 450 bytes), filled with one
   // constant byte.
   std::vector<U8> payload(size_t(payloadSize), 0x5A);
   const U32 flags = reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
   for (auto _ : state)
   {
      U64 echoes = 0;
      U32 inFlight = 0;
      // Zeroes ENet's datagram counters so the datagram rate covers this iteration only.
      host->totalSentPackets = host->totalReceivedPackets = 0;
      auto lastEcho = Clock::now();
      const auto start = lastEcho;
      while (secondsSince(start) < kMeasureSeconds)
      {
         // Keeps up to kWindow packets waiting for an echo. Each echo frees one slot.
         while (inFlight < kWindow)
         {
            enet_peer_send(peer, 0, enet_packet_create(payload.data(), payload.size(), flags));
            inFlight++;
         }
         enet_host_flush(host);
         while (enet_host_service(host, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
               echoes++;
               inFlight--;
               lastEcho = Clock::now();
               enet_packet_destroy(event.packet);
            }
         // Unreliable packets the throttle dropped never come back.
         if (!reliable && secondsSince(lastEcho) > 0.005)
         {
            // After 5 ms with no echo, unreliable packets are treated as lost. Resetting the count
            // to 0 lets sending resume. Reliable runs never reset.
            inFlight = 0;
            lastEcho = Clock::now();
         }
      }
      const double seconds = secondsSince(start);
      state.SetIterationTime(seconds);
      // Each echo is one packet delivered each way.
      *rate = double(2 * echoes) / seconds;
      // ENet packs several packets into one datagram.
      *datagramRate = double(host->totalSentPackets + host->totalReceivedPackets) / seconds;
   }
   state.counters["packets_per_s"] = *rate;
   state.counters["datagrams_per_s"] = *datagramRate;
   // The peer is reset locally, without a disconnect handshake, before the host is destroyed and
   // the echo server killed.
   enet_peer_reset(peer);
   enet_host_destroy(host);
   kill(child, SIGKILL);
   waitpid(child, nullptr, 0);
}

// Holds one size's results, written through pointers by the benchmark lambdas. A rate stays 0 when
// its run was skipped, and the table then prints 0 for that ratio.
struct Rates
{
   double engine = 0, reliable = 0, unreliable = 0;
   double reliableDatagrams = 0, unreliableDatagrams = 0;
};
// Keyed by packet size, so the table rows come out in ascending size. std::map nodes do not move,
// so the references captured by the lambdas remain valid.
std::map<S32, Rates> gRates;
} // namespace

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   Sim::init();
   NetStringTable::create();
   // Binds the engine's sockets to the loopback address the client connects to.
   Con::setVariable("Pref::Net::BindAddress", "127.0.0.1");
   // Each ghost update prints a line; kept in memory they would grow the
   // heap all run long.
   Con::setBoolVariable("$Con::logBufferEnabled", false);
   // Made before Net::init so that gGame is set when packets start arriving.
   static PacketGame game;
   if (!Net::init() || enet_initialize() != 0)
   {
      std::fprintf(stderr, "netGhostVsENet: network start-up failed\n");
      return 1;
   }

   // Registers three benchmarks for each size. Each lambda captures that size's Rates by
   // reference. A single manually timed iteration matches the loops, which measure their own wall
   // time.
   for (S32 size : {200, 450})
   {
      Rates& rates = gRates[size];
      const std::string suffix = "/" + std::to_string(size);
      benchmark::RegisterBenchmark(("engine" + suffix).c_str(), [size, &rates](benchmark::State& state)
                                   { engineRun(state, size, &rates.engine); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("enetReliable" + suffix).c_str(), [size, &rates](benchmark::State& state)
                                   { enetRun(state, size, true, &rates.reliable, &rates.reliableDatagrams); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("enetUnreliable" + suffix).c_str(), [size, &rates](benchmark::State& state)
                                   { enetRun(state, size, false, &rates.unreliable, &rates.unreliableDatagrams); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
   }
   benchmark::RunSpecifiedBenchmarks();

   // Packets per second; ENet's datagrams per second in brackets.
   std::printf("\n%-6s %14s %24s %24s %12s %12s\n", "size", "engine", "ENet reliable", "ENet unreliable",
               "vs reliable", "vs unrel");
   for (const auto& entry : gRates)
   {
      const Rates& r = entry.second;
      // Each ratio is the engine's rate over ENet's, where above 1 means the engine delivered more
      // packets per second. For example, 30000 against 20000 prints 1.50x. A zero ENet rate prints
      // 0.
      std::printf("%-6d %14.0f %14.0f (%7.0f) %14.0f (%7.0f) %11.2fx %11.2fx\n", entry.first, r.engine, r.reliable,
                  r.reliableDatagrams, r.unreliable, r.unreliableDatagrams,
                  r.reliable > 0 ? r.engine / r.reliable : 0.0, r.unreliable > 0 ? r.engine / r.unreliable : 0.0);
   }

   // Shuts the systems down in roughly the reverse order of start-up.
   benchmark::Shutdown();
   enet_deinitialize();
   Net::shutdown();
   NetStringTable::destroy();
   Sim::shutdown();
   Con::shutdown();
   return 0;
}
