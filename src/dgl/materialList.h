#ifndef DGL_MATERIALLIST_H
#define DGL_MATERIALLIST_H

// An ordered list of material names, each with its texture. Shapes,
// interiors, the sky and beams load their textures through one; ".dml" files
// are material lists in text form. Loading tries the world theme's variant of
// each name ("$WorldTheme") first.

#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "platform/types.h"

class Stream;

class MaterialList : public ResourceInstance
{
public:
   static constexpr U8 c_binaryVersion = 1;
   // Longest ".dml" line, terminator excluded.
   static constexpr U32 c_maxLineLength = 1023;

   MaterialList();
   MaterialList(const MaterialList& other);
   ~MaterialList() override;
   MaterialList& operator=(const MaterialList&) = delete;

   // Deletes the names, releases the textures, empties the list.
   virtual void free();
   // Appends a copy of the name (directories dropped by the readers only)
   // with an empty texture; returns its index.
   U32 addMaterial(const char* name);
   // Themed name first, then the plain name; under path when it is given.
   virtual void loadMaterial(U32 index, const char* path = nullptr);
   // True when every material with a non-empty name has a texture.
   bool load(const char* path = nullptr);
   // True when every material with a non-empty name has an image load would
   // find; reads the files without a texture manager (a server's check).
   bool canLoad(const char* path = nullptr) const;

   // Binary form (version byte 1) or, otherwise, the text form.
   bool read(Stream& stream);
   bool readText(Stream& stream);
   bool readText(Stream& stream, U8 firstByte);
   bool write(Stream& stream) const;

   U32 size() const { return mMaterialNames.size(); }
   const char* getMaterialName(U32 index) const { return index < size() ? mMaterialNames[index] : nullptr; }
   TextureRef& getMaterial(U32 index) { return mMaterials[index]; }

   void setTextureType(U32 type) { mTextureType = type; }
   void setClamp(bool clamp) { mClampToEdge = clamp ? 1 : 0; }

   // Registers the ".dml" create function with the resource manager.
   static void registerResourceType();

private:
   Vector<char*> mMaterialNames;
   Vector<TextureRef> mMaterials;
   U8 mClampToEdge;
   U32 mTextureType;
};

#endif
