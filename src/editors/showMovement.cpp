// Seam: the editors and developer tools subsystem fills this in; until then it does nothing.

#include "editors/showMovement.h"

void initShowMovementVariables()
{
}
