/*
 * Implements a beam weapon: its data block, sent to clients with packData and unpackData, and a
 * projectile that re-aims from its source's muzzle each tick instead of flying. processTick casts
 * a ray of beamLength from the muzzle. When the ray meets an invincible shape, processTick parks
 * the object at the hit point, derives a target below the shape's box centre and a control point
 * on the aim line, and calls onCollision at most once per ReportIntervalMs. The server flags
 * TargetMask so the target and control pair reaches ghosts through packUpdate. Ghosts load the
 * material list's textures as animation frames in onAdd. renderObject steps the frame, re-reads
 * the render muzzle and draws a camera-facing triangle strip along curvePoint from muzzle to
 * target, scrolling its u coordinate with time.
 */
#include "game/weapons/splineBeam.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "collision/collision.h"
#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/materialList.h"
#include "game/shapeBase/shapeBase.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(SplineBeamData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(SplineBeamData, "The data block of a beam weapon's ray: its length, width and the animated, "
                                "scrolling texture drawn along it.");
ImplementNetworkClass(SplineBeam, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      0);
ConsoleClassDoc(SplineBeam, "A beam shot from a shape's weapon muzzle that follows the muzzle each tick; it "
                            "bends toward an invincible shape it meets.");

IMPLEMENT_DATABLOCK_POINTER_TYPE(TypeSplineBeamDataPtr, SplineBeamData)

namespace
{
// The second render image's sort type: after the sorted translucent ones.
const U32 SortAfterSorted = 5;

// True when every component's magnitude is at most 0.01; buildRibbon uses it to drop points whose
// tangent or side vector is too short to normalize.
bool tiny(const Point3F& v)
{
   return v.x * v.x <= 0.0001f && v.y * v.y <= 0.0001f && v.z * v.z <= 0.0001f;
}
} // namespace

// ---- SplineBeamData ---------------------------------------------------------------------

SplineBeamData::SplineBeamData()
    : beamLength(100), materialList(nullptr), interval(0), numberofSegments(5), beamWidth(0.25f), uvOffset(512),
      numTexRep(1)
{
}

void SplineBeamData::initPersistFields()
{
   Parent::initPersistFields();
   typedef SplineBeamData C;
   addField("beamLength", TypeF32, Offset(beamLength, C), 1, nullptr,
            "Length of the beam from the muzzle, in world units.");
   addField("materialList", TypeFilename, Offset(materialList, C), 1, nullptr,
            "Material list (.dml) whose textures are the beam's animation frames.");
   addField("interval", TypeS32, Offset(interval, C), 1, nullptr,
            "Milliseconds each animation frame shows; 0 steps every frame.");
   addField("numberofSegments", TypeS32, Offset(numberofSegments, C), 1, nullptr,
            "Number of points along the curved beam, 2 to 256 (others are taken as the nearer bound); it is "
            "drawn with one straight piece fewer.");
   addField("beamWidth", TypeF32, Offset(beamWidth, C), 1, nullptr, "Width of the beam in world units.");
   addField("uvOffset", TypeF32, Offset(uvOffset, C), 1, nullptr,
            "Milliseconds the texture takes to scroll by one repeat (one numTexRep length) away from the "
            "muzzle; a negative value scrolls the other way, 0 keeps it still.");
   addField("numTexRep", TypeF32, Offset(numTexRep, C), 1, nullptr,
            "How often the texture repeats per world unit of the straight distance from the muzzle to the "
            "beam's end.");
}

// Clamps the scripted count: 0 or 1 gives 2, 300 gives 256 and 5 stays 5. buildRibbon needs at
// least 2 so that t = i / (n - 1) never divides by zero.
S32 SplineBeamData::segmentCount() const
{
   if (numberofSegments < MinSegments) return MinSegments;
   return numberofSegments > MaxSegments ? MaxSegments : numberofSegments;
}

void SplineBeamData::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->write(beamLength);
   // A null name is sent as an empty string, which onAdd treats as having no material list.
   stream->writeString(materialList ? materialList : "");
   stream->write(interval);
   stream->write(numberofSegments);
   stream->write(beamWidth);
   stream->write(uvOffset);
   stream->write(numTexRep);
}

void SplineBeamData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   stream->read(&beamLength);
   char name[256];
   stream->readString(name);
   // The name is interned so that materialList points into the global string table rather than at
   // this stack buffer.
   materialList = gStringTable->insert(name);
   stream->read(&interval);
   stream->read(&numberofSegments);
   stream->read(&beamWidth);
   stream->read(&uvOffset);
   stream->read(&numTexRep);
}

// ---- SplineBeam -------------------------------------------------------------------------

SplineBeam::SplineBeam()
    : mBeamData(nullptr), mFrameCount(0), mFrameIndex(0), mLastFrameTime(0), mMaterialList(nullptr),
      mBeamLength(0), mLastReportTime(0), mTargetPoint(0, 0, 0), mControlPoint(0, 0, 0), mMuzzlePoint(0, 0, 0),
      mMuzzleVector(0, 1, 0), mHasTarget(false)
{
   mExplodeFormat = "%f %f %f";
}

SplineBeam::~SplineBeam()
{
   // The texture references are released before the material list that loaded them is deleted.
   for (TextureRef& frame : mFrames)
      frame = TextureRef();
   delete mMaterialList;
}

bool SplineBeam::onNewDataBlock(GameBaseData* dataBlock)
{
   SplineBeamData* data = dynamic_cast<SplineBeamData*>(dataBlock);
   // The projectile's onNewDataBlock script may delete the beam.
   SimObjectHold hold(this);
   // A data block that is not a SplineBeamData fails here without reaching Projectile's handling;
   // mBeamData is set only after the parent accepts the block.
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mBeamData = data;
   return true;
}

bool SplineBeam::onAdd()
{
   if (!Parent::onAdd()) return false;
   mBeamData = dynamic_cast<SplineBeamData*>(mDataBlock);
   // processTick and buildRibbon read mBeamData without checking it, so the add fails without a
   // SplineBeamData.
   if (!mBeamData) return false;
   const char* listName = mBeamData->materialList;
   // Only ghosts load textures. On the server, or with no name or no resource manager, the beam
   // still adds but has zero frames and draws an untextured strip.
   if (!isGhost() || !listName || !listName[0] || !gResourceManager) return true;
   // A server's name must stay inside the resource tree.
   Stream* stream = ResourceManager::isSafeFileName(listName) ? gResourceManager->openStream(listName) : nullptr;
   if (!stream) return true;
   MaterialList* list = new MaterialList;
   const bool read = list->read(*stream);
   gResourceManager->closeStream(stream);
   if (!read)
   {
      delete list;
      return true;
   }
   // Textures load relative to the list's own directory: "beams/laser.dml" gives "beams", and a
   // bare name gives an empty path.
   char path[1024];
   std::snprintf(path, sizeof(path), "%s", listName);
   char* slash = std::strrchr(path, '/');
   if (slash)
      *slash = 0;
   else
      path[0] = 0;
   list->load(path);
   // The list is owned here and deleted in the destructor; at most MaxFrames (20) of its materials
   // become frames, and the rest are ignored.
   mMaterialList = list;
   for (U32 i = 0; i < list->size() && mFrameCount < MaxFrames; i++)
      mFrames[mFrameCount++] = list->getMaterial(i);
   return true;
}

// Leaves point and direction untouched when it returns false. With render set it reads the
// render-time muzzle used for drawing, otherwise the simulation's.
bool SplineBeam::getMuzzle(bool render, Point3F* point, Point3F* direction)
{
   ShapeBase* source = getSourceObject();
   // Only the four image slots have a muzzle.
   if (!source || mSourceObjectSlot < 0 || mSourceObjectSlot >= ShapeBase::MaxMountedImages) return false;
   const U32 slot = U32(mSourceObjectSlot);
   VectorF vector;
   if (render)
   {
      *point = source->getRenderMuzzlePoint(slot);
      source->getRenderMuzzleVector(slot, &vector);
   }
   else
   {
      *point = source->getMuzzlePoint(slot);
      source->getMuzzleVector(slot, &vector);
   }
   *direction = vector;
   return true;
}

void SplineBeam::processTick(const Move* move)
{
   // Projectile::processTick is skipped, so velocity and gravity never move the beam; its position
   // comes from the muzzle ray below.
   GameBase::processTick(move);
   mCurrTick++;
   Point3F start = mCurrPosition;
   // Without a muzzle the beam keeps its last end point.
   Point3F end = mCurrPosition;
   ShapeBase* source = getSourceObject();
   const bool aimed = getMuzzle(false, &mMuzzlePoint, &mMuzzleVector);
   if (aimed)
   {
      start = mMuzzlePoint;
      end = mMuzzlePoint + mMuzzleVector * mBeamData->beamLength;
   }
   // The source leaves collision so that a ray starting at its muzzle cannot hit the shooter.
   // Every path below turns collision back on exactly once, including the early return.
   if (source) source->disableCollision();
   bool collisionOn = false;

   RayInfo ray;
   Container* container = getContainer();
   // A ray stopped by a shape that is not invincible changes nothing: end stays at full length and
   // mHasTarget keeps its last value.
   if (aimed && container && container->castRay(start, end, ShapeBaseObjectType, &ray))
   {
      ShapeBase* shape = dynamic_cast<ShapeBase*>(ray.object);
      if (shape && shape->isInvincible())
      {
         MatrixF transform(true);
         transform.setPosition(ray.point);
         setWorldTransform(transform);
         mCurrVelocity.set(0, 0, 0);
         end = ray.point;
         Point3F target = shape->getWorldBox().getCenter();
         target.z -= 4;
         // c is how far the target lies along the aim, and the control point sits halfway there,
         // so the curve leaves the muzzle along the aim. With the muzzle at the origin aiming +y
         // and the target at (0, 10, -4), c = 10 and the control point is (0, 5, 0). Only c == 0
         // gives no target; a target behind the muzzle still counts.
         const F32 c = mDot(target - mMuzzlePoint, mMuzzleVector);
         const Point3F control = mMuzzlePoint + mMuzzleVector * (c * 0.5f);
         const bool has = c != 0;
         // Only the server flags a change, which prompts an update carrying the new pair to
         // clients.
         if (!isGhost() && (has != mHasTarget || target != mTargetPoint || control != mControlPoint))
            setMaskBits(TargetMask);
         mTargetPoint = target;
         mControlPoint = control;
         mHasTarget = has;
         if (source) source->enableCollision();
         collisionOn = true;
         const U32 now = Sim::getCurrentTime();
         // With the last report at 5000 ms, a hit at 5800 is skipped and one at 6001 reports.
         // Because mLastReportTime starts at 0, the first report needs the clock past 1000.
         if (now > mLastReportTime + ReportIntervalMs)
         {
            mLastReportTime = now;
            // The script may delete the beam.
            SimObjectPtr<SplineBeam> alive(this);
            onCollision(ray.point, ray.normal, shape);
            if (!alive) return;
         }
      }
   }
   if (source && !collisionOn) source->enableCollision();

   if (isGhost())
   {
      emitParticles(mCurrPosition, end, mCurrVelocity, 32);
      updateSound();
   }
   // Without a muzzle, start and end are both the old position, so mBeamLength becomes 0.
   // mDeltaPos points from the new end back to the old position.
   mLastPos = end;
   mDeltaPos = mCurrPosition - end;
   mCurrPosition = end;
   mBeamLength = (start - mCurrPosition).len();
   MatrixF transform(true);
   transform.setPosition(mCurrPosition);
   setWorldTransform(transform);
}

U32 SplineBeam::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   // The target pair is written in every update whatever the mask; a cleared flag sends only the
   // bit.
   if (stream->writeFlag(mHasTarget))
   {
      stream->write(mTargetPoint.x);
      stream->write(mTargetPoint.y);
      stream->write(mTargetPoint.z);
      stream->write(mControlPoint.x);
      stream->write(mControlPoint.y);
      stream->write(mControlPoint.z);
   }
   return retMask;
}

void SplineBeam::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   // When the flag is clear, the old points stay but are no longer drawn, because renderObject
   // needs mHasTarget.
   mHasTarget = stream->readFlag();
   if (mHasTarget)
   {
      stream->read(&mTargetPoint.x);
      stream->read(&mTargetPoint.y);
      stream->read(&mTargetPoint.z);
      stream->read(&mControlPoint.x);
      stream->read(&mControlPoint.y);
      stream->read(&mControlPoint.z);
   }
}

F32 SplineBeam::getUpdatePriority(CameraScopeQuery* query, U32 updateMask, S32 updateSkips)
{
   F32 priority = Parent::getUpdatePriority(query, updateMask, updateSkips);
   ShapeBase* source = getSourceObject();
   // Updates seen from the shooter's own camera get 0.2 more priority.
   if (source && query->camera == static_cast<NetObject*>(source)) priority += 0.2f;
   return priority;
}

// ---- drawing ----------------------------------------------------------------------------

Point3F SplineBeam::curvePoint(F32 t) const
{
   // Passes through the muzzle at t = 0 and the target at t = 1, leaving along C - M. With M at
   // the origin, C = (0, 5, 0) and T = (0, 10, -4), p(0.5) = (0, 2.5, 0) + (0, 1.25, -1) = (0,
   // 3.75, -1).
   return mMuzzlePoint + (mControlPoint - mMuzzlePoint) * t + (mTargetPoint - mControlPoint) * (t * t);
}

void SplineBeam::advanceFrame(U32 timeMs)
{
   // Unsigned subtraction stays correct across clock wrap, and a negative interval counts as 0.
   // With interval 100 and the last step at 1000, a call at 1100 does not step and one at 1101
   // does.
   if (timeMs - mLastFrameTime <= U32(mBeamData->interval < 0 ? 0 : mBeamData->interval)) return;
   // Without frames there is nothing to step through.
   mFrameIndex = mFrameCount ? (mFrameIndex + 1) % mFrameCount : 0;
   mLastFrameTime = timeMs;
}

void SplineBeam::buildRibbon(const Point3F& camera, U32 timeMs, Vector<Point3F>& points,
                             Vector<Point2F>& texCoords) const
{
   points.clear();
   texCoords.clear();
   // Points sit at t = i / (n - 1), from 0 to 1 inclusive. The tangent is a difference of 1/n,
   // forward, or backward at the last point.
   const S32 n = mBeamData->segmentCount();
   const F32 step = 1.0f / F32(n);
   // u runs from 0 at the muzzle to the straight muzzle-to-target distance times numTexRep; 20
   // units with numTexRep 0.5 gives 10 repeats.
   const F32 length = (curvePoint(0) - curvePoint(1)).len() * mBeamData->numTexRep;
   // A zero offset would divide: the texture then stands still.
   const F32 scroll = mBeamData->uvOffset != 0 ? -F32(timeMs) / mBeamData->uvOffset : 0.0f;
   for (S32 i = 0; i < n; i++)
   {
      const F32 t = F32(i) / F32(n - 1);
      const Point3F p = curvePoint(t);
      const Point3F tangent = i + 1 < n ? curvePoint(t + step) - p : p - curvePoint(t - step);
      // Skipped points make the strip shorter than 2n vertices, possibly empty.
      if (tiny(tangent)) continue;
      // The side vector is perpendicular to both the curve and the line of sight, which keeps the
      // ribbon facing the camera. It vanishes when the camera looks straight along the curve.
      Point3F side = mCross(tangent, p - camera);
      if (tiny(side)) continue;
      side.normalize();
      side *= mBeamData->beamWidth * 0.5f;
      // Scroll shifts every u by the same amount: with uvOffset 500 at 1000 ms, u drops by 2,
      // moving the pattern away from the muzzle.
      const F32 u = t * length + scroll;
      points.push_back(p + side);
      texCoords.push_back(Point2F(u, 0));
      points.push_back(p - side);
      texCoords.push_back(Point2F(u, 1));
   }
}

bool SplineBeam::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (!state->isObjectRendered(this)) return false;
   // Two translucent images are queued, before and after the sorted ones; renderObject draws only
   // for the SortBeforeSorted one.
   for (U32 sortType : {U32(SceneRenderImage::SortBeforeSorted), SortAfterSorted})
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->translucent = true;
      image->sortType = SceneRenderImage::SortType(sortType);
      state->setImageRefPoint(this, image);
      state->insertRenderImage(image);
   }
   return false;
}

void SplineBeam::renderObject(SceneState* state, SceneRenderImage* image)
{
   // Both images come to one draw: a second would double the ribbon's alpha.
   if (!mBeamData || (image && image->sortType != SceneRenderImage::SortBeforeSorted)) return;
   // The shape is drawn only while it is shown and its fade is still visible in 8-bit alpha.
   if (!isHidden() && getFadeValue() > 1.0f / 255.0f) renderProjectile(state);

   const U32 now = Sim::getCurrentTime();
   advanceFrame(now);
   // The ribbon starts at the render-time muzzle; if the source or slot is gone, the last muzzle
   // point stays.
   getMuzzle(true, &mMuzzlePoint, &mMuzzleVector);
   if (!mHasTarget) return;

   Vector<Point3F> points;
   Vector<Point2F> texCoords;
   buildRibbon(state->getCameraPosition(), now, points, texCoords);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // With zero frames, texture is 0 and the strip is plain white. Otherwise GL_MODULATE by white
   // shows the texture's own colours and alpha.
   const U32 texture = mFrameCount ? mFrames[mFrameIndex].getGLName() : 0;
   if (texture)
   {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   }
   glColor4f(1, 1, 1, 1);
   glBegin(GL_TRIANGLE_STRIP);
   for (U32 i = 0; i < points.size(); i++)
   {
      glTexCoord2f(texCoords[i].x, texCoords[i].y);
      glVertex3f(points[i].x, points[i].y, points[i].z);
   }
   glEnd();
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   // Blending and texturing are switched off and the canonical state is restored so that later
   // draws do not inherit this one's GL state.
   dglSetCanonicalState();
}
