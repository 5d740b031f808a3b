/*
 * Runs the shape viewer through one shared State: the camera, orbit settings, movement keys,
 * lighting values and the current shape. Shapes report themselves through onShapeAdded and
 * onShapeRemoved, and the last one added becomes current and is orbited. Each frame,
 * showToolAdvance advances every shape in the "showSet" set and keeps the thread-position and
 * lighting sliders in step. It then turns or moves the current shape and flies or orbits the
 * camera. Console functions edit the current shape's threads and the state, then refresh the
 * thread, sequence and detail controls, which are always looked up by name.
 */
#include "editors/showTool.h"

#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "editors/showTSShape.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/controls/guiTextListCtrl.h"
#include "platform/platformString.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ShowTool
{
// The camera starts as an unrotated matrix at (10,10,10). The light's fourth component of 0 makes
// GL_LIGHT0 directional.
State::State()
    : camera(true), pitch(0.0f), yaw(0.0f), orbitDistance(10.0f), minOrbitDistance(1.0f), turnLeft(0.0f),
      turnRight(0.0f), keyboardMovesShape(false), forward(0.0f), backward(0.0f), up(0.0f), down(0.0f),
      left(0.0f), right(0.0f), movementSpeed(1.0f),
      emapAlpha(0.0f), ambient{0.7f, 0.7f, 0.7f}, diffuse{0.9f, 0.9f, 0.9f}, lightPosition{0.57f, 0.57f,
                                                                                           -0.57f, 0.0f}
{
   camera.setPosition(Point3F(10.0f, 10.0f, 10.0f));
}

State& state()
{
   // Built on first use and shared by every caller.
   static State sState;
   return sState;
}

void reset()
{
   // Assigning a fresh State also clears the shape pointers and the remembered sliders.
   state() = State();
}

Point3F cameraPosition()
{
   return state().camera.getPosition();
}

Point3F viewDirection()
{
   // Column 1 is the camera's Y axis, which is also the movement code's forward axis.
   return state().camera.getColumn(1);
}
} // namespace ShowTool

namespace
{
using ShowTool::State;

template <class T> T* findNamed(const char* name)
{
   return dynamic_cast<T*>(Sim::findObject(name));
}

ShowTSShape* currentShape()
{
   return ShowTool::state().currentShape;
}

void setField(SimObject* object, const char* field, const char* value)
{
   object->setDataField(gStringTable->insert(field), nullptr, value);
}

F32 getFieldFloat(SimObject* object, const char* field)
{
   return F32(std::atof(object->getDataField(gStringTable->insert(field), nullptr)));
}

bool isYes(const char* text)
{
   // Only the first character counts: "true" and "T" are yes, "1" and "yes" are no.
   return text[0] == 't' || text[0] == 'T';
}

// The selected row of a list, or -1.
S32 selectedRow(GuiTextListCtrl* list)
{
   if (!list) return -1;
   const S32 row = list->getSelectedCell().y;
   // The list's row is the selected cell's y; a selection outside the rows counts as none.
   return row >= 0 && row < list->rowCount() ? row : -1;
}

// Orbits the shape from where the camera stands now.
void orbit(ShowTSShape* shape)
{
   State& tool = ShowTool::state();
   TSShape* data = shape->getShape();
   // A shape without data gets a minimum distance of 1.
   tool.minOrbitDistance = data ? data->radius : 1.0f;
   tool.orbitTarget = shape;
   // The orbit radius is the camera-to-shape offset projected on the view direction. A shape 15
   // units ahead with radius 2 gives 15; a shape behind the camera gives the radius.
   const F32 along =
       mDot(shape->getTransformPosition() - ShowTool::cameraPosition(), ShowTool::viewDirection());
   tool.orbitDistance = std::max(along, tool.minOrbitDistance);
}

SimSet* showSet(bool create)
{
   // Looks up the set by name first. When creating it, a failed registration deletes the set and
   // returns null.
   if (SimSet* set = findNamed<SimSet>("showSet")) return set;
   if (!create) return nullptr;
   SimSet* set = new SimSet;
   if (!set->registerObject("showSet"))
   {
      delete set;
      return nullptr;
   }
   Sim::getRootGroup()->addObject(set);
   return set;
}

// The index order matches lightingValue: 0 is emapAlpha, 1 to 3 the ambient channels and 4 to 6
// the diffuse ones. For example, 5 maps to diffuse[1].
const char* lightingSliders[7] = {"emapAlpha", "ambR", "ambG", "ambB", "diffR", "diffG", "diffB"};

F32* lightingValue(State& tool, S32 i)
{
   if (i == 0) return &tool.emapAlpha;
   return i <= 3 ? &tool.ambient[i - 1] : &tool.diffuse[i - 4];
}
} // namespace

namespace ShowTool
{
void onShapeAdded(ShowTSShape* shape)
{
   // Orbiting starts before the shape becomes current, measured from wherever the camera stands
   // now.
   orbit(shape);
   if (SimSet* set = showSet(true)) set->addObject(shape);
   state().currentShape = shape;
}

void onShapeRemoved(ShowTSShape* shape)
{
   // Only the current shape's removal empties the thread controls. The orbit target is cleared by
   // the shape's destructor instead.
   if (state().currentShape == shape)
   {
      state().currentShape = nullptr;
      updateThreadControl();
   }
}

void updateThreadControl()
{
   ShowTSShape* shape = currentShape();
   TSShape* data = shape ? shape->getShape() : nullptr;

   GuiTextListCtrl* threads = findNamed<GuiTextListCtrl>("threadList");
   if (threads)
   {
      const S32 count = shape ? shape->threadCount() : 0;
      S32 selected = selectedRow(threads);
      // The thread rows are rebuilt only when their count differs. A still-valid selection is
      // kept, otherwise row 0 is selected, or no row when there are no threads.
      if (threads->rowCount() != count)
      {
         threads->clear();
         for (S32 i = 0; i < count; i++)
         {
            char text[16];
            dSprintf(text, sizeof(text), "%i", i);
            threads->addEntry(i, text);
         }
         if (selected >= count) selected = -1;
         if (count == 0)
            threads->setSelectedCell(Point2I(-1, -1));
         else
            threads->setSelectedCell(Point2I(0, selected >= 0 ? selected : 0));
      }
      else if (count > 0 && selected < 0)
         threads->setSelectedCell(Point2I(0, 0));
   }

   GuiTextListCtrl* sequences = findNamed<GuiTextListCtrl>("sequenceList");
   if (sequences)
   {
      const S32 count = data ? S32(data->sequences.size()) : 0;
      // Keeps the longest leading run of rows whose id equals the index and whose text matches
      // that sequence's name. It removes the rows after it and appends the rest. If 5 rows exist
      // and only the first 2 match the new shape, 3 are removed and the list is refilled from
      // sequence 2.
      S32 same = 0;
      while (same < count && same < sequences->rowCount() && sequences->getRowId(same) == same &&
             !Platform::stringCompare(sequences->getRowText(same),
                                      data->getName(data->sequences[same].nameIndex)))
         same++;
      while (sequences->rowCount() > same)
         sequences->removeEntry(sequences->rowCount() - 1);
      for (S32 i = same; i < count; i++)
         sequences->addEntry(i, data->getName(data->sequences[i].nameIndex));
   }

   const S32 thread = selectedRow(threads);
   // Without a current shape and valid selected thread, the sequence selection and scale text stay
   // as they were.
   if (!shape || !shape->validThread(thread)) return;
   if (sequences)
   {
      const S32 sequence = shape->getShapeInstance()->getSequence(shape->getThread(thread));
      if (sequence >= 0 && sequence < sequences->rowCount()) sequences->setSelectedCell(Point2I(0, sequence));
   }
   if (GuiTextCtrl* scale = findNamed<GuiTextCtrl>("showScaleValue"))
   {
      char text[64];
      dSprintf(text, sizeof(text), "scale = %2.2f", shape->getThreadScale(thread));
      scale->setText(text);
   }
}

void updateDetailSlider()
{
   ShowTSShape* shape = currentShape();
   GuiControl* slider = findNamed<GuiControl>("showDetailSlider");
   if (!shape || !slider || !shape->getShape()) return;
   const S32 details = shape->getShape()->numDetails;
   char text[64];
   // The top of the range stays below the detail count, so truncating the value never goes past
   // the last detail: 3 details give "0 2.99" with 3 ticks.
   dSprintf(text, sizeof(text), "0 %g", F32(details) - 0.01f);
   setField(slider, "range", text);
   dSprintf(text, sizeof(text), "%i", details);
   setField(slider, "ticks", text);
   dSprintf(text, sizeof(text), "%i", shape->getShapeInstance()->getCurrentDetail());
   setField(slider, "value", text);
}
} // namespace ShowTool

// ---------------------------------------------------------------------------
// Per-frame step

void showToolAdvance(U32 ms)
{
   State& tool = ShowTool::state();

   if (SimSet* set = showSet(false))
      for (SimSetIterator it(set); *it; ++it)
         if (ShowTSShape* shape = dynamic_cast<ShowTSShape*>(*it)) shape->advance(F32(ms) * 0.001f);

   ShowTSShape* shape = currentShape();
   GuiTextListCtrl* threads = findNamed<GuiTextListCtrl>("threadList");
   GuiControl* position = findNamed<GuiControl>("threadPosition");
   // The slider is touched only while awake. A playing thread moves the slider, and a stopped one
   // takes its position from the slider, which lets the user scrub.
   if (shape && threads && position && position->isAwake())
   {
      const S32 row = selectedRow(threads);
      if (TSThread* thread = shape->getThread(row))
      {
         TSShapeInstance* instance = shape->getShapeInstance();
         if (shape->getPlay(row))
         {
            char text[32];
            dSprintf(text, sizeof(text), "%g", instance->getPos(thread));
            setField(position, "value", text);
         }
         else
            instance->setPos(thread, getFieldFloat(position, "value"));
         if (GuiTextCtrl* signal = findNamed<GuiTextCtrl>("transitionSignal"))
            signal->setText(instance->isInTransition(thread) ? "T" : " ");
      }
   }

   // A slider takes the tool's value when the step first meets it (the
   // interface may be built after the first frame), then leads.
   for (S32 i = 0; i < 7; i++)
   {
      GuiControl* slider = findNamed<GuiControl>(lightingSliders[i]);
      if (!slider) continue;
      // Each slider is compared with the one last stored for its index. After any first push, the
      // slider's value is read back into the state every step.
      if (tool.lightingSliders[i] != slider)
      {
         tool.lightingSliders[i] = slider;
         char text[32];
         dSprintf(text, sizeof(text), "%g", *lightingValue(tool, i));
         setField(slider, "value", text);
      }
      *lightingValue(tool, i) = getFieldFloat(slider, "value");
   }

   // With movementSpeed 1 and a 40 ms step, speed is 1.0. Each axis is the difference of its two
   // opposing key amounts.
   const F32 speed = tool.movementSpeed * F32(ms) * 0.025f;
   F32 forward = tool.forward - tool.backward;
   F32 right = tool.right - tool.left;
   F32 up = tool.up - tool.down;

   // With turnRight 1, turnLeft 0 and speed 1, the shape turns by 0.1 radians this step.
   if (shape) shape->rotateZ((tool.turnRight - tool.turnLeft) * speed * 0.1f);

   if (tool.keyboardMovesShape && shape)
   {
      Point3F x = tool.camera.getColumn(0);
      Point3F y = tool.camera.getColumn(1);
      // The camera axes are flattened to the ground plane so the shape moves horizontally, and up
      // moves it along world Z only. An axis that flattens to zero length is left unnormalized.
      x.z = 0.0f;
      y.z = 0.0f;
      if (x.lenSquared() > 0.0f) x.normalize();
      if (y.lenSquared() > 0.0f) y.normalize();
      const Point3F delta = x * (right * speed) + y * (forward * speed) + Point3F(0.0f, 0.0f, up * speed);
      shape->setShapePosition(shape->getShapePosition() + delta);
      // Without an orbit the camera follows the shape.
      if (!tool.orbitTarget) tool.camera.setPosition(tool.camera.getPosition() + delta);
      // The axes are used up here, so neither the orbit nor free flight also moves the camera from
      // the same keys.
      forward = right = up = 0.0f;
   }

   if (ShowTSShape* target = tool.orbitTarget)
   {
      // Forward keys shrink the orbit radius, never below minOrbitDistance.
      tool.orbitDistance = std::max(tool.orbitDistance - forward * speed, tool.minOrbitDistance);
      // The linear step is divided by the distance to give an angle, capped at 0.2 radians per
      // step. At distance 10, a step of 1 turns 0.1 radians.
      const F32 k = tool.orbitDistance > 0.001f ? 1.0f / tool.orbitDistance : 0.0f;
      tool.pitch += std::clamp(up * speed * k, -0.2f, 0.2f);
      tool.yaw += std::clamp(-right * speed * k, -0.2f, 0.2f);
      MatrixF rotation;
      rotation.set(Point3F(0.0f, 0.0f, tool.yaw));
      MatrixF pitch;
      pitch.set(Point3F(tool.pitch, 0.0f, 0.0f));
      rotation.mul(pitch);
      // The camera stands orbitDistance back along its own Y axis from the target, so it faces the
      // target.
      rotation.setPosition(target->getTransformPosition() - rotation.getColumn(1) * tool.orbitDistance);
      tool.camera = rotation;
   }
   else
   {
      // Free flight moves along the camera's right, forward and up axes.
      const Point3F move = tool.camera.getColumn(0) * right + tool.camera.getColumn(1) * forward +
                           tool.camera.getColumn(2) * up;
      tool.camera.setPosition(tool.camera.getPosition() + move * speed);
   }
}

// ---------------------------------------------------------------------------
// Console functions

ConsoleFunctionGroupBegin(ShowTool, "Functions for controlling the show tool.");

ConsoleFunction(showShapeLoad, void, 2, 3, "(string shapeName, bool faceCamera)")
{
   // The constructor already ran the companion script and attempted the load.
   ShowTSShape* shape = new ShowTSShape(argv[1]);
   if (!shape->hasShape())
   {
      Con::errorf("showShapeLoad: unable to load shape %s.", argv[1]);
      delete shape;
   }
   else
   {
      shape->setShapePosition(ShowTool::cameraPosition() + ShowTool::viewDirection() * 20.0f);
      // Registration runs onAdd, which adds the shape to the scene, to showSet, and makes it
      // current. A failed registration deletes the shape.
      if (shape->registerObject())
         Sim::getRootGroup()->addObject(shape);
      else
         delete shape;
   }
   // The controls are refreshed even when loading failed.
   ShowTool::updateThreadControl();
   ShowTool::updateDetailSlider();
}

ConsoleFunction(showSequenceLoad, void, 2, 3, "(string sequenceFile, string sequenceName=NULL)")
{
   ShowTSShape* shape = currentShape();
   if (!shape) return;
   // Both names go into script text as string literals: escaped, so a quote
   // in them cannot end the literal.
   auto escaped = [](const char* text)
   {
      // The buffer allows four characters per input character plus a terminator, then is cut to
      // the escaped length.
      std::string out(strlen(text) * 4 + 1, '\0');
      Con::expandEscape(out.data(), text);
      out.resize(strlen(out.c_str()));
      return out;
   };
   const std::string base = escaped(shape->getShapeName());
   std::string sequence = escaped(argv[1]);
   // An empty second argument is ignored. "run.dsq" with "run" gives sequence0 = "run.dsq run".
   if (argc > 2 && argv[2][0]) sequence += " " + escaped(argv[2]);
   const std::string script =
       "new TSShapeConstructor() { baseShape=\"" + base + "\";sequence0=\"" + sequence + "\"; };";
   Con::evaluate(script.c_str());
}

ConsoleFunction(showSelectSequence, void, 1, 1,
                "()Plays the sequence selected in the sequence list on the selected thread.")
{
   ShowTSShape* shape = currentShape();
   if (!shape) return;
   const S32 thread = selectedRow(findNamed<GuiTextListCtrl>("threadList"));
   GuiTextListCtrl* sequences = findNamed<GuiTextListCtrl>("sequenceList");
   const S32 row = selectedRow(sequences);
   TSShape* data = shape->getShape();
   if (!shape->validThread(thread) || row < 0 || !data) return;
   // Row ids are sequence indices, as updateThreadControl fills them.
   const S32 sequence = sequences->getRowId(row);
   if (sequence < 0 || sequence >= S32(data->sequences.size())) return;

   TSShapeInstance* instance = shape->getShapeInstance();
   TSThread* th = shape->getThread(thread);
   // The sequence is set directly at the thread's current position unless $showTransition is set
   // and the sequence's flags lack bit 8. Otherwise it transitions, starting from the
   // "transitionPosition" slider when $showTransitionSynched is false and from the current
   // position otherwise.
   if (!Con::getBoolVariable("$showTransition", false) || (data->sequences[sequence].flags & 8))
      instance->setSequence(th, sequence, instance->getPos(th));
   else
   {
      GuiControl* slider = findNamed<GuiControl>("transitionPosition");
      const F32 pos = !Con::getBoolVariable("$showTransitionSynched", true) && slider
                          ? getFieldFloat(slider, "value")
                          : instance->getPos(th);
      instance->transitionToSequence(th, sequence, pos,
                                     Con::getFloatVariable("$showTransitionDuration", 0.2f),
                                     Con::getBoolVariable("$showTransitionTargetPlay", true));
   }
   // The position slider is set to where the thread now is after the change.
   if (GuiControl* position = findNamed<GuiControl>("threadPosition"))
   {
      char text[32];
      dSprintf(text, sizeof(text), "%g", instance->getPos(th));
      setField(position, "value", text);
   }
   ShowTool::updateThreadControl();
}

ConsoleFunction(showSetDetailSlider, void, 1, 1, "()Sets the detail slider's range from the shown shape.")
{
   ShowTool::updateDetailSlider();
}

ConsoleFunction(showUpdateThreadControl, void, 1, 1, "()Fills the thread controls from the selected thread.")
{
   ShowTool::updateThreadControl();
}

namespace
{
// -1 (or no argument) names every thread.
void setPlayFlags(S32 argc, const char** argv, bool play)
{
   ShowTSShape* shape = currentShape();
   if (!shape) return;
   // atoi gives 0 for non-numeric text, which names thread 0 rather than all threads.
   const S32 thread = argc > 1 ? std::atoi(argv[1]) : -1;
   if (thread == -1)
      for (S32 i = 0; i < shape->threadCount(); i++)
         shape->setPlay(i, play);
   else
      shape->setPlay(thread, play);
}
} // namespace

ConsoleFunction(showPlay, void, 1, 2, "(int threadNum = -1)")
{
   setPlayFlags(argc, argv, true);
}

ConsoleFunction(showStop, void, 1, 2, "(int threadNum = -1)")
{
   setPlayFlags(argc, argv, false);
}

ConsoleFunction(showSetScale, void, 3, 3, "(int threadNum, float scale)")
{
   if (ShowTSShape* shape = currentShape())
   {
      // An invalid thread number leaves every scale unchanged, but the controls are still
      // refreshed.
      shape->setThreadScale(std::atoi(argv[1]), F32(std::atof(argv[2])));
      ShowTool::updateThreadControl();
   }
}

ConsoleFunction(showSetPos, void, 3, 3, "(int threadNum, float pos)")
{
   if (ShowTSShape* shape = currentShape())
      if (TSThread* thread = shape->getThread(std::atoi(argv[1])))
         shape->getShapeInstance()->setPos(thread, F32(std::atof(argv[2])));
}

ConsoleFunction(showNewThread, void, 1, 1, "()Adds an animation thread to the shown shape.")
{
   if (ShowTSShape* shape = currentShape())
   {
      // A shape with no sequences gets no thread.
      shape->newThread();
      ShowTool::updateThreadControl();
   }
}

ConsoleFunction(showDeleteThread, void, 2, 2, "(int threadNum)")
{
   if (ShowTSShape* shape = currentShape())
   {
      shape->deleteThread(std::atoi(argv[1]));
      ShowTool::updateThreadControl();
   }
}

ConsoleFunction(showToggleRoot, void, 1, 1, "()Turns moving the shape with its ground animation on or off.")
{
   if (ShowTSShape* shape = currentShape()) shape->toggleAnimateGround();
}

ConsoleFunction(showToggleStick, void, 1, 1, "()Turns keeping the shape on the terrain on or off.")
{
   if (ShowTSShape* shape = currentShape()) shape->toggleStickToTerrain();
}

ConsoleFunction(showSetCamera, void, 2, 2, "(char orbitShape) t or T to orbit, else free-fly.")
{
   ShowTSShape* shape = currentShape();
   // Turning the orbit on restarts it from the camera's current place. A "yes" with no current
   // shape turns it off.
   if (isYes(argv[1]) && shape)
      orbit(shape);
   else
      ShowTool::state().orbitTarget = nullptr;
}

ConsoleFunction(showSetKeyboard, void, 2, 2, "(char moveShape) Set to t or T.")
{
   ShowTool::state().keyboardMovesShape = isYes(argv[1]);
}

ConsoleFunction(showTurnLeft, void, 2, 2, "(float amt)")
{
   // The amount stays in effect on every step until it is set again.
   ShowTool::state().turnLeft = F32(std::atof(argv[1]));
}

ConsoleFunction(showTurnRight, void, 2, 2, "(float amt)")
{
   ShowTool::state().turnRight = F32(std::atof(argv[1]));
}

ConsoleFunction(showSetLightDirection, void, 1, 1, "()Points the light along the camera's view.")
{
   // With no current shape the light keeps its direction.
   if (!currentShape()) return;
   State& tool = ShowTool::state();
   const Point3F view = ShowTool::viewDirection();
   // The fourth component stays as it was; with the default 0 the light is directional. Its
   // direction is the negated view, so it shines the way the camera looks.
   tool.lightPosition[0] = -view.x;
   tool.lightPosition[1] = -view.y;
   tool.lightPosition[2] = -view.z;
}

ConsoleFunctionGroupEnd(ShowTool);
