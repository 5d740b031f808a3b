#ifndef GUI_GUICANVAS_H
#define GUI_GUICANVAS_H

// The canvas: root of the GUI, registered as "Canvas" by the script that
// creates the window.

#include "platform/event.h"

class GuiCanvas
{
public:
   GuiCanvas();
   virtual ~GuiCanvas();

   // Lays out and, unless preRenderOnly, draws every control and swaps
   // buffers when bufferSwap is set.
   virtual void renderFrame(bool preRenderOnly, bool bufferSwap = true);
   // Marks the whole window for redrawing.
   virtual void paint();
   virtual void processMouseMoveEvent(const MouseMoveEvent* event);
   // True when a control took the event.
   virtual bool processInputEvent(const InputEvent* event);
};

// Null until a script creates the canvas.
extern GuiCanvas* Canvas;

#endif
