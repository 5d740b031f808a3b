#ifndef TESTS_COLLISION_COLLISIONTESTBOX_H
#define TESTS_COLLISION_COLLISIONTESTBOX_H

// A world object whose collision shape is its object box: it joins the
// server container when added and hands one box convex to working lists.

#include "collision/boxConvex.h"
#include "sceneGraph/sceneObject.h"

class CollisionTestBox : public SceneObject
{
   typedef SceneObject Parent;

public:
   DeclareConsoleClass(CollisionTestBox);

   CollisionTestBox()
   {
      mTypeMask = 1;
      mObjectBox = Box3F(Point3F(-1.0f, -1.0f, -1.0f), Point3F(1.0f, 1.0f, 1.0f));
   }
   ~CollisionTestBox() override { mConvexList.deleteList(); }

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

   void buildConvex(const Box3F&, Convex* convex) override
   {
      mConvexList.deleteUnreferenced();
      CollisionWorkingList& head = convex->getWorkingList();
      for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
         if (node->mConvex->mType == BoxConvexType && node->mConvex->mObject == this) return;
      BoxConvex* box = new BoxConvex;
      box->init(this);
      box->setBox(mObjectBox);
      box->linkAfter(&mConvexList);
      convex->addToWorkingList(box);
      buildCount++;
   }

   void setBox(const Box3F& box)
   {
      mObjectBox = box;
      resetWorldBox();
   }

   Convex mConvexList; // head of the convexes handed out
   U32 buildCount = 0;
};

#endif
