#include "editors/showMovement.h"

void initShowMovementVariables()
{
}
