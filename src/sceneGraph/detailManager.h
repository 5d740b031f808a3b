#ifndef SCENEGRAPH_DETAILMANAGER_H
#define SCENEGRAPH_DETAILMANAGER_H

#include "core/tVector.h"
#include "platform/types.h"

class TSShapeInstance;
class TSShapePart;

// One frame's detail choice for a shape instance (or shape part), kept from
// prepRenderImage until the draw.
struct DetailRecord
{
   U32 frame = 0;
   TSShapeInstance* instance = nullptr;
   TSShapePart* part = nullptr;
   S32 detail = -1;
   F32 intraDetail = 0.0f;
};

// Level-of-detail bookkeeping of the scene; one instance between start-up
// and shutdown (gDetailManager).
class DetailManager
{
public:
   DetailManager();
   ~DetailManager();

   // Bracket one frame's traversal.
   void beginFrame();
   void endFrame();

   // Chooses the instance's detail for distance * inverseScale and keeps it
   // until the draw.
   void selectDetails(TSShapeInstance* inst, F32 distance, F32 inverseScale);
   // Puts this frame's remembered choice into the instance; false when it has
   // none (not selected this frame, or nothing visible).
   bool selectCurrentDetail(TSShapeInstance* inst);
   // The same pair for a shape part, by the part's own detail selection.
   void selectPartDetails(TSShapePart* part, F32 distance, F32 inverseScale);
   bool selectCurrentPartDetail(TSShapePart* part);

   U32 getFrame() const { return mFrame; }
   bool isInFrame() const { return mInFrame; }
   U32 getActiveCount() const { return mActiveRecords.size(); }
   U32 getFreeCount() const { return mFreeRecords.size(); }

private:
   DetailRecord* takeRecord();

   U32 mFrame = 0;
   bool mInFrame = false;
   Vector<DetailRecord*> mActiveRecords;
   Vector<DetailRecord*> mFreeRecords;
};

extern DetailManager* gDetailManager;

#endif
