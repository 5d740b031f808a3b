// One foliage frame of a 20,000-billboard replicator (outer radii 512, cull
// resolution 32, view distance 200) seen from the ring's edge, looking in
// with a 90 degree view: the frame through the cell tree against the same
// frame with culling off. The GL table is bound to stubs, so the figures are
// the engine's own per-frame work (selection, fades, matrices, the calls
// issued), not a driver's. The target: culling costs at most 0.35 of the
// frame without it.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "collision/collision.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "game/fx/fxFoliageReplicator.h"
#include "sceneGraph/sceneState.h"

#include "ratioReporter.h"

namespace
{
// A do-nothing GL entry of any signature.
template <class F> struct Stub;
template <class R, class... A> struct Stub<R(GLAPIENTRY*)(A...)>
{
   static R GLAPIENTRY call(A...) { return R(); }
};

// Queries answer zeros, so nothing reads undefined values.
void GLAPIENTRY getFloats(GLenum, GLfloat* out)
{
   std::memset(out, 0, 16 * sizeof(GLfloat));
}
void GLAPIENTRY getInts(GLenum, GLint* out)
{
   std::memset(out, 0, 16 * sizeof(GLint));
}
void GLAPIENTRY getDoubles(GLenum, GLdouble* out)
{
   std::memset(out, 0, 16 * sizeof(GLdouble));
}

U64 sQuads = 0;
void GLAPIENTRY countBegin(GLenum mode)
{
   sQuads += mode == GL_QUADS;
}

void bindStubs()
{
#define GL_CORE(name) gGLCall.name = &Stub<decltype(gGLCall.name)>::call;
#include "platform/platformGLEntries.h"
#undef GL_CORE
   gGLCall.glGetFloatv = getFloats;
   gGLCall.glGetIntegerv = getInts;
   gGLCall.glGetDoublev = getDoubles;
   gGLCall.glBegin = countBegin;
}

// Level ground under the whole ring.
class Ground : public SceneObject
{
   typedef SceneObject Parent;

public:
   Ground()
   {
      mTypeMask = 0x4; // terrain
      mObjectBox = Box3F(Point3F(-2000, -2000, -1), Point3F(2000, 2000, 0));
      setNetFlags(GhostFlag);
   }
   bool onAdd() override
   {
      if (!Parent::onAdd()) return false;
      resetWorldBox();
      addToScene();
      return true;
   }
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      return collideBox(start, end, info);
   }
};

struct FoliageWorld
{
   fxFoliageReplicator* replicator = nullptr;
   SceneState* state = nullptr;

   FoliageWorld()
   {
      StringTable::create();
      Con::init();
      Sim::init();
      bindStubs();
      Ground* ground = new Ground;
      ground->registerObject();

      replicator = new fxFoliageReplicator;
      replicator->setNetFlags(NetObject::GhostFlag);
      replicator->mFoliageFile = gStringTable->insert("foliage/grass.png");
      replicator->mFoliageCount = 20000;
      replicator->mOuterRadiusX = replicator->mOuterRadiusY = 512;
      replicator->mCullResolution = 32;
      replicator->mViewDistance = 200;
      replicator->registerObject();
      replicator->beginReplication();

      // At the ring's edge, facing its centre (eye space: y forward, so
      // the eye's y axis becomes world -x).
      const Point3F camera(512, 0, 2);
      MatrixF cameraToWorld(true);
      cameraToWorld.setColumn(0, Point3F(0, 1, 0));
      cameraToWorld.setColumn(1, Point3F(-1, 0, 0));
      cameraToWorld.setColumn(2, Point3F(0, 0, 1));
      cameraToWorld.setPosition(camera);
      MatrixF modelview = cameraToWorld;
      modelview.affineInverse();
      state = new SceneState(nullptr, 1, -1.0, 1.0, -1.0, 1.0, 1.0, 1000.0, RectI(0, 0, 800, 600), camera,
                             modelview, 1000.0f, 1000.0f, ColorF(0, 0, 0, 1), 0, nullptr, TextureRef(), 1.0f);
   }
};

FoliageWorld& world()
{
   static FoliageWorld instance;
   return instance;
}

void frame(benchmark::State& run, bool culling)
{
   FoliageWorld& w = world();
   w.replicator->mUseCulling = culling;
   sQuads = 0;
   for (auto _ : run)
      w.replicator->renderObject(w.state, nullptr);
   run.counters["drawn"] = F64(sQuads) / F64(run.iterations());
   run.counters["billboards"] = F64(w.replicator->getBillboards().size());
   run.counters["visible"] = F64(w.replicator->getViewVolume().visible.size());
}
} // namespace

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
   world();
   benchmark::RegisterBenchmark("frame/culling", frame, true)->Unit(benchmark::kMicrosecond);
   benchmark::RegisterBenchmark("frame/noCulling", frame, false)->Unit(benchmark::kMicrosecond);
   RatioReporter reporter;
   benchmark::RunSpecifiedBenchmarks(&reporter);
   const double culled = reporter.seconds("frame/culling");
   const double all = reporter.seconds("frame/noCulling");
   if (culled <= 0.0 || all <= 0.0) return 0;
   const double ratio = culled / all;
   std::printf("culling frame / unculled frame: %.3f (target at most 0.35) %s\n", ratio,
               ratio <= 0.35 ? "met" : "NOT MET");
   return ratio <= 0.35 ? 0 : 1;
}
