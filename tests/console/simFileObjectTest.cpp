// FileObject as a registered object driven through its console methods.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simTestFixture.h"
#include "console/simObject.h"
#include "core/resManager.h"
#include "core/zipTestArchive.h"

class SimFileObjectTest : public SimTest
{
protected:
   // The resource manager is created after the Sim fixture is set up and destroyed before the
   // fixture is torn down, in reverse order.
   void SetUp() override
   {
      SimTest::SetUp();
      ResourceManager::create();
   }

   void TearDown() override
   {
      ResourceManager::destroy();
      SimTest::TearDown();
   }
};

TEST_F(SimFileObjectTest, WritesAppendsAndReadsLines)
{
   ZipTest::WorkingFolder folder;
   SimObject* file = static_cast<SimObject*>(ConsoleObject::create("FileObject"));
   ASSERT_NE(file, nullptr);
   ASSERT_TRUE(file->registerObject());
   EXPECT_STREQ(file->getClassName(), "FileObject");
   // A new object with no file open reports end of file.
   EXPECT_STREQ(Con::executef(file, 1, "isEOF"), "1");

   EXPECT_STREQ(Con::executef(file, 2, "openForWrite", "out/lines.txt"), "1");
   Con::executef(file, 2, "writeLine", "first");
   Con::executef(file, 1, "close");
   // Opening for append keeps "first" and writes after it.
   EXPECT_STREQ(Con::executef(file, 2, "openForAppend", "out/lines.txt"), "1");
   Con::executef(file, 2, "writeLine", "second");
   Con::executef(file, 1, "close");

   EXPECT_STREQ(Con::executef(file, 2, "openForRead", "out/lines.txt"), "1");
   std::vector<std::string> lines;
   // Lines are read until end of file is reported. After that, one more readLine gives an empty
   // string.
   while (std::string(Con::executef(file, 1, "isEOF")) == "0")
      lines.push_back(Con::executef(file, 1, "readLine"));
   EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
   EXPECT_STREQ(Con::executef(file, 1, "readLine"), "");
   // Opening a missing file for reading reports "0".
   EXPECT_STREQ(Con::executef(file, 2, "openForRead", "out/missing.txt"), "0");

   // Deleting the object closes the file.
   EXPECT_STREQ(Con::executef(file, 2, "openForWrite", "out/open.txt"), "1");
   // The file is still open for writing when the object is deleted.
   file->deleteObject();
}
