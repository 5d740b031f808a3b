#include "editors/editTSCtrl.h"

Point3F EditTSCtrl::editCameraPosition(0.0f, 0.0f, 0.0f);
