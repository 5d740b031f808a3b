#ifndef PLATFORM_PLATFORMINPUT_H
#define PLATFORM_PLATFORMINPUT_H

// Input devices beside the window-message path: the keyboard character
// table, joysticks and other devices, their enable/activate bookkeeping and
// the clipboard. The device logic is portable; the system layer supplies a
// DeviceBackend.

#include "platform/types.h"

namespace Input
{
   // Columns of the keyboard character table.
   enum KeyCharMode
   {
      PlainChar = 0,
      ShiftChar = 1,
      AltGrChar = 2,
   };

   // ---- keyboard character table -------------------------------------------
   // Character of a key code in a mode (0 when none).
   U16 getAscii(U32 keyCode, U32 mode);
   // Key code that produces the character plainly or with shift (0 when none).
   U16 getKeyCode(U16 character);
   // Fills the table with the US layout.
   void buildDefaultKeyTable();
   void setKeyCharacters(U32 keyCode, U16 plain, U16 shifted, U16 altGr);
}

#endif
