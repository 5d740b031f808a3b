/*
 * Tints lights by zone, with parameters that reach clients in a data block.
 * qkMissionLightingFilterData holds the tint and the optional grading, sends them in packData and
 * reads them back in unpackData, and applies them to a light's colour and ambient in
 * filterColours. qkMissionLightingFilter is a ghosted, always-scoped mission object; only its
 * client ghosts join the filter set, and its network update carries its transform. applyFilter
 * looks through that set for the filter of a given zone, falling back to one in zone 0, and runs
 * that filter's data block over the colours.
 */
#include "lighting/lightingFilter.h"

#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "console/consoleDoc.h"

#include <algorithm>

namespace
{
const U32 kFilterTypeMask = 0x1 | 0x1000000 | 0x4000000; // Static, StaticTS, StaticRendered

// Keeps each channel, alpha too, within 0..1 after every multiplication.
void clampColour(ColorF& c)
{
   c.red = std::clamp(c.red, 0.0f, 1.0f);
   c.green = std::clamp(c.green, 0.0f, 1.0f);
   c.blue = std::clamp(c.blue, 0.0f, 1.0f);
   c.alpha = std::clamp(c.alpha, 0.0f, 1.0f);
}

void writeColour(BitStream* stream, const ColorF& colour)
{
   // Colours travel in their ColorI form, so clients receive the converted value rather than the
   // exact float. The channel order must match readColour.
   const ColorI c = colour.toColorI();
   stream->write(c.red);
   stream->write(c.green);
   stream->write(c.blue);
   stream->write(c.alpha);
}

void readColour(BitStream* stream, ColorF& colour)
{
   // Starts from zeros in every channel before the four reads.
   ColorI c(0, 0, 0, 0);
   stream->read(&c.red);
   stream->read(&c.green);
   stream->read(&c.blue);
   stream->read(&c.alpha);
   colour = c.toColorF();
}
} // namespace

// ---------------------------------------------------------------------------
// qkMissionLightingFilterData

ImplementNetworkClass(qkMissionLightingFilterData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(qkMissionLightingFilterData,
                "Data block of a lighting filter: a tint and brightness for every light of a zone, and an "
                "optional cinematic grading that shifts colours by how bright the light is.");

// An intensity of 1 and a white filter leave colours unchanged; grading is off.
qkMissionLightingFilterData::qkMissionLightingFilterData()
    : cinematicFilter(false), lightingIntensity(1.0f), lightingFilter(1.0f, 1.0f, 1.0f, 1.0f),
      cinematicFilterAmount(1.0f), cinematicFilterReferenceIntensity(1.0f),
      cinematicFilterReferenceColor(1.0f, 1.0f, 1.0f, 1.0f)
{
}

void qkMissionLightingFilterData::initPersistFields()
{
   addField("CinematicFilter", TypeBool, Offset(cinematicFilter, qkMissionLightingFilterData), 1, nullptr,
            "Grade the colours after the tint: light brighter than the reference turns bluer, darker light "
            "redder.");
   addField("LightingIntensity", TypeF32, Offset(lightingIntensity, qkMissionLightingFilterData), 1, nullptr,
            "Factor on the brightness of every filtered light; 1 leaves it unchanged.");
   addField(
       "LightingFilter", TypeColorF, Offset(lightingFilter, qkMissionLightingFilterData), 1, nullptr,
       "Colour every filtered light is multiplied by (with LightingIntensity); 1 1 1 1 leaves it unchanged.");
   addField("CinematicFilterAmount", TypeF32, Offset(cinematicFilterAmount, qkMissionLightingFilterData), 1,
            nullptr, "Strength of the cinematic grading; 0 turns it off.");
   addField("CinematicFilterReferenceIntensity", TypeF32,
            Offset(cinematicFilterReferenceIntensity, qkMissionLightingFilterData), 1, nullptr,
            "Brightness factor of the reference colour the grading compares light with.");
   addField(
       "CinematicFilterReferenceColor", TypeColorF,
       Offset(cinematicFilterReferenceColor, qkMissionLightingFilterData), 1, nullptr,
       "The reference colour the grading compares light with: lights of this brightness keep their colour.");
}

void qkMissionLightingFilterData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // The bool goes as one U8. The order of every write here must match unpackData exactly, or each
   // later field is misread.
   stream->write(U8(cinematicFilter ? 1 : 0));
   stream->write(lightingIntensity);
   writeColour(stream, lightingFilter);
   stream->write(cinematicFilterAmount);
   stream->write(cinematicFilterReferenceIntensity);
   writeColour(stream, cinematicFilterReferenceColor);
}

void qkMissionLightingFilterData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   U8 flag = 0;
   // The flag changes only when its byte was read.
   if (stream->read(&flag)) cinematicFilter = flag != 0;
   stream->read(&lightingIntensity);
   readColour(stream, lightingFilter);
   stream->read(&cinematicFilterAmount);
   stream->read(&cinematicFilterReferenceIntensity);
   readColour(stream, cinematicFilterReferenceColor);
}

void qkMissionLightingFilterData::filterColours(ColorF& colour, ColorF& ambient) const
{
   const ColorF f(lightingIntensity * lightingFilter.red, lightingIntensity * lightingFilter.green,
                  lightingIntensity * lightingFilter.blue, lightingIntensity * lightingFilter.alpha);
   // The tint is applied to both colours and clamped before grading, so the brightness total below
   // can be at most 6.
   for (ColorF* c : {&colour, &ambient})
   {
      c->red *= f.red;
      c->green *= f.green;
      c->blue *= f.blue;
      c->alpha *= f.alpha;
      clampColour(*c);
   }
   if (!cinematicFilter) return;

   // Brighter than the reference shifts toward blue, darker toward red.
   const F32 total = colour.red + colour.green + colour.blue + ambient.red + ambient.green + ambient.blue;
   const ColorF& ref = cinematicFilterReferenceColor;
   // The reference is scaled by LightingIntensity but not by the filter colour.
   const F32 reference =
       lightingIntensity * cinematicFilterReferenceIntensity * (ref.red + ref.green + ref.blue);
   F32 e = total - reference;
   // Excess brightness counts a quarter as much as a shortfall. With grading at amount 1 and the
   // default reference of 3: a total of 1.5 gives e = -0.15, so red ×1.15, blue ×0.85 and green
   // ×0.925. With a reference colour of 0.5 grey and a total of 3, e = 0.0375, so red ×0.9625,
   // blue ×1.0375 and green ×0.98125. Equal totals leave the colour unchanged.
   if (e > 0.0f) e *= 0.25f;
   e *= cinematicFilterAmount * 0.1f;
   const F32 redFactor = 1.0f - e;
   const F32 blueFactor = 1.0f + e;
   // Green is pulled halfway toward whichever of red or blue was lowered. Alpha is not graded.
   const F32 greenFactor = 1.0f - (1.0f - std::min(redFactor, blueFactor)) * 0.5f;
   for (ColorF* c : {&colour, &ambient})
   {
      c->red *= redFactor;
      c->green *= greenFactor;
      c->blue *= blueFactor;
      clampColour(*c);
   }
}

// ---------------------------------------------------------------------------
// qkMissionLightingFilter

ImplementNetworkClass(qkMissionLightingFilter, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(
    qkMissionLightingFilter,
    "Tints the static lights and the sun of the zone it stands in (a room of a building, or the outdoors) "
    "with its data block's filter; a filter outdoors also serves zones without one of their own.");

qkMissionLightingFilter::qkMissionLightingFilter() : mFilterData(nullptr)
{
   // Always in scope and ghostable, so every client gets a ghost whatever the camera sees.
   mTypeMask |= kFilterTypeMask;
   mNetFlags |= Ghostable | ScopeAlways;
}

bool qkMissionLightingFilter::onAdd()
{
   if (!Parent::onAdd()) return false;
   resetWorldBox();
   setRenderTransform(mObjectToWorld);
   // Only ghosts join the filter set, so applyFilter works with the client-side copies alone.
   if (isGhost())
      if (SimSet* filters = Sim::getqkMissionLightingFilterSet()) filters->addObject(this);
   addToScene();
   return true;
}

void qkMissionLightingFilter::onRemove()
{
   if (isGhost())
      if (SimSet* filters = Sim::getqkMissionLightingFilterSet()) filters->removeObject(this);
   removeFromScene();
   Parent::onRemove();
}

bool qkMissionLightingFilter::onNewDataBlock(GameBaseData* dataBlock)
{
   // A data block of another class leaves mFilterData null, and applyFilter then leaves colours
   // unchanged for this filter.
   mFilterData = dynamic_cast<qkMissionLightingFilterData*>(dataBlock);
   return Parent::onNewDataBlock(dataBlock);
}

void qkMissionLightingFilter::inspectPostApply()
{
   Parent::inspectPostApply();
   // Every mask bit is set, so each client gets a full update after an edit.
   setMaskBits(0xFFFFFFFF);
}

U32 qkMissionLightingFilter::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   stream->writeTransform(mObjectToWorld);
   return retMask;
}

void qkMissionLightingFilter::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   MatrixF transform;
   stream->readTransform(&transform);
   setWorldTransform(transform);
}

S32 qkMissionLightingFilter::getFilterZone() const
{
   // The zone of the first zone reference, or 0 (the outdoors) when the object has none.
   return mZoneReferences ? S32(mZoneReferences->zone) : 0;
}

void qkMissionLightingFilter::applyFilter(ColorF& colour, ColorF& ambient, S32 zone)
{
   SimSet* filters = Sim::getqkMissionLightingFilterSet();
   if (!filters) return;
   qkMissionLightingFilter* chosen = nullptr;
   qkMissionLightingFilter* zoneZero = nullptr;
   for (SimObject* object : *filters)
   {
      qkMissionLightingFilter* filter = dynamic_cast<qkMissionLightingFilter*>(object);
      if (!filter) continue;
      const S32 filterZone = filter->getFilterZone();
      // An exact zone match wins, and the first one in set order is used; a requested zone of 0
      // matches here directly.
      if (filterZone == zone)
      {
         chosen = filter;
         break;
      }
      // Overwritten on each hit, so the fallback is the last zone-0 filter in the set.
      if (filterZone == 0) zoneZero = filter;
   }
   if (!chosen) chosen = zoneZero;
   // A chosen filter without data changes nothing. The search does not go on to another match.
   if (chosen && chosen->mFilterData) chosen->mFilterData->filterColours(colour, ambient);
}
