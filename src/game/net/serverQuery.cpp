#include "game/net/serverQuery.h"

void initServerQueryVariables()
{
}
