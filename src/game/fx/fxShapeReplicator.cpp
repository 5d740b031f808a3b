/*
 * Scatters copies of one shape as locked fxShapeReplicatedStatic objects at random spots in a ring
 * around the replicator, each with its own random turn and scale. The server sends its settings in
 * packUpdate. Each client ghost builds its own copies once beginReplication has run, either from
 * StartClientReplication or at once while the mission is edited. The server places copies only
 * when Interactions is on, so that objects can collide with them. While editing, the replicator
 * also puts itself in the scene so that renderObject can draw the rings of the placement area.
 */
#include "game/fx/fxShapeReplicator.h"

#include <cmath>

#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/dglMatrix.h"
#include "editors/missionEditing.h"
#include "game/fx/fxFoliageReplicator.h"
#include "game/world/tsStatic.h"
#include "lighting/qkObjectLighting.h"
#include "math/mMath.h"
#include "math/mQuat.h"
#include "math/mathTypes.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneState.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(fxShapeReplicator, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(fxShapeReplicator, "Scatters many copies of one shape (rocks, trees, crates) at random over "
                                   "the ground in an elliptical ring around itself, with random scale and "
                                   "rotation. The same seed places them in the same spots on every machine.");

namespace
{
// The fraction from randF scales the span: lo 2, hi 6 and a fraction of 0.25 give 2 + 0.25 * 4 =
// 3.
F32 randomIn(MRandomLCG& random, F32 lo, F32 hi)
{
   return lo + random.randF() * (hi - lo);
}

// The "Lighting" field group only; the run-time light list and shadows
// belong to each object.
void copyLightingFields(const qkLightingSettings& from, qkLightingSettings& to)
{
   to.receiveSunLight = from.receiveSunLight;
   to.receiveLMLighting = from.receiveLMLighting;
   to.useAdaptiveSelfIllumination = from.useAdaptiveSelfIllumination;
   to.useCustomAmbientLighting = from.useCustomAmbientLighting;
   to.customAmbientSelfIllumination = from.customAmbientSelfIllumination;
   to.customAmbientLighting = from.customAmbientLighting;
   to.lightGroupName = from.lightGroupName;
   to.disableDynamicShadows = from.disableDynamicShadows;
   to.disableDynamicShadowMove = from.disableDynamicShadowMove;
   to.disableDynamicShadowAnimate = from.disableDynamicShadowAnimate;
}
} // namespace

// mShapeFile starts as an interned empty string, so placeShapes places nothing until a shape file
// is set.
fxShapeReplicator::fxShapeReplicator()
    : mPlacementColour(0.4f, 0.0f, 0.8f, 1.0f), mShapeFile(gStringTable->insert(""))
{
   // These masks let container queries treat the replicator as a static, rendered shape object.
   mTypeMask |=
       TypeMasks::StaticObjectType | TypeMasks::StaticTSObjectType | TypeMasks::StaticRenderedObjectType;
   // ScopeAlways gives every client a ghost wherever its camera is, since clients place their own
   // copies from the settings the ghost receives.
   mNetFlags |= Ghostable | ScopeAlways;
}

fxShapeReplicator::~fxShapeReplicator()
{
   // clearShapes empties mShapes, so calling it here after onRemove has already cleared the copies
   // does nothing more.
   clearShapes();
}

void fxShapeReplicator::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Debugging");
   addField("HideReplications", TypeBool, Offset(mHideReplications, fxShapeReplicator), 1, nullptr,
            "Place no copies (for editing); the area can still be shown.");
   addField("ShowPlacementArea", TypeBool, Offset(mShowPlacementArea, fxShapeReplicator), 1, nullptr,
            "Draw the inner and outer rings of the area in the mission editor.");
   addField("PlacementAreaHeight", TypeS32, Offset(mPlacementAreaHeight, fxShapeReplicator), 1, nullptr,
            "Height in units of the rings drawn by ShowPlacementArea.");
   addField("PlacementColour", TypeColorF, Offset(mPlacementColour, fxShapeReplicator), 1, nullptr,
            "Colour of the rings drawn by ShowPlacementArea.");
   endGroup("Debugging");
   addGroup("Media");
   addField("ShapeFile", TypeFilename, Offset(mShapeFile, fxShapeReplicator), 1, nullptr,
            "Shape file (.dts) to copy.");
   endGroup("Media");
   addGroup("Replications");
   addField("Seed", TypeS32, Offset(mSeed, fxShapeReplicator), 1, nullptr,
            "Seed of the random placement; the same seed gives the same layout.");
   addField("ShapeCount", TypeS32, Offset(mShapeCount, fxShapeReplicator), 1, nullptr,
            "Number of copies to place, at most 50000 (more is taken as 50000 with a warning); all "
            "placing stops after 100000 tries in all.");
   addField("ShapeRetries", TypeS32, Offset(mShapeRetries, fxShapeReplicator), 1, nullptr,
            "Random spots tried for each copy before it is left out, at most 1000.");
   endGroup("Replications");
   addGroup("Placement Radius");
   addField("InnerRadiusX", TypeS32, Offset(mInnerRadiusX, fxShapeReplicator), 1, nullptr,
            "Half-width in units along the object's x axis of the empty middle of the area.");
   addField("InnerRadiusY", TypeS32, Offset(mInnerRadiusY, fxShapeReplicator), 1, nullptr,
            "Half-width in units along the object's y axis of the empty middle of the area.");
   addField("OuterRadiusX", TypeS32, Offset(mOuterRadiusX, fxShapeReplicator), 1, nullptr,
            "Half-width in units along the object's x axis of the whole area.");
   addField("OuterRadiusY", TypeS32, Offset(mOuterRadiusY, fxShapeReplicator), 1, nullptr,
            "Half-width in units along the object's y axis of the whole area.");
   endGroup("Placement Radius");
   addGroup("Restraints", "Where copies may be placed and how they are turned.");
   addField("AllowOnTerrain", TypeBool, Offset(mAllowOnTerrain, fxShapeReplicator), 1, nullptr,
            "Allow copies on terrain.");
   addField("AllowOnInteriors", TypeBool, Offset(mAllowOnInteriors, fxShapeReplicator), 1, nullptr,
            "Allow copies on interiors (buildings).");
   addField("AllowOnStatics", TypeBool, Offset(mAllowOnStatics, fxShapeReplicator), 1, nullptr,
            "Allow copies on static shapes.");
   addField("AllowOnWater", TypeBool, Offset(mAllowOnWater, fxShapeReplicator), 1, nullptr,
            "Allow copies where there is water; see AllowWaterSurface.");
   addField("AllowWaterSurface", TypeBool, Offset(mAllowWaterSurface, fxShapeReplicator), 1, nullptr,
            "Place copies on the water's surface; false places them on the ground under it.");
   addField(
       "AlignToTerrain", TypeBool, Offset(mAlignToTerrain, fxShapeReplicator), 1, nullptr,
       "Turn each copy by the slope of the ground under it (see TerrainAlignment) instead of at random.");
   addField("Interactions", TypeBool, Offset(mInteractions, fxShapeReplicator), 1, nullptr,
            "Also place the copies on the server, so that objects collide with them; false places them on "
            "clients only.");
   addField("AllowedTerrainSlope", TypeS32, Offset(mAllowedTerrainSlope, fxShapeReplicator), 1, nullptr,
            "Steepest slope in degrees on which a copy may stand, 0 to 90.");
   addField("TerrainAlignment", TypePoint3F, Offset(mTerrainAlignment, fxShapeReplicator), 1, nullptr,
            "With AlignToTerrain, a copy is turned about each axis by that component of the ground's normal "
            "times this factor, in radians: on flat ground (normal 0 0 1) the default 1 1 1 turns every "
            "copy by 1 radian about z.");
   endGroup("Restraints");
   addGroup("Object Transforms");
   addField("FixShapeAspect", TypeBool, Offset(mFixShapeAspect, fxShapeReplicator), 1, nullptr,
            "Scale copies evenly by a random x scale; false picks each axis's scale on its own.");
   addField("ShapeScaleMin", TypePoint3F, Offset(mShapeScaleMin, fxShapeReplicator), 1, nullptr,
            "Least scale of a copy on each axis.");
   addField("ShapeScaleMax", TypePoint3F, Offset(mShapeScaleMax, fxShapeReplicator), 1, nullptr,
            "Greatest scale of a copy on each axis.");
   addField("ShapeRotateMin", TypePoint3F, Offset(mShapeRotateMin, fxShapeReplicator), 1, nullptr,
            "Least random rotation of a copy in degrees about each axis.");
   addField("ShapeRotateMax", TypePoint3F, Offset(mShapeRotateMax, fxShapeReplicator), 1, nullptr,
            "Greatest random rotation of a copy in degrees about each axis.");
   addField("OffsetZ", TypeS32, Offset(mOffsetZ, fxShapeReplicator), 1, nullptr,
            "Height in units added to each copy's place, negative to sink it into the ground.");
   endGroup("Object Transforms");
   // This adds the Lighting field group, which copyLightingFields copies onto each copy.
   qkInitLightingFields();
}

const char* fxShapeReplicator::objectName() const
{
   // An unnamed object gives no name, so an empty string is used to keep the "[%s]" warnings
   // printable.
   const char* name = getName();
   return name ? name : "";
}

bool fxShapeReplicator::onAdd()
{
   if (!Parent::onAdd()) return false;
   // The name goes to every client: only one inside the game's tree.
   if (!isGhost())
   {
      mGoodShapeFile = gStringTable->insert("");
      ResourceManager::keepSentFileName("fxShapeReplicator::onAdd", mShapeFile, mGoodShapeFile);
   }
   // Joining the replicator set is how StartClientReplication finds the client ghosts.
   if (SimSet* set = Sim::getfxReplicatorSet()) set->addObject(this);
   // The replicator's own box is a unit cube at its origin, because the copies are separate
   // objects with their own bounds.
   mObjectBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjectBox.max.set(0.5f, 0.5f, 0.5f);
   resetWorldBox();
   // While editing, the object joins the scene so renderObject can draw the rings, and a client
   // ghost made now starts replicating at once instead of waiting for StartClientReplication.
   if (gMissionEditing)
   {
      setRenderTransform(mObjectToWorld);
      addToScene();
      mAddedToScene = true;
      if (isGhost()) mReplicationStarted = true;
   }
   // The server places its copies here (replicate does so only with Interactions on); clients wait
   // for beginReplication.
   if (!isGhost()) replicate();
   return true;
}

void fxShapeReplicator::onRemove()
{
   // The replicator leaves the set before teardown so StartClientReplication no longer reaches it,
   // and its copies are deleted before the parent removes it.
   if (SimSet* set = Sim::getfxReplicatorSet()) set->removeObject(this);
   if (mAddedToScene)
   {
      removeFromScene();
      mAddedToScene = false;
   }
   clearShapes();
   Parent::onRemove();
}

void fxShapeReplicator::onEditorEnable()
{
   // mAddedToScene keeps the scene membership from being added or removed twice across onAdd,
   // onRemove and editor toggles.
   if (!mAddedToScene)
   {
      setRenderTransform(mObjectToWorld);
      addToScene();
      mAddedToScene = true;
   }
}

void fxShapeReplicator::onEditorDisable()
{
   if (mAddedToScene)
   {
      removeFromScene();
      mAddedToScene = false;
   }
}

void fxShapeReplicator::inspectPostApply()
{
   // After an inspector edit the server rebuilds its own copies and marks both masks, so clients
   // receive the new settings and, if replicating, rebuild theirs in unpackUpdate.
   Parent::inspectPostApply();
   replicate();
   setMaskBits(ReplicationMask | mLightingMask);
}

void fxShapeReplicator::beginReplication()
{
   // The flag also makes every later unpackUpdate with new settings rebuild this ghost's copies.
   mReplicationStarted = true;
   replicate();
}

void fxShapeReplicator::replicate()
{
   // Old copies are always removed first, so a server with Interactions off ends up with no
   // copies.
   clearShapes();
   if (isGhost() || mInteractions) placeShapes();
}

void fxShapeReplicator::clearShapes()
{
   // Each entry is nulled before its copy is deleted; an entry that is already null is skipped.
   // Copies were locked at placement, so they are unlocked before they are unregistered.
   for (SimObjectPtr<fxShapeReplicatedStatic>& shape : mShapes)
   {
      fxShapeReplicatedStatic* copy = shape;
      shape = nullptr;
      if (!copy) continue;
      copy->setLocked(false);
      copy->unregisterObject();
      delete copy;
   }
   mShapes.clear();
}

void fxShapeReplicator::placeShapes()
{
   // Hidden copies or a missing shape file place nothing, and the old copies are already gone.
   if (mHideReplications || !mShapeFile || !mShapeFile[0]) return;
   // With every surface disallowed no try could succeed, so placement stops at once with a
   // warning.
   if (!mAllowOnTerrain && !mAllowOnInteriors && !mAllowOnStatics && !mAllowOnWater)
   {
      Con::warnf("[%s] - Could not place object, All alloweds are off!", objectName());
      return;
   }
   // Reseeding on each run repeats the same sequence of random draws, so equal settings lead to
   // the same choices on the server and on every client.
   mRandom.setSeed(mSeed);
   char owner[280];
   dSprintf(owner, sizeof(owner), "[%s]", objectName());
   // Both counts go through ReplicatorUtil::checkedCount, which the field docs give as capped at
   // 50000 copies and 1000 retries with a warning.
   const U32 count = ReplicatorUtil::checkedCount(owner, "ShapeCount", mShapeCount, ReplicatorUtil::MaxItems);
   const U32 retries =
       ReplicatorUtil::checkedCount(owner, "ShapeRetries", mShapeRetries, ReplicatorUtil::MaxRetries);
   // A single try budget is shared by all copies; once it runs out, both this loop and the retry
   // loop stop.
   U32 attemptsLeft = ReplicatorUtil::MaxAttempts;
   mShapes.reserve(count);

   const ReplicatorPlacement rules = {
       U32(mInnerRadiusX), U32(mInnerRadiusY), U32(mOuterRadiusX), U32(mOuterRadiusY), mAllowOnTerrain,
       mAllowOnInteriors,  mAllowOnStatics,    mAllowOnWater,      mAllowWaterSurface, mAllowedTerrainSlope};
   // A ghost tests spots against the client's container and the server against its own.
   Container& container = isGhost() ? gClientContainer : gServerContainer;
   for (U32 n = 0; n < count && attemptsLeft; n++)
   {
      // The copy is built before a spot is sought, so a shape that fails to load ends the whole
      // run: this copy is deleted and clearShapes removes any placed before it.
      fxShapeReplicatedStatic* copy = new fxShapeReplicatedStatic;
      copyLightingFields(getLightingSettings(), copy->getLightingSettings());
      // A client copy cannot look lightGroupName up: it is lit by the
      // lights the server sent for the replicator.
      if (isGhost()) copy->getLightingSettings().lightList = getLightingSettings().lightList;
      SimObject::setClassFieldByName(copy, "shapeName", mShapeFile);
      // Client copies are flagged as ghosts, and server copies lose Ghostable so they are never
      // sent; each client makes its own.
      if (isGhost())
         copy->setNetFlags(GhostFlag);
      else
         copy->clearNetFlags(Ghostable);
      if (!copy->registerObject())
      {
         Con::warnf("[%s] - Could not load shape file '%s'!", objectName(), mShapeFile);
         delete copy;
         clearShapes();
         return;
      }

      Point3F point, normal;
      bool found = false;
      // Tries for one copy stop on success, after retries attempts, or when spendAttempt reports
      // the shared budget is empty.
      for (U32 attempt = 0; attempt < retries && !found && ReplicatorUtil::spendAttempt(owner, &attemptsLeft);
           attempt++)
         found =
             ReplicatorUtil::findPosition(rules, getRenderTransform(), mRandom, container, &point, &normal);
      // A copy with no spot is dropped and the next one is tried, so fewer than ShapeCount copies
      // can end up placed.
      if (!found)
      {
         Con::warnf("[%s] - Could not find satisfactory position for shape '%s' on %s!", objectName(),
                    mShapeFile, isGhost() ? "Client" : "Server");
         copy->unregisterObject();
         delete copy;
         continue;
      }
      point.z += F32(mOffsetZ);

      Point3F angles;
      // Each angle is a normal component times its factor: a normal of 0 0.6 0.8 with factors 1 1
      // 1 gives turns of 0, 0.6 and 0.8 radians about x, y and z.
      if (mAlignToTerrain)
         angles.set(normal.x * mTerrainAlignment.x, normal.y * mTerrainAlignment.y,
                    normal.z * mTerrainAlignment.z);
      else
      {
         // The draws come in z, y, x order, and the order is part of the layout: changing it moves
         // every later copy.
         const F32 toRadians = F32(M_PI) / 180.0f;
         angles.z = randomIn(mRandom, mShapeRotateMin.z, mShapeRotateMax.z) * toRadians;
         angles.y = randomIn(mRandom, mShapeRotateMin.y, mShapeRotateMax.y) * toRadians;
         angles.x = randomIn(mRandom, mShapeRotateMin.x, mShapeRotateMax.x) * toRadians;
      }
      MatrixF transform;
      // The Euler angles become a quaternion and then a matrix, and the spot found earlier is set
      // as its position.
      QuatF().fromEuler(angles).toMatrix(&transform);
      transform.setPosition(point);
      copy->setWorldTransform(transform);

      Point3F scale;
      // With FixShapeAspect only one scale is drawn (min 1, max 3 and a fraction of 0.5 give 2 on
      // every axis), so switching it also shifts every later random draw.
      scale.x = randomIn(mRandom, mShapeScaleMin.x, mShapeScaleMax.x);
      if (mFixShapeAspect)
         scale.y = scale.z = scale.x;
      else
      {
         scale.y = randomIn(mRandom, mShapeScaleMin.y, mShapeScaleMax.y);
         scale.z = randomIn(mRandom, mShapeScaleMin.z, mShapeScaleMax.z);
      }
      copy->setObjectScale(scale);

      // The copy stays locked while the replicator owns it; clearShapes unlocks it before
      // deletion.
      copy->setLocked(true);
      mShapes.push_back(copy);
   }
}

// ---- network ---------------------------------------------------------------------------------

void fxShapeReplicator::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   // Only the server reacts, only to the ShapeFile slot (dStricmp returns nonzero when the names
   // differ), and only once the object is properly added.
   if (!slotName || dStricmp(slotName, "ShapeFile") || !isProperlyAdded() || isGhost()) return;
   ResourceManager::keepSentFileName("fxShapeReplicator::ShapeFile", mShapeFile, mGoodShapeFile);
}

U32 fxShapeReplicator::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   // The lighting settings are packed on every update, whatever the mask; only the replication
   // block below is gated by its flag.
   getLightingSettings().pack(stream, mask, mLightingMask, this, connection);
   // The writes below must stay in the same order and widths as the reads in unpackUpdate.
   if (stream->writeFlag(mask & ReplicationMask))
   {
      stream->writeTransform(mObjectToWorld);
      stream->writeInt(mSeed, 32);
      stream->writeInt(mShapeCount, 32);
      stream->writeInt(mShapeRetries, 32);
      stream->writeString(mShapeFile);
      stream->writeInt(mInnerRadiusX, 32);
      stream->writeInt(mInnerRadiusY, 32);
      stream->writeInt(mOuterRadiusX, 32);
      stream->writeInt(mOuterRadiusY, 32);
      stream->writePoint3F(mShapeScaleMin);
      stream->writePoint3F(mShapeScaleMax);
      stream->writePoint3F(mShapeRotateMin);
      stream->writePoint3F(mShapeRotateMax);
      stream->writeSignedInt(mOffsetZ, 32);
      stream->writeFlag(mAllowOnTerrain);
      stream->writeFlag(mAllowOnInteriors);
      stream->writeFlag(mAllowOnStatics);
      stream->writeFlag(mAllowOnWater);
      stream->writeFlag(mAllowWaterSurface);
      stream->writeSignedInt(mAllowedTerrainSlope, 32);
      stream->writeFlag(mAlignToTerrain);
      stream->writePoint3F(mTerrainAlignment);
      stream->writeFlag(mHideReplications);
      stream->writeFlag(mInteractions);
      stream->writeFlag(mShowPlacementArea);
      stream->writeInt(mPlacementAreaHeight, 32);
      stream->writeColorF(mPlacementColour);
   }
   return retMask;
}

void fxShapeReplicator::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   getLightingSettings().unpack(this, stream);
   // A clear flag means only lighting changed, so the current settings and copies stay.
   if (!stream->readFlag()) return;

   MatrixF transform;
   stream->readTransform(&transform);
   mSeed = stream->readInt(32);
   mShapeCount = stream->readInt(32);
   mShapeRetries = stream->readInt(32);
   char name[256];
   stream->readString(name);
   // The server names the shape: it must stay inside the resource tree.
   if (name[0] && !ResourceManager::isSafeFileName(name))
   {
      Con::errorf("fxShapeReplicator::unpackUpdate - unsafe shape file '%s' refused.", name);
      name[0] = 0;
   }
   mShapeFile = gStringTable->insert(name);
   mInnerRadiusX = stream->readInt(32);
   mInnerRadiusY = stream->readInt(32);
   mOuterRadiusX = stream->readInt(32);
   mOuterRadiusY = stream->readInt(32);
   stream->readPoint3F(&mShapeScaleMin);
   stream->readPoint3F(&mShapeScaleMax);
   stream->readPoint3F(&mShapeRotateMin);
   stream->readPoint3F(&mShapeRotateMax);
   mOffsetZ = stream->readSignedInt(32);
   mAllowOnTerrain = stream->readFlag();
   mAllowOnInteriors = stream->readFlag();
   mAllowOnStatics = stream->readFlag();
   mAllowOnWater = stream->readFlag();
   mAllowWaterSurface = stream->readFlag();
   mAllowedTerrainSlope = stream->readSignedInt(32);
   mAlignToTerrain = stream->readFlag();
   stream->readPoint3F(&mTerrainAlignment);
   mHideReplications = stream->readFlag();
   mInteractions = stream->readFlag();
   mShowPlacementArea = stream->readFlag();
   mPlacementAreaHeight = stream->readInt(32);
   stream->readColorF(&mPlacementColour);

   // Both transforms are set before replicate, because placement reads the render transform to
   // find spots around the object.
   setWorldTransform(transform);
   // The ring follows the object when it is moved after it was added.
   setRenderTransform(transform);
   // Before replication has begun, new settings are only stored.
   if (mReplicationStarted) replicate();
}

// ---- drawing ---------------------------------------------------------------------------------

bool fxShapeReplicator::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // The same scene state and key mean this object is already queued for this pass.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->sortType = SceneRenderImage::SortDefault;
      state->insertRenderImage(image);
   }
   // Returning false marks no change to the base zone state.
   return false;
}

void fxShapeReplicator::renderObject(SceneState* state, SceneRenderImage*)
{
   // Nothing is drawn unless ShowPlacementArea is on, and the area is only in the scene while
   // editing.
   if (!mShowPlacementArea) return;
   // The projection is pushed and the viewport saved so the base projection set for the rings is
   // undone afterwards.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   RectI viewport;
   dglGetViewport(viewport);
   state->setupBaseProjection();
   // Only the radii matter for drawing the rings, so the surface flags and slope are left false
   // and 0.
   const ReplicatorPlacement rules = {U32(mInnerRadiusX),
                                      U32(mInnerRadiusY),
                                      U32(mOuterRadiusX),
                                      U32(mOuterRadiusY),
                                      false,
                                      false,
                                      false,
                                      false,
                                      false,
                                      0};
   ReplicatorUtil::drawPlacementBands(getTransform(), rules, mPlacementAreaHeight, mPlacementColour,
                                      mBandOffset);
   // A fixed step per drawn frame.
   mBandOffset = (mBandOffset + 20) % 360;
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dglSetViewport(viewport);
}

// ---- console ---------------------------------------------------------------------------------

ConsoleFunction(StartClientReplication, void, 1, 1, "StartClientReplication()")
{
   SimSet* set = Sim::getfxReplicatorSet();
   if (!set) return;
   // Only client ghosts are started; server replicators placed their copies in onAdd.
   for (SimSetIterator it(set); *it; ++it)
   {
      fxShapeReplicator* replicator = dynamic_cast<fxShapeReplicator*>(*it);
      if (replicator && replicator->isGhost()) replicator->beginReplication();
   }
   Con::printf("Client Replication Startup has Happened!");
}
