// The debugger protocol over loopback.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "telnetDebuggerFixture.h"

namespace
{
   class TelnetDebuggerTest : public TelnetDebuggerFixture
   {
   };

   // Breakable lines: 3, 4 and 7.
   const char* kScript = "function f()\n" // 1
                         "{\n"            // 2
                         "   $a = 1;\n"   // 3
                         "   $b = 2;\n"   // 4
                         "\n"             // 5
                         "\n"             // 6
                         "   $c = 3;\n"   // 7
                         "}\n";
}

TEST_F(TelnetDebuggerTest, WrongOrPrefixPasswordIsRefusedAndNoOutputBeforeLogin)
{
   auto client = connect(false);
   Con::printf("not for strangers");
   client->pump(3);
   EXPECT_EQ(client->received, "");
   client->send("secre\n");
   EXPECT_TRUE(client->waitForClose());
   EXPECT_EQ(client->received, "PASS WrongPassword.\r\n");
   EXPECT_EQ(TelDebugger->getState(), TelnetDebugger::NotConnected);
   EXPECT_FALSE(TelnetDebugger::isAttached());

   // A new attempt with the whole password works and then sees output.
   auto second = connect(true);
   EXPECT_TRUE(TelnetDebugger::isAttached());
   Con::printf("hello");
   EXPECT_TRUE(second->waitFor("COUT hello\r\n"));

   // Calls stop keeping debugger frames once the debugger is gone.
   TelnetDebugger::destroy();
   EXPECT_FALSE(TelnetDebugger::isAttached());
   Con::evaluate("function attachedGone(%x) { return %x + 1; } $attachedGone = attachedGone(2);");
   EXPECT_STREQ(Con::getVariable("$attachedGone"), "3");
}

TEST_F(TelnetDebuggerTest, EmptyPasswordLetsNobodyIn)
{
   TelDebugger->setDebugParameters(mPort, "", false);
   auto client = connect(false);
   client->send("\n\n");
   client->pump(3);
   client->send("x\n");
   EXPECT_TRUE(client->waitForClose());
   EXPECT_EQ(client->received, "PASS WrongPassword.\r\n");
}

TEST_F(TelnetDebuggerTest, BreakpointsMoveOrAreRefused)
{
   load("dbg.cs", kScript);
   auto client = connect();
   EXPECT_EQ(exchange(*client, "BRKSET dbg.cs 1 false 0 true\n", "\r\n"), "BRKMOV dbg.cs 1 3\r\n");
   EXPECT_EQ(exchange(*client, "BRKSET dbg.cs 5 0 0 true\n", "\r\n"), "BRKMOV dbg.cs 5 7\r\n");
   EXPECT_EQ(exchange(*client, "BRKSET dbg.cs 9 0 0 true\n", "\r\n"), "BRKCLR dbg.cs 9\r\n");
   // Line 2 would move to 3, which already has one.
   EXPECT_EQ(exchange(*client, "BRKSET dbg.cs 2 0 0 true\n", "\r\n"), "BRKCLR dbg.cs 2\r\n");
   EXPECT_EQ(TelDebugger->getBreakpointCount(), 2);
   // A later file's breakpoint waits for it to be loaded.
   client->send("BRKSET later.cs 1 0 0 true\nBRKCLR dbg.cs 3\n");
   for (S32 pass = 0; pass < 300 && TelDebugger->getBreakpointCount() != 2; pass++)
      client->pump();
   EXPECT_EQ(TelDebugger->getBreakpointCount(), 2);
   CodeBlock* later = load("later.cs", kScript);
   TelDebugger->addAllBreakpoints(later);
   EXPECT_TRUE(client->waitFor("\r\n"));
   EXPECT_EQ(client->take(), "BRKMOV later.cs 1 3\r\n");
   client->send("BRKCLRALL\n");
   for (S32 pass = 0; pass < 300 && TelDebugger->getBreakpointCount(); pass++)
      client->pump();
   EXPECT_EQ(TelDebugger->getBreakpointCount(), 0);
}

TEST_F(TelnetDebuggerTest, FileAndBreakLists)
{
   load("dbg.cs", kScript);
   auto client = connect();
   const std::string files = exchange(*client, "FILELIST\n", "\r\n");
   EXPECT_EQ(files.rfind("FILELISTOUT ", 0), 0u);
   EXPECT_NE(files.find("dbg.cs"), std::string::npos);
   // Lines 3-4 and 7 break: skip 2, run 2; skip 2, run 1.
   EXPECT_EQ(exchange(*client, "BREAKLIST dbg.cs\n", "\r\n"), "BREAKLISTOUT dbg.cs 2 2 2 2 1\r\n");
   client->send("BREAKLIST none.cs\n");
   EXPECT_TRUE(client->waitFor("DBGERR No Such file!"));
   client->take();
   EXPECT_EQ(exchange(*client, "BOGUS\n", "\r\n"), "DBGERR Invalid command!\r\n");
   EXPECT_EQ(exchange(*client, "CONTINUE extra\n", "\r\n"), "DBGERR Invalid command!\r\n");
   EXPECT_EQ(exchange(*client, "BRKVARSET x 1 y\n", "\r\n"), "addVariableBreakpoint\r\n");
}

TEST_F(TelnetDebuggerTest, StoppingSteppingAndEvaluating)
{
   auto client = connect();
   // BRKNEXT arms every line; a stop then sends the (empty) frame list and
   // waits for the client, whose CONTINUE is already on its way.
   client->send("BRKNEXT\n");
   for (S32 pass = 0; pass < 300 && !TelDebugger->isBreakingOnNextStatement(); pass++)
      client->pump();
   ASSERT_TRUE(TelDebugger->isBreakingOnNextStatement());
   client->send("CONTINUE\n");
   Platform::sleep(20);
   TelDebugger->executionStopped(nullptr, 1);
   EXPECT_FALSE(TelDebugger->isPaused());
   EXPECT_TRUE(client->waitFor("RUNNING\r\n"));
   EXPECT_EQ(client->take(), "BREAK\r\nRUNNING\r\n");

   EXPECT_EQ(exchange(*client, "STEPOVER\n", "\r\n"), "RUNNING\r\n");
   EXPECT_TRUE(TelDebugger->isBreakingOnNextStatement());
   EXPECT_EQ(TelDebugger->getStackPopBreakIndex(), 0);
   // At the outermost level STEPOUT is a plain continue.
   EXPECT_EQ(exchange(*client, "STEPOUT\n", "\r\n"), "RUNNING\r\n");
   EXPECT_FALSE(TelDebugger->isBreakingOnNextStatement());
   EXPECT_EQ(TelDebugger->getStackPopBreakIndex(), -1);

   EXPECT_EQ(exchange(*client, "EVAL t1 5 $noSuchVariable\n", "\r\n"), "EVALOUT t1 \"\"\r\n");
   EXPECT_EQ(exchange(*client, "EVAL t2 0 1 + 2\n", "\r\n"), "EVALOUT t2 3\r\n");
}

TEST_F(TelnetDebuggerTest, OverlongLinesAndSecondClientsAreDropped)
{
   auto client = connect();
   auto second = std::make_unique<TelnetTestClient>([] { TelDebugger->process(); });
   ASSERT_TRUE(second->connect(mPort));
   EXPECT_TRUE(second->waitForClose());
   EXPECT_EQ(TelDebugger->getState(), TelnetDebugger::Connected);

   // A word as long as the line still fits its buffer.
   client->send("BRKVARCLR " + std::string(2000, 'w') + "\n");
   EXPECT_TRUE(client->waitFor("removeVariableBreakpoint\r\n"));
   client->send(std::string(2100, 'x'));
   EXPECT_TRUE(client->waitForClose());
   EXPECT_EQ(TelDebugger->getState(), TelnetDebugger::NotConnected);
}

TEST_F(TelnetDebuggerTest, RunningScriptStopsAtItsBreakpoint)
{
   CodeBlock* block = load("dbg.cs", kScript);
   block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1); // declares f
   // From here f's namespace entry holds the block and frees it at shutdown.
   mBlocks.pop_back();
   auto client = connect();
   client->send("BRKSET dbg.cs 4 false 0 true\n");
   // The breakpoint must be in place before CONTINUE is sent, or the stop
   // would wait for a command that was already read.
   for (S32 pass = 0; pass < 300 && TelDebugger->getBreakpointCount() != 1; pass++)
      client->pump();
   ASSERT_EQ(TelDebugger->getBreakpointCount(), 1);
   // The client answers the stop before it happens; the stop waits for it.
   client->send("CONTINUE\n");
   Platform::sleep(20);
   Con::setVariable("$c", "");
   Con::evaluate("f();");
   EXPECT_TRUE(client->waitFor("RUNNING\r\n"));
   const std::string received = client->take();
   EXPECT_EQ(received.rfind("BREAK dbg.cs 4 f", 0), 0u) << received;
   EXPECT_STREQ(Con::getVariable("$c"), "3");
}

TEST_F(TelnetDebuggerTest, BreakpointSetAfterManyRunsStillStops)
{
   CodeBlock* block = load("dbg.cs", kScript);
   block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1); // declares f
   mBlocks.pop_back();
   // Warm every per-site memo of the function before the breakpoint exists.
   Con::evaluate("function warmF() { for (%i = 0; %i < 1000; %i++) f(); } warmF();");
   auto client = connect();
   client->send("BRKSET dbg.cs 4 false 0 true\n");
   // The breakpoint must be in place before CONTINUE is sent, or the stop
   // would wait for a command that was already read.
   for (S32 pass = 0; pass < 300 && TelDebugger->getBreakpointCount() != 1; pass++)
      client->pump();
   ASSERT_EQ(TelDebugger->getBreakpointCount(), 1);
   client->send("CONTINUE\n");
   Platform::sleep(20);
   Con::setVariable("$c", "");
   Con::evaluate("f();");
   EXPECT_TRUE(client->waitFor("RUNNING\r\n"));
   const std::string received = client->take();
   EXPECT_EQ(received.rfind("BREAK dbg.cs 4 f", 0), 0u) << received;
   EXPECT_STREQ(Con::getVariable("$c"), "3");
}

TEST_F(TelnetDebuggerTest, StopInRecursionListsEveryCallAndItsLocals)
{
   // Breakable lines: 3, 4, 5 and 6.
   const char* recursive = "function recur(%n)\n"          // 1
                           "{\n"                           // 2
                           "   if (%n > 0)\n"              // 3
                           "      return recur(%n - 1);\n" // 4
                           "   $recDepth = %n;\n"          // 5
                           "   return 7;\n"                // 6
                           "}\n"
                           "$recResult = recur(2);\n";     // 8
   CodeBlock* block = load("rec.cs", recursive);
   auto client = connect();
   client->send("BRKSET rec.cs 5 false 0 true\n");
   for (S32 pass = 0; pass < 300 && TelDebugger->getBreakpointCount() != 1; pass++)
      client->pump();
   ASSERT_EQ(TelDebugger->getBreakpointCount(), 1);
   // Answered before the stop, which reads them in turn: the parameter of
   // each call, innermost first.
   client->send("EVAL t0 0 %n\nEVAL t1 1 %n\nEVAL t2 2 %n\nCONTINUE\n");
   Platform::sleep(20);
   Con::setVariable("$recResult", "");
   block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
   // From here recur's namespace entry holds the block and frees it at shutdown.
   mBlocks.pop_back();
   EXPECT_TRUE(client->waitFor("RUNNING\r\n"));
   const std::string received = client->take();
   // Innermost first: the stop, each call's line, then the top-level run.
   EXPECT_EQ(received.rfind("BREAK rec.cs 5 recur rec.cs 4 recur rec.cs 4 recur rec.cs ", 0), 0u) << received;
   EXPECT_NE(received.find("EVALOUT t0 0\r\nEVALOUT t1 1\r\nEVALOUT t2 2\r\n"), std::string::npos) << received;
   EXPECT_STREQ(Con::getVariable("$recResult"), "7");
}
