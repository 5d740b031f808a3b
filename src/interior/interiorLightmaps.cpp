/*
 * Keeps one process-wide list of entries, one per registered interior level, each holding items of
 * light map texture references. Item 0 holds the level's own light maps, which it takes over at
 * registration, and later items belong to placed instances. Each entry's index is written back
 * into the level's key, and each item's index into its instance's owner index. Swap-with-last
 * removal rewrites those keys so they stay correct. Lookups fall back to item 0 where an item has
 * no texture, and a texture-manager callback frees GL names on zombify and relights the scene on
 * resurrect.
 */
#include "interior/interiorLightmaps.h"

#include <cstdio>

#include "dgl/gBitmap.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "lighting/sceneLighting.h"
#include "platform/platformGL.h"

namespace
{
// Key returned by the texture manager, kept so the callback can be removed again; the flag makes
// registration and removal happen at most once each.
U32 gCallbackKey = 0;
bool gCallbackRegistered = false;

// The texture manager's key for light map i of item n of a level; no file
// is written under it.
void lightMapName(char* buffer, size_t size, const Interior* level, U32 item, U32 lightMap)
{
   // The level's pointer value, the item index and the light map index together form the key, so
   // two live levels never produce the same name.
   std::snprintf(buffer, size, "%p_%u_lm_%u.png", static_cast<const void*>(level), item, lightMap);
}

TextureRef* makeLightMap(const Interior* level, U32 item, U32 lightMap, GBitmap* bitmap)
{
   char name[96];
   lightMapName(name, sizeof(name), level, item, lightMap);
   // The key is interned in the string table before the bitmap-only texture reference is built
   // around the given bitmap.
   return new TextureRef(gStringTable->insert(name), bitmap, BitmapOnlyTexture, false);
}
} // namespace

Vector<InteriorLightMapStore::Entry*>& InteriorLightMapStore::entries()
{
   // Function-local static, created on first use and shared by every static method.
   static Vector<Entry*> list;
   return list;
}

InteriorLightMapStore::Item* InteriorLightMapStore::getItem(U32 entry, U32 item)
{
   Entry* e = getEntry(entry);
   // Null when the entry does not exist or the item index is past its items.
   return e && item < e->items.size() ? e->items[item] : nullptr;
}

void InteriorLightMapStore::releaseItem(Item* item)
{
   // Each slot is nulled rather than erased, so the vector keeps its size and light map indices
   // into it stay valid.
   for (TextureRef*& map : item->maps)
   {
      delete map;
      map = nullptr;
   }
}

void InteriorLightMapStore::registerLevel(Interior* level)
{
   Entry* entry = new Entry;
   entry->level = level;
   // The pointer into the level lets unregisterLevel and the swap in it rewrite the level's index
   // later.
   entry->levelKey = &level->lightMapStoreKey;
   entry->lightMapCount = level->lightMaps.size();
   entry->resourceItem = 0;
   // The index is the list size before the push, e.g. with three entries already stored the new
   // level gets key 3.
   level->lightMapStoreKey = S32(entries().size());
   entries().push_back(entry);

   Item* own = new Item{nullptr, nullptr, {}};
   for (U32 i = 0; i < entry->lightMapCount; i++)
   {
      own->maps.push_back(makeLightMap(level, 0, i, level->lightMaps[i]));
      // The level's slot is nulled once its bitmap is in a texture, then the vector is cleared, so
      // the level keeps no light maps of its own.
      level->lightMaps[i] = nullptr;
   }
   level->lightMaps.clear();
   entry->items.push_back(own);
}

void InteriorLightMapStore::unregisterLevel(U32 index)
{
   Entry* entry = getEntry(index);
   if (!entry) return;
   for (Item* item : entry->items)
   {
      releaseItem(item);
      // Writing -1 tells the instance that its item no longer exists.
      if (item->ownerIndex) *item->ownerIndex = -1;
      delete item;
   }
   *entry->levelKey = -1;
   delete entry;
   Vector<Entry*>& list = entries();
   // Swap-with-last removal, e.g. removing entry 1 of 4 moves entry 3 into slot 1 and writes 1
   // into that level's key; removing the last entry only pops.
   const U32 last = list.size() - 1;
   if (index != last)
   {
      list[index] = list[last];
      *list[index]->levelKey = S32(index);
   }
   list.pop_back();
}

void InteriorLightMapStore::addInstance(U32 index, InteriorInstance* instance, S32* ownerIndex)
{
   Entry* entry = getEntry(index);
   if (!entry) return;
   Item* item = new Item{instance, ownerIndex, {}};
   // Sized to the level's light map count and all null, so getLightMap falls back to item 0 until
   // the item gets textures of its own.
   item->maps.setSize(entry->lightMapCount);
   for (TextureRef*& map : item->maps)
      map = nullptr;
   *ownerIndex = S32(entry->items.size());
   entry->items.push_back(item);
}

void InteriorLightMapStore::removeInstance(U32 index, U32 itemIndex)
{
   Entry* entry = getEntry(index);
   // Item 0 belongs to the file.
   if (!entry || itemIndex == 0 || itemIndex >= entry->items.size()) return;
   Item* item = entry->items[itemIndex];
   releaseItem(item);
   // The same swap as in unregisterLevel; item 0 never moves, because itemIndex is at least 1
   // here.
   const U32 last = entry->items.size() - 1;
   if (itemIndex != last)
   {
      entry->items[itemIndex] = entry->items[last];
      if (entry->items[itemIndex]->ownerIndex) *entry->items[itemIndex]->ownerIndex = S32(itemIndex);
   }
   entry->items.pop_back();
   delete item;
}

bool InteriorLightMapStore::shareResourceLightMaps(U32 index, U32 itemIndex)
{
   Entry* entry = getEntry(index);
   Item* item = getItem(index, itemIndex);
   if (!entry || !item) return false;
   // Item 0 already holds these textures, and a level without light maps has nothing to share.
   if (itemIndex == 0 || entry->lightMapCount == 0) return true;
   Item* own = entry->items[0];

   // The file's bitmaps were dropped after a lighting pass: read them again.
   if (own->maps[0] && !own->maps[0]->getBitmap() && item->instance)
   {
      Vector<Vector<GBitmap*>*> levels;
      if (item->instance->loadOriginalLightMaps(levels))
      {
         for (U32 d = 0; d < levels.size(); d++)
         {
            Interior* level = item->instance->getDetailLevel(d);
            // A level key of -1 becomes a huge U32, so getEntry returns null and that level's
            // bitmaps are deleted below.
            Entry* levelEntry = level ? getEntry(U32(level->lightMapStoreKey)) : nullptr;
            Vector<GBitmap*>& bitmaps = *levels[d];
            for (U32 i = 0; i < bitmaps.size(); i++)
            {
               if (!levelEntry || i >= levelEntry->lightMapCount)
               {
                  delete bitmaps[i];
                  continue;
               }
               TextureRef*& map = levelEntry->items[0]->maps[i];
               if (map && map->object())
               {
                  delete map->object()->bitmap;
                  map->object()->bitmap = bitmaps[i];
               }
               else
               {
                  delete map;
                  map = makeLightMap(level, 0, i, bitmaps[i]);
               }
            }
            delete levels[d];
         }
      }
   }

   bool present = true;
   for (U32 i = 0; i < entry->lightMapCount; i++)
   {
      delete item->maps[i];
      // The item ends up with its own copy of each of item 0's references, or null where item 0
      // has none.
      item->maps[i] = own->maps[i] ? new TextureRef(*own->maps[i]) : nullptr;
      // True only when every one of item 0's light maps has a reference with a bitmap.
      present = present && own->maps[i] && own->maps[i]->getBitmap();
   }
   return present;
}

TextureObject* InteriorLightMapStore::getLightMap(U32 index, U32 lightMap, U32 itemIndex)
{
   Entry* entry = getEntry(index);
   if (!entry || lightMap >= entry->lightMapCount) return nullptr;
   Item* item = getItem(index, itemIndex);
   // An item index out of range still falls back to item 0's texture.
   if (item && item->maps[lightMap] && item->maps[lightMap]->object()) return item->maps[lightMap]->object();
   TextureRef* own = entry->items[0]->maps[lightMap];
   return own ? own->object() : nullptr;
}

GBitmap* InteriorLightMapStore::getResourceLightMapBitmap(U32 index, U32 lightMap)
{
   Entry* entry = getEntry(index);
   if (!entry || lightMap >= entry->lightMapCount || !entry->items[0]->maps[lightMap]) return nullptr;
   return entry->items[0]->maps[lightMap]->getBitmap();
}

Vector<TextureRef*>* InteriorLightMapStore::getInstanceLightMaps(U32 index, U32 itemIndex)
{
   Item* item = getItem(index, itemIndex);
   return item ? &item->maps : nullptr;
}

void InteriorLightMapStore::clearInstanceLightMaps(U32 index, U32 itemIndex)
{
   if (Item* item = getItem(index, itemIndex)) releaseItem(item);
}

TextureRef* InteriorLightMapStore::getOrCreateLightMap(U32 lightMap, U32 index, U32 itemIndex)
{
   Entry* entry = getEntry(index);
   Item* item = getItem(index, itemIndex);
   if (!entry || !item || lightMap >= entry->lightMapCount) return nullptr;
   TextureRef*& map = item->maps[lightMap];
   // When item 0 has no bitmap either, the existing slot is returned unchanged, possibly null.
   if (map && map->getBitmap()) return map;
   GBitmap* source = getResourceLightMapBitmap(index, lightMap);
   if (!source) return map;
   delete map;
   // The copy gives the item pixels of its own, separate from item 0's bitmap.
   map = makeLightMap(entry->level, itemIndex, lightMap, new GBitmap(*source));
   return map;
}

void InteriorLightMapStore::dropUnkeptBitmaps()
{
   for (Entry* entry : entries())
      for (Item* item : entry->items)
         for (U32 i = 0; i < item->maps.size(); i++)
         {
            TextureObject* texture = item->maps[i] ? item->maps[i]->object() : nullptr;
            // Flags past the end of lightMapKeep count as not kept. Dropping frees only the
            // bitmap; the texture object and its GL name stay.
            const bool keep = i < entry->level->lightMapKeep.size() && entry->level->lightMapKeep[i];
            if (!texture || keep) continue;
            delete texture->bitmap;
            texture->bitmap = nullptr;
         }
}

void InteriorLightMapStore::releaseAllTextures()
{
   for (Entry* entry : entries())
      for (Item* item : entry->items)
         releaseItem(item);
}

void InteriorLightMapStore::reloadAllTextures()
{
   for (Entry* entry : entries())
   {
      // Light maps an item falls back on item 0 for: item 0's must be ready.
      Vector<bool> needed;
      needed.setSize(entry->lightMapCount);
      for (U32 i = 0; i < needed.size(); i++)
         needed[i] = false;
      // Walking from the last item down to 0 means the needed flags set by instance items are
      // known before item 0 is visited.
      for (S32 n = S32(entry->items.size()) - 1; n >= 0; n--)
      {
         Item* item = entry->items[n];
         for (U32 i = 0; i < item->maps.size() && i < entry->lightMapCount; i++)
         {
            // Item 0's own only where a later item falls back on it.
            if (n == 0 && !needed[i]) continue;
            TextureObject* texture = item->maps[i] ? item->maps[i]->object() : nullptr;
            if (!texture || !texture->bitmap)
            {
               needed[i] = true;
               continue;
            }
            // Only textures without a GL name are refreshed.
            if (!texture->texGLName) TextureManager::refresh(texture);
         }
      }
   }
}

void InteriorLightMapStore::clear()
{
   // Removing from the end means unregisterLevel never has to swap.
   while (!entries().empty())
      unregisterLevel(entries().size() - 1);
}

void InteriorLightMapStore::releaseAllGLTextures()
{
   Vector<U32> names;
   names.reserve(4096);
   for (Entry* entry : entries())
      for (Item* item : entry->items)
         for (TextureRef* map : item->maps)
            if (map && map->object() && map->object()->texGLName)
            {
               names.push_back(map->object()->texGLName);
               // Every name is zeroed even when deletion is skipped, so reloadAllTextures uploads
               // them again.
               map->object()->texGLName = 0;
            }
   if (!names.empty() && TextureManager::areUploadsAllowed())
      glDeleteTextures(GLsizei(names.size()), names.address());
}

void InteriorLightMapStore::handleTextureEvent(U32 eventCode, void*)
{
   if (eventCode == TextureManager::Zombify)
      releaseAllGLTextures();
   else if (eventCode == TextureManager::Resurrect)
   {
      // Relighting only happens when at least one level is registered.
      if (!entries().empty()) SceneLighting::lightScene(nullptr, 4);
   }
}

void registerInteriorLightmapCallback()
{
   if (gCallbackRegistered) return;
   gCallbackKey = TextureManager::registerEventCallback(&InteriorLightMapStore::handleTextureEvent, nullptr);
   gCallbackRegistered = true;
}

void unregisterInteriorLightmapCallback()
{
   if (gCallbackRegistered)
   {
      TextureManager::unregisterEventCallback(gCallbackKey);
      gCallbackRegistered = false;
   }
   // The store is cleared even when the callback was never registered.
   InteriorLightMapStore::clear();
}
