#ifndef GAME_COLLISIONTEST_H
#define GAME_COLLISIONTEST_H

// The collision test view: a client developer tool that runs the collision
// query structures in a box around the camera each frame and draws the
// results over the 3D view.

class MatrixF;

// The per-frame test around the camera; the client frame step calls it once
// per frame when the camera query succeeds, right after placing the audio
// listener.
void collisionTest(const MatrixF& camera);

// Draws the last results; called at the end of the world pass with depth
// testing already off.
void renderCollisionTest();

#endif
