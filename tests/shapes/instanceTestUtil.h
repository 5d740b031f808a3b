#ifndef TESTS_SHAPES_INSTANCETESTUTIL_H
#define TESTS_SHAPES_INSTANCETESTUTIL_H

// Writer-made shapes for the instance, thread and animation-pass tests, and
// a projection set up through stubbed GL entry points.

#include <cmath>

#include "math/mQuat.h"
#include "shapeTestUtil.h"
#include "shapes/tsThread.h"

namespace instanceTest
{
using namespace shapeWriter;

const F32 kPi = 3.14159265f;

inline Quat quat(const Point3F& axis, F32 degrees)
{
   const Quat16 q = tsQuat16(QuatF(AngAxisF(axis, degrees * kPi / 180.0f)));
   Quat out;
   out.x = q.x;
   out.y = q.y;
   out.z = q.z;
   out.w = q.w;
   return out;
}

inline void setBit(Sequence& seq, SetIndex set, S32 index)
{
   seq.sets[set][index / 32] |= 1u << (index % 32);
}

inline Sequence sequence(S32 name, U32 flags, S32 keys, F32 duration = 1.0f, S32 priority = 0)
{
   Sequence s;
   s.name = name;
   s.flags = flags;
   s.numKeyframes = keys;
   s.duration = duration;
   s.priority = priority;
   return s;
}

enum AnimSequence
{
   SeqTurn,  // node Arm 0 -> 90 degrees about z, two keys
   SeqHigh,  // node Arm held at 90 degrees about x, priority 5
   SeqLow,   // node Arm held at 90 degrees about y, priority 1
   SeqNod,   // blend: node Arm 90 degrees about z
   SeqSlide, // node Arm translated to (5, 6, 7)
   SeqBlink, // object Body visibility 0 -> 1
   SeqFade,  // object Body visibility 0.2 -> 0.6
   SeqFlip,  // object Body frame 0 -> 3
   SeqWalk,  // cyclic ground motion of one unit along y per cycle
   SeqCycleTen,
   SeqOnceTen,
   SeqSteps, // triggers: bit 0 on at 0.25, off at 0.75
   SeqLoop,  // cyclic triggers: bit 1 on at 0.1, bit 0 on at 0.95
   SeqLong,  // two seconds, ten keys
   SeqCount
};

// Nodes Root, Arm (child of Root at (0.5, 0, 2)) and Hand (child of Arm at
// (1, 0, 0)); object Body on Root; detail "Detail64" of size 64; the
// sequences above.
inline Shape animShape()
{
   Shape s;
   s.names = {"Root",  "Arm",  "Hand", "Body", "Detail64", "Turn",    "High",  "Low",  "Nod", "Slide",
              "Blink", "Fade", "Flip", "Walk", "CycleTen", "OnceTen", "Steps", "Loop", "Long"};
   s.nodes = {{0, -1}, {1, 0}, {2, 1}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0.5f, 0, 2), Point3F(1, 0, 0)};
   s.objects = {{3, 1, 0, 0}};
   s.subShapes = {{0, 0, 0, 3, 1, 0}};
   Detail d{4, 0, 0, 64.0f};
   d.maxError = -1.0f;
   s.details = {d};
   s.meshes = {cubeMesh()};
   s.materials = {{"bodySkin"}};
   const Point3F x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
   s.nodeRotations = {Quat(),      quat(z, 90), quat(x, 90), quat(x, 90),
                      quat(y, 90), quat(y, 90), quat(z, 90), quat(z, 90)};
   s.nodeTranslations = {Point3F(5, 6, 7), Point3F(5, 6, 7)};
   s.objectStates = {{1.0f, 0, 0}, {0.0f, 0, 0}, {1.0f, 0, 0}, {0.2f, 0, 0},
                     {0.6f, 0, 0}, {1.0f, 0, 0}, {1.0f, 3, 0}};
   s.groundRotations = {Quat()};
   s.groundTranslations = {Point3F(0, 1, 0)};
   s.triggers = {{0x80000001u, 0.25f}, {0x00000001u, 0.75f}, {0x80000002u, 0.1f}, {0x80000001u, 0.95f}};

   s.sequences.resize(SeqCount);
   s.sequences[SeqTurn] = sequence(5, 0, 2);
   setBit(s.sequences[SeqTurn], RotSet, 1);
   s.sequences[SeqHigh] = sequence(6, 0, 2, 1.0f, 5);
   s.sequences[SeqHigh].baseRotation = 2;
   setBit(s.sequences[SeqHigh], RotSet, 1);
   s.sequences[SeqLow] = sequence(7, 0, 2, 1.0f, 1);
   s.sequences[SeqLow].baseRotation = 4;
   setBit(s.sequences[SeqLow], RotSet, 1);
   s.sequences[SeqNod] = sequence(8, 8, 2);
   s.sequences[SeqNod].baseRotation = 6;
   setBit(s.sequences[SeqNod], RotSet, 1);
   s.sequences[SeqSlide] = sequence(9, 0, 2);
   setBit(s.sequences[SeqSlide], TransSet, 1);
   s.sequences[SeqBlink] = sequence(10, 0, 2);
   s.sequences[SeqBlink].baseObjectState = 1;
   s.sequences[SeqBlink].firstGround = 1; // no ground frames, and none past the list
   setBit(s.sequences[SeqBlink], VisSet, 0);
   s.sequences[SeqFade] = sequence(11, 0, 2);
   s.sequences[SeqFade].baseObjectState = 3;
   setBit(s.sequences[SeqFade], VisSet, 0);
   s.sequences[SeqFlip] = sequence(12, 0, 2);
   s.sequences[SeqFlip].baseObjectState = 5;
   setBit(s.sequences[SeqFlip], FrameSet, 0);
   s.sequences[SeqWalk] = sequence(13, 0x30, 2);
   s.sequences[SeqWalk].numGround = 1;
   s.sequences[SeqCycleTen] = sequence(14, 0x10, 10);
   s.sequences[SeqOnceTen] = sequence(15, 0, 10);
   s.sequences[SeqSteps] = sequence(16, 0x20, 10);
   s.sequences[SeqSteps].numTriggers = 2;
   s.sequences[SeqLoop] = sequence(17, 0x30, 10);
   s.sequences[SeqLoop].firstTrigger = 2;
   s.sequences[SeqLoop].numTriggers = 2;
   s.sequences[SeqLong] = sequence(18, 0, 10, 2.0f);
   return s;
}

inline std::unique_ptr<TSShape> loadAnimShape()
{
   return shapeTest::load(write(animShape(), 24));
}

inline bool matricesNear(const MatrixF& a, const MatrixF& b, F32 tolerance)
{
   for (U32 i = 0; i < 16; i++)
      if (std::fabs(a[i] - b[i]) > tolerance) return false;
   return true;
}

inline MatrixF rotation(const Point3F& axis, F32 degrees)
{
   MatrixF m;
   QuatF(AngAxisF(axis, degrees * kPi / 180.0f)).setMatrix(&m);
   return m;
}

inline MatrixF translation(const Point3F& p)
{
   MatrixF m(true);
   m.setPosition(p);
   return m;
}
} // namespace instanceTest

#endif
