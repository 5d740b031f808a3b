// Buildings from ".map" texts: entities and brushes, the two texture-axis
// forms, scale, and the placed object's rays and collision convexes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "collision/collision.h"
#include "collision/convex.h"
#include "collision/convexBrush.h"
#include "console/simTestFixture.h"
#include "interior/interiorMap.h"
#include "interior/interiorMapRes.h"

#include "buildingFiles.h"

namespace
{
// Formats with %g, so whole values print with no decimals and fractions keep their digits: 4 gives
// "4", 0.5 gives "0.5".
std::string num(F32 v)
{
   char text[32];
   std::snprintf(text, sizeof(text), "%g", v);
   return text;
}

// Writes one plane point as "( x y z ) " with a trailing space, so three calls in a row form the
// point part of a brush face line.
std::string point(const Point3F& p)
{
   return "( " + num(p.x) + " " + num(p.y) + " " + num(p.z) + " ) ";
}

// An axis-aligned box brush; each face's points give its outward normal.
std::string cube(const Point3F& lo, const Point3F& hi, const std::string& texture = "stone",
                 const std::string& axes = "0 0 0 1 1")
{
   // Each face is a corner with two edge directions, written as corner+a, corner, corner+b. The
   // faces come in opposite pairs: z = hi.z and z = lo.z, then x = hi.x and x = lo.x, then y =
   // hi.y and y = lo.y. a and b are swapped within each pair, so the point order runs the other
   // way. Every face gets the same texture and axes text, either the classic five numbers or the
   // bracket form.
   const Point3F x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
   struct Face
   {
      Point3F corner, a, b;
   } faces[] = {
      {Point3F(lo.x, lo.y, hi.z), x, y}, {lo, y, x}, {Point3F(hi.x, lo.y, lo.z), y, z},
      {lo, z, y},                        {Point3F(lo.x, hi.y, lo.z), z, x}, {lo, x, z},
   };
   std::string text = "{\n";
   for (const Face& f : faces)
      text += point(f.corner + f.a) + point(f.corner) + point(f.corner + f.b) + texture + " " + axes + "\n";
   return text + "}\n";
}

// The classname pair comes first, then any extra key lines such as geometry_scale, then the brush
// blocks; so each line in keys must end with its own newline.
std::string entity(const std::string& className, const std::string& body, const std::string& keys = "")
{
   return "{\n\"classname\" \"" + className + "\"\n" + keys + body + "}\n";
}
} // namespace

// Fixture on SimTest, whose captured console messages the tests read through messages() and
// printed(); each test writes map texts into mFolder and places InteriorMap objects on them by
// script.
class InteriorMapTest : public SimTest
{
protected:
   buildingFiles::BuildingFolder mFolder;

   void SetUp() override
   {
      SimTest::SetUp();
      // Placing an object on a ".map" name relies on this registration so that the resource
      // manager builds an InteriorMapResource from the text.
      gResourceManager->registerExtension(".map", constructInteriorMapResource);
   }

   // Returns the name given back by writeBytes, which place() then uses as the File value; the
   // first test later reaches the same file as "art/a.map".
   std::string write(const char* name, const std::string& text)
   {
      return mFolder.writeBytes(name, std::vector<U8>(text.begin(), text.end()));
   }

   // Creates the object by script, then looks it up by name; dynamic_cast gives null when no
   // InteriorMap has that name, which is how the tests see that a load failed.
   InteriorMap* place(const std::string& file, const char* name = "M")
   {
      Con::evaluate(("new InteriorMap(" + std::string(name) + ") { File = \"" + file + "\"; };").c_str());
      return dynamic_cast<InteriorMap*>(Sim::findObject(name));
   }

   // Counts messages equal to the whole text rather than containing it, so a test can check that a
   // warning appeared exactly once.
   static int count(const std::string& text)
   {
      int n = 0;
      for (const CapturedMessage& m : messages())
         if (m.text == text) n++;
      return n;
   }
};

TEST_F(InteriorMapTest, ClassicFileLoadsWithTheBoxOfItsGoodBrushes)
{
   // The first face's three points, (0,0,0), (1,0,0) and (2,0,0), lie on one line and span no
   // plane; substr(2) drops the "{\n" of a cube at 50..60 so that its six faces join the same
   // brush.
   const std::string collinear = "{\n( 0 0 0 ) ( 1 0 0 ) ( 2 0 0 ) stone 0 0 0 1 1\n" + cube({50, 50, 50}, {60, 60, 60})
                                                                                              .substr(2);
   // Brushes keep file order: the three world brushes take indexes 0 to 2, then the detail brush
   // takes 3.
   const std::string text = entity("worldspawn", cube({0, 0, 0}, {4, 4, 4}) + cube({4, 0, 0}, {8, 2, 2}) + collinear) +
                            entity("detail", cube({0, 0, 4}, {1, 1, 6}));
   InteriorMap* map = place(write("a.map", text));
   ASSERT_TRUE(map);
   InteriorMapResource* res = map->getResource();
   ASSERT_EQ(res->mBrushes.size(), 4u);
   EXPECT_EQ(res->mFormat, U32(InteriorMapResource::FormatClassic));
   EXPECT_EQ(res->mBrushes[3].type, U32(InteriorMapResource::Detail));
   // The collinear brush stays in the list with a failed status instead of being dropped, which is
   // why four brushes are counted.
   EXPECT_EQ(res->mBrushes[2].brush->mStatus, U32(ConvexBrush::MalformedPlanes));
   EXPECT_EQ(count("This brush was exported improperly with badly formed plane points. Please validate the brushes "
                   "in your modelling tool before export."),
             1);
   // The box is the union of the good brushes: x 0..8 from the two world cubes, y 0..4 from the
   // first one and z 0..6 from the detail cube at 4..6. The malformed brush at 50..60 would have
   // pushed the max to 60.
   const Box3F& box = map->getObjBox();
   EXPECT_NEAR((box.min - Point3F(0, 0, 0)).len(), 0.0f, 1e-4f);
   EXPECT_NEAR((box.max - Point3F(8, 4, 6)).len(), 0.0f, 1e-4f);

   // A second object on the file parses nothing again.
   messages().clear();
   ASSERT_TRUE(place("art/a.map", "M2"));
   EXPECT_EQ(messages().size(), 0u);

   messages().clear();
   // A missing file makes place() return null, and the load error names the path as given.
   EXPECT_FALSE(place("art/none.map", "Missing"));
   EXPECT_TRUE(printed("Unable to load interior: art/none.map"));
   // A name that leaves the tree fails the same way.
   EXPECT_FALSE(place("../art/a.map", "Outside"));
   EXPECT_TRUE(printed("Unable to load interior: ../art/a.map"));
}

// Calls readText directly on a fresh InteriorMapResource, with no object, file or cache involved;
// each case checks the brush count, the detected format and, when one is given, a message.
TEST_F(InteriorMapTest, ParserCases)
{
   struct Case
   {
      const char* name;
      std::string text;
      U32 brushes;
      U32 format;
      const char* message;
   } cases[] = {
      {"no worldspawn", entity("detail", cube({0, 0, 0}, {1, 1, 1})), 1, InteriorMapResource::FormatClassic, nullptr},
      {"newest format",
       entity("worldspawn", "{\n( 0 0 1 ) ( 0 0 0 ) ( 1 0 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) stone 0 0 0\n}\n" +
                               cube({0, 0, 0}, {1, 1, 1})),
       1, InteriorMapResource::FormatNewest,
       "The latest Quake 3 format is incompatible with this version of quillex. Please use an older format."},
      {"bracket form", entity("worldspawn", cube({0, 0, 0}, {1, 1, 1}, "stone", "[ 1 0 0 8 ] [ 0 1 0 4 ] 0 0.5 2")), 1,
       InteriorMapResource::FormatBracket, nullptr},
      {"unknown class", entity("light", cube({0, 0, 0}, {1, 1, 1})), 0, InteriorMapResource::FormatUnknown,
       "InteriorMapResource::parseEntity() unknown entity light with brushes"},
      {"patch", entity("worldspawn", "{\npatchDef2\n{\nstone\n( 1 2 3 4 5 )\n}\n}\n"), 0,
       InteriorMapResource::FormatUnknown, nullptr},
   };
   // readText returns true in every case, even when the entity's brushes are dropped (the light
   // entity) or the text holds only a patch, which gives no brush and leaves the format unknown.
   for (const Case& c : cases)
   {
      messages().clear();
      InteriorMapResource res;
      EXPECT_TRUE(res.readText(c.text.c_str(), U32(c.text.size()))) << c.name;
      EXPECT_EQ(res.mBrushes.size(), c.brushes) << c.name;
      EXPECT_EQ(res.mFormat, c.format) << c.name;
      if (c.message)
      {
         EXPECT_TRUE(printed(c.message)) << c.name;
      }
   }

   // A text with no worldspawn entity still gets one, filled with default keys; mWorldSpawn is its
   // index in mEntities.
   InteriorMapResource bare;
   const std::string text = entity("detail", cube({0, 0, 0}, {1, 1, 1}));
   bare.readText(text.c_str(), U32(text.size()));
   ASSERT_GE(bare.mWorldSpawn, 0);
   const InteriorMapResource::Entity* world = bare.mEntities[bare.mWorldSpawn];
   EXPECT_STREQ(world->getValue("light_geometry_scale"), "32.0");
   EXPECT_STREQ(world->getValue("mapversion"), "220");
   EXPECT_STREQ(world->getValue("min_pixels"), "250");

   // The bracket axes give U (1,0,0) with offset 8 and V (0,1,0) with offset 4, rotation 0, and
   // scales 0.5 and 2. Each axis is divided by its scale, so U becomes (2,0,0) with d 8 and V
   // becomes (0,0.5,0).
   InteriorMapResource bracket;
   const std::string b = entity("worldspawn", cube({0, 0, 0}, {1, 1, 1}, "stone", "[ 1 0 0 8 ] [ 0 1 0 4 ] 0 0.5 2"));
   bracket.readText(b.c_str(), U32(b.size()));
   ASSERT_EQ(bracket.mBrushes.size(), 1u);
   const ConvexBrush::TexInfo& info = bracket.mBrushes[0].brush->mTexInfos[0];
   EXPECT_EQ(Point3F(info.texGens[0].x, info.texGens[0].y, info.texGens[0].z), Point3F(2, 0, 0));
   EXPECT_FLOAT_EQ(info.texGens[0].d, 8.0f);
   EXPECT_EQ(Point3F(info.texGens[1].x, info.texGens[1].y, info.texGens[1].z), Point3F(0, 0.5f, 0));
}

TEST_F(InteriorMapTest, TextureAxesAndGeometryScale)
{
   // Top face: classic offsets 8 0, rotation 0, scales 0.5 1, no texture image.
   InteriorMap* plain = place(write("plain.map", entity("worldspawn", cube({0, 0, 0}, {2, 2, 2}, "none",
                                                                            "8 0 0 0.5 1"))));
   ASSERT_TRUE(plain);
   const ConvexBrush& brush = *plain->getResource()->mBrushes[0].brush;
   ASSERT_EQ(brush.mStatus, U32(ConvexBrush::Good));
   const ConvexBrush::TexInfo* top = nullptr;
   // The test does not assume face order in mFaces matches the file, so it finds the top face by
   // its plane normal and takes its TexInfo at the same polygon index.
   for (U32 f = 0; f < brush.mFaces.mPolyList.size(); f++)
   {
      const PlaneF& p = brush.mFaces.mPlaneList[brush.mFaces.mPolyList[f].plane];
      if (p.z > 0.99f) top = &brush.mTexInfos[f];
   }
   ASSERT_TRUE(top);
   // With no texture image the expected numbers fit a divisor of scale × 16: U is 1/(0.5 × 16) =
   // 0.125 with offset 8/16 = 0.5, and V is 1/(1 × 16) = 0.0625 pointing along −y.
   EXPECT_NEAR((Point3F(top->texGens[0].x, top->texGens[0].y, top->texGens[0].z) - Point3F(0.125f, 0, 0)).len(), 0, 1e-6f);
   EXPECT_FLOAT_EQ(top->texGens[0].d, 0.5f);
   EXPECT_NEAR((Point3F(top->texGens[1].x, top->texGens[1].y, top->texGens[1].z) - Point3F(0, -0.0625f, 0)).len(), 0,
               1e-6f);
   EXPECT_FLOAT_EQ(top->texGens[1].d, 0.0f);

   // geometry_scale 32: points divided by 32 once, however many objects share the file.
   const std::string scaled = write("scaled.map", entity("worldspawn", cube({0, 0, 0}, {64, 64, 64}, "none", "8 0 0 0.5 1"),
                                                         "\"geometry_scale\" \"32\"\n"));
   InteriorMap* first = place(scaled, "First");
   InteriorMap* second = place(scaled, "Second");
   ASSERT_TRUE(first && second);
   // Checked on the second object: the 64-unit cube divided by 32 gives a max of (2,2,2), while a
   // second division would give 1/16.
   EXPECT_NEAR((second->getObjBox().max - Point3F(2, 2, 2)).len(), 0.0f, 1e-4f);
   // The points shrink by 32, so the top face's U gen grows by the same factor: 0.125 × 32 = 4.
   const ConvexBrush& big = *first->getResource()->mBrushes[0].brush;
   for (U32 f = 0; f < big.mFaces.mPolyList.size(); f++)
      if (big.mFaces.mPlaneList[big.mFaces.mPolyList[f].plane].z > 0.99f)
   {
         EXPECT_NEAR(big.mTexInfos[f].texGens[0].x, 4.0f, 1e-5f);
   }

   // Zero scales would divide by zero: each acts as 1, with a warning.
   struct Case
   {
      const char* name;
      std::string text;
      F32 sx;
   } cases[] = {
      {"geometry_scale 0", entity("worldspawn", cube({0, 0, 0}, {2, 2, 2}, "none", "0 0 0 1 1"), "\"geometry_scale\" \"0\"\n"),
       1.0f / 16},
      {"classic X scale 0", entity("worldspawn", cube({0, 0, 0}, {2, 2, 2}, "none", "0 0 0 0 1")), 1.0f / 16},
      {"bracket U scale 0", entity("worldspawn", cube({0, 0, 0}, {2, 2, 2}, "none", "[ 1 0 0 0 ] [ 0 1 0 0 ] 0 0 1")),
       1.0f / 16},
   };
   // index gives each case its own file and object name, so each one loads its own text rather
   // than a resource already loaded.
   int index = 0;
   for (const Case& c : cases)
   {
      messages().clear();
      const std::string name = "zero" + std::to_string(index) + ".map";
      InteriorMap* map = place(write(name.c_str(), c.text), ("Zero" + std::to_string(index++)).c_str());
      ASSERT_TRUE(map) << c.name;
      const ConvexBrush& b = *map->getResource()->mBrushes[0].brush;
      // With geometry_scale 0 the box stays at 2, as with a scale of 1; the two texture cases
      // leave the box unchanged as well.
      EXPECT_NEAR((map->getObjBox().max - Point3F(2, 2, 2)).len(), 0.0f, 1e-4f) << c.name;
      // The sum of absolute components measures the U gen's size whatever axis the first face
      // uses; a zero scale taken as 1 gives 1/16 in each case.
      EXPECT_NEAR(std::fabs(b.mTexInfos[0].texGens[0].x) + std::fabs(b.mTexInfos[0].texGens[0].y) +
                     std::fabs(b.mTexInfos[0].texGens[0].z),
                  c.sx, 1e-6f)
         << c.name;
      bool warned = false;
      // Only this part of the warning text is checked.
      for (const CapturedMessage& m : messages())
         warned |= m.text.find("taken as 1") != std::string::npos;
      EXPECT_TRUE(warned) << c.name;
   }
}

TEST_F(InteriorMapTest, RaysAndConvexes)
{
   // A 2-unit world cube, a portal cube at x 10..12, and a unit detail cube inside the world cube
   // whose texture name points out of the folder.
   const std::string text = entity("worldspawn", cube({0, 0, 0}, {2, 2, 2}, "stone", "0 0 0 1 1")) +
                            entity("portal", cube({10, 0, 0}, {12, 2, 2})) +
                            entity("detail", cube({0, 0, 0}, {1, 1, 1}, "../../etc/secret", "0 0 0 1 1"));
   InteriorMap* map = place(write("use.map", text));
   ASSERT_TRUE(map);

   RayInfo info;
   // Straight down through (1,1), the world cube's top at z 2 is met before the detail cube's top
   // at z 1; the face is reported as −1 and the object as the map itself.
   ASSERT_TRUE(map->castRay(Point3F(1, 1, 10), Point3F(1, 1, -10), &info));
   EXPECT_NEAR(info.point.z, 2.0f, 1e-4f);
   EXPECT_EQ(info.face, U32(-1));
   EXPECT_EQ(info.object, map);
   EXPECT_NEAR(info.normal.z, 1.0f, 1e-4f);
   // Portal brushes take rays.
   ASSERT_TRUE(map->castRay(Point3F(11, 1, 10), Point3F(11, 1, -10), &info));
   EXPECT_NEAR(info.point.z, 2.0f, 1e-4f);
   // x 5 passes between the world cube and the portal cube, so nothing is hit.
   EXPECT_FALSE(map->castRay(Point3F(5, 1, 10), Point3F(5, 1, -10), &info));

   // One convex per solid brush, however often asked; none for the portal.
   Convex probe;
   // Three calls over a box around every brush; the count below stays 2, so repeat calls add no
   // duplicates.
   for (int i = 0; i < 3; i++)
      map->buildConvex(Box3F(Point3F(-1, -1, -1), Point3F(13, 3, 3)), &probe);
   U32 convexes = 0;
   CollisionWorkingList& head = probe.getWorkingList();
   // The working list is circular, with the probe's head as sentinel, so the walk stops when it
   // comes back to it.
   for (CollisionWorkingList* n = head.wLink.mNext; n != &head; n = n->wLink.mNext)
   {
      EXPECT_EQ(n->mConvex->mType, InteriorMapConvexType);
      // Brush 1 is the portal, so the two convexes come from the world and detail brushes.
      EXPECT_NE(static_cast<InteriorMapConvex*>(n->mConvex)->mBrushIndex, 1u);
      convexes++;
   }
   EXPECT_EQ(convexes, 2u);

   // A texture name leaving the folder loads nothing.
   EXPECT_EQ(map->getMaterialTexture(1), nullptr);
}
