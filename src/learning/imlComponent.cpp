/*
 * Lays out and renders the component tree of IML pages. Each node reads and writes its box from
 * XML attributes and builds its own bitmap in buildBitmap. compose recurses into the children
 * first, so a parent can blend finished child bitmaps into its own. IMLObject turns Comp child
 * elements into image, math and text components through createIMLComponent, and each subclass's
 * writeElement sets Type before the shared box attributes. Bitmaps belong to their component and
 * are freed before each rebuild and on destruction, along with the whole subtree.
 */
#include "learning/imlComponent.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/simBase.h"
#include "dgl/gBitmap.h"
#include "learning/imlText.h"
#include "learning/mathDrawTarget.h"
#include "learning/mathElement.h"
#include "learning/mathMLProfile.h"

namespace
{
// A missing attribute leaves both values. A text with one number changes only a, because sscanf
// leaves second at its old value: "7" with a = 1 and b = 2 gives a = 7, b = 2.
void readPair(const TiXmlElement* element, const char* name, S32& a, S32& b)
{
   const char* text = element->Attribute(name);
   if (!text) return;
   int first = a, second = b;
   std::sscanf(text, "%d %d", &first, &second);
   a = first;
   b = second;
}

// QueryIntAttribute leaves read unchanged when the attribute is missing or not an integer, so the
// field keeps its previous value.
void readInt(const TiXmlElement* element, const char* name, S32& value)
{
   int read = value;
   element->QueryIntAttribute(name, &read);
   value = read;
}

// Full-string match ignoring case: the loop stops at the shorter end, and the final test requires
// both to end together. "TRUE" matches "true"; "tru" does not.
bool iequals(const char* a, const char* b)
{
   for (; *a && *b; a++, b++)
      if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
   return *a == *b;
}
} // namespace

// data starts as the interned empty string, so data[0], strchr and strstr have a string to read
// before any Data is loaded.
IMLComponent::IMLComponent() : data(gStringTable->insert("", true)) {}

IMLComponent::~IMLComponent()
{
   freeBitmap();
   for (IMLComponent* child : children)
      delete child;
}

void IMLComponent::freeBitmap()
{
   delete bitmap;
   bitmap = nullptr;
}

void IMLComponent::addChild(IMLComponent* child)
{
   child->parent = this;
   children.push_back(child);
}

void IMLComponent::removeChild(S32 index)
{
   // Out-of-range indexes are ignored.
   if (index < 0 || index >= S32(children.size())) return;
   delete children[index];
   children.erase(U32(index));
}

void IMLComponent::getContentSize(S32& w, S32& h)
{
   w = bitmap ? S32(bitmap->getWidth()) : 0;
   h = bitmap ? S32(bitmap->getHeight()) : 0;
}

void IMLComponent::readElement(const TiXmlElement* element)
{
   readPair(element, "Pos", x, y);
   readPair(element, "Size", width, height);
   readInt(element, "Opacity", opacity);
   readInt(element, "Rotate", rotate);
   readInt(element, "Halign", halign);
   readInt(element, "Valign", valign);
   // Any case of "true", or a text whose leading integer is non-zero, sets Border; "false" and "0"
   // clear it.
   if (const char* text = element->Attribute("Border"))
      border = iequals(text, "true") || std::atoi(text) != 0;
   // Data is read only when the first child element is named Data and has text; otherwise the
   // previous data stays. An IMLObject, whose first child is a Comp, keeps its data.
   const TiXmlElement* first = element->FirstChildElement();
   if (first && std::strcmp(first->Value(), "Data") == 0 && first->GetText())
      data = gStringTable->insert(first->GetText(), true);
}

void IMLComponent::writeBoxAttributes(TiXmlElement* element) const
{
   char text[64];
   std::snprintf(text, sizeof(text), "%d %d", x, y);
   element->SetAttribute("Pos", text);
   std::snprintf(text, sizeof(text), "%d %d", width, height);
   element->SetAttribute("Size", text);
   element->SetAttribute("Opacity", opacity);
   element->SetAttribute("Rotate", rotate);
   element->SetAttribute("Halign", halign);
   element->SetAttribute("Valign", valign);
   element->SetAttribute("Border", border ? 1 : 0);
   // Empty data writes no Data element at all.
   if (data && data[0])
   {
      TiXmlElement* dataElement = new TiXmlElement("Data");
      TiXmlText* textNode = new TiXmlText(data);
      // A CDATA section cannot hold its own end marker; such a text is
      // written escaped instead and reads back the same.
      textNode->SetCDATA(!std::strstr(data, "]]>"));
      dataElement->LinkEndChild(textNode);
      element->LinkEndChild(dataElement);
   }
}

void IMLComponent::writeElement(TiXmlElement* element) const
{
   writeBoxAttributes(element);
}

bool IMLComponent::allocateClearBitmap(S32 w, S32 h, const char* operation)
{
   freeBitmap();
   if (w == 0 || h == 0) return true;
   if (w < 0 || h < 0 || w > c_maxBitmapSide || h > c_maxBitmapSide)
   {
      Con::errorf("%s - invalid size %d x %d, no bitmap built.", operation, w, h);
      // Even a refused size returns true, so compose carries on with no bitmap for this component.
      return true;
   }
   bitmap = new GBitmap(U32(w), U32(h), false, GBitmap::RGBA);
   bitmap->clear();
   return true;
}

void IMLComponent::makeErrorBitmap()
{
   freeBitmap();
   bitmap = new GBitmap(50, 50, false, GBitmap::RGBA);
   bitmap->fillRect(RectI(0, 0, 50, 50), ColorI(255, 0, 0, 255));
}

bool IMLComponent::buildBitmap()
{
   return allocateClearBitmap(width, height, "IMLComponent::buildBitmap");
}

bool IMLComponent::compose()
{
   // Children compose first, so their bitmaps exist before blending. A failing child stops the
   // whole compose at once, leaving later siblings and this bitmap unbuilt.
   for (IMLComponent* child : children)
      if (!child->compose()) return false;
   if (!buildBitmap()) return false;

   if (bitmap)
   {
      const S32 boxW = S32(bitmap->getWidth()), boxH = S32(bitmap->getHeight());
      for (IMLComponent* child : children)
      {
         if (!child->bitmap) continue;
         S32 bw = S32(child->bitmap->getWidth()), bh = S32(child->bitmap->getHeight());
         // A zero-sized child bitmap counts as 1 pixel for alignment and clipping.
         if (bw == 0) bw = 1;
         if (bh == 0) bh = 1;
         S32 dx = offsetX + child->x, dy = offsetY + child->y;
         // halign 1 centres the bitmap in the child's box: box x 10, width 100 and bitmap 40 give
         // dx = 10 + 0.5 * 60 = 40. halign 2 right-aligns to 70; any other value keeps the left
         // edge. valign works the same way vertically.
         if (child->halign == 1)
            dx = S32(F32(dx) + 0.5f * F32(child->width - bw));
         else if (child->halign == 2)
            dx += child->width - bw;
         if (child->valign == 1)
            dy = S32(F32(dy) + 0.5f * F32(child->height - bh));
         else if (child->valign == 2)
            dy += child->height - bh;
         S32 sx = 0, sy = 0, sw = bw, sh = bh;
         // Clips at the left and top: a negative dx skips that many source columns. dx = -5 with
         // bw = 40 blends columns 5 to 39 at x 0. Width and height are then capped at this
         // bitmap's size.
         if (dx < 0)
         {
            sx = -dx;
            sw -= sx;
            dx = 0;
         }
         if (dy < 0)
         {
            sy = -dy;
            sh -= sy;
            dy = 0;
         }
         if (sw > boxW) sw = boxW;
         if (sh > boxH) sh = boxH;
         if (sw <= 0 || sh <= 0) continue;
         // Opacity is a percentage: 100 blends at 1.0, 50 at 0.5.
         bitmap->blendRect(*child->bitmap, RectI(sx, sy, sw, sh), Point2I(dx, dy),
                           F32(child->opacity) * 0.01f);
      }
   }

   // Rotation and the outline apply to the finished composite, so the border follows the rotated
   // bitmap's edges.
   rotateBitmap();
   if (border && bitmap)
      bitmap->drawRect(RectI(0, 0, S32(bitmap->getWidth()), S32(bitmap->getHeight())), borderColor);
   return true;
}

void IMLComponent::rotateBitmap()
{
   // Only 1 to 3 turn; 0 and every other value leave the bitmap as it is.
   if (!bitmap || rotate < 1 || rotate > 3) return;
   const S32 w = S32(bitmap->getWidth()), h = S32(bitmap->getHeight());
   // Quarter and three-quarter turns swap the sides. For rotate 1 in a 4 x 2 bitmap (nw = 2),
   // source (0, 0) lands at (1, 0), the top-right corner.
   const S32 nw = rotate == 2 ? w : h, nh = rotate == 2 ? h : w;
   GBitmap* turned = new GBitmap(U32(nw), U32(nh), false, GBitmap::RGBA);
   turned->clear();
   for (S32 py = 0; py < h; py++)
   {
      for (S32 px = 0; px < w; px++)
      {
         ColorI c;
         if (!bitmap->getColor(U32(px), U32(py), c)) continue;
         if (rotate == 1)
            turned->setColor(U32(nw - 1 - py), U32(px), c);
         else if (rotate == 2)
            turned->setColor(U32(w - 1 - px), U32(h - 1 - py), c);
         else
            turned->setColor(U32(py), U32(nh - 1 - px), c);
      }
   }
   freeBitmap();
   bitmap = turned;
}

IMLComponent* createIMLComponent(const char* type)
{
   // Matching is case-sensitive, so "Math" yields null.
   if (!type) return nullptr;
   if (std::strcmp(type, "image") == 0) return new IMLImage;
   if (std::strcmp(type, "math") == 0) return new IMLMath;
   if (std::strcmp(type, "text") == 0) return new IMLText;
   return nullptr;
}

// ---- object ------------------------------------------------------------------------

void IMLObject::readElement(const TiXmlElement* element)
{
   IMLComponent::readElement(element);
   // New components are appended after any existing children, which is what lets
   // duplicateComponent and addComponents add to an object.
   for (const TiXmlNode* node = element->FirstChild(); node; node = node->NextSibling())
   {
      const TiXmlElement* comp = node->ToElement();
      if (!comp) break;
      IMLComponent* component = createIMLComponent(comp->Attribute("Type"));
      if (!component) break;
      component->readElement(comp);
      addChild(component);
   }
}

void IMLObject::writeElement(TiXmlElement* element) const
{
   writeBoxAttributes(element);
   for (const IMLComponent* child : children)
   {
      TiXmlElement* comp = new TiXmlElement("Comp");
      child->writeElement(comp);
      element->LinkEndChild(comp);
   }
}

bool IMLObject::buildBitmap()
{
   if (!allocateClearBitmap(width, height, "IMLObject::buildBitmap")) return false;
   // Without a bitmap or without background, the object stays cleared.
   if (!bitmap || !backgroundEnabled) return true;
   const S32 w = S32(bitmap->getWidth()), h = S32(bitmap->getHeight());
   // The frame comes from filling the whole box with backgroundColor and then filling the
   // rectangle inset by frameWidth on every side with the tint.
   bitmap->fillRect(RectI(0, 0, w, h), backgroundColor);
   // A pale tint of the frame colour inside the frame.
   auto tint = [](U8 c) { return U8(c >= 25 ? 255 : c + 230); };
   const ColorI inside(tint(backgroundColor.red), tint(backgroundColor.green), tint(backgroundColor.blue),
                       backgroundColor.alpha);
   bitmap->fillRect(RectI(frameWidth, frameWidth, w - 2 * frameWidth, h - 2 * frameWidth), inside);
   return true;
}

// ---- image -------------------------------------------------------------------------

void IMLImage::writeElement(TiXmlElement* element) const
{
   element->SetAttribute("Type", "image");
   writeBoxAttributes(element);
}

bool IMLImage::buildBitmap()
{
   // A failed load, or a Data text containing a slash, backslash, colon or "..", gives the error
   // square. Either way the result is true, so composing goes on. The component keeps the loaded
   // image's own size, which the parent aligns within the box.
   freeBitmap();
   const char* cacheDir = Con::getVariable("$ImageLibrary::cacheDir");
   const std::string name = std::string(cacheDir ? cacheDir : "") + "image_" + data;
   // The Data text comes from topic files: it names a file inside the image
   // cache folder and nothing else.
   const bool plainName = !std::strchr(data, '/') && !std::strchr(data, '\\') && !std::strchr(data, ':') &&
                          !std::strstr(data, "..");
   GBitmap* loaded = plainName ? GBitmap::loadResource(name.c_str()) : nullptr;
   if (!loaded)
   {
      Con::errorf("Failed to load %s!", name.c_str());
      makeErrorBitmap();
      return true;
   }
   bitmap = loaded;
   return true;
}

// ---- math --------------------------------------------------------------------------

void IMLMath::writeElement(TiXmlElement* element) const
{
   element->SetAttribute("Type", "math");
   writeBoxAttributes(element);
}

bool IMLMath::buildBitmap()
{
   freeBitmap();
   // A missing profile is the only case that returns false, and it stops the whole compose.
   MathMLProfile* profile = dynamic_cast<MathMLProfile*>(Sim::findObject("MathMLGuiProfile"));
   if (!profile)
   {
      Con::errorf("Failed to generate IML Math Component!  MathMLGuiProfile not found.");
      return false;
   }
   MathFormula formula;
   // A parse result of zero or less logs the formula text and shows the error square.
   if (formula.parse(data) <= 0)
   {
      Con::errorf("Failed to parse MathML!");
      Con::errorf("%s", data);
      makeErrorBitmap();
      return true;
   }
   // Layout against a 10 x 10 scratch bitmap measures the formula first. The real bitmap then adds
   // a 5-pixel margin on each side, so a 100 x 30 formula renders into 110 x 40 at (5, 5).
   GBitmap scratch(10, 10, false, GBitmap::RGBA);
   MathDrawTarget scratchTarget(scratch, *profile);
   formula.layout(scratchTarget);
   if (!allocateClearBitmap(formula.width + 10, formula.height + 10, "IMLMath::buildBitmap") || !bitmap)
      return true;
   MathDrawTarget target(*bitmap, *profile);
   formula.render(5, 5, target);
   // Glyphs arrive in the font sheet's colour; the ink is black, only its
   // coverage counts.
   for (U32 py = 0; py < bitmap->getHeight(); py++)
   {
      U8* row = bitmap->getAddress(0, S32(py));
      for (U32 px = 0; px < bitmap->getWidth(); px++)
         row[px * 4] = row[px * 4 + 1] = row[px * 4 + 2] = 0;
   }
   return true;
}
