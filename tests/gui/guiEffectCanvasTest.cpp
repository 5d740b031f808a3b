// Ticking controls and the effect canvas: the tick switch and the effect's
// clock without GL; frames, the copy and the constant-colour effect on the
// machine's GL (Mesa, off-screen window), read back from the back buffer.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <string>

#include "guiRenderFixture.h"

#include "core/iTickable.h"
#include "dgl/gTexManager.h"
#include "game/gameProcess.h"
#include "gui/shiny/guiEffectCanvas.h"
#include "gui/shiny/guiTickCtrl.h"
#include "gui/shiny/guiVectorFieldCtrl.h"
#include "platform/platformString.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"

namespace
{
// ---- ticking controls ----------------------------------------------------------------

struct CountingTickCtrl : GuiTickCtrl
{
   U32 ticks = 0;
   // This counts each tick delivered, so a test can tell exactly how many the clock produced.
   void processTick() override { ticks++; }
};

// The tick clock is reset before each test. The expectations then imply one tick per 32 units of
// advanced time: 32 gives one tick and 96 gives three.
class GuiTickCtrlTest : public GuiTest
{
protected:
   void SetUp() override
   {
      GuiTest::SetUp();
      ITickable::resetTime();
   }
};

TEST_F(GuiTickCtrlTest, NoTicksUntilSetProcessTicksSwitchesThemOn)
{
   CountingTickCtrl* control = makeControl<CountingTickCtrl>(0, 0, 10, 10, nullptr, "Ticker");
   ASSERT_NE(control, nullptr);
   // A new tick control is off, and 64 units pass without a single tick.
   EXPECT_FALSE(control->isProcessingTicks());
   ITickable::advanceTime(64);
   EXPECT_EQ(control->ticks, 0u);

   const struct
   {
      const char* script;
      bool processing;
   } cases[] = {
       {"Ticker.setProcessTicks(0);", false},
       {"Ticker.setProcessTicks();", true},
       {"Ticker.setProcessTicks(false);", false},
       {"Ticker.setProcessTicks(1);", true},
   };
   for (const auto& c : cases)
   {
      control->ticks = 0;
      eval(c.script);
      EXPECT_EQ(control->isProcessingTicks(), c.processing) << c.script;
      ITickable::advanceTime(32);
      EXPECT_EQ(control->ticks, c.processing ? 1u : 0u) << c.script;
   }

   // The client's frame step drives the tick list.
   control->ticks = 0;
   // The client's frame step of 96 units gives three ticks.
   clientProcess(96);
   EXPECT_EQ(control->ticks, 3u);

   // Scripts make them too.
   eval("new GuiTickCtrl(ScriptTicker);");
   GuiTickCtrl* scripted = dynamic_cast<GuiTickCtrl*>(Sim::findObject("ScriptTicker"));
   ASSERT_NE(scripted, nullptr);
   EXPECT_FALSE(scripted->isProcessingTicks());
}

// ---- the effect's clock ----------------------------------------------------------

struct ClockEffectCanvas : GuiEffectCanvas
{
   // As if a frame had been captured.
   void start() { mEffectActive = true; }
   // Clearing the flag before each tick lets the loop see whether that tick set it again.
   void clearRecapture() { mRecaptureAfterFrame = false; }
};

TEST_F(GuiTickCtrlTest, TheEffectRunsFor101TicksAndANewContentOrCaptureRestartsTheCount)
{
   ClockEffectCanvas* canvas = new ClockEffectCanvas;
   ASSERT_TRUE(canvas->registerObject());
   // A registered effect canvas processes ticks from the start, and its last window size begins at
   // 640 by 480.
   EXPECT_TRUE(canvas->isProcessingTicks());
   EXPECT_EQ(canvas->getLastWindowSize(), Point2I(640, 480));

   // Inactive: ticks change nothing.
   canvas->processTick();
   EXPECT_EQ(canvas->getTickCount(), 0);
   EXPECT_FALSE(canvas->isRecaptureRequested());

   canvas->start();
   for (S32 i = 1; i <= GuiEffectCanvas::EffectTicks; i++)
   {
      canvas->clearRecapture();
      canvas->processTick();
      ASSERT_TRUE(canvas->isEffectActive()) << i;
      ASSERT_TRUE(canvas->isRecaptureRequested()) << i;
      // Ticks 1 to EffectTicks each raise the count by one and request a recapture.
      ASSERT_EQ(canvas->getTickCount(), i);
   }
   canvas->clearRecapture();
   // The next tick, EffectTicks + 1, ends the effect and requests nothing.
   canvas->processTick();
   EXPECT_FALSE(canvas->isEffectActive());
   EXPECT_FALSE(canvas->isRecaptureRequested());

   // A new content during the effect: another 101 ticks from there.
   GuiControl* content = makeControl(0, 0, 10, 10);
   ASSERT_NE(content, nullptr);
   canvas->start();
   canvas->setContent(content);
   // A new content during the effect resets the count to 0, so a full EffectTicks run follows from
   // there.
   EXPECT_EQ(canvas->getTickCount(), 0);
   for (S32 i = 0; i < GuiEffectCanvas::EffectTicks; i++)
      canvas->processTick();
   EXPECT_TRUE(canvas->isEffectActive());
   canvas->processTick();
   EXPECT_FALSE(canvas->isEffectActive());

   // A second capture runs the whole effect again.
   canvas->requestCapture();
   EXPECT_TRUE(canvas->isCaptureRequested());
   // A capture request also resets the count to 0.
   EXPECT_EQ(canvas->getTickCount(), 0);
   canvas->deleteObject();
}

// ---- frames on GL ----------------------------------------------------------------

// Counts swaps without presenting, so the back buffer stays readable, and
// counts rebuilds.
struct CountingEffectCanvas : GuiEffectCanvas
{
   U32 swaps = 0;
   U32 rebuilds = 0;
   // Skipping the real swap keeps the drawn frame in the back buffer, where read can fetch it.
   void swapBuffers() override { swaps++; }
   void rebuildEffect() override
   {
      rebuilds++;
      // The base rebuild still runs, so the copy texture exists while it is counted.
      GuiEffectCanvas::rebuildEffect();
   }
};

// The content is white and opaque over the whole 800 by 600 window. The script's return value is
// the result of createEffectCanvas.
const char* const Script = R"(
   new GuiControlProfile(GuiDefaultProfile)
   {
      opaque = true;
      fillColor = "255 255 255 255";
   };
   new GuiControlProfile(BlackProfile)
   {
      opaque = true;
      fillColor = "0 0 0 255";
   };
   new GuiControl(Content)
   {
      profile = "GuiDefaultProfile";
      position = "0 0";
      extent = "800 600";
   };
   return createEffectCanvas("Effect Test");
)";

class GuiEffectCanvasTest : public GuiWindowTest
{
protected:
   CountingEffectCanvas* canvas = nullptr;

   GuiEffectCanvasTest() : GuiWindowTest("kg-gui-effect-") {}

   // Only the texture manager is set up here; the window comes from the script.
   void setUpVideo() override { TextureManager::create(); }

   // After the canvas; controls holding copy textures go before the texture
   // manager.
   void tearDownVideo() override
   {
      // The content is deleted before the texture manager because its controls may hold copy
      // textures.
      if (SimObject* content = Sim::findObject("Content")) content->deleteObject();
      TextureManager::preDestroy();
      TextureManager::destroy();
   }

   // Opens the window through "createEffectCanvas", runs more script, then
   // puts a counting canvas in its place; false when this machine has no GL
   // window.
   bool openWindow(const char* more = "")
   {
      // The extra script runs once the window exists, so it can change Content before the canvas
      // is swapped.
      if (!Platform::stringToBool(eval(Script)) || !Canvas || !Video::getCurrentDevice()) return false;
      eval(more);
      EXPECT_NE(dynamic_cast<GuiEffectCanvas*>(Canvas), nullptr);
      Canvas->deleteObject();
      canvas = new CountingEffectCanvas;
      if (!canvas->registerObject("Canvas")) return false;
      // Registering the counting canvas under the name "Canvas" and setting the global pointer
      // sends both script calls and C++ calls to it.
      Canvas = canvas;
      // The cursor is turned off so that it is not drawn into the pixels the tests read.
      eval("Canvas.setContent(Content); Canvas.cursorOff();");
      return true;
   }

   void read() { readBackBuffer(); }

   // Window pixel (y down) of the last read.
   std::string at(S32 x, S32 y) const
   {
      // This formats red, green and blue as "r g b" so that a check can compare a single string.
      return std::to_string(channel(x, y, 0)) + " " + std::to_string(channel(x, y, 1)) + " " +
             std::to_string(channel(x, y, 2));
   }
};

TEST_F(GuiEffectCanvasTest, CreatedLikeTheCanvasAndOnlyOnce)
{
   if (!Platform::stringToBool(eval(Script)) || !Canvas || !Video::getCurrentDevice())
      GTEST_SKIP() << "no GL window can be created on this machine";
   EXPECT_NE(dynamic_cast<GuiEffectCanvas*>(Canvas), nullptr);
   EXPECT_STREQ(Canvas->getName(), "Canvas");
   // Once a canvas exists, either create function returns "0" and prints which one refused.
   EXPECT_STREQ(eval("return createEffectCanvas(\"Again\");"), "0");
   EXPECT_TRUE(printed("createEffectCanvas - a canvas already exists."));
   EXPECT_STREQ(eval("return createCanvas(\"Again\");"), "0");
   EXPECT_TRUE(printed("createCanvas - a canvas already exists."));
}

TEST_F(GuiEffectCanvasTest, InactiveEveryFrameSwapsOnceAndAResizeRebuildsOnceAtTheNextFrame)
{
   if (!openWindow()) GTEST_SKIP() << "no GL window can be created on this machine";

   // A window of the canvas's starting size gets its copy at the first frame.
   Platform::setWindowSize(640, 480);
   canvas->renderFrame(false);
   // The window matches the starting size of 640 by 480, yet the first frame still builds the copy
   // once.
   EXPECT_EQ(canvas->rebuilds, 1u);
   EXPECT_TRUE(canvas->getBackBuffer().isActive());
   canvas->rebuilds = 0;
   Platform::setWindowSize(800, 600);

   const struct
   {
      bool preRenderOnly;
      bool bufferSwap;
   } frames[] = {{false, true}, {false, false}, {true, true}, {true, false}};
   for (const auto& f : frames)
   {
      canvas->swaps = 0;
      canvas->renderFrame(f.preRenderOnly, f.bufferSwap);
      EXPECT_EQ(canvas->swaps, 1u) << f.preRenderOnly << " " << f.bufferSwap;
   }
   // Built again for the 800 x 600 window at the first frame only.
   EXPECT_EQ(canvas->rebuilds, 1u);
   EXPECT_EQ(canvas->getLastWindowSize(), Point2I(800, 600));
   EXPECT_FALSE(canvas->isEffectActive());
   read();
   EXPECT_EQ(at(400, 300), "255 255 255") << "drawn like the plain canvas";

   canvas->rebuilds = 0;
   Platform::setWindowSize(400, 300);
   // A resize alone builds nothing; the rebuild waits for the next frame.
   EXPECT_EQ(canvas->rebuilds, 0u);
   canvas->renderFrame(false);
   EXPECT_EQ(canvas->rebuilds, 1u);
   EXPECT_EQ(canvas->getBackBuffer().getScreenRect(), RectI(0, 0, 400, 300));
   canvas->renderFrame(false);
   canvas->renderFrame(false);
   // Later frames at the same size do not build the copy again.
   EXPECT_EQ(canvas->rebuilds, 1u);
   // The window goes back to 800 by 600 so that later tests start from the content's size.
   Platform::setWindowSize(800, 600);
}

TEST_F(GuiEffectCanvasTest, ACaptureDrawsTheFrameBackMultipliedByTheBlendColour)
{
   if (!openWindow()) GTEST_SKIP() << "no GL window can be created on this machine";
   if (!gGLState.blendColorSupported) GTEST_SKIP() << "no constant blend colour on this GL";

   canvas->renderFrame(false);
   EXPECT_FALSE(canvas->isEffectActive());

   eval("Canvas.requestCapture();");
   EXPECT_TRUE(canvas->isCaptureRequested());
   canvas->swaps = 0;
   canvas->renderFrame(false);
   EXPECT_EQ(canvas->swaps, 1u);
   EXPECT_FALSE(canvas->isCaptureRequested());
   EXPECT_TRUE(canvas->isEffectActive());
   // A blend colour of 1, 0, 0, 1 multiplies the white content, which leaves only red.
   EXPECT_EQ(canvas->getBlendColor(), ColorF(1.0f, 0.0f, 0.0f, 1.0f));
   EXPECT_EQ(gGLCall.glGetError(), GLenum(GL_NO_ERROR));
   read();
   EXPECT_EQ(at(400, 300), "255 0 0");
   // The point (100, 500) is far from the centre, so the colour covers the whole frame.
   EXPECT_EQ(at(100, 500), "255 0 0");

   // A tick asks for the distorted frame to be copied again after drawing.
   canvas->processTick();
   // The tick asks for a copy of the distorted frame, and the next frame makes that copy and
   // clears the request.
   EXPECT_TRUE(canvas->isRecaptureRequested());
   canvas->renderFrame(false);
   EXPECT_FALSE(canvas->isRecaptureRequested());
   read();
   EXPECT_EQ(at(400, 300), "255 0 0");
}

TEST_F(GuiEffectCanvasTest, VectorFieldControlAddsATenthOfItsGreen)
{
   if (!openWindow(
           "Content.profile = BlackProfile;"
           "Content.add(new GuiVectorFieldCtrl(Field) { position = \"100 100\"; extent = \"50 40\"; });"))
      GTEST_SKIP() << "no GL window can be created on this machine";
   if (!gGLState.blendColorSupported) GTEST_SKIP() << "no constant blend colour on this GL";

   GuiVectorFieldCtrl* field = dynamic_cast<GuiVectorFieldCtrl*>(Sim::findObject("Field"));
   ASSERT_NE(field, nullptr);
   ASSERT_NE(field->getMesh(), nullptr);
   // The field is 50 by 40 pixels and its mesh has 16 columns and 21 rows.
   EXPECT_EQ(field->getMesh()->getColumns(), 16);
   EXPECT_EQ(field->getMesh()->getRows(), 21);
   EXPECT_TRUE(field->getTexture().isNull()) << "no common/TestMap image here";
   EXPECT_FALSE(field->isProcessingTicks()) << "ticks wait for setProcessTicks";

   canvas->renderFrame(false);
   read();
   // 128 x 0.1 over black (12.8).
   for (const std::string& inside : {at(120, 120), at(149, 139), at(100, 100)})
      EXPECT_TRUE(inside == "0 13 0" || inside == "0 12 0") << inside;
   EXPECT_EQ(at(150, 120), "0 0 0");
   // The points x 150 and x 99 are just outside the field, so they stay black.
   EXPECT_EQ(at(99, 120), "0 0 0");
}
} // namespace
