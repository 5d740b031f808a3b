// Registrations, namespaces, calls by name with argument checks, packages,
// and the script interface seen from the console core.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consoleTestFixture.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "platform/platformString.h"

namespace
{
   // Namespaces and entries are looked up by interned pointer, so the tests route text through the
   // global string table before they call lookup or find.
   InternedString intern(const char* text)
   {
      return gStringTable->insert(text);
   }

   // These are callbacks for the registration-order test. orderThird returns an integer, so its
   // entry should get the integer callback type that the end of that test checks.
   const char* orderFirst(SimObject*, S32, const char**) { return "first"; }
   const char* orderSecond(SimObject*, S32, const char**) { return "second"; }
   S32 orderThird(SimObject*, S32, const char**) { return 3; }

   // Constructed in this order; installed newest first into the namespace.
   ConsoleRegistration gOrderBegin("RegOrderTest", "Order Group", "Group usage.");
   // The arguments are usage, name, namespace, callback, and the minimum and maximum argument
   // counts. A count of 1 admits only argv[0], which is the function name itself.
   ConsoleRegistration gOrderA("first()", "first", "RegOrderTest", orderFirst, 1, 1);
   ConsoleRegistration gOrderB("second()", "second", "RegOrderTest", orderSecond, 1, 1);
   ConsoleRegistration gOrderC("third()", "third", "RegOrderTest", orderThird, 1, 1);
   // This group end marker passes a null usage, yet the test expects it to report the opening
   // marker's usage.
   ConsoleRegistration gOrderEnd("RegOrderTest", "Order Group", nullptr);
}

// The bounds 3..3 count the function name as argv[0], so a caller passes two values. For example,
// ("2", "40") gives 42, which is formatted as "42".
ConsoleFunction(nsTestAdd, S32, 3, 3, "nsTestAdd(a, b)")
{
   return dAtoi(argv[1]) + dAtoi(argv[2]);
}

// The result is an F32. Input "5" gives 2.5, which the test expects to see formatted as "2.5".
ConsoleFunction(nsTestHalf, F32, 2, 2, "nsTestHalf(x)")
{
   return dAtof(argv[1]) / 2;
}

// A bool result reaches the caller as "1" or "0".
ConsoleFunction(nsTestIsEmpty, bool, 2, 2, "nsTestIsEmpty(text)")
{
   return argv[1][0] == 0;
}

// A maximum of 0 sets no upper bound. Because argc includes the name, passing three values prints
// "argc=4".
ConsoleFunction(nsTestArgc, const char*, 1, 0, "nsTestArgc(...)")
{
   // The buffer comes from the console rather than this stack frame, so the text can still be read
   // after the function returns.
   char* buffer = Con::getReturnBuffer(32);
   dSprintf(buffer, 32, "argc=%d", argc);
   return buffer;
}

// This test walks one namespace's raw entry list. It expects the begin marker, then first, second
// and third, then the end marker, all in construction order.
TEST_F(ConsoleTest, RegistrationOrderIsConstructionOrder)
{
   Namespace* ns = Con::lookupNamespace("RegOrderTest");
   std::vector<std::string> names;
   std::vector<std::string> usages;
   for (NamespaceEntry* walk = ns->mEntryList; walk; walk = walk->mNext)
   {
      names.push_back(walk->mFunctionName);
      // Markers may have a null usage, so "(none)" stands in and keeps the vector filled with real
      // strings.
      usages.push_back(walk->mUsage ? walk->mUsage : "(none)");
   }
   ASSERT_EQ(names.size(), 5u);
   EXPECT_EQ(names[0].rfind("Order Group_", 0), 0u);
   EXPECT_EQ(names[1], "first");
   EXPECT_EQ(names[2], "second");
   EXPECT_EQ(names[3], "third");
   EXPECT_EQ(names[4].rfind("Order Group_", 0), 0u);
   EXPECT_NE(names[0], names[4]);
   // Both markers carry the opening usage.
   EXPECT_EQ(usages[0], "Group usage.");
   EXPECT_EQ(usages[4], "Group usage.");
   // orderThird returns S32, so its entry is stored as an integer callback.
   EXPECT_EQ(ns->lookup(intern("third"))->mType, NamespaceEntry::IntCallbackType);
}

// executeFunctionf takes argc and then every argv string, including the function name. Each native
// return type comes back as text.
TEST_F(ConsoleTest, NativeCallsFormatTheirResults)
{
   EXPECT_STREQ(Con::executeFunctionf(3, "nsTestAdd", "2", "40"), "42");
   EXPECT_STREQ(Con::executeFunctionf(2, "nsTestHalf", "5"), "2.5");
   EXPECT_STREQ(Con::executeFunctionf(2, "nsTestIsEmpty", ""), "1");
   // The upper-case spelling still reaches nsTestIsEmpty, so lookup by name ignores case.
   EXPECT_STREQ(Con::executeFunctionf(2, "NSTESTISEMPTY", "x"), "0");
   EXPECT_STREQ(Con::executeFunctionf(4, "nsTestArgc", "a", "b", "c"), "argc=4");
   // None of these calls is out of range, so no warning is printed.
   EXPECT_TRUE(messages().empty());
}

TEST_F(ConsoleTest, ArgumentCountWarnings)
{
   // The counter is static because the callback must be a captureless lambda, which cannot reach a
   // local.
   static int echoCalls = 0;
   echoCalls = 0;
   // A null namespace means the global one. Min 2 and max 0 require at least one value and place
   // no upper limit.
   Con::addVoidCommand(nullptr, "echo", [](SimObject*, S32, const char**) { echoCalls++; },
                       "echo(text [, ... ])", 2, 0);

   // With argc 1, below the minimum of 2, the call returns "" and prints a warning followed by the
   // usage. The callback never runs.
   EXPECT_STREQ(Con::executeFunctionf(1, "echo"), "");
   ASSERT_EQ(messages().size(), 2u);
   EXPECT_EQ(messages()[0].text, "::echo - wrong number of arguments.");
   EXPECT_EQ(messages()[0].level, Con::Warning);
   EXPECT_EQ(messages()[1].text, "usage: echo(text [, ... ])");
   EXPECT_EQ(echoCalls, 0);

   messages().clear();
   // argc 6 is accepted because a max of 0 lifts the upper limit.
   Con::executeFunctionf(6, "echo", "a", "b", "c", "d", "e");
   EXPECT_EQ(echoCalls, 1);
   EXPECT_TRUE(messages().empty());

   // Too many arguments also warn: 4 is above nsTestAdd's maximum of 3.
   Con::executeFunctionf(4, "nsTestAdd", "1", "2", "3");
   EXPECT_TRUE(printed("::nsTestAdd - wrong number of arguments."));
   EXPECT_TRUE(printed("usage: nsTestAdd(a, b)"));
}

// An unknown name gives an empty result and exactly one "Unknown command" line.
TEST_F(ConsoleTest, UnknownCommandAndExecuteWithoutObjectArgs)
{
   EXPECT_STREQ(Con::executeFunctionf(1, "noSuchFunctionAnywhere"), "");
   ASSERT_EQ(messages().size(), 1u);
   EXPECT_EQ(messages()[0].text, "noSuchFunctionAnywhere: Unknown command.");

   messages().clear();
   int dummy = 0;
   const char* argv[1] = {"method"};
   // The test passes an object pointer with argc 1 and expects an empty result with no message at
   // all.
   EXPECT_STREQ(Con::execute(reinterpret_cast<SimObject*>(&dummy), 1, argv), "");
   EXPECT_TRUE(messages().empty());
}

// This builds a two-level chain with NsClassTest as the parent of NsObjectTest, and gives each its
// own "describe".
TEST_F(ConsoleTest, NearestDefinitionWinsParentStaysReachable)
{
   // Bounds of 0, 0 put no argument check on these commands.
   Con::addStringCommand("NsClassTest", "describe", [](SimObject*, S32, const char**) { return "class"; }, "", 0, 0);
   Con::addStringCommand("NsObjectTest", "describe", [](SimObject*, S32, const char**) { return "object"; }, "", 0, 0);
   Con::addStringCommand("NsClassTest", "onlyClass", [](SimObject*, S32, const char**) { return "inherited"; }, "", 0, 0);
   // linkNamespaces(parent, child) returns true once the link is in place.
   ASSERT_TRUE(Con::linkNamespaces("NsClassTest", "NsObjectTest"));

   Namespace* object = Con::lookupNamespace("NsObjectTest");
   const char* argv[1] = {"describe"};
   // A lookup on the child finds the child's own definition first.
   EXPECT_STREQ(object->lookup(intern("describe"))->execute(1, argv, &gEvalState), "object");
   // The parent's shadowed definition can still be reached through mParent.
   EXPECT_STREQ(object->mParent->lookup(intern("describe"))->execute(1, argv, &gEvalState), "class");
   // A name that the child lacks resolves to the parent's entry.
   EXPECT_STREQ(object->lookup(intern("onlyClass"))->execute(1, argv, &gEvalState), "inherited");

   // A namespace without entries shares its parent's table.
   Namespace* empty = Con::lookupNamespace("NsEmptyChildTest");
   ASSERT_TRUE(Con::linkNamespaces("NsObjectTest", "NsEmptyChildTest"));
   EXPECT_NE(empty->lookup(intern("describe")), nullptr);
   // Pointer equality shows the empty child uses the same table rather than a copy.
   EXPECT_EQ(empty->mHashTable, object->mHashTable);

   Vector<NamespaceEntry*> list;
   // The list has two names, not three, because the parent's shadowed "describe" is left out.
   object->getEntryList(&list);
   ASSERT_EQ(list.size(), 2u);
   EXPECT_STREQ(list[0]->mFunctionName, "describe");
   EXPECT_STREQ(list[1]->mFunctionName, "onlyClass");
}

// A function added after earlier lookups must still be found, and the entries that existed before
// must survive the rebuild.
TEST_F(ConsoleTest, AddedFunctionIsFoundAfterRebuild)
{
   Namespace* global = Namespace::global();
   EXPECT_NE(global->lookup(intern("nsTestAdd")), nullptr);
   EXPECT_EQ(global->lookup(intern("nsLateAddition")), nullptr);
   // This integer command goes in the global namespace and takes exactly one argv, which is the
   // name.
   Con::addIntCommand(nullptr, "nsLateAddition", [](SimObject*, S32, const char**) { return 9; }, "", 1, 1);
   EXPECT_STREQ(Con::executeFunctionf(1, "nsLateAddition"), "9");
   EXPECT_NE(global->lookup(intern("nsTestAdd")), nullptr);
}

TEST_F(ConsoleTest, RelinkingToAnotherParentFails)
{
   // Linking the same child to the same parent a second time is accepted without a message.
   EXPECT_TRUE(Con::linkNamespaces("NsParentA", "NsChildX"));
   EXPECT_TRUE(Con::linkNamespaces("NsParentA", "NsChildX"));
   EXPECT_TRUE(messages().empty());
   // A different parent is refused with an error, and the first link stays in place.
   EXPECT_FALSE(Con::linkNamespaces("NsParentB", "NsChildX"));
   ASSERT_EQ(messages().size(), 1u);
   EXPECT_EQ(messages()[0].text, "Error: cannot change namespace parent linkage for NsChildX from NsParentA to NsParentB.");
   EXPECT_EQ(messages()[0].level, Con::Error);
   EXPECT_EQ(Con::lookupNamespace("NsChildX")->mParent, Con::lookupNamespace("NsParentA"));
   // A null parent makes classLinkNamespaces return false.
   EXPECT_FALSE(Con::classLinkNamespaces(nullptr, Con::lookupNamespace("NsChildX")));
}

namespace
{
   // A null package targets the namespace itself. A package name targets that package's layer,
   // which only takes effect once the package is activated.
   void addPackageFunction(const char* ns, const char* package, Con::StringCallback cb)
   {
      // Every call registers the same name, "pkgFn", so the layers compete for it.
      Namespace::find(intern(ns), package ? intern(package) : nullptr)->addCommand(intern("pkgFn"), cb, "", 0, 0);
   }

   // pkgFn is resolved through the base namespace each time, so the result shows which layer is on
   // top. It returns "(none)" if no entry is found.
   const char* callPkgFn()
   {
      NamespaceEntry* entry = Con::lookupNamespace("PkgBaseTest")->lookup(intern("pkgFn"));
      const char* argv[1] = {"pkgFn"};
      return entry ? entry->execute(1, argv, &gEvalState) : "(none)";
   }
}

// Packages stack in activation order and the newest active one wins. Deactivating a package also
// drops every package activated after it.
TEST_F(ConsoleTest, PackagesOverlayAndUnwindInOrder)
{
   addPackageFunction("PkgBaseTest", nullptr, [](SimObject*, S32, const char**) { return "base"; });
   addPackageFunction("PkgBaseTest", "PkgOne", [](SimObject*, S32, const char**) { return "one"; });
   addPackageFunction("PkgBaseTest", "PkgTwo", [](SimObject*, S32, const char**) { return "two"; });
   addPackageFunction("PkgBaseTest", "PkgThree", [](SimObject*, S32, const char**) { return "three"; });

   // isPackage returns "1" for a package that holds definitions and "0" for a name that was never
   // used.
   EXPECT_STREQ(Con::executeFunctionf(2, "isPackage", "PkgTwo"), "1");
   EXPECT_STREQ(Con::executeFunctionf(2, "isPackage", "PkgNone"), "0");

   EXPECT_STREQ(callPkgFn(), "base");
   Con::executeFunctionf(2, "activatePackage", "PkgOne");
   EXPECT_STREQ(callPkgFn(), "one");
   Con::executeFunctionf(2, "activatePackage", "PkgTwo");
   Con::executeFunctionf(2, "activatePackage", "PkgThree");
   // Activating a package that is already active adds nothing, so the count stays at 3.
   Con::executeFunctionf(2, "activatePackage", "PkgThree"); // no effect
   EXPECT_EQ(Namespace::getActivePackageCount(), 3u);
   EXPECT_STREQ(callPkgFn(), "three");

   // The overridden definitions stay reachable through the parents.
   Namespace* base = Con::lookupNamespace("PkgBaseTest");
   const char* argv[1] = {"pkgFn"};
   // With One, Two and Three active, the base returns "three" and its parent yields PkgTwo's
   // "two".
   EXPECT_STREQ(base->mParent->lookup(intern("pkgFn"))->execute(1, argv, &gEvalState), "two");

   // PkgOne was activated first, so removing it unwinds all three packages.
   Con::executeFunctionf(2, "deactivatePackage", "PkgOne");
   EXPECT_EQ(Namespace::getActivePackageCount(), 0u);
   EXPECT_STREQ(callPkgFn(), "base");
   // With no package active, the base namespace has no parent left.
   EXPECT_EQ(base->mParent, nullptr);

   Con::executeFunctionf(2, "activatePackage", "PkgOne");
   EXPECT_EQ(Namespace::getActivePackageCount(), 1u);
   EXPECT_STREQ(callPkgFn(), "one");

   // Unlink and relink bring back exactly the active set.
   Con::executeFunctionf(2, "activatePackage", "PkgThree");
   // unlinkPackages strips the layers but keeps the active list. relinkPackages restores those
   // same two packages (One and Three), so the call gives "three" again.
   Namespace::unlinkPackages();
   EXPECT_STREQ(callPkgFn(), "base");
   Namespace::relinkPackages();
   EXPECT_EQ(Namespace::getActivePackageCount(), 2u);
   EXPECT_STREQ(callPkgFn(), "three");
   EXPECT_TRUE(messages().empty());
}

// 512 distinct packages fit. The 513th is refused with one message.
TEST_F(ConsoleTest, PackageLimit)
{
   char name[32];
   // The names run from LimitPkg0 to LimitPkg511, and each one is new, so every activation adds to
   // the count.
   for (int i = 0; i < 512; i++)
   {
      dSprintf(name, sizeof(name), "LimitPkg%d", i);
      Namespace::activatePackage(intern(name));
   }
   EXPECT_TRUE(messages().empty());
   EXPECT_EQ(Namespace::getActivePackageCount(), 512u);
   Namespace::activatePackage(intern("LimitPkgLast"));
   ASSERT_EQ(messages().size(), 1u);
   EXPECT_EQ(messages()[0].text, "ActivatePackage(LimitPkgLast) failed - Max package limit reached: 512");
   // LimitPkg0 was activated first, so deactivating it pops all 512.
   Namespace::deactivatePackage(intern("LimitPkg0"));
   EXPECT_EQ(Namespace::getActivePackageCount(), 0u);
}

// Frames print outermost first. A frame with a namespace prints as "BtClass::outer", and one
// without prints just its name.
TEST_F(ConsoleTest, BacktracePrintsFramesOutermostFirst)
{
   gEvalState.pushFrame(intern("outer"), Con::lookupNamespace("BtClass"));
   gEvalState.pushFrame(intern("inner"), nullptr);
   Con::executeFunctionf(1, "backtrace");
   // Both frames are popped so that the eval stack is left as it was found.
   gEvalState.popFrame();
   gEvalState.popFrame();
   ASSERT_EQ(messages().size(), 1u);
   EXPECT_EQ(messages()[0].text, "BackTrace: ->BtClass::outer->inner");
}

namespace
{
   // This struct records what the console hands to the script interface. frameSelector starts at
   // 99 so that any value written by compileExec stands out.
   struct FakeScript
   {
      std::string text;
      std::string fileName;
      S32 frameSelector = 99;
      // This is the number of addReference calls minus the number of releaseReference calls.
      int references = 0;
      // An empty string means no script is running, and currentFileName then returns null.
      std::string runningFile;
   };

   FakeScript& fake()
   {
      // These are function-local statics so that the capture-free lambdas below can reach them.
      static FakeScript script;
      return script;
   }

   // The interface the script compiler installed, put back afterwards.
   Con::ScriptInterface& savedScript()
   {
      static Con::ScriptInterface script;
      return script;
   }

   void installFakeScript()
   {
      // The active interface is saved before it is replaced, so that removeFakeScript can restore
      // it.
      savedScript() = Con::getScriptInterface();
      // The fake is reset on each install so values from earlier tests don't carry over.
      fake() = FakeScript();
      // The interface is value-initialised, so every callback not set below stays null.
      Con::ScriptInterface script = {};
      script.compileExec = [](const char* text, const char* fileName, S32 selector) -> const char* {
         fake().text = text;
         fake().fileName = fileName ? fileName : "(null)";
         fake().frameSelector = selector;
         return "result";
      };
      // The result encodes the name, code offset and argc, for example "scriptFnTest@12/3", so
      // tests can see what the console passed in.
      script.execFunction = [](CodeBlock*, U32 offset, const char* name, Namespace*, S32 argc, const char**,
                               const char*) -> const char* {
         char* buffer = Con::getReturnBuffer(64);
         dSprintf(buffer, 64, "%s@%u/%d", name, offset, argc);
         return buffer;
      };
      script.addReference = [](CodeBlock*) { fake().references++; };
      script.releaseReference = [](CodeBlock*) { fake().references--; };
      script.currentFileName = []() -> const char* {
         return fake().runningFile.empty() ? nullptr : fake().runningFile.c_str();
      };
      Con::setScriptInterface(script);
   }

   void removeFakeScript()
   {
      Con::setScriptInterface(savedScript());
   }

   // This is a scoped install: the destructor restores the saved interface even when an ASSERT
   // leaves the test early.
   struct FakeScriptGuard
   {
      FakeScriptGuard() { installFakeScript(); }
      ~FakeScriptGuard() { removeFakeScript(); }
   };
}

TEST_F(ConsoleTest, EvaluateAndScriptFunctionsGoThroughScriptInterface)
{
   FakeScriptGuard guard;
   // Without a file name, compileExec receives null and a frame selector of 0.
   EXPECT_STREQ(Con::evaluate("echo(1);"), "result");
   EXPECT_EQ(fake().fileName, "(null)");
   EXPECT_EQ(fake().frameSelector, 0);
   // Giving a file name sets the selector to -1.
   Con::evaluate("x();", "game/main.cs");
   EXPECT_EQ(fake().fileName, "game/main.cs");
   EXPECT_EQ(fake().frameSelector, -1);
   // All 6000 formatted characters reach compileExec, so evaluatef is not limited to a short fixed
   // buffer.
   Con::evaluatef("%s", std::string(6000, ' ').c_str());
   EXPECT_EQ(fake().text.size(), 6000u);

   int block = 0;
   // The fake callbacks only count this pointer and pass it along.
   CodeBlock* code = reinterpret_cast<CodeBlock*>(&block);
   Namespace* global = Namespace::global();
   // Defining the function takes one reference on the block, and each call passes offset 12 to
   // execFunction.
   global->addFunction(intern("scriptFnTest"), code, 12);
   EXPECT_EQ(fake().references, 1);
   // argc 3 includes the name, so the result is "scriptFnTest@12/3".
   EXPECT_STREQ(Con::executeFunctionf(3, "scriptFnTest", "a", "b"), "scriptFnTest@12/3");
   // Redefinition releases the old reference; a body-less declaration runs nothing.
   global->addFunction(intern("scriptFnTest"), code, 0);
   EXPECT_EQ(fake().references, 1);
   EXPECT_STREQ(Con::executeFunctionf(1, "scriptFnTest"), "");

   // Shutdown releases the remaining reference, bringing the count to 0. The capture consumer is
   // removed first and added again after init, so the fixture still sees messages.
   Con::removeConsumer(capture);
   Con::shutdown();
   EXPECT_EQ(fake().references, 0);
   Con::init();
   Con::addConsumer(capture);
}

// "~/" expands to the first directory of the running script, and "./" expands to the script's own
// directory. Any other path is copied unchanged, as is everything when no script is running.
TEST_F(ConsoleTest, ExpandFilename)
{
   FakeScriptGuard guard;
   char buffer[64];
   struct Case
   {
      const char* running;
      const char* path;
      bool ok;
      const char* expected;
   };
   // A top-level script with no directory fails, and so does an expansion too long for the 64-byte
   // buffer. Both return false and leave the buffer empty.
   const Case cases[] = {
      {"", "~/data/a.dts", true, "~/data/a.dts"}, // no script running
      {"game/main.cs", "~/data/a.dts", true, "game/data/a.dts"},
      {"game/ui/a.cs", "~/x.cs", true, "game/x.cs"},
      {"game/ui/a.cs", "./x.cs", true, "game/ui/x.cs"},
      {"game/ui/a.cs", "other/x.cs", true, "other/x.cs"},
      {"main.cs", "~/data/a.dts", false, ""},
      {"game/main.cs", "~/0123456789012345678901234567890123456789012345678901234567890", false, ""},
   };
   for (const Case& c : cases)
   {
      fake().runningFile = c.running;
      // The buffer is prefilled with "junk" so that an untouched buffer would show up in the
      // comparison.
      strcpy(buffer, "junk");
      EXPECT_EQ(Con::expandFilename(c.path, buffer, sizeof(buffer)), c.ok) << c.path;
      EXPECT_STREQ(buffer, c.expected) << c.path;
   }
   // Each failure prints its reason.
   EXPECT_TRUE(printed("Illegal CodeBlock path detected (no mod directory): main.cs"));
   EXPECT_TRUE(printed("Buffer overflow attempting to expand filename: "
                       "~/0123456789012345678901234567890123456789012345678901234567890"));
}

// Each call replaces the word before the cursor with the next matching global name when the flag
// is true, or the previous one when it is false.
TEST_F(ConsoleTest, TabCompletionCyclesThroughGlobalFunctions)
{
   Con::addVoidCommand(nullptr, "zqEcho", [](SimObject*, S32, const char**) {}, "", 0, 0);
   Con::addVoidCommand(nullptr, "zqEval", [](SimObject*, S32, const char**) {}, "", 0, 0);

   char line[64] = "zq";
   // Cursor 2 marks the end of "zq". The returned cursor marks the end of the completion: 6 for
   // "zqEcho".
   U32 cursor = Con::tabComplete(line, 2, sizeof(line), true);
   EXPECT_STREQ(line, "zqEcho");
   EXPECT_EQ(cursor, 6u);
   cursor = Con::tabComplete(line, cursor, sizeof(line), true);
   EXPECT_STREQ(line, "zqEval");
   // At the last match, stepping forward again stays on zqEval.
   cursor = Con::tabComplete(line, cursor, sizeof(line), true);
   EXPECT_STREQ(line, "zqEval");
   // Stepping backward from zqEval goes back to zqEcho.
   cursor = Con::tabComplete(line, cursor, sizeof(line), false);
   EXPECT_STREQ(line, "zqEcho");

   strcpy(line, "x(zq");
   // Only the word after "x(" is completed, and the cursor moves to 8.
   cursor = Con::tabComplete(line, 4, sizeof(line), false);
   EXPECT_STREQ(line, "x(zqEval");
   EXPECT_EQ(cursor, 8u);

   // Completion stays inside the line's maximum length.
   strcpy(line, "zq");
   // A maximum length of 5 leaves four characters plus the terminator, so "zqEcho" becomes "zqEc".
   Con::tabComplete(line, 2, 5, true);
   EXPECT_STREQ(line, "zqEc");

   Con::setVariable("$zqVariable", "1");
   strcpy(line, "$zqv");
   // A leading "$" completes against global variables, and the lower-case "v" still matches.
   Con::tabComplete(line, 4, sizeof(line), true);
   EXPECT_STREQ(line, "$zqVariable");

   strcpy(line, "");
   // An empty line has nothing to complete, so the cursor stays at 0.
   EXPECT_EQ(Con::tabComplete(line, 0, sizeof(line), true), 0u);
}
