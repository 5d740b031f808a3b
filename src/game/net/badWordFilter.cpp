#include "game/net/badWordFilter.h"

void BadWordFilter::create()
{
}

void BadWordFilter::destroy()
{
}
