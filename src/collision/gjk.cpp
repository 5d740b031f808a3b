/*
 * Finds the distance between two convexes known only by support points. Each round of distance
 * takes a's support against -v and b's along v, maps both to world space, and adds their
 * difference w to a simplex of up to four points y. closest then cuts the simplex to the subset
 * nearest the origin, whose nearest point becomes the new v. det and dp cache sub-determinants and
 * dot products, so each new point adds only the entries that involve it. set runs before distance,
 * and each distance call restarts from reset.
 */
#include "collision/gjk.h"

#include <cmath>
#include <cstring>

// sIterations is cleared at every distance call, while sIrregularities only grows.
S32 GjkCollisionState::sIterations = 0;
S32 GjkCollisionState::sIrregularities = 0;

namespace
{
// Convergence test: the search stops when the lower bound mu is within this fraction of dist.
const F32 RelativeError = 0.00001f;
// Closer than this counts as touching.
const F32 Tolerance = 0.001f;
} // namespace

GjkCollisionState::GjkCollisionState() : bits(0), allBits(0), last(0), lastBit(0)
{
   std::memset(det, 0, sizeof(det));
   std::memset(dp, 0, sizeof(dp));
   for (U32 i = 0; i < 4; i++)
      p[i] = q[i] = y[i] = Point3F(0.0f, 0.0f, 0.0f);
}

GjkCollisionState::~GjkCollisionState() {}

// v is a point of the difference a - b, so exchanging the shapes flips its sign.
void GjkCollisionState::swap()
{
   Convex* c = a;
   a = b;
   b = c;
   CollisionStateList* l = mLista;
   mLista = mListb;
   mListb = l;
   v = -v;
}

void GjkCollisionState::set(Convex* inA, Convex* inB, const MatrixF& a2w, const MatrixF& b2w)
{
   a = inA;
   b = inB;
   bits = 0;
   allBits = 0;
   reset(a2w, b2w);

   mLista = CollisionStateList::alloc();
   mLista->mState = this;
   mListb = CollisionStateList::alloc();
   mListb->mState = this;
}

// Seeds v with one point of the difference a - b, from each shape's support along the zero vector
// taken to world space; dist is its length.
void GjkCollisionState::reset(const MatrixF& a2w, const MatrixF& b2w)
{
   const Point3F zero(0.0f, 0.0f, 0.0f);
   Point3F pa, pb;
   a2w.mulP(a->support(zero), &pa);
   b2w.mulP(b->support(zero), &pb);
   v = pa - pb;
   dist = v.len();
}

// Picks the lowest slot not in bits for the next point: bits 0b0101 gives last 1 and lastBit 2.
// distance stops once bits is 15, so a free slot always exists here.
void GjkCollisionState::nextBit()
{
   last = 0;
   lastBit = 1;
   while (bits & lastBit)
   {
      last++;
      lastBit <<= 1;
   }
}

// Johnson's recursion: det[s + {j}][j] is the sum over i in s of det[s][i] * (y_i.y_k - y_i.y_j),
// for any k in s. Only subsets that contain the new point are rebuilt; entries for the older
// points stay from earlier rounds. The four-point entries are computed only when all four slots
// are filled.
void GjkCollisionState::computeDet()
{
   for (S32 i = 0, si = 1; i < 4; i++, si <<= 1)
      if (bits & si) dp[i][last] = dp[last][i] = mDot(y[i], y[last]);
   dp[last][last] = mDot(y[last], y[last]);

   det[lastBit][last] = 1.0f;
   for (S32 j = 0, sj = 1; j < 4; j++, sj <<= 1)
   {
      if (!(bits & sj)) continue;
      const S32 s2 = sj | lastBit;
      det[s2][j] = dp[last][last] - dp[last][j];
      det[s2][last] = dp[j][j] - dp[j][last];
      for (S32 k = 0, sk = 1; k < j; k++, sk <<= 1)
      {
         if (!(bits & sk)) continue;
         const S32 s3 = sk | s2;
         det[s3][k] = det[s2][j] * (dp[j][j] - dp[j][k]) + det[s2][last] * (dp[last][j] - dp[last][k]);
         det[s3][j] = det[sk | lastBit][k] * (dp[k][k] - dp[k][j]) +
                      det[sk | lastBit][last] * (dp[last][k] - dp[last][j]);
         det[s3][last] =
             det[sk | sj][k] * (dp[k][k] - dp[k][last]) + det[sk | sj][j] * (dp[j][k] - dp[j][last]);
      }
   }

   if (allBits == 15)
   {
      det[15][0] = det[14][1] * (dp[1][1] - dp[1][0]) + det[14][2] * (dp[2][1] - dp[2][0]) +
                   det[14][3] * (dp[3][1] - dp[3][0]);
      det[15][1] = det[13][0] * (dp[0][0] - dp[0][1]) + det[13][2] * (dp[2][0] - dp[2][1]) +
                   det[13][3] * (dp[3][0] - dp[3][1]);
      det[15][2] = det[11][0] * (dp[0][0] - dp[0][2]) + det[11][1] * (dp[1][0] - dp[1][2]) +
                   det[11][3] * (dp[3][0] - dp[3][2]);
      det[15][3] = det[7][0] * (dp[0][0] - dp[0][3]) + det[7][1] * (dp[1][0] - dp[1][3]) +
                   det[7][2] * (dp[2][0] - dp[2][3]);
   }
}

// s is accepted when each of its points has a positive determinant and adding any other point of
// allBits gives a determinant at or below zero. That means the nearest point lies inside s and no
// other point brings it closer.
bool GjkCollisionState::valid(S32 s) const
{
   for (S32 i = 0, si = 1; i < 4; i++, si <<= 1)
   {
      if (!(allBits & si)) continue;
      if (s & si)
      {
         if (det[s][i] <= 0.0f) return false;
      }
      else if (det[s | si][i] > 0.0f)
         return false;
   }
   return true;
}

// The nearest point is the det-weighted mean of the subset: dets 1 and 3 on y0 and y1 give 0.25 y0
// + 0.75 y1.
void GjkCollisionState::computeVector(S32 subset, Point3F& out) const
{
   F32 sum = 0.0f;
   out.set(0.0f, 0.0f, 0.0f);
   for (S32 i = 0, si = 1; i < 4; i++, si <<= 1)
   {
      if (subset & si)
      {
         sum += det[subset][i];
         out += y[i] * det[subset][i];
      }
   }
   out *= 1.0f / sum;
}

// Tries subsets of the old points, largest mask first, each with the new point added; the first
// valid one becomes bits. With all four points the origin is enclosed, and out is left unchanged.
bool GjkCollisionState::closest(Point3F& out)
{
   computeDet();
   for (S32 s = bits; s; s--)
   {
      if ((s & bits) == s && valid(s | lastBit))
      {
         bits = s | lastBit;
         if (bits != 15) computeVector(bits, out);
         return true;
      }
   }
   // Fallback: the new point alone.
   if (valid(lastBit))
   {
      bits = lastBit;
      out = y[last];
      return true;
   }
   return false;
}

// A repeated support point means the search can make no more progress.
bool GjkCollisionState::degenerate(const Point3F& w) const
{
   for (S32 i = 0, si = 1; i < 4; i++, si <<= 1)
      if ((allBits & si) && y[i] == w) return true;
   return false;
}

F32 GjkCollisionState::distance(const MatrixF& a2w, const MatrixF& b2w, F32 dontCareDist,
                                const MatrixF* w2aIn, const MatrixF* w2bIn)
{
   sIterations = 0;
   MatrixF w2a, w2b;
   // Search directions are carried into each shape's own space by the inverse transforms; passing
   // both skips two inversions.
   if (w2aIn && w2bIn)
   {
      w2a = *w2aIn;
      w2b = *w2bIn;
   }
   else
   {
      w2a = a2w;
      mathMatrixInverse(w2a);
      w2b = b2w;
      mathMatrixInverse(w2b);
   }

   reset(a2w, b2w);
   // The reset points coincide: the shapes touch there.
   if (dist == 0.0f) return 0.0f;

   F32 mu = 0.0f;
   bits = allBits = 0;
   for (;;)
   {
      nextBit();
      Point3F va, vb, sa, sb;
      w2a.mulV(-v, &va);
      p[last] = a->support(va);
      a2w.mulP(p[last], &sa);
      w2b.mulV(v, &vb);
      q[last] = b->support(vb);
      b2w.mulP(q[last], &sb);
      const Point3F w = sa - sb;

      // v.w / |v| is a lower bound on the distance, and mu keeps the largest one seen. Once it
      // passes dontCareDist, the exact value is not needed.
      const F32 bound = mDot(v, w) / dist;
      if (bound > mu) mu = bound;
      if (mu > dontCareDist) return mu;
      if (std::fabs(dist - mu) <= dist * RelativeError) return dist;

      sIterations++;
      if (degenerate(w) || sIterations > MaxIterations)
      {
         sIrregularities++;
         return dist;
      }

      // The point joins allBits only here, after the early exits, so valid and computeDet see it
      // only from now on.
      y[last] = w;
      allBits = bits | lastBit;
      if (!closest(v))
      {
         sIrregularities++;
         return dist;
      }
      dist = v.len();
      // Four points (origin enclosed) or touching ends the search.
      if (bits == 15 || dist <= Tolerance) break;
   }
   // Enclosed with no positive lower bound counts as overlap.
   if (bits == 15 && mu <= 0.0f) dist = 0.0f;
   return dist;
}
