#ifndef EDITORS_SHOWMOVEMENT_H
#define EDITORS_SHOWMOVEMENT_H

// Registers the shape viewer's movement variables.
void initShowMovementVariables();

#endif
