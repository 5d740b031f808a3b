#ifndef TESTS_SCENEGRAPH_SCENETESTBOX_H
#define TESTS_SCENEGRAPH_SCENETESTBOX_H

// A solid box of a world object for container tests: its ray test is the
// object-box test and it hands its box to poly lists. Script creates it as
// SceneTestBox; it joins the server container (client container when made
// a ghost) when added.

#include "collision/abstractPolyList.h"
#include "console/consoleTypes.h"
#include "sceneGraph/sceneObject.h"

class SceneTestBox : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum
   {
      DefaultTypeMask = 1, // $TypeMasks::StaticObjectType
   };

   DeclareConsoleClass(SceneTestBox);

   SceneTestBox()
   {
      mTypeMask = DefaultTypeMask;
      mObjectBox.min.set(-1.0f, -1.0f, -1.0f);
      mObjectBox.max.set(1.0f, 1.0f, 1.0f);
   }

   static void initPersistFields() { addField("boxTypeMask", TypeS32, Offset(mTypeMask, SceneTestBox)); }

   bool onAdd() override
   {
      if (!Parent::onAdd()) return false;
      addToScene();
      return true;
   }

   void onRemove() override
   {
      removeFromScene();
      Parent::onRemove();
   }

   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      castRayCalls++;
      return collideBox(start, end, info);
   }

   bool buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override
   {
      list->setObject(this);
      list->setTransform(mObjectToWorld, mObjectScale);
      list->addBox(mObjectBox);
      return true;
   }

   void setTypeMask(U32 mask) { mTypeMask = mask; }
   void makeGhost() { mNetFlags |= GhostFlag; }

   U32 castRayCalls = 0;
};

#endif
