// The terrain editor on a mission terrain: its console methods, the editing
// actions, strokes and their repeat, and undo.

#include "terrainEditorFixture.h"

namespace
{
// Reads the stored grid info for a point, then overrides its weight and primary flag, so tests can
// build selections by hand.
GridInfo pick(TerrainEditor* editor, S32 x, S32 y, F32 weight = 1.0f, bool primary = true)
{
   GridInfo info;
   editor->getGridInfo(Point2I(x, y), info);
   info.weight = weight;
   info.primarySelect = primary;
   return info;
}
} // namespace

TEST_F(TerrainEditorTest, ConsoleChoosesBrushAndAction)
{
   // Actions are indexed 0..16; index 17 or -1 yields an empty name.
   EXPECT_EQ(eval("return TEdit.getNumActions();"), "17");
   EXPECT_EQ(eval("return TEdit.getActionName(0);"), "select");
   EXPECT_EQ(eval("return TEdit.getActionName(16);"), "clearModified");
   EXPECT_EQ(eval("return TEdit.getActionName(17);"), "");
   EXPECT_EQ(eval("return TEdit.getActionName(-1);"), "");
   EXPECT_EQ(eval("return TEdit.getCurrentAction();"), "select");
   // Action names match regardless of case; an unknown name leaves the current action in place.
   eval("TEdit.setAction(\"RAISEHEIGHT\");");
   EXPECT_EQ(eval("return TEdit.getCurrentAction();"), "raiseHeight");
   eval("TEdit.setAction(\"raiseTheRoof\");");
   EXPECT_EQ(eval("return TEdit.getCurrentAction();"), "raiseHeight");

   // Each brush dimension must lie in 1..40. A rejected size prints this message and keeps the
   // previous 3 × 2 size.
   const char* const sizeError = "TerrainEditor::cSetBrushSize: invalid brush dimension. [1-40].";
   eval("TEdit.setBrushSize(3, 2);");
   for (const char* bad : {"0, 5", "41, 5", "5, 0", "5, 41"})
   {
      messages().clear();
      eval(std::string("TEdit.setBrushSize(") + bad + ");");
      EXPECT_TRUE(printed(sizeError)) << bad;
      EXPECT_EQ(mEditor->getBrushSize(), Point2I(3, 2)) << bad;
   }
   // The upper bound 40 itself is accepted.
   eval("TEdit.setBrushSize(40, 40);");
   EXPECT_EQ(mEditor->getBrushSize(), Point2I(40, 40));

   // A new brush takes the current size; the position is read either way.
   eval("TEdit.setBrushSize(2, 2); TEdit.setBrushType(\"Ellipse\");");
   EXPECT_NE(dynamic_cast<EllipseBrush*>(mEditor->getCurrentBrush()), nullptr);
   EXPECT_EQ(mEditor->getCurrentBrush()->getSize(), Point2I(2, 2));
   eval("TEdit.setBrushType(\"triangle\");");
   EXPECT_NE(dynamic_cast<EllipseBrush*>(mEditor->getCurrentBrush()), nullptr);
   // The position may be given as one "x y" string or as two arguments, and negative values are
   // kept.
   eval("TEdit.setBrushPos(\"7 9\");");
   EXPECT_EQ(eval("return TEdit.getBrushPos();"), "7 9");
   eval("TEdit.setBrushPos(-3, 4);");
   EXPECT_EQ(eval("return TEdit.getBrushPos();"), "-3 4");
   eval("TEdit.setBrushType(selection);");
   // The selection brush holds no points of its own.
   EXPECT_TRUE(mEditor->getCurrentBrush()->empty());

   // Each frame reports brush and selection counts and mean heights.
   eval("function TEdit::onGuiUpdate(%this, %info) { $tEditInfo = %info; }");
   // After a point of height 3 is added to the selection, the reported string "0 0 1 3" reads as
   // the brush count and mean, then the selection count and mean.
   setHeight(5, 5, 3.0f);
   GridInfo info;
   mEditor->getGridInfo(Point2I(5, 5), info);
   mEditor->getCurrentSel()->add(info);
   mEditor->updateEditorInfo();
   EXPECT_EQ(eval("return $tEditInfo;"), "0 0 1 3");
}

// Cases cover a client ghost, which is refused, no argument, which picks the mission terrain, and
// a non-terrain object. A failed attach leaves the editor detached.
TEST_F(TerrainEditorTest, AttachChecksTheObject)
{
   struct
   {
      std::string argument;
      const char* error;
      bool attached;
   } cases[] = {
       {std::to_string(mGhost->getId()), "TerrainEditor::attach: cannot attach to client TerrainBlock",
        false},
       {"", nullptr, true},
       {"MissionGroup", "TerrainEditor::attach: failed to attach to object 'MissionGroup'", false},
       {"Terrain", nullptr, true},
   };
   for (const auto& c : cases)
   {
      messages().clear();
      eval("TEdit.attachTerrain(" + c.argument + ");");
      EXPECT_EQ(mEditor->getTerrain(), c.attached ? mTerrain : nullptr) << c.argument;
      if (c.error)
         EXPECT_TRUE(printed(c.error)) << c.argument;
      else
         EXPECT_TRUE(errors().empty()) << c.argument;
   }

   // Attaching to the ghost detaches the editor. Each terrain-dependent call then prints its own
   // internal name, which can differ from the console method name, for example undo reports
   // undoAction.
   eval("TEdit.attachTerrain(" + std::to_string(mGhost->getId()) + ");");
   struct
   {
      const char* call;
      const char* name;
   } needTerrain[] = {{"undo()", "undoAction"},
                      {"redo()", "redoAction"},
                      {"processAction()", "processAction"},
                      {"mirrorTerrain(0)", "mirrorTerrain"},
                      {"pushBaseMaterialInfo()", "pushMaterialInfo"},
                      {"getTextureName(0)", "getTextureName"}};
   for (const auto& c : needTerrain)
   {
      messages().clear();
      eval(std::string("TEdit.") + c.call + ";");
      EXPECT_TRUE(printed(std::string("TerrainEditor::") + c.name + ": not attached to a terrain block!"))
          << c.call;
   }
   // Detached, the material list comes back empty.
   EXPECT_EQ(eval("return TEdit.getTerrainMaterials();"), "");

   // Without a mission group nothing changes; deleting the terrain detaches.
   eval("TEdit.attachTerrain(Terrain);");
   // Without the MissionGroup name, attaching with no argument fails and keeps the current
   // terrain. The name is restored afterwards.
   mMission->assignName("");
   messages().clear();
   eval("TEdit.attachTerrain();");
   EXPECT_TRUE(printed("TerrainEditor::attach: no mission group found"));
   EXPECT_EQ(mEditor->getTerrain(), mTerrain);
   mMission->assignName("MissionGroup");
}

TEST_F(TerrainEditorTest, RaiseAndLowerStepFromTheBrushCentre)
{
   // The action works on the brush's points instead of the selection, and soft weights are on.
   mEditor->mProcessUsesBrush = true;
   mEditor->mEnableSoftBrushes = true;
   eval("TEdit.setBrushSize(3, 3);");
   mEditor->getCurrentBrush()->setPosition(Point2I(50, 50));

   setHeight(50, 50, 5.0f);
   // The ceiling is the centre height plus one step, 5 + 1/3. This edge point at weight 1/3 would
   // pass it, so it is held at the ceiling.
   setHeight(51, 50, 5.25f); // below the ceiling: stops at it
   setHeight(49, 50, 10.0f); // above the ceiling: unchanged
   setHeight(51, 51, 4.0f);  // a corner: weight 1/3
   mEditor->getCurrentBrush()->setPosition(Point2I(50, 50));
   eval("TEdit.processAction(raiseHeight);");
   // One raise step is 10/30, about 0.333. The 1/32 tolerance allows for stored-height rounding,
   // and LE checks that rounding never overshoots.
   const F32 step = 10.0f / 30.0f;
   EXPECT_NEAR(height(50, 50), 5.0f + step, 1.0f / 32.0f);
   EXPECT_LE(height(50, 50), 5.0f + step);
   EXPECT_NEAR(height(51, 50), 5.0f + step, 1.0f / 32.0f);
   EXPECT_EQ(height(49, 50), 10.0f);
   // A corner has weight 1/3: 4 + 0.111 ≈ 4.111.
   EXPECT_NEAR(height(51, 51), 4.0f + step / 3.0f, 1.0f / 32.0f);
   // One processAction call is one undo step.
   EXPECT_EQ(mEditor->getUndoCount(), 1u);

   // Lowering stops at the floor below the centre and never under 0.
   setHeight(50, 50, 0.25f);
   setHeight(51, 50, 0.125f);
   setHeight(49, 50, 6.0f);
   mEditor->getCurrentBrush()->setPosition(Point2I(50, 50));
   eval("TEdit.processAction(lowerHeight);");
   // 0.25 − 0.333 would go below zero, so the centre clamps at 0. Point (51, 50) can drop no lower
   // than that same floor, so it also ends at 0.
   EXPECT_EQ(height(50, 50), 0.0f);
   EXPECT_EQ(height(51, 50), 0.0f);
   EXPECT_NEAR(height(49, 50), 6.0f - step / 3.0f, 1.0f / 32.0f); // an edge: weight 1/3
}

TEST_F(TerrainEditorTest, SelectionActionsSetHeightsFromTheSelection)
{
   Selection* sel = mEditor->getCurrentSel();
   setHeight(10, 10, 5.0f);
   setHeight(11, 10, 1.0f);
   setHeight(12, 10, 9.0f);

   // Flatten without a primary point has no level: nothing, no step.
   sel->add(pick(mEditor, 11, 10, 0.5f, false));
   eval("TEdit.processAction(flattenHeight);");
   EXPECT_EQ(height(11, 10), 1.0f);
   EXPECT_EQ(mEditor->getUndoCount(), 0u);

   sel->add(pick(mEditor, 10, 10));
   eval("TEdit.processAction(flattenHeight);");
   EXPECT_EQ(height(10, 10), 5.0f);
   // With primary (10, 10) at 5, the half-weighted point moves halfway: 1 + (5 − 1) × 0.5 = 3.
   EXPECT_EQ(height(11, 10), 3.0f);
   EXPECT_EQ(mEditor->getUndoCount(), 1u);

   // A smooth factor of 2 acts as 1 and stays 1.
   sel->reset();
   for (S32 x : {10, 12})
      sel->add(pick(mEditor, x, 10));
   eval("TEdit.smoothFactor = 2; TEdit.processAction(smoothHeight);");
   // With the factor clamped to 1, both points jump fully to the mean (5 + 9) / 2 = 7.
   EXPECT_EQ(height(10, 10), 7.0f);
   EXPECT_EQ(height(12, 10), 7.0f);
   EXPECT_EQ(eval("return TEdit.smoothFactor;"), "1");

   eval("TEdit.setHeightVal = 12.5; TEdit.processAction(setHeight);");
   EXPECT_EQ(height(12, 10), 12.5f);
   eval("TEdit.scaleVal = 2; TEdit.processAction(scaleHeight);");
   // scaleHeight multiplies the current 12.5 by 2.
   EXPECT_EQ(height(12, 10), 25.0f);

   // Flags and the material group; an empty flag also rebuilds the empties.
   eval("TEdit.processAction(setEmpty);");
   EXPECT_TRUE(file()->mMaterialMap[terrIndex(12, 10)].flags & SquareMaterial::Empty);
   EXPECT_EQ(eval("return TEdit.isMissionDirty;"), "1");
   eval("TEdit.processAction(clearEmpty); TEdit.processAction(setModified);");
   // After clearEmpty then setModified, the flags hold exactly Modified.
   EXPECT_EQ(file()->mMaterialMap[terrIndex(12, 10)].flags, SquareMaterial::Modified);
   eval("TEdit.processAction(clearModified);");
   EXPECT_EQ(file()->mMaterialMap[terrIndex(12, 10)].flags, 0);
   eval("TEdit.materialGroup = 3; TEdit.processAction(setMaterialGroup);");
   EXPECT_EQ(file()->mBaseMaterialMap[terrIndex(12, 10)], 3);
   // setMaterialGroup writes the base index and also sets Modified.
   EXPECT_EQ(file()->mMaterialMap[terrIndex(12, 10)].flags, SquareMaterial::Modified);

   messages().clear();
   eval("TEdit.processAction(\"\");");
   EXPECT_TRUE(printed("TerrainEditor::cProcessAction: invalid action name ''."));
}

TEST_F(TerrainEditorTest, SoftSelectWeighsByDistanceAndStopsAtTheEdges)
{
   Selection* sel = mEditor->getCurrentSel();
   sel->add(pick(mEditor, 100, 100));
   // A radius of 0 adds nothing beyond the existing point.
   eval("TEdit.softSelectRadius = 0; TEdit.processAction(softSelect);");
   EXPECT_EQ(sel->size(), 1u);

   // Two squares of 8: the 13 points within distance 16, weighted 1 - d/16.
   eval("TEdit.softSelectRadius = 16; TEdit.processAction(softSelect);");
   // Neighbours lie 8 apart, so radius 16 reaches offsets with i² + j² ≤ 4, which is 13 points.
   // The adjacent point gets 1 − 8/16 = 0.5.
   EXPECT_EQ(sel->size(), 13u);
   GridInfo info;
   ASSERT_TRUE(sel->get(Point2I(101, 100), info));
   EXPECT_NEAR(info.weight, 0.5f, 1e-5f);
   EXPECT_FALSE(info.primarySelect);
   ASSERT_TRUE(sel->get(Point2I(100, 100), info));
   EXPECT_TRUE(info.primarySelect);
   EXPECT_EQ(info.weight, 1.0f);

   // Near a corner the candidates stop at the grid instead of wrapping.
   sel->reset();
   sel->add(pick(mEditor, 0, 0));
   eval("TEdit.processAction(softSelect);");
   // At (0, 0) only non-negative offsets remain: (0,0), (1,0), (0,1), (1,1), (2,0) and (0,2).
   EXPECT_EQ(sel->size(), 6u);
   sel->reset();
   sel->add(pick(mEditor, 255, 255));
   eval("TEdit.processAction(softSelect);");
   EXPECT_EQ(sel->size(), 6u);
   for (const GridInfo& p : *sel)
      EXPECT_TRUE(p.pos.x >= 253 && p.pos.y >= 253) << p.pos.x << "," << p.pos.y;

   // resetSelWeights: false keeps all as secondary, true keeps only primaries.
   eval("TEdit.resetSelWeights(true);");
   // Passing true drops every non-primary point, leaving the single primary.
   EXPECT_EQ(sel->size(), 1u);
   eval("TEdit.resetSelWeights(false);");
   ASSERT_EQ(sel->size(), 1u);
   // Passing false keeps the points but clears their primary flag.
   EXPECT_FALSE((*sel)[0].primarySelect);
}

TEST_F(TerrainEditorTest, SelectAndOutlineStrokes)
{
   Selection* sel = mEditor->getCurrentSel();
   eval("TEdit.setBrushSize(3, 1);");
   stroke(20, 20);
   // A 3 × 1 stroke at x 20 selects x 19..21, and selection records no undo step.
   EXPECT_EQ(sel->size(), 3u);
   EXPECT_EQ(mEditor->getUndoCount(), 0u);
   // Ctrl takes the brush's points out; points not selected are ignored.
   stroke(21, 20, 0x04);
   // Ctrl over x 20..22 removes 20 and 21; 22 was never selected, so only 19 is left.
   EXPECT_EQ(sel->size(), 1u);
   EXPECT_TRUE(sel->has(Point2I(19, 20)));

   eval("TEdit.setAction(outlineSelect);");
   // With modifier 0x01 the outline stroke keeps the one selected point; without it, the selection
   // is cleared.
   stroke(30, 30, 0x01);
   EXPECT_EQ(sel->size(), 1u);
   stroke(30, 30);
   EXPECT_TRUE(sel->empty());
}

TEST_F(TerrainEditorTest, PaintSetsTheSlotAndUndoRestoresTheAlphas)
{
   const U32 i = terrIndex(40, 40);
   mEditor->getCurrentSel()->add(pick(mEditor, 40, 40));
   mEditor->getCurrentSel()->add(pick(mEditor, 41, 40, 0.0f));
   eval("TEdit.processAction(paintMaterial);");
   // With no paint material named, nothing is painted and no step is recorded.
   EXPECT_EQ(mEditor->getUndoCount(), 0u); // no material named yet

   eval("TEdit.paintMaterial = \"rock\"; TEdit.processAction(paintMaterial);");
   ASSERT_NE(file()->mMaterialAlphaMap[1], nullptr);
   // The new name takes slot 1, the first free slot after grass. A full-weight point goes to 255
   // there and 0 in slot 0.
   EXPECT_STREQ(file()->mMaterialFileName[1], "rock");
   EXPECT_EQ(file()->mMaterialAlphaMap[1][i], 255);
   EXPECT_EQ(file()->mMaterialAlphaMap[0][i], 0);
   // Weight 0 changes nothing.
   EXPECT_EQ(file()->mMaterialAlphaMap[0][terrIndex(41, 40)], 255);
   EXPECT_EQ(file()->mMaterialAlphaMap[1][terrIndex(41, 40)], 0);

   // Undo and redo carry the alphas and refresh the squares' material bits.
   const U16 rockPresent = U16(1 << (GridSquare::MaterialShift + 1));
   EXPECT_TRUE(file()->findSquare(0, 40, 40)->flags & rockPresent);
   eval("TEdit.undo();");
   EXPECT_EQ(file()->mMaterialAlphaMap[0][i], 255);
   EXPECT_EQ(file()->mMaterialAlphaMap[1][i], 0);
   EXPECT_FALSE(file()->findSquare(0, 40, 40)->flags & rockPresent);
   EXPECT_EQ(mEditor->getRedoCount(), 1u);
   eval("TEdit.redo();");
   EXPECT_EQ(file()->mMaterialAlphaMap[0][i], 0);
   EXPECT_EQ(file()->mMaterialAlphaMap[1][i], 255);
   EXPECT_TRUE(file()->findSquare(0, 40, 40)->flags & rockPresent);

   // A partial weight scales the other slots into what is left.
   mEditor->getCurrentSel()->reset();
   mEditor->getCurrentSel()->add(pick(mEditor, 42, 40, 0.5f));
   eval("TEdit.processAction(paintMaterial);");
   EXPECT_EQ(file()->mMaterialAlphaMap[1][terrIndex(42, 40)], 127);
   // At weight 0.5, slot 1 gets 127 and slot 0 keeps the remaining 128, so the total stays 255.
   EXPECT_EQ(file()->mMaterialAlphaMap[0][terrIndex(42, 40)], 128);
   // A weight past 1 paints fully.
   mEditor->getCurrentSel()->add(pick(mEditor, 43, 40, 2.0f));
   eval("TEdit.processAction(paintMaterial);");
   // A weight of 2 is treated as full.
   EXPECT_EQ(file()->mMaterialAlphaMap[1][terrIndex(43, 40)], 255);
   EXPECT_EQ(file()->mMaterialAlphaMap[0][terrIndex(43, 40)], 0);
}

TEST_F(TerrainEditorTest, BrushAdjustDragsHeightsAlongAPlaneFacingTheCamera)
{
   eval("TEdit.setAction(brushAdjustHeight);");
   TerrainAction* action = mEditor->getCurrentAction();
   Brush* brush = mEditor->getCurrentBrush();
   setHeight(50, 50, 10.0f);
   const EditMouseEvent down = eventAt(50, 50);
   mEditor->onEditMouseMove(down);
   mEditor->onEditMouseDown(down);
   // The press records the one point under the brush for undo.
   EXPECT_EQ(mEditor->getUndoSel()->size(), 1u);

   // A ray along +y meets the vertical plane through the hit at its own z.
   auto rayAt = [&](F32 z)
   {
      EditMouseEvent event = down;
      // The ray starts 100 units back in −y at height z and meets the camera-facing plane through
      // the hit at that z.
      event.pos.set(down.pos.x, down.pos.y - 100.0f, z);
      event.vec.set(0.0f, 1.0f, 0.0f);
      return event;
   };
   struct
   {
      F32 z;
      F32 height;
   } cases[] = {{15.0f, 15.0f}, {5000.0f, 2047.0f}, {-5000.0f, 0.0f}, {12.0f, 12.0f}};
   for (const auto& c : cases)
   {
      action->process(brush, rayAt(c.z), false, TerrainAction::Update);
      EXPECT_EQ(height(50, 50), c.height) << c.z;
   }
   mEditor->onEditMouseUp(rayAt(12.0f));
   // The whole drag becomes one step, and undo restores the original 10.
   EXPECT_EQ(mEditor->getUndoCount(), 1u);
   eval("TEdit.undo();");
   EXPECT_EQ(height(50, 50), 10.0f);

   // Pressed where no terrain is under the mouse: the stroke does nothing.
   EditMouseEvent sky = down;
   // A ray pointing straight up hits no terrain, so nothing is stored and later updates change
   // nothing.
   sky.vec.set(0.0f, 0.0f, 1.0f);
   mEditor->onEditMouseDown(sky);
   action->process(brush, rayAt(30.0f), false, TerrainAction::Update);
   mEditor->onEditMouseUp(sky);
   EXPECT_EQ(height(50, 50), 10.0f);
}

TEST_F(TerrainEditorTest, StrokesRepeatWhileHeldAndBecomeUndoSteps)
{
   eval("TEdit.setAction(raiseHeight);");
   // The press raises, each 30 ms repeat raises, the release raises once more.
   const EditMouseEvent event = eventAt(60, 60);
   mEditor->onEditMouseMove(event);
   mEditor->onEditMouseDown(event);
   const U16 afterPress = rawHeight(60, 60);
   EXPECT_GT(afterPress, 0);
   // Advancing 30 ms fires one repeat of the held action.
   Sim::advanceTime(30);
   const U16 afterRepeat = rawHeight(60, 60);
   EXPECT_GT(afterRepeat, afterPress);
   mEditor->onEditMouseUp(event);
   const U16 afterRelease = rawHeight(60, 60);
   EXPECT_GT(afterRelease, afterRepeat);
   // The repeat posted before the release is stale now.
   Sim::advanceTime(100);
   // The repeat queued before release does nothing once the stroke has ended.
   EXPECT_EQ(rawHeight(60, 60), afterRelease);
   EXPECT_EQ(mEditor->getUndoCount(), 1u);
   EXPECT_EQ(eval("return TEdit.isDirty;"), "1");

   for (S32 i = 1; i < 20; i++)
      stroke(i, 0);
   // Each of the 19 strokes is its own undo step.
   EXPECT_EQ(mEditor->getUndoCount(), 19u);
   eval("TEdit.undo();");
   EXPECT_EQ(rawHeight(19, 0), 0);
   EXPECT_EQ(mEditor->getRedoCount(), 1u);
   stroke(100, 0);
   // A new stroke clears the redo list: 18 + 1 = 19 undo steps and 0 redo.
   EXPECT_EQ(mEditor->getRedoCount(), 0u);

   // Undo walks back to the limit and then does nothing.
   for (S32 i = 0; i < 25; i++)
      eval("TEdit.undo();");
   // All 19 steps move to redo; the remaining 6 undos do nothing.
   EXPECT_EQ(mEditor->getUndoCount(), 0u);
   EXPECT_EQ(mEditor->getRedoCount(), 19u);

   // With nothing selected and processUsesBrush off, no step is recorded.
   eval("TEdit.processAction(setHeight);");
   EXPECT_EQ(mEditor->getUndoCount(), 0u);
   EXPECT_TRUE(errors().empty());
}
