/*
 * Runs the telnet debugger on a loopback port with password "secret", connects test clients to it
 * as a front end would, and compiles script into loaded code blocks. SetUp creates the debugger
 * and tries random ports until one listens. connect opens a TelnetTestClient whose pump also steps
 * the debugger, waits for the password prompt state and can log in. load compiles script, reads it
 * back into a CodeBlock on the code list and records it in mBlocks, which TearDown unlinks and
 * deletes.
 */
#ifndef TESTS_CONSOLE_TELNETDEBUGGERFIXTURE_H
#define TESTS_CONSOLE_TELNETDEBUGGERFIXTURE_H

// The debugger listening on a random loopback port with password "secret",
// clients that connect to it as a debugging front end would, and script
// compiled into loaded code blocks that the fixture frees.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/consoleTestFixture.h"
#include "console/telnetTestClient.h"

#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/telnetDebugger.h"
#include "core/memStream.h"

class TelnetDebuggerFixture : public ConsoleTest
{
protected:
   U16 mPort = 0;
   // Blocks made by load. TearDown deletes each one, so a test that hands a block's ownership
   // elsewhere must pop it from here first.
   std::vector<CodeBlock*> mBlocks;

   void SetUp() override
   {
      ConsoleTest::SetUp();
      TelnetDebugger::create();
      // Up to 10 random ports are tried, retrying only while nothing listens, for example when a
      // port is taken. mPort keeps the last port tried, which is the listening one if the
      // assertion holds.
      for (S32 attempt = 0; attempt < 10 && !TelDebugger->isListening(); attempt++)
      {
         mPort = randomTestPort();
         TelDebugger->setDebugParameters(mPort, "secret", false);
      }
      ASSERT_TRUE(TelDebugger->isListening());
   }

   void TearDown() override
   {
      TelnetDebugger::destroy();
      for (CodeBlock* block : mBlocks)
      {
         block->removeFromCodeList();
         delete block;
      }
      Compiler::freeConsoleParserMemory();
      Net::shutdown();
      ConsoleTest::TearDown();
   }

   std::unique_ptr<TelnetTestClient> connect(bool login = true)
   {
      // The client's step callback runs TelDebugger->process, so every pump or wait on the client
      // also advances the server.
      auto client = std::make_unique<TelnetTestClient>([] { TelDebugger->process(); });
      EXPECT_TRUE(client->connect(mPort));
      // Up to 300 passes of about 2 ms give the debugger time to accept the socket and reach
      // PasswordTry.
      for (S32 pass = 0; pass < 300 && TelDebugger->getState() != TelnetDebugger::PasswordTry; pass++)
      {
         TelDebugger->process();
         Platform::sleep(2);
      }
      EXPECT_EQ(TelDebugger->getState(), TelnetDebugger::PasswordTry);
      if (login)
      {
         client->send("secret\r\n");
         EXPECT_TRUE(client->waitFor("PASS Connected.\r\n"));
         // Clears the login reply so later exchanges see only their own output.
         client->take();
      }
      return client;
   }

   // Compiles script into a loaded code block named fileName.
   CodeBlock* load(const char* fileName, const char* script)
   {
      // One static 64 KiB buffer is shared by every call. Each compile writes it from the start,
      // and the result is read back from the same bytes.
      static U8 buffer[1 << 16];
      MemStream out(sizeof(buffer), buffer);
      CodeBlock compiler;
      EXPECT_TRUE(compiler.compileToStream(out, gStringTable->insert(fileName), script));
      // Reads only as many bytes as the compile wrote.
      MemStream in(out.getPosition(), buffer);
      U32 version = 0;
      // The leading U32 version is consumed here, so block->read starts after it.
      in.read(&version);
      CodeBlock* block = new CodeBlock;
      EXPECT_TRUE(block->read(gStringTable->insert(fileName), in));
      block->addToCodeList();
      mBlocks.push_back(block);
      return block;
   }

   // Sends command, waits until `until` appears (the failure message names the command), and
   // returns and clears everything received.
   std::string exchange(TelnetTestClient& client, const std::string& command, const std::string& until)
   {
      client.send(command);
      EXPECT_TRUE(client.waitFor(until)) << command;
      return client.take();
   }
};

#endif
