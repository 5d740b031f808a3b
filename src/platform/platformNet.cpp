// The system-independent rules of the socket layer: address texts, the
// datagram filter, the event records and the journaling of stream-socket
// results. The system calls live in the system's net file.

#include "platform/platformNet.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "platform/event.h"
#include "platform/gameInterface.h"
#include "platform/platformNetInternal.h"
#include "platform/platformString.h"

namespace
{
   // Compares exactly strlen(prefix) characters without case, so "IPX:1234" matches "ipx:".
   bool startsWithNoCase(const char* text, const char* prefix)
   {
      return Platform::stringCompareNoCaseN(text, prefix, std::strlen(prefix)) == 0;
   }

   // Decimal port text; false when it is not a number in 0..65535.
   bool parsePort(const char* text, U16* port)
   {
      // "" and "80x" leave end short of the terminator, and "-1" or "70000" fail the range. strtol
      // itself still accepts leading spaces and a plus sign.
      char* end = nullptr;
      const long value = std::strtol(text, &end, 10);
      if (end == text || *end != 0 || value < 0 || value > 65535)
         return false;
      *port = U16(value);
      return true;
   }

   S32 hexValue(char c)
   {
      if (c >= '0' && c <= '9')
         return c - '0';
      if (c >= 'a' && c <= 'f')
         return c - 'a' + 10;
      if (c >= 'A' && c <= 'F')
         return c - 'A' + 10;
      return -1;
   }

   // Up to two hex digits; the number of fields read so far rises on success.
   bool readHexByte(const char*& text, U8* out)
   {
      S32 value = 0;
      S32 digits = 0;
      // Stops after two digits or at the first non-hex character: "0A1B" reads as 0x0A then 0x1B,
      // and "A:" as 0x0A with text left on the colon.
      while (digits < 2 && hexValue(*text) >= 0)
      {
         value = value * 16 + hexValue(*text);
         text++;
         digits++;
      }
      if (!digits)
         return false;
      *out = U8(value);
      return true;
   }

   // "NNNNNNNN:NNNNNNNNNNNN[:port]" of an IPX address; ten fields at least.
   bool parseIPXFields(const char* text, NetAddress* address)
   {
      for (S32 i = 0; i < 4; i++)
         if (!readHexByte(text, &address->netNum[i]))
            return false;
      if (*text++ != ':')
         return false;
      for (S32 i = 0; i < 6; i++)
         if (!readHexByte(text, &address->nodeNum[i]))
            return false;
      // A port text that parsePort refuses keeps DefaultPort here rather than failing the whole
      // address.
      address->port = Net::DefaultPort;
      if (*text == ':')
      {
         U16 port = 0;
         if (parsePort(text + 1, &port))
            address->port = port;
      }
      return true;
   }

   bool journalPlaying()
   {
      return gGame && gGame->isJournalReading();
   }

   bool journalRecording()
   {
      return gGame && gGame->isJournalWriting();
   }

   // Returns value unchanged; while recording it is first written as a U32, so playback can hand
   // back the same number.
   S32 journalResult(S32 value)
   {
      if (journalRecording())
         gGame->journalWrite(U32(value));
      return value;
   }

   S32 journalPlayback()
   {
      // Only reached after journalPlaying has confirmed gGame. A failed read yields -1, the same
      // value as InvalidSocket.
      U32 value = U32(-1);
      if (!gGame->journalRead(&value))
         return -1;
      return S32(value);
   }
}

Net::Error Net::errorFromSystemCode(S32 code)
{
   // EINPROGRESS, from a non-blocking connect still under way, counts as WouldBlock; every other
   // code becomes UnknownError.
   if (code == EWOULDBLOCK || code == EAGAIN || code == EINPROGRESS)
      return WouldBlock;
   return UnknownError;
}

bool Net::parseDottedAddress(const char* text, U8 bytes[4])
{
   if (!text)
      return false;
   for (S32 i = 0; i < 4; i++)
   {
      // Each part must start with a digit, so "", ".1.2.3" and "1..2.3" fail.
      if (*text < '0' || *text > '9')
         return false;
      S32 value = 0;
      S32 digits = 0;
      while (*text >= '0' && *text <= '9')
      {
         value = value * 10 + (*text - '0');
         text++;
         // A fourth digit or a value over 255 fails at once: "0255" and "256" fail, while "010"
         // reads as 10.
         if (++digits > 3 || value > 255)
            return false;
      }
      bytes[i] = U8(value);
      if (i < 3 && *text++ != '.')
         return false;
   }
   return *text == 0;
}

bool Net::parseConnectText(const char* text, char* host, U16* port)
{
   if (!text || startsWithNoCase(text, "ipx:"))
      return false;
   if (startsWithNoCase(text, "ip:"))
      text += 3;
   // The text is worked on in a buffer of MaxConnectTextLength bytes; a longer
   // one is refused rather than cut.
   if (std::strlen(text) >= MaxConnectTextLength)
      return false;
   std::strcpy(host, text);
   *port = DefaultPort;
   // The first colon splits host from port. Unlike the IPX parser, a bad port such as "host:abc"
   // fails the whole text.
   char* colon = std::strchr(host, ':');
   if (colon)
   {
      *colon = 0;
      if (!parsePort(colon + 1, port))
         return false;
   }
   // Refuses an empty host (from "" or ":80") as well as the broadcast name.
   if (!host[0] || Platform::stringCompareNoCase(host, "broadcast") == 0)
      return false;
   return true;
}

bool Net::compareAddresses(const NetAddress& a, const NetAddress& b)
{
   // For IP, only type, port and the four netNum bytes are compared; nodeNum is compared just for
   // IPX.
   if (a.type != b.type || a.port != b.port || std::memcmp(a.netNum, b.netNum, 4) != 0)
      return false;
   return a.type == NetAddress::IPAddress || std::memcmp(a.nodeNum, b.nodeNum, 6) == 0;
}

bool Net::stringToAddress(const char* text, NetAddress* address)
{
   if (!text || !address)
      return false;
   std::memset(address, 0, sizeof(*address));
   if (startsWithNoCase(text, "ipx:"))
   {
      const char* rest = text + 4;
      address->type = NetAddress::IPXAddress;
      // The node bytes start as all 0xFF; both broadcast forms keep them, and parseIPXFields
      // overwrites them.
      std::memset(address->nodeNum, 0xFF, sizeof(address->nodeNum));
      if (Platform::stringCompareNoCase(rest, "broadcast") == 0)
      {
         address->port = DefaultPort;
         return true;
      }
      if (startsWithNoCase(rest, "broadcast:"))
         return parsePort(rest + 10, &address->port);
      return parseIPXFields(rest, address);
   }

   if (startsWithNoCase(text, "ip:"))
      text += 3;
   if (std::strlen(text) >= MaxAddressTextLength)
      return false;
   char host[MaxAddressTextLength];
   std::strcpy(host, text);
   address->type = NetAddress::IPAddress;
   address->port = DefaultPort;
   char* colon = std::strchr(host, ':');
   if (colon)
   {
      *colon = 0;
      if (!parsePort(colon + 1, &address->port))
         return false;
   }
   if (Platform::stringCompareNoCase(host, "broadcast") == 0)
   {
      std::memset(address->netNum, 0xFF, sizeof(address->netNum));
      return true;
   }
   // The dotted form is tried first, so a numeric address never reaches the blocking look-up, and
   // an empty host fails without one.
   if (parseDottedAddress(host, address->netNum))
      return true;
   return host[0] && NetSystem::resolveHost(host, address->netNum);
}

void Net::addressToString(const NetAddress* address, char* buffer)
{
   if (address->type == NetAddress::IPAddress)
   {
      const U8* n = address->netNum;
      if (n[0] == 255 && n[1] == 255 && n[2] == 255 && n[3] == 255)
         std::snprintf(buffer, AddressStringSize, "IP:Broadcast:%d", address->port);
      else
         std::snprintf(buffer, AddressStringSize, "IP:%d.%d.%d.%d:%d", n[0], n[1], n[2], n[3],
                       address->port);
      return;
   }
   const U8* n = address->netNum;
   const U8* d = address->nodeNum;
   // Each IPX byte prints as two upper-case hex digits, a form parseIPXFields reads back.
   std::snprintf(buffer, AddressStringSize, "IPX:%.2X%.2X%.2X%.2X:%.2X%.2X%.2X%.2X%.2X%.2X:%d", n[0],
                 n[1], n[2], n[3], d[0], d[1], d[2], d[3], d[4], d[5], address->port);
}

bool Net::getBindAddress(U8 bytes[4])
{
   // While the console is inactive the preference counts as empty, so binding falls back to any
   // address.
   const char* preference = Con::isActive() ? Con::getVariable("Pref::Net::BindAddress") : "";
   if (!preference || !preference[0])
   {
      Con::printf("Binding server port to default IP");
      return false;
   }
   if (!parseDottedAddress(preference, bytes))
   {
      Con::warnf("inet_addr() failed for %s while binding!", preference);
      return false;
   }
   Con::printf("Binding server port to %s", preference);
   return true;
}

bool Net::acceptDatagram(bool isIPv4, const NetAddress& sender, S32 length, S32 ownPort)
{
   if (!isIPv4 || length <= 0)
      return false;
   const U8* n = sender.netNum;
   const bool loopback = n[0] == 127 && n[1] == 0 && n[2] == 0 && n[3] == 1;
   return !(loopback && S32(sender.port) == ownPort);
}

void Net::postPacket(const NetAddress& sender, const U8* data, S32 length)
{
   if (!gGame || length <= 0 || length > MaxPacketDataSize)
      return;
   // One static record is refilled on every call. size counts header plus payload, so a 100-byte
   // datagram posts HeaderSize + 100.
   static PacketReceiveEvent event;
   event.sourceAddress = sender;
   std::memcpy(event.data, data, size_t(length));
   event.size = U16(PacketReceiveEvent::HeaderSize + length);
   gGame->postEvent(event);
}

void Net::postSocketReceive(NetSocket socket, const U8* data, S32 length)
{
   if (!gGame || length <= 0 || length > MaxPacketDataSize)
      return;
   static ConnectedReceiveEvent event;
   event.tag = U32(socket);
   std::memcpy(event.data, data, size_t(length));
   event.size = U16(ConnectedReceiveEvent::HeaderSize + length);
   gGame->postEvent(event);
}

void Net::postSocketAccept(NetSocket listenSocket, NetSocket newSocket, const NetAddress& address)
{
   if (!gGame)
      return;
   static ConnectedAcceptEvent event;
   event.portTag = U32(listenSocket);
   event.connectionTag = U32(newSocket);
   event.address = address;
   gGame->postEvent(event);
}

void Net::postSocketNotify(NetSocket socket, U32 state)
{
   if (!gGame)
      return;
   static ConnectedNotifyEvent event;
   event.state = state;
   event.tag = U32(socket);
   gGame->postEvent(event);
}

NetSocket Net::openListenPort(U16 port)
{
   // During playback no socket is opened and the recorded result is returned instead.
   if (journalPlaying())
      return journalPlayback();
   return journalResult(NetSystem::startListen(port));
}

NetSocket Net::openConnectTo(const char* addressText)
{
   char host[MaxConnectTextLength];
   U16 port = DefaultPort;
   // The text is parsed before the journal is consulted, so malformed text returns InvalidSocket
   // in both modes and uses no journal entry.
   if (!parseConnectText(addressText, host, &port))
      return InvalidSocket;
   if (journalPlaying())
      return journalPlayback();
   return journalResult(NetSystem::startConnect(host, port));
}

void Net::closeConnectTo(NetSocket socket)
{
   if (journalPlaying())
      return;
   NetSystem::stopSocket(socket);
}

Net::Error Net::sendtoSocket(NetSocket socket, const U8* data, S32 length)
{
   if (journalPlaying())
      return Error(journalPlayback());
   // The send result is journaled as its Error code, so playback returns the same outcome without
   // sending.
   return Error(journalResult(send(socket, data, length)));
}
