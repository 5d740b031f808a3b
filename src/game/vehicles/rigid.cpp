/*
 * Turns the forces and turning moment the owner gathers into motion. integrate adds them to the
 * momenta, and velocities are then always derived from the momenta through oneOverMass and the
 * world inverse inertia, which follows the orientation. Impulses at a point change both momenta at
 * once. resolveCollision combines a normal impulse scaled by restitution with a friction impulse
 * capped at friction times the normal one. The owner keeps oneOverMass matched to mass and calls
 * setObjectInertia after changing mass, because the tensor is scaled by the mass at the time of
 * that call.
 */
#include "game/vehicles/rigid.h"

#include <cmath>

namespace
{
// 1/12 as the single-precision constant the box tensor uses.
const F32 OneTwelfth = 0.083333336f;

// Upper 3x3 of mat times v.
Point3F mulRotation(const MatrixF& mat, const Point3F& v)
{
   // mulV applies only the rotation part, so any position held in the matrix never enters the
   // result.
   Point3F out;
   mat.mulV(v, &out);
   return out;
}
} // namespace

RigidBody::RigidBody()
    : force(0, 0, 0), torque(0, 0, 0), linVelocity(0, 0, 0), linPosition(0, 0, 0), linMomentum(0, 0, 0),
      angVelocity(0, 0, 0), angPosition(0, 0, 0, 1), angMomentum(0, 0, 0), objectInertia(true),
      invObjectInertia(true), invWorldInertia(true), centerOfMass(0, 0, 0), worldCenterOfMass(0, 0, 0),
      mass(1), oneOverMass(1), restitution(0.3f), friction(0.5f), atRest(false)
{
}

void RigidBody::clearForces()
{
   force.set(0, 0, 0);
   torque.set(0, 0, 0);
}

void RigidBody::integrate(F32 dt)
{
   // With no spin the axis below would be divided by zero, so the orientation is left as it is.
   const F32 spin = angVelocity.len();
   if (spin != 0.0f)
   {
      // The step turns the body by spin * dt about angVelocity / spin, and the half angle's sign
      // sets the direction. Dividing sin by spin lets angVelocity itself serve as the axis without
      // normalising it. Example: spin 2 rad/s and dt 0.032 give half = -0.032 and s ≈ -0.016.
      const F32 half = -spin * dt * 0.5f;
      const F32 s = std::sin(half) / spin;
      const QuatF dq(angVelocity.x * s, angVelocity.y * s, angVelocity.z * s, std::cos(half));
      QuatF q;
      q.mul(angPosition, dq);
      // Renormalised every step so rounding cannot drift the quaternion away from unit length and
      // the matrices built from it stay rotations.
      q.normalize();
      angPosition = q;
      // The reference point swings about the world centre of mass by the same rotation, so a body
      // whose mass centre is offset from its origin turns about that centre.
      linPosition = dq.rotatePoint(linPosition - worldCenterOfMass) + worldCenterOfMass;
   }
   // Momenta take the whole step's force and turning moment. integrate does not clear them; the
   // caller clears them with clearForces before gathering the next step's forces.
   angMomentum += torque * dt;
   // The position moves with the velocity of the previous step.
   linPosition += linVelocity * dt;
   linMomentum += force * dt;
   linVelocity = linMomentum * oneOverMass;
   // The tensor is rebuilt first because updateVelocity maps angMomentum through the inverse
   // inertia of the new orientation. The centre of mass comes last, from the new placement.
   updateInertialTensor();
   updateVelocity();
   updateCenterOfMass();
}

void RigidBody::updateInertialTensor()
{
   MatrixF rot, rotT;
   angPosition.setMatrix(&rot);
   rotT = rot;
   rotT.transpose();
   MatrixF tmp;
   // invWorld = R * invObject * R^T: the body-space inverse tensor carried into world axes.
   tmp.mul(rot, invObjectInertia);
   invWorldInertia.mul(tmp, rotT);
}

void RigidBody::updateVelocity()
{
   linVelocity = linMomentum * oneOverMass;
   angVelocity = mulRotation(invWorldInertia, angMomentum);
}

void RigidBody::updateCenterOfMass()
{
   worldCenterOfMass = angPosition.rotatePoint(centerOfMass) + linPosition;
}

void RigidBody::setCenterOfMass(const Point3F& centre)
{
   centerOfMass = centre;
   updateCenterOfMass();
}

Point3F RigidBody::getVelocity(const Point3F& r) const
{
   // The velocity of a point is w × r + v, with r measured from the world centre of mass, not from
   // linPosition.
   return mCross(angVelocity, r) + linVelocity;
}

void RigidBody::applyImpulse(const Point3F& r, const Point3F& impulse)
{
   atRest = false;
   linMomentum += impulse;
   linVelocity = linMomentum * oneOverMass;
   // The angular part of the impulse is its moment r × impulse about the centre of mass.
   angMomentum += mCross(r, impulse);
   angVelocity = mulRotation(invWorldInertia, angMomentum);
}

F32 RigidBody::getZeroImpulse(const Point3F& r, const Point3F& n) const
{
   // The effective inverse mass along n at r is 1/m + n·((I⁻¹(r×n))×r). Its reciprocal is the
   // impulse that brings the point's speed along n exactly to zero.
   const Point3F a = mulRotation(invWorldInertia, mCross(r, n));
   const F32 denominator = mDot(n, mCross(a, r)) + oneOverMass;
   // A body without mass or inertia takes no impulse.
   return denominator != 0.0f ? 1.0f / denominator : 0.0f;
}

bool RigidBody::resolveCollision(const Point3F& p, const Point3F& n)
{
   return resolveCollision(p, n, restitution);
}

bool RigidBody::resolveCollision(const Point3F& p, const Point3F& n, F32 bounce)
{
   atRest = false;
   const Point3F r = p - worldCenterOfMass;
   const Point3F v = getVelocity(r);
   // vn is the approach speed, positive while the point moves into the obstacle. A separating
   // point gets no impulse, but the call still returns true.
   const F32 vn = -mDot(v, n);
   if (vn < 0.0f) return true;

   // The (1 + bounce) factor runs from stopping the approach (0) to reversing it at full speed
   // (1). Example: a zero impulse of 2, bounce 0.3 and vn 5 give j = 13.
   const F32 j = getZeroImpulse(r, n) * (bounce + 1.0f) * vn;
   Point3F impulse = n * j;

   // t is the tangential velocity: v minus its part along n. vn is the negated normal speed, hence
   // the plus sign.
   const Point3F t = v + n * vn;
   const F32 tLen = t.len();
   if (tLen != 0.0f)
   {
      // tn points against the slide. jf is the impulse that would stop the slide outright; it is
      // capped at friction * j.
      const Point3F tn = t * (-1.0f / tLen);
      F32 jf = getZeroImpulse(r, tn) * tLen;
      const F32 limit = friction * j;
      if (jf > limit) jf = limit;
      impulse += tn * jf;
   }
   applyImpulse(r, impulse);
   return true;
}

F32 RigidBody::getKineticEnergy() const
{
   QuatF inverse = angPosition;
   inverse.inverse();
   // The spin is taken back into body axes, where both setObjectInertia versions leave the tensor
   // diagonal, so the rotational energy is the sum of w_i² / invI_i.
   const Point3F w = inverse.rotatePoint(angVelocity);
   F32 spin = 0.0f;
   for (U32 i = 0; i < 3; i++)
   {
      // The diagonal of the inverse tensor is 1 / I; no inertia, no energy.
      const F32 invI = invObjectInertia(i, i);
      if (invI != 0.0f) spin += w[i] * w[i] / invI;
   }
   return 0.5f * (mass * mDot(linVelocity, linVelocity) + spin);
}

void RigidBody::setInverseObjectInertia()
{
   invObjectInertia = objectInertia;
   // A singular tensor, such as one built with mass 0, cannot be inverted. Its inverse gets zero
   // diagonals instead, so turning moments produce no spin.
   if (!invObjectInertia.fullInverse())
   {
      invObjectInertia.identity();
      for (U32 i = 0; i < 3; i++)
         invObjectInertia(i, i) = 0.0f;
   }
   // The world tensor is rebuilt at once so it never keeps the old inertia.
   updateInertialTensor();
}

void RigidBody::setObjectInertia(const Point3F& box)
{
   // Solid box: I_x = m/12 · (y² + z²), and likewise for the other axes. Example: mass 12 and box
   // 2×4×2 give I_x = 20, I_y = 8 and I_z = 20.
   const F32 k = mass * OneTwelfth;
   objectInertia.identity();
   objectInertia(0, 0) = k * (box.y * box.y + box.z * box.z);
   objectInertia(1, 1) = k * (box.x * box.x + box.z * box.z);
   objectInertia(2, 2) = k * (box.x * box.x + box.y * box.y);
   setInverseObjectInertia();
}

void RigidBody::setObjectInertia()
{
   // Solid sphere: 2/5 · m · r² with r = 1, the same on every axis. The mass centre's offset does
   // not enter.
   const F32 k = 0.4f * mass;
   objectInertia.identity();
   objectInertia(0, 0) = k;
   objectInertia(1, 1) = k;
   objectInertia(2, 2) = k;
   setInverseObjectInertia();
}

void RigidBody::setAtRest()
{
   atRest = true;
   linVelocity.set(0, 0, 0);
   linMomentum.set(0, 0, 0);
   angVelocity.set(0, 0, 0);
   angMomentum.set(0, 0, 0);
}

void RigidBody::getTransform(MatrixF* mat) const
{
   angPosition.setMatrix(mat);
   mat->setPosition(linPosition);
}

void RigidBody::setTransform(const MatrixF& mat)
{
   // Only the placement and the world centre of mass change. invWorldInertia still matches the old
   // orientation until updateInertialTensor is called.
   angPosition.set(mat);
   linPosition = mat.getPosition();
   updateCenterOfMass();
}
