#include "gui/guiCanvas.h"

#include "console/console.h"
#include "platform/platformAssert.h"
#include "platform/platformWindow.h"

GuiCanvas* Canvas = nullptr;

GuiCanvas::GuiCanvas()
{
}

GuiCanvas::~GuiCanvas()
{
   if (Canvas == this)
      Canvas = nullptr;
}

void GuiCanvas::renderFrame(bool, bool)
{
}

void GuiCanvas::paint()
{
}

void GuiCanvas::processMouseMoveEvent(const MouseMoveEvent*)
{
}

bool GuiCanvas::processInputEvent(const InputEvent*)
{
   return false;
}

// Until the GUI toolkit lands the canvas is a bare window owner: the console
// function opens the window and video the way the full canvas will.
ConsoleFunction(createCanvas, bool, 2, 2,
                "(string windowTitle)Create the game window/canvas, with the specified window title.")
{
   AssertFatal(!Canvas, "createCanvas: a canvas exists already.");
   if (Canvas)
      return false;
   if (!Platform::ensureSingleInstance())
      return false;
   Platform::initWindowAndVideo(800, 600, argv[1]);
   Canvas = new GuiCanvas;
   return true;
}
