#ifndef TERRAIN_TERRDATA_H
#define TERRAIN_TERRDATA_H

// The scene object that puts one terrain file into the mission: centred on
// the origin, infinite bounds, ghosted to every client, answering heights,
// normals and the collision questions (ray, polygons, convexes). Its light
// map is 512 x 512 16-bit pixels: bit 0 set, red in bits 1-5, green 6-10,
// blue 11-15.

#include <cmath>
#include <functional>

#include "collision/convex.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneObject.h"
#include "terrain/terrFile.h"

class ColorF;
class GBitmap;
class TerrainTextureBlender;
class TerrainBlock;

// Convex of one terrain square or, where the square folds up along its
// diagonal, of one of its two triangles.
class TerrainConvex : public Convex
{
public:
   TerrainConvex* twin = nullptr; // the other half of a folded square
   bool firstHalf = false;
   bool split = false;
   U32 squareId = 0; // (x << 16) + (y & 0xffff), unwrapped square coordinates
   U32 material = 0;
   Point3F point[4]; // p0 (x, y), p1 (x, y+1), p2 (x+1, y+1), p3 (x+1, y)
   Point3F normal[2];
   Box3F box;

   TerrainConvex() { mType = TerrainConvexType; }
   // Copies everything but twin and firstHalf.
   void copyFrom(const TerrainConvex& other);

   Box3F getBoundingBox() override { return box; }
   Box3F getBoundingBox(const MatrixF&, const Point3F&) override { return box; }
   Point3F support(const Point3F& v) const override;
   void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature) override;
   void getPolyList(AbstractPolyList* list) override;

   // Indices into point of this piece's vertices.
   U32 getVertexIndices(U32 out[4]) const;
};

class TerrainBlock : public SceneObject, public SceneTerrainQuery
{
   typedef SceneObject Parent;

public:
   enum
   {
      InitMask = BIT(0),
      EmptyMask = BIT(2),
      MaxEmptyRunPairs = 100,
      LightMapSize = 512,
   };

   TerrainBlock();
   ~TerrainBlock() override;

   DeclareConsoleClass(TerrainBlock);
   static void initPersistFields();
   static void consoleInit();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   void onStaticModified(const char* slotName) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;

   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   void buildConvex(const Box3F& box, Convex* convex) override;
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   bool collideBox(const Point3F& start, const Point3F& end, RayInfo* info) override;
   // emptyCollide: empty squares stop the ray too (the editor picks them).
   bool castRayI(const Point3F& start, const Point3F& end, RayInfo* info, bool emptyCollide);

   // Object-space point in world units; false on an empty square.
   bool getHeight(const Point2F& pos, F32* height) const;
   bool getNormal(const Point2F& pos, Point3F* normal) const;
   bool getNormalAndHeight(const Point2F& pos, Point3F* normal, F32* height, bool normalize = true) const;
   void setHeight(const Point2I& pos, F32 height);
   // The scene graph's view: heights for terrain culling, the root node's
   // range for the fog texture.
   bool getSceneHeight(const Point2F& position, F32* height) override { return getHeight(position, height); }
   void getSceneHeightRange(F32* lowest, F32* highest) override;

   void getMaterialAlphas(const Point2I& pos, U8 alphas[TerrainConst::MaterialGroups]) const;
   void setMaterialAlphas(const U8 alphas[TerrainConst::MaterialGroups], const Point2I& pos);
   S32 getMaterialAlphaIndex(const char* name);
   void setMaterialNames(U32 count, const char** names);
   bool initMaterialBlender();

   void buildGridMap();
   void updateGrid(S32 minX, S32 minY, S32 maxX, S32 maxY);
   void updateGridMaterials(S32 minX, S32 minY, S32 maxX, S32 maxY);
   void rebuildEmptyGrid();
   void packEmptySquares();
   bool unpackEmpties();

   void setFile(const Resource<TerrainFile>& file);
   Resource<TerrainFile> getTerrainFile() const { return mFile; }
   TerrainFile* getFile() const { return mFile; }
   bool save(const char* fileName);

   // Sun light with self-shadowing into the light map (client blocks only).
   void lightTerrain(const ColorF& sunColor, const ColorF& ambient, const Point3F& direction);

   S32 getSquareSize() const { return mSquareSize; }
   GBitmap* getLightMap() const { return mLightMap; }
   // What the renderer draws with.
   TerrainTextureBlender* getBlender() const { return mBlender; }
   const TextureRef& getDetailTexture() const { return mDetailTexture; }
   const TextureRef& getBumpTexture() const { return mBumpTexture; }
   const TextureRef& getInvertedBumpTexture() const { return mInvertedBumpTexture; }
   const TextureRef& getLightFalloffTexture() const { return mLightFalloffTexture; }
   F32 getBumpScale() const { return mBumpScale; }
   F32 getBumpOffset() const { return mBumpOffset; }
   S32 getZeroBumpScale() const { return mZeroBumpScale; }
   bool isTiling() const { return mTile; }
   void setTile(bool tile) { mTile = tile; }
   U32 getCRC() const { return mCRC; }
   void setCRC(U32 crc) { mCRC = crc; }
   // The image a material's texture came from at the last initMaterialBlender:
   // "" for the blank fallback.
   const char* getMaterialSource(U32 slot) const
   {
      return mMaterialSource[slot] ? mMaterialSource[slot] : "";
   }
   S32 getMaterialPropertyIndex(U32 slot) const { return mMPMIndex[slot]; }
   // Dust colour keys of a material slot (a ray hit's material): the slot's
   // "MaterialPropertyMap" puff colours, then clear white twice. False, and
   // colors untouched, without a map entry.
   bool getMaterialPuffColors(U32 slot, ColorF colors[4]) const;
   Vector<S32>& getEmptySquares() { return mEmptySquareRuns; }
   void setTerrainFileName(const char* name);

   // Server-sent names must stay inside the resource tree.
   static bool isSafeName(const char* name)
   {
      return !name || !*name || ResourceManager::isSafeFileName(name);
   }
   // "name" with ".ter" added unless it already ends so (any case).
   static void addTerExtension(const char* name, char* buffer, U32 size);

   // The convex pieces made by every block; emptied at exit.
   static Convex sTerrainConvexList;
   // Deletes the pieces of the shared list that no working list holds any
   // more. The process lists call it once a tick, after every object moved.
   static void tidyConvexList();
   // Squares buildConvex has made pieces for since start (a work count).
   static U32 sSquaresBuilt;

private:
   bool castRayBlock(const Point3F& start, const Point3F& end, S32 blockX, S32 blockY, F32 startT, F32 endT,
                     RayInfo* info, bool emptyCollide);
   bool squareInRange(S32 x, S32 y, U16 low, U16 high) const;
   static void textureEvent(U32 eventCode, void* userData);
   void loadTextures();
   // The terrain at name, when this copy may load it: a safe path to a
   // terrain file that reads. Clients apply the same rule to what they are sent.
   static Resource<TerrainFile> openFile(const char* name);
   // The material property map entries of the file's materials.
   void findMaterialProperties();
   // Server, once added: a changed terrainFile that loads replaces the
   // terrain here too (so the CRC sent matches the name); one that does not
   // is put back to the loaded name.
   void changeTerrainFile();
   // Deletes this block's pieces from the shared convex list.
   void dropConvexPieces();

   TerrainTextureBlender* mBlender;
   GBitmap* mLightMap;
   TextureRef mLightFalloffTexture;
   InternedString mDetailTextureName;
   TextureRef mDetailTexture;
   InternedString mBumpTextureName;
   TextureRef mBumpTexture;
   TextureRef mInvertedBumpTexture;
   // The texture names last sent to clients; an unsafe one is put back.
   InternedString mGoodDetailTextureName = nullptr;
   InternedString mGoodBumpTextureName = nullptr;
   F32 mBumpScale;
   F32 mBumpOffset;
   S32 mZeroBumpScale;
   InternedString mTerrainFileName;
   InternedString mLoadedFileName = nullptr; // the file mFile came from
   Vector<S32> mEmptySquareRuns;
   U32 mTextureCallbackKey;
   S32 mMPMIndex[TerrainConst::MaterialGroups];
   InternedString mMaterialSource[TerrainConst::MaterialGroups];
   bool mTile;
   Resource<TerrainFile> mFile;
   U32 mCRC;
   S32 mSquareSize;
};

// Any material image as the 256 x 256 RGB image the blender takes; takes
// ownership of bitmap and returns it or its replacement.
GBitmap* terrainBlendSource(GBitmap* bitmap);

// $pref::sceneLighting::terrainGenerateLevel clamped to 0..4.
S32 terrainGenerateLevel();

// The sun sweep with self-shadowing over a block, 2^level samples per
// light-map pixel side: a priming sweep brings in what the (repeating)
// terrain casts into the first row, then every sample row is reported.
// Shared by lightTerrain and scene lighting.
class TerrainSunSweep
{
public:
   TerrainSunSweep(const TerrainBlock* block, const Point3F& direction, S32 level);
   S32 getLevel() const { return mLevel; }
   S32 getGroup() const { return mGroup; }
   S32 getSampleCount() const { return mSamples; }
   // Sample rows run along x when the light's x is the larger component.
   bool isSweepX() const { return std::fabs(mDirection.x) >= std::fabs(mDirection.y); }
   F32 heightAt(S32 sx, S32 sy) const;
   // The normalised weighted corner normal at a sample.
   Point3F normalAt(S32 sx, S32 sy) const;
   // onSample for every sample of a row (firstRow: the first row of its
   // group of 2^level), onGroupEnd after each group with its pixel row.
   void run(const std::function<void(S32 sx, S32 sy, bool firstRow, bool shaded)>& onSample,
            const std::function<void(S32 pixelRow, bool sweepX)>& onGroupEnd);

private:
   const TerrainFile* mFile;
   Point3F mDirection;
   S32 mLevel, mSamples, mPerSquare, mGroup, mSquareSize;
   Vector<Point3F> mNormals;
   Vector<F32> mWeights;
};

#endif
