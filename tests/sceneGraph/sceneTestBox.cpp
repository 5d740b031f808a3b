/*
 * Registers SceneTestBox as a console class so script can create it by name.
 */
#include "sceneGraph/sceneTestBox.h"

ImplementConsoleClass(SceneTestBox);
