/*
 * Registers the console classes for mission paths. A Path group gathers the Marker objects placed
 * in it, and updatePath sorts them by seqNum and stores their positions, rotations, times and
 * smoothing as one path in the server path manager. A Path takes its index from the manager on its
 * first updatePath; only after that do marker additions and removals rebuild it. An inspector edit
 * to a marker rebuilds its Path in any case. pathOnMissionLoadDone makes that first call for every
 * Path under MissionGroup, and markers are ghosted and drawn as green wireframe only while the
 * mission editor is on.
 */
#include "sceneGraph/simPath.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "dgl/dglMatrix.h"
#include "editors/missionEditing.h"
#include "math/mQuat.h"
#include "platform/platformGL.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneState.h"
#include "sim/pathManager.h"
#include "console/consoleDoc.h"

#include <algorithm>

namespace
{
// These are the names offered for the knot type field, and the count in the table below must match
// the entries listed.
const EnumValueTable::Value kKnotTypes[] = {
    {Marker::KnotNormal, "Normal"},
    {Marker::KnotPositionOnly, "Position Only"},
    {Marker::KnotKink, "Kink"},
};
const EnumValueTable kKnotTypeTable = {3, kKnotTypes};

const EnumValueTable::Value kSmoothingTypes[] = {
    {Marker::SmoothingSpline, "Spline"},
    {Marker::SmoothingLinear, "Linear"},
};
const EnumValueTable kSmoothingTable = {2, kSmoothingTypes};

// A negative time to the next knot reads as about 4.3 million seconds once
// unsigned: it becomes 0, with a console line naming where.
void raiseNegativeTime(Marker* marker, const char* owner)
{
   if (marker->mMSToNext >= 0) return;
   Con::warnf("%s - msToNext of %d raised to 0.", owner, marker->mMSToNext);
   marker->mMSToNext = 0;
}
} // namespace

// ---------------------------------------------------------------------------
// Path

ImplementConsoleClass(Path);
ConsoleClassDoc(Path, "A path through the mission made of the Marker objects placed in it, in seqNum order. "
                      "Pathed interiors follow it in straight lines from marker to marker, always closing "
                      "from the last back to the first; a PathCamera does not read it (script gives it "
                      "its knots).");

// There is no path index yet, so markers added while the mission loads do not each trigger a
// rebuild.
Path::Path() : mPathIndex(NoPathIndex), mIsLooping(true) {}

void Path::initPersistFields()
{
   addField("isLooping", TypeBool, Offset(mIsLooping, Path), 1, nullptr,
            "Draw the closing stretch from the last marker back to the first in the mission editor. "
            "Only the editor's drawing reads it: a pathed interior always runs on from the last marker "
            "to the first.");
}

void Path::addObject(SimObject* object)
{
   Parent::addObject(object);
   if (mPathIndex != NoPathIndex && dynamic_cast<Marker*>(object)) updatePath();
}

void Path::removeObject(SimObject* object)
{
   // The marker test is taken before the parent call. The rebuild runs after it, so the removed
   // marker is no longer collected.
   const bool marker = dynamic_cast<Marker*>(object) != nullptr;
   Parent::removeObject(object);
   if (mPathIndex != NoPathIndex && marker) updatePath();
}

void Path::updatePath()
{
   if (!gServerPathManager) return;
   // The first call takes a new path from the manager, and later calls store over the same index.
   if (mPathIndex == NoPathIndex) mPathIndex = S32(gServerPathManager->newPath());

   Vector<Marker*> markers;
   for (SimObject* object : *this)
      if (Marker* marker = dynamic_cast<Marker*>(object)) markers.push_back(marker);
   // stable_sort keeps group order among equal seqNums. For example, seqNums 2, 1, 2 give the 1,
   // then the first 2, then the second 2.
   std::stable_sort(markers.begin(), markers.end(),
                    [](const Marker* a, const Marker* b) { return a->mSeqNum < b->mSeqNum; });

   Vector<Point3F> positions;
   Vector<QuatF> rotations;
   Vector<U32> msToNext;
   Vector<U32> smoothing;
   for (Marker* marker : markers)
   {
      positions.push_back(marker->getTransform().getPosition());
      // The rotation is taken from the same world transform as the position.
      rotations.push_back(QuatF(marker->getTransform()));
      // Set by script after add: not checked yet.
      msToNext.push_back(U32(getMax(marker->mMSToNext, 0)));
      smoothing.push_back(U32(marker->mSmoothingType));
   }
   // The four arrays run in parallel, with one entry per marker in sorted order. They are all
   // empty when the group holds no markers.
   gServerPathManager->storePath(U32(mPathIndex), positions, rotations, msToNext, smoothing);
}

ConsoleMethod(Path, getPathId, S32, 2, 2, "getPathId();")
{
   // The result is NoPathIndex until the first updatePath.
   return object->getPathIndex();
}

// ---------------------------------------------------------------------------
// Marker

ImplementNetworkClass(Marker, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(Marker, "One knot of a Path: its position and rotation, the time to the next knot, and how "
                        "the path bends through it. Markers are seen only in the mission editor.");

// By default a marker allows one second to the next knot.
Marker::Marker() : mSeqNum(0), mKnotType(KnotNormal), mMSToNext(1000), mSmoothingType(SmoothingSpline)
{
   mTypeMask = TypeMasks::MarkerObjectType;
   // This sets a box 0.5 across, centred on the origin.
   mObjectBox.min.set(-0.25f, -0.25f, -0.25f);
   mObjectBox.max.set(0.25f, 0.25f, 0.25f);
}

void Marker::initPersistFields()
{
   addGroup("Misc");
   addField("seqNum", TypeS32, Offset(mSeqNum, Marker), 1, nullptr,
            "The marker's place along its path; markers are taken in increasing order. A marker added to a "
            "path gets the next number.");
   addField("type", TypeEnum, Offset(mKnotType, Marker), 1, &kKnotTypeTable,
            "How the mission editor draws the path through the knot: Normal, Position Only or Kink (a sharp "
            "corner). Only the editor's drawing reads it; it is not sent to clients.");
   addField("msToNext", TypeS32, Offset(mMSToNext, Marker), 1, nullptr,
            "Time in milliseconds an object takes from this marker to the next (from the last, back to the "
            "first); 0 makes it jump to the next marker. A negative value is raised to 0 with a console "
            "warning.");
   addField("smoothingType", TypeEnum, Offset(mSmoothingType, Marker), 1, &kSmoothingTable,
            "How the mission editor draws the path from this marker to the next: Spline (curved) or Linear "
            "(straight). Sent with the path, but a pathed interior always moves in a straight line.");
   endGroup("Misc");
}

bool Marker::onAdd()
{
   if (!Parent::onAdd()) return false;
   raiseNegativeTime(this, "Marker::onAdd");
   // The box is set again here before resetWorldBox derives the world box from it and the
   // transform.
   mObjectBox.min.set(-0.25f, -0.25f, -0.25f);
   mObjectBox.max.set(0.25f, 0.25f, 0.25f);
   resetWorldBox();
   if (gMissionEditing) onEditorEnable();
   return true;
}

void Marker::onRemove()
{
   if (gMissionEditing) onEditorDisable();
   Parent::onRemove();
}

void Marker::onGroupAdd()
{
   // This replaces any earlier seqNum with the group's size at the moment the marker joins.
   if (getGroup()) mSeqNum = S32(getGroup()->size());
}

void Marker::inspectPostApply()
{
   Parent::inspectPostApply();
   // An inspector edit can make msToNext negative again, so it is clamped before the path is
   // rebuilt. A marker outside a Path is only clamped.
   raiseNegativeTime(this, "Marker::inspectPostApply");
   if (Path* path = dynamic_cast<Path*>(getGroup())) path->updatePath();
}

void Marker::onEditorEnable()
{
   // Keeping the marker always in scope sends it to every client, wherever that client's camera
   // is.
   mNetFlags |= Ghostable;
   setScopeAlways();
   addToScene();
}

void Marker::onEditorDisable()
{
   // This reverses onEditorEnable, leaving the scene first.
   removeFromScene();
   mNetFlags &= ~U32(Ghostable);
   clearScopeAlways();
}

U32 Marker::packUpdate(NetConnection*, U32, BitStream* stream)
{
   // Only the transform goes to clients; seqNum, times and smoothing stay on the server.
   stream->writeTransform(mObjectToWorld);
   return 0;
}

void Marker::unpackUpdate(NetConnection*, BitStream* stream)
{
   MatrixF transform;
   stream->readTransform(&transform);
   setWorldTransform(transform);
}

bool Marker::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // Nothing is drawn outside editing. A marker is submitted once per state and key, even when the
   // traversal reaches it several times.
   if (!gMissionEditing || (getLastSceneState() == state && getLastSceneStateKey() == stateKey)) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      // insertRenderImage takes ownership of the image.
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      state->insertRenderImage(image);
   }
   return false;
}

void Marker::renderObject(SceneState* state, SceneRenderImage*)
{
   // A squat tetrahedron pointing along +y, a quarter unit across.
   static const Point3F kPoints[4] = {Point3F(-1.0f, -1.0f, 0.0f), Point3F(0.0f, 1.0f, 0.0f),
                                      Point3F(1.0f, -1.0f, 0.0f), Point3F(0.0f, -0.75f, 0.5f)};
   static const U32 kFaces[4][3] = {{0, 3, 1}, {3, 1, 2}, {0, 3, 2}, {0, 2, 1}};
   // Both matrices and the viewport are saved here and restored at the end, around
   // setupObjectProjection and the drawing.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   GLint viewport[4];
   glGetIntegerv(GL_VIEWPORT, viewport);
   state->setupObjectProjection(this);
   MatrixF transform = mObjectToWorld;
   dglMultMatrix(transform);
   // The model's points span -1 to 1 across and 0 to 0.5 up, so a quarter scale keeps them inside
   // the 0.25 box at unit object scale.
   glScalef(mObjectScale.x * 0.25f, mObjectScale.y * 0.25f, mObjectScale.z * 0.25f);
   glDisable(GL_TEXTURE_2D);
   glColor3f(0.0f, 1.0f, 0.0f);
   // Each face is drawn as an outline, so edges shared by two faces are drawn twice.
   for (const U32* face : kFaces)
   {
      glBegin(GL_LINE_LOOP);
      for (U32 i = 0; i < 3; i++)
         glVertex3f(kPoints[face[i]].x, kPoints[face[i]].y, kPoints[face[i]].z);
      glEnd();
   }
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   // The viewport is not held on the matrix stacks, so it is set back explicitly.
   glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// ---------------------------------------------------------------------------
// Console functions

ConsoleFunction(clearServerPaths, void, 1, 1, "()Deletes the server's paths.")
{
   if (gServerPathManager) gServerPathManager->clearPaths();
}

ConsoleFunction(pathOnMissionLoadDone, void, 1, 1, "Load all path information from interiors.")
{
   // Paths are only searched for under the object named MissionGroup.
   SimGroup* mission = dynamic_cast<SimGroup*>(Sim::findObject("MissionGroup"));
   if (!mission)
   {
      Con::errorf("pathOnMissionLoadDone - no \"MissionGroup\" found.");
      return;
   }
   // Breadth first over MissionGroup and every group nested in it.
   Vector<SimGroup*> groups;
   groups.push_back(mission);
   // An indexed loop is used because groups grows while it runs. MissionGroup holding A and B,
   // with C inside A, is visited as MissionGroup, A, B, C.
   for (U32 i = 0; i < groups.size(); i++)
      for (SimObject* object : *groups[i])
         if (SimGroup* group = dynamic_cast<SimGroup*>(object)) groups.push_back(group);
   // Every Path found, at any depth, is rebuilt and takes a path index on its first call.
   for (SimGroup* group : groups)
      if (Path* path = dynamic_cast<Path*>(group)) path->updatePath();
}
