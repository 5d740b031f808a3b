// The editor's magicButton: the game entities, moving parts and triggers a
// building file carries become objects of the building's group, placed
// through the building's transform and scale.

#include "console/console.h"
#include "console/consoleObject.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "game/gameBase.h"
#include "game/world/trigger.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"
#include "interior/pathedInterior.h"
#include "platform/platformString.h"
#include "sceneGraph/simPath.h"

namespace
{
// A stored position scaled and taken into the world, at identity rotation.
MatrixF placedAt(const InteriorInstance* building, const Point3F& stored)
{
   // The building's scale applies before its transform: with scale 2, a stored (1,2,0) becomes
   // (2,4,0) and is then taken into the world. The result has the building's position applied but
   // none of its rotation.
   Point3F p = stored;
   p.convolve(building->getScale());
   building->getTransform().mulP(p);
   MatrixF m(true);
   m.setPosition(p);
   return m;
}

// Each dictionary entry becomes a dynamic field of the object, by its name and value.
void setProperties(SimObject* object, const InteriorDict& properties)
{
   for (const InteriorDictEntry& e : properties)
      object->setDataField(gStringTable->insert(e.name), nullptr, e.value);
}

// Walks the class chain from className upward; true only when GameBase is the class or one of its
// ancestors. A null or unknown name finds no class and gives false.
bool isGameClass(const char* className)
{
   AbstractClassRep* gameBase = GameBase::getStaticClassRep();
   for (AbstractClassRep* rep = className ? AbstractClassRep::findClassRep(className) : nullptr; rep;
        rep = rep->getParentClass())
      if (rep == gameBase) return true;
   return false;
}

void addToGroup(SimGroup* group, SimObject* object)
{
   // With no group the object is registered but belongs to no group.
   if (group) group->addObject(object);
}

void makeEntities(InteriorInstance* building, InteriorResource& res, SimGroup* group)
{
   for (const InteriorResource::GameEntity* entity : res.gameEntities)
   {
      const char* className = entity->gameClassName ? entity->gameClassName : "";
      // The class comes from the file: only game classes are built at all.
      if (!isGameClass(className))
      {
         Con::errorf("Invalid game class for entity: %s", className);
         continue;
      }
      // A second guard: the created object must also cast to GameBase.
      GameBase* object = dynamic_cast<GameBase*>(ConsoleObject::create(className));
      if (!object)
      {
         Con::errorf("Invalid game class for entity: %s", className);
         continue;
      }
      const char* dataBlock = entity->datablockName ? entity->datablockName : "";
      object->setModStaticFields(true);
      object->setModDynamicFields(true);
      // Set before the file's properties, so a property named dataBlock takes its place.
      object->setDataField(gStringTable->insert("dataBlock"), nullptr, dataBlock);
      setProperties(object, entity->properties);
      object->setWorldTransform(placedAt(building, entity->position));
      // A failed registration skips the entity; nothing is added to the group.
      if (!object->registerOrFree())
      {
         Con::errorf("Failed to register entity: %s: %s", className, dataBlock);
         continue;
      }
      addToGroup(group, object);
   }
}

// Builds an unregistered trigger with the file's polyhedron and the building's scale. It is placed
// at the building's transform, its position moved by the trigger's offset scaled and turned with
// the building.
Trigger* makeTrigger(InteriorInstance* building, const InteriorResource::Trigger& t)
{
   Trigger* trigger = new Trigger;
   trigger->setModStaticFields(true);
   trigger->setModDynamicFields(true);
   trigger->setDataField(gStringTable->insert("dataBlock"), nullptr, t.datablockName ? t.datablockName : "");
   setProperties(trigger, t.properties);
   Polyhedron poly;
   for (const Point3F& p : t.polyhedronPoints)
      poly.pointList.push_back(p);
   for (const PlaneF& p : t.polyhedronPlanes)
      poly.planeList.push_back(p);
   for (const InteriorResource::Trigger::Edge& e : t.polyhedronEdges)
   {
      Polyhedron::Edge edge;
      edge.face[0] = e.face0;
      edge.face[1] = e.face1;
      edge.vertex[0] = e.vertex0;
      edge.vertex[1] = e.vertex1;
      poly.edgeList.push_back(edge);
   }
   trigger->setTriggerPolyhedron(poly);
   const Point3F& scale = building->getScale();
   trigger->setObjectScale(scale);
   Point3F offset = t.offset;
   offset.convolve(scale);
   // mulV turns the offset with the building without adding its position.
   building->getTransform().mulV(offset);
   MatrixF transform = building->getTransform();
   transform.setPosition(transform.getPosition() + offset);
   trigger->setWorldTransform(transform);
   return trigger;
}

// Each moving part becomes a door plus a group named after it with "_g", holding a Path of markers
// from its waypoints and the triggers it names. The door joins that group last, once it registers.
void makeDoors(InteriorInstance* building, InteriorResource& res, SimGroup* group)
{
   const Point3F& scale = building->getScale();
   for (const InteriorResource::MovingInterior* m : res.movingInteriors)
   {
      const char* name = m->name ? m->name : "";
      PathedInterior* door = new PathedInterior;
      door->setName(name);
      door->setInteriorIndex(S32(m->interiorIndex));
      door->setOffset(m->offset);
      door->setInteriorResource(building->getInteriorFile());
      door->setModStaticFields(true);
      door->setModDynamicFields(true);
      door->setDataField(gStringTable->insert("dataBlock"), nullptr,
                         m->datablockName ? m->datablockName : "");
      setProperties(door, m->properties);

      char groupName[256];
      // dSprintf cuts the name so the result fits the buffer.
      dSprintf(groupName, sizeof(groupName), "%s_g", name);
      SimGroup* doorGroup = new SimGroup;
      doorGroup->registerObject();
      doorGroup->assignName(groupName);
      addToGroup(group, doorGroup);

      Path* path = new Path;
      path->registerObject();
      doorGroup->addObject(path);
      for (U32 i = 0; i < m->waypoints.size(); i++)
      {
         const InteriorResource::Waypoint& w = m->waypoints[i];
         Marker* marker = new Marker;
         // The field is signed: the file's longest times stop at its top.
         marker->mMSToNext = S32(getMin(w.msToNext, U32(S32_MAX)));
         marker->mSmoothingType = S32(w.smoothingType);
         marker->setWorldTransform(placedAt(building, w.position));
         marker->registerObject();
         path->addObject(marker);
         // Joining numbers it after the others; the file's order holds.
         marker->mSeqNum = S32(i);
      }
      // Index the path now, so the door runs without a mission reload.
      path->updatePath();

      for (U32 index : m->triggerIndices)
      {
         // A trigger index outside the file's list is reported and skipped; the door is still
         // built.
         if (index >= res.triggers.size())
         {
            Con::errorf("magicButton: door %s names trigger %u, beyond the file's %u.", name, index,
                        res.triggers.size());
            continue;
         }
         const InteriorResource::Trigger& t = *res.triggers[index];
         Trigger* trigger = makeTrigger(building, t);
         if (!trigger->registerOrFree())
         {
            Con::errorf("magicButton: trigger %s did not register.", t.name);
            continue;
         }
         doorGroup->addObject(trigger);
         // Named after joining the group, and only when registration succeeded.
         trigger->assignName(t.name);
      }

      // The part's offset is a vector of the building: scaled and turned
      // with it, it moves the building's transform to the part's base.
      Point3F p = m->offset;
      // With offset (4,0,0) and scale 2 the base lies 8 units back along the building's x axis.
      p.convolve(scale);
      building->getTransform().mulV(p);
      MatrixF base = building->getTransform();
      base.setPosition(base.getPosition() - p);
      door->setBaseTransform(base);
      door->setBaseScale(scale);
      // A door that fails to register is deleted, but its group, path and triggers stay.
      if (!door->registerObject())
      {
         Con::warnf("Warning, could not register door.  Door skipped!");
         delete door;
         continue;
      }
      doorGroup->addObject(door);
      door->assignName(name);
   }
}
} // namespace

// Server only. Entities are built before doors, and all of them go to the building's own group, so
// the command can run while the building is in no group.
ConsoleMethod(InteriorInstance, magicButton, void, 2, 2, "@deprecated unimplemented")
{
   if (object->isGhost())
   {
      Con::errorf("InteriorInstance: client objects may not receive console commands.  Ignored");
      return;
   }
   InteriorResource* res = object->getResource();
   // Without a loaded resource nothing is built.
   if (!res) return;
   SimGroup* group = object->getGroup();
   makeEntities(object, *res, group);
   makeDoors(object, *res, group);
}
