#ifndef CONSOLE_SCRIPTSCANNER_H
#define CONSOLE_SCRIPTSCANNER_H

// Entry points of the main script grammar (extension "cs"), as its parser
// registry record holds them. The scanner reads from an in-memory text; the
// parser is generated from scriptGrammar.y. Neither is re-entrant.

#include "platform/types.h"

// Makes the scanner read text from its start; line 1. fileName may be null.
void CSsetScanBuffer(const char* text, const char* fileName);
// Resets the scanner's buffer state; input is unused (the text comes from
// CSsetScanBuffer).
void CSrestart(void* input);
// 0 on success, 1 on a syntax error, 2 when the parser stack overflowed.
int CSparse();
const char* CSgetCurrentFile();
S32 CSgetCurrentLine();

// Reports a syntax error: "%s Line: %d - Syntax error." (or "Syntax error in
// input." without a file name) on the console and in $ScriptError, and sets
// the compiler's syntax-error flag.
void CSerror(const char* message);

#endif
