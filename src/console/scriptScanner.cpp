// Scanner of the main script grammar. It always takes the longest match;
// between matches of equal length the earlier rule wins: blanks, "//"
// comments, line ends, strings, multi-character operators and the
// concatenation words, "/*" comments, single-character operators, keywords,
// then variables, identifiers and numbers, and finally single illegal
// characters. It reads from one in-memory text, so it has no buffers that
// could fail.

#include "console/scriptScanner.h"

#include <cstdlib>
#include <cstring>

#include "console/compiler.h"
#include "console/console.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include "console/scriptGrammarParser.h"

namespace
{
   struct ScanState
   {
      const char* text = "";
      U32 position = 0;
      const char* fileName = nullptr;
      S32 line = 1;
   };

   ScanState gScan;

   bool isLetter(char c)
   {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
   }

   bool isDigit(char c)
   {
      return c >= '0' && c <= '9';
   }

   bool isIdentChar(char c)
   {
      return isLetter(c) || isDigit(c);
   }

   bool isHexDigit(char c)
   {
      return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
   }

   struct Operator
   {
      const char* text;
      S32 token;
   };

   // Longest first, so that the first match is the longest.
   const Operator MultiCharOperators[] = {
      {"!$=", tokSTRNE},       {"<<=", tokSHLASN},      {">>=", tokSHRASN},     {"==", tokEQ},
      {"!=", tokNE},           {">=", tokGE},           {"<=", tokLE},          {"&&", tokANDAND},
      {"||", tokOROR},         {"::", tokCOLONCOLON},   {"--", tokMINUSMINUS},  {"++", tokPLUSPLUS},
      {"$=", tokSTREQ},        {"<<", tokSHL},          {">>", tokSHR},         {"+=", tokPLUSASN},
      {"-=", tokMINUSASN},     {"*=", tokMULASN},       {"/=", tokDIVASN},      {"%=", tokMODASN},
      {"&=", tokANDASN},       {"^=", tokXORASN},       {"|=", tokORASN},
   };

   const char SingleCharOperators[] = "?[]()+-*/<>|.!:;{},&%^~=";

   struct Keyword
   {
      const char* text;
      S32 token;
   };

   // Case-sensitive. "true" and "false" are integers and handled apart.
   const Keyword Keywords[] = {
      {"break", tokBREAK},       {"case", tokCASE},         {"continue", tokCONTINUE},
      {"datablock", tokDATABLOCK}, {"default", tokDEFAULT}, {"do", tokDO},
      {"else", tokELSE},         {"for", tokFOR},           {"function", tokFUNCTION},
      {"if", tokIF},             {"namespace", tokNAMESPACE}, {"new", tokNEW},
      {"or", tokCASEOR},         {"package", tokPACKAGE},   {"return", tokRETURN},
      {"switch", tokSWITCH},     {"while", tokWHILE},
   };

   bool matchesWord(const char* start, U32 length, const char* word)
   {
      return std::strlen(word) == length && std::strncmp(start, word, length) == 0;
   }

   // Length of a variable name's rest: letters, digits and "_", then groups
   // of one or more ":" followed by one or more of those.
   U32 variableTail(const char* start)
   {
      U32 length = 0;
      while (isIdentChar(start[length]))
         length++;
      for (;;)
      {
         U32 colons = length;
         while (start[colons] == ':')
            colons++;
         if (colons == length || !isIdentChar(start[colons]))
            return length;
         length = colons;
         while (isIdentChar(start[length]))
            length++;
      }
   }

   // Length of the quoted string starting at start (quote included), or 0
   // when it does not close on its line.
   U32 quotedLength(const char* start)
   {
      const char quote = start[0];
      U32 length = 1;
      for (;;)
      {
         const char c = start[length];
         if (c == quote)
            return length + 1;
         if (c == 0 || c == '\n' || c == '\r')
            return 0;
         if (c == '\\')
         {
            const char escaped = start[length + 1];
            if (escaped == 0 || escaped == '\n' || escaped == '\r')
               return 0;
            length += 2;
         }
         else
            length++;
      }
   }

   // Length of a floating-point number at start (digits, then "." digits
   // and an optional exponent, or an exponent alone), or 0.
   U32 floatLength(const char* start)
   {
      U32 length = 0;
      while (isDigit(start[length]))
         length++;
      if (length == 0)
         return 0;

      bool fraction = false;
      if (start[length] == '.' && isDigit(start[length + 1]))
      {
         fraction = true;
         length++;
         while (isDigit(start[length]))
            length++;
      }

      if (start[length] == 'e' || start[length] == 'E')
      {
         U32 exponent = length + 1;
         if (start[exponent] == '+' || start[exponent] == '-')
            exponent++;
         if (isDigit(start[exponent]))
         {
            while (isDigit(start[exponent]))
               exponent++;
            return exponent;
         }
      }
      return fraction ? length : 0;
   }

   // A copy of the token text in the compiler's allocator.
   char* copyToken(const char* start, U32 length)
   {
      char* copy = static_cast<char*>(Compiler::consoleAlloc(length + 1));
      std::memcpy(copy, start, length);
      copy[length] = 0;
      return copy;
   }

   S32 scanString(CSSTYPE* value, const char* start, U32 length)
   {
      char* content = copyToken(start + 1, length - 2);
      gScan.position += length;
      // A malformed escape ends the token stream; the parser reads it as the
      // end of the input.
      if (!Con::collapseEscape(content))
         return -1;
      value->str = content;
      return start[0] == '"' ? tokSTRING : tokTAGGEDSTRING;
   }

   S32 scanNumber(CSSTYPE* value, const char* start)
   {
      if (start[0] == '0' && (start[1] == 'x' || start[1] == 'X') && isHexDigit(start[2]))
      {
         // Hexadecimal: an unsigned 32-bit value; longer texts keep the low
         // 32 bits.
         U32 length = 2;
         U32 number = 0;
         while (isHexDigit(start[length]))
         {
            const char c = start[length++];
            const U32 digit = isDigit(c) ? U32(c - '0') : U32((c | 0x20) - 'a' + 10);
            number = number * 16 + digit;
         }
         gScan.position += length;
         value->i = S32(number);
         return tokINTEGER;
      }

      const U32 floatLen = floatLength(start);
      if (floatLen)
      {
         const char* text = copyToken(start, floatLen);
         gScan.position += floatLen;
         value->f = std::strtod(text, nullptr);
         return tokFLOAT;
      }

      // Decimal: a signed 32-bit value (a leading 0 is not octal); longer
      // texts wrap.
      U32 length = 0;
      U32 number = 0;
      while (isDigit(start[length]))
         number = number * 10 + U32(start[length++] - '0');
      gScan.position += length;
      value->i = S32(number);
      return tokINTEGER;
   }

   S32 scanWord(CSSTYPE* value, const char* start)
   {
      U32 length = 1;
      while (isIdentChar(start[length]))
         length++;

      // "switch$" is one keyword, longer than the identifier "switch".
      if (matchesWord(start, length, "switch") && start[length] == '$')
      {
         gScan.position += length + 1;
         value->i = gScan.line;
         return tokSWITCHSTR;
      }

      gScan.position += length;
      if (matchesWord(start, length, "NL"))
      {
         value->i = '\n';
         return tokCONCAT;
      }
      if (matchesWord(start, length, "TAB"))
      {
         value->i = '\t';
         return tokCONCAT;
      }
      if (matchesWord(start, length, "SPC"))
      {
         value->i = ' ';
         return tokCONCAT;
      }
      if (matchesWord(start, length, "true"))
      {
         value->i = 1;
         return tokINTEGER;
      }
      if (matchesWord(start, length, "false"))
      {
         value->i = 0;
         return tokINTEGER;
      }
      for (const Keyword& keyword : Keywords)
      {
         if (matchesWord(start, length, keyword.text))
         {
            value->i = gScan.line;
            return keyword.token;
         }
      }

      // Case-insensitive: the first spelling seen is the one kept.
      value->s = gStringTable->insert(copyToken(start, length));
      return tokIDENT;
   }

   // A "$" or "%" at start. Returns 0 when no variable form matches.
   S32 scanSigil(CSSTYPE* value, const char* start)
   {
      if (isLetter(start[1]))
      {
         const U32 length = 1 + variableTail(start + 1);
         const char* text = copyToken(start, length);
         gScan.position += length;
         value->s = gStringTable->insert(text);
         return tokVAR;
      }
      if (isDigit(start[1]))
      {
         // "$1a" or "%12_x": a sigil, digits, then the rest of a name.
         U32 digits = 1;
         while (isDigit(start[digits]))
            digits++;
         if (isLetter(start[digits]))
         {
            gScan.position += digits + variableTail(start + digits);
            value->i = 0;
            return tokILLEGAL;
         }
      }
      return 0;
   }

   // Skips a "/*" comment. Line feeds inside it count. An unterminated
   // comment reports a syntax error and leaves the scanner at the end.
   void skipBlockComment()
   {
      const char* text = gScan.text;
      U32 position = gScan.position + 2;
      for (;;)
      {
         const char c = text[position];
         if (c == 0)
         {
            gScan.position = position;
            CSerror("unterminated comment");
            return;
         }
         if (c == '*' && text[position + 1] == '/')
         {
            gScan.position = position + 2;
            return;
         }
         if (c == '\n')
            gScan.line++;
         position++;
      }
   }
}

int CSlex(CSSTYPE* value)
{
   for (;;)
   {
      const char* start = gScan.text + gScan.position;
      const char c = start[0];

      switch (c)
      {
         case 0:
            return 0;
         case ' ':
         case '\t':
         case '\v':
         case '\f':
         case '\r':
            gScan.position++;
            continue;
         case '\n':
            gScan.line++;
            gScan.position++;
            continue;
         default:
            break;
      }

      if (c == '/' && start[1] == '/')
      {
         while (gScan.text[gScan.position] && gScan.text[gScan.position] != '\n')
            gScan.position++;
         continue;
      }

      if (c == '"' || c == '\'')
      {
         const U32 length = quotedLength(start);
         if (length)
            return scanString(value, start, length);
         gScan.position++;
         value->i = 0;
         return tokILLEGAL;
      }

      for (const Operator& op : MultiCharOperators)
      {
         const U32 length = U32(std::strlen(op.text));
         if (std::strncmp(start, op.text, length) == 0)
         {
            gScan.position += length;
            value->i = op.token;
            return op.token;
         }
      }

      if (c == '@')
      {
         gScan.position++;
         value->i = 0;
         return tokCONCAT;
      }

      if (c == '/' && start[1] == '*')
      {
         skipBlockComment();
         continue;
      }

      // A sigil followed by a name is longer than the operator "%".
      if (c == '$' || c == '%')
      {
         const S32 token = scanSigil(value, start);
         if (token)
            return token;
      }

      if (c && std::strchr(SingleCharOperators, c))
      {
         gScan.position++;
         value->i = c;
         return c;
      }

      if (isLetter(c))
         return scanWord(value, start);
      if (isDigit(c))
         return scanNumber(value, start);

      // Any other character, bytes of 128 and above included.
      gScan.position++;
      value->i = 0;
      return tokILLEGAL;
   }
}

void CSerror(const char*)
{
   char message[1024];
   const char* file = gScan.fileName;
   if (file)
      Platform::stringPrintf(message, sizeof(message), "%s Line: %d - Syntax error.", file, gScan.line);
   else
      Platform::stringPrintf(message, sizeof(message), "Syntax error in input.");
   Con::typedErrorf(Con::Script, "%s", message);
   Con::setVariable("$ScriptError", message);
   Compiler::setSyntaxError(true);
}

void CSsetScanBuffer(const char* text, const char* fileName)
{
   gScan.text = text ? text : "";
   gScan.position = 0;
   gScan.fileName = fileName;
   gScan.line = 1;
}

void CSrestart(void*) {}

const char* CSgetCurrentFile()
{
   return gScan.fileName;
}

S32 CSgetCurrentLine()
{
   return gScan.line;
}
