// Every float field of every data-block class, given NaN and infinity by a
// script: the server keeps a finite value and names the field, the block
// reaches the client over a local pair, and the client stays connected with
// finite values. A server that sends a raw NaN anyway has its packet refused.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "console/consoleTypes.h"
#include "console/simDataBlock.h"
#include "console/simTestFixture.h"
#include "game/fx/debris.h"
#include "game/fx/particleEmitter.h"
#include "game/gameProcess.h"
#include "sim/netConnection.h"

#include "game/gameTestObjects.h"

namespace
{
bool isNetDataBlockClass(const AbstractClassRep* rep)
{
   if (rep->getClassType() != AbstractClassRep::NetClassTypeDataBlock) return false;
   for (const AbstractClassRep* walk = rep; walk; walk = walk->getParentClass())
      if (std::string(walk->getClassName()) == "SimDataBlock") return true;
   return false;
}

std::vector<const ClassField*> floatFields(const AbstractClassRep* rep)
{
   std::vector<const ClassField*> fields;
   for (const ClassField* field : rep->getAllFields())
   {
      ConsoleBaseType* type = field->type >= 0 ? ConsoleBaseType::getType(field->type) : nullptr;
      if (type && type->holdsFloats()) fields.push_back(field);
   }
   return fields;
}

bool holdsNotFinite(std::string text)
{
   for (char& c : text)
      c = char(std::tolower(static_cast<unsigned char>(c)));
   return text.find("nan") != std::string::npos || text.find("inf") != std::string::npos;
}
} // namespace

class DataBlockFiniteFieldsTest : public SimTest
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      ParticleStore::init();
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
      ParticleStore::destroy();
   }

   void sendDataBlocks()
   {
      static U32 sequence = 0;
      mServer->transmitDataBlocks(++sequence);
      exchangePackets(mServer, mClient, 40);
   }
};

TEST_F(DataBlockFiniteFieldsTest, EveryFloatFieldOfEveryBlockStaysFinite)
{
   struct Block
   {
      std::string name;
      const AbstractClassRep* rep;
   };
   std::vector<Block> blocks;
   U32 fieldCount = 0;
   for (const char* value : {"nan", "inf", "-inf", "1e39"})
   {
      for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->nextClass)
      {
         if (!isNetDataBlockClass(rep)) continue;
         const std::vector<const ClassField*> fields = floatFields(rep);
         if (fields.empty()) continue;
         const std::string name = std::string("Finite") + rep->getClassName() + std::to_string(blocks.size());
         std::string script = std::string("datablock ") + rep->getClassName() + "(" + name + ") {";
         for (const ClassField* field : fields)
            for (S32 i = 0; i < field->elementCount; i++)
               script += std::string(" ") + field->fieldName +
                         (field->elementCount > 1 ? "[" + std::to_string(i) + "]" : std::string()) + " = \"" +
                         value + "\";";
         script += " };";
         messages().clear();
         Con::evaluate(script.c_str());
         // Refused where it is set, the block and the field named.
         for (const ClassField* field : fields)
            EXPECT_TRUE(printed(std::string("SimObject::setDataField - ") + rep->getClassName() + "(" + name +
                                "): " + field->fieldName + " refused '" + value + "': not a finite number."))
                << rep->getClassName() << "." << field->fieldName << " = " << value;
         fieldCount += U32(fields.size());
         // A class whose default block cannot be added is left out (its
         // fields were still refused above).
         if (Sim::findObject(name.c_str())) blocks.push_back({name, rep});
      }
   }
   EXPECT_GT(blocks.size(), 40u);
   EXPECT_GT(fieldCount, 400u);

   messages().clear();
   NetConnection::clearLastError();
   sendDataBlocks();
   for (const CapturedMessage& m : messages())
      EXPECT_EQ(m.text.rfind("Connection error", 0), std::string::npos) << m.text;
   ASSERT_TRUE(mClient);
   ASSERT_TRUE(mServer);
   EXPECT_EQ(mClient->getDataBlockLoadCount(), 0u);
   for (const Block& block : blocks)
   {
      // Blocks of a server in this program are updated in place on the
      // client: the object read here is what the client holds.
      SimObject* object = Sim::findObject(block.name.c_str());
      ASSERT_NE(object, nullptr) << block.name;
      for (const ClassField* field : floatFields(block.rep))
         for (S32 i = 0; i < field->elementCount; i++)
         {
            const std::string index = std::to_string(i);
            const std::string text =
                object->getDataField(field->fieldName, field->elementCount > 1 ? index.c_str() : nullptr);
            EXPECT_FALSE(holdsNotFinite(text)) << block.name << "." << field->fieldName << " = " << text;
         }
   }
}

// A hostile server writes a raw NaN where a block's float travels: the
// client refuses the packet and drops with the reason, instead of flying
// debris on it.
TEST_F(DataBlockFiniteFieldsTest, RawNaNFromTheServerIsAnInvalidPacket)
{
   Con::evaluate("datablock DebrisData(HostileShard) { velocity = 5; };");
   DebrisData* shard = dynamic_cast<DebrisData*>(Sim::findObject("HostileShard"));
   ASSERT_NE(shard, nullptr);
   // Past the server's own checks, as a hostile server would send it.
   shard->gravModifier = std::nanf("");
   NetConnection::clearLastError();
   messages().clear();
   sendDataBlocks();
   // The client's reader refused the packet: the connection ends with the
   // reason (the object goes on the event queue).
   EXPECT_TRUE(printed("Connection error: Invalid packet..")) << "the client took the packet";
   NetConnection::clearLastError();
}
