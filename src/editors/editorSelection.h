#ifndef EDITORS_EDITORSELECTION_H
#define EDITORS_EDITORSELECTION_H

// The world editors' selection as scene objects read it for their editor
// drawing: true for a selected server object and for its client ghost.

class SimObject;

namespace EditorSelection
{
   bool isSelected(const SimObject* object);
}

#endif
