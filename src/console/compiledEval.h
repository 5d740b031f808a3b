#ifndef CONSOLE_COMPILEDEVAL_H
#define CONSOLE_COMPILEDEVAL_H

// Hooks of the bytecode interpreter (CodeBlock::exec runs the code).

#include "platform/types.h"

namespace Con
{
   // Registers the text of a tagged string literal and returns its tag
   // number. The interpreter keeps its own numbering until the network
   // string table installs its registrar; null restores that default.
   typedef U32 (*TagRegistrar)(const char* text);
   void setTagRegistrar(TagRegistrar registrar);

   // Nested script calls allowed before a call is refused as an overflow.
   U32 getInterpreterCallDepthLimit();
}

#endif
