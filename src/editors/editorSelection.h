#ifndef EDITORS_EDITORSELECTION_H
#define EDITORS_EDITORSELECTION_H

// The world editor's selection as scene objects read it for their editor
// drawing. Answers false until the world editor exists.

class SimObject;

namespace EditorSelection
{
   bool isSelected(const SimObject* object);
}

#endif
