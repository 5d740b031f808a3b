// The game connection's events over a local pair: the data-block transfer
// window, in-place updates and clobbering, 2D and 3D sounds through the
// audio layer (OpenAL Soft's null output), the mission CRC, remote commands
// and tagged strings, and demo recording played back on a fresh connection.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audioTestUtil.h"
#include "audio/audioDataBlock.h"
#include "console/simDataBlock.h"
#include "core/bitStream.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/gameConnectionEvents.h"
#include "game/gameProcess.h"
#include "game/net/remoteCommand.h"
#include "math/mQuat.h"
#include "platform/platformTime.h"
#include "sim/netStringTable.h"

#include "gameTestObjects.h"

namespace
{
class GameEventsTest : public AudioTest_Fixture
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      AudioTest_Fixture::SetUp();
      NetStringTable::create();
      SimDataBlock::resetCounters();
      resetGameConnectionTestState();
   }

   void TearDown() override
   {
      deleteGameConnections();
      AudioTest_Fixture::TearDown();
      NetStringTable::destroy();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   void connect()
   {
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      ASSERT_TRUE(mServer);
   }

   void exchange(int count) { exchangePackets(mServer, mClient, count, false); }

   AudioDescription* makeDescription(F32 volume)
   {
      AudioDescription* description = new AudioDescription;
      description->mDescription.mVolume = volume;
      EXPECT_TRUE(description->assignId());
      EXPECT_TRUE(description->registerObject());
      return description;
   }

   static std::string var(const char* name) { return Con::getVariable(name); }

   static std::vector<int> numbers(const std::string& text)
   {
      std::vector<int> out;
      std::istringstream in(text);
      int value;
      while (in >> value)
         out.push_back(value);
      return out;
   }

   static std::vector<int> range(int first, int last)
   {
      std::vector<int> out;
      for (int i = first; i <= last; i++)
         out.push_back(i);
      return out;
   }
};

// Each received block appends its index to $received and stores the announced total in $total.
// Each finished transfer appends its sequence number to $done, so the order and count of
// completions can be read back.
TEST_F(GameEventsTest, DataBlocksTravelSixteenInFlightThenBothSidesAreDone)
{
   for (int i = 0; i < 40; i++)
      makeDescription(0.5f);
   connect();
   Con::evaluate("$received = \"\"; $done = \"\";"
                 "function onDataBlockObjectReceived(%i, %t) { $received = $received @ %i @ \" \"; $total = %t; }"
                 "function CraftedGameConnection::onDataBlocksDone(%this, %seq) { $done = $done @ %seq @ \";\"; }");

   // Sequence 5 is the number that onDataBlocksDone reports back when this transfer ends.
   mServer->transmitDataBlocks(5);
   // Without acknowledgements no event beyond the first sixteen is posted.
   mClient->hold = true;
   // Six sends while the client holds still deliver only indices 0..15. The limit therefore comes
   // from events still waiting for acknowledgement, not from the number of packets sent.
   for (int i = 0; i < 6; i++)
      mServer->sendNow();
   EXPECT_EQ(numbers(var("$received")), range(0, 15));
   // The transfer is not finished, so no completion has been reported yet.
   EXPECT_EQ(var("$done"), "");

   mClient->hold = false;
   // Once the client answers again, 30 rounds are enough to bring the remaining 24 blocks (16..39)
   // and the completion.
   exchange(30);
   EXPECT_EQ(numbers(var("$received")), range(0, 39));
   EXPECT_EQ(var("$total"), "40");
   EXPECT_EQ(var("$done"), "5;");
   // The local client holds the server's own blocks: each was updated in
   // place and none waits for loading.
   EXPECT_EQ(mClient->getDataBlockLoadCount(), 0u);
   // After the transfer the server's modified key has caught up with its maximum key. That key is
   // above zero because blocks were registered.
   EXPECT_EQ(mServer->getDataBlockModifiedKey(), mServer->getMaxDataBlockModifiedKey());
   EXPECT_GT(mServer->getDataBlockModifiedKey(), 0);

   // Nothing changed since: message 6 at once, no event.
   Con::setVariable("$received", "");
   mServer->transmitDataBlocks(6);
   // Nothing has changed since sequence 5, so sequence 6 completes without a single block event
   // and $done gains "6;".
   exchange(6);
   EXPECT_EQ(var("$received"), "");
   EXPECT_EQ(var("$done"), "5;6;");
}

TEST_F(GameEventsTest, DeliveriesOfAnOlderSequenceAreIgnored)
{
   for (int i = 0; i < 20; i++)
      makeDescription(0.5f);
   connect();
   Con::evaluate("$count = 0; $done = \"\";"
                 "function onDataBlockObjectReceived(%i, %t) { $count++; }"
                 "function CraftedGameConnection::onDataBlocksDone(%this, %seq) { $done = $done @ %seq @ \";\"; }");
   // While the client holds, the one send at 139 delivers the first sixteen events of sequence 1.
   mClient->hold = true;
   mServer->transmitDataBlocks(1);
   mServer->sendNow();
   // Sequence 2 starts before sequence 1 can finish, so only "2;" may appear in $done.
   mServer->transmitDataBlocks(2);
   mClient->hold = false;
   exchange(30);
   EXPECT_EQ(var("$done"), "2;");
   // Sequence 1's sixteen, then all twenty of sequence 2.
   EXPECT_EQ(var("$count"), "36");
}

TEST_F(GameEventsTest, ResentBlockUpdatesInPlaceAndAnotherClassIsClobbered)
{
   AudioDescription* description = makeDescription(0.25f);
   // The id is kept because later steps register another object under it.
   const SimObjectId id = description->getId();
   connect();

   U8 bytes[1500];
   BitStream stream(bytes, sizeof(bytes));
   SimDataBlockEvent sent(description, 0, 1, 0);
   sent.pack(mServer, &stream);
   // The volume is changed after packing. Unpacking the stored 0.25 back into the same object then
   // shows that the data was written into it in place.
   description->mDescription.mVolume = 0.75f;

   // Rewinding lets each later event read the same packed bytes again.
   stream.setPosition(0);
   SimDataBlockEvent same;
   same.unpack(mClient, &stream);
   same.process(mClient);
   // The local client shares the server's objects, so the id still finds the very same pointer.
   EXPECT_EQ(Sim::findObject(id), description);
   // Volumes travel in 6 bits.
   EXPECT_NEAR(description->mDescription.mVolume, 0.25f, 0.02f);
   EXPECT_EQ(mClient->getDataBlockLoadCount(), 0u);

   // The id now holds a block of another class.
   description->deleteObject();
   ShapeBaseData* other = new ShapeBaseData;
   ASSERT_TRUE(other->registerObject(id));
   // A block this connection received before.
   mClient->addObject(other);
   stream.setPosition(0);
   SimDataBlockEvent clobbering;
   clobbering.unpack(mClient, &stream);
   // The ShapeBaseData is no ghost's block and belongs to this connection, so processing replaces
   // it with a new AudioDescription. It prints the clobber message and puts the new block in the
   // client's group.
   clobbering.process(mClient);
   EXPECT_TRUE(printed("A 'ShapeBaseData' datablock with id: " + std::to_string(id) +
                       " already existed. Clobbering it with new 'AudioDescription' datablock from server."));
   AudioDescription* received = dynamic_cast<AudioDescription*>(Sim::findObject(id));
   ASSERT_NE(received, nullptr);
   EXPECT_NEAR(received->mDescription.mVolume, 0.25f, 0.02f);
   EXPECT_EQ(received->getGroup(), static_cast<SimGroup*>(mClient));
   // Preloaded at once: the load list is empty again.
   EXPECT_EQ(mClient->getDataBlockLoadCount(), 0u);

   // A class id no data-block class has is a malformed event.
   U8 crafted[64] = {};
   BitStream bad(crafted, sizeof(crafted));
   bad.writeFlag(true);
   bad.writeInt(0, 10);
   bad.writeInt(0x7FFFFFFF, 31);
   bad.setPosition(0);
   // The last error is a static shared by all connections. It is cleared before and after each
   // check so that only this unpack's text is compared and nothing leaks into later checks.
   NetConnection::clearLastError();
   SimDataBlockEvent malformed;
   malformed.unpack(mClient, &bad);
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet in SimDataBlockEvent::unpack()");
   NetConnection::clearLastError();
}

// While the client holds ghosts, which may point at the block, a block of
// another class under the same id is refused and the one in use stays.
TEST_F(GameEventsTest, BlockInUseIsNotClobberedByAnotherClass)
{
   // A description sent under the id that the shape's block takes after it.
   AudioDescription* description = makeDescription(0.25f);
   // The description is packed and then deleted, so its id can be taken by the shape's block while
   // the packed bytes still carry the description.
   const SimObjectId id = description->getId();
   connect();
   U8 bytes[1500];
   BitStream stream(bytes, sizeof(bytes));
   SimDataBlockEvent sent(description, 0, 1, 0);
   sent.pack(mServer, &stream);
   description->deleteObject();

   ShapeBaseData* data = new ShapeBaseData;
   ASSERT_TRUE(data->registerObject(id));
   // Adding the block to the client's group marks it as one this connection received, which is the
   // case that is clobbered when nothing uses it.
   mClient->addObject(data);
   TestShape* shape = new TestShape;
   shape->setDataBlock(data);
   ASSERT_TRUE(shape->registerObject());
   Sim::getRootGroup()->addObject(shape);
   mServer->setControlObject(shape);
   mServer->activateGhosting();
   // Eight rounds ghost the shape, so the client's control object points at data.
   exchange(8);
   ASSERT_NE(mClient->getControlObject(), nullptr);

   stream.setPosition(0);
   SimDataBlockEvent clobbering;
   clobbering.unpack(mClient, &stream);
   NetConnection::clearLastError();
   // A ghost holds the block, so processing sets the error and leaves both the id's object and the
   // ghost's data block unchanged.
   clobbering.process(mClient);
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet (a data block in use replaced by another class).");
   NetConnection::clearLastError();
   EXPECT_EQ(Sim::findObject(id), data);
   EXPECT_EQ(static_cast<ShapeBase*>(mClient->getControlObject())->getDataBlock(), data);

   // Without ghosts, a block the connection did not receive (a server's in
   // this program) stays as well.
   mServer->resetGhosting();
   // Resetting ghosting and exchanging clears the client's control object, so no ghost refers to
   // the block any more.
   exchange(8);
   ASSERT_EQ(mClient->getControlObject(), nullptr);
   // Moving the block into the root group takes it out of the client's group, and the same refusal
   // follows.
   Sim::getRootGroup()->addObject(data);
   stream.setPosition(0);
   SimDataBlockEvent foreign;
   foreign.unpack(mClient, &stream);
   foreign.process(mClient);
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet (a data block in use replaced by another class).");
   NetConnection::clearLastError();
   EXPECT_EQ(Sim::findObject(id), data);
   // The connections are deleted before the shape they ghosted.
   mClient->deleteObject();
   mServer->deleteObject();
   shape->deleteObject();
}

TEST_F(GameEventsTest, SoundsReachTheAudioLayerWithinHearing)
{
   // The whole test stops here if the null audio output cannot start.
   ASSERT_TRUE(startNull());
   // Both profiles load this generated WAV file.
   addFile("sounds/beep.wav", AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 0.5, 440.0)));
   // The two descriptions differ only in their cone angles. Only EventsCone has a cone, which
   // decides whether a rotation is sent (see roundTrip).
   Con::evaluate("datablock AudioDescription(EventsFlat) { volume = 1; is3D = true; maxDistance = 50;"
                 " coneInsideAngle = 0; coneOutsideAngle = 0; };"
                 "datablock AudioDescription(EventsCone) { volume = 1; is3D = true; maxDistance = 50;"
                 " coneInsideAngle = 90; coneOutsideAngle = 180; };"
                 "datablock AudioProfile(EventsBeep) { filename = \"sounds/beep.wav\"; description = EventsFlat; };"
                 "datablock AudioProfile(EventsConeBeep) { filename = \"sounds/beep.wav\"; description = EventsCone; };");
   ASSERT_TRUE(Sim::findObject("EventsBeep"));
   connect();
   const std::string server = std::to_string(mServer->getId());
   auto eval = [](const std::string& text) { return std::string(Con::evaluate(text.c_str())); };

   // Passing the connection instead of a profile makes play2D return "0".
   EXPECT_EQ(eval("return " + server + ".play2D(" + server + ");"), "0");

   // Each played sound takes the next handle; every check starts its own
   // run of handles.
   AudioHandle nextHandle = 7000;
   // Each check moves the next serial on by 100, so the sound it plays gets handle nextHandle + 1
   // and cannot be mistaken for an earlier source. For example, the first check sets 7100 and
   // looks for 7101. alxFindSource returns -1 when no source has that handle.
   auto playedAfter = [&](const std::string& call) {
      nextHandle += 100;
      Audio::setNextSerial(nextHandle);
      eval(call);
      exchange(2);
      return alxFindSource(nextHandle + 1) != -1;
   };
   EXPECT_TRUE(playedAfter(server + ".play2D(EventsBeep);"));
   // Without a control object every 3D sound goes out.
   EXPECT_TRUE(playedAfter(server + ".play3D(EventsBeep, \"40 0 0 0 0 1 0\");"));
   // Stopping every source keeps earlier sounds out of the checks that follow.
   alxStopAll();

   ShapeBaseData* data = new ShapeBaseData;
   ASSERT_TRUE(data->assignId());
   ASSERT_TRUE(data->registerObject());
   TestShape* listener = new TestShape;
   listener->setDataBlock(data);
   ASSERT_TRUE(listener->registerObject());
   Sim::getRootGroup()->addObject(listener);
   mServer->setControlObject(listener);
   // With a control object set, the sound at x = 50, right at EventsFlat's maxDistance of 50, is
   // not played.
   EXPECT_FALSE(playedAfter(server + ".play3D(EventsBeep, \"50 0 0 0 0 1 0\");"));
   // The client's listener stands at the sound, so the audio layer keeps it.
   MatrixF listenerAt(true);
   listenerAt.setPosition(Point3F(49.5f, 0, 0));
   alxListenerMatrixF(&listenerAt);
   // At x = 49.5 the sound is just inside that distance and gets through. Its source position
   // reads back within 0.5 of 49.5.
   EXPECT_TRUE(playedAfter(server + ".play3D(EventsBeep, \"49.5 0 0 0 0 1 0\");"));
   F32 x = 0, y = 0, z = 0;
   alxGetSource3f(nextHandle + 1, AL_POSITION, &x, &y, &z);
   EXPECT_NEAR(x, 49.5f, 0.5f);
   alxStopAll();
   // The connection goes back to having no control object.
   mServer->setControlObject(nullptr);

   // The rotation travels only with a cone, in 8 bits per component.
   auto roundTrip = [&](const char* profile, const MatrixF& transform) {
      U8 bytes[256];
      BitStream stream(bytes, sizeof(bytes));
      Sim3DAudioEvent sent(dynamic_cast<AudioProfile*>(Sim::findObject(profile)), &transform);
      sent.pack(mServer, &stream);
      stream.setPosition(0);
      Sim3DAudioEvent received;
      received.unpack(mClient, &stream);
      EXPECT_EQ(received.getProfile(), Sim::findObject(profile));
      return received.getTransform();
   };
   MatrixF turned;
   // A rotation of 1 radian about -x, placed at (10, 20, 30).
   AngAxisF(Point3F(-1, 0, 0), 1.0f).setMatrix(&turned);
   turned.setPosition(Point3F(10, 20, 30));
   MatrixF flat = roundTrip("EventsBeep", turned);
   // The position survives within 0.5. With it zeroed, EventsBeep's transform is exactly the
   // identity.
   EXPECT_NEAR(flat.getPosition().y, 20.0f, 0.5f);
   flat.setPosition(Point3F(0, 0, 0));
   EXPECT_TRUE(flat.isIdentity()) << "no cone, no rotation";
   // With a cone, the axis and the angle each come back within 0.02.
   const AngAxisF axis(roundTrip("EventsConeBeep", turned));
   EXPECT_NEAR(axis.axis.x, -1.0f, 0.02f);
   EXPECT_NEAR(axis.angle, 1.0f, 0.02f);
   // A negative w comes back through its flag: the same rotation.
   for (F32 angle : {2.0f, 4.0f, 5.5f})
   {
      MatrixF rotation;
      AngAxisF(Point3F(0.6f, 0, 0.8f), angle).setMatrix(&rotation);
      const MatrixF back = roundTrip("EventsConeBeep", rotation);
      for (U32 i = 0; i < 3; i++)
         for (U32 j = 0; j < 3; j++)
            EXPECT_NEAR(back(i, j), rotation(i, j), 0.05f) << angle;
   }
}

TEST_F(GameEventsTest, MissionCrcOnlyGoesFromServerToClient)
{
   connect();
   const std::string client = std::to_string(mClient->getId());
   const std::string server = std::to_string(mServer->getId());
   // The client's call changes neither side: both keep 0xFFFFFFFF, the value before any CRC is
   // set.
   Con::evaluate((client + ".setMissionCRC(77);").c_str());
   exchange(2);
   EXPECT_EQ(mServer->getMissionCRC(), 0xFFFFFFFFu);
   EXPECT_EQ(mClient->getMissionCRC(), 0xFFFFFFFFu);
   // The server's value is the one that reaches the client.
   Con::evaluate((server + ".setMissionCRC(1234);").c_str());
   exchange(2);
   EXPECT_EQ(mClient->getMissionCRC(), 1234u);
}

TEST_F(GameEventsTest, GameEventsOnAnotherConnectionAreInvalidPackets)
{
   AudioDescription* description = makeDescription(0.5f);
   connect();
   // A script may connect a plain connection to a hostile server, which
   // then sends it the game connection's events.
   NetConnection* plain = new NetConnection;
   // The plain connection is registered but never connected, and it is not a game connection.
   ASSERT_TRUE(plain->registerObject());

   U8 blockBytes[1500];
   BitStream blockStream(blockBytes, sizeof(blockBytes));
   SimDataBlockEvent block(description, 0, 1, 0);
   block.pack(mServer, &blockStream);
   blockStream.setPosition(0);
   NetConnection::clearLastError();
   SimDataBlockEvent receivedBlock;
   // Unpacking on the plain connection sets "Invalid packet.". Processing afterwards adds no block
   // to its group, so its size stays 0.
   receivedBlock.unpack(plain, &blockStream);
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
   NetConnection::clearLastError();
   receivedBlock.process(plain);
   EXPECT_EQ(plain->size(), 0u);

   U8 crcBytes[16];
   BitStream crcStream(crcBytes, sizeof(crcBytes));
   SetMissionCRCEvent crc(1234);
   crc.pack(mServer, &crcStream);
   crcStream.setPosition(0);
   SetMissionCRCEvent receivedCrc;
   receivedCrc.unpack(plain, &crcStream);
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
   NetConnection::clearLastError();
   // The CRC event is rejected both in unpack and in process, and each step is checked on its own.
   receivedCrc.process(plain);
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
   NetConnection::clearLastError();

   // The sending side of a transfer is a game connection's own; on another
   // connection it sends and notes nothing.
   U8 sentBytes[64];
   BitStream sent(sentBytes, sizeof(sentBytes));
   block.pack(plain, &sent);
   // A position of 1 means only a partial first byte was written.
   EXPECT_EQ(sent.getPosition(), 1u);
   // The delivery notice sets no error on the plain connection.
   block.notifyDelivered(plain, true);
   EXPECT_STREQ(NetConnection::getLastError(), "");
   plain->deleteObject();
}

TEST_F(GameEventsTest, RemoteCommandsCallCommandFunctionsByName)
{
   connect();
   const std::string server = std::to_string(mServer->getId());
   // serverCmdPing receives the sending client's connection first. The client handlers detag the
   // tagged text they receive.
   Con::evaluate("function serverCmdPing(%client, %a, %b) { $ping = %client @ \"|\" @ %a @ \"|\" @ %b; }"
                 "function clientCmdShow(%text, %x, %y) { $shown = detag(%text); $x = %x; $y = detag(%y); }"
                 "function clientCmdCut(%text, %x) { $cut = detag(%text); }");

   // A single-quoted name is a tag. The empty second argument arrives empty, which leaves a
   // trailing "|".
   Con::evaluate("commandToServer('Ping', \"a\", \"\");");
   exchange(2);
   EXPECT_EQ(var("$ping"), std::to_string(mServer->getId()) + "|a|");

   // Messages are cleared so that printed() sees only this command's output.
   messages().clear();
   // A double-quoted name is no tag, so the command is refused and $ping keeps its old value.
   Con::evaluate("commandToServer(\"Ping\", \"b\");");
   exchange(2);
   EXPECT_TRUE(printed("Remote Command Error - command must be a tag."));
   EXPECT_EQ(var("$ping"), std::to_string(mServer->getId()) + "|a|");

   // '%1 and %2' is filled with "x" and the tagged 'y', giving "x and y". $y detags to "y".
   Con::evaluate(("commandToClient(" + server + ", 'Show', '%1 and %2', \"x\", 'y');").c_str());
   exchange(2);
   EXPECT_EQ(var("$shown"), "x and y");
   EXPECT_EQ(var("$x"), "x");
   EXPECT_EQ(var("$y"), "y");
   // %3 has no argument, so it becomes nothing: "x and ".
   Con::evaluate(("commandToClient(" + server + ", 'Cut', '%1 and %3', \"x\");").c_str());
   exchange(2);
   EXPECT_EQ(var("$cut"), "x and ");

   // The name only ever names a function.
   Con::evaluate("commandToServer('x(); $pwned = 1;');");
   // The text is not run as script: $pwned stays empty and both ends of the pair still exist.
   exchange(2);
   EXPECT_EQ(var("$pwned"), "");
   EXPECT_TRUE(mServer && mClient);

   // Counts of 0 and 25 cannot come from a peer that follows the protocol.
   for (S32 count : {0, 25})
   {
      U8 bytes[64] = {};
      BitStream stream(bytes, sizeof(bytes));
      // Only the count field is written, in CommandArgsBits bits; the rest of the buffer stays
      // zero.
      stream.writeInt(count, RemoteCommandEvent::CommandArgsBits);
      stream.setPosition(0);
      NetConnection::clearLastError();
      RemoteCommandEvent event;
      event.unpack(mServer, &stream);
      EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.") << count;
      // process is called on the rejected event as well.
      event.process(mServer);
   }
   NetConnection::clearLastError();
}

TEST_F(GameEventsTest, TaggedStringsCountScriptReferences)
{
   auto eval = [](const std::string& text) { return std::string(Con::evaluate(text.c_str())); };
   // Adding the same text twice returns the same tag: a '\x01' marker followed by the decimal id.
   const std::string first = eval("return addTaggedString(\"hello there\");");
   const std::string second = eval("return addTaggedString(\"hello there\");");
   ASSERT_EQ(first, second);
   ASSERT_EQ(first[0], '\x01');
   const U32 id = U32(std::stoul(first.substr(1)));
   // Each addTaggedString counts one script reference, so there are two here.
   EXPECT_EQ(gNetStringTable->getScriptRefCount(id), 2u);
   // The first remove leaves the text readable. The second drops the last reference, and
   // getTaggedString then returns "".
   eval("removeTaggedString(\"" + first + "\");");
   EXPECT_EQ(eval("return getTaggedString(\"" + first + "\");"), "hello there");
   eval("removeTaggedString(\"" + first + "\");");
   EXPECT_EQ(eval("return getTaggedString(\"" + first + "\");"), "");

   // "a%1b%3c" has no third argument, so building stops at %3: "aXb", with the "c" gone.
   EXPECT_EQ(eval("return buildTaggedString(addTaggedString(\"a%1b%3c\"), \"X\", \"Y\");"), "aXb");
   EXPECT_EQ(eval("return buildTaggedString(addTaggedString(\"%1-%2\"), \"p\", \"q\");"), "p-q");
   // A tag id that was never added builds to "".
   EXPECT_EQ(eval("return buildTaggedString(\"\x01" "99999\");"), "");
   // 511 characters at most; an argument that does not fit ends it.
   const std::string long500(500, 'L');
   const std::string built =
       eval("return buildTaggedString(addTaggedString(\"%1%2\"), \"" + long500 + "\", \"" + std::string(20, 'S') + "\");");
   EXPECT_EQ(built, long500);
   // 500 + 11 = 511 fits exactly.
   const std::string exact = eval("return buildTaggedString(addTaggedString(\"%1%2\"), \"" + long500 + "\", \"" +
                                  std::string(11, 'S') + "\");");
   EXPECT_EQ(exact.size(), 511u);
}
// Plays a demo on a fresh connection, one tick at a time, until the end
// deletes the connection; returns the moves played and the control object's
// last state.
// A recording named by script follows the write rule of every script writer.
TEST_F(GameEventsTest, ScriptRecordingRefusesPathsOutsideTheTree)
{
   // A named connection, so the script calls below can reach it by name.
   Con::evaluate("new GameConnection(RecordingProbe);");
   const std::string outside = (mFolder / "outside.dem").string();
   // Each refused path is paired with the rule that the printed message must name.
   const std::pair<std::string, std::string> refused[] = {
       {"../escape.dem", "outside the game folder ('..' or a link leads out)"},
       {outside, "an absolute path outside the user's data folder"},
   };
   for (const auto& [path, rule] : refused)
   {
      messages().clear();
      Con::evaluate(("RecordingProbe.startRecording(\"" + path + "\");").c_str());
      EXPECT_TRUE(
          printed("startRecording - cannot write '" + path + "': not a writable path (" + rule + ")."))
          << path;
      // A refused recording creates no file.
      EXPECT_FALSE(std::filesystem::exists(path)) << path;
   }
   Con::evaluate("RecordingProbe.delete();");
}

// The outcome of one playback. started comes from playDemo, moves from getDemoMovesPlayed, state
// from the last control object seen, and ticks counts loop passes, which stop at 100.
struct Playback
{
   bool started = false;
   U32 moves = 0;
   U32 state = 0;
   U32 ticks = 0;
};

TEST_F(GameEventsTest, DemoRecordingPlaysBackOnAFreshConnection)
{
   ShapeBaseData* data = new ShapeBaseData;
   ASSERT_TRUE(data->assignId());
   ASSERT_TRUE(data->registerObject("DemoTestShapeData"));
   connect();
   TestShape* shape = new TestShape;
   shape->setDataBlock(data);
   ASSERT_TRUE(shape->registerObject());
   Sim::getRootGroup()->addObject(shape);
   // The state is set before ghosting so the client's first ghost carries 3.
   shape->state = 3;
   mServer->setControlObject(shape);
   mServer->activateGhosting();
   exchange(8);
   ASSERT_NE(mClient->getControlObject(), nullptr);

   // The mission file and two fields are set before recording. Playback must bring them back, and
   // the field written as "DEMOscore" is read back as "demoscore".
   Con::setVariable("$Client::MissionFile", "missions/demo.mis");
   mClient->setDataField(gStringTable->insert("demoLevel"), nullptr, "7");
   mClient->setDataField(gStringTable->insert("DEMOscore"), nullptr, "42");
   const F32 cameraPos = mClient->getCameraPos();
   const std::string recording = (mFolder / "session.dem").string();
   ASSERT_TRUE(mClient->startDemoRecord(recording.c_str()));
   // Ten passes, each collecting a move, setting the server state to 10..19, sending from the
   // server, then moving virtual time on by 100 ms before the client's send check.
   for (U32 i = 0; i < 10; i++)
   {
      mClient->collectMove();
      shape->state = 10 + i;
      mServer->sendNow();
      // The client sends when due, as in the game, so the recording holds
      // its send points.
      Platform::advanceVirtualTime(100);
      mClient->checkPacketSend(false);
   }
   // A last move, so playback shows the last update before it ends.
   mClient->collectMove();
   mClient->stopDemoRecord();
   // The client saw the last state, 19, before the recording stopped.
   EXPECT_EQ(static_cast<TestShape*>(mClient->getControlObject())->state, 19u);
   // Server, client and shape are all deleted, so playback runs with no live server behind it.
   mClient->deleteObject();
   mServer->deleteObject();
   shape->deleteObject();

   // $demoDone counts the completion callbacks across both playbacks.
   Con::evaluate("$demoDone = 0; function demoPlaybackComplete() { $demoDone++; }");
   auto play = [&](const std::string& file, const std::string& rerecord) {
      Playback result;
      // The variable is cleared so that the check at 560 can only pass if playback restored it.
      Con::setVariable("$Client::MissionFile", "");
      GameConnection* player = new GameConnection;
      EXPECT_TRUE(player->registerObject());
      Sim::getRootGroup()->addObject(player);
      // The SimObjectPtr turns false once the connection deletes itself at the end of the
      // recording.
      SimObjectPtr<GameConnection> alive = player;
      result.started = player->playDemo(file.c_str());
      if (!result.started) return result;
      // Recording while playing back writes a second demo, which is played at 586.
      if (!rerecord.empty()) player->startDemoRecord(rerecord.c_str());
      EXPECT_STREQ(Con::getVariable("$Client::MissionFile"), "missions/demo.mis");
      EXPECT_STREQ(player->getDataField(gStringTable->insert("demoLevel"), nullptr), "7");
      EXPECT_STREQ(player->getDataField(gStringTable->insert("demoscore"), nullptr), "42");
      EXPECT_EQ(player->getCameraPos(), cameraPos);
      // Ticks of 32 ms on both the client process list and sim time. The cap of 100 ticks (3200
      // ms) ends the loop if the connection never deletes itself.
      while (alive && result.ticks < 100)
      {
         gClientProcessList.advanceClientTime(32);
         Sim::advanceTime(32);
         result.ticks++;
         // Advancing time may end playback and delete the connection, so it is checked again
         // before use.
         if (!alive) break;
         result.moves = alive->getDemoMovesPlayed();
         if (TestShape* control = dynamic_cast<TestShape*>(alive->getControlObject())) result.state = control->state;
      }
      EXPECT_FALSE(alive) << "the end of the recording deletes the connection";
      Sim::advanceTime(32);
      return result;
   };

   const std::string again = (mFolder / "again.dem").string();
   const Playback first = play(recording, again);
   ASSERT_TRUE(first.started);
   // Eleven moves: ten from the loop and one more at 542. The last state played is 19.
   EXPECT_EQ(first.moves, 11u);
   EXPECT_EQ(first.state, 19u);
   EXPECT_EQ(Con::getIntVariable("$demoDone", 0), 1);

   // Recorded during playback: every move block again.
   const Playback second = play(again, "");
   ASSERT_TRUE(second.started);
   EXPECT_EQ(second.moves, 11u);
   EXPECT_EQ(Con::getIntVariable("$demoDone", 0), 2);
}

TEST_F(GameEventsTest, DemoFilesThatDoNotReadFailToStart)
{
   // A demo that cannot start deletes the connection and prints the same message whatever the
   // reason.
   auto start = [&](const std::string& file) {
      messages().clear();
      GameConnection* player = new GameConnection;
      EXPECT_TRUE(player->registerObject());
      Sim::getRootGroup()->addObject(player);
      SimObjectPtr<GameConnection> alive = player;
      const bool started = player->playDemo(file.c_str());
      EXPECT_FALSE(alive) << file;
      EXPECT_TRUE(printed("Unable to open demo file " + file + ".")) << file;
      return started;
   };
   EXPECT_FALSE(start((mFolder / "missing.dem").string()));

   // A start block announcing more moves than it holds.
   auto write = [&](const std::string& name, const std::vector<U8>& block, U32 sizeField) {
      std::vector<uint8_t> bytes;
      AudioTest::put32(bytes, GameConnection::CurrentProtocolVersion);
      AudioTest::put32(bytes, sizeField);
      bytes.insert(bytes.end(), block.begin(), block.end());
      AudioTest::writeFile(mFolder / name, bytes);
      return (mFolder / name).string();
   };
   // The fields are written in the order the start block is read, ending with a count far larger
   // than the bytes that follow.
   U8 buffer[256] = {};
   BitStream block(buffer, sizeof(buffer));
   block.writeFlag(false);
   block.write(U8(1));
   block.write(F32(0));
   block.write(F32(10));
   for (U32 i = 0; i < 3; i++)
      block.write(U32(0));
   block.writeString("", 255);
   block.write(U32(1000000));
   // The written bytes plus one more from the zeroed buffer.
   const std::vector<U8> moves(buffer, buffer + block.getPosition() + 1);
   EXPECT_FALSE(start(write("moves.dem", moves, U32(moves.size()))));
   // A size field past the end of the file.
   EXPECT_FALSE(start(write("cut.dem", moves, U32(moves.size() * 4))));
}
} // namespace
