#ifndef MATH_MMATRIX_H
#define MATH_MMATRIX_H

#include "platform/types.h"

// 4x4 matrix, row-major: element index = 4 x row + column. Points are column
// vectors multiplied from the right; the translation is column 3.
class MatrixF
{
public:
   F32 m[16];
   MatrixF() {}
   F32& operator[](U32 i) { return m[i]; }
   F32 operator[](U32 i) const { return m[i]; }
   F32& operator()(U32 row, U32 col) { return m[4 * row + col]; }
   F32 operator()(U32 row, U32 col) const { return m[4 * row + col]; }
   operator F32*() { return m; }
   operator const F32*() const { return m; }
};

#endif
