#ifndef GAME_STARTUPSCRIPT_H
#define GAME_STARTUPSCRIPT_H

// Runs the start-up script while the script interpreter is not part of the
// program: only the statements `echo("text");` and `quit();` are understood,
// one per line; anything else is reported and skipped.
void evaluateStartupScript(const char* text, const char* fileName);

#endif
