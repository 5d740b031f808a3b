// The world editor over a local pair: selection, classes, layers and
// picking, object texts, ghost updates, undo and redo, copy, paste, delete
// and drop; and the editor camera and edit manager beside it.

#include "worldEditorFixture.h"

#include <string>
#include <vector>

#include "editors/editManager.h"
#include "editors/editorSelection.h"
#include "editors/missionEditing.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"

#include "../interior/buildingFiles.h"

namespace
{
// Returns the id as decimal text, the form in which script callbacks log it.
std::string idString(SimObject* object)
{
   return std::to_string(object->getId());
}

// Compares all 16 matrix entries within 1e-5, so rounding in ghost updates is tolerated.
bool samePlace(const MatrixF& a, const MatrixF& b)
{
   for (U32 i = 0; i < 16; i++)
      if (std::fabs(a[i] - b[i]) > 1e-5f) return false;
   return true;
}
} // namespace

TEST_F(WorldEditorTest, AddNeedsTheCursorsAndHandleImages)
{
   // Deleting one cursor is enough to make registration fail.
   Con::evaluate("EditorMoveCursor.delete();");
   EXPECT_FALSE(makeEditor());
   EXPECT_TRUE(printed("WorldEditor::grabCursors: failed to find cursor 'EditorMoveCursor'."));
   // An object found under the cursor's name is still rejected when it is not a GuiCursor.
   Con::evaluate("new ScriptObject(EditorMoveCursor);");
   EXPECT_FALSE(makeEditor());
   EXPECT_TRUE(printed("WorldEditor::grabCursors: object is not a cursor 'EditorMoveCursor'."));
   Con::evaluate("EditorMoveCursor.delete(); new GuiCursor(EditorMoveCursor);");
   ASSERT_TRUE(makeEditor());
   GuiCursor* cursor = nullptr;
   bool visible = false;
   // For a default event, the edit cursor is DefaultCursor and visible.
   mEditor->getEditCursor(cursor, visible, EditMouseEvent());
   EXPECT_EQ(cursor, Sim::findObject("DefaultCursor"));
   EXPECT_TRUE(visible);
   // A new editor starts in move mode with the screenCenter drop type.
   EXPECT_STREQ(eval("return WEdit.getMode();"), "move");
   EXPECT_STREQ(eval("return WEdit.dropType;"), "screenCenter");
}

TEST_F(WorldEditorTest, SelectionMethodsCallBackAndObeyTheLock)
{
   ASSERT_TRUE(makeEditor());
   TestShape* a = addShape(Point3F(10, 0, 0), mLayer);
   TestShape* b = addShape(Point3F(20, 0, 0), mLayer);
   // Ghosting starts first so that the ghost's selection flag can be checked.
   startGhosting();
   SceneObject* ghostA = ghostOf(a);
   ASSERT_NE(ghostA, nullptr);
   // Only onSelect and onClearSelection are defined, so unselecting logs nothing.
   eval("function WEdit::onSelect(%this, %id) { $weLog = $weLog @ \"select \" @ %id @ \";\"; }"
        "function WEdit::onClearSelection(%this) { $weLog = $weLog @ \"clear;\"; }");
   // Console variables outlive the test that set them.
   Con::setVariable("$weLog", "");

   eval(("WEdit.selectObject(" + idString(a) + "); WEdit.selectObject(" + idString(b) + ");").c_str());
   EXPECT_EQ(Con::getVariable("$weLog"), "select " + idString(a) + ";select " + idString(b) + ";");
   EXPECT_STREQ(eval("return WEdit.getSelectionSize();"), "2");
   EXPECT_EQ(std::string(eval("return WEdit.getSelectedObject(1);")), idString(b));
   // The positions at x 10 and x 20 average to 15; their symmetric boxes give the same centre.
   EXPECT_STREQ(eval("return WEdit.getSelectionCentroid();"), "15 0 0");
   EXPECT_TRUE(a->isSelected());
   // Selecting marks both the server object and its client ghost, and EditorSelection reports
   // both.
   EXPECT_TRUE(ghostA->isSelected());
   EXPECT_TRUE(EditorSelection::isSelected(ghostA));
   EXPECT_TRUE(EditorSelection::isSelected(a));

   // Locked: nothing changes and nothing is called.
   Con::setVariable("$weLog", "");
   // This object is added after the lock; the lock must refuse to select it.
   mEditor->mSelectionLocked = true;
   TestShape* c = addShape(Point3F(30, 0, 0), mLayer);
   eval(("WEdit.selectObject(" + idString(c) + "); WEdit.unselectObject(" + idString(a) +
         "); WEdit.clearSelection();")
            .c_str());
   EXPECT_STREQ(Con::getVariable("$weLog"), "");
   EXPECT_STREQ(eval("return WEdit.getSelectionSize();"), "2");
   mEditor->mSelectionLocked = false;

   // Unselecting clears the flag on the ghost as well.
   eval(("WEdit.unselectObject(" + idString(a) + ");").c_str());
   EXPECT_FALSE(a->isSelected());
   EXPECT_FALSE(ghostA->isSelected());
   EXPECT_FALSE(EditorSelection::isSelected(ghostA));
   // A deleted member leaves the selection.
   b->deleteObject();
   EXPECT_STREQ(eval("return WEdit.getSelectionSize();"), "0");
   EXPECT_STREQ(eval("return WEdit.getSelectionCentroid();"), "0 0 0");

   // A negative index prints an error and returns -1.
   EXPECT_STREQ(eval("return WEdit.getSelectedObject(-1);"), "-1");
   EXPECT_TRUE(printed("WorldEditor::getSelectedObject: invalid object index"));
   // Index 0 of the now empty selection also returns -1.
   EXPECT_STREQ(eval("return WEdit.getSelectedObject(0);"), "-1");
   eval("WEdit.clearSelection();");
   // Clearing an empty selection still calls onClearSelection; the earlier unselect logged nothing
   // because onUnSelect is undefined here.
   EXPECT_STREQ(Con::getVariable("$weLog"), "clear;");
}

TEST_F(WorldEditorTest, ModesAndClassListsByName)
{
   ASSERT_TRUE(makeEditor());
   // Mode names are matched without regard to case, and getMode returns them in lower case.
   eval("WEdit.setMode(\"ROTATE\");");
   EXPECT_STREQ(eval("return WEdit.getMode();"), "rotate");
   eval("WEdit.setMode(\"spin\");");
   EXPECT_TRUE(printed("worldEditor.setMode: invalid mode 'spin'"));
   // An invalid name leaves the previous mode in place.
   EXPECT_STREQ(eval("return WEdit.getMode();"), "rotate");

   TestShape* shape = addShape(Point3F(0, 0, 0), mLayer);
   SimGroup* group = mLayer;
   struct Case
   {
      const char* script;
      bool toggled;
      bool shapeIgnored;
      bool groupIgnored;
   };
   // The lower-case "testshape" still ignores TestShape.
   const Case cases[] = {
       {"", false, false, false},
       {"WEdit.ignoreObjClass(testshape, SimGroup);", false, true, true},
       {"WEdit.clearIgnoreList();", false, false, false},
       // Toggled, the list names the only pickable classes: cleared entries
       // and classes without one are out.
       {"", true, true, true},
       {"WEdit.ignoreObjClass(TestShape);", true, false, true},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.script);
      eval(c.script);
      // The toggle is set after each script runs, and the current list is read as an allow list.
      mEditor->mToggleIgnoreList = c.toggled;
      EXPECT_EQ(mEditor->isClassIgnored(shape), c.shapeIgnored);
      EXPECT_EQ(mEditor->isClassIgnored(group), c.groupIgnored);
   }
   mEditor->mToggleIgnoreList = false;
   eval("WEdit.ignoreObjClass(TestShape);");
   eval(("WEdit.selectObject(" + idString(shape) + ");").c_str());
   // Selecting an object of an ignored class has no effect.
   EXPECT_STREQ(eval("return WEdit.getSelectionSize();"), "0");
}

TEST_F(WorldEditorTest, ObjectTextsFromTheFormat)
{
   ASSERT_TRUE(makeEditor());
   TestShape* shape = addShape(Point3F(0, 0, 0), mLayer);
   const std::string id = idString(shape);
   const std::string longToken(100, 'x');
   const std::string longText(5000, 'a');
   struct Case
   {
      std::string format;
      std::string text;
   };
   const std::vector<Case> cases = {
       {"$id$: $name$", id + ": "},
       {"$ID$ $Class$ $nAmE$", id + " TestShape "},
       {"$namespace$", "TestShape"},
       {"before $id", "before "},
       {"$bogus$!", "!"},
       {"", ""},
       // An over-long token is unknown; long texts are kept whole.
       {"<$" + longToken + "$>", "<>"},
       {longText + "$id$", longText + id},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.format.substr(0, 40));
      // Token names match in any case. An unterminated "$id" is dropped, and an unknown token
      // becomes empty.
      EXPECT_EQ(std::string(mEditor->formatObjectText(c.format.c_str(), shape)), c.text);
   }
   // An unnamed object gives an empty $name$; once the object is named, the token yields the name.
   shape->assignName("WEditNamed");
   EXPECT_EQ(std::string(mEditor->formatObjectText("$id$: $name$", shape)), id + ": WEditNamed");
}

TEST_F(WorldEditorTest, PicksOnlyInTheActiveLayerAndEndsOnLoops)
{
   ASSERT_TRUE(makeEditor());
   TestShape* inLayer = addShape(Point3F(0, 20, 0), mLayer);
   EditMouseEvent ray;
   ray.pos.set(0, -50, 0);
   ray.vec.set(0, 1, 0);
   WorldEditor::PickResult result;

   // No layer yet: nothing can be picked.
   EXPECT_FALSE(mEditor->pick(ray, &result));
   eval("WEdit.setLayer(MissionGroup);");
   ASSERT_TRUE(mEditor->pick(ray, &result));
   EXPECT_EQ(result.object, inLayer);
   // The ray from y -50 along +y meets inLayer's box at its -y face, 20 - 1 = 19.
   EXPECT_NEAR(result.position.y, 19.0f, 1e-4f);

   // An object of the root group on the way is passed over.
   TestShape* outside = addShape(Point3F(0, 0, 0));
   ASSERT_TRUE(mEditor->pick(ray, &result));
   EXPECT_EQ(result.object, inLayer);
   outside->deleteObject();

   // Two outside objects whose origins lie before each other's boxes would
   // restart the ray from each other for ever.
   const Box3F aheadOfA(Point3F(-1, 30, -1), Point3F(1, 32, 1));
   const Box3F aheadOfB(Point3F(-1, 15, -1), Point3F(1, 17, 1));
   TestShape* a = addShape(Point3F(0, -40, 0), nullptr, nullptr, &aheadOfA); // box y -10..-8
   TestShape* b = addShape(Point3F(0, -30, 0), nullptr, nullptr, &aheadOfB); // box y -15..-13
   // The ray hits b's box at y -15 first and restarts from b's origin at y -40... rather, the ray
   // hits b's box at y -15 first and restarts from b's origin at y -30, which lies before a's box
   // at y -10; from a's origin at y -40 it meets b again. The pick gives up and returns false
   // instead of reaching inLayer.
   EXPECT_FALSE(mEditor->pick(ray, &result));
   // Whatever pick does to the objects it passes, they and the camera all have collision enabled
   // afterwards.
   EXPECT_TRUE(a->isCollisionEnabled());
   EXPECT_TRUE(b->isCollisionEnabled());
   EXPECT_TRUE(mCamera->isCollisionEnabled());
}

TEST_F(WorldEditorTest, ChangesReachTheGhostsAtOnce)
{
   ASSERT_TRUE(makeEditor());
   TestShape* a = addShape(Point3F(10, 0, 0), mLayer);
   TestShape* b = addShape(Point3F(20, 0, 0), mLayer);
   startGhosting();
   // Made without addShape, this shape is never scoped, so it gets no ghost.
   TestShape* unscoped = makeTestShape(mData);
   SceneObject* ghostA = ghostOf(a);
   SceneObject* ghostB = ghostOf(b);
   ASSERT_TRUE(ghostA && ghostB);
   ASSERT_EQ(ghostOf(unscoped), nullptr);

   mEditor->getSelection().addObject(a);
   mEditor->getSelection().addObject(b);
   mEditor->mDropType = WorldEditor::DropAtOrigin;
   a->setObjectScale(Point3F(2, 2, 2));
   // The box centroid of 10 and 20 is 15; dropping it at the origin moves both shapes by -15,
   // putting a at -5 and b at 5. The symmetric box keeps the scale from shifting the centre.
   eval("WEdit.dropSelection();");
   EXPECT_TRUE(mEditor->mIsDirty);
   EXPECT_EQ(a->getTransformPosition(), Point3F(-5, 0, 0));
   // The ghosts match without any packet exchange after the drop.
   EXPECT_TRUE(samePlace(ghostA->getTransform(), a->getTransform()));
   EXPECT_TRUE(samePlace(ghostB->getTransform(), b->getTransform()));
   EXPECT_EQ(ghostA->getScale(), Point3F(2, 2, 2));

   // Hiding reaches objects with a ghost only (the Sim object's flag).
   mEditor->getSelection().addObject(unscoped);
   eval("WEdit.hideSelection(true);");
   auto hidden = [](SimObject* object) { return object->isHidden(); };
   EXPECT_TRUE(hidden(a));
   EXPECT_TRUE(hidden(ghostA));
   EXPECT_FALSE(hidden(unscoped));
   eval("WEdit.lockSelection(true);");
   EXPECT_TRUE(unscoped->isLocked());
   // Locking sets the flag on the unscoped server object but not on a's ghost.
   EXPECT_FALSE(ghostA->isLocked());

   // Entering editing mode gives each ghost its server object's hidden flag.
   static_cast<SimObject*>(b)->setHidden(true);
   mEditor->onEditorEnable();
   EXPECT_TRUE(hidden(ghostB));
}

TEST_F(WorldEditorTest, UndoAndRedoSwapPlacements)
{
   ASSERT_TRUE(makeEditor());
   TestShape* a = addShape(Point3F(1, 2, 3), mLayer);
   startGhosting();
   SceneObject* ghost = ghostOf(a);
   ASSERT_NE(ghost, nullptr);
   mEditor->getSelection().addObject(a);

   // 45 drags against the default limit of 40 leave 39 states.
   for (int i = 0; i < 45; i++)
      eval("WEdit.addUndoState();");
   // Forty-five pushes against a limit of 40 leave 39 states.
   EXPECT_EQ(mEditor->getUndoStack().size(), 39u);

   const MatrixF before = a->getTransform();
   // This state records the placement before the move and scale below.
   eval("WEdit.addUndoState();");
   // Moving and scaling directly, not through the editor, adds no undo state of their own.
   mEditor->getSelection().offset(Point3F(5, 0, 0));
   a->setObjectScale(Point3F(3, 3, 3));
   const MatrixF after = a->getTransform();

   eval("WEdit.undo();");
   EXPECT_TRUE(samePlace(a->getTransform(), before));
   // Undo restores the scale together with the transform, on the ghost as well.
   EXPECT_EQ(a->getScale(), Point3F(1, 1, 1));
   EXPECT_TRUE(samePlace(ghost->getTransform(), before));
   EXPECT_EQ(mEditor->getRedoStack().size(), 1u);

   // Redo puts back the placement the undo replaced.
   eval("WEdit.redo();");
   EXPECT_TRUE(samePlace(a->getTransform(), after));
   EXPECT_EQ(a->getScale(), Point3F(3, 3, 3));
   EXPECT_TRUE(samePlace(ghost->getTransform(), after));
   eval("WEdit.undo();");
   EXPECT_TRUE(samePlace(a->getTransform(), before));

   // A new state forgets what could be redone; deleted objects are skipped.
   eval("WEdit.addUndoState();");
   EXPECT_EQ(mEditor->getRedoStack().size(), 0u);
   a->deleteObject();
   eval("WEdit.undo(); WEdit.undo();");
   // Each undo still moves a state onto the redo stack even though its object is gone, so two
   // undos leave two redo states.
   EXPECT_EQ(mEditor->getRedoStack().size(), 2u);

   // Empty stacks do nothing.
   EXPECT_TRUE(mEditor->redo());
   EXPECT_TRUE(mEditor->redo());
   EXPECT_FALSE(mEditor->redo());
}

TEST_F(WorldEditorTest, CopyPasteKeepsTheFieldsAGameObjectInherits)
{
   ASSERT_TRUE(makeEditor());
   // Writes the cube shape the data block loads.
   ASSERT_NE(addStatic("WEditCube", "0 0 0", mLayer), nullptr);
   // The data block loads the cube written above. The object gets a position, a rotation and a
   // non-uniform scale so that every copied field has a value to compare.
   eval("datablock StaticShapeData(WEditBoxData) { shapeFile = \"cube.dts\"; };"
        "new StaticShape(WEditBox) { dataBlock = WEditBoxData; position = \"1 2 3\"; rotation = \"0 0 1 45\";"
        " scale = \"2 3 4\"; };");
   SceneObject* box = dynamic_cast<SceneObject*>(Sim::findObject("WEditBox"));
   ASSERT_NE(box, nullptr);
   mLayer->addObject(box);
   mEditor->getSelection().addObject(box);
   eval("WEdit.copySelection();");
   // Dropping at the centroid keeps the copy where the original stands.
   mEditor->mDropType = WorldEditor::DropAtCentroid;
   eval("WEdit.pasteSelection();");
   ASSERT_EQ(mEditor->getSelection().size(), 1u);
   SceneObject* copy = mEditor->getSelection()[0];
   ASSERT_NE(copy, box);
   EXPECT_STREQ(copy->getClassName(), "StaticShape");
   for (const char* field : {"dataBlock", "position", "rotation", "scale"})
      EXPECT_STREQ(copy->getDataField(gStringTable->insert(field), nullptr),
                   box->getDataField(gStringTable->insert(field), nullptr))
          << field;
   // The scale comes through exactly as written in the script.
   EXPECT_STREQ(copy->getDataField(gStringTable->insert("scale"), nullptr), "2 3 4");
}

TEST_F(WorldEditorTest, CopyPasteMakesEqualObjectsOfAnyLength)
{
   ASSERT_TRUE(makeEditor());
   TSStatic* a = addStatic("WEditStatic", "10 0 0", mLayer);
   ASSERT_NE(a, nullptr);
   a->setDataField(gStringTable->insert("note"), nullptr, "kept");
   // Far past one old copy block.
   const std::string longValue(3000, 'q');
   a->setDataField(gStringTable->insert("essay"), nullptr, longValue.c_str());
   // Before any copy, there is nothing to paste.
   EXPECT_STREQ(eval("return WEdit.canPasteSelection();"), "0");
   mEditor->getSelection().addObject(a);
   eval("WEdit.copySelection();");
   EXPECT_STREQ(eval("return WEdit.canPasteSelection();"), "1");

   mEditor->mDropType = WorldEditor::DropAtCentroid;
   eval("WEdit.pasteSelection();");
   ASSERT_EQ(mEditor->getSelection().size(), 1u);
   SceneObject* copy = mEditor->getSelection()[0];
   EXPECT_NE(copy, a);
   // The paste makes a new object with its own id and selects it.
   EXPECT_NE(copy->getId(), a->getId());
   EXPECT_TRUE(copy->isSelected());
   EXPECT_STREQ(copy->getClassName(), "TSStatic");
   EXPECT_STREQ(copy->getDataField(gStringTable->insert("shapeName"), nullptr), "cube.dts");
   EXPECT_STREQ(copy->getDataField(gStringTable->insert("note"), nullptr), "kept");
   // The 3000-character value survives the copy intact.
   EXPECT_EQ(std::string(copy->getDataField(gStringTable->insert("essay"), nullptr)), longValue);
   EXPECT_EQ(copy->getTransformPosition(), a->getTransformPosition());

   // Locked: the objects are made, the selection stays and is dropped.
   mEditor->mSelectionLocked = true;
   mEditor->mDropType = WorldEditor::DropAtOrigin;
   const U32 before = Sim::getRootGroup()->size();
   eval("WEdit.pasteSelection();");
   // The paste still creates one object in the root group, but the lock keeps the previous
   // selection, and the drop then moves that selection.
   EXPECT_EQ(Sim::getRootGroup()->size(), before + 1);
   ASSERT_EQ(mEditor->getSelection().size(), 1u);
   EXPECT_EQ(mEditor->getSelection()[0], copy);
   EXPECT_EQ(copy->getTransformPosition(), Point3F(0, 0, 0));
   mEditor->mSelectionLocked = false;

   // Deleting takes every selected object.
   const SimObjectId copyId = copy->getId();
   // Dirty is cleared first so the check below shows that the delete sets it.
   mEditor->mIsDirty = false;
   eval("WEdit.deleteSelection();");
   EXPECT_EQ(Sim::findObject(copyId), nullptr);
   EXPECT_EQ(mEditor->getSelection().size(), 0u);
   EXPECT_TRUE(mEditor->mIsDirty);
}

TEST_F(WorldEditorTest, DropRulesPlaceTheCentre)
{
   ASSERT_TRUE(makeEditor());
   // With the box lifted by one, a's box centre is (10, 0, 1) and b's is (20, 4, 1).
   const Box3F raised(Point3F(-1, -1, 0), Point3F(1, 1, 2)); // box centre 1 above the origin
   TestShape* a = addShape(Point3F(10, 0, 0), mLayer, nullptr, &raised);
   TestShape* b = addShape(Point3F(20, 4, 0), mLayer, nullptr, &raised);
   WorldEditor::Selection& selection = mEditor->getSelection();
   selection.addObject(a);
   selection.addObject(b);
   const Point3F camera(100, 200, 300);
   EditTSCtrl::smEditCameraPosition = camera;
   EditTSCtrl::smEditCameraMatrix.identity();
   EditTSCtrl::smEditCameraMatrix.setPosition(camera);

   struct Case
   {
      const char* type;
      Point3F boxCentre;
   };
   // Each drop runs on the selection as the previous one left it. atCentroid therefore stays at
   // the belowCamera place, 15 units under the camera.
   const Case cases[] = {
       {"atOrigin", Point3F(0, 0, 0)},
       {"atCamera", camera},
       {"belowCamera", camera - Point3F(0, 0, 15)},
       {"atCentroid", camera - Point3F(0, 0, 15)},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.type);
      eval((std::string("WEdit.dropType = \"") + c.type + "\"; WEdit.dropSelection();").c_str());
      const Point3F centre = selection.getBoxCentroid();
      EXPECT_NEAR((centre - c.boxCentre).len(), 0.0f, 1e-3f);
   }
   // No terrain below the one object: the selection goes to the camera.
   selection.removeObject(b);
   eval("WEdit.dropType = \"toGround\"; WEdit.dropSelection();");
   EXPECT_NEAR((selection.getBoxCentroid() - camera).len(), 0.0f, 1e-3f);
   selection.addObject(b);

   // Positions rather than box centres.
   mEditor->mObjectsUseBoxCenter = false;
   // With box centres off, the drop puts the average of the positions at the origin.
   eval("WEdit.dropType = \"atOrigin\"; WEdit.dropSelection();");
   EXPECT_NEAR(selection.getCentroid().len(), 0.0f, 1e-4f);
   EXPECT_STREQ(eval("return WEdit.getSelectionCentroid();"), "0 0 0");

   // Snapping: exact halves go toward zero.
   struct Snap
   {
      F32 value, step, snapped;
   };
   // -5 and 5 go to 0, 7 and -7 go to ±10, 15.1 goes to 20, and 14.9 goes to 10. A step of 0
   // leaves the value unchanged.
   for (const Snap s : {Snap{-5, 10, 0}, Snap{14.9f, 10, 10}, Snap{15.1f, 10, 20}, Snap{5, 10, 0},
                        Snap{7, 10, 10}, Snap{-7, 10, -10}, Snap{3.3f, 0, 3.3f}})
      EXPECT_NEAR(WorldEditor::snapValue(s.value, s.step), s.snapped, 1e-4f) << s.value << " by " << s.step;
   // With snapping off, the point is returned unchanged.
   EXPECT_EQ(mEditor->snapToGrid(Point3F(14, 16, -4)), Point3F(14, 16, -4));
   mEditor->mSnapToGrid = true;
   // With snapping on, 14, 16 and -4 go to 10, 20 and 0, steps of 10.
   EXPECT_EQ(mEditor->snapToGrid(Point3F(14, 16, -4)), Point3F(10, 20, 0));
}

TEST_F(WorldEditorTest, CameraQueryFollowsTheControlObject)
{
   EditTSCtrl* view = new EditTSCtrl;
   ASSERT_TRUE(view->registerObject("WEditView"));
   CameraQuery query;
   mClient->setControlObject(mCamera);
   struct Case
   {
      const char* distance;
      F32 farPlane;
   };
   // Distances of 30 and 50 both give a far plane of 50; 2100 is passed through unchanged.
   for (const Case c : {Case{"30", 50.0f}, Case{"50", 50.0f}, Case{"2100", 2100.0f}})
   {
      Con::setVariable("$pref::Editor::visibleDistance", c.distance);
      ASSERT_TRUE(view->processCameraQuery(&query));
      EXPECT_EQ(query.farPlane, c.farPlane) << c.distance;
   }
   EXPECT_EQ(query.fov, 1.57075f);
   EXPECT_EQ(query.nearPlane, 0.1f);
   // The query copies the control object's camera point into the editor's shared camera position.
   EXPECT_EQ(EditTSCtrl::smEditCameraPosition, mCamera->cameraPoint);

   // Without a control object the camera keeps its last place.
   mClient->setControlObject(nullptr);
   EXPECT_FALSE(view->processCameraQuery(&query));
   EXPECT_EQ(EditTSCtrl::smEditCameraPosition, mCamera->cameraPoint);
   view->deleteObject();
}

// Counts the editor calls it receives.
class EditProbe : public SimObject
{
   typedef SimObject Parent;

public:
   DeclareConsoleClass(EditProbe);
   void onEditorEnable() override { enabled++; }
   void onEditorDisable() override { disabled++; }
   S32 enabled = 0;
   S32 disabled = 0;
};
ImplementConsoleClass(EditProbe);

TEST_F(WorldEditorTest, EditManagerSwitchesEditingAndKeepsBookmarks)
{
   EditProbe* inGroup = new EditProbe;
   ASSERT_TRUE(inGroup->registerObject());
   // The probe sits in the layer, which is inside the mission group, so the manager reaches it.
   mLayer->addObject(inGroup);
   // A plain set lists objects without owning them: its members are not
   // reached through it.
   SimSet* set = new SimSet;
   ASSERT_TRUE(set->registerObject());
   mMission->addObject(set);
   EditProbe* inSet = new EditProbe;
   ASSERT_TRUE(inSet->registerObject());
   set->addObject(inSet);

   EditManager* manager = new EditManager;
   ASSERT_TRUE(manager->registerObject("WEditManager"));
   EXPECT_FALSE(gMissionEditing);
   manager->awaken();
   // Awakening the manager turns on mission editing and enables the probe in the group exactly
   // once.
   EXPECT_TRUE(gMissionEditing);
   EXPECT_EQ(inGroup->enabled, 1);
   EXPECT_EQ(inSet->enabled, 0);
   manager->sleep();
   // Sleeping turns editing off and disables the same probe once.
   EXPECT_FALSE(gMissionEditing);
   EXPECT_EQ(inGroup->disabled, 1);
   EXPECT_EQ(inSet->disabled, 0);

   // Script methods on the manager's name.
   eval("function WEditManager::probe(%this) { return \"named\"; }");
   EXPECT_STREQ(eval("return WEditManager.probe();"), "named");

   MatrixF placed(true);
   placed.setPosition(Point3F(5, 6, 7));
   mCamera->setWorldTransform(placed);
   eval("WEditManager.gotoBookmark(3);");
   // Going to a bookmark that was never set puts the camera shape at the identity transform.
   EXPECT_TRUE(samePlace(mCamera->getTransform(), MatrixF(true)));

   mCamera->setWorldTransform(placed);
   eval("WEditManager.setBookmark(4); WEditManager.setBookmark(10); WEditManager.setBookmark(-1);");
   mCamera->setWorldTransform(MatrixF(true));
   eval("WEditManager.gotoBookmark(4);");
   // Bookmark 4 holds the placement that was current when it was set.
   EXPECT_TRUE(samePlace(mCamera->getTransform(), placed));
   eval("WEditManager.gotoBookmark(10); WEditManager.gotoBookmark(-1);");
   EXPECT_TRUE(samePlace(mCamera->getTransform(), placed));

   manager->deleteObject();
   // The set does not own the probe, so the probe is deleted by hand.
   inSet->deleteObject();
}

TEST_F(WorldEditorTest, MovedBuildingsLightThemselvesUntilRelit)
{
   ASSERT_TRUE(makeEditor());
   gResourceManager->registerExtension(".dif", constructInteriorResource);
   const std::vector<U8> bytes = interiorWriter::write(buildingFiles::building());
   FileStream out;
   ASSERT_TRUE(gResourceManager->openFileForWrite(out, "rooms.dif"));
   ASSERT_TRUE(out.write(U32(bytes.size()), bytes.data()));
   out.close();
   // Registers the written building so that script can load it by its file name.
   gResourceManager->addResource("rooms.dif");
   // The building's materials, which the client copy needs.
   for (const char* material : {"stone", "wood"})
      writeSolid(material, 4, 4, ColorI(128, 128, 128, 255));
   eval("function onNeedRelight() { $weRelights++; }"
        "new InteriorInstance(WEditBuilding) { interiorFile = \"rooms.dif\"; position = \"10 0 0\"; };"
        "new InteriorInstance(WEditLitBuilding) { interiorFile = \"rooms.dif\"; useGLLighting = true; };");
   InteriorInstance* building = dynamic_cast<InteriorInstance*>(Sim::findObject("WEditBuilding"));
   InteriorInstance* lit = dynamic_cast<InteriorInstance*>(Sim::findObject("WEditLitBuilding"));
   ASSERT_TRUE(building && lit);
   startGhosting();
   InteriorInstance* ghost = dynamic_cast<InteriorInstance*>(ghostOf(building));
   ASSERT_NE(ghost, nullptr);
   ASSERT_NE(ghostOf(lit), nullptr);
   // Before any move, the ghost of the building without GL lighting does not do GL lighting.
   EXPECT_FALSE(ghost->doesGLLighting());

   mEditor->getSelection().addObject(building);
   mEditor->getSelection().addObject(lit);
   Con::setIntVariable("$weRelights", 0);
   // Each step asks once per building that has no GL lighting of its own.
   for (int step = 1; step <= 2; step++)
   {
      mEditor->getSelection().offset(Point3F(1, 0, 0));
      // Pushing the transforms to the clients is the step that calls onNeedRelight; the building
      // with useGLLighting does not add to the count.
      mEditor->updateClientTransforms(mEditor->getSelection());
      EXPECT_EQ(Con::getIntVariable("$weRelights"), step);
   }
   // After the moves, the ghost lights itself with GL.
   EXPECT_TRUE(ghost->doesGLLighting());
   EXPECT_TRUE(samePlace(ghost->getTransform(), building->getTransform()));
   // Two steps of 1 from x 10 leave the building at 12.
   EXPECT_EQ(ghost->getTransformPosition(), Point3F(12, 0, 0));
}
