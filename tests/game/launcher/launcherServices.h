#ifndef TESTS_GAME_LAUNCHERSERVICES_H
#define TESTS_GAME_LAUNCHERSERVICES_H

// The launcher's tests start the stand-in web service and the
// synchronisation daemon in the background, where no exit status reaches
// them: such a service must still run when the test stops it, or it ended
// on its own (a crash) and the test fails.

#include <fstream>
#include <sstream>
#include <string>

namespace LauncherServices
{
// True while the process of this id runs; an ended one not yet reaped
// (a zombie) has ended.
inline bool isRunning(const std::string& pid)
{
   if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return false;
   std::ifstream in("/proc/" + pid + "/stat");
   std::stringstream text;
   text << in.rdbuf();
   const std::string stat = text.str();
   const size_t close = stat.rfind(')');
   if (close == std::string::npos || close + 2 >= stat.size()) return false;
   return stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}
} // namespace LauncherServices

#endif
