#ifndef TERRAIN_TERRRENDER_H
#define TERRAIN_TERRRENDER_H

class GBitmap;
class SceneState;
class TerrainBlock;

class TerrainRender
{
public:
   // Renderer defaults and the shared blend bitmap.
   static void init();
   // Releases the cached terrain textures.
   static void flushCache();
   // Draws the block with the object transform and projection already set.
   static void renderBlock(TerrainBlock* block, SceneState* state);
   // Deletes the shared blend bitmap (program shutdown).
   static void destroyBlendBitmap();
};

// The one bitmap blended terrain squares are composed in; null until init.
extern GBitmap* terrainBlendBitmap;

#endif
