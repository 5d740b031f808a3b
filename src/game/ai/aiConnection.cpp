// The bot's connection: its stored move and the scripts that edit it.

#include "game/ai/aiConnection.h"

#include <cmath>
#include <cstdlib>

#include "console/console.h"
#include "console/finiteArgs.h"
#include "console/simBase.h"
#include "math/mMathFn.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(AIConnection);
ConsoleClassDoc(
    AIConnection,
    "A game connection with no network peer, for a bot run by server scripts: the scripts set its move field "
    "by field and triggers, and the server gives that move to its control object every tick.");

namespace
{
const F32 Pi = 3.14159265358979f;

enum MoveField
{
   FieldX,
   FieldY,
   FieldZ,
   FieldYaw,
   FieldPitch,
   FieldRoll,
   FieldCount,
   FieldNone = FieldCount,
};

const char* const FieldNames[FieldCount] = {"x", "y", "z", "yaw", "pitch", "roll"};

// Case-insensitive match against FieldNames, whose order must follow MoveField; no match gives
// FieldNone, which every switch below sends to its default.
S32 findField(const char* name)
{
   for (S32 i = 0; i < FieldCount; i++)
      if (!dStricmp(name, FieldNames[i])) return i;
   return FieldNone;
}

// 1.5 gives 1, -3 gives -1, 0.3 stays.
F32 clampAxis(F32 value)
{
   if (value > 1) return 1;
   if (value <= -1) return -1;
   return value;
}

// Clamps to -pi..pi, then shifts negatives up by 2 pi: -1 gives about 5.283, while 5 clamps to pi
// and does not wrap, so the result lies in 0..2 pi.
F32 wrapAngle(F32 value)
{
   if (value > Pi) value = Pi;
   if (value < -Pi) value = -Pi;
   if (value < 0) value += 2 * Pi;
   return value;
}
} // namespace

AIConnection::AIConnection() : mMove(NullMove), mTickMove(NullMove)
{
   // Marks the connection as driven by the server rather than by a remote client.
   setAIControlled(true);
   // No peer reads them: queued events would pile up for the bot's life.
   setSendingEvents(false);
}

void AIConnection::getMoveList(Move** moves, U32* count)
{
   // Clamping a copy leaves mMove at the exact values scripts set, while the control object gets
   // the quantised move; the pointer returned is to the member, replaced on the next call.
   mTickMove = mMove;
   mTickMove.clamp();
   *moves = &mTickMove;
   *count = 1;
}

bool AIConnection::setMoveField(const char* field, F32 value)
{
   switch (findField(field))
   {
      case FieldX: mMove.x = clampAxis(value); return true;
      case FieldY: mMove.y = clampAxis(value); return true;
      case FieldZ: mMove.z = clampAxis(value); return true;
      case FieldYaw: mMove.yaw = wrapAngle(value); return true;
      case FieldPitch: mMove.pitch = wrapAngle(value); return true;
      case FieldRoll: mMove.roll = wrapAngle(value); return true;
      default: return false;
   }
}

F32 AIConnection::getMoveField(const char* field) const
{
   switch (findField(field))
   {
      case FieldX: return mMove.x;
      case FieldY: return mMove.y;
      case FieldZ: return mMove.z;
      case FieldYaw: return mMove.yaw;
      case FieldPitch: return mMove.pitch;
      case FieldRoll: return mMove.roll;
      // An unknown field reads as 0, the same as a field set to 0.
      default: return 0;
   }
}

// ---- scripts ---------------------------------------------------------------------------

ConsoleFunction(aiConnect, S32, 1, 20,
                "(...)Make a new AIConnection, and pass arguments to the onConnect script callback.")
{
   AIConnection* connection = new AIConnection;
   // A connection that fails to register is deleted and the script gets 0 instead of an id.
   if (!connection->registerObject())
   {
      delete connection;
      return 0;
   }
   if (SimGroup* clients = Sim::getClientGroup()) clients->addObject(connection);

   // onConnect(connection, aiConnect's arguments...)
   const char* args[21];
   args[0] = "onConnect";
   args[1] = connection->getIdString();
   // argv[1..argc-1] go to args[2..argc]: aiConnect("a", "b") has argc 3 and passes onConnect, the
   // id, "a", "b", four entries; the maximum argc of 20 fills args[20].
   for (S32 i = 1; i < argc; i++)
      args[i + 1] = argv[i];
   // The id is taken before the callback runs, so the return value does not need the object after
   // scripts have run.
   const S32 id = connection->getId();
   Con::execute(connection, argc + 1, args);
   return id;
}

ConsoleMethod(AIConnection, setMove, void, 4, 4,
              "(string field, float value)Set a field on the current move.\n\n"
              "@param field One of x, y, z, yaw, pitch or roll.\n"
              "@param value Value to set field to.")
{
   const F32 value = F32(std::atof(argv[3]));
   // A non-finite value is rejected before it reaches the move; an unknown field name is ignored
   // without error.
   if (Con::checkFinite("AIConnection::setMove", argv[3], &value, 1)) object->setMoveField(argv[2], value);
}

ConsoleMethod(AIConnection, getMove, F32, 3, 3,
              "(string field)Get the given field of a move.\n\n"
              "@param field One of x, y, z, yaw, pitch or roll.\n"
              "@returns The requested field on the current move, or 0 for an unknown field.")
{
   return object->getMoveField(argv[2]);
}

ConsoleMethod(AIConnection, setFreeLook, void, 3, 3, "(bool isFreeLook)Enable/disable freelook on the current move.")
{
   object->storedMove().freeLook = Platform::stringToBool(argv[2]);
}

ConsoleMethod(AIConnection, getFreeLook, bool, 2, 2, "getFreeLook()Is freelook on for the current move?")
{
   return object->getStoredMove().freeLook;
}

ConsoleMethod(AIConnection, setTrigger, void, 4, 4, "(int trigger, bool set)Set a trigger.")
{
   // A negative index such as "-1" becomes a large unsigned value and fails the bound, so it is
   // ignored.
   const U32 index = U32(std::atoi(argv[2]));
   if (index < Move::MaxTriggerKeys) object->storedMove().trigger[index] = Platform::stringToBool(argv[3]);
}

ConsoleMethod(AIConnection, getTrigger, bool, 3, 3, "(int trigger)Is the given trigger set?")
{
   const U32 index = U32(std::atoi(argv[2]));
   // An out-of-range index reads as false rather than indexing past the trigger array.
   return index < Move::MaxTriggerKeys && object->getStoredMove().trigger[index];
}

ConsoleMethod(AIConnection, getAddress, const char*, 2, 2,
              "()Returns \"ai:local\": a bot has no network address.")
{
   return "ai:local";
}

ConsoleCallbackDoc(AIConnection, onConnect, "%this, %arg1, ...", "the new AI connection (server)",
                   "Right after aiConnect has made and registered it (in the client group), with aiConnect's own "
                   "arguments; looked up through GameConnection, so GameConnection::onConnect serves both kinds of "
                   "client unless AIConnection::onConnect is defined.");
