#ifndef INTERIOR_INTERIORSUBOBJECT_H
#define INTERIOR_INTERIORSUBOBJECT_H

// Sub-objects of an interior level, stored after its light tables as a key
// and a body. Only mirrors (key 1) exist.

#include "math/mPoint.h"
#include "platform/types.h"

class Stream;

class InteriorSubObject
{
public:
   enum
   {
      MirrorSubObjectKey = 1,
   };
   virtual ~InteriorSubObject() {}
   virtual U32 getSubObjectKey() const = 0;

   // Reads one key and its body. Null, after "Bad key in subObject stream!"
   // for an unknown key; ok is false only when the stream ran short.
   static InteriorSubObject* readISO(Stream& stream, bool& ok);

protected:
   virtual bool readBody(Stream& stream) = 0;
};

class MirrorSubObject : public InteriorSubObject
{
public:
   U32 detailLevel = 0;
   U32 zone = 0;
   F32 alphaLevel = 1.0f;
   U32 surfaceCount = 0; // the mirror's run of the level's surfaces
   U32 surfaceStart = 0;
   Point3F centroid = Point3F(0, 0, 0);

   U32 getSubObjectKey() const override { return MirrorSubObjectKey; }

protected:
   bool readBody(Stream& stream) override;
};

#endif
