#ifndef LEARNING_MATHFORMULAENGINE_H
#define LEARNING_MATHFORMULAENGINE_H

// The MathML engine behind the graphics layer's formula bitmaps.

// Installs the engine (start-up); formula bitmaps then draw real formulas.
void installMathFormulaEngine();
// Removes it again; formulas then report that they cannot be read.
void uninstallMathFormulaEngine();

#endif
