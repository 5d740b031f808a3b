/*
 * Keeps extra per-material properties in a vector, looked up by name ignoring case, and parses
 * script parameters into them. createGlobal makes and registers the program's map.
 * addMaterialMapping finds the object by that name and passes its arguments to addMapping, which
 * overwrites a matching entry or appends a fresh one with defaults.
 */
#include "dgl/materialPropertyMap.h"

#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <cstdlib>
#include <cstring>

ImplementConsoleClass(MaterialPropertyMap);
ConsoleClassDoc(
    MaterialPropertyMap,
    "Extra properties of materials by name (detail texture, environment map, sound type, dust colours). The "
    "program makes one at start, named MaterialPropertyMap, in the root group; addMaterialMapping fills the "
    "object of that name.");

namespace
{
const char* skipBlanks(const char* text)
{
   while (*text == ' ' || *text == '\t')
      text++;
   return text;
}

bool hasPrefix(const char* text, const char* prefix)
{
   return Platform::stringCompareNoCaseN(text, prefix, std::strlen(prefix)) == 0;
}
} // namespace

MaterialPropertyMap::MaterialPropertyMap() {}

MaterialPropertyMap* MaterialPropertyMap::createGlobal()
{
   MaterialPropertyMap* map = new MaterialPropertyMap;
   // A map that cannot be registered is deleted and null is returned; only a registered map joins
   // the root group.
   if (!map->registerObject("MaterialPropertyMap"))
   {
      delete map;
      return nullptr;
   }
   if (SimGroup* root = Sim::getRootGroup())
      root->addObject(map);
   return map;
}

S32 MaterialPropertyMap::getIndexFromName(const char* name) const
{
   if (!name) return -1;
   for (U32 i = 0; i < mMapEntries.size(); i++)
      if (dStricmp(mMapEntries[i].name, name) == 0) return S32(i);
   return -1;
}

const MaterialPropertyMap::MapEntry* MaterialPropertyMap::getMapEntry(const char* name) const
{
   return getMapEntryFromIndex(getIndexFromName(name));
}

const MaterialPropertyMap::MapEntry* MaterialPropertyMap::getMapEntryFromIndex(S32 index) const
{
   return index >= 0 && U32(index) < mMapEntries.size() ? &mMapEntries[U32(index)] : nullptr;
}

bool MaterialPropertyMap::addMapping(S32 argc, const char** argv)
{
   if (argc < 1 || !argv[0]) return false;
   const char* name = gStringTable->insert(argv[0]);
   MapEntry* entry = nullptr;
   const S32 existing = getIndexFromName(name);
   if (existing >= 0)
   {
      // An existing entry keeps its sound, colours and environment factor unless the parameters
      // set them again; its map names are cleared below.
      Con::warnf("Warning, overwriting material properties for: %s", name);
      entry = &mMapEntries[U32(existing)];
   }
   else
   {
      MapEntry fresh;
      // A fresh entry starts zeroed, with no sound and both puff colours at alpha 1.
      std::memset(&fresh, 0, sizeof(fresh));
      fresh.sound = -1;
      fresh.puffColor[0][3] = 1.0f;
      fresh.puffColor[1][3] = 1.0f;
      mMapEntries.push_back(fresh);
      // The pointer into the vector stays valid because nothing more is pushed while the
      // parameters are parsed.
      entry = &mMapEntries.last();
   }
   entry->name = name;
   entry->detailMapName = nullptr;
   entry->environMapName = nullptr;
   entry->reserved[0] = entry->reserved[1] = 0;

   for (S32 i = 1; i < argc; i++)
   {
      const char* param = argv[i];
      if (!param || !*param) continue;
      if (hasPrefix(param, "detail:"))
         entry->detailMapName = gStringTable->insert(skipBlanks(param + 7));
      else if (hasPrefix(param, "environment:"))
      {
         // The map name runs to the first space and the factor follows it, so "environment: sky
         // 0.5" gives "sky" and 0.5.
         const char* map = skipBlanks(param + 12);
         const char* space = std::strchr(map, ' ');
         if (space)
         {
            entry->environMapName = gStringTable->insertN(map, S32(space - map));
            entry->environmentFactor = F32(std::atof(space + 1));
         }
         else
         {
            // No factor after the map name.
            entry->environMapName = gStringTable->insert(map);
            entry->environmentFactor = 0.0f;
         }
      }
      else if (hasPrefix(param, "color:"))
      {
         const char* text = skipBlanks(param + 6);
         F32 f[5] = {0, 0, 0, 0, 0};
         // Up to five numbers are read; parsing stops at the first text that is not a number,
         // leaving the remaining values at 0.
         for (U32 k = 0; k < 5 && *text; k++)
         {
            char* end = nullptr;
            f[k] = F32(std::strtod(text, &end));
            if (end == text) break;
            text = end;
            while (*text == ' ')
               text++;
         }
         // The first four numbers make colour one; colour two shares its RGB and takes the fifth
         // number as alpha, so "color: 1 0.5 0 0.8 0.2" gives alphas 0.8 and 0.2.
         const F32 first[4] = {f[0], f[1], f[2], f[3]};
         const F32 second[4] = {f[0], f[1], f[2], f[4]};
         std::memcpy(entry->puffColor[0], first, sizeof(first));
         std::memcpy(entry->puffColor[1], second, sizeof(second));
      }
      else if (hasPrefix(param, "sound:"))
         entry->sound = S32(std::atoi(skipBlanks(param + 6)));
      else
         Con::warnf("Warning, misunderstood material parameter: %s in materialEntry %s", param, name);
   }
   return true;
}

ConsoleFunction(addMaterialMapping, bool, 2, 99,
                "(string matName, ...) Set up a material mapping. See MaterialPropertyMap for details.")
{
   MaterialPropertyMap* map = dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
   if (!map)
   {
      Con::errorf("Error, cannot find the global material map object");
      return false;
   }
   // The function name is dropped so that argv[0] is the material name.
   return map->addMapping(argc - 1, argv + 1);
}
