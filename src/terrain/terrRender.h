#ifndef TERRAIN_TERRRENDER_H
#define TERRAIN_TERRRENDER_H

// Draws one terrain block a frame: a walk of the grid map down to 4 x 4-square
// chunks, each at a level of detail chosen from its distance and the screen
// error allowed (-1 finest, 2 coarsest), morphing towards the coarser level
// over the last quarter of its distance band, with edge points shared between
// neighbours so no cracks open. Chunks are textured by 128 x 128 textures of
// blended, lit materials kept in a cache across frames, and drawn with
// detail, emboss-bump, fog and dynamic-light passes. One program-wide state:
// one terrain is drawn at a time, on the main thread.

#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "math/mPoint.h"
#include "platform/types.h"

class GBitmap;
class SceneState;
class TerrainBlock;

class TerrainRender
{
public:
   enum
   {
      MinTextureLevel = 2, // 4 x 4 squares, 32 texels a square
      MaxTextureLevel = 6, // 64 x 64 squares, 2 texels a square
      TextureSize = 128,
      PoolSize = 32,          // textures made at the first frame that draws
      BatchVertexLimit = 100, // a batch is drawn once it holds this many
      MaxDynamicLights = 64,
   };

   struct EmitChunk;

   // One cached texture: a quadtree node of level 2..6 at square (x, y),
   // copy offset included (multiples of 256 per block copy).
   struct TextureEntry
   {
      U32 level;
      S32 x, y;
      F32 distance;      // of the node when last assigned
      EmitChunk* chunks; // drawn with it this frame
      TextureRef texture;
      TextureEntry* prev; // in the frame, dynamic or static list
      TextureEntry* next;
      TextureEntry* extra; // further entries of the same slot (other copies)
      U32 sizeExponent;    // bit length of the projected size; kept for tuning
      bool isExtra;
   };

   // ---- life cycle -----------------------------------------------------------
   // Defaults, console variables, an empty cache and the blend bitmap.
   static void init();
   // destroyBlendBitmap and flushCache.
   static void shutdown();
   // Deletes the shared blend bitmap (program shutdown).
   static void destroyBlendBitmap();

   // ---- drawing ---------------------------------------------------------------
   // Draws the block with the object transform and projection already set.
   static void renderBlock(TerrainBlock* block, SceneState* state);

   // Level (-1..2) and morph (0..1) of a chunk at distance t whose grid block
   // has these deviances (1/32 units), errorPerDistance world units allowed
   // per unit of distance.
   static void chooseChunkLevel(F32 t, const U16 deviance[3], F32 errorPerDistance, S32* level, F32* morph);
   // Detail pass vertex alpha: 255 x clamp(1 - distance / detailDistance) x
   // (1 - fog), rounded.
   static U8 detailAlpha(F32 distance, F32 detailDistance, F32 fog);
   // Bump fade alpha: 0 up to 3/4 of the bump distance, 255 at it.
   static U8 bumpAlpha(F32 distance, F32 bumpDistance);

   // ---- texture cache -----------------------------------------------------------
   // The entry for a node, made current for the walk (see the cache rules).
   static TextureEntry* allocTexture(U32 level, S32 x, S32 y, U32 sizeExponent, F32 distance);
   // Blends the entry's area into the blend bitmap and uploads it.
   static bool buildBlendedTexture(TextureEntry* entry);
   // Gives the texture back to the pool and deletes the entry.
   static void freeTexture(TextureEntry* entry);
   // Frees every cached texture and the pool.
   static void flushCache();
   // Frees the entries whose area meets the rectangle (squares) grown by one.
   static void flushCacheRect(S32 x, S32 y, S32 width, S32 height);

   // ---- inspection (tools and tests) ----------------------------------------------
   // Entries of the dynamic and static lists.
   static U32 getCachedEntryCount();
   // The slot's entry when it stands for (x, y) (wrapped), else null.
   static const TextureEntry* findEntry(U32 level, S32 x, S32 y);
   static U32 getPoolCount();

   struct FrameStats
   {
      U32 copies;         // block copies walked
      U32 chunks;         // chunks emitted
      U32 entriesDrawn;   // texture entries drawn (extra ones included)
      U32 extraEntries;   // entries made for a second copy of a slot
      U32 lightTriangles; // dynamic-light triangles drawn
      U32 bumpBatches;    // batches drawn with the bump pass
      bool bumpOnePass;   // the last bump pass used the combiner
      U32 detailBatches;  // batches drawn with the detail pass
   };
   static const FrameStats& getFrameStats();

   // A triangle as drawn, with the chunk that drew it.
   struct DrawnTriangle
   {
      Point3F p[3];
      S32 chunkX, chunkY; // squares, copy offset included
      S32 level;
   };
   // While set, every frame appends its terrain triangles to out.
   static void setTriangleCapture(Vector<DrawnTriangle>* out);
};

// The one bitmap blended terrain squares are composed in (128 x 128, all mip
// levels, 5-5-5-1); null until init.
extern GBitmap* terrainBlendBitmap;

#endif
