#ifndef PLATFORM_KEYCODES_H
#define PLATFORM_KEYCODES_H

// The one code space of input events and action maps: object types, key
// codes, mouse and joystick object codes.

// InputEvent::objectType of keys and buttons. Axes use their axis code as the
// object type (with the axis number as object code).
enum InputObjectType
{
   SI_BUTTON = 0x02,
   SI_POV = 0x03,
   SI_KEY = 0x0A,
};

enum KeyCodes
{
   KEY_NULL = 0x00,
   KEY_BACKSPACE = 0x01,
   KEY_TAB = 0x02,
   KEY_RETURN = 0x03,
   KEY_CONTROL = 0x04,
   KEY_ALT = 0x05,
   KEY_SHIFT = 0x06,
   KEY_PAUSE = 0x07,
   KEY_CAPSLOCK = 0x08,
   KEY_ESCAPE = 0x09,
   KEY_SPACE = 0x0A,
   KEY_PAGE_DOWN = 0x0B,
   KEY_PAGE_UP = 0x0C,
   KEY_END = 0x0D,
   KEY_HOME = 0x0E,
   KEY_LEFT = 0x0F,
   KEY_UP = 0x10,
   KEY_RIGHT = 0x11,
   KEY_DOWN = 0x12,
   KEY_PRINT = 0x13,
   KEY_INSERT = 0x14,
   KEY_DELETE = 0x15,
   KEY_HELP = 0x16,
   KEY_0 = 0x17, // digits 0-9: 0x17-0x20
   KEY_A = 0x21, // letters a-z: 0x21-0x3A
   KEY_TILDE = 0x3B,
   KEY_MINUS = 0x3C,
   KEY_EQUALS = 0x3D,
   KEY_LBRACKET = 0x3E,
   KEY_RBRACKET = 0x3F,
   KEY_BACKSLASH = 0x40,
   KEY_SEMICOLON = 0x41,
   KEY_APOSTROPHE = 0x42,
   KEY_COMMA = 0x43,
   KEY_PERIOD = 0x44,
   KEY_SLASH = 0x45,
   KEY_NUMPAD0 = 0x46, // numpad0-numpad9: 0x46-0x4F
   KEY_MULTIPLY = 0x50,
   KEY_ADD = 0x51,
   KEY_SEPARATOR = 0x52,
   KEY_SUBTRACT = 0x53,
   KEY_DECIMAL = 0x54,
   KEY_DIVIDE = 0x55,
   KEY_NUMPADENTER = 0x56,
   KEY_F1 = 0x57, // f1-f24: 0x57-0x6E
   KEY_NUMLOCK = 0x6F,
   KEY_SCROLLLOCK = 0x70,
   KEY_LCONTROL = 0x71,
   KEY_RCONTROL = 0x72,
   KEY_LALT = 0x73,
   KEY_RALT = 0x74,
   KEY_LSHIFT = 0x75,
   KEY_RSHIFT = 0x76,
   KEY_WIN_LWINDOW = 0x77,
   KEY_WIN_RWINDOW = 0x78,
   KEY_WIN_APPS = 0x79,
   KEY_OEM_102 = 0x80,
   KEY_ANYKEY = 0xFFFE,
};

// Mouse and joystick objects.
enum InputObjectCodes
{
   KEY_BUTTON0 = 0x100, // button0-button31: 0x100-0x11F
   SI_XPOV = 0x204,
   SI_YPOV = 0x205,
   SI_UPOV = 0x206,
   SI_DPOV = 0x207,
   SI_LPOV = 0x208,
   SI_RPOV = 0x209,
   SI_XAXIS = 0x20B,
   SI_YAXIS = 0x20C,
   SI_ZAXIS = 0x20D,
   SI_RXAXIS = 0x20E,
   SI_RYAXIS = 0x20F,
   SI_RZAXIS = 0x210,
   SI_SLIDER = 0x211,
};

#endif
