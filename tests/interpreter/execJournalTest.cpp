// exec under a journal: a recorded exec stores the script text, a replayed
// one runs it from the journal without touching the disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console/folderSimTestFixture.h"
#include "core/resManager.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"

namespace
{
   class ExecJournalTest : public FolderSimTest
   {
   protected:
      ExecJournalTest() : FolderSimTest("kgExecJournal") {}

      void TearDown() override
      {
         if (gGame)
            gGame->closeJournal();
         FolderSimTest::TearDown();
      }
   };

   TEST_F(ExecJournalTest, ReplayRunsTheRecordedTextWithoutTheFile)
   {
      ASSERT_NE(gGame, nullptr);
      // Console variables outlive a test.
      Con::setIntVariable("$journaledRuns", 0);
      std::ofstream("sub/journaled.cs") << "$journaledRuns++;\n";
      gResourceManager->addResource("sub/journaled.cs");

      gGame->saveJournal("record.jrn");
      EXPECT_STREQ(Con::evaluate("return exec(\"sub/journaled.cs\", 0, 1);"), "1");
      gGame->closeJournal();
      EXPECT_TRUE(printed("Executing sub/journaled.cs."));
      // Journaled execs never write compiled files.
      EXPECT_FALSE(std::filesystem::exists("sub/journaled.cs.dso"));

      std::filesystem::remove("sub/journaled.cs");
      messages().clear();
      gGame->playJournal("record.jrn");
      EXPECT_STREQ(Con::evaluate("return exec(\"sub/journaled.cs\", 0, 1);"), "1");
      EXPECT_TRUE(printed("Executing (journal-read) sub/journaled.cs."));
      EXPECT_EQ(Con::getIntVariable("$journaledRuns"), 2);

      // The journal is used up: the next replayed exec fails cleanly.
      messages().clear();
      EXPECT_STREQ(Con::evaluate("return exec(\"sub/journaled.cs\", 0, 1);"), "0");
      EXPECT_TRUE(printed("Journal script read (failed) for sub/journaled.cs"));
   }
}
