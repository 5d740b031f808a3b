#ifndef CONSOLE_CONSOLEPARSER_H
#define CONSOLE_CONSOLEPARSER_H

// Registry of script grammars by file extension. The compiler picks the
// grammar of the file being compiled and falls back to the default one.

#include "platform/types.h"

typedef const char* (*ParserGetCurrentFileFn)();
typedef S32 (*ParserGetCurrentLineFn)();
// 0 on success, 1 on a syntax error, 2 when the parser stack overflowed.
typedef int (*ParserParseFn)();
typedef void (*ParserRestartFn)(void* input);
// Makes the scanner read from text; the line count starts at 1.
typedef void (*ParserSetScanBufferFn)(const char* text, const char* fileName);

struct ConsoleParser
{
   ConsoleParser* next;
   const char* extension; // without the dot, e.g. "cs"
   ParserGetCurrentFileFn getCurrentFile;
   ParserGetCurrentLineFn getCurrentLine;
   ParserParseFn parse;
   ParserRestartFn restart;
   ParserSetScanBufferFn setScanBuffer;

   // Pushes a record at the head of the list; isDefault also makes it the
   // default. Records live for the program.
   static bool addScriptParser(const char* extension, ParserGetCurrentFileFn getCurrentFile,
                               ParserGetCurrentLineFn getCurrentLine, ParserParseFn parse,
                               ParserRestartFn restart, ParserSetScanBufferFn setScanBuffer,
                               bool isDefault = false);

   // The first record whose extension equals the text after the name's last
   // "." (ignoring case); otherwise the default record (null when none).
   static ConsoleParser* getParserForFile(const char* fileName);

   // Frees every record (program shutdown).
   static void freeScriptParsers();
};

// Registers the main grammar under "cs" as the default, once; later calls
// do nothing.
bool registerMainScriptParser();

#endif
