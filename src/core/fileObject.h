#ifndef CORE_FILEOBJECT_H
#define CORE_FILEOBJECT_H

// Line-based access to a text file for scripts. A file opened for reading is
// read whole into memory through the resource manager, so members of zip
// volumes can be read too; writing and appending go to a file on disk whose
// name the resource manager accepts for writing.
//
// States: closed -> open for reading (buffer held) or open for writing or
// appending (stream open) -> closed. Every open closes first.

#include "core/safeFileStream.h"
#include "platform/types.h"

class FileObject
{
public:
   FileObject();
   ~FileObject();
   FileObject(const FileObject&) = delete;
   FileObject& operator=(const FileObject&) = delete;

   // File names are expanded relative to the running script first. A
   // missing file fails without a message; a name the write check refuses
   // fails with one.
   bool openForRead(const char* fileName) { return readEntireFile(fileName); }
   // The whole file into the read buffer (getBuffer, getBufferSize).
   bool readEntireFile(const char* fileName);
   // Writing replaces the file only when it is closed: until then, and when
   // a write fails, the old file stays whole.
   bool openForWrite(const char* fileName) { return openForWriteOrAppend(fileName, false); }
   bool openForAppend(const char* fileName) { return openForWriteOrAppend(fileName, true); }

   // True at the end of the read buffer, and when nothing is open for reading.
   bool isEOF() const;
   // The next line without its end (CR LF, a lone CR or a lone LF); "" when
   // nothing is open for reading. Valid until the next open or close.
   const char* readLine();
   // The text and "\r\n"; does nothing useful unless open for writing.
   void writeLine(const char* text);
   // Finishes a write (a file opened for writing replaces the old one now);
   // false, with a message, when that failed.
   bool close();

   // The bytes read (followed by a 0); null unless open for reading.
   const U8* getBuffer() const { return reinterpret_cast<const U8*>(mFileBuffer); }
   U32 getBufferSize() const { return mBufferSize; }

private:
   static const U32 MaxFileName = 1024;

   bool openForWriteOrAppend(const char* fileName, bool append);
   bool expand(const char* fileName, char* buffer);

   char* mFileBuffer; // the file's bytes and a 0; null unless reading
   U32 mBufferSize;
   U32 mCurPos;
   SafeFileStream mStream;
};

#endif
