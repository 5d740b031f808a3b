/*
 * Provides the 3D view that world editors derive from. Each frame it asks the game connection for
 * the control camera, stores that camera in static members, renders the client scene and the
 * mission area's walls, and then has every object under MissionGroup draw itself through the
 * onEditorRender script callback. Each mouse event becomes an EditMouseEvent, a unit ray from the
 * stored camera position through the pointer, and goes to empty virtual handlers that derived
 * editors override. The render methods draw spheres, circles, triangles and lines only while that
 * callback pass runs, using the console colours and sizes. A right press can lock the mouse and
 * hide the cursor, and the raw release of the right button undoes both.
 */
#include "editors/editTSCtrl.h"

#include <algorithm>
#include <cmath>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "dgl/dgl.h"
#include "editors/sphereMesh.h"
#include "game/gameConnection.h"
#include "game/world/missionArea.h"
#include "gui/core/guiCanvas.h"
#include "math/mathTypes.h"
#include "math/mMath.h"
#include "math/mMathFn.h"
#include "math/mQuat.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/terrData.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(EditTSCtrl);
ConsoleClassDoc(EditTSCtrl,
                "The 3D view the world editors are built on: it looks through the local camera, turns mouse "
                "events into rays into the world, draws the mission area's walls and lets each mission "
                "object draw its own editor graphics from script (onEditorRender) with the render methods.");

// Shared by every editor view and written only by processCameraQuery, so a mouse ray built before
// the first successful query starts at the origin.
MatrixF EditTSCtrl::smEditCameraMatrix(true);
Point3F EditTSCtrl::smEditCameraPosition(0.0f, 0.0f, 0.0f);
// Far plane of the view; consoleInit binds it to a preference, and processCameraQuery never uses
// less than MinFarPlane.
F32 EditTSCtrl::smVisibleDistance = 2100.0f;

namespace
{
// Created on first use by getSphereMesh and shared by every view until freeSphereMesh deletes it.
SphereMesh* gEditSphere = nullptr;

// Passed to getControlCameraTransform on every camera query.
const F32 CameraQueryDelta = 0.032f;
// Stored as a float: a hair below a right angle.
const F32 EditFov = 1.57075f;
// Floor for the far plane, so a small or negative visibleDistance still leaves 50 units of view.
const F32 MinFarPlane = 50.0f;

void setColor(const ColorI& color)
{
   glColor4ub(color.red, color.green, color.blue, color.alpha);
}

void vertex(const Point3F& p)
{
   glVertex3f(p.x, p.y, p.z);
}

Point3F scanPoint(const char* text)
{
   // The point starts at the origin so that components the text does not supply stay 0.
   Point3F p(0.0f, 0.0f, 0.0f);
   Platform::stringScan(text, "%g %g %g", &p.x, &p.y, &p.z);
   return p;
}
} // namespace

// Defaults are translucent red walls with opaque red outlines, opaque red frames and
// half-transparent red fills for script shapes, one sphere subdivision, 32 circle segments and
// 1-pixel lines.
EditTSCtrl::EditTSCtrl()
    : mRenderMissionArea(true), mMissionAreaFillColor(255, 0, 0, 20), mMissionAreaFrameColor(255, 0, 0, 128),
      mConsoleFrameColor(255, 0, 0, 255), mConsoleFillColor(255, 0, 0, 120), mConsoleSphereLevel(1),
      mConsoleCircleSegments(32), mConsoleLineWidth(1), mInEditorRender(false), mRightMousePassThrough(true)
{
}

EditTSCtrl::~EditTSCtrl() = default;

void EditTSCtrl::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Mission Area", "Drawing of the mission area's walls.");
   addField("renderMissionArea", TypeBool, Offset(mRenderMissionArea, EditTSCtrl), 1, nullptr,
            "Draw the walls of the mission area.");
   addField("missionAreaFillColor", TypeColorI, Offset(mMissionAreaFillColor, EditTSCtrl), 1, nullptr,
            "Colour of the mission area's walls (red green blue alpha, 0 to 255).");
   addField("missionAreaFrameColor", TypeColorI, Offset(mMissionAreaFrameColor, EditTSCtrl), 1, nullptr,
            "Colour of the outlines of the mission area's walls.");
   endGroup("Mission Area");
   addGroup("Misc", "Defaults of the render methods scripts call from onEditorRender.");
   addField("consoleFrameColor", TypeColorI, Offset(mConsoleFrameColor, EditTSCtrl), 1, nullptr,
            "Outline colour of the shapes scripts draw with the render methods; alpha 0 draws no outline.");
   addField("consoleFillColor", TypeColorI, Offset(mConsoleFillColor, EditTSCtrl), 1, nullptr,
            "Fill colour of the shapes scripts draw with the render methods; alpha 0 draws no fill.");
   addField("consoleSphereLevel", TypeS32, Offset(mConsoleSphereLevel, EditTSCtrl), 1, nullptr,
            "Subdivisions of the spheres renderSphere draws when the script gives none.");
   addField("consoleCircleSegments", TypeS32, Offset(mConsoleCircleSegments, EditTSCtrl), 1, nullptr,
            "Segments of the circles renderCircle draws when the script gives none.");
   addField("consoleLineWidth", TypeS32, Offset(mConsoleLineWidth, EditTSCtrl), 1, nullptr,
            "Line width in pixels of the outlines the render methods draw.");
   endGroup("Misc");
}

void EditTSCtrl::consoleInit()
{
   // The script variable is bound to smVisibleDistance itself, so a change takes effect at the
   // next camera query.
   Con::addVariable("$pref::Editor::visibleDistance", TypeF32, &smVisibleDistance);
}

SphereMesh* EditTSCtrl::getSphereMesh()
{
   // Built lazily, so no mesh exists until a script first draws a sphere.
   if (!gEditSphere) gEditSphere = new SphereMesh(SphereMesh::Icosahedron);
   return gEditSphere;
}

void EditTSCtrl::freeSphereMesh()
{
   delete gEditSphere;
   gEditSphere = nullptr;
}

bool EditTSCtrl::onAdd()
{
   if (!Parent::onAdd()) return false;
   setModStaticFields(true);
   return true;
}

// ---- mouse ------------------------------------------------------------------------

void EditTSCtrl::makeEditMouseEvent(const GuiEvent& event)
{
   // The pointer is unprojected at screen depth 1, and the ray runs from the camera stored by the
   // last processCameraQuery toward that point; the event itself carries no camera.
   mLastEditMouseEvent.event = event;
   const Point3F screen(F32(event.mousePoint.x), F32(event.mousePoint.y), 1.0f);
   Point3F world(0.0f, 0.0f, 0.0f);
   screenToWorld(screen, &world);
   mLastEditMouseEvent.pos = smEditCameraPosition;
   mLastEditMouseEvent.vec = world - smEditCameraPosition;
   mLastEditMouseEvent.vec.normalize();
}

void EditTSCtrl::getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event)
{
   // Cursor queries refresh mLastEditMouseEvent too, so derived editors always see the latest ray.
   makeEditMouseEvent(event);
   getEditCursor(cursor, visible, mLastEditMouseEvent);
}

void EditTSCtrl::onMouseUp(const GuiEvent& event)
{
   makeEditMouseEvent(event);
   onEditMouseUp(mLastEditMouseEvent);
}

void EditTSCtrl::onMouseDown(const GuiEvent& event)
{
   makeEditMouseEvent(event);
   onEditMouseDown(mLastEditMouseEvent);
}

void EditTSCtrl::onMouseMove(const GuiEvent& event)
{
   makeEditMouseEvent(event);
   onEditMouseMove(mLastEditMouseEvent);
}

void EditTSCtrl::onMouseDragged(const GuiEvent& event)
{
   makeEditMouseEvent(event);
   onEditMouseDragged(mLastEditMouseEvent);
}

void EditTSCtrl::onMouseEnter(const GuiEvent& event)
{
   makeEditMouseEvent(event);
   onEditMouseEnter(mLastEditMouseEvent);
}

void EditTSCtrl::onMouseLeave(const GuiEvent& event)
{
   makeEditMouseEvent(event);
   onEditMouseLeave(mLastEditMouseEvent);
}

void EditTSCtrl::onRightMouseDown(const GuiEvent& event)
{
   makeEditMouseEvent(event);
   // The editor sees the press before any take-over, whatever the profile.
   onEditRightMouseDown(mLastEditMouseEvent);
   // Only a control that can hold the keyboard takes the mouse over.
   if (!mRightMousePassThrough || !mProfile || !mProfile->mCanKeyFocus) return;
   // Locks the mouse and hides the cursor; onInputEvent restores both when the button is released.
   Platform::setMouseLocked(true);
   GuiCanvas* canvas = findCanvas();
   // Falls back to the global Canvas when the control is not under a canvas.
   if (!canvas) canvas = Canvas;
   if (canvas) canvas->setCursorON(false);
   // Takes the keyboard focus, which is why only a profile that can hold it qualifies.
   setFirstResponder();
}

void EditTSCtrl::onRightMouseUp(const GuiEvent& event)
{
   makeEditMouseEvent(event);
   onEditRightMouseUp(mLastEditMouseEvent);
}

void EditTSCtrl::onRightMouseDragged(const GuiEvent& event)
{
   makeEditMouseEvent(event);
   onEditRightMouseDragged(mLastEditMouseEvent);
}

bool EditTSCtrl::onInputEvent(const InputEvent& event)
{
   // The raw release of the right button (the second) ends the take-over
   // wherever the pointer is.
   if (mRightMousePassThrough && event.deviceType == MouseDevice && event.objectCode == KEY_BUTTON0 + 1 &&
       event.action == ActionBreak)
   {
      Platform::setMouseLocked(false);
      GuiCanvas* canvas = findCanvas();
      if (!canvas) canvas = Canvas;
      if (canvas) canvas->setCursorON(true);
   }
   // Every event is reported as unhandled, including the release acted on above.
   return false;
}

// The empty hooks below are for derived editors; updateEditorInfo runs at the start of each
// onRender, and renderEditScene runs after the objects' script drawing in renderWorld.
void EditTSCtrl::updateEditorInfo() {}
void EditTSCtrl::renderEditScene(const RectI&) {}
void EditTSCtrl::onEditMouseUp(const EditMouseEvent&) {}
void EditTSCtrl::onEditMouseDown(const EditMouseEvent&) {}
void EditTSCtrl::onEditMouseMove(const EditMouseEvent&) {}
void EditTSCtrl::onEditMouseDragged(const EditMouseEvent&) {}
void EditTSCtrl::onEditMouseEnter(const EditMouseEvent&) {}
void EditTSCtrl::onEditMouseLeave(const EditMouseEvent&) {}
void EditTSCtrl::onEditRightMouseDown(const EditMouseEvent&) {}
void EditTSCtrl::onEditRightMouseUp(const EditMouseEvent&) {}
void EditTSCtrl::onEditRightMouseDragged(const EditMouseEvent&) {}

void EditTSCtrl::getEditCursor(GuiCursor*& cursor, bool& visible, const EditMouseEvent&)
{
   // Derived editors choose a cursor from the ray; the base leaves it null and shown.
   cursor = nullptr;
   visible = true;
}

// ---- frame ------------------------------------------------------------------------

void EditTSCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // onGuiUpdate may delete the editor while it draws.
   GuiChainHold hold(this);
   // Runs before the 3D scene so the editor's state is current for the frame; once the control is
   // gone, nothing more may touch it.
   updateEditorInfo();
   if (hold.isGone()) return;
   Parent::onRender(offset, updateRect);
   // The base draws the children itself only when the filter applies to them.
   if (!mApplyFilterToChildren) renderChildren(offset, updateRect);
}

bool EditTSCtrl::processCameraQuery(CameraQuery* query)
{
   GameConnection* connection = GameConnection::getServerConnection();
   if (!connection) return false;
   MatrixF camera(true);
   // A failed transform query fails the whole camera query and keeps the static camera from the
   // last success.
   if (!connection->getControlCameraTransform(CameraQueryDelta, &camera)) return false;
   query->cameraMatrix = camera;
   query->nearPlane = 0.1f;
   query->farPlane = smVisibleDistance > MinFarPlane ? smVisibleDistance : MinFarPlane;
   query->ortho = false;
   query->fov = EditFov;
   // Saved so that mouse rays and renderSphere's face ordering use this frame's camera.
   smEditCameraMatrix = camera;
   smEditCameraPosition = camera.getPosition();
   return true;
}

void EditTSCtrl::renderWorld(const RectI& updateRect)
{
   // Depth is cleared and tested for the scene, and culling is switched off at the start of the
   // pass.
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   glClear(GL_DEPTH_BUFFER_BIT);
   glDisable(GL_CULL_FACE);

   glMatrixMode(GL_PROJECTION);
   // Both matrices are saved so that the scene and the script drawing cannot leave the projection
   // or model view changed for the GUI drawn afterwards.
   glPushMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();

   dglSetCanonicalState();
   if (gClientSceneGraph) gClientSceneGraph->renderScene(0xFFFFFFFF);

   if (mRenderMissionArea) drawMissionArea();

   // Depth testing stays off between passes and is turned back on only around the script drawing,
   // so renderEditScene starts with it off.
   glDisable(GL_DEPTH_TEST);

   if (SimSet* missionGroup = dynamic_cast<SimSet*>(Sim::findObject("MissionGroup")))
   {
      // The render methods do nothing outside this window, so scripts that call them at other
      // times draw nothing.
      mInEditorRender = true;
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      renderEditorObjects(missionGroup);
      glDisable(GL_DEPTH_TEST);
      mInEditorRender = false;
   }

   renderEditScene(updateRect);

   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   // Restores the GUI's clip rectangle for the 2D drawing that follows.
   dglSetClipRect(updateRect);
}

void EditTSCtrl::renderEditorObjects(SimObject* group)
{
   // This runs for every member, and anything that is not a set ends the recursion here.
   SimSet* set = dynamic_cast<SimSet*>(group);
   if (!set) return;
   // By id: a callback may delete members (or the set) while we walk.
   Vector<SimObjectId> ids;
   for (SimObject* member : *set)
      ids.push_back(member->getId());
   for (SimObjectId id : ids)
   {
      SimObject* object = Sim::findObject(id);
      if (!object) continue;
      Con::executef(object, 4, "onEditorRender", getIdReturnString(this),
                    object->isSelected() ? "true" : "false", object->isExpanded() ? "true" : "false");
      // The callback may have deleted this view, so stop at once rather than touch its state.
      if (isRemoved()) return;
      // Looked up again because the callback may have deleted it; a set's members are drawn right
      // after the set itself, depth first.
      if (SimObject* again = Sim::findObject(id)) renderEditorObjects(again);
   }
}

void EditTSCtrl::drawMissionArea()
{
   MissionArea* area = dynamic_cast<MissionArea*>(Sim::findObject("MissionArea"));
   TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
   // Both objects are needed: the area gives x and y, and the terrain gives the height.
   if (!area || !terrain) return;

   F32 lowest = 0.0f, highest = 0.0f;
   terrain->getSceneHeightRange(&lowest, &highest);
   // Walls rise from z = 0 to 10 units above the highest terrain; terrain up to 240 gives walls
   // 250 high.
   const F32 h = highest + 10.0f;
   const RectI& rect = area->getArea();
   const F32 x0 = F32(rect.point.x), x1 = F32(rect.point.x + rect.extent.x);
   const F32 y0 = F32(rect.point.y), y1 = F32(rect.point.y + rect.extent.y);
   // One quad for each side, at y0, y1, x0 and x1, running along the ground corner to corner and
   // then back at height h.
   const Point3F walls[4][4] = {{{x0, y0, 0}, {x1, y0, 0}, {x1, y0, h}, {x0, y0, h}},
                                {{x0, y1, 0}, {x1, y1, 0}, {x1, y1, h}, {x0, y1, h}},
                                {{x0, y0, 0}, {x0, y1, 0}, {x0, y1, h}, {x0, y0, h}},
                                {{x1, y0, 0}, {x1, y1, 0}, {x1, y1, h}, {x1, y0, h}}};

   glDisable(GL_CULL_FACE);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // Outlines go first, then the translucent fills over the same quads.
   setColor(mMissionAreaFrameColor);
   for (const auto& wall : walls)
   {
      glBegin(GL_LINE_LOOP);
      for (const Point3F& corner : wall)
         vertex(corner);
      glEnd();
   }
   setColor(mMissionAreaFillColor);
   for (const auto& wall : walls)
   {
      glBegin(GL_QUADS);
      for (const Point3F& corner : wall)
         vertex(corner);
      glEnd();
   }
   glDisable(GL_BLEND);
}

// ---- script drawing ---------------------------------------------------------------

void EditTSCtrl::renderSphere(const Point3F& pos, F32 radius, U32 level)
{
   // Script drawing is accepted only during renderWorld's onEditorRender pass; at any other time
   // the call is dropped.
   if (!mInEditorRender) return;
   // An alpha of 0 in a console colour switches that part off, and with both off nothing is drawn.
   const bool outline = mConsoleFrameColor.alpha != 0;
   const bool fill = mConsoleFillColor.alpha != 0;
   if (!outline && !fill) return;

   const SphereMesh::TriangleMesh* mesh = getSphereMesh()->getMesh(level);
   // Unit vector from the sphere's centre toward the camera.
   Point3F eye = smEditCameraPosition - pos;
   eye.normalize();
   struct Keyed
   {
      U32 index;
      F32 key;
   };
   Vector<Keyed> order;
   order.reserve(mesh->poly.size());
   for (U32 i = 0; i < mesh->poly.size(); i++)
      order.push_back({i, mDot(mesh->poly[i].normal, eye)});
   // Faces turned away first.
   std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });

   auto sendTriangles = [&]()
   {
      glBegin(GL_TRIANGLES);
      for (const Keyed& k : order)
      {
         const SphereMesh::Triangle& tri = mesh->poly[k.index];
         vertex(pos + tri.c * radius);
         vertex(pos + tri.b * radius);
         vertex(pos + tri.a * radius);
      }
      glEnd();
   };

   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   if (outline)
   {
      glLineWidth(F32(mConsoleLineWidth));
      setColor(mConsoleFrameColor);
      // Line polygon mode turns the same triangles into a wireframe, and fill mode is restored
      // before the fill pass and for later drawing.
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      sendTriangles();
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      // Width goes back to 1 so that consoleLineWidth does not carry over to later lines.
      glLineWidth(1.0f);
   }
   if (fill)
   {
      setColor(mConsoleFillColor);
      sendTriangles();
   }
   glDisable(GL_BLEND);
}

void EditTSCtrl::renderCircle(const Point3F& pos, const Point3F& normalIn, F32 radius, S32 segments)
{
   if (!mInEditorRender) return;
   const bool outline = mConsoleFrameColor.alpha != 0;
   const bool fill = mConsoleFillColor.alpha != 0;
   // Zero or negative segment counts draw nothing, which also keeps the step below from dividing
   // by zero.
   if ((!outline && !fill) || segments < 1) return;

   Point3F normal = normalIn;
   normal.normalize();
   const Point3F up(0.0f, 0.0f, 1.0f);
   // The circle is laid out in the xy plane, then rotated by the angle between the normal and +z
   // about their cross product.
   Point3F axis = mCross(normal, up);
   // Cross products shorter than 0.0001 count as parallel to z.
   const bool hasAxis = axis.len() > 0.0001f;
   if (hasAxis) axis.normalize();
   F32 cosine = mDot(normal, up);
   // Clamped because rounding can push the dot product of unit vectors just past ±1, where acos
   // gives NaN.
   cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
   const F32 angle = std::acos(cosine);
   MatrixF rotation(true);
   // Straight down has no axis: the circle stays flat, unrotated.
   if (angle != 0.0f && hasAxis) AngAxisF(axis, angle).setMatrix(&rotation);

   Vector<Point3F> points;
   // With 32 segments the points are 2π/32 apart, about 0.196 radians, starting on the rotated x
   // axis.
   const F32 step = M_2PI_F / F32(segments);
   for (S32 k = 0; k < segments; k++)
   {
      Point3F p(std::cos(F32(k) * step), std::sin(F32(k) * step), 0.0f);
      rotation.mulV(p);
      // Each point is scaled after rotation and then moved to pos.
      points.push_back(p * radius + pos);
   }

   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   if (outline)
   {
      glLineWidth(F32(mConsoleLineWidth));
      setColor(mConsoleFrameColor);
      glBegin(GL_LINE_LOOP);
      for (const Point3F& p : points)
         vertex(p);
      glEnd();
      glLineWidth(1.0f);
   }
   if (fill)
   {
      setColor(mConsoleFillColor);
      glBegin(GL_TRIANGLES);
      // The fill is a fan with one triangle from each edge to the centre, and the modulo closes
      // the last edge back to point 0.
      for (U32 k = 0; k < points.size(); k++)
      {
         vertex(points[k]);
         vertex(points[(k + 1) % points.size()]);
         vertex(pos);
      }
      glEnd();
   }
   glDisable(GL_BLEND);
}

void EditTSCtrl::renderTriangle(const Point3F& a, const Point3F& b, const Point3F& c)
{
   if (!mInEditorRender) return;
   const bool outline = mConsoleFrameColor.alpha != 0;
   const bool fill = mConsoleFillColor.alpha != 0;
   if (!outline && !fill) return;
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   if (outline)
   {
      glLineWidth(F32(mConsoleLineWidth));
      setColor(mConsoleFrameColor);
      glBegin(GL_LINE_LOOP);
      vertex(a);
      vertex(b);
      vertex(c);
      glEnd();
      glLineWidth(1.0f);
   }
   if (fill)
   {
      setColor(mConsoleFillColor);
      glBegin(GL_TRIANGLES);
      vertex(a);
      vertex(b);
      vertex(c);
      glEnd();
   }
   glDisable(GL_BLEND);
}

void EditTSCtrl::renderLine(const Point3F& start, const Point3F& end, S32 width)
{
   // Lines have no fill, so only the frame colour's alpha decides; the width comes from the
   // argument, which the console method fills with consoleLineWidth when the script leaves it out.
   if (!mInEditorRender || mConsoleFrameColor.alpha == 0) return;
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glLineWidth(F32(width));
   setColor(mConsoleFrameColor);
   glBegin(GL_LINES);
   vertex(start);
   vertex(end);
   glEnd();
   glLineWidth(1.0f);
   glDisable(GL_BLEND);
}

// ---- console methods --------------------------------------------------------------

// Radii are read as whole numbers ("2.5" draws 2), as scripts have always
// passed them.
ConsoleMethod(EditTSCtrl, renderSphere, void, 4, 5, "(Point3F pos, float radius, int subdivisions=NULL)")
{
   // argc 5 means the script passed the optional subdivision level; otherwise consoleSphereLevel
   // applies.
   const U32 level = argc == 5 ? U32(dAtoi(argv[4])) : U32(object->mConsoleSphereLevel);
   object->renderSphere(scanPoint(argv[2]), F32(dAtoi(argv[3])), level);
}

ConsoleMethod(EditTSCtrl, renderCircle, void, 5, 6,
              "(Point3F pos, Point3F normal, float radius, int segments=NULL)")
{
   // A segment count below 1 from the script makes renderCircle draw nothing.
   const S32 segments = argc == 6 ? dAtoi(argv[5]) : object->mConsoleCircleSegments;
   object->renderCircle(scanPoint(argv[2]), scanPoint(argv[3]), F32(dAtoi(argv[4])), segments);
}

ConsoleMethod(EditTSCtrl, renderTriangle, void, 5, 5, "(Point3F a, Point3F b, Point3F c)")
{
   object->renderTriangle(scanPoint(argv[2]), scanPoint(argv[3]), scanPoint(argv[4]));
}

ConsoleMethod(EditTSCtrl, renderLine, void, 4, 5, "(Point3F start, Point3F end, int width)")
{
   // The width is optional, and consoleLineWidth is used when it is left out.
   const S32 width = argc == 5 ? dAtoi(argv[4]) : object->mConsoleLineWidth;
   object->renderLine(scanPoint(argv[2]), scanPoint(argv[3]), width);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(EditTSCtrl, onEditorRender, "%this, %editor, %selected, %expanded",
                   "each object of the MissionGroup, and of its groups",
                   "Each time the editor's view draws; %selected and %expanded are \"true\" or \"false\".");

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc("$pref::Editor::visibleDistance",
                   "Far distance of the editors' 3D views, in units; 2100 by default.");
