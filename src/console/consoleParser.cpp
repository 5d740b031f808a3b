/*
 * Keeps a linked list of script grammar records, each a file extension plus the scanner and parser
 * callbacks for it, and one record marked as the default. addScriptParser pushes records at the
 * head, so getParserForFile, walking from the head, finds the most recently added match for an
 * extension. freeScriptParsers deletes every record and clears the default, and
 * registerMainScriptParser adds the CS callbacks as the default unless a record with CSparse is
 * already listed.
 */
#include "console/consoleParser.h"

#include <new>

#include "console/scriptScanner.h"
#include "platform/platformString.h"

namespace
{
   ConsoleParser* gParserList = nullptr;
   ConsoleParser* gDefaultParser = nullptr;
}

bool ConsoleParser::addScriptParser(const char* extension, ParserGetCurrentFileFn getCurrentFile,
                                    ParserGetCurrentLineFn getCurrentLine, ParserParseFn parse,
                                    ParserRestartFn restart, ParserSetScanBufferFn setScanBuffer,
                                    bool isDefault)
{
   ConsoleParser* parser = new (std::nothrow) ConsoleParser;
   // When allocation fails nothing is linked and the current default stays in place.
   if (!parser)
      return false;
   parser->extension = extension;
   parser->getCurrentFile = getCurrentFile;
   parser->getCurrentLine = getCurrentLine;
   parser->parse = parse;
   parser->restart = restart;
   parser->setScanBuffer = setScanBuffer;
   if (isDefault)
      gDefaultParser = parser;
   parser->next = gParserList;
   gParserList = parser;
   return true;
}

ConsoleParser* ConsoleParser::getParserForFile(const char* fileName)
{
   // Only the text after the last dot is compared, so "a.b.cs" matches "cs"; a null name or a name
   // without a dot goes straight to the default.
   const char* dot = fileName ? Platform::stringFindLastChar(fileName, '.') : nullptr;
   if (dot)
   {
      for (ConsoleParser* walk = gParserList; walk; walk = walk->next)
         if (walk->extension && Platform::stringCompareNoCase(walk->extension, dot + 1) == 0)
            return walk;
   }
   return gDefaultParser;
}

void ConsoleParser::freeScriptParsers()
{
   while (gParserList)
   {
      ConsoleParser* next = gParserList->next;
      delete gParserList;
      gParserList = next;
   }
   gDefaultParser = nullptr;
}

bool registerMainScriptParser()
{
   for (ConsoleParser* walk = gParserList; walk; walk = walk->next)
      if (walk->parse == CSparse)
         return true;
   return ConsoleParser::addScriptParser("cs", CSgetCurrentFile, CSgetCurrentLine, CSparse, CSrestart,
                                         CSsetScanBuffer, true);
}
