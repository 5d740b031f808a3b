// The lighting pack's banner, title, relight filter with its editor
// highlight, statistics and qkCompileAllScripts. The light maps are in
// qkLightMaps.cpp.

#include "lighting/qkLightingPack.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/resManager.h"
#include "editors/editTSCtrl.h"
#include "editors/editorSelection.h"
#include "math/mathTypes.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneObject.h"

#include <string>

namespace
{
// Frames the qkCompileAllScripts report, printed once above it and once below it.
const char* const DashedLine = "//-----------------------------------------------";
// Column of "enabled" / "disabled" in the banner's option lines.
const U32 OptionStatusColumn = 39;

// One line of the banner's compiled-options list. The array order below is the order in which the
// options are printed.
struct CompiledOption
{
   const char* name;
   bool enabled;
};
const CompiledOption CompiledOptions[] = {
    {"QK_LIGHTING", true},
    {"QK_USE_TERRAIN_COLOR_CORRECTION", true},
    {"QK_STATIC_LIGHT_SHADOWS_BLUR", true},
    {"QK_TRANSPARENT_INTERIORS", false},
    {"QK_ADVANCED_INTERIOR_LIGHTING", true},
    {"QK_ADVANCED_DYNAMIC_SHADOWS", true},
    {"QK_ADVANCED_DTS_DYNAMIC_LIGHTING", true},
    {"QK_ADVANCED_PARTICLE_LIGHTING", true},
    {"QK_OVEREXPOSED_SELFILLUMINATION", true},
    {"QK_INTERIOR_DETAILMAPPING", true},
};

// These six are bound to the SceneLighting::qkFilterRelight... console variables by
// qkRegisterRelightFilterVariables, so scripts set them directly; the radius starts at 20.
bool gFilterRelight = false;
bool gFilterRelightVisible = false;
bool gFilterRelightByDistance = false;
bool gFilterRelightByVisibility = false;
F32 gFilterRelightByDistanceRadius = 20.0f;
Point3F gFilterRelightByDistancePosition(0.0f, 0.0f, 0.0f);

// Type mask handed to findAllObjects when the interiors to highlight are gathered.
const U32 InteriorTypeMask = 8;

// Callback for findAllObjects. data must point to a Vector<SceneObject*>, and each object found is
// appended to it.
void collectObject(SceneObject* object, void* data)
{
   static_cast<Vector<SceneObject*>*>(data)->push_back(object);
}

// Draws six GL line loops, so each edge is drawn twice. face >> 1 picks the fixed axis and face &
// 1 picks max over min; the other two axes follow cyclically. For face 3 the fixed axis is y at
// box.max, with a = 2 and b = 0, and walk visits (z, x) at min-min, max-min, max-max and min-max,
// tracing the rectangle's border in order.
void wireBox(const Box3F& box)
{
   // Each face fixes one axis at its minimum or maximum.
   static const S32 walk[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
   for (S32 face = 0; face < 6; face++)
   {
      glBegin(GL_LINE_LOOP);
      const S32 axis = face >> 1;
      const S32 a = (axis + 1) % 3, b = (axis + 2) % 3;
      for (S32 corner = 0; corner < 4; corner++)
      {
         F32 p[3];
         p[axis] = (face & 1) ? box.max[axis] : box.min[axis];
         p[a] = walk[corner][0] ? box.max[a] : box.min[a];
         p[b] = walk[corner][1] ? box.max[b] : box.min[b];
         glVertex3f(p[0], p[1], p[2]);
      }
      glEnd();
   }
}
} // namespace

// ---- banner and title -------------------------------------------------------------

const char* qkLightingPackTitle()
{
   return "Kestrova Lighting Pack";
}

// Builds the text on the first call and keeps it in a function-local string, so later calls return
// the same buffer. Each option is padded so its status starts at OptionStatusColumn: "
// QK_LIGHTING -" is 17 characters and gets 22 spaces.
const char* qkLightingPackBanner()
{
   static std::string text;
   if (!text.empty()) return text.c_str();
   text = std::string(qkLightingPackTitle()) + " version: 1.4.0.0\n";
   text += "  Lighting Pack Core version: 2.2\n";
   text += "  Based on Drovik version: 1.4\n";
   text += "  Compiled lighting options:\n";
   for (const CompiledOption& option : CompiledOptions)
   {
      std::string line = std::string("    ") + option.name + " -";
      while (line.size() < OptionStatusColumn)
         line += ' ';
      text += line + (option.enabled ? "enabled" : "disabled") + "\n";
   }
   return text.c_str();
}

// ---- relight filter ---------------------------------------------------------------

void qkRegisterRelightFilterVariables()
{
   // Guard so that a second call does not register the variables again.
   static bool bound = false;
   if (bound) return;
   bound = true;
   Con::addVariable("SceneLighting::qkFilterRelight", TypeBool, &gFilterRelight);
   Con::addVariable("SceneLighting::qkFilterRelightVisible", TypeBool, &gFilterRelightVisible);
   Con::addVariable("SceneLighting::qkFilterRelightByDistance", TypeBool, &gFilterRelightByDistance);
   Con::addVariable("SceneLighting::qkFilterRelightByVisiblity", TypeBool, &gFilterRelightByVisibility);
   Con::addVariable("SceneLighting::qkFilterRelightByDistanceRadius", TypeF32,
                    &gFilterRelightByDistanceRadius);
   Con::addVariable("SceneLighting::qkFilterRelightByDistancePosition", TypePoint3F,
                    &gFilterRelightByDistancePosition);
}

// Every box passes unless the call is forced or both qkFilterRelight and qkFilterRelightByDistance
// are on. Past that point a box passes only while qkFilterRelightVisible is set and the box
// overlaps a cube of half-side radius around the editor camera. With radius 20 and the camera at
// (100, 0, 0), that cube runs from (80, -20, -20) to (120, 20, 20).
bool qkRelightFilterAccepts(const Box3F& box, bool force)
{
   if (!(gFilterRelight && gFilterRelightByDistance) && !force) return true;
   if (!gFilterRelightVisible) return false;
   const Point3F& camera = EditTSCtrl::smEditCameraPosition;
   const F32 r = gFilterRelightByDistanceRadius;
   const Box3F around(camera - Point3F(r, r, r), camera + Point3F(r, r, r));
   return box.overlaps(around);
}

// Appends to out without clearing it. force is true, so the distance test applies even while the
// relight filter is off.
void qkCollectRelightHighlights(Vector<SceneObject*>& out)
{
   Vector<SceneObject*> interiors;
   gServerContainer.findAllObjects(InteriorTypeMask, collectObject, &interiors);
   for (SceneObject* object : interiors)
      if (!EditorSelection::isSelected(object) && qkRelightFilterAccepts(object->getWorldBox(), true))
         out.push_back(object);
}

// Sets magenta once for all outlines. With nothing to outline it returns before touching GL state.
void qkHighlightRelightInteriors(WorldEditor*)
{
   Vector<SceneObject*> boxes;
   qkCollectRelightHighlights(boxes);
   if (boxes.empty()) return;
   glColor4ub(255, 0, 255, 255);
   for (SceneObject* object : boxes)
      wireBox(object->getWorldBox());
}

// ---- statistics -------------------------------------------------------------------

qkLightingStats& qkGetLightingStats()
{
   // One process-wide instance, created on first use with its counters zeroed by the member
   // initialisers.
   static qkLightingStats stats;
   return stats;
}

// ---- compiling every script ---------------------------------------------------------

namespace
{
// compile(path) for every resource matching the pattern; the path goes as an
// argument, never into script text, so a file name cannot run code.
U32 compileMatching(const char* pattern)
{
   if (!gResourceManager) return 0;
   // Collected first: compiling adds the compiled files to the tree.
   std::vector<std::string> paths;
   const char* path = nullptr;
   // Passing the previous match back continues the search after it. Each path is copied into a
   // std::string before the next findMatch call sets path again.
   for (ResourceObject* found = gResourceManager->findMatch(pattern, &path); found;
        found = gResourceManager->findMatch(pattern, &path, found))
      paths.push_back(path);
   for (const std::string& file : paths)
   {
      const char* argv[2] = {"compile", file.c_str()};
      Con::executeFunction(2, argv);
   }
   // Counts the matches handed to compile, not the compiles that succeeded.
   return U32(paths.size());
}
} // namespace

// Takes no script arguments, since argc must be exactly 1. The .cs and .gui totals are reported as
// one figure, and the empty-string prints are blank spacer lines.
ConsoleFunction(qkCompileAllScripts, void, 1, 1, "qkCompileAllScripts()")
{
   (void)argc;
   (void)argv;
   Con::printf("%s", "");
   Con::printf("%s", DashedLine);
   Con::printf("%s", qkLightingPackTitle());
   Con::printf("%s", "");
   Con::printf("Performing full script recompile...");
   Con::printf("Compiling cs files...");
   U32 count = compileMatching("*.cs");
   Con::printf("%s", "");
   Con::printf("Compiling gui files...");
   count += compileMatching("*.gui");
   Con::printf("%s", "");
   Con::printf("Done (%d files compiled).", count);
   Con::printf("%s", "");
   Con::printf("%s", DashedLine);
   Con::printf("%s", "");
}
