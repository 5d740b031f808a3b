#ifndef CONSOLE_BASSCANNER_H
#define CONSOLE_BASSCANNER_H

// Entry points of the second script grammar (extension "bas"), as its
// parser registry record holds them. The scanner reads from an in-memory
// text; the parser is generated from basGrammar.y. Neither is re-entrant.

#include "platform/types.h"

// Makes the scanner read text from its start; line 1. fileName may be null.
void BASsetScanBuffer(const char* text, const char* fileName);
// Resets the scanner's buffer state; input is unused (the text comes from
// BASsetScanBuffer).
void BASrestart(void* input);
// 0 on success, 1 on a syntax error, 2 when the parser stack overflowed.
int BASparse();
const char* BASgetCurrentFile();
S32 BASgetCurrentLine();

// Reports a syntax error: "%s Line: %d - Syntax error." (or "Syntax error in
// input." without a file name) on the console, and sets the compiler's
// syntax-error flag. Unlike the main grammar it leaves $ScriptError alone.
void BASerror(const char* message);

// Registers this grammar under "bas", once; later calls do nothing. Call it
// at start-up after the main grammar is registered.
bool registerSecondScriptParser();

#endif
