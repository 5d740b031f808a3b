#ifndef CORE_VERSION_H
#define CORE_VERSION_H

// Fixed facts about this build, and the five strings scripts set at start-up
// to describe the game. The network handshake compares the version number and
// the network version.

#include "platform/types.h"

S32 getBuildVersionNumber();
const char* getCompileTimeString();
const char* getBuildString();

// Each setter interns its text case-sensitively and returns the interned copy;
// every string is empty until a script sets it.
namespace VersionStrings
{
const char* setGameType(const char* text);
const char* setGameVersion(const char* text);
const char* getGameVersion();
const char* setVersionNumber(const char* text);
const char* getVersionNumber();
const char* setNetworkVersion(const char* text);
const char* setSaveGameDirectory(const char* text);
void reset();
} // namespace VersionStrings

const char* currentGameTypeString();
const char* currentNetworkVersionString();
const char* currentSaveGameDirectory();

#endif
