#ifndef LIGHTING_LIGHTINGFILTER_H
#define LIGHTING_LIGHTINGFILTER_H

// Mission lighting filters: a placed filter tints (and optionally grades)
// every light of its zone. Static lights and the sun pass their colours
// through applyFilter when they compute them.

#include "core/color.h"
#include "game/gameBase.h"

class qkMissionLightingFilterData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   qkMissionLightingFilterData();
   DeclareConsoleClass(qkMissionLightingFilterData);
   static void initPersistFields();

   // Colours travel as 8-bit channels.
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   // The tint, then the cinematic grading when it is on; both results are
   // clamped to 0..1.
   void filterColours(ColorF& colour, ColorF& ambient) const;

   bool cinematicFilter;
   F32 lightingIntensity;
   ColorF lightingFilter;
   F32 cinematicFilterAmount;
   F32 cinematicFilterReferenceIntensity;
   ColorF cinematicFilterReferenceColor;
};

class qkMissionLightingFilter : public GameBase
{
   typedef GameBase Parent;

public:
   qkMissionLightingFilter();
   DeclareConsoleClass(qkMissionLightingFilter);

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void inspectPostApply() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;

   // Filters a light's colours with the client filter of zone, else the last
   // one in zone 0; unchanged without either.
   static void applyFilter(ColorF& colour, ColorF& ambient, S32 zone);

   // The first zone the object is in (0 outside every zone).
   S32 getFilterZone() const;
   qkMissionLightingFilterData* getFilterData() const { return mFilterData; }

private:
   qkMissionLightingFilterData* mFilterData;
};

#endif
