#include "game/moveManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "console/consoleDoc.h"

// No motion in both forms: the packed axes sit at their centre 16, which
// unpacks to 0, so a peer that receives the null move replays no motion.
const Move NullMove = {16, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, {}, 0};

namespace MoveManager
{
F32 mForwardAction = 0, mBackwardAction = 0;
F32 mUpAction = 0, mDownAction = 0;
F32 mLeftAction = 0, mRightAction = 0;
bool mFreeLook = false;
F32 mPitch = 0, mYaw = 0, mRoll = 0;
F32 mPitchUpSpeed = 0, mPitchDownSpeed = 0;
F32 mYawLeftSpeed = 0, mYawRightSpeed = 0;
F32 mRollLeftSpeed = 0, mRollRightSpeed = 0;
S32 mTriggerCount[Move::MaxTriggerKeys] = {};
S32 mPrevTriggerCount[Move::MaxTriggerKeys] = {};
} // namespace MoveManager

namespace
{
// 65536 / 2pi and its inverse: angles travel as 16-bit fractions of a turn.
const F64 AngleToBits = 10430.378350470453;
const F64 BitsToAngle = 0.00009587379924285257;

// The low 16 bits of the angle's step count truncated toward zero. Taken
// through fmod so that huge values stay defined; NaN and infinity give 0.
U32 quantiseAngle(F32 angle)
{
   const F64 steps = F64(angle) * AngleToBits;
   if (!std::isfinite(steps)) return 0;
   return U32(S32(std::trunc(std::fmod(steps, 65536.0)))) & 0xFFFF;
}

// -1..1 in 33 steps of 1/16; NaN counts as 0.
S32 quantiseAxis(F32 value)
{
   if (std::isnan(value)) return 16;
   if (value < -1) return 0;
   if (value > 1) return 32;
   return S32((value + 1) * 16);
}

// Truncated toward zero and held to the S32 range; NaN and infinity give 0.
S32 quantiseWhole(F32 value)
{
   if (!std::isfinite(value)) return 0;
   if (value <= -2147483648.0f) return S32(-2147483647 - 1);
   if (value >= 2147483648.0f) return 2147483647;
   return S32(value);
}

F32 unquantiseAngle(U32 bits)
{
   return F32(F64(S16(U16(bits & 0xFFFF))) * BitsToAngle);
}
} // namespace

void Move::quantise()
{
   pyaw = quantiseAngle(yaw);
   ppitch = quantiseAngle(pitch);
   proll = quantiseAngle(roll);
   px = quantiseAxis(x);
   py = quantiseAxis(y);
   pz = quantiseWhole(z);
}

void Move::clamp()
{
   quantise();
   unclamp();
}

void Move::unclamp()
{
   yaw = unquantiseAngle(pyaw);
   pitch = unquantiseAngle(ppitch);
   roll = unquantiseAngle(proll);
   x = F32(px - 16) * 0.0625f;
   y = F32(py - 16) * 0.0625f;
   z = F32(pz);
}

void Move::pack(BitStream* stream) const
{
   if (stream->writeFlag(pyaw != 0)) stream->writeInt(S32(pyaw), 16);
   if (stream->writeFlag(ppitch != 0)) stream->writeInt(S32(ppitch), 16);
   if (stream->writeFlag(proll != 0)) stream->writeInt(S32(proll), 16);
   stream->writeInt(px, 6);
   stream->writeInt(py, 6);
   stream->writeInt(pz, 32);
   stream->writeFlag(freeLook);
   for (bool held : trigger)
      stream->writeFlag(held);
}

void Move::unpack(BitStream* stream)
{
   pyaw = stream->readFlag() ? U32(stream->readInt(16)) : 0;
   ppitch = stream->readFlag() ? U32(stream->readInt(16)) : 0;
   proll = stream->readFlag() ? U32(stream->readInt(16)) : 0;
   // 6 bits reach 63; the peer may only send 0..32.
   px = stream->readInt(6);
   py = stream->readInt(6);
   px = px > 32 ? 32 : px;
   py = py > 32 ? 32 : py;
   pz = stream->readInt(32);
   freeLook = stream->readFlag();
   for (bool& held : trigger)
      held = stream->readFlag();
   unclamp();
}

void MoveManager::buildMove(Move* move)
{
   *move = NullMove;
   move->pitch = mPitch + mPitchUpSpeed - mPitchDownSpeed;
   move->yaw = mYaw + mYawLeftSpeed - mYawRightSpeed;
   move->roll = mRoll + mRollRightSpeed - mRollLeftSpeed;
   move->x = mRightAction - mLeftAction;
   move->y = mForwardAction - mBackwardAction;
   move->z = mUpAction - mDownAction;
   mPitch = mYaw = mRoll = 0;
   mUpAction = mDownAction = 0;
   move->freeLook = mFreeLook;
   for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
   {
      // A press and release within one tick still fires once.
      const S32 count = mTriggerCount[i];
      const S32 previous = mPrevTriggerCount[i];
      move->trigger[i] = (count & 1) != 0 || ((previous & 1) == 0 && previous != count);
      mPrevTriggerCount[i] = count;
   }
   move->clamp();
}

void initMoveVariables()
{
   using namespace MoveManager;
   Con::addVariable("mvForwardAction", TypeF32, &mForwardAction);
   Con::addVariable("mvBackwardAction", TypeF32, &mBackwardAction);
   Con::addVariable("mvUpAction", TypeF32, &mUpAction);
   Con::addVariable("mvDownAction", TypeF32, &mDownAction);
   Con::addVariable("mvLeftAction", TypeF32, &mLeftAction);
   Con::addVariable("mvRightAction", TypeF32, &mRightAction);
   Con::addVariable("mvFreeLook", TypeBool, &mFreeLook);
   Con::addVariable("mvPitch", TypeF32, &mPitch);
   Con::addVariable("mvYaw", TypeF32, &mYaw);
   Con::addVariable("mvRoll", TypeF32, &mRoll);
   Con::addVariable("mvPitchUpSpeed", TypeF32, &mPitchUpSpeed);
   Con::addVariable("mvPitchDownSpeed", TypeF32, &mPitchDownSpeed);
   Con::addVariable("mvYawLeftSpeed", TypeF32, &mYawLeftSpeed);
   Con::addVariable("mvYawRightSpeed", TypeF32, &mYawRightSpeed);
   Con::addVariable("mvRollLeftSpeed", TypeF32, &mRollLeftSpeed);
   Con::addVariable("mvRollRightSpeed", TypeF32, &mRollRightSpeed);
   for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
   {
      char name[32];
      std::snprintf(name, sizeof(name), "mvTriggerCount%u", i);
      Con::addVariable(name, TypeS32, &mTriggerCount[i]);
   }
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$mvForwardAction",
    "How far the client's next move pushes forward, 0 to 1; the move's y is $mvForwardAction - "
    "$mvBackwardAction. Set by key bindings.");
ConsoleVariableDoc("$mvBackwardAction",
                   "How far the client's next move pushes backward, 0 to 1 (see $mvForwardAction).");
ConsoleVariableDoc("$mvLeftAction",
                   "How far the client's next move pushes left, 0 to 1; the move's x is $mvRightAction - "
                   "$mvLeftAction.");
ConsoleVariableDoc("$mvRightAction",
                   "How far the client's next move pushes right, 0 to 1 (see $mvLeftAction).");
ConsoleVariableDoc(
    "$mvUpAction",
    "How far the client's next move pushes up (a jet or a flying camera), 0 to 1; the move's z is "
    "$mvUpAction - $mvDownAction. Both go back to 0 after each move.");
ConsoleVariableDoc(
    "$mvDownAction",
    "How far the client's next move pushes down, 0 to 1 (see $mvUpAction); back to 0 after each move.");
ConsoleVariableDoc(
    "$mvFreeLook",
    "True while the client looks around without turning its body (the move's free-look flag).");
ConsoleVariableDoc(
    "$mvPitch",
    "Pitch in radians added to the client's next move once (a mouse movement); back to 0 after each "
    "move.");
ConsoleVariableDoc(
    "$mvYaw", "Yaw in radians added to the client's next move once (a mouse movement); back to 0 after each "
              "move.");
ConsoleVariableDoc("$mvRoll",
                   "Roll in radians added to the client's next move once; back to 0 after each move.");
ConsoleVariableDoc("$mvPitchUpSpeed",
                   "Pitch in radians taken off every move while it is set (a held key looking up).");
ConsoleVariableDoc("$mvPitchDownSpeed",
                   "Pitch in radians added to every move while it is set (a held key looking down).");
ConsoleVariableDoc("$mvYawLeftSpeed",
                   "Yaw in radians added to every move while it is set (a held key turning).");
ConsoleVariableDoc("$mvYawRightSpeed",
                   "Yaw in radians taken off every move while it is set (a held key turning).");
ConsoleVariableDoc("$mvRollLeftSpeed", "Roll in radians taken off every move while it is set.");
ConsoleVariableDoc("$mvRollRightSpeed", "Roll in radians added to every move while it is set.");
ConsoleVariableDoc(
    "$mvTriggerCount0",
    "Trigger 0 of the client's moves (a player fires image slots 0 and 1 with triggers 0 and 1, jumps "
    "with 2 and uses its jetpack with 3): it is held while the count is odd; a binding adds 1 on "
    "press and 1 on release, and a press and release within one tick still sends one pressed move.");
ConsoleVariableDoc("$mvTriggerCount1",
                   "Trigger 1 of the client's moves: held while the count is odd, as $mvTriggerCount0.");
ConsoleVariableDoc("$mvTriggerCount2",
                   "Trigger 2 of the client's moves: held while the count is odd, as $mvTriggerCount0.");
ConsoleVariableDoc("$mvTriggerCount3",
                   "Trigger 3 of the client's moves: held while the count is odd, as $mvTriggerCount0.");
ConsoleVariableDoc("$mvTriggerCount4",
                   "Trigger 4 of the client's moves: held while the count is odd, as $mvTriggerCount0.");
ConsoleVariableDoc("$mvTriggerCount5",
                   "Trigger 5 of the client's moves: held while the count is odd, as $mvTriggerCount0.");
