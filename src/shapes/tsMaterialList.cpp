/*
 * Loads a shape's material list and keeps six per-material arrays parallel to the base list. read
 * takes the base list first, sizes every array to its material count, fills defaults, then
 * overwrites only the arrays the file's version carries, and finally derives flags that older
 * files lack. loadMaterial turns the flags into a texture type before the base loads the texture,
 * and pushImageListFrame appends a frame material to the base list and to every array, so each
 * index names the same material in all of them.
 */
#include "shapes/tsMaterialList.h"

#include <cstring>

#include "core/stream.h"
#include "platform/platformString.h"

TSMaterialList::TSMaterialList() = default;

TSMaterialList::TSMaterialList(const TSMaterialList& other)
    : MaterialList(other), mFlags(other.mFlags), mReflectanceMaps(other.mReflectanceMaps),
      mBumpMaps(other.mBumpMaps), mDetailMaps(other.mDetailMaps), mDetailScales(other.mDetailScales),
      mReflectionAmounts(other.mReflectionAmounts), mNamesTransformed(other.mNamesTransformed)
{
}

TSMaterialList::~TSMaterialList() = default;

void TSMaterialList::free()
{
   mFlags.clear();
   mReflectanceMaps.clear();
   mBumpMaps.clear();
   mDetailMaps.clear();
   mDetailScales.clear();
   mReflectionAmounts.clear();
   Parent::free();
}

namespace
{
// Reads exactly array.size() values, so the caller sizes the array first; it stops at the first
// failed read.
template <class T> bool readArray(Stream& stream, Vector<T>& array)
{
   for (T& value : array)
      if (!stream.read(&value)) return false;
   return true;
}

// True only when the text after the last dot is ".ifl" in any letter case; a null name or a name
// without a dot gives false.
bool isIflName(const char* name)
{
   const char* dot = name ? std::strrchr(name, '.') : nullptr;
   return dot && dStricmp(dot, ".ifl") == 0;
}
} // namespace

bool TSMaterialList::read(Stream& stream, S32 version)
{
   if (!Parent::read(stream)) return false;
   const U32 count = size();
   // Sized before any read, since readArray reads as many values as the array holds.
   mFlags.setSize(count);
   mReflectanceMaps.setSize(count);
   mBumpMaps.setSize(count);
   mDetailMaps.setSize(count);
   mDetailScales.setSize(count);
   mReflectionAmounts.setSize(count);
   for (U32 i = 0; i < count; i++)
   {
      // Defaults stand for arrays the file lacks: a version 4 file reads only flags, so each
      // reflectance map keeps its own material index and no bump or detail map is set.
      mFlags[i] = S_Wrap | T_Wrap;
      mReflectanceMaps[i] = S32(i);
      mBumpMaps[i] = -1;
      mDetailMaps[i] = -1;
      mDetailScales[i] = 1.0f;
      mReflectionAmounts[i] = 1.0f;
   }
   bool ok = true;
   if (version >= 2) ok = ok && readArray(stream, mFlags);
   if (version >= 5)
      ok = ok && readArray(stream, mReflectanceMaps) && readArray(stream, mBumpMaps) &&
           readArray(stream, mDetailMaps);
   if (version >= 12) ok = ok && readArray(stream, mDetailScales);
   if (version >= 21) ok = ok && readArray(stream, mReflectionAmounts);
   // Some streams answer a short read with true and an end-of-stream status.
   if (!ok || stream.getStatus() != Stream::StatusOk) return false;

   for (U32 i = 0; i < count; i++)
   {
      // Derived after the reads so they extend whatever flags the file gave rather than being
      // overwritten by them.
      if (version < 16 && (mFlags[i] & Translucent)) mFlags[i] |= NeverEnvMap;
      if (version < 6 && isIflName(getMaterialName(i))) mFlags[i] |= IflMaterial;
   }
   return true;
}

void TSMaterialList::loadMaterial(U32 index, const char* path)
{
   // Image-list materials show their frames' textures, never their own.
   if (isIflMaterial(index)) return;
   const U32 flags = getFlags(index);
   // NoMipMap is tested first, so it wins when both mip flags are set.
   setTextureType((flags & NoMipMap) ? 0 : (flags & MipMap_ZeroBorder) ? 11 : 4);
   Parent::loadMaterial(index, path);
}

void TSMaterialList::pushImageListFrame(const char* name)
{
   // Every array grows by one here, so the frame's index in the base list is also its index in
   // each array; its reflectance map is that index.
   const U32 index = addMaterial(name);
   mFlags.push_back(IflFrame);
   mReflectanceMaps.push_back(S32(index));
   mBumpMaps.push_back(-1);
   mDetailMaps.push_back(-1);
   mDetailScales.push_back(1.0f);
   mReflectionAmounts.push_back(1.0f);
}
