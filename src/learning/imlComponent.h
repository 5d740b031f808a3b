#ifndef LEARNING_IMLCOMPONENT_H
#define LEARNING_IMLCOMPONENT_H

// The parts of an IML question page: a box with layered children that is
// rendered into an RGBA bitmap and blended into its parent. Objects (the
// question and answer boxes) hold image, formula and text components.

#include "core/color.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/mRect.h"
#include "platform/types.h"

class GBitmap;
class TiXmlElement;

class IMLComponent
{
public:
   // Component kinds.
   enum
   {
      ImageKind = 0,
      MathKind = 1,
      TextKind = 2
   };
   // Object kinds.
   enum
   {
      QuestionKind = 0,
      CorrectKind = 1,
      IncorrectKind = 2
   };
   // Larger sizes come only from damaged or hostile pages; they build no
   // bitmap instead of a huge allocation.
   static constexpr S32 c_maxBitmapSide = 8192;

   IMLComponent();
   virtual ~IMLComponent();
   IMLComponent(const IMLComponent&) = delete;
   IMLComponent& operator=(const IMLComponent&) = delete;

   // Size of the rendered bitmap, (0, 0) without one.
   virtual void getContentSize(S32& w, S32& h);
   // Box attributes (Pos, Size, Opacity, Rotate, Halign, Valign, Border) and
   // the Data child.
   virtual void readElement(const TiXmlElement* element);
   virtual void writeElement(TiXmlElement* element) const;
   // Children first, then the own bitmap, the children blended in, rotation
   // and outline. False only when a build fails (a missing formula profile).
   virtual bool compose();
   // A cleared bitmap of the box size (none when a side is 0).
   virtual bool buildBitmap();

   void freeBitmap();
   // Turns the bitmap by rotate quarter turns clockwise.
   void rotateBitmap();
   // Takes ownership of the child.
   void addChild(IMLComponent* child);
   // Removes and destroys child index.
   void removeChild(S32 index);

   S32 x = 0, y = 0;
   S32 width = 0, height = 0;
   S32 opacity = 100;
   S32 valign = 1;
   S32 halign = 1;
   S32 rotate = 0;
   GBitmap* bitmap = nullptr;
   InternedString data;
   Vector<IMLComponent*> children;
   IMLComponent* parent = nullptr;
   bool border = false;
   ColorI borderColor = ColorI(0, 0, 0, 255);
   bool backgroundEnabled = false;
   ColorI backgroundColor = ColorI(0, 0, 0, 255);
   S32 frameWidth = 4;
   S32 kind = -1;
   S32 offsetX = 0, offsetY = 0;

protected:
   // Replaces the bitmap with a cleared RGBA one of w x h; none (and true)
   // when a side is 0, none with an error line when a side is negative or
   // above c_maxBitmapSide.
   bool allocateClearBitmap(S32 w, S32 h, const char* operation);
   // The 50 x 50 opaque red square of a component that cannot show itself.
   void makeErrorBitmap();
   // Writes Pos .. Border and Data (after any attribute the caller set first).
   void writeBoxAttributes(TiXmlElement* element) const;
};

// A question or answer box; its children are components.
class IMLObject : public IMLComponent
{
public:
   // The box attributes, then every child node as a component until one
   // without a known Type (or one that is no element) ends the list.
   void readElement(const TiXmlElement* element) override;
   void writeElement(TiXmlElement* element) const override;
   // A blank bitmap, framed with backgroundColor when backgroundEnabled.
   bool buildBitmap() override;
};

class IMLImage : public IMLComponent
{
public:
   IMLImage() { kind = ImageKind; }
   void writeElement(TiXmlElement* element) const override;
   // Loads "$ImageLibrary::cacheDir" + "image_" + Data.
   bool buildBitmap() override;
};

class IMLMath : public IMLComponent
{
public:
   IMLMath() { kind = MathKind; }
   void writeElement(TiXmlElement* element) const override;
   // Draws the Data formula with the "MathMLGuiProfile" fonts; fails when
   // that profile is missing.
   bool buildBitmap() override;
};

// A new component for a Comp Type ("image", "math", "text"), or null.
IMLComponent* createIMLComponent(const char* type);

#endif
