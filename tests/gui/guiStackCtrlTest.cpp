// The stack control: children one below the other at the stack's width,
// the stack taking their total height, top-down and bottom-up.

#include <gtest/gtest.h>

#include <vector>

#include "guiTestFixture.h"

#include "gui/containers/guiStackCtrl.h"

namespace
{
class StackTest : public GuiTest
{
protected:
   GuiStackControl* makeStack(S32 y, F32 padding, const std::vector<S32>& heights, Point2I minExtent)
   {
      GuiStackControl* stack = makeControl<GuiStackControl>(10, y, 100, 300);
      stack->mPadding = padding;
      stack->mMinExtent = minExtent;
      for (S32 height : heights)
         makeControl(5, 99, 40, height, stack);
      return stack;
   }

   static S32 childY(GuiControl* stack, U32 i)
   {
      return static_cast<GuiControl*>(stack->at(i))->getPosition().y;
   }
};
} // namespace

TEST_F(StackTest, ChildrenFollowEachOtherAndTheStackTakesTheirHeight)
{
   struct Case
   {
      const char* name;
      S32 stackY;
      F32 padding;
      std::vector<S32> heights;
      Point2I minExtent;
      std::vector<S32> ys;
      S32 stackHeight;
   };
   const Case cases[] = {
       {"no padding, raised to the minimum", 0, 0.0f, {20, 30, 5}, Point2I(60, 60), {0, 20, 50}, 60},
       // The total is truncated after every child, as y is: 12 then 24.
       {"fractional padding truncates each step", 0, 2.5f, {10, 10}, Point2I(8, 2), {0, 12}, 24},
       {"uneven heights truncate the same way", 0, 1.5f, {40, 30, 25}, Point2I(8, 2), {0, 41, 72}, 98},
       {"the stack's own y does not show", 7, 2.5f, {10, 10, 10}, Point2I(8, 2), {0, 12, 24}, 36},
       {"the gap follows the last child", 0, 4.0f, {10}, Point2I(8, 2), {0}, 14},
   };
   for (const Case& c : cases)
   {
      GuiStackControl* stack = makeStack(c.stackY, c.padding, c.heights, c.minExtent);
      stack->restack();
      for (U32 i = 0; i < c.ys.size(); i++)
      {
         GuiControl* child = static_cast<GuiControl*>(stack->at(i));
         EXPECT_EQ(child->getPosition(), Point2I(0, c.ys[i])) << c.name << " child " << i;
         EXPECT_EQ(child->getExtent(), Point2I(100, c.heights[i])) << c.name << " child " << i;
      }
      EXPECT_EQ(stack->getExtent(), Point2I(100, c.stackHeight)) << c.name;
      EXPECT_EQ(stack->getPosition(), Point2I(10, c.stackY)) << c.name;
      stack->deleteObject();
   }
}

TEST_F(StackTest, ChangesReStackEveryChild)
{
   ASSERT_NE(makeProfile(), nullptr);
   GuiStackControl* stack = makeStack(0, 0.0f, {20, 30, 5}, Point2I(8, 2));
   // Adding re-stacks at once.
   EXPECT_EQ(childY(stack, 2), 50);

   // A child growing pushes the later ones down.
   static_cast<GuiControl*>(stack->at(0))->setHeight(40);
   EXPECT_EQ(childY(stack, 1), 40);
   EXPECT_EQ(childY(stack, 2), 70);
   EXPECT_EQ(stack->getExtent().y, 75);

   // Hidden children keep their place.
   static_cast<GuiControl*>(stack->at(1))->setVisible(false);
   stack->restack();
   EXPECT_EQ(childY(stack, 2), 70);

   // Resizing the stack re-stacks at the new width; the children's own
   // sizing modes play no part.
   static_cast<GuiControl*>(stack->at(0))->mHorizSizing = GuiControl::horizResizeRelative;
   stack->resize(Point2I(0, 0), Point2I(150, 10));
   EXPECT_EQ(static_cast<GuiControl*>(stack->at(0))->getExtent(), Point2I(150, 40));
   EXPECT_EQ(stack->getExtent(), Point2I(150, 75));

   // Waking re-stacks a child moved by hand.
   static_cast<GuiControl*>(stack->at(2))->mBounds.point.set(33, 33);
   stack->awaken();
   ASSERT_TRUE(stack->isAwake());
   EXPECT_EQ(static_cast<GuiControl*>(stack->at(2))->getPosition(), Point2I(0, 70));
}

TEST_F(StackTest, ObjectsThatAreNotControlsAreNeitherMovedNorCounted)
{
   GuiStackControl* stack = makeStack(0, 0.0f, {20}, Point2I(8, 2));
   SimObject* plain = new SimObject;
   ASSERT_TRUE(plain->registerObject());
   // The control's own add refuses it; a member slipped in through the
   // group is skipped by the layout.
   stack->addObject(plain);
   EXPECT_EQ(stack->size(), 1u);
   stack->SimGroup::addObject(plain);
   makeControl(0, 0, 40, 30, stack);
   ASSERT_EQ(stack->size(), 3u);
   stack->restack();
   EXPECT_EQ(static_cast<GuiControl*>(stack->at(2))->getPosition(), Point2I(0, 20));
   EXPECT_EQ(stack->getExtent().y, 50);
   stack->SimGroup::removeObject(plain);
   plain->deleteObject();
}

TEST_F(StackTest, BottomUpPacksTheColumnAgainstTheBottomEdge)
{
   struct Case
   {
      const char* name;
      S32 stackHeight;
      F32 padding;
      std::vector<S32> ys;
      S32 finalHeight;
   };
   // Children 20 and 30 high: a column of 50 (plus the gaps).
   const Case cases[] = {
       {"room to spare keeps the height", 200, 0.0f, {150, 170}, 200},
       {"gaps as top-down", 200, 5.0f, {140, 165}, 200},
       {"a short stack grows to the column", 30, 0.0f, {0, 20}, 50},
   };
   for (const Case& c : cases)
   {
      GuiStackControl* stack = makeStack(0, c.padding, {20, 30}, Point2I(8, 2));
      stack->mStackFromBottom = true;
      stack->resize(Point2I(10, 0), Point2I(100, c.stackHeight));
      EXPECT_EQ(childY(stack, 0), c.ys[0]) << c.name;
      EXPECT_EQ(childY(stack, 1), c.ys[1]) << c.name;
      EXPECT_EQ(stack->getExtent().y, c.finalHeight) << c.name;
      // Nothing lies outside the stack.
      EXPECT_GE(childY(stack, 0), 0) << c.name;
      EXPECT_LE(childY(stack, 1) + 30, stack->getExtent().y) << c.name;
      stack->deleteObject();
   }
}
