// The animation passes of TSShapeInstance: threads into node transforms,
// object visibility and frames, decal and image-list frames, and ground
// motion.

#include <algorithm>
#include <cmath>

#include "shapes/tsShapeInstance.h"
#include "shapes/tsThread.h"

// Each stored component spans -32767 to 32767 and maps to -1 to 1: 32767 gives 1.0, and -16384
// gives about -0.5.
QuatF tsQuatF(const Quat16& q)
{
   const F32 k = 1.0f / 32767.0f;
   return QuatF(F32(q.x) * k, F32(q.y) * k, F32(q.z) * k, F32(q.w) * k);
}

// The casts truncate toward zero, so 0.5 becomes 16383 rather than 16384; rebaseTransitions stores
// its reference rotations this way.
Quat16 tsQuat16(const QuatF& q)
{
   return Quat16{S16(q.x * 32767.0f), S16(q.y * 32767.0f), S16(q.z * 32767.0f), S16(q.w * 32767.0f)};
}

// Normalized linear blend. When the two quaternions lie in opposite hemispheres the start is
// negated, so the shorter arc is taken: (0,0,0,1) toward (0,0,0,-1) becomes a blend of two equal
// values. The blend is then scaled by k, a piecewise quadratic in the squared length m that pulls
// the length back toward 1: m 1 gives k about 1.00004, and m 0.5 gives about 1.391.
QuatF tsInterpolateQuat(const QuatF& from, const QuatF& to, F32 t)
{
   QuatF q0 = from;
   if (q0.dot(to) < 0.0f) q0.set(-q0.x, -q0.y, -q0.z, -q0.w);
   QuatF q(q0.x + t * (to.x - q0.x), q0.y + t * (to.y - q0.y), q0.z + t * (to.z - q0.z),
           q0.w + t * (to.w - q0.w));
   const F32 m = q.dot(q);
   const F32 k =
       m < 0.857f ? m * (0.699368f * m - 1.819985f) + 2.126369f : m * (0.454012f * m - 1.403517f) + 1.949542f;
   q.set(q.x * k, q.y * k, q.z * k, q.w * k);
   return q;
}

namespace
{
// Work arrays of the node pass, one set for the whole program; the
// transition rebase reads what the last node pass left in them.
struct ArbitraryScale
{
   QuatF rotation;
   Point3F factors;
};
// Indexed by absolute node over the whole shape. The thread arrays record which thread set each
// node's value in this pass, which the transition blend consults.
Vector<QuatF> sCurrentRotations;
Vector<Point3F> sCurrentTranslations;
Vector<TSThread*> sRotationThreads;
Vector<TSThread*> sTranslationThreads;
Vector<F32> sCurrentUniformScales;
Vector<Point3F> sCurrentAlignedScales;
Vector<ArbitraryScale> sCurrentArbitraryScales;
Vector<TSThread*> sScaleThreads;

void sizeWorkArrays(S32 count)
{
   const U32 n = U32(count);
   // With an unchanged size the arrays keep the last pass's values, which rebaseTransitions reads;
   // any change of size resets every entry to the identity pose with no thread.
   if (sCurrentRotations.size() == n) return;
   sCurrentRotations.setSize(n);
   sCurrentTranslations.setSize(n);
   sRotationThreads.setSize(n);
   sTranslationThreads.setSize(n);
   sCurrentUniformScales.setSize(n);
   sCurrentAlignedScales.setSize(n);
   sCurrentArbitraryScales.setSize(n);
   sScaleThreads.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      sCurrentRotations[i].identity();
      sCurrentTranslations[i].set(0, 0, 0);
      sRotationThreads[i] = sTranslationThreads[i] = sScaleThreads[i] = nullptr;
      sCurrentUniformScales[i] = 1.0f;
      sCurrentAlignedScales[i].set(1, 1, 1);
      sCurrentArbitraryScales[i].rotation.identity();
      sCurrentArbitraryScales[i].factors.set(1, 1, 1);
   }
}

// Scale kinds: 0 uniform, 1 aligned, 2 arbitrary.
S32 scaleKind(U32 flags)
{
   // Arbitrary takes precedence when both flags are set.
   if (flags & TSShape::Sequence::ArbitraryScale) return 2;
   if (flags & TSShape::Sequence::AlignedScale) return 1;
   return 0;
}

Point3F lerp(const Point3F& a, const Point3F& b, F32 t)
{
   return a + (b - a) * t;
}

// Q diag(f) Q^-1.
MatrixF arbitraryScaleMatrix(const QuatF& rotation, const Point3F& factors)
{
   // q is a pure rotation, so its transpose serves as its inverse.
   MatrixF q, inv;
   rotation.setMatrix(&q);
   inv = q;
   inv.transpose();
   q.scale(factors);
   MatrixF out;
   out.mul(q, inv);
   return out;
}

// Keyframe indices of a thread for element j of a set, checked against the
// length of the key list (the file's counts are not trusted here).
bool keyIndices(const TSThread* th, S32 base, S32 j, U32 listSize, S32& ia, S32& ib)
{
   // Rows are laid out one per element of the set, each numKeyframes long: base 10, j 2, 5
   // keyframes, keyA 3 and keyB 4 give 23 and 24. Either index at or past listSize refuses the
   // pair.
   const S32 row = base + j * th->sequence->numKeyframes;
   ia = row + th->keyA;
   ib = row + th->keyB;
   return ia >= 0 && ib >= 0 && U32(ia) < listSize && U32(ib) < listSize;
}
} // namespace

void TSShapeInstance::setDirty(U32 bits)
{
   // Each sub-shape has its own dirty bits; marking is by OR, so passes already pending stay
   // pending.
   for (U32 i = 0; i < mDirtyFlags.size(); i++)
      mDirtyFlags[i] |= bits;
}

void TSShapeInstance::sortThreads()
{
   // Stable: threads of one blend kind and priority keep their creation order.
   std::stable_sort(mThreadList.begin(), mThreadList.end(), threadOrder);
   std::stable_sort(mTransitionThreads.begin(), mTransitionThreads.end(), threadOrder);
}

void TSShapeInstance::animateDetail(S32 detail)
{
   if (!mShape || detail < 0 || detail >= mShape->numDetails) return;
   const S32 ss = mShape->details[detail].subShapeNum;
   if (ss < 0 || ss >= S32(mDirtyFlags.size())) return;
   const U32 dirty = mDirtyFlags[ss];
   // Threads are sorted first so each pass sees them in priority order; image-list frames are
   // computed before the object passes.
   if (dirty & ThreadDirty) sortThreads();
   if (dirty & IflDirty) animateIfls();
   if (dirty & TransformDirty) animateNodes(ss);
   if (dirty & VisibilityDirty) animateVisibility(ss);
   if (dirty & FrameDirty) animateFrame(ss);
   if (dirty & MatFrameDirty) animateMatFrame(ss);
   if (dirty & DecalDirty) animateDecals(ss);
   // All bits are cleared, so each pass runs at most once until the next setDirty.
   mDirtyFlags[ss] = 0;
}

void TSShapeInstance::animateNodeSubtrees()
{
   // Rebuilds the nodes of every sub-shape. Only TransformDirty is cleared, so the other passes
   // stay pending for animateDetail.
   setDirty(TransformDirty);
   for (U32 ss = 0; ss < mDirtyFlags.size(); ss++)
      if (mDirtyFlags[ss] & TransformDirty)
      {
         animateNodes(S32(ss));
         mDirtyFlags[ss] &= ~U32(TransformDirty);
      }
}

void TSShapeInstance::animateAllSubShapes()
{
   setDirty(AllDirtyMask);
   // Several details can share a sub-shape; animateDetail clears its flags, so this check skips a
   // sub-shape already animated in this loop.
   for (S32 d = 0; d < mShape->numDetails; d++)
   {
      const S32 ss = mShape->details[d].subShapeNum;
      if (ss >= 0 && ss < S32(mDirtyFlags.size()) && (mDirtyFlags[ss] & TransformDirty)) animateDetail(d);
   }
}

// ---- node animation states

void TSShapeInstance::setNodeAnimationState(S32 node, U32 flags)
{
   // Nodes beyond the index sets' capacity are ignored.
   if (!mShape || node < 0 || node >= mShape->numNodes || node >= TSIndexSet::MaxIndices) return;
   // Hands-off and callback nodes never take part in blends.
   if (flags & MaskNodeHandsOff)
      flags |= MaskNodeBlend;
   else if (flags & MaskNodeCallback)
      flags |= MaskNodeBlend;
   // An unchanged state returns early, so nothing is marked dirty; any change dirties every pass
   // of every sub-shape.
   if (flags == getNodeAnimationState(node)) return;
   setDirty(AllDirtyMask);
   // Bit k of flags maps to sets[k], in the same order that getNodeAnimationState reads them back.
   TSIndexSet* sets[7] = {&mMaskRotationNodes, &mMaskPosXNodes, &mMaskPosYNodes, &mMaskPosZNodes,
                          &mDisableBlendNodes, &mHandsOffNodes, &mCallbackNodes};
   for (S32 k = 0; k < 7; k++)
   {
      if (flags & (1u << k))
         sets[k]->set(node);
      else
         sets[k]->clear(node);
   }
}

U32 TSShapeInstance::getNodeAnimationState(S32 node) const
{
   if (node < 0 || node >= TSIndexSet::MaxIndices) return 0;
   const TSIndexSet* sets[7] = {&mMaskRotationNodes, &mMaskPosXNodes, &mMaskPosYNodes, &mMaskPosZNodes,
                                &mDisableBlendNodes, &mHandsOffNodes, &mCallbackNodes};
   U32 flags = 0;
   for (S32 k = 0; k < 7; k++)
      if (sets[k]->test(node)) flags |= 1u << k;
   return flags;
}

void TSShapeInstance::setNodeCallback(NodeCallback callback, void* data)
{
   // The callback runs during animateNodes for each callback node, after that node's local
   // transform and scale are built and before blend threads and parents are applied.
   mNodeCallback = callback;
   mNodeCallbackData = data;
}

// ---- node pass

void TSShapeInstance::animateNodes(S32 ss)
{
   TSShape& shape = *mShape;
   if (shape.numNodes <= 0) return;
   // The sub-shape owns nodes [a, b), clipped to the node count.
   const S32 a = shape.subShapeFirstNode[ss];
   const S32 b = std::min(a + shape.subShapeNumNodes[ss], shape.numNodes);
   // Sized for the whole shape, since entries are indexed by absolute node and read later by
   // rebaseTransitions.
   sizeWorkArrays(shape.numNodes);

   // Each set starts full and loses the nodes that any non-blend thread animates, leaving the
   // nodes that fall back to the default pose.
   TSIndexSet rotBeenSet, tranBeenSet, scaleBeenSet;
   rotBeenSet.fill(shape.numNodes);
   tranBeenSet.fill(shape.numNodes);
   scaleBeenSet.fill(shape.numNodes);

   // The first blend thread in the list ends the run of ordinary threads, and every thread after
   // it is handled as a blend in the last loop. firstBlend is the list size when there is no blend
   // thread.
   S32 firstBlend = S32(mThreadList.size());
   for (S32 i = 0; i < S32(mThreadList.size()); i++)
   {
      const TSThread* th = mThreadList[i];
      if (th->isBlend())
      {
         firstBlend = i;
         break;
      }
      rotBeenSet.subtract(th->sequence->rotationMatters);
      tranBeenSet.subtract(th->sequence->translationMatters);
      scaleBeenSet.subtract(th->sequence->scaleMatters);
   }

   // Callback and hands-off nodes take no default. Masked rotation nodes always do, and a node
   // with any masked position axis gets its full default translation, which the thread loop then
   // overwrites on the unmasked axes only.
   rotBeenSet.subtract(mCallbackNodes);
   rotBeenSet.subtract(mHandsOffNodes);
   rotBeenSet.unite(mMaskRotationNodes);
   TSIndexSet maskPos = mMaskPosXNodes;
   maskPos.unite(mMaskPosYNodes);
   maskPos.unite(mMaskPosZNodes);
   tranBeenSet.unite(maskPos);
   tranBeenSet.subtract(mCallbackNodes);
   tranBeenSet.subtract(mHandsOffNodes);

   for (S32 i = a; i < b; i++)
   {
      if (rotBeenSet.test(i))
      {
         sCurrentRotations[i] = tsQuatF(shape.defaultRotations[i]);
         sRotationThreads[i] = nullptr;
      }
      if (tranBeenSet.test(i))
      {
         sCurrentTranslations[i] = shape.defaultTranslations[i];
         sTranslationThreads[i] = nullptr;
      }
   }

   // From here the sets mean already claimed. Hands-off and callback nodes are claimed so no
   // thread writes them, and position-masked nodes are released so a thread can fill their
   // unmasked axes. Masked rotation nodes stay claimed.
   rotBeenSet.unite(mHandsOffNodes);
   rotBeenSet.unite(mCallbackNodes);
   tranBeenSet.subtract(maskPos);
   tranBeenSet.unite(mHandsOffNodes);
   tranBeenSet.unite(mCallbackNodes);

   if (mScaleAnimated) handleDefaultScale(a, b, scaleBeenSet);

   for (S32 i = 0; i < firstBlend; i++)
   {
      TSThread* th = mThreadList[i];
      const TSShape::Sequence& seq = *th->sequence;
      S32 j = 0;
      // j is the node's position in the thread's set and selects its key row, so it advances for
      // every set node, including skipped ones below a. Setting rotBeenSet means the earliest
      // thread in the sorted list wins.
      for (S32 n = seq.rotationMatters.first(); n < b; seq.rotationMatters.next(n), j++)
      {
         S32 ka, kb;
         if (n < a || rotBeenSet.test(n) ||
             !keyIndices(th, seq.baseRotation, j, shape.nodeRotations.size(), ka, kb))
            continue;
         sCurrentRotations[n] = tsInterpolateQuat(tsQuatF(shape.nodeRotations[ka]),
                                                  tsQuatF(shape.nodeRotations[kb]), th->keyFraction);
         rotBeenSet.set(n);
         sRotationThreads[n] = th;
      }
      j = 0;
      for (S32 n = seq.translationMatters.first(); n < b; seq.translationMatters.next(n), j++)
      {
         S32 ka, kb;
         if (n < a || tranBeenSet.test(n) ||
             !keyIndices(th, seq.baseTranslation, j, shape.nodeTranslations.size(), ka, kb))
            continue;
         const Point3F p = lerp(shape.nodeTranslations[ka], shape.nodeTranslations[kb], th->keyFraction);
         // A masked node is claimed by this thread but not recorded as its setter, so the
         // transition blend searches the transition threads for it.
         if (maskPos.test(n))
         {
            // Masked axes keep the default set above.
            if (!mMaskPosXNodes.test(n)) sCurrentTranslations[n].x = p.x;
            if (!mMaskPosYNodes.test(n)) sCurrentTranslations[n].y = p.y;
            if (!mMaskPosZNodes.test(n)) sCurrentTranslations[n].z = p.z;
         }
         else
         {
            sCurrentTranslations[n] = p;
            sTranslationThreads[n] = th;
         }
         tranBeenSet.set(n);
      }
      if (mScaleAnimated) handleAnimatedScale(th, a, b, scaleBeenSet);
   }

   // Transitions fade from the captured reference pose toward what the threads produced, before
   // the values become matrices.
   if (mTransitionThreads.size()) handleTransitionNodes(a, b);

   // Hands-off nodes keep whatever transform is already in mNodeTransforms; the rest are rebuilt
   // from local rotation and translation.
   for (S32 i = a; i < b; i++)
   {
      if (mHandsOffNodes.test(i)) continue;
      sCurrentRotations[i].setMatrix(&mNodeTransforms[i]);
      mNodeTransforms[i].setPosition(sCurrentTranslations[i]);
   }

   // Scale is applied to the local transform after rotation and position.
   if (mScaleAnimated) handleNodeScale(a, b);

   if (mNodeCallback)
   {
      const S32 from = std::max(mCallbackNodes.first(), a);
      const S32 to = std::min(mCallbackNodes.last(), b);
      for (S32 i = from; i < to; i++)
         if (mCallbackNodes.test(i)) mNodeCallback(this, &mNodeTransforms[i], i, mNodeCallbackData);
   }

   // Blend threads then add their relative motion to the local transforms, unless blending is
   // disabled for the thread.
   for (S32 i = firstBlend; i < S32(mThreadList.size()); i++)
      if (!mThreadList[i]->blendDisabled) handleBlendSequence(mThreadList[i], a, b);

   // Parents come before their children.
   for (S32 i = a; i < b; i++)
   {
      // Relies on each parent having a lower index: node 2 under node 0 becomes T0 times its local
      // L2, with T0 already final. A node whose parent index is not below its own stays local.
      const S32 parent = shape.nodes[i].parentIndex;
      if (parent >= 0 && parent < i)
      {
         MatrixF local = mNodeTransforms[i];
         mNodeTransforms[i].mul(mNodeTransforms[parent], local);
      }
   }
}

void TSShapeInstance::handleDefaultScale(S32 a, S32 b, TSIndexSet& scaleBeenSet)
{
   // Follows the same pattern as the rotation default: callback and hands-off nodes take no
   // default, then count as claimed so no thread scales them. The shape's scale kind picks which
   // array is reset.
   scaleBeenSet.subtract(mCallbackNodes);
   scaleBeenSet.subtract(mHandsOffNodes);
   const S32 kind = scaleKind(mShape->mFlags);
   for (S32 i = a; i < b; i++)
   {
      if (!scaleBeenSet.test(i)) continue;
      if (kind == 0)
         sCurrentUniformScales[i] = 1.0f;
      else if (kind == 1)
         sCurrentAlignedScales[i].set(1, 1, 1);
      else
      {
         sCurrentArbitraryScales[i].rotation.identity();
         sCurrentArbitraryScales[i].factors.set(1, 1, 1);
      }
      sScaleThreads[i] = nullptr;
   }
   scaleBeenSet.unite(mHandsOffNodes);
   scaleBeenSet.unite(mCallbackNodes);
}

void TSShapeInstance::handleAnimatedScale(TSThread* th, S32 a, S32 b, TSIndexSet& scaleBeenSet)
{
   const TSShape& shape = *mShape;
   const TSShape::Sequence& seq = *th->sequence;
   // s is the sequence's scale kind and h is the shape's. A sequence scale is widened to the
   // shape's kind: uniform 1.0 to 2.0 at t 0.25 gives 1.25, stored as (1.25,1.25,1.25) on an
   // aligned shape. When no branch applies, as with an aligned sequence on a uniform shape or a
   // refused key pair, the node is still claimed by this thread, so later threads leave it alone.
   const S32 s = scaleKind(seq.flags);
   const S32 h = scaleKind(shape.mFlags);
   const F32 t = th->keyFraction;
   S32 j = 0;
   for (S32 n = seq.scaleMatters.first(); n < b; seq.scaleMatters.next(n), j++)
   {
      if (n < a || scaleBeenSet.test(n)) continue;
      S32 ka, kb;
      if (s == 0 && keyIndices(th, seq.baseScale, j, shape.nodeUniformScales.size(), ka, kb))
      {
         const F32 u0 = shape.nodeUniformScales[ka];
         const F32 u = u0 + t * (shape.nodeUniformScales[kb] - u0);
         if (h == 0)
            sCurrentUniformScales[n] = u;
         else if (h == 1)
            sCurrentAlignedScales[n].set(u, u, u);
         else
         {
            sCurrentArbitraryScales[n].rotation.identity();
            sCurrentArbitraryScales[n].factors.set(u, u, u);
         }
      }
      else if (s == 1 && h >= 1 && keyIndices(th, seq.baseScale, j, shape.nodeAlignedScales.size(), ka, kb))
      {
         const Point3F f = lerp(shape.nodeAlignedScales[ka], shape.nodeAlignedScales[kb], t);
         if (h == 1)
            sCurrentAlignedScales[n] = f;
         else
         {
            sCurrentArbitraryScales[n].rotation.identity();
            sCurrentArbitraryScales[n].factors = f;
         }
      }
      else if (s == 2 && h == 2 &&
               keyIndices(
                   th, seq.baseScale, j,
                   std::min(shape.nodeArbitraryScaleFactors.size(), shape.nodeArbitraryScaleRots.size()), ka,
                   kb))
      {
         sCurrentArbitraryScales[n].rotation = tsInterpolateQuat(
             tsQuatF(shape.nodeArbitraryScaleRots[ka]), tsQuatF(shape.nodeArbitraryScaleRots[kb]), t);
         sCurrentArbitraryScales[n].factors =
             lerp(shape.nodeArbitraryScaleFactors[ka], shape.nodeArbitraryScaleFactors[kb], t);
      }
      sScaleThreads[n] = th;
      scaleBeenSet.set(n);
   }
}

void TSShapeInstance::handleNodeScale(S32 a, S32 b)
{
   // Arbitrary scale multiplies by Q diag(f) Q^-1 instead of scaling along the node's own axes.
   const S32 kind = scaleKind(mShape->mFlags);
   for (S32 i = a; i < b; i++)
   {
      if (mHandsOffNodes.test(i)) continue;
      if (kind == 0)
      {
         const F32 u = sCurrentUniformScales[i];
         mNodeTransforms[i].scale(Point3F(u, u, u));
      }
      else if (kind == 1)
         mNodeTransforms[i].scale(sCurrentAlignedScales[i]);
      else
         mNodeTransforms[i].mul(
             arbitraryScaleMatrix(sCurrentArbitraryScales[i].rotation, sCurrentArbitraryScales[i].factors));
   }
}

void TSShapeInstance::handleTransitionNodes(S32 a, S32 b)
{
   // The thread whose cross-fade governs node c of one kind.
   auto governing = [this](S32 c, const Vector<TSThread*>& setBy, const TSIndexSet TSThread::*oldSet,
                           const TSIndexSet TSShape::Sequence::*seqSet) -> TSThread*
   {
      // The thread that set the value governs when it is itself in transition. Otherwise the first
      // transition thread whose old or new set names the node governs. Pointers to members let one
      // lambda serve rotations, translations and scales.
      if (setBy[c] && setBy[c]->inTransition) return setBy[c];
      for (TSThread* th : mTransitionThreads)
         if ((th->*oldSet).test(c) || (th->sequence->*seqSet).test(c)) return th;
      return nullptr;
   };

   // Blends from the reference pose toward the current value by transitionPosition: reference
   // (0,0,0) and current (2,0,0) at 0.25 give (0.5,0,0). Nodes that have no reference data or no
   // governing thread are left as the threads set them.
   for (S32 c = mTransitionRotationNodes.first(); c < b; mTransitionRotationNodes.next(c))
   {
      if (c < a || c >= S32(mNodeReferenceRotations.size())) continue;
      TSThread* th = governing(c, sRotationThreads, &TSThread::transitionOldRotations,
                               &TSShape::Sequence::rotationMatters);
      if (!th) continue;
      sCurrentRotations[c] = tsInterpolateQuat(tsQuatF(mNodeReferenceRotations[c]), sCurrentRotations[c],
                                               th->transitionPosition);
   }
   for (S32 c = mTransitionTranslationNodes.first(); c < b; mTransitionTranslationNodes.next(c))
   {
      if (c < a || c >= S32(mNodeReferenceTranslations.size())) continue;
      TSThread* th = governing(c, sTranslationThreads, &TSThread::transitionOldTranslations,
                               &TSShape::Sequence::translationMatters);
      if (!th) continue;
      sCurrentTranslations[c] =
          lerp(mNodeReferenceTranslations[c], sCurrentTranslations[c], th->transitionPosition);
   }
   // Scale references exist only for the shape's scale kind, hence the size check in each branch.
   if (!mScaleAnimated) return;
   const S32 kind = scaleKind(mShape->mFlags);
   for (S32 c = mTransitionScaleNodes.first(); c < b; mTransitionScaleNodes.next(c))
   {
      if (c < a) continue;
      TSThread* th =
          governing(c, sScaleThreads, &TSThread::transitionOldScales, &TSShape::Sequence::scaleMatters);
      if (!th) continue;
      const F32 t = th->transitionPosition;
      if (kind == 0 && c < S32(mNodeReferenceUniformScales.size()))
      {
         const F32 r = mNodeReferenceUniformScales[c];
         sCurrentUniformScales[c] = r + t * (sCurrentUniformScales[c] - r);
      }
      else if (kind == 1 && c < S32(mNodeReferenceScaleFactors.size()))
         sCurrentAlignedScales[c] = lerp(mNodeReferenceScaleFactors[c], sCurrentAlignedScales[c], t);
      else if (kind == 2 && c < S32(mNodeReferenceScaleFactors.size()) &&
               c < S32(mNodeReferenceArbitraryScaleRots.size()))
      {
         ArbitraryScale& cur = sCurrentArbitraryScales[c];
         cur.factors = lerp(mNodeReferenceScaleFactors[c], cur.factors, t);
         cur.rotation = tsInterpolateQuat(tsQuatF(mNodeReferenceArbitraryScaleRots[c]), cur.rotation, t);
      }
   }
}

void TSShapeInstance::handleBlendSequence(TSThread* th, S32 a, S32 b)
{
   const TSShape& shape = *mShape;
   const TSShape::Sequence& seq = *th->sequence;
   // One walk covers the union of the three sets. Each of jrot, jtrans and jscale is the node's
   // position in its own set, taken before the increment and advanced even for skipped nodes, so
   // key rows stay aligned.
   TSIndexSet all = seq.translationMatters;
   all.unite(seq.rotationMatters);
   all.unite(seq.scaleMatters);
   const S32 kind = scaleKind(shape.mFlags);
   const F32 t = th->keyFraction;
   S32 jrot = 0, jtrans = 0, jscale = 0;
   for (S32 n = all.first(); n < b; all.next(n))
   {
      const bool rot = seq.rotationMatters.test(n);
      const bool trans = seq.translationMatters.test(n);
      const bool scale = seq.scaleMatters.test(n);
      const S32 jr = jrot, jt = jtrans, js = jscale;
      jrot += rot;
      jtrans += trans;
      jscale += scale;
      if (n < a || mDisableBlendNodes.test(n)) continue;

      // Each node's relative transform starts as the identity, takes rotation, position and scale
      // from the thread's keys, and is then multiplied onto the local transform. A refused key
      // pair leaves that part at the identity.
      MatrixF blend(true);
      S32 ka, kb;
      if (rot && keyIndices(th, seq.baseRotation, jr, shape.nodeRotations.size(), ka, kb))
         tsInterpolateQuat(tsQuatF(shape.nodeRotations[ka]), tsQuatF(shape.nodeRotations[kb]), t)
             .setMatrix(&blend);
      if (trans && keyIndices(th, seq.baseTranslation, jt, shape.nodeTranslations.size(), ka, kb))
         blend.setPosition(lerp(shape.nodeTranslations[ka], shape.nodeTranslations[kb], t));
      if (scale)
      {
         // A uniform-scale sequence is checked first; otherwise the shape's kind decides between
         // aligned and arbitrary keys.
         if (seq.flags & TSShape::Sequence::UniformScale)
         {
            if (keyIndices(th, seq.baseScale, js, shape.nodeUniformScales.size(), ka, kb))
            {
               const F32 u = shape.nodeUniformScales[ka] +
                             t * (shape.nodeUniformScales[kb] - shape.nodeUniformScales[ka]);
               blend.scale(Point3F(u, u, u));
            }
         }
         else if (kind == 1)
         {
            if (keyIndices(th, seq.baseScale, js, shape.nodeAlignedScales.size(), ka, kb))
               blend.scale(lerp(shape.nodeAlignedScales[ka], shape.nodeAlignedScales[kb], t));
         }
         else if (keyIndices(
                      th, seq.baseScale, js,
                      std::min(shape.nodeArbitraryScaleFactors.size(), shape.nodeArbitraryScaleRots.size()),
                      ka, kb))
         {
            const QuatF q = tsInterpolateQuat(tsQuatF(shape.nodeArbitraryScaleRots[ka]),
                                              tsQuatF(shape.nodeArbitraryScaleRots[kb]), t);
            blend.mul(arbitraryScaleMatrix(
                q, lerp(shape.nodeArbitraryScaleFactors[ka], shape.nodeArbitraryScaleFactors[kb], t)));
         }
      }
      mNodeTransforms[n].mul(blend);
   }
}

// ---- transition reference pose

void TSShapeInstance::rebaseTransitions()
{
   // The reference pose is what the last node pass left in the work arrays, so this must follow
   // animateNodes. Only nodes in the transition sets are written.
   if (!mTransitionThreads.size()) return;
   const S32 count = mShape->numNodes;
   sizeWorkArrays(count);
   mNodeReferenceRotations.setSize(U32(count));
   mNodeReferenceTranslations.setSize(U32(count));
   for (S32 i = mTransitionRotationNodes.first(); i < count; mTransitionRotationNodes.next(i))
      mNodeReferenceRotations[i] = tsQuat16(sCurrentRotations[i]);
   for (S32 i = mTransitionTranslationNodes.first(); i < count; mTransitionTranslationNodes.next(i))
      mNodeReferenceTranslations[i] = sCurrentTranslations[i];

   // Only the reference arrays for the shape's scale kind are sized and filled;
   // handleTransitionNodes checks their sizes before reading them.
   if (mShape->mFlags & TSShape::ScaleMask)
   {
      const S32 kind = scaleKind(mShape->mFlags);
      if (kind == 0) mNodeReferenceUniformScales.setSize(U32(count));
      if (kind >= 1) mNodeReferenceScaleFactors.setSize(U32(count));
      if (kind == 2) mNodeReferenceArbitraryScaleRots.setSize(U32(count));
      for (S32 i = mTransitionScaleNodes.first(); i < count; mTransitionScaleNodes.next(i))
      {
         if (kind == 0)
            mNodeReferenceUniformScales[i] = sCurrentUniformScales[i];
         else if (kind == 1)
            mNodeReferenceScaleFactors[i] = sCurrentAlignedScales[i];
         else
         {
            mNodeReferenceScaleFactors[i] = sCurrentArbitraryScales[i].factors;
            mNodeReferenceArbitraryScaleRots[i] = tsQuat16(sCurrentArbitraryScales[i].rotation);
         }
      }
   }

   // What is left of each cross-fade now starts from the pose just captured.
   for (TSThread* th : mTransitionThreads)
   {
      // The unfinished fraction of each fade keeps its time: duration 0.4 at position 0.25 becomes
      // 0.3, restarting from position 0.
      th->transitionDuration *= 1.0f - th->transitionPosition;
      th->transitionPosition = 0.0f;
   }
}

// ---- object passes

namespace
{
// The visibility, frame and material-frame passes share one walk: objects no
// thread drives take their default state; each thread then sets the objects
// its `matters` set names, walking the union of the three sets because the
// object states are stored per object in that union's order. The first
// thread to reach an object wins.
template <class SetDefault, class Apply>
void animateObjectStates(const TSShape& shape, Vector<TSShapeInstance::MeshObjectInstance>& objs,
                         const Vector<TSThread*>& threads, S32 ss,
                         TSIndexSet TSShape::Sequence::*matters, SetDefault setDefault, Apply apply)
{
   if (!objs.size()) return;
   // Objects [a, b) of the sub-shape, clipped to the instance's object count.
   const S32 a = shape.subShapeFirstObject[ss];
   const S32 b = std::min(a + shape.subShapeNumObjects[ss], S32(objs.size()));
   TSIndexSet beenSet;
   beenSet.fill(S32(objs.size()));
   for (TSThread* th : threads)
      beenSet.subtract(th->sequence->*matters);
   // Defaults come from the object's own state entry, and only when the shape has one for it.
   for (S32 i = a; i < b; i++)
      if (beenSet.test(i) && i < shape.numObjectStates)
         setDefault(objs[i], shape.objectStates[i]);

   for (TSThread* th : threads)
   {
      const TSShape::Sequence& seq = *th->sequence;
      TSIndexSet objects = seq.frameMatters;
      objects.unite(seq.matFrameMatters);
      objects.unite(seq.visMatters);
      S32 j = 0;
      // j counts every object in the union, so an object outside this pass's set still advances
      // the row; the resulting rows are checked against numObjectStates.
      for (S32 n = objects.first(); n < b; objects.next(n), j++)
      {
         S32 ka, kb;
         if (n < a || beenSet.test(n) || !(seq.*matters).test(n) ||
             !keyIndices(th, seq.baseObjectState, j, U32(shape.numObjectStates), ka, kb))
            continue;
         apply(objs[n], shape.objectStates[ka], shape.objectStates[kb], th->keyFraction);
         beenSet.set(n);
      }
   }
}
} // namespace

void TSShapeInstance::animateVisibility(S32 ss)
{
   using State = TSShape::ObjectState;
   animateObjectStates(*mShape, mMeshObjects, mThreadList, ss, &TSShape::Sequence::visMatters,
      [](MeshObjectInstance& o, const State& s) { o.visibility = s.vis; },
      [](MeshObjectInstance& o, const State& s0, const State& s1, F32 k)
      {
         // A squared difference above 0.99 means a change of about 0.995 or more: 0 to 1 at k 0.4
         // shows 0, while 0.2 to 0.8 at k 0.5 fades to 0.5.
         const F32 v0 = s0.vis;
         const F32 v1 = s1.vis;
         // A large change is a switch, not a fade.
         if ((v1 - v0) * (v1 - v0) > 0.99f)
            o.visibility = k < 0.5f ? v0 : v1;
         else
            o.visibility = (1.0f - k) * v0 + k * v1;
      });
}

void TSShapeInstance::animateFrame(S32 ss)
{
   using State = TSShape::ObjectState;
   // Frames do not interpolate: a key fraction below 0.5 takes the first key's frame, otherwise
   // the second's.
   animateObjectStates(*mShape, mMeshObjects, mThreadList, ss, &TSShape::Sequence::frameMatters,
      [](MeshObjectInstance& o, const State& s) { o.frame = s.frameIndex; },
      [](MeshObjectInstance& o, const State& s0, const State& s1, F32 k)
      { o.frame = (k < 0.5f ? s0 : s1).frameIndex; });
}

void TSShapeInstance::animateMatFrame(S32 ss)
{
   using State = TSShape::ObjectState;
   animateObjectStates(*mShape, mMeshObjects, mThreadList, ss, &TSShape::Sequence::matFrameMatters,
      [](MeshObjectInstance& o, const State& s) { o.matFrame = s.matFrameIndex; },
      [](MeshObjectInstance& o, const State& s0, const State& s1, F32 k)
      { o.matFrame = (k < 0.5f ? s0 : s1).matFrameIndex; });
}

void TSShapeInstance::animateDecals(S32 ss)
{
   // Decals follow the object pattern, but rows are indexed by position in decalMatters alone, and
   // the nearer key's frame is taken.
   if (!mDecalObjects.size()) return;
   const TSShape& shape = *mShape;
   const S32 a = shape.subShapeFirstDecal[ss];
   const S32 b = std::min(a + shape.subShapeNumDecals[ss], S32(mDecalObjects.size()));
   TSIndexSet beenSet;
   beenSet.fill(S32(mDecalObjects.size()));
   for (TSThread* th : mThreadList)
      beenSet.subtract(th->sequence->decalMatters);
   for (S32 i = a; i < b; i++)
      if (beenSet.test(i) && i < shape.numDecalStates)
         mDecalObjects[i].frame = shape.decalStates[i].frameIndex;

   for (TSThread* th : mThreadList)
   {
      const TSShape::Sequence& seq = *th->sequence;
      S32 j = 0;
      for (S32 n = seq.decalMatters.first(); n < b; seq.decalMatters.next(n), j++)
      {
         S32 ka, kb;
         if (n < a || beenSet.test(n) ||
             !keyIndices(th, seq.baseDecalState, j, U32(shape.numDecalStates), ka, kb))
            continue;
         mDecalObjects[n].frame = shape.decalStates[th->keyFraction < 0.5f ? ka : kb].frameIndex;
         beenSet.set(n);
      }
   }
}

void TSShapeInstance::animateIfls()
{
   const TSShape& shape = *mShape;
   for (S32 k = 0; k < S32(mIflMaterialInstances.size()); k++)
   {
      ImageListFrame& entry = mIflMaterialInstances[k];
      // Reset on each call, so a list that no thread drives shows frame 0; the first thread whose
      // sequence names the list decides the frame.
      entry.frame = 0;
      for (TSThread* th : mThreadList)
      {
         if (!th->sequence->iflMatters.test(k)) continue;
         const TSShape::IflMaterial& ifl = *entry.iflMaterial;
         // A list that could not be read has no frames: frame 0 shows the
         // slot's own material.
         const S32 count = ifl.numFrames;
         const S32 first = ifl.firstFrameOffTimeIndex;
         if (count <= 0 || first < 0 || first + count > S32(shape.iflFrameOffTimes.size())) break;
         const F32* offTimes = &shape.iflFrameOffTimes[first];
         // Time on the tool's timeline is wrapped by the last off time, and the frame is the first
         // one whose off time is not before it. Off times 0.1, 0.3 and 0.5 with time 0.7 wrap to
         // 0.2 and pick frame 1. A time past every off time stops at the last frame.
         F32 time = th->sequence->duration * th->position + th->sequence->toolBegin;
         const F32 loop = offTimes[count - 1];
         if (loop > 0.0f && time > loop) time -= loop * F32(S32(time / loop));
         S32 f = 0;
         while (f < count - 1 && time > offTimes[f])
            f++;
         entry.frame = f;
         break;
      }
   }
   // Image-list frames are shared by all sub-shapes, so the bit is cleared for every one.
   for (U32 i = 0; i < mDirtyFlags.size(); i++)
      mDirtyFlags[i] &= ~U32(IflDirty);
}

// ---- ground

void TSShapeInstance::accumulateGround(TSThread* th, F32 start, F32 end, MatrixF& into)
{
   // The ground motion from start to end, G(end) times G(start)^-1, is put in front of what into
   // already holds, so steps chain in the order they are taken.
   MatrixF startInverse = th->groundTransformAt(start);
   startInverse.affineInverse();
   MatrixF step;
   step.mul(th->groundTransformAt(end), startInverse);
   MatrixF result;
   result.mul(step, into);
   into = result;
}

void TSShapeInstance::animateGround()
{
   // Reset on each call, so the result is the motion since the previous call rather than a running
   // total.
   mGroundTransform.identity();
   if (!mGroundThread)
   {
      // When no ground thread has been chosen, the first thread that is not in transition and has
      // ground frames is taken and kept.
      for (TSThread* th : mThreadList)
         if (!th->inTransition && th->sequence->numGroundFrames > 0)
         {
            mGroundThread = th;
            break;
         }
      if (!mGroundThread) return;
   }
   TSThread* th = mGroundThread;
   // Wraps are unwound one at a time: pathStart 0.8, pathEnd 0.3 and one forward wrap add 0.8 to
   // 1, then 0 to 0.3. A backward wrap runs down to 0 and restarts at 1. pathStart then moves to
   // pathEnd, so the next call continues from there.
   while (th->pathWraps > 0)
   {
      accumulateGround(th, th->pathStart, 1.0f, mGroundTransform);
      th->pathStart = 0.0f;
      th->pathWraps--;
   }
   while (th->pathWraps < 0)
   {
      accumulateGround(th, th->pathStart, 0.0f, mGroundTransform);
      th->pathStart = 1.0f;
      th->pathWraps++;
   }
   accumulateGround(th, th->pathStart, th->pathEnd, mGroundTransform);
   th->pathStart = th->pathEnd;
}

void TSShapeInstance::deltaGround(TSThread* thread, F32 start, F32 end, MatrixF& out)
{
   // out is reset first, so a thread in transition also yields the identity.
   out.identity();
   // No ground frames: no ground motion (groundTransformAt answers the
   // identity rather than reading another sequence's frames).
   if (thread->inTransition || thread->sequence->numGroundFrames <= 0) return;
   accumulateGround(thread, start, end, out);
}
