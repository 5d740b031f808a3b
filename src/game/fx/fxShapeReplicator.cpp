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

ImplementNetworkClass(fxShapeReplicator, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);

namespace
{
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

fxShapeReplicator::fxShapeReplicator()
    : mPlacementColour(0.4f, 0.0f, 0.8f, 1.0f), mShapeFile(gStringTable->insert(""))
{
   mTypeMask |=
       TypeMasks::StaticObjectType | TypeMasks::StaticTSObjectType | TypeMasks::StaticRenderedObjectType;
   mNetFlags |= Ghostable | ScopeAlways;
}

fxShapeReplicator::~fxShapeReplicator()
{
   clearShapes();
}

void fxShapeReplicator::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Debugging");
   addField("HideReplications", TypeBool, Offset(mHideReplications, fxShapeReplicator));
   addField("ShowPlacementArea", TypeBool, Offset(mShowPlacementArea, fxShapeReplicator));
   addField("PlacementAreaHeight", TypeS32, Offset(mPlacementAreaHeight, fxShapeReplicator));
   addField("PlacementColour", TypeColorF, Offset(mPlacementColour, fxShapeReplicator));
   endGroup("Debugging");
   addGroup("Media");
   addField("ShapeFile", TypeFilename, Offset(mShapeFile, fxShapeReplicator));
   endGroup("Media");
   addGroup("Replications");
   addField("Seed", TypeS32, Offset(mSeed, fxShapeReplicator));
   addField("ShapeCount", TypeS32, Offset(mShapeCount, fxShapeReplicator));
   addField("ShapeRetries", TypeS32, Offset(mShapeRetries, fxShapeReplicator));
   endGroup("Replications");
   addGroup("Placement Radius");
   addField("InnerRadiusX", TypeS32, Offset(mInnerRadiusX, fxShapeReplicator));
   addField("InnerRadiusY", TypeS32, Offset(mInnerRadiusY, fxShapeReplicator));
   addField("OuterRadiusX", TypeS32, Offset(mOuterRadiusX, fxShapeReplicator));
   addField("OuterRadiusY", TypeS32, Offset(mOuterRadiusY, fxShapeReplicator));
   endGroup("Placement Radius");
   addGroup("Restraints");
   addField("AllowOnTerrain", TypeBool, Offset(mAllowOnTerrain, fxShapeReplicator));
   addField("AllowOnInteriors", TypeBool, Offset(mAllowOnInteriors, fxShapeReplicator));
   addField("AllowOnStatics", TypeBool, Offset(mAllowOnStatics, fxShapeReplicator));
   addField("AllowOnWater", TypeBool, Offset(mAllowOnWater, fxShapeReplicator));
   addField("AllowWaterSurface", TypeBool, Offset(mAllowWaterSurface, fxShapeReplicator));
   addField("AlignToTerrain", TypeBool, Offset(mAlignToTerrain, fxShapeReplicator));
   addField("Interactions", TypeBool, Offset(mInteractions, fxShapeReplicator));
   addField("AllowedTerrainSlope", TypeS32, Offset(mAllowedTerrainSlope, fxShapeReplicator));
   addField("TerrainAlignment", TypePoint3F, Offset(mTerrainAlignment, fxShapeReplicator));
   endGroup("Restraints");
   addGroup("Object Transforms");
   addField("FixShapeAspect", TypeBool, Offset(mFixShapeAspect, fxShapeReplicator));
   addField("ShapeScaleMin", TypePoint3F, Offset(mShapeScaleMin, fxShapeReplicator));
   addField("ShapeScaleMax", TypePoint3F, Offset(mShapeScaleMax, fxShapeReplicator));
   addField("ShapeRotateMin", TypePoint3F, Offset(mShapeRotateMin, fxShapeReplicator));
   addField("ShapeRotateMax", TypePoint3F, Offset(mShapeRotateMax, fxShapeReplicator));
   addField("OffsetZ", TypeS32, Offset(mOffsetZ, fxShapeReplicator));
   endGroup("Object Transforms");
   qkInitLightingFields();
}

const char* fxShapeReplicator::objectName() const
{
   const char* name = getName();
   return name ? name : "";
}

bool fxShapeReplicator::onAdd()
{
   if (!Parent::onAdd()) return false;
   if (SimSet* set = Sim::getfxReplicatorSet()) set->addObject(this);
   mObjectBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjectBox.max.set(0.5f, 0.5f, 0.5f);
   resetWorldBox();
   if (gMissionEditing)
   {
      setRenderTransform(mObjectToWorld);
      addToScene();
      mAddedToScene = true;
      if (isGhost()) mReplicationStarted = true;
   }
   if (!isGhost()) replicate();
   return true;
}

void fxShapeReplicator::onRemove()
{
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
   Parent::inspectPostApply();
   replicate();
   setMaskBits(ReplicationMask | mLightingMask);
}

void fxShapeReplicator::beginReplication()
{
   mReplicationStarted = true;
   replicate();
}

void fxShapeReplicator::replicate()
{
   clearShapes();
   if (isGhost() || mInteractions) placeShapes();
}

void fxShapeReplicator::clearShapes()
{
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
   if (mHideReplications || !mShapeFile || !mShapeFile[0]) return;
   if (!mAllowOnTerrain && !mAllowOnInteriors && !mAllowOnStatics && !mAllowOnWater)
   {
      Con::warnf("[%s] - Could not place object, All alloweds are off!", objectName());
      return;
   }
   mRandom.setSeed(mSeed);
   char owner[280];
   dSprintf(owner, sizeof(owner), "[%s]", objectName());
   const U32 count = ReplicatorUtil::checkedCount(owner, "ShapeCount", mShapeCount, ReplicatorUtil::MaxItems);
   const U32 retries =
       ReplicatorUtil::checkedCount(owner, "ShapeRetries", mShapeRetries, ReplicatorUtil::MaxRetries);
   U32 attemptsLeft = ReplicatorUtil::MaxAttempts;
   mShapes.reserve(count);

   const ReplicatorPlacement rules = {
       U32(mInnerRadiusX), U32(mInnerRadiusY), U32(mOuterRadiusX), U32(mOuterRadiusY), mAllowOnTerrain,
       mAllowOnInteriors,  mAllowOnStatics,    mAllowOnWater,      mAllowWaterSurface, mAllowedTerrainSlope};
   Container& container = isGhost() ? gClientContainer : gServerContainer;
   for (U32 n = 0; n < count && attemptsLeft; n++)
   {
      fxShapeReplicatedStatic* copy = new fxShapeReplicatedStatic;
      copyLightingFields(getLightingSettings(), copy->getLightingSettings());
      SimObject::setClassFieldByName(copy, "shapeName", mShapeFile);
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
      for (U32 attempt = 0; attempt < retries && !found && ReplicatorUtil::spendAttempt(owner, &attemptsLeft);
           attempt++)
         found =
             ReplicatorUtil::findPosition(rules, getRenderTransform(), mRandom, container, &point, &normal);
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
      if (mAlignToTerrain)
         angles.set(normal.x * mTerrainAlignment.x, normal.y * mTerrainAlignment.y,
                    normal.z * mTerrainAlignment.z);
      else
      {
         const F32 toRadians = F32(M_PI) / 180.0f;
         angles.z = randomIn(mRandom, mShapeRotateMin.z, mShapeRotateMax.z) * toRadians;
         angles.y = randomIn(mRandom, mShapeRotateMin.y, mShapeRotateMax.y) * toRadians;
         angles.x = randomIn(mRandom, mShapeRotateMin.x, mShapeRotateMax.x) * toRadians;
      }
      MatrixF transform;
      QuatF().fromEuler(angles).toMatrix(&transform);
      transform.setPosition(point);
      copy->setWorldTransform(transform);

      Point3F scale;
      scale.x = randomIn(mRandom, mShapeScaleMin.x, mShapeScaleMax.x);
      if (mFixShapeAspect)
         scale.y = scale.z = scale.x;
      else
      {
         scale.y = randomIn(mRandom, mShapeScaleMin.y, mShapeScaleMax.y);
         scale.z = randomIn(mRandom, mShapeScaleMin.z, mShapeScaleMax.z);
      }
      copy->setObjectScale(scale);

      copy->setLocked(true);
      mShapes.push_back(copy);
   }
}

// ---- network ---------------------------------------------------------------------------------

U32 fxShapeReplicator::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   getLightingSettings().pack(stream, mask, mLightingMask, this, connection);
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

   setWorldTransform(transform);
   // The ring follows the object when it is moved after it was added.
   setRenderTransform(transform);
   if (mReplicationStarted) replicate();
}

// ---- drawing ---------------------------------------------------------------------------------

bool fxShapeReplicator::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->sortType = SceneRenderImage::SortDefault;
      state->insertRenderImage(image);
   }
   return false;
}

void fxShapeReplicator::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!mShowPlacementArea) return;
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   RectI viewport;
   dglGetViewport(viewport);
   state->setupBaseProjection();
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
   for (SimSetIterator it(set); *it; ++it)
   {
      fxShapeReplicator* replicator = dynamic_cast<fxShapeReplicator*>(*it);
      if (replicator && replicator->isGhost()) replicator->beginReplication();
   }
   Con::printf("Client Replication Startup has Happened!");
}
