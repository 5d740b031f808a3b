/*
 * Holds the single definition of the mission-editing flag, starting false.
 */
#include "editors/missionEditing.h"

bool gMissionEditing = false;
