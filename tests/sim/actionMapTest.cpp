// Action maps: binding texts, dispatch of make/break/move, the pressed list
// and the saved input map file.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/simSet.h"
#include "console/simTestFixture.h"
#include "console/simObject.h"
#include "core/resManager.h"
#include "core/zipTestArchive.h"
#include "platform/keyCodes.h"
#include "sim/actionMap.h"

namespace
{
   // Builds an input event with every field the action map reads; the instance defaults to device
   // 0 and the value to 1.
   InputEvent makeEvent(U8 action, U16 deviceType, U16 objectType, U16 objectCode, U8 modifier = 0,
                        F32 value = 1.0f, U32 instance = 0)
   {
      InputEvent event;
      event.action = action;
      event.deviceType = deviceType;
      event.deviceInstance = instance;
      event.objectType = objectType;
      event.objectCode = objectCode;
      event.modifier = modifier;
      event.value = value;
      return event;
   }

   InputEvent key(U8 action, U16 code, U8 modifier = 0)
   {
      // Keyboard events carry value 1 on a make and 0 on a break, and this is the value the bound
      // functions store.
      return makeEvent(action, KeyboardDevice, SI_KEY, code, modifier, action == ActionMake ? 1.0f : 0.0f);
   }
}

class ActionMapTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      // The pressed list is static and shared by all maps. It is cleared before and after each
      // test so that a leftover make cannot route a later break.
      ActionMap::clearPressedBindings();
      // Each bound function records its last value in $<name>.
      for (const char* name : {"onA", "onW", "onShiftW", "moveX", "moveStick", "fire"})
      {
         // %% yields a literal %, so each function takes %v, stores it in $name and counts calls
         // in $nameCount. Counts are reset to "" so that an unused function reads "" and the first
         // call reads "1".
         Con::evaluatef("function %s(%%v) { $%s = %%v; $%sCount++; }", name, name, name);
         Con::evaluatef("$%s = \"\"; $%sCount = \"\";", name, name);
      }
      Con::evaluate("new ActionMap(testMap);");
      // findObject returns a SimObject; the cast yields null, failing the check, if testMap is not
      // an ActionMap.
      mMap = dynamic_cast<ActionMap*>(Sim::findObject("testMap"));
      ASSERT_NE(mMap, nullptr);
   }

   void TearDown() override
   {
      ActionMap::clearPressedBindings();
      SimTest::TearDown();
   }

   static std::string var(const char* name) { return Con::getVariable(name); }

   ActionMap* mMap = nullptr;
};

// The same ctrl binding accepts left and right control, and both the make and the break call onA,
// so two modifiers times two events give a count of 4.
TEST_F(ActionMapTest, CtrlBindingFiresForEitherControlKey)
{
   Con::evaluate("testMap.bind(keyboard, \"ctrl a\", onA);");
   for (U8 modifier : {U8(ModifierLCtrl), U8(ModifierRCtrl)})
   {
      InputEvent make = key(ActionMake, KEY_A, modifier);
      EXPECT_TRUE(mMap->processAction(&make)) << int(modifier);
      InputEvent release = key(ActionBreak, KEY_A, modifier);
      EXPECT_TRUE(mMap->processAction(&release));
   }
   EXPECT_EQ(var("$onACount"), "4");
   // Plain a has no binding (the ctrl node needs ctrl).
   InputEvent plain = key(ActionMake, KEY_A);
   EXPECT_FALSE(mMap->processAction(&plain));
}

// A break is sent to the binding its make fired, found in the pressed list, even when the
// modifiers no longer match.
TEST_F(ActionMapTest, BreakReachesTheBindingItsMakeTriggered)
{
   Con::evaluate("testMap.bind(keyboard, w, onW); testMap.bind(keyboard, \"shift w\", onShiftW);");
   InputEvent make = key(ActionMake, KEY_A + ('w' - 'a'), ModifierLShift);
   ASSERT_TRUE(mMap->processAction(&make));
   EXPECT_EQ(var("$onShiftW"), "1");
   // Shift released first: the break arrives without modifiers.
   InputEvent release = key(ActionBreak, KEY_A + ('w' - 'a'), 0);
   ASSERT_TRUE(mMap->processAction(&release));
   // The break passes its value 0, so onShiftW ran twice while onW never ran.
   EXPECT_EQ(var("$onShiftW"), "0");
   EXPECT_EQ(var("$onShiftWCount"), "2");
   EXPECT_EQ(var("$onWCount"), "");
   // The pressed entry is gone.
   EXPECT_FALSE(mMap->processAction(&release));
   // Without a binding for the modifier the plain binding takes the make.
   InputEvent ctrlMake = key(ActionMake, KEY_A + ('w' - 'a'), ModifierLCtrl);
   ASSERT_TRUE(mMap->processAction(&ctrlMake));
   EXPECT_EQ(var("$onWCount"), "1");
}

TEST_F(ActionMapTest, MoveAppliesInversionScaleAndDeadZone)
{
   Con::evaluate("testMap.bind(mouse, xaxis, \"SD\", \"-100 100\", 0.5, moveX);"
                 "testMap.bind(joystick0, xaxis, \"DI\", \"-0.1 0.1\", moveStick);");
   InputEvent mouse = makeEvent(ActionMove, MouseDevice, SI_XAXIS, 0, 0, 10.0f);
   ASSERT_TRUE(mMap->processAction(&mouse));
   EXPECT_EQ(var("$moveX"), "5"); // halved, dead zone ignored for the mouse

   struct
   {
      F32 value;
      const char* expected;
   } const cases[] = {{0.05f, "0"}, {0.5f, "-0.5"}, {-0.8f, "0.8"}};
   for (const auto& c : cases)
   {
      InputEvent stick = makeEvent(ActionMove, JoystickDevice, SI_XAXIS, 0, 0, c.value);
      ASSERT_TRUE(mMap->processAction(&stick));
      EXPECT_EQ(var("$moveStick"), c.expected) << c.value;
   }
   EXPECT_STREQ(mMap->getDeadZone("joystick0", "xaxis"), "-0.1 0.1");
   EXPECT_TRUE(mMap->isInverted("joystick0", "xaxis"));
   EXPECT_FLOAT_EQ(mMap->getScale("mouse", "xaxis"), 0.5f);
   // A binding made without a scale reports 1.
   EXPECT_FLOAT_EQ(mMap->getScale("joystick0", "xaxis"), 1.0f);
   // The ranged and inverted value of a make: 2v - 1 then negated.
   Con::evaluate("testMap.bind(joystick0, button0, \"I\", fire);");
   InputEvent press = makeEvent(ActionMake, JoystickDevice, SI_BUTTON, KEY_BUTTON0);
   ASSERT_TRUE(mMap->processAction(&press));
   EXPECT_EQ(var("$fire"), "0"); // not ranged: 1 - v
}

// Each malformed bind prints its error and adds nothing, so the map still has no device map. The
// three cases are an unknown device, an unknown key name, and flag D given without its dead-zone
// argument.
TEST_F(ActionMapTest, BindErrorsAndQueries)
{
   Con::evaluate("testMap.bind(gamepad, a, fire);");
   EXPECT_TRUE(printed("processBind: unknown device: gamepad"));
   Con::evaluate("testMap.bind(keyboard, nosuchkey, fire);");
   EXPECT_TRUE(printed("Could not create a description for binding: nosuchkey"));
   Con::evaluate("testMap.bind(keyboard, a, \"D\", fire);");
   EXPECT_TRUE(printed("Improperly specified bind for key: D"));
   EXPECT_EQ(mMap->getDeviceMapCount(), 0u);

   // Asking about an unbound event returns "" and prints a notice.
   EXPECT_STREQ(mMap->getDeadZone("keyboard", "b"), "");
   EXPECT_TRUE(printed("The input event specified by keyboard b is not in this action map!"));

   // A function keeps one binding per map: rebinding moves it.
   Con::evaluate("testMap.bind(keyboard, a, fire); testMap.bind(keyboard, \"alt b\", fire);");
   // getBinding finds the function regardless of case (FIRE) and returns device and descriptor
   // separated by a tab. The earlier binding on a is gone, so a make on a is not handled.
   EXPECT_EQ(std::string(Con::evaluate("return testMap.getBinding(FIRE);")), "keyboard\talt b");
   InputEvent a = key(ActionMake, KEY_A);
   EXPECT_FALSE(mMap->processAction(&a));

   Con::evaluate("testMap.bindCmd(keyboard, space, \"$down = 1;\", \"\");");
   // getCommand returns the make and break commands joined by a tab, so an empty break leaves a
   // trailing tab; for a plain bind it returns the function name.
   EXPECT_EQ(std::string(Con::evaluate("return testMap.getCommand(keyboard, space);")), "$down = 1;\t");
   EXPECT_EQ(std::string(Con::evaluate("return testMap.getCommand(keyboard, \"alt b\");")), "fire");
   // unbind returns 1 when it removed a binding and 0 when the device is unknown; afterwards the
   // command reads "".
   EXPECT_EQ(std::string(Con::evaluate("return testMap.unbind(keyboard, space);")), "1");
   EXPECT_EQ(std::string(Con::evaluate("return testMap.unbind(nothing, space);")), "0");
   EXPECT_EQ(std::string(Con::evaluate("return testMap.getCommand(keyboard, space);")), "");
}

// Modifier words, joined by dashes, come before the key name and a space. Uppercase Q maps to
// KEY_A + 16, cmd parses as alt and opt as both opt bits, and an unknown word such as bogus is
// skipped. button31 is accepted, while button32, f25 and an empty text fail.
TEST_F(ActionMapTest, DescriptorsAndKeyStrings)
{
   struct
   {
      const char* text;
      bool ok;
      U32 modifiers;
      U32 code;
   } const cases[] = {
      {"a", true, 0, KEY_A},
      {"Q", true, 0, KEY_A + 16},
      {"7", true, 0, KEY_0 + 7},
      {"shift-ctrl F12", true, ModifierShift | ModifierCtrl, KEY_F1 + 11},
      {"cmd escape", true, ModifierAlt, KEY_ESCAPE},
      {"opt numpad3", true, ModifierLOpt | ModifierROpt, KEY_NUMPAD0 + 3},
      {"bogus-shift button31", true, ModifierShift, KEY_BUTTON0 + 31},
      {"comma", true, 0, KEY_COMMA},
      {"rpov2", true, 0, 0x217},
      {"button32", false, 0, 0},
      {"f25", false, 0, 0},
      {"", false, 0, 0},
   };
   for (const auto& c : cases)
   {
      U32 modifiers = 99, type = 0, code = 0;
      // modifiers starts at 99, so each successful parse must overwrite it.
      ASSERT_EQ(ActionMap::parseEventDescriptor(c.text, modifiers, type, code), c.ok) << c.text;
      if (!c.ok)
         continue;
      EXPECT_EQ(modifiers, c.modifiers) << c.text;
      EXPECT_EQ(code, c.code) << c.text;
   }

   struct
   {
      U32 code;
      const char* text;
   } const names[] = {{KEY_A, "a"}, {KEY_SPACE, "space"}, {KEY_COMMA, "comma"}, {KEY_RETURN, "return"},
                      {KEY_SLASH, "/"}, {KEY_BUTTON0 + 2, "button2"}, {SI_SLIDER, "slider"}, {KEY_F1, "f1"}};
   for (const auto& n : names)
   {
      char buffer[16];
      // getKeyString writes the lower-case name into buffer; the slash key is written as the
      // character itself.
      ASSERT_TRUE(ActionMap::getKeyString(n.code, buffer)) << n.code;
      EXPECT_STREQ(buffer, n.text);
   }
   char buffer[16];
   // 0x7F has no name; the call fails and prints the code in decimal.
   EXPECT_FALSE(ActionMap::getKeyString(0x7F, buffer));
   EXPECT_TRUE(printed("ActionMap::getKeyString: no string for action 127"));

   // Left and right bits share one word each, and the text ends in a space; the mix of LAlt and
   // ROpt, like 0, gives "".
   EXPECT_STREQ(ActionMap::modifierText(ModifierRShift | ModifierLAlt), "shift-alt ");
   EXPECT_STREQ(ActionMap::modifierText(ModifierLAlt | ModifierROpt), "");
   EXPECT_STREQ(ActionMap::modifierText(0), "");

   // Device names append the instance number; the unknown type 7 fails and prints both values.
   EXPECT_TRUE(ActionMap::getDeviceName(JoystickDevice, 2, buffer));
   EXPECT_STREQ(buffer, "joystick2");
   EXPECT_FALSE(ActionMap::getDeviceName(7, 1, buffer));
   EXPECT_TRUE(printed("ActionMap::getDeviceName: unknown device type specified, 7 (inst: 1)"));
   U32 type = 0, instance = 9;
   // The name matches regardless of case, and MOUSE-3 yields the mouse with instance 0.
   EXPECT_TRUE(ActionMap::getDeviceTypeAndInstance("MOUSE-3", type, instance));
   EXPECT_EQ(type, U32(MouseDevice));
   EXPECT_EQ(instance, 0u);
}

// Pushed maps are offered the event starting from the most recently pushed, so otherMap, pushed
// last, handles a first. Pushing testMap again moves it to the top rather than adding it twice.
// Popping removes the maps from the stack, but they stay in the action map group.
TEST_F(ActionMapTest, PushedMapsAreOfferedFromTheTop)
{
   Con::evaluate("new ActionMap(otherMap); testMap.bind(keyboard, a, onA); otherMap.bind(keyboard, a, onW);"
                 "testMap.push(); otherMap.push();");
   InputEvent a = key(ActionMake, KEY_A);
   EXPECT_TRUE(ActionMap::handleEvent(&a));
   EXPECT_EQ(var("$onWCount"), "1");
   Con::evaluate("testMap.push();"); // moves to the top
   EXPECT_TRUE(ActionMap::handleEvent(&a));
   EXPECT_EQ(var("$onACount"), "1");
   Con::evaluate("testMap.pop(); otherMap.pop();");
   EXPECT_FALSE(ActionMap::handleEvent(&a));
   EXPECT_EQ(Sim::getActionMapGroup()->size(), 2u);

   // The global map handles nothing until createGlobal makes it, and a second call returns the
   // same map. Its make and break commands run on a press and a release.
   EXPECT_FALSE(ActionMap::handleEventGlobal(&a));
   ActionMap* global = ActionMap::createGlobal();
   ASSERT_NE(global, nullptr);
   EXPECT_EQ(ActionMap::createGlobal(), global);
   Con::evaluate("GlobalActionMap.bindCmd(keyboard, a, \"$g = 1;\", \"$g = 2;\");");
   EXPECT_TRUE(ActionMap::handleEventGlobal(&a));
   EXPECT_EQ(var("$g"), "1");
   InputEvent release = key(ActionBreak, KEY_A);
   EXPECT_TRUE(ActionMap::handleEventGlobal(&release));
   EXPECT_EQ(var("$g"), "2");
}

// Adds a resource manager for the file tests, created after the base setup and destroyed before
// the base teardown.
class ActionMapFileTest : public ActionMapTest
{
protected:
   void SetUp() override
   {
      ActionMapTest::SetUp();
      ResourceManager::create();
   }

   void TearDown() override
   {
      ResourceManager::destroy();
      ActionMapTest::TearDown();
   }

   // Returns "" when the file cannot be opened, which the refusal test relies on.
   static std::string readFile(const char* path)
   {
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
   }
};

// save writes a header, a line deleting the map, one creating it, then one line per binding. In
// the saved form the object name is quoted and the flags are not. Escaped quotes stay escaped so
// that the file parses back.
TEST_F(ActionMapFileTest, SaveWritesExactScriptThatRebuildsTheMap)
{
   ZipTest::WorkingFolder folder;
   Con::evaluate("testMap.bind(keyboard, \"ctrl a\", onA);"
                 "testMap.bind(mouse0, xaxis, \"SDI\", \"-1 1.5\", 0.25, moveX);"
                 "testMap.bindCmd(joystick1, button3, \"echo(\\\"hi\\\");\", \"\");");
   Con::evaluate("testMap.save(\"maps/test.cs\");");
   const std::string expected =
      "// Drovik Input Map File\n"
      "testMap.delete();\n"
      "new ActionMap(testMap);\n"
      "testMap.bind(keyboard, \"ctrl a\", onA);\n"
      "testMap.bind(mouse0, \"xaxis\", SDI, \"-1 1.5\", 0.25, moveX);\n"
      "testMap.bindCmd(joystick1, \"button3\", \"echo(\\\"hi\\\");\", \"\");\n";
   EXPECT_EQ(readFile("maps/test.cs"), expected);

   // Appending omits the header line.
   Con::evaluate("testMap.save(\"maps/test.cs\", true);");
   // The appended copy is every line after the header.
   EXPECT_EQ(readFile("maps/test.cs"), expected + expected.substr(expected.find('\n') + 1));

   // Running the file rebuilds the same map.
   Con::evaluate("testMap.save(\"maps/test.cs\");");
   // By id: the new map may take the deleted one's memory.
   const SimObjectId oldId = mMap->getId();
   Con::evaluate("exec(\"maps/test.cs\");");
   ActionMap* rebuilt = dynamic_cast<ActionMap*>(Sim::findObject("testMap"));
   ASSERT_NE(rebuilt, nullptr);
   // The rebuilt map has a new id, and saving it produces the same text as before.
   EXPECT_NE(rebuilt->getId(), oldId);
   Con::evaluate("testMap.save(\"maps/again.cs\");");
   EXPECT_EQ(readFile("maps/again.cs"), expected);
   // The last argument, 1, is the device instance, matching joystick1 in the saved binding, so the
   // make runs echo.
   InputEvent button = makeEvent(ActionMake, JoystickDevice, SI_BUTTON, KEY_BUTTON0 + 3, 0, 1.0f, 1);
   EXPECT_TRUE(rebuilt->processAction(&button));
   EXPECT_TRUE(printed("hi"));

   // Without a file name the lines are printed, commands unescaped.
   Con::evaluate("testMap.save();");
   EXPECT_TRUE(printed("testMap.bindCmd(joystick1, \"button3\", \"echo(\"hi\");\", \"\");"));
}

// Names that are empty, contain a space or punctuation, or start with a digit are refused before
// any file is written, so the file never exists and reads as "".
TEST_F(ActionMapFileTest, SaveRefusesNamesThatAreNotIdentifiers)
{
   ZipTest::WorkingFolder folder;
   for (const char* name : {"", "bad name", "x);quit(", "9lives"})
   {
      ActionMap* map = new ActionMap;
      ASSERT_TRUE(name[0] ? map->registerObject(name) : map->registerObject()) << name;
      Con::evaluatef("%d.bind(keyboard, a, fire);", map->getId());
      EXPECT_FALSE(map->save("maps/refused.cs")) << name;
      map->deleteObject();
   }
   EXPECT_TRUE(readFile("maps/refused.cs").empty());
   EXPECT_TRUE(printed("ActionMap::save - the map name 'x);quit(' is not an identifier; not saved."));

   // A path that cannot be opened makes save return false and print the path.
   EXPECT_FALSE(mMap->save("/etc/forbidden.cs"));
   EXPECT_TRUE(printed("Unable to open file '/etc/forbidden.cs' for writing."));
}
