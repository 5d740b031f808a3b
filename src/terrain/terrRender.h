#ifndef TERRAIN_TERRRENDER_H
#define TERRAIN_TERRRENDER_H

class GBitmap;

class TerrainRender
{
public:
   // Renderer defaults and the shared blend bitmap.
   static void init();
   // Releases the cached terrain textures.
   static void flushCache();
   // Deletes the shared blend bitmap (program shutdown).
   static void destroyBlendBitmap();
};

// The one bitmap blended terrain squares are composed in; null until init.
extern GBitmap* terrainBlendBitmap;

#endif
