#include "core/fileObject.h"

#include "console/console.h"
#include "core/resManager.h"

#include <cstring>

FileObject::FileObject() : mFileBuffer(nullptr), mBufferSize(0), mCurPos(0) {}

FileObject::~FileObject()
{
   close();
}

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

bool FileObject::openForRead(const char* fileName)
{
   char path[MaxFileName];
   const bool expanded = expand(fileName, path);
   close();
   if (!expanded || !gResourceManager) return false;

   Stream* stream = gResourceManager->openStream(path);
   if (!stream) return false;

   const U32 size = gResourceManager->getSize(path);
   mFileBuffer = new char[size + 1];
   U32 delivered = 0;
   if (size)
   {
      const U32 start = stream->getPosition();
      stream->read(size, mFileBuffer);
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

   const FileStream::AccessMode mode = append ? FileStream::AccessAppend : FileStream::AccessWrite;
   if (!gResourceManager->openFileForWrite(mStream, path, mode)) return false;
   if (append) mStream.setPosition(mStream.getStreamSize());
   return true;
}

bool FileObject::isEOF() const
{
   return mCurPos == mBufferSize;
}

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

void FileObject::close()
{
   mStream.close();
   delete[] mFileBuffer;
   mFileBuffer = nullptr;
   mBufferSize = 0;
   mCurPos = 0;
}
