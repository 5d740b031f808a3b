/*
 * Runs a collision probe around the camera each frame and draws what it found. collisionTest
 * centres a cube of half size gBoxSize and a sphere on the camera, resets each structure whose
 * switch is on, then hands visitObject to the client container with an all-ones type mask so that
 * each object it finds feeds its BSP or polygons into those structures. All structures live in one
 * static TestState that outlasts the frame, so renderCollisionTest and the CollisionTest getters
 * see whatever the last call left. The Collision:: console variables bound by registerVariables
 * switch each test and drawing mode.
 */
#include "game/views/collisionTest.h"

#include "collision/clippedPolyList.h"
#include "collision/collision.h"
#include "collision/depthSortList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "collision/polytope.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/dataChunker.h"
#include "game/views/gameViewFunctions.h"
#include "math/mMatrix.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneObject.h"
#include "console/consoleDoc.h"

namespace
{
// Half the test cube's edge: 2 gives a 4-unit cube and a test sphere of radius 3.
F32 gBoxSize = 2.0f;
bool gTestPolytope = false;
bool gTestClippedPolyList = false;
bool gTestExtrudedPolyList = false;
bool gTestDepthSortList = false;
bool gDepthSort = false;
bool gDepthRender = false;
bool gRenderAlways = false;

// Matches the corner loop below: 5 across the camera's x and z axes and 20 along its y axis.
const Point3F DepthExtent(5, 20, 5);
// How far along the camera's y axis the extruded test sweeps its box.
const F32 SweepLength = 3.0f;

struct TestState
{
   DataChunker bspChunker{16376}; // the polytope's collision BSPs
   Polytope polytope;
   ClippedPolyList clippedList;
   DepthSortList depthSortList;
   Polyhedron polyhedron;
   ExtrudedPolyList extrudedList;
   CollisionList collisions;
   Box3F testBox{Point3F(0, 0, 0), Point3F(0, 0, 0)};
   SphereF testSphere{Point3F(0, 0, 0), 0};
   Box3F depthTestBox{Point3F(0, 0, 0), Point3F(0, 0, 0)};
   SphereF depthTestSphere{Point3F(0, 0, 0), 0};
};

// A function-local static, so it is built on first use and getters called before any test see the
// default-constructed structures.
TestState& state()
{
   static TestState s;
   return s;
}

// data is the TestState passed to findAllObjects. The depth-sort list gets its own larger volume;
// the other lists share testBox and testSphere.
void visitObject(SceneObject* object, void* data)
{
   TestState& s = *static_cast<TestState*>(data);
   if (gTestPolytope)
   {
      // No BSP tree type exists; an object that builds one keeps it in its
      // own storage.
      if (BSPNode* root = object->buildCollisionBSP(nullptr, s.testBox, s.testSphere))
         s.polytope.intersect(object, root);
   }
   if (gTestClippedPolyList) object->buildPolyList(&s.clippedList, s.testBox, s.testSphere);
   if (gTestExtrudedPolyList) object->buildPolyList(&s.extrudedList, s.testBox, s.testSphere);
   if (gTestDepthSortList) object->buildPolyList(&s.depthSortList, s.depthTestBox, s.depthTestSphere);
}

// Smallest axis-aligned box around the points; count must be at least 1, because points[0] is read
// unconditionally.
void boxAround(const Point3F* points, S32 count, Box3F* box)
{
   box->min = box->max = points[0];
   for (S32 i = 1; i < count; i++)
   {
      box->min.setMin(points[i]);
      box->max.setMax(points[i]);
   }
}
} // namespace

void collisionTest(const MatrixF& camera)
{
   TestState& s = state();
   Point3F p, xAxis, yAxis, zAxis;
   camera.getColumn(3, &p);
   camera.getColumn(0, &xAxis);
   camera.getColumn(1, &yAxis);
   camera.getColumn(2, &zAxis);

   // With the camera at the origin and boxSize 2, the box spans -2..2 on each axis and the sphere
   // has radius 3.
   const Point3F half(gBoxSize, gBoxSize, gBoxSize);
   s.testBox = Box3F(p - half, p + half);
   s.testSphere = SphereF(p, 1.5f * gBoxSize);

   if (gTestPolytope)
   {
      // Built in world space (identity transform) straight from the test box.
      s.polytope.buildBox(MatrixF(true), s.testBox);
      s.bspChunker.freeBlocks();
   }

   if (gTestClippedPolyList)
   {
      s.clippedList.clear();
      s.clippedList.mNormal.set(0, 0, 0);
      s.clippedList.clearClipPlanes();
      const Point3F& lo = s.testBox.min;
      const Point3F& hi = s.testBox.max;
      // One plane per face, each normal pointing outward and passing through lo for the low faces
      // and hi for the high faces, so only geometry inside the box is kept.
      s.clippedList.addClipPlane(PlaneF(lo, Point3F(-1, 0, 0)));
      s.clippedList.addClipPlane(PlaneF(hi, Point3F(0, 1, 0)));
      s.clippedList.addClipPlane(PlaneF(hi, Point3F(1, 0, 0)));
      s.clippedList.addClipPlane(PlaneF(lo, Point3F(0, -1, 0)));
      s.clippedList.addClipPlane(PlaneF(lo, Point3F(0, 0, -1)));
      s.clippedList.addClipPlane(PlaneF(hi, Point3F(0, 0, 1)));
   }

   if (gTestDepthSortList)
   {
      s.depthSortList.clear();
      MatrixF toView = camera;
      // The list takes the world-to-camera transform, the inverse of the camera matrix.
      toView.inverse();
      s.depthSortList.set(DepthExtent, toView);
      // 5 wide, 5 high and 20 deep in front of the camera.
      Point3F corners[8];
      S32 n = 0;
      for (F32 sx : {-2.5f, 2.5f})
         for (F32 sz : {-2.5f, 2.5f})
            for (F32 depth : {0.0f, 20.0f})
               corners[n++] = p + xAxis * sx + zAxis * sz + yAxis * depth;
      boxAround(corners, 8, &s.depthTestBox);
      const Point3F diagonal = s.depthTestBox.max - s.depthTestBox.min;
      // The radius is the whole diagonal rather than half, so the sphere encloses the box with
      // room to spare.
      s.depthTestSphere = SphereF(s.depthTestBox.getCenter(), diagonal.len());
   }

   if (gTestExtrudedPolyList)
   {
      const Point3F sweep = yAxis * SweepLength;
      // The polyhedron is taken from the unswept box, before testBox is widened below; swapping
      // the order would sweep the enlarged box.
      s.polyhedron.buildBox(MatrixF(true), s.testBox);
      s.extrudedList.extrude(s.polyhedron, sweep);
      s.extrudedList.setVelocity(sweep);
      s.extrudedList.setCollisionList(&s.collisions);
      const Point3F ends[2] = {p, p + sweep};
      // The query box grows to cover start and end: looking along +y from the origin with boxSize
      // 2, y runs from -2 to 5.
      boxAround(ends, 2, &s.testBox);
      s.testBox.min -= half;
      s.testBox.max += half;
      s.testSphere.radius += SweepLength;
   }

   if (gTestPolytope || gTestClippedPolyList || gTestExtrudedPolyList || gTestDepthSortList)
   {
      s.testSphere.center = p;
      gClientContainer.findAllObjects(0xFFFFFFFF, visitObject, &s);
      // Runs once, after every object has added its polygons.
      if (gTestExtrudedPolyList) s.extrudedList.adjustCollisionTime();
   }
}

void renderCollisionTest()
{
   TestState& s = state();
   // Drawn only when the polytope holds more than one volume.
   if ((gTestPolytope || gRenderAlways) && s.polytope.volumeList.size() > 1) s.polytope.render();

   // True once a test found geometry; it decides whether the cube is drawn.
   bool held = false;
   if (gTestClippedPolyList || gRenderAlways)
   {
      s.clippedList.render();
      held = held || !s.clippedList.isEmpty();
   }

   if (gTestExtrudedPolyList || gRenderAlways)
   {
      s.extrudedList.render();
      glPushAttrib(GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      // The swept box is drawn at the collision time the extruded test reached along its velocity.
      s.polyhedron.renderExtruded(s.extrudedList.mVelocity, s.collisions.t);
      glPopAttrib();
      held = held || s.collisions.count > 0;
   }

   if (gTestDepthSortList || gRenderAlways)
   {
      // Sorting happens only while the test itself is on, so renderAlways redraws stale results
      // unsorted.
      if (gDepthSort && gTestDepthSortList) s.depthSortList.sort();
      // The list has no switch of its own: depthRender draws it depth tested.
      glPushAttrib(GL_DEPTH_BUFFER_BIT);
      if (gDepthRender) glEnable(GL_DEPTH_TEST);
      s.depthSortList.render();
      glPopAttrib();
   }

   // Drawn at the sphere's centre, which is the camera position from the last test.
   if (held || gRenderAlways) renderWireCube(s.testSphere.center);
}

namespace CollisionTest
{
void registerVariables()
{
   // Binds the addresses of the globals, so script writes take effect on the next frame's test.
   Con::addVariable("Collision::boxSize", TypeF32, &gBoxSize);
   Con::addVariable("Collision::testPolytope", TypeBool, &gTestPolytope);
   Con::addVariable("Collision::testClippedPolyList", TypeBool, &gTestClippedPolyList);
   Con::addVariable("Collision::testExtrudedPolyList", TypeBool, &gTestExtrudedPolyList);
   Con::addVariable("Collision::testDepthSortList", TypeBool, &gTestDepthSortList);
   Con::addVariable("Collision::depthSort", TypeBool, &gDepthSort);
   Con::addVariable("Collision::depthRender", TypeBool, &gDepthRender);
   Con::addVariable("Collision::renderAlways", TypeBool, &gRenderAlways);
}

F32 getBoxSize()
{
   return gBoxSize;
}

// Each getter returns a reference into the static state; it stays valid but changes on every
// collisionTest call.
const Box3F& getTestBox()
{
   return state().testBox;
}

const SphereF& getTestSphere()
{
   return state().testSphere;
}

const Polytope& getPolytope()
{
   return state().polytope;
}

const ClippedPolyList& getClippedList()
{
   return state().clippedList;
}

const ExtrudedPolyList& getExtrudedList()
{
   return state().extrudedList;
}

const DepthSortList& getDepthSortList()
{
   return state().depthSortList;
}
} // namespace CollisionTest

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$Collision::",
    "Switches of the collision test view, a developer tool that runs the collision structures in a "
    "box around the camera each frame and draws what they find. boxSize is half the box's size; "
    "testPolytope, testClippedPolyList, testExtrudedPolyList and testDepthSortList turn each test on; "
    "depthSort sorts the depth-sort list and depthRender draws it depth tested; renderAlways draws "
    "every result and the box even with its test off.");
