/*
 * Reads and writes trees of chunk objects as binary files, and maps four-character codes to chunk
 * classes. initChunkMappings fills a process-wide list of (code, class) pairs, and
 * createChunkFromFourCC searches that list for each record it loads. Saving walks the tree
 * depth-first through saveInner. Each chunk writes into one shared data bit stream, its header is
 * packed into a second shared stream, and both are then copied to the output. loadInner mirrors
 * this: it reads a header, checks the sizes, builds the chunk, lets it read its data, registers it
 * and recurses for the children. initChunkMappings must run before a ".chunk" resource can load,
 * since it registers that extension; without mappings every record loads as an UnknownChunk.
 */
#include "core/chunkFile.h"

#include <cstring>

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/safeFileStream.h"
#include "console/simBase.h"
#include "platform/platformMemory.h"
#include "console/consoleDoc.h"

namespace
{

// One entry of the code-to-class table; createChunkFromFourCC asks rep to create an instance for a
// matching code.
struct ChunkMapping
{
   U32 fourCC;
   AbstractClassRep* rep;
};

// A function-local static, so the table exists whenever it is first called, even during static
// initialisation.
Vector<ChunkMapping>& chunkMappings()
{
   static Vector<ChunkMapping> mappings;
   return mappings;
}

// The chunk writer's two shared streams.
InfiniteBitStream& chunkDataStream()
{
   // Each record's bytes are copied to the output before saveInner recurses, so nested calls can
   // reuse these two streams.
   static InfiniteBitStream stream;
   return stream;
}

InfiniteBitStream& chunkHeaderStream()
{
   static InfiniteBitStream stream;
   return stream;
}

// A U8 header length; the bit-packed header itself needs at most 27 bytes.
const U32 kMaxHeaderBytes = 255;
// Larger data sizes in a record are taken as damage, not allocated.
const U32 kMaxChunkDataSize = 64u << 20;

// Walks up the parent chain, so it is true for SimChunk itself and for any class derived from it.
bool isChunkClass(const AbstractClassRep* rep)
{
   for (const AbstractClassRep* r = rep; r; r = r->getParentClass())
      if (r == SimChunk::getStaticClassRep())
         return true;
   return false;
}

// The low byte becomes text[0]. A zero byte inside the code ends the text early, and text[4]
// always terminates it.
void fourCCText(U32 fourCC, char text[5])
{
   for (U32 i = 0; i < 4; i++)
      text[i] = char((fourCC >> (8 * i)) & 0xFF);
   text[4] = 0;
}

// The factory registered for ".chunk". On a failed load it deletes the ChunkFile and returns null;
// load has by then already deleted any chunks it built.
ResourceInstance* createChunkFile(Stream& stream)
{
   ChunkFile* file = new ChunkFile;
   if (!file->load(stream))
   {
      delete file;
      return nullptr;
   }
   return file;
}

} // namespace

// ---- SimChunk -------------------------------------------------------------------

ImplementConsoleClass(SimChunk);
ConsoleClassDoc(
    SimChunk,
    "The base of the chunks stored in chunk files: a chunk is identified by a four-character code and "
    "version, writes and reads its own data, and holds the chunks stored under it as group members.");

// A plain SimChunk has no payload: this reads nothing and writeChunk writes nothing, so its record
// has data size 0.
void SimChunk::readChunk(BitStream&, U32, U32, U32, U32)
{
}

void SimChunk::writeChunk(BitStream&)
{
}

InternedString SimChunk::getFourCCString() const
{
   char text[5];
   fourCCText(getChunkFourCC(), text);
   // Interned so the returned pointer outlives the local buffer.
   return gStringTable->insert(text, true);
}

// A linear search, so when two classes share a code the earlier mapping wins. The UnknownChunk
// fallback lets loading go on and keep the record's raw data.
SimChunk* SimChunk::createChunkFromFourCC(U32 fourCC)
{
   for (const ChunkMapping& m : chunkMappings())
   {
      if (m.fourCC != fourCC)
         continue;
      if (SimChunk* chunk = dynamic_cast<SimChunk*>(m.rep->create()))
         return chunk;
   }
   Con::warnf("SimChunk::createChunkFromFourCC - encountered unknown fourCC '%c%c%c%c'",
              char(fourCC >> 24), char(fourCC >> 16), char(fourCC >> 8), char(fourCC));
   return new UnknownChunk;
}

void SimChunk::initChunkMappings()
{
   Con::printf("Initializing chunk mappings...");
   // Cleared first so calling this again does not duplicate entries.
   chunkMappings().clear();
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->nextClass)
   {
      // Only chunk classes are instantiated to ask for their code.
      if (!isChunkClass(rep))
         continue;
      // Each chunk class is instantiated only to ask for its code, then deleted.
      ConsoleObject* object = rep->create();
      if (SimChunk* chunk = dynamic_cast<SimChunk*>(object))
      {
         Con::printf("   o '%s' maps to %s", chunk->getFourCCString(), rep->getClassName());
         chunkMappings().push_back({chunk->getChunkFourCC(), rep});
      }
      delete object;
   }
   if (gResourceManager)
      gResourceManager->registerExtension(".chunk", createChunkFile);
}

// ---- TextChunk ------------------------------------------------------------------

ImplementConsoleClass(TextChunk);
ConsoleClassDoc(TextChunk, "A chunk of a chunk file that holds one text of a script's choosing (textData).");

TextChunk::TextChunk()
{
   // The empty interned string keeps mText from being null, which strlen in writeChunk relies on.
   mText = gStringTable->insert("");
}

void TextChunk::initPersistFields()
{
   Parent::initPersistFields();
   addField("textData", TypeString, Offset(mText, TextChunk), 1, nullptr,
            "Any text, of any length, written to the chunk file as its length and its bytes; read back from an "
            "old (version 1) chunk it holds at most 255 bytes. Empty by default.");
}

void TextChunk::setText(const char* text)
{
   // Null is stored as the empty string.
   mText = gStringTable->insert(text ? text : "");
}

void TextChunk::writeChunk(BitStream& stream)
{
   // readChunk's version-2 branch reads this back as two U32 lengths followed by the bytes.
   const U32 length = U32(std::strlen(mText));
   stream.write(length);
   stream.writeLongString(length, mText);
}

void TextChunk::readChunk(BitStream& stream, U32 dataSize, U32 version, U32, U32)
{
   if (version == 1)
   {
      // U8 length and bytes (not the bit stream's own string format).
      char buffer[256];
      // The qualified call uses Stream's reader; buffer has room for 255 characters plus the
      // terminator.
      stream.Stream::readString(buffer);
      mText = gStringTable->insert(buffer);
      return;
   }
   // Versions above 2 never get here, because loadInner swaps in an UnknownChunk for them. Any
   // other version leaves mText as it was.
   if (version != 2)
      return;

   U32 outer = 0, inner = 0;
   stream.read(&outer);
   stream.read(&inner);
   // Both lengths come from the file: the text must fit in this chunk's data.
   if (!stream.isValid() || inner > outer || inner > dataSize)
   {
      mText = gStringTable->insert("");
      return;
   }
   // One extra zeroed byte keeps the text terminated even if the read stops short.
   char* buffer = static_cast<char*>(Platform::memoryAlloc(inner + 1));
   std::memset(buffer, 0, inner + 1);
   stream.read(inner, buffer);
   // A failed read yields empty text rather than a partial one.
   mText = gStringTable->insert(stream.isValid() ? buffer : "");
   Platform::memoryFree(buffer);
}

// ---- UnknownChunk ---------------------------------------------------------------

ImplementConsoleClass(UnknownChunk);
ConsoleClassDoc(UnknownChunk, "Stands for a chunk whose type this program does not know, or whose version is "
                              "too new: it keeps the chunk's raw data and writes it back unchanged.");

UnknownChunk::~UnknownChunk()
{
   Platform::memoryFree(mData);
}

// Frees any earlier data so a second call does not leak. The header values are stored even when
// the data is refused for being longer than the stream; the chunk then writes nothing back.
void UnknownChunk::readChunk(BitStream& stream, U32 dataSize, U32 version, U32 crc, U32 fourCC)
{
   Platform::memoryFree(mData);
   mData = nullptr;
   mDataSize = 0;
   mStoredFourCC = fourCC;
   mStoredVersion = version;
   mStoredCRC = crc;
   if (dataSize > stream.getStreamSize())
      return;
   // At least one byte, so a zero size still gets a real block.
   mData = static_cast<U8*>(Platform::memoryAlloc(getMax<U32>(dataSize, 1)));
   stream.read(dataSize, mData);
   mDataSize = dataSize;
}

void UnknownChunk::writeChunk(BitStream& stream)
{
   // An empty chunk writes nothing, so its saved record has data size 0.
   if (mDataSize)
      stream.write(mDataSize, mData);
}

// ---- ChunkFile ------------------------------------------------------------------

void ChunkFile::writeCompressedU32(BitStream& s, U32 value)
{
   // Each flag says whether the value fits the next width. Example: 200 writes false (not zero),
   // false (above 0xF), true (fits 8 bits), then 8 bits: 11 bits in all. Zero costs a single bit.
   if (s.writeFlag(value == 0))
      return;
   if (s.writeFlag(value <= 0xF))
      s.writeInt(S32(value), 4);
   else if (s.writeFlag(value <= 0xFF))
      s.writeInt(S32(value), 8);
   else if (s.writeFlag(value <= 0xFFFF))
      s.writeInt(S32(value), 16);
   else if (s.writeFlag(value <= 0xFFFFFF))
      s.writeInt(S32(value), 24);
   else
      s.writeInt(S32(value), 31);
}

// Reads the flags in the same order writeCompressedU32 writes them; the two must change together.
U32 ChunkFile::readCompressedU32(BitStream& s)
{
   if (s.readFlag())
      return 0;
   if (s.readFlag())
      return U32(s.readInt(4));
   if (s.readFlag())
      return U32(s.readInt(8));
   if (s.readFlag())
      return U32(s.readInt(16));
   if (s.readFlag())
      return U32(s.readInt(24));
   return U32(s.readInt(31));
}

bool ChunkFile::save(const char* path)
{
   chunkDataStream().reset();
   SafeFileStream file;
   // The replace stream keeps the old file until commit succeeds.
   if (!gResourceManager || !gResourceManager->openFileForReplace(file, path))
   {
      Con::errorf("ChunkFile::save - cannot open '%s' for write.", path);
      return false;
   }
   // The old file is replaced only by a complete new one.
   if (!save(file) || !file.commit())
   {
      file.discard();
      Con::errorf("ChunkFile::save - could not write '%s'; the old file is kept.", path);
      return false;
   }
   return true;
}

// Two plain U32s (magic, version) come before the first record. Any write failure along the way
// shows in the final status check.
bool ChunkFile::save(Stream& stream)
{
   InfiniteBitStream& data = chunkDataStream();
   data.reset();
   stream.write(U32(Magic));
   stream.write(U32(Version));
   saveInner(stream, mRoot);
   data.reset();
   data.compact();
   return stream.getStatus() == Stream::StatusOk;
}

// Writes one record for object, then recurses into its children in group order. A non-chunk object
// gets a placeholder record with child count 0, so readers still see one record per child.
void ChunkFile::saveInner(Stream& stream, SimObject* object)
{
   InfiniteBitStream& data = chunkDataStream();
   InfiniteBitStream& header = chunkHeaderStream();
   SimChunk* chunk = dynamic_cast<SimChunk*>(object);

   // The CRC covers the whole buffer: zeroed first so it depends only on the data.
   data.reset();
   // Zeroing the whole buffer matters because the CRC below covers getStreamSize bytes, not only
   // what writeChunk wrote.
   std::memset(data.getBuffer(), 0, data.getStreamSize());
   header.reset();
   if (chunk)
   {
      chunk->writeChunk(data);
      writeCompressedU32(header, chunk->getChunkVersion());
      // The data size is known here because writeChunk has already run.
      writeCompressedU32(header, data.getPosition());
      // The code is written with a length limit of 4.
      header.writeString(chunk->getFourCCString(), 4);
      writeCompressedU32(header, chunk->size());
      header.writeInt(S32(calculateCRC(InitialCRC, data.getStreamSize(), data.getBuffer())), 32);
   }
   else
   {
      // Placeholder record, so the parent's child count still matches.
      writeCompressedU32(header, 0);
      writeCompressedU32(header, 0);
      header.writeString("", 4);
      writeCompressedU32(header, 0);
      header.writeInt(0, 32);
   }

   // A single byte for the header length; kMaxHeaderBytes bounds it.
   stream.write(U8(header.getPosition()));
   stream.write(header.getPosition(), header.getBuffer());
   if (chunk)
      stream.write(data.getPosition(), data.getBuffer());
   data.reset();
   header.reset();

   if (!chunk)
      return;
   // Children follow their parent's record, and their number matches the child count in its
   // header, which is how loadInner's loop finds them.
   for (U32 i = 0; i < chunk->size(); i++)
   {
      SimObject* child = chunk->at(i);
      // A non-chunk child is still recursed into, so it yields a placeholder record.
      if (!dynamic_cast<SimChunk*>(child))
         Con::errorf("ChunkFile::saveInner - got unexpected class '%s' as child of object %d!",
                     child->getClassName(), S32(chunk->getId()));
      saveInner(stream, child);
   }
}

bool ChunkFile::load(Stream& stream)
{
   U32 magic = 0, version = 0;
   // Checks run in order: magic, then version, then that the Sim is running; only after that is
   // any chunk built.
   if (!stream.read(&magic) || magic != Magic)
   {
      Con::errorf("ChunkFile::load - unexpected header value!");
      return false;
   }
   // A failed read leaves version at 0, which is then reported as a version from the past.
   stream.read(&version);
   if (version != Version)
   {
      if (version < Version)
         Con::errorf("ChunkFile::load - encountered file header version from the past!");
      else
         Con::errorf("ChunkFile::load - encountered file header version from the future!");
      return false;
   }

   if (!Sim::isActive())
   {
      Con::errorf("ChunkFile::load - the simulation is not running.");
      return false;
   }
   SimChunk* root = loadInner(stream);
   if (!root)
      return false;
   // mRoot changes only on success; the root goes into ChunkFileGroup, which keeps the tree alive
   // after the ChunkFile is gone.
   mRoot = root;
   Sim::getChunkFileGroup()->addObject(root);
   return true;
}

SimChunk* ChunkFile::loadInner(Stream& stream, U32 depth)
{
   // The root is depth 0, so a tree can have at most 64 levels; this stops a file from driving
   // unbounded recursion.
   if (depth >= MaxNestingDepth)
   {
      Con::errorf("ChunkFile::loadInner - chunks nested deeper than %d levels; giving up.", S32(MaxNestingDepth));
      return nullptr;
   }

   U8 headerLength = 0;
   // The length is a U8, so 255 bytes always hold the header.
   U8 headerBytes[kMaxHeaderBytes];
   if (!stream.read(&headerLength) || !stream.read(headerLength, headerBytes))
   {
      Con::errorf("ChunkFile::loadInner - unexpected end of chunk data.");
      return nullptr;
   }
   BitStream header(headerBytes, headerLength);
   const U32 version = readCompressedU32(header);
   const U32 dataSize = readCompressedU32(header);
   // 256 bytes covers the longest string that a byte length prefix allows.
   char codeText[256];
   header.readString(codeText);
   const U32 childCount = readCompressedU32(header);
   const U32 crc = U32(header.readInt(32));
   // Running past the header bytes while reading any field shows up here.
   if (!header.isValid())
   {
      Con::errorf("ChunkFile::loadInner - malformed chunk header.");
      return nullptr;
   }

   // The data must be in the stream before anything is allocated for it.
   if (dataSize > kMaxChunkDataSize ||
       (stream.hasCapability(Stream::CanPosition) && dataSize > stream.getStreamSize() - stream.getPosition()))
   {
      // Example: at position 100 of a 150-byte stream, a data size of 60 is more than the 50 bytes
      // left. The 64 MiB cap also covers streams that cannot report their position.
      Con::errorf("ChunkFile::loadInner - chunk data runs past the end of the file.");
      return nullptr;
   }

   // The code is rebuilt with the first character in the low byte. It stops at a NUL, so a shorter
   // code leaves the high bytes zero.
   U32 fourCC = 0;
   for (U32 i = 0; i < 4 && codeText[i]; i++)
      fourCC |= U32(U8(codeText[i])) << (8 * i);
   char codeString[5];
   fourCCText(fourCC, codeString);

   SimChunk* chunk = SimChunk::createChunkFromFourCC(fourCC);
   // A record newer than its class supports becomes an UnknownChunk, which keeps the raw bytes
   // instead of misreading them.
   if (chunk->getChunkVersion() < version)
   {
      Con::warnf("ChunkFile::loadInner - found a '%s' chunk with version %d; highest supported version is %d. "
                 "Treating as unknown chunk...",
                 codeString, S32(version), S32(chunk->getChunkVersion()));
      delete chunk;
      chunk = new UnknownChunk;
   }

   // At least one byte, so a zero data size still gets a real block.
   U8* block = static_cast<U8*>(Platform::memoryAlloc(getMax<U32>(dataSize, 1)));
   if (!stream.read(dataSize, block))
   {
      Platform::memoryFree(block);
      delete chunk;
      Con::errorf("ChunkFile::loadInner - unexpected end of chunk data.");
      return nullptr;
   }
   // The chunk reads from a stream bounded to exactly this record's data.
   BitStream data(block, S32(dataSize));
   chunk->readChunk(data, dataSize, version, crc, fourCC);
   // Freed right after readChunk, so chunks must copy anything they keep (TextChunk interns its
   // text, UnknownChunk allocates its own copy).
   Platform::memoryFree(block);

   if (!chunk->registerObject())
   {
      delete chunk;
      Con::errorf("ChunkFile::loadInner - cannot register a '%s' chunk.", codeString);
      return nullptr;
   }
   // Children are loaded at depth + 1. A failure deletes this chunk and its subtree and returns
   // null up the chain, so load keeps nothing.
   for (U32 i = 0; i < childCount; i++)
   {
      SimChunk* child = loadInner(stream, depth + 1);
      if (!child)
      {
         // Takes the children loaded so far with it.
         chunk->deleteObject();
         return nullptr;
      }
      chunk->addObject(child);
   }
   return chunk;
}

// ---- console functions ------------------------------------------------------------

ConsoleFunction(saveChunkFile, bool, 3, 3, "(SimChunk chunk, Filename file)Write a chunk hierarchy to a file.")
{
   // argv[1] names or numbers the root chunk, argv[2] is the path.
   SimChunk* chunk = dynamic_cast<SimChunk*>(Sim::findObject(argv[1]));
   if (!chunk)
   {
      Con::errorf("writeChunkFile - Unable to locate root chunk '%s'", argv[1]);
      return false;
   }
   ChunkFile* file = new ChunkFile;
   file->setRoot(chunk);
   const bool ok = file->save(argv[2]);
   if (!ok)
      Con::errorf("writeChunkFile - Failed to save '%s' to '%s'", argv[1], argv[2]);
   // ChunkFile never deletes its root, so the tree survives this delete.
   delete file;
   return ok;
}

ConsoleFunction(loadChunkFile, S32, 2, 2, "(Filename file)Read a chunk hierarchy from a file.")
{
   // The handle unlocks the resource again on return; the chunks stay in
   // ChunkFileGroup.
   Resource<ChunkFile> file;
   if (gResourceManager)
      file = gResourceManager->load(argv[1]);
   // Returns the root's id, or 0 when the file could not be loaded.
   if (!file.getObject() || !file.getInstance() || !file->getRoot())
   {
      Con::errorf("loadChunkFile - failed to open '%s'", argv[1]);
      return 0;
   }
   return S32(file->getRoot()->getId());
}
