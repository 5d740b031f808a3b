// The launcher's two ways out: a self-update, which hands the login and
// options to the next launcher and starts its update batch file, and the
// game start. Both run on the main thread and end the launcher; a refused
// or failed start leaves it on a page instead.

#include <string>
#include <vector>

#include "console/console.h"
#include "game/launcher/launcher.h"
#include "platform/platform.h"
#include "platform/platformPath.h"
#include "platform/platformString.h"
#include "platform/platformUpdateFiles.h"

namespace
{
std::string exeSuffix()
{
   return Platform::getHostPathMode() == Platform::PathMode::Windows ? ".exe" : "";
}

std::string inFolder(const LauncherState* s, const char* relative)
{
   return s->installFolder.empty() ? std::string(relative) : s->installFolder + "/" + relative;
}

// The launcher stays, on a page the player can go on from.
void refuse(LauncherState* s, S32 page)
{
   s->state = UPDATE_FAILED;
   setDialogPage(page, false);
   setLoginControlsVisible(true);
}

// The game splits its command line at white space: a login holding any
// would hand it options of the sender's choosing.
bool checkLogin(const char* operation, const std::string& user, const std::string& password)
{
   if (isValidLoginText(user.c_str()) && isValidLoginText(password.c_str())) return true;
   // Neither is printed: one of them is the password.
   Con::errorf("%s - the user name or password holds white space or control characters; refused.", operation);
   return false;
}

bool endsWith(const std::string& text, const std::string& end)
{
   return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// temp/ may hold only what the update's runs fetched, as plain files: the
// launcher, its libraries and the tool. The batch file moves whatever is
// there into the installation.
bool checkFetchedUpdate(const LauncherState* s)
{
   const std::string folder = inFolder(s, "temp");
   std::vector<Platform::FolderEntry> entries;
   if (!Platform::listFolderEntries(folder.c_str(), entries))
   {
      Con::errorf("startSelfUpdate - cannot read '%s'.", folder.c_str());
      return false;
   }
   const std::string launcher = "PlayKestrovaGames" + exeSuffix();
   const std::string tool = "rsync" + exeSuffix();
   for (const Platform::FolderEntry& entry : entries)
   {
      const bool expected = entry.name == launcher || entry.name == tool || endsWith(entry.name, ".dll");
      if (!expected || !entry.regularFile)
      {
         Con::errorf("startSelfUpdate - '%s/%s' is not part of the update; the update is not installed.",
                     folder.c_str(), entry.name.c_str());
         return false;
      }
   }
   return true;
}
} // namespace

std::vector<std::string> buildGameArguments(const char* server, const char* protocol, const char* port,
                                            const char* user, const char* password, const char* passThrough)
{
   if (!isValidHostName(server) || !isValidWord(protocol))
   {
      Con::errorf("startGame - refusing the web-service server '%s' or protocol '%s'.", server ? server : "",
                  protocol ? protocol : "");
      return {};
   }
   char address[512];
   Platform::stringPrintf(address, sizeof(address), "%s:%s:%d", server, protocol, parseLauncherPort(port));
   std::vector<std::string> arguments = {
       "-bypassLauncher",       "-webserver", address, "-username", user ? user : "", "-password",
       password ? password : ""};
   // The pass-through text: tokens each followed by one blank.
   const std::string rest = passThrough ? passThrough : "";
   size_t start = 0;
   while (start < rest.size())
   {
      const size_t end = rest.find(' ', start);
      const size_t stop = end == std::string::npos ? rest.size() : end;
      if (stop > start) arguments.push_back(rest.substr(start, stop - start));
      start = stop + 1;
   }
   return arguments;
}

void startSelfUpdate(LauncherState* s)
{
   if (!s) return;
   std::lock_guard<std::recursive_mutex> guard(s->lock);
   terminateRsyncProcess(s);

   const std::string server = Con::getVariable("$RankServer::server");
   const std::string protocol = Con::getVariable("$RankServer::protocol");
   const std::string port = Con::getVariable("$RankServer::port");
   const std::string user = Con::getVariable("$LoggedIn_username");
   const std::string password = Con::getVariable("$LoggedIn_password");
   if (!checkLogin("startSelfUpdate", user, password))
   {
      refuse(s, LauncherPageLoginRefused);
      return;
   }
   // The batch interpreter reads its arguments again (& | ^ % and blanks).
   if (!isValidHostName(server.c_str()) || !isValidWord(protocol.c_str()) || !isValidPortText(port.c_str()))
   {
      Con::errorf("startSelfUpdate - refusing the web-service server '%s', protocol '%s' or port '%s'.",
                  server.c_str(), protocol.c_str(), port.c_str());
      refuse(s, LauncherPageUpdateFailed);
      return;
   }
   if (!checkFetchedUpdate(s))
   {
      refuse(s, LauncherPageUpdateFailed);
      return;
   }

   // Plain-text lines the next launcher reads, so owner-only; never printed.
   std::string settings;
   for (S32 i = 0; i < s->argumentCount; ++i)
      settings += std::string(s->arguments[i]) + "\r\n";
   settings += "-username " + user + "\r\n";
   settings += "-password " + password + "\r\n";
   char path[1024];
   getLauncherSettingsPath(path, sizeof(path));
   Platform::createPath(path);
   const bool saved = Platform::writeOwnerOnlyFile(path, settings.data(), U32(settings.size()));

   s->state = SELF_UPDATE;
   const std::string data = inFolder(s, "data");
   if (!gLauncherSystem.startDetached({data + "/LauncherUpdate.bat", server, protocol, port}, data.c_str(),
                                      true))
   {
      Con::errorf("startSelfUpdate - cannot start LauncherUpdate.bat; the launcher stays.");
      // Nobody reads the login now: the file keeps a blank line only.
      if (saved) Platform::writeOwnerOnlyFile(path, " \r\n", 3);
      refuse(s, LauncherPageUpdateFailed);
      return;
   }
   Con::executeFunctionf(1, "quit");
}

void startGame(LauncherState* s)
{
   if (!s) return;
   std::lock_guard<std::recursive_mutex> guard(s->lock);

   std::vector<std::string> argv;
   std::string folder;
   if (!s->dedicated)
   {
      const std::string user = Con::getVariable("$LoggedIn_username");
      const std::string password = Con::getVariable("$LoggedIn_password");
      if (!checkLogin("startGame", user, password))
      {
         refuse(s, LauncherPageLoginRefused);
         return;
      }
      const std::vector<std::string> arguments = buildGameArguments(
          Con::getVariable("$RankServer::server"), Con::getVariable("$RankServer::protocol"),
          Con::getVariable("$RankServer::port"), user.c_str(), password.c_str(), s->passThrough);
      if (arguments.empty())
      {
         refuse(s, LauncherPageUpdateFailed);
         return;
      }
      // Only the installation's own game, by full path.
      folder = inFolder(s, "Kestrova");
      argv.push_back(folder + "/KestrovaGames" + exeSuffix());
      argv.insert(argv.end(), arguments.begin(), arguments.end());
   }

   Con::setBoolVariable("$pref::allowGameToLaunch", true);
   writeLauncherPreferences(true);
   s->state = GAME_STARTED;
   if (!s->dedicated && !gLauncherSystem.startDetached(argv, folder.c_str(), false))
   {
      // The command line holds the password: only the program is named.
      Con::errorf("startGame - cannot start '%s'; the launcher stays.", argv[0].c_str());
      refuse(s, LauncherPageUpdateFailed);
      return;
   }
   Con::executeFunctionf(1, "quit");
}
