#ifndef COLLISION_COLLISION_H
#define COLLISION_COLLISION_H

#include "math/mPoint.h"
#include "platform/types.h"

class SceneObject;

// One contact point.
struct Collision
{
   SceneObject* object = nullptr;    // the object hit
   Point3F point{0.0f, 0.0f, 0.0f};  // world space
   Point3F normal{0.0f, 0.0f, 0.0f}; // points away from the object hit
   U32 material = 0;
   U32 face = 0;        // extruded-face index (extruded poly list); interior ray hit: surface, 0xFFFFFFFF none
   F32 faceDot = 0.0f;  // -(face normal . polygon normal) (extruded poly list only)
   F32 distance = 0.0f; // signed separation (convex contacts only)
};

// Contacts of one query; every producer stops adding at MaxCollisions.
struct CollisionList
{
   enum
   {
      MaxCollisions = 64
   };
   U32 count = 0;
   Collision collision[MaxCollisions];
   F32 t = 0.0f;
   F32 maxHeight = 0.0f;

   bool isFull() const { return count >= MaxCollisions; }
};

// Hit record of a ray cast; t is the fraction along the segment.
struct RayInfo : public Collision
{
   F32 t = 0.0f;
};

#endif
