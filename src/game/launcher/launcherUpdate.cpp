/*
 * Helpers with no mutable state for the launcher's update runs. They read the sync tool's output
 * text: the file count from the dry run's statistics, completed-transfer markers, and
 * connect-failure, denial and summary lines. They check texts from the web service before any of
 * them reach a command line, and they build the tool's argument vector for each kind of run. The
 * state machine feeds them its accumulated output and its run settings. buildRsyncArguments
 * returns an empty vector for any repository that isValidRsyncRepository rejects, so a rejected
 * repository never reaches the tool.
 */
#include "game/launcher/launcherUpdate.h"

#include <cstring>

#include "console/console.h"

namespace
{
// Upper clamp for parsed numbers, so they always fit an S32.
const S32 MaxCount = 0x7fffffff;

bool isLetterOrDigit(char c)
{
   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isDigit(char c)
{
   return c >= '0' && c <= '9';
}

// Letters, digits and . _ / - of a repository.
bool isRepositoryChar(char c)
{
   return isLetterOrDigit(c) || c == '.' || c == '_' || c == '/' || c == '-';
}

bool isHostChar(char c)
{
   return isLetterOrDigit(c) || c == '.' || c == '_' || c == '-';
}

// Digits with optional "," thousands separators; -1 without a digit.
S32 readGroupedNumber(const char* p)
{
   // Commas count only between digits, so "1,234 files" gives 1234, while "12,a" stops at the
   // comma and gives 12; a value past MaxCount returns MaxCount at once.
   if (!isDigit(*p)) return -1;
   S64 value = 0;
   for (; isDigit(*p) || (*p == ',' && isDigit(p[1])); ++p)
   {
      if (*p == ',') continue;
      value = value * 10 + (*p - '0');
      if (value > MaxCount) return MaxCount;
   }
   return S32(value);
}

// module[/path] after the host part: repository characters, a non-empty
// module, no part starting with "-".
bool isValidModulePath(const char* p)
{
   // For example "game/data" passes, while "/game", "game/-x" and "" fail; a part starting with
   // '-' could read as an option.
   if (*p == '\0' || *p == '/') return false;
   bool partStart = true;
   for (; *p; ++p)
   {
      if (!isRepositoryChar(*p)) return false;
      if (partStart && *p == '-') return false;
      partStart = *p == '/';
   }
   return true;
}

bool isValidRepositoryHost(const char* begin, const char* end)
{
   if (begin == end || *begin == '-') return false;
   for (const char* p = begin; p != end; ++p)
      if (!isHostChar(*p)) return false;
   return true;
}

void addFormatted(std::vector<std::string>& arguments, const char* option, S32 value)
{
   // For example "--port=" and 873 give the single argument "--port=873".
   arguments.push_back(std::string(option) + std::to_string(value));
}
} // namespace

// ---- tool output -----------------------------------------------------------

S32 parseRsyncFileCount(const char* text)
{
   // Null text or a missing label both give -1, which the dry run treats as a connect failure.
   if (!text) return -1;
   // Old releases print the first, Debian's the second.
   static const char* const labels[] = {"Number of files transferred: ",
                                        "Number of regular files transferred: "};
   for (const char* label : labels)
   {
      const char* found = strstr(text, label);
      // The number starts right after the label, so "Number of files transferred: 1,024" gives
      // 1024.
      if (found) return readGroupedNumber(found + strlen(label));
   }
   return -1;
}

S32 countRsyncTransfers(const char* text)
{
   if (!text) return 0;
   const char* old = strstr(text, "(xfer#");
   const char* debian = strstr(text, "(xfr#");
   // The earlier of the two marker forms decides; with only one present, that one does.
   const char* first = !old ? debian : !debian ? old : (old < debian ? old : debian);
   // At the very start the marker belongs to a line cut in the previous piece.
   if (!first || first == text) return 0;
   S32 count = 0;
   // Once a marker is found past the start, every '(' in the text is counted, e.g. two lines
   // ending "(xfr#1, ...)" and "(xfr#2, ...)" give 2.
   for (const char* p = text; *p; ++p)
      if (*p == '(') ++count;
   return count;
}

S32 rsyncPercent(S32 transferred, S32 toTransfer)
{
   if (toTransfer <= 0 || transferred <= 0) return 0;
   // The product is taken in S64 so a huge transferred count cannot overflow; 3 of 12 gives 25,
   // and 13 of 12 is clamped to 100.
   const S64 percent = S64(transferred) * 100 / toTransfer;
   return percent > 100 ? 100 : S32(percent);
}

F32 rsyncProgressFraction(S32 transferred, S32 toTransfer)
{
   if (toTransfer <= 0 || transferred <= 0) return 0.0f;
   // Zero or negative inputs give 0 above; 3 of 12 gives 0.25, and anything above 1 is clamped to
   // 1.
   const F32 fraction = F32(transferred) / F32(toTransfer);
   return fraction > 1.0f ? 1.0f : fraction;
}

RsyncOutputEvent classifyRsyncOutput(const char* text)
{
   if (!text) return RsyncOutputNothing;
   // Debian's rsync names the side: "rsync: [Receiver] failed to connect to".
   for (const char* p = strstr(text, "rsync: "); p; p = strstr(p + 1, "rsync: "))
   {
      const char* q = p + strlen("rsync: ");
      if (*q == '[')
      {
         const char* close = strchr(q, ']');
         const char* lineEnd = strchr(q, '\n');
         if (!close || (lineEnd && lineEnd < close) || close[1] != ' ') continue;
         q = close + 2;
      }
      if (strncmp(q, "failed to connect to", strlen("failed to connect to")) == 0)
         return RsyncOutputConnectFailed;
   }
   // Connect failure wins over denial, and denial wins over the summary, whatever their order in
   // the text.
   if (strstr(text, "Permission denied") || strstr(text, "Access is denied")) return RsyncOutputWriteDenied;
   // The "bytes/sec" summary line is printed once the tool's transfer is over.
   if (strstr(text, "bytes/sec")) return RsyncOutputSummary;
   return RsyncOutputNothing;
}

bool isRsyncRunComplete(bool sawSummary, U32 exitCode)
{
   return sawSummary && exitCode == 0;
}

// ---- web-service texts -------------------------------------------------------

bool isValidRsyncRepository(const char* repository)
{
   // A leading '-' is refused so the repository can never be read as an option.
   if (!repository || *repository == '\0' || *repository == '-') return false;
   if (strlen(repository) > 255 || strstr(repository, "..")) return false;

   static const char scheme[] = "rsync://";
   if (strncmp(repository, scheme, strlen(scheme)) == 0)
   {
      const char* host = repository + strlen(scheme);
      const char* slash = strchr(host, '/');
      if (!slash) return false;
      // The colon is searched only before the first '/', so a ':' inside the path is not taken as
      // a port.
      const char* colon = static_cast<const char*>(memchr(host, ':', size_t(slash - host)));
      if (!isValidRepositoryHost(host, colon ? colon : slash)) return false;
      if (colon)
      {
         const std::string port(colon + 1, slash);
         if (!isValidPortText(port.c_str())) return false;
      }
      return isValidModulePath(slash + 1);
   }

   const char* separator = strstr(repository, "::");
   if (!separator || !isValidRepositoryHost(repository, separator)) return false;
   return isValidModulePath(separator + 2);
}

bool isValidContentPackId(const char* id)
{
   // Only letters, digits, '_' and '-' are allowed, because the id becomes part of a file name in
   // the pack list.
   if (!id || *id == '\0') return false;
   for (; *id; ++id)
      if (!isLetterOrDigit(*id) && *id != '_' && *id != '-') return false;
   return true;
}

bool isValidLoginText(const char* text)
{
   if (!text) return false;
   // Bytes are read as unsigned, so space, control bytes and DEL fail while bytes above 0x7f pass.
   for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
      if (*p <= ' ' || *p == 0x7f) return false;
   return true;
}

bool isValidHostName(const char* text)
{
   if (!text || *text == '\0' || strlen(text) > 253) return false;
   // previous starts as '.', which makes a leading '.' or '-' fail; no dot may follow a dot or a
   // '-', and no '-' may follow a dot.
   char previous = '.';
   for (const char* p = text; *p; previous = *p++)
   {
      if (*p == '.')
      {
         if (previous == '.' || previous == '-') return false;
      }
      else if (*p == '-')
      {
         if (previous == '.') return false;
      }
      else if (!isLetterOrDigit(*p))
         return false;
   }
   // A trailing '.' or '-' also fails.
   return previous != '.' && previous != '-';
}

bool isValidWord(const char* text)
{
   if (!text || *text == '\0') return false;
   for (; *text; ++text)
      if (!isLetterOrDigit(*text) && *text != '_') return false;
   return true;
}

bool isValidPortText(const char* text)
{
   // At most five digits, so value stays far below overflow before the 1 to 65535 check.
   if (!text || *text == '\0' || strlen(text) > 5) return false;
   S32 value = 0;
   for (; *text; ++text)
   {
      if (!isDigit(*text)) return false;
      value = value * 10 + (*text - '0');
   }
   return value >= 1 && value <= 65535;
}

S32 parseLauncherPort(const char* text)
{
   // Null or empty text gives 80; otherwise leading blanks and one sign are skipped and digits are
   // read up to the first non-digit, so "8080x" gives 8080 and "-5" gives -5, with no range check.
   if (!text || *text == '\0') return 80;
   const char* p = text;
   while (*p == ' ' || *p == '\t')
      ++p;
   bool negative = false;
   if (*p == '-' || *p == '+') negative = *p++ == '-';
   S64 value = 0;
   // The loop stops once value exceeds MaxCount, and the line after clamps it there.
   for (; isDigit(*p) && value <= MaxCount; ++p)
      value = value * 10 + (*p - '0');
   if (value > MaxCount) value = MaxCount;
   return negative ? -S32(value) : S32(value);
}

std::string buildContentPackList(const char* packs)
{
   std::string list;
   const std::string text = packs ? packs : "";
   size_t start = 0;
   // Using <= also visits the piece after a trailing comma; empty pieces are skipped below.
   while (start <= text.size())
   {
      size_t end = text.find(',', start);
      if (end == std::string::npos) end = text.size();
      const std::string entry = text.substr(start, end - start);
      // Text after ':' is dropped, so "abc:2" becomes the line "pack_abc.dat".
      const std::string id = entry.substr(0, entry.find(':'));
      start = end + 1;
      if (entry.empty()) continue;

      const std::string line = "pack_" + id + ".dat";
      // Invalid ids and lines over 63 characters are logged and left out instead of failing the
      // list.
      if (!isValidContentPackId(id.c_str()) || line.size() > 63)
      {
         Con::warnf("writeContentPackList - skipping content pack '%s'.", id.c_str());
         continue;
      }
      list += line + "\r\n";
   }
   // "rewards.dat" is always the last line, even when no pack is given.
   list += "rewards.dat\r\n";
   return list;
}

// ---- argument vectors --------------------------------------------------------

const char* getGameExcludeList(bool dedicated, bool developer)
{
   if (developer)
      return dedicated ? "data/excludes/excludesDedicatedDev.txt" : "data/excludes/excludesDev.txt";
   return dedicated ? "data/excludes/excludesDedicated.txt" : "data/excludes/excludes.txt";
}

std::vector<std::string> buildRsyncArguments(RsyncRun run, const RsyncRunSettings& settings)
{
   // Every run kind goes through this check, so a refused repository yields an empty vector and no
   // child starts.
   if (!isValidRsyncRepository(settings.repository.c_str()))
   {
      Con::errorf("startRsyncProcess - refusing repository '%s'.", settings.repository.c_str());
      return {};
   }
   const bool dryRun = run == RsyncLauncherDryRun || run == RsyncGameDryRun;
   std::vector<std::string> a = {settings.program};
   // Dry runs use -n with --stats, whose count line parseRsyncFileCount reads; real runs use -v
   // with --progress, whose transfer markers countRsyncTransfers counts.
   if (dryRun)
      a.insert(a.end(), {"-rtcn", "--stats", "--cvs-exclude"});
   else
      a.insert(a.end(), {"-rtcv", "--progress", "--cvs-exclude"});
   addFormatted(a, "--port=", settings.port);
   addFormatted(a, "--bwlimit=", settings.bwlimit);

   const std::string timeout = std::to_string(settings.timeout);
   const std::string& repo = settings.repository;
   switch (run)
   {
   case RsyncLauncherDryRun:
   case RsyncLauncherRun:
      // The launcher runs copy the repository's Launcher folder into the working directory.
      a.insert(a.end(), {"--exclude=buildDemo.cs.dso", "--timeout", timeout, "--contimeout", timeout});
      if (run == RsyncLauncherDryRun) a.push_back("--include=*.exe");
      a.insert(a.end(), {"--exclude-from",
                         run == RsyncLauncherDryRun ? "data/excludes/excludesLauncherDry.txt"
                                                    : "data/excludes/excludesLauncher.txt",
                         repo + "/Launcher/*", "./"});
      break;
   case RsyncLauncherLibrariesRun:
      // Libraries and the tool itself go to ./temp/, not over the running copies.
      a.insert(a.end(),
               {"--timeout", timeout, "--contimeout", timeout, "--include=*.dll",
                "--include=rsync" + settings.exeSuffix, "--exclude=*", repo + "/Launcher/", "./temp/"});
      break;
   case RsyncLauncherExecutableRun:
      a.insert(a.end(), {"--timeout", timeout, "--contimeout", timeout, "--include=*.exe",
                         repo + "/Launcher/PlayKestrovaGames" + settings.exeSuffix, "./temp/"});
      break;
   case RsyncGameDryRun:
      // The pack list comes before --exclude=*.dat, so the listed .dat files survive that rule,
      // since rsync applies the first rule that matches.
      a.insert(a.end(), {"--include=*.exe", "--include-from", "data/excludes/cppacks.dcp", "--exclude=*.dat",
                         "--delete", "--timeout", timeout, "--contimeout", timeout, "--exclude-from",
                         getGameExcludeList(settings.dedicated, settings.developer), repo, "./Kestrova"});
      break;
   case RsyncGameRun:
      a.insert(a.end(), {"--timeout", timeout, "--contimeout", timeout, "--include=*.exe", "--include-from",
                         "data/excludes/cppacks.dcp", "--exclude=*.dat", "--delete", "--exclude-from",
                         getGameExcludeList(settings.dedicated, settings.developer), repo, "./Kestrova"});
      break;
   }
   return a;
}

std::string joinArguments(const std::vector<std::string>& arguments)
{
   // Arguments are joined with single spaces and no quoting, so an argument holding a space reads
   // as two.
   std::string line;
   for (const std::string& argument : arguments)
   {
      if (!line.empty()) line += ' ';
      line += argument;
   }
   return line;
}
