#include "interior/interiorSubObject.h"

#include "console/console.h"
#include "core/stream.h"

InteriorSubObject* InteriorSubObject::readISO(Stream& stream, bool& ok)
{
   U32 key = 0;
   ok = stream.read(&key);
   if (!ok) return nullptr;
   InteriorSubObject* object = nullptr;
   if (key == MirrorSubObjectKey)
      object = new MirrorSubObject;
   else
   {
      // The level keeps a null entry that every user skips.
      Con::errorf("Bad key in subObject stream!");
      return nullptr;
   }
   ok = object->readBody(stream);
   if (!ok)
   {
      delete object;
      return nullptr;
   }
   return object;
}

bool MirrorSubObject::readBody(Stream& stream)
{
   return stream.read(&detailLevel) && stream.read(&zone) && stream.read(&alphaLevel) &&
          stream.read(&surfaceCount) && stream.read(&surfaceStart) && stream.read(&centroid.x) &&
          stream.read(&centroid.y) && stream.read(&centroid.z);
}
