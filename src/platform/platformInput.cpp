#include "platform/platformInput.h"

#include "platform/keyCodes.h"

namespace
{
   enum
   {
      KeyTableSize = 256
   };

   struct KeyCharacters
   {
      U16 chars[3]; // plain, shift, AltGr
   };

   KeyCharacters gKeyTable[KeyTableSize];
   bool gKeyTableBuilt = false;

   void ensureKeyTable()
   {
      if (!gKeyTableBuilt)
         Input::buildDefaultKeyTable();
   }
}

namespace Input
{
   void setKeyCharacters(U32 keyCode, U16 plain, U16 shifted, U16 altGr)
   {
      if (keyCode >= KeyTableSize)
         return;
      gKeyTable[keyCode].chars[PlainChar] = plain;
      gKeyTable[keyCode].chars[ShiftChar] = shifted;
      gKeyTable[keyCode].chars[AltGrChar] = altGr;
   }

   void buildDefaultKeyTable()
   {
      gKeyTableBuilt = true;
      for (KeyCharacters& entry : gKeyTable)
         entry = KeyCharacters{{0, 0, 0}};

      for (U32 i = 0; i < 26; i++)
         setKeyCharacters(KEY_A + i, U16('a' + i), U16('A' + i), 0);
      static const char digitShift[] = ")!@#$%^&*(";
      for (U32 i = 0; i < 10; i++)
         setKeyCharacters(KEY_0 + i, U16('0' + i), U16(digitShift[i]), 0);
      for (U32 i = 0; i < 10; i++)
         setKeyCharacters(KEY_NUMPAD0 + i, U16('0' + i), U16('0' + i), 0);

      struct
      {
         U32 key;
         char plain;
         char shifted;
      } const punctuation[] = {
         {KEY_SPACE, ' ', ' '},      {KEY_TAB, '\t', '\t'},      {KEY_TILDE, '`', '~'},
         {KEY_MINUS, '-', '_'},      {KEY_EQUALS, '=', '+'},     {KEY_LBRACKET, '[', '{'},
         {KEY_RBRACKET, ']', '}'},   {KEY_BACKSLASH, '\\', '|'}, {KEY_SEMICOLON, ';', ':'},
         {KEY_APOSTROPHE, '\'', '"'}, {KEY_COMMA, ',', '<'},      {KEY_PERIOD, '.', '>'},
         {KEY_SLASH, '/', '?'},      {KEY_MULTIPLY, '*', '*'},   {KEY_ADD, '+', '+'},
         {KEY_SUBTRACT, '-', '-'},   {KEY_DECIMAL, '.', '.'},    {KEY_DIVIDE, '/', '/'},
         {KEY_OEM_102, '\\', '|'},
      };
      for (const auto& entry : punctuation)
         setKeyCharacters(entry.key, U16(U8(entry.plain)), U16(U8(entry.shifted)), 0);
   }

   U16 getAscii(U32 keyCode, U32 mode)
   {
      ensureKeyTable();
      if (keyCode >= KeyTableSize || mode > AltGrChar)
         return 0;
      return gKeyTable[keyCode].chars[mode];
   }

   U16 getKeyCode(U16 character)
   {
      ensureKeyTable();
      if (character == 0)
         return 0;
      // Plain characters win over shifted ones (the digit row and the numpad
      // both give digits; the first key wins).
      for (U32 mode = PlainChar; mode <= ShiftChar; mode++)
         for (U32 key = 0; key < KeyTableSize; key++)
            if (gKeyTable[key].chars[mode] == character)
               return U16(key);
      return 0;
   }
}
