#ifndef TESTS_GAME_FX_REPLICATORWORLD_H
#define TESTS_GAME_FX_REPLICATORWORLD_H

// What the replicator tests share: solid boxes of any surface type for the
// placement rays (server or client container), and client copies made by
// sending a server object's update through a bit stream.

#include <vector>

#include "collision/collision.h"
#include "core/bitStream.h"
#include "math/mMatrix.h"
#include "sceneGraph/sceneObject.h"

// A box that placement rays meet on its faces; type is its surface type
// (terrain 0x4, interior 0x8, water 0x10, static shape 0x1000001).
class SurfaceBox : public SceneObject
{
   typedef SceneObject Parent;

public:
   SurfaceBox(U32 type, const Box3F& box, bool client, const MatrixF& transform = MatrixF(true))
   {
      mTypeMask = type;
      mObjectBox = box;
      if (client) setNetFlags(GhostFlag);
      setWorldTransform(transform);
   }

   bool onAdd() override
   {
      if (!Parent::onAdd()) return false;
      resetWorldBox();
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
};

// A plane through the object's origin with the given normal (object
// space, no rotation), solid below it within its box.
class SlopeSurface : public SurfaceBox
{
public:
   SlopeSurface(U32 type, const Point3F& normal, F32 halfSize, bool client, const Point3F& position)
       : SurfaceBox(type,
                    Box3F(Point3F(-halfSize, -halfSize, -halfSize), Point3F(halfSize, halfSize, halfSize)),
                    client, translation(position)),
         mNormal(normal)
   {
   }

   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      const F32 s = mDot(start, mNormal), e = mDot(end, mNormal);
      if (s < 0 || e > 0 || s == e) return false;
      info->t = s / (s - e);
      info->normal = mNormal;
      info->object = this;
      return true;
   }

private:
   static MatrixF translation(const Point3F& position)
   {
      MatrixF m(true);
      m.setPosition(position);
      return m;
   }
   Point3F mNormal;
};

// Registered boxes, deleted by the owner.
struct SurfaceBoxes
{
   std::vector<SurfaceBox*> boxes;

   SurfaceBox* add(U32 type, const Box3F& box, bool client, const MatrixF& transform = MatrixF(true))
   {
      SurfaceBox* object = new SurfaceBox(type, box, client, transform);
      if (!object->registerObject())
      {
         delete object;
         return nullptr;
      }
      boxes.push_back(object);
      return object;
   }

   SurfaceBox* adopt(SurfaceBox* object)
   {
      if (!object->registerObject())
      {
         delete object;
         return nullptr;
      }
      boxes.push_back(object);
      return object;
   }

   // The same box in the server and the client container.
   void addBoth(U32 type, const Box3F& box, const MatrixF& transform = MatrixF(true))
   {
      add(type, box, false, transform);
      add(type, box, true, transform);
   }

   void clear()
   {
      for (SurfaceBox* box : boxes)
         box->deleteObject();
      boxes.clear();
   }
};

// A client copy of server built from one update with mask (not registered).
template <class T> T* clientCopyOf(T* server, U32 mask)
{
   static U8 buffer[16384];
   BitStream out(buffer, sizeof(buffer));
   server->packUpdate(nullptr, mask, &out);
   BitStream in(buffer, out.getPosition());
   T* client = new T;
   client->setNetFlags(NetObject::GhostFlag);
   client->unpackUpdate(nullptr, &in);
   return client;
}

// Sends another update of server into an existing client copy.
template <class T> void sendUpdate(T* server, T* client, U32 mask)
{
   static U8 buffer[16384];
   BitStream out(buffer, sizeof(buffer));
   server->packUpdate(nullptr, mask, &out);
   BitStream in(buffer, out.getPosition());
   client->unpackUpdate(nullptr, &in);
}

// Euler angles (x, y, z) in radians at position.
inline MatrixF turned(const Point3F& angles, const Point3F& position)
{
   MatrixF m;
   m.set(angles, position);
   return m;
}

inline MatrixF rotationAboutZ(F32 radians, const Point3F& position)
{
   MatrixF m;
   m.set(Point3F(0, 0, radians), position);
   return m;
}

#endif
