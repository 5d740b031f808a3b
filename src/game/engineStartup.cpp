// Start-up and shutdown stages shared by the game program and the launcher.

#include "game/engineStartup.h"

#include <cstdio>

#include "audio/audio.h"
#include "audio/audioOpenAL.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/telnetConsole.h"
#include "console/telnetDebugger.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/bitmapRoutines.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "gui/core/guiCanvas.h"
#include "math/mMathFn.h"
#include "platform/gameInterface.h"
#include "platform/idleWait.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformFont.h"
#include "platform/platformMessageBox.h"
#include "platform/platformNet.h"
#include "platform/platformProcessor.h"
#include "platform/platformString.h"
#include "platform/platformUtil.h"
#include "platform/platformWindow.h"
#include "platform/timeManager.h"
#include "sceneGraph/objectTypes.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "console/consoleDoc.h"

namespace
{
// Console category of assertion reports.
const S32 AssertCategory = 1;

// Frame allocator size (3 MB).
const U32 FrameAllocatorSize = 0x300000;

// First of the three assertion hooks handed to PlatformAssert in startEngineServices: tells it
// whether console output is available yet.
bool consoleActive()
{
   return Con::isActive();
}

// Assertion reports go to the console under AssertCategory, as errors or as warnings.
void consoleAssertLine(bool error, const char* line)
{
   if (error)
      Con::typedErrorf(AssertCategory, "%s", line);
   else
      Con::typedWarnf(AssertCategory, "%s", line);
}

// Scripts silence assertions by setting $FP::DisableAsserts to true.
bool assertsDisabled()
{
   return Con::getBoolVariable("$FP::DisableAsserts");
}

// Processor::init prints what it finds about the processor through this.
void consolePrintLine(const char* line)
{
   Con::printf("%s", line);
}

// One script global name and the type bit stored into it by publishTypeMasks.
struct TypeMask
{
   const char* name;
   S32 value;
};

// Object type masks published to scripts, in registration order.
const TypeMask gTypeMasks[] = {
    {"$TypeMasks::StaticObjectType", TypeMasks::StaticObjectType},
    {"$TypeMasks::EnvironmentObjectType", TypeMasks::EnvironmentObjectType},
    {"$TypeMasks::TerrainObjectType", TypeMasks::TerrainObjectType},
    {"$TypeMasks::InteriorObjectType", TypeMasks::InteriorObjectType},
    {"$TypeMasks::WaterObjectType", TypeMasks::WaterObjectType},
    {"$TypeMasks::TriggerObjectType", TypeMasks::TriggerObjectType},
    {"$TypeMasks::MarkerObjectType", TypeMasks::MarkerObjectType},
    {"$TypeMasks::GameBaseObjectType", TypeMasks::GameBaseObjectType},
    {"$TypeMasks::ShapeBaseObjectType", TypeMasks::ShapeBaseObjectType},
    {"$TypeMasks::CameraObjectType", TypeMasks::CameraObjectType},
    {"$TypeMasks::StaticShapeObjectType", TypeMasks::StaticShapeObjectType},
    {"$TypeMasks::PlayerObjectType", TypeMasks::PlayerObjectType},
    {"$TypeMasks::ItemObjectType", TypeMasks::ItemObjectType},
    {"$TypeMasks::VehicleObjectType", TypeMasks::VehicleObjectType},
    {"$TypeMasks::VehicleBlockerObjectType", TypeMasks::VehicleBlockerObjectType},
    {"$TypeMasks::ProjectileObjectType", TypeMasks::ProjectileObjectType},
    {"$TypeMasks::ExplosionObjectType", TypeMasks::ExplosionObjectType},
    {"$TypeMasks::CorpseObjectType", TypeMasks::CorpseObjectType},
    {"$TypeMasks::DebrisObjectType", TypeMasks::DebrisObjectType},
    {"$TypeMasks::PhysicalZoneObjectType", TypeMasks::PhysicalZoneObjectType},
    {"$TypeMasks::StaticTSObjectType", TypeMasks::StaticTSObjectType},
    {"$TypeMasks::StaticRenderedObjectType", TypeMasks::StaticRenderedObjectType},
    {"$TypeMasks::DamagableItemObjectType", TypeMasks::DamagableItemObjectType},
    {"$TypeMasks::InteriorMapObjectType", TypeMasks::InteriorMapObjectType},
    {"$TypeMasks::MissionObjectiveType", TypeMasks::MissionObjectiveType},
};

// Console text goes to the process's standard output (errors and warnings
// too, so that one stream shows the whole run in order).
void standardOutputConsumer(S32, const char* text)
{
   // fputs adds no newline, so one is written per console line, and each line is flushed at once
   // so it is not held in a buffer when stdout is a pipe or file.
   std::fputs(text, stdout);
   std::fputc('\n', stdout);
   std::fflush(stdout);
}
} // namespace

// Networking starts first so that its failure returns before any other service exists, which is
// why stopEngineServices need not run after a false result.
bool startEngineServices()
{
   if (!Net::init())
   {
      Platform::showMessage("Network Error", "Unable to initialize the network... aborting.");
      return false;
   }

   PlatformAssert::create();

   // These checks keep a service a caller already made rather than making it twice.
   if (!FrameAllocator::isInitialized()) FrameAllocator::init(FrameAllocatorSize);
   // A mark of 0 starts the frame allocator with nothing allocated.
   FrameAllocator::setWaterMark(0);

   if (!gStringTable) StringTable::create();
   if (!TextureManager::isCreated()) TextureManager::create();
   if (!gResourceManager) ResourceManager::create();
   GBitmap::registerResourceTypes();
   GFont::registerResourceType();
   MaterialList::registerResourceType();

   // The console exists before the consumer, the assertion hooks and the console bindings of the
   // resource and texture managers are attached to it.
   Con::init();
   Con::addConsumer(standardOutputConsumer);
   PlatformAssert::setConsoleHooks({consoleActive, consoleAssertLine, assertsDisabled});
   ResourceManager::consoleInit();
   TextureManager::consoleInit();
   NetStringTable::create();
   TelnetConsole::create();
   TelnetDebugger::create();

   // Processor detection reports through the console, so it comes after Con::init.
   Processor::init(Platform::getProcessorInfo(), Processor::systemCpuId(), Processor::systemClock(),
                   consolePrintLine);
   mathInit(0);
   installBitmapRoutines();

   // $platform is always set to "linux" here.
   Con::setVariable("platform", "linux");
   Platform::startup();

   // Bound by address: a script that sets either preference changes the platform or time-manager
   // setting directly.
   Con::addVariable("Pref::backgroundSleepTime", TypeS32, &Platform::sBackgroundSleepTime);
   Con::addVariable("Pref::timeManagerProcessInterval", TypeS32, &TimeManager::sProcessInterval);
   return true;
}

void stopEngineServices()
{
   // The Sim has deleted every object. The static references to connections
   // are emptied now, while the store of their notify records lives: that
   // store may go before their destructors run at exit.
   NetConnection::setLocalClientConnection(nullptr);
   NetConnection::setConnectionToServer(nullptr);
   // A sound driver the script left running is stopped, so no device stays
   // open past the end of the run.
   if (OpenAL::isBound()) Audio::OpenALShutdown();
   // Resources are purged while the platform layer is still up, before Platform::teardown.
   if (gResourceManager) gResourceManager->purge();
   Platform::teardown();
   TelnetDebugger::destroy();
   TelnetConsole::destroy();
   NetStringTable::destroy();

   // The assertion hooks and the standard-output consumer are detached before the console shuts
   // down, so a late assertion does not call into a console that is gone.
   PlatformAssert::setConsoleHooks({nullptr, nullptr, nullptr});
   Con::removeConsumer(standardOutputConsumer);
   // The texture manager gets its pre-destroy step while the console still exists; its full
   // destroy waits until after the resource manager is destroyed.
   TextureManager::preDestroy();
   Con::shutdown();

   ResourceManager::destroy();
   TextureManager::destroy();
   destroyPlatformFonts();
   // The string table, frame allocator, assertion support and networking go last, the reverse of
   // the order they started in.
   StringTable::destroy();
   FrameAllocator::destroy();
   PlatformAssert::destroy();
   Net::shutdown();
}

void publishTypeMasks()
{
   // Each entry of gTypeMasks becomes one script global holding its bit, in table order.
   for (const TypeMask& mask : gTypeMasks)
      Con::setIntVariable(mask.name, mask.value);
}

// For a command line of two words, sets $Game::argc to 2 and $Game::argv0 and $Game::argv1 to the
// words; 32 characters hold the prefix and any index digits.
void publishArguments(S32 argc, const char** argv)
{
   Con::setIntVariable("Game::argc", argc);
   for (S32 i = 0; i < argc; ++i)
   {
      char name[32];
      Platform::stringPrintf(name, sizeof(name), "Game::argv%d", i);
      Con::setVariable(name, argv[i]);
   }
}

TimeStep computeTimeStep(U32 eventMs, S32 timeAdvance, F32 timeScale)
{
   TimeStep step;
   // A long stall counts as at most 1,024 ms, so one event cannot jump the clock by more; e.g.
   // 2,000 ms becomes 1,024.
   step.elapsed = eventMs > 1024 ? 1024 : eventMs;
   // A positive timeAdvance fixes every step regardless of the event; a negative one freezes time
   // at delta 0.
   if (timeAdvance != 0)
      step.delta = timeAdvance > 0 ? U32(timeAdvance) : 0;
   else
   {
      // Time never runs backwards; a huge scale stops at the largest step.
      const F64 scaled = F64(step.elapsed) * F64(timeScale);
      // The product is taken in F64 so large values keep precision; e.g. elapsed 1,024 with
      // timeScale 0.5 gives 512, a negative scale gives 0, and anything past the U32 range gives
      // U32_MAX.
      step.delta = scaled > 0.0 ? (scaled < 4294967295.0 ? U32(scaled) : U32_MAX) : 0;
   }
   return step;
}

void waitWhileIdle(S32 timeAdvance, F32 timeScale, bool consoleInput)
{
   // Gathers everything the platform's idle rules look at, then sleeps only for the wait they
   // return.
   Platform::IdleState state;
   state.windowOpen = Canvas != nullptr;
   state.playingJournal = gGame && gGame->getJournalMode() == GameInterface::JournalPlay;
   U32 due = 0;
   state.eventQueued = Sim::getNextEventTime(due);
   if (state.eventQueued)
   {
      // Unsigned clock: an event posted in the past is due now.
      const S32 gap = S32(due - Sim::getCurrentTime());
      // E.g. due 5 and current time 10: the unsigned difference wraps, the S32 view is -5, and the
      // wait is 0; the same cast keeps the gap right across a clock wrap-around.
      state.simMsToEvent = gap > 0 ? U32(gap) : 0;
   }
   state.timeScale = timeScale;
   state.timeAdvance = timeAdvance;
   state.msSinceTimeEvent = TimeManager::getMsSinceLastEvent();
   state.processInterval = TimeManager::sProcessInterval;
   // A wait of 0 means there is work now, and no sleep happens.
   const U32 wait = Platform::getIdleWait(state);
   if (wait) Platform::waitForEvents(wait, consoleInput);
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$platform", "The operating system the program runs on: \"linux\" or \"windows\"; set at start, read by "
                 "scripts.");
ConsoleVariableDoc(
    "$Pref::backgroundSleepTime",
    "Milliseconds the program waits for input in each frame while its window does not have the focus, "
    "so that it uses little processor time in the background.");
ConsoleVariableDoc(
    "$Pref::timeManagerProcessInterval",
    "Least milliseconds of real time between two frames of the game loop; a frame that comes sooner "
    "is not run.");
// One entry documents the whole family of globals that publishTypeMasks sets.
ConsoleVariableDoc(
    "$TypeMasks::",
    "The type bits objects carry, for the container searches and ray casts (containerRayCast, "
    "initContainerRadiusSearch, containerFindFirst) and getType: each is the bit of the objects of "
    "that kind; add or bit-or them to look for several kinds at once.");
