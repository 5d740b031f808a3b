#include "sim/netStringTable.h"

void NetStringTable::create()
{
}

void NetStringTable::destroy()
{
}
