/*
 * Holds the seven shadow-detail tables and picks one row from them. A setting, clamped into the
 * table range, selects a table. The lookup returns that table's first row whose minimum pixel size
 * the projected size reaches.
 */
#include "lighting/qkShadowTables.h"

#include "lighting/qkDynamicLighting.h"

namespace
{
constexpr qkShadowDetailRow row(U32 min, U32 interval, U32 size, U32 mode)
{
   return qkShadowDetailRow{min, interval, size, mode, false};
}
constexpr qkShadowDetailRow blob(U32 min)
{
   return qkShadowDetailRow{min, 0, 0, 0, true};
}
} // namespace

// Rows run from the largest minimum down to 0. For example, setting 0 with a 30-pixel shadow fails
// 130 and stops at 25, giving a 128-pixel blurred bitmap re-rendered every 10 ms.
const qkShadowDetailRow gQkShadowDetailTables[QkShadowDetailSettings][QkShadowDetailRows] = {
    {row(130, 5, 256, 1), row(25, 10, 128, 1), row(5, 20, 64, 1), blob(0)},
    {row(130, 10, 256, 1), row(25, 20, 128, 1), row(7, 50, 64, 0), blob(0)},
    {row(130, 10, 128, 1), row(25, 20, 128, 1), row(7, 50, 64, 0), blob(0)},
    {row(130, 20, 64, 1), row(25, 40, 64, 1), row(7, 100, 32, 1), blob(0)},
    {row(130, 25, 64, 1), row(25, 50, 64, 1), row(10, 100, 32, 1), blob(0)},
    {row(130, 25, 64, 1), row(25, 75, 32, 1), blob(10), blob(0)},
    {blob(130), blob(25), blob(10), blob(0)},
};

S32 qkClampShadowDetailSize()
{
   // The clamped value is written back, so the preference itself never stays out of range.
   if (gQkShadowDetailSize > 6) gQkShadowDetailSize = 6;
   if (gQkShadowDetailSize < 0) gQkShadowDetailSize = 0;
   return gQkShadowDetailSize;
}

const qkShadowDetailRow& qkShadowDetailRowFor(S32 setting, F32 projectedSize)
{
   if (setting < 0) setting = 0;
   if (setting >= QkShadowDetailSettings) setting = QkShadowDetailSettings - 1;
   const qkShadowDetailRow* table = gQkShadowDetailTables[setting];
   for (U32 i = 0; i < QkShadowDetailRows; i++)
      if (projectedSize >= F32(table[i].minPixelSize)) return table[i];
   // Every table's last row has minimum 0, so only a negative or NaN size reaches this fallback.
   return table[QkShadowDetailRows - 1];
}
