// Markup layout speed: laying out a text with a tag every few words into a
// 400-pixel control. The time per character must not grow with the text's
// length: 40,000 characters take at most 12 times as long as 4,000.

#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/core/guiTypes.h"

namespace
{
// Words with a colour, link, font or style tag every few of them.
std::string makeMarkup(size_t characters)
{
   static const char* const words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
   static const char* const tags[] = {"<color:ff8000>",   "<a:target>", "</a>",
                                      "<spush>",          "<spop>",     "<font:DejaVu Sans:16>",
                                      "<color:202020ff>", "<br>"};
   std::string text;
   for (size_t i = 0; text.size() < characters; i++)
   {
      if (i % 4 == 3) text += tags[(i / 4) % 8];
      text += words[i % 8];
      text += ' ';
   }
   text.resize(characters);
   return text;
}

struct LayoutWorld
{
   GuiMLTextCtrl* control = nullptr;

   LayoutWorld()
   {
      FrameAllocator::init(3145728);
      StringTable::create();
      Con::init();
      Sim::init();
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      GFont::registerResourceType();
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
      Con::evaluate(
          "new GuiControlProfile(GuiDefaultProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; };");
      GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiDefaultProfile"));
      control = new GuiMLTextCtrl;
      control->mBounds.set(0, 0, 400, 20);
      control->registerObject();
      control->setControlProfile(profile);
   }
};

LayoutWorld& world()
{
   static LayoutWorld* instance = new LayoutWorld;
   return *instance;
}

void BM_MarkupLayout(benchmark::State& state)
{
   GuiMLTextCtrl* control = world().control;
   const std::string markup = makeMarkup(size_t(state.range(0)));
   control->setText(markup.c_str(), U32(markup.size()));
   for (auto _ : state)
   {
      control->reflow();
      benchmark::DoNotOptimize(control->getLines());
   }
   state.SetItemsProcessed(state.iterations() * state.range(0));
   state.counters["height"] = control->getExtent().y;
}
BENCHMARK(BM_MarkupLayout)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
} // namespace
