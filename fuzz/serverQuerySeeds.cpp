// Writes seeds for serverQueryFuzz into the folder given: the answers this
// program's server writes to a ping and an info request (long and short
// strings), asked over loopback UDP, and a master server's game type list
// and server lists in the layout the query reads. Each seed starts with the
// query byte and holds records [sender][length][packet] (serverQueryFuzz.cpp).

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "core/version.h"
#include "game/net/serverQuery.h"
#include "platform/gameInterface.h"
#include "platform/platformTime.h"
#include "sim/netInterface.h"
#include "sim/udpTestPeer.h"

#include "gameFuzzSetup.h"

namespace
{
Bytes packetOf(U8 type, U8 flags, const std::function<void(BitStream&)>& body)
{
   U8 buffer[1500];
   BitStream stream(buffer, sizeof(buffer));
   stream.write(type);
   stream.write(flags);
   stream.write(U32(0));
   body(stream);
   return Bytes(buffer, buffer + stream.getPosition());
}

void addRecord(Bytes& out, U8 from, const Bytes& packet)
{
   out.push_back(from);
   out.push_back(U8(packet.size() > 255 ? 255 : packet.size()));
   out.insert(out.end(), packet.begin(), packet.begin() + (packet.size() > 255 ? 255 : packet.size()));
}

// The server's one answer to request, or nothing.
Bytes ask(UdpPeer& peer, U16 port, U8 type, U8 flags)
{
   peer.sendTo(port, packetOf(type, flags, [](BitStream&) {}));
   for (int pass = 0; pass < 200; pass++)
   {
      Platform::sleep(1);
      Net::process();
      for (Datagram& packet : peer.receive())
         return packet.bytes;
   }
   return Bytes();
}

bool save(const std::string& path, U8 query, const Bytes& records)
{
   std::FILE* file = std::fopen(path.c_str(), "wb");
   if (!file) return false;
   std::fputc(query, file);
   std::fwrite(records.data(), 1, records.size(), file);
   std::fclose(file);
   return true;
}
} // namespace

int main(int argc, char** argv)
{
   if (argc < 2) return 1;
   const std::string out = argv[1];
   gameFuzzInit();
   initServerQueryVariables();
   PacketGame game;
   Con::setVariable("Pref::Net::BindAddress", "127.0.0.1");
   if (!Net::init()) return 1;
   U16 port = 0;
   {
      UdpPeer probe;
      port = probe.port();
   }
   if (!Net::openPort(port)) return 1;
   GNet->setAllowsConnections(true);
   VersionStrings::setNetworkVersion("kg-fuzz-1");
   Con::setVariable("Server::ServerType", "MultiPlayer");
   Con::setVariable("Pref::Server::Name", "Riverside Maths Challenge Server");
   Con::setVariable("Server::GameType", "Race");
   Con::setVariable("Server::MissionType", "Sprint");
   Con::setVariable("Server::MissionName", "levels/river.mis");
   Con::setVariable("Server::Dedicated", "1");
   Con::setVariable("Server::PlayerCount", "3");
   Con::setVariable("Pref::Server::MaxPlayers", "8");
   Con::setVariable("Pref::Server::Info", "Welcome");
   Con::evaluate("function onServerInfoQuery() { return \"Lobby\"; }");

   UdpPeer peer;
   int written = 0;
   for (const U8 flags : {U8(0), U8(2)})
   {
      const Bytes ping = ask(peer, port, 14, flags);
      const Bytes info = ask(peer, port, 18, flags);
      if (ping.empty() || info.empty()) continue;
      // One server asked directly, and the same server on the LAN.
      Bytes records;
      addRecord(records, 1, ping);
      addRecord(records, 1, info);
      const std::string form = flags ? "Short" : "Long";
      written += save(out + "/single" + form + ".bin", 1, records);
      written += save(out + "/lan" + form + ".bin", 2, records);

      // A master server's types and list naming servers 1 to 3, their pings
      // and infos.
      Bytes master;
      addRecord(master, 0, packetOf(4, 0, [](BitStream& s) {
                   s.write(U8(2));
                   s.Stream::writeString("Race");
                   s.Stream::writeString("Any");
                   s.write(U8(1));
                   s.Stream::writeString("Sprint");
                }));
      addRecord(master, 0, packetOf(8, 0, [](BitStream& s) {
                   s.write(U8(0)); // packet index
                   s.write(U8(2)); // of
                   s.write(U16(3));
                   for (U16 i = 1; i <= 3; i++)
                   {
                      for (const U8 byte : {U8(127), U8(0), U8(0), U8(1)})
                         s.write(byte);
                      s.write(U16(28000 + i));
                   }
                }));
      addRecord(master, 0, packetOf(8, 0, [](BitStream& s) {
                   s.write(U8(1));
                   s.write(U8(2));
                   s.write(U16(0));
                }));
      for (U8 server = 1; server <= 3; server++)
      {
         addRecord(master, server, ping);
         addRecord(master, server, info);
      }
      written += save(out + "/master" + form + ".bin", 0, master);
   }
   std::printf("serverQuerySeeds: %d seeds\n", written);
   Net::shutdown();
   Sim::shutdown();
   Con::shutdown();
   return written ? 0 : 1;
}
