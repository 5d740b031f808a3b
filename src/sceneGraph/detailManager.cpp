/*
 * Remembers the detail level chosen for each shape instance or shape part during a frame's
 * traversal, so the later draw can restore exactly that choice. Records are pooled: a selection
 * takes one from the free list, or allocates one, stamps it with the current frame and links it
 * from its owner. endFrame compacts the active list, keeping only records stamped in this frame.
 * It unlinks the owners of all the others and returns them to the free list. Calls run beginFrame,
 * the selections, endFrame, and then the draw, where selectCurrentDetail reads the surviving
 * records.
 */
#include "sceneGraph/detailManager.h"

#include "shapes/tsPartInstance.h"
#include "shapes/tsShapeInstance.h"

DetailManager* gDetailManager = nullptr;

DetailManager::DetailManager() {}

DetailManager::~DetailManager()
{
   // Active records may still be linked from live instances or parts; free records never are,
   // because endFrame unlinks them.
   for (DetailRecord* record : mActiveRecords)
   {
      // An instance outliving the manager must not keep a freed record.
      if (record->instance && record->instance->detailRecord == record)
         record->instance->detailRecord = nullptr;
      if (record->part && record->part->detailRecord == record) record->part->detailRecord = nullptr;
      delete record;
   }
   for (DetailRecord* record : mFreeRecords)
      delete record;
}

void DetailManager::beginFrame()
{
   mFrame++;
   mInFrame = true;
}

void DetailManager::endFrame()
{
   mInFrame = false;
   U32 kept = 0;
   for (U32 i = 0; i < mActiveRecords.size(); i++)
   {
      DetailRecord* record = mActiveRecords[i];
      if (record->frame == mFrame)
      {
         // In-place compaction: kept never passes i, so surviving records keep their order without
         // a second vector.
         mActiveRecords[kept++] = record;
         continue;
      }
      // The instance forgets it too, so no instance points into the free list.
      if (record->instance && record->instance->detailRecord == record)
         record->instance->detailRecord = nullptr;
      if (record->part && record->part->detailRecord == record) record->part->detailRecord = nullptr;
      // Owner fields are cleared so a reused record starts with no owner.
      record->instance = nullptr;
      record->part = nullptr;
      mFreeRecords.push_back(record);
   }
   mActiveRecords.setSize(kept);
}

DetailRecord* DetailManager::takeRecord()
{
   DetailRecord* record;
   // The most recently freed record is reused first.
   if (mFreeRecords.size())
   {
      record = mFreeRecords.last();
      mFreeRecords.pop_back();
   }
   else
      record = new DetailRecord;
   mActiveRecords.push_back(record);
   return record;
}

void DetailManager::selectDetails(TSShapeInstance* inst, F32 distance, F32 inverseScale)
{
   // The distance at which the unscaled shape would look the same size.
   const S32 detail = inst->selectCurrentDetail(distance * inverseScale);
   // A negative detail means nothing is drawn. No record is stamped this frame, so endFrame
   // reclaims any record the instance had.
   if (detail < 0) return;
   DetailRecord* record = inst->detailRecord;
   // A pointer to a record now owned by another instance or by a part is not reused; a fresh
   // record is taken instead.
   if (!record || record->instance != inst)
   {
      record = takeRecord();
      inst->detailRecord = record;
   }
   record->instance = inst;
   // Each record serves one kind of owner, so the part field is cleared.
   record->part = nullptr;
   record->frame = mFrame;
   record->detail = detail;
   record->intraDetail = inst->getCurrentIntraDetail();
}

bool DetailManager::selectCurrentDetail(TSShapeInstance* inst)
{
   DetailRecord* record = inst->detailRecord;
   // The ownership check matters because records are recycled. A stale pointer to a record now
   // owned by someone else gives false.
   if (!record || record->instance != inst) return false;
   inst->setCurrentDetail(record->detail, record->intraDetail);
   return true;
}

void DetailManager::selectPartDetails(TSShapePart* part, F32 distance, F32 inverseScale)
{
   // The part stores its own choice, which is read back with getCurrentDetail rather than taken
   // from a return value.
   part->selectCurrentDetail(distance * inverseScale);
   const S32 detail = part->getCurrentDetail();
   if (detail < 0) return;
   DetailRecord* record = part->detailRecord;
   if (!record || record->part != part)
   {
      record = takeRecord();
      part->detailRecord = record;
   }
   record->instance = nullptr;
   record->part = part;
   record->frame = mFrame;
   record->detail = detail;
   record->intraDetail = part->getCurrentIntraDetail();
}

bool DetailManager::selectCurrentPartDetail(TSShapePart* part)
{
   DetailRecord* record = part->detailRecord;
   if (!record || record->part != part) return false;
   part->setCurrentDetail(record->detail, record->intraDetail);
   return true;
}
