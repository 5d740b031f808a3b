/*
 * Builds raw ".ter" file bytes from a FileLayout and loads them from memory, and gives each test a
 * fresh temp folder, resource manager and terrain console setup. makeBytes writes sections in file
 * order: version byte, heights, material bytes, eight names, then alpha maps and scripts depending
 * on the version. SetUp must run before addFile and addBlock, since both use the folder and
 * gResourceManager it creates; TearDown undoes it in reverse order.
 */
#ifndef TESTS_TERRAIN_TERRAINTESTFIXTURE_H
#define TESTS_TERRAIN_TERRAINTESTFIXTURE_H

// A console, Sim and resource tree in a temp folder with ".ter" registered,
// plus builders for terrain file bytes of any version.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/simTestFixture.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "platform/platform.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"

namespace terrainTest
{
// Fields of a ".ter" file as the test writes them.
struct FileLayout
{
   // The version decides which sections makeBytes writes: version 1 has no alpha maps, and only
   // version 3 adds the two scripts.
   U8 version = 3;
   std::function<U16(S32 x, S32 y)> height = [](S32, S32) { return U16(0); };
   std::function<U8(S32 x, S32 y)> materialByte = [](S32, S32) { return U8(0); };
   std::vector<std::string> names = {"grass"}; // eight slots, missing ones empty
   // One map per non-empty name (versions 0, 2, 3); missing ones all 255.
   std::vector<std::vector<U8>> alphas;
   std::string textureScript, heightfieldScript;
};

// Writes least significant byte first, so 0x01020304 becomes 04 03 02 01.
inline void put32(std::vector<U8>& out, U32 v)
{
   for (U32 k = 0; k < 4; k++)
      out.push_back(U8(v >> (8 * k)));
}

inline std::vector<U8> makeBytes(const FileLayout& layout)
{
   std::vector<U8> out;
   out.push_back(layout.version);
   // The index walks rows, with x = i & 255 and y = i >> 8, so i = 257 is (1, 1); each height goes
   // low byte first.
   for (S32 i = 0; i < 65536; i++)
   {
      const U16 h = layout.height(i & 255, i >> 8);
      out.push_back(U8(h));
      out.push_back(U8(h >> 8));
   }
   for (S32 i = 0; i < 65536; i++)
      out.push_back(layout.materialByte(i & 255, i >> 8));
   // Only non-empty names count, so an empty slot 0 with a name in slot 1 still gets one alpha
   // map.
   U32 named = 0;
   for (U32 i = 0; i < 8; i++)
   {
      const std::string name = i < layout.names.size() ? layout.names[i] : "";
      out.push_back(U8(name.size()));
      out.insert(out.end(), name.begin(), name.end());
      named += name.empty() ? 0 : 1;
   }
   if (layout.version != 1)
      for (U32 i = 0; i < named; i++)
      {
         // Given maps are copied at whatever size they have; a missing map becomes 65536 bytes of
         // 255.
         if (i < layout.alphas.size())
            out.insert(out.end(), layout.alphas[i].begin(), layout.alphas[i].end());
         else
            out.insert(out.end(), 65536, U8(255));
      }
   if (layout.version == 3)
   {
      put32(out, U32(layout.textureScript.size()));
      out.insert(out.end(), layout.textureScript.begin(), layout.textureScript.end());
      put32(out, U32(layout.heightfieldScript.size()));
      out.insert(out.end(), layout.heightfieldScript.begin(), layout.heightfieldScript.end());
   }
   return out;
}

inline std::unique_ptr<TerrainFile> load(std::vector<U8> bytes)
{
   // The stream reads the vector's own buffer, which lives until load returns; an empty vector
   // gives a null buffer of size 0.
   MemStream stream(U32(bytes.size()), bytes.empty() ? nullptr : bytes.data(), true, false);
   return std::unique_ptr<TerrainFile>(static_cast<TerrainFile*>(constructTerrainFile(stream)));
}
} // namespace terrainTest

class TerrainTest : public SimTest
{
protected:
   std::filesystem::path mFolder;
   std::string mOldDirectory;

   void SetUp() override
   {
      SimTest::SetUp();
      mOldDirectory = Platform::getCurrentDirectory();
      // The process id and test name keep concurrent runs and separate tests out of each other's
      // folders; remove_all clears whatever a previous run left behind.
      mFolder = std::filesystem::temp_directory_path() /
                ("kgTerrain_" + std::to_string(::getpid()) + "_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
      std::filesystem::remove_all(mFolder);
      std::filesystem::create_directories(mFolder);
      ASSERT_TRUE(Platform::setCurrentDirectory(mFolder.string().c_str()));
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      gResourceManager->registerExtension(".ter", constructTerrainFile);
      TerrainBlock::consoleInit();
   }

   void TearDown() override
   {
      TerrainBlock::sTerrainConvexList.deleteList();
      ResourceManager::destroy();
      // The old directory is restored before the folder is removed, so the process is no longer
      // inside it.
      Platform::setCurrentDirectory(mOldDirectory.c_str());
      std::filesystem::remove_all(mFolder);
      SimTest::TearDown();
   }

   void addFile(const std::string& name, const std::vector<U8>& bytes)
   {
      const std::filesystem::path path = mFolder / name;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      // The path is added again after every write so each new file is seen by the resource
      // manager.
      gResourceManager->addPath(mFolder.string().c_str());
   }

   // A registered server block on the file; null when onAdd refuses it.
   TerrainBlock* addBlock(const char* fileName, const char* objectName = nullptr, bool ghost = false)
   {
      TerrainBlock* block = new TerrainBlock;
      block->setTerrainFileName(fileName);
      // GhostFlag makes the block register as a client-side object.
      if (ghost) block->setNetFlags(NetObject::GhostFlag);
      if (!(objectName ? block->registerObject(objectName) : block->registerObject()))
      {
         // A block that fails to register is freed here; one that registers stays with the Sim,
         // and tests free it with deleteObject.
         delete block;
         return nullptr;
      }
      return block;
   }
};

#endif
