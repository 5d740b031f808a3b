#ifndef INTERIOR_INTERIORMAPRES_H
#define INTERIOR_INTERIORMAPRES_H

// A building read from a ".map" text file: its entities with their keys and
// its brushes as checked convex solids with textured faces.

#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"

class ConvexBrush;
class Stream;
class Tokenizer;

class InteriorMapResource : public ResourceInstance
{
public:
   enum BrushType
   {
      Structural = 0,
      Detail = 1,
      Collision = 2,
      Portal = 3,
      Trigger = 4,
   };
   enum Format
   {
      FormatUnknown = 0,
      FormatBracket = 1, // texture axes in square brackets
      FormatClassic = 2, // offsets, rotation and scales
      FormatNewest = 3,  // refused
   };

   struct Entity
   {
      InternedString className;
      Vector<InternedString> keys;
      Vector<InternedString> values;
      // The value of key (any case), or null.
      const char* getValue(const char* key) const;
   };

   struct Brush
   {
      ConvexBrush* brush;
      U32 entity; // index into mEntities
      U32 type;   // BrushType
   };

   InteriorMapResource();
   ~InteriorMapResource() override;

   // Always succeeds: syntax problems are printed and skipped.
   bool read(Stream& stream);
   // The same over a text (tests and the fuzz target).
   bool readText(const char* text, U32 size);

   // Gives the geometry scale to the brushes; once per resource, since every
   // object on the file shares them.
   void applyGeometryScale();
   // Divides each face's texture axes by its material's texture size (width,
   // height per material; 0 counts as 16) and multiplies them by the geometry
   // scale; once per resource, and only for the two readable forms.
   void normaliseTextureAxes(const Vector<U32>& widths, const Vector<U32>& heights);

   // Brush type of an entity class name; -1 for one that holds no brushes.
   static S32 brushTypeOf(const char* className);

   Vector<Entity*> mEntities;
   Vector<Brush> mBrushes;
   Vector<InternedString> mMaterials;
   U32 mFormat = FormatUnknown;
   F32 mGeometryScale = 1.0f;
   bool mTexturesNormalised = false;
   bool mScaleApplied = false;
   S32 mBrushId = 0;
   S32 mWorldSpawn = -1; // index into mEntities

private:
   bool parse(Tokenizer& tokens);
   void parseEntity(Tokenizer& tokens);
   // Reads one brush block; false when the newest format stopped the parse.
   void parseBrush(Tokenizer& tokens, ConvexBrush* brush);
   bool parseFace(Tokenizer& tokens, ConvexBrush* brush);
   U32 materialIndex(const char* name);
};

ResourceInstance* constructInteriorMapResource(Stream& stream);

#endif
