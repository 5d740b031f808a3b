#ifndef SIM_ACTIONMAP_H
#define SIM_ACTIONMAP_H

// Bindings of input events to script: a key, button or axis of a device,
// with optional modifier keys, calls a script function with the event's
// value (bind) or runs a pair of command strings on press and release
// (bindCmd). Maps are pushed onto the active action map set; one list of
// pressed bindings, shared by all maps, routes every break to the binding
// its make triggered.

#include <string>

#include "console/simObject.h"
#include "core/tVector.h"
#include "platform/event.h"

class ActionMap : public SimObject
{
   typedef SimObject Parent;

public:
   enum NodeFlags
   {
      Ranged = BIT(0),
      HasScale = BIT(1),
      HasDeadZone = BIT(2),
      Inverted = BIT(3),
      BindCmd = BIT(4),
   };

   struct Node
   {
      U32 modifiers = 0;
      U32 action = 0;
      U32 flags = 0;
      F32 deadZoneBegin = 0.0f;
      F32 deadZoneEnd = 0.0f;
      F32 scaleFactor = 1.0f;
      InternedString consoleFunction = nullptr;
      char* makeConsoleCommand = nullptr;
      char* breakConsoleCommand = nullptr;
   };

   struct DeviceMap
   {
      U32 deviceType = 0;
      U32 deviceInst = 0;
      Vector<Node> nodeMap;
   };

   ActionMap();
   ~ActionMap() override;

   DeclareConsoleClass(ActionMap);

   // Joins "ActionMapGroup".
   bool onAdd() override;

   // Offers the event to this map; true when a binding handled it.
   bool processAction(const InputEvent* event);

   bool processBind(S32 argc, const char** argv);
   bool processBindCmd(const char* device, const char* action, const char* makeCmd,
                       const char* breakCmd);
   bool processUnbind(const char* device, const char* action);

   // Writes the map as a script that rebuilds it; without a file name the
   // binding lines are printed. False when nothing was written.
   bool save(const char* fileName = nullptr, bool append = false);

   const char* getBinding(const char* command);
   const char* getCommand(const char* device, const char* action);
   bool isInverted(const char* device, const char* action);
   F32 getScale(const char* device, const char* action);
   const char* getDeadZone(const char* device, const char* action);

   // GlobalActionMap first (before the canvas).
   static bool handleEventGlobal(const InputEvent* event);
   // The pushed maps from the most recent down (after the canvas).
   static bool handleEvent(const InputEvent* event);
   // Creates and registers "GlobalActionMap" when it does not exist yet.
   static ActionMap* createGlobal();
   // Forgets every pressed binding (shutdown, tests).
   static void clearPressedBindings();

   // ---- texts and codes ----------------------------------------------------
   // "keyboard", "mouse3", "joystick0" (case-insensitive) -> type/instance.
   static bool getDeviceTypeAndInstance(const char* device, U32& deviceType, U32& deviceInstance);
   static bool getDeviceName(U32 deviceType, U32 deviceInstance, char* buffer);
   // buffer holds at least 16 bytes.
   static bool getKeyString(U32 action, char* buffer);
   static bool parseEventDescriptor(const char* text, U32& modifiers, U32& objectType, U32& action);
   static const char* modifierText(U32 modifiers);
   // Modifier text and key text of an event ("ctrl a"); "" when the key has
   // no text.
   static const char* eventText(const InputEvent* event);

   bool dispatchInput(const InputEvent* event) { return processAction(event); }

   U32 getDeviceMapCount() const { return mDeviceMaps.size(); }
   const DeviceMap* getDeviceMap(U32 index) const { return mDeviceMaps[index]; }

private:
   DeviceMap* findDeviceMap(U32 deviceType, U32 deviceInst, bool create);
   const Node* findNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action);
   Node* getOrCreateNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action);
   void removeNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action);
   bool lookupBinding(const char* device, const char* action, const Node** node);
   // One line of the map's file form, without the line end.
   bool buildBindingLine(const DeviceMap* map, const Node& node, bool escape, std::string* line) const;

   Vector<DeviceMap*> mDeviceMaps;
};

#endif
