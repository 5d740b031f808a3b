#ifndef INTERIOR_INTERIORLIGHTMAPS_H
#define INTERIOR_INTERIORLIGHTMAPS_H

// Every interior level prepared for drawing on the client, with its light
// maps as textures: the file's own (item 0) and, per placed instance, a set
// of its own that scene lighting fills (items 1 and up). A texture an item
// lacks falls back to item 0's. Light maps are bitmap-only textures: the
// texture manager never uploads them; reloadAllTextures does.

#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "platform/types.h"

class GBitmap;
class Interior;
class InteriorInstance;

class InteriorLightMapStore
{
public:
   struct Item
   {
      InteriorInstance* instance; // null for the file's own item 0
      S32* ownerIndex;
      Vector<TextureRef*> maps; // null: none of its own
   };
   struct Entry
   {
      Interior* level;
      S32* levelKey;
      U32 lightMapCount;
      U32 resourceItem;
      Vector<Item*> items;
   };

   // Adds the level, stores its index in the level's key and makes item 0's
   // textures out of the level's light maps, which it takes over.
   static void registerLevel(Interior* level);
   static void unregisterLevel(U32 entry);
   static void addInstance(U32 entry, InteriorInstance* instance, S32* ownerIndex);
   static void removeInstance(U32 entry, U32 item);
   // Gives the item item 0's textures, first reading the file again when
   // item 0's bitmaps were dropped. True when item 0's bitmaps are there.
   static bool shareResourceLightMaps(U32 entry, U32 item);
   // The item's texture, else item 0's; null outside the store.
   static TextureObject* getLightMap(U32 entry, U32 lightMap, U32 item);
   static GBitmap* getResourceLightMapBitmap(U32 entry, U32 lightMap);
   static Vector<TextureRef*>* getInstanceLightMaps(U32 entry, U32 item);
   static void clearInstanceLightMaps(U32 entry, U32 item);
   // The item's own texture, made from a copy of item 0's bitmap when it has
   // none or its bitmap was dropped.
   static TextureRef* getOrCreateLightMap(U32 lightMap, U32 entry, U32 item);
   static void dropUnkeptBitmaps();
   static void releaseAllTextures();
   // Deletes the GL textures of every light map and keeps the bitmaps.
   static void releaseAllGLTextures();
   // Uploads every light map that has a bitmap but no GL texture.
   static void reloadAllTextures();
   // Unregisters every level.
   static void clear();

   static U32 getEntryCount() { return entries().size(); }
   static Entry* getEntry(U32 entry) { return entry < entries().size() ? entries()[entry] : nullptr; }

   // Texture-manager events.
   static void handleTextureEvent(U32 eventCode, void* userData);

private:
   static Vector<Entry*>& entries();
   static Item* getItem(U32 entry, U32 item);
   static void releaseItem(Item* item);
};

// The interior lighting's texture event callback; removing it also frees the
// lightmap textures.
void registerInteriorLightmapCallback();
void unregisterInteriorLightmapCallback();

#endif
