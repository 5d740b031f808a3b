#ifndef GUI_CONTROLS_GUITHEORACTRL_H
#define GUI_CONTROLS_GUITHEORACTRL_H

// Plays an Ogg Theora video (with its Vorbis sound when it has one) in the
// control's rectangle: the newest frame stretched over it while playing,
// the background colour otherwise. "done" tells scripts that playback
// ended or was stopped. Decoding runs on the video texture's thread.

#include "core/color.h"
#include "core/stringTable.h"
#include "dgl/gTheora.h"
#include "gui/core/guiControl.h"

class GuiTheoraCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiTheoraCtrl();

   DeclareConsoleClass(GuiTheoraCtrl);
   static void initPersistFields();

   bool onWake() override;
   void onSleep() override;
   void inspectPostApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // Clears "done" and plays the file from its start; an empty name closes
   // the current video, so nothing plays.
   void setFile(const char* fileName);
   // Ends playback and sets "done".
   void stop();
   // Seconds of playback: the sound clock while the sound track reaches a
   // source, else real time since the file was opened; 0 with no video.
   F64 getCurrentTime() const;

   bool isDone() const { return mDone; }
   const TheoraTexture& getVideo() const { return mTheora; }

   InternedString mFileName;
   bool mDone;
   bool mStopOnSleep;
   ColorI mBackgroundColor;

private:
   TheoraTexture mTheora; // its destructor ends the decoder thread
   U32 mStartMs;          // real milliseconds when the file was opened
};

#endif
