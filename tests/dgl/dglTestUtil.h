#ifndef TESTS_DGL_DGLTESTUTIL_H
#define TESTS_DGL_DGLTESTUTIL_H

// Helpers shared by the bitmap and texture tests: a growable in-memory stream
// for writing, a temporary working folder, and small bitmap builders.

#include "core/memStream.h"
#include "core/stream.h"
#include "dgl/gBitmap.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace DglTest
{
// Write-only stream that collects everything written.
class VectorStream : public Stream
{
public:
   std::vector<U8> bytes;
   VectorStream() { setStatus(StatusOk); }
   bool hasCapability(U32 bits) const override { return (bits & ~U32(CanWrite)) == 0; }
   U32 getPosition() const override { return U32(bytes.size()); }
   bool setPosition(U32) override { return false; }
   U32 getStreamSize() override { return U32(bytes.size()); }

protected:
   bool _read(U32, void*) override
   {
      setStatus(StatusNotAllowed);
      return false;
   }
   bool _write(U32 size, const void* buffer) override
   {
      const U8* p = static_cast<const U8*>(buffer);
      bytes.insert(bytes.end(), p, p + size);
      setStatus(StatusOk);
      return true;
   }
};

// Read stream over a copy of the bytes.
class BytesReader
{
public:
   explicit BytesReader(const std::vector<U8>& data)
       : mData(data.empty() ? std::vector<U8>(1) : data), mStream(U32(data.size()), mData.data(), true, false)
   {
   }
   Stream& stream() { return mStream; }

private:
   std::vector<U8> mData;
   MemStream mStream;
};

// A fresh folder under the system temp folder that is the current directory
// while the object lives; removed afterwards.
class TempWorkingFolder
{
public:
   TempWorkingFolder()
   {
      std::string pattern = (std::filesystem::temp_directory_path() / "kg-dgl-XXXXXX").string();
      std::vector<char> buffer(pattern.begin(), pattern.end());
      buffer.push_back('\0');
      mPath = mkdtemp(buffer.data());
      mSaved = Platform::getCurrentDirectory();
      Platform::setCurrentDirectory(mPath.c_str());
   }
   ~TempWorkingFolder()
   {
      Platform::setCurrentDirectory(mSaved.c_str());
      std::error_code ignored;
      std::filesystem::remove_all(mPath, ignored);
   }
   void write(const std::string& relative, const std::vector<U8>& bytes) const
   {
      const std::filesystem::path full = std::filesystem::path(mPath) / relative;
      std::filesystem::create_directories(full.parent_path());
      std::ofstream out(full, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
   }
   void remove(const std::string& relative) const
   {
      std::error_code ignored;
      std::filesystem::remove(std::filesystem::path(mPath) / relative, ignored);
   }
   const std::string& path() const { return mPath; }

private:
   std::string mPath;
   std::string mSaved;
};

// A bitmap whose level-0 pixels are set by fn(x, y) -> ColorI.
template <class Fn> GBitmap* makeBitmap(U32 w, U32 h, GBitmap::BitmapFormat format, Fn fn)
{
   GBitmap* bitmap = new GBitmap(w, h, false, format);
   for (U32 y = 0; y < h; y++)
      for (U32 x = 0; x < w; x++)
         bitmap->setColor(x, y, fn(x, y));
   return bitmap;
}

std::vector<U8> encodePNG(const GBitmap& bitmap);
std::vector<U8> encodeJPEG(const GBitmap& bitmap);
} // namespace DglTest

#endif
