// The scanner behind the reference's callback check: which names at calls
// into script it finds, and which of them the reference must list.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "callbackScan.h"

namespace
{
// "path:line name" with "()" after a global function's name.
std::vector<std::string> scannedCallTexts(const std::vector<CallbackScan::Call>& calls)
{
   std::vector<std::string> texts;
   for (const CallbackScan::Call& call : calls)
      texts.push_back(call.path + ":" + std::to_string(call.line) + " " + call.name +
                      (call.global ? "()" : ""));
   return texts;
}
} // namespace

TEST(CallbackScanTest, FindsTheNamesAtCallsIntoScript)
{
   struct Case
   {
      const char* name;
      std::vector<CallbackScan::Source> sources;
      std::vector<std::string> found;
   };
   const Case cases[] = {
       {"a literal on an object and a global function",
        {{"src/game/t.cpp", "void T::enter()\n{\n   Con::executef(mDataBlock, 3, \"onEnterTrigger\", a, b);\n"
                            "   Con::executeFunctionf(2,\n      \"onExecuteDone\", code);\n}\n"}},
        {"src/game/t.cpp:3 onEnterTrigger", "src/game/t.cpp:4 onExecuteDone()"}},
       {"commented-out calls are not counted; a // inside a text is no comment",
        {{"src/gui/c.cpp",
          "// Con::executef(this, 1, \"onGone\");\n/* Con::executef(this, 1,\n \"onBlock\"); */\n"
          "void C::f() { Con::executef(this, 2, \"onURL\", \"http://x\"); }\n"}},
        {"src/gui/c.cpp:4 onURL"}},
       {"both branches of a condition",
        {{"src/e/w.cpp",
          "void W::f() { Con::executef(this, 2, n > 1 ? \"onDblClick\" : \"onClick\", id); }\n"}},
        {"src/e/w.cpp:1 onClick", "src/e/w.cpp:1 onDblClick"}},
       {"a name built at run time is no callback",
        {{"src/g/i.cpp", "void I::f() { Con::executef(data, 3, state.script, a, b);\n"
                         "   Con::evaluate(mCommand); Con::executeFunctionf(2, binding.function, v); }\n"}},
        {}},
       {"a wrapper's callers in its folder name the callbacks, through a wrapper of the wrapper",
        {{"src/net/tcp.cpp", "bool T::callScript(S32 argc, const char* name, const char* a)\n{\n"
                             "   return Con::executef(this, argc, name, a) != nullptr;\n}\n"
                             "void T::fail(const char* callback) { callScript(1, callback, nullptr); }\n"
                             "void T::lost() { fail(\"onDNSFailed\"); }\n"},
         {"src/net/http.cpp", "void H::f()\n{\n   callScript(1, \"onSendError\", nullptr);\n}\n"},
         {"src/other/x.cpp", "void X::f() { callScript(1, \"onElsewhere\", nullptr); }\n"}},
        {"src/net/http.cpp:3 onSendError", "src/net/tcp.cpp:6 onDNSFailed"}},
       {"a lambda as the wrapper",
        {{"src/gui/tree.cpp",
          "void T::f()\n{\n   auto objectCallback = [&](const char* name, Item* item)\n   {\n"
          "      Con::executef(this, 2, name, id(item));\n   };\n"
          "   objectCallback(\"onAddSelection\", item);\n}\n"}},
        {"src/gui/tree.cpp:7 onAddSelection"}},
       {"a local variable given literals",
        {{"src/s/b.cpp",
          "void B::f()\n{\n   const char* callback = nullptr;\n   if (up)\n      callback = \"onEnabled\";\n"
          "   else if (callback == nullptr)\n      callback = \"onDestroyed\";\n"
          "   if (callback) { Con::executef(d, 3, callback, a, b); }\n}\n"}},
        {"src/s/b.cpp:8 onDestroyed", "src/s/b.cpp:8 onEnabled"}},
       {"an argument array whose first element is a literal",
        {{"src/g/c.cpp", "void C::f()\n{\n   const char* argv[4];\n   argv[0] = \"onConnect\";\n"
                         "   Con::execute(this, 2, argv);\n}\n"
                         "void C::g()\n{\n   const char* argv[2] = {\"compile\", file};\n"
                         "   Con::executeFunction(2, argv);\n}\n"}},
        {"src/g/c.cpp:5 onConnect", "src/g/c.cpp:10 compile()"}},
       {"script text that starts with a call",
        {{"src/n/q.cpp",
          "void Q::f() { text = Con::evaluate(\"onServerInfoQuery();\"); Con::evaluate(\"$x = 1;\"); }\n"}},
        {"src/n/q.cpp:1 onServerInfoQuery()"}},
   };
   for (const Case& c : cases)
      EXPECT_EQ(scannedCallTexts(CallbackScan::scan(c.sources)), c.found) << c.name;
}

TEST(CallbackScanTest, ReportsTheCallbacksTheReferenceDoesNotList)
{
   const std::vector<CallbackScan::Source> sources = {
       {"src/game/t.cpp", "void T::f()\n{\n   Con::executef(mDataBlock, 3, \"onEnterTrigger\", a, b);\n"
                          "   Con::executef(mDataBlock, 3, \"onLeaveTrigger\", a, b);\n"
                          "   Con::executeFunctionf(2, \"exec\", file);\n"
                          "   Con::executeFunctionf(1, \"onExit\");\n"
                          "   Con::executeFunctionf(1, \"onEnterTrigger\");\n}\n"}};
   const std::vector<CallbackScan::Call> calls = CallbackScan::scan(sources);
   auto native = [](const CallbackScan::Call& call) { return call.global && call.name == "exec"; };
   struct Case
   {
      const char* name;
      std::set<std::string> objectCallbacks;
      std::set<std::string> globalCallbacks;
      std::vector<std::string> unlisted;
   };
   const Case cases[] = {
       {"all listed", {"onEnterTrigger", "onLeaveTrigger"}, {"onExit", "onEnterTrigger"}, {}},
       {"a method and a global function missing",
        {"onEnterTrigger"},
        {"onEnterTrigger"},
        {"src/game/t.cpp:4 onLeaveTrigger", "src/game/t.cpp:6 onExit()"}},
       // Listed as a method does not list the global function of that name.
       {"listed under the other kind",
        {"onEnterTrigger", "onLeaveTrigger", "onExit"},
        {},
        {"src/game/t.cpp:6 onExit()", "src/game/t.cpp:7 onEnterTrigger()"}},
   };
   for (const Case& c : cases)
      EXPECT_EQ(scannedCallTexts(CallbackScan::unlisted(calls, c.objectCallbacks, c.globalCallbacks, native)),
                c.unlisted)
          << c.name;
}
