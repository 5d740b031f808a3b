/*
 * Tests the global resource manager against a real folder tree and zip volumes built on the fly.
 * Each test writes loose files or archives, mounts them with addPath or addResource, and checks
 * what load, find, openStream, purge and the write-name checks return. TextResource is what the
 * create function builds for .txt, .dts and .png files, and its static counters let tests count
 * the instances the manager builds and frees. Console output is captured in gMessages so tests can
 * match warnings by prefix. SetUp makes a fresh manager and TearDown destroys it, so no entry
 * survives from one test to the next.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/findMatch.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/platform.h"
#include "zipTestArchive.h"

#include <string>
#include <vector>

using namespace ZipTest;

namespace
{
// A loaded file: its whole contents.
class TextResource : public ResourceInstance
{
public:
   // Counts constructions and destructions over all instances. SetUp zeroes both, so a test's
   // expectation on created or destroyed counts only that test's loads, adds, deletes and purges.
   static int created;
   static int destroyed;
   std::string text;

   explicit TextResource(const std::string& contents) : text(contents) { created++; }
   // Reads the whole stream into text, first sizing the string to the stream's reported length.
   explicit TextResource(Stream& stream)
   {
      created++;
      const U32 size = stream.getStreamSize();
      text.resize(size);
      if (size) stream.read(size, &text[0]);
      // Trims text to the position actually reached, so a stream that yields fewer bytes than its
      // size claims keeps only what was read. The short deflated member case relies on this to get
      // "tiny" back from a member claiming 4000 bytes.
      text.resize(stream.getPosition());
   }
   ~TextResource() override { destroyed++; }
};
int TextResource::created = 0;
int TextResource::destroyed = 0;

// Create function for the text extensions. Each instance it returns counts toward created, and
// toward destroyed once the manager frees it.
ResourceInstance* createText(Stream& stream)
{
   return new TextResource(stream);
}

// Registered for .ogg as a create function that always fails, so LoadFailures can check a file
// that is found but whose construction yields nothing.
ResourceInstance* createNothing(Stream&)
{
   return nullptr;
}

std::vector<std::string> gMessages;
// Console consumer added in SetUp. It keeps every message text and ignores the level, so
// anyMessageStartsWith can search them later.
void collectMessage(S32, const char* text)
{
   gMessages.push_back(text);
}

// Prefix matching lets tests ignore whatever the manager appends after the part they check. A
// message shorter than the prefix compares unequal.
bool anyMessageStartsWith(const std::string& prefix)
{
   for (const std::string& m : gMessages)
      if (m.compare(0, prefix.size(), prefix) == 0) return true;
   return false;
}

// Runs in a fresh temporary folder that is the current directory, with the
// user data folder inside it and a fresh global resource manager.
class ResManagerTest : public ::testing::Test
{
protected:
   WorkingFolder folder;

   void SetUp() override
   {
      // The global manager must exist before registerExtension is called through gResourceManager.
      // .dts and .png share the text create function so the CRC test can set a shape extension
      // against an image one.
      ResourceManager::create();
      gResourceManager->registerExtension(".txt", createText);
      gResourceManager->registerExtension(".dts", createText);
      gResourceManager->registerExtension(".png", createText);
      gResourceManager->registerExtension(".ogg", createNothing);
      TextResource::created = TextResource::destroyed = 0;
      gMessages.clear();
      Con::addConsumer(collectMessage);
   }

   void TearDown() override
   {
      // Undoes SetUp in reverse order.
      Con::removeConsumer(collectMessage);
      ResourceManager::destroy();
   }

   void writeText(const std::string& relative, const std::string& text)
   {
      writeFile(folder.file(relative), toBytes(text));
   }

   // The text a load of path yields ("<null>" when it fails); unlocks again.
   std::string loadText(const char* path)
   {
      Resource<TextResource> res = gResourceManager->load(path);
      // The text is copied out before res is destroyed at return.
      return res ? res->text : std::string("<null>");
   }
};

// Walks the static list of console registrations for a free function, one with no class name, of
// the given name. It returns null if none matches, which the call lambda reports as a failure.
const ConsoleRegistration* findConsoleFunction(const char* name)
{
   for (const ConsoleRegistration* r = ConsoleRegistration::getList(); r; r = r->next)
      if (!r->className && r->functionName && std::string(r->functionName) == name) return r;
   return nullptr;
}
} // namespace

// The loose file is scanned first, so its entry stands when the volume later lists a member of the
// same name. Lookups ignore case, and a member with no loose twin is still reachable. "only in the
// volume" is 18 bytes, the size getSize reports.
TEST_F(ResManagerTest, LooseFileScannedBeforeTheVolumeIsTheOneRead)
{
   writeText("data/a.txt", "loose");
   ArchiveBuilder zip;
   zip.addDeflated("data/a.txt", toBytes("member"));
   zip.addStored("data/only.txt", toBytes("only in the volume"));
   writeFile(folder.file("vol/pack.zip"), zip.build());

   // The order of these two calls decides which entry wins; the next test reverses it.
   gResourceManager->addPath("data");
   gResourceManager->addPath("vol");
   EXPECT_EQ(loadText("data/a.txt"), "loose");
   EXPECT_EQ(loadText("DATA/A.TXT"), "loose");
   EXPECT_EQ(loadText("data/only.txt"), "only in the volume");
   EXPECT_EQ(gResourceManager->getSize("data/only.txt"), 18u);
}

// A .dat file is mounted as a zip too. Mounting it first makes the member the entry, and the loose
// file scanned afterwards does not replace it.
TEST_F(ResManagerTest, VolumeMountedFirstWinsOverALaterScan)
{
   writeText("data/a.txt", "loose");
   ArchiveBuilder zip;
   zip.addDeflated("data/a.txt", toBytes("member"));
   writeFile(folder.file("vol/pack.dat"), zip.build());

   gResourceManager->addPath("vol");
   gResourceManager->addPath("data");
   EXPECT_EQ(loadText("data/a.txt"), "member");
}

TEST_F(ResManagerTest, LaterVolumeShadowsEarlierAndSurvivesRehash)
{
   ArchiveBuilder first, second;
   first.addStored("shared.txt", toBytes("first"));
   second.addStored("shared.txt", toBytes("second"));
   // Both .pkg and .zip files are mounted as volumes.
   writeFile(folder.file("v1/one.pkg"), first.build());
   writeFile(folder.file("v2/two.zip"), second.build());
   gResourceManager->addPath("v1");
   gResourceManager->addPath("v2");
   EXPECT_EQ(loadText("shared.txt"), "second");

   // Grow the dictionary past its first size; the order of equal keys holds.
   for (int i = 0; i < 2100; i++)
      ASSERT_TRUE(gResourceManager->add(("mem/item" + std::to_string(i) + ".txt").c_str(),
                                        new TextResource("in memory")));
   // After 2100 adds the dictionary has grown. The later volume's entry must still come first,
   // otherwise this would read "first".
   EXPECT_EQ(loadText("shared.txt"), "second");
}

// Each member is read once whole and once a byte at a time after setPosition(0). Both reads must
// agree, so rewinding must work for the stored member and the deflated one alike.
TEST_F(ResManagerTest, MemberStreamsReadWholeOrByteByByte)
{
   const Bytes deflated = patternBytes(40000, 21);
   ArchiveBuilder zip;
   zip.addDeflated("big/deflated.bin", deflated);
   zip.addStored("big/stored.bin", patternBytes(5000, 22));
   writeFile(folder.file("v/big.zip"), zip.build());
   gResourceManager->addPath("v");

   for (const char* path : {"big/deflated.bin", "big/stored.bin"})
   {
      const U32 size = gResourceManager->getSize(path);
      Stream* stream = gResourceManager->openStream(path);
      ASSERT_NE(stream, nullptr) << path;
      EXPECT_EQ(stream->getStreamSize(), size) << path;
      Bytes whole(size), single(size);
      ASSERT_TRUE(stream->read(size, whole.data())) << path;
      ASSERT_TRUE(stream->setPosition(0)) << path;
      for (U32 i = 0; i < size; i++)
         ASSERT_TRUE(stream->read(1, &single[i])) << path << " at " << i;
      EXPECT_EQ(single, whole) << path;
      gResourceManager->closeStream(stream);
   }
   // A fresh stream is compared with the source bytes, so the trip through the archive is checked,
   // not only self-consistency.
   Stream* stream = gResourceManager->openStream("big/deflated.bin");
   Bytes whole(40000);
   ASSERT_TRUE(stream->read(40000, whole.data()));
   EXPECT_EQ(whole, deflated);
   gResourceManager->closeStream(stream);
}

// Loading a .dts computes the CRC of its bytes. A .png gets 0xFFFFFFFF unless the load asks for
// the CRC with its second argument.
TEST_F(ResManagerTest, CRCIsStoredForShapesAndOnRequest)
{
   writeText("art/tree.dts", "shape bytes");
   writeText("art/leaf.png", "image bytes");
   // 11 is the length of both texts.
   const U32 shapeCRC = calculateCRC(InitialCRC, 11, "shape bytes");
   const U32 imageCRC = calculateCRC(InitialCRC, 11, "image bytes");

   Resource<TextResource> shape = gResourceManager->load("art/tree.dts");
   ASSERT_TRUE(shape);
   EXPECT_EQ(shape.getCRC(), shapeCRC);
   EXPECT_EQ(shape->text, "shape bytes");

   Resource<TextResource> image = gResourceManager->load("art/leaf.png");
   ASSERT_TRUE(image);
   EXPECT_EQ(image.getCRC(), 0xFFFFFFFFu);
   // The image is unlocked before the reload. A request for a CRC then reads the entry again,
   // making created 3: shape, image, and image again.
   image.unlock();

   // Asked for, the unlocked image is read again with its CRC.
   image = gResourceManager->load("art/leaf.png", true);
   ASSERT_TRUE(image);
   EXPECT_EQ(image.getCRC(), imageCRC);
   EXPECT_EQ(TextResource::created, 3);

   U32 crc = 0;
   // getCRC returns false while the entry is locked, and for a name with no entry.
   EXPECT_FALSE(gResourceManager->getCRC("art/leaf.png", crc)); // locked
   image.unlock();
   ASSERT_TRUE(gResourceManager->getCRC("art/leaf.png", crc));
   EXPECT_EQ(crc, imageCRC);
   EXPECT_FALSE(gResourceManager->getCRC("art/none.png", crc));
}

// An entry stays loaded after its last unlock: the next load reuses it, so created stays 1. A
// purge frees only unlocked entries.
TEST_F(ResManagerTest, UnlockedResourcesStayUntilPurged)
{
   writeText("a.txt", "text");
   {
      Resource<TextResource> first = gResourceManager->load("a.txt");
      ASSERT_TRUE(first);
      // Copying a Resource takes another lock, so after first.unlock the object is still locked.
      Resource<TextResource> copy = first; // a second lock
      first.unlock();
      EXPECT_TRUE(copy.getObject()->isLocked());
   }
   Resource<TextResource> again = gResourceManager->load("a.txt");
   ASSERT_TRUE(again);
   EXPECT_EQ(TextResource::created, 1);

   gResourceManager->purge(); // locked: kept
   EXPECT_EQ(TextResource::destroyed, 0);
   again.unlock();
   gResourceManager->purge();
   EXPECT_EQ(TextResource::destroyed, 1);

   // After the purge the file is read again, which makes a second instance.
   again = gResourceManager->load("a.txt");
   ASSERT_TRUE(again);
   EXPECT_EQ(TextResource::created, 2);
   EXPECT_EQ(again->text, "text");
}

// Each kind of failure returns null: a create function that returns null, an extension with no
// create function (which also logs), a name with no entry, a null name, and an entry whose file
// was removed after it was found.
TEST_F(ResManagerTest, LoadFailures)
{
   writeText("sound.ogg", "ogg bytes");
   writeText("notes.xyz", "no create function");
   EXPECT_EQ(gResourceManager->load("sound.ogg"), nullptr);
   // A failed construction leaves the entry unlocked.
   EXPECT_FALSE(gResourceManager->find("sound.ogg")->isLocked());
   EXPECT_EQ(gResourceManager->load("notes.xyz"), nullptr);
   EXPECT_TRUE(
       anyMessageStartsWith("ResourceObject::construct: NULL resource create function for 'notes.xyz'."));
   EXPECT_EQ(gResourceManager->load("missing.txt"), nullptr);
   EXPECT_EQ(gResourceManager->load(nullptr), nullptr);

   // The entry was found, then the file went away.
   writeText("gone.txt", "soon gone");
   // find records the entry from the scan before the file is removed, so the failure comes when
   // opening the file, not when looking it up.
   ASSERT_NE(gResourceManager->find("gone.txt"), nullptr);
   std::filesystem::remove(folder.file("gone.txt"));
   EXPECT_EQ(gResourceManager->load("gone.txt"), nullptr);
   EXPECT_EQ(gResourceManager->openStream("gone.txt"), nullptr);
}

TEST_F(ResManagerTest, AddedInstancesRestUnlockedAndArePurgedWithTheirEntry)
{
   TextResource* made = new TextResource("made in memory");
   ASSERT_TRUE(gResourceManager->add("mem/made.txt", made));
   // add links the instance back to its entry through mSourceResource.
   EXPECT_EQ(made->mSourceResource, gResourceManager->find("mem/made.txt"));

   TextResource* other = new TextResource("other");
   // A second add under a loaded name returns false and leaves the caller owning the instance,
   // hence the delete.
   EXPECT_FALSE(gResourceManager->add("mem/made.txt", other)); // already loaded
   delete other;
   EXPECT_EQ(loadText("mem/made.txt"), "made in memory");
   // An instance with no file behind it is not dropped for a CRC reload.
   ResourceObject* entry = gResourceManager->load("mem/made.txt", true);
   ASSERT_NE(entry, nullptr);
   EXPECT_EQ(entry->mInstance, made);
   gResourceManager->unlock(entry);

   gResourceManager->purge();
   // destroyed is 2: "other" was deleted by the test and "made" was freed by the purge. The entry
   // goes too, since no file backs it.
   EXPECT_EQ(TextResource::destroyed, 2);
   EXPECT_EQ(gResourceManager->find("mem/made.txt"), nullptr);
}

TEST_F(ResManagerTest, DeleteResourceRefusesWhileLocked)
{
   writeText("d.txt", "delete me");
   Resource<TextResource> held = gResourceManager->load("d.txt");
   ASSERT_TRUE(held);
   // The delete is refused while the entry is locked, with a console message, and the held
   // instance stays usable.
   EXPECT_FALSE(gResourceManager->deleteResource("d.txt"));
   EXPECT_TRUE(anyMessageStartsWith("deleteResource - 'd.txt'"));
   EXPECT_EQ(held->text, "delete me");

   held.unlock();
   EXPECT_TRUE(gResourceManager->deleteResource("d.txt"));
   EXPECT_EQ(TextResource::destroyed, 1);
   // A second delete finds no entry. An empty name is refused too.
   EXPECT_FALSE(gResourceManager->deleteResource("d.txt"));
   EXPECT_FALSE(gResourceManager->deleteResource(""));
}

TEST_F(ResManagerTest, VolumeProblemsAreReportedNotFatal)
{
   ArchiveBuilder zip;
   zip.addStored("c/x.txt", toBytes("x"));
   // The volume reader rejects an archive with a trailing comment. The mount logs an error, adds
   // none of its members, and the test goes on.
   writeFile(folder.file("bad/comment.zip"), zip.build("trailing comment"));
   gResourceManager->addPath("bad");
   EXPECT_TRUE(anyMessageStartsWith("Error opening zip (bad/comment.zip), need to handle this better..."));
   EXPECT_EQ(gResourceManager->find("c/x.txt"), nullptr);

   // Member whose local header was damaged after mounting, and a deflated
   // member that holds fewer bytes than its directory claims.
   ArchiveBuilder good;
   good.addStored("m/first.txt", toBytes("first"));
   // The directory claims 4000 bytes, but the deflated data holds four.
   good.addRaw("m/short.txt", Zip::MethodDeflated, deflateBytes(toBytes("tiny")), 4000);
   Bytes bytes = good.build();
   writeFile(folder.file("ok/good.zip"), bytes);
   gResourceManager->addPath("ok");
   // Flipping the first byte after mounting damages the first local header, while the directory
   // read at mount time still lists the member. The load therefore fails with the "Not in the zip"
   // message.
   bytes[0] ^= 0xFF;
   writeFile(folder.file("ok/good.zip"), bytes);
   EXPECT_EQ(gResourceManager->load("m/first.txt"), nullptr);
   EXPECT_TRUE(
       anyMessageStartsWith("ResourceManager::loadStream: 'first.txt' Not in the zip! (ok/good.zip)"));

   U32 crc;
   // getCRC fails on the short member, yet a load keeps what was read, because TextResource trims
   // to the stream position.
   EXPECT_FALSE(gResourceManager->getCRC("m/short.txt", crc));
   EXPECT_EQ(loadText("m/short.txt"), "tiny");
}

// addResource mounts one volume by name. Repeating it, naming a missing file, or passing an empty
// name leaves the entry count unchanged.
TEST_F(ResManagerTest, AddResourceRecordsAndMountsOneFile)
{
   ArchiveBuilder zip;
   zip.addDeflated("inside.txt", toBytes("from the volume"));
   writeFile(folder.file("late.zip"), zip.build());
   gResourceManager->addResource("late.zip");
   EXPECT_EQ(loadText("inside.txt"), "from the volume");
   const S32 count = gResourceManager->getEntryCount();
   gResourceManager->addResource("late.zip"); // mounted once
   EXPECT_EQ(gResourceManager->getEntryCount(), count);
   gResourceManager->addResource("nothing.zip");
   gResourceManager->addResource("");
   EXPECT_EQ(gResourceManager->getEntryCount(), count);
}

TEST_F(ResManagerTest, MatchingAndRemovingPaths)
{
   writeText("lib/one.txt", "1");
   writeText("lib/two.txt", "2");
   writeText("lib/sub/three.txt", "3");
   writeText("lib/keep.cs", "4");
   writeText(".svn/hidden.txt", "excluded");
   gResourceManager->addPath("lib");
   gResourceManager->addPath(".svn");
   EXPECT_EQ(gResourceManager->find(".svn/hidden.txt") != nullptr, true); // a direct find still works

   std::vector<std::string> found;
   const char* fullPath = nullptr;
   // findMatch ignores case and takes the previous result to continue. The wildcard crosses
   // folders, so sub/three.txt counts among the three, while keep.cs and the .svn file do not
   // match.
   for (ResourceObject* e = gResourceManager->findMatch("LIB/*.TXT", &fullPath); e;
        e = gResourceManager->findMatch("LIB/*.TXT", &fullPath, e))
      found.push_back(fullPath);
   EXPECT_EQ(found.size(), 3u);

   FindMatch matcher("lib/*.txt");
   EXPECT_EQ(gResourceManager->findMatches(&matcher), 3);

   Resource<TextResource> held = gResourceManager->load("lib/one.txt");
   // removePath drops the entries matching the pattern that are not loaded. The held one.txt
   // survives, two.txt goes, and keep.cs does not match.
   gResourceManager->removePath("lib/*.txt");
   EXPECT_NE(gResourceManager->findMatch("lib/one.txt", &fullPath), nullptr); // loaded: kept
   EXPECT_EQ(gResourceManager->findMatch("lib/two.txt", &fullPath), nullptr);
   EXPECT_NE(gResourceManager->findMatch("lib/keep.cs", &fullPath), nullptr);
}

TEST_F(ResManagerTest, ScansSkipExcludedFolders)
{
   writeText("tree/.svn/entries.txt", "svn");
   writeText("tree/CVS/Root.txt", "cvs");
   writeText("tree/real.txt", "real");
   gResourceManager->addPath("tree");
   const char* fullPath;
   EXPECT_NE(gResourceManager->findMatch("tree/real.txt", &fullPath), nullptr);
   EXPECT_EQ(gResourceManager->findMatch("*entries.txt", &fullPath), nullptr);
   EXPECT_EQ(gResourceManager->findMatch("*Root.txt", &fullPath), nullptr);

   // With no excluded names, a rescan of tree picks up .svn. The static setting outlives the
   // manager, so the default list is restored at the end.
   ResourceManager::setExcludedDirectories("");
   gResourceManager->addPath("tree");
   EXPECT_NE(gResourceManager->findMatch("*entries.txt", &fullPath), nullptr);
   ResourceManager::setExcludedDirectories(".svn;CVS");
}

TEST_F(ResManagerTest, MissingFilesAreRecordedOnRequest)
{
   Vector<char*> list;
   // Nothing is recorded while logging is off.
   EXPECT_FALSE(gResourceManager->getMissingFileList(list));
   gResourceManager->find("not/here.txt");
   gResourceManager->setMissingFileLogging(true);
   gResourceManager->find("not/here.txt");
   gResourceManager->find("also/gone.txt");
   gResourceManager->find("not/here.txt");
   // Repeated misses are recorded once, in the order they first missed. getMissingFileList hands
   // the strings over and clears the record, so the next call returns false and the caller frees
   // them with delete[].
   ASSERT_TRUE(gResourceManager->getMissingFileList(list));
   ASSERT_EQ(list.size(), 2u);
   EXPECT_STREQ(list[0], "not/here.txt");
   EXPECT_STREQ(list[1], "also/gone.txt");
   EXPECT_FALSE(gResourceManager->getMissingFileList(list));
   for (char* path : list)
      delete[] path;
   gResourceManager->find("again.txt");
   gResourceManager->setMissingFileLogging(false); // frees what is recorded
}

// A write name is accepted only once "." and ".." are resolved and it stays inside the current
// folder or the user data folder and names a file. Absolute paths elsewhere, drive letters,
// backslash climbs, folder names and empty names are refused.
TEST_F(ResManagerTest, WriteNamesAreCheckedAfterNormalising)
{
   // The user data folder is absolute, so the cases built on it check absolute paths under it.
   const std::string userData = Platform::getUserDataDirectory();
   ASSERT_FALSE(userData.empty());
   struct Case
   {
      std::string path;
      bool valid;
   } cases[] = {
       {"prefs/config.cs", true},
       {"./prefs//config.cs", true},
       {"a/b/../c.txt", true}, // stays inside once resolved
       {"a/../../outside.txt", false},
       {"../outside.txt", false},
       {"prefs/..", false},
       {"prefs/", false}, // a folder's name
       {"prefs\\", false},
       {"..\\windows\\x.txt", false},
       {"/etc/passwd", false},
       {"c:/windows/x.txt", false},
       {"prefs/c:x.txt", false},
       {"", false},
       {".", false},
       {userData + "/prefs.cs", true},
       {userData + "/./deep/prefs.cs", true},
       {userData + "/../escape.cs", false},
       {userData + "/sub/../../escape.cs", false},
       {userData, false},
       {userData + "2/prefs.cs", false},
       {"/tmp" + userData + "/prefs.cs", false},
       // Relative, stays below the current folder; a drive's colon in the
       // middle of a name is refused.
       {"x/" + userData + "/prefs.cs", userData.find(':') == std::string::npos},
   };
   for (const Case& c : cases)
      EXPECT_EQ(ResourceManager::isValidWriteFileName(c.path.c_str()), c.valid) << c.path;
   EXPECT_FALSE(ResourceManager::isValidWriteFileName(nullptr));
}

TEST_F(ResManagerTest, WriteCheckFollowsLinksOutOfTheTree)
{
   // Links made inside the game folder; one of them leads out of it.
   TempFolder outside;
   namespace fs = std::filesystem;
   fs::create_directories(folder.file("data/sub"));
   fs::create_directories(folder.file("userdata/prefs"));
   // The escape links lead out of the tree. inside and up are relative links that stay in it,
   // dangling names a file that would be created outside, and loop1 and loop2 point at each other
   // so they never resolve.
   fs::create_symlink(outside.path(), folder.file("escape"));
   fs::create_symlink(outside.path(), folder.file("userdata/escape"));
   fs::create_symlink("data/sub", folder.file("inside"));
   fs::create_symlink(outside.file("new.txt"), folder.file("data/dangling.txt"));
   fs::create_symlink("../data", folder.file("data/sub/up"));
   fs::create_symlink("loop2", folder.file("data/loop1"));
   fs::create_symlink("loop1", folder.file("data/loop2"));
   const std::string userData = Platform::getUserDataDirectory();

   struct Case
   {
      std::string path;
      bool valid;
   } cases[] = {
       {"escape/x.txt", false},
       {"escape/deeper/x.txt", false},
       {"data/dangling.txt", false}, // creating it would make the file outside
       {"data/loop1/x.txt", false},
       {"inside/x.txt", true},
       {"data/sub/up/sub/x.txt", true},
       {"data/new/folders/x.txt", true},
       // ".." goes up from where a link leads, as the system opens it.
       {"escape/../x.txt", false},
       {"inside/../x.txt", true},
       {"data/sub/up/../../../x.txt", false},
       {userData + "/escape/x.txt", false},
       {userData + "/prefs/x.txt", true},
   };
   for (const Case& c : cases)
      EXPECT_EQ(ResourceManager::isValidWriteFileName(c.path.c_str()), c.valid) << c.path;

   // openFileForWrite refuses the same names, and nothing may appear in the outside folder.
   FileStream stream;
   EXPECT_FALSE(gResourceManager->openFileForWrite(stream, "escape/x.txt"));
   EXPECT_FALSE(gResourceManager->openFileForWrite(stream, "data/dangling.txt"));
   EXPECT_TRUE(fs::is_empty(outside.path())) << "nothing was written outside";
}

TEST_F(ResManagerTest, OpenFileForWriteCreatesFoldersAndShadowsOldEntries)
{
   ArchiveBuilder zip;
   zip.addStored("out/new.txt", toBytes("old member"));
   writeFile(folder.file("pack/p.zip"), zip.build());
   gResourceManager->addPath("pack");
   EXPECT_EQ(loadText("out/new.txt"), "old member");
   // The purge drops the loaded member so the later load reads the new loose file rather than the
   // cached instance.
   gResourceManager->purge();

   FileStream stream;
   EXPECT_FALSE(gResourceManager->openFileForWrite(stream, "out/../../evil.txt"));
   // A name without a folder is created in the current folder.
   ASSERT_TRUE(gResourceManager->openFileForWrite(stream, "nofolder.txt"));
   stream.close();
   EXPECT_TRUE(Platform::isFile("nofolder.txt"));
   ASSERT_TRUE(gResourceManager->openFileForWrite(stream, "out/new.txt"));
   stream.writeLine("written");
   stream.close();
   // writeLine ends lines with \r\n, and the new loose file shadows the member of the same name.
   EXPECT_EQ(loadText("out/new.txt"), "written\r\n");

   // Appending also creates the missing folders, and the new empty file gets an entry of size 0.
   ASSERT_TRUE(gResourceManager->openFileForWrite(stream, "out/deeper/more.txt", FileStream::AccessAppend));
   stream.close();
   EXPECT_TRUE(Platform::isFile("out/deeper/more.txt"));
   EXPECT_EQ(gResourceManager->getSize("out/deeper/more.txt"), 0u);
}

TEST_F(ResManagerTest, FileTimesOfRelativeEntries)
{
   writeText("t/stamp.txt", "time");
   Platform::FileTime created = 0, modified = 0;
   EXPECT_TRUE(gResourceManager->getFileTimes("t/stamp.txt", &created, &modified));
   EXPECT_NE(modified, 0u);
   EXPECT_FALSE(gResourceManager->getFileTimes("t/none.txt", &created, &modified));
   // getPathOf returns the string-table copy of the entry's folder, so the pointers compare equal.
   EXPECT_EQ(gResourceManager->getPathOf("t/stamp.txt"), gStringTable->insert("t"));
}

TEST_F(ResManagerTest, ConsoleFunctionsReachTheManager)
{
   // Calls a registered console function as script would. argv[0] is the function name, the count
   // must lie within minArgs and maxArgs, and void and string callbacks are dispatched separately.
   auto call = [](const char* name, std::vector<const char*> args) -> const char*
   {
      const ConsoleRegistration* r = findConsoleFunction(name);
      EXPECT_NE(r, nullptr) << name;
      if (!r) return "";
      args.insert(args.begin(), name);
      EXPECT_GE(S32(args.size()), r->minArgs) << name;
      EXPECT_LE(S32(args.size()), r->maxArgs) << name;
      if (r->voidCallback)
      {
         r->voidCallback(nullptr, S32(args.size()), args.data());
         return "";
      }
      return r->stringCallback(nullptr, S32(args.size()), args.data());
   };

   call("setModPaths", {"mine;yours"});
   EXPECT_STREQ(call("getModPaths", {}), "common;main;creator");

   writeText("res/a.txt", "a");
   call("addResPath", {"res", "true"});
   ASSERT_NE(gResourceManager->findMatch("res/a.txt", nullptr), nullptr);
   call("removeResPath", {"res/*"});
   EXPECT_EQ(gResourceManager->findMatch("res/a.txt", nullptr), nullptr);

   call("addResource", {"res/a.txt"});
   EXPECT_EQ(loadText("res/a.txt"), "a");
   call("purgeResources", {});
   // purgeResources frees a.txt, which loadText left unlocked.
   EXPECT_EQ(TextResource::destroyed, 1);
   call("deleteResource", {"res/a.txt"});
   EXPECT_EQ(gResourceManager->findMatch("res/a.txt", nullptr), nullptr);
}

TEST_F(ResManagerTest, ExcludedFoldersPreferenceIsAScriptVariable)
{
   // The console must be initialised before consoleInit binds the preference. Setting the variable
   // then changes the static setting. Shutdown and the restore return later tests to the default.
   Con::init();
   ResourceManager::consoleInit();
   EXPECT_STREQ(Con::getVariable("$Pref::ResourceManager::excludedDirectories"), ".svn;CVS");
   Con::setVariable("$Pref::ResourceManager::excludedDirectories", "skipped");
   EXPECT_STREQ(ResourceManager::getExcludedDirectories(), "skipped");
   Con::shutdown();
   ResourceManager::setExcludedDirectories(".svn;CVS");
}
