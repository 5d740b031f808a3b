// Drawing a long text list: one frame of a list scrolled to its middle in a
// 300-pixel scroll control, drawn on the machine's GL (Mesa, off screen). A
// frame of 100,000 rows must cost at most 1.5 times a frame of 100 rows: the
// row walk starts at the first visible row.

#include <benchmark/benchmark.h>

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "../tests/glTestContext.h"

#include <cstdio>
#include <vector>

#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiTextListCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTypes.h"
#include "platform/platformWindow.h"

namespace
{
const S32 Width = 320;
const S32 Height = 300;

struct ListWorld
{
   GLTestContext gl{"text list bench", Width, Height};
   GuiCanvas* canvas = nullptr;
   GuiScrollCtrl* shortList = nullptr;
   GuiScrollCtrl* longList = nullptr;
   bool ready = false;

   ListWorld()
   {
      if (!gl.open()) return;
      gl.bind();
      FrameAllocator::init(3145728);
      StringTable::create();
      Con::init();
      Sim::init();
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      GFont::registerResourceType();
      TextureManager::create();
      TextureManager::setUploadsAllowed(true);
      Platform::setWindowSize(Width, Height);
      Con::evaluate("new GuiControlProfile(GuiDefaultProfile) { fontType = \"DejaVu Sans\"; fontSize = 14;"
                    " fontColor = \"255 255 255 255\"; fillColorHL = \"0 0 255 255\"; };");
      canvas = new GuiCanvas;
      canvas->registerObject("Canvas");
      Canvas = canvas;
      // Both lists exist before either is measured, so both frames run
      // with the same heap (the GL driver allocates per frame).
      shortList = makeList(100);
      longList = makeList(100000);
      ready = true;
   }

   void frame(GuiScrollCtrl* scroll)
   {
      const RectI screen(0, 0, Width, Height);
      canvas->setContent(scroll->getParent());
      dglSetClipRect(screen);
      dglSetCanonicalState();
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      scroll->onRender(Point2I(0, 0), screen);
      gGLCall.glFinish();
   }

   // A scroll control holding a list of the given rows, scrolled so that
   // the middle row is at the top.
   GuiScrollCtrl* makeList(S32 rows)
   {
      GuiControl* content = new GuiControl;
      content->mBounds.set(0, 0, Width, Height);
      content->registerObject();
      GuiScrollCtrl* scroll = new GuiScrollCtrl;
      scroll->mBounds.set(0, 0, Width, Height);
      scroll->mForceHScrollBar = GuiScrollCtrl::ScrollBarAlwaysOff;
      scroll->registerObject();
      content->addObject(scroll);
      GuiTextListCtrl* list = new GuiTextListCtrl;
      list->mBounds.set(0, 0, Width - 20, 20);
      list->registerObject();
      // Rows are added asleep: no font, so no width is measured per row.
      char text[64];
      for (S32 i = 0; i < rows; i++)
      {
         std::snprintf(text, sizeof(text), "Row %d\tcolumn two", i);
         list->addEntry(i, text);
      }
      scroll->addObject(list);
      canvas->setContent(content);
      scroll->scrollTo(0, list->getExtent().y / 2);
      list->selectCell(0, rows / 2 + 2);
      return scroll;
   }
};

ListWorld& world()
{
   static ListWorld* instance = new ListWorld;
   return *instance;
}

void BM_TextListFrame(benchmark::State& state)
{
   ListWorld& w = world();
   if (!w.ready)
   {
      state.SkipWithError("no GL context");
      return;
   }
   w.gl.bind();
   GuiScrollCtrl* scroll = state.range(0) == 100 ? w.shortList : w.longList;
   for (auto _ : state)
      w.frame(scroll);
   // Lit pixels of the last frame: both lists show a screenful of rows.
   std::vector<U8> pixels(size_t(Width) * Height * 4);
   gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
   gGLCall.glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
   S32 lit = 0;
   for (size_t i = 0; i < pixels.size(); i += 4)
      if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 0) lit++;
   state.counters["litPixels"] = lit;
}
} // namespace

// The software GL driver runs slowly for its first seconds of drawing: a long
// run per list keeps that start-up out of the comparison.
BENCHMARK(BM_TextListFrame)->Arg(100)->Arg(100000)->MinTime(3.0)->Unit(benchmark::kMicrosecond);
