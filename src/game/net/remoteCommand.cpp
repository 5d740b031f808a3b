/*
 * Carries a script command and its arguments to the other side of a connection, where it runs as a
 * script function. The sender's string arguments go as plain text. Tagged strings travel as a tag
 * byte and a slot number, and the event holds a reference on them until it is destroyed. On
 * arrival, process expands the tagged arguments from last to first. It then calls clientCmd<name>
 * with the arguments, or serverCmd<name> with the sender's connection id placed first. The console
 * functions at the end add, look up, release and format tagged strings for scripts.
 */
#include "game/net/remoteCommand.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "sim/connectionStringTable.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(RemoteCommandEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(RemoteCommandEvent,
                "Network event behind commandToServer and commandToClient: it runs serverCmd<name> on the "
                "server or clientCmd<name> on the client with the given arguments.");

namespace
{
// Marks a tagged-string argument; the decimal digits after it are the tag number.
const char TagByte = 1;
// Size of the return buffer buildTaggedString asks for; one byte is kept for the terminator.
const U32 BuildBufferSize = 512; // 511 characters

} // namespace

// Skips one leading TagByte if present and reads a base-10 number, so "\x01" "12" and "12" both
// give 12; text with no digits gives 0. The text must not be null.
U32 tagId(const char* text)
{
   if (text[0] == TagByte) text++;
   return U32(std::strtoul(text, nullptr, 10));
}

// Slot 0 of mArgv and mTagv stays empty here; process uses slot 0 for the server-side function
// name. Argument i goes to slot i + 1, and anything past MaxRemoteCommandArgs is dropped.
RemoteCommandEvent::RemoteCommandEvent(S32 argc, const char** argv, NetConnection* connection)
    : mArgc(0), mArgv{}, mTagv{}
{
   mGuaranteeType = GuaranteedOrdered;
   if (argc > MaxRemoteCommandArgs) argc = MaxRemoteCommandArgs;
   for (S32 i = 0; i < argc; i++)
   {
      const char* arg = argv[i];
      if (arg[0] != TagByte)
      {
         mArgv[i + 1] = Platform::stringDuplicate(arg);
         continue;
      }
      // A tag naming no string has nothing to carry.
      const U32 id = tagId(arg);
      if (!gNetStringTable || !gNetStringTable->lookupString(id))
      {
         mArgv[i + 1] = Platform::stringDuplicate("");
         continue;
      }
      // The reference taken here keeps the string alive while the event is queued; the destructor
      // releases it through mTagv.
      gNetStringTable->incStringRef(id);
      mTagv[i + 1] = id;
      // Rewrites the tag as TagByte plus the index found in this connection's string table, or 0
      // when there is no connection or table.
      const U32 slot = connection && connection->getStringTable() ? connection->getStringTable()->findIndex(id) : 0;
      char text[16];
      std::snprintf(text, sizeof(text), "%c%u", TagByte, slot);
      mArgv[i + 1] = Platform::stringDuplicate(text);
   }
   mArgc = argc;
}

// Walks every slot, including unused ones, so the arrays' zero initialisation matters: unused
// mArgv entries are null and unused mTagv entries are 0.
RemoteCommandEvent::~RemoteCommandEvent()
{
   for (S32 i = 0; i <= MaxRemoteCommandArgs; i++)
   {
      Platform::memoryFree(mArgv[i]);
      if (mTagv[i] && gNetStringTable) gNetStringTable->removeString(mTagv[i]);
   }
}

void RemoteCommandEvent::pack(NetConnection* connection, BitStream* stream)
{
   // Only slots 1..mArgc are sent, each through the connection's string packing.
   stream->writeInt(mArgc, CommandArgsBits);
   for (S32 i = 0; i < mArgc; i++)
      connection->packString(stream, mArgv[i + 1]);
}

void RemoteCommandEvent::unpack(NetConnection* connection, BitStream* stream)
{
   // When the count is rejected, mArgc stays 0, so process later does nothing with this event.
   const S32 argc = stream->readInt(CommandArgsBits);
   // 5 bits reach 31; a command has 1 to 20 arguments.
   if (argc < 1 || argc > MaxRemoteCommandArgs)
   {
      NetConnection::setLastError("Invalid packet.");
      return;
   }
   for (S32 i = 0; i < argc; i++)
      mArgv[i + 1] = Platform::stringDuplicate(connection->unpackString(stream));
   mArgc = argc;
}

void RemoteCommandEvent::process(NetConnection* connection)
{
   if (mArgc < 1) return;
   // Tagged arguments become their expanded texts, the last first, so that
   // each takes the already expanded arguments after it as %1..%9.
   for (S32 i = mArgc - 1; i >= 0; i--)
   {
      char* arg = mArgv[i + 1];
      if (arg[0] != TagByte) continue;
      ConnectionStringTable* table = connection->getStringTable();
      const U32 id = table ? table->lookupRemote(tagId(arg)) : 0;
      if (!gNetStringTable) continue;
      // The reference taken here lasts only while the format is expanded; removeString drops it
      // right after the copy is made.
      gNetStringTable->incStringRef(id);
      const char* expanded =
          NetStringTable::formatTaggedString(id, const_cast<const char**>(mArgv + i + 2), U32(mArgc - i - 1));
      char* copy = Platform::stringDuplicate(expanded);
      gNetStringTable->removeString(id);
      Platform::memoryFree(arg);
      mArgv[i + 1] = copy;
   }

   // The name is the text after the first space of the expanded tag; it
   // only ever names a script function, never script text to run.
   const char* first = mArgv[1];
   const char* space = std::strchr(first, ' ');
   const char* name = space ? space + 1 : first;
   const bool toClient = connection->isConnectionToServer();
   // The extra 10 bytes fit the nine letters of "clientCmd" or "serverCmd" and the terminator.
   char* function = new char[std::strlen(name) + 10];
   std::snprintf(function, std::strlen(name) + 10, "%s%s", toClient ? "clientCmd" : "serverCmd", name);

   char* saved = mArgv[1];
   // Client side: the function name replaces the command tag in slot 1, and mArgc entries from
   // slot 1 are passed. Server side: slot 0 takes the name, slot 1 the sender's connection id, and
   // mArgc + 1 entries are passed, so scripts see the client first.
   if (toClient)
   {
      mArgv[1] = function;
      Con::executeFunction(mArgc, const_cast<const char**>(mArgv + 1));
   }
   else
   {
      char id[16];
      std::snprintf(id, sizeof(id), "%u", connection->getId());
      mArgv[0] = function;
      mArgv[1] = id;
      Con::executeFunction(mArgc + 1, const_cast<const char**>(mArgv));
      mArgv[0] = nullptr;
   }
   // Puts back the expanded command text so the destructor frees it rather than the stack buffer
   // or the function name.
   mArgv[1] = saved;
   delete[] function;
}

void RemoteCommandEvent::sendRemoteCommand(NetConnection* connection, S32 argc, const char** argv)
{
   if (argc < 1 || argv[0][0] != TagByte)
   {
      Con::errorf("Remote Command Error - command must be a tag.");
      return;
   }
   // Trailing empty arguments are not sent, e.g. (tag, "a", "", "") goes as two arguments; the
   // command itself is never dropped.
   while (argc > 1 && !argv[argc - 1][0])
      argc--;
   for (S32 i = 0; i < argc; i++)
      connection->validateSendString(argv[i]);
   connection->postNetEvent(new RemoteCommandEvent(argc, argv, connection));
}

// ---- console functions ---------------------------------------------------------------------

ConsoleFunctionGroupBegin(Net, "Functions for use with the network; tagged strings and remote commands.");

ConsoleFunction(commandToServer, void, 2, 21, "(string func, ...)Send a command to the server.")
{
   NetConnection* connection = NetConnection::getConnectionToServer();
   if (!connection) return;
   // Skips argv[0], the function's own name, so the command tag comes first.
   RemoteCommandEvent::sendRemoteCommand(connection, argc - 1, argv + 1);
}

ConsoleFunction(commandToClient, void, 3, 22,
                "(NetConnection client, string func, ...)On the server, makes the client call its function "
                "clientCmd<func> with the arguments (tagged strings travel as their tags); nothing for a "
                "name that is no connection.")
{
   NetConnection* connection = dynamic_cast<NetConnection*>(Sim::findObject(argv[1]));
   if (!connection) return;
   // Skips the function name and the client argument.
   RemoteCommandEvent::sendRemoteCommand(connection, argc - 2, argv + 2);
}

ConsoleFunction(removeTaggedString, void, 2, 2,
                "(int tag)Drops the script's hold on the tagged string (added with addTaggedString or a "
                "'text' literal).")
{
   // The true argument releases the script's hold, as opposed to the one reference released in
   // addTaggedString.
   if (gNetStringTable) gNetStringTable->removeString(tagId(argv[1]), true);
}

ConsoleFunction(addTaggedString, const char*, 2, 2,
                "(string str)Adds the text to the tagged strings (held until removeTaggedString) and returns "
                "it as a tagged string.")
{
   if (!gNetStringTable) return "";
   // addString's own reference only lasts for this call.
   const U32 id = gNetStringTable->addString(argv[1]);
   gNetStringTable->incStringRefScript(id);
   gNetStringTable->removeString(id);
   char* result = Con::getReturnBuffer(16);
   // Returns the tag in the same TagByte-plus-digits form that tagId reads.
   std::snprintf(result, 16, "%c%u", TagByte, id);
   return result;
}

ConsoleFunction(getTaggedString, const char*, 2, 2,
                "(int tag)Returns the text of the tagged string (or tag number), empty when there is none.")
{
   const char* text = gNetStringTable ? gNetStringTable->lookupString(tagId(argv[1])) : nullptr;
   return text ? text : "";
}

ConsoleFunction(buildTaggedString, const char*, 2, 11,
                "(string format, ...)Returns the text of the tagged string format with %1 to %9 replaced by "
                "the arguments that follow.")
{
   // The format is looked up by its tag; a plain or unknown tag gives an empty result.
   const char* format = gNetStringTable ? gNetStringTable->lookupString(tagId(argv[1])) : nullptr;
   if (!format) return "";
   char* result = Con::getReturnBuffer(BuildBufferSize);
   U32 length = 0;
   const U32 limit = BuildBufferSize - 1;
   for (const char* s = format; *s && length < limit; s++)
   {
      if (s[0] == '%' && s[1] >= '1' && s[1] <= '9')
      {
         // The result ends at a missing argument or one that does not fit.
         const S32 index = s[1] - '0' + 1;
         if (index >= argc) break;
         const U32 size = U32(std::strlen(argv[index]));
         if (length + size > limit) break;
         std::memcpy(result + length, argv[index], size);
         length += size;
         s++;
         continue;
      }
      result[length++] = *s;
   }
   result[length] = 0;
   return result;
}

ConsoleFunctionGroupEnd(Net);
