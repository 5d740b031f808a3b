// The updater's process-free half: the synchronisation tool's recorded
// outputs (old releases and Debian's), the checks on web-service texts that
// reach command lines, and the argument vectors of the runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/consoleTestFixture.h"
#include "game/launcher/launcherUpdate.h"

namespace
{
// Recorded outputs. Old releases say "xfer#", "to-check" and print counts
// bare; Debian's says "xfr#", "to-chk", names the side and groups digits.
const char* const OldUpdateDryRun = "receiving file list ... done\n"
                              "\n"
                              "Number of files: 12\n"
                              "Number of files transferred: 3\n"
                              "Total file size: 52310 bytes\n"
                              "Total transferred file size: 2810 bytes\n"
                              "\n"
                              "sent 148 bytes  received 512 bytes  1320.00 bytes/sec\n"
                              "total size is 52310  speedup is 79.26\n";
const char* const DebianUpdateDryRun = "\n"
                                 "Number of files: 1,240 (reg: 1,234, dir: 6)\n"
                                 "Number of created files: 1,234 (reg: 1,234)\n"
                                 "Number of deleted files: 0\n"
                                 "Number of regular files transferred: 1,234\n"
                                 "Total file size: 40,123 bytes\n"
                                 "\n"
                                 "sent 20 bytes  received 40,123 bytes  26,762.00 bytes/sec\n"
                                 "total size is 40,123  speedup is 1.00 (DRY RUN)\n";
const char* const OldUpdateConnectFailed =
    "rsync: failed to connect to 127.0.0.1: Connection refused (111)\n"
    "rsync error: error in socket IO (code 10) at clientserver.c(122) [receiver=3.0.9]\n";
const char* const DebianUpdateConnectFailed =
    "rsync: [Receiver] failed to connect to 127.0.0.1 (127.0.0.1): Connection refused (111)\n"
    "rsync error: error in socket IO (code 10) at clientserver.c(139) [Receiver=3.2.7]\n";
const char* const DebianUpdatePermissionDenied =
    "rsync: [Receiver] mkstemp \"/srv/Kestrova/.pack_A.dat.q2W9xk\" failed: Permission denied (13)\n";
const char* const WriteCheckDenied = "Access is denied.\r\n";
// The summary comes before the failing exit code.
const char* const DebianCode23 =
    "rsync: [sender] link_stat \"/pack_B.dat\" (in kg) failed: No such file or directory (2)\n"
    "\n"
    "sent 43 bytes  received 1,180 bytes  2,446.00 bytes/sec\n"
    "total size is 1,024  speedup is 0.84\n"
    "rsync error: some files/attrs were not transferred (see previous errors) (code 23) at main.c(1865) "
    "[generator=3.2.7]\n";
} // namespace

TEST(LauncherUpdateOutput, FileCounts)
{
   struct Case
   {
      const char* name;
      const char* text;
      S32 count;
   } cases[] = {
       {"old summary", OldUpdateDryRun, 3},
       {"Debian summary with separators", DebianUpdateDryRun, 1234},
       {"zero files", "Number of files transferred: 0\n", 0},
       {"no count line", "receiving file list ... done\n", -1},
       {"connect failure", DebianUpdateConnectFailed, -1},
       {"label without digits", "Number of files transferred: \n", -1},
       {"a comma ends the number unless digits follow", "Number of files transferred: 12,\n", 12},
       {"too large stays at the top", "Number of regular files transferred: 99,999,999,999\n", 0x7fffffff},
       {"no text", nullptr, -1},
   };
   for (const Case& c : cases)
      EXPECT_EQ(parseRsyncFileCount(c.text), c.count) << c.name;
}

TEST(LauncherUpdateOutput, TransferCounts)
{
   struct Case
   {
      const char* name;
      const char* text;
      S32 count;
   } cases[] = {
       {"old progress line", "pack_A.dat\n        1024 100%    0.00kB/s    0:00:00 (xfer#1, to-check=2/4)\n",
        1},
       {"Debian progress line",
        "pack_A.dat\n          1,024 100%    1.18MB/s    0:00:00 (xfr#1, to-chk=2/4)\n", 1},
       {"two files", "a\n 5 100% (xfr#1, to-chk=1/2)\nb\n 5 100% (xfr#2, to-chk=0/2)\n", 2},
       {"a file name holding ( adds one", "map (1).mis\n 5 100% (xfer#3, to-check=0/3)\n", 2},
       {"marker at the very start adds nothing",
        "(xfer#1, to-check=1/2)\nb\n 5 100% (xfer#2, to-check=0/2)\n", 0},
       {"Debian marker at the very start", "(xfr#1, to-chk=0/1)\n", 0},
       {"parenthesis without a marker", "receiving (incremental) file list\n", 0},
       {"empty", "", 0},
   };
   for (const Case& c : cases)
      EXPECT_EQ(countRsyncTransfers(c.text), c.count) << c.name;
}

TEST(LauncherUpdateOutput, PercentNeverAbove100)
{
   struct Case
   {
      S32 transferred, toTransfer, percent;
      F32 fraction;
   } cases[] = {
       {0, 4, 0, 0.0f},
       {1, 4, 25, 0.25f},
       {3, 4, 75, 0.75f},
       {4, 4, 100, 1.0f},
       // Counts keep growing across the launcher runs and "(" in names.
       {9, 4, 100, 1.0f},
       {5, -1, 0, 0.0f},
       {5, 0, 0, 0.0f},
       {0x7fffffff, 1, 100, 1.0f},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(rsyncPercent(c.transferred, c.toTransfer), c.percent) << c.transferred << "/" << c.toTransfer;
      EXPECT_FLOAT_EQ(rsyncProgressFraction(c.transferred, c.toTransfer), c.fraction);
   }
}

TEST(LauncherUpdateOutput, OutcomesAndTheirPages)
{
   struct Case
   {
      const char* name;
      const char* text;
      RsyncOutputEvent event;
   } cases[] = {
       {"old connect failure", OldUpdateConnectFailed, RsyncOutputConnectFailed},
       {"Debian connect failure", DebianUpdateConnectFailed, RsyncOutputConnectFailed},
       {"Debian generator side", "rsync: [generator] failed to connect to x: y\n", RsyncOutputConnectFailed},
       {"permission denied", DebianUpdatePermissionDenied, RsyncOutputWriteDenied},
       {"write check access denied", WriteCheckDenied, RsyncOutputWriteDenied},
       {"old summary", OldUpdateDryRun, RsyncOutputSummary},
       {"Debian summary", DebianUpdateDryRun, RsyncOutputSummary},
       {"summary before code 23", DebianCode23, RsyncOutputSummary},
       {"progress only", "a\n 5 100% (xfr#1, to-chk=1/2)\n", RsyncOutputNothing},
       {"bracket on another line", "rsync: [x\n] failed to connect to\n", RsyncOutputNothing},
       {"not the tool's message", "failed to connect to x\n", RsyncOutputNothing},
   };
   for (const Case& c : cases)
      EXPECT_EQ(classifyRsyncOutput(c.text), c.event) << c.name;

   // Done needs the summary and exit code 0: code 23 after a summary fails.
   EXPECT_TRUE(isRsyncRunComplete(true, 0));
   EXPECT_FALSE(isRsyncRunComplete(true, 23));
   EXPECT_FALSE(isRsyncRunComplete(false, 0));
   EXPECT_FALSE(isRsyncRunComplete(true, 259));

   EXPECT_EQ(LauncherPageCannotConnect, 4);
   EXPECT_EQ(LauncherPageUpdateFailed, 5);
   EXPECT_EQ(LauncherPageWriteDenied, 7);
}

TEST(LauncherUpdateTexts, Repositories)
{
   struct Case
   {
      const char* text;
      bool valid;
   } cases[] = {
       {"127.0.0.1::kg", true},
       {"updates.example-host.net::kg/Release_2/x-y", true},
       {"rsync://127.0.0.1/kg", true},
       {"rsync://127.0.0.1:8873/kg/sub", true},
       {"rsync://127.0.0.1:65535/kg", true},
       {"127.0.0.1::kg -e touch x", false},
       {"--rsh=sh", false},
       {"-e::kg", false},
       {"127.0.0.1::../x", false},
       {"127.0.0.1::kg/..", false},
       {"127.0.0.1::kg/-x", false},
       {"127.0.0.1::-kg", false},
       {"127.0.0.1:kg", false}, // one colon means a remote shell
       {"127.0.0.1::kg:x", false},
       {"127.0.0.1::", false},
       {"127.0.0.1::/kg", false},
       {"::kg", false},
       {"/srv/kg", false},
       {"127.0.0.1::kg;touch", false},
       {"127.0.0.1::kg\n", false},
       {"rsync://127.0.0.1:0/kg", false},
       {"rsync://127.0.0.1:65536/kg", false},
       {"rsync://127.0.0.1:/kg", false},
       {"rsync://127.0.0.1", false},
       {"rsync://127.0.0.1/", false},
       {"rsync://-x/kg", false},
       {"rsync://h:80:1/kg", false},
       {"", false},
       {nullptr, false},
   };
   for (const Case& c : cases)
      EXPECT_EQ(isValidRsyncRepository(c.text), c.valid) << (c.text ? c.text : "(null)");

   EXPECT_TRUE(isValidRsyncRepository(("h::" + std::string(252, 'k')).c_str()));
   EXPECT_FALSE(isValidRsyncRepository(("h::" + std::string(253, 'k')).c_str()));
}

TEST(LauncherUpdateTexts, LoginServerProtocolAndPort)
{
   struct Case
   {
      const char* name;
      bool (*check)(const char*);
      const char* text;
      bool valid;
   } cases[] = {
       {"user", isValidLoginText, "ann", true},
       {"password with symbols", isValidLoginText, "p&w%^|\"x", true},
       {"user carrying an option", isValidLoginText, "a -webserver evil:http:80", false},
       {"tab", isValidLoginText, "a\tb", false},
       {"line feed", isValidLoginText, "a\nb", false},
       {"delete character", isValidLoginText, "a\x7f", false},
       {"UTF-8 letters", isValidLoginText, "\xc3\xa9t\xc3\xa9", true},
       {"server address", isValidHostName, "127.0.0.2", true},
       {"server name", isValidHostName, "www.kestrova-games.com", true},
       {"server with &", isValidHostName, "a&b", false},
       {"server with blank", isValidHostName, "a b", false},
       {"server with leading -", isValidHostName, "-a", false},
       {"server with empty label", isValidHostName, "a..b", false},
       {"server ending in -", isValidHostName, "a-", false},
       {"empty server", isValidHostName, "", false},
       {"protocol", isValidWord, "http", true},
       {"protocol with :", isValidWord, "http:", false},
       {"protocol with &", isValidWord, "h&x", false},
       {"empty protocol", isValidWord, "", false},
       {"port", isValidPortText, "80", true},
       {"highest port", isValidPortText, "65535", true},
       {"port 0", isValidPortText, "0", false},
       {"port too high", isValidPortText, "65536", false},
       {"port with &", isValidPortText, "80&x", false},
       {"signed port", isValidPortText, "+80", false},
       {"long port", isValidPortText, "000080", false},
       {"empty port", isValidPortText, "", false},
   };
   for (const Case& c : cases)
      EXPECT_EQ(c.check(c.text), c.valid) << c.name;
   EXPECT_FALSE(isValidHostName(std::string(254, 'a').c_str()));
   EXPECT_FALSE(isValidLoginText(nullptr));

   // The game's port keeps the integer reading: empty 80, not a number 0.
   EXPECT_EQ(parseLauncherPort(""), 80);
   EXPECT_EQ(parseLauncherPort(nullptr), 80);
   EXPECT_EQ(parseLauncherPort("abc"), 0);
   EXPECT_EQ(parseLauncherPort("443"), 443);
   EXPECT_EQ(parseLauncherPort("80&x"), 80);
}

class LauncherUpdatePacks : public ConsoleTest
{
protected:
   std::vector<std::string> warnings() const
   {
      std::vector<std::string> list;
      for (const CapturedMessage& message : messages())
         if (message.level == 1) list.push_back(message.text);
      return list;
   }
};

TEST_F(LauncherUpdatePacks, ContentPackList)
{
   EXPECT_EQ(buildContentPackList("A:1,C:2"), "pack_A.dat\r\npack_C.dat\r\nrewards.dat\r\n");
   EXPECT_EQ(buildContentPackList(""), "rewards.dat\r\n");
   EXPECT_EQ(buildContentPackList("x_1-b,,"), "pack_x_1-b.dat\r\nrewards.dat\r\n");
   EXPECT_TRUE(warnings().empty());

   // Ids that could add rsync filter rules are skipped, never cut.
   EXPECT_EQ(buildContentPackList("*:1,A:2,+ x:3,../y"), "pack_A.dat\r\nrewards.dat\r\n");
   EXPECT_EQ(warnings().size(), 3u);

   const std::string longest(54, 'p'); // "pack_" + 54 + ".dat" = 63 characters
   EXPECT_EQ(buildContentPackList((longest + "," + longest + "q").c_str()),
             "pack_" + longest + ".dat\r\nrewards.dat\r\n");
   EXPECT_EQ(warnings().size(), 4u);
}

class LauncherUpdateRuns : public ConsoleTest
{
protected:
   RsyncRunSettings settings;

   void SetUp() override
   {
      ConsoleTest::SetUp();
      settings.exeSuffix = ".exe";
      settings.repository = "127.0.0.1::kg";
   }
};

TEST_F(LauncherUpdateRuns, CommandLinesJoinAsWritten)
{
   settings.port = 8873;
   settings.bwlimit = 300;
   settings.timeout = 20;
   struct Case
   {
      RsyncRun run;
      const char* line;
   } cases[] = {
       {RsyncLauncherDryRun,
        "rsync -rtcn --stats --cvs-exclude --port=8873 --bwlimit=300 --exclude=buildDemo.cs.dso --timeout 20 "
        "--contimeout 20 --include=*.exe --exclude-from data/excludes/excludesLauncherDry.txt "
        "127.0.0.1::kg/Launcher/* ./"},
       {RsyncLauncherRun,
        "rsync -rtcv --progress --cvs-exclude --port=8873 --bwlimit=300 --exclude=buildDemo.cs.dso --timeout "
        "20 "
        "--contimeout 20 --exclude-from data/excludes/excludesLauncher.txt 127.0.0.1::kg/Launcher/* ./"},
       {RsyncLauncherLibrariesRun,
        "rsync -rtcv --progress --cvs-exclude --port=8873 --bwlimit=300 --timeout 20 --contimeout 20 "
        "--include=*.dll --include=rsync.exe --exclude=* 127.0.0.1::kg/Launcher/ ./temp/"},
       {RsyncLauncherExecutableRun,
        "rsync -rtcv --progress --cvs-exclude --port=8873 --bwlimit=300 --timeout 20 --contimeout 20 "
        "--include=*.exe 127.0.0.1::kg/Launcher/PlayKestrovaGames.exe ./temp/"},
       {RsyncGameDryRun,
        "rsync -rtcn --stats --cvs-exclude --port=8873 --bwlimit=300 --include=*.exe --include-from "
        "data/excludes/cppacks.dcp --exclude=*.dat --delete --timeout 20 --contimeout 20 --exclude-from "
        "data/excludes/excludes.txt 127.0.0.1::kg ./Kestrova"},
       {RsyncGameRun,
        "rsync -rtcv --progress --cvs-exclude --port=8873 --bwlimit=300 --timeout 20 --contimeout 20 "
        "--include=*.exe --include-from data/excludes/cppacks.dcp --exclude=*.dat --delete --exclude-from "
        "data/excludes/excludes.txt 127.0.0.1::kg ./Kestrova"},
   };
   for (const Case& c : cases)
      EXPECT_EQ(joinArguments(buildRsyncArguments(c.run, settings)), c.line) << c.run;

   // Defaults of the settings are the variables' defaults.
   EXPECT_EQ(
       joinArguments(buildRsyncArguments(RsyncGameRun,
                                         RsyncRunSettings{"rsync", "", 80, 150, 160, "h::m", false, false})),
       "rsync -rtcv --progress --cvs-exclude --port=80 --bwlimit=150 --timeout 160 --contimeout 160 "
       "--include=*.exe --include-from data/excludes/cppacks.dcp --exclude=*.dat --delete --exclude-from "
       "data/excludes/excludes.txt h::m ./Kestrova");
}

TEST_F(LauncherUpdateRuns, ProgramNamesAndExcludeLists)
{
   // The tool runs by full path; fetched program names follow the platform.
   settings.program = "/usr/bin/rsync";
   settings.exeSuffix = "";
   const std::vector<std::string> libraries = buildRsyncArguments(RsyncLauncherLibrariesRun, settings);
   ASSERT_FALSE(libraries.empty());
   EXPECT_EQ(libraries[0], "/usr/bin/rsync");
   EXPECT_EQ(libraries[11], "--include=rsync");
   EXPECT_EQ(buildRsyncArguments(RsyncLauncherExecutableRun, settings).back(), "./temp/");
   EXPECT_EQ(buildRsyncArguments(RsyncLauncherExecutableRun, settings).end()[-2],
             "127.0.0.1::kg/Launcher/PlayKestrovaGames");

   struct Case
   {
      bool dedicated, developer;
      const char* list;
   } cases[] = {
       {false, false, "data/excludes/excludes.txt"},
       {true, false, "data/excludes/excludesDedicated.txt"},
       {false, true, "data/excludes/excludesDev.txt"},
       {true, true, "data/excludes/excludesDedicatedDev.txt"},
   };
   for (const Case& c : cases)
   {
      settings.dedicated = c.dedicated;
      settings.developer = c.developer;
      for (RsyncRun run : {RsyncGameDryRun, RsyncGameRun})
         EXPECT_EQ(buildRsyncArguments(run, settings).end()[-3], c.list) << c.dedicated << c.developer;
   }
}

TEST_F(LauncherUpdateRuns, RefusedRepositoryBuildsNothing)
{
   // Refused before any vector is built: nothing can start with it.
   for (const char* repository : {"127.0.0.1::kg -e touch x", "--rsh=sh", "127.0.0.1::../x"})
   {
      messages().clear();
      settings.repository = repository;
      for (RsyncRun run : {RsyncLauncherDryRun, RsyncLauncherRun, RsyncLauncherLibrariesRun,
                           RsyncLauncherExecutableRun, RsyncGameDryRun, RsyncGameRun})
         EXPECT_TRUE(buildRsyncArguments(run, settings).empty()) << repository;
      ASSERT_FALSE(messages().empty());
      EXPECT_EQ(messages().back().level, 2);
      EXPECT_EQ(messages().back().text,
                std::string("startRsyncProcess - refusing repository '") + repository + "'.");
   }
}
