// Writes the demo scene's building (demo/art/scene/building.dif) with the
// tests' interior writer: a closed house 12 wide (x -6..6), 8 deep (y -4..4)
// and 7 high, one zone (the outside) and one 64 x 64 light map at a texel a
// unit. The front wall (-y) is a mirror; the east wall (+x) has a doorway
// whose door is the file's sub-object level 0 (a slab filling the doorway),
// and a lamp above the doorway, the looping light "lamp", that glows warm
// and dims on the east wall. The textures "buildingWall", "buildingRoof" and
// "buildingDoor" lie beside the file (tools/makeDemoArt.py).
// Usage: makeDemoBuilding [file]   (default: demo/art/scene/building.dif)

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/frameAllocator.h"
#include "core/stringTable.h"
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

Level house()
{
   Level desc;
   Interior& l = *desc.level;
   LevelBuilder b(desc);
   b.box(Point3F(-HalfWidth, -HalfDepth, 0), Point3F(HalfWidth, HalfDepth, Height));
   l.materialList = new MaterialList;
   l.materialList->addMaterial("buildingWall");
   l.materialList->addMaterial("buildingRoof");
   // A wall texture repeats every 4 units; its top row is up.
   const U32 alongX = b.texMapping(PlaneF(0.25f, 0, 0, 0), PlaneF(0, 0, -0.25f, 0));
   const U32 alongY = b.texMapping(PlaneF(0, 0.25f, 0, 0), PlaneF(0, 0, -0.25f, 0));
   const U32 flat = b.texMapping(PlaneF(0.125f, 0, 0, 0), PlaneF(0, 0.125f, 0, 0));

   const F32 x0 = -HalfWidth, x1 = HalfWidth, y0 = -HalfDepth, y1 = HalfDepth, h = Height;
   const U16 front = b.plane(Point3F(0, -1, 0), Point3F(0, y0, 0));
   const U16 back = b.plane(Point3F(0, 1, 0), Point3F(0, y1, 0));
   const U16 west = b.plane(Point3F(-1, 0, 0), Point3F(x0, 0, 0));
   const U16 east = b.plane(Point3F(1, 0, 0), Point3F(x1, 0, 0));
   const U16 top = b.plane(Point3F(0, 0, 1), Point3F(0, 0, h));

   // Light-map rectangles: front (0, 0) 12 x 7, back (0, 8), west (16, 16)
   // 8 x 7, east pieces at (32, 0), roof (0, 32) 12 x 8.
   Vector<U16> outside;
   const U32 mirror = b.quad(Point3F(x0, y0, 0), Point3F(x1, y0, 0), Point3F(x0, y0, h), Point3F(x1, y0, h),
                             front, Wall, alongX, 1, 0, 0, 12, 7, x0, 0);
   outside.push_back(U16(b.quad(Point3F(x1, y1, 0), Point3F(x0, y1, 0), Point3F(x1, y1, h),
                                Point3F(x0, y1, h), back, Wall, alongX, 1, 0, 8, 12, 7, x0, 0)));
   outside.push_back(U16(b.quad(Point3F(x0, y1, 0), Point3F(x0, y0, 0), Point3F(x0, y1, h),
                                Point3F(x0, y0, h), west, Wall, alongY, 3, 16, 16, 8, 7, y0, 0)));
   // The east wall around the doorway: south and north of it, and above.
   const F32 d = DoorHalf, dh = DoorHeight;
   const U32 eastSouth = b.quad(Point3F(x1, y0, 0), Point3F(x1, -d, 0), Point3F(x1, y0, h),
                                Point3F(x1, -d, h), east, Wall, alongY, 3, 32, 0, 8, 7, y0, 0);
   const U32 eastNorth = b.quad(Point3F(x1, d, 0), Point3F(x1, y1, 0), Point3F(x1, d, h), Point3F(x1, y1, h),
                                east, Wall, alongY, 3, 32, 8, 8, 7, y0, 0);
   const U32 eastTop = b.quad(Point3F(x1, -d, dh), Point3F(x1, d, dh), Point3F(x1, -d, h), Point3F(x1, d, h),
                              east, Wall, alongY, 3, 32, 16, 8, 7, y0, 0);
   // The doorway's back: a dark wall a unit inside.
   const U16 inner = b.plane(Point3F(1, 0, 0), Point3F(x1 - 1, 0, 0));
   outside.push_back(U16(b.quad(Point3F(x1 - 1, -d, 0), Point3F(x1 - 1, d, 0), Point3F(x1 - 1, -d, dh),
                                Point3F(x1 - 1, d, dh), inner, Wall, alongY, 3, 48, 0, 8, 7, y0, 0)));
   outside.push_back(U16(b.quad(Point3F(x0, y0, h), Point3F(x1, y0, h), Point3F(x0, y1, h),
                                Point3F(x1, y1, h), top, Roof, flat, 0, 0, 32, 12, 8, x0, y0)));
   for (U32 s : {eastSouth, eastNorth, eastTop})
      outside.push_back(U16(s));
   b.outsideZone(outside);
   b.lightMap(128);
   // The doorway's back in shade.
   GBitmap& map = *l.lightMaps[0];
   for (U32 y = 0; y < 7; y++)
      for (U32 x = 48; x < 56; x++)
         std::memset(map.getAddress(S32(x), S32(y)), 40, 3);

   // The lamp: one light slot on the east wall's three pieces, each with an
   // intensity map brightest just above the doorway (y 0, z 4.5).
   l.lightSlotCount = 1;
   const char* name = "lamp";
   for (const char* c = name; *c; c++)
      l.lightNameBuffer.push_back(*c);
   l.lightNameBuffer.push_back('\0');
   const U32 surfacesStart = l.keyFrameSurfaces.size();
   for (U32 s : {eastSouth, eastNorth, eastTop})
   {
      Interior::Surface& surface = l.surfaces[s];
      surface.lightCount = 1;
      surface.lightSlotStart = 0;
      const U32 mapIndex = l.intensityMapBuffer.size();
      const Interior::TexMapping& m = l.lightMapMappings[s];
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
      l.keyFrameSurfaces.push_back(Interior::KeyFrameSurface{s, mapIndex, 0});
   }
   // Looping, always on: warm at 0, dim at 1000 ms, back by 2000.
   l.lightAnimations.push_back(Interior::LightAnimation{0, 0, 2, 3, 2000});
   l.lightKeyFrames.push_back(Interior::LightKeyFrame{220, 160, 70, 0, surfacesStart, 3});
   l.lightKeyFrames.push_back(Interior::LightKeyFrame{40, 28, 10, 1000, surfacesStart, 3});

   // The mirror: the front wall, half see-through, in the outside zone.
   MirrorSubObject* glass = new MirrorSubObject;
   glass->zone = 0;
   glass->alphaLevel = 0.6f;
   glass->surfaceStart = mirror;
   glass->surfaceCount = 1;
   glass->centroid = Point3F(0, y0, h / 2);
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
