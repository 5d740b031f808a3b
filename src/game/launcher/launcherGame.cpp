// The launcher program's game object and main routine: the shared engine
// start-up, the launcher's reduced game start-up and front end, the launcher
// thread that steps the update machine, and the main loop.

#include <atomic>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "console/telnetConsole.h"
#include "console/telnetDebugger.h"
#include "core/iTickable.h"
#include "core/resManager.h"
#include "dgl/gTexManager.h"
#include "dgl/materialPropertyMap.h"
#include "game/demoGame.h"
#include "game/engineStartup.h"
#include "game/launcher/launcher.h"
#include "game/net/serverQuery.h"
#include "game/net/tcpObject.h"
#include "gui/core/guiCanvas.h"
#include "platform/gameInterface.h"
#include "platform/idleWait.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformNet.h"
#include "platform/platformThread.h"
#include "platform/platformTime.h"
#include "platform/platformUtil.h"
#include "platform/profiler.h"
#include "platform/timeManager.h"
#include "sim/actionMap.h"
#include "sim/pathManager.h"

namespace
{
// Cleared when the main loop ends; the launcher thread polls it.
std::atomic<bool> gLauncherThreadRunning{false};

// Milliseconds between two steps of the update machine.
const U32 LauncherStepMs = 32;

void launcherThreadMain(S32)
{
   while (gLauncherThreadRunning)
   {
      processLauncherState(gLauncherState);
      Platform::sleep(LauncherStepMs);
   }
}

class LauncherGame : public GameInterface
{
public:
   S32 run(S32 argc, const char** argv) override;
   void dropTextures() override { TextureManager::zombify(); }
   void restoreTextures() override { TextureManager::resurrect(); }
   void repaintWindow() override
   {
      if (Canvas) Canvas->paint();
   }

   void onTime(TimeEvent* event) override;
   void onInput(InputEvent* event) override
   {
      if (ActionMap::handleEventGlobal(event)) return;
      if (Canvas && Canvas->processInputEvent(event)) return;
      ActionMap::handleEvent(event);
   }
   void onMouseMove(MouseMoveEvent* event) override
   {
      if (Canvas) Canvas->processMouseMoveEvent(event);
   }
   void onQuit() override { setRunning(false); }
   void onSocketReceive(ConnectedReceiveEvent* event) override;
   void onSocketNotify(ConnectedNotifyEvent* event) override;

   static F32 sTimeScale;
   static S32 sTimeAdvance;
   static S32 sFrameSkip;
   static S32 sNumTexelsLoaded;
   static bool sActive;

private:
   void startGameServices();
   void stopGameServices();
   void mainLoopPass();
   void waitWhileIdle();

   U32 mFrameCount = 0;
};

F32 LauncherGame::sTimeScale = 1.0f;
S32 LauncherGame::sTimeAdvance = 0;
S32 LauncherGame::sFrameSkip = 0;
S32 LauncherGame::sNumTexelsLoaded = 0;
bool LauncherGame::sActive = true;

// Built before the entry point runs; GameInterface makes it gGame.
LauncherGame gLauncherGame;
} // namespace

S32 LauncherGame::run(S32 argc, const char** argv)
{
   // The launcher's one profiler, made at program start on the main thread;
   // scripts switch it on and dump it.
   Profiler profiler;
   gProfiler = &profiler;
   if (!startEngineServices()) return 0;
   publishArguments(argc, argv);
   startGameServices();

   S32 result = 0;
   if (startLauncherFrontEnd(gLauncherRecord, argc, argv))
   {
      if (Con::getBoolVariable("Server::Dedicated")) TimeManager::useTickCounter();

      gLauncherThreadRunning = true;
      Thread* thread = new Thread(launcherThreadMain, 0, true);
      while (isRunning())
         mainLoopPass();
      // The child first: the thread's next step must not wait on a tool
      // that would only give up after its time-out.
      stopLauncherUpdates(&gLauncherRecord);
      gLauncherThreadRunning = false;
      delete thread;
      // Effects posted by the last step have nothing left to act on.
      clearLauncherEffects();
   }
   else
      result = 1;

   stopLauncherFrontEnd(gLauncherRecord);
   stopGameServices();
   stopEngineServices();
   return result;
}

void LauncherGame::startGameServices()
{
   Con::setFloatVariable("Video::texResidentPercentage", -1.0f);
   Con::setIntVariable("Video::textureCacheMisses", -1);
   Con::addVariable("timeScale", TypeF32, &sTimeScale);
   Con::addVariable("timeAdvance", TypeS32, &sTimeAdvance);
   Con::addVariable("frameSkip", TypeS32, &sFrameSkip);
   publishTypeMasks();
   Con::addVariable("Video::numTexelsLoaded", TypeS32, &sNumTexelsLoaded);
   initServerQueryVariables();

   Sim::init();
   Input::init();
   if (ActionMap* globalMap = ActionMap::createGlobal())
      if (SimSet* active = Sim::getActiveActionMapSet()) active->pushObject(globalMap);
   MaterialPropertyMap::createGlobal();
   gServerPathManager = new PathManager(false);
   gClientPathManager = new PathManager(true);
   gResourceManager->addPath(Platform::getCurrentDirectory());
}

void LauncherGame::stopGameServices()
{
   Con::executeFunctionf(1, "onExit");
   delete gClientPathManager;
   gClientPathManager = nullptr;
   delete gServerPathManager;
   gServerPathManager = nullptr;
   if (Canvas) Canvas->deleteObject();
   Input::destroy();
   ActionMap::clearPressedBindings();
   Sim::shutdown();
}

void LauncherGame::mainLoopPass()
{
   PROFILE_START(MainLoop);
   PROFILE_START(JournalMain);
   journalProcess();
   PROFILE_END();
   PROFILE_START(NetProcessMain);
   Net::process();
   PROFILE_END();
   PROFILE_START(PlatformProcessMain);
   Platform::process();
   Input::process();
   PROFILE_END();
   PROFILE_START(TelconsoleProcessMain);
   if (TelConsole) TelConsole->process();
   PROFILE_END();
   PROFILE_START(TelDebuggerProcessMain);
   if (TelDebugger) TelDebugger->process();
   PROFILE_END();
   PROFILE_START(TimeManagerProcessMain);
   TimeManager::process();
   PROFILE_END();
   PROFILE_END();

   // What the launcher thread asked of the screen and the scripts.
   runLauncherEffects();
   if (isRunning()) waitWhileIdle();
}

void LauncherGame::waitWhileIdle()
{
   ::waitWhileIdle(sTimeAdvance, sTimeScale, false);
}

void LauncherGame::onTime(TimeEvent* event)
{
   // As the game: elapsed real time cut to 1,024 ms, scaled unless a fixed
   // advance replaces it.
   const TimeStep step = computeTimeStep(event->elapsedTime, sTimeAdvance, sTimeScale);
   Platform::advanceVirtualTime(step.elapsed);
   Sim::advanceTime(step.delta);
   // Web requests step on the tick list.
   ITickable::advanceTime(step.delta);

   if (Canvas && sActive)
   {
      const bool preRenderOnly = sFrameSkip != 0 && (mFrameCount % U32(sFrameSkip)) != 0;
      Canvas->renderFrame(preRenderOnly, true);
      ++mFrameCount;
   }
   Con::setFloatVariable("Sim::Time", F32(Platform::getVirtualTimeMs()) * 0.001f);
}

void LauncherGame::onSocketReceive(ConnectedReceiveEvent* event)
{
   TCPObject* object = TCPObject::find(event->tag);
   if (!object || event->size < ConnectedReceiveEvent::HeaderSize)
   {
      Con::printf("Got bad connected receive event.");
      return;
   }
   object->offerReceived(event->data, event->size - ConnectedReceiveEvent::HeaderSize);
}

void LauncherGame::onSocketNotify(ConnectedNotifyEvent* event)
{
   TCPObject::dispatchNotify(*event);
}

// ---- activation -----------------------------------------------------------------

// The video layer calls these as the window loses and regains the focus.
namespace Game
{
void deactivate(bool clearActive)
{
   if (Input::isActive()) Input::deactivate();
   if (Input::isEnabled()) Input::disable();
   if (clearActive)
   {
      LauncherGame::sActive = false;
      TextureManager::setUploadsAllowed(false);
   }
}

void activate()
{
   if (!Input::isEnabled()) Input::enable();
   if (!Input::isActive()) Input::activate();
   LauncherGame::sActive = true;
   TextureManager::setUploadsAllowed(true);
   if (Canvas) Canvas->paint();
}
} // namespace Game
