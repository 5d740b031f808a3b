/*
 * Plays one sequence on a shape instance. A thread keeps a position in [0,1] and derives from it
 * the keyframe pair and blend fraction. It can also hold a cross-fade from its previous sequence,
 * measured in transition units, and a record of the path moved for triggers. The instance's thread
 * operations create and destroy threads and change sequences. Before each change they animate node
 * subtrees, and after it they rebase transitions. They also keep the union node sets of every
 * running transition, the dirty flags and the scale-animated flag. Threads set trigger state bits,
 * which getTriggerState reads and clears.
 */
#include "shapes/tsThread.h"

#include <cmath>

#include "math/mQuat.h"
#include "shapes/tsShapeInstance.h"

TSThread::TSThread(TSShapeInstance* inst) : owner(inst) {}

const TSShape* TSThread::getShape() const
{
   return owner->getShape();
}

S32 TSThread::getSequenceIndex() const
{
   // The index is the pointer's offset from the shape's first sequence; a thread without a
   // sequence gives -1.
   return sequence ? S32(sequence - &getShape()->sequences[0]) : -1;
}

// Cyclic: x = position * n, and the last key wraps to key 0; n = 4 at 0.9 gives keys 3 and 0 at
// fraction 0.6. Otherwise x = position * (n - 1); 0.5 gives keys 1 and 2 at fraction 0.5, and
// exactly 1 holds the last key.
void TSThread::pickKeyframes()
{
   const S32 n = sequence->numKeyframes;
   if (n <= 0)
   {
      keyA = keyB = 0;
      keyFraction = 0.0f;
      return;
   }
   if (isCyclic())
   {
      const F32 x = position * F32(n);
      keyA = S32(x);
      keyFraction = x - F32(keyA);
      keyB = keyA + 1 == n ? 0 : keyA + 1;
   }
   else if (position == 1.0f)
   {
      keyA = keyB = n - 1;
      keyFraction = 0.0f;
   }
   else
   {
      const F32 x = position * F32(n - 1);
      keyA = S32(x);
      keyB = keyA + 1;
      keyFraction = x - F32(keyA);
   }
   // Keys beyond the sequence would read the next sequence's frames.
   if (keyA >= n) keyA = n - 1;
   if (keyB >= n) keyB = n - 1;
}

// s is not range-checked here; the instance's callers check it.
void TSThread::takeSequence(S32 s, F32 p)
{
   sequence = &getShape()->sequences[s];
   priority = sequence->priority;
   tracksPath = (sequence->flags & TSShape::Sequence::MakePath) != 0;
   position = p;
   // A cyclic position of 1 is position 0 of the next cycle: stay just short.
   if (isCyclic() && position > 0.9999f) position = 0.9999f;
   pickKeyframes();
}

void TSThread::setSequence(S32 s, F32 p)
{
   // Leaving any cross-fade first removes this thread from the instance's transition list and node
   // sets.
   owner->clearTransition(this);
   takeSequence(s, p);
}

void TSThread::startTransition(S32 s, F32 p, F32 duration, bool continuePlay)
{
   // A fade begun during a fade unites the old node sets, so nodes still blending from the earlier
   // sequence stay covered.
   if (inTransition)
   {
      transitionOldRotations.unite(sequence->rotationMatters);
      transitionOldTranslations.unite(sequence->translationMatters);
      transitionOldScales.unite(sequence->scaleMatters);
   }
   else
   {
      transitionOldRotations = sequence->rotationMatters;
      transitionOldTranslations = sequence->translationMatters;
      transitionOldScales = sequence->scaleMatters;
   }
   // The previous sequence and position are kept so a fade run backwards below 0 can restore them.
   previousPosition = position;
   transitionDuration = duration;
   previousSequence = getSequenceIndex();
   transitionPosition = 0.0f;
   transitionDirection = timeScale > 0.0f ? 1.0f : -1.0f;
   // With continuePlay off the rate is 0, and the new sequence's position holds still for the
   // whole fade.
   transitionPlayRate = continuePlay ? 1.0f : 0.0f;
   inTransition = true;
   takeSequence(s, p);
}

void TSThread::advancePosition(F32 delta)
{
   // Only a real advance dirties the instance; bit 1 is added while fading.
   if (std::fabs(delta) > 0.00001f) owner->setDirty(sequence->dirtyFlags | (inTransition ? 1u : 0u));

   if (inTransition)
   {
      transitionPosition += transitionDirection * delta;
      if (transitionPosition < 0.0f || transitionPosition >= 1.0f)
      {
         // Running past 1 ends the fade on the new sequence; running below 0 ends it and restores
         // the previous sequence and position.
         const bool backOut = transitionPosition < 0.0f;
         owner->clearTransition(this);
         if (backOut) owner->setSequence(this, previousSequence, previousPosition);
      }
      // The advance was in transition units: convert to the sequence's own.
      const F32 seqDuration = sequence->duration;
      // Example: a 0.5 s fade over a 2 s sequence, advanced 0.1 fade units (0.05 s), moves the
      // sequence by 0.1 * 1 / 2 * 0.5 = 0.025, which is also 0.05 s.
      delta = seqDuration > 0.0f ? delta * transitionPlayRate / seqDuration * transitionDuration : 0.0f;
   }

   if (tracksPath)
   {
      pathStart = position;
      position += delta;
      if (isCyclic())
      {
         // Counts whole cycles crossed, flooring negatives: 0.8 + 0.5 gives 1 wrap and position
         // 0.3, while 0.2 - 0.5 = -0.3 gives -1 wrap and position 0.7.
         pathWraps = S32(position);
         if (position < 0.0f) pathWraps -= 1;
         position -= F32(pathWraps);
         if (position < 0.0f) position += 1.0f;
         // Guards float rounding at the cycle's ends.
         if (position >= 1.0f) position -= 1.0f;
      }
      else
      {
         pathWraps = 0;
         position = position < 0.0f ? 0.0f : (position > 1.0f ? 1.0f : position);
      }
      pathEnd = position;
      fireTriggers();
   }
   else
   {
      position += delta;
      if (isCyclic())
      {
         position -= F32(S32(position));
         if (position < 0.0f) position += 1.0f;
         if (position >= 1.0f) position -= 1.0f;
      }
      else
         position = position < 0.0f ? 0.0f : (position > 1.0f ? 1.0f : position);
   }
   pickKeyframes();
}

// Splits the moved path at the cycle seam. When more than one cycle wraps, a full cycle ending at
// pathEnd fires in the direction of travel.
void TSThread::fireTriggers()
{
   if (sequence->numTriggers == 0) return;
   if (pathWraps == 0)
      fireTriggersBetween(pathStart, pathEnd);
   else if (pathWraps == 1)
   {
      fireTriggersBetween(pathStart, 1.0f);
      fireTriggersBetween(0.0f, pathEnd);
   }
   else if (pathWraps == -1)
   {
      fireTriggersBetween(pathStart, 0.0f);
      fireTriggersBetween(1.0f, pathEnd);
   }
   else if (pathWraps > 1)
   {
      fireTriggersBetween(pathEnd, 1.0f);
      fireTriggersBetween(0.0f, pathEnd);
   }
   else
   {
      fireTriggersBetween(pathEnd, 0.0f);
      fireTriggersBetween(1.0f, pathEnd);
   }
}

// Expects triggers sorted by position. ia and ib are the first triggers at or beyond a and b, or
// end if none. With triggers at 0.2, 0.5 and 0.8, a forward move from 0.1 to 0.6 fires 0 then 1,
// and the move back fires 1 then 0. The low 30 bits are the state mask, and bit 31 sets it on.
// Going backwards, bit 30 inverts it.
void TSThread::fireTriggersBetween(F32 a, F32 b)
{
   const TSShape* shape = getShape();
   const S32 first = sequence->firstTrigger;
   const S32 end = first + sequence->numTriggers;
   // The reader checked the range; stay inside the list all the same.
   if (first < 0 || end > S32(shape->triggers.size())) return;
   S32 ia = end, ib = end;
   F32 previous = -1.0f;
   for (S32 i = first; i < end; i++)
   {
      const F32 pos = shape->triggers[i].pos;
      if (ia == end && a > previous && a <= pos) ia = i;
      if (ib == end && b > previous && b <= pos) ib = i;
      previous = pos;
   }
   if (ia <= ib)
   {
      for (S32 i = ia; i < ib; i++)
      {
         const U32 state = shape->triggers[i].state;
         owner->setTriggerStateBit(state & 0x3FFFFFFF, (state & 0x80000000u) != 0);
      }
   }
   else
   {
      for (S32 i = ia - 1; i >= ib; i--)
      {
         const U32 state = shape->triggers[i].state;
         const bool on = ((state & 0x80000000u) != 0) != ((state & 0x40000000u) != 0);
         owner->setTriggerStateBit(state & 0x3FFFFFFF, on);
      }
   }
}

// Blends from ground frame k - 1 (identity for k = 0) to frame k. The 0.999999 keeps p = 1 in the
// last frame, and n = 4 at p = 0.6 gives k = 2 and t ≈ 0.4. Bad ranges give identity.
MatrixF TSThread::groundTransformAt(F32 p) const
{
   MatrixF out(true);
   const TSShape* shape = getShape();
   const S32 n = sequence->numGroundFrames;
   const S32 first = sequence->firstGroundFrame;
   if (n <= 0 || first < 0 || first + n > S32(shape->groundRotations.size()) ||
       first + n > S32(shape->groundTranslations.size()))
      return out;
   const F32 f = F32(n) * p * 0.999999f;
   S32 k = S32(f);
   if (k < 0) k = 0;
   if (k > n - 1) k = n - 1;
   const F32 t = f - F32(k);
   QuatF r0(0, 0, 0, 1);
   Point3F t0(0, 0, 0);
   if (k > 0)
   {
      r0 = tsQuatF(shape->groundRotations[first + k - 1]);
      t0 = shape->groundTranslations[first + k - 1];
   }
   const QuatF r1 = tsQuatF(shape->groundRotations[first + k]);
   const Point3F& t1 = shape->groundTranslations[first + k];
   tsInterpolateQuat(r0, r1, t).setMatrix(&out);
   out.setPosition(t0 + (t1 - t0) * t);
   return out;
}

// A sort comparator: non-blend threads come before blend threads, and within each kind the higher
// priority comes first.
bool threadOrder(const TSThread* a, const TSThread* b)
{
   const bool blendA = a->isBlend(), blendB = b->isBlend();
   if (blendA != blendB) return !blendA;
   return a->priority > b->priority;
}

// ---- thread operations of the instance

TSThread* TSShapeInstance::addThread()
{
   // Returns null for a shape without sequences; new threads start on sequence 0 at position 0.
   if (!mShape || mShape->sequences.empty()) return nullptr;
   TSThread* thread = new TSThread(this);
   thread->setSequence(0, 0.0f);
   mThreadList.push_back(thread);
   setDirty(AllDirtyMask);
   // Sequence 0 may animate scale: the node pass must know before it runs.
   refreshScaleAnimated();
   return thread;
}

void TSShapeInstance::destroyThread(TSThread* thread)
{
   const S32 index = thread ? mThreadList.find(thread) : -1;
   if (index < 0) return;
   // Clearing the fade first rebuilds the node sets without this thread before it is deleted.
   clearTransition(thread);
   if (mGroundThread == thread) mGroundThread = nullptr;
   delete thread;
   mThreadList.erase(U32(index));
   setDirty(AllDirtyMask);
   refreshScaleAnimated();
}

bool TSShapeInstance::transitionRunning() const
{
   return mTransitionThreads.size() > 0;
}

// Turning the flag off needs a rescan, since another thread may still scale; turning it on needs
// none.
void TSShapeInstance::updateScaleAnimatedFor(const TSShape::Sequence* seq)
{
   const bool animates = (seq->flags & TSShape::Sequence::AnyScale) != 0;
   if (mScaleAnimated && !animates)
      refreshScaleAnimated();
   else if (!mScaleAnimated && animates)
      mScaleAnimated = true;
}

void TSShapeInstance::refreshScaleAnimated()
{
   mScaleAnimated = false;
   for (TSThread* thread : mThreadList)
      if (thread->sequence->flags & TSShape::Sequence::AnyScale) mScaleAnimated = true;
}

void TSShapeInstance::setSequence(TSThread* thread, S32 seq, F32 pos)
{
   if (!thread || seq < 0 || seq >= S32(mShape->sequences.size())) return;
   // Subtrees are animated before the thread changes, while the running fades still see the old
   // state.
   if (transitionRunning()) animateNodeSubtrees();
   thread->setSequence(seq, pos);
   setDirty(AllDirtyMask);
   mGroundThread = nullptr;
   updateScaleAnimatedFor(thread->sequence);
   rebaseTransitions();
}

void TSShapeInstance::transitionToSequence(TSThread* thread, S32 seq, F32 pos, F32 duration,
                                           bool continuePlay)
{
   if (!thread || seq < 0 || seq >= S32(mShape->sequences.size())) return;
   animateNodeSubtrees();
   thread->startTransition(seq, pos, duration, continuePlay);
   setDirty(AllDirtyMask);
   mGroundThread = nullptr;
   updateScaleAnimatedFor(thread->sequence);
   mTransitionRotationNodes.unite(thread->transitionOldRotations);
   mTransitionRotationNodes.unite(thread->sequence->rotationMatters);
   mTransitionTranslationNodes.unite(thread->transitionOldTranslations);
   mTransitionTranslationNodes.unite(thread->sequence->translationMatters);
   mTransitionScaleNodes.unite(thread->transitionOldScales);
   mTransitionScaleNodes.unite(thread->sequence->scaleMatters);
   // A thread is listed once even when it starts a second fade.
   if (!mTransitionThreads.contains(thread)) mTransitionThreads.push_back(thread);
   rebaseTransitions();
}

void TSShapeInstance::rebuildTransitionSets()
{
   mTransitionRotationNodes.clearAll();
   mTransitionTranslationNodes.clearAll();
   mTransitionScaleNodes.clearAll();
   for (TSThread* th : mTransitionThreads)
   {
      mTransitionRotationNodes.unite(th->transitionOldRotations);
      mTransitionRotationNodes.unite(th->sequence->rotationMatters);
      mTransitionTranslationNodes.unite(th->transitionOldTranslations);
      mTransitionTranslationNodes.unite(th->sequence->translationMatters);
      mTransitionScaleNodes.unite(th->transitionOldScales);
      mTransitionScaleNodes.unite(th->sequence->scaleMatters);
   }
}

void TSShapeInstance::clearTransition(TSThread* thread)
{
   if (!thread || !thread->inTransition) return;
   // Subtrees are animated only when other fades remain to use them.
   if (mTransitionThreads.size() > 1) animateNodeSubtrees();
   thread->inTransition = false;
   const S32 index = mTransitionThreads.find(thread);
   if (index >= 0) mTransitionThreads.erase(U32(index));
   rebuildTransitionSets();
   setDirty(ThreadDirty);
   rebaseTransitions();
}

S32 TSShapeInstance::getSequence(TSThread* thread) const
{
   return thread->getSequenceIndex();
}

void TSShapeInstance::setPos(TSThread* thread, F32 pos)
{
   // Converted to a delta so that triggers and fade ends run as for any advance; during a fade the
   // position is the fade's.
   advancePos(thread, pos - getPos(thread));
}

F32 TSShapeInstance::getPos(TSThread* thread) const
{
   return thread->inTransition ? thread->transitionPosition : thread->position;
}

void TSShapeInstance::setTimeScale(TSThread* thread, F32 scale)
{
   thread->timeScale = scale;
}

F32 TSShapeInstance::getTimeScale(TSThread* thread) const
{
   return thread->timeScale;
}

// The delta is timeScale * seconds / duration: 0.5 s of a 2 s sequence at scale 1 moves 0.25.
void TSShapeInstance::advanceTime(TSThread* thread, F32 seconds)
{
   const F32 duration = getDuration(thread);
   if (duration > 0.0f)
      advancePos(thread, thread->timeScale * seconds / duration);
   else if (thread->inTransition && thread->timeScale != 0.0f && seconds > 0.0f)
      // A cross-fade of no length ends at the first advance; dividing by its
      // length would make every position NaN.
      advancePos(thread, thread->timeScale > 0.0f ? 1.0f : -1.0f);
   // A sequence of no length has no positions to move through.
}

void TSShapeInstance::advancePos(TSThread* thread, F32 delta)
{
   thread->advancePosition(delta);
}

// Each thread advances by one second of its own duration.
void TSShapeInstance::advanceAllThreads()
{
   for (U32 i = 0; i < mThreadList.size(); i++)
      advanceTime(mThreadList[i], 1.0f);
}

F32 TSShapeInstance::getDuration(TSThread* thread) const
{
   return thread->inTransition ? thread->transitionDuration : thread->sequence->duration;
}

F32 TSShapeInstance::getScaledDuration(TSThread* thread) const
{
   return getDuration(thread) / std::fabs(thread->timeScale);
}

F32 TSShapeInstance::getTime(TSThread* thread) const
{
   return thread->inTransition ? thread->transitionPosition * thread->transitionDuration
                               : thread->sequence->duration * thread->position;
}

bool TSShapeInstance::isInTransition(TSThread* thread) const
{
   return thread->inTransition;
}

void TSShapeInstance::setBlendEnabled(TSThread* thread, bool enabled)
{
   thread->blendDisabled = !enabled;
}

// States 1..32 map to bits 0..31, so state 3 reads bit 4. Reading clears the bit, so each setting
// is reported once.
bool TSShapeInstance::getTriggerState(U32 stateNum)
{
   if (stateNum < 1 || stateNum > 32) return false;
   const U32 bit = 1u << (stateNum - 1);
   const bool on = (mTriggerStates & bit) != 0;
   mTriggerStates &= ~bit;
   return on;
}

// bits is a mask: it is set as a whole or cleared as a whole.
void TSShapeInstance::setTriggerStateBit(U32 bits, bool on)
{
   if (on)
      mTriggerStates |= bits;
   else
      mTriggerStates &= ~bits;
}
