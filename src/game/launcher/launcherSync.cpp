// The update state machine around the synchronisation tool: the runs'
// starters, their step functions and their outcomes. The steps run on the
// launcher thread under LauncherState::lock; whatever they do to the screen
// or the script variables is posted to the main thread.

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "core/version.h"
#include "game/launcher/launcher.h"
#include "gui/controls/guiBitmapButtonCtrl.h"
#include "gui/controls/guiProgressCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "platform/platform.h"
#include "platform/platformPath.h"
#include "platform/platformString.h"
#include "platform/platformUpdateFiles.h"

namespace
{
// ---- the launcher's own children --------------------------------------------------

std::vector<const char*> pointersOf(const std::vector<std::string>& argv)
{
   // The pointers borrow each string's buffer, so they stay valid only while argv lives unchanged;
   // both callers use them before returning.
   std::vector<const char*> pointers;
   for (const std::string& argument : argv)
      pointers.push_back(argument.c_str());
   return pointers;
}

// Adapts a ChildProcess to the LauncherChild interface that the state machine reads through
// s->child.
class SystemChild : public LauncherChild
{
public:
   bool start(const std::vector<std::string>& argv, const char* directory, bool script) override
   {
      // An empty vector starts nothing and returns false, which also guards pointers[0] below.
      if (argv.empty()) return false;
      const std::vector<const char*> pointers = pointersOf(argv);
      // In script mode the first element names the script and only the rest are its arguments, so
      // three elements pass a count of 2 from the second pointer; otherwise all three, program
      // included, go to start with a count of 3.
      if (script)
         return mProcess.startScript(pointers[0], S32(pointers.size()) - 1, pointers.data() + 1, directory);
      return mProcess.start(pointers[0], S32(pointers.size()), pointers.data(), directory);
   }
   ChildProcess::ReadResult read(void* buffer, U32 size, U32& bytesRead) override
   {
      return mProcess.read(buffer, size, bytesRead);
   }
   S32 getExitCode() override { return mProcess.getExitCode(); }
   bool terminate() override { return mProcess.terminate(0); }

private:
   ChildProcess mProcess;
};

// Returns a new heap object that the caller owns; startRsyncProcess keeps it in s->child and
// deletes the previous one before asking for the next.
LauncherChild* createSystemChild()
{
   return new SystemChild;
}

// Splits script and program the same way as SystemChild::start, but keeps nothing to read from or
// stop afterwards.
bool startSystemDetached(const std::vector<std::string>& argv, const char* directory, bool script)
{
   if (argv.empty()) return false;
   const std::vector<const char*> pointers = pointersOf(argv);
   if (script)
      return ChildProcess::startScriptDetached(pointers[0], S32(pointers.size()) - 1, pointers.data() + 1,
                                               directory);
   return ChildProcess::startDetached(pointers[0], S32(pointers.size()), pointers.data(), directory);
}

// ---- effects on the screen ------------------------------------------------------------

void postPage(S32 page, bool flag, bool loginPanel)
{
   // The effect runs later on the main thread, so gLauncherState is checked then rather than now;
   // if it is null by that time, nothing changes.
   postLauncherEffect(
       [page, flag, loginPanel]()
       {
          if (!gLauncherState) return;
          setDialogPage(page, flag);
          if (loginPanel) setLoginControlsVisible(true);
       });
}

// A page whose flag is "$pref::allowGameToLaunch" as the main thread finds it.
void postPageWithLaunchFlag(S32 page)
{
   postLauncherEffect(
       [page]()
       {
          if (!gLauncherState) return;
          setDialogPage(page, Con::getBoolVariable("$pref::allowGameToLaunch", false));
          setLoginControlsVisible(true);
       });
}

void postLoginPanel(bool visible)
{
   postLauncherEffect(
       [visible]()
       {
          if (gLauncherState) setLoginControlsVisible(visible);
       });
}

// The lambda copies text, so the caller's string may go away before the effect runs.
void postProgressText(const std::string& text)
{
   postLauncherEffect(
       [text]()
       {
          if (gLauncherState && gLauncherState->progressText)
             gLauncherState->progressText->setText(text.c_str());
       });
}

void postProgressBar(const std::string& value)
{
   postLauncherEffect(
       [value]()
       {
          if (gLauncherState && gLauncherState->progressBar)
             gLauncherState->progressBar->setScriptValue(value.c_str());
       });
}

// "%f" gives six decimals, so 0.25f becomes "0.250000", the text the progress bar takes as its
// script value.
std::string formatFloat(F32 value)
{
   char text[32];
   Platform::stringPrintf(text, sizeof(text), "%f", value);
   return text;
}

// ---- the runs' hand-over --------------------------------------------------------------

// The machine stops in SELF_UPDATE; the main thread does the rest.
void beginSelfUpdate(LauncherState* s)
{
   // The child is stopped before the state changes, so no run keeps writing while the main thread
   // carries out the self update.
   terminateRsyncProcess(s);
   s->state = SELF_UPDATE;
   postLauncherEffect(
       []()
       {
          if (gLauncherState) startSelfUpdate(gLauncherState);
       });
}

void beginGameStart(LauncherState* s)
{
   // GAME_STARTED makes every later step do nothing and keeps processDryRun from starting the game
   // a second time.
   s->state = GAME_STARTED;
   postLauncherEffect(
       []()
       {
          if (gLauncherState) startGame(gLauncherState);
       });
}

void startRealRun(LauncherState* s, S32 state, S32 page, RsyncRun run)
{
   // The state is set before the child starts, so the next step reads its output through
   // processRealRun in the default case.
   s->state = state;
   postPage(page, false, true);
   startRsyncProcess(s, buildRsyncArguments(run, s->runSettings));
}

std::string inFolder(const LauncherState* s, const char* relative)
{
   // With no install folder the relative path stands as is, e.g. "temp"; with a folder F it
   // becomes "F/temp".
   return s->installFolder.empty() ? std::string(relative) : s->installFolder + "/" + relative;
}

void writeContentPackList(LauncherState* s)
{
   // The list goes into the install folder, the directory the child runs in, so the relative
   // "data/excludes/cppacks.dcp" in the game runs' arguments finds it.
   const std::string path = inFolder(s, "data/excludes/cppacks.dcp");
   FileStream out;
   // A failed open or write is only logged; the game dry run still starts.
   if (!out.open(path.c_str(), FileStream::AccessWrite) ||
       !out.write(U32(s->contentPackList.size()), s->contentPackList.data()))
      Con::errorf("writeContentPackList - cannot write '%s'.", path.c_str());
   out.close();
}

// ---- reading the child ---------------------------------------------------------------

// At most this much output is taken in one step; the rest waits for the
// next, 32 ms later.
const U32 StepOutputBudget = 256 * 1024;
// The dry run's text is searched whole; beyond this only its end is kept.
const size_t DryRunOutputLimit = 64 * 1024;

ChildProcess::ReadResult readChild(LauncherState* s, char* buffer, U32 size, U32& got)
{
   got = 0;
   // With no child the output counts as ended, and childExitCode then reports -1.
   if (!s->child) return ChildProcess::ReadEnd;
   return s->child->read(buffer, size, got);
}

S32 childExitCode(LauncherState* s)
{
   return s->child ? s->child->getExitCode() : -1;
}

// Dry run (states 4 and 8): counts what would be transferred.
void processDryRun(LauncherState* s, bool game)
{
   // The name labels console lines only.
   const char* const name = game ? "ProcessCheckForUpdates" : "ProcessCheckForLauncherUpdates";
   char chunk[1024];
   U32 taken = 0;
   for (;;)
   {
      U32 got = 0;
      const ChildProcess::ReadResult result = readChild(s, chunk, sizeof(chunk), got);
      // Nothing more is available yet; the next step reads on from here.
      if (result == ChildProcess::ReadPending) return;
      if (result == ChildProcess::ReadData)
      {
         const std::string text(chunk, got);
         Con::printf("%s", text.c_str());
         s->dryRunOutput += text;
         // Past 64 KiB only the newest 32 KiB are kept, e.g. 65,600 bytes lose their first 32,832;
         // the statistics that hold the file count come at the end of the output.
         if (s->dryRunOutput.size() > DryRunOutputLimit)
            s->dryRunOutput.erase(0, s->dryRunOutput.size() - DryRunOutputLimit / 2);
         // The whole kept text is classified after each chunk, so a message split between two
         // reads is still found.
         const RsyncOutputEvent event = classifyRsyncOutput(s->dryRunOutput.c_str());
         if (event == RsyncOutputConnectFailed)
         {
            Con::printf("%s - failed to connect to", name);
            Con::printf("%s", s->dryRunOutput.c_str());
            onRsyncConnectFailed(s);
            return;
         }
         if (event == RsyncOutputWriteDenied)
         {
            onWriteDenied(s);
            return;
         }
         // Once 256 KiB have been read in this step, it yields even if more output is waiting.
         taken += got;
         if (taken >= StepOutputBudget) return;
         continue;
      }

      // Output has ended, so only the exit code decides now.
      const S32 code = childExitCode(s);
      // Output can end before the process does; the next step asks again.
      if (code == ChildProcess::StillActive) return;
      s->filesToTransfer = parseRsyncFileCount(s->dryRunOutput.c_str());
      // A count is only good from a run that ended well.
      if (code != 0 && s->filesToTransfer >= 0)
      {
         Con::errorf("%s - the tool ended with code %d.", name, code);
         s->filesToTransfer = -1;
      }

      // A positive count checks that the installation can be written, then runs for real. A
      // negative count means no usable count and is shown as a connect failure. Zero for the
      // launcher moves on to the game's dry run. Zero for the game means done, and the game starts
      // unless it has already.
      if (s->filesToTransfer > 0)
         startWriteCheck(s);
      else if (s->filesToTransfer < 0)
      {
         Con::printf(game ? "ProcessCheckForUpdates - -1" : "ProcessCheckForLauncherUpdates - numfiles -1");
         Con::printf("%s", "");
         onRsyncConnectFailed(s);
      }
      else if (!game)
      {
         // The state changes before the new child starts, so the next step reads that child as the
         // game's dry run.
         s->state = GAME_CHECK;
         postProgressText("Please Wait.  Checking for updates....");
         postLauncherEffect(
             []()
             {
                if (gLauncherState && gLauncherState->quitButton)
                   gLauncherState->quitButton->setDataField(gStringTable->insert("Command"), nullptr,
                                                            "quit();");
             });
         startGameDryRun(s);
      }
      else if (s->state != GAME_STARTED)
      {
         s->state = DONE;
         postProgressText("Done");
         postProgressBar("1.0");
         beginGameStart(s);
      }
      return;
   }
}

// Appends a piece of output to the accumulator; a NUL would hide the rest
// of the text, so it is dropped.
void appendOutput(LauncherState* s, const char* piece, U32 got)
{
   // The used + 1 bound keeps the last slot of s->output for the terminator; bytes past it are
   // dropped without notice.
   size_t used = std::strlen(s->output);
   for (U32 i = 0; i < got && used + 1 < sizeof(s->output); ++i)
      if (piece[i] != '\0') s->output[used++] = piece[i];
   s->output[used] = '\0';
}

// Write check (state 12): the batch file says "Access is denied" when the
// installation cannot be written.
void processWriteCheck(LauncherState* s)
{
   // The exit code is read before the output is drained, so when it is not StillActive the child
   // had already ended and the loop below sees everything it wrote.
   const S32 code = childExitCode(s);
   char piece[32];
   U32 taken = 0;
   for (;;)
   {
      U32 got = 0;
      const ChildProcess::ReadResult result = readChild(s, piece, sizeof(piece), got);
      if (result == ChildProcess::ReadEnd) break;
      // A pending read may still carry bytes, so they are appended before the loop can return.
      appendOutput(s, piece, got);
      // At 1024 characters the text is logged, searched and emptied so the fixed buffer never
      // fills.
      if (std::strlen(s->output) >= 1024)
      {
         Con::printf("WriteCheck: %s", s->output);
         if (std::strstr(s->output, "Access is denied"))
         {
            onWriteDenied(s);
            return;
         }
         s->output[0] = '\0';
      }
      if (result == ChildProcess::ReadPending) return;
      taken += got;
      if (taken >= StepOutputBudget) return;
   }

   Con::printf("Write Check %s", s->output);
   if (std::strstr(s->output, "Access is denied"))
   {
      onWriteDenied(s);
      return;
   }
   // The output ended but the script may still be running; the next step reads again.
   if (code == ChildProcess::StillActive) return;
   // The accumulator keeps the check's text into the real run.
   if (s->gameRun)
      startRealRun(s, GAME_UPDATE, 2, RsyncGameRun);
   else
      startRealRun(s, LAUNCHER_UPDATE, 1, RsyncLauncherRun);
}

// The real runs: where each ends and what follows it.
struct RealRun
{
   // Used in the error line when the tool exits nonzero after printing its summary.
   const char* name;
   const char* connectMessage;
   // Printed when the run ends incomplete, just before onUpdateFailed.
   const char* catchAll;
   // The state entered once the run completes; finishRealRun skips its checks when the state
   // already equals it.
   S32 doneState;
   // Entering the done state also shows "Done" and a full bar.
   bool showDone;
   // Called after completion to start the next run or hand over to the main thread.
   void (*next)(LauncherState*);
};

const RealRun& realRunOf(S32 state)
{
   static const RealRun launcher = {"ProcessLauncherUpdates",
                                    "ProcessLauncherUpdates - failed to connect to",
                                    "ProcessLauncherUpdates catchall LAUNCHER_DONE",
                                    LAUNCHER_DONE,
                                    false,
                                    startLauncherDllUpdate};
   static const RealRun libraries = {"ProcessLauncherRsyncUpdates",
                                     "ProcessLauncherRsyncUpdates - failed to connect to",
                                     "ProcessLauncherRsyncUpdate catchall LAUNCHER_UPDATE_BINARY",
                                     LAUNCHER_UPDATE_BINARY,
                                     false,
                                     startLauncherExeUpdate};
   static const RealRun executable = {"ProcessLauncherBinaryUpdate",
                                      "ProcessLauncherBinaryUpdate - failed to connect to",
                                      "ProcessLauncherBinaryUpdates catchall LAUNCHER_DONE",
                                      LAUNCHER_DONE,
                                      true,
                                      beginSelfUpdate};
   static const RealRun game = {
       "ProcessUpdates", "ProcessUpdates - failed to connect to", "ProcessUpdates catchall DONE", DONE, true,
       beginGameStart};
   // Any state not listed, GAME_UPDATE included, gets the game's entry. The launcher chain goes
   // main run, then libraries into temp/, then the executable, then the self update; the game run
   // ends by starting the game.
   switch (state)
   {
   case LAUNCHER_UPDATE:
      return launcher;
   case LAUNCHER_UPDATE_RSYNC:
      return libraries;
   case LAUNCHER_UPDATE_BINARY:
      return executable;
   default:
      return game;
   }
}

void enterDoneState(LauncherState* s, const RealRun& run)
{
   s->state = run.doneState;
   // Only the executable run and the game run set showDone, so the earlier launcher runs leave the
   // text and bar as they were.
   if (run.showDone)
   {
      postProgressBar("1.0");
      postProgressText("Done");
   }
}

// Steps 5 and 6 over the collected text; false when the run failed.
bool processRunText(LauncherState* s, const RealRun& run)
{
   Con::printf("%s", s->output);
   // This counts the markers in the current batch of text only; the running total is
   // filesTransferred.
   const S32 finished = countRsyncTransfers(s->output);
   if (finished > 0)
   {
      s->filesTransferred += finished;
      // For example, 3 of 12 files makes the bar "0.250000" and, from the second file on, the text
      // "Downloading Updates 25%".
      postProgressBar(formatFloat(rsyncProgressFraction(s->filesTransferred, s->filesToTransfer)));
      if (s->filesTransferred > 1)
      {
         char text[64];
         Platform::stringPrintf(text, sizeof(text), "Downloading Updates %d%%",
                                rsyncPercent(s->filesTransferred, s->filesToTransfer));
         postProgressText(text);
      }
   }
   switch (classifyRsyncOutput(s->output))
   {
   case RsyncOutputConnectFailed:
      Con::printf("%s", run.connectMessage);
      Con::printf("%s", s->output);
      onRsyncConnectFailed(s);
      return false;
   case RsyncOutputWriteDenied:
      onWriteDenied(s);
      return false;
   case RsyncOutputSummary:
      // Done only once the tool also exits with 0: it prints its summary
      // before failing with code 23 too.
      s->sawSummary = true;
      break;
   default:
      break;
   }
   // Emptying the text after it is handled keeps the next call from counting the same markers
   // twice.
   s->output[0] = '\0';
   return true;
}

// Output ended and nothing is left to read: complete, or failed.
void finishRealRun(LauncherState* s, const RealRun& run, S32 code)
{
   // Being in the done state already means an earlier call finished the checks; only next runs.
   if (S32(s->state) != run.doneState)
   {
      // A full count can stand in for a missing summary: 12 of 12 files gives 100.
      const bool counted = rsyncPercent(s->filesTransferred, s->filesToTransfer) >= 100;
      // Exit code 0 is needed in every case, e.g. a summary followed by code 23 still fails.
      if (code == 0 && (s->sawSummary || counted))
         enterDoneState(s, run);
      else
      {
         if (code != 0 && s->sawSummary) Con::errorf("%s - the tool ended with code %d.", run.name, code);
         Con::printf("%s", run.catchAll);
         onUpdateFailed(s);
         return;
      }
   }
   run.next(s);
}

// Real runs (states 5, 6, 7, 9, 11 and any unknown number).
void processRealRun(LauncherState* s)
{
   // The entry follows the state at the start of this step.
   const RealRun& run = realRunOf(s->state);
   char piece[32];
   U32 taken = 0;
   for (;;)
   {
      U32 got = 0;
      const ChildProcess::ReadResult result = readChild(s, piece, sizeof(piece), got);
      if (result == ChildProcess::ReadEnd)
      {
         const S32 code = childExitCode(s);
         // The end of the output comes before the exit code.
         if (code == ChildProcess::StillActive) return;
         // Leftover text under 1024 characters is handled first; the loop then reads again, gets
         // ReadEnd and, with the buffer empty, finishes the run.
         if (s->output[0] != '\0')
         {
            if (!processRunText(s, run)) return;
            continue;
         }
         finishRealRun(s, run, code);
         return;
      }
      appendOutput(s, piece, got);
      // A full 1024-character batch is handled mid-stream, so progress shows while the tool is
      // still writing.
      if (std::strlen(s->output) >= 1024 && !processRunText(s, run)) return;
      if (result == ChildProcess::ReadPending) return;
      taken += got;
      if (taken >= StepOutputBudget) return;
   }
}
} // namespace

// The machine's children come from this table: createSystemChild for runs it reads,
// startSystemDetached for detached starts.
LauncherSystem gLauncherSystem = {createSystemChild, startSystemDetached};

// ---- the machine -------------------------------------------------------------------------

void processLauncherState(LauncherState* state)
{
   if (!state) return;
   // The mutex is recursive because the step functions call starters that lock it again on the
   // same thread.
   std::lock_guard<std::recursive_mutex> guard(state->lock);
   // After stopLauncherUpdates, every step returns here.
   if (state->stopping) return;
   switch (S32(state->state))
   {
   case CHECKING_NETWORK:
      // The bar sweeps while the network is checked: +0.005 per step wraps past 1.0 to 0, about
      // 200 steps a sweep.
      state->progressValue += 0.005f;
      if (state->progressValue > 1.0f) state->progressValue = 0.0f;
      postProgressBar(formatFloat(state->progressValue));
      break;
   // These states have ended or handed over; there is nothing to read.
   case NETWORK_FAILED:
   case UPDATE_FAILED:
   case WRITE_DENIED:
   case LAUNCHER_DONE:
   case SELF_UPDATE:
   case GAME_STARTED:
      break;
   case LAUNCHER_CHECK:
      processDryRun(state, false);
      break;
   case GAME_CHECK:
      processDryRun(state, true);
      break;
   case WRITE_CHECK:
      processWriteCheck(state);
      break;
   // Every other number, including ones with no name here, is handled as a real run.
   default:
      processRealRun(state);
      break;
   }
}

// ---- starting and ending runs ---------------------------------------------------------

bool startRsyncProcess(LauncherState* s, const std::vector<std::string>& argv, bool script)
{
   std::lock_guard<std::recursive_mutex> guard(s->lock);
   // Any child still running is stopped before its object is deleted and replaced below.
   terminateRsyncProcess(s);
   // Set before the start is tried, so even a failed start leaves terminateRsyncProcess free to
   // query the new object.
   s->childStarted = true;
   // Each start clears the dry-run text and the summary flag, so nothing from the previous run is
   // classified again.
   s->dryRunOutput.clear();
   s->sawSummary = false;
   delete s->child;
   s->child = gLauncherSystem.createChild();
   // A refused vector starts nothing; the step sees the output end.
   if (argv.empty() || !s->child) return false;
   // The child runs in the install folder, or where the launcher runs when no folder is set.
   return s->child->start(argv, s->installFolder.empty() ? nullptr : s->installFolder.c_str(), script);
}

void terminateRsyncProcess(LauncherState* s)
{
   std::lock_guard<std::recursive_mutex> guard(s->lock);
   // Only a child still running is terminated; its object stays in s->child for later reads.
   if (s->childStarted && s->child && s->child->getExitCode() == ChildProcess::StillActive)
      s->child->terminate();
}

void stopLauncherUpdates(LauncherState* s)
{
   if (!s) return;
   std::lock_guard<std::recursive_mutex> guard(s->lock);
   // Setting stopping makes every later processLauncherState return before doing anything.
   s->stopping = true;
   terminateRsyncProcess(s);
}

void startLauncherDryRun(LauncherState* s)
{
   if (!s) return;
   std::lock_guard<std::recursive_mutex> guard(s->lock);
   // A new check replaces one under way, even when it starts nothing.
   terminateRsyncProcess(s);
   // These resets keep a count, text or game flag from an earlier check from deciding this one.
   s->gameRun = false;
   s->childStarted = false;
   s->filesToTransfer = -1;
   s->output[0] = '\0';

   // The settings are read from script variables once here and reused by every later run of this
   // check.
   RsyncRunSettings& settings = s->runSettings;
   settings.program = Con::getVariable("$RSYNC::program");
   // The suffix is added to the fetched tool and executable names on Windows hosts only.
   settings.exeSuffix = Platform::getHostPathMode() == Platform::PathMode::Windows ? ".exe" : "";
   settings.port = parseLauncherPort(Con::getVariable("$RankServer::port"));
   // A bandwidth limit of 150 and a timeout of 160 apply when the variables are unset.
   settings.bwlimit = Con::getIntVariable("$RSYNC::bwlimit", 150);
   settings.timeout = Con::getIntVariable("$RSYNC::timeout", 160);
   settings.repository = s->repository;
   settings.dedicated = s->dedicated;
   settings.developer = Platform::stringCompareNoCase(currentGameTypeString(), "DEVELOPER") == 0;
   // The pack list is built now and written to disk by startGameDryRun.
   s->contentPackList = buildContentPackList(Con::getVariable("$LoggedIn_contentPacks"));

   postProgressText("Downloading Updates 0%");
   postProgressBar("0.0");
   const std::vector<std::string> argv = buildRsyncArguments(RsyncLauncherDryRun, settings);
   if (argv.empty())
   {
      // The repository came from the web service and was refused.
      onRsyncConnectFailed(s);
      return;
   }
   startRsyncProcess(s, argv);
}

void startGameDryRun(LauncherState* s)
{
   std::lock_guard<std::recursive_mutex> guard(s->lock);
   // gameRun makes processWriteCheck continue with the game run instead of the launcher run.
   s->gameRun = true;
   s->filesToTransfer = -1;
   s->output[0] = '\0';
   // Written before the arguments are built, since both game runs read it through --include-from.
   writeContentPackList(s);
   postProgressText("Downloading Updates 0%");
   postProgressBar("0.0");
   const std::vector<std::string> argv = buildRsyncArguments(RsyncGameDryRun, s->runSettings);
   Con::printf("%s", joinArguments(argv).c_str());
   startRsyncProcess(s, argv);
}

void startWriteCheck(LauncherState* s)
{
   std::lock_guard<std::recursive_mutex> guard(s->lock);
   s->state = WRITE_CHECK;
   postPage(0, false, false);
   postLoginPanel(false);
   // The batch file runs in script mode with no arguments; a failed start ends the update as
   // failed.
   if (!startRsyncProcess(s, {inFolder(s, "writeCheck.bat")}, true))
   {
      Con::errorf("startWriteCheck - cannot run writeCheck.bat.");
      onUpdateFailed(s);
   }
}

void startLauncherDllUpdate(LauncherState* s)
{
   std::lock_guard<std::recursive_mutex> guard(s->lock);
   // The state is set before temp/ is emptied, so a failure there ends in UPDATE_FAILED.
   s->state = LAUNCHER_UPDATE_RSYNC;
   postPage(1, false, true);
   // temp/ then holds only what this run and the next fetch.
   if (!Platform::emptyFolder(inFolder(s, "temp").c_str()))
   {
      onUpdateFailed(s);
      return;
   }
   startRsyncProcess(s, buildRsyncArguments(RsyncLauncherLibrariesRun, s->runSettings));
}

void startLauncherExeUpdate(LauncherState* s)
{
   std::lock_guard<std::recursive_mutex> guard(s->lock);
   s->state = LAUNCHER_UPDATE_BINARY;
   postPage(1, false, true);
   startRsyncProcess(s, buildRsyncArguments(RsyncLauncherExecutableRun, s->runSettings));
}

// ---- outcomes --------------------------------------------------------------------------

void onRsyncConnectFailed(LauncherState* s)
{
   Con::printf("RsyncFailedToConnect");
   // The page's launch flag is the preference as the main thread finds it.
   s->state = UPDATE_FAILED;
   postPageWithLaunchFlag(LauncherPageCannotConnect);
}

void onUpdateFailed(LauncherState* s)
{
   Con::printf("downloadFailedToUpdate");
   s->state = UPDATE_FAILED;
   // $pref::allowGameToLaunch is cleared and saved on the main thread, and the failure page shows
   // with the flag false.
   postLauncherEffect(
       []()
       {
          Con::setBoolVariable("$pref::allowGameToLaunch", false);
          writeLauncherPreferences(true);
       });
   postPage(LauncherPageUpdateFailed, false, true);
}

void onWriteDenied(LauncherState* s)
{
   // The tool is stopped first; here the preference is set true and saved, and the page reads it
   // back on the main thread.
   terminateRsyncProcess(s);
   s->state = WRITE_DENIED;
   postLauncherEffect(
       []()
       {
          Con::setBoolVariable("$pref::allowGameToLaunch", true);
          writeLauncherPreferences(true);
       });
   postPageWithLaunchFlag(LauncherPageWriteDenied);
}

void onNetworkFailed(LauncherState* s)
{
   s->state = NETWORK_FAILED;
   postPage(6, false, true);
}
