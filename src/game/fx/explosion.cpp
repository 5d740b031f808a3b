#include "game/fx/explosion.h"

#include "console/dataBlockPtrType.h"
#include "console/simEvents.h"

ImplementNetworkClass(ExplosionData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ImplementNetworkClass(Explosion, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);

S32 TypeExplosionDataPtr = -1;
namespace
{
DataBlockPtrType<ExplosionData> gExplosionDataPtrType(&TypeExplosionDataPtr, "TypeExplosionDataPtr",
                                                      "ExplosionData");

class ExplosionDoneEvent : public SimEvent
{
public:
   void process(SimObject* object) override { object->deleteObject(); }
};
} // namespace

bool Sim::findExplosionData(SimObjectId id, ExplosionData*& out)
{
   out = dynamic_cast<ExplosionData*>(Sim::findObject(id));
   return out != nullptr;
}

Explosion::Explosion() : mInitialPosition(0, 0, 0), mInitialNormal(0, 0, 1)
{
   clearNetFlags(Ghostable);
}

bool Explosion::onAdd()
{
   if (!dynamic_cast<ExplosionData*>(mDataBlock) || !Parent::onAdd()) return false;
   unlinkFromProcessList();
   Sim::postEvent(new ExplosionDoneEvent, Sim::getCurrentTime(), this);
   return true;
}

void Explosion::setInitialState(const Point3F& position, const Point3F& normal)
{
   mInitialPosition = position;
   mInitialNormal = normal;
}
