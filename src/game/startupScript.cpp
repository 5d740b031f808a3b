/*
 * Runs a start-up script line by line. Each line becomes one statement string that is read by
 * small cursor helpers; these advance only when what they read is accepted. A line that is not
 * understood is reported with its line number, and the rest of the script still runs.
 */
#include "game/startupScript.h"

#include <string>

#include "console/console.h"
#include "platform/platformUtil.h"

namespace
{
   void skipBlanks(const char*& c)
   {
      while (*c == ' ' || *c == '\t' || *c == '\r')
         ++c;
   }

   // Compares only the word's length, so "echo" also matches the start of "echoes". The following
   // "(" check rejects such lines.
   bool match(const char*& c, const char* word)
   {
      const char* p = c;
      for (; *word; ++word, ++p)
      {
         if (*p != *word)
            return false;
      }
      c = p;
      return true;
   }

   // A quoted string with the escapes \\ \" \n \t.
   bool readString(const char*& c, std::string& out)
   {
      if (*c != '"')
         return false;
      // A string ends at the line's end, so an unclosed quote fails below.
      for (++c; *c && *c != '"' && *c != '\n'; ++c)
      {
         if (*c != '\\')
         {
            out += *c;
            continue;
         }
         ++c;
         switch (*c)
         {
            case 'n':
               out += '\n';
               break;
            case 't':
               out += '\t';
               break;
            case '\\':
            case '"':
               out += *c;
               break;
            default:
               // Any other escape, including one at the end of the text, rejects the statement.
               return false;
         }
      }
      if (*c != '"')
         return false;
      ++c;
      return true;
   }

   // One statement; false when it is not understood.
   bool runStatement(const char* c)
   {
      skipBlanks(c);
      // Blank lines and lines beginning with // are accepted and do nothing.
      if (*c == 0 || *c == '\n' || match(c, "//"))
         return true;
      if (match(c, "echo"))
      {
         skipBlanks(c);
         std::string text;
         if (!match(c, "(") || (skipBlanks(c), !readString(c, text)))
            return false;
         skipBlanks(c);
         if (!match(c, ")") || (skipBlanks(c), !match(c, ";")))
            return false;
         Con::printf("%s", text.c_str());
         return true;
      }
      if (match(c, "quit"))
      {
         skipBlanks(c);
         if (!match(c, "(") || (skipBlanks(c), !match(c, ")")) || (skipBlanks(c), !match(c, ";")))
            return false;
         Platform::postQuitMessage();
         return true;
      }
      return false;
   }
}

void evaluateStartupScript(const char* text, const char* fileName)
{
   S32 lineNumber = 1;
   for (const char* line = text; *line; ++lineNumber)
   {
      const char* end = line;
      while (*end && *end != '\n')
         ++end;
      const std::string statement(line, end);
      if (!runStatement(statement.c_str()))
         Con::errorf("%s Line: %d - statement not understood.", fileName ? fileName : "",
                     lineNumber);
      // A last line without a newline still runs once, and then the loop ends at the terminator.
      line = *end ? end + 1 : end;
   }
}
