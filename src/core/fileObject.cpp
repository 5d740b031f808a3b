/*
 * Lets scripts read a text file line by line from an in-memory copy, or write lines to a file
 * opened for replace or append. readEntireFile loads the whole file into mFileBuffer, and readLine
 * hands out pieces of it in place; writeLine writes to mStream. close commits any pending write
 * and drops the buffer, and each open calls it first, so starting a new use ends the previous one.
 */
#include "core/fileObject.h"

#include "console/console.h"
#include "core/resManager.h"

#include <cstring>
#include <string>

FileObject::FileObject() : mFileBuffer(nullptr), mBufferSize(0), mCurPos(0) {}

FileObject::~FileObject()
{
   close();
}

// Names of MaxFileName characters or more are refused; buffer must hold MaxFileName bytes.
bool FileObject::expand(const char* fileName, char* buffer)
{
   if (!fileName) return false;
   // Only "~/" and "./" depend on the running script.
   if ((fileName[0] == '~' || fileName[0] == '.') && fileName[1] == '/')
      return Con::expandFilename(fileName, buffer, MaxFileName);
   const size_t length = strlen(fileName);
   if (length >= MaxFileName) return false;
   memcpy(buffer, fileName, length + 1);
   return true;
}

bool FileObject::readEntireFile(const char* fileName)
{
   char path[MaxFileName];
   const bool expanded = expand(fileName, path);
   close();
   if (!expanded || !gResourceManager) return false;

   Stream* stream = gResourceManager->openStream(path);
   if (!stream) return false;

   const U32 size = gResourceManager->getSize(path);
   // One byte more than the file, for the terminator readLine relies on.
   mFileBuffer = new char[size + 1];
   U32 delivered = 0;
   if (size)
   {
      const U32 start = stream->getPosition();
      stream->read(size, mFileBuffer);
      // How far the position moved, capped at size, so a short read shrinks the buffer's logical
      // length.
      delivered = getMin(stream->getPosition() - start, size);
   }
   // Only what actually arrived counts as the file.
   mBufferSize = delivered;
   mFileBuffer[mBufferSize] = 0;
   mCurPos = 0;
   gResourceManager->closeStream(stream);
   return true;
}

bool FileObject::openForWriteOrAppend(const char* fileName, bool append)
{
   char path[MaxFileName];
   const bool expanded = expand(fileName, path);
   close();
   if (!expanded || !gResourceManager) return false;

   if (!ResourceManager::checkWriteFileName(append ? "FileObject::openForAppend" : "FileObject::openForWrite", path))
      return false;
   if (!append) return gResourceManager->openFileForReplace(mStream, path);
   if (!gResourceManager->openFileForWrite(mStream, path, FileStream::AccessAppend)) return false;
   mStream.setPosition(mStream.getStreamSize());
   return true;
}

bool FileObject::isEOF() const
{
   return mCurPos == mBufferSize;
}

// Puts a NUL over the line break in place, so the returned pointer stays valid until the next open
// or close. Example: "a\r\nb" gives "a" and moves to 3, then gives "b" and reaches the end. A last
// line with no break ends at the terminator written by readEntireFile.
const char* FileObject::readLine()
{
   if (!mFileBuffer) return "";

   const U32 start = mCurPos;
   while (mCurPos < mBufferSize && mFileBuffer[mCurPos] != '\r' && mFileBuffer[mCurPos] != '\n')
      mCurPos++;

   if (mCurPos < mBufferSize)
   {
      const bool crlf =
          mFileBuffer[mCurPos] == '\r' && mCurPos + 1 < mBufferSize && mFileBuffer[mCurPos + 1] == '\n';
      mFileBuffer[mCurPos] = 0;
      mCurPos += crlf ? 2 : 1;
   }
   return mFileBuffer + start;
}

void FileObject::writeLine(const char* text)
{
   if (text) mStream.write(U32(strlen(text)), text);
   mStream.write(2, "\r\n");
}

// Returns the commit result; a failure is reported only when a replace was pending.
bool FileObject::close()
{
   const std::string target = mStream.getTargetPath();
   const bool replacing = mStream.isReplacing();
   const bool ok = mStream.commit();
   if (!ok && replacing)
      Con::errorf("FileObject::close - could not write '%s'; the old file is kept.", target.c_str());
   delete[] mFileBuffer;
   mFileBuffer = nullptr;
   mBufferSize = 0;
   mCurPos = 0;
   return ok;
}
