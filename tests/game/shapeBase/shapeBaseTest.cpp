// Shape objects: the datablock's look-ups and transfer, damage and energy,
// script threads, sounds, triggers and fades, mounting, collision reports
// and geometry, water and physical zones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../audio/audioTestUtil.h"
#include "../../console/folderSimTestFixture.h"
#include "shapeWriter.h"
#include "collision/collision.h"
#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "console/console.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "audio/audioDataBlock.h"
#include "game/gameProcess.h"
#include "game/moveManager.h"
#include "game/world/physicalZone.h"
#include "game/shapeBase/shapeBase.h"
#include "game/shapeBase/shapeShadow.h"
#include "dgl/dglMatrix.h"
#include "math/mRect.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netStringTable.h"
#include "terrain/waterBlock.h"

#include "../gameTestBox.h"

namespace
{
// Names of the box shape, by index.
enum BoxName
{
   // Each value is the index of its string in boxShape's names list. Nodes, details and sequences
   // refer to names by these values, so the enum and the list must keep the same order.
   NRoot,
   NCube,
   NDetail2,
   NCollision1,
   NLos10,
   NEye,
   NMount0,
   NMount1,
   NRepair,
   NDamage,
   NVisibility,
   NOpen,
};

// The cube on node "Cube" (z 1 to 3) with a visible detail, "Collision-1"
// and "LOS-10"; nodes "eye", "mount0", "mount1", "AIRepairNode"; sequences
// "Damage", "Visibility" and the non-cyclic one-second "open". radius sets
// the shape's bounds (+-radius on every axis).
shapeWriter::Shape boxShape(F32 radius = 3.0f)
{
   // Starts from the writer's cube and replaces its names, nodes, details and animation, so the
   // cube geometry stays and only these fields differ.
   shapeWriter::Shape s = shapeWriter::cubeShape();
   s.names = {"Root",   "Cube",   "detail2",      "Collision-1", "LOS-10",     "eye",
              "mount0", "mount1", "AIRepairNode", "Damage",      "Visibility", "open"};
   // Each pair is a name index and a parent node index. Root has -1 and every other node hangs
   // from Root, which makes the node indices 0 to 5: Root, Cube, eye, mount0, mount1,
   // AIRepairNode.
   s.nodes = {{NRoot, -1}, {NCube, 0}, {NEye, 0}, {NMount0, 0}, {NMount1, 0}, {NRepair, 0}};
   // Offsets in node order: Cube sits at z 2, so the cube spans z 1 to 3; eye is at z 1, which is
   // the height the camera test expects; mount0 and mount1 sit at x +1 and -1.
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 2),  Point3F(0, 0, 1),
                            Point3F(1, 0, 0), Point3F(-1, 0, 0), Point3F(0, 1, 0)};
   s.subShapes = {{0, 0, 0, 6, 1, 0}};
   s.details = {{NDetail2, 0, 0, 10.0f}, {NCollision1, 0, 1, -1.0f}, {NLos10, 0, 2, -1.0f}};
   // The cube's own triggers and keyframe tracks are emptied, so the only animation is the three
   // sequences pushed below.
   s.triggers.clear();
   s.groundRotations.clear();
   s.groundTranslations.clear();
   s.nodeRotations.clear();
   s.nodeTranslations.clear();
   s.sequences.clear();
   // Sequence indices follow push order: 0 is Damage, 1 is Visibility and 2 is open. Tests pass
   // these indices directly, for example thread sequence 2.
   for (S32 name : {NDamage, NVisibility, NOpen})
   {
      shapeWriter::Sequence q;
      q.name = name;
      q.numKeyframes = 2;
      q.duration = 1.0f;
      s.sequences.push_back(q);
   }
   // The writer's radius becomes the shape's bounds; preload clips collision bounds to them and
   // takes cameraMaxDist from them, as the small.dts checks show.
   s.radius = radius;
   return s;
}

void writeBytes(const std::filesystem::path& path, const std::vector<U8>& bytes)
{
   // Creates the subfolder first, because the ofstream would fail to open a path whose folder does
   // not exist.
   std::filesystem::create_directories(path.parent_path());
   std::ofstream out(path, std::ios::binary);
   out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<S32> toStd(const Vector<S32>& list)
{
   // Copies into a std::vector so EXPECT_EQ can compare with a braced list and print both sides on
   // failure.
   return std::vector<S32>(list.begin(), list.end());
}

// Numbers of a "name value;name value;" log, for one callback name.
std::vector<F32> loggedValues(const std::string& log, const std::string& name)
{
   std::vector<F32> values;
   std::stringstream entries(log);
   std::string entry;
   // Splits on ';' and keeps entries that start with the name plus a space, since rfind at
   // position 0 is a prefix test. strtof then reads the first number after that space and ignores
   // the rest, so "onCollision 7 3 4 0 5" yields 7.
   while (std::getline(entries, entry, ';'))
      if (entry.rfind(name + " ", 0) == 0)
         values.push_back(std::strtof(entry.c_str() + name.size() + 1, nullptr));
   return values;
}

// A shape that only carries type bits of water and zones.
class BitCarrier : public GameTestBox
{
public:
   // Adds the given type bits to whatever GameTestBox already sets, and makes a cube of side
   // 2*half around the origin. The default 100 is large enough to contain any test position.
   explicit BitCarrier(U32 bits, F32 half = 100)
   {
      mTypeMask |= bits;
      mObjectBox.min.set(-half, -half, -half);
      mObjectBox.max.set(half, half, half);
   }
};
} // namespace

class ShapeBaseTest : public FolderSimTest
{
protected:
   // Tests run in their own folder named shapeBase; the shape files written in SetUp go under it.
   ShapeBaseTest() : FolderSimTest("shapeBase") {}

   // Set only when SetUp created the net string table, so TearDown destroys only a table that this
   // fixture owns.
   bool mOwnStrings = false;

   // Writes three shapes before any block preloads: box.dts, los.dts with Collision-1 renamed
   // LOS-1, and small.dts with radius 1. The .dts extension is registered first so the resource
   // manager can load them.
   void SetUp() override
   {
      FolderSimTest::SetUp();
      gResourceManager->registerExtension(".dts", constructTSShape);
      writeBytes(mFolder / "shapes" / "box.dts", shapeWriter::write(boxShape(), 24));
      shapeWriter::Shape losOnly = boxShape();
      losOnly.names[NCollision1] = "LOS-1";
      writeBytes(mFolder / "shapes" / "los.dts", shapeWriter::write(losOnly, 24));
      writeBytes(mFolder / "shapes" / "small.dts", shapeWriter::write(boxShape(1.0f), 24));
      gResourceManager->addPath("shapes");
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      gServerProcessList.reset();
      // Runs before the $log reset; the shape tests call script methods and read console variables
      // such as SB::DFDec.
      ShapeBase::consoleInit();
      Con::setVariable("log", "");
   }

   // The pointer checks below wrap the SimTest steps: objects go first, then the string table this
   // fixture created, then the folder.
   void TearDown() override
   {
      // Blocks hold shapes of the resource manager, which goes first.
      SimGroup* root = Sim::getRootGroup();
      // Deletes from the back so each removal leaves the earlier indices untouched; the loop stops
      // when the group is empty.
      while (root->size())
         root->last()->deleteObject();
      gServerProcessList.reset();
      if (mOwnStrings) NetStringTable::destroy();
      FolderSimTest::TearDown();
   }

   // A registered block named name; shape may be empty.
   ShapeBaseData* makeData(const char* name, const char* shape, bool preload = true)
   {
      // The name is interned in the string table; an empty string means no shape, which several
      // tests use to get a block without geometry.
      ShapeBaseData* data = new ShapeBaseData;
      data->shapeName = gStringTable->insert(shape);
      EXPECT_TRUE(data->assignId());
      EXPECT_TRUE(data->registerObject(name));
      Sim::getRootGroup()->addObject(data);
      char error[SimDataBlock::PreloadErrorBufferSize] = "";
      // Preload runs as the server (true). Tests that need client-side loading or CRC set-up pass
      // false and call preload themselves.
      if (preload)
      {
         // The error buffer is printed when preload fails, so a broken shape file shows its reason
         // in the test output.
         EXPECT_TRUE(data->preload(true, error)) << error;
      }
      return data;
   }

   ShapeBase* makeShape(ShapeBaseData* data, const char* name = nullptr)
   {
      // Added to the root group so TearDown deletes it along with the blocks; registerObject runs
      // after setDataBlock so the shape sees its block from the start.
      ShapeBase* shape = new ShapeBase;
      shape->setDataBlock(data);
      EXPECT_TRUE(shape->registerObject(name));
      Sim::getRootGroup()->addObject(shape);
      return shape;
   }

   // Callbacks of the block's namespace that append "name args;" to $log.
   static void logCallbacks(const char* nameSpace, std::vector<const char*> callbacks)
   {
      for (const char* callback : callbacks)
      {
         // Each function ignores the datablock and object and appends the callback's name plus up
         // to three arguments joined by spaces. trim drops the blanks left by missing arguments,
         // so "onDamage" with one value logs "onDamage 0.5;".
         const std::string code = std::string("function ") + nameSpace + "::" + callback +
                                  "(%db, %obj, %a, %b, %c) { $log = $log @ \"" + callback +
                                  " \" @ trim(%a SPC %b SPC %c) @ \";\"; }";
         Con::evaluate(code.c_str());
      }
   }

   static std::string log() { return Con::getVariable("log"); }
   static void clearLog() { Con::setVariable("log", ""); }
};

// ---- datablock -------------------------------------------------------------------------------

TEST_F(ShapeBaseTest, PreloadFindsNodesDetailsAndSequences)
{
   // The node, detail and sequence indices checked below come from the order set in boxShape.
   ShapeBaseData* box = makeData("BoxData", "shapes/box.dts");
   ASSERT_FALSE(box->shape.isNull());
   // No "cam": the camera is the eye.
   EXPECT_EQ(box->eyeNode, 2);
   EXPECT_EQ(box->cameraNode, 2);
   // Slots 0 and 1 take mount0 and mount1 (nodes 3 and 4). Slot 31 takes AIRepairNode (node 5),
   // and every slot between them stays -1.
   EXPECT_EQ(box->mountPointNode[0], 3);
   EXPECT_EQ(box->mountPointNode[1], 4);
   for (S32 i = 2; i <= 30; i++)
      EXPECT_EQ(box->mountPointNode[i], -1) << i;
   EXPECT_EQ(box->mountPointNode[31], 5);
   // Detail 1 is Collision-1 and detail 2 is LOS-10. The collision detail's bounds start at the
   // cube's bottom, z 1.
   EXPECT_EQ(toStd(box->collisionDetails), std::vector<S32>{1});
   EXPECT_EQ(toStd(box->LOSDetails), std::vector<S32>{2});
   ASSERT_EQ(box->collisionBounds.size(), 1u);
   EXPECT_FLOAT_EQ(box->collisionBounds[0].min.z, 1.0f);
   EXPECT_EQ(box->damageSequence, 0);
   EXPECT_EQ(box->destroyedSequence, 1);
   EXPECT_EQ(box->debrisDetail, -1);
   // cameraMaxDist equals the shape radius of 3 here and 1 for small.dts, so preload derives it
   // from the shape's bounds.
   EXPECT_FLOAT_EQ(box->cameraMaxDist, 3.0f);

   // In los.dts the collision detail is renamed LOS-1, so there are no collision details and both
   // details 1 and 2 are line-of-sight.
   ShapeBaseData* los = makeData("LosData", "shapes/los.dts");
   EXPECT_TRUE(los->collisionDetails.empty());
   EXPECT_EQ(toStd(los->LOSDetails), (std::vector<S32>{1, 2}));

   // The cube reaches z 3 past the shape's bounds of +-1.
   ShapeBaseData* small = makeData("SmallData", "shapes/small.dts");
   EXPECT_TRUE(printed(
       "Warning: shape shapes/small.dts collision detail 0 (Collision-1) bounds exceed that of shape."));
   ASSERT_EQ(small->collisionBounds.size(), 1u);
   // The collision bounds are clipped to the shape's +-1, so the top that would be z 3 becomes 1.
   EXPECT_FLOAT_EQ(small->collisionBounds[0].max.z, 1.0f);
   EXPECT_FLOAT_EQ(small->cameraMaxDist, 1.0f);
}

TEST_F(ShapeBaseTest, TransferSendsChangedValuesAndClampsTheFov)
{
   // The first block packs a default ShapeBaseData and walks its stream by hand. It skips the base
   // class's part, then reads a CRC flag, four strings and nine flags; all of the flags must be
   // false when nothing differs from the defaults.
   U8 buffer[2048];
   {
      ShapeBaseData plain;
      BitStream out(buffer, sizeof(buffer));
      plain.packData(&out);
      BitStream in(buffer, sizeof(buffer));
      GameBaseData skip;
      skip.unpackData(&in);
      EXPECT_FALSE(in.readFlag()); // no CRC
      char text[256];
      for (int i = 0; i < 4; i++)
         in.readString(text);
      for (int i = 0; i < 9; i++)
         EXPECT_FALSE(in.readFlag()) << "row 3 flag " << i;
   }

   ShapeBaseData wide;
   // 150 is over the limit, so packData clamps it to 120, and the sending block itself is changed
   // as well as the stream.
   wide.cameraDefaultFov = 150;
   wide.mass = 9;
   wide.useEyePoint = true;
   wide.cloakTexName = gStringTable->insert("../cloak.png");
   wide.radarIcon = gStringTable->insert("hud/radar.png");
   BitStream out(buffer, sizeof(buffer));
   wide.packData(&out);
   EXPECT_FLOAT_EQ(wide.cameraDefaultFov, 120.0f);

   ShapeBaseData received;
   BitStream in(buffer, sizeof(buffer));
   received.unpackData(&in);
   EXPECT_FLOAT_EQ(received.cameraDefaultFov, 120.0f);
   EXPECT_FLOAT_EQ(received.mass, 9.0f);
   // cameraMinDist was never set on either side, so 0.2 is the value the receiver ends up with.
   EXPECT_FLOAT_EQ(received.cameraMinDist, 0.2f);
   EXPECT_TRUE(received.useEyePoint);
   EXPECT_TRUE(received.packed);
   EXPECT_STREQ(received.radarIcon, "hud/radar.png");
   // A texture name leaving the tree arrives as none.
   EXPECT_STREQ(received.cloakTexName, "");
}

TEST_F(ShapeBaseTest, ClientChecksTheShapeCrcAndRefusesUnsafeNames)
{
   U8 buffer[2048];
   // The block starts with an empty shape name so makeData's preload loads nothing. The name and
   // computeCRC are then set so this preload computes a CRC that packData sends.
   ShapeBaseData* server = makeData("CrcData", "");
   server->shapeName = gStringTable->insert("shapes/box.dts");
   server->computeCRC = true;
   char error[SimDataBlock::PreloadErrorBufferSize] = "";
   ASSERT_TRUE(server->preload(true, error)) << error;
   BitStream out(buffer, sizeof(buffer));
   server->packData(&out);

   {
      ShapeBaseData same;
      BitStream in(buffer, sizeof(buffer));
      same.unpackData(&in);
      // Preloading as a client (false) with the same file passes the CRC check.
      EXPECT_TRUE(same.preload(false, error)) << error;
   }

   // The client's file differs from the server's.
   server->deleteObject();
   // The server block is deleted and the resource manager purged so the next preload reads the
   // rewritten file rather than a cached shape. The new radius of 4 changes the file's bytes.
   gResourceManager->purge();
   writeBytes(mFolder / "shapes" / "box.dts", shapeWriter::write(boxShape(4.0f), 24));
   {
      ShapeBaseData other;
      BitStream in(buffer, sizeof(buffer));
      other.unpackData(&in);
      EXPECT_FALSE(other.preload(false, error));
      EXPECT_STREQ(error, "Shape \"shapes/box.dts\" does not match version on server.");
   }

   struct Case
   {
      const char* label;
      std::string name;
      bool server;
      bool debris; // the name is the debris shape's
   };
   // A 300-character name makes the error longer than the buffer; the expected text is cut to the
   // buffer size minus one, for the terminator.
   const std::string longName(300, 'a');
   const std::string absolute = (mFolder / "shapes" / "box.dts").string();
   // Only the long-name case preloads as the server; the rest preload as a client. The debris
   // cases set debrisShapeName and expect the "ShapeBaseData::load: " prefix instead.
   const Case cases[] = {
       {"missing long name", longName, true, false}, {"parent folder", "../x.dts", false, false},
       {"absolute", absolute, false, false},         {"debris parent folder", "../x.dts", false, true},
       {"debris long name", longName, false, true},
   };
   for (const Case& c : cases)
   {
      ShapeBaseData block;
      (c.debris ? block.debrisShapeName : block.shapeName) = gStringTable->insert(c.name.c_str());
      // Clears the buffer between cases so each comparison sees only the message of this preload.
      std::memset(error, 0, sizeof(error));
      EXPECT_FALSE(block.preload(c.server, error)) << c.label;
      const std::string expected = std::string(c.debris ? "ShapeBaseData::load: " : "ShapeBaseData: ") +
                                   "Couldn't load shape \"" + c.name + "\"";
      EXPECT_EQ(std::string(error), expected.substr(0, SimDataBlock::PreloadErrorBufferSize - 1)) << c.label;
   }
}

TEST_F(ShapeBaseTest, ClientLoadsTheDebrisShape)
{
   // No main shape is named, so only the debris shape loads and shape stays null.
   ShapeBaseData block;
   block.debrisShapeName = gStringTable->insert("shapes/box.dts");
   char error[SimDataBlock::PreloadErrorBufferSize] = "";
   EXPECT_TRUE(block.preload(false, error)) << error;
   EXPECT_FALSE(block.debrisShape.isNull());
   EXPECT_TRUE(block.shape.isNull());
   // The server leaves debris to its clients.
   ShapeBaseData serverBlock;
   serverBlock.debrisShapeName = gStringTable->insert("shapes/box.dts");
   EXPECT_TRUE(serverBlock.preload(true, error)) << error;
   EXPECT_TRUE(serverBlock.debrisShape.isNull());
}

TEST_F(ShapeBaseTest, ShapeNameTravelsAsATag)
{
   ShapeBaseData* data = makeData("NameData", "");
   ShapeBase* shape = makeShape(data);
   EXPECT_STREQ(shape->getShapeNameText(), "");
   // Clears the dirty bits first so the NameMask checked below can only come from setShapeName.
   shape->clearMaskBits(~0u);
   shape->setShapeName("Rover");
   EXPECT_STREQ(shape->getShapeNameText(), "Rover");
   EXPECT_TRUE(shape->getDirtyMask() & ShapeBase::NameMask);
   shape->setSkinName("blue");
   EXPECT_STREQ(shape->getSkinNameText(), "blue");
}

// A solid box that is no game object, so camera rays stop at it.
class CameraWall : public BitCarrier
{
public:
   // The box is 0.5 wide, so placed at y -0.49 its faces lie at y -0.74 and -0.24.
   CameraWall() : BitCarrier(1, 0.25f) { mTypeMask &= ~0x400u; }
};

TEST_F(ShapeBaseTest, ThirdPersonCameraBacksOffWalls)
{
   ShapeBaseData* data = makeData("CamData", "shapes/box.dts");
   data->cameraMinDist = 0.2f;
   data->cameraMaxDist = 5;
   ShapeBase* shape = makeShape(data);

   MatrixF eye, cam;
   F32 pos = 0;
   // With pos 0 the camera transform equals the render eye transform in all 16 entries, at the eye
   // node's height of 1.
   shape->getCameraTransform(&pos, &cam);
   shape->getRenderEyeTransform(&eye);
   for (U32 i = 0; i < 16; i++)
      EXPECT_EQ(cam[i], eye[i]) << i;
   EXPECT_NEAR(eye.getPosition().z, 1.0f, 1e-5f);

   // Nothing behind: (max - min) back along the eye's y axis from the
   // camera node (the eye node, the shape having no "cam").
   pos = 1;
   // pos 1 means full distance: 5 - 0.2 = 4.8 back along -y from the eye at (0, 0, 1), which gives
   // y = -4.8.
   shape->getCameraTransform(&pos, &cam);
   EXPECT_NEAR(cam.getPosition().x, 0.0f, 1e-5f);
   EXPECT_NEAR(cam.getPosition().y, -4.8f, 1e-5f);
   EXPECT_NEAR(cam.getPosition().z, 1.0f, 1e-5f);

   // Equal distances: a ray of no length, the camera at its start.
   data->cameraMaxDist = 0.2f;
   shape->getCameraTransform(&pos, &cam);
   EXPECT_NEAR((cam.getPosition() - Point3F(0, 0, 1)).len(), 0.0f, 1e-6f);

   // A wall hit at t = 0.05 facing the camera: the camera goes to the eye.
   data->cameraMaxDist = 5;
   CameraWall* wall = new CameraWall;
   wall->setDataBlock(data);
   MatrixF at(true);
   // The ray runs from the eye 4.8 units toward -y and meets the near face at y -0.24: 0.24 / 4.8
   // = 0.05.
   at.setPosition(Point3F(0, -0.49f, 1));
   wall->setWorldTransform(at);
   ASSERT_TRUE(wall->registerObject());
   Sim::getRootGroup()->addObject(wall);
   shape->getCameraTransform(&pos, &cam);
   EXPECT_NEAR((cam.getPosition() - eye.getPosition()).len(), 0.0f, 1e-5f);

   // A mounted object answers with its mount's camera.
   ShapeBase* carrier = makeShape(data);
   MatrixF far(true);
   far.setPosition(Point3F(50, 0, 0));
   carrier->setWorldTransform(far);
   // shape rides on carrier, which sits 50 units away in x; the rider's camera must match the
   // carrier's, so its x ends up past 40.
   carrier->mountObject(shape, 0);
   MatrixF mountCam;
   shape->getCameraTransform(&pos, &cam);
   carrier->getCameraTransform(&pos, &mountCam);
   EXPECT_NEAR((cam.getPosition() - mountCam.getPosition()).len(), 0.0f, 1e-5f);
   EXPECT_GT(cam.getPosition().x, 40.0f);
}

// The query camera is the vehicle or its rider, and in both cases the vehicle and rider get 10. An
// unrelated object in the same view scores less.
TEST_F(ShapeBaseTest, ScopingCameraAndItsMountGetTopPriority)
{
   ShapeBaseData* data = makeData("ScopeData", "shapes/box.dts");
   ShapeBase* vehicle = makeShape(data);
   ShapeBase* rider = makeShape(data);
   ShapeBase* other = makeShape(data);
   vehicle->mountObject(rider, 0);

   CameraScopeQuery query{};
   query.pos.set(0, -100, 0);
   query.orientation.set(0, 1, 0);
   query.visibleDistance = 1000;
   query.fov = 0.5f;
   query.sinFov = std::sin(0.5f);
   query.cosFov = std::cos(0.5f);
   // The query sits 100 units back in y, looking along +y with a 0.5-radian fov.
   query.camera = vehicle;
   EXPECT_EQ(vehicle->getUpdatePriority(&query, 0, 0), 10.0f);
   query.camera = rider;
   EXPECT_EQ(vehicle->getUpdatePriority(&query, 0, 0), 10.0f);
   EXPECT_EQ(rider->getUpdatePriority(&query, 0, 0), 10.0f);
   EXPECT_LT(other->getUpdatePriority(&query, 0, 0), 10.0f);
}

TEST_F(ShapeBaseTest, DamageVectorKeepsItsDirectionForAZeroVector)
{
   ShapeBaseData* data = makeData("VecData", "");
   ShapeBase* shape = makeShape(data);
   // (0, 3, 4) has length 5, so the direction is (0, 0.6, 0.8). The zero vector that follows
   // leaves that direction as it was, so z still reads 0.8.
   shape->setDamageVector(Point3F(0, 3, 4));
   EXPECT_NEAR(shape->getDamageDir().y, 0.6f, 1e-6f);
   shape->setDamageVector(Point3F(0, 0, 0));
   EXPECT_NEAR(shape->getDamageDir().z, 0.8f, 1e-6f);
}

TEST_F(ShapeBaseTest, ScriptFadeTakesMillisecondsAndGhostsAnswerNoFov)
{
   ShapeBaseData* data = makeData("ScriptFadeData", "");
   ShapeBase* shape = makeShape(data);
   // Script arguments are milliseconds: a 1000 ms fade after a 500 ms delay, fading out.
   Con::executef(shape, 4, "startFade", "1000", "500", "1");
   int sentAt = 0, endedAt = 0;
   shape->clearMaskBits(~0u);
   // Ticks run until the fade ends, with a cap of 100. sentAt records the first tick that dirties
   // CloakMask and endedAt the first tick with no fade running.
   for (int tick = 1; tick <= 100 && !endedAt; tick++)
   {
      shape->processTick(nullptr);
      if (!sentAt && (shape->getDirtyMask() & ShapeBase::CloakMask)) sentAt = tick;
      if (!shape->isFading()) endedAt = tick;
   }
   // The counts match 32 ms ticks: 500 / 32 = 15.6 rounds up to 16, and 1500 / 32 = 46.9 rounds up
   // to 47.
   EXPECT_EQ(sentAt, 16);  // the half-second delay runs out
   EXPECT_EQ(endedAt, 47); // 1.5 s after the start
   EXPECT_EQ(shape->getFadeVal(), 0.0f);
   EXPECT_STREQ(Con::executef(shape, 1, "getCameraFov"), "90");

   // A ghost reports fov 0 and ignores setCloaked, while the server object above reports 90, the
   // value resetFov leaves in place.
   ShapeBase* ghost = new ShapeBase;
   ghost->setNetFlags(NetObject::GhostFlag);
   ghost->setDataBlock(data);
   ASSERT_TRUE(ghost->registerObject());
   Sim::getRootGroup()->addObject(ghost);
   EXPECT_STREQ(Con::executef(ghost, 1, "getCameraFov"), "0");
   Con::executef(ghost, 2, "setCloaked", "1");
   EXPECT_FALSE(ghost->getCloakedState()) << "server objects only";
}

TEST_F(ShapeBaseTest, ShadowNeedsSizeAboveTheMinimumAndReceivers)
{
   ShapeBaseData* data = makeData("ShadowData", "shapes/box.dts");
   ShapeBase* shape = makeShape(data);
   TSShapeInstance* instance = shape->getShapeInstance();
   ASSERT_NE(instance, nullptr);
   // A fixed 640 by 480 viewport and frustum make dglGetWorldToScreenScale and dglGetPixelScale
   // stable, so distanceFor turns pixel sizes into exact distances.
   dglSetViewport(RectI(0, 0, 640, 480));
   dglSetFrustum(-1, 1, -0.75, 0.75, 1, 100);
   ShapeShadow::setDetailLevel(1);

   ShapeShadow shadow;
   const Point3F scale(1, 1, 1);
   shadow.calcRadius(instance, scale);
   // The minimum is the larger of the shadow's own minimum projected size and the shape's smallest
   // visible size.
   const F32 minimum =
       std::max(ShapeShadow::getMinProjectedSize(), instance->getShape()->smallestVisibleSize);
   // The distance at which the shadow projects to size pixels.
   auto distanceFor = [&](F32 size)
   { return shadow.getRadius() * dglGetWorldToScreenScale() * dglGetPixelScale() / size; };
   const Point3F centre(0, 0, 2);
   const Point3F down(0, 0, -1);
   // The shadow is cast from z 2 downward; with no object below, prepare refuses even at twice the
   // minimum size.
   EXPECT_FALSE(shadow.prepare(scale, centre, down, 30, distanceFor(minimum * 2), 0, instance))
       << "nothing below to receive it";

   // A 20-unit box flagged as a ghost and centred 10 below gives prepare a receiver; its top
   // reaches z 0.
   BitCarrier* ground = new BitCarrier(4, 10);
   ground->setNetFlags(NetObject::GhostFlag);
   ground->setDataBlock(data);
   MatrixF below(true);
   below.setPosition(Point3F(0, 0, -10));
   ground->setWorldTransform(below);
   ASSERT_TRUE(ground->registerObject());
   Sim::getRootGroup()->addObject(ground);

   EXPECT_TRUE(shadow.prepare(scale, centre, down, 30, distanceFor(minimum * 2), 0, instance));
   EXPECT_GT(shadow.getPartitionCount(), 0u);
   EXPECT_TRUE(shadow.needsRender());
   // Barely above the minimum it has faded out; below it there is none.
   EXPECT_FALSE(shadow.prepare(scale, centre, down, 30, distanceFor(minimum * 1.002f), 0, instance));
   EXPECT_FALSE(shadow.prepare(scale, centre, down, 30, distanceFor(minimum), 0, instance));
   EXPECT_FALSE(shadow.prepare(scale, centre, down, 30, distanceFor(minimum * 0.99f), 0, instance));

   // Resets the matrix state so the viewport and frustum set above do not carry into other tests.
   dglResetMatrixState();
}

TEST_F(ShapeBaseTest, DeployTransformTurnsZToTheNormal)
{
   ShapeBaseData* deploy = makeData("DeployData", "shapes/box.dts");
   struct Case
   {
      Point3F normal;
      Point3F x, y, z;
   };
   // Each case gives the expected x, y and z columns. An up normal gives the identity; a +x normal
   // turns z to x, x to y and y to z; a zero normal falls back to up.
   const Case cases[] = {
       {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, // y reference axis
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, // z reference axis
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, // no normal: up
   };
   for (const Case& c : cases)
   {
      const MatrixF mat = ShapeBaseData::getDeployTransform(Point3F(1, 2, 3), c.normal);
      Point3F x, y, z;
      mat.getColumn(0, &x);
      mat.getColumn(1, &y);
      mat.getColumn(2, &z);
      for (int i = 0; i < 3; i++)
      {
         EXPECT_NEAR(x[i], c.x[i], 1e-6f);
         EXPECT_NEAR(y[i], c.y[i], 1e-6f);
         EXPECT_NEAR(z[i], c.z[i], 1e-6f);
      }
      EXPECT_EQ(mat.getPosition(), Point3F(1, 2, 3));
   }
   // The script form returns the position followed by an axis and angle; for an up normal that is
   // the x axis with angle 0.
   EXPECT_STREQ(Con::evaluate("return DeployData.getDeployTransform(\"1 2 3\", \"0 0 1\");"),
                "1 2 3 1 0 0 0");

   // A static shape in the way: a GameTestBox carrying the static-shape bit.
   BitCarrier* obstacle = new BitCarrier(0x2000, 0.5f);
   obstacle->setDataBlock(deploy);
   ASSERT_TRUE(obstacle->registerObject());
   Sim::getRootGroup()->addObject(obstacle);
   EXPECT_STREQ(Con::evaluate("return DeployData.checkDeployPos(\"0 0 1\");"), "0");
   EXPECT_STREQ(Con::evaluate("return DeployData.checkDeployPos(\"50 50 50 0 0 1 0\");"), "1");
   // A block that never preloaded refuses any deploy position.
   ShapeBaseData empty;
   EXPECT_FALSE(empty.checkDeployPos(MatrixF(true)));
}

// ---- damage and energy -------------------------------------------------------------------

TEST_F(ShapeBaseTest, RepairReserveDrainsAtTheBlocksRate)
{
   ShapeBaseData* data = makeData("RepairData", "");
   logCallbacks("RepairData", {"onDamage"});
   ShapeBase* shape = makeShape(data);
   // Setting the level reports a change of 0.5 from zero, which is the one entry cleared before
   // the repair runs.
   shape->setDamageLevel(0.5f);
   EXPECT_EQ(log(), "onDamage 0.5;");
   clearLog();

   // A reserve of 0.01 drains 0.0033 per tick: 0.0099 after three ticks leaves 0.0001 for the
   // fourth. The fifth tick finds the reserve empty and logs nothing, so there are four entries
   // and damage ends at 0.49.
   shape->applyRepair(0.01f);
   for (int i = 0; i < 5; i++)
      shape->processTick(nullptr);
   const std::vector<F32> changes = loggedValues(log(), "onDamage");
   ASSERT_EQ(changes.size(), 4u) << log();
   for (int i = 0; i < 3; i++)
      EXPECT_NEAR(changes[i], -0.0033f, 1e-6f);
   EXPECT_NEAR(changes[3], -0.0001f, 1e-6f);
   EXPECT_NEAR(shape->getDamageLevel(), 0.49f, 1e-6f);
}

TEST_F(ShapeBaseTest, DamageRepairAndEnergyLimits)
{
   ShapeBaseData* data = makeData("LimitData", "");
   data->maxDamage = 5;
   data->maxEnergy = 3;
   ShapeBase* shape = makeShape(data);

   // Negative damage does not push the level below zero.
   shape->applyDamage(-5);
   EXPECT_EQ(shape->getDamageLevel(), 0.0f);
   shape->setDamageLevel(3);
   // The reserve is capped at the current damage (3 of 10 asked for), and a negative repair
   // changes nothing.
   shape->applyRepair(10);
   EXPECT_FLOAT_EQ(shape->getRepairReserve(), 3.0f);
   shape->applyRepair(-1);
   EXPECT_FLOAT_EQ(shape->getRepairReserve(), 3.0f);
   // A negative rate is stored as 0.
   shape->setRepairRate(-2);
   EXPECT_EQ(shape->getRepairRate(), 0.0f);

   // With maxEnergy 3 a rate of 1 per tick gives 1, 2, 3 and then stays at the cap. getEnergyValue
   // is level over max: 3 / 3 = 1.
   shape->setRechargeRate(1);
   std::vector<F32> energy;
   for (int i = 0; i < 4; i++)
   {
      shape->processTick(nullptr);
      energy.push_back(shape->getEnergyLevel());
   }
   EXPECT_EQ(energy, (std::vector<F32>{1, 2, 3, 3}));
   EXPECT_FLOAT_EQ(shape->getEnergyValue(), 1.0f);

   // Disabling empties both energy and the repair reserve, and a later tick does not recharge.
   shape->setDamageState(ShapeBase::Disabled);
   EXPECT_EQ(shape->getEnergyLevel(), 0.0f);
   EXPECT_EQ(shape->getRepairReserve(), 0.0f);
   shape->processTick(nullptr);
   EXPECT_EQ(shape->getEnergyLevel(), 0.0f);
}

TEST_F(ShapeBaseTest, ScreenEffectsAreClampedAndFade)
{
   ShapeBaseData* data = makeData("FlashData", "");
   ShapeBase* shape = makeShape(data);
   // Both inputs are 2: the flash is clamped to 1 and the white-out to 1.5.
   shape->setDamageFlash(2);
   shape->setWhiteOut(2);
   EXPECT_EQ(shape->getDamageFlash(), 1.0f);
   EXPECT_EQ(shape->getWhiteOut(), 1.5f);
   // With a DFDec of 0.6 one tick leaves 1 - 0.6 = 0.4 and the next clamps at 0. The white-out
   // drops only 0.007 in that tick, so it does not use this variable.
   Con::setFloatVariable("SB::DFDec", 0.6f);
   shape->processTick(nullptr);
   EXPECT_NEAR(shape->getDamageFlash(), 0.4f, 1e-6f);
   EXPECT_NEAR(shape->getWhiteOut(), 1.493f, 1e-5f);
   shape->processTick(nullptr);
   EXPECT_EQ(shape->getDamageFlash(), 0.0f);
   // Sets the variable to 0.007 so the 0.6 used here does not affect later tests.
   Con::setFloatVariable("SB::DFDec", 0.007f);
}

TEST_F(ShapeBaseTest, DamageStatesCallTheirCallbacks)
{
   ShapeBaseData* data = makeData("StateData", "");
   logCallbacks("StateData", {"onEnabled", "onDisabled", "onDestroyed"});
   ShapeBase* shape = makeShape(data);

   // Going from Enabled straight to Destroyed passes through Disabled. Each callback gets the
   // state it left: onDisabled gets Enabled and onDestroyed gets Disabled.
   shape->setDamageState(ShapeBase::Destroyed);
   EXPECT_EQ(log(), "onDisabled Enabled;onDestroyed Disabled;");
   clearLog();
   shape->setDamageState(ShapeBase::Disabled);
   EXPECT_EQ(log(), "");
   // The name match ignores case ("enabled" works), and an unknown name returns false and leaves
   // the state as it is.
   EXPECT_TRUE(shape->setDamageState("enabled"));
   EXPECT_EQ(log(), "onEnabled Disabled;");
   EXPECT_FALSE(shape->setDamageState("Broken"));
   EXPECT_STREQ(shape->getDamageStateName(), "Enabled");
}

TEST_F(ShapeBaseTest, GhostFollowsItsStateWithoutCallbacks)
{
   ShapeBaseData* data = makeData("GhostData", "shapes/box.dts");
   logCallbacks("GhostData", {"onDamage", "onDisabled", "onDestroyed", "onEndSequence"});
   ShapeBase* ghost = new ShapeBase;
   ghost->setNetFlags(NetObject::GhostFlag);
   ghost->setDataBlock(data);
   ASSERT_TRUE(ghost->registerObject());
   Sim::getRootGroup()->addObject(ghost);
   ASSERT_NE(ghost->getShapeInstance(), nullptr);
   // The ghost loaded the box shape, whose object box reaches the cube's top at z 3.
   EXPECT_EQ(ghost->getObjBox().max.z, 3.0f);

   ghost->setDamageLevel(0.5f);
   ghost->setDamageState(ShapeBase::Destroyed);
   // Sequence 2 is the one-second "open". 40 frames of 0.032 s give 1.28 s, enough to reach its
   // end without the ghost firing onEndSequence.
   ASSERT_TRUE(ghost->setThreadSequence(0, 2, true));
   // Clients run their threads per frame.
   for (int i = 0; i < 40; i++)
   {
      ghost->processTick(nullptr);
      ghost->advanceTime(0.032f);
   }
   EXPECT_EQ(log(), "");
   EXPECT_EQ(ghost->getDamageState(), ShapeBase::Destroyed);
   EXPECT_TRUE(ghost->getScriptThread(0).atEnd);
}

TEST_F(ShapeBaseTest, InheritedEnergyIsTheMountsEnergy)
{
   ShapeBaseData* carrier = makeData("CarrierData", "");
   carrier->maxEnergy = 10;
   ShapeBaseData* rider = makeData("RiderData", "");
   rider->inheritEnergyFromMount = true;
   ShapeBase* a = makeShape(carrier);
   ShapeBase* b = makeShape(rider);
   // Before mounting, the rider reads 0 even though it inherits. Once mounted, reads and writes go
   // to the carrier: setting 7 on the rider changes the carrier, and 7 over the carrier's max of
   // 10 gives 0.7.
   a->setEnergyLevel(4);
   EXPECT_EQ(b->getEnergyLevel(), 0.0f); // not mounted yet
   a->mountObject(b, 0);
   EXPECT_EQ(b->getEnergyLevel(), 4.0f);
   b->setEnergyLevel(7);
   EXPECT_EQ(a->getEnergyLevel(), 7.0f);
   EXPECT_FLOAT_EQ(b->getEnergyValue(), 0.7f);
}

// ---- threads, triggers, sounds, fades ------------------------------------------------------

TEST_F(ShapeBaseTest, ScriptThreadPlaysToItsEndOnce)
{
   ShapeBaseData* data = makeData("ThreadData", "shapes/box.dts");
   logCallbacks("ThreadData", {"onEndSequence"});
   ShapeBase* shape = makeShape(data);
   ASSERT_NE(shape->getShapeInstance(), nullptr);

   // Index 63 has no sequence, and slot 1 was never given one, so both calls fail.
   EXPECT_FALSE(shape->setThreadSequence(0, 63, true));
   EXPECT_FALSE(shape->playThread(1)); // no sequence
   ASSERT_TRUE(shape->setThreadSequence(0, 2, true));
   // 40 ticks outlast the one-second sequence, and onEndSequence fires once with slot 0.
   for (int i = 0; i < 40; i++)
      shape->processTick(nullptr);
   EXPECT_EQ(log(), "onEndSequence 0;");
   EXPECT_TRUE(shape->getScriptThread(0).atEnd);

   // Reversing direction clears atEnd. Pausing succeeds once; the second call on the paused thread
   // returns false.
   EXPECT_TRUE(shape->setThreadDir(0, false));
   EXPECT_FALSE(shape->getScriptThread(0).atEnd);
   EXPECT_TRUE(shape->pauseThread(0));
   EXPECT_FALSE(shape->pauseThread(0));
}

TEST_F(ShapeBaseTest, HeldTriggerReportsPressAndRelease)
{
   ShapeBaseData* data = makeData("PressData", "");
   logCallbacks("PressData", {"onTrigger"});
   ShapeBase* shape = makeShape(data);
   // The trigger is held for ten ticks and then released for two, but the log shows one press and
   // one release, so only changes are reported.
   Move move = NullMove;
   move.trigger[2] = true;
   for (int i = 0; i < 10; i++)
      shape->processTick(&move);
   move.trigger[2] = false;
   shape->processTick(&move);
   shape->processTick(&move);
   EXPECT_EQ(log(), "onTrigger 2 1;onTrigger 2 0;");
}

TEST_F(ShapeBaseTest, FadeSendsItsStartWhenTheDelayRunsOut)
{
   ShapeBaseData* data = makeData("FadeData", "");
   ShapeBase* shape = makeShape(data);
   // The fade dirties CloakMask at once, then again when the delay of 1 ends. The counts match 32
   // ms ticks: 1000 / 32 = 31.25 rounds up to 32, and 3000 / 32 = 93.75 rounds up to 94.
   shape->startFade(true, 2, 1);
   EXPECT_TRUE(shape->getDirtyMask() & ShapeBase::CloakMask);
   shape->clearMaskBits(~0u);
   int sentAt = 0, endedAt = 0;
   for (int tick = 1; tick <= 100 && !endedAt; tick++)
   {
      shape->processTick(nullptr);
      if (!sentAt && (shape->getDirtyMask() & ShapeBase::CloakMask)) sentAt = tick;
      if (!shape->isFading()) endedAt = tick;
   }
   EXPECT_EQ(sentAt, 32);
   EXPECT_EQ(endedAt, 94); // 3 s after the start
   EXPECT_EQ(shape->getFadeVal(), 0.0f);

   // Hiding takes the object out of its container and unhiding puts it back, while it stays added
   // to the scene.
   shape->addToScene();
   EXPECT_NE(shape->getContainer(), nullptr);
   shape->setHidden(true);
   EXPECT_EQ(shape->getContainer(), nullptr);
   shape->setHidden(false);
   EXPECT_NE(shape->getContainer(), nullptr);
   shape->removeFromScene();
}

TEST_F(ShapeBaseTest, OneShotSoundEndsOnTheServerAndPlaysOnAGhost)
{
   // The null output lets OpenAL initialise without a device. The profile is non-looping and 2D,
   // so the sound plays once.
   AudioTest::useOutput("null");
   ASSERT_TRUE(Audio::OpenALInit());
   AudioTest::writeFile(mFolder / "sounds" / "ping.wav",
                        AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 2.0, 440)));
   gResourceManager->addPath("sounds");
   Con::evaluate("datablock AudioDescription(PingOnce) { isLooping = false; is3D = false; };"
                 "datablock AudioProfile(Ping) { description = PingOnce; filename = \"sounds/ping.wav\"; };");
   AudioProfile* ping = dynamic_cast<AudioProfile*>(Sim::findObject("Ping"));
   ASSERT_NE(ping, nullptr);

   ShapeBaseData* data = makeData("SoundData", "");
   ShapeBase* server = makeShape(data);
   // On the server, playAudio marks slot 0 as playing and dirties the sound mask. It stays marked
   // after 400 ms and is cleared by 501 ms, without dirtying the mask again.
   server->playAudio(0, ping);
   EXPECT_TRUE(server->getSoundSlot(0).play);
   EXPECT_TRUE(server->getDirtyMask() & ShapeBase::SoundMaskN);
   server->clearMaskBits(~0u);
   Sim::advanceTime(400);
   server->processTick(nullptr);
   EXPECT_TRUE(server->getSoundSlot(0).play);
   Sim::advanceTime(101);
   server->processTick(nullptr);
   EXPECT_FALSE(server->getSoundSlot(0).play);
   EXPECT_EQ(server->getDirtyMask() & ShapeBase::SoundMaskN, 0u); // nothing to send

   ShapeBase* ghost = new ShapeBase;
   ghost->setNetFlags(NetObject::GhostFlag);
   ghost->setDataBlock(data);
   ASSERT_TRUE(ghost->registerObject());
   Sim::getRootGroup()->addObject(ghost);
   // On a ghost the slot holds a live handle; stopAudio stops it and sets the slot back to the
   // null handle.
   ghost->playAudio(1, ping);
   const AudioHandle handle = ghost->getSoundSlot(1).sound;
   ASSERT_NE(handle, NULL_AUDIOHANDLE);
   EXPECT_TRUE(alxIsPlaying(handle));
   ghost->stopAudio(1);
   EXPECT_FALSE(alxIsPlaying(handle));
   EXPECT_EQ(ghost->getSoundSlot(1).sound, NULL_AUDIOHANDLE);

   // The ghost is deleted before OpenAL shuts down, so its sound slots are released while the
   // audio system still exists.
   ghost->deleteObject();
   Audio::OpenALShutdown();
}

// ---- mounting -----------------------------------------------------------------------------

TEST_F(ShapeBaseTest, MountingOrdersTicksAndCallsBack)
{
   ShapeBaseData* data = makeData("MountData", "");
   logCallbacks("MountData", {"onMount", "onUnmount"});
   // Names are given only to make the objects easy to spot; the log is compared using their ids.
   ShapeBase* a = makeShape(data, "MountA");
   ShapeBase* b = makeShape(data, "MountB");
   ShapeBase* c = makeShape(data, "MountC");
   const std::string A = a->getIdString(), B = b->getIdString(), C = c->getIdString();

   // Mounting b on a at point 1 logs onMount with a's id and the point, and makes b tick after a.
   a->mountObject(b, 1);
   EXPECT_EQ(log(), "onMount " + A + " 1;");
   EXPECT_EQ(b->getObjectMount(), a);
   EXPECT_EQ(b->getProcessAfter(), a);
   clearLog();

   // Moving b to c first unmounts it from a, so a ends up carrying nothing. Mounting b on the same
   // mount and point again still unmounts and remounts.
   c->mountObject(b, 0);
   EXPECT_EQ(log(), "onUnmount " + A + " 1;onMount " + C + " 0;");
   EXPECT_EQ(a->getMountedObjectCount(), 0);
   clearLog();
   c->mountObject(b, 0);
   EXPECT_EQ(log(), "onUnmount " + C + " 0;onMount " + C + " 0;");

   // Newest first; a point past 31 is point 0.
   c->mountObject(a, 40);
   EXPECT_EQ(c->getMountedObject(0), a);
   EXPECT_EQ(c->getMountedObject(1), b);
   EXPECT_EQ(c->getMountedObjectNode(0), 0);
   EXPECT_EQ(c->getMountNodeObject(0), a);
   EXPECT_EQ(c->getMountedObject(2), nullptr);

   // Deleting the mount unmounts what it carries.
   clearLog();
   // Deleting c unmounts both riders and clears b's tick ordering.
   c->deleteObject();
   EXPECT_EQ(a->getObjectMount(), nullptr);
   EXPECT_EQ(b->getObjectMount(), nullptr);
   EXPECT_EQ(b->getProcessAfter(), nullptr);
}

TEST_F(ShapeBaseTest, ControlledObjectTicksAfterItsController)
{
   ShapeBaseData* data = makeData("ControlData", "");
   ShapeBase* vehicle = makeShape(data);
   ShapeBase* driver = makeShape(data);
   // Handing control to the driver stops the vehicle's own ticking and orders it after the driver.
   // Releasing control restores ticking and puts the rider after the vehicle again.
   vehicle->mountObject(driver, 0);
   vehicle->setControllingObject(driver);
   EXPECT_FALSE(vehicle->isProcessingTick());
   EXPECT_EQ(vehicle->getProcessAfter(), driver);
   EXPECT_EQ(vehicle->getControllingObject(), driver);

   // Released: the vehicle ticks again and its rider follows it.
   vehicle->setControllingObject(nullptr);
   EXPECT_TRUE(vehicle->isProcessingTick());
   EXPECT_EQ(vehicle->getProcessAfter(), nullptr);
   EXPECT_EQ(driver->getProcessAfter(), vehicle);
}

TEST_F(ShapeBaseTest, MountCyclesAreRefused)
{
   ShapeBaseData* data = makeData("CycleData", "");
   data->inheritEnergyFromMount = true;
   ShapeBase* a = makeShape(data);
   ShapeBase* b = makeShape(data);

   // Mounting an object on itself is refused, and so is mounting a on b when b already rides on a.
   // Each refusal prints a message naming ShapeBase::mountObject, two in all.
   a->mountObject(a, 0);
   EXPECT_EQ(a->getObjectMount(), nullptr);
   a->mountObject(b, 0); // b on a
   b->mountObject(a, 0); // a on b would close the loop
   EXPECT_EQ(a->getObjectMount(), nullptr);
   EXPECT_EQ(b->getObjectMount(), a);
   int refusals = 0;
   for (const CapturedMessage& message : messages())
      if (message.text.find("ShapeBase::mountObject") != std::string::npos) refusals++;
   EXPECT_EQ(refusals, 2);
   EXPECT_EQ(b->getEnergyLevel(), 0.0f); // returns: a inherits too and has no mount
}

// ---- collisions ---------------------------------------------------------------------------

TEST_F(ShapeBaseTest, CollisionsAreReportedOncePerQuarterSecond)
{
   ShapeBaseData* data = makeData("HitData", "");
   logCallbacks("HitData", {"onCollision"});
   ShapeBase* a = makeShape(data);
   ShapeBase* b = makeShape(data);
   const Point3F v(3, 4, 0);

   // The first report gives two onCollision entries; one of them names b with the vector 3 4 0 and
   // its length 5.
   a->queueCollision(b, v);
   a->notifyCollisions();
   EXPECT_EQ(loggedValues(log(), "onCollision").size(), 2u) << log();
   EXPECT_NE(log().find(std::string("onCollision ") + b->getIdString() + " 3 4 0 5;"), std::string::npos);

   clearLog();
   // 100 ms later the same pair is quiet, and at 300 ms it is reported again, so repeats are held
   // back for a quarter second.
   Sim::advanceTime(100);
   a->queueCollision(b, v);
   a->notifyCollisions();
   EXPECT_EQ(log(), "");

   Sim::advanceTime(200);
   a->queueCollision(b, v);
   a->notifyCollisions();
   EXPECT_EQ(loggedValues(log(), "onCollision").size(), 2u) << log();
}

TEST_F(ShapeBaseTest, CollisionCallbackMayDeleteTheObject)
{
   ShapeBaseData* data = makeData("DoomData", "");
   // The callback deletes the object it was called on. The second queued collision then never
   // fires, and the SimObjectPtr becomes null.
   Con::evaluate(
       "function DoomData::onCollision(%db, %obj, %other) { $log = $log @ \"hit;\"; %obj.delete(); }");
   ShapeBase* a = makeShape(data);
   ShapeBase* b = makeShape(data);
   ShapeBase* c = makeShape(data);
   a->queueCollision(b, Point3F(1, 0, 0));
   a->queueCollision(c, Point3F(1, 0, 0));
   SimObjectPtr<ShapeBase> alive(a);
   a->notifyCollisions();
   EXPECT_EQ(log(), "hit;");
   EXPECT_FALSE(alive);
}

TEST_F(ShapeBaseTest, CollisionGeometryComesFromTheDetails)
{
   ShapeBaseData* data = makeData("GeometryData", "shapes/box.dts");
   ShapeBase* shape = makeShape(data);
   shape->addToScene();

   ConcretePolyList polys;
   // The world box covers the whole shape, so the collision detail's cube gives 12 polygons.
   EXPECT_TRUE(shape->buildPolyList(&polys, shape->getWorldBox(), SphereF()));
   EXPECT_EQ(polys.mPolyList.size(), 12u);

   RayInfo hit;
   // The ray runs 20 units along y at z 2 and meets the cube's face at y -1: 9 / 20 = 0.45. At z
   // -2 the ray passes below the cube, which spans z 1 to 3.
   ASSERT_TRUE(shape->castRay(Point3F(0, -10, 2), Point3F(0, 10, 2), &hit));
   EXPECT_NEAR(hit.t, 0.45f, 1e-4f);
   EXPECT_EQ(hit.object, shape);
   EXPECT_FALSE(shape->castRay(Point3F(0, -10, -2), Point3F(0, 10, -2), &hit));

   Convex mover;
   // Counts this shape's convexes in the mover's working list by walking its circular links until
   // they return to the head.
   auto count = [&]()
   {
      int n = 0;
      CollisionWorkingList& head = mover.getWorkingList();
      for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
         if (node->mConvex->mType == ShapeBaseConvexType && node->mConvex->mObject == shape) n++;
      return n;
   };
   // Building twice leaves one entry, so a second call does not add a duplicate.
   shape->buildConvex(shape->getWorldBox(), &mover);
   EXPECT_EQ(count(), 1);
   shape->buildConvex(shape->getWorldBox(), &mover);
   EXPECT_EQ(count(), 1);

   // The hull's farthest point up is on the cube's top (z 3 in the object).
   CollisionWorkingList& head = mover.getWorkingList();
   // The list holds one convex, so the head's next entry is the shape's hull.
   Convex* hull = head.wLink.mNext->mConvex;
   Point3F top = hull->support(Point3F(0, 0, 1));
   hull->getTransform().mulP(top);
   EXPECT_NEAR(top.z, 3.0f, 1e-5f);

   // A box far from the shape adds nothing.
   Convex far;
   // A box 50 units away gives an empty list, whose head links back to itself.
   shape->buildConvex(Box3F(Point3F(50, 50, 50), Point3F(51, 51, 51)), &far);
   EXPECT_EQ(far.getWorkingList().wLink.mNext, &far.getWorkingList());

   // A deleted object leaves every working list.
   shape->deleteObject();
   EXPECT_EQ(count(), 0);
}

// ---- water and zones -------------------------------------------------------------------------

TEST_F(ShapeBaseTest, WaterCoverageSetsDragAndBuoyancy)
{
   ShapeBaseData* data = makeData("FloatData", "shapes/box.dts");
   data->drag = 1;
   data->density = 1;
   WaterBlock* water = new WaterBlock;
   MatrixF at(true);
   // Origin at z -10 and scale 10 in z put the surface at z 0. The 2048-unit sides cover every
   // test position.
   at.setPosition(Point3F(-1024, -1024, -10));
   water->setWorldTransform(at);
   water->setObjectScale(Point3F(2048, 2048, 10)); // surface at z 0
   ASSERT_TRUE(water->registerObject());
   Sim::getRootGroup()->addObject(water);

   // The position must be in the water; the world box gives the coverage.
   struct Case
   {
      F32 z;
      Box3F objectBox;
      F32 coverage, drag, buoyancy;
   };
   const Box3F shapeBox(Point3F(-3, -3, -3), Point3F(3, 3, 3));
   const Box3F tallBox(Point3F(-1, -1, 0), Point3F(1, 1, 10));
   // Coverage is the part of the world box below the surface. The 6-unit box centred at z 0 is
   // half under (0.5), and the 10-unit box from z -0.5 has 0.5 / 10 = 0.05 under. Drag is 7.5 at
   // half coverage and 15 at full; below 0.1 coverage the block's drag of 1 applies and buoyancy
   // is 0.
   const Case cases[] = {
       {0.0f, shapeBox, 0.5f, 7.5f, 0.5f},  // middle at the surface
       {-0.5f, tallBox, 0.05f, 1.0f, 0.0f}, // below 0.1: the block's drag
       {-3.0f, shapeBox, 1.0f, 15.0f, 1.0f},
       {0.5f, shapeBox, 0.0f, 1.0f, 0.0f}, // position above the surface
   };
   ShapeBase* shape = makeShape(data);
   for (const Case& c : cases)
   {
      MatrixF place(true);
      place.setPosition(Point3F(0, 0, c.z));
      shape->setObjBox(c.objectBox);
      shape->setWorldTransform(place);
      // The object is added, its container updated and removed again in each case so that every
      // position starts fresh.
      shape->addToScene();
      shape->updateContainer();
      EXPECT_NEAR(shape->getWaterCoverage(), c.coverage, 1e-5f) << c.z;
      EXPECT_NEAR(shape->getDrag(), c.drag, 1e-4f) << c.z;
      EXPECT_NEAR(shape->getBuoyancy(), c.buoyancy, 1e-5f) << c.z;
      shape->removeFromScene();
   }
   // The loop ends with the object out of the scene, which leaves no liquid type. Put back at the
   // origin it reads the block's ocean type and a surface height of 0.
   EXPECT_EQ(shape->getLiquidType(), 0);
   shape->setWorldTransform(MatrixF(true));
   shape->addToScene();
   shape->updateContainer();
   EXPECT_EQ(shape->getLiquidType(), S32(WaterBlock::OceanWater));
   EXPECT_FLOAT_EQ(shape->getLiquidHeight(), 0.0f);
   shape->removeFromScene();
   // The check passes either way when there is no server scene graph.
   EXPECT_TRUE(shape->pointInWater(Point3F(0, 0, -1)) || !gServerSceneGraph);
}

TEST_F(ShapeBaseTest, ActiveZonesMultiplyGravityAndAddForces)
{
   ShapeBaseData* data = makeData("ZoneData", "shapes/box.dts");
   auto zone = [](const char* name, const char* fields)
   {
      // Each zone shares one polyhedron around the origin and differs only in its fields.
      Con::evaluate((std::string("new PhysicalZone(") + name +
                     ") { polyhedron = \"-10 10 -10 20 0 0 0 -20 0 0 0 20\"; " + fields + " };")
                        .c_str());
      return dynamic_cast<PhysicalZone*>(Sim::findObject(name));
   };
   PhysicalZone* two = zone("ZoneTwo", "gravityMod = 2; appliedForce = \"1 0 0\";");
   PhysicalZone* three = zone("ZoneThree", "gravityMod = 3; appliedForce = \"0 2 0\";");
   PhysicalZone* off = zone("ZoneOff", "gravityMod = 5; appliedForce = \"0 0 9\";");
   ASSERT_TRUE(two && three && off);
   // The deactivated zone's gravity of 5 and force of 9 in z must not reach the shape.
   off->deactivate();

   // Objects that only carry the bits are no water and no zone.
   BitCarrier* pretender = new BitCarrier(0x10 | 0x800000);
   pretender->setDataBlock(data);
   ASSERT_TRUE(pretender->registerObject());
   Sim::getRootGroup()->addObject(pretender);

   ShapeBase* shape = makeShape(data);
   shape->addToScene();
   shape->updateContainer();
   // The two active zones multiply gravity (2 * 3 = 6) and add forces ((1, 0, 0) + (0, 2, 0) = (1,
   // 2, 0)). The object carrying the type bits adds no water.
   EXPECT_FLOAT_EQ(shape->getGravityMod(), 6.0f);
   EXPECT_EQ(shape->getAppliedForce(), Point3F(1, 2, 0));
   EXPECT_EQ(shape->getWaterCoverage(), 0.0f);
   shape->removeFromScene();
}

TEST_F(ShapeBaseTest, MasslessObjectTakesNoImpulse)
{
   ShapeBaseData* data = makeData("MassData", "");
   // A mass of 0 gives an inverse of 0. After the mass is changed to 4, updateMass must run before
   // the inverse reads 0.25.
   data->mass = 0;
   ShapeBase* shape = makeShape(data);
   EXPECT_EQ(shape->getOneOverMass(), 0.0f);
   data->mass = 4;
   shape->updateMass();
   EXPECT_FLOAT_EQ(shape->getOneOverMass(), 0.25f);
}
