/*
 * Holds a movie control's script-visible "done" flag, which the constructor sets true and the
 * "done" field lets scripts read and write; nothing here draws or plays anything.
 */
#include "gui/controls/guiAviBitmapCtrl.h"

#include "console/consoleTypes.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiAviBitmapCtrl);
ConsoleClassDoc(GuiAviBitmapCtrl, "A stand-in for a movie player that shows nothing of its own; it exists so "
                                  "that scripts waiting for a movie to end find one that has already ended.");

GuiAviBitmapCtrl::GuiAviBitmapCtrl() : mDone(true) {}

void GuiAviBitmapCtrl::initPersistFields()
{
   addGroup("Misc", "Playback state.");
   addField("done", TypeBool, Offset(mDone, GuiAviBitmapCtrl), 1, nullptr,
            "Whether the movie has ended; always starts true.");
   endGroup("Misc");
}
