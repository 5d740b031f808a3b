#ifndef EDITORS_MISSIONEDITING_H
#define EDITORS_MISSIONEDITING_H

// True while the world editor's manager control is awake; editor-only
// drawing (path markers, projector lines, light markers) tests it.
extern bool gMissionEditing;

#endif
