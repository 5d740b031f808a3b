/*
 * Lays one decal per projector. The server casts a ray from the projector along its local +z axis
 * against terrain and interiors and keeps the hit point and normal. Every packUpdate sends that
 * point and normal with the full transform. Each client ghost, on unpacking, removes its previous
 * decal through the decal manager and lays a new one at the received point. The decal is oriented
 * by the projector's x column and scaled by its scale. The first cast happens in the first
 * packUpdate, not in onAdd, and in the mission editor the ghost also draws a red marker line.
 */
#include "sceneGraph/decalProjector.h"

#include "collision/collision.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "dgl/dglMatrix.h"
#include "editors/missionEditing.h"
#include "platform/platformGL.h"
#include "sceneGraph/decalManager.h"
#include "sceneGraph/sceneState.h"
#include "console/consoleDoc.h"

namespace
{
const U32 kProjectorTypeMask = 0x1 | 0x1000000 | 0x4000000; // Static, StaticTS, StaticRendered
const U32 kDropMask = 12;                                   // TerrainObjectType | InteriorObjectType
// Length of the cast segment before the transform rotates it; it is not multiplied by the object
// scale here.
const F32 kDropDistance = 100.0f;
const U32 kEditorSortType = 5;
} // namespace

ImplementNetworkClass(qkDecalProjector, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(qkDecalProjector, "A mission object that lays one decal (its DecalData) on the terrain or an "
                                  "interior: a ray from its origin along its own +z axis (upward unless the "
                                  "projector is turned over), up to 100 units long, finds the spot, and the "
                                  "decal is laid again when the projector moves. The decal is scaled by the "
                                  "projector's scale and goes after its data block's LifeSpan like any other.");

qkDecalProjector::qkDecalProjector()
    : mDecalData(nullptr), mHasDecal(false), mDropPoint(0.0f, 0.0f, 0.0f), mDropNormal(0.0f, 0.0f, 0.0f),
      mNeedsFirstDrop(true)
{
   mTypeMask |= kProjectorTypeMask;
   // ScopeAlways gives every client the ghost whatever its distance, so every client can lay the
   // decal.
   mNetFlags |= Ghostable | ScopeAlways;
   mObjectBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjectBox.max.set(0.5f, 0.5f, 0.5f);
}

bool qkDecalProjector::onAdd()
{
   if (!Parent::onAdd()) return false;
   mObjectBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjectBox.max.set(0.5f, 0.5f, 0.5f);
   // The world box is rebuilt from the fixed unit object box so container queries and the editor
   // find the projector at its transform.
   resetWorldBox();
   setRenderTransform(mObjectToWorld);
   addToScene();
   return true;
}

void qkDecalProjector::onRemove()
{
   // Only ghosts ever lay decals (reproject returns early on the server), so only they have decals
   // to clear, and they clear them before leaving the scene.
   if (isGhost()) DecalManager::removeDecalsOfOwner(this);
   removeFromScene();
   Parent::onRemove();
}

bool qkDecalProjector::onNewDataBlock(GameBaseData* dataBlock)
{
   // Any other data block type leaves mDecalData null, and reproject then places nothing.
   mDecalData = dynamic_cast<DecalData*>(dataBlock);
   return Parent::onNewDataBlock(dataBlock);
}

void qkDecalProjector::drop()
{
   // Cleared first, so a failed cast, or a call on a ghost, leaves no decal and a zero point and
   // normal.
   mHasDecal = false;
   mDropPoint.set(0.0f, 0.0f, 0.0f);
   mDropNormal.set(0.0f, 0.0f, 0.0f);
   // Only the server casts, and it uses gServerContainer. On a ghost the received values are read
   // after this runs; see unpackUpdate.
   if (isGhost()) return;
   const Point3F start = mObjectToWorld.getPosition();
   Point3F along(0.0f, 0.0f, kDropDistance);
   // mulV rotates the local +z segment into world space without translating it, so a projector
   // turned over casts downward.
   mObjectToWorld.mulV(along);
   RayInfo info;
   // A miss only logs; mHasDecal stays false, so the next update tells clients to remove the
   // decal.
   if (!gServerContainer.castRay(start, start + along, kDropMask, &info))
   {
      Con::errorf("Error in _qkDropDecal: no drop object found.");
      return;
   }
   mDropPoint = info.point;
   mDropNormal = info.normal;
   mHasDecal = true;
   // Every bit is dirtied so the next packUpdate sends the new drop.
   setMaskBits(0xFFFFFFFF);
}

void qkDecalProjector::setWorldTransform(const MatrixF& transform)
{
   Parent::setWorldTransform(transform);
   // The parent stores the new transform first, so the cast starts from the new position.
   drop();
   setMaskBits(0xFFFFFFFF);
}

void qkDecalProjector::inspectPostApply()
{
   Parent::inspectPostApply();
   drop();
   setMaskBits(0xFFFFFFFF);
}

U32 qkDecalProjector::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   // The first drop is done here on the server, once, before the first transform and drop are
   // written.
   if (mNeedsFirstDrop && !isGhost())
   {
      mNeedsFirstDrop = false;
      drop();
   }
   // Every update carries the transform and the drop whatever the mask asked for. The field order
   // here must match unpackUpdate exactly.
   stream->writeTransform(mObjectToWorld);
   if (stream->writeFlag(mHasDecal))
   {
      stream->write(mDropPoint.x);
      stream->write(mDropPoint.y);
      stream->write(mDropPoint.z);
      stream->write(mDropNormal.x);
      stream->write(mDropNormal.y);
      stream->write(mDropNormal.z);
   }
   return retMask;
}

void qkDecalProjector::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   MatrixF transform;
   stream->readTransform(&transform);
   // Must come before reading the drop: setWorldTransform calls drop(), which zeroes mHasDecal,
   // mDropPoint and mDropNormal even on a ghost.
   setWorldTransform(transform);
   mHasDecal = stream->readFlag();
   if (mHasDecal)
   {
      stream->read(&mDropPoint.x);
      stream->read(&mDropPoint.y);
      stream->read(&mDropPoint.z);
      stream->read(&mDropNormal.x);
      stream->read(&mDropNormal.y);
      stream->read(&mDropNormal.z);
   }
   // A stream that failed mid-read leaves the current decal in place.
   if (stream->isValid()) reproject();
}

void qkDecalProjector::reproject()
{
   // Runs only on a ghost with a DecalData; the server and a projector without data do nothing.
   if (!isGhost() || !mDecalData) return;
   // The old decal goes first, so at most one decal from this projector exists at a time. A
   // projector with no hit ends with none.
   DecalManager::removeDecalsOfOwner(this);
   // Column 0, the projector's x axis, is passed as the tangent. addOwnedDecal places nothing when
   // that axis lies almost along the drop normal.
   if (mHasDecal)
      DecalManager::addOwnedDecal(mDropPoint, mObjectToWorld.getColumn(0), mDropNormal, mObjectScale,
                                  mDecalData, this);
}

bool qkDecalProjector::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // The marker exists only while mission editing, and it is queued once per scene state and key.
   if (!gMissionEditing || (getLastSceneState() == state && getLastSceneStateKey() == stateKey)) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->translucent = true;
      image->sortType = kEditorSortType;
      state->insertRenderImage(image);
   }
   return false;
}

void qkDecalProjector::renderObject(SceneState* state, SceneRenderImage*)
{
   // Editor marker: a red line up the projector's z axis.
   glMatrixMode(GL_PROJECTION);
   // Both matrices are pushed because setupObjectProjection replaces the projection. The viewport
   // is saved too and restored at the end.
   glPushMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   GLint viewport[4];
   glGetIntegerv(GL_VIEWPORT, viewport);
   state->setupObjectProjection(this);
   MatrixF transform = mObjectToWorld;
   dglMultMatrix(transform);
   glEnable(GL_BLEND);
   // GL_ONE, GL_ZERO makes the source colour replace the destination, so the line is drawn opaque.
   glBlendFunc(GL_ONE, GL_ZERO);
   glEnable(GL_DEPTH_TEST);
   glDisable(GL_TEXTURE_2D);
   glColor3f(1.0f, 0.0f, 0.0f);
   glBegin(GL_LINES);
   glVertex3f(0.0f, 0.0f, 0.0f);
   glVertex3f(0.0f, 0.0f, 10.0f);
   glEnd();
   glDisable(GL_BLEND);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
