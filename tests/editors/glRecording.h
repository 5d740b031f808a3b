#ifndef TESTS_EDITORS_GLRECORDING_H
#define TESTS_EDITORS_GLRECORDING_H

// Records the immediate-mode primitives (mode, current colour, vertices)
// and line widths on their way to GL, for the editor drawing tests. Include
// after platform/platformGL.h with KG_GL_NO_REDIRECT defined.

#include <vector>

#include "core/color.h"
#include "math/mPoint.h"

namespace glRecording
{
struct Primitive
{
   GLenum mode;
   ColorI color;
   std::vector<Point3F> vertices;
};

struct GLRecord
{
   GLCallTable real;
   std::vector<Primitive> primitives;
   ColorI color{0, 0, 0, 0};
   std::vector<F32> lineWidths;
};
inline GLRecord* sRecord = nullptr;

// Records the immediate-mode primitives and passes every call on to GL.
class Recording
{
public:
   Recording()
   {
      record.real = gGLCall;
      sRecord = &record;
      gGLCall.glBegin = [](GLenum mode)
      {
         sRecord->primitives.push_back({mode, sRecord->color, {}});
         sRecord->real.glBegin(mode);
      };
      gGLCall.glVertex3f = [](GLfloat x, GLfloat y, GLfloat z)
      {
         if (!sRecord->primitives.empty()) sRecord->primitives.back().vertices.push_back(Point3F(x, y, z));
         sRecord->real.glVertex3f(x, y, z);
      };
      gGLCall.glColor4ub = [](GLubyte r, GLubyte g, GLubyte b, GLubyte a)
      {
         sRecord->color = ColorI(r, g, b, a);
         sRecord->real.glColor4ub(r, g, b, a);
      };
      gGLCall.glLineWidth = [](GLfloat width)
      {
         sRecord->lineWidths.push_back(width);
         sRecord->real.glLineWidth(width);
      };
   }
   ~Recording()
   {
      gGLCall = record.real;
      sRecord = nullptr;
   }
   std::vector<const Primitive*> of(GLenum mode) const
   {
      std::vector<const Primitive*> found;
      for (const Primitive& p : record.primitives)
         if (p.mode == mode) found.push_back(&p);
      return found;
   }
   GLRecord record;
};

inline bool sameColor(const ColorI& a, const ColorI& b)
{
   return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}
} // namespace glRecording

using glRecording::Primitive;
using glRecording::Recording;
using glRecording::sameColor;

#endif
