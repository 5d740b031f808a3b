// The game's console functions around its 3D views and the control object:
// the camera query, panoramas, player names, altitude and speed read-outs
// and box searches of the server container.

#include "game/views/gameViewFunctions.h"

#include "game/gameFunctions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/simBase.h"
#include "game/views/collisionTest.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTSControl.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneObject.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "terrain/terrData.h"

// ---- the camera query of the game's 3D views -------------------------------------------

bool gameProcessCameraQuery(CameraQuery* query)
{
   GameConnection* connection = GameConnection::getServerConnection();
   MatrixF eye;
   // Fails when there is no server connection, no control camera transform or no field of view.
   if (!connection || !connection->getControlCameraTransform(0.032f, &eye)) return false;
   F32 fov = 0.0f;
   if (!connection->getControlCameraFov(&fov)) return false;
   // The query changes only on success.
   query->object = connection->getControlObject();
   query->nearPlane = 0.1f;
   // The far plane is the scene graph's visible distance when a sky is set, otherwise 1000 units.
   query->farPlane = gClientSceneGraph && gClientSceneGraph->getCurrentSky() ? gClientSceneGraph->getVisibleDistance()
                                                                             : 1000.0f;
   // The connection gives degrees and this converts them to radians: 90 becomes about 1.571.
   query->fov = fov * F32(M_PI) / 180.0f;
   query->cameraMatrix = eye;
   query->ortho = false;
   return true;
}

// ---- panoramas ----------------------------------------------------------------------------

void takePanoramaScreenShot(const char* file, const char* format)
{
   CameraQuery query;
   if (!gameProcessCameraQuery(&query)) return;
   SceneObject* object = dynamic_cast<SceneObject*>(query.object);
   if (!object || !Canvas) return;
   // Shots turn by step = 0.75 × FOV about z, centred on the camera: with 3 shots, i − 1 gives
   // −step, 0 and +step, so a FOV of 1.2 turns by −0.9, 0 and 0.9.
   const F32 step = query.fov * 0.75f;
   for (S32 i = 0; i < PanoramaShots; i++)
   {
      MatrixF turn;
      turn.set(Point3F(0.0f, 0.0f, F32(i - PanoramaShots / 2) * step));
      MatrixF transform = query.cameraMatrix;
      transform.mul(turn);
      // The turned camera matrix becomes the control object's transform, and a frame is rendered
      // before each shot is taken.
      object->setWorldTransform(transform);
      Canvas->renderFrame(false);
      char name[1024];
      // Each shot is named after file, followed by a dash and the shot index, counting from 0.
      std::snprintf(name, sizeof(name), "%s-%d.png", file, i);
      // A failed shot ends the series.
      if (!takeScreenShot(name, format)) return;
   }
}

// ---- player names -----------------------------------------------------------------------------

void strToPlayerName(const char* text, char* out)
{
   // Bytes are read unsigned so UTF-8 lead bytes compare above 127; leading spaces and underscores
   // are skipped.
   const U8* in = reinterpret_cast<const U8*>(text);
   while (*in == ' ' || *in == '_')
      in++;
   U32 length = 0;
   bool lastSeparator = false;
   while (*in && length < PlayerNameSize)
   {
      const U8 c = *in;
      // Control bytes below 32 and the marks , . ' ` are dropped wherever they appear.
      if (c < 32 || c == ',' || c == '.' || c == '\'' || c == '`')
      {
         in++;
         continue;
      }
      const bool separator = c == ' ' || c == '_';
      // A run of spaces or underscores keeps only its first separator.
      if (separator && lastSeparator)
      {
         in++;
         continue;
      }
      // A UTF-8 character goes in whole or not at all.
      U32 size = 1;
      // The lead byte gives the character's length: 0xF0 and up means four bytes, 0xE0 three, 0xC0
      // two, anything else one.
      if (c >= 0xF0) size = 4;
      else if (c >= 0xE0) size = 3;
      else if (c >= 0xC0) size = 2;
      U32 available = 0;
      // available counts the bytes before the terminator, so a character cut short by the end of
      // the text stops the name.
      while (available < size && in[available])
         available++;
      // A character that would take the name past 16 bytes ends it: with 15 bytes used, a two-byte
      // character would make 17, so the name stops at 15.
      if (available < size || length + size > PlayerNameSize) break;
      std::memcpy(out + length, in, size);
      length += size;
      in += size;
      lastSeparator = separator;
   }
   // out must hold PlayerNameSize + 1 bytes to have room for this terminator.
   out[length] = 0;
   // Markup control characters are stripped in place over the name and its terminator.
   StripMLControlChars(reinterpret_cast<const UTF8*>(out), reinterpret_cast<UTF8*>(out), length + 1);
}

// ---- read-outs of the control object ------------------------------------------------------

F32 getControlObjectAltitude()
{
   GameConnection* connection = GameConnection::getServerConnection();
   ShapeBase* control = connection ? connection->getControlObject() : nullptr;
   // Only a ghost control object is measured, so a server-side one reads 0.
   if (!control || !control->isGhost()) return 0.0f;

   const MatrixF& transform = control->getTransform();
   // The lowest point starts at the object's origin; with a shape, it becomes the lowest of the
   // eight scaled and transformed bound corners.
   Point3F lowest = control->getTransformPosition();
   if (TSShapeInstance* instance = control->getShapeInstance())
   {
      const Box3F& bounds = instance->getShape()->bounds;
      for (U32 corner = 0; corner < 8; corner++)
      {
         // Bits 0, 1 and 2 of the corner index choose max or min along x, y and z.
         Point3F point((corner & 1) ? bounds.max.x : bounds.min.x,
                       (corner & 2) ? bounds.max.y : bounds.min.y,
                       (corner & 4) ? bounds.max.z : bounds.min.z);
         point.convolve(control->getScale());
         transform.mulP(point);
         // Corner 0 always replaces the origin, so with a shape only the bound corners count.
         if (corner == 0 || point.z < lowest.z) lowest = point;
      }
   }

   F32 altitude = lowest.z;
   if (TerrainBlock* terrain = gClientSceneGraph ? dynamic_cast<TerrainBlock*>(gClientSceneGraph->getCurrentTerrain())
                                                 : nullptr)
   {
      Point3F local = lowest;
      // The point goes into the terrain's space through getWorldTransform for the height lookup,
      // and the ground point comes back through getTransform, so both sides of the subtraction are
      // in world z.
      terrain->getWorldTransform().mulP(local);
      // Over an empty square the height is 0, as getTerrainHeight answers.
      F32 height = 0.0f;
      if (!terrain->getHeight(Point2F(local.x, local.y), &height)) height = 0.0f;
      Point3F ground(local.x, local.y, height);
      terrain->getTransform().mulP(ground);
      altitude -= ground.z;
   }
   // A point below ground reads 0; any other altitude is floored to whole units, so 3.7 becomes 3.
   return std::floor(altitude > 0.0f ? altitude : 0.0f);
}

// ---- container searches -------------------------------------------------------------------

void ContainerSearch::start(const Box3F& box, U32 mask)
{
   // A new search drops the previous results; ids are kept rather than pointers, so next can check
   // each one.
   mIds.clear();
   mIndex = 0;
   // The callback appends each found object's id to mIds through the data pointer.
   gServerContainer.findObjects(
       box, mask, [](SceneObject* object, void* data) { static_cast<Vector<SimObjectId>*>(data)->push_back(object->getId()); },
       &mIds);
}

const char* ContainerSearch::next()
{
   // Objects deleted since the search are passed over.
   while (mIndex < mIds.size())
   {
      const SimObjectId id = mIds[mIndex++];
      if (!Sim::findObject(id)) continue;
      // Sixteen characters hold any S32 id in decimal.
      char* result = Con::getReturnBuffer(16);
      std::snprintf(result, 16, "%d", S32(id));
      return result;
   }
   // Past the end, every call returns "" until the next start.
   return "";
}

ContainerSearch gContainerSearch;

ConsoleFunctionGroupBegin(GameFunctions, "General game functionality.");

ConsoleFunction(panoramaScreenShot, void, 3, 3,
                "(string file, string format)Take a panoramic screenshot.\n\n"
                "format is one of JPEG or PNG.")
{
   takePanoramaScreenShot(argv[1], argv[2]);
}

ConsoleFunctionGroupEnd(GameFunctions);

ConsoleFunction(strToPlayerName, const char*, 2, 2, "strToPlayerName( string )")
{
   // Room for the longest name plus its terminator.
   char* result = Con::getReturnBuffer(PlayerNameSize + 1);
   strToPlayerName(argv[1], result);
   return result;
}

ConsoleFunction(getControlObjectAltitude, const char*, 1, 1, "Get distance from bottom of controlled object to terrain.")
{
   char* result = Con::getReturnBuffer(32);
   std::snprintf(result, 32, "%g", getControlObjectAltitude());
   return result;
}

ConsoleFunction(getControlObjectSpeed, const char*, 1, 1, "Get speed (but not velocity) of controlled object.")
{
   GameConnection* connection = GameConnection::getServerConnection();
   ShapeBase* control = connection ? connection->getControlObject() : nullptr;
   if (!control || !control->isGhost()) return "0";
   const F32 speed = control->getVelocity().len();
   const F32 whole = std::floor(speed);
   char* result = Con::getReturnBuffer(64);
   // Whole units and one tenths digit, both floored: 12.96 becomes "12.9".
   std::snprintf(result, 64, "%g.%g", whole, std::floor((speed - whole) * 10.0f));
   return result;
}

ConsoleFunctionGroupBegin(Containers, "Spatial query functions. Note that these only work with the server container.");

ConsoleFunction(containerFindFirst, const char*, 6, 6,
                "(bitset type, Point3F point, float x, float y, float z)Find objects matching the bitmask type within a "
                "box centered at point, with extents x, y, z.\n\nReturns the first object found; thereafter, you can "
                "get more results using containerFindNext().")
{
   Point3F point(0.0f, 0.0f, 0.0f);
   // Coordinates that don't parse stay 0.
   std::sscanf(argv[2], "%g %g %g", &point.x, &point.y, &point.z);
   // Extents are made non-negative, so the box is point ± extent on each axis: point "10 0 0" with
   // x = −2 spans x from 8 to 12.
   const Point3F extent(std::fabs(F32(std::atof(argv[3]))), std::fabs(F32(std::atof(argv[4]))),
                        std::fabs(F32(std::atof(argv[5]))));
   // The type mask is parsed as a decimal number.
   gContainerSearch.start(Box3F(point - extent, point + extent), U32(std::strtoul(argv[1], nullptr, 10)));
   return gContainerSearch.next();
}

ConsoleFunction(containerFindNext, const char*, 1, 1, "Get more results from a previous call to containerFindFirst().")
{
   return gContainerSearch.next();
}

ConsoleFunctionGroupEnd(Containers);

void renderWireCube(const Point3F& point)
{
   // Corners are ±1 on each axis, scaled by the half size; each face row lists four corner indices
   // in order around that face.
   static const F32 corner[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                                    {1, -1, -1},  {1, -1, 1},  {1, 1, -1},  {1, 1, 1}};
   static const U8 color[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                                  {255, 0, 255}, {0, 255, 255}, {255, 255, 255}, {255, 128, 0}};
   static const U8 face[6][4] = {{0, 2, 3, 1}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 5, 7, 3}};
   const F32 half = CollisionTest::getBoxSize();
   // Polygon state is pushed so that turning culling off ends with the call.
   glPushAttrib(GL_POLYGON_BIT);
   glDisable(GL_CULL_FACE);
   for (const U8* f : face)
   {
      glBegin(GL_LINE_LOOP);
      for (S32 k = 0; k < 4; k++)
      {
         const U8 c = f[k];
         // Each vertex takes its corner's colour from the table.
         glColor3ub(color[c][0], color[c][1], color[c][2]);
         glVertex3f(point.x + corner[c][0] * half, point.y + corner[c][1] * half, point.z + corner[c][2] * half);
      }
      glEnd();
   }
   glPopAttrib();
}
