/*
 * Converts the math value types to and from console text. Each get handler prints the fields,
 * separated by blanks, into a 256-byte console return buffer. Each set handler accepts either one
 * string, which it scans with sscanf, or one argument per component, which it converts with atoi
 * or atof. The matrix types each work on part of a MatrixF: the position on column 3, the rotation
 * on the upper 3x3 as an axis and an angle in degrees. Any other argument count prints one console
 * line.
 */
#include "math/mathTypes.h"

#include <cstdio>
#include <cstdlib>

#include "math/mMath.h"
#include "platform/platformString.h"

namespace
{

// Every dSprintf below is bounded by 256, so this size and theirs must stay equal.
char* returnBuffer()
{
   return Con::getReturnBuffer(256);
}

} // namespace

// ---- points and rectangles --------------------------------------------------------
// One argument is scanned (unmatched fields keep their values); the component
// count of arguments is converted one by one; any other count is refused.

ImplementIntConsoleType(TypePoint2I, Point2I, "Point2I");

// Prints both integers, e.g. (3, -4) as "3 -4".
ConsoleTypeGetData(TypePoint2I)
{
   const Point2I* p = static_cast<const Point2I*>(dptr);
   char* buffer = returnBuffer();
   dSprintf(buffer, 256, "%d %d", p->x, p->y);
   return buffer;
}

ConsoleTypeSetData(TypePoint2I)
{
   Point2I* p = static_cast<Point2I*>(dptr);
   // With one string, sscanf fills only the fields it matches: "5" sets x to 5 and keeps y, and
   // text that does not start with a number changes nothing. With two arguments, atoi yields 0 for
   // text that is not a number.
   if (argc == 1)
      std::sscanf(argv[0], "%d %d", &p->x, &p->y);
   else if (argc == 2)
      p->set(std::atoi(argv[0]), std::atoi(argv[1]));
   else
      Con::printf("Point2I must be set as { x, y } or \"x y\"");
}

ImplementFloatConsoleType(TypePoint2F, Point2F, "Point2F");

ConsoleTypeGetData(TypePoint2F)
{
   const Point2F* p = static_cast<const Point2F*>(dptr);
   char* buffer = returnBuffer();
   // %g keeps at most six significant digits, so 1234567 prints as 1.23457e+06 and the value read
   // back can differ from the stored one.
   dSprintf(buffer, 256, "%g %g", p->x, p->y);
   return buffer;
}

ConsoleTypeSetData(TypePoint2F)
{
   Point2F* p = static_cast<Point2F*>(dptr);
   // The %g conversion of sscanf reads a float, which matches the F32 fields; a partly matched
   // string leaves the remaining fields unchanged.
   if (argc == 1)
      std::sscanf(argv[0], "%g %g", &p->x, &p->y);
   else if (argc == 2)
      p->set(F32(std::atof(argv[0])), F32(std::atof(argv[1])));
   else
      Con::printf("Point2F must be set as { x, y } or \"x y\"");
}

ImplementFloatConsoleType(TypePoint3F, Point3F, "Point3F");

ConsoleTypeGetData(TypePoint3F)
{
   const Point3F* p = static_cast<const Point3F*>(dptr);
   char* buffer = returnBuffer();
   dSprintf(buffer, 256, "%g %g %g", p->x, p->y, p->z);
   return buffer;
}

ConsoleTypeSetData(TypePoint3F)
{
   Point3F* p = static_cast<Point3F*>(dptr);
   if (argc == 1)
      std::sscanf(argv[0], "%g %g %g", &p->x, &p->y, &p->z);
   else if (argc == 3)
      p->set(F32(std::atof(argv[0])), F32(std::atof(argv[1])), F32(std::atof(argv[2])));
   else
      Con::printf("Point3F must be set as { x, y, z } or \"x y z\"");
}

ImplementFloatConsoleType(TypePoint4F, Point4F, "Point4F");

ConsoleTypeGetData(TypePoint4F)
{
   const Point4F* p = static_cast<const Point4F*>(dptr);
   char* buffer = returnBuffer();
   dSprintf(buffer, 256, "%g %g %g %g", p->x, p->y, p->z, p->w);
   return buffer;
}

ConsoleTypeSetData(TypePoint4F)
{
   Point4F* p = static_cast<Point4F*>(dptr);
   if (argc == 1)
      std::sscanf(argv[0], "%g %g %g %g", &p->x, &p->y, &p->z, &p->w);
   else if (argc == 4)
      p->set(F32(std::atof(argv[0])), F32(std::atof(argv[1])), F32(std::atof(argv[2])), F32(std::atof(argv[3])));
   else
      Con::printf("Point4F must be set as { x, y, z, w } or \"x y z w\"");
}

ImplementIntConsoleType(TypeRectI, RectI, "RectI");

ConsoleTypeGetData(TypeRectI)
{
   const RectI* r = static_cast<const RectI*>(dptr);
   char* buffer = returnBuffer();
   // The second pair is the extent, not the far corner: a rectangle at (10, 20) of size 30 by 40
   // prints as "10 20 30 40".
   dSprintf(buffer, 256, "%d %d %d %d", r->point.x, r->point.y, r->extent.x, r->extent.y);
   return buffer;
}

ConsoleTypeSetData(TypeRectI)
{
   RectI* r = static_cast<RectI*>(dptr);
   if (argc == 1)
      std::sscanf(argv[0], "%d %d %d %d", &r->point.x, &r->point.y, &r->extent.x, &r->extent.y);
   else if (argc == 4)
      r->set(std::atoi(argv[0]), std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]));
   else
      Con::printf("RectI must be set as { x, y, w, h } or \"x y w h\"");
}

ImplementFloatConsoleType(TypeRectF, RectF, "RectF");

ConsoleTypeGetData(TypeRectF)
{
   const RectF* r = static_cast<const RectF*>(dptr);
   char* buffer = returnBuffer();
   dSprintf(buffer, 256, "%g %g %g %g", r->point.x, r->point.y, r->extent.x, r->extent.y);
   return buffer;
}

ConsoleTypeSetData(TypeRectF)
{
   RectF* r = static_cast<RectF*>(dptr);
   if (argc == 1)
      std::sscanf(argv[0], "%g %g %g %g", &r->point.x, &r->point.y, &r->extent.x, &r->extent.y);
   else if (argc == 4)
      r->set(F32(std::atof(argv[0])), F32(std::atof(argv[1])), F32(std::atof(argv[2])), F32(std::atof(argv[3])));
   else
      Con::printf("RectF must be set as { x, y, w, h } or \"x y w h\"");
}

// ---- matrix fields ------------------------------------------------------------------

// Registered with the size of one F32 although it works on a whole MatrixF;
// touches only column 3 (elements 3, 7, 11, 15).
ImplementFloatConsoleType(TypeMatrixPosition, F32, "MatrixPosition");

ConsoleTypeGetData(TypeMatrixPosition)
{
   const F32* m = static_cast<const MatrixF*>(dptr)->m;
   char* buffer = returnBuffer();
   // w is printed only when it differs from 1, so an affine matrix at (1, 2, 3) gives "1 2 3",
   // which the one-string set below reads back.
   if (m[15] != 1.0f)
      dSprintf(buffer, 256, "%g %g %g %g", m[3], m[7], m[11], m[15]);
   else
      dSprintf(buffer, 256, "%g %g %g", m[3], m[7], m[11]);
   return buffer;
}

ConsoleTypeSetData(TypeMatrixPosition)
{
   F32* m = static_cast<MatrixF*>(dptr)->m;
   if (argc == 1)
   {
      // The column is first reset to (0, 0, 0, 1) so that fields the string leaves out take these
      // defaults: "4 5" gives (4, 5, 0, 1) rather than keeping the old z.
      m[3] = m[7] = m[11] = 0.0f;
      m[15] = 1.0f;
      std::sscanf(argv[0], "%g %g %g %g", &m[3], &m[7], &m[11], &m[15]);
   }
   else if (argc >= 2 && argc <= 4)
   {
      // Element 4i+3 is row i of column 3. Two or three arguments leave the later rows as they
      // were, e.g. { 1, 2 } writes only m[3] and m[7]. An argument count of 0 matches no branch
      // and changes nothing.
      for (S32 i = 0; i < argc; i++)
         m[4 * i + 3] = F32(std::atof(argv[i]));
   }
   else if (argc > 4)
      Con::printf("Matrix position must be set as { x, y, z, w } or \"x y z w\"");
}

// Upper 3x3 only, as an axis and an angle in degrees.
ImplementFloatConsoleType(TypeMatrixRotation, MatrixF, "MatrixRotation");

ConsoleTypeGetData(TypeMatrixRotation)
{
   // The angle comes out in radians and is printed in degrees, so an angle of pi/2 prints as 90.
   AngAxisF aa(*static_cast<const MatrixF*>(dptr));
   aa.axis.normalize();
   char* buffer = returnBuffer();
   dSprintf(buffer, 256, "%g %g %g %g", aa.axis.x, aa.axis.y, aa.axis.z, aa.angle * 180.0f * (1.0f / M_PI_F));
   return buffer;
}

ConsoleTypeSetData(TypeMatrixRotation)
{
   // A wrong argument count leaves the identity rotation.
   AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
   // Both forms read the angle in degrees; it is converted to radians below before MatrixF::set.
   if (argc == 1)
      std::sscanf(argv[0], "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
   else if (argc == 4)
      aa.set(Point3F(F32(std::atof(argv[0])), F32(std::atof(argv[1])), F32(std::atof(argv[2]))),
             F32(std::atof(argv[3])));
   else
      Con::printf("Matrix rotation must be set as { x, y, z, angle } or \"x y z angle\"");

   // For example, 90 degrees becomes about 1.5708 radians.
   aa.angle = aa.angle * M_PI_F * (1.0f / 180.0f);
   MatrixF rotation;
   rotation.set(aa);
   F32* m = static_cast<MatrixF*>(dptr)->m;
   // Only the upper 3x3 is copied, so the position column and row 3 are kept. Rotation and
   // position can therefore be set on the same matrix in either order.
   for (U32 row = 0; row < 3; row++)
      for (U32 col = 0; col < 3; col++)
         m[4 * row + col] = rotation[4 * row + col];
}

ImplementFloatConsoleType(TypeBox3F, Box3F, "Box3F");

ConsoleTypeGetData(TypeBox3F)
{
   const Box3F* b = static_cast<const Box3F*>(dptr);
   char* buffer = returnBuffer();
   dSprintf(buffer, 256, "%g %g %g %g %g %g", b->min.x, b->min.y, b->min.z, b->max.x, b->max.y, b->max.z);
   return buffer;
}

ConsoleTypeSetData(TypeBox3F)
{
   Box3F* b = static_cast<Box3F*>(dptr);
   // Only the one-string form is accepted, min corner then max corner; a string with fewer than
   // six numbers leaves the remaining fields as they were.
   if (argc == 1)
      std::sscanf(argv[0], "%g %g %g %g %g %g", &b->min.x, &b->min.y, &b->min.z, &b->max.x, &b->max.y, &b->max.z);
   else
      Con::printf("Box3F must be set as \"xMin yMin zMin xMax yMax zMax\"");
}
