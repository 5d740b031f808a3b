/*
 * Builds a fresh working folder and the engine singletons that sky and sun objects need for each
 * test, then tears them down in reverse order. SetUp saves the current directory and both global
 * scene-graph pointers before replacing them, and TearDown puts them back so the next test starts
 * from the same process state. The file helpers write into the per-test folder and re-add it to
 * the resource manager after every write. makeServerSky and makeClientSky register objects that
 * read those files. Every object passed through own joins one registered group, which is deleted
 * before the scene graphs it may reference.
 */
#ifndef TESTS_TERRAIN_SKYTESTFIXTURE_H
#define TESTS_TERRAIN_SKYTESTFIXTURE_H

// A console, Sim, resource tree in a temp folder, texture manager and both
// scene graphs for sky and sun tests, with helpers that write a sky's
// material list of solid-colour faces and pass updates server -> ghost.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "console/simTestFixture.h"

#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "platform/platform.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "terrain/sky.h"
#include "terrain/sun.h"

class SkyTest : public SimTest
{
protected:
   // The name joins the process id and the test name, so concurrent runs of the binary and
   // different tests never share a folder.
   std::filesystem::path mFolder;
   std::string mOldDirectory;
   // Deleted first in TearDown, while the scene graphs and managers its objects may use still
   // exist.
   SimGroup* mOwned = nullptr;
   SceneGraph* mSavedClient = nullptr;
   SceneGraph* mSavedServer = nullptr;
   SceneRoot* mClientRoot = nullptr;
   // Read only once, in SetUp. A derived fixture must set it before SetUp runs, for example in its
   // constructor, for it to reach the texture manager.
   bool allowUploads = false;

   void SetUp() override
   {
      SimTest::SetUp();
      // Saved before the directory change below so TearDown can return to it.
      mOldDirectory = Platform::getCurrentDirectory();
      mFolder = std::filesystem::temp_directory_path() /
                ("kgSky_" + std::to_string(::getpid()) + "_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
      // Clears anything left from an earlier run that had the same process id and test name.
      std::filesystem::remove_all(mFolder);
      std::filesystem::create_directories(mFolder);
      // An ASSERT here ends only SetUp. gtest then skips the test body and still calls TearDown.
      ASSERT_TRUE(Platform::setCurrentDirectory(mFolder.string().c_str()));
      // The resource manager must exist before the bitmap and material-list resource types are
      // registered with it.
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      MaterialList::registerResourceType();
      TextureManager::create();
      TextureManager::setUploadsAllowed(allowUploads);
      Sky::consoleInit();
      // The globals are replaced for the test's duration and restored in TearDown.
      mSavedClient = gClientSceneGraph;
      mSavedServer = gServerSceneGraph;
      gClientSceneGraph = new SceneGraph(true);
      gServerSceneGraph = new SceneGraph(false);
      mClientRoot = new SceneRoot;
      // The root stays in the client graph until TearDown removes it, before it and the graph are
      // deleted.
      gClientSceneGraph->addObjectToScene(mClientRoot);
      mOwned = new SimGroup;
      // Registered so that own can add objects to it.
      mOwned->registerObject();
   }

   void TearDown() override
   {
      if (mOwned) mOwned->deleteObject();
      gClientSceneGraph->removeObjectFromScene(mClientRoot);
      delete mClientRoot;
      delete gClientSceneGraph;
      delete gServerSceneGraph;
      gClientSceneGraph = mSavedClient;
      gServerSceneGraph = mSavedServer;
      // preDestroy runs before the resource manager goes, and the texture manager itself is
      // destroyed after it.
      TextureManager::preDestroy();
      ResourceManager::destroy();
      TextureManager::destroy();
      // A static flag: reset so a test that forces 16-bit textures does not affect the next one.
      TextureManager::smForce16BitTexture = false;
      // The folder is left before it is removed.
      Platform::setCurrentDirectory(mOldDirectory.c_str());
      std::filesystem::remove_all(mFolder);
      SimTest::TearDown();
   }

   void writeFile(const std::string& name, const std::string& text)
   {
      const std::filesystem::path path = mFolder / name;
      std::filesystem::create_directories(path.parent_path());
      // Binary mode writes the text byte for byte, with no newline translation.
      std::ofstream(path, std::ios::binary) << text;
      gResourceManager->addPath(mFolder.string().c_str());
   }

   void writeSolidPng(const std::string& name, ColorI color, U32 size = 8)
   {
      GBitmap bitmap(size, size, false, GBitmap::RGBA);
      for (U32 y = 0; y < size; y++)
         for (U32 x = 0; x < size; x++)
            bitmap.setColor(x, y, color);
      const std::filesystem::path path = mFolder / (name + ".png");
      std::filesystem::create_directories(path.parent_path());
      FileStream out;
      // An ASSERT in a void helper returns only from the helper. The calling test continues with
      // the file missing.
      ASSERT_TRUE(out.open(path.string().c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(bitmap.writePNG(out));
      out.close();
      gResourceManager->addPath(mFolder.string().c_str());
   }

   // "sky/sky.dml" naming one solid-colour texture per colour.
   void writeSkyList(const std::vector<ColorI>& colors, U32 size = 8)
   {
      // Colour i becomes sky/material<i>.png, and the list names it without extension. For two
      // colours the list is "material0\nmaterial1\n".
      std::string list;
      for (U32 i = 0; i < colors.size(); i++)
      {
         const std::string name = "material" + std::to_string(i);
         writeSolidPng("sky/" + name, colors[i], size);
         list += name + "\n";
      }
      writeFile("sky/sky.dml", list);
   }

   // Returns the same pointer so creation and ownership fit in one expression.
   template <class T> T* own(T* object)
   {
      mOwned->addObject(object);
      return object;
   }

   // A registered server sky with its fields set from name/value pairs.
   Sky* makeServerSky(const std::vector<std::pair<const char*, const char*>>& fields = {})
   {
      Sky* sky = new Sky;
      sky->setModStaticFields(true);
      // The server refuses a sky without a list its clients can load: one
      // grey face when the test names none.
      bool named = false;
      // Only the field name is checked. The caller's value for it is applied in the loop below.
      for (const auto& field : fields)
         named |= std::string(field.first) == "materialList";
      if (!named)
      {
         writeSolidPng("sky/plain", ColorI(128, 128, 128), 8);
         writeFile("sky/plain.dml", "plain\n");
         // Set before the caller's fields so that those, applied in order, can override any
         // default.
         sky->setDataField(gStringTable->insert("materialList"), nullptr, "sky/plain.dml");
      }
      for (const auto& field : fields)
         sky->setDataField(gStringTable->insert(field.first), nullptr, field.second);
      // A refused sky is deleted here and the test gets null to check.
      if (!sky->registerObject())
      {
         delete sky;
         return nullptr;
      }
      return own(sky);
   }

public:
   // Packs the mask of from and unpacks it into to; the bits written.
   static U32 transfer(NetObject* from, NetObject* to, U32 mask)
   {
      // The update must fit in 8192 bytes (65536 bits). The static buffer is shared by every call.
      static U8 buffer[8192];
      BitStream out(buffer, sizeof(buffer));
      from->packUpdate(nullptr, mask, &out);
      // The bit count is returned, while the read stream is limited to the bytes written, with the
      // last partial byte rounded up.
      const U32 bits = U32(out.getCurPos());
      BitStream in(buffer, out.getPosition());
      to->unpackUpdate(nullptr, &in);
      return bits;
   }

protected:
   // A ghost of server built from its initial update; null when its onAdd
   // refuses.
   Sky* makeClientSky(Sky* server, U32 mask = Sky::InitMask | Sky::VisibilityMask)
   {
      Sky* client = new Sky;
      // Flagged as a ghost before unpacking, so it is unpacked and registered as a client object.
      client->setNetFlags(NetObject::GhostFlag);
      transfer(server, client, mask);
      // Registered only after the update, so onAdd sees the received fields.
      if (!client->registerObject())
      {
         delete client;
         return nullptr;
      }
      return own(client);
   }
};

#endif
