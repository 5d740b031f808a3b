#ifndef TESTS_SCENEGRAPH_SCENEDRAWDOUBLES_H
#define TESTS_SCENEGRAPH_SCENEDRAWDOUBLES_H

// Scene objects for scene graph tests: a quad that hands in one render image
// and draws itself as a solid square, a zone manager with a box and a number
// of zones, a mirror that asks for a portal traversal through itself, and a
// terrain with a ridge. Every preparation and draw is logged by name.

#include "collision/collision.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneObject.h"
#include "sceneGraph/sceneState.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// The entry table's pointer, whether or not the file redirects GL names.
#ifdef KG_GL_NO_REDIRECT
#define SCENE_DRAW_GL(name) gGLCall.name
#else
#define SCENE_DRAW_GL(name) name
#endif

namespace SceneDraw
{
inline std::vector<std::string>& prepared()
{
   static std::vector<std::string> log;
   return log;
}

inline std::vector<std::string>& drawn()
{
   static std::vector<std::string> log;
   return log;
}

inline S32 indexIn(const std::vector<std::string>& log, const std::string& name)
{
   auto it = std::find(log.begin(), log.end(), name);
   return it == log.end() ? -1 : S32(it - log.begin());
}

// Depth of a state below the base state.
inline U32 stateDepth(SceneState* state)
{
   U32 depth = 0;
   for (SceneState* s = state->getParent(); s; s = s->getParent())
      depth++;
   return depth;
}

class NamedObject : public SceneObject
{
public:
   std::string label;
   explicit NamedObject(const std::string& name, const Point3F& halfSize = Point3F(1.0f, 1.0f, 1.0f))
       : label(name)
   {
      mTypeMask = 1; // $TypeMasks::StaticObjectType
      mObjectBox.min = -halfSize;
      mObjectBox.max = halfSize;
      resetWorldBox();
   }
   void setTypeMask(U32 mask) { mTypeMask = mask; }
};

// A square facing -y, of the object's box width and height, drawn at the
// box's near face.
class QuadObject : public NamedObject
{
public:
   ColorF color = ColorF(0.0f, 0.0f, 1.0f, 1.0f);
   bool translucent = false;
   U32 sortType = SceneRenderImage::SortDefault;
   S32 textureSortKey = 0;
   bool drawFirstOnTie = false;
   F64 seenFarPlane = 0.0;

   using NamedObject::NamedObject;

   bool prepRenderImage(SceneState* state, U32 stateKey, U32, bool) override
   {
      setLastSceneState(state, stateKey);
      prepared().push_back(label);
      seenFarPlane = state->getFarPlane();
      if (!state->isObjectRendered(this)) return false;
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->translucent = translucent;
      image->sortType = sortType;
      image->textureSortKey = textureSortKey;
      image->drawFirstOnTie = drawFirstOnTie;
      const F32 y = mWorldBox.min.y;
      image->plane = PlaneF(0.0f, -1.0f, 0.0f, y);
      image->poly[0].set(mWorldBox.min.x, y, mWorldBox.min.z);
      image->poly[1].set(mWorldBox.max.x, y, mWorldBox.min.z);
      image->poly[2].set(mWorldBox.max.x, y, mWorldBox.max.z);
      image->poly[3].set(mWorldBox.min.x, y, mWorldBox.max.z);
      image->polyArea = (mWorldBox.max.x - mWorldBox.min.x) * (mWorldBox.max.z - mWorldBox.min.z);
      if (sortType == SceneRenderImage::SortByPoint) state->setImageRefPoint(this, image);
      state->insertRenderImage(image);
      return false;
   }

   void renderObject(SceneState*, SceneRenderImage*) override
   {
      drawn().push_back(label);
      if (!SCENE_DRAW_GL(glBegin)) return;
      if (translucent)
      {
         SCENE_DRAW_GL(glEnable)(GL_BLEND);
         SCENE_DRAW_GL(glBlendFunc)(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      }
      else
         SCENE_DRAW_GL(glDisable)(GL_BLEND);
      const F32 y = mWorldBox.min.y;
      SCENE_DRAW_GL(glColor4f)(color.red, color.green, color.blue, color.alpha);
      SCENE_DRAW_GL(glBegin)(GL_QUADS);
      SCENE_DRAW_GL(glVertex3f)(mWorldBox.min.x, y, mWorldBox.min.z);
      SCENE_DRAW_GL(glVertex3f)(mWorldBox.max.x, y, mWorldBox.min.z);
      SCENE_DRAW_GL(glVertex3f)(mWorldBox.max.x, y, mWorldBox.max.z);
      SCENE_DRAW_GL(glVertex3f)(mWorldBox.min.x, y, mWorldBox.max.z);
      SCENE_DRAW_GL(glEnd)();
      SCENE_DRAW_GL(glDisable)(GL_BLEND);
   }
};

// Owns zoneCount zones inside its box: an object overlapping the box is in
// all of them (and outdoors too unless wholly inside); a point inside the
// box is in its first zone.
class ZoneManagerDouble : public NamedObject
{
public:
   U32 zoneCount;
   bool continueAsRoot = false; // prepRenderImage / scopeObject answer

   ZoneManagerDouble(const std::string& name, const Point3F& halfSize, U32 zones)
       : NamedObject(name, halfSize), zoneCount(zones)
   {
   }

   bool onSceneAdd(SceneGraph* graph) override
   {
      if (!SceneObject::onSceneAdd(graph)) return false;
      graph->registerZones(this, zoneCount);
      return true;
   }
   void onSceneRemove() override
   {
      getSceneGraph()->unregisterZones(this);
      SceneObject::onSceneRemove();
   }

   bool getOverlappingZones(SceneObject* object, U32* zones, U32* numZones) override
   {
      *numZones = 0;
      if (!mWorldBox.overlaps(object->getWorldBox())) return true;
      for (U32 i = 0; i < zoneCount; i++)
         zones[(*numZones)++] = mFirstManagedZone + i;
      return !object->getWorldBox().isContained(mWorldBox);
   }
   U32 getPointZone(const Point3F& p) override { return mWorldBox.isContained(p) ? mFirstManagedZone : 0; }

   bool scopeObject(const Point3F&, F32, bool* zoneScopeState) override
   {
      for (U32 i = 0; i < zoneCount; i++)
         zoneScopeState[mFirstManagedZone + i] = true;
      return continueAsRoot;
   }

   bool prepRenderImage(SceneState* state, U32 stateKey, U32, bool) override
   {
      setLastSceneState(state, stateKey);
      prepared().push_back(label);
      for (U32 i = 0; i < zoneCount; i++)
      {
         SceneState::ZoneState& zone = state->getZoneState(mFirstManagedZone + i);
         for (U32 k = 0; k < 4; k++)
            zone.frustum[k] = state->getBaseZoneState().frustum[k];
         zone.viewport = state->getBaseZoneState().viewport;
         zone.render = true;
      }
      return continueAsRoot;
   }
};

// A mirror that shows the same view again: every preparation asks for a
// traversal through it.
class MirrorDouble : public NamedObject
{
public:
   struct Opening
   {
      U32 depth;
      bool flipCull;
   };
   std::vector<Opening> openings;

   using NamedObject::NamedObject;

   bool prepRenderImage(SceneState* state, U32 stateKey, U32, bool) override
   {
      setLastSceneState(state, stateKey);
      prepared().push_back(label);
      state->insertTransformPortal(this, 0, getTransformPosition());
      return false;
   }
   void transformPortalModelview(U32, const MatrixF& oldModelview, MatrixF* newModelview) override
   {
      *newModelview = oldModelview;
   }
   void transformPortalPosition(U32, Point3F*) override {}
   bool computePortalFrustum(U32, const F64* oldFrustum, F64, F64, const RectI& oldViewport, F64* newFrustum,
                             RectI* newViewport, bool) override
   {
      for (U32 i = 0; i < 4; i++)
         newFrustum[i] = oldFrustum[i];
      *newViewport = oldViewport;
      return true;
   }
   // Opening draws through a projection and viewport of the portal's own,
   // as a real mirror's does: here one that shows nothing of the view.
   bool ownProjection = false;
   void openPortal(U32, SceneState* state, SceneState*) override
   {
      openings.push_back({stateDepth(state), state->getFlipCull()});
      if (!ownProjection || !SCENE_DRAW_GL(glViewport)) return;
      SCENE_DRAW_GL(glViewport)(0, 0, 1, 1);
      SCENE_DRAW_GL(glMatrixMode)(GL_PROJECTION);
      SCENE_DRAW_GL(glLoadIdentity)();
      SCENE_DRAW_GL(glTranslatef)(10.0f, 10.0f, 0.0f);
      SCENE_DRAW_GL(glMatrixMode)(GL_MODELVIEW);
   }
   void closePortal(U32, SceneState*, SceneState*) override {}
   // Everything in front of the camera stays.
   void getPortalPlane(U32, PlaneF* plane) override { *plane = PlaneF(0.0f, 1.0f, 0.0f, 0.0f); }
};

// Flat ground at height 0 with a ridge of ridgeHeight between y = 45 and
// y = 55.
class TestTerrain : public NamedObject, public SceneTerrainQuery
{
public:
   F32 ridgeHeight = 20.0f;
   F32 lowest = 0.0f;
   F32 highest = 20.0f;

   TestTerrain() : NamedObject("terrain", Point3F(1000.0f, 1000.0f, 50.0f))
   {
      mTypeMask = SceneGraph::TerrainObjectType;
   }

   F32 heightAt(F32, F32 y) const { return y >= 45.0f && y <= 55.0f ? ridgeHeight : 0.0f; }
   bool getSceneHeight(const Point2F& p, F32* height) override
   {
      *height = heightAt(p.x, p.y);
      return true;
   }
   void getSceneHeightRange(F32* low, F32* high) override
   {
      *low = lowest;
      *high = highest;
   }
   // Hits where the segment passes from one side of the surface to the other.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      const U32 steps = 400;
      bool startAbove = start.z >= heightAt(start.x, start.y);
      for (U32 i = 1; i <= steps; i++)
      {
         const F32 t = F32(i) / F32(steps);
         const Point3F p = start + (end - start) * t;
         if ((p.z >= heightAt(p.x, p.y)) != startAbove)
         {
            info->t = t;
            return true;
         }
      }
      return false;
   }
};
} // namespace SceneDraw

#endif
