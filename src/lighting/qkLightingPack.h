#ifndef LIGHTING_QKLIGHTINGPACK_H
#define LIGHTING_QKLIGHTINGPACK_H

// The lighting pack's part of scene lighting: static point and spot lights
// sampled into the light maps of interiors and terrain (with zone limits,
// shadow rays and sub-sampling), the pass statistics, the terrain light-map
// colour at a point, the start-up banner, the relight filter with its editor
// highlight, and qkCompileAllScripts.

#include "console/simObject.h"
#include "core/color.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/types.h"

#include <vector>

class GBitmap;
class Interior;
class InteriorInstance;
class LightInfo;
class SceneObject;
class TerrainBlock;
class WorldEditor;
struct RayInfo;

// ---- banner, title, relight filter ----------------------------------------------

const char* qkLightingPackTitle();
// The pack's version and compiled options, one line each, every line ending
// in a newline; printed between two dashed lines at start-up.
const char* qkLightingPackBanner();

// Binds the SceneLighting::qkFilterRelight... variables (once).
void qkRegisterRelightFilterVariables();
// Whether scene lighting relights an object with this world box; force
// applies the distance filter even while the filter is off.
bool qkRelightFilterAccepts(const Box3F& box, bool force);
// Interiors of the server container that the filter would relight and the
// editor has not selected.
void qkCollectRelightHighlights(Vector<SceneObject*>& out);
// Draws the boxes of those interiors in magenta (world editor drawing).
void qkHighlightRelightInteriors(WorldEditor* editor);

// ---- statistics -------------------------------------------------------------------

struct qkLightingStats
{
   U32 interiorLexelCount = 0;
   F32 interiorLexelTime = 0.0f;
   U32 interiorObjectCount = 0;
   U32 interiorObjectIncludedCount = 0;
   U32 interiorObjectIlluminationCount = 0;
   U32 interiorSurfaceIncludedCount = 0;
   U32 interiorSurfaceIlluminationCount = 0;
   U32 interiorSurfaceIlluminatedCount = 0;
   U32 interiorOccluderCount = 0;
   U32 terrainLexelCount = 0;
   F32 terrainLexelTime = 0.0f;
};
qkLightingStats& qkGetLightingStats();

// ---- light maps -------------------------------------------------------------------

// A grid of width x height samples at origin + c stepS + r stepT, adding
// up light.
class qkLightMap
{
public:
   qkLightMap(U32 width, U32 height);
   virtual ~qkLightMap() = default;
   virtual void addLightSource(LightInfo* light) = 0;

   ColorF& sample(U32 column, U32 row) { return samples[size_t(row) * width + column]; }

   U32 width, height;
   std::vector<ColorF> samples; // row-major, zero at construction
   std::vector<Point3F> normals;
   bool allowSelfShadow = true;          // the lit interior is an occluder of its own
   bool noBlockerClassification = false; // every hit of the own interior shadows
   Point3F origin;
   Point3F stepS, stepT;
   SceneObject* object = nullptr;
   Vector<SceneObject*> occluders;

protected:
   // Where a shadow ray towards the light starts: the light, or for a vector
   // light 100 units back along its direction from the sample.
   static Point3F shadowRayStart(const LightInfo* light, const Point3F& sample);
};

class qkInteriorLighting;

// One interior surface's light map while it is lit.
class qkPlanarLightMap : public qkLightMap
{
public:
   struct Sample
   {
      F64 column, row;
      Point3F position;
   };

   qkPlanarLightMap(InteriorInstance* instance, Interior* detail, U32 surfaceIndex);

   // Lights the surface with every light of the record and writes the
   // result into the instance's light maps.
   static void lightSurface(qkInteriorLighting& record, U32 surfaceIndex, Interior* detail, bool alarm);

   // World plane, sample grid and steps; false for a surface the level
   // cannot describe.
   bool setup();
   void buildSamples();
   void addLightSource(LightInfo* light) override;
   // The static occluders whose boxes meet the box of the surface and the light.
   void collectOccluders(const LightInfo* light, const std::vector<SimObjectPtr<SceneObject>>& statics);
   // Copies computed samples over the ones sub-sampling skipped.
   void fillSubsampled();
   // Adds the samples' texels to the bitmap, saturating; texels outside the
   // bitmap are skipped.
   void writeToBitmap(GBitmap* bitmap);
   // Vertex indices of the blocking surface shared with the lit one.
   U32 sharedVertexCount(U32 blockingSurface) const;

   // Samples computed per row and column step (1, 2 or 4 by quality).
   static U32 qualityStep();

   S32 surfaceIndex;
   PlaneF plane; // world space
   Point3F normal;
   InteriorInstance* instance;
   Interior* interior;
   Box3F surfaceBox;
   Vector<Sample> innerSamples, borderSamples;
   bool modified = false;
   S32 rectX = 0, rectY = 0;  // bitmap texel of sample (0, 0)
   Vector<U32> mixedBlockers; // sharing one vertex, found in the inner pass

private:
   bool inZone(const LightInfo* light) const;
   bool isShadowed(const LightInfo* light, const Point3F& position, bool innerPass);
   Vector<Point3F> mWinding;                       // world space
   const std::vector<SimObjectPtr<SceneObject>>* mStatics = nullptr; // the record's static occluders
};

// The pack's lighting state of one interior proxy: the static lights kept,
// the surfaces still to light and the static occluders.
class qkInteriorLighting
{
public:
   struct SurfaceEntry
   {
      U32 index;
      Interior* detail;
      bool alarm;
   };

   void addLight(LightInfo* light, InteriorInstance* instance);
   void lightSurfaces(LightInfo* light);

   // Kept from step to step of a lighting pass, between which scheduled
   // scripts run: both read null once deleted.
   SimObjectPtr<InteriorInstance> instance;
   Vector<LightInfo*> lights;
   Vector<SurfaceEntry> surfaces;
   U32 nextSurface = 0;
   U32 surfacesPerStep = 0;
   std::vector<SimObjectPtr<SceneObject>> occluders;
};

// The terrain's static-light layer.
class qkTerrainLightMap : public qkLightMap
{
public:
   explicit qkTerrainLightMap(TerrainBlock* terrain);

   // Lights the whole terrain with every light of lights into colours (512 x
   // 512, box filtered) when light is the first of them; else nothing.
   static void lightTerrain(TerrainBlock* terrain, std::vector<ColorF>& colours,
                            const Vector<LightInfo*>& lights, LightInfo* light);
   void addLightSource(LightInfo* light) override;
   // Bilinear light-map colour at a ray hit on a terrain block; texelSize is
   // half the square size.
   static ColorF colourAt(const RayInfo& hit, const Point3F& objectPosition, F32 texelSize);

   TerrainBlock* terrain;
};

// Each pixel: the sum of the two 512 x 512 layers, clamped to [0, 1] and
// packed with rounding (red bits 1-5, green 6-10, blue 11-15, bit 0 set).
void qkWriteTerrainLightMap(TerrainBlock* terrain, const ColorF* vectorColours, const ColorF* staticColours);

#endif
