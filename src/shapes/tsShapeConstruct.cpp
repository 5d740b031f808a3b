#include "shapes/tsShapeConstruct.h"

#include <cstring>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stream.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(TSShapeConstructor, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(
    TSShapeConstructor,
    "Completes a shape with animation sequences kept in separate .dsq files: when the data block "
    "is loaded, the sequences are added to the loaded shape, once, and so to everything that uses "
    "it.");

namespace
{
// A script field holds up to 1,023 characters.
constexpr size_t kSlotText = 1024;

const char* text(InternedString s)
{
   return s ? s : "";
}

// A slot is a path, then optionally spaces or tabs and a sequence name. The
// path ends at the first space or tab; the name starts after the later of
// the first space and the first tab.
void splitSlot(const char* slot, char path[kSlotText], const char** name)
{
   dSprintf(path, kSlotText, "%s", slot);
   char* space = std::strchr(path, ' ');
   char* tab = std::strchr(path, '\t');
   *name = nullptr;
   char* later = space && tab ? (space > tab ? space : tab) : (space ? space : tab);
   char* earlier = space && tab ? (space < tab ? space : tab) : later;
   if (!later) return;
   const char* at = later + 1;
   while (*at == ' ' || *at == '\t')
      at++;
   // The name points into the original text: the path is cut below.
   *name = *at ? slot + (at - path) : nullptr;
   *earlier = 0;
}
} // namespace

TSShapeConstructor::TSShapeConstructor() = default;

TSShapeConstructor::~TSShapeConstructor() = default;

void TSShapeConstructor::initPersistFields()
{
   addGroup("Media");
   addField("baseShape", TypeFilename, Offset(mBaseShape, TSShapeConstructor), 1, nullptr,
            "The .dts shape the sequences are added to.");
   endGroup("Media");
   addGroup("Sequences");
   for (S32 i = 0; i < MaxSequences; i++)
   {
      char name[16];
      dSprintf(name, sizeof(name), "sequence%d", i);
      addField(name, TypeFilename, S32(Offset(mSequences, TSShapeConstructor) + i * sizeof(InternedString)),
               1, nullptr,
               "A .dsq file of animation sequences to add to the shape, optionally followed by the name the "
               "last of them takes: \"run.dsq run\". Slots are read in order up to the first empty one.");
   }
   endGroup("Sequences");
}

void TSShapeConstructor::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->writeString(text(mBaseShape), 255);
   S32 count = 0;
   for (InternedString slot : mSequences)
      if (slot && slot[0]) count++;
   stream->writeInt(count, 7);
   for (InternedString slot : mSequences)
      if (slot && slot[0]) stream->writeString(slot, 255);
}

void TSShapeConstructor::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   char buffer[256];
   stream->readString(buffer);
   mBaseShape = gStringTable->insert(buffer);
   // Slots the server left empty between filled ones close up here.
   const S32 count = stream->readInt(7);
   for (S32 i = 0; i < MaxSequences; i++)
   {
      buffer[0] = 0;
      if (i < count) stream->readString(buffer);
      mSequences[i] = gStringTable->insert(buffer);
   }
}

bool TSShapeConstructor::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;

   // Names stay inside the resource tree on the server as on its clients;
   // anything else is treated as a missing file.
   auto allowed = [](const char* path) { return ResourceManager::isSafeFileName(path); };
   mShape.unlock();
   const char* basePath = text(mBaseShape);
   // Only shape files: another resource kind is not a TSShape. Each
   // failure says why in the caller's "preload failed" line.
   if (!gResourceManager || !basePath[0])
   {
      dSprintf(errorBuffer, PreloadErrorBufferSize, "No base shape given (baseShape)");
      return false;
   }
   if (!allowed(basePath))
   {
      dSprintf(errorBuffer, PreloadErrorBufferSize, "Missing base shape %s", basePath);
      return false;
   }
   if (gResourceManager->getCreateFunction(basePath) != constructTSShape)
   {
      dSprintf(errorBuffer, PreloadErrorBufferSize, "Base shape %s is not a shape file", basePath);
      return false;
   }
   mShape = gResourceManager->load(basePath);
   if (mShape.isNull())
   {
      dSprintf(errorBuffer, PreloadErrorBufferSize,
               gResourceManager->find(basePath) ? "Cannot read base shape %s" : "Missing base shape %s",
               basePath);
      return false;
   }
   TSShape* shape = mShape;
   if (shape->mSequencesImported) return true;

   bool missing = false;
   for (S32 i = 0; i < MaxSequences && mSequences[i] && mSequences[i][0]; i++)
   {
      const char* slot = mSequences[i];
      char path[kSlotText];
      const char* name = nullptr;
      splitSlot(slot, path, &name);
      Stream* stream = allowed(path) ? gResourceManager->openStream(path) : nullptr;
      if (!stream || stream->getStatus() == Stream::StatusIoError)
      {
         if (stream) gResourceManager->closeStream(stream);
         dSprintf(errorBuffer, PreloadErrorBufferSize, "Missing sequence %s for %s", slot, basePath);
         missing = true;
         continue;
      }
      const U32 before = shape->sequences.size();
      if (!shape->importSequences(*stream) || stream->getStatus() == Stream::StatusIoError)
      {
         gResourceManager->closeStream(stream);
         dSprintf(errorBuffer, PreloadErrorBufferSize, "Load sequence %s failed for %s", slot, basePath);
         return false;
      }
      gResourceManager->closeStream(stream);
      // A file that added no sequence renames nothing.
      if (name && shape->sequences.size() > before)
      {
         S32 index = shape->findName(name);
         if (index < 0)
         {
            index = S32(shape->names.size());
            shape->names.push_back(gStringTable->insert(name));
         }
         shape->sequences.last().nameIndex = index;
      }
   }
   if (missing) return false;
   shape->mSequencesImported = true;
   return true;
}
