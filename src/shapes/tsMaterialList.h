#ifndef SHAPES_TSMATERIALLIST_H
#define SHAPES_TSMATERIALLIST_H

// The material list of a shape: the graphics layer's list plus per-material
// flags and auxiliary maps. Image-list materials are animated: their frames
// (from ".ifl" files) are appended as further materials.

#include "core/tVector.h"
#include "dgl/materialList.h"

class TSMaterialList : public MaterialList
{
   typedef MaterialList Parent;

public:
   enum : U32
   {
      S_Wrap = 0x1,
      T_Wrap = 0x2,
      Translucent = 0x4,
      Additive = 0x8,
      Subtractive = 0x10,
      SelfIlluminating = 0x20,
      NeverEnvMap = 0x40,
      NoMipMap = 0x80,
      MipMap_ZeroBorder = 0x100,
      IflMaterial = 0x08000000,
      IflFrame = 0x10000000,
      // Markers: such a material never counts as translucent.
      AuxiliaryMask = 0xE0000000
   };

   TSMaterialList();
   TSMaterialList(const TSMaterialList& other);
   ~TSMaterialList() override;

   // The base list, then the per-material arrays as present at the shape
   // file's version; false when the base read fails or the stream goes bad.
   bool read(Stream& stream, S32 version);

   void free() override;
   // Image-list materials have no texture of their own.
   void loadMaterial(U32 index, const char* path = nullptr) override;

   U32 getFlags(U32 index) const { return index < mFlags.size() ? mFlags[index] : 0; }
   void setFlags(U32 index, U32 flags)
   {
      if (index < mFlags.size()) mFlags[index] = flags;
   }
   bool isIflMaterial(U32 index) const { return (getFlags(index) & IflMaterial) != 0; }
   void pushImageListFrame(const char* name);

   Vector<U32> mFlags;
   Vector<S32> mReflectanceMaps;
   Vector<S32> mBumpMaps;
   Vector<S32> mDetailMaps;
   Vector<F32> mDetailScales;
   Vector<F32> mReflectionAmounts;
   U8 mNamesTransformed = 0;
};

#endif
