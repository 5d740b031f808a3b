#ifndef GAME_MOVEMANAGER_H
#define GAME_MOVEMANAGER_H

// The player's input for one 32 ms tick, quantised so that the client's
// prediction and the server compute with the same values. The record is
// also a file format: demo files store it raw (64 bytes, little-endian).

#include "platform/types.h"

class BitStream;

struct Move
{
   enum
   {
      MaxTriggerKeys = 6,
   };

   S32 px, py, pz;
   U32 pyaw, ppitch, proll;
   F32 x, y, z;
   F32 yaw, pitch, roll;
   U32 id;
   U32 sendCount;
   bool freeLook;
   bool trigger[MaxTriggerKeys];
   U8 padding;

   // Quantises the float fields, then unquantises them in place.
   void clamp();
   // Sets the quantised fields from the float ones and keeps the floats: the
   // packed form then means the motion that was run.
   void quantise();
   // The float fields from the quantised ones.
   void unclamp();
   void pack(BitStream* stream) const;
   // Reads the quantised fields, then unclamps.
   void unpack(BitStream* stream);
};

static_assert(sizeof(Move) == 64, "Move is a 64-byte record of the demo format");

extern const Move NullMove;

// Registers the move script variables.
void initMoveVariables();

namespace MoveManager
{
// Script-bound input state, written by the input bindings between ticks.
extern F32 mForwardAction, mBackwardAction;
extern F32 mUpAction, mDownAction;
extern F32 mLeftAction, mRightAction;
extern bool mFreeLook;
extern F32 mPitch, mYaw, mRoll;
extern F32 mPitchUpSpeed, mPitchDownSpeed;
extern F32 mYawLeftSpeed, mYawRightSpeed;
extern F32 mRollLeftSpeed, mRollRightSpeed;
extern S32 mTriggerCount[Move::MaxTriggerKeys];
extern S32 mPrevTriggerCount[Move::MaxTriggerKeys];
// Builds the next move from the variables and resets the one-shot ones.
void buildMove(Move* move);
} // namespace MoveManager

#endif
