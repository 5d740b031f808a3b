#ifndef GAME_DEMOGAME_H
#define GAME_DEMOGAME_H

// The game object of this program and its start-up and shutdown stages.

#include "game/engineStartup.h"
#include "platform/gameInterface.h"
#include "platform/types.h"

class TCPObject;

class DemoGame : public GameInterface
{
public:
   DemoGame();

   S32 run(S32 argc, const char** argv) override;
   void dropTextures() override;
   void restoreTextures() override;
   void deactivate(bool clearActive) override;
   void activate() override;
   void repaintWindow() override;

   void onPacket(PacketReceiveEvent* event) override;
   void onMouseMove(MouseMoveEvent* event) override;
   void onInput(InputEvent* event) override;
   void onQuit() override;
   void onTime(TimeEvent* event) override;
   void onConsoleLine(ConsoleEvent* event) override;
   void onSocketAccept(ConnectedAcceptEvent* event) override;
   void onSocketReceive(ConnectedReceiveEvent* event) override;
   void onSocketNotify(ConnectedNotifyEvent* event) override;

   // One pass of the main loop; without a window and with nothing due, it
   // ends by sleeping until the next scheduled event, socket or quit.
   void mainLoopPass();

   // Frame counters counted by onTime; shape-based objects compare the
   // rendered-frame counter to do per-frame work once per drawn frame.
   S32 getFrameCount() const { return mFrameCount; }
   S32 getRenderedFrameCount() const { return mRenderedFrameCount; }

   // Main-loop settings, bound to script globals by address.
   static F32 sTimeScale;           // timeScale
   static S32 sTimeAdvance;         // timeAdvance
   static S32 sFrameSkip;           // frameSkip
   // Video::numTexelsLoaded; nothing in this engine counts texels yet.
   static S32 sNumTexelsLoaded;

   // Cleared and set by Game::deactivate / Game::activate.
   static bool sGameActive;

protected:
   // Draws (or only pre-renders) a frame on the canvas, when one exists.
   virtual void renderFrame(bool preRenderOnly);

private:
   void waitWhileIdle();

   S32 mFrameCount;
   S32 mRenderedFrameCount;
};

// Offers received bytes to a socket's object until all are consumed or a
// pass consumes nothing.
void offerReceivedData(TCPObject* object, U8* data, U32 size);

// Smoothed frame rates published as $fps::real and $fps::virtual.
class FrameRateStats
{
public:
   // Called once per time event with the tick count and virtual clock in
   // seconds; answers true when new rates were published.
   bool update(F32 realSeconds, F32 virtualSeconds);
   void reset() { mStarted = false; }

   F32 getRealFps() const { return mRealFps; }
   F32 getVirtualFps() const { return mVirtualFps; }

private:
   bool mStarted = false;
   F32 mPublishMark = 0.0f;
   F32 mAverageReal = 0.0f;
   F32 mAverageVirtual = 0.0f;
   F32 mLastReal = 0.0f;
   F32 mLastVirtual = 0.0f;
   U32 mUpdates = 0;
   F32 mRealFps = 0.0f;
   F32 mVirtualFps = 0.0f;
};

bool startPlatformServices();
bool startGameServices(S32 argc, const char** argv);
bool runStartupScript(S32 argc, const char** argv);
void stopGameServices();
void stopPlatformServices();

namespace Game
{
   void activate();
   void deactivate(bool clearActive);
}

#endif
