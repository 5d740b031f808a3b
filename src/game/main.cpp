// The game object and the program's main routine: start-up, main loop over
// platform and time events, shutdown.

#include "game/demoGame.h"
#include "game/engineStartup.h"

#include <cstdio>
#include <cstdlib>

#include "audio/audio.h"
#include "audio/audioRedBook.h"
#include "gui/core/guiTSControl.h"
#include "console/console.h"
#include "console/consoleDoc.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "core/fileStream.h"
#include "core/chunkFile.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "editors/editTSCtrl.h"
#include "editors/showMovement.h"
#include "editors/sphereMesh.h"
#include "editors/worldEditor.h"
#include "game/fx/cameraFXMgr.h"
#include "game/fx/particleEngine.h"
#include "game/game.h"
#include "game/gameProcess.h"
#include "game/moveManager.h"
#include "game/net/badWordFilter.h"
#include "game/net/serverQuery.h"
#include "game/net/tcpObject.h"
#include "gui/core/guiCanvas.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLightmaps.h"
#include "learning/mathFormulaEngine.h"
#include "learning/requestSigning.h"
#include "lighting/lightManager.h"
#include "math/mMathFn.h"
#include "platform/idleWait.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformMessageBox.h"
#include "platform/platformNet.h"
#include "platform/platformProcessor.h"
#include "console/telnetConsole.h"
#include "platform/platformConsole.h"
#include "platform/platformInput.h"
#include "sim/actionMap.h"
#include "console/telnetDebugger.h"
#include "dgl/bitmapRoutines.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"
#include "platform/platformFont.h"
#include "dgl/gTexManager.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "platform/platformUtil.h"
#include "platform/platformWindow.h"
#include "platform/timeManager.h"
#include "sceneGraph/decalManager.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "interior/interiorMapRes.h"
#include "interior/interiorRes.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netInterface.h"
#include "sim/netStringTable.h"
#include "sim/pathManager.h"
#include "terrain/terrData.h"
#include "terrain/terrRender.h"
#include "terrain/sky.h"

F32 DemoGame::sTimeScale = 1.0f;
S32 DemoGame::sTimeAdvance = 0;
S32 DemoGame::sFrameSkip = 0;
S32 DemoGame::sNumTexelsLoaded = 0;
bool DemoGame::sGameActive = true;

namespace
{
   // Built before the entry point runs; GameInterface makes it gGame.
   DemoGame gDemoGame;

   FrameRateStats gFrameRateStats;
   F32 gSavedListenerGain = -1.0f;

   void createDecalManager()
   {
      gDecalManager = new DecalManager;
      gClientContainer.addObject(gDecalManager);
      if (gClientSceneGraph)
         gClientSceneGraph->addObjectToScene(gDecalManager);
   }

   void destroyDecalManager()
   {
      if (!gDecalManager)
         return;
      if (gClientSceneGraph)
         gClientSceneGraph->removeObjectFromScene(gDecalManager);
      gClientContainer.removeObject(gDecalManager);
      delete gDecalManager;
      gDecalManager = nullptr;
   }
}

// ---- time -------------------------------------------------------------------

bool FrameRateStats::update(F32 realSeconds, F32 virtualSeconds)
{
   if (!mStarted)
   {
      mStarted = true;
      mPublishMark = realSeconds + 0.25f;
      mAverageReal = mAverageVirtual = 0.0f;
      mLastReal = mLastVirtual = 0.0f;
      mUpdates = 0;
   }
   ++mUpdates;
   if (mUpdates > 1)
   {
      mAverageReal = 0.07f * (realSeconds - mLastReal) + 0.93f * mAverageReal;
      mAverageVirtual = 0.07f * (virtualSeconds - mLastVirtual) + 0.93f * mAverageVirtual;
   }
   mLastReal = realSeconds;
   mLastVirtual = virtualSeconds;

   if (realSeconds - mPublishMark <= 0.5f)
      return false;
   // A paused virtual clock has no rate rather than an infinite one.
   mRealFps = mAverageReal > 0.0f ? 1.0f / mAverageReal : 0.0f;
   mVirtualFps = mAverageVirtual > 0.0f ? 1.0f / mAverageVirtual : 0.0f;
   char text[32];
   Platform::stringPrintf(text, sizeof(text), "%4.1f", mRealFps);
   Con::setVariable("fps::real", text);
   Platform::stringPrintf(text, sizeof(text), "%4.1f", mVirtualFps);
   Con::setVariable("fps::virtual", text);
   mPublishMark = realSeconds + 0.25f;
   return true;
}

// ---- sockets ----------------------------------------------------------------

void offerReceivedData(TCPObject* object, U8* data, U32 size)
{
   object->offerReceived(data, size);
}

// ---- the game object -----------------------------------------------------------

DemoGame::DemoGame()
   : mFrameCount(0),
     mRenderedFrameCount(0)
{
}

S32 DemoGame::run(S32 argc, const char** argv)
{
   // Failures end the program with a non-zero exit code so that callers can
   // tell a failed start from a normal end.
   if (!startPlatformServices())
      return 1;

   publishArguments(argc, argv);

   S32 result = 0;
   if (!startGameServices(argc, argv))
   {
      Platform::showMessage("Error", "Failed to initialize game, shutting down.");
      result = 1;
   }
   else
   {
      if (Con::getBoolVariable("Server::Dedicated"))
         TimeManager::useTickCounter();
      while (isRunning())
         mainLoopPass();
   }

   stopGameServices();
   stopPlatformServices();
   return result;
}

void DemoGame::mainLoopPass()
{
   journalProcess();
   Net::process();
   Platform::process();
   if (TelConsole)
      TelConsole->process();
   if (TelDebugger)
      TelDebugger->process();
   if (WindowsConsole)
      WindowsConsole->process();
   Input::process();
   TimeManager::process();
   if (isRunning())
      waitWhileIdle();
}

void DemoGame::waitWhileIdle()
{
   ::waitWhileIdle(sTimeAdvance, sTimeScale, WindowsConsole && WindowsConsole->isEnabled());
}

void DemoGame::onTime(TimeEvent* event)
{
   const TimeStep step = computeTimeStep(event->elapsedTime, sTimeAdvance, sTimeScale);

   // The virtual clock follows real time; the simulation follows delta.
   Platform::advanceVirtualTime(step.elapsed);

   if (serverProcess(step.delta))
      GNet->processServer();

   Sim::advanceTime(step.delta);

   if (clientProcess(step.delta))
      GNet->processClient();

   if (Canvas && sGameActive)
   {
      const bool preRenderOnly = sFrameSkip != 0 && (mFrameCount % sFrameSkip) != 0;
      ++mRenderedFrameCount;
      renderFrame(preRenderOnly);
      ++mFrameCount;
   }

   GNet->checkTimeouts();

   gFrameRateStats.update(F32(Platform::getRealTimeMs()) * 0.001f,
                          F32(Platform::getVirtualTimeMs()) * 0.001f);
   Con::setFloatVariable("Sim::Time", F32(Platform::getVirtualTimeMs()) * 0.001f);
}

void DemoGame::renderFrame(bool preRenderOnly)
{
   if (Canvas)
      Canvas->renderFrame(preRenderOnly, true);
}

void DemoGame::onConsoleLine(ConsoleEvent* event)
{
   // Runs as script inside the next simulation step.
   const char* argv[] = {"eval", event->data};
   Sim::postEvent(new SimConsoleEvent(2, argv, false), Sim::getCurrentTime(), Sim::getRootGroup());
}

void DemoGame::onInput(InputEvent* event)
{
   if (ActionMap::handleEventGlobal(event))
      return;
   if (Canvas && Canvas->processInputEvent(event))
      return;
   ActionMap::handleEvent(event);
}

void DemoGame::onMouseMove(MouseMoveEvent* event)
{
   if (Canvas)
      Canvas->processMouseMoveEvent(event);
}

void DemoGame::onPacket(PacketReceiveEvent* event)
{
   GNet->processPacketReceive(event);
}

void DemoGame::onQuit()
{
   setRunning(false);
}

void DemoGame::onSocketAccept(ConnectedAcceptEvent* event)
{
   TCPObject* object = TCPObject::find(event->portTag);
   if (object)
      object->onConnectionRequest(&event->address, event->connectionTag);
}

void DemoGame::onSocketReceive(ConnectedReceiveEvent* event)
{
   TCPObject* object = TCPObject::find(event->tag);
   if (!object || event->size < ConnectedReceiveEvent::HeaderSize)
   {
      Con::printf("Got bad connected receive event.");
      return;
   }
   offerReceivedData(object, event->data, event->size - ConnectedReceiveEvent::HeaderSize);
}

void DemoGame::onSocketNotify(ConnectedNotifyEvent* event)
{
   TCPObject::dispatchNotify(*event);
}

void DemoGame::deactivate(bool clearActive)
{
   Game::deactivate(clearActive);
}

void DemoGame::activate()
{
   Game::activate();
}

void DemoGame::dropTextures()
{
   TextureManager::zombify();
}

void DemoGame::restoreTextures()
{
   TextureManager::resurrect();
   if (!gClientSceneGraph)
   {
      Con::errorf("LightManager::cResetLighting: no client scenegraph!");
      return;
   }
   LightManager* lightManager = gClientSceneGraph->getLightManager();
   if (!lightManager)
   {
      Con::errorf("LightManager::cResetLighting: lightmanager not found!");
      return;
   }
   lightManager->resetGLState();
}

void DemoGame::repaintWindow()
{
   if (Canvas)
      Canvas->paint();
}

// ---- activation -----------------------------------------------------------------

void Game::deactivate(bool clearActive)
{
   gSavedListenerGain = alxGetListenerf(AudioListenerGainLinear);
   alxListenerf(AudioListenerGainLinear, 0.0f);
   if (Input::isActive())
      Input::deactivate();
   if (Input::isEnabled())
      Input::disable();
   if (clearActive)
   {
      DemoGame::sGameActive = false;
      TextureManager::setUploadsAllowed(false);
   }
}

void Game::activate()
{
   if (gSavedListenerGain >= 0.0f)
      alxListenerf(AudioListenerGainLinear, gSavedListenerGain);
   if (!Input::isEnabled())
      Input::enable();
   // The window's activation path activates input on other systems.
   if (!Input::isActive())
      Input::activate();
   DemoGame::sGameActive = true;
   TextureManager::setUploadsAllowed(true);
   if (Canvas)
      Canvas->paint();
}

// ---- start-up and shutdown -----------------------------------------------------

// The global material list holding the environment map.
static MaterialList* gEnvironmentMaterials = nullptr;
// The editors' octahedron sphere, made with the other global objects.
static SphereMesh* gSphereMesh = nullptr;

bool startPlatformServices()
{
   if (!startEngineServices())
      return false;

   // The game program's own resource types and services on top.
   gResourceManager->registerExtension(".dif", constructInteriorResource);
   gResourceManager->registerExtension(".ter", constructTerrainFile);
   gResourceManager->registerExtension(".dts", constructTSShape);
   gResourceManager->registerExtension(".map", constructInteriorMapResource);
   if (!gEnvironmentMaterials)
   {
      gEnvironmentMaterials = new MaterialList;
      gEnvironmentMaterials->addMaterial("emap.bmp");
   }
   installMathFormulaEngine();
   // The web service's signing key: a setting, never a console variable.
   RequestSigning::init(std::getenv("KG_SIGNING_KEY"));
   installRedBookDevices();
   registerInteriorLightmapCallback();
   TSShapeInstance::init();
   TerrainBlock::consoleInit();
   InteriorInstance::consoleInit();
   GuiTSCtrl::consoleInit();
   EditTSCtrl::consoleInit();
   WorldEditor::consoleInit();
   Sky::consoleInit();
   return true;
}

bool startGameServices(S32 argc, const char** argv)
{
   Con::setFloatVariable("Video::texResidentPercentage", -1.0f);
   Con::setIntVariable("Video::textureCacheMisses", -1);
   Con::addVariable("timeScale", TypeF32, &DemoGame::sTimeScale);
   Con::addVariable("timeAdvance", TypeS32, &DemoGame::sTimeAdvance);
   Con::addVariable("frameSkip", TypeS32, &DemoGame::sFrameSkip);

   publishTypeMasks();

   Con::addVariable("Video::numTexelsLoaded", TypeS32, &DemoGame::sNumTexelsLoaded);

   TerrainRender::init();
   initServerQueryVariables();
   gameRegisterVariables();
   initShowMovementVariables();
   initMoveVariables();

   Sim::init();
   Input::init();
   if (ActionMap* globalMap = ActionMap::createGlobal())
      if (SimSet* active = Sim::getActiveActionMapSet())
         active->pushObject(globalMap);
   MaterialPropertyMap::createGlobal();
   WinConsole::create();

   gClientSceneGraph = new SceneGraph(true);
   gClientSceneRoot = new SceneRoot;
   gClientSceneGraph->addObjectToScene(gClientSceneRoot);
   gServerSceneGraph = new SceneGraph(false);
   gServerSceneRoot = new SceneRoot;
   gServerSceneGraph->addObjectToScene(gServerSceneRoot);
   DecalManager::consoleInit();
   createDecalManager();

   gDetailManager = new DetailManager;
   gServerPathManager = new PathManager(false);
   gClientPathManager = new PathManager(true);
   ParticleEngine::init();
   camFXMgr = new CameraFXManager;
   BadWordFilter::create();
   gSphereMesh = new SphereMesh(SphereMesh::Octahedron);

   SimChunk::initChunkMappings();
   gResourceManager->addPath(Platform::getCurrentDirectory());

   return runStartupScript(argc, argv);
}

bool runStartupScript(S32 argc, const char** argv)
{
   FileStream stream;
   const char* fileName = "main.cs";
   if (argc > 1 && stream.open(argv[1], FileStream::AccessRead))
      fileName = argv[1];
   else if (!stream.open(fileName, FileStream::AccessRead))
   {
      Platform::showMessage("Error", "Failed to open \"main.cs\".");
      return false;
   }

   const U32 size = stream.getStreamSize();
   char* script = new char[size + 1];
   const bool complete = stream.read(size, script) && stream.getPosition() == size;
   stream.close();
   script[complete ? size : 0] = 0;

   Con::evaluate(script, fileName);
   delete[] script;
   return true;
}

void stopGameServices()
{
   Con::executeFunctionf(1, "onExit");

   BadWordFilter::destroy();
   delete gSphereMesh;
   gSphereMesh = nullptr;
   EditTSCtrl::freeSphereMesh();
   delete camFXMgr;
   camFXMgr = nullptr;
   ParticleEngine::destroy();
   delete gClientPathManager;
   gClientPathManager = nullptr;
   delete gServerPathManager;
   gServerPathManager = nullptr;
   delete gDetailManager;
   gDetailManager = nullptr;

   if (Canvas)
      Canvas->deleteObject();
   WinConsole::destroy();
   Input::destroy();
   ActionMap::clearPressedBindings();
   Sim::shutdown();
   // Every terrain is gone with its collision pieces; the shared list is
   // emptied here all the same, while the store of its nodes lives.
   TerrainBlock::sTerrainConvexList.deleteList();

   if (gDecalManager)
   {
      if (gClientSceneGraph)
         gClientSceneGraph->removeObjectFromScene(gDecalManager);
      gClientContainer.removeObject(gDecalManager);
   }
   if (gClientSceneGraph && gClientSceneRoot)
      gClientSceneGraph->removeObjectFromScene(gClientSceneRoot);
   if (gServerSceneGraph && gServerSceneRoot)
      gServerSceneGraph->removeObjectFromScene(gServerSceneRoot);
   delete gClientSceneRoot;
   gClientSceneRoot = nullptr;
   delete gServerSceneRoot;
   gServerSceneRoot = nullptr;
   delete gClientSceneGraph;
   gClientSceneGraph = nullptr;
   delete gServerSceneGraph;
   gServerSceneGraph = nullptr;
   delete gDecalManager;
   gDecalManager = nullptr;

   TerrainRender::destroyBlendBitmap();
   TerrainRender::flushCache();
}

void stopPlatformServices()
{
   if (gResourceManager)
      gResourceManager->purge();
   RedBookDevice::destroyAll();
   TSShapeInstance::destroyStatics();
   unregisterInteriorLightmapCallback();
   delete gEnvironmentMaterials;
   gEnvironmentMaterials = nullptr;
   stopEngineServices();
}

// ---- console functions ------------------------------------------------------------

ConsoleFunctionGroupBegin(Platform, "General platform functions.");

ConsoleFunction(lockMouse, void, 2, 2,
                "(bool isLocked)Lock the mouse (or not, depending on the argument's value) to the window.")
{
   Platform::setMouseLocked(Platform::stringToBool(argv[1]));
}

ConsoleFunction(setNetPort, bool, 2, 2, "(int port)Set the network port for the game to use.")
{
   return Net::openPort(Platform::stringToInt(argv[1]));
}

ConsoleFunction(saveJournal, void, 2, 2, "(string filename)Save the journal to the specified file.")
{
   gGame->saveJournal(argv[1]);
}

ConsoleFunction(playJournal, void, 2, 3,
                "(string filename, bool break=false)Begin playback of a journal from a specified "
                "field, optionally breaking at the start.")
{
   gGame->playJournal(argv[1], argc > 2 && Platform::stringToBool(argv[2]));
}

ConsoleFunction(getLocalAddress, const char*, 1, 1, "()Get the local IP address of the machine.")
{
   char* buffer = Con::getReturnBuffer(256);
   Net::getLocalAddressString(buffer);
   return buffer;
}

ConsoleFunction(getSimTime, S32, 1, 1,
                "Return the current sim time in milliseconds.\n\nSim time is time since the game "
                "started.")
{
   return S32(Sim::getCurrentTime());
}

ConsoleFunction(getRealTime, S32, 1, 1,
                "Return the current real time in milliseconds.\n\nReal time is platform defined; "
                "typically time since the computer booted.")
{
   return S32(Platform::getRealTimeMs());
}

ConsoleFunction(restartDecalManager, void, 1, 1, "restartDecalManager() - restarts decal manager")
{
   destroyDecalManager();
   createDecalManager();
}

ConsoleFunctionGroupEnd(Platform);

// FreeMemoryDump lives with the memory manager (platform/memoryManager.cpp):
// both programs have it.

// Script callbacks made here, for the scripting reference.
ConsoleFunctionCallbackDoc(onExit, "", "When the game program stops, before its services shut down.");

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$timeScale",
    "How fast game time runs against real time while $timeAdvance is 0: each frame advances game time "
    "(ticks, schedules, animation) by the real time since the last frame, at most 1024 ms, times "
    "this. 1 (the default) is real time, 0.5 half speed, 0 stops game time. A non-zero $timeAdvance "
    "replaces it.");
ConsoleVariableDoc(
    "$timeAdvance",
    "When not 0, each frame advances game time by exactly this many milliseconds whatever the real "
    "time took (a negative value by none), and $timeScale is not used: 32 gives one tick a frame. 0 "
    "(the default) follows the real time scaled by $timeScale.");
ConsoleVariableDoc(
    "$frameSkip",
    "When above 0, only every frameSkip-th frame is drawn; the others run the game without rendering. "
    "0 (the default) draws every frame.");
ConsoleVariableDoc("$Video::numTexelsLoaded", "Always 0: this engine does not count loaded texels.");
ConsoleVariableDoc("$Video::texResidentPercentage",
                   "Always -1: this engine does not measure how much of the texture memory is resident.");
ConsoleVariableDoc("$Video::textureCacheMisses",
                   "Always -1: this engine does not count texture cache misses.");
