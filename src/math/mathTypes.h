#ifndef MATH_MATHTYPES_H
#define MATH_MATHTYPES_H

// Console types of the math value types: text of numbers separated by blanks.

#include "console/consoleTypes.h"

DeclareConsoleType(TypePoint2I);        // Point2I, "x y"
DeclareConsoleType(TypePoint2F);        // Point2F, "x y"
DeclareConsoleType(TypePoint3F);        // Point3F, "x y z"
DeclareConsoleType(TypePoint4F);        // Point4F, "x y z w"
DeclareConsoleType(TypeRectI);          // RectI, "x y w h"
DeclareConsoleType(TypeRectF);          // RectF, "x y w h"
DeclareConsoleType(TypeMatrixPosition); // column 3 of a MatrixF, "x y z [w]"
DeclareConsoleType(TypeMatrixRotation); // upper 3x3 of a MatrixF, "axisX axisY axisZ degrees"
DeclareConsoleType(TypeBox3F);          // Box3F, "xMin yMin zMin xMax yMax zMax"

#endif
