/*
 * Plays a Theora video inside a GUI control. Waking loads the file named by mFileName, each render
 * draws the newest decoded frame or the background colour, and sleeping can stop playback.
 * setFile, stop and onRender share mDone: setFile clears it, stop sets it, and onRender sets it
 * once an opened video is no longer playing. The playback clock follows the sound while audio
 * buffers are queued, otherwise real time since setFile opened the file. The script methods
 * setFile, stop and getCurrentTime forward to the members of the same name.
 */
#include "gui/controls/guiTheoraCtrl.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiTheoraCtrl);
ConsoleClassDoc(GuiTheoraCtrl,
                "Plays an Ogg Theora video, with its sound when it has one, stretched over the control; the "
                "background colour shows while no frame is ready. done tells scripts when playback ends.");

GuiTheoraCtrl::GuiTheoraCtrl()
    : mFileName(gStringTable->insert("")), mDone(false), mStopOnSleep(false), mBackgroundColor(0, 0, 0, 255),
      mStartMs(0)
{
}

void GuiTheoraCtrl::initPersistFields()
{
   addGroup("Playback", "The video and how it plays.");
   addField("theoraFile", TypeFilename, Offset(mFileName, GuiTheoraCtrl), 1, nullptr,
            "The Ogg Theora video file to play when the control wakes.");
   addField("done", TypeBool, Offset(mDone, GuiTheoraCtrl), 1, nullptr,
            "Set to true when the video has ended or was stopped; a file that cannot be opened never sets it.");
   addField("stopOnSleep", TypeBool, Offset(mStopOnSleep, GuiTheoraCtrl), 1, nullptr,
            "Stop the video when the control goes to sleep; false lets it carry on when shown again.");
   addField("backgroundColor", TypeColorI, Offset(mBackgroundColor, GuiTheoraCtrl), 1, nullptr,
            "Colour filling the control while no video frame is shown.");
   endGroup("Playback");
}

void GuiTheoraCtrl::setFile(const char* fileName)
{
   mDone = false;
   if (!fileName || !fileName[0])
   {
      // Left open, an ended video would set "done" again at the next frame
      // and a playing one would go on.
      mTheora.close();
      return;
   }
   // Taken before the file opens, so the real-time fallback in getCurrentTime counts from the
   // moment of opening.
   mStartMs = Platform::getRealMilliseconds();
   mTheora.setFile(fileName);
}

void GuiTheoraCtrl::stop()
{
   mTheora.stop();
   mDone = true;
}

F64 GuiTheoraCtrl::getCurrentTime() const
{
   if (!mTheora.isReady()) return 0.0;
   // Queued sound makes the audio clock the reference, which keeps the returned time in step with
   // what is heard.
   if (mTheora.getAudioBuffersQueued() > 0) return mTheora.getAudioClockReached();
   // Example: mStartMs 1000 and now 3500 give 2500 ms, which is 2.5 seconds.
   return F64(Platform::getRealMilliseconds() - mStartMs) * 0.001;
}

bool GuiTheoraCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // A video that kept playing through sleep is not restarted.
   if (!mTheora.isReady()) setFile(mFileName);
   return true;
}

void GuiTheoraCtrl::onSleep()
{
   Parent::onSleep();
   // With stopOnSleep false the decoder stays ready, so the next onWake skips setFile and the
   // video goes on from where it was.
   if (mStopOnSleep) stop();
}

void GuiTheoraCtrl::inspectPostApply()
{
   Parent::inspectPostApply();
   // stop sets done and setFile then clears it, so an edit in the inspector restarts the file from
   // its beginning with done false.
   stop();
   setFile(mFileName);
}

void GuiTheoraCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI rect(offset, mBounds.extent);
   if (mTheora.isReady() && mTheora.isPlaying())
   {
      // Brings the texture up to the newest decoded frame before it is drawn.
      mTheora.refresh();
      dglClearBitmapModulation();
      // The texture is the coded size; the picture is its top-left part.
      const RectI picture(0, 0, S32(mTheora.getPictureWidth()), S32(mTheora.getPictureHeight()));
      dglDrawBitmapStretchSR(mTheora.getTexture(), rect, picture);
   }
   else
   {
      // Ended or stopped; a file that never opened leaves "done" alone.
      if (mTheora.isReady()) mDone = true;
      dglDrawRectFill(rect, mBackgroundColor);
   }
   renderChildren(offset, updateRect);
}

ConsoleMethod(GuiTheoraCtrl, setFile, void, 3, 3, "(string filename) Set an Ogg Theora file to play.")
{
   object->setFile(argv[2]);
}

ConsoleMethod(GuiTheoraCtrl, stop, void, 2, 2, "() Stop playback.")
{
   object->stop();
}

ConsoleMethod(GuiTheoraCtrl, getCurrentTime, F32, 2, 2, "() Return the time elapsed in playback, in seconds.")
{
   return F32(object->getCurrentTime());
}
