/*
 * Holds the mission's playable rectangle and flight ceiling on a server object that is ghosted to
 * every client. Adding the object, or calling setArea on the server, copies the rectangle into the
 * file-wide current area and raises AreaMask. packUpdate then sends the rectangle together with
 * both ceiling values, and unpackUpdate only stores them in the fields.
 */
#include "game/world/missionArea.h"

#include <cstdlib>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(MissionArea, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(MissionArea,
                "The playable area of a mission, found by its name MissionArea: players are told when they "
                "enter and leave it, and flying vehicles lose thrust above its flight ceiling.");

namespace
{
// Starts empty and keeps the last published rectangle even after its MissionArea is removed.
RectI sCurrentMissionArea(0, 0, 0, 0);
}

MissionArea::MissionArea() : mArea(768, 768, 512, 512), mFlightCeiling(2000.0f), mFlightCeilingRange(50.0f)
{
   // ScopeAlways puts the area on every client wherever that client's player is.
   mNetFlags |= Ghostable | ScopeAlways;
}

void MissionArea::initPersistFields()
{
   addGroup("Dimensions");
   addField("area", TypeRectI, Offset(mArea, MissionArea), 1, nullptr,
            "The area's lower corner and size on the ground, as \"x y width height\" in world units.");
   addField("flightCeiling", TypeF32, Offset(mFlightCeiling, MissionArea), 1, nullptr,
            "Height in world units above which a flying vehicle's manoeuvring thrust fades and its jet "
            "stops.");
   addField("flightCeilingRange", TypeF32, Offset(mFlightCeilingRange, MissionArea), 1, nullptr,
            "Sets how far above flightCeiling a flying vehicle's thrust fades: it falls evenly to nothing "
            "over flightCeiling + flightCeilingRange world units (the sum of both fields). 0 cuts it at "
            "once.");
   endGroup("Dimensions");
}

MissionArea* MissionArea::findInGhostAlwaysSet()
{
   SimSet* set = Sim::getGhostAlwaysSet();
   if (!set) return nullptr;
   for (U32 i = 0; i < set->size(); i++)
      if (MissionArea* area = dynamic_cast<MissionArea*>(set->at(i))) return area;
   return nullptr;
}

const RectI& MissionArea::currentMissionArea()
{
   return sCurrentMissionArea;
}

bool MissionArea::onAdd()
{
   // A server-side MissionArea is refused while another one is already in the ghost-always set;
   // ghosts skip the check.
   if (!isGhost() && findInGhostAlwaysSet())
   {
      Con::errorf("MissionArea::onAdd - MissionArea already instantiated!");
      return false;
   }
   if (!Parent::onAdd()) return false;
   // Publishes the area from the object's fields (768 768 512 512 unless set) as the current one,
   // and on the server flags it for sending.
   setArea(mArea);
   return true;
}

void MissionArea::setArea(const RectI& area)
{
   mArea = area;
   sCurrentMissionArea = area;
   if (!isGhost()) setMaskBits(AreaMask);
}

U32 MissionArea::packUpdate(NetConnection*, U32 mask, BitStream* stream)
{
   // The ceiling values travel only in this block, so they reach clients whenever the area bit is
   // sent.
   if (stream->writeFlag(mask & AreaMask))
   {
      stream->write(mArea.point.x);
      stream->write(mArea.point.y);
      stream->write(mArea.extent.x);
      stream->write(mArea.extent.y);
      stream->write(mFlightCeiling);
      stream->write(mFlightCeilingRange);
   }
   // Nothing is left over to resend.
   return 0;
}

void MissionArea::unpackUpdate(NetConnection*, BitStream* stream)
{
   // Only onAdd publishes a client's area: later updates change the fields.
   if (stream->readFlag())
   {
      stream->read(&mArea.point.x);
      stream->read(&mArea.point.y);
      stream->read(&mArea.extent.x);
      stream->read(&mArea.extent.y);
      stream->read(&mFlightCeiling);
      stream->read(&mFlightCeilingRange);
   }
}

ConsoleMethod(MissionArea, getArea, const char*, 2, 2,
              "()Returns 4 fields: starting x, starting y, extents x, extents y")
{
   const RectI& area = object->getArea();
   // Four ints with three spaces need at most 47 characters, which fits the 64-byte buffer.
   char* buffer = Con::getReturnBuffer(64);
   dSprintf(buffer, 64, "%d %d %d %d", area.point.x, area.point.y, area.extent.x, area.extent.y);
   return buffer;
}

ConsoleMethod(MissionArea, setArea, void, 6, 6, "(int x, int y, int width, int height)")
{
   if (object->isGhost())
   {
      Con::errorf("MissionArea::cSetArea - cannot alter client object!");
      return;
   }
   // atoi turns a non-numeric argument into 0, so "a b c d" sets an empty rectangle at the origin.
   object->setArea(RectI(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])));
}
