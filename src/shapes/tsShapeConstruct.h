#ifndef SHAPES_TSSHAPECONSTRUCT_H
#define SHAPES_TSSHAPECONSTRUCT_H

// A data block that completes a shape with animation sequences stored in
// sequence files. Preloading it imports them into the shared shape, once
// per loaded shape; server and clients each do so with their own copy.

#include "console/simDataBlock.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "shapes/tsShape.h"

class TSShapeConstructor : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   enum
   {
      MaxSequences = 127
   };

   TSShapeConstructor();
   ~TSShapeConstructor() override;
   DeclareConsoleClass(TSShapeConstructor);
   static void initPersistFields();

   // The base shape path, the count of non-empty slots in 7 bits, then
   // those slots in order (strings of at most 255 characters).
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   // Loads and holds the base shape and imports every slot up to the first
   // empty one; a missing file fails at the end, a bad one at once.
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;

   TSShape* getShape() const { return mShape; }

   // Each slot: a sequence file path, optionally followed by white space and
   // the name its last sequence takes.
   InternedString mBaseShape = nullptr;
   InternedString mSequences[MaxSequences] = {};

private:
   Resource<TSShape> mShape;
};

#endif
