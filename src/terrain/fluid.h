#ifndef TERRAIN_FLUID_H
#define TERRAIN_FLUID_H

// The surface behind a water block. It works in the block's grid space:
// world x and y plus 1024, 8-unit squares that match the terrain's, and a
// surface repeating every 2048 units. Coverage (which blocks of the area
// hold liquid) comes from the terrain heights and is kept as a quad tree of
// bit sets; each frame the visible wet blocks are tessellated with detail
// falling off with distance from the eye and drawn in blended passes.

#include "core/color.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/types.h"

// Everything the water block hands over at each placement update.
struct FluidSettings
{
   F32 waveMagnitude = 1.0f;
   F32 surfaceOpacity = 0.75f;
   F32 envMapIntensity = 0.4f;
   bool removeWetEdges = false;
   bool useDepthMask = true;
   F32 tessSurface = 50.0f;
   F32 tessShore = 60.0f;
   F32 surfaceParallax = 0.5f;
   F32 flowAngle = 0.0f; // degrees
   F32 flowRate = 0.0f;
   F32 distortGridScale = 0.1f;
   F32 distortMag = 0.05f;
   F32 distortTime = 0.5f;
   ColorF specularColor = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   F32 specularPower = 6.0f;
};

// One vertex of the shared arrays.
struct FluidVertex
{
   Point3F position;
   Point2F surfaceCoord;
   Point2F shoreCoord;
   ColorF color; // white, alpha the environment glint
   Point2F envCoord;
   ColorF fog; // fog colour, alpha the haze
   Point2F depthCoord;
   ColorF specular;
};

class Fluid
{
public:
   enum
   {
      SquareSize = 8,
      GridSize = 2048, // the surface repeats every GridSize units
      MaxBlocks = 32,  // coverage is kept for up to 32 x 32 blocks
      HighResLimit = 128,
      LowResMaxSquares = 256,
      MaxPositionSquares = 2040,
      CoverageLevels = 6, // level 5 holds the blocks
      TerrainGridSize = 256,
   };

   // The fog amount 0..1 at distance along a path rising dz.
   typedef F32 (*HazeQuery)(void* data, F32 distance, F32 dz);

   // Textures in the order the water block hands them over.
   enum TextureSlot
   {
      SurfaceTex,
      EnvOverTex,
      EnvUnderTex,
      ShoreTex,
      DepthFade1Tex,
      DepthFade2Tex,
      SpecularMaskTex,
      TextureCount
   };

   Fluid();
   ~Fluid();
   Fluid(const Fluid&) = delete;
   Fluid& operator=(const Fluid&) = delete;

   // Snaps position (grid space) and scale to squares, writes them back,
   // and rebuilds the coverage.
   void configure(F32& positionX, F32& positionY, F32& scaleX, F32& scaleY, F32 surfaceHeight,
                  const FluidSettings& settings);
   // A 256 x 256 grid of heights in 1/32 units (row y, column x), copied;
   // null forgets it. origin is the terrain block's corner in grid space,
   // squareSize its square width. Rebuilds the coverage.
   void setTerrainHeights(const U16* heights, const Point2F& origin = Point2F(0.0f, 0.0f),
                          F32 squareSize = F32(SquareSize));
   bool hasTerrainHeights() const { return !mHeights.empty(); }
   void setTextures(const TextureRef textures[TextureCount]);

   void setEyePosition(const Point3F& eye) { mEye = eye; }
   // planes: five view planes facing into the view (their d is widened by
   // half the wave magnitude); extra is used as given.
   void setFrustumPlanes(const PlaneF planes[5], const PlaneF& extra);
   void setFog(const ColorF& color, F32 distance);
   void setHazeQuery(HazeQuery query, void* data)
   {
      mHazeQuery = query;
      mHazeData = data;
   }
   // The direction the sun's light travels.
   void setLightDirection(const Point3F& direction) { mLightDirection = direction; }

   // Grid-space point inside a wet block of the area.
   bool isCovered(F32 x, F32 y) const;
   // Draws the visible surface; true when the eye is under it.
   bool render();

   void toggleWireFrame() { mWireFrame = !mWireFrame; }
   bool isWireFrame() const { return mWireFrame; }

   // ---- the configured area --------------------------------------------------------
   bool isHighRes() const { return mHighRes; }
   Point2I getPositionSquares() const { return mPosition; }
   Point2I getSizeSquares() const { return mSize; }
   Point2I getBlockCount() const { return mBlocks; }
   S32 getBlockSize() const { return mBlockSize; }
   Point2F getInverseScale() const { return mInverseScale; }
   F32 getSurfaceOpacity() const { return mSurfaceOpacity; }
   // A level-5 block of the area holds liquid.
   bool isBlockWet(S32 blockX, S32 blockY) const;

   // 1 up to 75 units, 0 from 150 units, linear between.
   static F32 detailFactor(F32 distance);

   // Vertices in one draw; tests lower it to force several draws.
   static U32 smMaxBatchVertices;

   // The shared arrays after the last batch drawn (tests).
   static const Vector<FluidVertex>& getVertices();
   static const Vector<U16>& getIndices();

private:
   struct Node
   {
      S32 level;
      Point2I coord;     // node coordinates at its level
      Point2F origin;    // grid-space corner of the node
      Point2F corner[4]; // (x0, y0), (x1, y0), (x1, y1), (x0, y1)
      U32 code[4];       // a bit per plane the corner lies behind
   };

   void rebuildCoverage();
   bool sampleWet(S32 row, S32 column, S32 threshold) const;
   U32 frustumCode(const Point2F& point) const;
   void traverse();
   void drawBlock(const Point2F& origin, const Point2F& areaOrigin);
   void makeVertex(FluidVertex& v, F32 x, F32 y, const Point2F& areaOrigin);
   void morphToward(FluidVertex& v, const FluidVertex& target, F32 weight);
   void reserveBatch(U32 vertexCount);
   void flushBatch();
   void computeSpecular();
   void drawPasses();
   void drawPassesMultitexture();
   void drawPassesSingle();
   void drawWireFrame();
   void drawElements();

   bool testBit(const U32* rows, S32 x, S32 y) const { return (rows[y] >> x) & 1; }

   // Configured area.
   bool mHighRes;
   Point2I mPosition; // squares
   Point2I mSize;     // squares
   Point2I mBlocks;
   S32 mBlockSize; // units
   Point2F mInverseScale;
   F32 mSurfaceHeight;
   FluidSettings mSettings;
   F32 mAmplitude;
   F32 mSurfaceOpacity;

   // Coverage: one U32 a row; level 5 bits set for dry blocks.
   U32 mDryBlocks[MaxBlocks];
   U32 mAllDry[CoverageLevels - 1][MaxBlocks / 2];
   U32 mAllWet[CoverageLevels - 1][MaxBlocks / 2];

   Vector<U16> mHeights; // empty: no terrain yet
   Point2F mTerrainOrigin;
   F32 mTerrainSquareSize;

   TextureRef mTextures[TextureCount];

   // View of the frame.
   PlaneF mPlanes[6];
   Point3F mEye;
   ColorF mFogColor;
   F32 mFogDistance;
   HazeQuery mHazeQuery;
   void* mHazeData;
   Point3F mLightDirection;

   // Frame state.
   F64 mCreationTime;
   F32 mTime;
   F32 mEyeWaveHeight;
   F32 mEyeDepth; // surface height minus eye height
   bool mEyeUnder;
   Point2F mFlowOffset;
   U32 mBatches;

   bool mWireFrame;

   // Shared by every fluid; freed with the last one.
   static Vector<FluidVertex>* smVertices;
   static Vector<U16>* smIndices;
   static U32 smLiveCount;
};

#endif
