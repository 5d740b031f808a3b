#ifndef GUI_HUD_HUDICONCACHE_H
#define GUI_HUD_HUDICONCACHE_H

// The radar icons a HUD draws, kept loaded by name. A shape hands out a new
// reference to its icon per call, and a file texture goes when its last
// reference does: without a holder every frame would read the files again.

#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "game/shapeBase/shapeBase.h"

class HudIconCache
{
public:
   // The shape's radar icon; empty when its datablock names none.
   const TextureRef& get(ShapeBase* shape)
   {
      static const TextureRef none;
      const ShapeBaseData* data = shape->getShapeBaseData();
      if (!data || !data->radarIcon || !data->radarIcon[0]) return none;
      for (const Entry& entry : mEntries)
         if (entry.name == data->radarIcon) return entry.texture;
      mEntries.push_back(Entry{data->radarIcon, shape->getRadarIcon()});
      return mEntries.last().texture;
   }

   void clear() { mEntries.clear(); }

private:
   struct Entry
   {
      InternedString name;
      TextureRef texture;
   };
   Vector<Entry> mEntries;
};

#endif
