#ifndef GAME_VIEWS_COLLISIONTEST_H
#define GAME_VIEWS_COLLISIONTEST_H

// The collision test view: a client developer tool that runs the collision
// query structures in a box around the camera each frame and draws the
// results over the 3D view. Script variables Collision::* switch the tests.

#include "math/mBox.h"
#include "math/mSphere.h"

class MatrixF;
class Polytope;
class ClippedPolyList;
class ExtrudedPolyList;
class DepthSortList;

// The per-frame test around the camera; the client frame step calls it once
// per frame when the camera query succeeds, right after placing the audio
// listener.
void collisionTest(const MatrixF& camera);

// Draws the last results; called at the end of the world pass with depth
// testing already off.
void renderCollisionTest();

namespace CollisionTest
{
// Binds the Collision:: variables (start-up).
void registerVariables();

// Half size of the test box (Collision::boxSize).
F32 getBoxSize();
// The structures and volumes as the last test left them.
const Box3F& getTestBox();
const SphereF& getTestSphere();
const Polytope& getPolytope();
const ClippedPolyList& getClippedList();
const ExtrudedPolyList& getExtrudedList();
const DepthSortList& getDepthSortList();
} // namespace CollisionTest

#endif
