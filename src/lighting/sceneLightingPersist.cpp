// The lighting cache: chunk records, the file name, loading and saving, and
// purging old or surplus cache files.

#include "lighting/sceneLighting.h"

#include "console/console.h"
#include "core/crc.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/safeFileStream.h"
#include "core/zipSubStream.h"
#include "dgl/gBitmap.h"
#include "dgl/imageBudget.h"
#include "interior/interiorInstance.h"
#include "lighting/qkDynamicLighting.h"
#include "platform/platform.h"
#include "terrain/terrData.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

// Reads and writes the lighting cache file, and prunes cache files on disk. A file holds a
// version, a chunk count and typed chunks, each starting with its CRC. The mission chunk comes
// first, then one interior or terrain chunk per proxy, in mProxies order. Terrain chunks carry a
// 512 by 512 PNG of packed 5-bit values. Interior chunks carry a size-prefixed section of lightmap
// deltas and a size-prefixed deflated section of vertex colours. Each count is bounded by the
// bytes left and by one ImageBudget per file. purgeLightingCache deletes other-version files,
// then, past a size limit, files chosen by preference.
extern bool gSceneLightingVertexLightingAtStart;

namespace
{
// The number of values in a terrain lightmap: one per pixel of the 512 by 512 image.
const U32 LightMapValues = 512 * 512;
// Bound on a decompressed vertex section: far beyond any real interior.
const U32 MaxVertexSection = 64u << 20;


// Returns the bytes between the position and the end, or 0 when the position is past the end.
// Counts read from the file are checked against this.
U32 bytesLeft(Stream& stream)
{
   const U32 size = stream.getStreamSize();
   const U32 position = stream.getPosition();
   return size > position ? size - position : 0;
}

bool readCountedU32s(Stream& stream, Vector<U32>& out)
{
   U32 count;
   if (!stream.read(&count)) return false;
   // A count larger than the remaining bytes could hold, at four bytes each, is refused before
   // setSize. A forged count therefore cannot allocate more than the stream could fill.
   if (count > bytesLeft(stream) / 4) return false;
   out.setSize(count);
   for (U32 i = 0; i < count; i++)
      if (!stream.read(&out[i])) return false;
   return true;
}

bool writeCountedU32s(Stream& stream, const Vector<U32>& values)
{
   if (!stream.write(U32(values.size()))) return false;
   for (U32 v : values)
      if (!stream.write(v)) return false;
   return true;
}

// Reads count colours without trusting count: the list grows only as the
// bytes arrive.
bool readColours(Stream& stream, U32 count, Vector<ColorI>& out)
{
   // Colours arrive in blocks of up to 4096, four bytes each in red, green, blue, alpha order, so
   // memory grows only with data actually read. On a short stream the read fails part way, leaving
   // the colours read so far in out.
   U8 block[4096 * 4];
   while (count)
   {
      const U32 n = count < 4096 ? count : 4096;
      if (!stream.read(n * 4, block)) return false;
      for (U32 i = 0; i < n; i++)
         out.push_back(ColorI(block[i * 4], block[i * 4 + 1], block[i * 4 + 2], block[i * 4 + 3]));
      count -= n;
   }
   return true;
}

// Writes four bytes per colour in red, green, blue, alpha order, the layout readColours expects.
bool writeColours(Stream& stream, const ColorI* colours, U32 count)
{
   for (U32 i = 0; i < count; i++)
   {
      const U8 bytes[4] = {colours[i].red, colours[i].green, colours[i].blue, colours[i].alpha};
      if (!stream.write(4, bytes)) return false;
   }
   return true;
}

// Writes 0, then the section, then patches the word with the section's size.
template <class F> bool writeSized(Stream& stream, F&& body)
{
   // The stored size excludes the size word itself: a word at 100 followed by a body ending at 140
   // is patched to 36.
   const U32 sizePosition = stream.getPosition();
   if (!stream.write(U32(0))) return false;
   if (!body()) return false;
   const U32 end = stream.getPosition();
   return stream.setPosition(sizePosition) && stream.write(U32(end - sizePosition - 4)) && stream.setPosition(end);
}

// A nonzero profile quality makes interior deltas use writeBitmap instead of PNG, and the same
// flag goes to the image reader on load.
bool isDraftQuality()
{
   return gQkLightingProfileQuality != 0;
}

bool isHexName(const char* text, size_t length)
{
   // Empty text is not a hex name.
   if (!length) return false;
   for (size_t i = 0; i < length; i++)
      if (!isxdigit(U8(text[i]))) return false;
   return true;
}
} // namespace

// ---- chunks -----------------------------------------------------------------

bool SceneLighting::PersistInfo::PersistChunk::read(Stream& stream)
{
   // Every chunk begins with its CRC word.
   return stream.read(&chunkCRC);
}

bool SceneLighting::PersistInfo::PersistChunk::write(Stream& stream)
{
   return stream.write(chunkCRC);
}

bool SceneLighting::PersistInfo::TerrainChunk::read(Stream& stream)
{
   // Uses the file-wide budget that PersistInfo::read sets, or a budget sized to this stream when
   // the chunk is read alone.
   if (!PersistChunk::read(stream)) return false;
   ImageBudget own(stream.getStreamSize());
   GBitmap bitmap;
   if (!(budget ? *budget : own).read(stream, bitmap, false, "SceneLighting::PersistInfo::read")) return false;
   // Anything other than a 512 by 512 RGB image is refused.
   if (bitmap.getWidth() != 512 || bitmap.getHeight() != 512 || bitmap.getFormat() != GBitmap::RGB) return false;
   lightMapData.resize(LightMapValues);
   const U8* bits = bitmap.getBits();
   for (U32 i = 0; i < LightMapValues; i++)
   {
      const U8* p = bits + i * 3;
      // The low five bits of each channel go to bits 11-15, 6-10 and 1-5, and bit 0 is always set.
      // So (31,0,1) gives 31*2048 + 0 + 2 + 1 = 63491.
      lightMapData[i] = U16(U32(p[0] & 31) * 2048 + U32(p[1] & 31) * 64 + U32(p[2] & 31) * 2 + 1);
   }
   return true;
}

bool SceneLighting::PersistInfo::TerrainChunk::write(Stream& stream)
{
   // Writes nothing at all unless the lightmap has exactly 512 by 512 values.
   if (lightMapData.size() != LightMapValues || !PersistChunk::write(stream)) return false;
   GBitmap bitmap(512, 512, false, GBitmap::RGB);
   U8* bits = bitmap.getBits();
   for (U32 i = 0; i < LightMapValues; i++)
   {
      const U16 value = lightMapData[i];
      // Reverses the packing in read: 63491 gives 31, 0 and 1. Bit 0 is dropped here, and read
      // sets it again.
      bits[i * 3] = U8(value >> 11);
      bits[i * 3 + 1] = U8((value >> 6) & 31);
      bits[i * 3 + 2] = U8(((value & 0xFF) >> 1) & 31);
   }
   return bitmap.writePNG(stream);
}

// The chunk owns its delta bitmaps, including any pushed before a failed read.
SceneLighting::PersistInfo::InteriorChunk::~InteriorChunk()
{
   for (GBitmap* bitmap : lightMapDeltas)
      delete bitmap;
}

bool SceneLighting::PersistInfo::InteriorChunk::read(Stream& stream)
{
   if (!PersistChunk::read(stream)) return false;
   ImageBudget own(stream.getStreamSize());
   ImageBudget& images = budget ? *budget : own;
   U32 sectionSize;
   // The lightmap section starts with its byte size, which must fit in what is left. sectionEnd
   // lets the reader skip the section, or check that the deltas used it exactly.
   if (!stream.read(&sectionSize) || sectionSize > bytesLeft(stream)) return false;
   const U32 sectionEnd = stream.getPosition() + sectionSize;
   // With vertex lighting on at start the deltas are not needed, so the section is skipped unread.
   if (gSceneLightingVertexLightingAtStart)
   {
      if (!stream.setPosition(sectionEnd)) return false;
   }
   else
   {
      if (!readCountedU32s(stream, detailLightMapCounts) || !readCountedU32s(stream, lightMapIndices)) return false;
      U32 stored = 0;
      // The per-level counts must add up to the number of indices, and the bitmap count must equal
      // both. The running check stops the sum as soon as it passes the index count.
      for (U32 count : detailLightMapCounts)
      {
         stored += count;
         if (stored > lightMapIndices.size()) return false;
      }
      U32 bitmapCount;
      if (!stream.read(&bitmapCount) || bitmapCount != lightMapIndices.size() || stored != bitmapCount)
         return false;
      for (U32 i = 0; i < bitmapCount; i++)
      {
         // The bitmap is pushed before it is read, so a half-read one is still owned by the chunk
         // and freed by the destructor.
         GBitmap* bitmap = new GBitmap;
         lightMapDeltas.push_back(bitmap);
         if (!images.read(stream, *bitmap, isDraftQuality(), "SceneLighting::PersistInfo::read")) return false;
         // Each delta must be RGB and must not read past the section's end.
         if (bitmap->getFormat() != GBitmap::RGB || stream.getPosition() > sectionEnd) return false;
      }
      if (stream.getPosition() != sectionEnd) return false;
   }

   U32 vertexSize;
   // The vertex section is a byte size followed by that many deflated bytes, which are read whole
   // into packed.
   if (!stream.read(&vertexSize) || vertexSize > bytesLeft(stream)) return false;
   std::unique_ptr<U8[]> packed(new U8[vertexSize ? vertexSize : 1]);
   if (!stream.read(vertexSize, packed.get())) return false;
   // Inflate the whole section first: the inflater may deliver short reads.
   std::vector<U8> plainBytes;
   {
      MemStream source(vertexSize, packed.get(), true, false);
      ZipSubRStream inflater;
      if (!inflater.attachStream(&source)) return false;
      // The inflated bytes and the normal and alarm colours made from them
      // share the budget.
      const U64 allowed = std::min<U64>(MaxVertexSection, images.left() / 3);
      // The uncompressed size given to the inflater is capped at the smaller of 64 MiB and a third
      // of the remaining budget.
      inflater.setUncompressedSize(U32(allowed));
      std::vector<U8> block(65536);
      bool ended = false;
      while (!ended)
      {
         const U32 before = inflater.getPosition();
         const bool readOk = inflater.read(U32(block.size()), block.data());
         const U32 got = inflater.getPosition() - before;
         if (!readOk && inflater.getStatus() != Stream::StatusEndOfStream)
         {
            inflater.detachStream();
            return false;
         }
         // Each inflated byte is charged three times against the budget. A block that would exceed
         // the budget fails the whole chunk.
         if (!images.take(U64(got) * 3))
         {
            inflater.detachStream();
            Con::errorf("SceneLighting::PersistInfo::read: a vertex section goes beyond the memory its file may use");
            return false;
         }
         plainBytes.insert(plainBytes.end(), block.begin(), block.begin() + got);
         // A block shorter than requested, or the end of the stream, ends inflation.
         ended = got < block.size() || inflater.getStatus() == Stream::StatusEndOfStream;
      }
      inflater.detachStream();
   }
   MemStream inflate(U32(plainBytes.size()), plainBytes.data(), true, false);
   U32 alarm, detailCount;
   // The alarm flag must be 0 or 1. The level count, and each level's vertex count, may not exceed
   // the inflated bytes left divided by four, so no count asks for more colours than the data
   // could hold.
   bool ok = inflate.read(&alarm) && alarm <= 1 && inflate.read(&detailCount) && detailCount <= bytesLeft(inflate) / 4;
   if (ok)
   {
      hasAlarm = alarm != 0;
      detailVertexCounts.setSize(detailCount);
      for (U32 i = 0; ok && i < detailCount; i++)
         ok = inflate.read(&detailVertexCounts[i]) && detailVertexCounts[i] <= bytesLeft(inflate) / 4;
   }
   for (U32 d = 0; ok && d < detailVertexCounts.size(); d++)
   {
      const U32 count = detailVertexCounts[d];
      const U32 start = normalVertexColours.size();
      ok = count <= bytesLeft(inflate) / 4 && readColours(inflate, count, normalVertexColours);
      if (!ok || !hasAlarm) continue;
      U32 same;
      // With alarm colours present, each level carries a flag. 1 copies that level's normal
      // colours, 0 means a separate list follows, and any other value fails.
      ok = inflate.read(&same) && same <= 1;
      if (!ok) break;
      if (same)
         for (U32 i = 0; i < count; i++)
            alarmVertexColours.push_back(normalVertexColours[start + i]);
      else
         ok = count <= bytesLeft(inflate) / 4 && readColours(inflate, count, alarmVertexColours);
   }
   return ok;
}

bool SceneLighting::PersistInfo::InteriorChunk::write(Stream& stream)
{
   if (!PersistChunk::write(stream)) return false;
   // The first section holds the counted per-level counts, the counted indices, the bitmap count
   // and the deltas, in the order read expects. writeSized wraps it so read can skip or bound it.
   const bool lightMapsOk = writeSized(stream, [&] {
      if (!writeCountedU32s(stream, detailLightMapCounts) || !writeCountedU32s(stream, lightMapIndices) ||
          !stream.write(U32(lightMapDeltas.size())))
         return false;
      for (GBitmap* bitmap : lightMapDeltas)
         if (!(isDraftQuality() ? bitmap->writeBitmap(stream) : bitmap->writePNG(stream))) return false;
      return true;
   });
   if (!lightMapsOk) return false;
   // The second section is a deflated stream: the alarm flag, the counted per-level vertex counts,
   // then each level's colours and alarm data. writeSized records the compressed length.
   return writeSized(stream, [&] {
      ZipSubWStream deflate;
      if (!deflate.attachStream(&stream)) return false;
      bool ok = deflate.write(U32(hasAlarm ? 1 : 0)) && writeCountedU32s(deflate, detailVertexCounts);
      U32 start = 0;
      for (U32 d = 0; ok && d < detailVertexCounts.size(); d++)
      {
         const U32 count = detailVertexCounts[d];
         if (U64(start) + count > normalVertexColours.size() ||
             (hasAlarm && U64(start) + count > alarmVertexColours.size()))
         {
            ok = false;
            break;
         }
         ok = writeColours(deflate, normalVertexColours.address() + start, count);
         if (ok && hasAlarm)
         {
            // A level with no vertices, or whose alarm colours match the normal ones byte for
            // byte, is written as 1, and its alarm list is left out.
            const bool same = !count || !memcmp(normalVertexColours.address() + start,
                                                alarmVertexColours.address() + start, count * sizeof(ColorI));
            ok = deflate.write(U32(same ? 1 : 0));
            if (ok && !same) ok = writeColours(deflate, alarmVertexColours.address() + start, count);
         }
         start += count;
      }
      deflate.detachStream();
      return ok && !deflate.hasFailed();
   });
}

// The info owns its chunks.
SceneLighting::PersistInfo::~PersistInfo()
{
   for (PersistChunk* chunk : chunks)
      delete chunk;
}

bool SceneLighting::PersistInfo::read(Stream& stream)
{
   U32 version, count;
   // A file with any other version, or with no chunks, is refused.
   if (!stream.read(&version) || version != CacheVersion) return false;
   if (!stream.read(&count) || count == 0) return false;
   // Every image and vertex section of the file draws on one budget.
   ImageBudget budget(stream.getStreamSize());
   for (U32 i = 0; i < count; i++)
   {
      U32 type;
      if (!stream.read(&type)) return false;
      // The mission chunk must come first and only first, and any type above TerrainChunkType is
      // refused.
      if ((i == 0) != (type == PersistChunk::MissionChunkType) || type > PersistChunk::TerrainChunkType) return false;
      PersistChunk* chunk;
      if (type == PersistChunk::MissionChunkType)
         chunk = new MissionChunk;
      else if (type == PersistChunk::InteriorChunkType)
         chunk = new InteriorChunk;
      else
         chunk = new TerrainChunk;
      // Chunks owns the chunk before it is read, so the destructor frees it even when the read
      // fails.
      chunks.push_back(chunk);
      // The shared budget lives only inside this function, so the pointer is cleared right after
      // each read.
      chunk->budget = &budget;
      const bool read = chunk->read(stream);
      chunk->budget = nullptr;
      if (!read) return false;
   }
   return true;
}

bool SceneLighting::PersistInfo::write(Stream& stream)
{
   // Each chunk is preceded by its type word, which read uses to choose the chunk class.
   if (!stream.write(CacheVersion) || !stream.write(U32(chunks.size()))) return false;
   for (PersistChunk* chunk : chunks)
      if (!stream.write(chunk->chunkType) || !chunk->write(stream)) return false;
   return true;
}

// ---- name, load, save -------------------------------------------------------

void SceneLighting::getMissionInfo(PersistInfo::MissionChunk* chunk)
{
   // Produces the same value that verifyMissionInfo expects and that getCacheNameCRC mixes into
   // the file name.
   chunk->chunkCRC = smMissionCRC ^ 0x11;
}

bool SceneLighting::verifyMissionInfo(const PersistInfo::PersistChunk* chunk)
{
   return chunk->chunkType == PersistInfo::PersistChunk::MissionChunkType && chunk->chunkCRC == (smMissionCRC ^ 0x11);
}

U32 SceneLighting::getCacheNameCRC() const
{
   // Sorting makes the name independent of proxy order. Each value enters the CRC as four bytes,
   // low byte first.
   std::vector<U32> values;
   for (ObjectProxy* proxy : mProxies)
      values.push_back(proxy->mChunkCRC);
   values.push_back(smMissionCRC ^ 0x11);
   std::sort(values.begin(), values.end());
   U32 crc = InitialCRC;
   for (U32 v : values)
   {
      const U8 bytes[4] = {U8(v), U8(v >> 8), U8(v >> 16), U8(v >> 24)};
      crc = calculateCRC(crc, 4, bytes);
   }
   return crc;
}

bool SceneLighting::makeCacheFileName(const char* missionFile, U32 crc, bool raw, std::string& out)
{
   // Drops everything from the first ".mis" on. "missions/a.mis" with crc 0x1f gives
   // "missions/a_1f.ml", or "missions/a_1f-raw.ml" when raw is set.
   std::string base = missionFile ? missionFile : "";
   const size_t mis = base.find(".mis");
   if (mis != std::string::npos) base.erase(mis);
   char suffix[32];
   snprintf(suffix, sizeof(suffix), raw ? "_%x-raw.ml" : "_%x.ml", crc);
   out = base + suffix;

   // The mission name comes from the server: keep the cache inside the tree.
   bool valid = !base.empty() && base[0] != '/' && base[0] != '\\' && !(base.size() > 1 && base[1] == ':');
   // Each component between slashes or backslashes is checked, and one equal to ".." refuses the
   // name. Only a name that passes is then given to ResourceManager::isValidWriteFileName.
   size_t start = 0;
   while (valid && start <= out.size())
   {
      size_t end = out.find_first_of("/\\", start);
      if (end == std::string::npos) end = out.size();
      if (out.compare(start, end - start, "..") == 0) valid = false;
      start = end + 1;
   }
   if (valid) valid = ResourceManager::isValidWriteFileName(out.c_str());
   if (!valid)
   {
      Con::warnf("Invalid filename '%s'.  Failed to light mission.", out.c_str());
      return false;
   }
   return true;
}

bool SceneLighting::isCacheWritable(const char* fileName)
{
   // The rename would replace a file the user marked read-only.
   if (Platform::isReadOnlyFile(fileName)) return false;
   // Opens the location for replace, then discards the probe without committing, to show the
   // location can be written.
   SafeFileStream probe;
   if (!gResourceManager->openFileForReplace(probe, fileName)) return false;
   probe.discard();
   return true;
}

bool SceneLighting::loadPersistInfo(const char* fileName)
{
   gResourceManager->addResource(fileName);
   Stream* stream = gResourceManager->openStream(fileName);
   if (!stream) return false;
   PersistInfo info;
   // The stream is closed whether or not the parse succeeded.
   const bool read = info.read(*stream);
   gResourceManager->closeStream(stream);
   if (!read) return false;
   // Chunk 0 must carry the mission value. The remaining chunks must match mProxies one for one,
   // in order, by type and CRC. Interiors need interior chunks, and every other proxy needs a
   // terrain chunk.
   if (!verifyMissionInfo(info.chunks[0])) return false;
   if (info.chunks.size() != mProxies.size() + 1) return false;
   for (U32 i = 0; i < mProxies.size(); i++)
   {
      PersistInfo::PersistChunk* chunk = info.chunks[i + 1];
      const bool interior = dynamic_cast<InteriorInstance*>(mProxies[i]->getObject()) != nullptr;
      const U32 kind = interior ? PersistInfo::PersistChunk::InteriorChunkType : PersistInfo::PersistChunk::TerrainChunkType;
      if (chunk->chunkType != kind || chunk->chunkCRC != mProxies[i]->mChunkCRC) return false;
      // Every chunk passes checkPersistInfo before any chunk is applied.
      if (!mProxies[i]->checkPersistInfo(chunk)) return false;
   }
   // Every chunk fits: a file is taken whole or not at all, so a rejected
   // one leaves the objects as a relight finds them.
   bool applied = true;
   // Every proxy's setPersistInfo is called even after one fails, because the call comes first in
   // the &&. The result is false if any of them failed.
   for (U32 i = 0; i < mProxies.size(); i++)
      applied = mProxies[i]->setPersistInfo(info.chunks[i + 1]) && applied;
   return applied;
}

bool SceneLighting::savePersistInfo(const char* fileName)
{
   // Read-only files and locations that cannot be opened stop the save before any chunk is built.
   if (!isCacheWritable(fileName)) return false;
   SafeFileStream stream;
   if (!gResourceManager->openFileForReplace(stream, fileName)) return false;
   PersistInfo info;
   PersistInfo::MissionChunk* mission = new PersistInfo::MissionChunk;
   getMissionInfo(mission);
   info.chunks.push_back(mission);
   // Only interior and terrain objects have chunk types; a proxy with any other object ends the
   // save before commit is reached.
   for (ObjectProxy* proxy : mProxies)
   {
      SceneObject* object = proxy->getObject();
      PersistInfo::PersistChunk* chunk;
      if (dynamic_cast<InteriorInstance*>(object))
         chunk = new PersistInfo::InteriorChunk;
      else if (dynamic_cast<TerrainBlock*>(object))
         chunk = new PersistInfo::TerrainChunk;
      else
         return false;
      info.chunks.push_back(chunk);
      if (!proxy->getPersistInfo(chunk)) return false;
   }
   if (!info.write(stream) || !stream.commit()) return false;
   // After the commit, the file is registered with the resource manager and opened once through
   // it.
   gResourceManager->addResource(fileName);
   if (Stream* check = gResourceManager->openStream(fileName)) gResourceManager->closeStream(check);
   return true;
}

// ---- purge --------------------------------------------------------------------

namespace
{
// A purge candidate: its path and its size in bytes, or 0 when the size is unknown.
struct CacheCandidate
{
   std::string path;
   U32 size;
};

// "<name>_<hex>.ml" or "<name>_<hex>-raw.ml": only what lighting writes.
bool isCacheName(const std::string& path)
{
   // Only '/' separates folders, and the suffixes match without regard to case. "a_1F-raw.ml"
   // loses ".ml" and "-raw", finds the underscore at 1 and accepts "1F". "_1f.ml" is refused
   // because the underscore is its first character.
   const size_t slash = path.find_last_of('/');
   const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
   size_t end = name.size();
   if (end < 3 || strcasecmp(name.c_str() + end - 3, ".ml") != 0) return false;
   end -= 3;
   if (end >= 4 && strncasecmp(name.c_str() + end - 4, "-raw", 4) == 0) end -= 4;
   const size_t underscore = name.rfind('_', end ? end - 1 : 0);
   if (underscore == std::string::npos || underscore == 0) return false;
   return isHexName(name.c_str() + underscore + 1, end - underscore - 1);
}

// A path that reaches its file through a symbolic link (in any of its own
// components) resolves elsewhere than beside the resolved working folder.
bool isThroughLink(const std::string& path)
{
   char resolved[1024];
   // A path that cannot be resolved is treated as going through a link, so it is never purged.
   if (!Platform::resolveLinks(path.c_str(), resolved, sizeof(resolved))) return true;
   std::string base = ".";
   std::string rest = path;
   if (!path.empty() && path[0] == '/')
   {
      base = "/";
      rest = path.substr(1);
   }
   char root[1024];
   if (!Platform::resolveLinks(base.c_str(), root, sizeof(root))) return true;
   std::string direct = root;
   if (direct.empty() || direct.back() != '/') direct += "/";
   // A relative path is joined to the resolved working folder, and an absolute one to the resolved
   // root. With the folder resolving to "/w", "cache/a_1.ml" must resolve to exactly
   // "/w/cache/a_1.ml".
   return direct + rest != resolved;
}

void removeCache(const std::string& path, const char* message)
{
   // The resource entry is always dropped, but a path containing ".." is neither reported nor
   // deleted from disk.
   gResourceManager->deleteResource(path.c_str());
   if (path.find("..") != std::string::npos) return;
   Con::warnf(message, path.c_str());
   Platform::fileDelete(path.c_str());
}
} // namespace

void SceneLighting::purgeLightingCache(const char* currentFile)
{
   if (!gResourceManager) return;
   const char* limitText = Con::getVariable("$pref::sceneLighting::cacheSize");
   // The limit is in kilobytes. An unset or empty preference gives -1, which turns off the size
   // purge but not the version purge.
   const S32 limit = limitText && limitText[0] ? atoi(limitText) : -1;

   U64 total = 0;
   std::vector<CacheCandidate> candidates;
   const char* fullPath = nullptr;
   for (ResourceObject* entry = gResourceManager->findMatch("*.ml", &fullPath); entry;
        entry = gResourceManager->findMatch("*.ml", &fullPath, entry))
   {
      if (!(entry->flags & ResourceObject::File)) continue;
      const std::string path = fullPath;
      const S32 size = Platform::getFileSize(path.c_str());
      // A file whose path contains currentFile counts toward the total but is never a candidate,
      // so the cache in use survives.
      if (currentFile && currentFile[0] && path.find(currentFile) != std::string::npos)
      {
         total += size > 0 ? U32(size) : 0;
         continue;
      }
      // Candidates are only names that lighting writes, that the resource manager would allow
      // writing, and that do not go through a link.
      if (!isCacheName(path) || !ResourceManager::isValidWriteFileName(path.c_str()) || isThroughLink(path))
         continue;
      candidates.push_back({path, size > 0 ? U32(size) : 0});
   }

   // Walks backwards, so erasing an entry leaves the lower indices valid. Files that cannot be
   // opened are kept. Files whose first word is a different version are deleted whatever the
   // limit.
   for (size_t i = candidates.size(); i-- > 0;)
   {
      Stream* stream = gResourceManager->openStream(candidates[i].path.c_str());
      if (!stream) continue;
      U32 version = 0;
      const bool current = stream->read(&version) && version == CacheVersion;
      gResourceManager->closeStream(stream);
      if (current) continue;
      removeCache(candidates[i].path, "Removing old lighting file '%s'.");
      candidates.erase(candidates.begin() + std::ptrdiff_t(i));
   }

   if (limit == -1 || candidates.empty()) return;
   for (const CacheCandidate& c : candidates)
      total += c.size;
   // total now holds the current file plus the surviving candidates. With a limit of 100 and 150
   // KB in total, the purge goes on.
   if (!(S64(total / 1024) > limit)) return;

   const char* method = Con::getVariable("$pref::sceneLighting::purgeMethod");
   method = method ? method : "";
   // minSize removes the smallest files first and maxSize the largest first. stable_sort keeps
   // discovery order among equal sizes.
   if (!strcasecmp(method, "minSize") || !strcasecmp(method, "maxSize"))
   {
      const bool smallest = !strcasecmp(method, "minSize");
      std::stable_sort(candidates.begin(), candidates.end(), [&](const CacheCandidate& a, const CacheCandidate& b) {
         return smallest ? a.size < b.size : a.size > b.size;
      });
   }
   else
   {
      // Any other method sorts by time: lastCreated uses creation times, and every other value
      // uses last-write times.
      const bool created = !strcasecmp(method, "lastCreated");
      struct Timed
      {
         bool known;
         Platform::FileTime time;
      };
      std::vector<std::pair<Timed, CacheCandidate>> timed;
      for (const CacheCandidate& c : candidates)
      {
         Platform::FileTime createTime = 0, writeTime = 0;
         const bool known = Platform::getFileTimes(c.path.c_str(), &createTime, &writeTime);
         timed.push_back({{known, created ? createTime : writeTime}, c});
      }
      // Unreadable times first, then the oldest.
      std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
         if (a.first.known != b.first.known) return !a.first.known;
         return Platform::compareFileTimes(a.first.time, b.first.time) < 0;
      });
      candidates.clear();
      for (const auto& t : timed)
         candidates.push_back(t.second);
   }
   // Files are removed in sorted order until the total is at or below the limit. At a limit of 100
   // with 150 KB in total and minSize candidates of 30 and 40 KB, removing 30 leaves 120, still
   // over. Removing 40 then leaves 80, which stops the loop.
   for (const CacheCandidate& c : candidates)
   {
      if (!(S64(total / 1024) > limit)) break;
      total -= c.size;
      removeCache(c.path, "Removing lighting file '%s'.");
   }
}
