/*
 * Fills a polyhedron from a moved box and draws the sides an extruded polyhedron sweeps, using
 * immediate-mode GL.
 */
#include "collision/polyhedron.h"

#include "platform/platformGL.h"

namespace
{
void vertex(const Point3F& p)
{
   glVertex3f(p.x, p.y, p.z);
}
} // namespace

void Polyhedron::buildBox(const MatrixF& m, const Box3F& box)
{
   Point3F p0;
   m.mulP(box.min, &p0);
   const Point3F xAxis = m.getColumn(0);
   const Point3F yAxis = m.getColumn(1);
   const Point3F zAxis = m.getColumn(2);
   const Point3F X = xAxis * (box.max.x - box.min.x);
   const Point3F Y = yAxis * (box.max.y - box.min.y);
   const Point3F Z = zAxis * (box.max.z - box.min.z);

   // Points 0-3 are the corners on the box's z-min face; points 4-7 are the same corners shifted
   // by Z.
   pointList.setSize(8);
   pointList[0] = p0;
   pointList[1] = p0 + Y;
   pointList[2] = p0 + X + Y;
   pointList[3] = p0 + X;
   for (U32 i = 0; i < 4; i++)
      pointList[i + 4] = pointList[i] + Z;

   planeList.setSize(6);
   // Side face i (0-3) holds corners i and (i+1) mod 4 and their raised copies, which lets the
   // edges below name faces by corner index.
   planeList[0].set(pointList[0], -xAxis);
   planeList[1].set(pointList[2], yAxis);
   planeList[2].set(pointList[2], xAxis);
   planeList[3].set(pointList[0], -yAxis);
   planeList[4].set(pointList[0], -zAxis);
   planeList[5].set(pointList[4], zAxis);

   edgeList.setSize(12);
   // For corner i, e[0] is its z-min edge to the next corner, between side face i and face 4. e[1]
   // is the matching z-max edge with face 5, and e[2] is the vertical edge at corner i between
   // faces prev and i. For i = 0, prev is 3.
   for (U32 i = 0; i < 4; i++)
   {
      const U32 next = (i + 1) & 3;
      const U32 prev = (i + 3) & 3;
      Edge* e = &edgeList[i * 3];
      e[0] = {{i, 4}, {i, next}};
      e[1] = {{5, i}, {i + 4, next + 4}};
      e[2] = {{prev, i}, {i, i + 4}};
   }
}

void Polyhedron::renderExtruded(const Point3F& vector, F32 time) const
{
   // Edges whose two faces both turn away from vector are skipped.
   for (const Edge& edge : edgeList)
   {
      const bool front =
          mDot(planeList[edge.face[0]], vector) > 0.0f || mDot(planeList[edge.face[1]], vector) > 0.0f;
      if (!front) continue;
      const Point3F& a = pointList[edge.vertex[0]];
      const Point3F& b = pointList[edge.vertex[1]];
      glColor3f(0.5f, 0.5f, 0.5f);
      glBegin(GL_LINE_LOOP);
      vertex(a);
      vertex(b);
      vertex(b + vector);
      vertex(a + vector);
      glEnd();
      // The yellow line is the edge moved by the fraction time of vector: time 0.5 draws it
      // halfway.
      if (time <= 1.0f)
      {
         const Point3F at = vector * time;
         glColor3f(0.5f, 0.5f, 0.0f);
         glBegin(GL_LINES);
         vertex(a + at);
         vertex(b + at);
         glEnd();
      }
   }
}
