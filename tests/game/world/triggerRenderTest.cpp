// The trigger's editor drawing under a real GL (Mesa, off-screen): its
// volume's edges show only between onEditorEnable and onEditorDisable.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "sceneGraph/sceneGLFixture.h"

#include "game/world/trigger.h"

#include <algorithm>
#include <vector>

namespace
{
const S32 c_triggerViewSize = 64;

struct Extent
{
   S32 count = 0;
   S32 minX = c_triggerViewSize, maxX = -1, minY = c_triggerViewSize, maxY = -1;
};

class TriggerDrawTest : public SceneGLFixture
{
protected:
   TriggerDrawTest() : SceneGLFixture("triggerDraw") {}

   // Where pixels of the outline's colour were drawn; every other pixel
   // stays black.
   Extent drawn()
   {
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      graph->renderScene();
      std::vector<U8> rgba(c_triggerViewSize * c_triggerViewSize * 4);
      gGLCall.glFinish();
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, c_triggerViewSize, c_triggerViewSize, GL_RGBA, GL_UNSIGNED_BYTE,
                           rgba.data());
      Extent e;
      for (S32 y = 0; y < c_triggerViewSize; y++)
         for (S32 x = 0; x < c_triggerViewSize; x++)
         {
            const U8* p = &rgba[(y * c_triggerViewSize + x) * 4];
            if (p[0] == 255 && p[1] == 0 && p[2] == 255)
            {
               e.count++;
               e.minX = std::min(e.minX, x);
               e.maxX = std::max(e.maxX, x);
               e.minY = std::min(e.minY, y);
               e.maxY = std::max(e.maxY, y);
            }
            else
               EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << x << ", " << y;
         }
      return e;
   }
};
} // namespace

TEST_F(TriggerDrawTest, OutlineShowsOnlyWhileTheEditorIsOn)
{
   // A cube of side 2, 4 units ahead: its near face (3 units away) spans
   // 32 / 3 pixels each way from the middle of the view.
   Trigger* trigger = new Trigger;
   trigger->setNetFlags(NetObject::GhostFlag);
   Polyhedron cube;
   const char* text = "-1 1 -1 2 0 0 0 -2 0 0 0 2";
   Con::setData(TypeTriggerPolyhedron, &cube, 0, 1, &text);
   trigger->setTriggerPolyhedron(cube);
   place(trigger, Point3F(0, 4, 0));

   struct Step
   {
      const char* name;
      void (Trigger::*call)();
      bool shows;
   };
   const Step steps[] = {
       {"before the editor", nullptr, false},
       {"editor on", &Trigger::onEditorEnable, true},
       {"editor off", &Trigger::onEditorDisable, false},
   };
   for (const Step& s : steps)
   {
      if (s.call) (trigger->*s.call)();
      const Extent e = drawn();
      if (!s.shows)
      {
         EXPECT_EQ(e.count, 0) << s.name;
         continue;
      }
      EXPECT_GT(e.count, 40) << s.name;
      EXPECT_NEAR(e.minX, 21, 1) << s.name;
      EXPECT_NEAR(e.maxX, 43, 1) << s.name;
      EXPECT_NEAR(e.minY, 21, 1) << s.name;
      EXPECT_NEAR(e.maxY, 43, 1) << s.name;
   }
}
