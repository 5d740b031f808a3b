#ifndef LIGHTING_QKSHADOWTABLES_H
#define LIGHTING_QKSHADOWTABLES_H

// The shape-shadow size tables, one per $pref::TS::qkShadowDetailSize
// setting: a shadow takes the first row whose minimum its projected size
// in pixels reaches.

#include "platform/types.h"

struct qkShadowDetailRow
{
   U32 minPixelSize;
   U32 refreshInterval; // ms between silhouette re-renders
   U32 bitmapSize;      // square, pixels
   U32 bitmapMode;      // 1: blurred edges, 0: hard edges
   bool generic;        // the shared blob texture instead of a silhouette
};

enum
{
   QkShadowDetailSettings = 7,
   QkShadowDetailRows = 4,
};

extern const qkShadowDetailRow gQkShadowDetailTables[QkShadowDetailSettings][QkShadowDetailRows];

// Clamps $pref::TS::qkShadowDetailSize to 0..6, writes the value back and
// returns it.
S32 qkClampShadowDetailSize();

// The row of a table for a projected size (the last row when none fits).
const qkShadowDetailRow& qkShadowDetailRowFor(S32 setting, F32 projectedSize);

#endif
