// Writes the shapes of the demo scene's runner, of the item beside its
// path and of the weapon the guide's runner carries (demo/art/scene/runner.dts,
// gem.dts and gun.dts).
// The runner: a torso, head, arms and legs of boxes on their own nodes, the
// action sequences the player picks ("root", "run", "back", "side", "fall",
// "jump", "standjump", "land"; legs and arms swing or rise), "eye" at the
// head and "cam" high over its right shoulder, where the third-person camera
// hangs before it backs away, and "mount0" before its right hip, where a
// mounted image (a weapon) sits. The gem: a double pyramid on one node. The
// gun: a grip and a barrel along +y, the node "muzzlePoint" at the barrel's
// end. Textures "runnerShirt", "runnerTrousers", "runnerSkin", "gem" and
// "gunMetal" lie beside the shapes (tools/makeDemoArt.py).
// Usage: makeDemoPlayer [folder]   (default: demo/art/scene)

#include <array>
#include <cmath>
#include <string>

#include "demoShapeTools.h"

using namespace shapeWriter;
using namespace demoShape;

namespace
{
// The camera node of the runner: right of and above the feet. The demo's
// camera (demo/ui/sceneActors.cs) backs away from it along the view.
const Point3F kCameraNode(6.0f, 0.0f, 10.0f);

Quat turn(const Point3F& axis, F32 angle)
{
   Quat q;
   q.x = S16(std::lround(axis.x * std::sin(angle / 2) * 32767.0f));
   q.y = S16(std::lround(axis.y * std::sin(angle / 2) * 32767.0f));
   q.z = S16(std::lround(axis.z * std::sin(angle / 2) * 32767.0f));
   q.w = S16(std::lround(std::cos(angle / 2) * 32767.0f));
   return q;
}

// Nodes of the runner; the limbs swing about x at their joints.
enum RunnerNode
{
   NodeHips,
   NodeTorso,
   NodeHead,
   NodeLeftLeg,
   NodeRightLeg,
   NodeLeftArm,
   NodeRightArm,
   NodeEye,
   NodeCam,
   NodeMount0,
   NodeCount
};
const S32 kLimbs[4] = {NodeLeftLeg, NodeRightLeg, NodeLeftArm, NodeRightArm};

// A sequence that turns the four limbs through the keyframes' angles
// (radians about x, per limb: left leg, right leg, left arm, right arm).
Sequence limbSequence(Shape& s, S32 name, U32 flags, F32 duration,
                      const std::vector<std::array<F32, 4>>& keys)
{
   Sequence seq;
   seq.name = name;
   seq.flags = flags;
   seq.numKeyframes = S32(keys.size());
   seq.duration = duration;
   seq.baseRotation = S32(s.nodeRotations.size());
   for (S32 limb = 0; limb < 4; limb++)
   {
      seq.sets[RotSet][0] |= 1u << kLimbs[limb];
      for (const auto& key : keys)
         s.nodeRotations.push_back(turn(Point3F(1, 0, 0), key[limb]));
   }
   return seq;
}

Shape runner()
{
   Shape s;
   // Names are looked up without regard to case: the base node must not
   // be called like the "root" sequence, or the idle finds no sequence.
   s.names = {"Hips", "Torso", "Head", "LeftLeg", "RightLeg", "LeftArm", "RightArm",  "eye",
              "cam",  "Body",  "Face", "LegL",    "LegR",     "ArmL",    "ArmR",      "Detail64",
              "root", "run",   "back", "side",    "fall",     "jump",    "standjump", "land",
              "mount0"};
   // "mount0" hangs from the torso, which no sequence turns: a weapon held
   // there stays still while the limbs swing.
   s.nodes = {{0, -1}, {1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 0}, {8, 0}, {24, 1}};
   s.defaultTranslations = {Point3F(0, 0, 0),         Point3F(0, 0, 1.2f),     Point3F(0, 0, 0.95f),
                            Point3F(-0.22f, 0, 1.2f), Point3F(0.22f, 0, 1.2f), Point3F(-0.55f, 0, 0.85f),
                            Point3F(0.55f, 0, 0.85f), Point3F(0, 0.15f, 2.2f), kCameraNode,
                            Point3F(0.55f, 0.3f, 0.1f)};
   // Materials: 0 shirt, 1 trousers, 2 skin.
   s.meshes = {boxMesh(Point3F(-0.42f, -0.22f, 0), Point3F(0.42f, 0.22f, 0.95f), 0),
               boxMesh(Point3F(-0.25f, -0.25f, 0), Point3F(0.25f, 0.25f, 0.5f), 2),
               boxMesh(Point3F(-0.16f, -0.16f, -1.2f), Point3F(0.16f, 0.16f, 0), 1),
               boxMesh(Point3F(-0.16f, -0.16f, -1.2f), Point3F(0.16f, 0.16f, 0), 1),
               boxMesh(Point3F(-0.12f, -0.12f, -0.9f), Point3F(0.12f, 0.12f, 0), 0),
               boxMesh(Point3F(-0.12f, -0.12f, -0.9f), Point3F(0.12f, 0.12f, 0), 0)};
   for (S32 i = 0; i < 6; i++)
   {
      s.objects.push_back(Object{9 + i, 1, i, i + 1});
      s.objectStates.push_back(ObjectState{1.0f, 0, 0});
   }
   s.subShapes = {{0, 0, 0, NodeCount, 6, 0}};
   s.details = {{15, 0, 0, 64.0f}};

   const U32 cyclic = 0x10;
   const F32 swing = 0.7f;
   s.sequences = {
       limbSequence(s, 16, cyclic, 2.0f, {{0, 0, 0.05f, -0.05f}, {0, 0, -0.05f, 0.05f}}),
       limbSequence(
           s, 17, cyclic, 0.6f,
           {{swing, -swing, -swing, swing}, {0, 0, 0, 0}, {-swing, swing, swing, -swing}, {0, 0, 0, 0}}),
       limbSequence(s, 18, cyclic, 0.8f, {{swing / 2, -swing / 2, 0, 0}, {-swing / 2, swing / 2, 0, 0}}),
       limbSequence(s, 19, cyclic, 0.8f, {{0.3f, 0, 0, 0}, {0, 0.3f, 0, 0}}),
       limbSequence(s, 20, cyclic, 1.0f, {{0.4f, 0.2f, 2.6f, 2.6f}}),
       limbSequence(s, 21, 0, 0.5f, {{0, 0, 0, 0}, {0.9f, 0.3f, 2.8f, 2.8f}}),
       limbSequence(s, 22, 0, 0.5f, {{0, 0, 0, 0}, {0.5f, 0.5f, 2.8f, 2.8f}}),
       limbSequence(s, 23, 0, 0.4f, {{0.8f, 0.8f, 1.2f, 1.2f}, {0, 0, 0, 0}}),
   };
   s.materials = {{"runnerShirt"}, {"runnerTrousers"}, {"runnerSkin"}};
   s.radius = 2.0f;
   s.tubeRadius = 0.6f;
   return s;
}

// A gem: two four-sided pyramids base to base, 1.6 high.
Shape gem()
{
   Shape s;
   s.names = {"Root", "Gem", "Detail64"};
   s.nodes = {{0, -1}};
   s.defaultTranslations = {Point3F(0, 0, 0)};
   Mesh m;
   const Point3F tip[2] = {Point3F(0, 0, 1.6f), Point3F(0, 0, 0)};
   const Point3F ring[4] = {Point3F(0.6f, 0, 0.8f), Point3F(0, 0.6f, 0.8f), Point3F(-0.6f, 0, 0.8f),
                            Point3F(0, -0.6f, 0.8f)};
   for (S32 half = 0; half < 2; half++)
      for (S32 k = 0; k < 4; k++)
      {
         const Point3F& a = ring[k];
         const Point3F& b = ring[(k + 1) % 4];
         // Outward: away from the gem's middle.
         Point3F normal = mCross(b - a, tip[half] - a);
         if (mDot(normal, (a + b + tip[half]) / 3.0f - Point3F(0, 0, 0.8f)) < 0.0f) normal = -normal;
         normal *= 1.0f / std::sqrt(mDot(normal, normal));
         const U16 first = U16(m.verts.size());
         for (const Point3F* p : {&a, &b, &tip[half]})
         {
            m.verts.push_back(*p);
            m.norms.push_back(normal);
         }
         // Wound as the boxes are.
         const bool out = mDot(mCross(tip[half] - a, b - a), normal) > 0.0f;
         m.indices.push_back(first);
         m.indices.push_back(U16(first + (out ? 1 : 2)));
         m.indices.push_back(U16(first + (out ? 2 : 1)));
      }
   m.tverts = std::vector<Point2F>(m.verts.size(), Point2F(0.5f, 0.5f));
   m.prims.push_back(Prim{0, S16(m.indices.size()), 0});
   s.meshes = {m};
   s.objects = {{1, 1, 0, 0}};
   s.objectStates = {{1.0f, 0, 0}};
   s.subShapes = {{0, 0, 0, 1, 1, 0}};
   s.details = {{2, 0, 0, 64.0f}};
   s.materials = {{"gem"}};
   s.radius = 1.0f;
   s.tubeRadius = 0.6f;
   return s;
}

// A gun: a grip below the mount point and a barrel from it along +y, the
// node "muzzlePoint" at the barrel's far end (projectiles start there).
Shape gun()
{
   Shape s;
   s.names = {"Gun", "muzzlePoint", "Body", "Detail64"};
   s.nodes = {{0, -1}, {1, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0.9f, 0.05f)};
   Mesh m;
   addBox(m, Point3F(-0.06f, -0.05f, -0.3f), Point3F(0.06f, 0.1f, 0));
   addBox(m, Point3F(-0.08f, -0.15f, 0), Point3F(0.08f, 0.9f, 0.12f));
   m.prims.push_back(Prim{0, S16(m.indices.size()), 0});
   s.meshes = {m};
   s.objects = {{2, 1, 0, 0}};
   s.objectStates = {{1.0f, 0, 0}};
   s.subShapes = {{0, 0, 0, 2, 1, 0}};
   s.details = {{3, 0, 0, 64.0f}};
   s.materials = {{"gunMetal"}};
   s.radius = 1.0f;
   s.tubeRadius = 0.2f;
   return s;
}

} // namespace

int main(int argc, char** argv)
{
   const std::string folder = argc > 1 ? argv[1] : "demo/art/scene";
   const bool ok = writeShapeFile("makeDemoPlayer", folder + "/runner.dts", runner()) &&
                   writeShapeFile("makeDemoPlayer", folder + "/gem.dts", gem()) &&
                   writeShapeFile("makeDemoPlayer", folder + "/gun.dts", gun());
   return ok ? 0 : 1;
}
