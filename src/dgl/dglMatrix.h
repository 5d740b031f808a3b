#ifndef DGL_DGLMATRIX_H
#define DGL_DGLMATRIX_H

// Matrices between the math library (row-major, column vectors) and GL
// (column-major), the viewport and the 3D projection, and world sizes as
// pixels. The projection includes the swap from the z-up world into GL's
// y-up eye space.

#include "math/mMatrix.h"
#include "math/mRect.h"
#include "platform/types.h"

void dglLoadMatrix(MatrixF& matrix);
void dglMultMatrix(MatrixF& matrix);
void dglGetModelview(MatrixF& out);
void dglGetProjection(MatrixF& out);

// The caller selects the projection matrix mode first.
void dglSetFrustum(F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane, F64 farPlane,
                   bool ortho = false);
void dglGetFrustum(F64& left, F64& right, F64& bottom, F64& top, F64& nearPlane, F64& farPlane);
bool dglIsOrtho();

// Window coordinates with y growing downwards.
void dglSetViewport(const RectI& viewport);
void dglGetViewport(RectI& out);
// Viewport width / 640.
F32 dglGetPixelScale();
// Pixels per world unit at unit distance.
F32 dglGetWorldToScreenScale();
// Projected size in pixels of radius at distance.
F32 dglProjectRadius(F32 distance, F32 radius);

// Returns the state to its start (tests).
void dglResetMatrixState();

#endif
