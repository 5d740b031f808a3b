// Seam: the networking and game connection subsystem fills this in; until then it does nothing.

#include "game/net/badWordFilter.h"

void BadWordFilter::create()
{
}

void BadWordFilter::destroy()
{
}
