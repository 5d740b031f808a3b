// Scanner of the second script grammar. Its tokens are those of the main
// grammar with these differences: "rem" followed by a blank or tab starts a
// comment to the end of the line, there is no "/*" comment, and the keyword
// set differs ("sub" is "function", "begin" is "do", "then" and "end" close
// blocks, "cfor", "to" and "step" are reserved, "namespace" is an ordinary
// word). It always takes the longest match; between matches of equal length
// the earlier rule wins: blanks, comments, line ends, strings,
// multi-character operators and the concatenation words, single-character
// operators, keywords, then variables, identifiers and numbers, and finally
// single illegal characters. It reads from one in-memory text, so it has no
// buffers that could fail.

#include "console/basScanner.h"

#include <cstdlib>
#include <cstring>

#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleParser.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include "console/basGrammarParser.h"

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
      {"!$=", basTokSTRNE},     {"<<=", basTokSHLASN},       {">>=", basTokSHRASN},
      {"==", basTokEQ},         {"!=", basTokNE},            {">=", basTokGE},
      {"<=", basTokLE},         {"&&", basTokANDAND},        {"||", basTokOROR},
      {"::", basTokCOLONCOLON}, {"--", basTokMINUSMINUS},    {"++", basTokPLUSPLUS},
      {"$=", basTokSTREQ},      {"<<", basTokSHL},           {">>", basTokSHR},
      {"+=", basTokPLUSASN},    {"-=", basTokMINUSASN},      {"*=", basTokMULASN},
      {"/=", basTokDIVASN},     {"%=", basTokMODASN},        {"&=", basTokANDASN},
      {"^=", basTokXORASN},     {"|=", basTokORASN},
   };

   const char SingleCharOperators[] = "?[]()+-*/<>|.!:;{},&%^~=";

   struct Keyword
   {
      const char* text;
      S32 token;
   };

   // Case-sensitive. "true" and "false" are integers and handled apart.
   const Keyword Keywords[] = {
      {"begin", basTokDO},         {"break", basTokBREAK},     {"case", basTokCASE},
      {"cfor", basTokCFOR},        {"continue", basTokCONTINUE}, {"datablock", basTokDATABLOCK},
      {"default", basTokDEFAULT},  {"do", basTokDO},           {"else", basTokELSE},
      {"end", basTokEND},          {"for", basTokFOR},         {"function", basTokFUNCTION},
      {"if", basTokIF},            {"new", basTokNEW},         {"or", basTokCASEOR},
      {"package", basTokPACKAGE},  {"return", basTokRETURN},   {"step", basTokSTEP},
      {"sub", basTokFUNCTION},     {"switch", basTokSWITCH},   {"then", basTokTHEN},
      {"to", basTokTO},            {"while", basTokWHILE},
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

   S32 scanString(BASSTYPE* value, const char* start, U32 length)
   {
      char* content = copyToken(start + 1, length - 2);
      gScan.position += length;
      // A malformed escape ends the token stream; the parser reads it as the
      // end of the input.
      if (!Con::collapseEscape(content))
         return -1;
      value->str = content;
      return start[0] == '"' ? basTokSTRING : basTokTAGGEDSTRING;
   }

   S32 scanNumber(BASSTYPE* value, const char* start)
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
         return basTokINTEGER;
      }

      const U32 floatLen = floatLength(start);
      if (floatLen)
      {
         const char* text = copyToken(start, floatLen);
         gScan.position += floatLen;
         value->f = std::strtod(text, nullptr);
         return basTokFLOAT;
      }

      // Decimal: a signed 32-bit value (a leading 0 is not octal); longer
      // texts wrap.
      U32 length = 0;
      U32 number = 0;
      while (isDigit(start[length]))
         number = number * 10 + U32(start[length++] - '0');
      gScan.position += length;
      value->i = S32(number);
      return basTokINTEGER;
   }

   S32 scanWord(BASSTYPE* value, const char* start)
   {
      U32 length = 1;
      while (isIdentChar(start[length]))
         length++;

      // "switch$" is one keyword, longer than the identifier "switch".
      if (matchesWord(start, length, "switch") && start[length] == '$')
      {
         gScan.position += length + 1;
         value->i = gScan.line;
         return basTokSWITCHSTR;
      }

      gScan.position += length;
      if (matchesWord(start, length, "NL"))
      {
         value->i = '\n';
         return basTokCONCAT;
      }
      if (matchesWord(start, length, "TAB"))
      {
         value->i = '\t';
         return basTokCONCAT;
      }
      if (matchesWord(start, length, "SPC"))
      {
         value->i = ' ';
         return basTokCONCAT;
      }
      if (matchesWord(start, length, "true"))
      {
         value->i = 1;
         return basTokINTEGER;
      }
      if (matchesWord(start, length, "false"))
      {
         value->i = 0;
         return basTokINTEGER;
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
      return basTokIDENT;
   }

   // A "$" or "%" at start. Returns 0 when no variable form matches.
   S32 scanSigil(BASSTYPE* value, const char* start)
   {
      if (isLetter(start[1]))
      {
         const U32 length = 1 + variableTail(start + 1);
         const char* text = copyToken(start, length);
         gScan.position += length;
         value->s = gStringTable->insert(text);
         return basTokVAR;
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
            return basTokILLEGAL;
         }
      }
      return 0;
   }

   // Skips the rest of the line, leaving its line feed to be counted.
   void skipToLineEnd()
   {
      while (gScan.text[gScan.position] && gScan.text[gScan.position] != '\n')
         gScan.position++;
   }
}

int BASlex(BASSTYPE* value)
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
         skipToLineEnd();
         continue;
      }

      // "rem" and a blank or tab start a comment; "rem" otherwise is the
      // start of a word ("remark", or "rem" alone at the end of a line).
      if (c == 'r' && start[1] == 'e' && start[2] == 'm' && (start[3] == ' ' || start[3] == '\t'))
      {
         skipToLineEnd();
         continue;
      }

      if (c == '"' || c == '\'')
      {
         const U32 length = quotedLength(start);
         if (length)
            return scanString(value, start, length);
         gScan.position++;
         value->i = 0;
         return basTokILLEGAL;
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
         return basTokCONCAT;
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
      return basTokILLEGAL;
   }
}

void BASerror(const char*)
{
   char message[1024];
   const char* file = gScan.fileName;
   if (file)
      Platform::stringPrintf(message, sizeof(message), "%s Line: %d - Syntax error.", file, gScan.line);
   else
      Platform::stringPrintf(message, sizeof(message), "Syntax error in input.");
   Con::typedErrorf(Con::Script, "%s", message);
   Compiler::setSyntaxError(true);
}

void BASsetScanBuffer(const char* text, const char* fileName)
{
   gScan.text = text ? text : "";
   gScan.position = 0;
   gScan.fileName = fileName;
   gScan.line = 1;
}

void BASrestart(void*) {}

const char* BASgetCurrentFile()
{
   return gScan.fileName;
}

S32 BASgetCurrentLine()
{
   return gScan.line;
}

bool registerSecondScriptParser()
{
   // A second call finds the record already in place.
   const ConsoleParser* existing = ConsoleParser::getParserForFile("x.bas");
   if (existing && existing->parse == BASparse)
      return true;
   return ConsoleParser::addScriptParser("bas", BASgetCurrentFile, BASgetCurrentLine, BASparse, BASrestart,
                                         BASsetScanBuffer, false);
}
