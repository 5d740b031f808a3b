#ifndef INTERIOR_INTERIORRES_H
#define INTERIOR_INTERIORRES_H

// One ".dif" file: the building's detail levels, the levels of its moving
// parts, trigger volumes, moving-interior records, force fields, named points
// and game entities. Shared through the resource manager by every instance.

#include "core/color.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

class Interior;
class Stream;

// Name/value pairs of a record; texts keep at most 31 characters.
struct InteriorDictEntry
{
   char name[32];
   char value[32];
};
typedef Vector<InteriorDictEntry> InteriorDict;

class ForceField
{
public:
   struct BSPNode
   {
      U16 planeIndex;
      U16 frontChild;
      U16 backChild;
   };
   struct SolidLeaf
   {
      U32 surfaceStart;
      U16 surfaceCount;
   };
   struct Surface
   {
      U32 windingStart;
      U32 outlineMask;
      U16 planeIndex;
      U8 windingCount;
      U8 surfaceFlags;
   };

   InternedString name = nullptr;
   ColorF colour = ColorF(0, 0, 0, 0);
   Vector<InternedString> triggerNames;
   Box3F boundingBox;
   Point3F boundingSphereCentre;
   F32 boundingSphereRadius = 0.0f;
   Vector<PlaneF> planes;
   Vector<Point3F> points;
   Vector<BSPNode> bspNodes;
   Vector<SolidLeaf> solidLeaves;
   Vector<U32> solidLeafSurfaces;
   Vector<U32> windings;
   Vector<Surface> surfaces;

   bool read(Stream& stream);
};

class InteriorResource : public ResourceInstance
{
public:
   struct Trigger
   {
      char name[256];
      InternedString datablockName = nullptr;
      InteriorDict properties;
      Point3F offset;
      Vector<Point3F> polyhedronPoints;
      Vector<PlaneF> polyhedronPlanes;
      struct Edge
      {
         U32 face0, face1, vertex0, vertex1;
      };
      Vector<Edge> polyhedronEdges;
   };
   struct Waypoint
   {
      Point3F position;
      F32 rotation[4]; // quaternion x, y, z, w
      U32 msToNext;
      U32 smoothingType;
   };
   struct MovingInterior
   {
      InternedString name = nullptr;
      InternedString datablockName = nullptr;
      U32 interiorIndex = 0; // into subObjects
      Point3F offset;
      Vector<U32> triggerIndices;
      Vector<Waypoint> waypoints;
      U32 totalTime = 0;
      InteriorDict properties;
   };
   struct NamedPoint
   {
      InternedString name = nullptr;
      Point3F position;
   };
   struct GameEntity
   {
      InternedString datablockName = nullptr;
      InternedString gameClassName = nullptr;
      Point3F position;
      InteriorDict properties;
   };

   Vector<Interior*> detailLevels;
   Vector<Interior*> subObjects;
   Vector<Trigger*> triggers;
   Vector<MovingInterior*> movingInteriors;
   Vector<ForceField*> forceFields;
   Vector<NamedPoint*> namedPoints;
   Vector<GameEntity*> gameEntities;

   InteriorResource() = default;
   ~InteriorResource() override;

   // Fills an empty resource from the file form; false with an error line
   // when the file is damaged.
   bool read(Stream& stream);
};

// The resource manager's create function for ".dif".
ResourceInstance* constructInteriorResource(Stream& stream);

#endif
