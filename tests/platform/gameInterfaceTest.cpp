/*
 * Tests the game interface's event dispatch and its journal, which saves posted event records to a
 * file and replays them later. RecordingGame turns each dispatched callback into a short text, so
 * a recording run and a playback run can be compared as string vectors. The fixture's record
 * helper posts a fixed script with one raw value written between two events, and returns the exact
 * bytes the file must then hold. Its play helper drives journalProcess one pass at a time and
 * reads that value once two records have been dispatched, the point where the recording wrote it.
 * Other tests pin record layouts, damaged journals and events offered while an assertion box is
 * open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/gameInterface.h"
#include "platform/platformAssert.h"

namespace
{
   // Remembers every dispatched record as a short text.
   class RecordingGame : public GameInterface
   {
   public:
      // One entry per callback, in dispatch order. Tests compare these vectors whole, so the text
      // must match exactly: code 0x1E with ActionMake gives "input 30 1".
      std::vector<std::string> dispatched;

      void onInput(InputEvent* e) override
      {
         dispatched.push_back("input " + std::to_string(e->objectCode) + " " +
                              std::to_string(e->action));
      }
      void onTime(TimeEvent* e) override
      {
         dispatched.push_back("time " + std::to_string(e->elapsedTime));
      }
      void onQuit() override
      {
         dispatched.push_back("quit");
         // Clearing the running flag ends play's loop after a replayed quit, and the
         // dropped-live-events test relies on a stopped game ignoring later processEvent calls.
         setRunning(false);
      }
      void onConsoleLine(ConsoleEvent* e) override
      {
         // data is appended as a C string, so it needs a terminator; the unterminated-line test
         // checks that playback supplies one.
         dispatched.push_back(std::string("line ") + e->data);
      }
      void onMouseMove(MouseMoveEvent* e) override
      {
         dispatched.push_back("mouse " + std::to_string(e->x) + "," + std::to_string(e->y));
      }
   };

   TimeEvent timeEvent(U32 ms)
   {
      TimeEvent e;
      e.elapsedTime = ms;
      return e;
   }

   // Gives every field a distinct value so SizesAndOffsets can find each one at its byte offset;
   // value follows the action, 0 for a break and 1 otherwise.
   InputEvent keyEvent(U16 code, U8 action)
   {
      InputEvent e;
      e.deviceInstance = 0x01020304;
      e.value = action == ActionBreak ? 0.0f : 1.0f;
      e.deviceType = KeyboardDevice;
      e.objectType = 10;
      e.character = 'a';
      e.objectCode = code;
      e.action = action;
      e.modifier = ModifierLShift;
      return e;
   }

   ConsoleEvent lineEvent(const char* text)
   {
      ConsoleEvent e;
      // There is no length check, so text plus its terminator must fit in data.
      std::strcpy(e.data, text);
      // Size counts the header, the text and its terminator: "abc" gives HeaderSize + 4, which
      // SizesAndOffsets expects to be 8.
      e.size = U16(ConsoleEvent::HeaderSize + std::strlen(text) + 1);
      return e;
   }

   std::string readFile(const std::filesystem::path& path)
   {
      std::ifstream in(path, std::ios::binary);
      // Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
   }

   void writeFile(const std::filesystem::path& path, const std::string& bytes)
   {
      std::ofstream out(path, std::ios::binary);
      out.write(bytes.data(), std::streamsize(bytes.size()));
   }

   template <class T> std::string bytesOf(const T& record)
   {
      // Takes exactly record.size bytes from the object's start, the form the journal stores, so a
      // console line contributes only its used text and not the whole data array.
      return std::string(reinterpret_cast<const char*>(&record), record.size);
   }

   class EventJournalTest : public ::testing::Test
   {
   protected:
      std::filesystem::path dir;
      std::string journal;

      void SetUp() override
      {
         // A random number plus the test name keeps each test's folder apart, so runs sharing the
         // temporary directory never read one another's journal.
         dir = std::filesystem::temp_directory_path() /
               ("kg_journal_" + std::to_string(std::random_device{}()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
         std::filesystem::create_directories(dir);
         journal = (dir / "run.jrn").string();
      }

      void TearDown() override
      {
         std::filesystem::remove_all(dir);
      }

      // A scripted run: events and one journalled value between them.
      // Answers the bytes the journal must hold.
      std::string record(RecordingGame& game)
      {
         // Recording starts before the first post, so each postEvent is both dispatched and
         // appended to the file.
         game.saveJournal(journal.c_str());
         TimeEvent t1 = timeEvent(16);
         InputEvent key = keyEvent(0x1E, ActionMake);
         ConsoleEvent line = lineEvent("echo(\"hi\");");
         TimeEvent t2 = timeEvent(33);
         QuitEvent quit;

         game.postEvent(t1);
         game.postEvent(key);
         // The raw value goes into the file between the key and line records with no record
         // header, so playback must read it at the same point or the following bytes would be
         // parsed as the wrong record.
         EXPECT_TRUE(game.journalWrite(0xCAFEF00Du));
         game.postEvent(line);
         game.postEvent(t2);
         game.postEvent(quit);
         // The file must be closed before a test reads it back.
         game.closeJournal();

         const U32 value = 0xCAFEF00Du;
         // The expected bytes follow post order, with the value's four bytes in host byte order
         // between the key record and the line record.
         return bytesOf(t1) + bytesOf(key) +
                std::string(reinterpret_cast<const char*>(&value), 4) + bytesOf(line) +
                bytesOf(t2) + bytesOf(quit);
      }

      // Replays one record per pass until playback ends, reading the
      // journalled value where the recording wrote it.
      void play(RecordingGame& game, bool journalBreak, U32* value)
      {
         game.playJournal(journal.c_str(), journalBreak);
         // The cap of 100 passes keeps a playback that never ends from hanging the test; the loop
         // also stops when playback ends or a replayed quit clears the running flag.
         for (S32 pass = 0; pass < 100 && game.isJournalReading() && game.isRunning(); ++pass)
         {
            game.journalProcess();
            // After the time and key records have been dispatched, the next four bytes are the raw
            // value. Reading only while *value is still zero limits this to one pass, and a null
            // value skips it for journals that hold no value.
            if (game.dispatched.size() == 2 && value && !*value)
            {
               EXPECT_TRUE(game.journalRead(value));
            }
         }
      }
   };
}

TEST(EventRecords, SizesAndOffsets)
{
   InputEvent key = keyEvent(0x1E, ActionMake);
   const U8* bytes = reinterpret_cast<const U8*>(&key);
   // An input record is 24 bytes; its first four are the header, so the first field sits at offset
   // 4.
   EXPECT_EQ(key.size, 24);
   U32 deviceInstance;
   std::memcpy(&deviceInstance, bytes + 4, 4);
   EXPECT_EQ(deviceInstance, 0x01020304u);
   F32 value;
   std::memcpy(&value, bytes + 8, 4);
   EXPECT_EQ(value, 1.0f);
   EXPECT_EQ(bytes[12], KeyboardDevice);
   EXPECT_EQ(bytes[14], 10);
   EXPECT_EQ(bytes[16], 'a');
   EXPECT_EQ(bytes[18], 0x1E);
   EXPECT_EQ(bytes[20], ActionMake);
   EXPECT_EQ(bytes[21], ModifierLShift);

   // Offsets of the other records' fields from the record's start.
   auto offset = [](const void* record, const void* field) {
      return static_cast<const U8*>(field) - static_cast<const U8*>(record);
   };
   MouseMoveEvent mouse;
   EXPECT_EQ(offset(&mouse, &mouse.x), 4);
   EXPECT_EQ(offset(&mouse, &mouse.y), 8);
   EXPECT_EQ(offset(&mouse, &mouse.modifier), 12);
   // Static storage zero-initialises these larger records and keeps them off the stack.
   static PacketReceiveEvent packet;
   EXPECT_EQ(offset(&packet, &packet.sourceAddress), 4);
   EXPECT_EQ(offset(&packet, packet.data), 20);
   TimeEvent time;
   EXPECT_EQ(offset(&time, &time.elapsedTime), 4);
   static ConsoleEvent line;
   EXPECT_EQ(offset(&line, line.data), 4);
   static ConnectedReceiveEvent received;
   EXPECT_EQ(offset(&received, &received.tag), 4);
   EXPECT_EQ(offset(&received, received.data), 8);
   ConnectedAcceptEvent accepted;
   EXPECT_EQ(offset(&accepted, &accepted.portTag), 4);
   EXPECT_EQ(offset(&accepted, &accepted.connectionTag), 8);
   EXPECT_EQ(offset(&accepted, &accepted.address), 12);
   ConnectedNotifyEvent notify;
   EXPECT_EQ(offset(&notify, &notify.state), 4);
   EXPECT_EQ(offset(&notify, &notify.tag), 8);

   // A console line's size is header, text and terminator: 4 + 3 + 1.
   EXPECT_EQ(lineEvent("abc").size, 3 + 5);
   EXPECT_EQ(MouseMoveEvent().size, 16);
   EXPECT_EQ(TimeEvent().size, 8);
   EXPECT_EQ(QuitEvent().size, 4);
   EXPECT_EQ(ConnectedAcceptEvent().size, 28);
   EXPECT_EQ(ConnectedNotifyEvent().size, 12);
}

TEST_F(EventJournalTest, RecordingIsTheConcatenationOfRecords)
{
   RecordingGame game;
   // The file must hold exactly the records in post order with the value in place, and recording
   // must not change what is dispatched.
   const std::string expected = record(game);
   EXPECT_EQ(readFile(journal), expected);
   EXPECT_EQ(game.dispatched,
             (std::vector<std::string>{"time 16", "input 30 1", "line echo(\"hi\");", "time 33",
                                       "quit"}));
}

TEST_F(EventJournalTest, PlaybackReproducesTheDispatchSequence)
{
   RecordingGame recorder;
   record(recorder);

   RecordingGame player;
   U32 value = 0;
   // Playback must deliver the value at the same point and the same five dispatches, ending with
   // the quit that stops the loop.
   play(player, false, &value);
   EXPECT_EQ(value, 0xCAFEF00Du);
   EXPECT_EQ(player.dispatched, recorder.dispatched);
}

TEST_F(EventJournalTest, BreakFlagEndsTheLoopAtTheEnd)
{
   RecordingGame recorder;
   recorder.saveJournal(journal.c_str());
   TimeEvent t = timeEvent(10);
   recorder.postEvent(t);
   recorder.postEvent(t);
   recorder.closeJournal();

   // With the break flag the running flag clears at the end of the journal.
   RecordingGame withBreak;
   // The journal holds two time records and no quit, so only the break flag can clear the running
   // flag here.
   play(withBreak, true, nullptr);
   EXPECT_EQ(withBreak.dispatched, (std::vector<std::string>{"time 10", "time 10"}));
   EXPECT_FALSE(withBreak.isRunning());

   // Without it the game carries on with live input.
   RecordingGame live;
   play(live, false, nullptr);
   EXPECT_TRUE(live.isRunning());
   // Without the break flag, reaching the end of the journal returns the mode to JournalOff, and
   // postEvent dispatches live events again.
   EXPECT_EQ(live.getJournalMode(), GameInterface::JournalOff);
   TimeEvent liveTime = timeEvent(5);
   live.postEvent(liveTime);
   EXPECT_EQ(live.dispatched.back(), "time 5");
}

TEST_F(EventJournalTest, LiveEventsAreDroppedDuringPlaybackExceptQuit)
{
   RecordingGame recorder;
   recorder.saveJournal(journal.c_str());
   TimeEvent t = timeEvent(10);
   recorder.postEvent(t);
   recorder.closeJournal();

   RecordingGame player;
   // No journalProcess call is made, so the recorded time record is never replayed in this test.
   player.playJournal(journal.c_str(), false);
   InputEvent key = keyEvent(0x20, ActionMake);
   MouseMoveEvent mouse;
   TimeEvent liveTime = timeEvent(99);
   player.postEvent(key);
   player.postEvent(mouse);
   player.postEvent(liveTime);
   EXPECT_TRUE(player.dispatched.empty());

   QuitEvent quit;
   // A live quit still reaches onQuit during playback, which clears the running flag.
   player.postEvent(quit);
   EXPECT_EQ(player.dispatched, std::vector<std::string>{"quit"});

   // Nothing reaches a stopped game.
   player.processEvent(&liveTime);
   EXPECT_EQ(player.dispatched.size(), 1u);
}

TEST_F(EventJournalTest, DamagedJournalsEndPlayback)
{
   TimeEvent good = timeEvent(7);
   // Every case begins with one good 8-byte time record, which must still replay before the damage
   // ends playback.
   const std::string goodBytes = bytesOf(good);

   struct Case
   {
      const char* name;
      std::string bytes;
   };
   std::string tooSmall = goodBytes.substr(0, 4);
   tooSmall[2] = 2; // size 2: shorter than the header
   std::string tooLarge = goodBytes;
   // Together with byte 3 this sets a size far beyond the 40 padding bytes placed after it.
   tooLarge[2] = char(0xFF);
   tooLarge[3] = char(0x7F);
   std::string wrongSize = goodBytes;
   wrongSize[2] = 12; // a time event is 8 bytes
   std::string unknownType = goodBytes;
   unknownType[0] = 42;
   // The zero padding puts enough bytes behind each bad size that only the size check, and not a
   // short read, can end playback there.
   const Case cases[] = {
      {"truncated record", goodBytes + goodBytes.substr(0, 6)},
      {"size below header", goodBytes + tooSmall},
      {"size beyond buffer", goodBytes + tooLarge + std::string(40, '\0')},
      {"size wrong for type", goodBytes + wrongSize + std::string(8, '\0')},
      {"unknown type", goodBytes + unknownType},
      {"missing file", ""},
   };
   for (const Case& c : cases)
   {
      // Cases are told apart by the first letter of their name; only "missing file" starts with
      // 'm', and it deletes the journal instead of writing one.
      if (*c.name == 'm')
         std::filesystem::remove(journal);
      else
         writeFile(journal, c.bytes);
      RecordingGame player;
      play(player, false, nullptr);
      // Damage turns playback off without stopping the game, so it can carry on with live input.
      EXPECT_EQ(player.getJournalMode(), GameInterface::JournalOff) << c.name;
      EXPECT_TRUE(player.isRunning()) << c.name;
      if (*c.name != 'm')
      {
         EXPECT_EQ(player.dispatched, std::vector<std::string>{"time 7"}) << c.name;
      }
   }
}

TEST_F(EventJournalTest, UnterminatedConsoleLineIsTerminated)
{
   // A line record whose text has no terminator inside its size: the last
   // byte is the terminator.
   ConsoleEvent line = lineEvent("abc");
   std::string bytes = bytesOf(line);
   // Overwriting the terminator with 'd' makes "abcd" fill the whole size; the 'x' bytes behind it
   // would show up in the text if playback read past the size.
   bytes[bytes.size() - 1] = 'd';
   writeFile(journal, bytes + std::string(16, 'x'));

   RecordingGame player;
   player.playJournal(journal.c_str(), false);
   player.journalProcess();
   ASSERT_EQ(player.dispatched.size(), 1u);
   // The last byte inside the size becomes the terminator, which drops the 'd'.
   EXPECT_EQ(player.dispatched[0], "line abc");
}

namespace
{
   // Offers an event to the game while its own box is open.
   class ReentrantAssert : public PlatformAssert
   {
   public:
      RecordingGame* game = nullptr;
      // This is called while the fatal assertion's box is shown; the event offered here must be
      // dropped, and true is returned.
      bool displayMessageBox(const char*, const char*, bool) override
      {
         TimeEvent t = timeEvent(1);
         game->processEvent(&t);
         return true;
      }
   };
}

TEST(GameInterfaceDispatch, EventsDuringAnAssertionAreDropped)
{
   // Removes any handler already installed before putting in this test's own, and the second
   // destroy removes it again so later tests do not get it.
   PlatformAssert::destroy();
   ReentrantAssert* handler = new ReentrantAssert;
   RecordingGame game;
   handler->game = &game;
   PlatformAssert::create(handler);
   // The box opens during this call, and its handler offers a time event that must not reach
   // onTime.
   PlatformAssert::processAssert(PlatformAssert::FatalISV, "g.cpp", 1, "boxed");
   PlatformAssert::destroy();
   EXPECT_TRUE(game.dispatched.empty());

   TimeEvent t = timeEvent(2);
   // Once the assertion is over, events are dispatched again.
   game.processEvent(&t);
   EXPECT_EQ(game.dispatched, std::vector<std::string>{"time 2"});
}
