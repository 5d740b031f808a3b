#include "editors/editorSelection.h"

bool EditorSelection::isSelected(const SimObject*)
{
   return false;
}
