/*
 * Build facts come from constants, and five description strings live in file-local pointers. Each
 * setter interns its text in gStringTable, keeps the interned pointer in its slot and returns it.
 * The getters return whatever the slot holds. reset points every slot back at the static empty
 * literal.
 */
#include "core/version.h"

#include "core/stringTable.h"

namespace
{
const S32 kBuildVersion = 1410;

// Until a script sets them the strings are "" (a static literal, so they are
// usable before the string table exists).
const char* gGameType = "";
const char* gGameVersion = "";
const char* gVersionNumber = "";
const char* gNetworkVersion = "";
const char* gSaveGameDirectory = "";

const char* store(const char*& slot, const char* text)
{
   // Null is stored as the empty string. The slot is updated in place, so later getters return the
   // interned copy.
   slot = gStringTable->insert(text ? text : "", true);
   return slot;
}
} // namespace

S32 getBuildVersionNumber() { return kBuildVersion; }
const char* getCompileTimeString() { return "Jun 11 2011 at 10:18:10"; }
const char* getBuildString() { return "Release"; }

namespace VersionStrings
{
const char* setGameType(const char* text) { return store(gGameType, text); }
const char* setGameVersion(const char* text) { return store(gGameVersion, text); }
const char* getGameVersion() { return gGameVersion; }
const char* setVersionNumber(const char* text) { return store(gVersionNumber, text); }
const char* getVersionNumber() { return gVersionNumber; }
const char* setNetworkVersion(const char* text) { return store(gNetworkVersion, text); }
const char* setSaveGameDirectory(const char* text) { return store(gSaveGameDirectory, text); }

void reset()
{
   // The literal does not depend on the string table, so the getters stay usable after reset.
   gGameType = gGameVersion = gVersionNumber = gNetworkVersion = gSaveGameDirectory = "";
}
} // namespace VersionStrings

const char* currentGameTypeString() { return gGameType; }
const char* currentNetworkVersionString() { return gNetworkVersion; }
const char* currentSaveGameDirectory() { return gSaveGameDirectory; }
