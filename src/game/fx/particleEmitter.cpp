/*
 * Runs client-side particle emitters. A pooled store hands out Particle records, and each
 * ParticleEmitter keeps its live particles in a newest-first singly linked list. An emitter ejects
 * particles along a path or in bursts, ages and moves them in advanceTime, and draws them as
 * textured quads. An emitter joins the client scene and process list only once it holds particles.
 * processTick then refreshes its bounds and carries out a deletion that deleteWhenEmpty deferred;
 * gLetGo and setEngineRunning handle emitters still waiting when the engine stops. Every random
 * choice here draws from the single generator gParticleRandom.
 */
#include "game/fx/particleEmitter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/simBase.h"
#include "console/simEvents.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "game/gameProcess.h"
#include "math/mMath.h"
#include "math/mQuat.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "terrain/sky.h"

// Fixed seed, so the sequence of ejection angles, speeds and picks repeats from run to run.
MRandomLCG gParticleRandom(1);

// ---- the particle store ---------------------------------------------------------------------

namespace
{
// Every block the store ever allocated; destroy frees them all and nothing else frees one.
Vector<Particle*> sBlocks;
// Head of the free particles, threaded through nextInEngine; a released particle is pushed on top
// and handed out next.
Particle* sFreeList = nullptr;
bool sStoreExists = false;

// The draw order of one render call; kept between draws.
struct SortParticle
{
   Particle* particle;
   F32 depth;
};
// Reused by every render call, so its storage is kept rather than reallocated each frame.
Vector<SortParticle> sRenderList;

// Runs the deletion an owner asked for outside the owner's own call.
class EmitterDeleteEvent : public SimEvent
{
public:
   // The event is posted with the emitter as its target, so the deletion runs at the next event
   // pass, outside the call that asked for it.
   void process(SimObject* object) override { object->deleteObject(); }
};

// The emitters let go that are still registered, and whether the engine
// runs (ticks and events still come).
std::vector<ParticleEmitter*> gLetGo;
// Cleared by setEngineRunning(false); deleteWhenEmpty then deletes at once instead of waiting for
// a tick.
bool gEngineRunning = true;
} // namespace

void ParticleStore::init()
{
   sStoreExists = true;
}

void ParticleStore::destroy()
{
   for (Particle* block : sBlocks)
      delete[] block;
   sBlocks.clear();
   sFreeList = nullptr;
   sStoreExists = false;
}

bool ParticleStore::exists()
{
   // True from init until destroy, and also while any block is still held.
   return sStoreExists || !sBlocks.empty();
}

Particle* ParticleStore::alloc(ParticleEmitter* owner)
{
   if (!sFreeList)
   {
      // A new block is made only when the free list is empty, so blocks accumulate to the peak
      // number of live particles and are never returned one by one.
      Particle* block = new Particle[BlockSize];
      sBlocks.push_back(block);
      // Handed out from the block's end, so an emitter's newest-first list
      // walks a fresh block in rising addresses.
      for (U32 i = 0; i < BlockSize; i++)
         block[i].nextInEngine = i > 0 ? &block[i - 1] : nullptr;
      sFreeList = &block[BlockSize - 1];
   }
   Particle* particle = sFreeList;
   sFreeList = particle->nextInEngine;
   // Zeroing clears every field, the list links included; the caller sets nextInList, and the data
   // block fills in the rest.
   std::memset(static_cast<void*>(particle), 0, sizeof(Particle));
   particle->currentOwner = owner;
   return particle;
}

void ParticleStore::release(Particle* particle)
{
   // No owner or list bookkeeping here: the caller must have unlinked the particle from its
   // emitter's list first.
   particle->nextInEngine = sFreeList;
   sFreeList = particle;
}

U32 ParticleStore::getBlockCount()
{
   return sBlocks.size();
}

// ---- ParticleEmitter ------------------------------------------------------------------------

ParticleEmitter::ParticleEmitter()
    : mEmitterData(nullptr), mBoundsDirty(true), mParticleListHead(nullptr), mInternalClock(0),
      mNextParticleTime(0), mLastPosition(0, 0, 0), mHasLastPosition(false), mDeleteWhenEmpty(false),
      mDeleteOnTick(false), mDeletePosted(false), mLifetimeMS(0), mElapsedTimeMS(0)
{
   // A client object of its own: never sent anywhere.
   clearNetFlags(Ghostable);
   // Until an owner sets them, the keys of a default particle.
   for (S32 i = 0; i < 4; i++)
   {
      mSizes[i] = 1.0f;
      mColors[i].set(1, 1, 1, 1);
   }
}

ParticleEmitter::~ParticleEmitter() {}

bool ParticleEmitter::onNewDataBlock(GameBaseData* dataBlock)
{
   ParticleEmitterData* data = dynamic_cast<ParticleEmitterData*>(dataBlock);
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mEmitterData = data;
   scriptOnNewDataBlock();
   return true;
}

bool ParticleEmitter::onAdd()
{
   // The data block must be a ParticleEmitterData; mEmitterData is set before Parent::onAdd so
   // anything it triggers already sees the typed pointer.
   if (!mDataBlock || !dynamic_cast<ParticleEmitterData*>(mDataBlock)) return false;
   mEmitterData = static_cast<ParticleEmitterData*>(mDataBlock);
   if (!Parent::onAdd()) return false;
   // Ticked only once it holds particles (joinClientScene).
   unlinkFromProcessList();
   mLifetimeMS = mEmitterData->lifetimeMS;
   if (mEmitterData->lifetimeVarianceMS != 0)
   {
      const S32 v = mEmitterData->lifetimeVarianceMS;
      // The remainder lies in 0..2v, so after subtracting v the lifetime varies by up to v either
      // way; with v = 100 it lands in lifetime-100..lifetime+100.
      mLifetimeMS += S32(gParticleRandom.nextInt() % U32(2 * v + 1)) - v;
   }
   return true;
}

void ParticleEmitter::onRemove()
{
   // After ParticleStore::destroy the blocks are gone, so the particles are not pushed onto the
   // free list.
   if (ParticleStore::exists())
      for (Particle* p = mParticleListHead; p;)
      {
         Particle* next = p->nextInList;
         ParticleStore::release(p);
         p = next;
      }
   mParticleListHead = nullptr;
   mParticleCount = 0;
   // Only an emitter that deleteWhenEmpty registered can be in gLetGo.
   if (mDeleteWhenEmpty)
      gLetGo.erase(std::remove(gLetGo.begin(), gLetGo.end(), this), gLetGo.end());
   removeFromScene();
   Parent::onRemove();
}

void ParticleEmitter::setEngineRunning(bool running)
{
   gEngineRunning = running;
   if (running) return;
   while (!gLetGo.empty())
   {
      ParticleEmitter* emitter = gLetGo.back();
      gLetGo.pop_back();
      // Cleared first so the emitter's onRemove does not search gLetGo for an entry already
      // popped.
      emitter->mDeleteWhenEmpty = false;
      emitter->deleteObject();
   }
}

void ParticleEmitter::setWorldTransform(const MatrixF& transform)
{
   // Cleared before the base call, so processTick stops reapplying the transform until a particle
   // grows the box again.
   mBoundsDirty = false;
   Parent::setWorldTransform(transform);
}

U32 ParticleEmitter::getParticleCount() const
{
   U32 count = 0;
   // Counts by walking the list, independent of mParticleCount.
   for (Particle* p = mParticleListHead; p; p = p->nextInList)
      count++;
   return count;
}

void ParticleEmitter::setColors(const ColorF colors[4])
{
   for (S32 i = 0; i < 4; i++)
      mColors[i] = colors[i];
}

void ParticleEmitter::setSizes(const F32 sizes[4])
{
   for (S32 i = 0; i < 4; i++)
      mSizes[i] = sizes[i];
}

void ParticleEmitter::deleteWhenEmpty()
{
   // Not yet added: only the flag is set, and it takes effect once the emitter runs.
   if (!isProperlyAdded())
   {
      mDeleteWhenEmpty = true;
      return;
   }
   if (!gEngineRunning)
   {
      deleteObject();
      return;
   }
   // Registered only on the first call, so repeated calls leave a single entry.
   if (!mDeleteWhenEmpty) gLetGo.push_back(this);
   mDeleteWhenEmpty = true;
   // Without a particle it was never ticked, and no tick would come to
   // remove it: it goes at the next event pass instead.
   if (isProperlyAdded() && !isInProcessList() && !mDeletePosted)
   {
      mDeletePosted = true;
      Sim::postEvent(new EmitterDeleteEvent, Sim::getCurrentTime(), this);
   }
}

bool ParticleEmitter::ejectionStopped() const
{
   // A lifetime of zero or less never stops ejection.
   return mLifetimeMS > 0 && mElapsedTimeMS > mLifetimeMS;
}

void ParticleEmitter::emitParticles(const Point3F& point, const Point3F& axis, const Point3F& velocity,
                                    U32 ms)
{
   if (ejectionStopped()) return;
   // The first call has no previous position and ejects everything at point; later calls spread
   // ejections from the last end to point.
   emitParticlesBetween(mHasLastPosition ? mLastPosition : point, point, axis, velocity, ms);
}

void ParticleEmitter::advanceNewParticle(U32 ms)
{
   Particle* particle = mParticleListHead;
   // The new particle is the list head; ms is the frame time left after its ejection, and if that
   // exceeds its lifetime it is dropped at once instead of moved.
   if (ms > particle->totalLifetime)
   {
      mParticleListHead = particle->nextInList;
      ParticleStore::release(particle);
      mParticleCount--;
   }
   else if (ms != 0)
      updateParticle(particle, ms);
}

Point3F ParticleEmitter::sideAxisOf(const Point3F& axis)
{
   // Crossing with z degenerates when the axis is close to z, so y is used once |axis.z| reaches
   // 0.9.
   Point3F side = mathFabs(axis.z) < 0.9f ? mCross(axis, Point3F(0, 0, 1)) : mCross(axis, Point3F(0, 1, 0));
   side.normalize();
   return side;
}

void ParticleEmitter::emitParticlesBetween(const Point3F& start, const Point3F& end, const Point3F& axis,
                                           const Point3F& velocity, U32 ms)
{
   if (ejectionStopped()) return;
   const Point3F sideAxis = sideAxisOf(axis);

   U32 t = 0;
   bool grew = false;
   const Point3F span = end - start;
   // mNextParticleTime carries the time still owed to the next ejection from the last call. With
   // period 30 and ms 50, one particle is ejected at t = 30 and 10 ms remain owed. On the next 50
   // ms call that particle is ejected at t = 10, a fifth of the way along the span, and moved by
   // the remaining 40 ms.
   if (mNextParticleTime != 0)
   {
      // The owed time outlasts this call: nothing is ejected, and the wait shrinks by ms.
      if (mNextParticleTime > ms)
      {
         mInternalClock += ms;
         mNextParticleTime -= ms;
         mLastPosition = end;
         mHasLastPosition = true;
         return;
      }
      mInternalClock += mNextParticleTime;
      t = mNextParticleTime;
      // With ms zero the ejection is placed at the end of the span.
      const F32 f = ms ? F32(t) / F32(ms) : 1.0f;
      bool boxGrew = false;
      if (addParticle(start + span * f, axis, velocity, sideAxis, &boxGrew))
      {
         grew = boxGrew;
         advanceNewParticle(ms - t);
      }
      mNextParticleTime = 0;
   }

   while (t < ms)
   {
      U32 period = U32(mEmitterData->ejectionPeriodMS);
      if (mEmitterData->periodVarianceMS != 0)
      {
         const S32 v = mEmitterData->periodVarianceMS;
         // Each period varies by up to v either way, drawn anew for every ejection.
         period += S32(gParticleRandom.nextInt() % U32(2 * v + 1)) - v;
      }
      if (t + period > ms)
      {
         // This ejection falls in a later call; the part of its period beyond ms is carried over.
         mNextParticleTime = t + period - ms;
         mInternalClock += ms - t;
         break;
      }
      mInternalClock += period;
      t += period;
      bool boxGrew = false;
      if (addParticle(start + span * (F32(t) / F32(ms)), axis, velocity, sideAxis, &boxGrew))
      {
         grew |= boxGrew;
         // With overrideAdvance set, particles made in this loop start where they were ejected
         // instead of being moved by the rest of the frame.
         if (!mEmitterData->overrideAdvance) advanceNewParticle(ms - t);
      }
   }

   // The box only grows here; processTick turns the dirty flag into a fresh world box.
   if (grew) mBoundsDirty = true;
   if (mParticleListHead) joinClientScene();
   mLastPosition = end;
   mHasLastPosition = true;
}

void ParticleEmitter::emitParticleBurst(const Point3F& centre, const Point3F& axisIn, F32 radius,
                                        const Point3F& velocity, S32 count)
{
   if (ejectionStopped()) return;
   Point3F axis = axisIn;
   // An axis with every component's square at most 0.0001 is treated as +z.
   if (axis.x * axis.x <= 0.0001f && axis.y * axis.y <= 0.0001f && axis.z * axis.z <= 0.0001f)
      axis.set(0, 0, 1);
   // x and y complete a frame around the axis; the cross with y is used when the axis is within
   // about 0.98 of z.
   Point3F x = mathFabs(axis.z) >= 0.98f ? mCross(axis, Point3F(0, 1, 0)) : mCross(axis, Point3F(0, 0, 1));
   x.normalize();
   Point3F y = mCross(axis, x);
   y.normalize();

   for (S32 i = 0; i < count; i++)
   {
      const F32 u1 = gParticleRandom.randF();
      const F32 u2 = gParticleRandom.randF();
      const F32 u3 = gParticleRandom.randF();
      // Offsets fill a box: -radius..radius along x and y, and 0..radius along the axis, so a
      // burst sits on the axis side of the centre.
      const Point3F offset = y * ((1 - 2 * u1) * radius) + x * ((1 - 2 * u2) * radius) + axis * (u3 * radius);
      Point3F direction = offset;
      direction.normalize();
      bool boxGrew;
      // Each particle flies outward from the centre along its offset, and the burst axis serves as
      // its side axis for the theta tilt.
      addParticle(centre + offset, direction, velocity, axis, &boxGrew);
   }

   // The object box is replaced by a cube of half-size radius around the centre, whatever growBox
   // reported.
   mObjectBox.min = centre - Point3F(radius, radius, radius);
   mObjectBox.max = centre + Point3F(radius, radius, radius);
   resetWorldBox();
   if (mParticleListHead) joinClientScene();
   // The next emitParticles starts from its own point instead of a path from the burst.
   mHasLastPosition = false;
}

void ParticleEmitter::joinClientScene()
{
   // Already in the scene or container: joining twice is avoided, so the call is cheap every
   // frame.
   if (getSceneGraph() || getContainer()) return;
   if (gClientSceneGraph) gClientSceneGraph->addObjectToScene(this);
   gClientContainer.addObject(this);
   // Linked ahead of the current head of the client process list, so ticks now reach it.
   linkProcessBefore(gClientProcessList.getHead());
}

bool ParticleEmitter::growBox(const Point3F& p)
{
   Box3F& box = mObjectBox;
   // Max is exclusive: a point exactly on a max face still widens the box, and setMin and setMax
   // widen only the axes it lies outside.
   if (p.x >= box.min.x && p.x < box.max.x && p.y >= box.min.y && p.y < box.max.y && p.z >= box.min.z &&
       p.z < box.max.z)
      return false;
   box.min.setMin(p);
   box.max.setMax(p);
   return true;
}

bool ParticleEmitter::addParticle(const Point3F& position, const Point3F& axis, const Point3F& velocity,
                                  const Point3F& sideAxis, bool* grew)
{
   const Vector<ParticleData*>& blocks = mEmitterData->particleDataBlocks;
   if (blocks.empty()) return false;
   if (mParticleCount >= U32(MaxParticles))
   {
      // The warning is printed once per data block; every later ejection past the bound is still
      // skipped.
      if (!mEmitterData->particleLimitWarned)
         Con::warnf("ParticleEmitterData(%s) more than %d live particles in one emitter; skipping ejections.",
                    mEmitterData->getName() ? mEmitterData->getName() : "", S32(MaxParticles));
      mEmitterData->particleLimitWarned = true;
      return false;
   }

   Particle* particle = ParticleStore::alloc(this);
   mParticleCount++;
   // Pushed at the head, so the list stays newest first and advanceNewParticle can find the new
   // particle there.
   particle->nextInList = mParticleListHead;
   mParticleListHead = particle;

   // Theta, drawn between thetaMin and thetaMax degrees, tilts the direction away from the axis
   // about the side axis. Phi then turns it around the axis by phiReferenceVel degrees per second
   // of the emitter's clock, plus up to phiVariance.
   const F32 theta =
       gParticleRandom.randF() * (mEmitterData->thetaMax - mEmitterData->thetaMin) + mEmitterData->thetaMin;
   const F32 phi = F32(mInternalClock) * 0.001f * mEmitterData->phiReferenceVel +
                   gParticleRandom.randF() * mEmitterData->phiVariance;

   Point3F direction = axis;
   MatrixF rotate;
   rotate.set(AngAxisF(sideAxis, mDegToRad(theta)));
   rotate.mulP(direction);
   rotate.set(AngAxisF(axis, mDegToRad(phi)));
   rotate.mulP(direction);

   // The speed lies in ejectionVelocity plus or minus velocityVariance.
   const F32 speed = mEmitterData->ejectionVelocity +
                     gParticleRandom.randF() * mEmitterData->velocityVariance * 2 -
                     mEmitterData->velocityVariance;
   particle->pos = position + direction * mEmitterData->ejectionOffset;
   particle->vel = direction * speed;
   particle->orientDir = direction;
   particle->acc.set(0, 0, 0);
   particle->currentAge = 0;

   const U32 n = blocks.size();
   // Maps the draw to an index in 0..n-1; with n = 3 a draw of 0.5 gives ceil(1.5) = 2 and index
   // 1, and a draw of exactly 0 gives index 0.
   U32 pick = U32(mathCeil(gParticleRandom.randF() * F32(n)));
   pick = pick == 0 ? 0 : (pick > n ? n - 1 : pick - 1);
   blocks[pick]->initializeParticle(particle, velocity);

   *grew = growBox(particle->pos);
   return true;
}

void ParticleEmitter::updateParticle(Particle* particle, U32 ms) const
{
   updateParticle(particle, ms, Sky::getWindVelocity());
}

void ParticleEmitter::updateParticle(Particle* particle, U32 ms, const Point3F& wind) const
{
   const ParticleData* data = particle->dataBlock;
   const F32 t = F32(ms) * 0.001f;
   // Acceleration combines the particle's own term, drag against its velocity, the wind term and
   // gravity of 9.81 along -z. One explicit step then updates velocity first and moves by the new
   // velocity.
   const Point3F a = particle->acc - particle->vel * data->dragCoefficient - wind * data->windCoefficient +
                     Point3F(0, 0, -9.81f) * data->gravityCoefficient;
   particle->vel += a * t;
   particle->pos += particle->vel * t;

   // f is the fraction of life used; a zero lifetime counts as fully aged.
   const F32 f = particle->totalLifetime ? F32(particle->currentAge) / F32(particle->totalLifetime) : 1.0f;
   S32 i = 1;
   // Finds the first key after key 0 whose time is at least f. With times {0, 0.3, 0.7, 1} and f =
   // 0.5 this gives i = 2 and s = (0.5 - 0.3) / 0.4 = 0.5, halfway between keys 1 and 2.
   while (i < 4 && f > data->times[i])
      i++;
   // Past the last key time the last colour and size hold.
   if (i == 4)
   {
      // This branch takes colour and size from the data block, even when the emitter's own keys
      // are in use.
      particle->color = data->colors[3];
      particle->size = data->sizes[3];
      return;
   }
   // Two equal key times: the later key holds, as at the span's end.
   const F32 span = data->times[i] - data->times[i - 1];
   const F32 s = span > 0 ? (f - data->times[i - 1]) / span : 1.0f;
   const ColorF* colors = mEmitterData && mEmitterData->useEmitterColors ? mColors : data->colors;
   const F32* sizes = mEmitterData && mEmitterData->useEmitterSizes ? mSizes : data->sizes;
   particle->color.red = (1 - s) * colors[i - 1].red + s * colors[i].red;
   particle->color.green = (1 - s) * colors[i - 1].green + s * colors[i].green;
   particle->color.blue = (1 - s) * colors[i - 1].blue + s * colors[i].blue;
   particle->color.alpha = (1 - s) * colors[i - 1].alpha + s * colors[i].alpha;
   particle->size = (1 - s) * sizes[i - 1] + s * sizes[i];
}

U32 ParticleEmitter::emitTimeMS(F32 ms)
{
   // The negated test also turns NaN into zero.
   if (!(ms > 0.0f)) return 0;
   return ms < F32(MaxEmitMS) ? U32(ms) : U32(MaxEmitMS);
}

void ParticleEmitter::advanceTime(F32 dt)
{
   // Truncated to whole milliseconds; a dt under 1 ms ages nothing.
   const U32 n = U32(dt * 1000.0f);
   mElapsedTimeMS += S32(n);
   if (n == 0) return;

   // One pass ages, drops and moves: a survivor's update does not depend on
   // the others, and an emptied list updates nothing either way.
   const Point3F wind = Sky::getWindVelocity();
   Particle** link = &mParticleListHead;
   while (Particle* p = *link)
   {
      p->currentAge += n;
      // A particle is dropped once its age reaches its lifetime, not only when it passes it.
      if (p->currentAge >= p->totalLifetime)
      {
         *link = p->nextInList;
         ParticleStore::release(p);
         mParticleCount--;
         continue;
      }
      updateParticle(p, n, wind);
      link = &p->nextInList;
   }
   // Deletion waits for processTick instead of happening inside this call.
   if (!mParticleListHead && mDeleteWhenEmpty) mDeleteOnTick = true;
}

void ParticleEmitter::processTick(const Move* move)
{
   Parent::processTick(move);
   if (mBoundsDirty)
   {
      // Reapplying the same transform recomputes the world box from the grown object box and
      // clears mBoundsDirty.
      const MatrixF transform = mObjectToWorld;
      setWorldTransform(transform);
   }
   if (mDeleteOnTick) deleteObject();
}

bool ParticleEmitter::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // Already submitted for this scene state and key, so a second image is not queued.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->translucent = true;
      image->sortType = SceneRenderImage::SortByPoint;
      state->setImageRefPoint(this, image);
      state->insertRenderImage(image);
   }
   return false;
}

void ParticleEmitter::renderBillboard(const Particle& particle, const MatrixF& modelview) const
{
   // The lighting state is updated while drawing, though the method is const.
   qkParticleLightingFlags& flags = const_cast<qkParticleLightingFlags&>(mLighting);
   qkSetupParticleLighting(particle.color, particle.dataBlock->qkAllowLighting, flags);
   // Age in ms times spinSpeed in degrees per second: age/1000 seconds times spinSpeed times
   // pi/180 radians, folded into one divide by 180000.
   const F32 angle = F32(particle.currentAge) * particle.spinSpeed * M_PI_F / 180000.0f;
   const F32 sa = mathSin(angle), ca = mathCos(angle);
   const F32 half = particle.size * 0.5f;
   static const F32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
   static const F32 uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
   MatrixF facing = modelview;
   // The transposed modelview turns the quad in the x-z plane to face the camera; the corners are
   // rotated by the spin angle first.
   facing.transpose();
   glBegin(GL_QUADS);
   for (S32 i = 0; i < 4; i++)
   {
      const F32 x = corners[i][0], z = corners[i][1];
      Point3F corner(x * ca - z * sa, 0, x * sa + z * ca);
      facing.mulP(corner);
      corner = corner * half + particle.pos;
      glTexCoord2f(uv[i][0], uv[i][1]);
      glVertex3f(corner.x, corner.y, corner.z);
   }
   glEnd();
}

void ParticleEmitter::renderOriented(const Particle& particle, const Point3F& camera) const
{
   Point3F d = mEmitterData->orientOnVelocity ? particle.vel : particle.orientDir;
   // With no velocity there is no direction to orient on, so the particle is not drawn.
   if (mEmitterData->orientOnVelocity && d.len() == 0) return;
   // c is across both the line of sight and the direction, so the quad is stretched along d and
   // seen face-on.
   Point3F c = mCross(particle.pos - camera, d);
   c.normalize();
   d.normalize();
   const F32 half = particle.size * 0.5f;
   c *= half;
   d *= half;
   qkParticleLightingFlags& flags = const_cast<qkParticleLightingFlags&>(mLighting);
   qkSetupParticleLighting(particle.color, particle.dataBlock->qkAllowLighting, flags);
   const Point3F p0 = particle.pos - d + c, p1 = particle.pos - d - c;
   const Point3F p2 = particle.pos + d - c, p3 = particle.pos + d + c;
   glBegin(GL_QUADS);
   glTexCoord2f(0, 0);
   glVertex3f(p0.x, p0.y, p0.z);
   glTexCoord2f(0, 1);
   glVertex3f(p1.x, p1.y, p1.z);
   glTexCoord2f(1, 1);
   glVertex3f(p2.x, p2.y, p2.z);
   glTexCoord2f(1, 0);
   glVertex3f(p3.x, p3.y, p3.z);
   glEnd();
}

void ParticleEmitter::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!mEmitterData) return;
   GLint viewport[4];
   glGetIntegerv(GL_VIEWPORT, viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   {
      MatrixF transform = mObjectToWorld;
      dglMultMatrix(transform);
   };

   MatrixF modelview;
   dglGetModelview(modelview);
   Point3F row1;
   // Row 1 of the modelview gives the view's depth axis; each entry stores the particle's depth
   // along it.
   modelview.getRow(1, &row1);
   sRenderList.clear();
   bool lightingWanted = false;
   for (Particle* p = mParticleListHead; p; p = p->nextInList)
   {
      sRenderList.push_back({p, mDot(p->pos, row1)});
      lightingWanted |= p->dataBlock->qkAllowLighting;
   }

   glEnable(GL_BLEND);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   // Additive blending by default; invAlpha tracks the current mode so glBlendFunc is called only
   // when a particle's data block asks for a change.
   glBlendFunc(GL_SRC_ALPHA, GL_ONE);
   glDepthMask(GL_FALSE);
   qkBeginParticleLighting(mLighting, lightingWanted);

   bool invAlpha = false;
   const Point3F camera = state->getCameraPosition();
   for (const SortParticle& entry : sRenderList)
   {
      const Particle& particle = *entry.particle;
      const ParticleData* data = particle.dataBlock;
      if (data->useInvAlpha != invAlpha)
      {
         invAlpha = data->useInvAlpha;
         glBlendFunc(GL_SRC_ALPHA, invAlpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
      }
      U32 frame = 0;
      if (data->animateTexture && data->numFrames)
         frame = U32(F32(data->framesPerSec) * F32(particle.currentAge) * 0.001f) % data->numFrames;
      glBindTexture(GL_TEXTURE_2D, data->textures[frame].getGLName());
      if (mEmitterData->orientParticles)
         renderOriented(particle, camera);
      else
         renderBillboard(particle, modelview);
   }

   // Restores the GL state in the reverse order it was set, including the viewport read at the
   // start.
   qkEndParticleLighting(mLighting);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDepthMask(GL_TRUE);
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
