// Fuzz target: the launcher's readers of the synchronisation tool's output
// and of the web-service texts that reach its command lines: the dry run's
// file count, the progress counter, the output classes, and the checks and
// builders of repositories, pack ids, logins, host names and ports.
//
// Input: the text, as the tool prints it or the service sends it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/launcher/launcherUpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   // A terminated copy of exactly the input, as a read of the pipe gives it.
   const std::string text(reinterpret_cast<const char*>(data), size);
   const char* t = text.c_str();
   const S32 count = parseRsyncFileCount(t);
   const S32 done = countRsyncTransfers(t);
   // Summed wide: the file count's clamp plus the other results passes S32.
   volatile S64 sink = S64(count) + done + rsyncPercent(done, count) + S64(rsyncProgressFraction(done, count) * 100) +
                       S64(classifyRsyncOutput(t)) + isValidRsyncRepository(t) + isValidContentPackId(t) +
                       isValidLoginText(t) + isValidHostName(t) + isValidWord(t) + isValidPortText(t) +
                       parseLauncherPort(t) + S64(buildContentPackList(t).size());
   (void)sink;
   return 0;
}
