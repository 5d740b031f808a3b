#ifndef GAME_VEHICLES_RIGID_H
#define GAME_VEHICLES_RIGID_H

// The rigid-body state a vehicle carries by value: position, orientation,
// momenta and inertia, a fixed-step explicit integrator, impulses and the
// response of one body against immovable geometry. World units, seconds
// and the world frame throughout.

#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mQuat.h"

class RigidBody
{
public:
   RigidBody();

   void clearForces();
   // One explicit step; force and turning moment are left as they are.
   void integrate(F32 dt);

   // R * inverse object inertia * R^T.
   void updateInertialTensor();
   void updateVelocity();
   void updateCenterOfMass();
   // Body-space point relative to the reference point.
   void setCenterOfMass(const Point3F& centre);

   // Velocity of the body point at r, an offset from the world centre of mass.
   Point3F getVelocity(const Point3F& r) const;
   void applyImpulse(const Point3F& r, const Point3F& impulse);
   // Impulse along the unit n that cancels the velocity along n of the point at r.
   F32 getZeroImpulse(const Point3F& r, const Point3F& n) const;
   // Impulse with friction against immovable geometry at world point p,
   // normal n out of the obstacle. Always true.
   bool resolveCollision(const Point3F& p, const Point3F& n);
   // The same with a restitution of the caller's in place of the body's.
   bool resolveCollision(const Point3F& p, const Point3F& n, F32 bounce);
   F32 getKineticEnergy() const;

   // Full edge lengths of a solid box.
   void setObjectInertia(const Point3F& box);
   // A solid sphere of radius 1.
   void setObjectInertia();
   // Sleeps: momenta and velocities zero, forces and placement kept.
   void setAtRest();

   void getTransform(MatrixF* mat) const;
   // Placement only: momenta are kept.
   void setTransform(const MatrixF& mat);

   Point3F force;
   Point3F torque; // turning moment
   Point3F linVelocity;
   Point3F linPosition;
   Point3F linMomentum;
   Point3F angVelocity;
   QuatF angPosition;
   Point3F angMomentum;
   MatrixF objectInertia;
   MatrixF invObjectInertia;
   MatrixF invWorldInertia;
   Point3F centerOfMass;
   Point3F worldCenterOfMass;
   F32 mass;
   F32 oneOverMass; // kept together with mass by the owner; 0 for no mass
   F32 restitution;
   F32 friction;
   bool atRest;

private:
   // Inverts the object inertia; a singular tensor (no mass) takes no turning.
   void setInverseObjectInertia();
};

#endif
