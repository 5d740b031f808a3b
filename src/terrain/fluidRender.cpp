// The fluid's frame: quad-tree traversal of the 3 x 3 repeats around the
// eye, per-block tessellation with distance morphing, and the passes.

#include "terrain/fluid.h"

#include <cmath>

#include "console/console.h"
#include "console/simBase.h"
#include "platform/platformGL.h"

namespace
{
const F32 c_pi = 3.14159265358979f;

// Unit vector or, for a zero one, none (false).
bool normalized(Point3F& v)
{
   const F32 length = v.len();
   // The negated test also rejects a NaN length, so such a vector counts as zero.
   if (!(length > 1e-12f)) return false;
   v *= 1.0f / length;
   return true;
}

bool useMultitexture()
{
   // The preference is read on every call, so a console change takes effect at the next batch.
   return gGLState.multitextureSupported && !Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture");
}

bool useCompiledArrays()
{
   return gGLState.compiledVertexArraySupported &&
          !Con::getBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray");
}
} // namespace

// ---- frame ---------------------------------------------------------------------------

bool Fluid::render()
{
   mTime = F32(F64(Sim::getCurrentTime()) * 0.001 - mCreationTime);
   // Uses the same wave formula as makeVertex, evaluated under the eye to judge whether the eye is
   // below the moving surface.
   mEyeWaveHeight =
       mSurfaceHeight + mAmplitude * (std::sin(0.05f * mEye.y + mTime) + std::sin(0.05f * mEye.x + mTime));
   // The eye counts as under only when it is below the wave height and also over a wet block.
   mEyeUnder = mEyeWaveHeight > mEye.z && isCovered(mEye.x, mEye.y);
   // This depth is what the haze query receives as dz for every vertex.
   mEyeDepth = mSurfaceHeight - mEye.z;
   mBatches = 0;

   // Clearing the shared arrays starts the frame's first batch.
   smVertices->clear();
   smIndices->clear();

   // Depth writes are turned off so the blended passes do not hide each other or what is drawn
   // after them.
   glDepthMask(GL_FALSE);
   glEnable(GL_CULL_FACE);
   // Triangles wind counter-clockwise seen from above: from above their
   // undersides are culled, from below their upper sides.
   glCullFace(mEyeUnder ? GL_FRONT : GL_BACK);

   // traverse fills batches and reserveBatch draws each full one. The final flushBatch draws
   // whatever is left.
   traverse();
   flushBatch();

   glDepthMask(GL_TRUE);
   glCullFace(GL_BACK);
   glDisable(GL_CULL_FACE);
   return mEyeUnder;
}

// ---- traversal -------------------------------------------------------------------------

U32 Fluid::frustumCode(const Point2F& point) const
{
   const Point3F p(point.x, point.y, mSurfaceHeight);
   U32 code = 0;
   for (U32 i = 0; i < 6; i++)
      if (mPlanes[i].distToPlane(p) < 0.0f) code |= 1u << i;
   return code;
}

void Fluid::traverse()
{
   // A non-finite eye would make the floor-to-S32 conversions below undefined, so nothing is
   // drawn.
   if (!std::isfinite(mEye.x) || !std::isfinite(mEye.y) || !std::isfinite(mEye.z)) return;

   struct Entry
   {
      Node node;
      Point2F areaOrigin;
   };
   Vector<Entry> stack;
   auto push = [&](S32 level, const Point2I& coord, const Point2F& origin, const Point2F& areaOrigin)
   {
      Entry entry;
      Node& node = entry.node;
      node.level = level;
      node.coord = coord;
      node.origin = origin;
      // The node's side in units. Level 0 spans 32 blocks: 1024 units in high res, 2048 in low
      // res. Level 5 is one block.
      const F32 span = F32((MaxBlocks >> level) * mBlockSize);
      node.corner[0].set(origin.x, origin.y);
      node.corner[1].set(origin.x + span, origin.y);
      node.corner[2].set(origin.x + span, origin.y + span);
      node.corner[3].set(origin.x, origin.y + span);
      for (U32 k = 0; k < 4; k++)
         node.code[k] = frustumCode(node.corner[k]);
      entry.areaOrigin = areaOrigin;
      stack.push_back(entry);
   };

   // Finds the 2048-unit repeat the eye is in. The area is seeded there and in the eight
   // neighbouring repeats, each passing its own origin so texture coordinates restart per repeat.
   const S32 eyeRepeatX = S32(std::floor(mEye.x / GridSize)), eyeRepeatY = S32(std::floor(mEye.y / GridSize));
   for (S32 ry = eyeRepeatY - 1; ry <= eyeRepeatY + 1; ry++)
      for (S32 rx = eyeRepeatX - 1; rx <= eyeRepeatX + 1; rx++)
      {
         const Point2F origin(F32(rx) * GridSize + mPosition.x * SquareSize,
                              F32(ry) * GridSize + mPosition.y * SquareSize);
         push(0, Point2I(0, 0), origin, origin);
      }

   while (!stack.empty())
   {
      const Entry entry = stack.last();
      stack.pop_back();
      const Node& node = entry.node;
      // If all four corners lie behind one common plane, the whole node is outside the view.
      if (node.code[0] & node.code[1] & node.code[2] & node.code[3]) continue;
      const S32 level = node.level;
      if (level == CoverageLevels - 1)
      {
         if (!testBit(mDryBlocks, node.coord.x, node.coord.y)) drawBlock(node.origin, entry.areaOrigin);
         continue;
      }
      // A node whose blocks are all dry is dropped without subdividing.
      if (testBit(mAllDry[level], node.coord.x, node.coord.y)) continue;
      // The node splits while any corner lies outside some plane or some block under it is dry. A
      // fully visible, fully wet node draws all its (32 >> level)² blocks directly.
      if ((node.code[0] | node.code[1] | node.code[2] | node.code[3]) != 0 ||
          !testBit(mAllWet[level], node.coord.x, node.coord.y))
      {
         const F32 half = F32((MaxBlocks >> (level + 1)) * mBlockSize);
         for (S32 j = 0; j < 2; j++)
            for (S32 i = 0; i < 2; i++)
               push(level + 1, Point2I(node.coord.x * 2 + i, node.coord.y * 2 + j),
                    Point2F(node.origin.x + i * half, node.origin.y + j * half), entry.areaOrigin);
         continue;
      }
      const S32 count = MaxBlocks >> level;
      for (S32 by = 0; by < count; by++)
         for (S32 bx = 0; bx < count; bx++)
            drawBlock(Point2F(node.origin.x + F32(bx * mBlockSize), node.origin.y + F32(by * mBlockSize)),
                      entry.areaOrigin);
   }
}

// ---- blocks ----------------------------------------------------------------------------

void Fluid::makeVertex(FluidVertex& v, F32 x, F32 y, const Point2F& areaOrigin)
{
   const Point3F offset(x - mEye.x, y - mEye.y, mSurfaceHeight - mEye.z);
   const F32 d = offset.len();
   const FluidSettings& s = mSettings;

   // Two sines with period 2π / 0.05 (about 126 units) travel with time. Their sum keeps z within
   // ±2 x amplitude of the surface.
   F32 z = mSurfaceHeight + mAmplitude * (std::sin(0.05f * x + mTime) + std::sin(0.05f * y + mTime));
   // Keeps the surface off the eye's near plane.
   const F32 half = F32(mBlockSize) * 0.5f, quarter = F32(mBlockSize) * 0.25f;
   // Within half a block of the eye, a wave that would pass within 0.25 of the eye's height on the
   // far side is pulled back. Inside a quarter block it is pinned to that limit; beyond, it is
   // blended. For example, with a 32-unit block and d = 12, w = (16 - 12) / 8 = 0.5.
   if (d < half)
   {
      const bool eyeAbove = mEyeWaveHeight < mEye.z;
      const F32 limit = eyeAbove ? mEye.z - 0.25f : mEye.z + 0.25f;
      if (eyeAbove ? z > limit : z < limit)
      {
         if (d < quarter)
            z = limit;
         else
         {
            const F32 w = (half - d) / quarter;
            z = z * (1.0f - w) + limit * w;
         }
      }
   }
   v.position.set(x, y, z);

   v.fog = mFogColor;
   // Without a haze query the fog pass adds nothing, because its alpha is 0.
   v.fog.alpha = mHazeQuery ? mHazeQuery(mHazeData, d, mEyeDepth) : 0.0f;

   const F32 phase = mTime / s.distortTime;
   const F32 distortU = std::cos(phase + x / 150.0f), distortV = std::sin(phase + y / 150.0f);
   F32 u = 0.0f, w = 0.0f;
   if (!(d < 0.001f))
   {
      // m = (d - |dz|) / d². Looking straight down gives m = 0, so the environment lookup centres
      // on 0.5. At a glancing view m approaches 1/d, pushing u and w toward the unit horizontal
      // direction at the edge of 0..1.
      const F32 m = (d - getMax(std::fabs(z - mEye.z), 0.001f)) / (d * d);
      u = (x - mEye.x) * m;
      w = (mEye.y - y) * m;
   }
   v.envCoord.set((u + 1.0f) * 0.5f + 0.01f * distortU, (w + 1.0f) * 0.5f + 0.01f * distortV);
   // distortU + distortV lies in [-2, 2], so the glint alpha ranges from 0.2 to 0.8 times the
   // environment intensity.
   v.color = ColorF(1.0f, 1.0f, 1.0f, ((distortU + distortV) * 0.15f + 0.5f) * s.envMapIntensity);

   // Texture coordinates run across the area of this repeat.
   const F32 lx = x - areaOrigin.x, ly = y - areaOrigin.y;
   const F32 dx = s.distortMag * std::cos(phase + x * s.distortGridScale);
   const F32 dy = s.distortMag * std::sin(y * s.distortGridScale + phase);
   // For example, with scale 256 and tessSurface 50, a point 128 units in gets 128 / 256 x 50 = 25
   // repeats, plus the small distortion.
   v.surfaceCoord.set(lx * mInverseScale.x * s.tessSurface + dx, ly * mInverseScale.y * s.tessSurface + dy);
   v.shoreCoord.set(lx * mInverseScale.x * s.tessShore + dx, ly * mInverseScale.y * s.tessShore + dy);
   // Depth coordinates run from 0 to 1 across the requested scale, untiled.
   v.depthCoord.set(lx * mInverseScale.x, ly * mInverseScale.y);
   // Cleared here; computeSpecular fills it for the whole batch just before drawing.
   v.specular = ColorF(0.0f, 0.0f, 0.0f, 0.0f);
}

// Height and environment coordinates move toward target; weight 1 keeps
// the vertex as it is.
void Fluid::morphToward(FluidVertex& v, const FluidVertex& target, F32 weight)
{
   // Weight 0 takes the target's values entirely, and weight 0.5 takes the average.
   const F32 k = 1.0f - weight;
   v.position.z = weight * v.position.z + k * target.position.z;
   v.envCoord.x = weight * v.envCoord.x + k * target.envCoord.x;
   v.envCoord.y = weight * v.envCoord.y + k * target.envCoord.y;
}

namespace
{
FluidVertex lerpVertex(const FluidVertex& a, const FluidVertex& b, F32 t)
{
   // Only height and environment coordinates are blended. Every other field, including x and y,
   // comes from a.
   FluidVertex out = a;
   out.position.z = a.position.z + (b.position.z - a.position.z) * t;
   out.envCoord.x = a.envCoord.x + (b.envCoord.x - a.envCoord.x) * t;
   out.envCoord.y = a.envCoord.y + (b.envCoord.y - a.envCoord.y) * t;
   return out;
}
} // namespace

void Fluid::reserveBatch(U32 vertexCount)
{
   // When the block does not fit, the current batch is drawn and the arrays are emptied. Indices
   // restart from 0, which keeps them within U16 under the default limit.
   if (smVertices->size() + vertexCount <= smMaxBatchVertices) return;
   flushBatch();
   smVertices->clear();
   smIndices->clear();
}

void Fluid::drawBlock(const Point2F& origin, const Point2F& areaOrigin)
{
   const F32 size = F32(mBlockSize), step = size * 0.25f;
   const Point2F corner[4] = {Point2F(origin.x, origin.y), Point2F(origin.x + size, origin.y),
                              Point2F(origin.x + size, origin.y + size), Point2F(origin.x, origin.y + size)};
   F32 factor[4];
   bool allOne = true, allAbove = true, anyAbove = false;
   for (U32 k = 0; k < 4; k++)
   {
      const Point3F offset(corner[k].x - mEye.x, corner[k].y - mEye.y, mSurfaceHeight - mEye.z);
      // Detail is measured from each corner at the flat surface height.
      factor[k] = detailFactor(offset.len());
      allOne = allOne && factor[k] == 1.0f;
      allAbove = allAbove && factor[k] > 0.0f;
      anyAbove = anyAbove || factor[k] > 0.0f;
   }

   Vector<FluidVertex>& vertices = *smVertices;
   Vector<U16>& indices = *smIndices;
   auto triangle = [&](U32 a, U32 b, U32 c)
   {
      indices.push_back(U16(a));
      indices.push_back(U16(b));
      indices.push_back(U16(c));
   };

   // When every corner keeps some detail, the block becomes a 5 x 5 grid of 25 vertices and 32
   // triangles.
   if (allAbove)
   {
      reserveBatch(25);
      const U32 base = vertices.size();
      vertices.setSize(base + 25);
      FluidVertex* grid = vertices.address() + base; // index 5 x row + column
      for (U32 r = 0; r < 5; r++)
         for (U32 c = 0; c < 5; c++)
            makeVertex(grid[5 * r + c], origin.x + c * step, origin.y + r * step, areaOrigin);
      // Morphing is needed only when some corner is below full detail.
      if (!allOne)
      {
         // Edges bottom, right, top, left as (row, column) walks from A.
         const S32 edge[4][2][2] = {{{0, 0}, {0, 1}}, {{0, 4}, {1, 0}}, {{4, 4}, {0, -1}}, {{4, 0}, {-1, 0}}};
         for (U32 e = 0; e < 4; e++)
         {
            const S32 r0 = edge[e][0][0], c0 = edge[e][0][1], dr = edge[e][1][0], dc = edge[e][1][1];
            const FluidVertex a = grid[5 * r0 + c0], b = grid[5 * (r0 + 4 * dr) + c0 + 4 * dc];
            const F32 fa = factor[e], fb = factor[(e + 1) & 3];
            // Inner vertex k takes a weight interpolated between the two end factors. At weight 0
            // it lies on the straight line between the edge's ends, matching a neighbour drawn
            // with less detail. For example, fa 1, fb 0.5 and k 2 give weight 0.75.
            for (S32 k = 1; k <= 3; k++)
               morphToward(grid[5 * (r0 + k * dr) + c0 + k * dc], lerpVertex(a, b, k * 0.25f),
                           fa + k * (fb - fa) * 0.25f);
         }
         // The eight inner-ring vertices all use the smallest corner factor. Each moves toward the
         // midpoint between the centre and its outer counterpart; for example, (1, 1) moves toward
         // the midpoint of (2, 2) and (0, 0).
         const F32 weight = getMin(getMin(factor[0], factor[1]), getMin(factor[2], factor[3]));
         const FluidVertex centre = grid[12];
         for (S32 r = 1; r <= 3; r++)
            for (S32 c = 1; c <= 3; c++)
            {
               if (r == 2 && c == 2) continue;
               const S32 outerR = 2 + (r - 2) * 2, outerC = 2 + (c - 2) * 2;
               morphToward(grid[5 * r + c], lerpVertex(centre, grid[5 * outerR + outerC], 0.5f), weight);
            }
      }
      for (U32 r = 0; r < 4; r++)
         for (U32 c = 0; c < 4; c++)
         {
            const U32 ll = base + 5 * r + c, lr = ll + 1, ul = ll + 5, ur = ul + 1;
            // Alternating the diagonal in a checkerboard keeps the grid symmetric about the
            // centre.
            if (((r + c) & 1) == 0)
            {
               triangle(ll, lr, ur);
               triangle(ur, ul, ll);
            }
            else
            {
               triangle(lr, ur, ul);
               triangle(ul, ll, lr);
            }
         }
      return;
   }

   // A fan around the centre; edges whose two ends both keep detail carry
   // three inner vertices morphed along the edge.
   bool edgeDetail[4];
   // The fan has the 4 corners plus the centre, and 3 more vertices for each detailed edge.
   // reserveBatch is given the full count before any vertex is added.
   U32 count = 5;
   for (U32 e = 0; e < 4; e++)
   {
      // In this branch at least one corner has factor 0. An edge gets inner vertices only if both
      // of its ends are still above 0.
      edgeDetail[e] = anyAbove && factor[e] > 0.0f && factor[(e + 1) & 3] > 0.0f;
      count += edgeDetail[e] ? 3 : 0;
   }
   reserveBatch(count);
   const U32 base = vertices.size();
   vertices.setSize(base + 5);
   for (U32 k = 0; k < 4; k++)
      makeVertex(vertices[base + k], corner[k].x, corner[k].y, areaOrigin);
   makeVertex(vertices[base + 4], origin.x + size * 0.5f, origin.y + size * 0.5f, areaOrigin);
   const U32 centre = base + 4;
   for (U32 e = 0; e < 4; e++)
   {
      const U32 a = base + e, b = base + ((e + 1) & 3);
      if (!edgeDetail[e])
      {
         triangle(centre, a, b);
         continue;
      }
      const Point2F from = corner[e], to = corner[(e + 1) & 3];
      const F32 fa = factor[e], fb = factor[(e + 1) & 3];
      const U32 first = vertices.size();
      vertices.setSize(first + 3);
      for (U32 k = 1; k <= 3; k++)
      {
         FluidVertex& v = vertices[first + k - 1];
         makeVertex(v, from.x + (to.x - from.x) * k * 0.25f, from.y + (to.y - from.y) * k * 0.25f,
                    areaOrigin);
         // Morphs toward the straight line between the corners so the edge meets a full-detail
         // neighbour without cracks.
         morphToward(v, lerpVertex(vertices[a], vertices[b], k * 0.25f), fa + k * (fb - fa) * 0.25f);
      }
      // Four triangles replace the single edge triangle, all sharing the centre and keeping the
      // same winding.
      triangle(centre, a, first);
      triangle(centre, first, first + 1);
      triangle(centre, first + 1, first + 2);
      triangle(centre, first + 2, b);
   }
}

// ---- drawing ---------------------------------------------------------------------------

void Fluid::computeSpecular()
{
   Point3F light = mLightDirection;
   // A zero light direction falls back to straight down.
   if (!normalized(light)) light.set(0.0f, 0.0f, -1.0f);
   for (FluidVertex& v : *smVertices)
   {
      Point3F toEye = mEye - v.position;
      F32 s = 0.0f;
      if (normalized(toEye))
      {
         // Negating the travel direction gives the direction toward the sun. The half vector is
         // compared with the up axis. For example, with the sun and the eye both overhead, half is
         // (0, 0, 1) and s = 1.
         Point3F half = toEye - light;
         if (normalized(half)) s = std::pow(getMax(half.z, 0.0f), mSettings.specularPower);
      }
      const ColorF& c = mSettings.specularColor;
      // The specular colour is scaled by the highlight strength s.
      v.specular = ColorF(s * c.red, s * c.green, s * c.blue, s * c.alpha);
   }
}

void Fluid::drawElements()
{
   glDrawElements(GL_TRIANGLES, GLsizei(smIndices->size()), GL_UNSIGNED_SHORT, smIndices->address());
}

// An empty batch draws nothing and is not counted. The vertex pointer is taken only after the
// batch is complete, because adding vertices can move the array.
void Fluid::flushBatch()
{
   if (!smIndices->empty())
   {
      computeSpecular();
      const FluidVertex* v = smVertices->address();
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, sizeof(FluidVertex), &v->position);
      // The wire frame is drawn under the normal passes, not instead of them.
      if (mWireFrame) drawWireFrame();
      drawPasses();
      glDisableClientState(GL_VERTEX_ARRAY);
      mBatches++;
   }
}

void Fluid::drawWireFrame()
{
   // First, translucent grey lines are drawn through all geometry with the depth test off. Then
   // opaque yellow lines are drawn where depth allows.
   glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
   glDisable(GL_TEXTURE_2D);
   glDisableClientState(GL_COLOR_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisable(GL_DEPTH_TEST);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
   drawElements();
   glEnable(GL_DEPTH_TEST);
   glDisable(GL_BLEND);
   glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
   drawElements();
   glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void Fluid::drawPasses()
{
   // The single-texture path runs when the depth mask setting is off or multitexture is
   // unavailable or disabled.
   if (mSettings.useDepthMask && useMultitexture())
      drawPassesMultitexture();
   else
      drawPassesSingle();
}

void Fluid::drawPassesMultitexture()
{
   const FluidVertex* v = smVertices->address();
   const GLsizei stride = sizeof(FluidVertex);
   // Arrays are locked only when the extension is allowed and its function pointer was loaded.
   const bool lock = useCompiledArrays() && glLockArraysEXT;
   // The depth fades carry the opacity from here on.
   mSurfaceOpacity = 1.0f;
   // The angle is converted from degrees to radians. For example, angle 90, rate 0.1 and time 10
   // give an offset of (0, 1).
   const F32 angle = mSettings.flowAngle * c_pi / 180.0f;
   mFlowOffset.set(std::cos(angle) * mSettings.flowRate * mTime,
                   std::sin(angle) * mSettings.flowRate * mTime);

   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // Unit 1 holds the depth-fade texture on depthCoord, modulating every pass. It is set up once
   // here; each pass rebinds only the textures.
   glActiveTextureARB(GL_TEXTURE1_ARB);
   glClientActiveTextureARB(GL_TEXTURE1_ARB);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glTexCoordPointer(2, GL_FLOAT, stride, &v->depthCoord);
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glClientActiveTextureARB(GL_TEXTURE0_ARB);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   if (lock) glLockArraysEXT(0, GLsizei(smVertices->size()));

   enum Transform
   {
      Flow,
      RotatedParallax,
      RotatedScaled
   };
   auto pass = [&](const TextureRef& texture, const Point2F* coords, const TextureRef& fade,
                   Transform transform, const ColorF* colours)
   {
      // A texture that did not load draws nothing.
      if (!texture.getGLName()) return;
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glBindTexture(GL_TEXTURE_2D, fade.getGLName());
      glActiveTextureARB(GL_TEXTURE0_ARB);
      glBindTexture(GL_TEXTURE_2D, texture.getGLName());
      glTexCoordPointer(2, GL_FLOAT, stride, coords);
      // The texture matrix is reset for each pass, so no transform carries over from the pass
      // before.
      glMatrixMode(GL_TEXTURE);
      glLoadIdentity();
      switch (transform)
      {
      case Flow:
         glTranslatef(mFlowOffset.x, mFlowOffset.y, 0.0f);
         break;
      case RotatedParallax:
         glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
         glTranslatef(mFlowOffset.x * mSettings.surfaceParallax, mFlowOffset.y * mSettings.surfaceParallax,
                      0.0f);
         break;
      case RotatedScaled:
         glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
         glScalef(0.2f, 0.2f, 0.2f);
         break;
      }
      glMatrixMode(GL_MODELVIEW);
      // Passes given colours use the per-vertex colour array; the others use constant white at the
      // surface opacity.
      if (colours)
      {
         glEnableClientState(GL_COLOR_ARRAY);
         glColorPointer(4, GL_FLOAT, stride, colours);
      }
      else
      {
         glDisableClientState(GL_COLOR_ARRAY);
         glColor4f(1.0f, 1.0f, 1.0f, mSurfaceOpacity);
      }
      drawElements();
   };

   const TextureRef& fade1 = mTextures[DepthFade1Tex];
   // Surface, shifted surface, shore with its own fade, specular mask, then environment. Each pass
   // blends over the ones before it.
   pass(mTextures[SurfaceTex], &v->surfaceCoord, fade1, Flow, nullptr);
   pass(mTextures[SurfaceTex], &v->surfaceCoord, fade1, RotatedParallax, nullptr);
   pass(mTextures[ShoreTex], &v->shoreCoord, mTextures[DepthFade2Tex], Flow, nullptr);
   pass(mTextures[SpecularMaskTex], &v->surfaceCoord, fade1, RotatedScaled, &v->specular);
   // At zero intensity the environment pass would add nothing, so it is skipped.
   if (mSettings.envMapIntensity > 0.0f)
      pass(mTextures[mEyeUnder ? EnvUnderTex : EnvOverTex], &v->envCoord, fade1, Flow, &v->color);

   // Texture matrix and unit 1 are reset before fog so the fog draws untextured.
   glMatrixMode(GL_TEXTURE);
   glLoadIdentity();
   glMatrixMode(GL_MODELVIEW);
   glActiveTextureARB(GL_TEXTURE1_ARB);
   glClientActiveTextureARB(GL_TEXTURE1_ARB);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glBindTexture(GL_TEXTURE_2D, 0);
   glDisable(GL_TEXTURE_2D);
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glClientActiveTextureARB(GL_TEXTURE0_ARB);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);

   // Fog: untextured on unit 0 alone.
   glDisable(GL_TEXTURE_2D);
   // Fog colour is blended using each vertex's haze alpha.
   glEnableClientState(GL_COLOR_ARRAY);
   glColorPointer(4, GL_FLOAT, stride, &v->fog);
   drawElements();
   glDisableClientState(GL_COLOR_ARRAY);

   if (lock) glUnlockArraysEXT();
   glDisable(GL_BLEND);
}

void Fluid::drawPassesSingle()
{
   const FluidVertex* v = smVertices->address();
   const GLsizei stride = sizeof(FluidVertex);

   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDisableClientState(GL_COLOR_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   const TextureRef& surface = mTextures[SurfaceTex];
   if (surface.getGLName())
   {
      // Object-linear coordinates: one texture repeat every 48 units.
      const GLfloat sPlane[4] = {1.0f / 48.0f, 0.0f, 0.0f, 0.0f};
      const GLfloat tPlane[4] = {0.0f, 1.0f / 48.0f, 0.0f, 0.0f};
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
      glTexGenfv(GL_S, GL_OBJECT_PLANE, sPlane);
      glTexGenfv(GL_T, GL_OBJECT_PLANE, tPlane);
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glBindTexture(GL_TEXTURE_2D, surface.getGLName());
      glColor4f(1.0f, 1.0f, 1.0f, mSurfaceOpacity);
      // The x offset drifts 0.02 per second. The y offset swings ±0.03 over an 8-second cycle, and
      // fmod keeps the cosine's argument small.
      const F32 offsetX = mTime * 0.02f,
                offsetY = 0.03f * std::cos(std::fmod(mTime * c_pi / 4.0f, 2.0f * c_pi));
      glMatrixMode(GL_TEXTURE);
      glLoadIdentity();
      glTranslatef(offsetX, offsetY, 0.0f);
      glMatrixMode(GL_MODELVIEW);
      drawElements();
      // No identity is loaded here, so the rotation and parallax shift combine with the
      // translation already in the matrix.
      glMatrixMode(GL_TEXTURE);
      glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
      glTranslatef(offsetX * mSettings.surfaceParallax, offsetY * mSettings.surfaceParallax, 0.0f);
      glMatrixMode(GL_MODELVIEW);
      drawElements();
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      glMatrixMode(GL_TEXTURE);
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
   }

   // The environment texture is added on top, with blend factor GL_ONE, at the configured
   // intensity.
   const TextureRef& environment = mTextures[mEyeUnder ? EnvUnderTex : EnvOverTex];
   if (environment.getGLName())
   {
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glBindTexture(GL_TEXTURE_2D, environment.getGLName());
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, stride, &v->envCoord);
      glColor4f(1.0f, 1.0f, 1.0f, mSettings.envMapIntensity);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      drawElements();
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   }

   // The fog pass matches the multitexture path's: untextured, with per-vertex fog colour and haze
   // alpha.
   glDisable(GL_TEXTURE_2D);
   glEnableClientState(GL_COLOR_ARRAY);
   glColorPointer(4, GL_FLOAT, stride, &v->fog);
   drawElements();
   glDisableClientState(GL_COLOR_ARRAY);
   glDisable(GL_BLEND);
}
