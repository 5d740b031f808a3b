#ifndef CONSOLE_SCANNERCORE_H
#define CONSOLE_SCANNERCORE_H

// The scanner shared by the script grammars. It always takes the longest
// match; between matches of equal length the earlier rule wins: blanks,
// comments to the line end, line ends, strings, multi-character operators
// and the concatenation words, "/*" comments, single-character operators,
// keywords, then variables, identifiers and numbers, and finally single
// illegal characters. It reads from one in-memory text, so it has no
// buffers that could fail.
//
// A grammar describes itself in a traits struct:
//   Value                     its parser's value union (members i, f, s, str)
//   STRING, TAGGEDSTRING, INTEGER, FLOAT, SWITCHSTR, CONCAT, IDENT, VAR,
//   ILLEGAL                   its token codes
//   MultiCharOperators[]      ScanWord entries, longest first
//   Keywords[]                ScanWord entries, case-sensitive ("true" and
//                             "false" are integers and handled apart)
//   RemComments               "rem" and a blank or tab start a comment to
//                             the line end
//   BlockComments             "/*" ... "*/" is a comment
//   SetsScriptError           a syntax error is also put in $ScriptError
//   syntaxError(message)      the grammar's error entry point

#include <cstdlib>
#include <cstring>

#include "console/compiler.h"
#include "console/console.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "platform/types.h"

// A fixed spelling and the token it scans as.
struct ScanWord
{
   const char* text;
   S32 token;
};

namespace ScannerChars
{
   inline bool isLetter(char c)
   {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
   }

   inline bool isDigit(char c)
   {
      return c >= '0' && c <= '9';
   }

   inline bool isIdentChar(char c)
   {
      return isLetter(c) || isDigit(c);
   }

   inline bool isHexDigit(char c)
   {
      return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
   }

   inline bool matchesWord(const char* start, U32 length, const char* word)
   {
      return std::strlen(word) == length && std::strncmp(start, word, length) == 0;
   }

   // Length of a variable name's rest: letters, digits and "_", then groups
   // of one or more ":" followed by one or more of those.
   inline U32 variableTail(const char* start)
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
   inline U32 quotedLength(const char* start)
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
   inline U32 floatLength(const char* start)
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
   inline char* copyToken(const char* start, U32 length)
   {
      char* copy = static_cast<char*>(Compiler::consoleAlloc(length + 1));
      std::memcpy(copy, start, length);
      copy[length] = 0;
      return copy;
   }

   // A token's text for a use that keeps no pointer to it (interning,
   // reading a number): short texts stay on the stack, so that a large
   // script does not fill the compiler's allocator with throw-away copies.
   class TokenText
   {
   public:
      TokenText(const char* start, U32 length)
      {
         if (length < sizeof(mBuffer))
         {
            std::memcpy(mBuffer, start, length);
            mBuffer[length] = 0;
            mText = mBuffer;
         }
         else
            mText = copyToken(start, length);
      }
      TokenText(const TokenText&) = delete;
      TokenText& operator=(const TokenText&) = delete;

      const char* get() const { return mText; }

   private:
      char mBuffer[128];
      const char* mText;
   };
}

// One grammar's scanner. Each grammar keeps one instance; it is not
// re-entrant.
template <class Traits>
class ScannerCore
{
public:
   using Value = typename Traits::Value;

   // Reads text from its start; line 1. fileName may be null.
   void setBuffer(const char* text, const char* fileName)
   {
      mText = text ? text : "";
      mPosition = 0;
      mFileName = fileName;
      mLine = 1;
   }

   const char* fileName() const { return mFileName; }
   S32 line() const { return mLine; }

   // "%s Line: %d - Syntax error." (or "Syntax error in input." without a
   // file name) on the console, and the compiler's syntax-error flag. The
   // parser's own message is only passed on when it says the nesting is too
   // deep: the grammar's depth limit, or the parser stack running full
   // ("memory exhausted"), which only deep nesting reaches.
   void reportSyntaxError(const char* parserMessage = nullptr) const
   {
      const bool tooDeep = parserMessage && (std::strcmp(parserMessage, "nesting too deep") == 0 ||
                                             std::strcmp(parserMessage, "memory exhausted") == 0);
      const char* detail = tooDeep ? ": nesting too deep" : "";
      char message[1024];
      if (mFileName)
         Platform::stringPrintf(message, sizeof(message), "%s Line: %d - Syntax error%s.", mFileName, mLine,
                                detail);
      else
         Platform::stringPrintf(message, sizeof(message), "Syntax error in input%s.", detail);
      if (!Compiler::isQuiet())
      {
         Con::typedErrorf(Con::Script, "%s", message);
         if (Traits::SetsScriptError)
            Con::setVariable("$ScriptError", message);
      }
      Compiler::setSyntaxError(true);
   }

   // The next token, its value in *value; 0 at the end of the text.
   int lex(Value* value)
   {
      using namespace ScannerChars;
      for (;;)
      {
         const char* start = mText + mPosition;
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
               mPosition++;
               continue;
            case '\n':
               mLine++;
               mPosition++;
               continue;
            default:
               break;
         }

         if (c == '/' && start[1] == '/')
         {
            skipToLineEnd();
            continue;
         }

         // "rem" otherwise is the start of a word ("remark", or "rem" alone
         // at the end of a line).
         if (Traits::RemComments && c == 'r' && start[1] == 'e' && start[2] == 'm' &&
             (start[3] == ' ' || start[3] == '\t'))
         {
            skipToLineEnd();
            continue;
         }

         if (c == '"' || c == '\'')
         {
            const U32 length = quotedLength(start);
            if (length)
               return scanString(value, start, length);
            mPosition++;
            value->i = 0;
            return Traits::ILLEGAL;
         }

         for (const ScanWord& op : Traits::MultiCharOperators)
         {
            const U32 length = U32(std::strlen(op.text));
            if (std::strncmp(start, op.text, length) == 0)
            {
               mPosition += length;
               value->i = op.token;
               return op.token;
            }
         }

         if (c == '@')
         {
            mPosition++;
            value->i = 0;
            return Traits::CONCAT;
         }

         if (Traits::BlockComments && c == '/' && start[1] == '*')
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
            mPosition++;
            value->i = c;
            return c;
         }

         if (isLetter(c))
            return scanWord(value, start);
         if (isDigit(c))
            return scanNumber(value, start);

         // Any other character, bytes of 128 and above included.
         mPosition++;
         value->i = 0;
         return Traits::ILLEGAL;
      }
   }

private:
   static constexpr const char* SingleCharOperators = "?[]()+-*/<>|.!:;{},&%^~=";

   const char* mText = "";
   U32 mPosition = 0;
   const char* mFileName = nullptr;
   S32 mLine = 1;

   S32 scanString(Value* value, const char* start, U32 length)
   {
      char* content = ScannerChars::copyToken(start + 1, length - 2);
      mPosition += length;
      // A malformed escape ends the token stream; the parser reads it as the
      // end of the input.
      if (!Con::collapseEscape(content))
         return -1;
      value->str = content;
      return start[0] == '"' ? Traits::STRING : Traits::TAGGEDSTRING;
   }

   S32 scanNumber(Value* value, const char* start)
   {
      using namespace ScannerChars;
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
         mPosition += length;
         value->i = S32(number);
         return Traits::INTEGER;
      }

      const U32 floatLen = floatLength(start);
      if (floatLen)
      {
         const TokenText text(start, floatLen);
         mPosition += floatLen;
         value->f = std::strtod(text.get(), nullptr);
         return Traits::FLOAT;
      }

      // Decimal: a signed 32-bit value (a leading 0 is not octal). A text
      // beyond 2147483647 is a float: wrapped, "-3000000000" would come out
      // positive.
      U32 length = 0;
      U64 number = 0;
      bool tooLarge = false;
      while (isDigit(start[length]))
      {
         number = number * 10 + U64(start[length++] - '0');
         if (number > U64(S32_MAX))
         {
            tooLarge = true;
            number = U64(S32_MAX) + 1;
         }
      }
      mPosition += length;
      if (tooLarge)
      {
         const TokenText text(start, length);
         value->f = std::strtod(text.get(), nullptr);
         return Traits::FLOAT;
      }
      value->i = S32(number);
      return Traits::INTEGER;
   }

   S32 scanWord(Value* value, const char* start)
   {
      using namespace ScannerChars;
      U32 length = 1;
      while (isIdentChar(start[length]))
         length++;

      // "switch$" is one keyword, longer than the identifier "switch".
      if (matchesWord(start, length, "switch") && start[length] == '$')
      {
         mPosition += length + 1;
         value->i = mLine;
         return Traits::SWITCHSTR;
      }

      mPosition += length;
      if (matchesWord(start, length, "NL"))
      {
         value->i = '\n';
         return Traits::CONCAT;
      }
      if (matchesWord(start, length, "TAB"))
      {
         value->i = '\t';
         return Traits::CONCAT;
      }
      if (matchesWord(start, length, "SPC"))
      {
         value->i = ' ';
         return Traits::CONCAT;
      }
      if (matchesWord(start, length, "true"))
      {
         value->i = 1;
         return Traits::INTEGER;
      }
      if (matchesWord(start, length, "false"))
      {
         value->i = 0;
         return Traits::INTEGER;
      }
      for (const ScanWord& keyword : Traits::Keywords)
      {
         if (matchesWord(start, length, keyword.text))
         {
            value->i = mLine;
            return keyword.token;
         }
      }

      // Case-insensitive: the first spelling seen is the one kept.
      value->s = gStringTable->insert(TokenText(start, length).get());
      return Traits::IDENT;
   }

   // A "$" or "%" at start. Returns 0 when no variable form matches.
   S32 scanSigil(Value* value, const char* start)
   {
      using namespace ScannerChars;
      if (isLetter(start[1]))
      {
         const U32 length = 1 + variableTail(start + 1);
         const TokenText text(start, length);
         mPosition += length;
         value->s = gStringTable->insert(text.get());
         return Traits::VAR;
      }
      if (isDigit(start[1]))
      {
         // "$1a" or "%12_x": a sigil, digits, then the rest of a name.
         U32 digits = 1;
         while (isDigit(start[digits]))
            digits++;
         if (isLetter(start[digits]))
         {
            mPosition += digits + variableTail(start + digits);
            value->i = 0;
            return Traits::ILLEGAL;
         }
      }
      return 0;
   }

   // Skips the rest of the line, leaving its line feed to be counted.
   void skipToLineEnd()
   {
      while (mText[mPosition] && mText[mPosition] != '\n')
         mPosition++;
   }

   // Skips a "/*" comment. Line feeds inside it count. An unterminated
   // comment reports a syntax error and leaves the scanner at the end.
   void skipBlockComment()
   {
      U32 position = mPosition + 2;
      for (;;)
      {
         const char c = mText[position];
         if (c == 0)
         {
            mPosition = position;
            Traits::syntaxError("unterminated comment");
            return;
         }
         if (c == '*' && mText[position + 1] == '/')
         {
            mPosition = position + 2;
            return;
         }
         if (c == '\n')
            mLine++;
         position++;
      }
   }
};

#endif
