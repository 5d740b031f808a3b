/*
 * Forwards the question to WorldEditor::isObjectSelected.
 */
#include "editors/editorSelection.h"

#include "editors/worldEditor.h"

bool EditorSelection::isSelected(const SimObject* object)
{
   return WorldEditor::isObjectSelected(object);
}
