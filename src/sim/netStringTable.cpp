// Seam: the networking and game connection subsystem fills this in; until then it does nothing.

#include "sim/netStringTable.h"

void NetStringTable::create()
{
}

void NetStringTable::destroy()
{
}
