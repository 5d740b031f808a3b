#ifndef EDITORS_SHOWTOOL_H
#define EDITORS_SHOWTOOL_H

// The shape viewer: a developer tool that shows one 3-space shape in the
// client scene and plays its animation threads. Scripts drive it through
// the "ShowTool" console functions and build its interface from controls it
// finds by name.

#include "console/simObject.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

class ShowTSShape;

namespace ShowTool
{
// The tool's one set of state.
struct State
{
   SimObjectPtr<ShowTSShape> currentShape;
   MatrixF camera;
   F32 pitch;
   F32 yaw;
   SimObjectPtr<ShowTSShape> orbitTarget;
   F32 orbitDistance;
   F32 minOrbitDistance;
   F32 turnLeft;
   F32 turnRight;
   bool keyboardMovesShape;
   F32 forward, backward, up, down, left, right;
   F32 movementSpeed;
   F32 emapAlpha;
   F32 ambient[3];
   F32 diffuse[3];
   F32 lightPosition[4];
   // The seven lighting sliders as last found, to give each new one the
   // tool's value once.
   SimObjectPtr<SimObject> lightingSliders[7];

   State();
};

State& state();
// Back to the start values (tests and a fresh tool).
void reset();

// Camera position and view direction (its Y axis).
Point3F cameraPosition();
Point3F viewDirection();

// Refreshes "threadList", "sequenceList" and "showScaleValue".
void updateThreadControl();
// Refreshes "showDetailSlider".
void updateDetailSlider();

// Called by the shapes as they enter and leave the scene.
void onShapeAdded(ShowTSShape* shape);
void onShapeRemoved(ShowTSShape* shape);
} // namespace ShowTool

// The viewer's per-frame step; the client frame step calls it first with the
// elapsed milliseconds.
void showToolAdvance(U32 ms);

#endif
