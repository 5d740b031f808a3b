/*
 * Helpers for the zip tests: byte vectors, repeatable pattern data, raw deflate through
 * ZipSubWStream and raw inflate through zlib, an archive builder, and temporary folders.
 * ArchiveBuilder lays out each member as local header, name, data and an optional data descriptor,
 * followed by the central directory and the end record. Tests add members, may edit the public
 * members vector (for example descriptor), then call build, which writes everything through one
 * MemStream in a single pass. WorkingFolder also switches the current directory and
 * XDG_DOCUMENTS_DIR for its lifetime and restores both afterwards.
 */
#ifndef TESTS_CORE_ZIPTESTARCHIVE_H
#define TESTS_CORE_ZIPTESTARCHIVE_H

// Builds small zip volumes in memory for tests, and gives each test a private
// temporary folder that is removed afterwards.

#include "core/memStream.h"
#include "platform/platform.h"
#include "core/zipHeaders.h"
#include "core/zipSubStream.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ZipTest
{
typedef std::vector<U8> Bytes;

inline Bytes toBytes(const std::string& text)
{
   return Bytes(text.begin(), text.end());
}

// Deterministic bytes that deflate to more than one 4 KB input buffer.
inline Bytes patternBytes(U32 count, U32 seed = 1)
{
   Bytes bytes(count);
   U32 state = seed;
   for (U32 i = 0; i < count; i++)
   {
      // A linear congruential step; only its top byte is used, as noise.
      state = state * 1103515245u + 12345u;
      // Mostly text-like runs with some noise so the result is not tiny.
      bytes[i] = (i % 64 < 48) ? U8('a' + (i / 64) % 26) : U8(state >> 24);
   }
   return bytes;
}

// Raw deflate through the engine's own write stream.
inline Bytes deflateBytes(const Bytes& data)
{
   // Sized at 1.5 times the input plus 1024 to leave room for data that does not compress, then
   // trimmed to the bytes written.
   Bytes out(data.size() + data.size() / 2 + 1024);
   MemStream memory(U32(out.size()), out.data(), false, true);
   ZipSubWStream deflater;
   deflater.attachStream(&memory);
   // Empty input skips the write, but detach still ends the stream.
   if (!data.empty()) deflater.write(U32(data.size()), data.data());
   deflater.detachStream();
   out.resize(memory.getPosition());
   return out;
}

// Raw inflate through zlib itself, up to the end of the deflated data.
inline Bytes inflateBytes(const Bytes& data)
{
   Bytes out;
   z_stream z;
   std::memset(&z, 0, sizeof(z));
   // -15 selects raw deflate; if initialization fails, the result is empty.
   if (inflateInit2(&z, -15) != Z_OK) return out;
   z.next_in = const_cast<Bytef*>(data.data());
   z.avail_in = uInt(data.size());
   U8 piece[4096];
   int result = Z_OK;
   // Loops while inflate returns Z_OK and stops at Z_STREAM_END or any error, keeping what was
   // produced, so truncated input gives partial output.
   while (result == Z_OK)
   {
      z.next_out = piece;
      z.avail_out = sizeof(piece);
      result = inflate(&z, Z_NO_FLUSH);
      // Appends the bytes produced this round, which is the piece size minus what is left unused.
      out.insert(out.end(), piece, piece + (sizeof(piece) - z.avail_out));
   }
   inflateEnd(&z);
   return out;
}

class ArchiveBuilder
{
public:
   struct Member
   {
      std::string name;
      U16 method;
      Bytes data; // as stored
      // For every add method except addRaw, uncompressedSize and crc describe the original bytes.
      U32 uncompressedSize;
      U32 crc;
      // CRC and sizes after the data (flag bit 3), zeros in the local header.
      bool descriptor = false;
   };

   void addStored(const std::string& name, const Bytes& data) { add(name, Zip::MethodStored, data, data); }
   void addDeflated(const std::string& name, const Bytes& data)
   {
      add(name, Zip::MethodDeflated, deflateBytes(data), data);
   }
   // A folder is just a name, typically ending in a slash, with no data.
   void addFolder(const std::string& name) { add(name, Zip::MethodStored, Bytes(), Bytes()); }
   // Stored bytes labelled with any method number.
   void addWithMethod(const std::string& name, U16 method, const Bytes& data)
   {
      add(name, method, data, data);
   }
   // Raw member bytes with a declared uncompressed size; the CRC-32 is that
   // of what the bytes really hold.
   void addRaw(const std::string& name, U16 method, const Bytes& stored, U32 uncompressedSize)
   {
      // For deflated data the CRC covers the inflated bytes, so it matches the content while the
      // declared size may not.
      const Bytes held = method == Zip::MethodDeflated ? inflateBytes(stored) : stored;
      const U32 crc = U32(crc32(0L, held.data(), uInt(held.size())));
      members.push_back(Member{name, method, stored, uncompressedSize, crc});
   }

   Bytes build(const std::string& trailingComment = std::string()) const
   {
      // 64 KB for headers plus twice the member and name bytes; the buffer is trimmed to what was
      // written.
      Bytes out(64 * 1024 + totalSize() * 2);
      MemStream s(U32(out.size()), out.data(), true, true);
      std::vector<U32> offsets;
      for (const Member& m : members)
      {
         // Each local header's offset is kept for its central header.
         offsets.push_back(s.getPosition());
         ZipLocalFileHeader local;
         // Zeroing leaves every field not set here, such as times and extra lengths, at 0.
         memset(&local, 0, sizeof(local));
         local.signature = Zip::LocalHeaderSignature;
         local.versionNeeded = 20;
         local.compressionMethod = m.method;
         local.crc32 = m.crc;
         local.compressedSize = U32(m.data.size());
         local.uncompressedSize = m.uncompressedSize;
         local.nameLength = U16(m.name.size());
         if (m.descriptor)
         {
            local.flags = Zip::FlagDataDescriptor;
            // With a descriptor, the local header carries zeros; the real values follow the data
            // and also go in the central header.
            local.crc32 = local.compressedSize = local.uncompressedSize = 0;
         }
         local.writeFixed(&s);
         s.write(U32(m.name.size()), m.name.data());
         if (!m.data.empty()) s.write(U32(m.data.size()), m.data.data());
         if (m.descriptor)
         {
            // The descriptor holds the signature, the CRC, the compressed size and the
            // uncompressed size, in that order.
            s.write(Zip::DataDescriptorSignature);
            s.write(m.crc);
            s.write(U32(m.data.size()));
            s.write(m.uncompressedSize);
         }
      }
      const U32 dirStart = s.getPosition();
      for (size_t i = 0; i < members.size(); i++)
      {
         const Member& m = members[i];
         ZipCentralDirHeader central;
         memset(&central, 0, sizeof(central));
         central.signature = Zip::CentralHeaderSignature;
         central.versionMadeBy = 20;
         central.versionNeeded = 20;
         central.compressionMethod = m.method;
         central.flags = m.descriptor ? U16(Zip::FlagDataDescriptor) : U16(0);
         central.crc32 = m.crc;
         central.compressedSize = U32(m.data.size());
         central.uncompressedSize = m.uncompressedSize;
         central.nameLength = U16(m.name.size());
         central.localHeaderOffset = offsets[i];
         central.write(&s);
         s.write(U32(m.name.size()), m.name.data());
      }
      const U32 dirEnd = s.getPosition();
      ZipEndOfCentralDir end;
      memset(&end, 0, sizeof(end));
      end.signature = Zip::EndOfCentralDirSignature;
      // A single-disk volume: the entries on this disk equal the total.
      end.entriesOnDisk = end.totalEntries = U16(members.size());
      end.centralDirSize = dirEnd - dirStart;
      end.centralDirOffset = dirStart;
      // The comment text, if any, follows the end record and is counted in its length field.
      end.commentLength = U16(trailingComment.size());
      end.write(&s);
      if (!trailingComment.empty()) s.write(U32(trailingComment.size()), trailingComment.data());
      out.resize(s.getPosition());
      return out;
   }

   std::vector<Member> members;

private:
   void add(const std::string& name, U16 method, const Bytes& stored, const Bytes& original)
   {
      // The CRC and size come from the original bytes, while stored may be the compressed form.
      const U32 crc = U32(crc32(0L, original.data(), uInt(original.size())));
      members.push_back(Member{name, method, stored, U32(original.size()), crc});
   }
   size_t totalSize() const
   {
      size_t total = 0;
      for (const Member& m : members)
         total += m.data.size() + m.name.size();
      return total;
   }
};

inline void writeFile(const std::string& path, const Bytes& bytes)
{
   // Creates any missing parent folders, and truncates an existing file.
   std::filesystem::create_directories(std::filesystem::path(path).parent_path());
   std::ofstream file(path, std::ios::binary | std::ios::trunc);
   file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes readFile(const std::string& path)
{
   std::ifstream file(path, std::ios::binary);
   // A missing file gives an empty result.
   return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A fresh folder under the system temp folder, removed with everything in it.
class TempFolder
{
public:
   TempFolder()
   {
      std::random_device random;
      const std::filesystem::path base = std::filesystem::temp_directory_path();
      for (;;)
      {
         // The name is built from two random numbers, and the loop retries until create_directory
         // makes a new folder, since it returns false if the folder already exists.
         mPath = base / ("kgtest-" + std::to_string(random()) + std::to_string(random()));
         if (std::filesystem::create_directory(mPath)) break;
      }
   }
   ~TempFolder()
   {
      std::error_code ignored;
      // The error_code overload keeps the destructor from throwing and ignores failures.
      std::filesystem::remove_all(mPath, ignored);
   }
   TempFolder(const TempFolder&) = delete;
   TempFolder& operator=(const TempFolder&) = delete;

   std::string path() const { return mPath.string(); }
   std::string file(const std::string& relative) const { return (mPath / relative).string(); }

private:
   std::filesystem::path mPath;
};
// A TempFolder that is the current directory, with the user data folder
// inside it, for as long as it lives.
class WorkingFolder : public TempFolder
{
public:
   WorkingFolder()
   {
      mSavedDirectory = Platform::getCurrentDirectory();
      Platform::setCurrentDirectory(path().c_str());
      // Remembers whether the variable existed, so the destructor can unset it instead of leaving
      // it empty.
      if (const char* documents = getenv("XDG_DOCUMENTS_DIR"))
      {
         mHadDocuments = true;
         mSavedDocuments = documents;
      }
      // Points XDG_DOCUMENTS_DIR at a userdata folder inside the temporary folder, overwriting any
      // earlier value.
      setenv("XDG_DOCUMENTS_DIR", file("userdata").c_str(), 1);
   }
   ~WorkingFolder()
   {
      // Runs before the TempFolder destructor, so the directory is switched back before the folder
      // is removed.
      Platform::setCurrentDirectory(mSavedDirectory.c_str());
      if (mHadDocuments)
         setenv("XDG_DOCUMENTS_DIR", mSavedDocuments.c_str(), 1);
      else
         unsetenv("XDG_DOCUMENTS_DIR");
   }

private:
   std::string mSavedDirectory;
   std::string mSavedDocuments;
   bool mHadDocuments = false;
};
} // namespace ZipTest

#endif
