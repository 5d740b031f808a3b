/*
 * Turns input events into script calls. Bindings are stored per device (type and instance) as
 * DeviceMaps, each holding Nodes keyed by modifier masks and an action code. bind and bindCmd
 * parse a device word and an event descriptor such as "ctrl s" into those keys, and the queries
 * and save turn them back into text through the same name tables. processAction handles make,
 * break and move events. A make records a BreakEntry in one static table shared by all maps, so
 * the matching break reaches the same binding even if the map changed in between. handleEvent asks
 * the active maps from newest to oldest until one consumes the event.
 */
#include "sim/actionMap.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/simSet.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/safeFileStream.h"
#include "platform/keyCodes.h"
#include "platform/platformInput.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

namespace
{
   // Object types of the key-name table.
   enum
   {
      // The table's object types are the platform's SI_ codes. Axes and POV hats both carry SI_POV
      // here, and lookupKeyName reports these values as objectType.
      TableKey = SI_KEY,
      TableButton = SI_BUTTON,
      TableAxis = SI_POV,
   };

   // A named input. name is matched without case, and code is a key code or an SI_ axis code
   // depending on objectType.
   struct CodeMapping
   {
      const char* name;
      U32 objectType;
      U32 code;
   };

   // Letters, digits, numpad digits, function keys and buttons are generated
   // in lookupKeyName/keyNameOf; everything else is listed.
   const CodeMapping gNamedCodes[] = {
      {"backspace", TableKey, KEY_BACKSPACE},
      {"tab", TableKey, KEY_TAB},
      {"return", TableKey, KEY_RETURN},
      {"enter", TableKey, KEY_RETURN},
      {"shift", TableKey, KEY_SHIFT},
      {"ctrl", TableKey, KEY_CONTROL},
      {"alt", TableKey, KEY_ALT},
      {"pause", TableKey, KEY_PAUSE},
      {"capslock", TableKey, KEY_CAPSLOCK},
      {"escape", TableKey, KEY_ESCAPE},
      {"space", TableKey, KEY_SPACE},
      {"pagedown", TableKey, KEY_PAGE_DOWN},
      {"pageup", TableKey, KEY_PAGE_UP},
      {"end", TableKey, KEY_END},
      {"home", TableKey, KEY_HOME},
      {"left", TableKey, KEY_LEFT},
      {"up", TableKey, KEY_UP},
      {"right", TableKey, KEY_RIGHT},
      {"down", TableKey, KEY_DOWN},
      {"print", TableKey, KEY_PRINT},
      {"insert", TableKey, KEY_INSERT},
      {"delete", TableKey, KEY_DELETE},
      {"help", TableKey, KEY_HELP},
      {"win_lwindow", TableKey, KEY_WIN_LWINDOW},
      {"win_rwindow", TableKey, KEY_WIN_RWINDOW},
      {"win_apps", TableKey, KEY_WIN_APPS},
      {"cmd", TableKey, KEY_ALT},
      {"opt", TableKey, 0x90},
      {"lopt", TableKey, 0x91},
      {"ropt", TableKey, 0x92},
      {"numpadmult", TableKey, KEY_MULTIPLY},
      {"numpadadd", TableKey, KEY_ADD},
      {"numpadsep", TableKey, KEY_SEPARATOR},
      {"numpadminus", TableKey, KEY_SUBTRACT},
      {"numpaddecimal", TableKey, KEY_DECIMAL},
      {"numpaddivide", TableKey, KEY_DIVIDE},
      {"numpadenter", TableKey, KEY_NUMPADENTER},
      {"numlock", TableKey, KEY_NUMLOCK},
      {"scrolllock", TableKey, KEY_SCROLLLOCK},
      {"lshift", TableKey, KEY_LSHIFT},
      {"rshift", TableKey, KEY_RSHIFT},
      {"lcontrol", TableKey, KEY_LCONTROL},
      {"rcontrol", TableKey, KEY_RCONTROL},
      {"lalt", TableKey, KEY_LALT},
      {"ralt", TableKey, KEY_RALT},
      {"tilde", TableKey, KEY_TILDE},
      {"minus", TableKey, KEY_MINUS},
      {"equals", TableKey, KEY_EQUALS},
      {"lbracket", TableKey, KEY_LBRACKET},
      {"rbracket", TableKey, KEY_RBRACKET},
      {"backslash", TableKey, KEY_BACKSLASH},
      {"semicolon", TableKey, KEY_SEMICOLON},
      {"apostrophe", TableKey, KEY_APOSTROPHE},
      {"comma", TableKey, KEY_COMMA},
      {"period", TableKey, KEY_PERIOD},
      {"slash", TableKey, KEY_SLASH},
      {"lessthan", TableKey, KEY_OEM_102},
      {"anykey", TableKey, KEY_ANYKEY},
      {"xaxis", TableAxis, SI_XAXIS},
      {"yaxis", TableAxis, SI_YAXIS},
      {"zaxis", TableAxis, SI_ZAXIS},
      {"rxaxis", TableAxis, SI_RXAXIS},
      {"ryaxis", TableAxis, SI_RYAXIS},
      {"rzaxis", TableAxis, SI_RZAXIS},
      {"slider", TableAxis, SI_SLIDER},
      {"xpov", TableAxis, SI_XPOV},
      {"ypov", TableAxis, SI_YPOV},
      {"upov", TableAxis, SI_UPOV},
      {"dpov", TableAxis, SI_DPOV},
      {"lpov", TableAxis, SI_LPOV},
      {"rpov", TableAxis, SI_RPOV},
      {"xpov2", TableAxis, 0x212},
      {"ypov2", TableAxis, 0x213},
      {"upov2", TableAxis, 0x214},
      {"dpov2", TableAxis, 0x215},
      {"lpov2", TableAxis, 0x216},
      {"rpov2", TableAxis, 0x217},
   };

   // Names for characters that cannot stand bare in a descriptor, since a space splits modifiers
   // from key, or in a quoted script string. getKeyString prefers these names over the raw
   // character, and parseEventDescriptor maps them back through the current keyboard layout.
   struct CharacterName
   {
      const char* name;
      U16 character;
   };

   // Searched in order, so the first entry with a given character names it.
   const CharacterName gCharacterNames[] = {
      {"space", 32},      {"doublequote", 34}, {"apostrophe", 39}, {"comma", 44},
      {"minus", 45},      {"period", 46},      {"backslash", 92},  {"grave", 96},
      {"super2", 178},    {"super3", 179},     {"acute", 180},
   };

   // Used for every name and function comparison, so "Ctrl" matches "ctrl" and "DoFire" matches
   // "dofire".
   bool sameNoCase(const char* a, const char* b) { return dStricmp(a, b) == 0; }

   // Stops at the first differing character, which includes the text's terminator, so a text
   // shorter than the prefix is never read past its end. On success length is the prefix length,
   // and on failure it is left untouched. Example: "F12" against "f" gives true with length 1.
   bool startsWithNoCase(const char* text, const char* prefix, size_t* length)
   {
      size_t n = strlen(prefix);
      for (size_t i = 0; i < n; i++)
         if (tolower(U8(text[i])) != tolower(U8(prefix[i])))
            return false;
      *length = n;
      return true;
   }

   // Space (32), the control codes and 127 fail. Everything else passes.
   bool isPrintableCharacter(U32 c)
   {
      return (c > 32 && c != 127) || c == 0x91 || c == 0x92 || c >= 0xA0;
   }

   // Generated names: a-z, 0-9, numpad0-9, f1-f24, button0-31.
   bool lookupKeyName(const char* name, U32& objectType, U32& code)
   {
      // Listed names are tried before the generated ranges and must match the whole name, so
      // "enter" gives KEY_RETURN and "F1" reaches the ranges.
      for (const CodeMapping& entry : gNamedCodes)
         if (sameNoCase(entry.name, name))
         {
            objectType = entry.objectType;
            code = entry.code;
            return true;
         }

      // A prefix followed by one or two decimal digits gives first + number. For "f", first is
      // KEY_F1 - 1 with low 1, so "f1" gives KEY_F1 and "f24" gives KEY_F1 + 23.
      struct Range
      {
         const char* prefix;
         U32 objectType;
         U32 first;
         S32 low;
         S32 high;
      } const ranges[] = {
         {"numpad", TableKey, KEY_NUMPAD0, 0, 9},
         {"f", TableKey, KEY_F1 - 1, 1, 24},
         {"button", TableButton, KEY_BUTTON0, 0, 31},
      };
      for (const Range& range : ranges)
      {
         size_t length = 0;
         if (!startsWithNoCase(name, range.prefix, &length))
            continue;
         const char* digits = name + length;
         // Exactly one or two characters must follow the prefix. "button100" is rejected before
         // atoi, "f" alone fails, and "f01" is accepted as 1.
         if (!digits[0] || strlen(digits) > 2)
            continue;
         bool allDigits = true;
         for (const char* p = digits; *p; p++)
            allDigits = allDigits && isdigit(U8(*p));
         if (!allDigits)
            continue;
         S32 number = atoi(digits);
         // Out-of-range numbers such as "f0", "f25" or "numpad10" fall through, and the name
         // fails.
         if (number < range.low || number > range.high)
            continue;
         objectType = range.objectType;
         code = range.first + U32(number);
         return true;
      }
      return false;
   }

   // Name of a code in the key-name table (the first listed name wins).
   bool keyNameOf(U32 code, char* buffer)
   {
      // Generated ranges are produced in the same shapes lookupKeyName reads, so names round-trip.
      // The buffer must hold 16 bytes.
      if (code >= KEY_A && code < KEY_A + 26)
      {
         dSprintf(buffer, 16, "%c", char('a' + (code - KEY_A)));
         return true;
      }
      if (code >= KEY_0 && code < KEY_0 + 10)
      {
         dSprintf(buffer, 16, "%c", char('0' + (code - KEY_0)));
         return true;
      }
      if (code >= KEY_NUMPAD0 && code < KEY_NUMPAD0 + 10)
      {
         dSprintf(buffer, 16, "numpad%u", code - KEY_NUMPAD0);
         return true;
      }
      if (code >= KEY_F1 && code < KEY_F1 + 24)
      {
         dSprintf(buffer, 16, "f%u", code - KEY_F1 + 1);
         return true;
      }
      if (code >= KEY_BUTTON0 && code < KEY_BUTTON0 + 32)
      {
         dSprintf(buffer, 16, "button%u", code - KEY_BUTTON0);
         return true;
      }
      // Only the code is compared, not objectType, and the first entry wins. KEY_RETURN therefore
      // gives "return", not "enter", and KEY_ALT gives "alt", not "cmd".
      for (const CodeMapping& entry : gNamedCodes)
         if (entry.code == code)
         {
            dSprintf(buffer, 16, "%s", entry.name);
            return true;
         }
      return false;
   }

   // Either bit of a modifier pair sets both.
   U32 widenModifiers(U32 modifiers)
   {
      // Any bit of a mask sets the whole mask, and bits outside the four masks are dropped.
      // Example: an event carrying only part of ModifierShift widens to all of ModifierShift,
      // which matches a node stored from the word "shift".
      U32 result = 0;
      const U32 pairs[] = {ModifierShift, ModifierCtrl, ModifierAlt, ModifierLOpt | ModifierROpt};
      for (U32 pair : pairs)
         if (modifiers & pair)
            result |= pair;
      return result;
   }

   // A new[] copy that the caller frees with delete[]. Null becomes an empty string, so the result
   // is never null.
   char* copyString(const char* text)
   {
      size_t length = strlen(text ? text : "");
      char* copy = new char[length + 1];
      memcpy(copy, text ? text : "", length + 1);
      return copy;
   }

   // Ranged maps 0..1 to -1..1, and Inverted then negates: 0.25 becomes -0.5, then 0.5. Without
   // Ranged, Inverted gives 1 - value, so a press of 1 becomes 0. The scale is applied before the
   // dead zone test. Example: Ranged with zone -0.1..0.1 turns 0.52 into 0.04, which is zeroed.
   F32 computeValue(F32 value, U32 flags, F32 deadZoneBegin, F32 deadZoneEnd, F32 scale)
   {
      if (flags & ActionMap::Ranged)
      {
         value = value * 2.0f - 1.0f;
         if (flags & ActionMap::Inverted)
            value = -value;
      }
      else if (flags & ActionMap::Inverted)
         value = 1.0f - value;
      if (flags & ActionMap::HasScale)
         value *= scale;
      if ((flags & ActionMap::HasDeadZone) && value >= deadZoneBegin && value <= deadZoneEnd)
         value = 0.0f;
      return value;
   }

   // What a make triggered, so that its break reaches the same binding.
   struct BreakEntry
   {
      // The fields are copied from the node at make time, so the break still dispatches after an
      // unbind or rebind of that key.
      U32 deviceType;
      U32 deviceInst;
      U32 objectCode;
      // Interned name; the entry does not own it.
      InternedString consoleFunction;
      // Owned copy, made at make time for BindCmd nodes and null otherwise. It is freed when the
      // entry is replaced, dispatched or cleared.
      char* breakConsoleCommand;
      U32 flags;
      F32 deadZoneBegin;
      F32 deadZoneEnd;
      F32 scaleFactor;
   };

   // A function-local static, built on first use and shared by every ActionMap. processAction
   // keeps at most one entry per device type, instance and object code.
   Vector<BreakEntry>& breakTable()
   {
      static Vector<BreakEntry> table;
      return table;
   }

   // A map name written bare into a script must be an identifier.
   bool isIdentifier(const char* name)
   {
      // Null or empty fails. The first character must be a letter or underscore and the rest
      // letters, digits or underscores, so "moveMap" passes and "2map" or "my map" fail.
      if (!name || !(isalpha(U8(name[0])) || name[0] == '_'))
         return false;
      for (const char* p = name + 1; *p; p++)
         if (!(isalnum(U8(*p)) || *p == '_'))
            return false;
      return true;
   }

   // Allows four output bytes per input character plus a terminator, then trims the string to the
   // text written before the first NUL.
   std::string escapedCommand(const char* command)
   {
      std::string escaped(strlen(command) * 4 + 1, '\0');
      Con::expandEscape(&escaped[0], command);
      escaped.resize(strlen(escaped.c_str()));
      return escaped;
   }
}

// Registers ActionMap with the console so scripts can create it with new ActionMap(name).
ImplementConsoleClass(ActionMap);
ConsoleClassDoc(ActionMap,
                "Binds input to script: a key, button or axis of a device, with optional modifier keys, "
                "calls a script function with the event's value (bind) or runs a command on press and "
                "another on release (bindCmd). A map takes effect when pushed and stops when popped.");

ActionMap::ActionMap()
{
}

// Frees both command strings of each node, then each DeviceMap. Pending BreakEntries hold their
// own copies, so breaks still dispatch after the map is gone.
ActionMap::~ActionMap()
{
   for (DeviceMap* map : mDeviceMaps)
   {
      for (Node& node : map->nodeMap)
      {
         delete[] node.makeConsoleCommand;
         delete[] node.breakConsoleCommand;
      }
      delete map;
   }
   mDeviceMaps.clear();
}

// Joins the action map group when one exists. Without a group, registration still succeeds.
bool ActionMap::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (SimGroup* group = Sim::getActionMapGroup())
      group->addObject(this);
   return true;
}

// ---- texts and codes ---------------------------------------------------------

bool ActionMap::getDeviceTypeAndInstance(const char* device, U32& deviceType, U32& deviceInstance)
{
   // The device word is a case-insensitive prefix, and the instance is read from the rest.
   // "joystick2" gives instance 2, while "mouse", "keyboard" and "mousex" give 0. A negative
   // number is clamped to 0.
   static const struct
   {
      const char* word;
      U32 type;
   } devices[] = {{"keyboard", KeyboardDevice}, {"mouse", MouseDevice}, {"joystick", JoystickDevice}};

   for (const auto& entry : devices)
   {
      size_t length = 0;
      if (!device || !startsWithNoCase(device, entry.word, &length))
         continue;
      deviceType = entry.type;
      S32 instance = device[length] ? atoi(device + length) : 0;
      deviceInstance = instance < 0 ? 0 : U32(instance);
      return true;
   }
   return false;
}

// The keyboard is written without its instance, so a keyboard1 binding saves as "keyboard" and
// reloads as instance 0. The buffer must hold 16 bytes.
bool ActionMap::getDeviceName(U32 deviceType, U32 deviceInstance, char* buffer)
{
   switch (deviceType)
   {
   case KeyboardDevice:
      dStrcpy(buffer, "keyboard");
      return true;
   case MouseDevice:
      dSprintf(buffer, 16, "mouse%u", deviceInstance);
      return true;
   case JoystickDevice:
      dSprintf(buffer, 16, "joystick%u", deviceInstance);
      return true;
   default:
      Con::errorf("ActionMap::getDeviceName: unknown device type specified, %u (inst: %u)", deviceType,
                  deviceInstance);
      return false;
   }
}

bool ActionMap::getKeyString(U32 action, char* buffer)
{
   // Actions below 0x100 are first asked for their plain character. A printable character gives
   // its CharacterName or the character itself; otherwise the generated or listed names are tried.
   U16 character = action < 0x100 ? Input::getAscii(action, Input::PlainChar) : 0;
   if (character && isPrintableCharacter(character))
   {
      for (const CharacterName& entry : gCharacterNames)
         if (entry.character == character)
         {
            dStrcpy(buffer, entry.name);
            return true;
         }
      if (character < 0x80)
         dSprintf(buffer, 16, "%c", char(character));
      else
      {
         // Latin-1 character as UTF-8.
         buffer[0] = char(0xC0 | (character >> 6));
         buffer[1] = char(0x80 | (character & 0x3F));
         buffer[2] = 0;
      }
      return true;
   }
   if (keyNameOf(action, buffer))
      return true;
   Con::errorf("ActionMap::getKeyString: no string for action %u", action);
   // The buffer is emptied on failure so callers that concatenate it never read leftover bytes.
   buffer[0] = 0;
   return false;
}

bool ActionMap::parseEventDescriptor(const char* text, U32& modifiers, U32& objectType, U32& action)
{
   // Text is copied into 256 bytes, and longer text is truncated. Only the first space splits
   // modifiers from key. Without a space, the whole text is the key and modifiers stay 0.
   char copy[256];
   dSprintf(copy, sizeof(copy), "%s", text ? text : "");
   modifiers = 0;

   char* key = copy;
   if (char* blank = strchr(copy, ' '))
   {
      *blank = 0;
      key = blank + 1;
      // Words are split on '-', and unknown words are ignored. "shift-ctrl s" gives shift and ctrl
      // with key "s", and "alt" and "cmd" set the same mask.
      for (char* word = strtok(copy, "-"); word; word = strtok(nullptr, "-"))
      {
         if (sameNoCase(word, "shift"))
            modifiers |= ModifierShift;
         else if (sameNoCase(word, "ctrl"))
            modifiers |= ModifierCtrl;
         else if (sameNoCase(word, "alt") || sameNoCase(word, "cmd"))
            modifiers |= ModifierAlt;
         else if (sameNoCase(word, "opt"))
            modifiers |= ModifierLOpt | ModifierROpt;
      }
   }

   size_t length = strlen(key);
   // A single character is turned into a key through the layout. A result of 22 or less is not
   // used, and letters and digits are then computed from KEY_A and KEY_0 instead.
   if (length == 1)
   {
      U8 c = U8(key[0]);
      if (!isPrintableCharacter(c))
         return false;
      objectType = SI_KEY;
      U16 keyCode = Input::getKeyCode(c);
      if (keyCode > 22)
      {
         action = keyCode;
         return true;
      }
      if (isalpha(c))
      {
         action = KEY_A + U32(tolower(c) - 'a');
         return true;
      }
      if (isdigit(c))
      {
         action = KEY_0 + U32(c - '0');
         return true;
      }
      return false;
   }
   if (length > 1)
   {
      // Character names are tried through the layout first. When that gives no usable code,
      // lookupKeyName's fixed codes, which also list "space", "comma" and others, are the
      // fallback.
      for (const CharacterName& entry : gCharacterNames)
         if (sameNoCase(entry.name, key))
         {
            U16 keyCode = Input::getKeyCode(entry.character);
            if (keyCode > 22)
            {
               objectType = SI_KEY;
               action = keyCode;
               return true;
            }
         }
      return lookupKeyName(key, objectType, action);
   }
   return false;
}

const char* ActionMap::modifierText(U32 modifiers)
{
   // Index bits are shift 1, ctrl 2, alt 4 and opt 8, so ctrl with alt is 6, "ctrl-alt ". The 12
   // texts cover 0..11, and each ends with the space parseEventDescriptor splits on, so
   // modifierText(m) + key parses back to the same masks.
   static const char* const texts[] = {
      "",     "shift ",     "ctrl ",     "shift-ctrl ",     "alt ", "shift-alt ",
      "ctrl-alt ", "shift-ctrl-alt ", "opt ", "shift-opt ", "ctrl-opt ", "shift-ctrl-opt ",
   };
   U32 index = 0;
   if (modifiers & ModifierShift)
      index |= 1;
   if (modifiers & ModifierCtrl)
      index |= 2;
   if (modifiers & ModifierAlt)
      index |= 4;
   if (modifiers & (ModifierLOpt | ModifierROpt))
      index |= 8;
   // Opt together with alt has no text.
   return index < sizeof(texts) / sizeof(texts[0]) ? texts[index] : "";
}

// Example: a shift press of the key named "a" gives "shift a". A key with no name gives "", and
// the modifiers are dropped with it.
const char* ActionMap::eventText(const InputEvent* event)
{
   char key[16];
   if (!getKeyString(event->objectCode, key))
      return "";
   const char* modifiers = modifierText(event->modifier);
   char* buffer = Con::getReturnBuffer(U32(strlen(modifiers) + strlen(key) + 1));
   dSprintf(buffer, strlen(modifiers) + strlen(key) + 1, "%s%s", modifiers, key);
   return buffer;
}

// ---- device maps and nodes -------------------------------------------------

ActionMap::DeviceMap* ActionMap::findDeviceMap(U32 deviceType, U32 deviceInst, bool create)
{
   // Linear search by type and instance. With create, a new empty map is appended; this object
   // owns it and frees it in the destructor.
   for (DeviceMap* map : mDeviceMaps)
      if (map->deviceType == deviceType && map->deviceInst == deviceInst)
         return map;
   if (!create)
      return nullptr;
   DeviceMap* map = new DeviceMap;
   map->deviceType = deviceType;
   map->deviceInst = deviceInst;
   mDeviceMaps.push_back(map);
   return map;
}

// The event's modifiers are widened before an exact comparison, so any extra modifier makes the
// match fail; processAction retries without modifiers. The returned pointer points into nodeMap
// and becomes invalid once nodes are added or erased.
const ActionMap::Node* ActionMap::findNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action)
{
   DeviceMap* map = findDeviceMap(deviceType, deviceInst, false);
   if (!map)
      return nullptr;
   U32 wanted = widenModifiers(modifiers);
   for (const Node& node : map->nodeMap)
      if (node.modifiers == wanted && node.action == action)
         return &node;
   return nullptr;
}

// Stored modifiers are compared as given, not widened. Callers pass parser output, which already
// holds whole masks. Reusing an existing node keeps one node per modifiers and action in a device
// map.
ActionMap::Node* ActionMap::getOrCreateNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action)
{
   DeviceMap* map = findDeviceMap(deviceType, deviceInst, true);
   for (Node& node : map->nodeMap)
      if (node.modifiers == modifiers && node.action == action)
         return &node;
   map->nodeMap.push_back(Node());
   Node& node = map->nodeMap.last();
   node.modifiers = modifiers;
   node.action = action;
   node.consoleFunction = gStringTable->insert("");
   return &node;
}

// Only the first match is removed; getOrCreateNode allows no second. A pending BreakEntry for the
// key is untouched, so a held key still gets its break.
void ActionMap::removeNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action)
{
   DeviceMap* map = findDeviceMap(deviceType, deviceInst, false);
   if (!map)
      return;
   U32 wanted = widenModifiers(modifiers);
   for (U32 i = 0; i < map->nodeMap.size(); i++)
   {
      Node& node = map->nodeMap[i];
      if (node.modifiers == wanted && node.action == action)
      {
         delete[] node.makeConsoleCommand;
         delete[] node.breakConsoleCommand;
         map->nodeMap.erase(i);
         return;
      }
   }
}

// ---- binding -----------------------------------------------------------------

bool ActionMap::processBind(S32 argc, const char** argv)
{
   // argv: device, action, [flags, [dead zone], [scale]], command.
   if (argc < 3)
      return false;
   // argv holds device, descriptor, then either the command alone (argc 3) or a flag-letter
   // string, its values and the command.
   U32 deviceType = 0, deviceInst = 0;
   if (!getDeviceTypeAndInstance(argv[0], deviceType, deviceInst))
   {
      Con::printf("processBind: unknown device: %s", argv[0]);
      return false;
   }
   U32 modifiers = 0, objectType = 0, action = 0;
   if (!parseEventDescriptor(argv[1], modifiers, objectType, action))
   {
      Con::printf("Could not create a description for binding: %s", argv[1]);
      return false;
   }

   U32 flags = 0;
   F32 deadZoneBegin = 0.0f, deadZoneEnd = 0.0f, scale = 1.0f;
   // Letters may come in any order, and unknown letters are ignored. "R" and "S" both set
   // HasScale. The values are always read as dead zone first, then scale.
   if (argc > 3)
   {
      const char* flagText = argv[2];
      for (const char* p = flagText; *p; p++)
      {
         switch (*p)
         {
         case 'D': case 'd': flags |= HasDeadZone; break;
         case 'I': case 'i': flags |= Inverted; break;
         case 'R': case 'r': case 'S': case 's': flags |= HasScale; break;
         default: break;
         }
      }
      S32 next = 3;
      if (flags & HasDeadZone)
      {
         if (next < argc)
         {
            float begin = 0.0f, end = 0.0f;
            // The zone needs two numbers. Otherwise it stays 0 0 with HasDeadZone still set.
            if (sscanf(argv[next], "%g %g", &begin, &end) == 2)
            {
               deadZoneBegin = begin;
               deadZoneEnd = end;
            }
         }
         next++;
      }
      if (flags & HasScale)
      {
         if (next < argc)
            scale = F32(atof(argv[next]));
         next++;
      }
      // The command must be the one argument after the values. Example: ("joystick0", "xaxis",
      // "DI", "-0.1 0.1", "turn") has argc 5, and next reaches 4 = argc - 1. A missing value or an
      // extra argument fails before anything changes.
      if (next != argc - 1)
      {
         Con::printf("Improperly specified bind for key: %s", flagText);
         return false;
      }
   }

   const char* command = argv[argc - 1];
   // With an empty command the sweep is skipped, and the node still gets stored with an empty
   // function name. processAction then finds it and consumes the event without calling anything.
   if (command[0])
   {
      // A function keeps at most one binding per map.
      for (DeviceMap* map : mDeviceMaps)
         for (U32 i = 0; i < map->nodeMap.size();)
         {
            // Sweeps every device map and drops function nodes bound to this function, the target
            // key's own node included. Erasing does not advance i. BindCmd nodes are never swept.
            Node& node = map->nodeMap[i];
            if (!(node.flags & BindCmd) && node.consoleFunction && sameNoCase(node.consoleFunction, command))
            {
               delete[] node.makeConsoleCommand;
               delete[] node.breakConsoleCommand;
               map->nodeMap.erase(i);
            }
            else
               i++;
         }
   }

   // Any previous bindCmd strings on this key are freed and nulled, and the flags are overwritten,
   // so BindCmd is cleared.
   Node* node = getOrCreateNode(deviceType, deviceInst, modifiers, action);
   delete[] node->makeConsoleCommand;
   delete[] node->breakConsoleCommand;
   node->makeConsoleCommand = node->breakConsoleCommand = nullptr;
   node->flags = flags;
   node->deadZoneBegin = deadZoneBegin;
   node->deadZoneEnd = deadZoneEnd;
   node->scaleFactor = scale;
   node->consoleFunction = gStringTable->insert(command);
   return true;
}

// No function sweep here, so several keys may carry the same commands. A function binding on the
// same key is replaced.
bool ActionMap::processBindCmd(const char* device, const char* action, const char* makeCmd, const char* breakCmd)
{
   U32 deviceType = 0, deviceInst = 0;
   if (!getDeviceTypeAndInstance(device, deviceType, deviceInst))
   {
      Con::printf("processBindCmd: unknown device: %s", device);
      return false;
   }
   U32 modifiers = 0, objectType = 0, code = 0;
   if (!parseEventDescriptor(action, modifiers, objectType, code))
   {
      Con::printf("Could not create a description for binding: %s", action);
      return false;
   }
   Node* node = getOrCreateNode(deviceType, deviceInst, modifiers, code);
   delete[] node->makeConsoleCommand;
   delete[] node->breakConsoleCommand;
   node->flags = BindCmd;
   node->deadZoneBegin = node->deadZoneEnd = 0.0f;
   node->scaleFactor = 1.0f;
   node->consoleFunction = gStringTable->insert("");
   // Null commands become empty copies, so both pointers are non-null afterwards.
   node->makeConsoleCommand = copyString(makeCmd);
   node->breakConsoleCommand = copyString(breakCmd);
   return true;
}

// Returns true once the device and descriptor parse, whether or not removeNode found a node.
bool ActionMap::processUnbind(const char* device, const char* action)
{
   U32 deviceType = 0, deviceInst = 0;
   if (!getDeviceTypeAndInstance(device, deviceType, deviceInst))
      return false;
   U32 modifiers = 0, objectType = 0, code = 0;
   if (!parseEventDescriptor(action, modifiers, objectType, code))
      return false;
   removeNode(deviceType, deviceInst, modifiers, code);
   return true;
}

// node is nulled first, so callers see null after any parse or lookup failure.
bool ActionMap::lookupBinding(const char* device, const char* action, const Node** node)
{
   U32 deviceType = 0, deviceInst = 0, modifiers = 0, objectType = 0, code = 0;
   *node = nullptr;
   if (getDeviceTypeAndInstance(device, deviceType, deviceInst) &&
       parseEventDescriptor(action, modifiers, objectType, code))
      *node = findNode(deviceType, deviceInst, modifiers, code);
   return *node != nullptr;
}

// ---- queries -------------------------------------------------------------------

const char* ActionMap::getBinding(const char* command)
{
   // Device maps are searched in creation order and nodes in insertion order, and the first
   // function match wins. If that node's device or key has no name, "" is returned without
   // searching further.
   for (DeviceMap* map : mDeviceMaps)
      for (const Node& node : map->nodeMap)
      {
         if ((node.flags & BindCmd) || !node.consoleFunction || !sameNoCase(node.consoleFunction, command))
            continue;
         char device[16], key[16];
         if (!getDeviceName(map->deviceType, map->deviceInst, device) || !getKeyString(node.action, key))
            return "";
         const char* modifiers = modifierText(node.modifiers);
         // Sizes for the tab and the NUL: "keyboard", "ctrl " and "s" give 8 + 5 + 1 + 2 = 16 for
         // "keyboard\tctrl s".
         U32 size = U32(strlen(device) + strlen(modifiers) + strlen(key) + 2);
         char* buffer = Con::getReturnBuffer(size);
         dSprintf(buffer, size, "%s\t%s%s", device, modifiers, key);
         return buffer;
      }
   return "";
}

const char* ActionMap::getCommand(const char* device, const char* action)
{
   const Node* node = nullptr;
   if (!lookupBinding(device, action, &node))
      return "";
   // A function binding returns its interned name directly. A bindCmd returns make and break
   // joined by a tab.
   if (!(node->flags & BindCmd))
      return node->consoleFunction ? node->consoleFunction : "";
   const char* makeCmd = node->makeConsoleCommand ? node->makeConsoleCommand : "";
   const char* breakCmd = node->breakConsoleCommand ? node->breakConsoleCommand : "";
   U32 size = U32(strlen(makeCmd) + strlen(breakCmd) + 2);
   char* buffer = Con::getReturnBuffer(size);
   dSprintf(buffer, size, "%s\t%s", makeCmd, breakCmd);
   return buffer;
}

// Not found is logged and reads as not inverted.
bool ActionMap::isInverted(const char* device, const char* action)
{
   const Node* node = nullptr;
   if (!lookupBinding(device, action, &node))
   {
      Con::errorf("The input event specified by %s %s is not in this action map!", device, action);
      return false;
   }
   return (node->flags & Inverted) != 0;
}

// Not found is logged and gives the neutral scale 1, as does a node without HasScale.
F32 ActionMap::getScale(const char* device, const char* action)
{
   const Node* node = nullptr;
   if (!lookupBinding(device, action, &node))
   {
      Con::errorf("The input event specified by %s %s is not in this action map!", device, action);
      return 1.0f;
   }
   return (node->flags & HasScale) ? node->scaleFactor : 1.0f;
}

// Not found gives "" after the error, while a binding without a zone gives "0 0".
const char* ActionMap::getDeadZone(const char* device, const char* action)
{
   const Node* node = nullptr;
   if (!lookupBinding(device, action, &node))
   {
      Con::errorf("The input event specified by %s %s is not in this action map!", device, action);
      return "";
   }
   if (!(node->flags & HasDeadZone))
      return "0 0";
   char* buffer = Con::getReturnBuffer(64);
   dSprintf(buffer, 64, "%g %g", node->deadZoneBegin, node->deadZoneEnd);
   return buffer;
}

// ---- saving ----------------------------------------------------------------------

bool ActionMap::buildBindingLine(const DeviceMap* map, const Node& node, bool escape, std::string* line) const
{
   // Example: map "moveMap", keyboard ctrl+s bound to doSave gives moveMap.bind(keyboard, "ctrl
   // s", doSave); with the device word unquoted.
   char device[16], key[16];
   if (!getDeviceName(map->deviceType, map->deviceInst, device) || !getKeyString(node.action, key))
      return false;

   const bool command = (node.flags & BindCmd) != 0;
   *line = std::string(getName() ? getName() : "") + "." + (command ? "bindCmd" : "bind") + "(" + device +
           ", \"" + modifierText(node.modifiers) + key + "\"";

   // Letters are written S, R, D, I, but the values are written dead zone first, then scale, which
   // is the order processBind reads them.
   if (node.flags & (Ranged | HasScale | HasDeadZone | Inverted))
   {
      *line += ", ";
      if (node.flags & HasScale)
         *line += "S";
      if (node.flags & Ranged)
         *line += "R";
      if (node.flags & HasDeadZone)
         *line += "D";
      if (node.flags & Inverted)
         *line += "I";
   }
   char number[64];
   if (node.flags & HasDeadZone)
   {
      dSprintf(number, sizeof(number), ", \"%g %g\"", node.deadZoneBegin, node.deadZoneEnd);
      *line += number;
   }
   if (node.flags & HasScale)
   {
      dSprintf(number, sizeof(number), ", %g", node.scaleFactor);
      *line += number;
   }
   // File output escapes bindCmd texts so quotes and backslashes stay inside the string literal.
   // Console output is written raw. A null text writes "".
   if (command)
   {
      for (const char* text : {node.makeConsoleCommand, node.breakConsoleCommand})
      {
         *line += ", \"";
         if (text)
            *line += escape ? escapedCommand(text) : std::string(text);
         *line += "\"";
      }
   }
   else
   {
      *line += ", ";
      *line += node.consoleFunction ? node.consoleFunction : "";
   }
   *line += ");";
   return true;
}

bool ActionMap::save(const char* fileName, bool append)
{
   // The name is written bare into a script that is executed later.
   if (!isIdentifier(getName()))
   {
      Con::errorf("ActionMap::save - the map name '%s' is not an identifier; not saved.",
                  getName() ? getName() : "");
      return false;
   }

   // With no file name, lines are only printed, unescaped and without the delete/new header, and
   // the result is true.
   if (!fileName || !fileName[0])
   {
      for (DeviceMap* map : mDeviceMaps)
         for (const Node& node : map->nodeMap)
         {
            std::string line;
            if (buildBindingLine(map, node, false, &line))
               Con::printf("%s", line.c_str());
         }
      return true;
   }

   char expanded[1024];
   // The expanded path is used when expansion succeeds. Otherwise the name is used as given.
   if (Con::expandFilename(fileName, expanded, sizeof(expanded)))
      fileName = expanded;

   // A whole map replaces the old file only once complete; appending adds
   // to the file in place.
   SafeFileStream stream;
   const bool opened = gResourceManager && (append ? gResourceManager->openFileForWrite(stream, fileName,
                                                                                          FileStream::AccessAppend)
                                                   : gResourceManager->openFileForReplace(stream, fileName));
   if (!opened)
   {
      Con::errorf("Unable to open file '%s' for writing.", fileName);
      return false;
   }

   std::string text;
   if (!append)
      text += "// Drovik Input Map File\n";
   // Executing the file deletes and recreates the map before the bind lines. With append, these
   // two lines are written too, so an appended section rebuilds the map from that point.
   text += std::string(getName()) + ".delete();\nnew ActionMap(" + getName() + ");\n";
   for (DeviceMap* map : mDeviceMaps)
      for (const Node& node : map->nodeMap)
      {
         std::string line;
         if (buildBindingLine(map, node, true, &line))
            text += line + "\n";
      }
   // Also fails when commit fails, and that is reported with the same message.
   const bool written = stream.write(U32(text.size()), text.data()) && stream.commit();
   if (!written)
      Con::errorf("Unable to open file '%s' for writing.", fileName);
   return written;
}

// ---- dispatch --------------------------------------------------------------------

bool ActionMap::processAction(const InputEvent* event)
{
   // One table is shared by all maps, so whichever active map first sees a break handles it,
   // whatever map took the make.
   Vector<BreakEntry>& pressed = breakTable();

   if (event->action == ActionMake)
   {
      // The exact widened modifiers are tried first, then no modifiers. A plain binding therefore
      // fires with shift held, but a shift binding never fires without shift.
      const Node* node = findNode(event->deviceType, event->deviceInstance, event->modifier, event->objectCode);
      if (!node && event->modifier)
         node = findNode(event->deviceType, event->deviceInstance, 0, event->objectCode);
      if (!node)
         return false;

      // Copy before running script: the script may change this map.
      const Node binding = *node;
      // Copying keeps the flags and values valid if the script unbinds. The copy still shares the
      // command pointers with the node, which is why the make text is copied into a std::string
      // before it runs.
      F32 value = computeValue(event->value, binding.flags, binding.deadZoneBegin, binding.deadZoneEnd,
                               binding.scaleFactor);

      BreakEntry entry = {event->deviceType,     event->deviceInstance, event->objectCode,
                          binding.consoleFunction, nullptr,             binding.flags,
                          binding.deadZoneBegin,  binding.deadZoneEnd,   binding.scaleFactor};
      // The break command is copied before any script runs, so freeing the node's string cannot
      // affect it.
      if (binding.flags & BindCmd)
         entry.breakConsoleCommand = copyString(binding.breakConsoleCommand);
      // An older entry for the same device and object, such as one left by a key repeat, is freed
      // and replaced, keeping one entry per key.
      for (U32 i = 0; i < pressed.size(); i++)
         if (pressed[i].deviceType == entry.deviceType && pressed[i].deviceInst == entry.deviceInst &&
             pressed[i].objectCode == entry.objectCode)
         {
            delete[] pressed[i].breakConsoleCommand;
            pressed.erase(i);
            break;
         }
      pressed.push_back(entry);

      if (binding.flags & BindCmd)
      {
         std::string makeCmd = binding.makeConsoleCommand ? binding.makeConsoleCommand : "";
         if (!makeCmd.empty())
            Con::evaluate(makeCmd.c_str());
      }
      else if (binding.consoleFunction && binding.consoleFunction[0])
         Con::executeFunctionf(2, binding.consoleFunction, Con::getFloatArg(value));
      return true;
   }

   if (event->action == ActionBreak)
   {
      // Modifiers are ignored, so releasing a key after shift still reaches the binding its make
      // hit.
      for (U32 i = 0; i < pressed.size(); i++)
      {
         if (pressed[i].deviceType != event->deviceType || pressed[i].deviceInst != event->deviceInstance ||
             pressed[i].objectCode != event->objectCode)
            continue;
         BreakEntry entry = pressed[i];
         // The entry is removed before the script runs, so a script that presses or clears
         // bindings cannot disturb it. The value uses the flags stored at make time.
         pressed.erase(i);
         F32 value = computeValue(event->value, entry.flags, entry.deadZoneBegin, entry.deadZoneEnd,
                                  entry.scaleFactor);
         if (entry.flags & BindCmd)
         {
            if (entry.breakConsoleCommand && entry.breakConsoleCommand[0])
               Con::evaluate(entry.breakConsoleCommand);
            delete[] entry.breakConsoleCommand;
         }
         else if (entry.consoleFunction && entry.consoleFunction[0])
            Con::executeFunctionf(2, entry.consoleFunction, Con::getFloatArg(value));
         return true;
      }
      // False when no make was recorded, for example after clearPressedBindings.
      return false;
   }

   if (event->action == ActionMove)
   {
      // Move events are matched by their objectType against the node's action, which for axis
      // names is the SI_ axis code from the table. No break entry is made.
      const Node* node = findNode(event->deviceType, event->deviceInstance, event->modifier, event->objectType);
      if (!node && event->modifier)
         node = findNode(event->deviceType, event->deviceInstance, 0, event->objectType);
      if (!node)
         return false;
      // A node with no function still consumes the movement.
      if (!node->consoleFunction || !node->consoleFunction[0])
         return true;

      // No Ranged remapping here. Inverted negates the value, then scale and dead zone apply, so
      // 0.05 with scale 2 and zone -0.2..0.2 becomes 0.1, then 0.
      F32 value = event->value;
      if (node->flags & Inverted)
         value = -value;
      if (node->flags & HasScale)
         value *= node->scaleFactor;
      // Mouse movement is relative: a dead zone makes no sense there.
      if (event->deviceType != MouseDevice && (node->flags & HasDeadZone) && value >= node->deadZoneBegin &&
          value <= node->deadZoneEnd)
         value = 0.0f;
      // The name is copied out because the script may change this map and leave node dangling.
      InternedString function = node->consoleFunction;
      Con::executeFunctionf(2, function, Con::getFloatArg(value));
      return true;
   }
   return false;
}

// Drops pending breaks for every map and frees their commands. The matching breaks then find
// nothing and return false.
void ActionMap::clearPressedBindings()
{
   for (BreakEntry& entry : breakTable())
      delete[] entry.breakConsoleCommand;
   breakTable().clear();
}

bool ActionMap::handleEventGlobal(const InputEvent* event)
{
   // Looked up by name on each event. A missing object or one of another class gives false.
   ActionMap* globalMap = dynamic_cast<ActionMap*>(Sim::findObject("GlobalActionMap"));
   return globalMap && globalMap->processAction(event);
}

bool ActionMap::handleEvent(const InputEvent* event)
{
   SimSet* active = Sim::getActiveActionMapSet();
   if (!active)
      return false;
   // The newest pushed map sits at the highest index and is asked first, and the first map that
   // returns true stops the walk.
   for (S32 i = S32(active->size()) - 1; i >= 0; i--)
   {
      if (i >= S32(active->size()))
         continue; // a binding's script popped maps
      ActionMap* map = dynamic_cast<ActionMap*>(active->at(U32(i)));
      if (map && map->processAction(event))
         return true;
   }
   return false;
}

ActionMap* ActionMap::createGlobal()
{
   // An existing ActionMap with the name is returned instead of making a second.
   if (ActionMap* existing = dynamic_cast<ActionMap*>(Sim::findObject("GlobalActionMap")))
      return existing;
   ActionMap* map = new ActionMap;
   // On failed registration the new map is deleted and null returned.
   if (!map->registerObject("GlobalActionMap"))
   {
      delete map;
      return nullptr;
   }
   return map;
}

// ---- console methods ---------------------------------------------------------------

ConsoleMethod(ActionMap, bind, void, 5, 10,
              "actionMap.bind( device, action, [modifier, mod...], command ) Binds the key, button or axis "
              "(\"keyboard\", \"r\"; \"keyboard\", \"ctrl s\"; \"mouse\", \"xaxis\") to the global function "
              "command, called with the value: 1 on press and 0 on release, the amount for an axis. The "
              "modifier letters before command: \"D\" takes a dead zone \"low high\", \"S\" or \"R\" a "
              "scale, \"I\" inverts; each value follows in that order. An empty command unbinds.")
{
   // Skips the object and method slots so processBind sees the device at argv[0]. The console's
   // 5..10 arguments reach it as 3..8, and the result is dropped; failures are only printed.
   object->processBind(argc - 2, argv + 2);
}

ConsoleMethod(ActionMap, bindCmd, void, 6, 6,
              "actionMap.bindCmd( device, action, makeCmd, breakCmd ) Binds the key or button to two script "
              "statements: makeCmd runs on press, breakCmd on release (either may be empty).")
{
   // The result is dropped; failures are only printed.
   object->processBindCmd(argv[2], argv[3], argv[4], argv[5]);
}

ConsoleMethod(ActionMap, unbind, bool, 4, 4,
              "actionMap.unbind( device, action ) Takes the binding of the key, button or axis off; false "
              "when it had none.")
{
   return object->processUnbind(argv[2], argv[3]);
}

ConsoleMethod(ActionMap, save, void, 2, 4,
              "actionMap.save( [fileName], [append] ) Writes the map's bindings as script (new ActionMap and "
              "bind lines) into the file, appending with append, or prints them without a file; a map whose "
              "name is not a plain identifier is refused with an error.")
{
   const char* fileName = argc > 2 ? argv[2] : nullptr;
   // Append is on for a nonzero number or for "true" in any case, so "false" and "0" both give
   // off.
   bool append = argc > 3 && (dAtoi(argv[3]) != 0 || dStricmp(argv[3], "true") == 0);
   object->save(fileName, append);
}

ConsoleMethod(ActionMap, push, void, 2, 2,
              "actionMap.push() Makes the map active, in front of the maps active before it (the newest "
              "pushed gets the input first).")
{
   // Does nothing when there is no active map set.
   if (SimSet* active = Sim::getActiveActionMapSet())
      active->pushObject(object);
}

ConsoleMethod(ActionMap, pop, void, 2, 2, "actionMap.pop() Makes the map inactive.")
{
   // Does nothing when there is no active map set.
   if (SimSet* active = Sim::getActiveActionMapSet())
      active->removeObject(object);
}

ConsoleMethod(ActionMap, getBinding, const char*, 3, 3,
              "actionMap.getBinding( command ) Returns the first input bound to the function as "
              "\"device<tab>modifiers key\", empty when none.")
{
   return object->getBinding(argv[2]);
}

ConsoleMethod(ActionMap, getCommand, const char*, 4, 4,
              "actionMap.getCommand( device, action ) Returns the function bound to the input (for bindCmd "
              "the make and break statements), empty when none.")
{
   return object->getCommand(argv[2], argv[3]);
}

ConsoleMethod(
    ActionMap, isInverted, bool, 4, 4,
    "actionMap.isInverted( device, action ) Returns true when the axis binding inverts its value (\"I\").")
{
   return object->isInverted(argv[2], argv[3]);
}

ConsoleMethod(ActionMap, getScale, F32, 4, 4,
              "actionMap.getScale( device, action ) Returns the binding's scale, 1 without one.")
{
   return object->getScale(argv[2], argv[3]);
}

ConsoleMethod(ActionMap, getDeadZone, const char*, 4, 4,
              "actionMap.getDeadZone( device, action ) Returns the binding's dead zone as \"low high\", \"0 "
              "0\" without one.")
{
   return object->getDeadZone(argv[2], argv[3]);
}
