#ifndef DGL_MATERIALPROPERTYMAP_H
#define DGL_MATERIALPROPERTYMAP_H

// Extra properties of materials by name (detail texture, environment map,
// sound type, dust colours), filled from scripts with addMaterialMapping on
// the Sim object named "MaterialPropertyMap".

#include "console/simObject.h"
#include "core/tVector.h"
#include "platform/types.h"

class MaterialPropertyMap : public SimObject
{
   typedef SimObject Parent;

public:
   struct MapEntry
   {
      const char* name;           // interned
      const char* detailMapName;  // interned; null when none
      const char* environMapName; // interned; null when none
      U32 reserved[2];            // cleared by every mapping
      F32 environmentFactor;
      S32 sound; // -1 when none
      F32 puffColor[2][4];
   };

   MaterialPropertyMap();
   DeclareConsoleClass(MaterialPropertyMap);

   // The program's map, made at start-up: registered as
   // "MaterialPropertyMap" and added to the root group. A map a script then
   // makes under the same name is the one the name finds until it is
   // deleted. Null when it cannot be registered.
   static MaterialPropertyMap* createGlobal();

   // Names compare ignoring case.
   const MapEntry* getMapEntry(const char* name) const;
   const MapEntry* getMapEntryFromIndex(S32 index) const;
   S32 getIndexFromName(const char* name) const;
   U32 getEntryCount() const { return mMapEntries.size(); }

   // argv[0] is the material name, the rest its parameters ("detail:",
   // "environment:", "color:", "sound:"). Always true.
   bool addMapping(S32 argc, const char** argv);

private:
   Vector<MapEntry> mMapEntries;
};

#endif
