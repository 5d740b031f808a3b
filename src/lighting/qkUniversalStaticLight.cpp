/*
 * Defines a placed light's data block and the light itself; the data block adds bake, spot, zone,
 * ambient, lighting-model and mount settings to fxLightData and sends them to clients in a fixed
 * order. On each lighting pass, registerLights animates the light and decides from StaticLight and
 * the pass whether it takes part. It then fills its LightInfo from the data block, finds its
 * zones, optionally takes its colour from an emitter's particles, filters the colour and hands the
 * light to the LightManager. The attached object and the emitter node reach ghosts as ghost
 * indices, resent until the target has one. In the mission editor the light also draws its cone
 * outline.
 */
#include "lighting/qkUniversalStaticLight.h"

#include <cmath>

#include "dgl/dglMatrix.h"
#include "editors/missionEditing.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/particleEmitterNode.h"
#include "game/shapeBase/shapeBase.h"
#include "sim/netConnection.h"
#include "lighting/lightManager.h"
#include "lighting/lightingFilter.h"
#include "lighting/qkLightingModels.h"
#include "math/mMath.h"
#include "math/mathTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(qkUniversalStaticLightData);
ConsoleClassDoc(qkUniversalStaticLightData,
                "Data block of a qkUniversalStaticLight: everything of a placed light (fxLightData) plus "
                "whether it is baked into light maps or lights dynamically, spot or point, its lighting "
                "model, and how it lights ambient and zones.");

// The defaults give a dynamic point light that lights shapes and casts shadows. The empty interned
// model name lets registerLights choose the model from mAdvancedLightingModel.
qkUniversalStaticLightData::qkUniversalStaticLightData()
    : mStaticLight(false), mSpotLight(false), mSpotAngle(1.0f), mAdvancedLightingModel(true),
      mEffectsDTSObjects(true), mCastsShadows(true), mDiffuseRestrictZone(false), mAmbientRestrictZone(false),
      mLocalAmbientAmount(0.0f), mSmoothSpotLight(false), mDoubleSidedAmbient(false),
      mLightingModelName(gStringTable->insert("")), mUseNormals(true), mMountPoint(0), mMountOffset(true)
{
}

void qkUniversalStaticLightData::initPersistFields()
{
   Parent::initPersistFields();
   typedef qkUniversalStaticLightData D;
   addField("StaticLight", TypeBool, Offset(mStaticLight, D), 1, nullptr,
            "Bake the light into the light maps when the scene is relit instead of lighting dynamically each "
            "frame.");
   addField("SpotLight", TypeBool, Offset(mSpotLight, D), 1, nullptr,
            "Shine as a cone along the light's own -z axis instead of in every direction.");
   addField("SpotAngle", TypeF32, Offset(mSpotAngle, D), 1, nullptr,
            "Full opening angle of the spot light's cone, in degrees.");
   addField("AdvancedLightingModel", TypeBool, Offset(mAdvancedLightingModel, D), 1, nullptr,
            "Use the \"Original Advanced\" lighting model instead of \"Original Stock\"; ignored when "
            "LightingModelName is set.");
   addField("EffectsDTSObjects", TypeBool, Offset(mEffectsDTSObjects, D), 1, nullptr,
            "A static light also lights shapes dynamically, besides the light maps.");
   addField(
       "CastsShadows", TypeBool, Offset(mCastsShadows, D), 1, nullptr,
       "The light casts shadows into light maps and from shapes (when the lighting profile allows shadows).");
   addField("DiffuseRestrictZone", TypeBool, Offset(mDiffuseRestrictZone, D), 1, nullptr,
            "Direct light reaches only surfaces in the light's own zones (rooms of a building).");
   addField("AmbientRestrictZone", TypeBool, Offset(mAmbientRestrictZone, D), 1, nullptr,
            "The light's ambient share reaches only surfaces in the light's own zones.");
   addField("LocalAmbientAmount", TypeF32, Offset(mLocalAmbientAmount, D), 1, nullptr,
            "Share of the light given as ambient light that reaches surfaces facing away, 0 to 1; the direct "
            "light keeps the rest.");
   addField("SmoothSpotLight", TypeBool, Offset(mSmoothSpotLight, D), 1, nullptr,
            "Soften the edge of the spot light's cone.");
   addField("DoubleSidedAmbient", TypeBool, Offset(mDoubleSidedAmbient, D), 1, nullptr,
            "The ambient share also lights surfaces that face away from the light.");
   addField("LightingModelName", TypeString, Offset(mLightingModelName, D), 1, nullptr,
            "Name of the lighting model that sets how the light falls off: \"Original Stock\", \"Original "
            "Advanced\", \"Inverse Square\", \"Inverse Square Fast Falloff\", \"Near Linear\" or \"Near "
            "Linear Fast Falloff\", matched exactly (case counts); any other name falls back to Original "
            "Stock without a message. Empty uses AdvancedLightingModel.");
   addField("UseNormals", TypeBool, Offset(mUseNormals, D), 1, nullptr,
            "Light surfaces by the angle they face the light at; false lights every surface in reach alike.");
   addField("MountPoint", TypeS32, Offset(mMountPoint, D), 1, nullptr,
            "Mount node of the shape the light is attached to at which the light sits.");
   addField("MountPosition", TypeMatrixPosition, Offset(mMountOffset, D), 1, nullptr,
            "Offset of the light from that mount node, in the node's space.");
   // Shares mMountOffset with MountPosition, so both fields edit the same matrix.
   addField("MountRotation", TypeMatrixRotation, Offset(mMountOffset, D), 1, nullptr,
            "Rotation of the light at that mount node, as an axis and an angle in degrees.");
}

// Every write here must match unpackData's read in the same order. Flags go as whole bytes.
void qkUniversalStaticLightData::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->write(U8(mStaticLight));
   stream->write(U8(mSpotLight));
   stream->write(mSpotAngle);
   for (bool flag : {mAdvancedLightingModel, mEffectsDTSObjects, mCastsShadows, mDiffuseRestrictZone,
                     mAmbientRestrictZone})
      stream->write(U8(flag));
   stream->write(mLocalAmbientAmount);
   stream->write(U8(mSmoothSpotLight));
   stream->write(U8(mDoubleSidedAmbient));
   // A null name goes as an empty string. The 255-character cap fits the 256-byte buffer that
   // unpackData reads into.
   stream->writeString(mLightingModelName ? mLightingModelName : "", 255);
   stream->write(U8(mUseNormals));
   stream->write(mMountPoint);
   stream->writeTransform(mMountOffset);
}

namespace
{
// A flag changes only when its byte could be read.
void readFlag(BitStream* stream, bool& flag)
{
   U8 byte;
   if (stream->read(&byte)) flag = byte != 0;
}
} // namespace

void qkUniversalStaticLightData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   readFlag(stream, mStaticLight);
   readFlag(stream, mSpotLight);
   stream->read(&mSpotAngle);
   for (bool* flag : {&mAdvancedLightingModel, &mEffectsDTSObjects, &mCastsShadows, &mDiffuseRestrictZone,
                      &mAmbientRestrictZone})
      readFlag(stream, *flag);
   stream->read(&mLocalAmbientAmount);
   readFlag(stream, mSmoothSpotLight);
   readFlag(stream, mDoubleSidedAmbient);
   // The buffer holds the longest name packData sends. Interning keeps the pointer valid after the
   // buffer is gone.
   char name[256];
   stream->readString(name);
   mLightingModelName = gStringTable->insert(name);
   readFlag(stream, mUseNormals);
   stream->read(&mMountPoint);
   stream->readTransform(&mMountOffset);
}

ImplementNetworkClass(qkUniversalStaticLight, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(qkUniversalStaticLight,
                "A placed light of the lighting pack: it can be baked into the light maps of terrain and "
                "buildings, light objects dynamically, take its colour from a particle emitter, and light "
                "the objects that name it in their lightGroupName.");

// The LightInfo starts with no zones and no lighting model; registerLights fills both on each pass
// that adds the light.
qkUniversalStaticLight::qkUniversalStaticLight()
    : mParticleColorAttenuation(1.0f), mParticleEmitterName(gStringTable->insert(""))
{
   mLight.mSpotAngle = 90.0f;
   mLight.mCastsShadows = true;
   mLight.mZone[0] = mLight.mZone[1] = -1;
   mLight.mUseNormals = true;
   mLight.mLightingModelName = nullptr;
}

// Accepts this class's data block, or a plain one when acceptsPlainLightData allows it. With a
// plain one, mLightData is null and registerLights defers to the parent.
bool qkUniversalStaticLight::onNewDataBlock(GameBaseData* dataBlock)
{
   qkUniversalStaticLightData* data = dynamic_cast<qkUniversalStaticLightData*>(dataBlock);
   if (!data && !acceptsPlainLightData()) return false;
   mLightData = data;
   return Parent::onNewDataBlock(dataBlock);
}

void qkUniversalStaticLight::setWorldTransform(const MatrixF& transform)
{
   Parent::setWorldTransform(transform);
   // Clearing the cache makes the next registerLights on a ghost look up the zone again at the new
   // place.
   mCachedZone = -1;
}

void qkUniversalStaticLight::processTick(const Move* move)
{
   Parent::processTick(move);
   // On the server, while an attachment is wanted and its target exists, the attach bit is raised
   // every tick. packUpdate keeps resending it until the target has a ghost index and
   // mAttachWanted drops.
   if (!isGhost() && mAttachWanted && mAttachedObject) setMaskBits(fxLightAttachChange);
}

// staticPass is true for the light-map bake. Any other pass lights objects dynamically.
void qkUniversalStaticLight::registerLights(LightManager* manager, bool staticPass)
{
   qkUniversalStaticLightData* data = mLightData;
   // A shaft on a plain light data block lights as a plain light.
   if (!data) return Parent::registerLights(manager, staticPass);
   if (!isEnabled()) return;

   // Light maps take the light as placed, not a frame of its animation.
   bool anim[5] = {data->mUseColour, data->mUseBrightness, data->mUseRadius, data->mUseOffsets,
                   data->mUseRotation};
   // The animation switches are restored right after animateLight. Without the restore, a bake
   // would leave the dynamic passes frozen at the placed values.
   if (staticPass)
      data->mUseColour = data->mUseBrightness = data->mUseRadius = data->mUseOffsets = data->mUseRotation =
          false;
   // The mount point and offset are copied from the data block on every pass, before animateLight
   // places the light.
   mMountPoint = data->mMountPoint;
   mMountOffset = data->mMountOffset;
   animateLight();
   if (staticPass)
   {
      data->mUseColour = anim[0];
      data->mUseBrightness = anim[1];
      data->mUseRadius = anim[2];
      data->mUseOffsets = anim[3];
      data->mUseRotation = anim[4];
   }

   if (!data->mLightOn) return;
   // A static light always joins the bake, and joins dynamic passes only with EffectsDTSObjects
   // set. A dynamic light never joins the bake. For example, StaticLight true, EffectsDTSObjects
   // false and staticPass false returns here.
   if (data->mStaticLight ? (!staticPass && !data->mEffectsDTSObjects) : staticPass) return;

   mLight.mPosition = getLightPosition();
   mLight.mColour = getAnimColour();
   mLight.mRadius = getAnimRadius();
   // Ambient is reset to black on each pass, so nothing carries over from an earlier pass.
   mLight.mAmbient.set(0.0f, 0.0f, 0.0f, 1.0f);
   mLight.mCastsShadows = data->mCastsShadows;
   mLight.mDiffuseRestrictZone = data->mDiffuseRestrictZone;
   mLight.mAmbientRestrictZone = data->mAmbientRestrictZone;
   mLight.mLocalAmbientAmount = data->mLocalAmbientAmount;
   mLight.mSmoothSpotLight = data->mSmoothSpotLight;
   mLight.mDoubleSidedAmbient = data->mDoubleSidedAmbient;
   mLight.mUseNormals = data->mUseNormals;
   mLight.mColourFromEmitter = false;
   // A non-empty LightingModelName wins; otherwise the boolean picks one of the two original
   // models. Either way the LightInfo gets an interned pointer.
   if (data->mLightingModelName && data->mLightingModelName[0])
      mLight.mLightingModelName = data->mLightingModelName;
   else
      mLight.mLightingModelName =
          gStringTable->insert(data->mAdvancedLightingModel ? "Original Advanced" : "Original Stock");

   // The zone lookup runs only on a ghost with a client scene graph, and only after the cache was
   // cleared. Later passes reuse the result.
   if (mCachedZone == -1 && isGhost() && gClientSceneGraph)
   {
      SceneObject* zoneManager = nullptr;
      U32 zone = 0;
      gClientSceneGraph->findZone(mLight.mPosition, zoneManager, zone);
      mCachedZone = S32(zone);
   }
   // The second zone is the first zone reference that differs from the cached zone, so a light
   // spanning two zones reaches both. It is -1 when every reference matches.
   mLight.mZone[0] = mCachedZone;
   mLight.mZone[1] = -1;
   for (ObjectReference* ref = getZoneReferences(); ref; ref = ref->nextForObject)
      if (S32(ref->zone) != mCachedZone)
      {
         mLight.mZone[1] = S32(ref->zone);
         break;
      }

   // Averages red, green and blue over the live particles and scales the average by
   // mParticleColorAttenuation; alpha keeps the animated value. For example, reds of 0.4 and 0.8
   // with attenuation 0.5 give (1.2 / 2) * 0.5 = 0.3.
   if (mParticleEmitterIndex >= 0)
   {
      // The emitter's live particles give the colour; none give black.
      ColorF sum(0.0f, 0.0f, 0.0f, 0.0f);
      U32 count = 0;
      ParticleEmitter* emitter = mParticleEmitter ? mParticleEmitter->getEmitter() : nullptr;
      for (Particle* p = emitter ? emitter->getParticles() : nullptr; p; p = p->nextInList, count++)
      {
         sum.red += p->color.red;
         sum.green += p->color.green;
         sum.blue += p->color.blue;
      }
      // With no particles the scale is 0, so the colour turns black and the check after the filter
      // drops the light.
      const F32 scale = count ? mParticleColorAttenuation / F32(count) : 0.0f;
      mLight.mColour.red = sum.red * scale;
      mLight.mColour.green = sum.green * scale;
      mLight.mColour.blue = sum.blue * scale;
      mLight.mColourFromEmitter = true;
   }

   qkMissionLightingFilter::applyFilter(mLight.mColour, mLight.mAmbient, mLight.mZone[0]);
   // A light filtered down to black is not registered for this pass.
   if (mLight.mColour.red == 0.0f && mLight.mColour.green == 0.0f && mLight.mColour.blue == 0.0f) return;

   // Static types mark a light that is part of the light maps; the spot flag picks cone or point
   // in both families.
   if (data->mStaticLight)
      mLight.mType = data->mSpotLight ? LightInfo::StaticSpot : LightInfo::StaticPoint;
   else
      mLight.mType = data->mSpotLight ? LightInfo::Spot : LightInfo::Point;
   if (data->mSpotLight)
   {
      // Transforming the origin and +z and subtracting them yields the light's -z axis in world
      // space as the cone direction. The vector's length follows the transform's scale.
      Point3F origin(0, 0, 0), axis(0, 0, 1);
      getTransform().mulP(origin);
      getTransform().mulP(axis);
      mLight.mDirection = origin - axis;
      mLight.mSpotAngle = data->mSpotAngle;
   }
   manager->addLight(&mLight);
}

void qkUniversalStaticLight::initPersistFields()
{
   Parent::initPersistFields();
   addField("ParticleColorAttenuation", TypeF32, Offset(mParticleColorAttenuation, qkUniversalStaticLight), 1,
            nullptr,
            "Factor on the average colour of the emitter's live particles when the light takes its colour "
            "from them.");
   addField("ParticleEmitterName", TypeString, Offset(mParticleEmitterName, qkUniversalStaticLight), 1,
            nullptr,
            "Name of a ParticleEmitterNode whose particles give the light its colour (black when it has "
            "none); empty to use the data block's colour.");
}

// On the server, only notes whether the named object exists as a ParticleEmitterNode; packUpdate
// looks it up by name again on each send. All mask bits are raised so the first update carries
// everything.
bool qkUniversalStaticLight::onAdd()
{
   if (!Parent::onAdd()) return false;
   if (!isGhost())
   {
      SimObject* node =
          mParticleEmitterName && mParticleEmitterName[0] ? Sim::findObject(mParticleEmitterName) : nullptr;
      mHasParticleEmitter = dynamic_cast<ParticleEmitterNode*>(node) != nullptr;
   }
   setMaskBits(0xFFFFFFFF);
   return true;
}

void qkUniversalStaticLight::inspectPostApply()
{
   Parent::inspectPostApply();
   // Editor changes resend every part of the state to the ghosts.
   setMaskBits(0xFFFFFFFF);
}

namespace
{
// A ghost index that fits the field, or -1.
S32 sendableIndex(NetConnection* connection, NetObject* object)
{
   // An index must fit 12 bits. No connection, no object, no ghost yet or an index of 4096 or more
   // gives -1, which is sent as absent.
   const S32 index = connection && object ? connection->getGhostIndex(object) : -1;
   return index >= 0 && index < (1 << 12) ? index : -1;
}
} // namespace

U32 qkUniversalStaticLight::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   U32 result = Parent::packUpdate(connection, mask, stream);
   if (stream->writeFlag(mask & fxLightAttachChange))
   {
      // When the target exists but has no index yet, the bit goes back into the returned mask for
      // another try. mAttachValid is true when there is nothing to attach or the index went out.
      GameBase* object = dynamic_cast<GameBase*>(mAttachedObject);
      const S32 index = sendableIndex(connection, object);
      // Not ghosted yet: try again with the next update.
      if (object && index < 0) result |= fxLightAttachChange;
      mAttachValid = !object || index >= 0;
      if (index >= 0) mAttachWanted = false;
      // A cleared flag tells the client to detach.
      if (stream->writeFlag(index >= 0)) stream->writeInt(index, GhostIndexBits);
   }
   if (stream->writeFlag(mask & fxLightConfigChangeMask))
   {
      // The node is looked up by name again on each config send. An unghosted node is sent as
      // absent and retried, while the attenuation always follows.
      ParticleEmitterNode* node =
          mHasParticleEmitter ? dynamic_cast<ParticleEmitterNode*>(Sim::findObject(mParticleEmitterName))
                              : nullptr;
      const S32 index = sendableIndex(connection, node);
      if (node && index < 0) result |= fxLightConfigChangeMask;
      if (stream->writeFlag(index >= 0)) stream->writeInt(index, GhostIndexBits);
      stream->write(mParticleColorAttenuation);
   }
   return result;
}

void qkUniversalStaticLight::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   // Reads in packUpdate's order. An index that does not resolve to a GameBase detaches the light.
   if (stream->readFlag())
   {
      GameBase* object = nullptr;
      if (stream->readFlag())
      {
         const S32 index = S32(stream->readInt(GhostIndexBits));
         object = connection ? dynamic_cast<GameBase*>(connection->resolveGhost(index)) : nullptr;
      }
      setClientAttachment(object);
   }
   if (stream->readFlag())
   {
      ParticleEmitterNode* node = nullptr;
      S32 index = -1;
      if (stream->readFlag())
      {
         index = S32(stream->readInt(GhostIndexBits));
         node = connection ? dynamic_cast<ParticleEmitterNode*>(connection->resolveGhost(index)) : nullptr;
      }
      // An unresolved node is stored with index -1, which turns the particle colour off in
      // registerLights.
      setParticleEmitter(node, node ? index : -1);
      stream->read(&mParticleColorAttenuation);
   }
}

// The old emitter's delete notification is cleared unless that emitter is also the attached
// object, whose notification setClientAttachment manages. A new node gets a notification so
// onDeleteNotify can drop the pointer.
void qkUniversalStaticLight::setParticleEmitter(ParticleEmitterNode* node, S32 index)
{
   if (mParticleEmitter && mParticleEmitter != node && mParticleEmitter != mAttachedObject)
      clearNotify(mParticleEmitter);
   if (node && node != mParticleEmitter) deleteNotify(node);
   mParticleEmitter = node;
   mParticleEmitterIndex = index;
}

void qkUniversalStaticLight::onDeleteNotify(SimObject* object)
{
   Parent::onDeleteNotify(object);
   // Index -1 returns the light to the data block's colour on the next pass.
   if (object == mParticleEmitter)
   {
      mParticleEmitter = nullptr;
      mParticleEmitterIndex = -1;
   }
}

void qkUniversalStaticLight::setClientAttachment(GameBase* object)
{
   // Attaching the same object again does nothing.
   if (mAttachedObject == object) return;
   if (mAttachedObject)
   {
      clearNotify(mAttachedObject);
      clearProcessAfter();
   }
   mAttachedObject = object;
   mAttached = object != nullptr;
   if (object)
   {
      // Processing after the target lets the light follow the target's position from the same
      // tick. The delete notification lets the light drop the pointer when the target goes away.
      processAfter(object);
      deleteNotify(object);
   }
}

void qkUniversalStaticLight::renderObject(SceneState* state, SceneRenderImage* image)
{
   // Nothing is drawn unless the flare is on or the mission editor is open.
   if (!mFxData || (!mFxData->mFlareOn && !gMissionEditing)) return;
   Parent::renderObject(state, image);
   if (!gMissionEditing) return;

   const F32 radius = mFxData->mRadius;
   // A plain fxLightData (the volume light's) has no cone: the field's default.
   const F32 half = mDegToRad(mLightData ? mLightData->mSpotAngle : 1.0f) * 0.5f;
   // For example, SpotAngle 90 with radius 10 gives a half angle of 45 degrees, so each edge line
   // ends about 7.07 across and 7.07 ahead.
   const F32 across = radius * std::sin(half), ahead = radius * std::cos(half);

   // The viewport and both matrices are saved here and restored at the end, so later drawing sees
   // them unchanged.
   RectI viewport;
   dglGetViewport(viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupBaseProjection();
   glPushMatrix();
   MatrixF placed = getRenderTransform();
   dglMultMatrix(placed);
   glEnable(GL_BLEND);
   // Blending is on, but ONE, ZERO writes each line colour unchanged.
   glBlendFunc(GL_ONE, GL_ZERO);
   glEnable(GL_DEPTH_TEST);
   glDisable(GL_TEXTURE_2D);
   glBegin(GL_LINES);
   // A green line of length radius runs along +z. Four yellow lines run from the origin to the
   // cone's edge in the x and y planes.
   glColor3f(0.0f, 1.0f, 0.0f);
   glVertex3f(0.0f, 0.0f, 0.0f);
   glVertex3f(0.0f, 0.0f, radius);
   glColor3f(1.0f, 1.0f, 0.0f);
   const Point3F edges[4] = {
       {across, 0.0f, ahead}, {-across, 0.0f, ahead}, {0.0f, across, ahead}, {0.0f, -across, ahead}};
   for (const Point3F& edge : edges)
   {
      glVertex3f(0.0f, 0.0f, 0.0f);
      glVertex3f(edge.x, edge.y, edge.z);
   }
   glEnd();
   glDisable(GL_BLEND);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dglSetViewport(viewport);
}

namespace
{
// The colour and texture coordinate are set before glVertex3f because the vertex takes the current
// values.
void slabVertex(const ColorF& colour, F32 s, F32 t, const Point3F& p)
{
   glColor4f(colour.red, colour.green, colour.blue, colour.alpha);
   glTexCoord2f(s, t);
   glVertex3f(p.x, p.y, p.z);
}
} // namespace

// Draws two quads that share a middle edge on y = 0. The first runs from the foot at -p3.y to the
// tail at p1, and the second from the middle to the foot at +p3.y and the tail at p2. The texture
// coordinate s stays at x while t goes 0, 0.5, 1 across the strip. Foot vertices take the foot
// colour and tail vertices the tail colour.
void qkUniversalStaticLight::drawSlabStripX(F32 x, const Point3F& p1, const Point3F& p2, const Point3F& p3,
                                            const ColorF& foot, const ColorF& tail)
{
   const Point3F tailMiddle(p1.x, 0.0f, p1.z);
   const Point3F footMiddle(p3.x, 0.0f, 0.0f);
   glBegin(GL_QUADS);
   slabVertex(foot, x, 0.0f, Point3F(p3.x, -p3.y, 0.0f));
   slabVertex(foot, x, 0.5f, footMiddle);
   slabVertex(tail, x, 0.5f, tailMiddle);
   slabVertex(tail, x, 0.0f, p1);
   slabVertex(tail, x, 0.5f, tailMiddle);
   slabVertex(foot, x, 0.5f, footMiddle);
   slabVertex(foot, x, 1.0f, Point3F(p3.x, p3.y, 0.0f));
   slabVertex(tail, x, 1.0f, p2);
   glEnd();
}

// Mirrors drawSlabStripX with x and y swapped: the middle edge lies on x = 0 and x sets the
// texture coordinate t.
void qkUniversalStaticLight::drawSlabStripY(F32 x, const Point3F& p1, const Point3F& p2, const Point3F& p3,
                                            const ColorF& foot, const ColorF& tail)
{
   const Point3F tailMiddle(0.0f, p1.y, p1.z);
   const Point3F footMiddle(0.0f, p3.y, 0.0f);
   glBegin(GL_QUADS);
   slabVertex(foot, 0.0f, x, Point3F(-p3.x, p3.y, 0.0f));
   slabVertex(foot, 0.5f, x, footMiddle);
   slabVertex(tail, 0.5f, x, tailMiddle);
   slabVertex(tail, 0.0f, x, p1);
   slabVertex(tail, 0.5f, x, tailMiddle);
   slabVertex(foot, 0.5f, x, footMiddle);
   slabVertex(foot, 1.0f, x, Point3F(p3.x, p3.y, 0.0f));
   slabVertex(tail, 1.0f, x, p2);
   glEnd();
}

// For a ShapeBase, the light sits at the mount node with mMountOffset applied in the node's space.
// Any other SceneObject gives its render position. For anything else, mLightPosition is left as it
// was.
void qkUniversalStaticLight::followAttachedObject()
{
   if (ShapeBase* shape = dynamic_cast<ShapeBase*>(mAttachedObject))
   {
      MatrixF mount;
      shape->getMountTransform(U32(mMountPoint), &mount);
      mount.mul(mMountOffset);
      mLightPosition = mount.getPosition();
   }
   else if (SceneObject* object = dynamic_cast<SceneObject*>(mAttachedObject))
      mLightPosition = object->getRenderPosition();
}
