#ifndef LEARNING_MATHELEMENT_H
#define LEARNING_MATHELEMENT_H

// The MathML element tree: MathElement is a node, MathFormula the root an
// owner builds from a formula text, lays out and renders into a
// MathDrawTarget.

#include "core/tVector.h"
#include "platform/types.h"

class MathDrawTarget;

class MathElement
{
public:
   Vector<MathElement*> children; // owned
   const char* tagName;           // interned
   Vector<const char*> attributes;
   MathElement* parent;
   const char* errorText; // the root's copy holds the last parse error
   S32 width;
   S32 height;
   S32 axis; // from the top of the box to the alignment line
   S32 scriptLevel;

   MathElement();
   virtual ~MathElement();
   MathElement(const MathElement&) = delete;
   MathElement& operator=(const MathElement&) = delete;

   // Characters consumed from text; 0 on failure (errorText of the root set).
   virtual S32 parse(const char* text);
   virtual void dump(S32 indent);
   // Computes width, height and axis of the subtree.
   virtual void layout(MathDrawTarget& target);
   // Draws the subtree with its top-left corner at (x, y).
   virtual void render(S32 x, S32 y, MathDrawTarget& target);

   // Sets the error text on the root of the tree.
   void setError(const char* text);
};

class MathFormula : public MathElement
{
public:
   S32 parse(const char* text) override;
};

#endif
