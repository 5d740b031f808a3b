#ifndef CORE_CHUNKFILE_H
#define CORE_CHUNKFILE_H

// Chunk files: a tree of chunk objects, each identified by a four-character
// code, with a version and a data block the chunk's class writes and reads
// itself. Unknown or too-new chunk types load as UnknownChunks.
//
// File layout (little-endian): U32 magic 0x4B484354 ("TCHK"), U32 version 2,
// then one record per chunk, depth-first (a chunk's record, then its
// children's): U8 header length, the bit-packed header (compressed U32
// version, compressed U32 data size, the code as a bit-stream string of at
// most 4 characters, compressed U32 child count, 32-bit CRC), then the data.

#include "console/simSet.h"
#include "core/resManager.h"

class BitStream;
class Stream;

// Base of every chunk class; its group members are the chunks stored under it.
class SimChunk : public SimGroup
{
   typedef SimGroup Parent;

public:
   DeclareConsoleClass(SimChunk);

   SimChunk() {}

   // Four characters, the first in the low byte.
   virtual U32 getChunkFourCC() const { return 0x4B484353; } // "SCHK"
   virtual U32 getChunkVersion() const { return 1; }
   // crc is the stored CRC; nothing checks it.
   virtual void readChunk(BitStream& stream, U32 dataSize, U32 version, U32 crc, U32 fourCC);
   virtual void writeChunk(BitStream& stream);
   InternedString getFourCCString() const;

   // A new chunk of the class mapped to fourCC, or an UnknownChunk (with a warning).
   static SimChunk* createChunkFromFourCC(U32 fourCC);
   // Maps every registered chunk class by its code and registers the ".chunk"
   // resource type. Run after the class registry is set up.
   static void initChunkMappings();
};

// Text in a field "textData". Version 2 data: U32 n, U32 n, n bytes.
class TextChunk : public SimChunk
{
   typedef SimChunk Parent;

   InternedString mText;

public:
   DeclareConsoleClass(TextChunk);
   static void initPersistFields();

   TextChunk();
   U32 getChunkFourCC() const override { return 0x54584554; } // "TEXT"
   U32 getChunkVersion() const override { return 2; }
   void readChunk(BitStream& stream, U32 dataSize, U32 version, U32 crc, U32 fourCC) override;
   void writeChunk(BitStream& stream) override;

   InternedString getText() const { return mText; }
   void setText(const char* text);
};

// Keeps the raw data of a chunk whose type was unknown or too new and writes
// it back unchanged (under SimChunk's code and version).
class UnknownChunk : public SimChunk
{
   typedef SimChunk Parent;

   U8* mData = nullptr;
   U32 mDataSize = 0;
   U32 mStoredFourCC = 0;
   U32 mStoredVersion = 0;
   U32 mStoredCRC = 0;

public:
   DeclareConsoleClass(UnknownChunk);

   UnknownChunk() {}
   ~UnknownChunk() override;
   void readChunk(BitStream& stream, U32 dataSize, U32 version, U32 crc, U32 fourCC) override;
   void writeChunk(BitStream& stream) override;

   // Header values of the record it was loaded from.
   U32 getStoredFourCC() const { return mStoredFourCC; }
   U32 getStoredVersion() const { return mStoredVersion; }
   U32 getStoredCRC() const { return mStoredCRC; }

   const U8* getData() const { return mData; }
   U32 getDataSize() const { return mDataSize; }
};

// A chunk tree as a resource. It refers to its root and never deletes it:
// loaded chunks are registered objects in the Sim group "ChunkFileGroup".
class ChunkFile : public ResourceInstance
{
   SimObjectPtr<SimChunk> mRoot;

public:
   enum Constants : U32
   {
      Magic = 0x4B484354, // "TCHK"
      Version = 2,
      // Deeper trees are refused on load.
      MaxNestingDepth = 64,
   };

   SimChunk* getRoot() const { return mRoot; }
   void setRoot(SimChunk* root) { mRoot = root; }

   bool save(const char* path);
   bool save(Stream& stream);
   void saveInner(Stream& stream, SimObject* chunk);
   // Reads a whole tree (the Sim must be running); on any failure nothing is
   // kept and false is returned.
   bool load(Stream& stream);
   // A registered chunk with its children; null on a failed read or a tree
   // nested too deep.
   SimChunk* loadInner(Stream& stream, U32 depth = 0);

   // Compressed U32: flag (0); 4, 8, 16 or 24 bits behind flags; else 31
   // bits (values from 2^31 up lose their top bit).
   static void writeCompressedU32(BitStream& stream, U32 value);
   static U32 readCompressedU32(BitStream& stream);
};

#endif
