/*
 * Keeps a list of material names alongside their textures and fills it from a binary form or a
 * line-per-name text form. It resolves each name to a texture by trying the themed name before the
 * plain one. read checks the first byte to choose the form. Both readers empty the list first and
 * drop directories from each name. load and canLoad share materialAttempts, so a server's check
 * and a client's load try the same names in the same order.
 */
#include "dgl/materialList.h"

#include "console/console.h"
#include "core/stream.h"
#include "dgl/gBitmap.h"
#include "platform/platformString.h"

#include <cstring>
#include <string>

namespace
{
// The name without any directory.
const char* baseName(const char* name)
{
   const char* slash = std::strrchr(name, '/');
   const char* backslash = std::strrchr(name, '\\');
   // The later of the two separators wins, so "a\b/c" gives "c".
   const char* last = slash > backslash ? slash : backslash;
   return last ? last + 1 : name;
}

char* copyString(const char* text)
{
   const size_t length = std::strlen(text);
   char* copy = new char[length + 1];
   std::memcpy(copy, text, length + 1);
   return copy;
}

ResourceInstance* constructMaterialList(Stream& stream)
{
   MaterialList* list = new MaterialList;
   if (!list->readText(stream))
   {
      delete list;
      return nullptr;
   }
   return list;
}

// One byte, or false at the end: a stream's read that meets the end succeeds
// with what exists (here nothing) and only then reports the end.
bool readByte(Stream& stream, U8& byte)
{
   return stream.read(&byte) && stream.getStatus() != Stream::StatusEndOfStream;
}
} // namespace

MaterialList::MaterialList() : mClampToEdge(0), mTextureType(0) {}

MaterialList::MaterialList(const MaterialList& other)
    : ResourceInstance(), mClampToEdge(other.mClampToEdge), mTextureType(other.mTextureType)
{
   for (U32 i = 0; i < other.mMaterialNames.size(); i++)
   {
      // Each name is copied, so free on either list deletes only its own strings.
      mMaterialNames.push_back(other.mMaterialNames[i] ? copyString(other.mMaterialNames[i]) : nullptr);
      mMaterials.push_back(other.mMaterials[i]);
   }
}

MaterialList::~MaterialList()
{
   // The qualified call makes it plain that this class's free runs; a derived override could not
   // run from a destructor anyway.
   MaterialList::free();
}

void MaterialList::free()
{
   for (U32 i = 0; i < mMaterialNames.size(); i++)
      delete[] mMaterialNames[i];
   mMaterialNames.clear();
   mMaterials.clear();
}

U32 MaterialList::addMaterial(const char* name)
{
   mMaterialNames.push_back(copyString(name ? name : ""));
   mMaterials.push_back(TextureRef());
   return mMaterialNames.size() - 1;
}

// The texture names tried for a material, in order: the world theme's
// variant first when a theme is set, then the plain name.
static U32 materialAttempts(const char* name, const char* path, std::string (&attempts)[2])
{
   const char* theme = Con::getVariable("$WorldTheme");
   U32 count = 0;
   const std::string prefix = path ? std::string(path) + "/" : std::string();
   // With path "art", name "rock" and theme "snow", the attempts are "art/rock_snow" and then
   // "art/rock".
   if (theme && *theme) attempts[count++] = prefix + name + "_" + theme;
   attempts[count++] = prefix + name;
   return count;
}

void MaterialList::loadMaterial(U32 index, const char* path)
{
   if (index >= mMaterialNames.size()) return;
   const char* name = mMaterialNames[index];
   // An out-of-range index, an empty name, or a material that already has a bitmap is left alone,
   // so repeated loads keep textures already found.
   if (!name || !*name || mMaterials[index].getBitmap()) return;

   std::string attempts[2];
   const U32 count = materialAttempts(name, path, attempts);
   for (U32 i = 0; i < count; i++)
   {
      TextureObject* entry =
          TextureManager::loadTexture(attempts[i].c_str(), mTextureType, mClampToEdge != 0);
      if (!entry)
      {
         // Only the last failed attempt is reported, so a missing themed variant alone stays
         // silent.
         if (i + 1 == count) Con::errorf("Failed to load %s!", attempts[i].c_str());
         continue;
      }
      // The reference is reassigned only when the manager returns a different object than the one
      // already held.
      if (entry != mMaterials[index].object()) mMaterials[index] = entry;
      return;
   }
}

bool MaterialList::load(const char* path)
{
   bool all = true;
   for (U32 i = 0; i < mMaterialNames.size(); i++)
   {
      loadMaterial(i, path);
      if (mMaterialNames[i] && *mMaterialNames[i] && mMaterials[i].isNull()) all = false;
   }
   return all;
}

bool MaterialList::canLoad(const char* path) const
{
   for (U32 i = 0; i < mMaterialNames.size(); i++)
   {
      const char* name = mMaterialNames[i];
      if (!name || !*name) continue;
      std::string attempts[2];
      const U32 count = materialAttempts(name, path, attempts);
      bool found = false;
      for (U32 j = 0; j < count && !found; j++)
      {
         // The same walk up the folders as loadTexture.
         GBitmap* bitmap = TextureManager::loadBitmap(attempts[j].c_str(), true);
         found = bitmap != nullptr;
         // The bitmap only shows that the file is found, so it is deleted at once.
         delete bitmap;
      }
      if (!found) return false;
   }
   return true;
}

bool MaterialList::read(Stream& stream)
{
   free();
   U8 version = 0;
   // An empty stream is an empty text list.
   if (!readByte(stream, version)) return stream.getStatus() == Stream::StatusEndOfStream;
   // Any other first byte starts the text form's first line, so it is passed on rather than lost.
   if (version != c_binaryVersion) return readText(stream, version);

   U32 count = 0;
   if (!stream.read(&count)) return false;
   for (U32 i = 0; i < count; i++)
   {
      char name[256];
      stream.readString(name);
      // A read failure or an empty name ends the read with false, leaving the names read so far in
      // the list.
      if (stream.getStatus() != Stream::StatusOk || !*name) return false;
      addMaterial(baseName(name));
   }
   return stream.getStatus() == Stream::StatusOk;
}

bool MaterialList::readText(Stream& stream, U8 firstByte)
{
   free();
   char line[c_maxLineLength + 1];
   U32 length = 0;
   bool pending = true; // firstByte still to use
   for (;;)
   {
      U8 c = 0;
      if (pending)
      {
         c = firstByte;
         pending = false;
      }
      else if (!readByte(stream, c))
      {
         // The last line may end without a newline.
         if (length > 0)
         {
            line[length] = 0;
            addMaterial(baseName(line));
         }
         break;
      }
      if (c == '\r') continue;
      if (c == '\n')
      {
         // A blank line ends the list, even if more text follows.
         if (length == 0) break;
         line[length] = 0;
         addMaterial(baseName(line));
         length = 0;
         continue;
      }
      // Characters past the longest line are dropped.
      if (length < c_maxLineLength) line[length++] = char(c);
   }
   // Reaching the end of the stream is a normal finish for the text form.
   return stream.getStatus() == Stream::StatusOk || stream.getStatus() == Stream::StatusEndOfStream;
}

bool MaterialList::readText(Stream& stream)
{
   free();
   U8 first = 0;
   if (!readByte(stream, first)) return stream.getStatus() == Stream::StatusEndOfStream;
   return readText(stream, first);
}

bool MaterialList::write(Stream& stream) const
{
   // The version byte lets read tell this form from text.
   stream.write(c_binaryVersion);
   stream.write(U32(mMaterialNames.size()));
   for (U32 i = 0; i < mMaterialNames.size(); i++)
      stream.writeString(mMaterialNames[i]);
   return stream.getStatus() == Stream::StatusOk;
}

void MaterialList::registerResourceType()
{
   // Without a resource manager the extension is not registered.
   if (gResourceManager) gResourceManager->registerExtension(".dml", constructMaterialList);
}
