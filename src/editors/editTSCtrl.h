#ifndef EDITORS_EDITTSCTRL_H
#define EDITORS_EDITTSCTRL_H

// The editors' 3D view. For now only the camera all editor views share:
// the origin until an editor view places it.

#include "math/mPoint.h"

class EditTSCtrl
{
public:
   // The editor camera's translation: the origin of every mouse ray.
   static Point3F editCameraPosition;
};

#endif
