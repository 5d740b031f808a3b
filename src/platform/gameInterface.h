#ifndef PLATFORM_GAMEINTERFACE_H
#define PLATFORM_GAMEINTERFACE_H

// The game object: the single entry for every event from outside and the
// journal that records or replays them.

#include "platform/event.h"
#include "platform/types.h"

class FileStream;

class GameInterface
{
public:
   enum JournalMode
   {
      JournalOff = 0,
      JournalSave = 1,
      JournalPlay = 2,
   };

   // Largest record a journal may replay, header included.
   enum
   {
      MaxJournalRecordSize = 3076
   };

   GameInterface();
   virtual ~GameInterface();

   virtual S32 run(S32 argc, const char** argv);
   virtual void dropTextures();
   virtual void restoreTextures();
   // The window lost (clearActive: in full screen) or regained the focus;
   // called by the video layer.
   virtual void deactivate(bool clearActive);
   virtual void activate();
   virtual void repaintWindow();

   // Single entry for new events: dropped during playback (except a quit),
   // written to the journal while recording, then dispatched.
   virtual void postEvent(Event& event);
   // Dispatches to the handler of the record's type; dropped while the game
   // is not running or an assertion is being handled.
   virtual void processEvent(Event* event);

   virtual void onPacket(PacketReceiveEvent* event);
   virtual void onMouseMove(MouseMoveEvent* event);
   virtual void onInput(InputEvent* event);
   virtual void onQuit();
   virtual void onTime(TimeEvent* event);
   virtual void onConsoleLine(ConsoleEvent* event);
   virtual void onSocketAccept(ConnectedAcceptEvent* event);
   virtual void onSocketReceive(ConnectedReceiveEvent* event);
   virtual void onSocketNotify(ConnectedNotifyEvent* event);

   // Once per main-loop pass: replays one journal record during playback.
   void journalProcess();

   // Starts recording to fileName. A file that cannot be opened records
   // nothing (the mode stays recording).
   void saveJournal(const char* fileName);
   // Starts playback of fileName; with journalBreak the program ends at the
   // end of the journal, without it continues live.
   void playJournal(const char* fileName, bool journalBreak = false);

   // Values obtained from the system outside events: 32-bit values as 4
   // little-endian bytes, blocks as their bytes.
   bool journalRead(U32* value);
   bool journalWrite(U32 value);
   bool journalRead(U32 size, void* buffer);
   bool journalWrite(U32 size, const void* buffer);
   FileStream& getJournalStream();

   S32 getJournalMode() const { return mJournalMode; }
   bool isJournalReading() const { return mJournalMode == JournalPlay; }
   bool isJournalWriting() const { return mJournalMode == JournalSave; }
   bool getJournalBreak() const { return mJournalBreak != 0; }

   bool isRunning() const { return mRunning != 0; }
   void setRunning(bool running) { mRunning = running ? 1 : 0; }

   // Ends any recording or playback and closes the journal.
   void closeJournal();

protected:
   S32 mJournalMode;
   U8 mRunning;
   U8 mJournalBreak;
};

// The game object; every poster of events goes through it.
extern GameInterface* gGame;

#endif
