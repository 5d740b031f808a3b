#ifndef TESTS_GAME_GAMETESTBOX_H
#define TESTS_GAME_GAMETESTBOX_H

// A solid box as a game object: it hands its box to poly lists and its ray
// test is the object-box test. Script creates it as GameTestBox (with any
// GameBaseData); it joins the server container when added.

#include "collision/abstractPolyList.h"
#include "game/gameBase.h"

class GameTestBox : public GameBase
{
   typedef GameBase Parent;

public:
   DeclareConsoleClass(GameTestBox);

   GameTestBox()
   {
      mObjectBox.min.set(-0.25f, -0.25f, -0.25f);
      mObjectBox.max.set(0.25f, 0.25f, 0.25f);
   }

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
      return collideBox(start, end, info);
   }

   bool buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override
   {
      list->setObject(this);
      list->setTransform(mObjectToWorld, mObjectScale);
      list->addBox(mObjectBox);
      return true;
   }
};

#endif
