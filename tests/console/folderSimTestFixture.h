#ifndef TESTS_CONSOLE_FOLDERSIMTESTFIXTURE_H
#define TESTS_CONSOLE_FOLDERSIMTESTFIXTURE_H

// A running Sim whose working folder is a fresh temporary folder of the
// test's own (with a "sub" folder in it), and a resource manager: the test's
// files are written there and read through the engine. Everything is put
// back and the folder removed afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "simTestFixture.h"
#include "core/resManager.h"
#include "platform/platform.h"

class FolderSimTest : public SimTest
{
protected:
   std::filesystem::path mFolder;
   std::string mOldDirectory;
   bool mCreatedResources = false;

   // prefix names the folder, followed by the process and the test's name.
   explicit FolderSimTest(const char* prefix) : mPrefix(prefix) {}

   void SetUp() override
   {
      SimTest::SetUp();
      mOldDirectory = Platform::getCurrentDirectory();
      mFolder = std::filesystem::temp_directory_path() /
                (mPrefix + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
      std::filesystem::remove_all(mFolder);
      std::filesystem::create_directories(mFolder / "sub");
      ASSERT_TRUE(Platform::setCurrentDirectory(mFolder.string().c_str()));
      if (!gResourceManager)
      {
         ResourceManager::create();
         mCreatedResources = true;
      }
   }

   void TearDown() override
   {
      if (mCreatedResources) ResourceManager::destroy();
      Platform::setCurrentDirectory(mOldDirectory.c_str());
      std::filesystem::remove_all(mFolder);
      SimTest::TearDown();
   }

private:
   std::string mPrefix;
};

#endif
