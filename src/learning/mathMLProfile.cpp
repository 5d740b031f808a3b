#include "learning/mathMLProfile.h"

#include "dgl/gFont.h"

ImplementConsoleClass(MathMLProfile);

namespace
{
S32 clampLevel(S32 level)
{
   return level < 0 ? 0 : level > MathMLProfile::c_levels - 1 ? MathMLProfile::c_levels - 1 : level;
}
} // namespace

MathMLProfile::MathMLProfile() {}

GFont* MathMLProfile::regularFont(S32 level) const
{
   return static_cast<GFont*>(mRegularFonts[clampLevel(level)]);
}

void MathMLProfile::setRegularFont(S32 level, const Resource<GFont>& font)
{
   mRegularFonts[clampLevel(level)] = font;
}

void MathMLProfile::onRemove()
{
   for (S32 i = 0; i < c_levels; i++)
      mRegularFonts[i] = Resource<GFont>();
   Parent::onRemove();
}

GFont* profileFont(S32 index, const MathMLProfile* profile)
{
   return profile ? profile->regularFont(index) : nullptr;
}
