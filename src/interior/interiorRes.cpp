/*
 * Loads an interior resource from a binary stream in a fixed order: version, an optional preview
 * image, detail levels, subobjects, triggers, moving interiors, force fields, named points, an
 * optional vehicle collision set and optional game entities. Every reader returns false at the
 * first failed read, bad stream status or out-of-range index, and the caller stops at once. Owned
 * records live as pointers in vectors first filled with nulls, so the destructor can free a partly
 * read resource. One ImageBudget, sized from the stream length, is shared by every image read.
 * constructInteriorResource returns the built resource, or deletes it and returns null on failure.
 */
#include "interior/interiorRes.h"

#include <cstring>

#include "console/console.h"
#include "core/stream.h"
#include "dgl/gBitmap.h"
#include "dgl/imageBudget.h"
#include "interior/interior.h"
#include "interior/interiorReadUtil.h"

using namespace InteriorRead;

namespace
{
bool readName(Stream& stream, char buffer[256])
{
   // Clearing first leaves a terminated string in the buffer even if readString writes nothing;
   // success is judged only by the stream status afterwards.
   buffer[0] = '\0';
   stream.readString(buffer);
   return stream.getStatus() == Stream::StatusOk;
}

bool readInterned(Stream& stream, InternedString& out)
{
   char buffer[256];
   if (!readName(stream, buffer)) return false;
   // The string-table entry is kept rather than the local buffer, which goes away on return.
   out = gStringTable->insert(buffer);
   return true;
}

// Texts longer than the 32-byte fields keep their first 31 characters.
void copyField(char (&field)[32], const char* text)
{
   if (std::strlen(text) > sizeof(field) - 1)
      Con::warnf("InteriorResource::read - property text '%s' cut to %u characters.", text,
                 U32(sizeof(field) - 1));
   // strncpy leaves no terminator when the text has 31 or more characters, so the last byte is
   // forced to zero next.
   std::strncpy(field, text, sizeof(field) - 1);
   field[sizeof(field) - 1] = '\0';
}

bool readDictionary(Stream& stream, InteriorDict& dict)
{
   U32 n = 0;
   // readCount refuses a count the remaining stream cannot hold at 2 bytes per name/value pair,
   // before setSize allocates anything.
   if (!readCount(stream, n, 2)) return false;
   dict.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      char name[256], value[256];
      if (!readName(stream, name) || !readName(stream, value)) return false;
      copyField(dict[i].name, name);
      copyField(dict[i].value, value);
   }
   return true;
}

bool readPoints(Stream& stream, Vector<Point3F>& list)
{
   U32 n = 0;
   // 12 bytes per entry, as each point is read as three F32 values.
   if (!readCount(stream, n, 12)) return false;
   list.setSize(n);
   for (U32 i = 0; i < n; i++)
      if (!readPoint(stream, list[i])) return false;
   return true;
}

bool readPlanes(Stream& stream, Vector<PlaneF>& list)
{
   U32 n = 0;
   // 16 bytes per entry, as each plane is read as four F32 values.
   if (!readCount(stream, n, 16)) return false;
   list.setSize(n);
   for (U32 i = 0; i < n; i++)
      if (!readPlane(stream, list[i])) return false;
   return true;
}

bool readTrigger(Stream& stream, InteriorResource::Trigger& t)
{
   // Points and planes must be read before the edges, since each edge is range-checked against
   // both lists.
   if (!readName(stream, t.name) || !readInterned(stream, t.datablockName) ||
       !readDictionary(stream, t.properties) || !readPoints(stream, t.polyhedronPoints) ||
       !readPlanes(stream, t.polyhedronPlanes))
      return false;
   U32 n = 0;
   if (!readCount(stream, n, 16)) return false;
   t.polyhedronEdges.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      InteriorResource::Trigger::Edge& e = t.polyhedronEdges[i];
      if (!stream.read(&e.face0) || !stream.read(&e.face1) || !stream.read(&e.vertex0) ||
          !stream.read(&e.vertex1))
         return false;
      // An edge naming face 5 when only 5 planes were read fails here, because valid indices run 0
      // to 4.
      if (e.face0 >= t.polyhedronPlanes.size() || e.face1 >= t.polyhedronPlanes.size() ||
          e.vertex0 >= t.polyhedronPoints.size() || e.vertex1 >= t.polyhedronPoints.size())
         return false;
   }
   // The offset follows the edges, so it must be read last.
   return readPoint(stream, t.offset) && stream.getStatus() == Stream::StatusOk;
}

// The counts of subobjects and triggers already read are passed in, so both lists must be loaded
// before any moving interior.
bool readMovingInterior(Stream& stream, InteriorResource::MovingInterior& m, U32 subObjectCount,
                        U32 triggerCount)
{
   if (!readInterned(stream, m.name) || !readInterned(stream, m.datablockName) ||
       !stream.read(&m.interiorIndex) || !readPoint(stream, m.offset) ||
       !readDictionary(stream, m.properties) || !readList(stream, m.triggerIndices))
      return false;
   // interiorIndex must name a subobject, and every trigger index must name a trigger read
   // earlier.
   if (m.interiorIndex >= subObjectCount) return false;
   for (U32 index : m.triggerIndices)
      if (index >= triggerCount) return false;
   U32 n = 0;
   // 36 is the least number of bytes a waypoint can take; a larger count than the stream holds is
   // refused.
   if (!readCount(stream, n, 36)) return false;
   m.waypoints.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      InteriorResource::Waypoint& w = m.waypoints[i];
      if (!readPoint(stream, w.position) || !stream.read(&w.rotation[0]) || !stream.read(&w.rotation[1]) ||
          !stream.read(&w.rotation[2]) || !stream.read(&w.rotation[3]) || !stream.read(&w.msToNext) ||
          !stream.read(&w.smoothingType))
         return false;
   }
   // totalTime is the last field, stored after all waypoints.
   return stream.read(&m.totalTime) && stream.getStatus() == Stream::StatusOk;
}

// Sizes a list of owned records to n null entries, refusing counts the
// stream cannot hold at minBytes per record.
template <class T> bool sizeOwned(Stream& stream, Vector<T*>& list, U32 minBytes)
{
   U32 n = 0;
   if (!readCount(stream, n, minBytes)) return false;
   list.setSize(n);
   for (U32 i = 0; i < n; i++)
      list[i] = nullptr;
   return true;
}

// Deleting the null entries left by a failed read does nothing, and clear leaves the list empty so
// a second call frees nothing twice.
template <class T> void deleteAll(Vector<T*>& list)
{
   for (T* entry : list)
      delete entry;
   list.clear();
}
} // namespace

bool ForceField::read(Stream& stream)
{
   U32 version = 0;
   if (!stream.read(&version)) return false;
   // Only version 0 is accepted.
   if (version != 0)
   {
      Con::errorf("ForceField::read: incompatible file version found.");
      return false;
   }
   if (!readInterned(stream, name)) return false;
   U32 n = 0;
   if (!readCount(stream, n, 1)) return false;
   triggerNames.setSize(n);
   for (U32 i = 0; i < n; i++)
      if (!readInterned(stream, triggerNames[i])) return false;
   if (!readPoint(stream, boundingBox.min) || !readPoint(stream, boundingBox.max) ||
       !readPoint(stream, boundingSphereCentre) || !stream.read(&boundingSphereRadius))
      return false;

   // Normals are kept only while reading; each plane names one by a U16 index and supplies its own
   // distance, so 6 bytes per plane.
   Vector<Point3F> normals;
   if (!readPoints(stream, normals) || !readCount(stream, n, 6)) return false;
   planes.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      U16 normalIndex = 0;
      F32 distance = 0.0f;
      // A normalIndex of 3 with only 3 normals fails, as valid indices run 0 to 2.
      if (!stream.read(&normalIndex) || !stream.read(&distance) || normalIndex >= normals.size())
         return false;
      planes[i] = PlaneF(normals[normalIndex].x, normals[normalIndex].y, normals[normalIndex].z, distance);
   }
   if (!readPoints(stream, points) || !readCount(stream, n, 6)) return false;
   bspNodes.setSize(n);
   for (U32 i = 0; i < n; i++)
      if (!stream.read(&bspNodes[i].planeIndex) || !stream.read(&bspNodes[i].frontChild) ||
          !stream.read(&bspNodes[i].backChild))
         return false;
   if (!readCount(stream, n, 6)) return false;
   solidLeaves.setSize(n);
   for (U32 i = 0; i < n; i++)
      if (!stream.read(&solidLeaves[i].surfaceStart) || !stream.read(&solidLeaves[i].surfaceCount))
         return false;
   if (!readList(stream, windings) || !readCount(stream, n, 12)) return false;
   surfaces.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      Surface& s = surfaces[i];
      if (!stream.read(&s.windingStart) || !stream.read(&s.windingCount) || !stream.read(&s.planeIndex) ||
          !stream.read(&s.surfaceFlags) || !stream.read(&s.outlineMask))
         return false;
   }
   U8 c[4];
   if (!readList(stream, solidLeafSurfaces) || !stream.read(4, c)) return false;
   // Byte channels map to 0..1; 255 gives 1.0 and 128 gives about 0.502.
   colour.set(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);

   // Nothing draws force fields yet; their indices are still held to their lists.
   for (const BSPNode& node : bspNodes)
   {
      // The top bit of planeIndex is masked off, so 0x8003 is checked as plane 3.
      if ((node.planeIndex & 0x7FFF) >= planes.size()) return false;
      // With the top bit clear the child is a node index; with bits 0x8000 and 0x4000 both set,
      // the low 14 bits index a solid leaf, so 0xC002 must have at least 3 leaves.
      for (U16 child : {node.frontChild, node.backChild})
         if (!(child & 0x8000) ? child >= bspNodes.size()
                               : (child & 0x4000) && (child & 0x3FFF) >= solidLeaves.size())
            return false;
   }
   // Each leaf's run of surfaces is checked against the solidLeafSurfaces list.
   for (const SolidLeaf& leaf : solidLeaves)
      if (!runInside(leaf.surfaceStart, leaf.surfaceCount, solidLeafSurfaces.size())) return false;
   for (U32 surface : solidLeafSurfaces)
      if (surface >= surfaces.size()) return false;
   for (U32 point : windings)
      if (point >= points.size()) return false;
   // A surface's winding run must lie within windings, and its planeIndex, masked like a node's,
   // within planes.
   for (const Surface& s : surfaces)
      if (!runInside(s.windingStart, s.windingCount, windings.size()) ||
          (s.planeIndex & 0x7FFF) >= planes.size())
         return false;
   return stream.getStatus() == Stream::StatusOk;
}

// Frees every owned record; entries still null after a failed read are harmless.
InteriorResource::~InteriorResource()
{
   deleteAll(detailLevels);
   deleteAll(subObjects);
   deleteAll(triggers);
   deleteAll(movingInteriors);
   deleteAll(forceFields);
   deleteAll(namedPoints);
   deleteAll(gameEntities);
}

bool InteriorResource::read(Stream& stream)
{
   U32 version = 0;
   if (!stream.read(&version)) return false;
   // Only version 44 is accepted.
   if (version != 44)
   {
      Con::errorf("InteriorResource::read: incompatible file version found.");
      return false;
   }
   U8 preview = 0;
   // A nonzero preview byte means a bitmap follows; it is read into a local and dropped, which
   // still moves the stream past it and spends budget.
   if (!stream.read(&preview)) return false;
   // Every image of the file, the preview and each level's light maps, takes
   // its pixels from one budget set by the file's size.
   ImageBudget budget(stream.getStreamSize());
   if (preview)
   {
      GBitmap image;
      if (!budget.read(stream, image, false, "InteriorResource::read")) return false;
   }

   // A level is far larger than 64 bytes; the bound only stops absurd counts.
   if (!sizeOwned(stream, detailLevels, 64)) return false;
   for (U32 i = 0; i < detailLevels.size(); i++)
   {
      // The new object sits in the list before its read, so the destructor frees it even when the
      // read fails.
      detailLevels[i] = new Interior;
      if (!detailLevels[i]->read(stream, &budget))
      {
         Con::errorf("Unable to read detail level %u in interior resource", i);
         return false;
      }
   }
   // Subobjects are read before moving interiors, whose interiorIndex is checked against this
   // count.
   if (!sizeOwned(stream, subObjects, 64)) return false;
   for (U32 i = 0; i < subObjects.size(); i++)
   {
      subObjects[i] = new Interior;
      if (!subObjects[i]->read(stream, &budget))
      {
         Con::errorf("Unable to read subobject %u in interior resource", i);
         return false;
      }
   }
   // Triggers precede moving interiors, whose triggerIndices are checked against this count.
   if (!sizeOwned(stream, triggers, 16)) return false;
   for (U32 i = 0; i < triggers.size(); i++)
   {
      triggers[i] = new Trigger;
      if (!readTrigger(stream, *triggers[i]))
      {
         Con::errorf("Unable to read trigger %u in interior resource", i);
         return false;
      }
   }
   if (!sizeOwned(stream, movingInteriors, 16)) return false;
   for (U32 i = 0; i < movingInteriors.size(); i++)
   {
      movingInteriors[i] = new MovingInterior;
      // Passing the current sizes ties the range checks to the lists just loaded.
      if (!readMovingInterior(stream, *movingInteriors[i], subObjects.size(), triggers.size()))
      {
         Con::errorf("Unable to read child %u in interior resource", i);
         return false;
      }
   }
   if (!sizeOwned(stream, forceFields, 16)) return false;
   for (U32 i = 0; i < forceFields.size(); i++)
   {
      forceFields[i] = new ForceField;
      if (!forceFields[i]->read(stream))
      {
         Con::errorf("Unable to read field %u in interior resource", i);
         return false;
      }
   }
   // Each named point takes at least 13 bytes.
   if (!sizeOwned(stream, namedPoints, 13)) return false;
   for (U32 i = 0; i < namedPoints.size(); i++)
   {
      namedPoints[i] = new NamedPoint;
      if (!readInterned(stream, namedPoints[i]->name) || !readPoint(stream, namedPoints[i]->position) ||
          stream.getStatus() != Stream::StatusOk)
      {
         Con::errorf("Unable to read SpecNode %u in interior resource", i);
         return false;
      }
   }

   U32 flag = 0;
   if (!stream.read(&flag)) return false;
   // Vehicle hulls are read only for flag 1 when at least one detail level exists, and they go
   // into level 0.
   if (flag == 1 && !detailLevels.empty() && !detailLevels[0]->readVehicleHulls(stream))
   {
      Con::errorf("InteriorResource::read: unable to read the vehicle collision set.");
      return false;
   }
   if (!stream.read(&flag)) return false;
   // Flag 2 means game entities follow, ended by one U32 that is read and discarded.
   if (flag == 2)
   {
      if (!sizeOwned(stream, gameEntities, 18)) return false;
      for (U32 i = 0; i < gameEntities.size(); i++)
      {
         GameEntity* entity = gameEntities[i] = new GameEntity;
         if (!readInterned(stream, entity->datablockName) || !readInterned(stream, entity->gameClassName) ||
             !readPoint(stream, entity->position) || !readDictionary(stream, entity->properties) ||
             stream.getStatus() != Stream::StatusOk)
         {
            Con::errorf("Unable to read entity %u in interior resource", i);
            return false;
         }
      }
      U32 ignored = 0;
      if (!stream.read(&ignored)) return false;
   }
   // The final status check catches a failure in the last read.
   return stream.getStatus() == Stream::StatusOk;
}

ResourceInstance* constructInteriorResource(Stream& stream)
{
   InteriorResource* resource = new InteriorResource;
   if (!resource->read(stream))
   {
      // With no resource manager, or an empty constructing path, the error message is skipped.
      const char* fileName = gResourceManager ? gResourceManager->getConstructingPath() : "";
      if (fileName[0])
         Con::errorf("constructInteriorResource - cannot load the interior file '%s'.", fileName);
      // Deleting runs the destructor, which frees whatever records were read before the failure.
      delete resource;
      return nullptr;
   }
   return resource;
}
