#ifndef GAME_WORLD_TSSTATIC_H
#define GAME_WORLD_TSSTATIC_H

// One unanimated shape placed in the world as scenery: loaded by file name,
// drawn with level of detail, fog and the lighting pack's lights, and solid
// through the shape's "collision-" details ("LOS-" details for rays).
// fxShapeReplicatedStatic is the same object under the name the shape
// replicator creates.

#include "collision/convex.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "sceneGraph/sceneObject.h"

class TSShape;
class TSShapeInstance;
class TSStatic;

class TSStaticConvex : public Convex
{
public:
   TSStaticConvex();
   // owner's collisionDetails entry hullId.
   void init(TSStatic* owner, S32 hullId, const Box3F& bounds);

   const MatrixF& getTransform() override;
   Point3F getScale() const;
   Box3F getBoundingBox() override;
   Box3F getBoundingBox(const MatrixF& mat, const Point3F& scale) override;
   Point3F support(const Point3F& v) const override;
   void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature) override;
   void getPolyList(AbstractPolyList* list) override;

   S32 hullId;
   Box3F box;

private:
   const struct ConvexHullAccelerator* getHull() const;
   MatrixF* nodeTransform;
   MatrixF transform;
};

class TSStatic : public SceneObject
{
   typedef SceneObject Parent;
   friend class TSStaticConvex;

public:
   enum
   {
      LightingMask = BIT(1),
   };

   TSStatic();
   ~TSStatic() override;

   DeclareConsoleClass(TSStatic);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   void onStaticModified(const char* slotName) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void setWorldTransform(const MatrixF& transform) override;
   void buildConvex(const Box3F& box, Convex* convex) override;
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void installLights() override;
   void uninstallLights() override;

   TSShapeInstance* getShapeInstance() const { return mShapeInstance; }
   const Vector<S32>& getCollisionDetails() const { return mCollisionDetails; }
   const Vector<S32>& getLOSDetails() const { return mLOSDetails; }

   // Persistent fields.
   InternedString shapeName;
   bool disableCollision = false;
   bool allowLights = true;

protected:
   // The shape at name, when this copy may load it: a safe path to a shape
   // file that reads. Every client applies the same rule to what it is sent.
   static Resource<TSShape> loadShape(const char* name);

   Resource<TSShape> mShape;
   // The last shapeName that loaded here; a later name that does not load is
   // put back to it.
   InternedString mGoodShapeName = nullptr;
   U32 mShapeHash = 0;
   TSShapeInstance* mShapeInstance = nullptr;
   Vector<S32> mCollisionDetails;
   Vector<S32> mLOSDetails;
   U32 mLightingMask = LightingMask;
   Convex mConvexList;
};

// Its class record sits directly under SceneObject's (so does its console
// namespace); it declares TSStatic's fields itself, since field look-ups by
// name see only the class's own list.
class fxShapeReplicatedStatic : public TSStatic
{
   typedef SceneObject Parent;

public:
   DeclareConsoleClass(fxShapeReplicatedStatic);
   static void initPersistFields();
};

#endif
