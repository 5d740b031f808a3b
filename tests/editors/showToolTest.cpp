/*
 * Drives the shape viewer through its script commands and the ShowTool state: loading a shape with
 * its companion script, the thread list with its play, stop and scale commands, the orbit camera,
 * the view's camera query, sequence files, shape names and lighting sliders. SetUp resets the tool
 * state and the movement variables, writes viewer/box.dts and viewer/box.cs, and makes the named
 * list, text and slider controls that the commands fill. The tests read those controls back by
 * name. A shape counts as loaded when ShowTool::state().currentShape points at it, and deleting it
 * from script clears that pointer.
 */
#include "gui/guiImageFixture.h"

#include "core/fileStream.h"
#include "editors/showMovement.h"
#include "editors/showTSCtrl.h"
#include "editors/showTSShape.h"
#include "editors/showTool.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/controls/guiTextListCtrl.h"
#include "console/simDataBlock.h"
#include "shapeWriter.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeConstruct.h"
#include "shapes/tsShapeInstance.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The writer's cube with a second sequence, "Wave": three details and two
// sequences.
std::vector<U8> viewerShape()
{
   shapeWriter::Shape s = shapeWriter::cubeShape();
   s.names.push_back("Wave");
   shapeWriter::Sequence wave = s.sequences[0];
   // The copy's name index points at "Wave", the last name just pushed, and its keys are those of
   // the first sequence.
   wave.name = S32(s.names.size()) - 1;
   s.sequences.push_back(wave);
   return shapeWriter::write(s, 24);
}

void writeResource(const char* name, const void* bytes, size_t size)
{
   FileStream out;
   // An ASSERT failure returns from this helper only, not from the test.
   ASSERT_TRUE(gResourceManager->openFileForWrite(out, name));
   ASSERT_TRUE(out.write(U32(size), bytes));
   out.close();
   gResourceManager->addResource(name);
}
} // namespace

// The viewer's controls made by name, the test shape "viewer/box.dts" and
// its companion script, which counts its runs in $companion.
class ShowToolTest : public GuiImageTest
{
protected:
   void SetUp() override
   {
      GuiImageTest::SetUp();
      gResourceManager->registerExtension(".dts", constructTSShape);
      ShowTool::reset();
      initShowMovementVariables();
      const std::vector<U8> shape = viewerShape();
      writeResource("viewer/box.dts", shape.data(), shape.size());
      const std::string script = "$companion++;";
      writeResource("viewer/box.cs", script.data(), script.size());
      ASSERT_NE(makeProfile(), nullptr);
      eval("new GuiTextListCtrl(threadList); new GuiTextListCtrl(sequenceList);"
           "new GuiTextCtrl(showScaleValue) { profile = \"GuiDefaultProfile\"; };"
           "new GuiSliderCtrl(showDetailSlider);");
   }

   void TearDown() override
   {
      GuiImageTest::TearDown();
      // Reset again after the base teardown so the next test starts from an empty tool state.
      ShowTool::reset();
   }

   static ShowTSShape* current() { return ShowTool::state().currentShape; }

   static std::string field(const char* object, const char* name)
   {
      // Reads the field with no array index and returns it as the console string.
      return Sim::findObject(object)->getDataField(gStringTable->insert(name), nullptr);
   }

   // atof gives 0 for text that is not a number.
   static F32 getFieldValue(const char* object) { return F32(std::atof(field(object, "value").c_str())); }

   template <class T> static T* named(const char* name) { return dynamic_cast<T*>(Sim::findObject(name)); }
};

TEST_F(ShowToolTest, ALoadedShapeStandsAlongTheViewWithItsListsFilled)
{
   // Console variables outlive the test that set them.
   Con::setIntVariable("$companion", 0);
   // Loading runs the companion box.cs once, which raises $companion to 1.
   eval("showShapeLoad(\"viewer/box.dts\");");
   ShowTSShape* shape = current();
   ASSERT_NE(shape, nullptr);
   EXPECT_EQ(Con::getIntVariable("$companion"), 1);
   // The camera stands at (10, 10, 10) looking along y.
   const Point3F at = shape->getShapePosition();
   // The shape stands 30 - 10 = 20 units ahead of the camera, the distance the orbit later starts
   // near.
   EXPECT_FLOAT_EQ(at.x, 10.0f);
   EXPECT_FLOAT_EQ(at.y, 30.0f);
   EXPECT_FLOAT_EQ(at.z, 10.0f);
   EXPECT_EQ(Sim::findObject("showSet") != nullptr, true);
   // Loading makes one thread, playing at scale 1 and selected in threadList.
   ASSERT_EQ(shape->threadCount(), 1);
   EXPECT_TRUE(shape->getPlay(0));
   EXPECT_EQ(shape->getThreadScale(0), 1.0f);

   GuiTextListCtrl* threads = named<GuiTextListCtrl>("threadList");
   ASSERT_EQ(threads->rowCount(), 1);
   EXPECT_STREQ(threads->getRowText(0), "0");
   EXPECT_EQ(threads->getSelectedCell().y, 0);
   GuiTextListCtrl* sequences = named<GuiTextListCtrl>("sequenceList");
   // Both sequences are listed by name, and the detail slider spans the three details as 0 to 2.99
   // in 3 ticks.
   ASSERT_EQ(sequences->rowCount(), 2);
   EXPECT_STREQ(sequences->getRowText(0), "Spin");
   EXPECT_STREQ(sequences->getRowText(1), "Wave");
   EXPECT_STREQ(named<GuiTextCtrl>("showScaleValue")->getScriptValue(), "scale = 1.00");
   EXPECT_EQ(field("showDetailSlider", "range"), "0 2.99");
   EXPECT_EQ(field("showDetailSlider", "ticks"), "3");

   // A missing shape leaves the current one as it was.
   eval("showShapeLoad(\"viewer/missing.dts\");");
   EXPECT_EQ(current(), shape);
   EXPECT_EQ(threads->rowCount(), 1);
}

TEST_F(ShowToolTest, ThreadsPlayStopAndGoWithTheirFlagsAndScales)
{
   eval("showShapeLoad(\"viewer/box.dts\"); showNewThread();");
   ShowTSShape* shape = current();
   ASSERT_NE(shape, nullptr);
   ASSERT_EQ(shape->threadCount(), 2);
   EXPECT_EQ(named<GuiTextListCtrl>("threadList")->rowCount(), 2);

   // The out-of-range indices 7 and -3 change nothing, so both threads stay stopped.
   eval("showStop(); showPlay(7); showPlay(-3);");
   EXPECT_FALSE(shape->getPlay(0) || shape->getPlay(1));
   eval("showPlay();");
   EXPECT_TRUE(shape->getPlay(0) && shape->getPlay(1));
   // Scaling thread 4 is ignored, since only threads 0 and 1 exist.
   eval("showStop(0); showSetScale(1, 2.5); showSetScale(4, 9);");
   EXPECT_FALSE(shape->getPlay(0));

   // Only playing threads move, by scale x time.
   TSShapeInstance* instance = shape->getShapeInstance();
   // A 100 ms tick moves thread 1 by 2.5 x 0.1 = 0.25 and leaves the stopped thread 0 at 0.
   showToolAdvance(100);
   EXPECT_EQ(instance->getPos(shape->getThread(0)), 0.0f);
   EXPECT_NEAR(instance->getTime(shape->getThread(1)), 0.25f, 1e-4f);

   // Deleting thread 0 shifts the old thread 1 to index 0 with its play flag and scale, and
   // deleting index 5 is ignored.
   eval("showDeleteThread(0); showDeleteThread(5);");
   ASSERT_EQ(shape->threadCount(), 1);
   EXPECT_TRUE(shape->getPlay(0));
   EXPECT_EQ(shape->getThreadScale(0), 2.5f);
   EXPECT_EQ(named<GuiTextListCtrl>("threadList")->rowCount(), 1);
   EXPECT_STREQ(named<GuiTextCtrl>("showScaleValue")->getScriptValue(), "scale = 2.50");
}

TEST_F(ShowToolTest, TheOrbitKeepsItsDistanceAndFreeFlightDropsIt)
{
   eval("showShapeLoad(\"viewer/box.dts\");");
   ShowTSShape* shape = current();
   ASSERT_NE(shape, nullptr);
   ShowTool::State& tool = ShowTool::state();
   EXPECT_EQ(tool.orbitTarget, shape);
   const F32 radius = shape->getShape()->radius;
   // The orbit is bounded below by the shape's radius and starts near 20.
   EXPECT_EQ(tool.minOrbitDistance, radius);
   EXPECT_NEAR(tool.orbitDistance, 20.0f - shape->getShape()->center.y * 0.0f, 1.0f);

   eval("$showForwardAction = 1;");
   // Twenty one-second ticks of forward flight close the distance until it stops at the radius and
   // never goes under it.
   for (S32 i = 0; i < 20; i++)
   {
      showToolAdvance(1000);
      EXPECT_GE(tool.orbitDistance, radius);
   }
   EXPECT_EQ(tool.orbitDistance, radius);
   // The camera stands the orbit distance before the shape.
   const Point3F gap = shape->getTransformPosition() - ShowTool::cameraPosition();
   EXPECT_NEAR(gap.len(), radius, 1e-3f);

   // Camera "x" drops the orbit target for free flight, and "T" takes the current shape as target
   // again.
   eval("$showForwardAction = 0; showSetCamera(\"x\");");
   EXPECT_EQ(tool.orbitTarget, nullptr);
   eval("showSetCamera(\"T\");");
   EXPECT_EQ(tool.orbitTarget, shape);
}

TEST_F(ShowToolTest, TheViewQueriesTheToolCamera)
{
   ShowTSCtrl* view = makeControl<ShowTSCtrl>(0, 0, 100, 100);
   ASSERT_NE(view, nullptr);
   CameraQuery query;
   // With no shape loaded the query still succeeds, using the tool's camera at its start position.
   ASSERT_TRUE(view->processCameraQuery(&query));
   EXPECT_EQ(query.farPlane, 2100.0f);
   EXPECT_EQ(query.nearPlane, 0.1f);
   EXPECT_EQ(query.fov, 1.57075f);
   EXPECT_EQ(query.cameraMatrix.getPosition(), Point3F(10.0f, 10.0f, 10.0f));
}

TEST_F(ShowToolTest, SequenceFilesJoinTheShapeAndTheirNamesStayLiterals)
{
   // A one-node sequence file with two rotation keys, written as viewer/jump.dsq.
   shapeWriter::SequenceFile file;
   file.nodes = {"Cube"};
   file.rotations = {shapeWriter::Quat(), shapeWriter::Quat()};
   shapeWriter::Sequence jump;
   jump.numKeyframes = 2;
   jump.sets[shapeWriter::RotSet][0] = 1;
   file.sequenceNames = {"Jump"};
   file.sequences = {jump};
   const std::vector<U8> bytes = shapeWriter::writeSequenceFile(file, 24);
   writeResource("viewer/jump.dsq", bytes.data(), bytes.size());

   eval("showShapeLoad(\"viewer/box.dts\");");
   ASSERT_NE(current(), nullptr);
   // A quote in the file name cannot end the literal: the text reaches the
   // constructor whole and runs nothing.
   messages().clear();
   // In script the argument is one string holding a"; $ran = 1; "b, and had it run as code $ran
   // would be 1.
   eval("showSequenceLoad(\"a\\\"; $ran = 1; \\\"b\");");
   EXPECT_STREQ(Con::getVariable("$ran"), "");
   bool reported = false;
   for (const CapturedMessage& message : messages())
      reported |=
          message.text.find("Missing sequence a\"; $ran = 1; \"b for viewer/box.dts") != std::string::npos;
   EXPECT_TRUE(reported);

   // A shape imports its sequence files once: the good file comes second.
   eval("showSequenceLoad(\"viewer/jump.dsq\", \"Leap\"); showUpdateThreadControl();");
   GuiTextListCtrl* sequences = named<GuiTextListCtrl>("sequenceList");
   // The bad name adds nothing, and the file loaded under the name Leap becomes the third
   // sequence.
   ASSERT_EQ(sequences->rowCount(), 3);
   EXPECT_STREQ(sequences->getRowText(2), "Leap");
}

TEST_F(ShowToolTest, ShapeNamesAreBoundedAndStayLiteralsInTheConstructor)
{
   // The name of the current shape goes into the constructor too; no file
   // of that name is needed to see the text reach it whole.
   const char* hostile = "viewer/q\"; $ran = 1; \"x.dts";
   // Registering the shape makes it current even though no file stands behind it.
   ShowTSShape* odd = new ShowTSShape(hostile);
   ASSERT_TRUE(odd->registerObject());
   ASSERT_EQ(current(), odd);
   messages().clear();
   // The failure message carries the whole shape name after "base shape ", and $ran stays empty.
   eval("showSequenceLoad(\"viewer/jump.dsq\");");
   EXPECT_STREQ(Con::getVariable("$ran"), "");
   bool reported = false;
   for (const CapturedMessage& message : messages())
      reported |= message.text.find(std::string("base shape ") + hostile) != std::string::npos;
   EXPECT_TRUE(reported);
   odd->deleteObject();

   // A longer name is kept to its first 255 characters.
   const std::string longName = "viewer/" + std::string(300, 'n') + ".dts";
   ShowTSShape* bounded = new ShowTSShape(longName.c_str());
   EXPECT_EQ(std::string(bounded->getShapeName()), longName.substr(0, 255));
   // It was never registered, so it is deleted directly.
   delete bounded;
}

TEST_F(ShowToolTest, LightingSlidersTakeTheToolValuesOnceThenLead)
{
   // This first tick runs before the sliders exist.
   showToolAdvance(10);
   eval("new GuiSliderCtrl(ambR); new GuiSliderCtrl(diffB);");
   // Once the sliders exist, a tick copies the tool's values, 0.7 and 0.9, into them.
   showToolAdvance(10);
   EXPECT_FLOAT_EQ(getFieldValue("ambR"), 0.7f);
   EXPECT_FLOAT_EQ(getFieldValue("diffB"), 0.9f);
   eval("ambR.value = 0.25;");
   // After that first copy the slider leads: the tick takes 0.25 into ambient[0] and leaves the
   // slider at that value.
   showToolAdvance(10);
   EXPECT_FLOAT_EQ(ShowTool::state().ambient[0], 0.25f);
   EXPECT_FLOAT_EQ(getFieldValue("ambR"), 0.25f);
}

TEST_F(ShowToolTest, TheShownShapeDeletedByAScriptIsNoLongerUsed)
{
   eval("showShapeLoad(\"viewer/box.dts\"); showNewThread(); $showForwardAction = 1;");
   ShowTSShape* shape = current();
   ASSERT_NE(shape, nullptr);
   const std::string id = std::to_string(shape->getId());
   // The shape is the first member of showSet.
   eval("showSet.getObject(0).delete();");
   EXPECT_EQ(Sim::findObject(id.c_str()), nullptr);
   EXPECT_EQ(current(), nullptr);
   EXPECT_EQ(ShowTool::state().orbitTarget, nullptr);
   // Ticks and every thread command go on without it.
   showToolAdvance(100);
   // Each command here runs with no current shape and must not reach the deleted one.
   eval("showPlay(); showStop(0); showSetScale(0, 2); showSetPos(0, 0.5); showNewThread();"
        "showDeleteThread(0); showSelectSequence(); showSetDetailSlider(); showUpdateThreadControl();"
        "showToggleRoot(); showToggleStick(); showSetCamera(\"T\"); $showForwardAction = 0;");
   showToolAdvance(100);
   EXPECT_EQ(current(), nullptr);
}
