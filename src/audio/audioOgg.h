/*
 * Read, seek and tell callbacks let vorbisfile decode from an engine Stream passed as its data
 * source, and callbacks() bundles them with no close function.
 */
#ifndef AUDIO_AUDIOOGG_H
#define AUDIO_AUDIOOGG_H

// vorbisfile reads sound files through the engine's own streams.

#include "core/stream.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>

namespace AudioOgg
{
   inline size_t read(void* ptr, size_t size, size_t count, void* source)
   {
      Stream* stream = static_cast<Stream*>(source);
      if (size == 0 || count == 0)
         return 0;
      const U32 position = stream->getPosition();
      const U32 total = stream->getStreamSize();
      const U64 left = total > position ? total - position : 0;
      // The request is cut to the whole elements still left: size 4 and count 10 with 13 bytes
      // left reads 12 bytes and returns 3. Less than one element left, or a failed read, returns
      // 0.
      U64 bytes = U64(size) * U64(count);
      if (bytes > left)
         bytes = left - left % size;
      if (bytes == 0 || !stream->read(U32(bytes), ptr))
         return 0;
      return size_t(bytes / size);
   }

   inline int seek(void* source, ogg_int64_t offset, int whence)
   {
      Stream* stream = static_cast<Stream*>(source);
      S64 base = 0;
      if (whence == SEEK_CUR)
         base = stream->getPosition();
      else if (whence == SEEK_END)
         base = stream->getStreamSize();
      const S64 target = base + offset;
      // SEEK_SET keeps base 0; a target before the start or past the end returns -1 without moving
      // the stream.
      if (target < 0 || target > S64(stream->getStreamSize()))
         return -1;
      return stream->setPosition(U32(target)) ? 0 : -1;
   }

   inline long tell(void* source)
   {
      return long(static_cast<Stream*>(source)->getPosition());
   }

   // The stream stays the caller's: vorbisfile never closes it.
   inline ov_callbacks callbacks()
   {
      ov_callbacks cb;
      cb.read_func = &read;
      cb.seek_func = &seek;
      cb.close_func = nullptr;
      cb.tell_func = &tell;
      return cb;
   }
}

#endif
