#ifndef SHAPES_TSTHREAD_H
#define SHAPES_TSTHREAD_H

// One sequence playing on one shape instance: a position 0..1 along the
// sequence, the two keyframes around it, the trigger path of the last
// advance and an optional cross-fade from the previous sequence. Threads are
// made and driven only through TSShapeInstance's thread operations.

#include "math/mMatrix.h"
#include "math/mQuat.h"
#include "platform/types.h"
#include "shapes/tsShape.h"

class TSShapeInstance;

class TSThread
{
public:
   explicit TSThread(TSShapeInstance* owner);

   S32 priority = 0;
   TSShapeInstance* owner = nullptr;
   const TSShape::Sequence* sequence = nullptr;
   F32 position = 0.0f;
   F32 timeScale = 1.0f;
   S32 keyA = 0;
   S32 keyB = 0;
   F32 keyFraction = 0.0f;
   bool blendDisabled = false;

   bool inTransition = false;
   F32 transitionDuration = 0.0f;  // seconds
   F32 transitionPosition = 0.0f;  // 0..1 through the cross-fade
   F32 transitionDirection = 1.0f; // -1 for a thread playing backwards
   F32 transitionPlayRate = 1.0f;  // 0 holds the new sequence still
   TSIndexSet transitionOldRotations;
   TSIndexSet transitionOldTranslations;
   TSIndexSet transitionOldScales;
   S32 previousSequence = 0;
   F32 previousPosition = 0.0f;

   // Path of the last advance, for triggers and ground motion.
   F32 pathStart = 0.0f;
   F32 pathEnd = 0.0f;
   S32 pathWraps = 0; // whole wraps, negative backwards
   bool tracksPath = false;

   const TSShape* getShape() const;
   S32 getSequenceIndex() const;
   bool isCyclic() const { return sequence && (sequence->flags & TSShape::Sequence::Cyclic); }
   bool isBlend() const { return sequence && (sequence->flags & TSShape::Sequence::Blend); }

   void pickKeyframes();
   // Ends any transition, then takes sequence s at position p.
   void setSequence(S32 s, F32 p);
   void startTransition(S32 s, F32 p, F32 duration, bool continuePlay);
   // Delta in position units (a whole sequence is 1).
   void advancePosition(F32 delta);
   void fireTriggers();
   void fireTriggersBetween(F32 a, F32 b);
   // The ground frame at position p as a matrix.
   MatrixF groundTransformAt(F32 p) const;

private:
   // Sequence, priority, path flag and position, without touching the
   // transition.
   void takeSequence(S32 s, F32 p);
};

// Evaluation order of threads: non-blend before blend, then higher priority
// first. Threads equal by both keep their creation order (the sort is
// stable), so a pose does not depend on how the sort shuffles equals.
bool threadOrder(const TSThread* a, const TSThread* b);

// Stored rotations: each component / 32767; back again truncating.
QuatF tsQuatF(const Quat16& q);
Quat16 tsQuat16(const QuatF& q);
// Linear blend from q0 (t = 0) to q1 (t = 1) on the shorter arc, brought
// back near unit length by a polynomial for 1 / sqrt(m).
QuatF tsInterpolateQuat(const QuatF& q0, const QuatF& q1, F32 t);

#endif
