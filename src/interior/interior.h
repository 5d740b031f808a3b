#ifndef INTERIOR_INTERIOR_H
#define INTERIOR_INTERIOR_H

// One detail level of an interior file: the geometry that light-map sampling
// and dynamic lighting read. The interior resource reader fills it.

#include "core/tVector.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/types.h"

class Interior
{
public:
   enum
   {
      PlaneFlipBit = 0x8000, // in a surface's plane index: negate the plane
      PlaneIndexMask = 0x7FFF,
   };

   struct Surface
   {
      U32 windingStart; // into mWindings; the winding is a triangle strip
      U8 windingCount;
      U16 planeIndex;
      U8 surfaceFlags;
      U32 textureIndex; // material of the surface
      U32 texGenIndex;  // into mTexGenEQs
      U32 fanMask;
      U32 stripStart;
      U32 stripCount;
      U32 lightMapIndex;
      U32 alarmLightMapIndex;
      U16 lightMapOffsetX, lightMapOffsetY;
      U16 lightMapWidth, lightMapHeight;
   };

   // Base texture coordinates: s = planeX(v), t = planeY(v).
   struct TexGenPlanes
   {
      PlaneF planeX;
      PlaneF planeY;
   };

   Interior() : mHasAlarmState(false), mLightMapBorderSize(0), mLightMapStoreNumber(0) {}
   virtual ~Interior() = default;

   // The plane of a surface, negated when the surface says so.
   PlaneF getSurfacePlane(const Surface& surface) const
   {
      PlaneF plane = mPlanes[surface.planeIndex & PlaneIndexMask];
      if (surface.planeIndex & PlaneFlipBit)
      {
         plane.x = -plane.x;
         plane.y = -plane.y;
         plane.z = -plane.z;
         plane.d = -plane.d;
      }
      return plane;
   }
   bool isValidSurface(U32 index) const
   {
      if (index >= mSurfaces.size()) return false;
      const Surface& s = mSurfaces[index];
      return (s.planeIndex & PlaneIndexMask) < mPlanes.size() && s.texGenIndex < mTexGenEQs.size() &&
             s.windingStart + s.windingCount <= mWindings.size();
   }

   // GL texture name of the surface material's base texture; 0 for none.
   virtual U32 getSurfaceBaseTexture(U32 /*surfaceIndex*/) const { return 0; }
   // GL texture name of the radial falloff used by dynamic lights.
   virtual U32 getDynamicLightFalloffTexture() const { return 0; }

   bool mHasAlarmState;
   U32 mLightMapBorderSize;
   Vector<PlaneF> mPlanes;
   Vector<Surface> mSurfaces;
   Vector<TexGenPlanes> mTexGenEQs;
   Vector<U32> mWindings; // point indices
   Vector<Point3F> mPoints;
   U32 mLightMapStoreNumber;
};

#endif
