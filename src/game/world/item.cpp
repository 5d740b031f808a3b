/*
 * Implements a world item that can be picked up, and the network data block that tunes it. The
 * data block packs its friction, elasticity, stickiness, gravity scale, speed cap and light into
 * compact bit fields, and unpack reads them back in the same order. Each tick, an item that is not
 * static, resting or hidden adds gravity and drag to its velocity. It then refreshes a cached set
 * of nearby convexes if it has left the cached box, and moves by one ray cast plus up to three
 * swept-box passes, bouncing or sticking on the contact that opposes its motion most. The server
 * sends position, velocity, yaw and the collision-timeout object through mask bits. Clients either
 * take a correction at once or glide to it over a few ticks, and interpolate between ticks for
 * drawing. Only on the server does movement raise the script callbacks for touching, sticking and
 * entering or leaving water.
 */
#include "game/world/item.h"

#include <cmath>
#include <cstdio>

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "collision/earlyOutPolyList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "game/world/trigger.h"
#include "lighting/lightManager.h"
#include "math/mMath.h"
#include "sceneGraph/objectTypes.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

// Registers the data block as a game-group data block class, so the server sends it to clients
// before any item that uses it.
ImplementNetworkClass(ItemData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(ItemData,
                "The data block of an item that lies in the world and can be picked up, such as ammo, health "
                "or a coin: how it falls, slides and bounces, whether it sticks, and the light it gives.");
ImplementNetworkClass(Item, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(Item, "A shape that lies or falls in the world and can be picked up, thrown or made to spin; "
                      "touching players call its data block's onCollision.");

// Warp limits used when a client corrects an item's position; consoleInit exposes both as $Item::
// globals, so scripts can change them at run time.
F32 Item::sMinWarpTicks = 0.5f;
S32 Item::sMaxWarpTicks = 3;

namespace
{
// Fixed tick length in seconds, used as dt by all of the tick physics.
const F32 TickSec = 0.032f;
// Gravity in world units per second squared before gravityMod: at gravityMod 1, each tick adds 20
// * 0.032 = 0.64 downward speed.
const F32 Gravity = -20.0f;
// A speed below this, after hitting only static objects, puts the item at rest.
const F32 RestSpeed = 0.15f;
const U32 StickyTypes = 0xC; // terrain and interiors
// A resting server item that is neither static nor sticky wakes after 65 ticks (the counter is
// pre-incremented and must exceed 64), so it falls again if what held it up has gone.
const S32 RestRecheckTicks = 64;
// Most swept-box passes per tick; if every pass ends on a contact, updatePos zeroes the velocity.
const S32 MaxSweepPasses = 3;
// Sentinel box far outside any level; updateWorkingCollisionSet compares only its min.x to tell
// that no working box has been built yet.
const Box3F UnsetBox(Point3F(-1.0e9f, -1.0e9f, -1.0e9f), Point3F(-1.0e9f, -1.0e9f, -1.0e9f));

// Maps the light enum to the names the lightType field accepts; the count given in the table below
// must match these entries.
const EnumValueTable::Value kItemLightTypes[] = {
    {ItemData::NoLight, "NoLight"},
    {ItemData::ConstantLight, "ConstantLight"},
    {ItemData::PulsingLight, "PulsingLight"},
};
const EnumValueTable kItemLightTypeTable = {3, kItemLightTypes};

// Turns an object id into decimal text for script callback arguments.
struct IdText
{
   // 16 bytes hold any 32-bit unsigned id (at most 10 digits) plus the terminator.
   char text[16];
   explicit IdText(const SimObject* object) { std::snprintf(text, sizeof(text), "%u", object->getId()); }
};

// Rotation about z by angle in the sense of the engine's Euler matrices.
MatrixF zRotation(F32 angle)
{
   // Starts from identity, so the z axis and the translation stay untouched and only the
   // upper-left 2x2 block is set.
   MatrixF mat(true);
   const F32 c = std::cos(angle), s = std::sin(angle);
   mat(0, 0) = c;
   mat(0, 1) = s;
   mat(1, 0) = -s;
   mat(1, 1) = c;
   return mat;
}

// Clamps v to [lo, hi]; registerLights uses it to keep each light colour channel within 0 to 1.
F32 unitClamp(F32 v, F32 lo, F32 hi)
{
   return v < lo ? lo : (v > hi ? hi : v);
}

F32 yawOf(const MatrixF& mat)
{
   // Inverse of zRotation: for zRotation(a), mat(0,1) is sin a and mat(1,1) is cos a, so
   // atan2(-sin a, cos a) is -a and the negation gives back a (for example 0.5 gives 0.5).
   return -std::atan2(-mat(0, 1), mat(1, 1));
}
} // namespace

// ---- ItemData --------------------------------------------------------------------------

ItemData::ItemData()
    : pickUpName(gStringTable->insert("an item")), friction(0), elasticity(0), sticky(false),
      gravityMod(1.0f), maxVelocity(-1.0f), dynamicType(0), lightType(NoLight), lightColor(1, 1, 1, 1),
      lightTime(1000), lightRadius(10.0f), lightOnlyStatic(false)
{
   // Members of the parent shape data block, given item-specific defaults here.
   drag = 0.5f;
   density = 2.0f;
   genericShadowLevel = 0.4f;
   noShadowLevel = 0.01f;
}

void ItemData::initPersistFields()
{
   Parent::initPersistFields();
   addField("pickUpName", TypeString, Offset(pickUpName, ItemData), 1, nullptr,
            "Name the game's scripts show when the item is picked up, such as \"a health kit\".");
   addField("friction", TypeF32, Offset(friction, ItemData), 1, nullptr,
            "Friction of the item against surfaces it slides on, 0 to 1.");
   addField("elasticity", TypeF32, Offset(elasticity, ItemData), 1, nullptr,
            "Bounce of the item off surfaces, 0 (none) to 1.");
   addField("sticky", TypeBool, Offset(sticky, ItemData), 1, nullptr,
            "The item sticks where it first hits terrain or an interior and calls onStickyCollision.");
   addField("gravityMod", TypeF32, Offset(gravityMod, ItemData), 1, nullptr,
            "Multiplier of gravity for the item, -1 to 1; clients get it clamped to that range, so beyond it "
            "their copies fall otherwise than the server's.");
   addField("maxVelocity", TypeF32, Offset(maxVelocity, ItemData), 1, nullptr,
            "Top speed in world units per second that the item is slowed toward; 0 or less for no limit.");
   addField("dynamicType", TypeS32, Offset(dynamicType, ItemData), 1, nullptr,
            "Extra type bits for the item; only the damageable-item bit "
            "($TypeMasks::DamagableItemObjectType) is taken.");
   addField("lightType", TypeEnum, Offset(lightType, ItemData), 1, &kItemLightTypeTable,
            "Light the item gives: NoLight, ConstantLight or PulsingLight.");
   addField("lightColor", TypeColorF, Offset(lightColor, ItemData), 1, nullptr,
            "Colour of the item's light, red green blue alpha, each 0 to 1; dimmed as the item fades out "
            "and, for a pulsing light, with the pulse.");
   addField("lightTime", TypeS32, Offset(lightTime, ItemData), 1, nullptr,
            "Half the period of a pulsing light, in milliseconds: it goes from dim (15%) to full and back "
            "every 2 x lightTime; 0 or less gives a steady light.");
   addField("lightRadius", TypeF32, Offset(lightRadius, ItemData), 1, nullptr,
            "Reach of the item's light in world units.");
   addField("lightOnlyStatic", TypeBool, Offset(lightOnlyStatic, ItemData), 1, nullptr,
            "The light shows only on items whose static field is true; a moving item of this block gives "
            "none.");
}

void ItemData::packData(BitStream* stream)
{
   // The fields below must be written in exactly the order unpackData reads them, or every field
   // after a mismatch is misread.
   Parent::packData(stream);
   // Friction and elasticity go out as 10-bit unit floats, so clients get them quantised to steps
   // of roughly 1/1023.
   stream->writeUnitFloat(friction, 10);
   stream->writeUnitFloat(elasticity, 10);
   stream->writeFlag(sticky);
   // The common defaults (gravityMod 1, maxVelocity -1) cost a single flag bit; any other
   // gravityMod goes as an 11-bit signed unit float.
   if (stream->writeFlag(gravityMod != 1.0f)) stream->writeSignedUnitFloat(gravityMod, 11);
   if (stream->writeFlag(maxVelocity != -1.0f)) stream->write(maxVelocity);
   // For NoLight the whole light block is left out and unpack forces NoLight; the 2-bit type holds
   // enum values 0 to 3.
   if (stream->writeFlag(lightType != NoLight))
   {
      stream->writeInt(lightType, 2);
      stream->writeUnitFloat(lightColor.red, 7);
      stream->writeUnitFloat(lightColor.green, 7);
      stream->writeUnitFloat(lightColor.blue, 7);
      stream->writeUnitFloat(lightColor.alpha, 7);
      stream->write(lightTime);
      stream->write(lightRadius);
      stream->writeFlag(lightOnlyStatic);
   }
}

void ItemData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   friction = stream->readUnitFloat(10);
   elasticity = stream->readUnitFloat(10);
   sticky = stream->readFlag();
   // A missing flag restores the default, matching the condition packData used to decide whether
   // to send the value.
   gravityMod = stream->readFlag() ? stream->readSignedUnitFloat(11) : 1.0f;
   if (stream->readFlag())
      stream->read(&maxVelocity);
   else
      maxVelocity = -1.0f;
   if (stream->readFlag())
   {
      lightType = stream->readInt(2);
      lightColor.red = stream->readUnitFloat(7);
      lightColor.green = stream->readUnitFloat(7);
      lightColor.blue = stream->readUnitFloat(7);
      lightColor.alpha = stream->readUnitFloat(7);
      stream->read(&lightTime);
      stream->read(&lightRadius);
      lightOnlyStatic = stream->readFlag();
   }
   else
      lightType = NoLight;
}

// ---- Item ------------------------------------------------------------------------------

Item::Item()
    : mDataBlock(nullptr), mCollideable(false), mStatic(false), mRotate(false), mVelocity(0, 0, 0),
      mAtRest(true), mAtRestCounter(0), mCollisionObject(nullptr), mCollisionTimeout(0),
      mStickyCollisionPos(0, 0, 0), mStickyCollisionNormal(0, 0, 0), mInLiquid(false), mLastPos(0, 0, 0),
      mDeltaPos(0, 0, 0), mDeltaDt(1.0f), mWarpTicks(0), mWarpOffset(0, 0, 0), mPulseStartTime(0),
      mWorkingBox(UnsetBox)
{
   // ItemObjectType lets container queries and type-mask checks find items; Ghostable makes the
   // server replicate the item to clients.
   mTypeMask |= ItemObjectType;
   mNetFlags |= Ghostable;
}

Item::~Item() = default;

void Item::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Misc");
   // Old scripts may still set "collideable"; it is accepted and has no effect.
   addDeprecatedField("collideable", "Accepted from old scripts and ignored; see collidable.");
   addField("collidable", TypeBool, Offset(mCollideable, Item), 1, nullptr,
            "Kept with the item and sent to clients; collision with the item does not depend on it.");
   addField("static", TypeBool, Offset(mStatic, Item), 1, nullptr,
            "The item stays where it is placed and does not fall or move.");
   addField("rotate", TypeBool, Offset(mRotate, Item), 1, nullptr,
            "The item spins slowly about its vertical axis.");
   endGroup("Misc");
}

void Item::consoleInit()
{
   Con::addVariable("Item::minWarpTicks", TypeF32, &sMinWarpTicks);
   Con::addVariable("Item::maxWarpTicks", TypeS32, &sMaxWarpTicks);
}

void Item::resetWorkingBox()
{
   // Makes the next updateWorkingCollisionSet rebuild the convex list instead of reusing a stale
   // one.
   mWorkingBox = UnsetBox;
}

bool Item::onNewDataBlock(GameBaseData* dataBlock)
{
   // A data block that is not an ItemData is rejected before the parent sees it.
   mDataBlock = dynamic_cast<ItemData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock)) return false;
   // The new shape's bounds are the box the item collides with.
   if (isProperlyAdded()) mConvex.setBox(mObjectBox);
   // Runs on both server and ghosts, after the shape bounds are updated.
   scriptOnNewDataBlock();
   return true;
}

bool Item::onAdd()
{
   if (!Parent::onAdd() || !mDataBlock) return false;
   // Of the data block's dynamicType bits, only the damageable-item bit is ever added to the type
   // mask.
   mTypeMask |= U32(mDataBlock->dynamicType) & DamagableItemObjectType;
   if (mStatic) mAtRest = true;
   // Seeds the interpolation origin so the first drawn frame is at the placed position.
   mLastPos = getTransformPosition();
   // The convex must be initialised and boxed before addToScene, so collision queries can already
   // build against it.
   mConvex.init(this);
   mConvex.setBox(mObjectBox);
   resetWorkingBox();
   addToScene();
   // On the server the script onAdd runs; a client ghost with a light joins the light set and
   // starts its pulse clock instead.
   if (!isGhost())
      scriptOnAdd();
   else if (mDataBlock->lightType != ItemData::NoLight)
   {
      if (SimSet* lights = Sim::getLightSet()) lights->addObject(this);
      mPulseStartTime = Sim::getCurrentTime();
   }
   return !isRemoved(); // the script onAdd may have deleted it
}

void Item::onRemove()
{
   // Clearing the working box means a re-added item rebuilds its collision list.
   resetWorkingBox();
   if (!isGhost()) scriptOnRemove();
   // The script onRemove runs first, while the item is still in the scene.
   removeFromScene();
   Parent::onRemove();
}

void Item::onDeleteNotify(SimObject* object)
{
   // The delete notice lets the timeout pointer be cleared before the object is freed, so it never
   // dangles.
   if (object == mCollisionObject)
   {
      mCollisionObject = nullptr;
      mCollisionTimeout = 0;
   }
   Parent::onDeleteNotify(object);
}

bool Item::setCollisionTimeout(ShapeBase* object)
{
   if (!object) return false;
   // Only one timeout object is tracked: a different previous one loses its delete notice before
   // being replaced.
   if (mCollisionObject && mCollisionObject != object) clearNotify(mCollisionObject);
   deleteNotify(object);
   mCollisionObject = object;
   // processTick counts this down by one per tick; CollisionTimeoutMask sends the object's ghost
   // index to clients.
   mCollisionTimeout = TimeoutTicks;
   setMaskBits(CollisionTimeoutMask);
   return true;
}

void Item::setVelocity(const Point3F& velocity)
{
   // Any velocity change wakes the item and restarts the rest counter, and the new velocity is
   // sent to clients.
   mVelocity = velocity;
   setMaskBits(PositionMask);
   mAtRest = false;
   mAtRestCounter = 0;
}

void Item::applyImpulse(const Point3F&, const Point3F& impulse)
{
   // A massless item has no defined response.
   if (!mDataBlock || mDataBlock->mass == 0.0f) return;
   // Velocity change is impulse divided by mass: an impulse of (0,0,10) on mass 2 adds 5 upward;
   // the contact point is ignored, so no spin results.
   setVelocity(mVelocity + impulse / mDataBlock->mass);
}

void Item::setWorldTransform(const MatrixF& mat)
{
   // Keeps only yaw and position, dropping pitch and roll; a rotating item gets identity because
   // its spin is applied only when drawing.
   MatrixF rot = mRotate ? MatrixF(true) : zRotation(yawOf(mat));
   rot.setPosition(mat.getPosition());
   Parent::setWorldTransform(rot);
   // A static item stays at rest when moved.
   if (!mStatic)
   {
      mAtRest = false;
      mAtRestCounter = 0;
   }
   // SnapMask makes packUpdate clear the glide bit, so clients jump to the new place instead of
   // gliding there.
   setMaskBits(PositionMask | RotationMask | SnapMask);
}

// ---- physics ---------------------------------------------------------------------------

void Item::processTick(const Move* move)
{
   // Scripts called during the tick may delete the item: held, its memory
   // stays valid and each step below stops once it is removed.
   SimObjectHold hold(this);
   // Parent processing may run scripts that remove the item, hence the check right after it.
   Parent::processTick(move);
   if (isRemoved() || !mDataBlock) return;

   // The collision timeout expires after TimeoutTicks ticks, and the delete notice on the object
   // is dropped with it.
   if (mCollisionObject && --mCollisionTimeout <= 0)
   {
      clearNotify(mCollisionObject);
      mCollisionObject = nullptr;
      mCollisionTimeout = 0;
   }

   // While a client glides to a correction, each tick moves by mWarpOffset and skips physics;
   // mDeltaPos = -offset makes interpolateTick draw from the previous spot toward the new one.
   if (mWarpTicks > 0)
   {
      mWarpTicks--;
      mLastPos = getTransformPosition() + mWarpOffset;
      MatrixF mat = getTransform();
      mat.setPosition(mLastPos);
      SceneObject::setWorldTransform(mat);
      setRenderTransform(mat);
      mDeltaPos = -mWarpOffset;
      return;
   }

   // Only the server runs the rest timer; clients learn of the wake-up through PositionMask.
   if (!isGhost() && mAtRest && !mStatic && !mDataBlock->sticky && ++mAtRestCounter > RestRecheckTicks)
   {
      mAtRest = false;
      mAtRestCounter = 0;
      setMaskBits(PositionMask);
   }

   if (mStatic || mAtRest || isHidden())
   {
      // A zero delta holds the drawn position still between ticks.
      mDeltaPos.set(0, 0, 0);
      return;
   }
   // Server and client ghosts collide against different object masks.
   const U32 mask = !isGhost() ? U32(ServerCollisionMask) : U32(CollisionMask);
   // Velocity first, so the working set is sized from the new speed, then the move that uses that
   // set.
   updateVelocity(TickSec);
   updateWorkingCollisionSet(mask, TickSec);
   updatePos(mask, TickSec);
}

void Item::updateVelocity(F32 dt)
{
   const F32 gravity = Gravity * mDataBlock->gravityMod;
   mVelocity.z += gravity * dt;
   const F32 maxV = mDataBlock->maxVelocity;
   const F32 speed = mVelocity.len();
   // Speed above 1.05 times the cap loses 10% of the excess ratio per tick: cap 10, speed 20
   // removes 10% of (1 - 0.5), i.e. 5% of the velocity.
   if (maxV > 0 && speed > 1.05f * maxV) mVelocity -= mVelocity * (1.0f - maxV / speed) * 0.1f;
   mVelocity.z -= mBuoyancy * (gravity * mGravityMod) * dt;
   // Drag is a fraction per second: drag 0.5 removes 1.6% of the velocity each 0.032 s tick.
   mVelocity -= mVelocity * mDrag * dt;
}

void Item::updateWorkingCollisionSet(U32 mask, F32 dt)
{
   // Padding covers one tick of travel plus a fixed allowance: at speed 10, (0.32 + 0.32) * 1.1 +
   // 0.1 = 0.804 units each side.
   const F32 m = (mVelocity.len() * dt + 0.32f) * 1.1f + 0.1f;
   Box3F box = mConvex.getBoundingBox();
   box.min -= Point3F(m, m, m);
   box.max += Point3F(m, m, m);
   boundWorkingBox(&box);
   // The cached list is reused while the padded box still fits inside the cached box.
   if (mWorkingBox.min.x != UnsetBox.min.x && box.isContained(mWorkingBox)) return;

   // On a rebuild, the box grows by twice the padding again, so several ticks can pass before the
   // next rebuild.
   const F32 grow = 2.0f * m;
   box.min -= Point3F(grow, grow, grow);
   box.max += Point3F(grow, grow, grow);
   boundWorkingBox(&box);
   mWorkingBox = box;
   // The item and its timeout object are taken out of collision, so neither enters the item's own
   // working list.
   disableCollision();
   if (mCollisionObject) mCollisionObject->disableCollision();
   mConvex.updateWorkingList(mWorkingBox, mask);
   if (mCollisionObject) mCollisionObject->enableCollision();
   enableCollision();
}

void Item::bounce(const Point3F& n, F32 bd)
{
   // With bd the closing speed along normal n, t is the velocity with its normal part removed,
   // that is, the sliding component.
   const Point3F t = mVelocity + n * bd;
   const F32 tl = t.len();
   Point3F f(0, 0, 0);
   if (tl != 0.0f)
   {
      // Friction removes up to friction * bd of sliding speed, never more than all of it.
      F32 share = mDataBlock->friction * bd / tl;
      if (share > 1.0f) share = 1.0f;
      f = t * share;
   }
   // The normal part is reversed and scaled by elasticity, plus a small push off the surface.
   // Example: v=(3,0,-4), n=(0,0,1), bd=4, friction 0.5, elasticity 0.5 gives v=(1,0,2.002).
   mVelocity += n * ((1.0f + mDataBlock->elasticity) * bd + 0.002f);
   mVelocity -= f;
}

bool Item::stick(SceneObject* object, const Point3F& point, const Point3F& normal)
{
   // Only sticky data blocks stick, and only on objects whose type bits meet StickyTypes.
   if (!mDataBlock->sticky || !(object->getTypeMask() & StickyTypes)) return false;
   mVelocity.set(0, 0, 0);
   mAtRest = true;
   mAtRestCounter = 0;
   // Stored for the getLastStickyPos and getLastStickyNormal console methods.
   mStickyCollisionPos = point;
   mStickyCollisionNormal = normal;
   // updatePos reads mStuck after the move to raise onStickyCollision.
   mStuck = true;
   return true;
}

bool Item::touch(SceneObject* object)
{
   // Clients never run triggers or queue collisions.
   if (isGhost()) return true;
   // Type bits can be carried by other classes (a block's dynamicType).
   if (object->getTypeMask() & TypeMasks::TriggerObjectType)
      if (Trigger* trigger = dynamic_cast<Trigger*>(object))
      {
         // The trigger's script may delete the trigger, this item or anything else.
         trigger->tryEnterObject(this, true);
         return !isRemoved();
      }
   // Queued with the relative velocity; notifyCollisions delivers it at the end of updatePos.
   if (ShapeBase* shape = dynamic_cast<ShapeBase*>(object))
      queueCollision(shape, mVelocity - shape->getVelocity());
   return true;
}

void Item::updatePos(U32 mask, F32 dt)
{
   // The move has two stages: one ray cast along the tick's path, then swept-box passes over the
   // working list unless the ray made the item stick.
   const Point3F start = getTransformPosition();
   Point3F pos = start;
   bool collided = false, movable = false, hitPlayer = false;
   // Cleared each move, so only a stick during this tick triggers the callback.
   mStuck = false;

   // Every return path below turns collision back on for both objects.
   if (mCollisionObject) mCollisionObject->disableCollision();
   disableCollision();

   const Point3F boxCentre = (mObjectBox.min + mObjectBox.max) * 0.5f;
   // The ray runs from the top centre of the box at the start to its bottom centre at the end
   // point.
   const Point3F rayStart(start.x + boxCentre.x, start.y + boxCentre.y, start.z + mObjectBox.max.z);
   const Point3F end = start + mVelocity * dt;
   const Point3F rayEnd(end.x + boxCentre.x, end.y + boxCentre.y, end.z + mObjectBox.min.z);
   RayInfo ray;
   Container* container = getContainer();
   if (container && container->castRay(rayStart, rayEnd, mask, &ray))
   {
      const F32 bd = -mDot(mVelocity, ray.normal);
      // Surfaces the item is moving away from (bd < 0) are ignored.
      if (bd >= 0.0f)
      {
         if (!stick(ray.object, ray.point, ray.normal)) bounce(ray.normal, bd);
         collided = true;
         // A non-static object hit means the position is resent to clients instead of letting the
         // item rest.
         if (!(ray.object->getTypeMask() & TypeMasks::StaticObjectType)) movable = true;
         if ((ray.object->getTypeMask() & TypeMasks::PlayerObjectType) &&
             dynamic_cast<ShapeBase*>(ray.object))
            hitPlayer = true;
         // A false return means the item was removed by a trigger script, so the move stops.
         if (!touch(ray.object))
         {
            enableCollision();
            if (mCollisionObject) mCollisionObject->enableCollision();
            return;
         }
      }
   }

   if (!mStuck)
   {
      F32 time = dt;
      S32 pass = 0;
      for (; pass < MaxSweepPasses; pass++)
      {
         // Each pass covers the remaining time from the current position.
         const Point3F target = pos + mVelocity * time;
         Box3F swept;
         swept.min.set(getMin(pos.x, target.x), getMin(pos.y, target.y), getMin(pos.z, target.z));
         swept.max.set(getMax(pos.x, target.x), getMax(pos.y, target.y), getMax(pos.z, target.z));
         swept.min += mObjectBox.min;
         swept.max += mObjectBox.max;

         // A cheap early-out test against the swept box's six planes; if no polygon falls inside,
         // the full path is free.
         EarlyOutPolyList early;
         early.mNormal.set(0, 0, 0);
         early.addClipPlane(PlaneF(swept.min, VectorF(-1, 0, 0)));
         early.addClipPlane(PlaneF(swept.max, VectorF(0, 1, 0)));
         early.addClipPlane(PlaneF(swept.max, VectorF(1, 0, 0)));
         early.addClipPlane(PlaneF(swept.min, VectorF(0, -1, 0)));
         early.addClipPlane(PlaneF(swept.min, VectorF(0, 0, -1)));
         early.addClipPlane(PlaneF(swept.max, VectorF(0, 0, 1)));
         CollisionWorkingList& head = mConvex.getWorkingList();
         for (CollisionWorkingList* n = head.wLink.mNext; n != &head; n = n->wLink.mNext)
         {
            Convex* c = n->mConvex;
            if ((c->mObject->getTypeMask() & mask) && c->getBoundingBox().overlaps(swept))
               c->getPolyList(&early);
         }
         if (early.isEmpty())
         {
            pos = target;
            break;
         }

         Box3F startBox = mObjectBox;
         startBox.min += pos;
         startBox.max += pos;
         Polyhedron polyhedron;
         polyhedron.buildBox(MatrixF(true), startBox);
         ExtrudedPolyList extruded;
         CollisionList contacts;
         // The item's start box extruded along this pass's motion finds the time of first contact.
         extruded.extrude(polyhedron, mVelocity * time);
         extruded.setVelocity(mVelocity);
         extruded.setCollisionList(&contacts);
         for (CollisionWorkingList* n = head.wLink.mNext; n != &head; n = n->wLink.mNext)
         {
            Convex* c = n->mConvex;
            if ((c->mObject->getTypeMask() & mask) && c->getBoundingBox().overlaps(swept))
               c->getPolyList(&extruded);
         }
         extruded.adjustCollisionTime();
         // contacts.t is a fraction of this pass's time; no contact, or one at or beyond 1, means
         // the whole path is clear.
         if (contacts.count == 0 || contacts.t >= 1.0f)
         {
            pos = target;
            break;
         }

         // Advances to the contact, and the leftover time goes to the next pass: with time 0.032
         // and t 0.25, the item moves a quarter of the way and 0.024 s remain.
         pos += mVelocity * time * contacts.t;
         time -= time * contacts.t;
         // The contact with the highest closing speed decides the response.
         const Collision* best = nullptr;
         F32 bestBd = 0.0f;
         for (U32 i = 0; i < contacts.count; i++)
         {
            const F32 bd = -mDot(mVelocity, contacts.collision[i].normal);
            if (bd > bestBd)
            {
               bestBd = bd;
               best = &contacts.collision[i];
            }
         }
         // No contact opposes the motion, so the next pass uses the leftover time unchanged.
         if (!best) continue;
         collided = true;
         // A stick ends the sweep with zero velocity.
         if (stick(best->object, best->point, best->normal)) break;
         bounce(best->normal, bestBd);
         if (!(best->object->getTypeMask() & TypeMasks::StaticObjectType)) movable = true;
         if (!touch(best->object))
         {
            enableCollision();
            if (mCollisionObject) mCollisionObject->enableCollision();
            return;
         }
      }
      // pass reaches MaxSweepPasses only when no pass ended clear, so the item stops for this
      // tick.
      if (pass == MaxSweepPasses) mVelocity.set(0, 0, 0);
   }

   // After hitting a player, the item gains no height this tick, neither in speed nor in position.
   if (hitPlayer && mVelocity.z > 0.0f)
   {
      mVelocity.z = 0.0f;
      pos.z = start.z;
   }

   // Client ghosts record the step for interpolateTick, which goes from mLastPos + mDeltaPos back
   // to pos.
   if (isGhost())
   {
      mLastPos = pos;
      mDeltaPos = start - pos;
      mDeltaDt = 1.0f;
   }

   MatrixF mat = getTransform();
   mat.setPosition(pos);
   SceneObject::setWorldTransform(mat);
   // Only ghosts update the render transform here; the server has no drawing.
   if (isGhost()) setRenderTransform(mat);
   enableCollision();
   if (mCollisionObject) mCollisionObject->enableCollision();
   updateContainer();

   // Against a non-static object the position is resent; against only static ones, a slow item
   // comes to rest, and resting also resends the position.
   if (collided)
   {
      if (movable)
         setMaskBits(PositionMask);
      else if (mVelocity.len() < RestSpeed)
      {
         mVelocity.set(0, 0, 0);
         mAtRest = true;
         mAtRestCounter = 0;
      }
      if (mAtRest) setMaskBits(PositionMask);
   }

   if (isGhost()) return;
   // Scripts run from here may delete the item; the weak pointer becomes null if they do, ending
   // the callbacks.
   SimObjectPtr<Item> alive(this);
   const bool stuck = mStuck;
   notifyCollisions();
   if (!alive) return;
   const IdText self(this);
   if (stuck)
   {
      Con::executef(mDataBlock, 2, "onStickyCollision", self.text);
      if (!alive) return;
   }
   char type[16];
   std::snprintf(type, sizeof(type), "%d", mLiquidType);
   // Callbacks fire only on transitions into or out of water, tracked by mInLiquid.
   if (!mInLiquid && mWaterCoverage != 0.0f)
   {
      char coverage[32];
      std::snprintf(coverage, sizeof(coverage), "%g", mWaterCoverage);
      mInLiquid = true;
      Con::executef(mDataBlock, 4, "onEnterLiquid", self.text, coverage, type);
   }
   else if (mInLiquid && mWaterCoverage == 0.0f)
   {
      mInLiquid = false;
      Con::executef(mDataBlock, 3, "onLeaveLiquid", self.text, type);
   }
}

void Item::interpolateTick(F32 delta)
{
   Parent::interpolateTick(delta);
   MatrixF mat = getRenderTransform();
   // Draws at mLastPos plus a fraction of the last step; a delta of 1 gives the previous position
   // and 0 the current one.
   mat.setPosition(mLastPos + mDeltaPos * delta);
   setRenderTransform(mat);
   mDeltaDt = delta;
}

// ---- collision geometry ----------------------------------------------------------------

void Item::buildConvex(const Box3F& box, Convex* convex)
{
   // Without a shape instance no convex is built; the query box is then mapped into unscaled
   // object space to test against mObjectBox.
   if (!mShapeInstance) return;
   Box3F local = box;
   mWorldToObject.mul(local);
   const Point3F& s = mObjectScale;
   local.min.set(local.min.x / s.x, local.min.y / s.y, local.min.z / s.z);
   local.max.set(local.max.x / s.x, local.max.y / s.y, local.max.z / s.z);
   if (!local.overlaps(mObjectBox)) return;

   // Each item adds its box convex to a working list at most once.
   CollisionWorkingList& head = convex->getWorkingList();
   for (CollisionWorkingList* n = head.wLink.mNext; n != &head; n = n->wLink.mNext)
      if (n->mConvex->mType == BoxConvexType && n->mConvex->mObject == this) return;

   // Convexes that no working list references any more are freed before a new one is made.
   mConvexList.deleteUnreferenced();
   BoxConvex* cp = new OrthoBoxConvex;
   cp->init(this);
   cp->setBox(mObjectBox);
   cp->linkAfter(&mConvexList);
   convex->addToWorkingList(cp);
}

bool Item::buildPolyList(AbstractPolyList* polyList, const Box3F&, const SphereF&)
{
   // Collision against the item uses its object box, not its mesh.
   polyList->setTransform(mObjectToWorld, mObjectScale);
   polyList->setObject(this);
   polyList->addBox(mObjectBox);
   return true;
}

// ---- network ---------------------------------------------------------------------------

U32 Item::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   // The fields below must be written in exactly the order unpackUpdate reads them.
   const U32 retMask = Parent::packUpdate(connection, mask, stream);

   // Flags and a non-unit scale are sent only in the initial update.
   if (stream->writeFlag(mask & InitialUpdateMask))
   {
      stream->writeFlag(mRotate);
      stream->writeFlag(mStatic);
      stream->writeFlag(mCollideable);
      if (stream->writeFlag(mObjectScale != Point3F(1, 1, 1)))
      {
         stream->write(mObjectScale.x);
         stream->write(mObjectScale.y);
         stream->write(mObjectScale.z);
      }
   }

   // -1, meaning nothing sent, when there is no timeout change, no object, no connection, or the
   // object has no ghost on this connection.
   const S32 timeoutIndex = (mask & CollisionTimeoutMask) && mCollisionObject && connection
                                ? connection->getGhostIndex(mCollisionObject)
                                : -1;
   if (stream->writeFlag(timeoutIndex != -1)) stream->writeInt(timeoutIndex, NetConnection::GhostIdBitSize);

   // Yaw goes as a sign bit plus magnitude, and not at all for rotating items, whose drawn
   // orientation comes from the spin.
   if (stream->writeFlag((mask & RotationMask) && !mRotate))
   {
      const F32 yaw = yawOf(mObjectToWorld);
      stream->writeFlag(yaw < 0.0f);
      stream->write(F32(std::fabs(yaw)));
   }

   // Velocity is sent only when the item is not at rest; the last bit allows clients to glide
   // unless SnapMask is set.
   if (stream->writeFlag(mask & PositionMask))
   {
      const Point3F pos = getTransformPosition();
      stream->write(pos.x);
      stream->write(pos.y);
      stream->write(pos.z);
      if (!stream->writeFlag(mAtRest))
      {
         stream->write(mVelocity.x);
         stream->write(mVelocity.y);
         stream->write(mVelocity.z);
      }
      stream->writeFlag(!(mask & SnapMask));
   }
   return retMask;
}

void Item::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   // Reads in packUpdate's order.
   Parent::unpackUpdate(connection, stream);

   if (stream->readFlag())
   {
      mRotate = stream->readFlag();
      mStatic = stream->readFlag();
      mCollideable = stream->readFlag();
      Point3F scale(1, 1, 1);
      if (stream->readFlag())
      {
         stream->read(&scale.x);
         stream->read(&scale.y);
         stream->read(&scale.z);
      }
      setObjectScale(scale);
   }

   if (stream->readFlag())
   {
      // An index that does not resolve to a ShapeBase clears the timeout and marks the packet
      // invalid.
      const S32 index = stream->readInt(NetConnection::GhostIdBitSize);
      ShapeBase* shape = connection ? dynamic_cast<ShapeBase*>(connection->resolveGhost(index)) : nullptr;
      if (shape)
         setCollisionTimeout(shape);
      else
      {
         if (mCollisionObject) clearNotify(mCollisionObject);
         mCollisionObject = nullptr;
         mCollisionTimeout = 0;
         NetConnection::setLastError("Invalid packet (item collision timeout).");
      }
   }

   // Starts from the current transform, so a packet without yaw or position keeps those parts.
   MatrixF mat = getTransform();
   if (stream->readFlag())
   {
      const bool negative = stream->readFlag();
      F32 angle;
      stream->read(&angle);
      const Point3F pos = mat.getPosition();
      // Rebuilds a pure yaw matrix from the sign and magnitude while keeping the current position.
      mat = zRotation(negative ? -angle : angle);
      mat.setPosition(pos);
   }

   if (stream->readFlag())
   {
      Point3F pos;
      stream->read(&pos.x);
      stream->read(&pos.y);
      stream->read(&pos.z);
      // Saved so a rejected packet can restore the velocity, and for judging how far the
      // correction is.
      const Point3F oldVelocity = mVelocity;
      mAtRest = stream->readFlag();
      if (mAtRest)
         mVelocity.set(0, 0, 0);
      else
      {
         stream->read(&mVelocity.x);
         stream->read(&mVelocity.y);
         stream->read(&mVelocity.z);
      }
      // NaN or infinity would reach the physics and the container.
      const auto finite = [](const Point3F& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
      // Non-finite values are rejected before any of them reaches the transform.
      if (!finite(pos) || !finite(mVelocity))
      {
         mVelocity = oldVelocity;
         NetConnection::setLastError("Invalid packet (item position).");
         return;
      }
      const bool glide = stream->readFlag();
      bool gliding = false;
      // Gliding needs an item already in the scene; a newly added ghost takes the position
      // directly.
      if (glide && isProperlyAdded())
      {
         mWarpOffset = pos - mLastPos;
         // Expected distance per tick is the average of the old and new speed times 0.032, so
         // ticks is the correction measured in ticks of motion.
         const F32 expected = (mVelocity.len() + oldVelocity.len()) * 0.016f;
         const F32 ticks = expected > 0.00001f ? mWarpOffset.len() / expected : F32(sMaxWarpTicks);
         // Example: offset 1.0 at speeds 10 and 10 gives expected 0.32 and ticks 3.125, capped at
         // 3, so the item moves one third of the offset each tick.
         if (ticks > sMinWarpTicks)
         {
            // Compared as a float first: a far correction (its length may
            // overflow to infinity) must not be converted to an int.
            mWarpTicks = ticks < F32(sMaxWarpTicks) ? S32(std::floor(ticks + 0.5f)) : S32(sMaxWarpTicks);
            if (mWarpTicks < 1) mWarpTicks = 1;
            if (mWarpTicks > sMaxWarpTicks) mWarpTicks = sMaxWarpTicks;
            if (mWarpTicks < 1) mWarpTicks = 1;
            mWarpOffset *= 1.0f / F32(mWarpTicks);
            gliding = true;
         }
         else
         {
            mWarpTicks = 0;
            // A small correction is taken at once; mDeltaPos is rescaled by 1/mDeltaDt so that at
            // the current delta the new interpolation still draws the point drawn now.
            const Point3F drawn = mLastPos + mDeltaPos * mDeltaDt;
            const F32 behind = (mLastPos - drawn).len();
            if (behind != 0.0f) mDeltaPos = (drawn - pos) * (mDeltaPos.len() / behind);
         }
      }
      else
      {
         // Without a glide the item snaps and interpolation stops.
         mWarpTicks = 0;
         mDeltaPos.set(0, 0, 0);
         mDeltaDt = 0;
      }
      // While gliding, the position is left to processTick to step toward.
      if (!gliding)
      {
         mLastPos = pos;
         mat.setPosition(pos);
      }
   }
   SceneObject::setWorldTransform(mat);
   // Before the item is added, the render transform is set directly; afterwards interpolation
   // drives it.
   if (!isProperlyAdded()) setRenderTransform(mat);
}

// ---- drawing and light -----------------------------------------------------------------

MatrixF Item::spinRotation(U32 ms)
{
   // One full turn every 3 seconds: at 1500 ms the item has turned half a circle.
   const F32 turns = F32(ms) * 0.001f / 3.0f;
   return zRotation(turns * M_2PI_F);
}

bool Item::prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState)
{
   // Destroyed items are not drawn.
   if (getDamageState() == Destroyed) return false;
   return Parent::prepRenderImage(state, stateKey, startZone, modifyBaseZoneState);
}

void Item::renderImage(SceneState* state, SceneRenderImage* image)
{
   if (!mRotate)
   {
      Parent::renderImage(state, image);
      return;
   }
   // The spun transform is swapped in only for drawing and then restored, so physics and
   // networking never see it.
   const MatrixF saved = getRenderTransform();
   MatrixF spun = spinRotation(Sim::getCurrentTime());
   spun.setPosition(saved.getPosition());
   setRenderTransform(spun);
   Parent::renderImage(state, image);
   setRenderTransform(saved);
}

void Item::registerLights(LightManager* manager, bool lightingScene)
{
   Parent::registerLights(manager, lightingScene);
   // A light is given only outside scene lighting, and only when the data block has one.
   if (lightingScene || !mDataBlock || mDataBlock->lightType == ItemData::NoLight) return;
   if (mDataBlock->lightOnlyStatic && !mStatic) return;

   F32 intensity = getFadeVal();
   // A pulsing light with lightTime 0 or less stays steady.
   if (mDataBlock->lightType == ItemData::PulsingLight && mDataBlock->lightTime > 0)
   {
      // Phase advances pi per lightTime, giving a period of 2 * lightTime; the factor runs from
      // 0.15 to 1, e.g. lightTime 1000 and 500 ms elapsed give full brightness.
      const F32 phase = F32(Sim::getCurrentTime() - mPulseStartTime) * M_PI_F / F32(mDataBlock->lightTime);
      intensity *= (std::sin(phase) + 1.0f) * 0.5f * 0.85f + 0.15f;
   }
   // Each channel is scaled by the fade and pulse and clamped to 0 to 1; the light sits at the
   // centre of the world box.
   mLight.mType = LightInfo::Point;
   getWorldBox().getCenter(&mLight.mPosition);
   const ColorF& c = mDataBlock->lightColor;
   mLight.mColour = ColorF(unitClamp(c.red * intensity, 0, 1), unitClamp(c.green * intensity, 0, 1),
                           unitClamp(c.blue * intensity, 0, 1), unitClamp(c.alpha * intensity, 0, 1));
   mLight.mRadius = mDataBlock->lightRadius;
   manager->addLight(&mLight);
}

// ---- console ---------------------------------------------------------------------------

ConsoleMethod(Item, isStatic, bool, 2, 2, "()Is the object static (ie, non-movable)?")
{
   return object->isStatic();
}

ConsoleMethod(Item, isRotating, bool, 2, 2, "()Is the object still rotating?")
{
   return object->isRotating();
}

ConsoleMethod(Item, setCollisionTimeout, bool, 3, 3,
              "(ShapeBase obj)Temporarily disable collisions against obj.")
{
   // Returns false when the argument does not name a ShapeBase.
   ShapeBase* shape = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   if (!shape) return false;
   return object->setCollisionTimeout(shape);
}

ConsoleMethod(Item, getLastStickyPos, const char*, 2, 2,
              "()Get the position on the surface on which the object is stuck.")
{
   char* buffer = Con::getReturnBuffer(256);
   // Client ghosts report zeros, since only the server records a stick.
   const Point3F p = !object->isGhost() ? object->getLastStickyPos() : Point3F(0, 0, 0);
   std::snprintf(buffer, 256, "%g %g %g", p.x, p.y, p.z);
   return buffer;
}

ConsoleMethod(Item, getLastStickyNormal, const char*, 2, 2,
              "()Get the normal of the surface on which the object is stuck.")
{
   char* buffer = Con::getReturnBuffer(256);
   // Same as getLastStickyPos, but for the stored surface normal.
   const Point3F p = !object->isGhost() ? object->getLastStickyNormal() : Point3F(0, 0, 0);
   std::snprintf(buffer, 256, "%g %g %g", p.x, p.y, p.z);
   return buffer;
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(ItemData, onStickyCollision, "%this, %obj", "the data block of the Item",
                   "On the server, after a tick in which a sticky item stuck to a surface.");
ConsoleCallbackDoc(ItemData, onEnterLiquid, "%this, %obj, %coverage, %type", "the data block of the Item",
                   "On the server, when the item goes into water; %coverage is the part of it under water (0 "
                   "to 1), %type the water's liquid type.");
ConsoleCallbackDoc(ItemData, onLeaveLiquid, "%this, %obj, %type", "the data block of the Item",
                   "On the server, when the item is out of the water again.");

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$Item::minWarpTicks",
    "On a client, an item's position correction from the server smaller than this many ticks of its "
    "own movement is taken at once; a larger one is glided over (see $Item::maxWarpTicks). 0.5 by "
    "default.");
ConsoleVariableDoc(
    "$Item::maxWarpTicks",
    "On a client, the most ticks over which an item glides to the position the server sent; 3 by "
    "default.");
