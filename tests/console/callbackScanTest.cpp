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
   // Each text keeps the position its call had in scan's result, so a case's expected list also
   // pins the order in which calls come back.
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
      // Files scanned together. Where several are given, a wrapper defined in src/net/tcp.cpp is
      // followed into src/net/http.cpp, but the same call in src/other/x.cpp is expected to yield
      // nothing.
      std::vector<CallbackScan::Source> sources;
      // Texts as scannedCallTexts builds them. The list is empty where no literal name reaches
      // script.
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
   // The row's name is streamed with a failure so the failing case can be told apart.
   for (const Case& c : cases)
      EXPECT_EQ(scannedCallTexts(CallbackScan::scan(c.sources)), c.found) << c.name;
}

// Each case scans the shared header together with one file holding one call, then asks targetClass
// for the class of the object the call is made on. The header supplies the class tree and the
// declared types of mDataBlock, getDataBlock() and MountedImage::dataBlock.
TEST(CallbackScanTest, TellsTheClassEachCallIsMadeOn)
{
   // The classes of a small tree: a data block held as the base class's
   // pointer, a mounted image's own data block, a group's members.
   const CallbackScan::Source header = {
       "src/game/classes.h",
       "class SimDataBlock : public SimObject {};\nclass GameBaseData : public SimDataBlock {};\n"
       "class TriggerData : public GameBaseData {};\nclass ShapeBaseImageData : public GameBaseData {};\n"
       "class GameBase : public SceneObject\n{\n   GameBaseData* mDataBlock;\n"
       "   GameBaseData* getDataBlock() { return mDataBlock; }\n};\n"
       "class Trigger : public GameBase {};\nclass AIPlayer : public GameBase {};\n"
       "class ShapeBase : public GameBase\n{\n   struct MountedImage\n   {\n"
       "      ShapeBaseImageData* dataBlock;\n   };\n};\n"};
   struct Case
   {
      const char* name;
      const char* text;
      const char* target;
   };
   // Trigger's mDataBlock is declared GameBaseData* yet is expected to give TriggerData. AIPlayer,
   // whose "Data" class is not in consoleClasses, is expected to give the declared GameBaseData.
   // Inside notifyGroup the call is on a loop variable, and the expected class comes from the free
   // function's first parameter, Trigger*.
   const Case cases[] = {
       {"this, in a member function",
        "void GuiTreeViewCtrl::select()\n{\n   Con::executef(this, 1, \"onSelect\");\n}\n",
        "GuiTreeViewCtrl"},
       {"the data block, held as the base class's pointer",
        "void Trigger::enter()\n{\n   Con::executef(mDataBlock, 1, \"onEnterTrigger\");\n}\n", "TriggerData"},
       {"a class with no data block of its own has its base's",
        "void AIPlayer::arrive()\n{\n   Con::executef(getDataBlock(), 1, \"onReachDestination\");\n}\n",
        "GameBaseData"},
       {"a member of a parameter",
        "void ShapeBase::mountImage(MountedImage& image)\n{\n   Con::executef(image.dataBlock, 1, "
        "\"onMount\");\n}\n",
        "ShapeBaseImageData"},
       {"any object of a group: the class of the free function's first parameter",
        "namespace\n{\nvoid notifyGroup(Trigger* trigger, const char* method)\n{\n"
        "   for (SimObject* member : members)\n      Con::executef(member, 1, method);\n}\n}\n"
        "void Trigger::enter() { notifyGroup(this, \"onTrigger\"); }\n",
        "Trigger"},
       {"the object of a console method",
        "ConsoleMethod(WorldEditor, clearSelection, void, 2, 2, \"()\")\n{\n"
        "   Con::executef(object, 1, \"onClearSelection\");\n}\n",
        "WorldEditor"},
       {"a local of a console function",
        "ConsoleFunction(aiConnect, S32, 1, 20, \"(...)\")\n{\n   AIConnection* connection = new "
        "AIConnection;\n"
        "   Con::executef(connection, 1, \"onConnect\");\n}\n",
        "AIConnection"},
   };
   // These are the names isClass accepts. AIPlayerData is not among them.
   const std::set<std::string> consoleClasses = {
       "GuiTreeViewCtrl", "GameBaseData", "TriggerData", "ShapeBaseImageData", "GameBase", "Trigger",
       "AIPlayer",        "ShapeBase",    "WorldEditor", "AIConnection",       "SimObject"};
   // Predicate handed to targetClass to decide which names are console classes.
   auto isClass = [&](const std::string& name) { return consoleClasses.count(name) != 0; };
   for (const Case& c : cases)
   {
      // The header goes into every scan so class and member types are known. Only call.cpp holds a
      // call.
      const std::vector<CallbackScan::Call> calls =
          CallbackScan::scan({header, {"src/game/call.cpp", c.text}});
      // ASSERT_EQ returns from the whole test, so a case that finds other than one call ends the
      // loop before calls[0] is read.
      ASSERT_EQ(calls.size(), 1u) << c.name;
      EXPECT_EQ(CallbackScan::targetClass(calls[0], isClass), c.target) << c.name;
   }
}

// One scan is checked against several listings. unlisted returns the calls a listing does not
// cover, leaving out those native accepts, in line order.
TEST(CallbackScanTest, ReportsTheCallbacksTheReferenceDoesNotList)
{
   const std::vector<CallbackScan::Source> sources = {
       {"src/game/t.h", "class TriggerData : public GameBaseData {};\nclass Trigger : public GameBase {};\n"
                        "class GameBase : public SceneObject { GameBaseData* mDataBlock; };\n"
                        "class GameBaseData : public SimDataBlock {};\n"},
       {"src/game/t.cpp", "void Trigger::f()\n{\n   Con::executef(mDataBlock, 3, \"onEnterTrigger\", a, b);\n"
                          "   Con::executef(mDataBlock, 3, \"onLeaveTrigger\", a, b);\n"
                          "   Con::executeFunctionf(2, \"exec\", file);\n"
                          "   Con::executeFunctionf(1, \"onExit\");\n"
                          "   Con::executeFunctionf(1, \"onEnterTrigger\");\n"
                          "   Con::executef(this, 1, \"onRemove\");\n}\n"}};
   const std::vector<CallbackScan::Call> calls = CallbackScan::scan(sources);
   auto native = [](const CallbackScan::Call& call) { return call.global && call.name == "exec"; };
   // SceneObject and SimDataBlock are not accepted as classes here.
   auto isClass = [](const std::string& name)
   { return name == "Trigger" || name == "TriggerData" || name == "GameBase" || name == "GameBaseData"; };
   using Listed = std::set<std::pair<std::string, std::string>>;
   struct Case
   {
      const char* name;
      // Rows of (class, name). A row with an empty class does not list a global function.
      Listed objectCallbacks;
      // Names of global functions the listing covers.
      std::set<std::string> globalCallbacks;
      // Calls expected back, as scannedCallTexts prints them.
      std::vector<std::string> unlisted;
   };
   // The data block calls resolve to TriggerData and the call on this in Trigger::f to Trigger, so
   // these three rows cover every object call.
   const Listed all = {
       {"TriggerData", "onEnterTrigger"}, {"TriggerData", "onLeaveTrigger"}, {"Trigger", "onRemove"}};
   // The last case lists GameBaseData and GameBase. These are the bases of the resolved classes,
   // and they do not cover the calls.
   const Case cases[] = {
       {"all listed", all, {"onExit", "onEnterTrigger"}, {}},
       {"a method and a global function missing",
        {{"TriggerData", "onEnterTrigger"}, {"Trigger", "onRemove"}},
        {"onEnterTrigger"},
        {"src/game/t.cpp:4 onLeaveTrigger", "src/game/t.cpp:6 onExit()"}},
       // Listed as a method does not list the global function of that name.
       {"listed under the other kind",
        {{"TriggerData", "onEnterTrigger"},
         {"TriggerData", "onLeaveTrigger"},
         {"Trigger", "onRemove"},
         {"", "onExit"}},
        {},
        {"src/game/t.cpp:6 onExit()", "src/game/t.cpp:7 onEnterTrigger()"}},
       // A row on another class, a base or the data block's base among them,
       // does not list the call.
       {"listed on other classes only",
        {{"TriggerData", "onEnterTrigger"}, {"GameBaseData", "onLeaveTrigger"}, {"GameBase", "onRemove"}},
        {"onExit", "onEnterTrigger"},
        {"src/game/t.cpp:4 onLeaveTrigger", "src/game/t.cpp:8 onRemove"}},
   };
   // unlisted is given the same calls each time; only the listing changes between cases.
   for (const Case& c : cases)
      EXPECT_EQ(scannedCallTexts(
                    CallbackScan::unlisted(calls, c.objectCallbacks, c.globalCallbacks, isClass, native)),
                c.unlisted)
          << c.name;
}
