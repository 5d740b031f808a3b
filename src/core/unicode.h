#ifndef CORE_UNICODE_H
#define CORE_UNICODE_H

// Conversion between UTF-8, UTF-16 and code points, limited to the Basic
// Multilingual Plane: anything outside it, surrogate code points and every
// malformed sequence become U+FFFD. Nothing here fails.

#include "platform/types.h"

static const UTF32 kReplacementChar = 0xFFFD;

// Decodes the sequence at text. unitsWalked (optional) receives the bytes
// consumed: the whole sequence, or 1 when the lead byte is not followed by
// enough continuation bytes.
UTF32 oneUTF8toUTF32(const UTF8* text, U32* unitsWalked = nullptr);

// Decodes one unit or surrogate pair; unitsWalked (optional) receives 1 or 2.
UTF32 oneUTF16toUTF32(const UTF16* text, U32* unitsWalked = nullptr);

// Writes 1 to 3 bytes (no terminator) into threeBytes; returns their number.
U32 oneUTF32toUTF8(UTF32 codepoint, UTF8* threeBytes);

// Converts up to length - 1 units and always terminates them, so the result
// fits in length units. Returns the units stored, terminator not counted.
U32 convertUTF8toUTF16(const UTF8* text, UTF16* destination, U32 length);

// Converts whole characters while fewer than size - 3 bytes are written and
// always terminates, so the result fits in size bytes. Returns the bytes
// stored, terminator not counted. size 0 writes nothing.
U32 convertUTF16toUTF8(const UTF16* text, UTF8* destination, U32 size);

// Units before the terminating 0.
U32 dStrlen(const UTF16* text);

#endif
