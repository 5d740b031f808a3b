#ifndef INTERIOR_INTERIOR_H
#define INTERIOR_INTERIOR_H

// One detail level of an interior file: planes, points, triangle-strip
// surfaces, the BSP tree, zones and portals, texture and light-map mappings,
// light maps, animated-light tables and the two collision hull sets. Filled
// once by read(); the other interior code reads the lists directly.

#include "core/color.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "lighting/qkDetailMap.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

class GBitmap;
class ImageBudget;
class MaterialList;
class Stream;
class InteriorSubObject;
struct RayInfo;
class MatrixF;
class AbstractPolyList;
class SceneState;

class Interior
{
public:
   enum
   {
      PlaneFlipBit = 0x8000, // in a plane reference: negate the plane
      PlaneIndexMask = 0x7FFF,
      LeafBit = 0x8000,      // in a BSP child reference
      SolidLeafBit = 0x4000, // in a leaf reference
      LeafIndexMask = 0x3FFF,
      OutsideZone = 0x0FFF, // empty-leaf zone number of no zone
      HiddenSurfaceBit = 0x80000000u,
      HullGridSize = 16,
      NoIntensityMap = 0xFFFFFFFFu,
   };

   // Point table entry; the fourth float is the renderer's per-frame fog value.
   struct PaddedPoint
   {
      Point3F point;
      F32 fog;
   };
   struct TexMapping
   {
      PlaneF planeS;
      PlaneF planeT;
   };
   struct BSPNode
   {
      U16 planeIndex;
      U16 frontChild;
      U16 backChild;
      U16 terminalZone; // 0 mixed, zone | 0x8000 uniform, 0xFFFF all solid
   };
   struct SolidLeaf
   {
      U32 surfaceStart;
      U16 surfaceCount;
   };
   struct WindingRun
   {
      U32 windingStart;
      U32 windingCount;
   };
   struct Surface
   {
      U32 windingStart; // the winding is a triangle strip
      U16 planeIndex;
      U16 textureIndex;
      U32 texMappingIndex;
      U16 lightCount;
      U8 surfaceFlags;
      U8 windingCount;
      U32 outlineMask; // bit p keeps strip position p in the outline
      U32 lightSlotStart;
      U8 mapOffsetX, mapOffsetY;
      U8 mapSizeX, mapSizeY;
   };
   struct HiddenSurface
   {
      U32 windingStart;
      U16 planeIndex;
      U8 surfaceFlags;
      U8 windingCount;
   };
   enum
   {
      SurfaceOutsideVisible = 0x10,
   };
   struct Zone
   {
      U16 portalStart;
      U16 portalCount;
      U32 surfaceStart;
      U32 planeStart;
      U16 surfaceCount;
      U16 planeCount;
      U16 zoneFlags;
      U16 reserved;
   };
   struct Portal
   {
      U16 planeIndex;
      U16 windingRunCount;
      U32 windingRunStart;
      U16 zoneFront;
      U16 zoneBack;
   };
   struct LightAnimation
   {
      U32 nameIndex;
      U32 keyFrameStart;
      U16 keyFrameCount;
      U16 flags;
      U32 duration;
   };
   struct LightKeyFrame
   {
      U8 red, green, blue;
      U32 activeTime;
      U32 surfaceStart;
      U16 surfaceCount;
   };
   struct KeyFrameSurface
   {
      U32 surfaceIndex;
      U32 mapIndex;
      U16 lightSlot;
   };
   struct CollisionHull
   {
      F32 minX, maxX, minY, maxY, minZ, maxZ;
      U32 hullStart;
      U32 surfaceStart;
      U32 planeStart;
      U16 hullCount;
      U16 surfaceCount;
      U32 polyListPlaneStart;
      U32 polyListPointStart;
      U32 polyListStringStart;
      U16 searchTag;
   };
   struct HullGridCell
   {
      U32 binStart;
      U32 binCount;
   };

   // The separate hull set vehicles collide with.
   struct VehicleCollisionSet
   {
      Vector<CollisionHull> collisionHulls;
      Vector<U8> hullFeatureStrings;
      Vector<U32> hullIndices;
      Vector<U16> hullPlaneIndices;
      Vector<U32> hullFeatureStringOffsets;
      Vector<U32> hullSurfaceIndices;
      Vector<U16> polyListPlanes;
      Vector<U32> polyListPoints;
      Vector<U8> polyListStrings;
      Vector<HiddenSurface> hiddenSurfaces;
      Vector<PaddedPoint> points;
      Vector<PlaneF> planes;
      Vector<U32> windings;
      Vector<WindingRun> windingRuns;
   };

   Interior();
   virtual ~Interior();
   Interior(const Interior&) = delete;
   Interior& operator=(const Interior&) = delete;

   // Fills an empty level from its stream form and builds the derived
   // tables. False, with an error line where the cause is the file's
   // content, when a part is missing or an index points outside its list.
   // The light maps take their pixels from budget (the whole file's); with
   // none, from a budget of this stream's size.
   bool read(Stream& stream, ImageBudget* budget = nullptr);
   // The vehicle hull set; read into detail level 0 only.
   bool readVehicleHulls(Stream& stream);

   // Zone of an object-space point; -1 in solid space or outside every zone.
   S32 zoneAtPoint(const Point3F& p) const;

   // First solid space along start -> end: point, normal, face (surface index,
   // 0xFFFFFFFF when none is found) and t. False when the segment stays in
   // empty space.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo& info) const;
   // Hulls whose bounds overlap an object-space box (touching counts),
   // through the hull grid; each search takes a new tag.
   bool findHullsInBox(const Box3F& box, Vector<U16>& hulls);
   // The same over the vehicle set, by a linear scan.
   bool findVehicleHullsInBox(const Box3F& box, Vector<U16>& hulls) const;
   // Adds the surfaces of every hull that the box, placed by the transform
   // and divided by the scale (or the list's own volume when it has one),
   // reaches; true when the list is not empty afterwards.
   bool buildPolyList(AbstractPolyList& list, const Box3F& box, const MatrixF& transform,
                      const Point3F& scale);
   // Visible surfaces on the node planes that the box crosses on its way to
   // a solid leaf, each once.
   void findSurfacesInBox(const Box3F& box, Vector<U32>& surfacesOut) const;
   // Zones 1 .. n - 1 that the box, placed by the matrix, reaches; true when
   // it also reaches the outside (zone 0) or no zone at all.
   bool getZonesInBox(const Box3F& box, const MatrixF& transform, Vector<U32>& zonesOut) const;
   // Marks (one per zone) every zone a camera in cameraZone at cameraPoint
   // sees through portals; true when the outside is among them. Zone -1
   // marks every zone.
   bool scopeZones(S32 cameraZone, const Point3F& cameraPoint, Vector<U8>& marks) const;
   // How one zone is seen this frame: frustum edges (left, right, bottom,
   // top on the near plane) and the viewport in pixels.
   struct ZoneView
   {
      U8 visible;
      F64 frustum[4];
      RectI viewport;
   };
   // What a zone-view traversal starts from: the frustum (left, right,
   // bottom, top, near, far), its viewport, the level-to-clip matrix
   // (projection x modelview x placement) and the camera in level space.
   struct ZoneViewSetup
   {
      F64 frustum[6];
      RectI viewport;
      MatrixF levelToClip;
      Point3F cameraPoint;
   };
   // Fills zoneViews() with the frustum and viewport through which each zone
   // is seen from startZone; -1 gives every zone the whole view.
   void computeZoneViews(const ZoneViewSetup& setup, S32 startZone) const;
   // Per-zone results of the last computeZoneViews, shared by every level;
   // the list only grows.
   static Vector<ZoneView>& zoneViews();

   // The surface's outline polygon as point indices: strip positions 0, 1,
   // 3, 5, ... then the even ones falling, those whose outlineMask bit is set.
   void getSurfaceOutline(U32 surfaceIndex, Vector<U32>& out) const;

   // A plane reference's plane, negated when bit 15 is set.
   PlaneF getPlane(U16 planeRef) const
   {
      PlaneF plane = planes[planeRef & PlaneIndexMask];
      if (planeRef & PlaneFlipBit)
      {
         plane.x = -plane.x;
         plane.y = -plane.y;
         plane.z = -plane.z;
         plane.d = -plane.d;
      }
      return plane;
   }
   PlaneF getSurfacePlane(const Surface& surface) const { return getPlane(surface.planeIndex); }
   // True when the surface and what it names lie inside the level's lists;
   // always so for a level that read() accepted.
   bool isValidSurface(U32 index) const
   {
      if (index >= surfaces.size()) return false;
      const Surface& s = surfaces[index];
      return (s.planeIndex & PlaneIndexMask) < planes.size() && s.texMappingIndex < texMappings.size() &&
             U64(s.windingStart) + s.windingCount <= windings.size();
   }
   // Version 44 stores no light-map border.
   U32 getLightMapBorderSize() const { return 0; }

   // GL texture name of the surface material's base texture; 0 for none.
   virtual U32 getSurfaceBaseTexture(U32 surfaceIndex) const;
   // GL texture name of the radial falloff used by dynamic lights.
   virtual U32 getDynamicLightFalloffTexture() const { return lightFalloffTexture.getGLName(); }

   // ---- drawing (client) ---------------------------------------------------------
   // Once per level: loads the material textures from the file's folder,
   // registers the light maps with the store and loads the lighting
   // textures. False when a material's texture is missing.
   bool prepForRendering(const char* path);

   // The scene-side form of computeZoneViews: the view is the state's (its
   // base view when the camera starts inside, else the view of the scene
   // zone the building stands in), the level placed by the transform and
   // scale; startZone is a zone of this level or -1 from outside. Each seen
   // zone 1 .. n - 1 opens its scene zone (zoneRangeStart + z - 1); from
   // inside, with modifyBaseState, the outside's view narrows the base view.
   // True when the outside is seen through the building.
   bool computeZoneViews(SceneState* state, U32 baseZone, S32 startZone, U32 zoneRangeStart,
                         const MatrixF& transform, const Point3F& scale, bool modifyBaseState) const;
   // Whether the last computeZoneViews saw the zone.
   static bool isZoneVisible(U32 zone);

   // Per frame: the visible, front-facing surfaces of the visible zones and
   // the fog of their points. camera is in level space; the transform and
   // scale place the level in the world.
   void setupRender(SceneState* state, const Point3F& camera, const MatrixF& transform, const Point3F& scale);
   // Draws the lists of setupRender: light-mapped (item's maps, normal or
   // alarm) or, with vertexLit, through the vertex colours.
   void render(bool alarm, U32 item, MaterialList* materials, const Vector<ColorI>* normalColours,
               const Vector<ColorI>* alarmColours, bool vertexLit);
   // Every surface through GL lighting (the lights already installed), one
   // draw each, with its stored plane's normal.
   void renderGLLit(MaterialList* materials);
   // GL fog from per-vertex fog coordinates; only when the level is fogged
   // and that variant is in use.
   void setupFog(const ColorF& fogColour);
   // The environment maps over the visible surfaces whose material has one.
   void renderEnvironmentMaps(MaterialList* materials);
   void clearFog();
   // The scene's fog texture for the textured-fog variant: s = 1 - distance
   // x distanceScale, t = (height - heightOffset) x invHeightRange. No
   // texture (0) skips the fog pass.
   static void setFogTexture(U32 glName, F32 distanceScale, F32 heightOffset, F32 invHeightRange);
   // Fog through fog coordinates (else through the fog texture's pass).
   static bool usesFogCoordinates();
   // The textured-fog pass over the visible surfaces, blended over them.
   void renderFogPass();
   // Per winding position, the texel of the surface's light map (normal and,
   // when the level has them, alarm) for the store item. Light maps whose
   // bitmaps were dropped leave black.
   void computeVertexColors(U32 item, Vector<ColorI>& normalOut, Vector<ColorI>& alarmOut) const;
   // The surfaces setupRender kept, ascending.
   static const Vector<U16>& getVisibleSurfaces();
   static bool isFogNeeded();
   // Index triangles of a strip of n points: (k, k + 1, k + 2) with the first
   // two swapped on odd k, so every triangle keeps the strip's winding.
   static void stripToTriangles(U32 n, U32 base, Vector<U32>& out);

   // Lighting textures of the passes; a missing one skips its pass.
   TextureRef whiteAlphaTexture;
   TextureRef whiteNoAlphaTexture;
   TextureRef lightFalloffTexture;
   // Per material: its environment map (null for none) and strength.
   Vector<TextureRef*> environmentMaps;
   Vector<F32> environmentFactors;
   U32 environmentMapCount = 0;
   // The camera in level space, for the environment-map pass.
   static void setEyePoint(const Point3F& eye);
   // The lighting pack's detail textures of this level.
   qkDetailMap::Record detailMap;

   Vector<S32> surfaceZones; // per surface: zone - 1, -1 for none
   U32 extensionValue;
   S32 lightMapStoreKey;
   U32 detailLevel;
   U32 minPixels;
   F32 averageTexelDensity;
   Box3F boundingBox;
   Point3F boundingSphereCentre;
   F32 boundingSphereRadius;
   Vector<PlaneF> planes;
   Vector<PaddedPoint> points;
   Vector<U8> pointBytes;
   ColorF storedColour1;
   ColorF storedColour2;
   Vector<BSPNode> bspNodes;
   Vector<SolidLeaf> bspSolidLeaves;
   bool prepared;
   MaterialList* materialList;
   Vector<U32> windings;
   Vector<TexMapping> texMappings;
   Vector<TexMapping> lightMapMappings;
   Vector<WindingRun> windingRuns;
   Vector<Surface> surfaces;
   Vector<HiddenSurface> hiddenSurfaces;
   Vector<U32> solidLeafSurfaces;
   Vector<Zone> zones;
   Vector<U16> zonePlanes;
   Vector<U16> zoneSurfaces;
   Vector<U16> zonePortalList;
   Vector<Portal> portals;
   Vector<InteriorSubObject*> subObjects;
   bool hasAlarmLightMaps;
   U32 lightSlotCount;
   Vector<GBitmap*> lightMaps;
   Vector<bool> lightMapKeep;
   Vector<U8> normalLightMapIndices;
   Vector<U8> alarmLightMapIndices;
   U32 numTriggerableLights;
   Vector<LightAnimation> lightAnimations;
   Vector<LightKeyFrame> lightKeyFrames;
   Vector<KeyFrameSurface> keyFrameSurfaces;
   Vector<U8> intensityMapBuffer;
   Vector<char> lightNameBuffer;
   Vector<CollisionHull> collisionHulls;
   Vector<U8> hullFeatureStrings;
   Vector<U32> hullIndices;
   Vector<U32> hullFeatureStringOffsets;
   Vector<U32> hullSurfaceIndices;
   Vector<U16> hullPlaneIndices;
   Vector<U16> polyListPlanes;
   Vector<U32> polyListPoints;
   Vector<U8> polyListStrings;
   HullGridCell hullGrid[HullGridSize * HullGridSize];
   Vector<U16> hullGridIndices;
   U32 hullGridMode;
   VehicleCollisionSet vehicle;
   U16 hullSearchTag;

   // Light-map texture generation from its stored code; false for the
   // invalid axes codes 6 and 7.
   static bool decodeLightMapMapping(U16 code, F32 distanceS, F32 distanceT, TexMapping& out);

private:
   bool readBody(Stream& stream, ImageBudget& budget);
   bool validate() const;
   bool validateVehicleHulls() const;
   void buildZonePlanes();
   void buildTerminalZones();
   void buildSurfaceZones();
};

#endif
