#ifndef CORE_CRC_H
#define CORE_CRC_H

// CRC-32, reflected, polynomial 0xEDB88320, with no inversion on entry or
// exit: callers start with InitialCRC and use the result as it is. The value
// is therefore the complement of the common CRC-32 of the same bytes
// ("abc" gives 0xCADBBE3D). Chunk-file headers, resource checksums and
// network checks store it in this form.

#include "platform/types.h"

class Stream;

static const U32 InitialCRC = 0xFFFFFFFFu;

// Continues crc over length bytes.
U32 calculateCRC(U32 crc, U32 length, const void* bytes);

// The CRC (from InitialCRC) of the whole stream, read from position 0 in
// pieces of at most 4,096 bytes. The position is left at 0.
U32 calculateCRCStream(Stream* stream);

#endif
