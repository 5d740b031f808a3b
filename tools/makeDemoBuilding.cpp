// Writes the demo scene's building (demo/art/scene/building.dif) with the
// tests' interior writer: a house 12 wide (x -6..6), 8 deep (y -4..4) and 7
// high, built of brushes (walls, roof and floor 0.3 thick) that give both
// what is drawn and what collides: a BSP of solid and empty leaves and one
// collision hull per brush. One zone (the outside) and one 64 x 64 light map
// at a texel a unit, the inside in shade. The front wall (-y) is a mirror;
// the east wall (+x) has a doorway into the house whose door is the file's
// sub-object level 0 (a slab filling the doorway), and a lamp above the
// doorway, the looping light "lamp", that glows warm and dims on the east
// wall. The textures "buildingWall", "buildingRoof" and "buildingDoor" lie
// beside the file (tools/makeDemoArt.py). Run it from the repository's
// folder after changing the house (the test DemoRunTest.BuildingIsTheToolsOutput
// compares the file with its output).
// Usage: makeDemoBuilding [file]   (default: demo/art/scene/building.dif)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "brushLevel.h"
#include "interiorWriter.h"

using namespace interiorWriter;

namespace
{
const F32 HalfWidth = 6, HalfDepth = 4, Height = 7;
// The doorway in the east wall: y -1.5..1.5, z 0..4.
const F32 DoorHalf = 1.5f, DoorHeight = 4;

// Light-map mapping code: the axis pair and one texel per unit (1/64 of the
// 64-texel map) along both.
U16 lightMapCode(U32 pair)
{
   return U16(pair << 13 | 6 << 6 | 6);
}

class LevelBuilder
{
public:
   explicit LevelBuilder(Level& desc) : mDesc(desc), mLevel(*desc.level) {}

   U16 plane(const Point3F& normal, const Point3F& at)
   {
      mLevel.planes.push_back(PlaneF(normal.x, normal.y, normal.z, -mDot(normal, at)));
      return U16(mLevel.planes.size() - 1);
   }

   // A quad seen from the side its plane faces: a, b along the bottom
   // (left to right), c, d along the top; the winding is a strip.
   // Texture and light map follow the axis pair (s axis, t axis); the light
   // map takes the rectangle at (mapX, mapY).
   U32 quad(const Point3F& a, const Point3F& b, const Point3F& c, const Point3F& d, U16 planeIndex,
            U16 texture, U32 texMapping, U32 pair, U8 mapX, U8 mapY, U8 mapW, U8 mapH, F32 lowS, F32 lowT)
   {
      const U32 first = mLevel.points.size();
      for (const Point3F& p : {a, b, c, d})
         mLevel.points.push_back(Interior::PaddedPoint{p, 0.0f});
      Interior::Surface s = {};
      s.windingStart = mLevel.windings.size();
      for (U32 i = 0; i < 4; i++)
         mLevel.windings.push_back(first + i);
      s.windingCount = 4;
      s.planeIndex = planeIndex;
      s.textureIndex = texture;
      s.texMappingIndex = texMapping;
      s.surfaceFlags = Interior::SurfaceOutsideVisible;
      s.outlineMask = 0xF;
      s.mapOffsetX = mapX;
      s.mapOffsetY = mapY;
      s.mapSizeX = mapW;
      s.mapSizeY = mapH;
      mLevel.surfaces.push_back(s);
      mLevel.normalLightMapIndices.push_back(0);
      mLevel.alarmLightMapIndices.push_back(0);
      const U16 code = lightMapCode(pair);
      mDesc.lightMapCodes.push_back(code);
      // The rectangle starts where the surface's low corner maps.
      Interior::TexMapping m;
      Interior::decodeLightMapMapping(code, (F32(mapX) - lowS) / 64.0f, (F32(mapY) - lowT) / 64.0f, m);
      mLevel.lightMapMappings.push_back(m);
      return mLevel.surfaces.size() - 1;
   }

   U32 texMapping(const PlaneF& s, const PlaneF& t)
   {
      Interior::TexMapping m;
      m.planeS = s;
      m.planeT = t;
      mLevel.texMappings.push_back(m);
      return mLevel.texMappings.size() - 1;
   }

   // Zone 0, the outside, holds the surfaces given.
   void outsideZone(const Vector<U16>& surfaces)
   {
      mLevel.zones.push_back(Interior::Zone{0, 0, 0, 0, U16(surfaces.size()), 0, 0, 0});
      for (U16 s : surfaces)
         mLevel.zoneSurfaces.push_back(s);
   }

   // One RGB light map, every texel the colour given.
   void lightMap(U8 grey)
   {
      GBitmap* map = new GBitmap(64, 64);
      std::memset(map->getBits(), grey, map->getLevelSize(0));
      mLevel.lightMaps.push_back(map);
      mLevel.lightMapKeep.push_back(true);
   }

   void box(const Point3F& low, const Point3F& high)
   {
      mLevel.boundingBox = Box3F(low, high);
      mLevel.boundingSphereCentre = (low + high) * 0.5f;
      mLevel.boundingSphereRadius = (high - low).len() * 0.5f;
   }

private:
   Level& mDesc;
   Interior& mLevel;
};

enum
{
   Wall,
   Roof,
   Door
};

// Walls, roof and floor are this thick.
const F32 Thickness = 0.3f;

// The house as brushes (boxes): four walls standing on the floor slab, the
// east wall in three pieces around the doorway (south, north, and the
// lintel above it), and the roof slab between the walls' tops. What is
// drawn are the faces of these brushes that nothing covers; the BSP and
// the collision hulls are the same brushes, so what a player sees stops
// him.
std::vector<Box3F> houseBrushes()
{
   const F32 x0 = -HalfWidth, x1 = HalfWidth, y0 = -HalfDepth, y1 = HalfDepth, h = Height, t = Thickness;
   const F32 d = DoorHalf, dh = DoorHeight;
   return {
       Box3F(Point3F(x0, y0, 0), Point3F(x1, y0 + t, h)),                 // front (-y)
       Box3F(Point3F(x0, y1 - t, 0), Point3F(x1, y1, h)),                 // back (+y)
       Box3F(Point3F(x0, y0 + t, 0), Point3F(x0 + t, y1 - t, h)),         // west
       Box3F(Point3F(x1 - t, y0 + t, 0), Point3F(x1, -d, h)),             // east, south of the door
       Box3F(Point3F(x1 - t, d, 0), Point3F(x1, y1 - t, h)),              // east, north of the door
       Box3F(Point3F(x1 - t, -d, dh), Point3F(x1, d, h)),                 // over the door
       Box3F(Point3F(x0 + t, y0 + t, h - t), Point3F(x1 - t, y1 - t, h)), // roof
       Box3F(Point3F(x0, y0, -t), Point3F(x1, y1, 0)),                    // floor
   };
}
const U32 FrontBrush = 0;

// A rectangle on a face plane: the ranges along the plane's two other axes.
struct FaceRect
{
   F32 lo[3], hi[3];
};

// The parts of a brush face that no touching brush covers. Faces wholly
// below the ground (z 0), other than floors, are never seen and left out.
std::vector<FaceRect> exposedParts(const std::vector<Box3F>& brushes, U32 brush, U32 face)
{
   const F32 tolerance = 1e-4f;
   const Box3F& b = brushes[brush];
   const U32 axis = face / 2;
   const bool high = face & 1;
   const F32 at = high ? b.max[axis] : b.min[axis];
   if (axis != 2 || !high)
      if (b.max.z <= tolerance) return {};
   std::vector<FaceRect> parts(1);
   for (U32 a = 0; a < 3; a++)
   {
      parts[0].lo[a] = a == axis ? at : b.min[a];
      parts[0].hi[a] = a == axis ? at : b.max[a];
   }
   const U32 u = (axis + 1) % 3, v = (axis + 2) % 3;
   for (U32 other = 0; other < brushes.size(); other++)
   {
      const Box3F& c = brushes[other];
      // Touching the face from outside.
      if (other == brush || std::fabs((high ? c.min[axis] : c.max[axis]) - at) > tolerance) continue;
      std::vector<FaceRect> kept;
      for (const FaceRect& r : parts)
      {
         if (c.min[u] >= r.hi[u] - tolerance || c.max[u] <= r.lo[u] + tolerance ||
             c.min[v] >= r.hi[v] - tolerance || c.max[v] <= r.lo[v] + tolerance)
         {
            kept.push_back(r);
            continue;
         }
         // What lies beside the cover along u, then below and above it.
         auto keepBeside = [&](const FaceRect& from, U32 a)
         {
            FaceRect piece = from;
            if (c.min[a] > from.lo[a] + tolerance)
            {
               piece.hi[a] = c.min[a];
               kept.push_back(piece);
            }
            piece = from;
            if (c.max[a] < from.hi[a] - tolerance)
            {
               piece.lo[a] = c.max[a];
               kept.push_back(piece);
            }
         };
         keepBeside(r, u);
         FaceRect middle = r;
         middle.lo[u] = std::fmax(r.lo[u], c.min[u]);
         middle.hi[u] = std::fmin(r.hi[u], c.max[u]);
         keepBeside(middle, v);
      }
      parts = kept;
   }
   return parts;
}

// Shelves of light-map rectangles in the 64 x 64 map.
class MapPacker
{
public:
   bool place(U32 w, U32 h, U8& x, U8& y)
   {
      if (mX + w > 64)
      {
         mX = 0;
         mY += mShelf;
         mShelf = 0;
      }
      if (w > 64 || mY + h > 64) return false;
      x = U8(mX);
      y = U8(mY);
      mX += w + 1;
      mShelf = std::max(mShelf, h + 1);
      return true;
   }

private:
   U32 mX = 0, mY = 0, mShelf = 0;
};

struct DrawnFace
{
   U32 surface;
   U32 brush;
   U32 face;
   bool inside;
};

Level house()
{
   Level desc;
   Interior& l = *desc.level;
   LevelBuilder b(desc);
   const std::vector<Box3F> brushes = houseBrushes();
   b.box(Point3F(-HalfWidth, -HalfDepth, -Thickness), Point3F(HalfWidth, HalfDepth, Height));
   l.materialList = new MaterialList;
   l.materialList->addMaterial("buildingWall");
   l.materialList->addMaterial("buildingRoof");
   // A wall texture repeats every 4 units; its top row is up.
   const U32 alongX = b.texMapping(PlaneF(0.25f, 0, 0, 0), PlaneF(0, 0, -0.25f, 0));
   const U32 alongY = b.texMapping(PlaneF(0, 0.25f, 0, 0), PlaneF(0, 0, -0.25f, 0));
   const U32 flat = b.texMapping(PlaneF(0.125f, 0, 0, 0), PlaneF(0, 0.125f, 0, 0));
   // Per face axis: texture mapping, light-map axis pair and its (s, t) axes.
   const U32 mappings[3] = {alongY, alongX, flat};
   const U32 pairs[3] = {3, 1, 0};
   const U32 sAxis[3] = {1, 0, 0}, tAxis[3] = {2, 2, 1};
   // Per face: the axis that runs right and the one that runs up, seen
   // from the side the face faces (their signs in the second pair).
   const U32 right[6] = {1, 1, 0, 0, 0, 0}, up[6] = {2, 2, 2, 2, 1, 1};
   const bool rightRises[6] = {false, true, true, false, true, true};
   const bool upRises[6] = {true, true, true, true, false, true};
   BrushBsp bsp(l, 0);

   // Inside: the room and the doorway; a face looking into it is in shade
   // and is not seen from outside.
   const Box3F room(Point3F(-HalfWidth + Thickness, -HalfDepth + Thickness, 0),
                    Point3F(HalfWidth, HalfDepth - Thickness, Height - Thickness));
   std::vector<DrawnFace> drawn;
   MapPacker packer;
   for (U32 brush = 0; brush < brushes.size(); brush++)
      for (U32 face = 0; face < 6; face++)
         for (const FaceRect& r : exposedParts(brushes, brush, face))
         {
            const U32 axis = face / 2;
            const bool high = face & 1;
            Point3F corner[4];
            for (U32 k = 0; k < 4; k++)
            {
               const bool atRight = k & 1, atTop = k & 2;
               Point3F& p = corner[k];
               p[axis] = r.lo[axis];
               const U32 ra = right[face], ua = up[face];
               p[ra] = atRight == rightRises[face] ? r.hi[ra] : r.lo[ra];
               p[ua] = atTop == upRises[face] ? r.hi[ua] : r.lo[ua];
            }
            const U32 sa = sAxis[axis], ta = tAxis[axis];
            const U8 w = U8(std::max(1.0f, std::ceil(r.hi[sa] - r.lo[sa] - 1e-3f)));
            const U8 h = U8(std::max(1.0f, std::ceil(r.hi[ta] - r.lo[ta] - 1e-3f)));
            U8 mapX = 0, mapY = 0;
            if (!packer.place(w, h, mapX, mapY))
            {
               std::fprintf(stderr, "makeDemoBuilding: the light map is full\n");
               std::exit(1);
            }
            Point3F centre = (corner[0] + corner[3]) * 0.5f;
            centre[axis] += high ? 0.01f : -0.01f;
            const bool inside = room.isContained(centre);
            const U16 plane =
                U16(bsp.axisPlane(axis, r.lo[axis]) | (high ? 0u : U32(Interior::PlaneFlipBit)));
            const U32 s = b.quad(corner[0], corner[1], corner[2], corner[3], plane, axis == 2 ? Roof : Wall,
                                 mappings[axis], pairs[axis], mapX, mapY, w, h, r.lo[sa], r.lo[ta]);
            if (inside) l.surfaces[s].surfaceFlags = 0;
            drawn.push_back(DrawnFace{s, brush, face, inside});
         }

   // Zone 0, the outside, holds every surface but the mirror's.
   U32 mirror = ~0u;
   Vector<U16> outside;
   for (const DrawnFace& f : drawn)
      if (f.brush == FrontBrush && f.face == 2)
         mirror = f.surface;
      else
         outside.push_back(U16(f.surface));
   b.outsideZone(outside);
   b.lightMap(128);
   // The inside in shade.
   GBitmap& map = *l.lightMaps[0];
   for (const DrawnFace& f : drawn)
   {
      if (!f.inside) continue;
      const Interior::Surface& s = l.surfaces[f.surface];
      for (U32 y = s.mapOffsetY; y < U32(s.mapOffsetY + s.mapSizeY); y++)
         for (U32 x = s.mapOffsetX; x < U32(s.mapOffsetX + s.mapSizeX); x++)
            std::memset(map.getAddress(S32(x), S32(y)), 40, 3);
   }

   bsp.build(brushes);
   for (U32 brush = 0; brush < brushes.size(); brush++)
   {
      std::vector<U32> surfaces;
      for (const DrawnFace& f : drawn)
         if (f.brush == brush) surfaces.push_back(f.surface);
      addBoxHull(l, l, brushes[brush], surfaces, false);
   }
   buildHullGrid(l);

   // The lamp: one light slot on the east wall's outer faces, each with an
   // intensity map brightest just above the doorway (y 0, z 4.5).
   l.lightSlotCount = 1;
   const char* name = "lamp";
   for (const char* c = name; *c; c++)
      l.lightNameBuffer.push_back(*c);
   l.lightNameBuffer.push_back('\0');
   const U32 surfacesStart = l.keyFrameSurfaces.size();
   for (const DrawnFace& f : drawn)
   {
      if (f.face != 1 || f.inside || std::fabs(brushes[f.brush].max.x - HalfWidth) > 1e-4f) continue;
      Interior::Surface& surface = l.surfaces[f.surface];
      surface.lightCount = 1;
      surface.lightSlotStart = 0;
      const U32 mapIndex = l.intensityMapBuffer.size();
      const Interior::TexMapping& m = l.lightMapMappings[f.surface];
      for (U32 ty = 0; ty < surface.mapSizeY; ty++)
         for (U32 tx = 0; tx < surface.mapSizeX; tx++)
         {
            // Back from the texel to the wall: y = (s * 64 - offset), z likewise.
            const F32 y = (F32(surface.mapOffsetX + tx) + 0.5f) - m.planeS.d * 64.0f;
            const F32 z = (F32(surface.mapOffsetY + ty) + 0.5f) - m.planeT.d * 64.0f;
            const F32 dist = std::sqrt(y * y + (z - 4.5f) * (z - 4.5f));
            const F32 v = 0.6f * std::max(0.0f, 1.0f - dist / 3.5f);
            l.intensityMapBuffer.push_back(U8(std::lround(255.0f * v)));
         }
      l.keyFrameSurfaces.push_back(Interior::KeyFrameSurface{f.surface, mapIndex, 0});
   }
   const U16 lit = U16(l.keyFrameSurfaces.size() - surfacesStart);
   // Looping, always on: warm at 0, dim at 1000 ms, back by 2000.
   l.lightAnimations.push_back(Interior::LightAnimation{0, 0, 2, 3, 2000});
   l.lightKeyFrames.push_back(Interior::LightKeyFrame{220, 160, 70, 0, surfacesStart, lit});
   l.lightKeyFrames.push_back(Interior::LightKeyFrame{40, 28, 10, 1000, surfacesStart, lit});

   // The mirror: the front wall, half see-through, in the outside zone.
   MirrorSubObject* glass = new MirrorSubObject;
   glass->zone = 0;
   glass->alphaLevel = 0.6f;
   glass->surfaceStart = mirror;
   glass->surfaceCount = 1;
   glass->centroid = Point3F(0, -HalfDepth, Height / 2);
   l.subObjects.push_back(glass);
   return desc;
}

// The door: a slab filling the doorway, its outer face flush with the wall.
Level door()
{
   Level desc;
   Interior& l = *desc.level;
   LevelBuilder b(desc);
   const F32 x1 = HalfWidth, x0 = HalfWidth - 0.3f, d = DoorHalf, dh = DoorHeight;
   b.box(Point3F(x0, -d, 0), Point3F(x1, d, dh));
   l.materialList = new MaterialList;
   l.materialList->addMaterial("buildingWall");
   l.materialList->addMaterial("buildingRoof");
   l.materialList->addMaterial("buildingDoor");
   const U32 alongY = b.texMapping(PlaneF(0, 1.0f / 3.0f, 0, 0.5f), PlaneF(0, 0, -0.25f, 0));
   const U32 alongX = b.texMapping(PlaneF(1, 0, 0, 0), PlaneF(0, 0, -0.25f, 0));
   Vector<U16> outside;
   outside.push_back(
       U16(b.quad(Point3F(x1, -d, 0), Point3F(x1, d, 0), Point3F(x1, -d, dh), Point3F(x1, d, dh),
                  b.plane(Point3F(1, 0, 0), Point3F(x1, 0, 0)), Door, alongY, 3, 0, 0, 3, 4, -d, 0)));
   outside.push_back(
       U16(b.quad(Point3F(x0, -d, 0), Point3F(x1, -d, 0), Point3F(x0, -d, dh), Point3F(x1, -d, dh),
                  b.plane(Point3F(0, -1, 0), Point3F(0, -d, 0)), Door, alongX, 1, 8, 0, 1, 4, x0, 0)));
   outside.push_back(
       U16(b.quad(Point3F(x1, d, 0), Point3F(x0, d, 0), Point3F(x1, d, dh), Point3F(x0, d, dh),
                  b.plane(Point3F(0, 1, 0), Point3F(0, d, 0)), Door, alongX, 1, 16, 0, 1, 4, x0, 0)));
   outside.push_back(
       U16(b.quad(Point3F(x0, -d, dh), Point3F(x1, -d, dh), Point3F(x0, d, dh), Point3F(x1, d, dh),
                  b.plane(Point3F(0, 0, 1), Point3F(0, 0, dh)), Door, alongX, 0, 24, 0, 1, 3, x0, -d)));
   b.outsideZone(outside);
   b.lightMap(128);
   return desc;
}

File building()
{
   File f;
   f.levels.push_back(house());
   f.subLevels.push_back(door());
   // The door slides north into the wall and back, 1.5 s each way.
   InteriorResource::MovingInterior m;
   m.name = "demoDoor";
   m.datablockName = "SceneDoorData";
   m.interiorIndex = 0;
   m.offset.set(0, 0, 0);
   InteriorResource::Waypoint w = {Point3F(0, 0, 0), {0, 0, 0, 1}, 1500, 0};
   m.waypoints.push_back(w);
   w.position = Point3F(0, 2.8f, 0);
   m.waypoints.push_back(w);
   m.totalTime = 3000;
   f.movingInteriors.push_back(m);
   return f;
}
} // namespace

int main(int argc, char** argv)
{
   const char* path = argc > 1 ? argv[1] : "demo/art/scene/building.dif";
   FrameAllocator::init(1 << 20);
   StringTable::create();
   const std::vector<U8> bytes = write(building());
   FILE* file = std::fopen(path, "wb");
   if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
   {
      std::fprintf(stderr, "makeDemoBuilding: cannot write %s\n", path);
      if (file) std::fclose(file);
      return 1;
   }
   if (std::fclose(file) != 0)
   {
      std::fprintf(stderr, "makeDemoBuilding: cannot write %s\n", path);
      return 1;
   }
   std::printf("wrote %s\n", path);
   return 0;
}
