// The terrain editor's whole-map operations (mirroring, empty squares under
// buildings, the base material stack, material names) and its console
// methods.

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/simBase.h"
#include "editors/terrainEditor.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "math/mBox.h"
#include "platform/platformString.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneObject.h"
#include "terrain/terrData.h"

namespace
{
// The highest grid coordinate on each axis; the whole-map loops below run from 0 to GridLast
// inclusive, so every point of the square map is visited once.
const S32 GridLast = TerrainConst::BlockMask;
} // namespace

// ---- mirroring -----------------------------------------------------------------------

void TerrainEditor::mirrorTerrain(S32 mode)
{
   // Copies one half of the map onto the other across a middle line chosen by mode. Modes 0 and 4
   // mirror across the middle between rows 127 and 128 (0 fills the low rows, 4 the high ones), 2
   // and 6 do the same between columns, 1 and 5 mirror across the diagonal x = y, and 3 and 7
   // across the diagonal x + y = GridLast.
   if (!checkTerrain("mirrorTerrain")) return;
   mIsDirty = true;
   // Negative modes count back from 8: -1 is 7.
   mode = ((mode % 8) + 8) % 8;

   TerrainFile* file = mTerrain->getFile();
   Selection* undo = new Selection;
   for (S32 y = 0; y <= GridLast; y++)
      for (S32 x = 0; x <= GridLast; x++)
      {
         bool copy = false;
         Point2I src;
         // Example: mode 0 at (10, 3) has copy true because 3 <= 127, and src is (10, GridLast -
         // 3), so row 3 takes the row lying three in from the far edge.
         switch (mode)
         {
         case 0:
            copy = y <= 127;
            src.set(x, GridLast - y);
            break;
         case 1:
            copy = y <= x;
            src.set(y, x);
            break;
         case 2:
            copy = x >= 128;
            src.set(GridLast - x, y);
            break;
         case 3:
            copy = x + y >= GridLast;
            src.set(GridLast - y, GridLast - x);
            break;
         case 4:
            copy = y >= 128;
            src.set(x, GridLast - y);
            break;
         case 5:
            copy = y >= x;
            src.set(y, x);
            break;
         case 6:
            copy = x <= 127;
            src.set(GridLast - x, y);
            break;
         default:
            copy = x + y <= GridLast;
            src.set(GridLast - y, GridLast - x);
            break;
         }
         // Each source lies in the half that is never written, so one pass reads unchanged data.
         // Points that map onto themselves (on the diagonal, or on x + y = GridLast) are skipped
         // and stay out of the undo step.
         if (!copy || (src.x == x && src.y == y)) continue;
         GridInfo info;
         // The point's state before the copy goes into the undo step, which is why this read has
         // to come before the three array writes.
         getGridInfo(Point2I(x, y), info);
         undo->add(info);
         const U32 to = terrIndex(x, y);
         const U32 from = terrIndex(src.x, src.y);
         // Height, base material and material entry are written straight into the terrain file
         // arrays rather than through setGridInfo, so the derived grid data is stale until the
         // rebuild calls after the loop.
         file->mHeightMap[to] = file->mHeightMap[from];
         file->mBaseMaterialMap[to] = file->mBaseMaterialMap[from];
         file->mMaterialMap[to] = file->mMaterialMap[from];
      }
   // These three calls rebuild the grid map and the empty-square data from the arrays just
   // written, once for the whole map rather than per point.
   mTerrain->buildGridMap();
   mTerrain->rebuildEmptyGrid();
   mTerrain->packEmptySquares();
   // The whole mirror is one undo step. A new change leaves nothing valid to redo, so the redo
   // stack is emptied.
   addUndo(mUndo, undo);
   clearUndo(mRedo);
}

// ---- empty squares and flags -----------------------------------------------------

namespace
{
// Callback for the server container's search. It keeps only InteriorInstance objects, appending
// them to the vector passed through data.
void collectInteriors(SceneObject* object, void* data)
{
   if (InteriorInstance* interior = dynamic_cast<InteriorInstance*>(object))
      static_cast<Vector<InteriorInstance*>*>(data)->push_back(interior);
}
} // namespace

void TerrainEditor::markEmptySquares()
{
   // Recomputes the Empty flag of every square from scratch. A square is marked when any
   // server-side interior's first detail level reports a zone inside the world box spanned by the
   // square's two opposite corners.
   if (!checkTerrain("markEmptySquares")) return;
   Vector<InteriorInstance*> interiors;
   gServerContainer.findAllObjects(TypeMasks::InteriorObjectType, collectInteriors, &interiors);

   TerrainFile* file = mTerrain->getFile();
   Vector<U32> zones;
   for (S32 x = 0; x <= GridLast; x++)
      for (S32 y = 0; y <= GridLast; y++)
      {
         SquareMaterial& entry = file->mMaterialMap[terrIndex(x, y)];
         // Cleared first so that squares no longer touching a building lose the mark.
         entry.flags &= ~SquareMaterial::Empty;
         Point3F a, b;
         gridToWorld(Point2I(x, y), a);
         // The far corner is one grid step past the square. The box takes the per-axis min and
         // max, so its height range comes from these two corner heights alone.
         gridToWorld(Point2I(x + 1, y + 1), b);
         const Box3F box(Point3F(getMin(a.x, b.x), getMin(a.y, b.y), getMin(a.z, b.z)),
                         Point3F(getMax(a.x, b.x), getMax(a.y, b.y), getMax(a.z, b.z)));
         for (InteriorInstance* interior : interiors)
         {
            // Interiors without a detail level 0 are passed over.
            const Interior* level = interior->getDetailLevel(0);
            if (!level) continue;
            // World to the building's unscaled level space.
            MatrixF toLevel(true);
            const Point3F& scale = interior->getScale();
            toLevel.scale(Point3F(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z));
            toLevel.mul(interior->getWorldTransform());
            level->getZonesInBox(box, toLevel, zones);
            // An empty zone list means the box touches no zone of this building. Otherwise the
            // square is marked and the remaining interiors are not checked.
            if (zones.empty()) continue;
            Con::printf("%d %d", x, y);
            entry.flags |= SquareMaterial::Empty;
            break;
         }
      }
   // This is the same rebuild sequence as in mirrorTerrain, so the new flags reach the data that
   // rebuildEmptyGrid and packEmptySquares derive.
   mTerrain->buildGridMap();
   mTerrain->rebuildEmptyGrid();
   mTerrain->packEmptySquares();
}

void TerrainEditor::clearModifiedFlags()
{
   if (!checkTerrain("clearModifiedFlags")) return;
   // Only the Modified bit of each entry is cleared and the other bits stay. No rebuild follows,
   // since heights and materials are untouched.
   for (SquareMaterial& entry : mTerrain->getFile()->mMaterialMap)
      entry.flags &= ~SquareMaterial::Modified;
}

// ---- base materials and names ------------------------------------------------------

void TerrainEditor::pushBaseMaterialInfo()
{
   // Snapshots the material group names and the whole base material map onto the front of
   // mBaseMaterialInfos, so pushes and pops nest like a stack. The editor owns each snapshot until
   // it is popped.
   if (!checkTerrain("pushMaterialInfo")) return;
   const TerrainFile* file = mTerrain->getFile();
   BaseMaterialInfo* info = new BaseMaterialInfo;
   for (U32 i = 0; i < TerrainConst::MaterialGroups; i++)
      info->names[i] = file->mMaterialFileName[i];
   std::memcpy(info->baseMaterials, file->mBaseMaterialMap, sizeof(info->baseMaterials));
   mBaseMaterialInfos.push_front(info);
}

void TerrainEditor::popBaseMaterialInfo()
{
   if (!checkTerrain("popMaterialInfo")) return;
   // Popping an empty stack does nothing and reports no error.
   if (mBaseMaterialInfos.empty()) return;
   // The newest snapshot sits at the front. It is removed, copied back and freed, so each push is
   // restored at most once.
   BaseMaterialInfo* info = mBaseMaterialInfos.first();
   mBaseMaterialInfos.pop_front();
   TerrainFile* file = mTerrain->getFile();
   for (U32 i = 0; i < TerrainConst::MaterialGroups; i++)
      file->mMaterialFileName[i] = info->names[i];
   std::memcpy(file->mBaseMaterialMap, info->baseMaterials, sizeof(info->baseMaterials));
   delete info;
   // Only the grid map is rebuilt here; the blended textures are rebuilt through the
   // buildMaterialMap console method.
   mTerrain->buildGridMap();
}

void TerrainEditor::setLoneBaseMaterial(const char* name)
{
   if (!checkTerrain("setLoneBaseMaterial")) return;
   TerrainFile* file = mTerrain->getFile();
   // Slot 0 gets the interned name, and zeroing the base map points every square at slot 0. Names
   // in the other slots stay as they were.
   file->mMaterialFileName[0] = gStringTable->insert(name);
   std::memset(file->mBaseMaterialMap, 0, sizeof(file->mBaseMaterialMap));
   mTerrain->buildGridMap();
}

U32 TerrainEditor::getNumTextures() const
{
   if (!checkTerrain("getNumTextures")) return 0;
   U32 count = 0;
   // Counts the non-null, non-empty names in the server block's file. Empty slots can sit
   // anywhere, so the count need not match the index of the last slot in use.
   for (InternedString name : mTerrain->getFile()->mMaterialFileName)
      if (name && *name) count++;
   return count;
}

const char* TerrainEditor::getTextureName(S32 index) const
{
   if (!checkTerrain("getTextureName")) return "";
   // Names come from the local client's ghost of the terrain. Without a ghost, or for an index
   // outside 0..MaterialGroups-1, the result is the empty string.
   TerrainBlock* client = getClientTerrain();
   if (!client || !client->getFile() || index < 0 || index >= S32(TerrainConst::MaterialGroups)) return "";
   S32 count = 0;
   for (InternedString name : client->getFile()->mMaterialFileName)
      if (name && *name && count++ == index) return name;
   return "";
}

void TerrainEditor::setTerrainMaterials(const char* list)
{
   // Unlike the other whole-map operations, this returns silently, with no checkTerrain error,
   // when nothing is attached.
   if (!mTerrain || !mTerrain->getFile()) return;
   // Held so the file stays loaded while its names change.
   Resource<TerrainFile> file = mTerrain->getTerrainFile();
   const char* line = list ? list : "";
   // Each slot takes one newline-separated line; a blank or missing line clears the slot, and
   // lines beyond the last slot are ignored. Example: "grass\n\nrock" gives slot 0 grass, slot 1
   // null, slot 2 rock and null for the rest, since once the text runs out line stays on its
   // terminator and every length is 0.
   for (U32 i = 0; i < TerrainConst::MaterialGroups; i++)
   {
      const char* end = std::strchr(line, '\n');
      const S32 length = end ? S32(end - line) : S32(std::strlen(line));
      file->mMaterialFileName[i] = length > 0 ? gStringTable->insertN(line, length) : nullptr;
      line = end ? end + 1 : line + length;
   }
   // The client ghost rebuilds its blended textures so the new names show in the view. Without a
   // ghost, only the names change.
   if (TerrainBlock* client = getClientTerrain()) client->initMaterialBlender();
}

void TerrainEditor::getTerrainMaterials(char* out, U32 size) const
{
   // The buffer is emptied first so that callers get an empty string when nothing is attached,
   // which means size must be at least 1.
   out[0] = '\0';
   if (!mTerrain || !mTerrain->getFile()) return;
   U32 used = 0;
   for (InternedString name : mTerrain->getFile()->mMaterialFileName)
   {
      // One line per slot, with null names written as empty lines, so passing the text back to
      // setTerrainMaterials keeps every name in its slot.
      const S32 wrote = dSprintf(out + used, size - used, "%s\n", name ? name : "");
      // Stops at a failed write or at a line that would reach the end of the buffer; used is never
      // advanced past such a line.
      if (wrote < 0 || used + U32(wrote) >= size) break;
      used += U32(wrote);
   }
}

// ---- console methods ------------------------------------------------------------------

ConsoleMethod(TerrainEditor, attachTerrain, void, 2, 3, "(TerrainBlock terrain)")
{
   // argv[2] is the first script argument; leaving it out passes null to attach.
   object->attach(argc > 2 ? argv[2] : nullptr);
}

ConsoleMethod(TerrainEditor, setBrushType, void, 3, 3, "(string type)One of box, ellipse, selection.")
{
   object->setBrushType(argv[2]);
}

ConsoleMethod(TerrainEditor, setBrushSize, void, 4, 4, "(int w, int h)")
{
   object->setBrushSize(dAtoi(argv[2]), dAtoi(argv[3]));
}

ConsoleMethod(TerrainEditor, getBrushPos, const char*, 2, 2, "Returns a Point2I.")
{
   // Returns the brush centre in grid coordinates as "x y"; 32 characters hold two signed 32-bit
   // values and the separator.
   const Point2I& pos = object->getCurrentBrush()->getPosition();
   char* buffer = Con::getReturnBuffer(32);
   dSprintf(buffer, 32, "%d %d", pos.x, pos.y);
   return buffer;
}

ConsoleMethod(TerrainEditor, setBrushPos, void, 3, 4, "(int x, int y)")
{
   // Accepts either one "x y" string or two separate numbers. With the single string, any value
   // sscanf cannot read stays 0.
   Point2I pos(0, 0);
   if (argc == 3)
      std::sscanf(argv[2], "%d %d", &pos.x, &pos.y);
   else
      pos.set(dAtoi(argv[2]), dAtoi(argv[3]));
   // setPosition rebuilds the brush's points around the new centre.
   object->getCurrentBrush()->setPosition(pos);
}

ConsoleMethod(TerrainEditor, setAction, void, 3, 3, "(string action_name)")
{
   object->setAction(argv[2]);
}

ConsoleMethod(TerrainEditor, getActionName, const char*, 3, 3, "(int num)")
{
   const S32 index = dAtoi(argv[2]);
   // A negative index gives an empty name; an index past the end gets null from getAction's range
   // check, which also yields an empty name.
   TerrainAction* action = index >= 0 ? object->getAction(U32(index)) : nullptr;
   return action ? action->getName() : "";
}

ConsoleMethod(TerrainEditor, getNumActions, S32, 2, 2, "()Returns the number of actions.")
{
   return S32(object->getNumActions());
}

ConsoleMethod(TerrainEditor, getCurrentAction, const char*, 2, 2, "()Returns the name of the current action.")
{
   return object->getCurrentAction()->getName();
}

ConsoleMethod(TerrainEditor, resetSelWeights, void, 3, 3, "(bool clear)")
{
   object->resetSelWeights(Platform::stringToBool(argv[2]));
}

ConsoleMethod(TerrainEditor, undo, void, 2, 2, "()Undoes the last change.")
{
   // Undo and redo are replayed only while a terrain is attached; otherwise checkTerrain reports
   // the error and the stacks stay as they are.
   if (object->checkTerrain("undoAction")) object->undo();
}

ConsoleMethod(TerrainEditor, redo, void, 2, 2, "()Does the last undone change again.")
{
   if (object->checkTerrain("redoAction")) object->redo();
}

ConsoleMethod(TerrainEditor, clearSelection, void, 2, 2, "()Empties the selection.")
{
   object->getCurrentSel()->reset();
}

ConsoleMethod(TerrainEditor, processAction, void, 2, 3, "(string action=NULL)")
{
   // Without an argument, processAction receives null and runs the current action.
   object->processAction(argc > 2 ? argv[2] : nullptr);
}

ConsoleMethod(TerrainEditor, buildMaterialMap, void, 2, 2,
              "()Builds the blended material textures of the terrain again.")
{
   // Rebuilds the blended textures of the server block, whereas setTerrainMaterials rebuilds those
   // of the client ghost.
   if (object->checkTerrain("buildMaterialMap")) object->getTerrain()->initMaterialBlender();
}

ConsoleMethod(TerrainEditor, getNumTextures, S32, 2, 2, "()Returns the number of terrain textures.")
{
   return S32(object->getNumTextures());
}

ConsoleMethod(TerrainEditor, getTextureName, const char*, 3, 3, "(int index)")
{
   return object->getTextureName(dAtoi(argv[2]));
}

ConsoleMethod(TerrainEditor, markEmptySquares, void, 2, 2,
              "()Marks the squares that have no material as empty.")
{
   object->markEmptySquares();
}

ConsoleMethod(TerrainEditor, clearModifiedFlags, void, 2, 2, "()Clears the changed marks of every square.")
{
   object->clearModifiedFlags();
}

ConsoleMethod(TerrainEditor, mirrorTerrain, void, 3, 3,
              "(int direction)Mirrors the terrain across the middle in one of eight directions.")
{
   // dAtoi parses the direction, and mirrorTerrain folds any integer into 0..7; for example 10
   // becomes 2 and -1 becomes 7.
   object->mirrorTerrain(dAtoi(argv[2]));
}

ConsoleMethod(TerrainEditor, pushBaseMaterialInfo, void, 2, 2, "()Saves the terrain's base materials.")
{
   object->pushBaseMaterialInfo();
}

ConsoleMethod(TerrainEditor, popBaseMaterialInfo, void, 2, 2,
              "()Restores the base materials saved by pushBaseMaterialInfo.")
{
   object->popBaseMaterialInfo();
}

ConsoleMethod(TerrainEditor, setLoneBaseMaterial, void, 3, 3,
              "(string materialName)Makes the named material the terrain's first material and paints every "
              "square with it; the other seven names stay, unused by the base map. Saved by "
              "pushBaseMaterialInfo, undone by popBaseMaterialInfo.")
{
   object->setLoneBaseMaterial(argv[2]);
}

ConsoleMethod(TerrainEditor, setTerraformOverlay, void, 3, 3,
              "(bool overlayEnable) - sets the terraformer current heightmap to draw as an overlay over the "
              "current terrain.")
{
}

ConsoleMethod(TerrainEditor, setTerrainMaterials, void, 3, 3,
              "(string matList) sets the list of current terrain materials.")
{
   object->setTerrainMaterials(argv[2]);
}

ConsoleMethod(TerrainEditor, getTerrainMaterials, const char*, 2, 2,
              "() gets the list of current terrain materials.")
{
   // The name list has 4096 characters to fit in; getTerrainMaterials stops at the first line that
   // no longer fits.
   char* buffer = Con::getReturnBuffer(4096);
   object->getTerrainMaterials(buffer, 4096);
   return buffer;
}
