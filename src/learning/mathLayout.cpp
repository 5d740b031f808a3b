// Boxes and drawing of the MathML elements. Every size is whole pixels;
// s = 1 / (scriptLevel + 1) in single precision scales the fixed spacings,
// and floor() rounds toward negative infinity.

#include "learning/mathDrawTarget.h"
#include "learning/mathElement.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// Floors rather than truncating, so negative spacings also round down: fl(-2 * 1/3) is -1, where a
// plain cast would give 0.
S32 fl(F32 v)
{
   return S32(std::floor(v));
}

S32 floorHalf(S32 v)
{
   // Integer division truncates toward zero, so negatives take their own branch: floorHalf(5) is
   // 2, floorHalf(-5) is -(6 / 2) = -3.
   return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

F32 scale(S32 level)
{
   // Level 0 gives 1, level 1 gives 0.5 and level 2 about 0.333; fixed spacings such as fl(8 * s)
   // shrink to 8, 4 and 2.
   return 1.0f / F32(level + 1);
}

S32 gapOf(S32 level)
{
   // Gap between stacked parts in under/over layouts: 5 pixels at full size, 2 at either script
   // level.
   return level == 0 ? 5 : 2;
}

// Single-precision one third, used for the radical's sloping stroke and for how far delimiter
// pieces overhang the parent's top.
const F32 c_third = 0.33333334f;

S32 maxOf(S32 a, S32 b)
{
   return a > b ? a : b;
}

// Raise of a superscript over its base: never negative; the halving rounds
// toward zero.
S32 superRaise(const MathElement& base, const MathElement& sup)
{
   // Example: a base axis of 15 and a superscript axis of 10 give 15 / 2 = 7 and a raise of -(7 -
   // 10) = 3. A base axis of 30 gives -(15 - 10) = -5, which becomes 0.
   return maxOf(0, -(base.axis / 2 - sup.axis));
}

// How far a subscript hangs below its base.
S32 subDrop(const MathElement& base, const MathElement& sub)
{
   // The subscript's descent minus 30% of the base's descent, floored, and negative when the base
   // reaches lower. Example: a subscript of height 20 and axis 10 under a base of height 30 and
   // axis 15 gives 10 - fl(4.5) = 6.
   return (sub.height - sub.axis) - fl(F32(base.height - base.axis) * 0.3f);
}

S32 clampExtent(S64 v)
{
   // Takes a 64-bit value, so sums built in 64 bits are clamped before they are narrowed back to
   // S32.
   const S64 limit = MathElement::c_maxExtent;
   return S32(v < -limit ? -limit : v > limit ? limit : v);
}

void clampBox(MathElement& element)
{
   element.width = clampExtent(element.width);
   element.height = clampExtent(element.height);
   element.axis = clampExtent(element.axis);
}

void layoutAll(MathElement& element, MathDrawTarget& target)
{
   for (U32 i = 0; i < element.children.size(); i++)
   {
      element.children[i]->layout(target);
      // Each child is clamped right after its own layout, so the parent's arithmetic below starts
      // from values within ±65536.
      clampBox(*element.children[i]);
   }
}

// Sum of the children's widths or heights.
S32 sumOf(const MathElement& element, bool widths)
{
   // 64-bit accumulator: 32768 children at the 65536 limit already overflow S32 before the clamp.
   S64 sum = 0;
   for (U32 i = 0; i < element.children.size(); i++)
      sum += widths ? element.children[i]->width : element.children[i]->height;
   return clampExtent(sum);
}

// Drawing stops this far outside: nothing there can be seen, and positions
// stay far from overflow.
bool offCanvas(S64 x, S64 y)
{
   // 2^28 pixels; positions are tracked in S64 until this test and only then narrowed.
   const S64 limit = S64(1) << 28;
   return x < -limit || x > limit || y < -limit || y > limit;
}

// Row box over the laid-out children: empty rows keep emptyAxis.
void rowBox(MathElement& element, S32 emptyAxis)
{
   const S32 width = sumOf(element, true);
   S32 ascent = 0, descent = 0;
   if (!element.children.empty())
   {
      // Starting at INT_MIN lets a row of children with negative axes or descents still take their
      // true maximum.
      ascent = descent = INT_MIN;
      for (U32 i = 0; i < element.children.size(); i++)
      {
         const MathElement& child = *element.children[i];
         ascent = maxOf(ascent, child.axis);
         descent = maxOf(descent, child.height - child.axis);
      }
   }
   // An empty-width row still takes 10 pixels. Its height is the tallest ascent plus the tallest
   // descent among the children, measured from the shared axis.
   element.width = width == 0 ? 10 : width;
   element.height = ascent + descent;
   element.axis = ascent;
   // Rows with no children, or whose children have zero ascent and descent, get a 10-pixel height
   // and the caller's axis: 0 for ordinary rows, 5 for table cells and rows.
   if (ascent == 0 && descent == 0)
   {
      element.height = 10;
      element.axis = emptyAxis;
   }
}

void drawChildrenAsRow(MathElement& element, S32 x, S32 y, MathDrawTarget& target, S32 spacing = 0)
{
   // The running left edge is S64, so long rows can pass the S32 range; drawing stops once it
   // leaves the canvas.
   S64 left = x;
   for (U32 i = 0; i < element.children.size(); i++)
   {
      MathElement& child = *element.children[i];
      if (offCanvas(left, y)) return;
      // Children share the row's axis: a child with axis 10 in a row with axis 15 is drawn 5
      // pixels below y.
      child.render(S32(left), y + element.axis - child.axis, target);
      left += child.width + spacing;
   }
}

bool contains(const std::string& text, const char* part)
{
   return text.find(part) != std::string::npos;
}
} // namespace

// ---- rows -------------------------------------------------------------------

void MathElement::layoutRow(MathDrawTarget& target)
{
   layoutAll(*this, target);
   rowBox(*this, 0);
}

void MathElement::renderRow(S32 x, S32 y, MathDrawTarget& target)
{
   drawChildrenAsRow(*this, x, y, target);
}

void MathElement::layout(MathDrawTarget& target)
{
   // Elements with no layout of their own, such as MathRow, MathStyle or MathPhantom, lay out as a
   // row.
   layoutRow(target);
}

void MathFormula::layout(MathDrawTarget& target)
{
   layoutRow(target);
   // No parent clamps the root, so it clamps its own box.
   clampBox(*this);
}

void MathElement::render(S32 x, S32 y, MathDrawTarget& target)
{
   renderRow(x, y, target);
}

// ---- tokens -----------------------------------------------------------------

void MathToken::layout(MathDrawTarget&)
{
   static const S32 sizes[3] = {30, 20, 10};
   // Placeholder square of 30, 20 or 10 pixels by script level, with the level clamped to 0..2 so
   // out-of-range levels still index the table.
   const S32 size = sizes[scriptLevel < 0 ? 0 : scriptLevel > 2 ? 2 : scriptLevel];
   width = height = size;
   axis = size / 2;
}

void MathToken::render(S32 x, S32 y, MathDrawTarget& target)
{
   // A rectangle the size of the box at value 255; token classes with no render of their own fall
   // back to it.
   target.drawRect(width, x, y, height, 255);
}

void MathIdentifier::layout(MathDrawTarget& target)
{
   // The flag is true only for one-character content. Render passes the same flag, so measured and
   // drawn text agree.
   target.measureText(content.c_str(), scriptLevel, content.size() == 1, width, height, axis);
}

void MathIdentifier::render(S32 x, S32 y, MathDrawTarget& target)
{
   // f and j lean left in italics.
   if (!content.empty() && (content[0] == 'f' || content[0] == 'j')) x += 4;
   target.drawText(height, scriptLevel, content.c_str(), content.size() == 1, x + 1, y, width);
   // Adds a diagonal of pixels rising one row per column. At level 0 that is 10 pixels, from (x, y
   // + 22) up to (x + 9, y + 13); at level 2 nothing is added.
   if (content == "z" && scriptLevel < 2)
   {
      const S32 count = scriptLevel == 0 ? 10 : 7;
      const S32 base = scriptLevel == 0 ? 22 : 15;
      for (S32 i = 0; i < count; i++)
         target.plotPixel(x + i, y + base - i, 255);
   }
}

void MathNumber::layout(MathDrawTarget& target)
{
   // Numbers, and MathText through inheritance, always measure and draw with the flag false.
   target.measureText(content.c_str(), scriptLevel, false, width, height, axis);
}

void MathNumber::render(S32 x, S32 y, MathDrawTarget& target)
{
   target.drawText(height, scriptLevel, content.c_str(), false, x, y, width);
}

void MathSpace::layout(MathDrawTarget&)
{
   // spaceWidth starts at -1, so any negative value means no width was given and the default of 10
   // applies.
   width = spaceWidth >= 0 ? spaceWidth : 10;
   height = 10;
   axis = 5;
}

void MathSpace::render(S32, S32, MathDrawTarget&) {}

void MathAnnotation::layout(MathDrawTarget&)
{
   // Annotations and align marks take no room; their axis is left as it was.
   width = height = 0;
}

void MathAnnotation::render(S32, S32, MathDrawTarget&) {}

void MathAlignGroup::layout(MathDrawTarget&)
{
   width = height = 0;
}

// ---- fractions and scripts --------------------------------------------------

void MathFraction::layout(MathDrawTarget& target)
{
   // With fewer than two children the box is empty, axis untouched and children unlaid-out; render
   // then draws nothing.
   if (children.size() < 2)
   {
      width = height = 0;
      return;
   }
   layoutAll(*this, target);
   const MathElement& num = *children[0];
   const MathElement& den = *children[1];
   S32 w = 0;
   for (U32 i = 0; i < children.size(); i++)
      w = maxOf(w, children[i]->width);
   // Example: a numerator of height 30 and a denominator of 20 give 30 + 30 = 60.
   S32 h = num.height + maxOf(num.height, den.height);
   if (w == 0) w = 10;
   if (h == 0) h = 10;
   // Bar thickness and gaps follow the numerator's script level, not the fraction's.
   const S32 bar = num.scriptLevel == 0 ? 2 : 1;
   const S32 gap = num.scriptLevel == 0 ? 4 : 2;
   // Worked at level 0 with both parts 30 high and 30 wide: h = 60 + 2 + 8 = 70 and axis = 1 + 4 +
   // 30 = 35. Then width = 38, height = 78 and axis = 41, which puts the axis inside the bar.
   h += bar + 2 * gap;
   axis = bar / 2 + gap + num.height;
   const F32 s = scale(scriptLevel);
   width = w + fl(8 * s);
   height = h + fl(8 * s);
   axis += fl(6 * s);
}

void MathFraction::render(S32 x, S32 y, MathDrawTarget& target)
{
   if (children.size() < 2) return;
   MathElement& num = *children[0];
   MathElement& den = *children[1];
   const F32 s = scale(scriptLevel);
   const S32 bar = num.scriptLevel == 0 ? 2 : 1;
   const S32 gap = num.scriptLevel == 0 ? 4 : 2;
   // inner is the w from layout; margins of 4s sit at left and right and 6s at the top, matching
   // the padding layout added.
   const S32 inner = width - fl(8 * s);
   const S32 left = x + fl(4 * s);
   const S32 top = y + fl(6 * s);
   num.render(left + floorHalf(inner - num.width), top, target);
   den.render(left + floorHalf(inner - den.width), top + num.height + 2 * gap + bar, target);
   // The bar's rows start just below the numerator's gap, on the same line that layout's axis
   // marks.
   for (S32 i = 0; i < bar; i++)
      target.drawLine(inner, left, top + gap + num.height + i, false, 255);
}

void MathSubScript::layout(MathDrawTarget& target)
{
   // Unlike MathFraction, this lays out the children before checking how many there are.
   layoutAll(*this, target);
   if (children.size() < 2)
   {
      width = height = 10;
      return;
   }
   const MathElement& base = *children[0];
   width = sumOf(*this, true);
   // The box grows below the base by the subscript's drop; the axis stays the base's. All
   // children's widths are summed.
   height = subDrop(base, *children[1]) + base.height;
   axis = base.axis;
}

void MathSubScript::render(S32 x, S32 y, MathDrawTarget& target)
{
   if (children.size() < 2) return;
   MathElement& base = *children[0];
   MathElement& sub = *children[1];
   base.render(x, y, target);
   // The subscript's bottom lands drop pixels below the base's bottom. With the example above it
   // hangs 6 pixels lower.
   sub.render(x + base.width, y + subDrop(base, sub) + base.height - sub.height, target);
}

void MathSuperScript::layout(MathDrawTarget& target)
{
   layoutAll(*this, target);
   if (children.size() < 2)
   {
      width = height = 10;
      return;
   }
   const MathElement& base = *children[0];
   // One extra pixel separates base and superscript, matching the +1 in render.
   width = sumOf(*this, true) + 1;
   const S32 c = superRaise(base, *children[1]);
   // The box grows upward by the raise, and the base is drawn that much lower.
   height = c + base.height;
   axis = c + base.axis;
}

void MathSuperScript::render(S32 x, S32 y, MathDrawTarget& target)
{
   if (children.size() < 2) return;
   MathElement& base = *children[0];
   MathElement& sup = *children[1];
   const S32 c = superRaise(base, sup);
   // A fraction in the exponent sits higher.
   const bool fraction = !sup.children.empty() && contains(sup.children[0]->tagName, "mfrac");
   const S32 lift = fraction ? -10 / (scriptLevel + 1) : 0;
   base.render(x, y + c, target);
   sup.render(x + base.width + 1, y + lift, target);
}

void MathSubSuperScript::layout(MathDrawTarget& target)
{
   layoutAll(*this, target);
   if (children.size() < 3)
   {
      width = height = 10;
      return;
   }
   const MathElement& base = *children[0];
   const MathElement& sub = *children[1];
   const MathElement& sup = *children[2];
   // The scripts stack to the right of the base, so only the wider of them adds width.
   width = base.width + maxOf(sub.width, sup.width);
   const S32 c = superRaise(base, sup);
   // The height takes the raise above the base and the subscript's drop below it.
   height = subDrop(base, sub) + base.height + c;
   axis = c + base.axis;
}

void MathSubSuperScript::render(S32 x, S32 y, MathDrawTarget& target)
{
   if (children.size() < 3) return;
   MathElement& base = *children[0];
   MathElement& sub = *children[1];
   MathElement& sup = *children[2];
   const S32 c = superRaise(base, sup);
   base.render(x, y + c, target);
   sup.render(x + base.width, y, target);
   // The base is drawn c lower, so the subscript's bottom is placed relative to the shifted base
   // bottom.
   sub.render(x + base.width, y + subDrop(base, sub) + base.height + c - sub.height, target);
}

void MathMultiScripts::layout(MathDrawTarget& target)
{
   layoutAll(*this, target);
   if (children.size() < 4)
   {
      width = height = 10;
      return;
   }
   const MathElement& base = *children[0];
   const MathElement& pre = *children[3];
   // The box comes from the first and fourth children only. The fourth is drawn to the base's
   // left, and the base is raised by the same rule as a superscript.
   width = base.width + pre.width + 1;
   const S32 c = superRaise(base, pre);
   height = c + base.height;
   axis = c + base.axis;
}

void MathMultiScripts::render(S32 x, S32 y, MathDrawTarget& target)
{
   if (children.size() < 4) return;
   MathElement& base = *children[0];
   MathElement& pre = *children[3];
   pre.render(x, y, target);
   base.render(x + pre.width + 1, y + superRaise(base, pre), target);
}

// ---- under and over ---------------------------------------------------------

void MathUnder::layout(MathDrawTarget& target)
{
   layoutAll(*this, target);
   if (children.size() < 2)
   {
      width = height = 10;
      return;
   }
   MathElement& base = *children[0];
   MathElement& under = *children[1];
   width = maxOf(base.width, under.width);
   // Base on top, then the gap, then the under script; the axis stays the base's.
   height = base.height + under.height + gapOf(scriptLevel);
   // The under script is widened to the full box, so render gives it a zero centring offset and it
   // is drawn from the box's left edge.
   under.width = width;
   axis = base.axis;
}

void MathUnder::render(S32 x, S32 y, MathDrawTarget& target)
{
   if (children.size() < 2) return;
   MathElement& base = *children[0];
   MathElement& under = *children[1];
   base.render(x + floorHalf(width - base.width), y, target);
   under.render(x + floorHalf(width - under.width), y + gapOf(scriptLevel) + base.height, target);
}

void MathOver::layout(MathDrawTarget& target)
{
   layoutAll(*this, target);
   if (children.size() < 2)
   {
      width = height = 10;
      return;
   }
   MathElement& base = *children[0];
   MathElement& over = *children[1];
   const S32 gap = gapOf(scriptLevel);
   width = maxOf(base.width, over.width);
   height = base.height + over.height + gap;
   over.width = width;
   // The base sits below the over script and one gap, so its axis moves down by both.
   axis = gap + over.height + base.axis;
}

void MathOver::render(S32 x, S32 y, MathDrawTarget& target)
{
   if (children.size() < 2) return;
   MathElement& base = *children[0];
   MathElement& over = *children[1];
   over.render(x + floorHalf(width - over.width), y, target);
   base.render(x + floorHalf(width - base.width), y + gapOf(scriptLevel) + over.height, target);
}

void MathUnderOver::layout(MathDrawTarget& target)
{
   layoutAll(*this, target);
   if (children.size() < 3)
   {
      width = height = 10;
      return;
   }
   MathElement& base = *children[0];
   MathElement& under = *children[1];
   MathElement& over = *children[2];
   const S32 gap = gapOf(scriptLevel);
   width = maxOf(base.width, maxOf(under.width, over.width));
   // Three stacked parts need two gaps.
   height = base.height + under.height + over.height + 2 * gap;
   under.width = width;
   over.width = width;
   axis = gap + over.height + base.axis;
}

void MathUnderOver::render(S32 x, S32 y, MathDrawTarget& target)
{
   if (children.size() < 3) return;
   // Over script, base, under script; further children are not drawn.
   static const U32 order[3] = {2, 0, 1};
   for (U32 k = 0; k < 3; k++)
   {
      MathElement& child = *children[order[k]];
      child.render(x + floorHalf(width - child.width), y, target);
      y += gapOf(scriptLevel) + child.height;
   }
}

// ---- fences and enclosures --------------------------------------------------

void MathFence::layout(MathDrawTarget& target)
{
   layoutRow(target);
   // Two 10-pixel end bars plus a 10-pixel separator between neighbours: three children 20 wide
   // each give 60 + 40 = 100.
   width += 10 * S32(children.size()) + 10;
}

void MathFence::render(S32 x, S32 y, MathDrawTarget& target)
{
   drawChildrenAsRow(*this, x + 10, y, target, 10);
   target.drawRect(10, x, y, height, 255);
   target.drawRect(10, x + width - 10, y, height, 255);
   S64 c = x + 10;
   // Separators are 10 by 10 squares centred on the box height, each right after a child's width.
   for (U32 i = 0; i + 1 < children.size() && !offCanvas(c, y); i++)
   {
      c += children[i]->width;
      target.drawRect(10, S32(c), y + floorHalf(height - 10), 10, 255);
      c += 10;
   }
}

void MathMenClose::layout(MathDrawTarget& target)
{
   layoutRow(target);
   if (longDivision)
   {
      S32 w, h, a;
      target.measureText(")", scriptLevel, false, w, h, a);
      // Long division reserves the width of a ")" plus 4s in front of the children.
      width += w + fl(4 * scale(scriptLevel));
   }
}

void MathMenClose::render(S32 x, S32 y, MathDrawTarget& target)
{
   if (!longDivision)
   {
      renderRow(x, y, target);
      return;
   }
   S32 w, h, a;
   target.measureText(")", scriptLevel, false, w, h, a);
   // The ")" is drawn 3 rows above the box top, with the line over the children on row y + 2.
   target.drawText(h, scriptLevel, ")", false, x + 2, y - 3, w);
   target.drawLine(width - w + 6, x + 3, y + 2, false, 255);
   drawChildrenAsRow(*this, x + w + 4, y, target);
}

// ---- radicals ---------------------------------------------------------------

namespace
{
// Character reference handed to the draw target; addRadical and drawRadical both measure it so
// layout and drawing agree.
const char* const c_radicalSign = "&#x221A;";
}

void MathSquareRoot::addRadical(MathDrawTarget& target)
{
   S32 rw, rh, ra;
   target.measureText(c_radicalSign, scriptLevel, false, rw, rh, ra);
   const F32 s = scale(scriptLevel);
   // Adds 4s of margin, 65% of the sign's width, a third of the inner height for the sloping
   // stroke, and 2 per script level. Example at level 0 with a sign 20 wide and height 34: 4 + 13
   // + 10 + 0 = 27. It must run after the content is laid out, since it reads height.
   width += fl(4 * s) + fl(F32(rw) * 0.65f) + fl(F32(height - 4) * c_third) + 2 * scriptLevel;
   // 6s of room above for the overbar and 4s below; the content moves down by 6s, so the axis
   // follows.
   height += fl(6 * s) + fl(4 * s);
   axis += fl(6 * s);
}

S32 MathSquareRoot::drawRadical(S32 x, S32 y, S32 w, S32 h, MathDrawTarget& target)
{
   S32 rw, rh, ra;
   target.measureText(c_radicalSign, scriptLevel, false, rw, rh, ra);
   // The glyph is bottom-aligned in the h-high box.
   target.drawText(rh, scriptLevel, c_radicalSign, false, x, y + h - rh, rw);
   const S32 f = fl(F32(rw) * 0.65f);
   const S32 g = fl(F32(h - 4) * c_third);
   // The glyph's long stroke is replaced by an anti-aliased one that rises
   // 3 rows a column and never reaches above the element's top.
   static const U8 stroke[7] = {32, 105, 180, 255, 180, 105, 32};
   for (S32 j = 0; j < g; j++)
   {
      const S32 c = x + f + j;
      // Each column of the sloping part is first blanked over the glyph's height before the
      // replacement stroke is plotted.
      target.drawLine(rh, c, y + h - rh, true, 0);
      // Band centre for column j: 5 rows above the bottom at j = 0, then 3 rows higher per column;
      // rows above y are skipped.
      const S32 b = y + h - 5 - 3 * j;
      for (S32 k = 0; k < 7; k++)
      {
         const S32 row = b + 1 - k;
         if (row >= y) target.plotPixel(c, row, stroke[k]);
      }
   }
   // The overbar runs along the top row from the end of the slope to the box's right edge. The
   // caller starts content at r plus 2 per level, which leaves the 4s margin on the right.
   const S32 r = f + g;
   target.drawLine(w - r, x + r, y, false, 255);
   return r;
}

void MathSquareRoot::layout(MathDrawTarget& target)
{
   layoutRow(target);
   addRadical(target);
}

void MathSquareRoot::render(S32 x, S32 y, MathDrawTarget& target)
{
   const S32 r = drawRadical(x, y, width, height, target);
   drawChildrenAsRow(*this, x + r + 2 * scriptLevel, y, target);
}

void MathRoot::layout(MathDrawTarget& target)
{
   // The index is laid out with the base, but the box starts from the base alone before the
   // radical is added.
   layoutAll(*this, target);
   if (children.size() < 2)
   {
      width = height = 10;
      return;
   }
   const MathElement& base = *children[0];
   const MathElement& index = *children[1];
   width = base.width;
   height = base.height;
   axis = base.axis;
   addRadical(target);
   const F32 s = scale(scriptLevel);
   // room is how far the index's top would sit below the box top. Example at level 0, height 44:
   // an index 20 high gives room 0 and no raise; one 30 high gives -10, so everything moves down
   // 10.
   const S32 room = height - fl(24 * s) - index.height;
   indexRaise = room < 0 ? -room : 0;
   axis += indexRaise;
   height += indexRaise;
   // The index overlaps the radical by 13s pixels, so only the rest of its width is added.
   width += index.width - fl(13 * s);
}

void MathRoot::render(S32 x, S32 y, MathDrawTarget& target)
{
   if (children.size() < 2) return;
   MathElement& base = *children[0];
   MathElement& index = *children[1];
   const F32 s = scale(scriptLevel);
   const S32 shift = index.width - fl(13 * s);
   // The radical starts after the index's exposed part and below the raise.
   const S32 r = drawRadical(x + shift, y + indexRaise, width - shift, height - indexRaise, target);
   // The index's bottom sits 24s above the box bottom; with a raise, its top lands exactly on the
   // box top.
   index.render(x, y + height - fl(24 * s) - index.height, target);
   base.render(x + shift + r + 2 * scriptLevel, y + axis - base.axis, target);
}

// ---- operators --------------------------------------------------------------

MathOperator::Delimiter MathOperator::delimiter() const
{
   // Only stretchy operators with one character of content count as delimiters, so callers may
   // then read content[0].
   if (!stretchy || content.size() != 1) return None;
   switch (content[0])
   {
   case '(':
   case ')':
      return Parenthesis;
   case '{':
   case '}':
      return Brace;
   case '[':
   case ']':
      return Bracket;
   default:
      return None;
   }
}

bool MathOperator::isAccent() const
{
   if (!stretchy) return false;
   // Matched as substrings anywhere in the content, so the code texts can appear inside character
   // references.
   static const char* const accents[] = {"FE39;", "2322;", "00AF;", "2192;", "2190;", "2194;", "21C0;"};
   for (const char* accent : accents)
      if (contains(content, accent)) return true;
   return false;
}

void MathOperator::layout(MathDrawTarget& target)
{
   target.measureText(content.c_str(), scriptLevel, false, width, height, axis);
   const F32 s = scale(scriptLevel);
   switch (delimiter())
   {
   case Parenthesis:
   case Brace:
   {
      S32 advance, pieceHeight;
      target.mathGlyphMetrics(236, delimiter() == Brace ? scriptLevel + 1 : scriptLevel, advance,
                              pieceHeight);
      width = maxOf(width, advance);
      break;
   }
   case Bracket:
      // Brackets widen by half, floored: a width of 10 becomes 15.
      width = maxOf(width, fl(1.5f * F32(width)));
      break;
   default:
      break;
   }
   if (stretchy)
   {
      // Stretchy accents replace the measured height with a fixed 5, 2 or 6 rows.
      if (contains(content, "FE39;") || contains(content, "2322;"))
         height = 5;
      else if (contains(content, "00AF;"))
         height = 2;
      else if (contains(content, "2192;") || contains(content, "2190;") || contains(content, "2194;") ||
               contains(content, "21C0;"))
         height = 6;
   }

   // e is 2, 1 and 0 at levels 0, 1 and 2.
   const S32 e = fl(2 * s);
   const bool inMultiScripts = parent && parent->tagName == "mmultiscripts";
   S32 lift = 0;
   mLeft = mRight = mTop = 0;
   // These codes get e pixels on each side. They also match inside longer content, as substrings.
   static const char* const spaced[] = {"002B", "002D", "003C", "003D", "003E", "00B1", "00D7", "00F7",
                                        "2212", "2213", "2214", "2238", "2264", "2265", "2A72"};
   for (const char* code : spaced)
      if (contains(content, code))
      {
         mLeft = mRight = e;
         break;
      }
   // These two codes drop the side spacing, move the axis down by e, and gain extra top room under
   // mmultiscripts.
   if (contains(content, "2212") || contains(content, "002D"))
   {
      mLeft = mRight = 0;
      lift = e;
      if (inMultiScripts) mTop += fl(10 * s);
   }
   if (contains(content, "003D") || contains(content, "00F7") || contains(content, "00D7")) lift = e;
   if (contains(content, "2022")) mTop = fl(6 * s);
   if (contains(content, "002B"))
   {
      lift = e;
      if (inMultiScripts) mTop += fl(4 * s);
   }
   const char first = content.empty() ? 0 : content[0];
   if (first == '{' || first == '}' || first == '(' || first == ')' || contains(content, "007B") ||
       contains(content, "007D"))
      mRight = fl(-2 * s);
   // Spacing is built into the box; render draws the text inside it at mLeft and mTop.
   width += mLeft + mRight;
   height += mTop;
   axis += mTop + lift;
}

bool MathOperator::parenthesisStretches(MathDrawTarget& target) const
{
   if (delimiter() != Parenthesis || !parent) return false;
   const bool open = content[0] == '(';
   S32 advance, upper, lower;
   target.mathGlyphMetrics(open ? 236 : 252, scriptLevel, advance, upper);
   target.mathGlyphMetrics(open ? 238 : 254, scriptLevel, advance, lower);
   // The pieces are used only when the parent is taller than the two end pieces together, less 6
   // pixels; otherwise plain text is drawn.
   return upper + lower - 6 < parent->height;
}

bool MathOperator::braceStretches(MathDrawTarget& target) const
{
   if (delimiter() != Brace || !parent) return false;
   const bool open = content[0] == '{';
   S32 advance, upper, middle, lower;
   target.mathGlyphMetrics(open ? 236 : 252, scriptLevel + 1, advance, upper);
   target.mathGlyphMetrics(open ? 237 : 253, scriptLevel + 1, advance, middle);
   target.mathGlyphMetrics(open ? 238 : 254, scriptLevel + 1, advance, lower);
   // Braces use three pieces one size smaller, less an 8-pixel overlap.
   return middle + lower + upper - 8 < parent->height;
}

void MathOperator::render(S32 x, S32 y, MathDrawTarget& target)
{
   // Checks run in this order, so a parenthesis or brace too small to stretch falls through to
   // plain text.
   if (parenthesisStretches(target))
      renderParenthesis(x, y, target);
   else if (braceStretches(target))
      renderBrace(x, y, target);
   else if (delimiter() == Bracket)
      renderBracket(x, y, target);
   else if (isAccent())
      renderAccent(x, y, target);
   else
      target.drawText(height - mTop, scriptLevel, content.c_str(), false, x + mLeft, y + mTop,
                      width - mLeft - mRight);
}

namespace
{
// Fills columns [x0, x1) of rows [y0, y1).
void fillBar(MathDrawTarget& target, S32 x0, S32 x1, S32 y0, S32 y1)
{
   for (S32 row = y0; row < y1; row++)
      for (S32 col = x0; col < x1; col++)
         target.plotPixel(col, row, 255);
}
} // namespace

void MathOperator::renderParenthesis(S32 x, S32 y, MathDrawTarget& target)
{
   const MathElement& p = *parent;
   const bool open = content[0] == '(';
   const S32 level = scriptLevel;
   S32 advance, upper, lower;
   target.mathGlyphMetrics(open ? 236 : 252, level, advance, upper);
   target.mathGlyphMetrics(open ? 238 : 254, level, advance, lower);
   // This is the parent's top edge when the parent drew this child on the shared axis, as rows do.
   const S32 top = y + axis - p.axis;
   // The upper piece overhangs the parent's top by a third of its height. When that would start
   // above row 0 it starts at row 0 instead: upper 30 and top 4 give g = 4.
   const S32 g = fl(F32(upper) * c_third) < top ? fl(F32(upper) * c_third) : top;
   target.drawMathGlyph(level, x, top - g, open ? 236 : 252);
   // The lower piece ends the same g pixels above the parent's bottom.
   target.drawMathGlyph(level, x, top + p.height - g - lower, open ? 238 : 254);
   S32 c0, c1, s0, s1;
   if (level == 0)
      c0 = 6, c1 = 8, s0 = 2, s1 = 2;
   else if (level == 1)
      c0 = open ? 4 : 3, c1 = open ? 6 : 5, s0 = 1, s1 = 1;
   else
      c0 = 3, c1 = 4, s0 = 2, s1 = 1;
   // A bar of columns c0..c1 fills the gap between the pieces, from s0 rows below the upper piece
   // to s1 rows past the lower piece's top. At level 0 that is columns x + 6 and x + 7.
   fillBar(target, x + c0, x + c1, top + upper + s0, top + p.height - lower + s1);
}

void MathOperator::renderBrace(S32 x, S32 y, MathDrawTarget& target)
{
   const MathElement& p = *parent;
   const bool open = content[0] == '{';
   const S32 level = scriptLevel + 1;
   S32 upperAdvance, advance, upper, middle, lower;
   target.mathGlyphMetrics(open ? 236 : 252, level, upperAdvance, upper);
   target.mathGlyphMetrics(open ? 237 : 253, level, advance, middle);
   target.mathGlyphMetrics(open ? 238 : 254, level, advance, lower);
   const S32 top = y + axis - p.axis;
   const S32 m = fl(F32(upper) * c_third);
   // Pieces of an opening brace are right-aligned in the operator's width.
   const S32 e = open ? width - upperAdvance : 0;
   target.drawMathGlyph(level, x + e, top - m, open ? 236 : 252);
   target.drawMathGlyph(level, x + e, top + p.height - m - lower, open ? 238 : 254);
   // Connecting bars exist only for levels 0 and 1.
   if (scriptLevel < 2)
   {
      S32 c0, c1, s0, s1;
      if (scriptLevel == 0)
         c0 = open ? 5 : 3, c1 = open ? 7 : 5, s0 = 1, s1 = 0;
      else
         c0 = open ? 5 : 3, c1 = open ? 6 : 4, s0 = 2, s1 = 1;
      fillBar(target, x + c0, x + c1, top + upper + s0, top + p.height - lower + s1);
   }
   // The middle piece is centred on the parent's height, raised by the same third as the ends, and
   // drawn after the bars so it covers them.
   target.drawMathGlyph(level, x + e, top + floorHalf(p.height) - floorHalf(middle) - m, open ? 237 : 253);
}

void MathOperator::renderBracket(S32 x, S32 y, MathDrawTarget& target)
{
   // Without a parent the bracket spans its own box.
   const MathElement& p = parent ? *parent : *this;
   const S32 top = y + axis - p.axis;
   // Serif length: 6, 4 or 2 pixels by level.
   const S32 f = scriptLevel == 0 ? 6 : scriptLevel == 1 ? 4 : 2;
   if (content[0] == '[')
   {
      // The stem of '[' sits at the box's right side, with serifs reaching right; any other
      // content takes the ']' branch. Below level 2 the stem is two pixels thick.
      const S32 b = x + width - f - 1;
      target.drawLine(f, b, top, false, 255);
      target.drawLine(f, b, top + p.height, false, 255);
      target.drawLine(p.height, b, top, true, 255);
      if (scriptLevel < 2) target.drawLine(p.height, b + 1, top, true, 255);
   }
   else
   {
      target.drawLine(f, x + 1, top, false, 255);
      target.drawLine(f, x + 1, top + p.height, false, 255);
      if (scriptLevel < 2) target.drawLine(p.height, x + f, top, true, 255);
      target.drawLine(p.height, x + f + 1, top, true, 255);
   }
}

void MathOperator::renderAccent(S32 x, S32 y, MathDrawTarget& target)
{
   // Accents span the parent's width, centred on this operator's box.
   const S32 d = parent ? parent->width : width;
   const S32 x0 = x + floorHalf(width) - floorHalf(d);
   if (contains(content, "FE39;") || contains(content, "2322;"))
   {
      // A line with a 4-pixel slope down at each end.
      target.drawLine(d - 8, x0 + 4, y + 1, false, 255);
      for (S32 i = 0; i < 4; i++)
      {
         target.plotPixel(x0 + i, y + 5 - i, 255);
         target.plotPixel(x0 + d - i, y + 5 - i, 255);
      }
      return;
   }
   if (contains(content, "00AF;"))
   {
      // A two-row bar, 2 pixels short of each end.
      target.drawLine(d - 4, x0 + 2, y, false, 255);
      target.drawLine(d - 4, x0 + 2, y + 1, false, 255);
      return;
   }
   // A line on row y + 3, with head strokes added at the right end, the left end, or both,
   // depending on the code text.
   target.drawLine(d - 4, x0 + 2, y + 3, false, 255);
   if (contains(content, "2192;") || contains(content, "2194;"))
   {
      target.drawLine(2, x0 + d - 3, y + 2, true, 255);
      target.drawLine(4, x0 + d - 4, y + 1, true, 255);
   }
   if (contains(content, "2190;") || contains(content, "2194;"))
   {
      target.drawLine(2, x0 + 3, y + 2, true, 255);
      target.drawLine(4, x0 + 4, y + 1, true, 255);
   }
   if (contains(content, "21C0;"))
   {
      target.drawLine(1, x0 + d - 3, y + 2, true, 255);
      target.drawLine(2, x0 + d - 4, y + 1, true, 255);
   }
}

// ---- tables -----------------------------------------------------------------

namespace
{
void cellBox(MathElement& element, MathDrawTarget& target, S32 padding)
{
   layoutAll(element, target);
   rowBox(element, 5);
   // Padding goes on every side, and the axis moves down with the content. Cells and rows share
   // this, so a row's height is its cells' tallest ascent plus tallest descent plus padding.
   element.axis += padding;
   element.width += 2 * padding;
   element.height += 2 * padding;
}

U8 lineAlpha(S32 style)
{
   // Style 1 is drawn at full value; any other non-zero style at 64.
   return style == 1 ? 255 : 64;
}
} // namespace

void MathTableCell::layout(MathDrawTarget& target)
{
   cellBox(*this, target, padding);
}

void MathTableCell::render(S32 x, S32 y, MathDrawTarget& target)
{
   // The cell's width may have been widened by the table to its column's widest. Example: width 50
   // with children 20 wide, centred, starts at x + 15.
   const S32 total = sumOf(*this, true);
   const S32 start = columnAlign == 0   ? x + padding
                     : columnAlign == 2 ? x + width - padding - total
                                        : x + floorHalf(width - total);
   drawChildrenAsRow(*this, start, y, target);
}

void MathTableRow::layout(MathDrawTarget& target)
{
   cellBox(*this, target, padding);
}

void MathTableRow::render(S32 x, S32 y, MathDrawTarget& target)
{
   x += padding;
   for (U32 i = 0; i < children.size(); i++)
   {
      MathElement& cell = *children[i];
      if (offCanvas(x, y)) return;
      S32 top;
      switch (rowAlign)
      {
      case 0:
         top = y + padding;
         break;
      case 1:
         top = y + height - cell.height - padding;
         break;
      case 2:
         top = y + floorHalf(height - cell.height);
         break;
      // Covers baseline, axis and any other value by aligning each cell's axis with the row's.
      default:
         top = y + axis - cell.axis;
         break;
      }
      cell.render(x, top, target);
      x += cell.width;
   }
}

void MathTable::layout(MathDrawTarget& target)
{
   layoutAll(*this, target);
   U32 columns = 0;
   for (U32 i = 0; i < children.size(); i++)
      if (children[i]->children.size() > columns) columns = children[i]->children.size();
   for (U32 j = 0; j < columns; j++)
   {
      S32 widest = 0;
      for (U32 i = 0; i < children.size(); i++)
         if (j < children[i]->children.size()) widest = maxOf(widest, children[i]->children[j]->width);
      // Every cell in a column takes the widest cell's width, so the columns line up across rows.
      for (U32 i = 0; i < children.size(); i++)
         if (j < children[i]->children.size()) children[i]->children[j]->width = widest;
   }
   S32 widestRow = 0;
   for (U32 i = 0; i < children.size(); i++)
   {
      MathElement& row = *children[i];
      const MathTableRow* tableRow = dynamic_cast<MathTableRow*>(&row);
      const S32 rowPadding = tableRow ? tableRow->padding : 0;
      const S32 sum = sumOf(row, true);
      // Row widths are rebuilt from the widened cells plus row padding, replacing those from
      // layoutAll. Rows that are not MathTableRow get no padding.
      row.width = (sum == 0 ? 10 : sum) + 2 * rowPadding;
      widestRow = maxOf(widestRow, row.width);
   }
   const S32 totalHeight = sumOf(*this, false);
   width = (widestRow == 0 ? 10 : widestRow) + 2 * padding;
   height = (totalHeight == 0 ? 10 : totalHeight) + 2 * padding;
   // The table's axis sits at half its height, rounded down.
   axis = floorHalf(height);
}

void MathTable::render(S32 x, S32 y, MathDrawTarget& target)
{
   S64 rowY = y + padding;
   for (U32 i = 0; i < children.size() && !offCanvas(x, rowY); i++)
   {
      children[i]->render(x + padding, S32(rowY), target);
      rowY += children[i]->height;
   }
   // The frame is drawn over the rows after they are rendered.
   if (frame) target.drawRect(width, x, y, height, lineAlpha(frame));

   // Row lines are inset by 2.5% of the width at each end: a 200-pixel table gives 5.
   const S32 h = fl(F32(width) * 0.025f);
   S32 style = 0;
   S64 below = y + padding;
   for (U32 j = 0; j + 1 < children.size() && !offCanvas(x, below); j++)
   {
      below += children[j]->height;
      // Row gaps past the end of rowLines repeat its last entry; with an empty list no lines are
      // drawn.
      if (j < rowLines.size()) style = rowLines[j];
      if (style) target.drawLine(width - 2 * h, x + padding + h, S32(below), false, lineAlpha(style));
   }

   U32 columns = 0;
   for (U32 i = 0; i < children.size(); i++)
      if (children[i]->children.size() > columns) columns = children[i]->children.size();
   const S32 v = fl(F32(height) * 0.025f);
   S64 runningX = x + padding;
   style = 0;
   for (U32 j = 0; j + 1 < columns && !offCanvas(runningX, y); j++)
   {
      // Advances by column j's width, taken from the last row that has that column; all cells in a
      // column share one width.
      for (U32 i = children.size(); i-- > 0;)
         if (j < children[i]->children.size())
         {
            runningX += children[i]->children[j]->width;
            break;
         }
      if (j < columnLines.size()) style = columnLines[j];
      // Column lines are inset by 2.5% of the height, starting below the padding, and repeat the
      // last columnLines entry like row lines.
      if (style) target.drawLine(height - 2 * v, S32(runningX), y + v + padding, true, lineAlpha(style));
   }
}
