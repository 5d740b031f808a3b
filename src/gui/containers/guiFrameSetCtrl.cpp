/*
 * Splits the control into a grid whose column and row borders are stored as pixel offsets, and
 * puts each GuiControl child into one cell, filling rows left to right. Each such child gets a
 * FrameSettings record in mFrameDetails at the same index as its place among the members; the
 * records carry per-frame minimum sizes and movable states. computeSizes turns the offsets into
 * child rectangles and runs again after waking, resizing, adding, dragging and script edits. A
 * drag runs from onMouseDown, which records the border hit, through onMouseDragged, which clamps
 * and moves the offset, to onMouseUp, which clears it.
 */
#include "gui/containers/guiFrameSetCtrl.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiFrameSetCtrl);
ConsoleClassDoc(GuiFrameSetCtrl, "Divides its area into a grid of frames with borders the player can drag; "
                                 "the children fill the frames row by row.");

namespace
{
const EnumValueTable::Value gFrameStateValues[] = {
    {GuiFrameSetCtrl::FRAME_STATE_ON, "alwaysOn"},
    {GuiFrameSetCtrl::FRAME_STATE_OFF, "alwaysOff"},
    {GuiFrameSetCtrl::FRAME_STATE_AUTO, "dynamic"},
};
// Three entries, matching gFrameStateValues; used by the borderEnable and borderMovable fields.
const EnumValueTable gFrameStateTable = {3, gFrameStateValues};

// Exact, case-sensitive state name; -1 for an unknown one.
S32 frameStateFromName(const char* name)
{
   // stringCompare gives 0 on a match, so the first equal label gives its state.
   for (const EnumValueTable::Value& value : gFrameStateValues)
      if (!Platform::stringCompare(name, value.label)) return value.index;
   return -1;
}

// Cells that do not exist read as this record.
const GuiFrameSetCtrl::FrameSettings gDefaultFrame;
} // namespace

GuiFrameSetCtrl::GuiFrameSetCtrl()
    : mAutoBalance(false), mFudgeFactor(0), mCurHitRegion(NONE), mCurVerticalHit(-1), mCurHorizontalHit(-1)
{
   // Starts with one column and one row at offset 0, so a new frame set holds a single cell
   // filling the whole control.
   mColumnOffsets.push_back(0);
   mRowOffsets.push_back(0);
}

GuiFrameSetCtrl::~GuiFrameSetCtrl()
{
   // The records are owned here; removeObject frees those of children that leave earlier.
   for (FrameSettings* frame : mFrameDetails)
      delete frame;
}

void GuiFrameSetCtrl::initPersistFields()
{
   addField("columns", TypeS32Vector, Offset(mColumnOffsets, GuiFrameSetCtrl), 1, nullptr,
            "Left edge in pixels of each column, rising from 0, such as 0 200; the number of entries is "
            "the number of columns, and each border takes the borderWidth pixels just left of its column's "
            "edge. Empty leaves no cells: every child is parked outside the control.");
   addField("rows", TypeS32Vector, Offset(mRowOffsets, GuiFrameSetCtrl), 1, nullptr,
            "Top edge in pixels of each row, rising from 0; the number of entries is the number of rows, and "
            "each border takes the borderWidth pixels just above its row's edge. Empty leaves no cells.");
   addField("borderWidth", TypeS32, Offset(mFramesetDetails.mBorderWidth, GuiFrameSetCtrl), 1, nullptr,
            "Width in pixels of the borders between frames.");
   addField("borderColor", TypeColorI, Offset(mFramesetDetails.mBorderColor, GuiFrameSetCtrl), 1, nullptr,
            "Colour of the borders between frames.");
   addField("borderEnable", TypeEnum, Offset(mFramesetDetails.mBorderEnable, GuiFrameSetCtrl), 1,
            &gFrameStateTable,
            "alwaysOff hides every border and also stops all dragging; alwaysOn and dynamic both draw every "
            "border (a frame's own frameBorder setting is stored, not read).");
   addField("borderMovable", TypeEnum, Offset(mFramesetDetails.mBorderMovable, GuiFrameSetCtrl), 1,
            &gFrameStateTable,
            "alwaysOff stops all dragging; alwaysOn acts as dynamic: a border moves unless a frame beside it "
            "was set alwaysOff with frameMovable.");
   addField("autoBalance", TypeBool, Offset(mAutoBalance, GuiFrameSetCtrl), 1, nullptr,
            "On every resize share the width and height out equally among the frames; false keeps the border "
            "offsets.");
   addField("fudgeFactor", TypeS32, Offset(mFudgeFactor, GuiFrameSetCtrl), 1, nullptr,
            "Pixels left out at each end of the drawn borders.");
}

// ---------------------------------------------------------------------------
// Children and frame records

void GuiFrameSetCtrl::addObject(SimObject* object)
{
   GuiControl* control = dynamic_cast<GuiControl*>(object);
   // Non-controls and controls that are already members get no record, so only a new GuiControl
   // child adds to mFrameDetails.
   if (!control || control->getGroup() == this)
   {
      Parent::addObject(object);
      return;
   }
   // The record goes in first: a child whose wake fails is deleted inside
   // the add and takes the last record with it.
   FrameSettings* frame = new FrameSettings;
   frame->mMinExtent = control->getMinExtent();
   mFrameDetails.push_back(frame);
   // The child's onWake may delete this control.
   GuiChainHold hold(this);
   Parent::addObject(object);
   // While asleep the layout waits for onWake, which runs computeSizes.
   if (mAwake && !hold.isGone()) computeSizes();
}

void GuiFrameSetCtrl::removeObject(SimObject* object)
{
   // The record shares the child's index among the members, so it is found by position and dropped
   // before the member list changes and shifts the later ones down.
   for (U32 i = 0; i < size(); i++)
   {
      if (at(i) != object) continue;
      if (i < mFrameDetails.size())
      {
         delete mFrameDetails[i];
         mFrameDetails.erase(i);
      }
      break;
   }
   Parent::removeObject(object);
}

GuiFrameSetCtrl::FrameSettings* GuiFrameSetCtrl::getFrame(S32 index)
{
   // An index out of range on either list gives null, as does a member that is not a GuiControl.
   if (index < 0 || U32(index) >= size() || U32(index) >= mFrameDetails.size()) return nullptr;
   if (!dynamic_cast<GuiControl*>(at(U32(index)))) return nullptr;
   return mFrameDetails[U32(index)];
}

const GuiFrameSetCtrl::FrameSettings& GuiFrameSetCtrl::frameAt(S32 row, S32 column) const
{
   const S32 columns = S32(mColumnOffsets.size());
   if (row < 0 || column < 0 || column >= columns) return gDefaultFrame;
   // Row-major: with 3 columns, cell (1, 2) is record 5. The row is bounded only by the number of
   // records, not by the row count.
   const S64 index = S64(row) * columns + column;
   if (index >= S64(mFrameDetails.size()) || !mFrameDetails[U32(index)]) return gDefaultFrame;
   return *mFrameDetails[U32(index)];
}

// ---------------------------------------------------------------------------
// Layout

void GuiFrameSetCtrl::computeSizes(bool balanceFrames)
{
   const S32 columns = S32(mColumnOffsets.size());
   const S32 rows = S32(mRowOffsets.size());
   const S32 width = mBounds.extent.x;
   const S32 height = mBounds.extent.y;
   const S32 border = mFramesetDetails.mBorderWidth;

   if (balanceFrames)
   {
      if (columns > 0 && rows > 0)
      {
         // Each step is one frame plus one border: width 400, 2 columns and border 4 give a step
         // of (400 - 4) / 2 + 4 = 202, offsets 0 and 202, and two frames 198 pixels wide.
         const F32 columnStep = F32(width - (columns - 1) * border) / F32(columns) + F32(border);
         for (S32 k = 0; k < columns; k++)
            mColumnOffsets[k] = S32(F32(k) * columnStep);
         const F32 rowStep = F32(height - (rows - 1) * border) / F32(rows) + F32(border);
         for (S32 k = 0; k < rows; k++)
            mRowOffsets[k] = S32(F32(k) * rowStep);
      }
   }
   else if (S64(columns) * rows == S64(mFrameDetails.size()))
   {
      // The last column (row) gives way so the first-row (first-column)
      // frame in it keeps its minimum size, pushing earlier ones as needed.
      S32 limit = width;
      // Minimum sizes are applied only when the child records fill the grid exactly; with fewer or
      // more records the offsets are kept as they are.
      for (S32 c = columns - 1; columns >= 2 && c >= 1; c--)
      {
         // Example: width 300, offsets 0 and 250, and a minimum width of 80 for frame (0, 1) give
         // an excess of 80 + 250 - 300 = 30, so the offset moves to 220, which becomes the limit
         // for the column before it. Column 0 is never moved.
         const S32 excess = frameAt(0, c).mMinExtent.x + mColumnOffsets[c] - limit;
         if (excess <= 0) break;
         mColumnOffsets[c] -= excess;
         limit = mColumnOffsets[c];
      }
      limit = height;
      for (S32 r = rows - 1; rows >= 2 && r >= 1; r--)
      {
         // Same as for columns, using the minimum height of the first-column frame in each row.
         const S32 excess = frameAt(r, 0).mMinExtent.y + mRowOffsets[r] - limit;
         if (excess <= 0) break;
         mRowOffsets[r] -= excess;
         limit = mRowOffsets[r];
      }
   }

   // Without columns or rows there are no cells: every child is parked.
   const S64 cells = S64(columns) * rows;
   S64 index = 0;
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* child = dynamic_cast<GuiControl*>(at(i));
      // Non-controls take no cell and do not advance index.
      if (!child) continue;
      // Children past the last cell are moved to the control's bottom-right corner at 20 x 20,
      // outside its area.
      if (index < cells)
      {
         const S32 row = S32(index / columns);
         const S32 column = S32(index % columns);
         const S32 x = mColumnOffsets[column];
         const S32 y = mRowOffsets[row];
         // A frame ends where the next border begins, and the last column and row run to the
         // control's edge: offsets 0 and 202, border 4 and width 400 give cells spanning 0 to 198
         // and 202 to 400.
         const S32 right = column == columns - 1 ? width : mColumnOffsets[column + 1] - border;
         const S32 bottom = row == rows - 1 ? height : mRowOffsets[row + 1] - border;
         child->resize(Point2I(x, y), Point2I(right - x, bottom - y));
      }
      else
         child->resize(Point2I(width, height), Point2I(20, 20));
      index++;
   }
}

void GuiFrameSetCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   // With autoBalance every resize spreads the borders again; otherwise the offsets are kept and
   // only the minimum sizes push the last borders in.
   computeSizes(mAutoBalance);
}

bool GuiFrameSetCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // Children added while asleep were not placed, so the layout is done here.
   computeSizes();
   return true;
}

// ---------------------------------------------------------------------------
// Mouse

GuiFrameSetCtrl::Region GuiFrameSetCtrl::findHitRegion(const Point2I& point, S32& column, S32& row) const
{
   const S32 border = mFramesetDetails.mBorderWidth;
   column = -1;
   row = -1;
   // Border k covers [offset[k] - borderWidth, offset[k]). Column and row 0 have no border before
   // them, so k starts at 1, and the first match wins.
   for (U32 k = 1; k < mColumnOffsets.size(); k++)
      if (point.x >= mColumnOffsets[k] - border && point.x < mColumnOffsets[k])
      {
         column = S32(k);
         break;
      }
   for (U32 k = 1; k < mRowOffsets.size(); k++)
      if (point.y >= mRowOffsets[k] - border && point.y < mRowOffsets[k])
      {
         row = S32(k);
         break;
      }
   if (column >= 0 && row >= 0) return DIVIDER_INTERSECTION;
   if (column >= 0) return VERTICAL_DIVIDER;
   if (row >= 0) return HORIZONTAL_DIVIDER;
   return NONE;
}

void GuiFrameSetCtrl::clearDrag()
{
   mCurHitRegion = NONE;
   mCurVerticalHit = -1;
   mCurHorizontalHit = -1;
   // Releases the mouse and redraws; used both on release and when a drag is refused.
   mouseUnlock();
   requestRedraw();
}

void GuiFrameSetCtrl::onMouseDown(const GuiEvent& event)
{
   // Either state set to alwaysOff turns dragging off entirely, as in getCursor and onMouseUp.
   if (mFramesetDetails.mBorderEnable == FRAME_STATE_OFF ||
       mFramesetDetails.mBorderMovable == FRAME_STATE_OFF)
      return;
   const Point2I local = toLocalPoint(event.mousePoint);
   mCurHitRegion = findHitRegion(local, mCurVerticalHit, mCurHorizontalHit);
   // A press off every border starts no drag; mCurHitRegion stays NONE, so later drag events are
   // ignored.
   if (mCurHitRegion == NONE) return;
   // The grip offset keeps the border from jumping to the pointer: with the offset at 200, a click
   // at x 197 stores -3, and dragging to 247 later sets the offset to 250.
   mLocOnDivider.set(mCurVerticalHit >= 0 ? local.x - mColumnOffsets[mCurVerticalHit] : 0,
                     mCurHorizontalHit >= 0 ? local.y - mRowOffsets[mCurHorizontalHit] : 0);
   mouseLock();
   setFirstResponder();
   requestRedraw();
}

void GuiFrameSetCtrl::onMouseDragged(const GuiEvent& event)
{
   if (mFramesetDetails.mBorderEnable == FRAME_STATE_OFF ||
       mFramesetDetails.mBorderMovable == FRAME_STATE_OFF)
      return;
   if (mCurHitRegion == NONE) return;

   const S32 columns = S32(mColumnOffsets.size());
   const S32 rows = S32(mRowOffsets.size());
   const S32 col = mCurVerticalHit;
   const S32 row = mCurHorizontalHit;
   // The offsets may have been changed by script since the press.
   if ((col >= 0 && col >= columns) || (row >= 0 && row >= rows))
   {
      clearDrag();
      return;
   }

   // A border moves only if no frame on either side of it, in any row or column, is set alwaysOff
   // with frameMovable.
   bool moveColumn = mCurHitRegion == VERTICAL_DIVIDER || mCurHitRegion == DIVIDER_INTERSECTION;
   bool moveRow = mCurHitRegion == HORIZONTAL_DIVIDER || mCurHitRegion == DIVIDER_INTERSECTION;
   bool refused = false;
   if (moveColumn)
      for (S32 r = 0; r < rows && !refused; r++)
         for (S32 c = col - 1; c <= col; c++)
         {
            // Columns col - 1 and col are the frames left and right of the border; frameAt gives
            // the dynamic default for missing cells.
            if (frameAt(r, c).mBorderMovable != FRAME_STATE_OFF) continue;
            // A fixed frame beside both borders holds both.
            if (mCurHitRegion == DIVIDER_INTERSECTION && r != row - 1 && r != row)
               moveColumn = false;
            else
               refused = true;
         }
   if (mCurHitRegion == HORIZONTAL_DIVIDER || mCurHitRegion == DIVIDER_INTERSECTION)
      for (S32 c = 0; c < columns && !refused; c++)
         for (S32 r = row - 1; r <= row; r++)
         {
            if (frameAt(r, c).mBorderMovable != FRAME_STATE_OFF) continue;
            // At an intersection, a fixed frame beside the row border but away from the column
            // border freezes only the row border; a fixed frame touching both borders refuses the
            // drag.
            if (mCurHitRegion == DIVIDER_INTERSECTION && c != col - 1 && c != col)
               moveRow = false;
            else
               refused = true;
         }
   // A refusal, or an intersection with both borders frozen, ends the drag as if the button were
   // released.
   if (refused || (!moveColumn && !moveRow))
   {
      clearDrag();
      return;
   }

   const Point2I local = toLocalPoint(event.mousePoint);
   const S32 border = mFramesetDetails.mBorderWidth;
   if (moveColumn)
   {
      // The bounds keep each neighbouring frame at least as wide as the largest minimum width in
      // its column. The left frame spans from the previous offset (0 for col 1) to this offset
      // minus the border; the right frame spans from this offset to the next offset minus the
      // border, or to the width. Example: offsets 0, 200 and 400, border 4 and minimums 50 and 60
      // give the range 54 to 336.
      S32 lower = col > 1 ? mColumnOffsets[col - 1] + border : border;
      S32 upper = col < columns - 1 ? mColumnOffsets[col + 1] - border : mBounds.extent.x;
      S32 leftMin = 0, rightMin = 0;
      for (S32 r = 0; r < rows; r++)
      {
         leftMin = getMax(leftMin, frameAt(r, col - 1).mMinExtent.x);
         rightMin = getMax(rightMin, frameAt(r, col).mMinExtent.x);
      }
      lower += leftMin;
      upper -= rightMin;
      S32 offset = local.x - mLocOnDivider.x;
      offset = getMax(offset, lower);
      // getMax comes before getMin, so when the minimums leave no room the upper bound wins.
      mColumnOffsets[col] = getMin(offset, upper);
   }
   if (moveRow)
   {
      // Rows are clamped the same way, using minimum heights.
      S32 lower = row > 1 ? mRowOffsets[row - 1] + border : border;
      S32 upper = row < rows - 1 ? mRowOffsets[row + 1] - border : mBounds.extent.y;
      S32 topMin = 0, bottomMin = 0;
      for (S32 c = 0; c < columns; c++)
      {
         topMin = getMax(topMin, frameAt(row - 1, c).mMinExtent.y);
         bottomMin = getMax(bottomMin, frameAt(row, c).mMinExtent.y);
      }
      lower += topMin;
      upper -= bottomMin;
      S32 offset = local.y - mLocOnDivider.y;
      offset = getMax(offset, lower);
      mRowOffsets[row] = getMin(offset, upper);
   }
   // Places the children again by the new offsets, without balancing.
   computeSizes();
}

void GuiFrameSetCtrl::onMouseUp(const GuiEvent&)
{
   if (mFramesetDetails.mBorderEnable == FRAME_STATE_OFF ||
       mFramesetDetails.mBorderMovable == FRAME_STATE_OFF)
      return;
   // Ends a drag only if one started.
   if (mCurHitRegion != NONE) clearDrag();
}

void GuiFrameSetCtrl::onMouseEnter(const GuiEvent& event)
{
   // Entering and leaving are handled as moves.
   onMouseMove(event);
}

void GuiFrameSetCtrl::onMouseLeave(const GuiEvent& event)
{
   onMouseMove(event);
}

void GuiFrameSetCtrl::findCursors()
{
   // Cursors are found by object name, and each is looked up again on every call until it is
   // found.
   if (mMoveCursor.isNull()) mMoveCursor = dynamic_cast<GuiCursor*>(Sim::findObject("MoveCursor"));
   if (mUpDownCursor.isNull()) mUpDownCursor = dynamic_cast<GuiCursor*>(Sim::findObject("UpDownCursor"));
   if (mLeftRightCursor.isNull())
      mLeftRightCursor = dynamic_cast<GuiCursor*>(Sim::findObject("LeftRightCursor"));
   if (mDefaultCursor.isNull()) mDefaultCursor = dynamic_cast<GuiCursor*>(Sim::findObject("DefaultCursor"));
}

void GuiFrameSetCtrl::getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event)
{
   if (mFramesetDetails.mBorderEnable == FRAME_STATE_OFF ||
       mFramesetDetails.mBorderMovable == FRAME_STATE_OFF)
      return;
   findCursors();
   // Without all four cursors, the cursor and the visible flag are left as the caller passed them.
   if (mMoveCursor.isNull() || mUpDownCursor.isNull() || mLeftRightCursor.isNull() || mDefaultCursor.isNull())
      return;
   visible = true;
   S32 column, row;
   switch (findHitRegion(toLocalPoint(event.mousePoint), column, row))
   {
   case VERTICAL_DIVIDER:
      cursor = mLeftRightCursor;
      break;
   case HORIZONTAL_DIVIDER:
      cursor = mUpDownCursor;
      break;
   case DIVIDER_INTERSECTION:
      cursor = mMoveCursor;
      break;
   default:
      // Off every border no cursor is chosen here.
      cursor = nullptr;
      break;
   }
}

// ---------------------------------------------------------------------------
// Drawing

void GuiFrameSetCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI bounds(offset, mBounds.extent);
   if (mProfile && mProfile->mOpaque) dglDrawRectFill(bounds, mProfile->mFillColor);

   // Borders are drawn as filled strips just left of each column offset and just above each row
   // offset, the same strips findHitRegion tests, shortened by fudgeFactor at both ends; alwaysOn
   // and dynamic draw alike.
   if (mFramesetDetails.mBorderEnable != FRAME_STATE_OFF)
   {
      const S32 border = mFramesetDetails.mBorderWidth;
      const ColorI& color = mFramesetDetails.mBorderColor;
      for (U32 k = 1; k < mColumnOffsets.size(); k++)
         dglDrawRectFill(RectI(offset.x + mColumnOffsets[k] - border, offset.y + mFudgeFactor, border,
                               mBounds.extent.y - 2 * mFudgeFactor),
                         color);
      for (U32 k = 1; k < mRowOffsets.size(); k++)
         dglDrawRectFill(RectI(offset.x + mFudgeFactor, offset.y + mRowOffsets[k] - border,
                               mBounds.extent.x - 2 * mFudgeFactor, border),
                         color);
   }
   if (mProfile && mProfile->mBorder) dglDrawRect(bounds, mProfile->mBorderColor);
   // Children are drawn last, over the background and borders.
   renderChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// Console methods

namespace
{
// Sets a frame state field of a child's record from the optional name.
void setFrameState(GuiFrameSetCtrl* object, S32 argc, const char** argv, bool movable)
{
   // The index comes from argv[2]; a child without a record is ignored without a message.
   GuiFrameSetCtrl::FrameSettings* frame = object->getFrame(dAtoi(argv[2]));
   if (!frame) return;
   // An omitted state means dynamic.
   const S32 state = argc > 3 ? frameStateFromName(argv[3]) : GuiFrameSetCtrl::FRAME_STATE_AUTO;
   if (state < 0)
   {
      Con::warnf("GuiFrameSetCtrl: unknown frame state \"%s\" (alwaysOn, alwaysOff or dynamic)", argv[3]);
      return;
   }
   (movable ? frame->mBorderMovable : frame->mBorderEnable) = state;
}

S32 offsetAt(const Vector<S32>& offsets, const char* indexText, const char* outOfRange)
{
   const S32 index = dAtoi(indexText);
   // An index outside the list logs the message and returns 0.
   if (index < 0 || U32(index) >= offsets.size())
   {
      Con::errorf("%s", outOfRange);
      return 0;
   }
   return offsets[U32(index)];
}

// False when the index or the offset is refused (with the console error).
bool setOffsetAt(Vector<S32>& offsets, const char* indexText, const char* offsetText, const char* outOfRange,
                 const char* invalid)
{
   const S32 index = dAtoi(indexText);
   const S32 offset = dAtoi(offsetText);
   if (index < 0 || U32(index) >= offsets.size())
   {
      Con::errorf("%s", outOfRange);
      return false;
   }
   // The new offset must stay between its neighbours, ties allowed: with 0, 200 and 400, index 1
   // accepts 0 to 400 and refuses 450. Border width and control size are not checked.
   if ((index > 0 && offset < offsets[U32(index) - 1]) ||
       (U32(index) + 1 < offsets.size() && offset > offsets[U32(index) + 1]))
   {
      Con::errorf("%s", invalid);
      return false;
   }
   offsets[U32(index)] = offset;
   return true;
}
} // namespace

ConsoleMethod(GuiFrameSetCtrl, frameBorder, void, 3, 4,
              "(int index, string state=\"dynamic\") state is alwaysOn, alwaysOff or dynamic.")
{
   setFrameState(object, argc, argv, false);
}

ConsoleMethod(GuiFrameSetCtrl, frameMovable, void, 3, 4,
              "(int index, string state=\"dynamic\") state is alwaysOn, alwaysOff or dynamic.")
{
   setFrameState(object, argc, argv, true);
}

ConsoleMethod(GuiFrameSetCtrl, frameMinExtent, void, 5, 5, "(int index, int w, int h)")
{
   // Negative sizes are raised to 0.
   if (GuiFrameSetCtrl::FrameSettings* frame = object->getFrame(dAtoi(argv[2])))
      frame->mMinExtent.set(getMax(dAtoi(argv[3]), 0), getMax(dAtoi(argv[4]), 0));
}

ConsoleMethod(GuiFrameSetCtrl, addColumn, void, 2, 2, "()Adds a column and spreads the columns evenly.")
{
   // Balancing replaces the new offset of 0; with no rows balancing is skipped and the offset
   // stays 0.
   object->mColumnOffsets.push_back(0);
   object->computeSizes(true);
}

ConsoleMethod(GuiFrameSetCtrl, addRow, void, 2, 2, "()Adds a row and spreads the rows evenly.")
{
   object->mRowOffsets.push_back(0);
   object->computeSizes(true);
}

ConsoleMethod(GuiFrameSetCtrl, removeColumn, void, 2, 2,
              "()Removes the last column and spreads the rest evenly.")
{
   if (object->mColumnOffsets.empty())
   {
      Con::errorf("No columns exist to remove");
      return;
   }
   // Removing the only column leaves none, so computeSizes parks every child.
   object->mColumnOffsets.pop_back();
   object->computeSizes(true);
}

ConsoleMethod(GuiFrameSetCtrl, removeRow, void, 2, 2, "()Removes the last row and spreads the rest evenly.")
{
   if (object->mRowOffsets.empty())
   {
      Con::errorf("No rows exist to remove");
      return;
   }
   object->mRowOffsets.pop_back();
   object->computeSizes(true);
}

ConsoleMethod(GuiFrameSetCtrl, getColumnCount, S32, 2, 2, "()Returns the number of columns.")
{
   return S32(object->mColumnOffsets.size());
}

ConsoleMethod(GuiFrameSetCtrl, getRowCount, S32, 2, 2, "()Returns the number of rows.")
{
   return S32(object->mRowOffsets.size());
}

ConsoleMethod(GuiFrameSetCtrl, getColumnOffset, S32, 3, 3, "(int index)")
{
   return offsetAt(object->mColumnOffsets, argv[2], "Column index out of range");
}

ConsoleMethod(GuiFrameSetCtrl, getRowOffset, S32, 3, 3, "(int index)")
{
   return offsetAt(object->mRowOffsets, argv[2], "Row index out of range");
}

ConsoleMethod(GuiFrameSetCtrl, setColumnOffset, void, 4, 4, "(int index, int offset)")
{
   // A refused value leaves the layout as it was; an accepted one places the children again
   // without balancing.
   if (setOffsetAt(object->mColumnOffsets, argv[2], argv[3], "Column index out of range",
                   "Invalid column offset"))
      object->computeSizes();
}

ConsoleMethod(GuiFrameSetCtrl, setRowOffset, void, 4, 4, "(int index, int offset)")
{
   if (setOffsetAt(object->mRowOffsets, argv[2], argv[3], "Row index out of range", "Invalid row offset"))
      object->computeSizes();
}
