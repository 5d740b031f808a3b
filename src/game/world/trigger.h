#ifndef GAME_WORLD_TRIGGER_H
#define GAME_WORLD_TRIGGER_H

// An invisible convex volume that keeps, on the server, the game objects
// inside it and calls its data block's scripts when one enters, when one
// leaves and, while any are inside, at a fixed period. Clients receive the
// volume only to draw it in the editor.

#include "collision/boxConvex.h"
#include "collision/earlyOutPolyList.h"
#include "collision/polyhedron.h"
#include "core/tVector.h"
#include "game/gameBase.h"

class BitStream;

// The polyhedron of triggers and physical zones as text: an origin and three
// edge vectors, twelve numbers. Class name "TriggerPolyhedron".
DeclareConsoleType(TypeTriggerPolyhedron);

// The parallelepiped of origin o and edges a, b, c: eight points, six planes
// (outward for a left-handed triple) and twelve edges in the text form's order.
void buildTriggerPolyhedron(const Point3F& o, const Point3F& a, const Point3F& b, const Point3F& c,
                            Polyhedron* poly);

// The polyhedron as counts and raw values in an update.
void packTriggerPolyhedron(BitStream* stream, const Polyhedron& poly);
// False, with the packet error set, when a count does not fit in what the
// packet still holds or an edge names a face or point outside the lists;
// poly is then untouched.
bool unpackTriggerPolyhedron(BitStream* stream, Polyhedron* poly, const char* owner);

// The inside test shared with the physical zone: the planes and the
// transform into the volume's unscaled object space.
class TriggerVolume
{
public:
   // Takes the polyhedron's planes; a volume of more planes than the list
   // clips against contains nothing (one error line, prefixed by owner).
   void setPlanes(const Polyhedron& poly, const char* owner);
   // World space into the unscaled object space of the volume.
   void setTransform(const MatrixF& worldToObject, const Point3F& scale);
   // True when any of object's polygons over its world box lies inside
   // every plane.
   bool contains(SceneObject* object);
   bool isUsable() const { return mUsable; }
   // The box around the polyhedron's points; -0.5..0.5 when it has none.
   static Box3F objectBoxOf(const Polyhedron& poly);

private:
   EarlyOutPolyList mList;
   bool mUsable = false;
   bool mRefused = false; // the error line is printed once per refusal
   bool mHasPoints = false;
};

class TriggerData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   TriggerData();

   DeclareConsoleClass(TriggerData);
   static void initPersistFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   S32 tickPeriodMS; // period of the leave test and onTickTrigger
};

class Trigger : public GameBase
{
   typedef GameBase Parent;

public:
   enum TriggerMasks
   {
      TransformMask = BIT(1),
   };

   Trigger();
   ~Trigger() override;

   DeclareConsoleClass(Trigger);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void onDeleteNotify(SimObject* object) override;
   void onEditorEnable() override;
   void onEditorDisable() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void setWorldTransform(const MatrixF& transform) override;
   void buildConvex(const Box3F& box, Convex* convex) override;
   // Object-space normal: the container turns it into world space.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;

   void setTriggerPolyhedron(const Polyhedron& poly);
   const Polyhedron& getTriggerPolyhedron() const { return mTriggerPolyhedron; }

   // The object's index when it is already inside; otherwise it joins when
   // it is inside or forced is set (-1 when it stays out, or when the
   // onEnterTrigger script deleted the trigger or the object).
   S32 tryEnterObject(GameBase* object, bool forced = false);
   U32 getNumObjects() const { return mObjects.size(); }
   GameBase* getObject(U32 index) const { return index < mObjects.size() ? mObjects[index] : nullptr; }
   bool isEditorMode() const { return mEditorMode; }

private:
   bool testObject(GameBase* object);
   void updateVolumeTransform();
   void removeListed(U32 index);

   Polyhedron mTriggerPolyhedron;
   TriggerData* mTriggerData;
   Vector<GameBase*> mObjects;
   S32 mTickElapsed;
   TriggerVolume mVolume;
   bool mEditorMode;
   Convex mConvexList;
};

#endif
