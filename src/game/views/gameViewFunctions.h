#ifndef GAME_VIEWS_GAMEVIEWFUNCTIONS_H
#define GAME_VIEWS_GAMEVIEWFUNCTIONS_H

// The game's functions around its 3D views and the control object: the
// camera query, panoramas, player names, read-outs and box searches.

#include "console/simBase.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "platform/types.h"

struct CameraQuery;

// Shots of one panorama; each turns the view by three quarters of the FOV.
const S32 PanoramaShots = 3;
void takePanoramaScreenShot(const char* file, const char* format);

// The camera of the game's 3D views from the server connection's control
// object; the query is left untouched unless the result is true.
bool gameProcessCameraQuery(CameraQuery* query);

// Player names hold at most this many bytes.
const U32 PlayerNameSize = 16;
// out holds PlayerNameSize + 1 bytes.
void strToPlayerName(const char* text, char* out);

// Whole units between the control object's lowest point and the terrain; 0
// without a ghost control object.
F32 getControlObjectAltitude();

// The objects found by containerFindFirst, kept by id.
class ContainerSearch
{
public:
   void start(const Box3F& box, U32 mask);
   // The next id that still names an object, or "".
   const char* next();

private:
   Vector<SimObjectId> mIds;
   U32 mIndex = 0;
};
extern ContainerSearch gContainerSearch;

// Debug drawing: a wire cube at point whose half size is the collision test's
// box size, each corner in its own colour, face culling off.
void renderWireCube(const Point3F& point);

#endif
