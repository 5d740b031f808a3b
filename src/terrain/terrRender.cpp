/*
 * Draws one terrain block per frame. renderBlock sets up the frame state (camera in object space,
 * frustum planes, allowed error per distance, fog, emboss offsets, dynamic lights), then walkCopy
 * descends the grid quadtree of each block copy in range, culling by distance and frustum,
 * choosing a blended texture entry from the cache and turning each visible 4 x 4-square node into
 * a chunk with a detail level and morph. Chunks hang off their texture entry; drawEntry then emits
 * their geometry into batches that drawBatch draws in bump, base, fog and detail passes, followed
 * by additive dynamic-light triangles. All of this shares the Frame and Cache singletons, and
 * texture entries move between the frame, dynamic and static lists, the dynamic list trimmed to
 * the cache size each frame. The two chunks of a shared edge compute its heights from the same
 * level and morph, so neighbours at different levels meet without gaps.
 */
#include "terrain/terrRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "dgl/gBitmap.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "terrain/blender.h"
#include "terrain/terrData.h"
#include "console/consoleDoc.h"

using namespace TerrainConst;

// The shared target every texture entry is blended into before upload. init creates it,
// destroyBlendBitmap deletes it, and renderBlock draws nothing while it is null.
GBitmap* terrainBlendBitmap = nullptr;

// A 4 x 4-square leaf of the walk. Chunks live in the frame's deque, whose push_back leaves
// earlier elements in place, so the chunkAt pointers and the entry chain through next stay valid
// for the whole frame.
struct TerrainRender::EmitChunk
{
   S32 x, y; // squares, copy offset included
   S32 level;
   F32 morph;
   F32 distance;
   U16 emptyFlags; // only in the copy at the origin
   bool farClip;
   bool wantDetail;
   bool wantBump;
   // Bit l stands for frame().lights[l]; a U64 holds at most 64 lights.
   U64 lightMask; // bit per gathered light (up to 64)
   EmitChunk* next;
};

namespace
{
typedef TerrainRender::TextureEntry Entry;
typedef TerrainRender::EmitChunk Chunk;

// ---- settings (console variables) ---------------------------------------------------
F32 sScreenError = 4.0f;
F32 sScreenSize = 45.0f;
F32 sFarDistance = 500.0f;
S32 sTexDetail = 0;
bool sEnableDetails = true;
bool sEnableBumps = true;
bool sDynamicLights = true;
S32 sTextureCacheSize = 220;
S32 sDynamicTextureCount = 0;
S32 sStaticTextureCount = 0;

// ---- texture cache -----------------------------------------------------------------------
const U32 LevelCount = TerrainRender::MaxTextureLevel - TerrainRender::MinTextureLevel + 1;

// Three circular doubly linked lists, each headed by a sentinel: frame holds entries chosen this
// frame, dynamic holds kept entries in most-recently-used order and is trimmed each frame, and
// statics holds the MaxTextureLevel entries, which renderBlock never evicts. slots finds an entry
// by level and wrapped square, and pool keeps spare textures for reuse.
struct Cache
{
   Entry frame, dynamic, statics; // list sentinels
   std::vector<Entry*> slots[LevelCount];
   std::vector<Entry*> extras; // this frame's second-copy entries
   std::vector<TextureRef> pool;
   bool poolMade = false;
   Cache()
   {
      for (Entry* sentinel : {&frame, &dynamic, &statics})
         sentinel->prev = sentinel->next = sentinel;
      for (U32 i = 0; i < LevelCount; i++)
      {
         // One slot per entry-sized square at that level: 256 >> level per side, so level 2 gets
         // 64 x 64 slots.
         const U32 side = 256 >> (i + TerrainRender::MinTextureLevel);
         slots[i].assign(side * side, nullptr);
      }
   }
};

Cache& cache()
{
   // Created on first call; nothing here deletes it.
   static Cache* instance = new Cache;
   return *instance;
}

void unlinkEntry(Entry* e)
{
   // A null prev marks an entry that is in no list, so unlinking twice does nothing.
   if (!e->prev) return;
   e->prev->next = e->next;
   e->next->prev = e->prev;
   e->prev = e->next = nullptr;
}

void pushFront(Entry* sentinel, Entry* e)
{
   // Moves e from whatever list held it to the front of this one.
   unlinkEntry(e);
   e->next = sentinel->next;
   e->prev = sentinel;
   sentinel->next->prev = e;
   sentinel->next = e;
}

U32 slotIndex(U32 level, S32 x, S32 y)
{
   // Positions wrap to 0..255 and divide by the entry size, so every copy of the block shares one
   // slot per square. At level 3, x = 300 and y = 20 give row 2 of 32 and column 44 >> 3 = 5, slot
   // 69.
   return U32((((y & 255) >> level) * (256 >> level)) + ((x & 255) >> level));
}

Entry*& slotOf(U32 level, S32 x, S32 y)
{
   return cache().slots[level - TerrainRender::MinTextureLevel][slotIndex(level, x, y)];
}

Entry* newEntry(U32 level, S32 x, S32 y)
{
   Entry* e = new Entry;
   e->level = level;
   e->x = x;
   e->y = y;
   e->distance = 0.0f;
   e->chunks = nullptr;
   e->prev = e->next = nullptr;
   e->extra = nullptr;
   e->sizeExponent = 0;
   e->isExtra = false;
   return e;
}

// Deletes without giving the texture back (whole-cache flushes).
void dropEntry(Entry* e)
{
   unlinkEntry(e);
   delete e;
}

void freeListed(Entry* sentinel)
{
   // Each entry's slot is cleared before it is deleted, so no slot is left pointing at freed
   // memory; the loop ends when the sentinel points back at itself.
   while (sentinel->next != sentinel)
   {
      Entry* e = sentinel->next;
      slotOf(e->level, e->x, e->y) = nullptr;
      dropEntry(e); // its extra entries are deleted from the frame's list
   }
}

// ---- frame state -----------------------------------------------------------------------------
struct Vertex // 32 bytes, the layout the vertex arrays walk
{
   // Object-space position; fog holds the fog texture's two coordinates, distance drives far
   // clipping and the detail and bump fades, and colour carries the per-vertex detail alpha.
   Point3F pos;
   U8 colour[4];
   F32 fog[2];
   F32 distance;
   F32 spare;
};
static_assert(sizeof(Vertex) == 32, "terrain vertex record is 32 bytes");

struct IndexList
{
   GLenum primitive; // GL_TRIANGLE_FAN or GL_TRIANGLES
   // A range of frame().indices drawn by one glDrawElements call.
   U32 first;
   U32 count;
};

struct DynamicLight
{
   Point3F pos; // block object space
   F32 radius;
   F32 radiusSq;
   ColorF colour;
   F32 cameraDistSq;
};

struct LightTriangle
{
   // st maps the light-falloff texture so that (0.5, 0.5) falls on the light's foot in the
   // triangle's plane.
   Point3F p[3];
   F32 st[3][2];
   ColorF colour; // alpha: intensity
};

// Per-frame state; its vectors are cleared rather than freed between frames, so their capacity is
// reused.
struct Frame
{
   TerrainBlock* block = nullptr;
   TerrainFile* file = nullptr;
   SceneState* state = nullptr;
   F32 squareSize = 8.0f;
   F32 farDistance = 500.0f;
   // World height error allowed per unit of distance: screenError divided by the world-to-screen
   // scale.
   F32 errorPerDistance = 1e-6f;
   F32 worldToScreen = 1.0f;
   Point3F camera;
   PlaneF planes[4];
   F32 detailDistance = 0.0f;
   F32 bumpDistance = 0.0f;
   F32 blockZ = 0.0f; // world height of the block's object origin
   F32 fogScale = 0.0f, fogOffset = 0.0f, fogInvRange = 0.0f;
   bool fogOn = false;
   F32 embossS = 0.0f, embossT = 0.0f;
   S32 copyX = 0, copyY = 0;
   std::vector<DynamicLight> lights;
   std::deque<Chunk> chunks;
   // Keyed in 4-square units with the copy offset included, so buildChunkPoints also finds
   // neighbours that lie in the next copy.
   std::unordered_map<U64, Chunk*> chunkAt; // by chunk column and row
   std::vector<Vertex> vertices;
   std::vector<U8> bumpColours;
   std::vector<U16> indices;
   std::vector<IndexList> lists;
   std::vector<LightTriangle> lightTriangles;
   bool batchWantsDetail = false, batchWantsBump = false;
};

Frame& frame()
{
   static Frame* instance = new Frame;
   return *instance;
}

TerrainRender::FrameStats sStats;
Vector<TerrainRender::DrawnTriangle>* sCapture = nullptr;

U64 chunkKey(S32 cx, S32 cy)
{
   // Casting through U32 keeps negative columns apart: -1 becomes 0xFFFFFFFF in the high half.
   return (U64(U32(cx)) << 32) | U64(U32(cy));
}

F32 realHeight(S32 gx, S32 gy)
{
   // Stored heights are in 1/32 unit; getHeight wraps the grid point.
   return F32(frame().file->getHeight(gx, gy)) / 32.0f;
}

Vertex makeVertex(F32 gx, F32 gy, F32 height)
{
   Frame& f = frame();
   Vertex v;
   v.pos.set(gx * f.squareSize, gy * f.squareSize, height);
   std::memset(v.colour, 255, 4);
   v.distance = (v.pos - f.camera).len();
   // fog[0] falls with camera distance by the scene's fog scale; fog[1] is the world height above
   // the fog offset, blockZ turning object height into world height, times the inverse fog height
   // range.
   v.fog[0] = 1.0f - v.distance * f.fogScale;
   v.fog[1] = (v.pos.z + f.blockZ - f.fogOffset) * f.fogInvRange;
   v.spare = 0.0f;
   return v;
}

Vertex lerpVertex(const Vertex& a, const Vertex& b, F32 t)
{
   // Everything except position, distance and fog, the colour included, comes from a.
   Vertex v = a;
   v.pos = a.pos + (b.pos - a.pos) * t;
   v.distance = a.distance + (b.distance - a.distance) * t;
   v.fog[0] = a.fog[0] + (b.fog[0] - a.fog[0]) * t;
   v.fog[1] = a.fog[1] + (b.fog[1] - a.fog[1]) * t;
   return v;
}

// Distance from p to the box, 0 inside it along an axis.
F32 boxDistance(const Point3F& p, const Point3F& lo, const Point3F& hi)
{
   const F32 dx = p.x < lo.x ? lo.x - p.x : p.x > hi.x ? p.x - hi.x : 0.0f;
   const F32 dy = p.y < lo.y ? lo.y - p.y : p.y > hi.y ? p.y - hi.y : 0.0f;
   const F32 dz = p.z < lo.z ? lo.z - p.z : p.z > hi.z ? p.z - hi.z : 0.0f;
   return std::sqrt(dx * dx + dy * dy + dz * dz);
}

U32 bitLength(U32 v)
{
   // Counts the bits up to the highest set one: 5 gives 3, 128 gives 8 and 0 gives 0.
   U32 n = 0;
   while (v)
   {
      n++;
      v >>= 1;
   }
   return n;
}

// ---- shared chunk edges ----------------------------------------------------------------------
// Interior points of the 4-square edge from grid point a along d, as both
// chunks of the edge see it: f the finer and g the coarser level, gMorph the
// coarser chunk's morph. have[k] tells whether point a + k d exists (k 1..3).
void edgeInterior(S32 ax, S32 ay, S32 dx, S32 dy, S32 f, S32 g, F32 gMorph, F32 height[5], bool have[5])
{
   // The endpoints are always real heights. At f == 2 both chunks draw only the corners. Otherwise
   // the midpoint is the average when the coarser level is 2, morphs towards the average at level
   // 1 and is real below; at f == -1 the quarter points are added the same way. Ends 0 and 8, real
   // midpoint 6, g = 1 and gMorph 0.5 give 6 + 0.5 * (4 - 6) = 5.
   height[0] = realHeight(ax, ay);
   height[4] = realHeight(ax + 4 * dx, ay + 4 * dy);
   have[0] = have[4] = true;
   have[1] = have[2] = have[3] = false;
   if (f == 2) return;
   const F32 average = (height[0] + height[4]) * 0.5f;
   const F32 real = realHeight(ax + 2 * dx, ay + 2 * dy);
   height[2] = g == 2 ? average : g == 1 ? real + gMorph * (average - real) : real;
   have[2] = true;
   if (f != -1) return;
   for (S32 k : {1, 3})
   {
      const F32 neighbours = (height[k - 1] + height[k + 1]) * 0.5f;
      if (g != -1)
         height[k] = neighbours;
      else
      {
         const F32 r = realHeight(ax + k * dx, ay + k * dy);
         height[k] = r + gMorph * (neighbours - r);
      }
      have[k] = true;
   }
}

// Level and morph that govern the edge between chunk c and its neighbour n
// (null: none drawn this frame).
void edgeLevels(const Chunk& c, const Chunk* n, S32* f, S32* g, F32* gMorph)
{
   // With no neighbour drawn, the edge follows the chunk's own level and morph.
   if (!n)
   {
      *f = *g = c.level;
      *gMorph = c.morph;
      return;
   }
   *f = std::min(c.level, n->level);
   *g = std::max(c.level, n->level);
   if (c.level == n->level)
      *gMorph = std::max(c.morph, n->morph);
   else
      *gMorph = c.level > n->level ? c.morph : n->morph;
}

// ---- chunk geometry -------------------------------------------------------------------------
struct ChunkPoints
{
   F32 height[5][5]; // [i][j]: grid point (x + i, y + j)
   bool have[5][5];
};

void buildChunkPoints(const Chunk& c, ChunkPoints& pts)
{
   Frame& f = frame();
   std::memset(pts.have, 0, sizeof(pts.have));
   // The chunk's column and row in 4-square units, the key chunkAt uses.
   const S32 cx = c.x >> 2, cy = c.y >> 2;
   auto neighbour = [&](S32 nx, S32 ny) -> const Chunk*
   {
      auto it = f.chunkAt.find(chunkKey(nx, ny));
      return it == f.chunkAt.end() ? nullptr : it->second;
   };
   struct Side
   {
      S32 ax, ay, dx, dy, nx, ny;
   } sides[4] = {{0, 0, 1, 0, 0, -1}, {0, 4, 1, 0, 0, 1}, {0, 0, 0, 1, -1, 0}, {4, 0, 0, 1, 1, 0}};
   for (const Side& s : sides)
   {
      S32 lf, lg;
      F32 morph;
      edgeLevels(c, neighbour(cx + s.nx, cy + s.ny), &lf, &lg, &morph);
      F32 h[5];
      bool have[5];
      edgeInterior(c.x + s.ax, c.y + s.ay, s.dx, s.dy, lf, lg, morph, h, have);
      for (S32 k = 0; k < 5; k++)
         if (have[k])
         {
            const S32 i = s.ax + k * s.dx, j = s.ay + k * s.dy;
            pts.height[i][j] = h[k];
            pts.have[i][j] = true;
         }
   }
   // The centre point is always present and always real.
   pts.height[2][2] = realHeight(c.x + 2, c.y + 2);
   pts.have[2][2] = true;
   const F32 a = pts.height[2][2];
   // At level 0 the four quadrant centres morph towards the midpoint between the chunk centre and
   // their outer corner, so at morph 1 they lie on the diagonal the coarser level draws.
   if (c.level == 0)
   {
      // Quadrant centres slide to the diagonal between A and their corner.
      const S32 centre[4][4] = {{1, 1, 0, 0}, {3, 1, 4, 0}, {3, 3, 4, 4}, {1, 3, 0, 4}};
      for (const auto& q : centre)
      {
         const F32 real = realHeight(c.x + q[0], c.y + q[1]);
         const F32 target = (a + pts.height[q[2]][q[3]]) * 0.5f;
         pts.height[q[0]][q[1]] = real + c.morph * (target - real);
         pts.have[q[0]][q[1]] = true;
      }
   }
   else if (c.level == -1)
   {
      for (S32 i : {1, 3})
         for (S32 j : {1, 3})
         {
            pts.height[i][j] = realHeight(c.x + i, c.y + j);
            pts.have[i][j] = true;
         }
      // Inner midpoints slide to the line between A and the edge midpoint.
      const S32 inner[4][4] = {{3, 2, 4, 2}, {2, 3, 2, 4}, {1, 2, 0, 2}, {2, 1, 2, 0}};
      for (const auto& p : inner)
      {
         const F32 real = realHeight(c.x + p[0], c.y + p[1]);
         const F32 target = (a + pts.height[p[2]][p[3]]) * 0.5f;
         pts.height[p[0]][p[1]] = real + c.morph * (target - real);
         pts.have[p[0]][p[1]] = true;
      }
   }
}

// Writes one chunk into the batch: its fans, or triangle lists where empty
// squares or the far distance cut them, plus its light triangles.
void emitChunkGeometry(const Chunk& c)
{
   Frame& f = frame();
   ChunkPoints pts;
   buildChunkPoints(c, pts);

   S16 local[5][5];
   // Every byte 0xFF makes each S16 -1, marking points with no vertex yet.
   std::memset(local, -1, sizeof(local));
   // Scratch kept across chunks and frames.
   static std::vector<Vertex> verts;
   verts.clear();
   // Gives each grid point one vertex the first time any fan asks for it, so fans share their
   // common points.
   auto vertexOf = [&](S32 i, S32 j) -> U16
   {
      if (local[i][j] < 0)
      {
         local[i][j] = S16(verts.size());
         verts.push_back(makeVertex(F32(c.x + i), F32(c.y + j), pts.height[i][j]));
      }
      return U16(local[i][j]);
   };

   // Fans as (centre, ring...) in chunk grid units.
   struct Fan
   {
      S32 centre[2];
      S32 ring[17][2];
      U32 ringCount;
      U32 quadrant; // squares of a quadrant fan, or 4 for a whole-chunk fan
   };
   static std::vector<Fan> fans;
   fans.clear();
   // Levels 1 and 2 draw one fan round the centre (2,2). Its ring runs counter-clockwise seen from
   // +z, from (0,0) along y = 0, up x = 4, back along y = 4 and down x = 0, holding only the
   // points that exist.
   if (c.level >= 1)
   {
      Fan fan;
      fan.centre[0] = fan.centre[1] = 2;
      fan.ringCount = 0;
      fan.quadrant = 4;
      auto add = [&](S32 i, S32 j)
      {
         if (pts.have[i][j])
         {
            fan.ring[fan.ringCount][0] = i;
            fan.ring[fan.ringCount][1] = j;
            fan.ringCount++;
         }
      };
      for (S32 i = 0; i < 4; i++)
         add(i, 0);
      for (S32 j = 0; j < 4; j++)
         add(4, j);
      for (S32 i = 4; i > 0; i--)
         add(i, 4);
      for (S32 j = 4; j > 0; j--)
         add(0, j);
      fans.push_back(fan);
   }
   else
   {
      // Levels 0 and -1 draw one fan per 2 x 2-square quadrant, centred at its middle point.
      // Squares are numbered row * 4 + column as in emptyFlags: the quadrant at (2,0) covers
      // squares 2, 3, 6 and 7, and is skipped when all four are empty.
      const S32 origin[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
      for (U32 q = 0; q < 4; q++)
      {
         const S32 qi = origin[q][0], qj = origin[q][1];
         const U32 squares[4] = {U32(qj * 4 + qi), U32(qj * 4 + qi + 1), U32((qj + 1) * 4 + qi),
                                 U32((qj + 1) * 4 + qi + 1)};
         U32 empty = 0;
         for (U32 s : squares)
            if (c.emptyFlags & (1 << s)) empty++;
         if (empty == 4) continue;
         Fan fan;
         fan.centre[0] = qi + 1;
         fan.centre[1] = qj + 1;
         fan.ringCount = 0;
         fan.quadrant = q;
         const S32 ring[8][2] = {{qi, qj},         {qi + 1, qj},     {qi + 2, qj}, {qi + 2, qj + 1},
                                 {qi + 2, qj + 2}, {qi + 1, qj + 2}, {qi, qj + 2}, {qi, qj + 1}};
         for (const auto& p : ring)
            if (pts.have[p[0]][p[1]])
            {
               fan.ring[fan.ringCount][0] = p[0];
               fan.ring[fan.ringCount][1] = p[1];
               fan.ringCount++;
            }
         fans.push_back(fan);
      }
   }

   // Fans stay fans unless a square of theirs is empty or the chunk
   // reaches past the far distance; then they become triangle lists.
   static std::vector<U16> fanIndices; // every fan's indices one after another
   static std::vector<U32> fanSizes;
   static std::vector<U16> triangles; // local vertex ids, three a triangle
   fanIndices.clear();
   fanSizes.clear();
   triangles.clear();
   for (const Fan& fan : fans)
   {
      const U16 centre = vertexOf(fan.centre[0], fan.centre[1]);
      // Only level -1 drops single empty squares; a level-0 quadrant with some empty squares is
      // drawn whole.
      const bool partlyEmpty = c.level == -1 && fan.quadrant < 4 && c.emptyFlags;
      if (!partlyEmpty && !c.farClip)
      {
         // Centre, ring, then the first ring point again to close the fan, so a fan holds
         // ringCount + 2 indices.
         fanIndices.push_back(centre);
         for (U32 k = 0; k < fan.ringCount; k++)
            fanIndices.push_back(vertexOf(fan.ring[k][0], fan.ring[k][1]));
         fanIndices.push_back(vertexOf(fan.ring[0][0], fan.ring[0][1]));
         fanSizes.push_back(fan.ringCount + 2);
         continue;
      }
      // One triangle per pair of neighbouring ring points, the last pair wrapping to the first.
      for (U32 k = 0; k < fan.ringCount; k++)
      {
         const S32* a = fan.ring[k];
         const S32* b = fan.ring[(k + 1) % fan.ringCount];
         if (partlyEmpty)
         {
            // The square holding the triangle's centroid.
            const F32 sx = F32(fan.centre[0] + a[0] + b[0]) / 3.0f,
                      sy = F32(fan.centre[1] + a[1] + b[1]) / 3.0f;
            const U32 square = U32(S32(sy)) * 4 + U32(S32(sx));
            if (c.emptyFlags & (1 << square)) continue;
         }
         triangles.push_back(centre);
         triangles.push_back(vertexOf(a[0], a[1]));
         triangles.push_back(vertexOf(b[0], b[1]));
      }
   }

   if (c.farClip && !triangles.empty())
   {
      // Cut every triangle where the distance reaches the far distance.
      static std::vector<U16> kept;
      kept.clear();
      const size_t count = triangles.size();
      // Each triangle is clipped against the sphere at the far distance: vertices inside (va >= 0)
      // stay, and each edge that crosses adds a cut vertex. The up to four points left are fanned
      // into triangles, and a triangle wholly outside leaves none.
      for (size_t t = 0; t + 2 < count; t += 3)
      {
         U16 in[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
         U16 out[4];
         U32 n = 0;
         for (U32 k = 0; k < 3; k++)
         {
            const Vertex& a = verts[in[k]];
            const Vertex& b = verts[in[(k + 1) % 3]];
            const F32 va = f.farDistance - a.distance, vb = f.farDistance - b.distance;
            if (va >= 0.0f) out[n++] = in[k];
            if ((va >= 0.0f) != (vb >= 0.0f))
            {
               // Cut from the lower end, so both chunks of an edge cut it alike.
               const bool aFirst = a.pos.x < b.pos.x || (a.pos.x == b.pos.x && a.pos.y < b.pos.y);
               const Vertex& lo = aFirst ? a : b;
               const Vertex& hi = aFirst ? b : a;
               const F32 vlo = aFirst ? va : vb, vhi = aFirst ? vb : va;
               // t is where the distance reaches the far distance: lo at 490 and hi at 510 with
               // far 500 give vlo 10, vhi -10 and t = 0.5.
               const Vertex cut = lerpVertex(lo, hi, vlo / (vlo - vhi));
               verts.push_back(cut);
               out[n++] = U16(verts.size() - 1);
            }
         }
         for (U32 k = 1; k + 1 < n; k++)
         {
            kept.push_back(out[0]);
            kept.push_back(out[k]);
            kept.push_back(out[k + 1]);
         }
      }
      triangles.swap(kept);
   }

   // Into the batch.
   const U32 base = U32(f.vertices.size());
   for (const Vertex& v : verts)
      f.vertices.push_back(v);
   // Each fan gets its own IndexList; all of the chunk's listed triangles share one.
   for (size_t fan = 0, at = 0; fan < fanSizes.size(); at += fanSizes[fan], fan++)
   {
      IndexList record = {GL_TRIANGLE_FAN, U32(f.indices.size()), fanSizes[fan]};
      for (U32 k = 0; k < fanSizes[fan]; k++)
         f.indices.push_back(U16(base + fanIndices[at + k]));
      f.lists.push_back(record);
   }
   if (!triangles.empty())
   {
      IndexList record = {GL_TRIANGLES, U32(f.indices.size()), U32(triangles.size())};
      for (U16 i : triangles)
         f.indices.push_back(U16(base + i));
      f.lists.push_back(record);
   }
   // One chunk wanting detail or bumps turns that pass on for the whole batch; drawBatch then
   // fades it out per vertex by distance.
   f.batchWantsDetail = f.batchWantsDetail || c.wantDetail;
   f.batchWantsBump = f.batchWantsBump || c.wantBump;

   if (!sCapture && !c.lightMask) return;
   // Every triangle drawn, for the light and capture steps.
   static std::vector<U16> all;
   all.clear();
   // Fans are unrolled into triangles here so that capture and lighting see fans and lists alike.
   for (size_t fan = 0, at = 0; fan < fanSizes.size(); at += fanSizes[fan], fan++)
      for (size_t k = 1; k + 1 < fanSizes[fan]; k++)
      {
         all.push_back(fanIndices[at]);
         all.push_back(fanIndices[at + k]);
         all.push_back(fanIndices[at + k + 1]);
      }
   all.insert(all.end(), triangles.begin(), triangles.end());

   if (sCapture)
      for (size_t t = 0; t + 2 < all.size(); t += 3)
      {
         TerrainRender::DrawnTriangle tri;
         for (U32 k = 0; k < 3; k++)
            tri.p[k] = verts[all[t + k]].pos;
         tri.chunkX = c.x;
         tri.chunkY = c.y;
         tri.level = c.level;
         sCapture->push_back(tri);
      }

   if (!c.lightMask) return;
   // Each triangle within radius of the light's plane distance gets a copy: the sphere cuts the
   // plane in a circle of radius sqrt(r^2 - d^2) round the foot, st maps that circle onto 0..1,
   // and intensity falls linearly with |d|. r = 10 and d = 6 give a circle of radius 8 and alpha
   // 0.4.
   for (U32 l = 0; l < f.lights.size(); l++)
   {
      if (!(c.lightMask & (U64(1) << l))) continue;
      const DynamicLight& light = f.lights[l];
      for (size_t t = 0; t + 2 < all.size(); t += 3)
      {
         const Point3F& p0 = verts[all[t]].pos;
         const Point3F& p1 = verts[all[t + 1]].pos;
         const Point3F& p2 = verts[all[t + 2]].pos;
         Point3F normal = mCross(p1 - p0, p2 - p0);
         const F32 length = normal.len();
         // Degenerate triangles have no normal and get no light.
         if (length <= 0.0f) continue;
         normal *= 1.0f / length;
         const F32 d = mDot(light.pos - p0, normal);
         if (std::fabs(d) >= light.radius) continue;
         const F32 cutRadius = std::sqrt(light.radiusSq - d * d);
         const Point3F foot = light.pos - normal * d;
         // Any axis far from parallel to the normal gives a tangent; t1 and t2 span the triangle's
         // plane.
         Point3F t1 =
             std::fabs(normal.z) < 0.9f ? mCross(normal, Point3F(0, 0, 1)) : mCross(normal, Point3F(0, 1, 0));
         t1.normalize();
         Point3F t2 = mCross(t1, normal);
         t2.normalize();
         LightTriangle lt;
         lt.p[0] = p0;
         lt.p[1] = p1;
         lt.p[2] = p2;
         for (U32 k = 0; k < 3; k++)
         {
            const Point3F rel = lt.p[k] - foot;
            lt.st[k][0] = (mDot(rel, t1) / cutRadius + 1.0f) * 0.5f;
            lt.st[k][1] = (mDot(rel, t2) / cutRadius + 1.0f) * 0.5f;
         }
         lt.colour = light.colour;
         lt.colour.alpha = (light.radius - std::fabs(d)) / light.radius;
         f.lightTriangles.push_back(lt);
      }
   }
}

// ---- frame set-up -------------------------------------------------------------------------------
bool multitextureAllowed()
{
   // Needs two texture units, both ARB entry points, and the preference not disabling them.
   return gGLState.multitextureSupported && gGLState.maxTextureUnits >= 2 && glActiveTextureARB &&
          glClientActiveTextureARB && !Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture");
}

// Frustum side planes of the current projection, carried into object space
// through the modelview (plane row vector times the matrix).
void setupPlanes(const MatrixF& modelview, bool flip)
{
   // Multiplying a camera-space plane as a row vector by the object-to-camera modelview gives the
   // same plane in object space. Normalizing makes distToPlane measure world units, and flip
   // inverts all four for mirrored culling.
   Frame& f = frame();
   F64 left, right, bottom, top, nearPlane, farPlane;
   dglGetFrustum(left, right, bottom, top, nearPlane, farPlane);
   // Camera space: x right, y forward, z up; inside is positive.
   const F32 n = F32(nearPlane);
   const Point3F normals[4] = {Point3F(n, -F32(left), 0), Point3F(-n, F32(right), 0),
                               Point3F(0, -F32(bottom), n), Point3F(0, F32(top), -n)};
   for (U32 p = 0; p < 4; p++)
   {
      Point3F out(0, 0, 0);
      F32 d = 0.0f;
      const F32 c[3] = {normals[p].x, normals[p].y, normals[p].z};
      for (U32 i = 0; i < 3; i++)
      {
         out.x += c[i] * modelview(i, 0);
         out.y += c[i] * modelview(i, 1);
         out.z += c[i] * modelview(i, 2);
         d += c[i] * modelview(i, 3);
      }
      const F32 length = out.len();
      if (length > 0.0f)
      {
         out *= 1.0f / length;
         d /= length;
      }
      if (flip)
      {
         out = -out;
         d = -d;
      }
      f.planes[p].x = out.x;
      f.planes[p].y = out.y;
      f.planes[p].z = out.z;
      f.planes[p].d = d;
   }
}

void gatherLights(TerrainBlock* block)
{
   // Only point lights are kept, up to MaxDynamicLights, in the manager's order; a zone-restricted
   // light is skipped when both of its zones are non-zero.
   Frame& f = frame();
   f.lights.clear();
   if (!sDynamicLights || !gClientSceneGraph) return;
   Vector<LightInfo*> best;
   gClientSceneGraph->getLightManager()->getBestLights(best);
   const Point3F scale = block->getScale();
   for (LightInfo* light : best)
   {
      if (f.lights.size() >= TerrainRender::MaxDynamicLights) break;
      if (light->mType != LightInfo::Point) continue;
      if (light->mDiffuseRestrictZone && light->mZone[0] != 0 && light->mZone[1] != 0) continue;
      DynamicLight d;
      // The light's position goes through the block's world transform and is then divided by the
      // block's scale, unless an axis of the scale is zero; lights with no radius are dropped.
      block->getWorldTransform().mulP(light->mPosition, &d.pos);
      if (scale.x != 0.0f && scale.y != 0.0f && scale.z != 0.0f)
         d.pos.set(d.pos.x / scale.x, d.pos.y / scale.y, d.pos.z / scale.z);
      d.radius = light->mRadius;
      d.radiusSq = d.radius * d.radius;
      d.colour = light->mColour;
      d.cameraDistSq = (d.pos - f.camera).lenSquared();
      if (d.radius > 0.0f) f.lights.push_back(d);
   }
}

// Emboss offsets from the sun and unit vectors along the block's x and y,
// tilted by the height steps of the first square.
void setupEmboss(TerrainBlock* block)
{
   // The emboss offset is the bump offset times the sun's component along each surface axis, so
   // the inverted bump map shifts towards the light.
   Frame& f = frame();
   f.embossS = f.embossT = 0.0f;
   if (!sEnableBumps || !block->getBumpTexture()) return;
   const Point3F sun =
       gClientSceneGraph ? gClientSceneGraph->getLightManager()->getSunDirection() : Point3F(0, 0, -1);
   F32 h00 = 0.0f, h10 = 0.0f, h01 = 0.0f;
   block->getHeight(Point2F(0, 0), &h00);
   if (!block->getHeight(Point2F(f.squareSize, 0), &h10)) h10 = h00;
   if (!block->getHeight(Point2F(0, f.squareSize), &h01)) h01 = h00;
   Point3F u(f.squareSize, 0, h10 - h00), v(0, f.squareSize, h01 - h00);
   u.normalize();
   v.normalize();
   f.embossS = block->getBumpOffset() * mDot(sun, u);
   f.embossT = block->getBumpOffset() * mDot(sun, v);
}

// ---- the walk ----------------------------------------------------------------------------------
struct Node
{
   // planeMask keeps a bit for each frustum plane the node still has to be tested against; texture
   // and farClip pass down to the children once set.
   S32 level;
   S32 x, y; // squares, copy offset included
   U32 planeMask;
   U64 lights;
   Entry* texture;
   bool farClip;
};

void walkCopy(S32 copyX, S32 copyY)
{
   Frame& f = frame();
   TerrainFile* file = f.file;
   // Only the copy at the origin skips all-empty squares and hands empty flags to its chunks.
   const bool origin = copyX == 0 && copyY == 0;
   // One bit per gathered light; at 64 lights the mask is written out whole, since a 64-bit shift
   // is undefined.
   const U64 allLights = f.lights.size() >= 64 ? ~U64(0) : ((U64(1) << f.lights.size()) - 1);
   static std::vector<Node> stack;
   stack.clear();
   // The root square (level 8) of this copy, tested against all four planes.
   stack.push_back({GridLevels - 1, copyX * BlockSize, copyY * BlockSize, 0xF, allLights, nullptr, false});
   while (!stack.empty())
   {
      Node node = stack.back();
      stack.pop_back();
      const GridSquare* square = file->findSquare(U32(node.level), node.x, node.y);
      if (origin && (square->flags & GridSquare::AllEmpty)) continue;
      const F32 size = f.squareSize * F32(1 << node.level);
      const F32 minZ = F32(square->minHeight) / 32.0f, maxZ = F32(square->maxHeight) / 32.0f;
      Point3F lo(node.x * f.squareSize, node.y * f.squareSize, minZ);
      Point3F hi(lo.x + size, lo.y + size, maxZ);
      const F32 d = boxDistance(f.camera, lo, hi);
      // Boxes beyond the far distance are dropped; a box that might reach past it has its chunks
      // clipped.
      if (d >= f.farDistance) continue;
      if (d + (maxZ - minZ) + 2.0f * size > f.farDistance) node.farClip = true;

      // Frustum, the height range widened by the error allowed there.
      const F32 widen = d * f.errorPerDistance;
      const Point3F flo(lo.x, lo.y, minZ - widen), fhi(hi.x, hi.y, maxZ + widen);
      bool culled = false;
      for (U32 p = 0; p < 4 && !culled; p++)
      {
         if (!(node.planeMask & (1 << p))) continue;
         const PlaneF& plane = f.planes[p];
         // Of the box's corners, farthest lies furthest along the plane normal and nearest least.
         // The box is culled only when farthest is more than one square behind the plane, and when
         // nearest is in front the plane is dropped for all children.
         const Point3F farthest(plane.x >= 0 ? fhi.x : flo.x, plane.y >= 0 ? fhi.y : flo.y,
                                plane.z >= 0 ? fhi.z : flo.z);
         const Point3F nearest(plane.x >= 0 ? flo.x : fhi.x, plane.y >= 0 ? flo.y : fhi.y,
                               plane.z >= 0 ? flo.z : fhi.z);
         if (plane.distToPlane(farthest) < -f.squareSize)
            culled = true;
         else if (plane.distToPlane(nearest) >= 0.0f)
            node.planeMask &= ~(1u << p);
      }
      if (culled) continue;

      // The first node at or below MaxTextureLevel that qualifies picks the texture its whole
      // subtree draws with. Otherwise the projected size in pixels, times 0.75, must stay under
      // 128: size 64, d 200 and worldToScreen 800 give 64 / 232 * 800 = 220.7 and 165.5, bit
      // length 8, so the children try again.
      if (!node.texture && node.level <= TerrainRender::MaxTextureLevel)
      {
         bool qualifies = false;
         U32 exponent = 7;
         if (node.level <= sTexDetail + 2 || node.level == TerrainRender::MinTextureLevel)
            qualifies = true; // a chunk always gets a texture
         else if (d > 0.001f)
         {
            const F32 projected = size / (d + size * 0.5f) * f.worldToScreen;
            exponent = bitLength(U32(std::max(0.0f, std::min(projected * 0.75f, 1e9f))));
            qualifies = exponent < 8;
         }
         if (qualifies)
            node.texture = TerrainRender::allocTexture(U32(node.level), node.x, node.y, exponent, d);
      }

      // Lights whose sphere misses the box are dropped for this node and its children.
      if (node.lights)
         for (U32 l = 0; l < f.lights.size(); l++)
            if ((node.lights & (U64(1) << l)) && boxDistance(f.lights[l].pos, lo, hi) >= f.lights[l].radius)
               node.lights &= ~(U64(1) << l);

      // Nodes above level 2 split into four children, pushed in reverse so the (min x, min y)
      // child is popped first; level-2 nodes, 4 x 4 squares, become chunks.
      if (node.level > 2)
      {
         const S32 half = 1 << (node.level - 1);
         for (S32 k = 3; k >= 0; k--)
         {
            Node child = node;
            child.level = node.level - 1;
            child.x = node.x + (k & 1) * half;
            child.y = node.y + (k >> 1) * half;
            stack.push_back(child);
         }
         continue;
      }

      // The chunk's GridBlock, found from its wrapped 4-square column and row.
      const GridBlock& block =
          file->mGridBlocks[((node.y >> 2) & (GridBlocksPerSide - 1)) * GridBlocksPerSide +
                            ((node.x >> 2) & (GridBlocksPerSide - 1))];
      Chunk chunk;
      chunk.x = node.x;
      chunk.y = node.y;
      TerrainRender::chooseChunkLevel(d, block.heightDeviance, f.errorPerDistance, &chunk.level,
                                      &chunk.morph);
      chunk.distance = d;
      chunk.emptyFlags = origin ? block.emptyFlags : 0;
      chunk.farClip = node.farClip;
      chunk.wantDetail = sEnableDetails && d < f.detailDistance;
      chunk.wantBump = sEnableBumps && d < f.bumpDistance;
      chunk.lightMask = node.lights;
      chunk.next = nullptr;
      f.chunks.push_back(chunk);
      Chunk* stored = &f.chunks.back();
      // Registered for neighbour lookups and pushed onto the head of its texture entry's chunk
      // chain.
      f.chunkAt[chunkKey(node.x >> 2, node.y >> 2)] = stored;
      stored->next = node.texture->chunks;
      node.texture->chunks = stored;
      sStats.chunks++;
   }
}

// ---- drawing passes --------------------------------------------------------------------------------
void setPlanes(const F32 s[4], const F32 t[4])
{
   // Object-linear generation: s and t are each plane's dot product with (x, y, z, 1) in object
   // space.
   glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
   glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
   glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
   glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
   glEnable(GL_TEXTURE_GEN_S);
   glEnable(GL_TEXTURE_GEN_T);
}

void texGenOff()
{
   glDisable(GL_TEXTURE_GEN_S);
   glDisable(GL_TEXTURE_GEN_T);
}

void drawLists()
{
   Frame& f = frame();
   for (const IndexList& list : f.lists)
   {
      // Every list of the batch, fans and triangle lists alike, in the order they were emitted.
      glDrawElements(list.primitive, GLsizei(list.count), GL_UNSIGNED_SHORT, &f.indices[list.first]);
   }
}

void drawBatch(TerrainBlock* block, Entry* entry)
{
   Frame& f = frame();
   // An empty batch only discards its index lists.
   if (f.vertices.empty())
   {
      f.lists.clear();
      f.indices.clear();
      return;
   }
   const bool multi = multitextureAllowed();
   const U32 count = U32(f.vertices.size());
   // Positions are read straight from the 32-byte vertex records.
   glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &f.vertices[0].pos);
   const bool locked = gGLState.compiledVertexArraySupported && glLockArraysEXT && glUnlockArraysEXT;
   if (locked) glLockArraysEXT(0, GLsizei(count));

   // The base planes map the entry's span onto 0..1: at level 3 with square size 8, an entry at
   // square 16 gets s = x / 64 - 2, which is 0 at world x 128 and 1 at 192.
   const F32 scale = 1.0f / (f.squareSize * F32(1 << entry->level));
   const F32 baseS[4] = {scale, 0, 0, -F32(entry->x >> entry->level)};
   const F32 baseT[4] = {0, scale, 0, -F32(entry->y >> entry->level)};

   // Pass 1: detail alpha per vertex.
   const bool detail = f.batchWantsDetail && block->getDetailTexture().getGLName() && f.detailDistance > 0.0f;
   if (detail)
      for (Vertex& v : f.vertices)
      {
         const F32 fog =
             f.state->getHazeAndFog(v.distance, v.pos.z + f.blockZ - f.state->getCameraPosition().z);
         const U8 a = TerrainRender::detailAlpha(v.distance, f.detailDistance, fog);
         v.colour[0] = v.colour[1] = v.colour[2] = v.colour[3] = a;
      }

   // Passes 2 and 3: emboss bumps, faded out towards the bump distance.
   const bool bump = f.batchWantsBump && sEnableBumps && block->getBumpTexture().getGLName() &&
                     block->getInvertedBumpTexture().getGLName() && f.bumpDistance > 0.0f;
   if (bump)
   {
      // Mid grey with alpha rising from 0 at 0.75 of the bump distance to 255 at the bump
      // distance.
      f.bumpColours.resize(count * 4);
      for (U32 i = 0; i < count; i++)
      {
         U8* c = &f.bumpColours[i * 4];
         c[0] = c[1] = c[2] = 127;
         c[3] = TerrainRender::bumpAlpha(f.vertices[i].distance, f.bumpDistance);
      }
      // The bump map repeats 32 / getBumpScale() times across the entry's span; a non-positive
      // bump scale is taken as 0.0001.
      const F32 bumpScale = 32.0f / (block->getBumpScale() > 0.0f ? block->getBumpScale() : 0.0001f);
      const F32 bumpS[4] = {baseS[0] * bumpScale, 0, 0, baseS[3] * bumpScale};
      const F32 bumpT[4] = {0, baseT[1] * bumpScale, 0, baseT[3] * bumpScale};
      // The inverted map is shifted by the emboss offsets.
      const F32 shiftS[4] = {bumpS[0], 0, 0, bumpS[3] + f.embossS};
      const F32 shiftT[4] = {0, bumpT[1], 0, bumpT[3] + f.embossT};
      const char* device = Con::getVariable("$pref::Video::displayDevice");
      // One pass needs multitexture, combine support and a display device named "OpenGL", compared
      // without case.
      const bool onePass = multi && gGLState.texEnvCombineSupported && dStricmp(device, "OpenGL") == 0;

      glDisable(GL_BLEND);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, block->getBumpTexture().getGLName());
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      setPlanes(bumpS, bumpT);
      if (onePass)
      {
         // Unit 1 adds the inverted, shifted bump map: 0.5 + (h - h') / 2.
         glActiveTextureARB(GL_TEXTURE1_ARB);
         glEnable(GL_TEXTURE_2D);
         glBindTexture(GL_TEXTURE_2D, block->getInvertedBumpTexture().getGLName());
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
         glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD);
         glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
         glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
         glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
         glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
         glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
         setPlanes(shiftS, shiftT);
         drawLists();
         texGenOff();
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
         glDisable(GL_TEXTURE_2D);
         glActiveTextureARB(GL_TEXTURE0_ARB);
      }
      else
      {
         // Two passes: the bump map replaces the frame buffer, then the shifted inverted map is
         // added on top.
         drawLists();
         glBindTexture(GL_TEXTURE_2D, block->getInvertedBumpTexture().getGLName());
         setPlanes(shiftS, shiftT);
         glEnable(GL_BLEND);
         glBlendFunc(GL_ONE, GL_ONE);
         drawLists();
      }
      sStats.bumpOnePass = onePass;
      sStats.bumpBatches++;
      // Grey over the bumps where they fade out.
      texGenOff();
      glDisable(GL_TEXTURE_2D);
      glEnableClientState(GL_COLOR_ARRAY);
      // Bump colours are packed four bytes to a vertex, so their stride is 0 rather than the
      // vertex record's.
      glColorPointer(4, GL_UNSIGNED_BYTE, 0, f.bumpColours.data());
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      drawLists();
      glDisableClientState(GL_COLOR_ARRAY);
      // The base pass multiplies the frame buffer (0.5 grey leaves it as is).
      glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
   }
   else
      glDisable(GL_BLEND);

   // Pass 4: base texture, fog on unit 1 or in a second pass.
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, entry->texture.getGLName());
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   setPlanes(baseS, baseT);
   // Fog goes on unit 1 as a decal over the base texture when multitexture is allowed; otherwise a
   // second pass blends the fog texture, tinted with the fog colour, over the result.
   const TextureRef* fogTexture = f.fogOn ? &gClientSceneGraph->getFogTexture() : nullptr;
   const bool fogOnUnit1 = fogTexture && multi;
   if (fogOnUnit1)
   {
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, fogTexture->getGLName());
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
      glClientActiveTextureARB(GL_TEXTURE1_ARB);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      // Fog coordinates come from the vertex records with the same 32-byte stride.
      glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), f.vertices[0].fog);
   }
   drawLists();
   if (fogOnUnit1)
   {
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glDisable(GL_TEXTURE_2D);
      glActiveTextureARB(GL_TEXTURE0_ARB);
   }
   texGenOff();
   if (fogTexture && !multi)
   {
      const ColorF& colour = gClientSceneGraph->getFogColor();
      const GLfloat envColour[4] = {colour.red, colour.green, colour.blue, 1.0f};
      glBindTexture(GL_TEXTURE_2D, fogTexture->getGLName());
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
      glColor4f(colour.red, colour.green, colour.blue, 1.0f);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), f.vertices[0].fog);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      drawLists();
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   }

   // Pass 5: detail, doubled so its mid grey leaves the colour as it is.
   if (detail)
   {
      const F32 w = F32(std::max<U32>(block->getDetailTexture().getWidth(), 1));
      const F32 h = F32(std::max<U32>(block->getDetailTexture().getHeight(), 1));
      // The detail map repeats every w / 62 units. Subtracting a whole number of repeats that
      // follows the camera keeps s and t small near the camera without moving the pattern, the
      // texture repeating.
      const F32 detailS[4] = {62.0f / w, 0, 0, -std::trunc(f.camera.x * 62.0f / w)};
      const F32 detailT[4] = {0, 62.0f / h, 0, -std::trunc(f.camera.y * 62.0f / h)};
      glBindTexture(GL_TEXTURE_2D, block->getDetailTexture().getGLName());
      if (gGLState.texEnvCombineSupported)
         qkSetupModulate2x();
      else
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      setPlanes(detailS, detailT);
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), f.vertices[0].colour);
      glEnable(GL_BLEND);
      // With colour and alpha both a, the result is dst * (1 + a * (2 * tex - 1)): a texel of 0.5
      // or an alpha of 0 leaves the frame buffer as it was.
      glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
      drawLists();
      glDisableClientState(GL_COLOR_ARRAY);
      texGenOff();
      qkResetRgbScale();
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      sStats.detailBatches++;
   }
   glDisable(GL_BLEND);

   // The batch is emptied so the next chunk starts a new one.
   if (locked) glUnlockArraysEXT();
   f.vertices.clear();
   f.indices.clear();
   f.lists.clear();
   f.batchWantsDetail = f.batchWantsBump = false;
}

void drawEntry(TerrainBlock* block, Entry* entry)
{
   Frame& f = frame();
   // Counts every entry drawn; an entry without a texture is blended first.
   sStaticTextureCount++;
   sStats.entriesDrawn++;
   if (!entry->texture) TerrainRender::buildBlendedTexture(entry);
   // An entry whose texture could not be made draws nothing and drops its chunks.
   if (!entry->texture.getGLName())
   {
      entry->chunks = nullptr;
      return;
   }
   for (Chunk* c = entry->chunks; c; c = c->next)
   {
      emitChunkGeometry(*c);
      // A batch that reaches the vertex limit is drawn at once; the last drawBatch draws the rest,
      // or only clears when nothing is left.
      if (f.vertices.size() >= TerrainRender::BatchVertexLimit) drawBatch(block, entry);
   }
   drawBatch(block, entry);
   entry->chunks = nullptr;
}

void drawLightTriangles(TerrainBlock* block)
{
   Frame& f = frame();
   // Light triangles are added over the finished terrain: falloff texture times colour, weighted
   // by alpha.
   if (f.lightTriangles.empty() || !sDynamicLights) return;
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, block->getLightFalloffTexture().getGLName());
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE);
   glBegin(GL_TRIANGLES);
   for (const LightTriangle& t : f.lightTriangles)
   {
      glColor4f(t.colour.red, t.colour.green, t.colour.blue, t.colour.alpha);
      for (U32 k = 0; k < 3; k++)
      {
         glTexCoord2f(t.st[k][0], t.st[k][1]);
         glVertex3f(t.p[k].x, t.p[k].y, t.p[k].z);
      }
   }
   glEnd();
   sStats.lightTriangles += U32(f.lightTriangles.size());
   glDisable(GL_BLEND);
}

void makePool()
{
   Cache& c = cache();
   // Runs once per cache flush and only once the blend bitmap and the texture manager exist; all
   // PoolSize textures wrap the shared blend bitmap.
   if (c.poolMade || !terrainBlendBitmap || !TextureManager::isCreated()) return;
   c.poolMade = true;
   for (U32 i = 0; i < TerrainRender::PoolSize; i++)
      c.pool.push_back(TextureRef(nullptr, terrainBlendBitmap, ExternalBitmapTexture, true));
}
} // namespace

// ---- life cycle ------------------------------------------------------------------------------------

void TerrainRender::init()
{
   // Restores every setting to its default before registering it.
   sScreenError = 4.0f;
   sScreenSize = 45.0f;
   sFarDistance = 500.0f;
   sTexDetail = 0;
   sEnableDetails = true;
   sEnableBumps = true;
   sDynamicLights = true;
   sTextureCacheSize = 220;
   // No frame drawn yet: nothing left from before a restart.
   sStats = FrameStats();
   // Any entries and pooled textures left from before are discarded.
   flushCache();
   if (!terrainBlendBitmap)
      terrainBlendBitmap = new GBitmap(TextureSize, TextureSize, true, GBitmap::RGB5551);
   Con::addVariable("$pref::Terrain::screenError", TypeF32, &sScreenError);
   Con::addVariable("$screenSize", TypeF32, &sScreenSize);
   Con::addVariable("$farDistance", TypeF32, &sFarDistance);
   Con::addVariable("$pref::Terrain::texDetail", TypeS32, &sTexDetail);
   Con::addVariable("$pref::Terrain::enableDetails", TypeBool, &sEnableDetails);
   Con::addVariable("$pref::Terrain::enableEmbossBumps", TypeBool, &sEnableBumps);
   Con::addVariable("$pref::Terrain::dynamicLights", TypeBool, &sDynamicLights);
   Con::addVariable("$pref::Terrain::textureCacheSize", TypeS32, &sTextureCacheSize);
   Con::addVariable("$T2::dynamicTextureCount", TypeS32, &sDynamicTextureCount);
   Con::addVariable("$T2::staticTextureCount", TypeS32, &sStaticTextureCount);
}

void TerrainRender::shutdown()
{
   // The bitmap goes first, so makePool does nothing until init makes a new one.
   destroyBlendBitmap();
   flushCache();
}

void TerrainRender::destroyBlendBitmap()
{
   delete terrainBlendBitmap;
   terrainBlendBitmap = nullptr;
}

// ---- level of detail --------------------------------------------------------------------------------

void TerrainRender::chooseChunkLevel(F32 t, const U16 deviance[3], F32 errorPerDistance, S32* level,
                                     F32* morph)
{
   *morph = 0.0f;
   // t is the camera's distance to the chunk. Closer than 1 unit, or within every level's reach,
   // the chunk draws at level -1, every square.
   if (t < 1.0f)
   {
      *level = -1;
      return;
   }
   // For level i, w is the distance at which its height deviance reaches the allowed error, capped
   // so each finer level's w is no farther than 0.75 of the coarser one's. Beyond w the level is
   // drawn as it is; between 0.75 w and w the next finer level morphs towards it. Deviance 64 (2
   // units) at 0.005 per unit gives w = 400, so t = 350 gives level 1 with morph (350 - 300) / 100
   // = 0.5.
   F32 v = 1e6f;
   for (S32 i = 2; i >= 0; i--)
   {
      const F32 w = std::min(F32(deviance[i]) / 32.0f / errorPerDistance, v);
      if (t >= w)
      {
         *level = i;
         return;
      }
      v = 0.75f * w;
      if (v < t)
      {
         *level = i - 1;
         *morph = (t - v) / (0.25f * w);
         return;
      }
   }
   *level = -1;
}

U8 TerrainRender::detailAlpha(F32 distance, F32 detailDistance, F32 fog)
{
   // Distance 25 with detail distance 100 and fog 0.2 give closeness 0.75 and clear 0.8, so 255 *
   // 0.6 + 0.5 = 153.5, stored as 153.
   F32 closeness = detailDistance > 0.0f ? 1.0f - distance / detailDistance : 0.0f;
   closeness = closeness < 0.0f ? 0.0f : closeness > 1.0f ? 1.0f : closeness;
   F32 clear = 1.0f - fog;
   clear = clear < 0.0f ? 0.0f : clear;
   return U8(std::min(255.0f, std::trunc(255.0f * closeness * clear + 0.5f)));
}

U8 TerrainRender::bumpAlpha(F32 distance, F32 bumpDistance)
{
   // Zero up to 0.75 of the bump distance, then rising to 255 at it: r = 0.875 gives 0.125 * 1020
   // + 0.5 = 128.
   F32 r = bumpDistance > 0.0f ? distance / bumpDistance : 1.0f;
   r = std::min(r, 1.0f);
   if (r <= 0.75f) return 0;
   return U8(std::min(255.0f, std::trunc(0.5f + (r - 0.75f) * 1020.0f)));
}

// ---- the frame ------------------------------------------------------------------------------------------

void TerrainRender::renderBlock(TerrainBlock* block, SceneState* state)
{
   // Stats are cleared even when there is nothing to draw.
   sStats = FrameStats();
   TerrainFile* file = block ? block->getFile() : nullptr;
   if (!file || !state || !terrainBlendBitmap) return;
   gGLState.metricsBin = 1;
   Frame& f = frame();
   f.block = block;
   f.file = file;
   f.state = state;
   f.squareSize = F32(block->getSquareSize());
   f.farDistance = state->getVisibleDistance();
   sFarDistance = f.farDistance;
   f.worldToScreen = dglGetWorldToScreenScale();
   // screenError 4 at a world-to-screen scale of 800 allows 0.005 units of height error per unit
   // of distance.
   f.errorPerDistance =
       sScreenError < 0.001f || f.worldToScreen <= 0.0f ? 1e-6f : sScreenError / f.worldToScreen;
   MatrixF modelview;
   dglGetModelview(modelview);
   MatrixF inverse = modelview;
   inverse.fullInverse();
   // The camera's position in the block's object space.
   f.camera = inverse.getPosition();
   setupPlanes(modelview, state->getFlipCull());
   f.blockZ = block->getTransform().getPosition().z;
   // The distance at which one square spans 64 pixels, less half a square: square size 8 at scale
   // 800 gives 100 - 4 = 96. The bump distance uses 2 to the zero bump scale, clamped to -30..30,
   // in place of 64.
   f.detailDistance = f.squareSize * f.worldToScreen / 64.0f - f.squareSize * 0.5f;
   f.bumpDistance = f.squareSize * f.worldToScreen /
                        std::ldexp(1.0f, std::max(-30, std::min(30, block->getZeroBumpScale()))) -
                    f.squareSize * 0.5f;
   f.fogOn = gClientSceneGraph && gClientSceneGraph->getFogTexture().getGLName();
   if (f.fogOn)
   {
      f.fogScale = gClientSceneGraph->getFogTexCoordScale();
      f.fogOffset = gClientSceneGraph->getFogHeightOffset();
      f.fogInvRange = gClientSceneGraph->getFogInvHeightRange();
   }
   else
      f.fogScale = f.fogOffset = f.fogInvRange = 0.0f;
   setupEmboss(block);
   gatherLights(block);
   f.chunks.clear();
   f.chunkAt.clear();
   f.lightTriangles.clear();
   f.vertices.clear();
   f.indices.clear();
   f.lists.clear();
   cache().extras.clear();
   makePool();

   // Block copies within the far distance when tiling, else the origin one.
   // A camera or far distance that is no finite number (a modelview that
   // cannot be inverted) draws the origin copy alone, and the copies around
   // the camera are bounded: the range would otherwise run over every
   // integer, inside one frame that no quit can interrupt.
   const F32 span = f.squareSize * F32(BlockSize);
   // Copies run from the one under camera - reach to the one under camera + reach, and without
   // tiling only the origin copy is drawn. Span 2048, camera x 100 and far distance 500 give
   // copies -1 and 0; the cap allows at most 17 per axis.
   S32 x0 = 0, x1 = 0, y0 = 0, y1 = 0;
   if (block->isTiling() && std::isfinite(f.camera.x) && std::isfinite(f.camera.y) &&
       std::isfinite(f.farDistance) && span > 0.0f)
   {
      // At most this many copies out from the camera's on each side.
      const F64 maxCopiesOut = 8;
      const F64 reach = std::min(F64(f.farDistance), F64(span) * maxCopiesOut);
      const auto copyAt = [span](F64 at) { return std::max(-1e9, std::min(1e9, at / F64(span))); };
      x0 = S32(std::floor(copyAt(F64(f.camera.x) - reach)));
      x1 = S32(std::ceil(copyAt(F64(f.camera.x) + reach))) - 1;
      y0 = S32(std::floor(copyAt(F64(f.camera.y) - reach)));
      y1 = S32(std::ceil(copyAt(F64(f.camera.y) + reach))) - 1;
   }
   for (S32 y = y0; y <= y1; y++)
      for (S32 x = x0; x <= x1; x++)
      {
         walkCopy(x, y);
         sStats.copies++;
      }

   // Eviction: the dynamic list keeps its most recent textureCacheSize.
   Cache& c = cache();
   {
      // Walks the dynamic list from its most recent end and frees every entry after the first
      // textureCacheSize. Entries chosen this frame sit on the frame list, so none of them is
      // evicted here.
      S32 kept = 0;
      Entry* e = c.dynamic.next;
      while (e != &c.dynamic)
      {
         Entry* next = e->next;
         if (kept++ >= std::max(sTextureCacheSize, 0))
         {
            unlinkEntry(e);
            slotOf(e->level, e->x, e->y) = nullptr;
            freeTexture(e);
         }
         e = next;
      }
   }

   glEnableClientState(GL_VERTEX_ARRAY);
   glEnable(GL_CULL_FACE);
   glDepthFunc(GL_LEQUAL);
   // Each entry chosen this frame moves to the front of the static list (MaxTextureLevel) or the
   // dynamic one before it is drawn, so the loop ends once the frame list is empty.
   while (c.frame.next != &c.frame)
   {
      Entry* e = c.frame.next;
      pushFront(e->level == MaxTextureLevel ? &c.statics : &c.dynamic, e);
      drawEntry(block, e);
   }
   // Extras are drawn after the entries that own their slots.
   for (Entry* e : c.extras)
      drawEntry(block, e);
   // Extra entries live for one frame.
   for (Entry* e : c.extras)
   {
      Entry*& primary = slotOf(e->level, e->x, e->y);
      // The entry holding the slot forgets its extras before they are freed.
      if (primary) primary->extra = nullptr;
      freeTexture(e);
   }
   sStats.extraEntries = U32(c.extras.size());
   c.extras.clear();

   drawLightTriangles(block);

   // GL state goes back to what the rest of the scene expects; the frame's pointers into this
   // frame's chunks are dropped.
   glDisable(GL_CULL_FACE);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_COLOR_ARRAY);
   glDisable(GL_TEXTURE_2D);
   texGenOff();
   qkResetRgbScale();
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glDepthFunc(GL_LESS);
   f.chunks.clear();
   f.chunkAt.clear();
   f.lightTriangles.clear();
   f.state = nullptr;
   gGLState.metricsBin = 0;
}

// ---- texture cache
// -----------------------------------------------------------------------------------------

TerrainRender::TextureEntry* TerrainRender::allocTexture(U32 level, S32 x, S32 y, U32 sizeExponent,
                                                         F32 distance)
{
   Cache& c = cache();
   Entry*& slot = slotOf(level, x, y);
   Entry* e = slot;
   // A slot already holding another copy's chunks this frame makes this position an extra entry
   // chained off it, found by exact x and y and created at most once per frame.
   if (e && e->chunks && !(e->x == x && e->y == y))
   {
      // Another copy holds the slot this frame: an extra entry of its own.
      Entry* extra = e->extra;
      while (extra && !(extra->x == x && extra->y == y))
         extra = extra->extra;
      if (!extra)
      {
         extra = newEntry(level, x, y);
         extra->isExtra = true;
         extra->extra = e->extra;
         e->extra = extra;
         c.extras.push_back(extra);
      }
      extra->distance = distance;
      extra->sizeExponent = sizeExponent;
      return extra;
   }
   // Otherwise the slot's entry, old or new, takes this copy's position. Its texture still fits,
   // because every copy wraps to the same squares.
   if (!e)
   {
      e = newEntry(level, x, y);
      slot = e;
   }
   pushFront(&c.frame, e);
   e->x = x;
   e->y = y;
   e->distance = distance;
   e->sizeExponent = sizeExponent;
   return e;
}

bool TerrainRender::buildBlendedTexture(TextureEntry* entry)
{
   TerrainBlock* block = frame().block;
   // Returns false without touching the entry when the block, blender, light map, bitmap or
   // texture manager is missing, or when blending fails.
   if (!entry || !block || !block->getBlender() || !block->getLightMap() || !terrainBlendBitmap ||
       !TextureManager::isCreated())
      return false;
   U16* mips[TerrainTextureBlender::OutputLevels];
   for (U32 i = 0; i < TerrainTextureBlender::OutputLevels; i++)
      mips[i] = reinterpret_cast<U16*>(terrainBlendBitmap->getBits(i));
   // Every mip level is blended into the shared bitmap for the entry's wrapped square, using the
   // light map.
   if (!block->getBlender()->blend(mips, reinterpret_cast<const U16*>(block->getLightMap()->getBits()),
                                   U32(entry->x & 255), U32(entry->y & 255), entry->level, block->getFile()))
      return false;
   sDynamicTextureCount++;
   Cache& c = cache();
   // A pooled texture is refreshed from the bitmap; only an empty pool creates a new texture.
   if (!c.pool.empty())
   {
      entry->texture = c.pool.back();
      c.pool.pop_back();
      entry->texture.refresh(terrainBlendBitmap);
   }
   else
      entry->texture = TextureRef(nullptr, terrainBlendBitmap, ExternalBitmapTexture, true);
   return true;
}

void TerrainRender::freeTexture(TextureEntry* entry)
{
   if (!entry) return;
   unlinkEntry(entry);
   // The texture goes back to the pool; clearing the slot is left to the caller.
   if (entry->texture) cache().pool.push_back(entry->texture);
   delete entry;
}

void TerrainRender::flushCache()
{
   Cache& c = cache();
   // Extras are in no list, so they are deleted directly.
   for (Entry* e : c.extras)
      delete e;
   c.extras.clear();
   freeListed(&c.frame);
   freeListed(&c.dynamic);
   freeListed(&c.statics);
   for (auto& level : c.slots)
      std::fill(level.begin(), level.end(), nullptr);
   // Pooled textures are dropped and poolMade reset, so the next frame builds a new pool.
   c.pool.clear();
   c.poolMade = false;
}

void TerrainRender::flushCacheRect(S32 x, S32 y, S32 width, S32 height)
{
   // Grown by one square: a square's texels also depend on its neighbours' corners.
   const S32 x0 = x - 1, y0 = y - 1, x1 = x + width + 1, y1 = y + height + 1; // exclusive ends
   Cache& c = cache();
   for (U32 i = 0; i < LevelCount; i++)
      for (Entry*& slot : c.slots[i])
      {
         Entry* e = slot;
         if (!e) continue;
         const S32 size = 1 << e->level;
         const S32 ex = e->x & 255, ey = e->y & 255;
         bool meets = false;
         // The terrain wraps: the rectangle may reach the other side.
         for (S32 sx = -256; sx <= 256 && !meets; sx += 256)
            for (S32 sy = -256; sy <= 256 && !meets; sy += 256)
               meets = ex + sx < x1 && ex + sx + size > x0 && ey + sy < y1 && ey + sy + size > y0;
         if (!meets) continue;
         slot = nullptr;
         e->extra = nullptr;
         // Only entries held in slots are freed here; extras are not visited.
         freeTexture(e);
      }
}

U32 TerrainRender::getCachedEntryCount()
{
   Cache& c = cache();
   U32 n = 0;
   // Counts only the kept lists; the frame list holds entries only while renderBlock runs.
   for (Entry* sentinel : {&c.dynamic, &c.statics})
      for (Entry* e = sentinel->next; e != sentinel; e = e->next)
         n++;
   return n;
}

const TerrainRender::TextureEntry* TerrainRender::findEntry(U32 level, S32 x, S32 y)
{
   if (level < MinTextureLevel || level > MaxTextureLevel) return nullptr;
   const Entry* e = slotOf(level, x, y);
   // The slot covers the whole entry-sized square, so the exact wrapped origin must match: at
   // level 3, x = 5 finds the slot of the entry at 0 but returns null.
   return e && (e->x & 255) == (x & 255) && (e->y & 255) == (y & 255) ? e : nullptr;
}

U32 TerrainRender::getPoolCount()
{
   return U32(cache().pool.size());
}

const TerrainRender::FrameStats& TerrainRender::getFrameStats()
{
   return sStats;
}

void TerrainRender::setTriangleCapture(Vector<DrawnTriangle>* out)
{
   // While set, every triangle emitted, fans unrolled, is appended; null stops capturing.
   sCapture = out;
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$pref::Terrain::screenError",
    "Pixels of error on screen the terrain allows before it draws a square finer; 4 by default.");
ConsoleVariableDoc("$screenSize", "Not read by the engine; kept for old scripts.");
ConsoleVariableDoc("$farDistance",
                   "The far distance of the last terrain frame drawn, in units; set by the engine.");
ConsoleVariableDoc(
    "$pref::Terrain::texDetail",
    "Terrain squares of level texDetail + 2 or below always get a blended texture of their own, the "
    "others only by their distance; 0 by default.");
ConsoleVariableDoc("$pref::Terrain::enableDetails",
                   "True (the default) draws the terrain's detail texture near the camera.");
ConsoleVariableDoc("$pref::Terrain::enableEmbossBumps",
                   "True (the default) draws the terrain's emboss bumps near the camera.");
ConsoleVariableDoc("$pref::Terrain::dynamicLights",
                   "True (the default) lights the terrain with the scene's dynamic lights.");
ConsoleVariableDoc("$pref::Terrain::textureCacheSize",
                   "How many blended terrain textures are kept between frames; 220 by default.");
ConsoleVariableDoc("$T2::dynamicTextureCount",
                   "How many terrain textures have been blended since the start; set by the engine.");
ConsoleVariableDoc("$T2::staticTextureCount",
                   "How many terrain texture squares have been drawn since the start; set by the engine.");
