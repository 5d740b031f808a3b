#ifndef PLATFORM_EVENT_H
#define PLATFORM_EVENT_H

// Platform event records. Every record starts with the 4-byte header
// {U16 type, U16 size}; size counts the whole record, header included.
// Records are plain little-endian memory images: the journal stores each as
// its exact size bytes, so the layouts below are a file format.

#include "platform/platformNet.h"
#include "platform/types.h"

enum EventType
{
   InputEventType = 0,
   MouseMoveEventType = 1,
   PacketReceiveEventType = 2,
   TimeEventType = 3,
   QuitEventType = 4,
   ConsoleEventType = 5,
   ConnectedReceiveEventType = 6,
   ConnectedAcceptEventType = 7,
   ConnectedNotifyEventType = 8,
};

enum EventLimits
{
   MaxPacketDataSize = 1500,
   MaxConsoleLineSize = 512, // terminator included
};

// The common header. Every record derives from it, so a record's own fields
// start at offset 4 and any record can be passed as an Event.
struct Event
{
   U16 type;
   U16 size;

protected:
   Event(U16 eventType, U16 eventSize)
      : type(eventType),
        size(eventSize)
   {
   }
};

enum InputDeviceType
{
   UnknownDevice = 0,
   MouseDevice = 1,
   KeyboardDevice = 2,
   JoystickDevice = 3,
};

enum InputAction
{
   ActionMake = 1,
   ActionBreak = 2,
   ActionMove = 3,
   ActionRepeat = 4,
};

// Modifier-key bits of InputEvent and MouseMoveEvent.
enum InputModifiers
{
   ModifierLShift = BIT(0),
   ModifierRShift = BIT(1),
   ModifierLCtrl = BIT(2),
   ModifierRCtrl = BIT(3),
   ModifierLAlt = BIT(4),
   ModifierRAlt = BIT(5),
   ModifierLOpt = BIT(6),
   ModifierROpt = BIT(7),
   ModifierShift = ModifierLShift | ModifierRShift,
   ModifierCtrl = ModifierLCtrl | ModifierRCtrl,
   ModifierAlt = ModifierLAlt | ModifierRAlt,
};

struct InputEvent : Event
{
   InputEvent()
      : Event(InputEventType, 24)
   {
   }

   U32 deviceInstance = 0;
   F32 value = 0.0f;
   U16 deviceType = 0;
   U16 objectType = 0;
   U16 character = 0; // UTF-16 unit, 0 when none
   U16 objectCode = 0;
   U8 action = 0;
   U8 modifier = 0;
   U8 padding[2] = {0, 0};
};

struct MouseMoveEvent : Event
{
   MouseMoveEvent()
      : Event(MouseMoveEventType, 16)
   {
   }

   S32 x = 0; // window client coordinates
   S32 y = 0;
   U8 modifier = 0;
   U8 padding[3] = {0, 0, 0};
};

// size = HeaderSize + data length.
struct PacketReceiveEvent : Event
{
   enum
   {
      HeaderSize = 20
   };

   PacketReceiveEvent()
      : Event(PacketReceiveEventType, HeaderSize)
   {
   }

   NetAddress sourceAddress = {};
   U8 data[MaxPacketDataSize];
};

struct TimeEvent : Event
{
   TimeEvent()
      : Event(TimeEventType, 8)
   {
   }

   U32 elapsedTime = 0; // milliseconds since the previous time event
};

struct QuitEvent : Event
{
   QuitEvent()
      : Event(QuitEventType, 4)
   {
   }
};

// size = HeaderSize + text length + 1.
struct ConsoleEvent : Event
{
   enum
   {
      HeaderSize = 4
   };

   ConsoleEvent()
      : Event(ConsoleEventType, HeaderSize + 1)
   {
      data[0] = 0;
   }

   char data[MaxConsoleLineSize];
};

// size = HeaderSize + data length.
struct ConnectedReceiveEvent : Event
{
   enum
   {
      HeaderSize = 8
   };

   ConnectedReceiveEvent()
      : Event(ConnectedReceiveEventType, HeaderSize)
   {
   }

   U32 tag = 0;
   U8 data[MaxPacketDataSize];
};

struct ConnectedAcceptEvent : Event
{
   ConnectedAcceptEvent()
      : Event(ConnectedAcceptEventType, 28)
   {
   }

   U32 portTag = 0;
   U32 connectionTag = 0;
   NetAddress address = {};
};

struct ConnectedNotifyEvent : Event
{
   enum State
   {
      DNSResolved = 0,
      DNSFailed = 1,
      Connected = 2,
      ConnectFailed = 3,
      Disconnected = 4,
   };

   ConnectedNotifyEvent()
      : Event(ConnectedNotifyEventType, 12)
   {
   }

   U32 state = 0;
   U32 tag = 0;
};

// Field offsets are checked by the tests (offsetof is not defined for
// derived records).
static_assert(sizeof(InputEvent) == 24, "InputEvent layout");
static_assert(sizeof(MouseMoveEvent) == 16, "MouseMoveEvent layout");
static_assert(sizeof(PacketReceiveEvent) == PacketReceiveEvent::HeaderSize + MaxPacketDataSize,
              "PacketReceiveEvent layout");
static_assert(sizeof(TimeEvent) == 8, "TimeEvent layout");
static_assert(sizeof(QuitEvent) == 4, "QuitEvent layout");
static_assert(sizeof(ConsoleEvent) == ConsoleEvent::HeaderSize + MaxConsoleLineSize,
              "ConsoleEvent layout");
static_assert(sizeof(ConnectedReceiveEvent) == ConnectedReceiveEvent::HeaderSize + MaxPacketDataSize,
              "ConnectedReceiveEvent layout");
static_assert(sizeof(ConnectedAcceptEvent) == 28, "ConnectedAcceptEvent layout");
static_assert(sizeof(ConnectedNotifyEvent) == 12, "ConnectedNotifyEvent layout");

#endif
