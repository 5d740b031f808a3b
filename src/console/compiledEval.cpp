// The bytecode interpreter: a stack machine over the code words of a code
// block, with a float stack, an integer stack and the string stack as its
// string register. Every stack and buffer is bounded: an overflow is a
// script error that abandons the running call, never a crash.

#include "console/compiledEval.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(_MSC_VER)
#include <intrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "console/codeBlock.h"
#include "console/telnetDebugger.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simDataBlock.h"
#include "console/simDictionary.h"
#include "console/simObject.h"
#include "console/simSet.h"
#include "console/stringStack.h"
#include "core/numberText.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"

using namespace Compiler;

// Computed goto where the compiler has it (GCC, Clang); the switch elsewhere
// (and where KG_SWITCH_DISPATCH asks for it, to test that form). Each
// handler is a case of the switch and, with computed goto, a label.
#if defined(__GNUC__) && !defined(KG_SWITCH_DISPATCH)
#define KG_COMPUTED_GOTO 1
#define OPCODE_LABEL(op) L_##op:
#else
#define KG_COMPUTED_GOTO 0
#define OPCODE_LABEL(op)
#endif
#define OPCODE(op) \
   case op:        \
      OPCODE_LABEL(op)

namespace
{
   enum Limits
   {
      // Entries of the float and integer stacks; index 0 is never a value.
      ValueStackSize = 1024,
      // Nested script calls (call frames).
      MaxCallDepth = 1024,
      FieldIndexSize = 256,
      TraceLineSize = 1024,
      // Digits of a tag number that fit the constant slot after the marker.
      MaxTagDigits = 5,
      // The length the compiler gives a shorter tagged text.
      MinTaggedSlot = MaxTagDigits + 2,
   };

   // Native stack the nested runs may take below the outermost one before a
   // call is refused like one past the frame limit. Both programs' main
   // threads have 8 MiB; an optimised run takes about 1 KiB, so only builds
   // with much larger frames (sanitizers, no optimisation) reach this first.
   const size_t NativeStackBudget = size_t(6) << 20;

   // Objects of the `new` statements being run, outermost first, each held
   // from its placement to the end of its block: a script called meanwhile
   // (its onAdd, a child's) may delete it, and the rest of the statement
   // still reads it (null for a block placed without an object).
   Vector<SimObject*> gPlacedObjects;

   F64 gFloatStack[ValueStackSize];
   U32 gIntStack[ValueStackSize];
   U32 gFloatTop = 0;
   U32 gIntTop = 0;

   char gTraceLine[TraceLineSize];

   // Runs in progress (script calls, eval and exec nest on the native stack).
   U32 gExecNesting = 0;
   // Frame address of the outermost run in progress.
   uintptr_t gOutermostFrame = 0;

   // A function's result that is "%d" of gPendingValue, its text not yet
   // written to the string stack: set as a run returns, taken by the CALL
   // that ran it (as a number where the next instruction converts it) or
   // written as that run ends when it was not called from a script.
   bool gPendingResult = false;
   S32 gPendingValue = 0;

   // Set by FUSED_ARG_FRAME_LONE_NUMBER, whose frame is not yet open; its
   // F_TO_S, reached without a call or a jump between, takes it.
   bool gDeferredArgFrame = false;

   // Set by a lone-number call whose argument is formatInt's text of
   // gLoneIntValue, not yet written to the string stack's argument room
   // (see StringStack::setLoneIntArgRoom): the run it starts binds the
   // parameter from the number and writes the text only where it is read
   // (a trace line, a fresh frame). Taken as the run begins.
   bool gLoneIntArg = false;
   S32 gLoneIntValue = 0;

   // Set by FUSED_ARG_FRAME_TEXT_NUMBER, whose frame is not yet open: the
   // variable whose text is the first argument. Its conversion, reached
   // without a call or a jump between, takes it.
   VariableEntry* gDeferredTextArg = nullptr;

   // The string register after a FUSED_APPEND_END: until the string stack
   // changes again (its change count moves), it stands for entry's text as
   // the append left it, which is written only where a reader may come
   // (an argument frame, whose callee may return the text it finds, and
   // the end of a run).
   struct OwedRegister
   {
      VariableEntry* entry = nullptr;
      const char* text = nullptr;
      U32 length = 0;
      U32 changes = 0;
      S32 value = 0;
   };
   OwedRegister gOwedRegister;

   // Stands in gOwedRegister.entry for a dropped call result, "%d" of
   // gOwedRegister.value, whose text is not yet written (see
   // FUSED_S_DROP_UNREAD). It is owed, like an append's text, to an argument
   // frame, whose callee may return the text it finds (a script function
   // that sets the register first never does), and to the end of a run.
   VariableEntry gOwedResult(nullptr);

   inline void writeOwedRegister(StringStack& strings)
   {
      if (!gOwedRegister.entry)
         return;
      VariableEntry* entry = gOwedRegister.entry;
      gOwedRegister.entry = nullptr;
      if (strings.getChangeCount() != gOwedRegister.changes)
         return;
      if (entry == &gOwedResult)
         strings.setIntValue(U32(gOwedRegister.value));
      else if (entry->mType == VariableEntry::TypeInternalString && entry->mStringValue == gOwedRegister.text &&
               entry->mStringLength == gOwedRegister.length)
         strings.setStringValue(gOwedRegister.text, gOwedRegister.length);
   }

   // An owed append text only.
   inline void writeOwedText(StringStack& strings)
   {
      if (gOwedRegister.entry != &gOwedResult)
         writeOwedRegister(strings);
   }

   // An owed result, for a frame that the script function entry gets.
   inline void settleOwedResult(StringStack& strings, const NamespaceEntry* entry)
   {
      if (gOwedRegister.entry != &gOwedResult)
         return;
      const CodeBlock* callee = entry->mCode;
      if (callee->localSlots && callee->localSlots[entry->mFunctionOffset] == CodeBlock::SetsRegisterFirst)
         gOwedRegister.entry = nullptr;
      else
         writeOwedRegister(strings);
   }

   // FUSED_APPEND_END for a bound variable: the register gets the joined
   // text and the variable takes it, as the plain store does. The text
   // after the register's start (length bytes) is the appended part.
   void appendToBound(StringStack& strings, VariableEntry* variable, U32 length)
   {
      // Kept first: the variable's text may be formatted at the register.
      Vector<char> joined;
      joined.setSize(length + 1);
      memcpy(joined.address(), strings.getStringValue(), size_t(length) + 1);
      const char* current = variable->getStringValue();
      const U32 currentLength = U32(strlen(current));
      joined.setSize(currentLength + length + 1);
      memmove(joined.address() + currentLength, joined.address(), size_t(length) + 1);
      memcpy(joined.address(), current, currentLength);
      strings.setStringValue(joined.address());
      variable->setStringValue(strings.getStringValue());
   }

   void writePendingResult(StringStack& strings)
   {
      if (gPendingResult)
      {
         gPendingResult = false;
         strings.setIntValue(U32(gPendingValue));
      }
   }

   // This function's frame (the real stack, also under sanitizers that move
   // locals elsewhere).
#if defined(__GNUC__)
#define KG_FRAME_ADDRESS() uintptr_t(__builtin_frame_address(0))
#else
#define KG_FRAME_ADDRESS() uintptr_t(_AddressOfReturnAddress())
#endif

   // Tag numbers of tagged script strings until the network string table
   // registers them itself.
   Vector<InternedString> gScriptTags;

   U32 defaultTagRegistrar(const char* text)
   {
      InternedString interned = gStringTable->insert(text, true);
      for (U32 i = 0; i < gScriptTags.size(); i++)
         if (gScriptTags[i] == interned)
            return i + 1;
      gScriptTags.push_back(interned);
      return gScriptTags.size();
   }

   Con::TagRegistrar gTagRegistrar = defaultTagRegistrar;

   // Appends text to the trace line, truncating at its size.
   void traceAppend(const char* text)
   {
      const size_t used = strlen(gTraceLine);
      if (used + 1 >= sizeof(gTraceLine))
         return;
      const size_t room = sizeof(gTraceLine) - used - 1;
      strncat(gTraceLine, text ? text : "", room);
   }

   // Starts a trace line: the prefix, then the function's name as the
   // trace shows it, and its "(".
#if defined(__GNUC__)
   __attribute__((noinline, cold))
#endif
   void traceCall(const char* prefix, const char* packageName, Namespace* nameSpace, const char* name)
   {
      gTraceLine[0] = 0;
      traceAppend(prefix);
      if (packageName)
      {
         traceAppend("[");
         traceAppend(packageName);
         traceAppend("]");
      }
      if (nameSpace && nameSpace->mName)
      {
         traceAppend(nameSpace->mName);
         traceAppend("::");
      }
      traceAppend(name);
      traceAppend("(");
   }

   InternedString identAt(const CodeWord word)
   {
      return reinterpret_cast<InternedString>(word);
   }

   const char* orEmpty(const char* text)
   {
      return text ? text : "";
   }

   // Names of a namespace and its parents joined by " -> " into buffer.
   void namespaceChain(Namespace* ns, char* buffer, U32 size)
   {
      buffer[0] = 0;
      for (Namespace* walk = ns; walk; walk = walk->mParent)
      {
         if (walk != ns)
            Platform::stringJoin(buffer, size, buffer, " -> ", nullptr);
         Platform::stringJoin(buffer, size, buffer, orEmpty(walk->mName), nullptr);
      }
   }

#if defined(__GNUC__)
#define KG_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KG_ALWAYS_INLINE inline
#endif

   // NumberText::formatsAsInt in fewer steps: the truncated value converts
   // back to the same bits only where it was whole (and not -0), and the
   // range is one unsigned compare. *integral is written either way.
   KG_ALWAYS_INLINE bool formatsAsIntFast(F64 value, S32* integral)
   {
#if defined(__SSE2__) && defined(__x86_64__)
      const S32 whole = _mm_cvttsd_si32(_mm_set_sd(value));
      const F64 back = F64(whole);
      U64 backBits;
      U64 valueBits;
      memcpy(&backBits, &back, sizeof(backBits));
      memcpy(&valueBits, &value, sizeof(valueBits));
      *integral = whole;
      return backBits == valueBits && U32(whole) + 999999u <= 1999998u;
#else
      if (!(value > -1e6 && value < 1e6))
         return false;
      *integral = S32(value);
      return F64(*integral) == value && (*integral != 0 || !std::signbit(value));
#endif
   }

   // The dynamic field entry a field instruction reached last, by the
   // instruction's ip. Every part of the key is checked, so a slot shared by
   // two sites costs only a look-up: the same stamp (no other table ever
   // has it; its entries and its object's field flags unchanged since) and
   // the same field name. A null entry sends the instruction through the
   // object's field access.
   struct FieldSite
   {
      U64 stamp;
      InternedString name;
      DynamicFieldTable::Entry* entry;
   };
   enum
   {
      FieldSiteCount = 64,
   };
   FieldSite gFieldSites[FieldSiteCount];

   // The object that the last fused object selection found for a variable
   // through its site, under the generation then (variable null after any
   // other way): see FUSED_SAME_OBJECT_FIELD_LOAD_F.
   struct SameObject
   {
      VariableEntry* variable = nullptr;
      SimObject* object = nullptr;
      U64 generation = 0;
   };
   SameObject gSameObject;

   // The entry the last FIELD_LOAD_F read, null where it read none (another
   // kind of field, an index, no object): a store right after it to the
   // same field reaches the same entry.
   DynamicFieldTable::Entry* gLoadedFieldEntry = nullptr;

   // The entry of object's dynamic field name, or null for any other case
   // (declared field, fields off, field not set).
   KG_ALWAYS_INLINE DynamicFieldTable::Entry* siteFieldEntry(U32 ip, SimObject* object, InternedString name)
   {
      FieldSite& site = gFieldSites[ip % FieldSiteCount];
      const DynamicFieldTable* table = object->getFieldDictionary();
      if (table && site.stamp == table->getStamp() && site.name == name)
         return site.entry;
      DynamicFieldTable::Entry* entry = object->findDynamicEntry(name);
      // Stamps start at 1: a site without a table never holds.
      site.stamp = table ? table->getStamp() : 0;
      site.name = name;
      site.entry = entry;
      return entry;
   }

   // A field load of the instruction at ip; index is "" for none.
   KG_ALWAYS_INLINE const char* loadField(U32 ip, SimObject* object, InternedString name, const char* index)
   {
      if (index[0])
         return object->getDataField(name, index);
      DynamicFieldTable::Entry* entry = siteFieldEntry(ip, object, name);
      return entry ? entry->getValue() : object->getDataField(name, nullptr);
   }

   // A field store of the instruction at ip; index is "" for none.
   KG_ALWAYS_INLINE void storeField(U32 ip, SimObject* object, InternedString name, const char* index,
                                    const char* text)
   {
      if (!object || !name)
         return;
      // An empty text removes the entry: the object does that.
      DynamicFieldTable::Entry* entry = index[0] || !text[0] ? nullptr : siteFieldEntry(ip, object, name);
      if (entry)
         object->getFieldDictionary()->setEntryValue(entry, text);
      else
      {
         CodeBlock::smSiteIp = ip;
         object->setDataField(name, index[0] ? index : nullptr, text);
      }
   }

   KG_ALWAYS_INLINE U64 loadWord(const char* at)
   {
      U64 word;
      memcpy(&word, at, 8);
      return word;
   }

   // Equal count bytes (1 to ObjectSiteTextSize) of a and b, a word at a time
   // once count allows; the last word may overlap the ones before it.
   KG_ALWAYS_INLINE bool sameBytes(const char* a, const char* b, U32 count)
   {
      static_assert(CodeBlock::ObjectSiteTextSize <= 32, "four words cover a site's text");
      if (count < 8)
      {
         for (U32 i = 0; i < count; i++)
            if (a[i] != b[i])
               return false;
         return true;
      }
      U64 differ = (loadWord(a) ^ loadWord(b)) | (loadWord(a + count - 8) ^ loadWord(b + count - 8));
      if (count > 16)
         differ |= loadWord(a + 8) ^ loadWord(b + 8);
      if (count > 24)
         differ |= loadWord(a + 16) ^ loadWord(b + 16);
      return differ == 0;
   }

   // Whether the object site of the reference at ip holds reference's
   // object: the same text (compared with its 0 byte, so the reference's
   // length need not be known) under the current generation. readable:
   // bytes at reference that may be read.
   KG_ALWAYS_INLINE bool objectSiteHolds(const CodeBlock::ObjectSite& site, U32 ip, const char* reference,
                                        size_t readable)
   {
      return site.ip == ip && site.generation == SimNameDictionary::getGeneration() && site.length < readable &&
             sameBytes(site.text, reference, site.length + 1);
   }

   // Sim::findObject of reference (length characters), kept in the site when
   // the look-up may be kept: a plain name or id, short enough for the site,
   // while the object tree exists. The generation is read before the
   // look-up, so a change during it only costs a later look-up.
#if defined(__GNUC__)
   __attribute__((noinline))
#endif
   SimObject* findSiteObject(CodeBlock::ObjectSite& site, U32 ip, const char* reference, U32 length)
   {
      const U64 generation = SimNameDictionary::getGeneration();
      SimObject* object = Sim::findObject(reference, length);
      if (length - 1 < U32(CodeBlock::ObjectSiteTextSize) - 1 && Sim::isActive() &&
          !memchr(reference, '/', length))
      {
         site.ip = ip;
         site.length = length;
         site.generation = generation;
         site.object = object;
         memcpy(site.text, reference, size_t(length) + 1);
      }
      return object;
   }

   // The method name of the call at ip finds in ns. The site's name is
   // fixed, so (namespace, sequence) decides the entry.
   KG_ALWAYS_INLINE NamespaceEntry* siteMethod(CodeBlock::MethodSite* sites, U32 ip, Namespace* ns,
                                               InternedString name)
   {
      CodeBlock::MethodSite& site = sites[ip % CodeBlock::MethodSiteCount];
      const U32 sequence = Namespace::getCacheSequence();
      if (site.ip == ip && site.ns == ns && site.sequence == sequence && site.entry)
         return site.entry;
      NamespaceEntry* entry = ns->lookup(name);
      site.ip = ip;
      site.ns = ns;
      // A look-up may build tables but never moves the sequence.
      site.sequence = sequence;
      site.entry = entry;
      return entry;
   }

   // The script function that the CALL at callIp of block runs when its
   // first argument is text (length characters, readable bytes from text
   // on): a method call's (*object gets the object text names) or a plain
   // call's resolved one. Null for anything else (no object, no method, a
   // native or bodiless one, a parent call), which the CALL itself handles.
   KG_ALWAYS_INLINE NamespaceEntry* scriptCallee(CodeBlock* block, U32 callIp, const char* text, U32 length,
                                                 size_t readable, SimObject** object)
   {
      const CodeWord* code = block->code;
      const U32 callKind = U32(code[callIp + 3]);
      NamespaceEntry* entry = nullptr;
      *object = nullptr;
      if (callKind == MethodCall)
      {
         CodeBlock::ObjectSite& site = block->objectSites[callIp % CodeBlock::ObjectSiteCount];
         SimObject* found = objectSiteHolds(site, callIp, text, readable)
                               ? site.object
                               : findSiteObject(site, callIp, text, length);
         InternedString name = identAt(code[callIp + 1]);
         Namespace* ns = found ? found->getNamespace() : nullptr;
         if (!ns || !name)
            return nullptr;
         *object = found;
         entry = siteMethod(block->methodSites, callIp, ns, name);
      }
      else if (callKind == FunctionCall)
         entry = reinterpret_cast<NamespaceEntry*>(code[callIp + 2]);
      if (entry && entry->mType == NamespaceEntry::ScriptFunctionType && entry->mFunctionOffset && entry->mCode)
         return entry;
      return nullptr;
   }

   // NumberText::toFloat of a field's text; an entry that holds its text as
   // a whole number gives the number without reading the text. *loaded:
   // the entry read, or null.
   KG_ALWAYS_INLINE F64 loadFieldFloat(U32 ip, SimObject* object, InternedString name, const char* index,
                                       DynamicFieldTable::Entry** loaded)
   {
      *loaded = nullptr;
      if (index[0])
         return NumberText::toFloat(object->getDataField(name, index));
      DynamicFieldTable::Entry* entry = siteFieldEntry(ip, object, name);
      if (!entry)
         return NumberText::toFloat(object->getDataField(name, nullptr));
      *loaded = entry;
      return entry->holdsWhole ? F64(entry->whole) : NumberText::toFloat(entry->getValue());
   }

   // storeField of text, which is "%d" of whole: an entry takes the
   // number, its text written when something reads it.
   KG_ALWAYS_INLINE void storeFieldWhole(U32 ip, SimObject* object, InternedString name, const char* index,
                                         const char* text, S32 whole)
   {
      if (!object || !name)
         return;
      DynamicFieldTable::Entry* entry = index[0] ? nullptr : siteFieldEntry(ip, object, name);
      if (entry)
         entry->storeWhole(whole);
      else
      {
         CodeBlock::smSiteIp = ip;
         object->setDataField(name, index[0] ? index : nullptr, text);
      }
   }

   // The store of a whole number into an existing entry alone, for a store
   // whose text in the string register is never read: false where the
   // store needs the text (no entry of a dynamic field to take the number).
   KG_ALWAYS_INLINE bool storeFieldNumber(U32 ip, SimObject* object, InternedString name, const char* index,
                                          S32 whole)
   {
      if (!object || !name || index[0])
         return false;
      DynamicFieldTable::Entry* entry = siteFieldEntry(ip, object, name);
      if (!entry)
         return false;
      entry->storeWhole(whole);
      return true;
   }

   // storeField of a text whose length is known.
   KG_ALWAYS_INLINE void storeFieldText(U32 ip, SimObject* object, InternedString name, const char* index,
                                        const char* text, U32 length)
   {
      if (!object || !name)
         return;
      DynamicFieldTable::Entry* entry = index[0] || !text[0] ? nullptr : siteFieldEntry(ip, object, name);
      if (entry)
         object->getFieldDictionary()->setEntryValue(entry, text, length);
      else
      {
         CodeBlock::smSiteIp = ip;
         object->setDataField(name, index[0] ? index : nullptr, text);
      }
   }

   // Variables named at run time ($a[%i]) found again without interning
   // their names: a two-way cache from a name's text to the entry its
   // selection found in a table, valid while that table's serial stays the
   // same (no entry of it has gone since).
   enum
   {
      NamedVariableSetCount = 4096,
      NamedVariableTextSize = 32,
   };
   struct NamedVariableSlot
   {
      const VariableHashTable* table = nullptr;
      U64 serial = 0;
      VariableEntry* entry = nullptr;
      U32 length = 0;
      char text[NamedVariableTextSize];
   };
   // The newer way of a set first.
   NamedVariableSlot gNamedVariables[NamedVariableSetCount][2];

   // The set of a name of 1 to NamedVariableTextSize characters.
   KG_ALWAYS_INLINE NamedVariableSlot* namedVariableSet(const char* text, U32 length)
   {
      U64 key = length;
      if (length < 8)
         for (U32 i = 0; i < length; i++)
            key = key * 131 + U8(text[i]);
      else
      {
         key ^= loadWord(text) * 0x9E3779B97F4A7C15ull;
         key ^= loadWord(text + length - 8) * 0xC2B2AE3D27D4EB4Full;
         if (length > 16)
            key ^= loadWord(text + 8) * 0x165667B19E3779F9ull;
         if (length > 24)
            key ^= loadWord(text + 16) * 0x27D4EB2F165667C5ull;
         key ^= key >> 29;
      }
      key *= 0x9E3779B97F4A7C15ull;
      return gNamedVariables[U32(key >> 40) % NamedVariableSetCount];
   }

   KG_ALWAYS_INLINE bool namedVariableHolds(const NamedVariableSlot& slot, const VariableHashTable* table,
                                            const char* text, U32 length)
   {
      return slot.table == table && slot.serial == table->serial && slot.length == length &&
             sameBytes(slot.text, text, length);
   }

   // Array elements with a whole-number index (an integer variable's, or a
   // float variable's whose "%g" is its "%d"), found by the array's name
   // and the number: no name text is built. Filled from the text cache,
   // valid on the same terms.
   enum
   {
      IndexedVariableSetCount = 2048,
   };
   struct IndexedVariableSlot
   {
      InternedString prefix = nullptr;
      const VariableHashTable* table = nullptr;
      U64 serial = 0;
      VariableEntry* entry = nullptr;
      S32 index = 0;
   };
   // The newer way of a set first.
   IndexedVariableSlot gIndexedVariables[IndexedVariableSetCount][2];

   KG_ALWAYS_INLINE IndexedVariableSlot* indexedVariableSet(InternedString prefix, S32 index)
   {
      // Neighbouring indices of one array take neighbouring sets: a loop
      // over an array walks the cache in order.
      const U64 base = (U64(uintptr_t(prefix)) * 0xC2B2AE3D27D4EB4Full) >> 40;
      return gIndexedVariables[U32(base + U64(U32(index))) % IndexedVariableSetCount];
   }

   // The table a selection of the name text (length characters) looks in
   // where the cache may serve it, else null.
   KG_ALWAYS_INLINE const VariableHashTable* namedVariableTable(const char* text, U32 length)
   {
      if (length - 1 >= U32(NamedVariableTextSize))
         return nullptr;
      if (text[0] == '$')
         return gEvalState.globalVars.mHashTable;
      return gEvalState.getStackDepth() ? gEvalState.stack.last()->mHashTable : nullptr;
   }

   // The cached entry of the name text in table (not null), else null.
   KG_ALWAYS_INLINE VariableEntry* findNamedVariable(NamedVariableSlot* set, const VariableHashTable* table,
                                                    const char* text, U32 length)
   {
      if (namedVariableHolds(set[0], table, text, length))
         return set[0].entry;
      if (namedVariableHolds(set[1], table, text, length))
         return set[1].entry;
      return nullptr;
   }

   // VAR_SELECT (create false) or VAR_SELECT_CREATE of name, the instruction
   // at ip of block: the variable, or null with the warning it calls for.
   KG_ALWAYS_INLINE VariableEntry* selectVariable(CodeBlock* block, U32 ip, InternedString name, bool create,
                                                 VariableTable* localFrame)
   {
      // A function's local keeps its entry in the frame's slot (only a "%"
      // name has one).
      if (const U32 slot = block->localSlots[ip])
         if (localFrame)
            if (VariableEntry* entry = localFrame->selectSlot(slot - 1, name, create))
               return entry;
      if (!name)
         return nullptr;
      VariableTable* table = name[0] == '$' ? &gEvalState.globalVars : localFrame;
      if (!table)
      {
         if (create)
            Con::typedWarnf(Con::Script, "Accessing local variable in global scope... failed: %s", name);
         else if (Con::warnUndefinedVariables)
            Con::typedWarnf(Con::Script, "Variable referenced before assignment: %s", name);
         return nullptr;
      }
      // A site keeps finding the same entry while its table lives unchanged
      // (same serial).
      CodeBlock::VariableSite& site = block->variableSites[ip % CodeBlock::VariableSiteCount];
      if (site.ip == ip && site.serial == table->mHashTable->serial)
         return site.entry;
      VariableEntry* entry = create ? table->add(name) : table->lookup(name);
      if (entry)
      {
         site.ip = ip;
         site.serial = table->mHashTable->serial;
         site.entry = entry;
      }
      else if (Con::warnUndefinedVariables)
         Con::typedWarnf(Con::Script, "Variable referenced before assignment: %s", name);
      return entry;
   }

   // Compiler::floatToU32 inline: truncated toward zero, low 32 bits, 0
   // from 2^63 in magnitude on and for NaN.
   KG_ALWAYS_INLINE U32 truncateToU32(F64 value)
   {
#if defined(__SSE2__) && defined(__x86_64__)
      // The instruction gives 2^63 (low 32 bits 0) for what has no S64.
      return U32(U64(_mm_cvttsd_si64(_mm_set_sd(value))));
#else
      const F64 Limit = 9223372036854775808.0;
      if (!(value < Limit && value > -Limit))
         return 0;
      return U32(U64(S64(value)));
#endif
   }

   // VAR_STORE_F and VAR_STORE_U: a variable that already holds a number of
   // that kind has no text to free, so it takes the value in place.
   KG_ALWAYS_INLINE void storeFloat(VariableEntry* variable, F64 value)
   {
      const F32 stored = F32(value);
      if (variable->mType == VariableEntry::TypeInternalFloat)
      {
         variable->mFloatValue = stored;
         variable->mIntValue = truncateToU32(stored);
      }
      else
         variable->setFloatValue(stored);
   }

   KG_ALWAYS_INLINE void storeInt(VariableEntry* variable, U32 value)
   {
      if (variable->mType == VariableEntry::TypeInternalInt)
      {
         variable->mIntValue = value;
         variable->mFloatValue = F32(value);
      }
      else
         variable->setIntValue(value);
   }

   // VAR_LOAD_S: numbers are formatted as their console types format them
   // ("%g" of the F32, "%d"), straight into the register; a text's length
   // is known.
   KG_ALWAYS_INLINE void loadVariableText(StringStack& strings, VariableEntry* variable)
   {
      if (!variable)
         strings.setStringValue("", 0);
      else if (variable->mType == VariableEntry::TypeInternalString)
         strings.setStringValue(variable->mStringValue, variable->mStringLength);
      else if (variable->mType == VariableEntry::TypeInternalFloat)
         strings.setFloatValue(F64(variable->mFloatValue));
      else if (variable->mType == VariableEntry::TypeInternalInt)
         strings.setIntValue(variable->mIntValue);
      else
         strings.setStringValue(variable->getStringValue());
   }

   KG_ALWAYS_INLINE F64 loadFloat(VariableEntry* variable)
   {
      return variable ? F64(variable->getFloatValue()) : 0.0;
   }

   // a is the top of the stack (the left operand), b the value below it.
   KG_ALWAYS_INLINE F64 applyArithmetic(CodeWord op, F64 a, F64 b)
   {
      if (op == ADD)
         return a + b;
      if (op == SUB)
         return a - b;
      return op == MUL ? a * b : a / b;
   }

   KG_ALWAYS_INLINE bool applyCompare(CodeWord op, F64 a, F64 b)
   {
      switch (op)
      {
         case CMP_EQ: return a == b;
         case CMP_GT: return a > b;
         case CMP_GE: return a >= b;
         case CMP_LT: return a < b;
         case CMP_LE: return a <= b;
         default: return a != b;
      }
   }

   KG_ALWAYS_INLINE U32 applyIntOperator(CodeWord op, U32 a, U32 b)
   {
      switch (op)
      {
         case BIT_XOR: return a ^ b;
         // A zero divisor gives 0 rather than a trap.
         case MOD: return b ? a % b : 0;
         case BIT_AND: return a & b;
         case BIT_OR: return a | b;
         case SHIFT_RIGHT: return a >> (b & 31);
         case SHIFT_LEFT: return a << (b & 31);
         case LOGICAL_AND: return (a && b) ? 1 : 0;
         default: return (a || b) ? 1 : 0;
      }
   }

   // The native storage bound to $Con::File and $Con::Root (interned
   // texts), found again whenever the global table may have lost an entry
   // (its serial moved); null while either is not bound as a string.
   struct FileVariables
   {
      U64 serial = 0;
      const InternedString* file = nullptr;
      const InternedString* root = nullptr;
   };
   FileVariables gFileVariables;

   const InternedString* boundString(const char* name)
   {
      VariableEntry* entry = gEvalState.globalVars.lookup(gStringTable->insert(name));
      return entry && entry->mType == TypeString ? static_cast<const InternedString*>(entry->mDataPtr) : nullptr;
   }

#if defined(__GNUC__)
   __attribute__((noinline))
#endif
   void setFileVariablesSlow(CodeBlock* block, U64 serial)
   {
      if (gFileVariables.serial != serial)
      {
         gFileVariables.file = boundString("$Con::File");
         gFileVariables.root = boundString("$Con::Root");
         gFileVariables.serial = gFileVariables.file && gFileVariables.root ? serial : 0;
      }
      Con::setRunningFileVariables(block->name, block->modPath);
   }

   KG_ALWAYS_INLINE void setConsoleFileVariables(CodeBlock* block)
   {
      if (!block || !block->name)
         return;
      // Calls within one file find both already holding the block's names
      // (the pointers setting them would compare): no call into the console.
      const U64 serial = gEvalState.globalVars.mHashTable->serial;
      if (gFileVariables.serial != serial || *gFileVariables.file != block->name ||
          *gFileVariables.root != block->modPath)
         setFileVariablesSlow(block, serial);
   }

#if KG_COMPUTED_GOTO
   // The interpreter's two dispatch tables from its handlers (count
   // FusedEnd): instructions that name their own ip, and in a run that checks
   // its stacks every instruction, go through withInstructionIp first. Out of
   // line so that none of it stays in the run's own code.
   __attribute__((noinline, cold)) void fillDispatchTables(const void** plain, const void** checking,
                                                           const void* const* handlers,
                                                           const void* withInstructionIp)
   {
      for (U32 i = 0; i < U32(CodeBlock::FusedEnd); i++)
      {
         plain[i] = handlers[i];
         checking[i] = withInstructionIp;
      }
      // CALL records its own.
      const U32 namingIp[] = {NEW_OBJECT, PLACE_OBJECT, PUSH_TAGGED_S, CALL_UNRESOLVED,
                              BREAKPOINT, STR_REWIND, STR_REWIND_TERMINATE, STR_COMPARE};
      for (U32 op : namingIp)
         plain[op] = withInstructionIp;
   }
#endif

   const char* scriptExecFunction(CodeBlock* block, U32 functionOffset, const char* functionName,
                                  Namespace* nameSpace, S32 argc, const char** argv, const char* packageName)
   {
      if (!block || argc < 1 || !argv)
         return "";
      return block->exec(functionOffset, functionName, nameSpace, U32(argc), argv, false, packageName, -1);
   }

   struct InterpreterInstaller
   {
      InterpreterInstaller()
      {
         // The compiler's part of the table must be in place first, or it
         // would later overwrite ours with its defaults.
         installScriptCompiler();
         Con::ScriptInterface script = Con::getScriptInterface();
         script.execFunction = scriptExecFunction;
         Con::setScriptInterface(script);
      }
   };
   InterpreterInstaller gInterpreterInstaller;
}

namespace Con
{
   void setTagRegistrar(TagRegistrar registrar)
   {
      gTagRegistrar = registrar ? registrar : defaultTagRegistrar;
   }

   U32 getInterpreterCallDepthLimit()
   {
      return MaxCallDepth;
   }
}

// ---------------------------------------------------------------------------
const char* CodeBlock::exec(U32 ip, const char* functionName, Namespace* thisNamespace, U32 argc,
                            const char** argv, bool noCalls, InternedString packageName, S32 frameSelector)
{
   // The stack outlives every run; its first use builds it.
   static StringStack& strings = getStringStack();

   const bool loneInt = gLoneIntArg;
   gLoneIntArg = false;

   // A call beyond the frame limit or the native stack budget is refused
   // before anything changes, so that runaway recursion unwinds instead of
   // exhausting the native stack (which grows down).
   const uintptr_t frame = KG_FRAME_ADDRESS();
   if (gExecNesting == 0)
      gOutermostFrame = frame;
   if (gExecNesting >= MaxCallDepth || (frame < gOutermostFrame && gOutermostFrame - frame > NativeStackBudget))
   {
      Con::typedErrorf(Con::General, "%s: Script call stack overflow (%d frames) calling %s; call abandoned.",
                       getFileLine(ip), S32(gExecNesting), orEmpty(functionName));
      strings.setStringValue("");
      // A refused top-level run still releases its block.
      incRefCount();
      decRefCount();
      return strings.getStringValue();
   }

   // Code is checked once, before its first run.
   if (!opcodes && !prepareOpcodes())
   {
      Con::typedErrorf(Con::General, "CodeBlock::exec - malformed code in %s; not run.", name ? name : "<input>");
      strings.setStringValue("");
      incRefCount();
      decRefCount();
      return strings.getStringValue();
   }

   // incRefCount inline; the exit's release matches it.
   refCount++;
   gExecNesting++;
   strings.clearArgBuffer();

   const U32 entryFloatTop = gFloatTop;
   const U32 entryIntTop = gIntTop;
   const U32 entryPlacedDepth = gPlacedObjects.size();
   const U32 entryStartDepth = strings.getStartStackDepth();
   const U32 entryFrameDepth = strings.getFrameDepth();

   InternedString fnName = nullptr;
   bool pushedFrame = false;
   // Local names of this run live in the innermost frame, which stays the
   // same while it runs (nested calls pop what they push).
   VariableTable* localFrame;
   const char* curStrings;
   U32 curStringsSize;
   F64* curFloats;
   U32 curFloatsCount;

   if (argv)
   {
      // Header from the name word: name, namespace, package, has-body,
      // end ip, parameter count, parameter names. A script's call reaches
      // a header that DEFINE_FUNCTION named in checked code.
      if (frameSelector != CallFromScript &&
          (U64(ip) + 6 > codeSize || U64(ip) + 6 + code[ip + 5] > codeSize))
      {
         gExecNesting--;
         decRefCount();
         strings.setStringValue("");
         return strings.getStringValue();
      }
      fnName = identAt(code[ip]);
      const U32 paramCount = U32(code[ip + 5]);
      const U32 passed = getMin(argc ? argc - 1 : 0, paramCount);

      if (gEvalState.traceOn)
      {
         if (loneInt)
            StringStack::writeLoneIntArg(argv, gLoneIntValue);
         traceCall("Entering ", packageName, thisNamespace, fnName);
         for (U32 i = 0; i < passed; i++)
         {
            if (i)
               traceAppend(", ");
            traceAppend(argv[i + 1]);
         }
         traceAppend(")");
         Con::printf("%s", gTraceLine);
      }

      const uintptr_t* params = code + ip + 6;
      const U8* paramSlots = localSlots + ip + 6;
      localFrame = loneInt ? gEvalState.pushKeptCallFrameInt(fnName, thisNamespace, passed, params, paramSlots,
                                                             gLoneIntValue, const_cast<char*>(argv[1]))
                           : gEvalState.pushKeptCallFrame(fnName, thisNamespace, passed, params, paramSlots, argv);
      if (!localFrame)
      {
         if (loneInt)
            StringStack::writeLoneIntArg(argv, gLoneIntValue);
         gEvalState.pushCallFrame(fnName, thisNamespace, passed, params, paramSlots, argv);
         localFrame = gEvalState.stack.last();
      }
      pushedFrame = true;
      ip += 6 + paramCount;
      curStrings = functionStrings;
      curStringsSize = functionStringsSize;
      curFloats = functionFloats;
      curFloatsCount = functionFloatsCount;
   }
   else
   {
      if (frameSelector < 0)
      {
         gEvalState.pushFrame(nullptr, nullptr);
         pushedFrame = true;
      }
      else if (gEvalState.getStackDepth())
      {
         const S32 index = S32(gEvalState.getStackDepth()) - frameSelector - 1;
         if (index >= 0)
         {
            gEvalState.pushFrameRef(index);
            pushedFrame = true;
         }
      }
      curStrings = globalStrings;
      curStringsSize = globalStringsSize;
      curFloats = globalFloats;
      curFloatsCount = globalFloatsCount;
      localFrame = gEvalState.getStackDepth() ? gEvalState.stack.last() : nullptr;
   }

   // The debugger keeps its own frame list for calls and fresh top-level
   // runs; without a connection both calls do nothing.
   const bool debuggerFrame = frameSelector < 0;
   if (TelnetDebugger::isAttached() && debuggerFrame)
      TelDebugger->pushStackFrame();

   CodeBlock* saveCodeBlock = smCurrentCodeBlock;
   const U32 saveSiteIp = smSiteIp;
   smCurrentCodeBlock = this;
   smSiteIp = ip;
   setConsoleFileVariables(this);

   SimObject* curObject = nullptr;
   SimObject* currentNewObject = nullptr;
   U32 failJump = 0;
   InternedString curField = nullptr;
   char fieldIndex[FieldIndexSize];
   fieldIndex[0] = 0;
   bool abandoned = false;
   // Start of the instruction being run (sites, messages).
   U32 instructionIp = ip;
   // Stays the same array while this block lives; breakpoints rewrite it in
   // place.
   const U8* const ops = opcodes;

   // Code whose stack depths are known has its room checked once, here, for
   // the whole run (a run from ip 0 or from a function's header). Other code,
   // and a run without that room, checks every push and pop, so an overflow
   // is reported where it happens.
   // ValueStackSize is a power of two: one test covers both stacks.
   static_assert((ValueStackSize & (ValueStackSize - 1)) == 0, "stack size not a power of two");
   // Unknown depths are too deep for any room.
   const bool checkStacks = (!argv && ip != 0) ||
                            ((gFloatTop + maxFloatDepth) | (gIntTop + maxIntDepth)) >= U32(ValueStackSize);

// Operands need no check: the code was validated when it was read or
// compiled (every operand inside the code, every jump on an instruction, a
// final RETURN). A stack fault abandons this run.
#define ROOM_FLOATS(count)                                     \
   if (checkStacks && gFloatTop + (count) >= ValueStackSize)  \
      goto overflow
#define ROOM_INTS(count)                                       \
   if (checkStacks && gIntTop + (count) >= ValueStackSize)    \
      goto overflow
#define PUSH_FLOAT(value)                                      \
   ROOM_FLOATS(1);                                            \
   gFloatStack[++gFloatTop] = (value)
#define PUSH_INT(value)                                        \
   ROOM_INTS(1);                                              \
   gIntStack[++gIntTop] = (value)
#define NEED_FLOATS(count)                                     \
   if (checkStacks && gFloatTop < (count))                    \
      goto underflow
#define NEED_INTS(count)                                       \
   if (checkStacks && gIntTop < (count))                      \
      goto underflow
// The variable of the VAR_SELECT or VAR_SELECT_CREATE at ip at.
#define SELECT_AT(at) \
   selectVariable(this, (at), identAt(code[(at) + 1]), code[(at)] == VAR_SELECT_CREATE, localFrame)
// The function's float constant index (0 past the table).
#define FLOAT_CONSTANT(index) ((index) < curFloatsCount ? curFloats[(index)] : 0.0)
// The JUMP_IF_ZERO or JUMP_IF_NONZERO at ip at, its target word after it,
// taken on a compare's result.
#define JUMP_WHEN(result, at)                                  \
   if ((result) == (code[(at)] == JUMP_IF_NONZERO))           \
      ip = U32(code[(at) + 1]);                               \
   else                                                       \
      ip = (at) + 2

#if KG_COMPUTED_GOTO
   // Handler of every instruction number, in order; INVALID ends the run.
#define FOUR_HANDLERS(kind) &&L_##kind##_ADD, &&L_##kind##_SUB, &&L_##kind##_MUL, &&L_##kind##_DIV
#define SIX_HANDLERS(kind) \
   &&L_##kind##_EQ, &&L_##kind##_GT, &&L_##kind##_GE, &&L_##kind##_LT, &&L_##kind##_LE, &&L_##kind##_NE
   static const void* const kHandlers[] = {
      &&L_DEFINE_FUNCTION, &&L_NEW_OBJECT, &&L_PLACE_OBJECT, &&L_FINISH_OBJECT, &&L_JUMP_IF_ZERO_F,
      &&L_JUMP_IF_ZERO, &&L_JUMP_IF_NONZERO_F, &&L_JUMP_IF_NONZERO, &&L_JUMP_IF_ZERO_KEEP,
      &&L_JUMP_IF_NONZERO_KEEP, &&L_JUMP, &&L_RETURN, &&L_CMP_EQ, &&L_CMP_GT, &&L_CMP_GE, &&L_CMP_LT,
      &&L_CMP_LE, &&L_CMP_NE, &&L_BIT_XOR, &&L_MOD, &&L_BIT_AND, &&L_BIT_OR, &&L_NOT, &&L_NOT_F,
      &&L_COMPLEMENT, &&L_SHIFT_RIGHT, &&L_SHIFT_LEFT, &&L_LOGICAL_AND, &&L_LOGICAL_OR, &&L_ADD, &&L_SUB,
      &&L_MUL, &&L_DIV, &&L_NEGATE, &&L_VAR_SELECT, &&L_VAR_SELECT_CREATE, &&L_VAR_SELECT_BY_NAME,
      &&L_VAR_SELECT_BY_NAME_CREATE, &&L_VAR_LOAD_U, &&L_VAR_LOAD_F, &&L_VAR_LOAD_S, &&L_VAR_STORE_U,
      &&L_VAR_STORE_F, &&L_VAR_STORE_S, &&L_OBJ_SELECT, &&L_OBJ_SELECT_NEW, &&L_FIELD_SELECT,
      &&L_FIELD_SELECT_INDEX, &&L_FIELD_LOAD_U, &&L_FIELD_LOAD_F, &&L_FIELD_LOAD_S, &&L_FIELD_STORE_U,
      &&L_FIELD_STORE_F, &&L_FIELD_STORE_S, &&L_S_TO_U, &&L_S_TO_F, &&L_S_DROP, &&L_F_TO_U, &&L_F_TO_S,
      &&L_F_DROP, &&L_U_TO_F, &&L_U_TO_S, &&L_U_DROP, &&L_PUSH_U, &&L_PUSH_F, &&L_PUSH_TAGGED_S, &&L_PUSH_S,
      &&L_PUSH_IDENT, &&L_CALL_UNRESOLVED, &&L_CALL, &&L_STR_ADVANCE, &&L_STR_ADVANCE_CHAR,
      &&L_STR_ADVANCE_SEP, &&L_STR_ADVANCE_NUL, &&L_STR_REWIND, &&L_STR_REWIND_TERMINATE, &&L_STR_COMPARE,
      &&L_ARG_PUSH, &&L_ARG_FRAME, &&L_BREAKPOINT, &&L_INVALID,
      &&L_FUSED_SELECT_LOAD_U, &&L_FUSED_SELECT_LOAD_F, &&L_FUSED_SELECT_LOAD_S, &&L_FUSED_SELECT_CREATE_LOAD_F,
      &&L_FUSED_SELECT_CREATE_STORE_U_DROP, &&L_FUSED_SELECT_CREATE_STORE_F_DROP,
      &&L_FUSED_SELECT_CREATE_STORE_S_DROP, &&L_FUSED_STORE_F_DROP, &&L_FUSED_CMP_JUMP_IF_ZERO,
      &&L_FUSED_CMP_JUMP_IF_NONZERO, FOUR_HANDLERS(FUSED_SELECT_LOAD_F), FOUR_HANDLERS(FUSED_PUSH_F_SELECT_LOAD_F),
      FOUR_HANDLERS(FUSED_PUSH_F_UPDATE_F), FOUR_HANDLERS(FUSED_SELECT_LOAD_F_STORE_F),
      FOUR_HANDLERS(FUSED_ARITH_STORE_F), SIX_HANDLERS(FUSED_SELECT_LOAD_F_CMP_JUMP),
      SIX_HANDLERS(FUSED_TWO_SELECT_LOAD_F_CMP_JUMP), &&L_FUSED_F_TO_U_INTOP,
      &&L_FUSED_F_TO_U_INTOP_U_TO_F, &&L_FUSED_F_TO_U_MOD_U_TO_F, &&L_FUSED_SELECT_LOAD_S_OBJ_SELECT,
      &&L_FUSED_SELECT_OBJECT, &&L_FUSED_SELECT_OBJECT_FIELD, &&L_FUSED_SELECT_OBJECT_FIELD_LOAD_F,
      &&L_FUSED_SELECT_OBJECT_FIELD_LOAD_S, &&L_FUSED_REWIND_FIELD_STORE_S_DROP,
      SIX_HANDLERS(FUSED_PUSH_F_SELECT_LOAD_F_CMP_JUMP), FOUR_HANDLERS(FUSED_ARITH_F_TO_S_RETURN),
      &&L_FUSED_F_TO_S_ARG_PUSH, &&L_FUSED_F_TO_S_RETURN, &&L_FUSED_SELECT_LOAD_S_RETURN,
      &&L_FUSED_S_TO_F_LAST_READ, &&L_FUSED_ARG_FRAME_LONE_NUMBER, &&L_FUSED_F_TO_S_ARG_PUSH_LONE,
      &&L_FUSED_APPEND_BEGIN, &&L_FUSED_APPEND_END, &&L_FUSED_FIELD_STORE_U_UNREAD,
      &&L_FUSED_FIELD_STORE_F_UNREAD, &&L_FUSED_ARG_FRAME_TEXT_CALL, &&L_FUSED_ARG_FRAME_TEXT_NUMBER,
      &&L_FUSED_TO_S_ARG_PUSH_TEXT_CALL, &&L_FUSED_S_DROP_UNREAD,
      FOUR_HANDLERS(FUSED_ARITH_MOD_U_TO_F), &&L_FUSED_PUSH_U_F_F_SELECT_LOAD_F_ARITH,
      &&L_FUSED_ARITH_MOD_SELECT_LOAD_F_ARITH_STORE_F, &&L_FUSED_STEP_TWO_SELECT_CMP_JUMP,
      &&L_FUSED_PUSH_U_F_F_ARITH_MOD_UPDATE_F, &&L_FUSED_ARRAY_SELECT, &&L_FUSED_SELECT_COMPARE_CONSTANT, &&L_FUSED_NUMBER_TO_FIELD,
      &&L_FUSED_NUMBER_TO_FIELD_UNREAD, &&L_FUSED_ARITH_FIELD_STORE_F_DROP,
      &&L_FUSED_SAME_OBJECT_FIELD_LOAD_F, &&L_FUSED_SAME_OBJECT_FIELD_LOAD_S,
      &&L_FUSED_NUMBER_TO_SAME_OBJECT_FIELD
   };
#undef FOUR_HANDLERS
#undef SIX_HANDLERS
   static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == size_t(FusedEnd), "one handler per instruction");
   // The dispatch goes through these: instructions that name their own ip
   // (messages, sites of calls, rewrites) first record it, and in a run that
   // checks its stacks every instruction does (the stack messages name it).
   static const void* sHandlers[FusedEnd];
   static const void* sCheckingHandlers[FusedEnd];
   if (!sHandlers[0])
      fillDispatchTables(sHandlers, sCheckingHandlers, kHandlers, &&withInstructionIp);
   const void* const* const handlers = checkStacks ? sCheckingHandlers : sHandlers;
   // The rest of a fused run without another dispatch.
#define CONTINUE_WITH(op) goto L_##op
#else
#define CONTINUE_WITH(op) \
   do                     \
   {                      \
      instruction = op;   \
      goto dispatch;      \
   } while (false)
#endif

   // A pending result is taken by a next S_TO_F as its value; its text is
   // written unless the string is written again before anything reads it
   // (a run that checks its stacks may stop and print before that). A
   // RETURN next returns it still pending.
#define TAKE_PENDING_RESULT()                                     \
   if (gPendingResult && ops[ip] != RETURN)                       \
   {                                                              \
      gPendingResult = false;                                     \
      const U8 next = ops[ip];                                    \
      if (next == FUSED_S_DROP_UNREAD)                            \
      {                                                           \
         gOwedRegister.entry = &gOwedResult;                      \
         gOwedRegister.value = gPendingValue;                     \
         gOwedRegister.changes = strings.getChangeCount();        \
      }                                                           \
      else if (next != FUSED_S_TO_F_LAST_READ || checkStacks)     \
         strings.setIntValue(U32(gPendingValue));                 \
      if (next == S_TO_F || next == FUSED_S_TO_F_LAST_READ)       \
      {                                                           \
         instructionIp = ip++;                                    \
         PUSH_FLOAT(F64(gPendingValue));                          \
      }                                                           \
   }

   for (;;)
   {
      {
#if !KG_COMPUTED_GOTO
         instructionIp = ip;
#endif
         // Every byte of ops at an instruction is a valid handler number.
         U32 instruction = ops[ip++];
#if !KG_COMPUTED_GOTO
         // Runs from FusedUncheckedFirst on have no stack checks.
         if (checkStacks && instruction >= U32(FusedUncheckedFirst))
            instruction = U32(code[ip - 1]);
#endif
#if KG_COMPUTED_GOTO
         goto* handlers[instruction];
      withInstructionIp:
         instructionIp = ip - 1;
         // Runs from FusedUncheckedFirst on have no stack checks: their
         // plain instructions run instead.
         if (instruction >= U32(FusedUncheckedFirst))
            instruction = U32(code[ip - 1]);
         goto* kHandlers[instruction];
#endif
      dispatch:
#if KG_COMPUTED_GOTO
         // Numbers from elsewhere (a breakpoint's replaced word) are clamped.
         goto* kHandlers[instruction < U32(INVALID) ? instruction : U32(INVALID)];
#endif
         switch (instruction)
         {
            OPCODE(DEFINE_FUNCTION)
            {
               InternedString name = identAt(code[ip]);
               InternedString nsName = identAt(code[ip + 1]);
               InternedString package = identAt(code[ip + 2]);
               const bool hasBody = code[ip + 3] != 0;
               const U32 endIp = U32(code[ip + 4]);
               if (!noCalls && name)
               {
                  Namespace::unlinkPackages();
                  Namespace* ns = Namespace::find(nsName, package);
                  ns->addFunction(name, this, hasBody ? ip : 0);
                  Namespace::relinkPackages();
               }
               if (endIp <= ip)
                  goto finished;
               ip = endIp;
               break;
            }

            OPCODE(NEW_OBJECT)
            {
               InternedString parentName = identAt(code[ip]);
               const bool isDataBlock = code[ip + 1] != 0;
               failJump = U32(code[ip + 2]);

               S32 callArgc;
               const char** callArgv;
               strings.getArgcArgv(nullptr, &callArgc, &callArgv);
               if (noCalls)
               {
                  ip = failJump;
                  break;
               }
               currentNewObject = nullptr;
               if (callArgc < 3)
               {
                  ip = failJump;
                  break;
               }
               const char* className = callArgv[1];
               const char* objectName = callArgv[2];

               if (isDataBlock && objectName[0])
               {
                  SimDataBlockGroup* group = Sim::getDataBlockGroup();
                  InternedString interned = gStringTable->lookup(objectName);
                  SimObject* existing = group && interned ? group->findObjectByName(interned) : nullptr;
                  if (existing)
                  {
                     if (dStricmp(existing->getClassName(), className))
                     {
                        Con::typedErrorf(Con::General, "Cannot re-declare data block %s with a different class.",
                                         objectName);
                        ip = failJump;
                        break;
                     }
                     currentNewObject = existing;
                     ip += 3;
                     break;
                  }
               }

               ConsoleObject* created = ConsoleObject::create(className);
               if (!created)
               {
                  Con::typedErrorf(Con::General, "%s: Unable to instantiate non-conobject class %s.",
                                   getFileLine(instructionIp), className);
                  ip = failJump;
                  break;
               }
               if (isDataBlock)
               {
                  SimDataBlock* dataBlock = dynamic_cast<SimDataBlock*>(created);
                  if (!dataBlock)
                  {
                     Con::typedErrorf(Con::General, "%s: Unable to instantiate non-datablock class %s.",
                                      getFileLine(instructionIp), className);
                     delete created;
                     ip = failJump;
                     break;
                  }
                  if (!dataBlock->assignId())
                  {
                     delete created;
                     ip = failJump;
                     break;
                  }
               }
               SimObject* object = dynamic_cast<SimObject*>(created);
               if (!object)
               {
                  Con::typedErrorf(Con::General, "%s: Unable to instantiate non-SimObject class %s.",
                                   getFileLine(instructionIp), className);
                  delete created;
                  ip = failJump;
                  break;
               }
               if (parentName && parentName[0])
               {
                  SimObject* parent = Sim::findObject(parentName);
                  if (parent)
                     object->assignFieldsFrom(parent);
                  else
                     Con::typedErrorf(Con::General, "%s: Unable to find parent object %s for %s.",
                                      getFileLine(instructionIp), parentName, className);
               }
               if (objectName[0])
                  object->assignName(objectName);
               if (!object->processArguments(callArgc - 3, callArgv + 3))
               {
                  delete object;
                  ip = failJump;
                  break;
               }
               if (!isDataBlock)
               {
                  object->setModStaticFields(true);
                  object->setModDynamicFields(true);
               }
               currentNewObject = object;
               ip += 3;
               break;
            }

            OPCODE(PLACE_OBJECT)
            {
               const bool placeAtRoot = code[ip++] != 0;
               SimObject* object = currentNewObject;
               if (!object)
               {
                  gPlacedObjects.push_back(nullptr);
                  break;
               }
               // Held until FINISH_OBJECT: the script may delete it from
               // onAdd, and the statement then goes on as if the delete had
               // come right after it.
               object->hold();
               if (!object->isProperlyAdded())
               {
                  smSiteIp = instructionIp;
                  if (!object->registerObject())
                  {
                     const char* refusal = SimObject::getAddRefusal();
                     Con::typedWarnf(Con::General, "%s: Register object failed for object %s of class %s%s%s.",
                                     getSourceFileLine(instructionIp), orEmpty(object->getName()),
                                     object->getClassName(), refusal[0] ? ": " : "", refusal);
                     currentNewObject = nullptr;
                     if (object->isDeleted())
                        object->release();
                     else
                     {
                        object->release();
                        delete object;
                     }
                     ip = failJump;
                     break;
                  }
                  SimDataBlock* dataBlock = dynamic_cast<SimDataBlock*>(object);
                  if (dataBlock && !object->isDeleted())
                  {
                     char errorBuffer[SimDataBlock::PreloadErrorBufferSize];
                     errorBuffer[0] = 0;
                     const bool loaded = dataBlock->preload(true, errorBuffer);
                     dataBlock->updateDataBlockHolds();
                     if (!loaded)
                     {
                        errorBuffer[sizeof(errorBuffer) - 1] = 0;
                        Con::typedErrorf(Con::General, "%s: preload failed for %s: %s.",
                                         getFileLine(instructionIp), orEmpty(object->getName()), errorBuffer);
                        currentNewObject = nullptr;
                        object->deleteObject();
                        object->release();
                        ip = failJump;
                        break;
                     }
                  }
               }

               // The block of the enclosing object, held; null at the root.
               SimObject* outer =
                  !placeAtRoot && gPlacedObjects.size() > entryPlacedDepth ? gPlacedObjects.last() : nullptr;
               if (outer && outer->isDeleted() && !object->isDeleted() && dynamic_cast<SimGroup*>(outer))
               {
                  // The group went while its block ran: its members go
                  // with it.
                  object->deleteObject();
               }
               gPlacedObjects.push_back(object);

               if (placeAtRoot)
               {
                  if (!object->isDeleted() && !object->getGroup())
                  {
                     SimGroup* group = nullptr;
                     const char* groupName = Con::getVariable("instantGroup");
                     if (groupName && groupName[0])
                        group = dynamic_cast<SimGroup*>(Sim::findObject(groupName));
                     if (!group)
                        group = Sim::getRootGroup();
                     if (group)
                        group->addObject(object);
                  }
                  NEED_INTS(1);
                  gIntStack[gIntTop] = object->getId();
               }
               else
               {
                  NEED_INTS(1);
                  if (!object->isDeleted())
                  {
                     SimObject* parent = Sim::findObject(SimObjectId(gIntStack[gIntTop]));
                     if (SimGroup* group = dynamic_cast<SimGroup*>(parent))
                        group->addObject(object);
                     else
                     {
                        if (SimGroup* root = Sim::getRootGroup())
                           root->addObject(object);
                        if (SimSet* set = dynamic_cast<SimSet*>(parent))
                           set->addObject(object);
                     }
                  }
                  PUSH_INT(object->getId());
               }
               break;
            }

            OPCODE(FINISH_OBJECT)
            {
               if (code[ip++] == 0 && gIntTop)
                  gIntTop--;
               if (gPlacedObjects.size() > entryPlacedDepth)
               {
                  SimObject* object = gPlacedObjects.last();
                  gPlacedObjects.pop_back();
                  if (object)
                  {
                     if (object == currentNewObject && object->isDeleted())
                        currentNewObject = nullptr;
                     object->release();
                  }
               }
               break;
            }

            OPCODE(JUMP_IF_ZERO_F)
               NEED_FLOATS(1);
               if (gFloatStack[gFloatTop--] == 0)
                  ip = U32(code[ip]);
               else
                  ip++;
               break;
            OPCODE(JUMP_IF_ZERO)
               NEED_INTS(1);
               if (gIntStack[gIntTop--] == 0)
                  ip = U32(code[ip]);
               else
                  ip++;
               break;
            OPCODE(JUMP_IF_NONZERO_F)
               NEED_FLOATS(1);
               if (gFloatStack[gFloatTop--] != 0)
                  ip = U32(code[ip]);
               else
                  ip++;
               break;
            OPCODE(JUMP_IF_NONZERO)
               NEED_INTS(1);
               if (gIntStack[gIntTop--] != 0)
                  ip = U32(code[ip]);
               else
                  ip++;
               break;
            OPCODE(JUMP_IF_ZERO_KEEP)
               NEED_INTS(1);
               if (gIntStack[gIntTop] == 0)
                  ip = U32(code[ip]);
               else
               {
                  gIntTop--;
                  ip++;
               }
               break;
            OPCODE(JUMP_IF_NONZERO_KEEP)
               NEED_INTS(1);
               if (gIntStack[gIntTop] != 0)
                  ip = U32(code[ip]);
               else
               {
                  gIntTop--;
                  ip++;
               }
               break;
            OPCODE(JUMP)
               ip = U32(code[ip]);
               break;

            OPCODE(RETURN)
               goto finished;

            // One handler per operator: no second switch on the number.
#define COMPARE_HANDLER(op, test)                      \
   OPCODE(op)                                          \
   {                                                   \
      NEED_FLOATS(2);                                  \
      const F64 a = gFloatStack[gFloatTop];            \
      const F64 b = gFloatStack[gFloatTop - 1];        \
      gFloatTop -= 2;                                  \
      PUSH_INT((test) ? 1 : 0);                        \
      break;                                           \
   }
            COMPARE_HANDLER(CMP_EQ, a == b)
            COMPARE_HANDLER(CMP_GT, a > b)
            COMPARE_HANDLER(CMP_GE, a >= b)
            COMPARE_HANDLER(CMP_LT, a < b)
            COMPARE_HANDLER(CMP_LE, a <= b)
            COMPARE_HANDLER(CMP_NE, a != b)
#undef COMPARE_HANDLER

            OPCODE(BIT_XOR)
            OPCODE(MOD)
            OPCODE(BIT_AND)
            OPCODE(BIT_OR)
            OPCODE(SHIFT_RIGHT)
            OPCODE(SHIFT_LEFT)
            OPCODE(LOGICAL_AND)
            OPCODE(LOGICAL_OR)
            {
               NEED_INTS(2);
               const U32 a = gIntStack[gIntTop];
               const U32 b = gIntStack[gIntTop - 1];
               gIntTop--;
               gIntStack[gIntTop] = applyIntOperator(instruction, a, b);
               break;
            }

            OPCODE(NOT)
               NEED_INTS(1);
               gIntStack[gIntTop] = gIntStack[gIntTop] == 0 ? 1 : 0;
               break;
            OPCODE(NOT_F)
            {
               NEED_FLOATS(1);
               const F64 value = gFloatStack[gFloatTop--];
               PUSH_INT(value == 0 ? 1 : 0);
               break;
            }
            OPCODE(COMPLEMENT)
               NEED_INTS(1);
               gIntStack[gIntTop] = ~gIntStack[gIntTop];
               break;

#define ARITHMETIC_HANDLER(op, operation)               \
   OPCODE(op)                                          \
   {                                                   \
      NEED_FLOATS(2);                                  \
      const F64 a = gFloatStack[gFloatTop];            \
      const F64 b = gFloatStack[gFloatTop - 1];        \
      gFloatStack[--gFloatTop] = (operation);          \
      break;                                           \
   }
            ARITHMETIC_HANDLER(ADD, a + b)
            ARITHMETIC_HANDLER(SUB, a - b)
            ARITHMETIC_HANDLER(MUL, a * b)
            ARITHMETIC_HANDLER(DIV, a / b)
#undef ARITHMETIC_HANDLER
            OPCODE(NEGATE)
               NEED_FLOATS(1);
               gFloatStack[gFloatTop] = -gFloatStack[gFloatTop];
               break;

            OPCODE(VAR_SELECT)
               gEvalState.currentVariable = selectVariable(this, ip - 1, identAt(code[ip]), false, localFrame);
               ip++;
               break;
            OPCODE(VAR_SELECT_CREATE)
               gEvalState.currentVariable = selectVariable(this, ip - 1, identAt(code[ip]), true, localFrame);
               ip++;
               break;

            OPCODE(VAR_SELECT_BY_NAME)
            OPCODE(VAR_SELECT_BY_NAME_CREATE)
            {
               const char* text = strings.getStringValue();
               const U32 length = strings.getStringLength();
               // A name selected before in the same table finds its entry in
               // the cache; the warnings come only where none is found.
               NamedVariableSlot* slot = nullptr;
               const VariableHashTable* table = namedVariableTable(text, length);
               if (table)
               {
                  slot = namedVariableSet(text, length);
                  if (VariableEntry* found = findNamedVariable(slot, table, text, length))
                  {
                     gEvalState.currentVariable = found;
                     break;
                  }
               }
               InternedString name = gStringTable->insert(text);
               const bool create = instruction == VAR_SELECT_BY_NAME_CREATE;
               gEvalState.currentVariable = nullptr;
               if (!name)
                  break;
               if (name[0] == '$')
                  gEvalState.currentVariable =
                     create ? gEvalState.globalVars.add(name) : gEvalState.globalVars.lookup(name);
               else if (gEvalState.getStackDepth())
               {
                  VariableTable* frame = gEvalState.stack.last();
                  gEvalState.currentVariable = create ? frame->add(name) : frame->lookup(name);
               }
               else if (create)
                  Con::typedWarnf(Con::Script, "Accessing local variable in global scope... failed: %s", name);
               if (!create && !gEvalState.currentVariable && Con::warnUndefinedVariables)
                  Con::typedWarnf(Con::Script, "Variable referenced before assignment: %s", name);
               // The table is read again: a warning's consumer may have
               // changed it.
               if (slot && gEvalState.currentVariable && strings.getStringValue() == text &&
                   namedVariableTable(text, length) == table)
               {
                  slot[1] = slot[0];
                  slot->table = table;
                  slot->serial = table->serial;
                  slot->entry = gEvalState.currentVariable;
                  slot->length = length;
                  memcpy(slot->text, text, length);
               }
               break;
            }

            OPCODE(VAR_LOAD_U)
               PUSH_INT(gEvalState.currentVariable ? gEvalState.currentVariable->getIntValue() : 0);
               break;
            OPCODE(VAR_LOAD_F)
               PUSH_FLOAT(loadFloat(gEvalState.currentVariable));
               break;
            OPCODE(VAR_LOAD_S)
               loadVariableText(strings, gEvalState.currentVariable);
               break;
            OPCODE(VAR_STORE_U)
               NEED_INTS(1);
               if (gEvalState.currentVariable)
                  storeInt(gEvalState.currentVariable, gIntStack[gIntTop]);
               break;
            OPCODE(VAR_STORE_F)
               NEED_FLOATS(1);
               if (gEvalState.currentVariable)
                  storeFloat(gEvalState.currentVariable, gFloatStack[gFloatTop]);
               break;
            OPCODE(VAR_STORE_S)
               if (gEvalState.currentVariable)
                  gEvalState.currentVariable->setStringValue(strings.getStringValue());
               break;

            OPCODE(OBJ_SELECT)
               curObject = Sim::findObject(strings.getStringValue(), strings.getStringLength());
               break;
            OPCODE(OBJ_SELECT_NEW)
               curObject = currentNewObject;
               break;
            OPCODE(FIELD_SELECT)
               curField = identAt(code[ip++]);
               fieldIndex[0] = 0;
               break;
            OPCODE(FIELD_SELECT_INDEX)
               // Longer index texts are cut to the buffer.
               Platform::stringPrintf(fieldIndex, sizeof(fieldIndex), "%s", strings.getStringValue());
               break;

            // Field loads and stores have no operand words: each one is at
            // ip - 1, which keys its field site.
            OPCODE(FIELD_LOAD_U)
            {
               U32 value = 0;
               if (curObject && curField)
                  value = U32(NumberText::toInt64(loadField(ip - 1, curObject, curField, fieldIndex)));
               PUSH_INT(value);
               break;
            }
            OPCODE(FIELD_LOAD_F)
            {
               F64 value = 0;
               DynamicFieldTable::Entry* loaded = nullptr;
               if (curObject && curField)
                  value = loadFieldFloat(ip - 1, curObject, curField, fieldIndex, &loaded);
               gLoadedFieldEntry = loaded;
               PUSH_FLOAT(value);
               break;
            }
            OPCODE(FIELD_LOAD_S)
               if (curObject && curField)
                  strings.setStringValue(loadField(ip - 1, curObject, curField, fieldIndex));
               else
                  strings.setStringValue("");
               break;
            OPCODE(FIELD_STORE_U)
               NEED_INTS(1);
               strings.setIntValue(gIntStack[gIntTop]);
               storeFieldWhole(ip - 1, curObject, curField, fieldIndex, strings.getStringValue(),
                               S32(gIntStack[gIntTop]));
               break;
            OPCODE(FIELD_STORE_F)
            {
               NEED_FLOATS(1);
               S32 whole;
               if (strings.setFloatValueWhole(gFloatStack[gFloatTop], &whole))
                  storeFieldWhole(ip - 1, curObject, curField, fieldIndex, strings.getStringValue(), whole);
               else
                  storeField(ip - 1, curObject, curField, fieldIndex, strings.getStringValue());
               break;
            }
            OPCODE(FIELD_STORE_S)
               storeField(ip - 1, curObject, curField, fieldIndex, strings.getStringValue());
               break;
            // The stores whose text the register would hold is never read:
            // a whole number goes to the field's entry alone. What the plain
            // store leaves: the register changed, so no text is owed to it.
            OPCODE(FUSED_FIELD_STORE_U_UNREAD)
               NEED_INTS(1);
               if (!storeFieldNumber(ip - 1, curObject, curField, fieldIndex, S32(gIntStack[gIntTop])))
                  CONTINUE_WITH(FIELD_STORE_U);
               gOwedRegister.entry = nullptr;
               break;
            OPCODE(FUSED_FIELD_STORE_F_UNREAD)
            {
               NEED_FLOATS(1);
               S32 whole;
               if (!NumberText::formatsAsInt(gFloatStack[gFloatTop], &whole) ||
                   !storeFieldNumber(ip - 1, curObject, curField, fieldIndex, whole))
                  CONTINUE_WITH(FIELD_STORE_F);
               gOwedRegister.entry = nullptr;
               break;
            }

            OPCODE(S_TO_U)
               PUSH_INT(U32(NumberText::toInt64(strings.getStringValue())));
               break;
            OPCODE(FUSED_S_TO_F_LAST_READ)
            OPCODE(S_TO_F)
               PUSH_FLOAT(NumberText::toFloat(strings.getStringValue()));
               break;
            OPCODE(S_DROP)
            OPCODE(FUSED_S_DROP_UNREAD)
               break;
            OPCODE(F_TO_U)
            {
               NEED_FLOATS(1);
               const F64 value = gFloatStack[gFloatTop--];
               PUSH_INT(truncateToU32(value));
               break;
            }
            OPCODE(F_TO_S)
               NEED_FLOATS(1);
               strings.setFloatValue(gFloatStack[gFloatTop--]);
               break;
            OPCODE(F_DROP)
               NEED_FLOATS(1);
               gFloatTop--;
               break;
            OPCODE(U_TO_F)
            {
               NEED_INTS(1);
               const U32 value = gIntStack[gIntTop--];
               PUSH_FLOAT(F64(value));
               break;
            }
            OPCODE(U_TO_S)
               NEED_INTS(1);
               strings.setIntValue(gIntStack[gIntTop--]);
               break;
            OPCODE(U_DROP)
               NEED_INTS(1);
               gIntTop--;
               break;
            OPCODE(PUSH_U)
               PUSH_INT(U32(code[ip++]));
               break;
            OPCODE(PUSH_F)
            {
               const U32 index = U32(code[ip++]);
               PUSH_FLOAT(FLOAT_CONSTANT(index));
               break;
            }

            OPCODE(PUSH_TAGGED_S)
            OPCODE(PUSH_S)
            {
               const U32 offset = U32(code[ip++]);
               if (!curStrings || offset >= curStringsSize)
               {
                  strings.setStringValue("");
                  break;
               }
               char* text = const_cast<char*>(curStrings) + offset;
               if (instruction == PUSH_TAGGED_S)
               {
                  code[instructionIp] = PUSH_S;
                  opcodes[instructionIp] = PUSH_S;
                  if (text[0] != 1)
                  {
                     // The compiler reserves at least the marker, five
                     // digits and the 0 byte for a tagged text (zeros after
                     // a short one), within the block; the tag is written
                     // only when it fits.
                     const U32 slotSize = getMin(getMax(U32(strlen(text)) + 1, U32(MinTaggedSlot)),
                                                 curStringsSize - offset);
                     const U32 tag = gTagRegistrar(text);
                     char tagText[16];
                     const S32 digits = Platform::stringPrintf(tagText, sizeof(tagText), "%u", tag);
                     if (digits > MaxTagDigits || U32(digits) + 2 > slotSize)
                        Con::errorf("%s: Tag %u of string \"%s\" does not fit its constant; left untagged.",
                                    getFileLine(instructionIp), tag, text);
                     else
                     {
                        text[0] = 1;
                        memcpy(text + 1, tagText, size_t(digits) + 1);
                     }
                  }
               }
               strings.setStringValue(text);
               break;
            }

            OPCODE(PUSH_IDENT)
               strings.setStringValue(orEmpty(identAt(code[ip++])));
               break;

            OPCODE(CALL_UNRESOLVED)
            {
               InternedString name = identAt(code[ip]);
               InternedString nsName = identAt(code[ip + 1]);
               Namespace* ns = Namespace::find(nsName);
               NamespaceEntry* entry = ns && name ? ns->lookup(name) : nullptr;
               if (!entry)
               {
                  Con::typedWarnf(Con::General, "%s: Unable to find function %s%s%s", getFileLine(instructionIp),
                                  orEmpty(nsName), nsName ? "::" : "", orEmpty(name));
                  S32 dropArgc;
                  const char** dropArgv;
                  strings.getArgcArgv(name, &dropArgc, &dropArgv);
                  strings.setStringValue("");
                  ip += 3;
                  break;
               }
               code[ip + 1] = reinterpret_cast<CodeWord>(entry);
               code[instructionIp] = CALL;
               opcodes[instructionIp] = CALL;
               instruction = CALL;
               goto dispatch;
            }

            OPCODE(CALL)
            {
               // Also reached from CALL_UNRESOLVED, with ip after its number.
               instructionIp = ip - 1;
               InternedString name = identAt(code[ip]);
               NamespaceEntry* cached = reinterpret_cast<NamespaceEntry*>(code[ip + 1]);
               const U32 callKind = U32(code[ip + 2]);
               ip += 3;

               // The innermost frame, when there is one.
               if (localFrame)
               {
                  localFrame->mCode = this;
                  localFrame->mIp = instructionIp;
               }
               smSiteIp = instructionIp;

               S32 callArgc;
               const char** callArgv;
               strings.popArgs(name, &callArgc, &callArgv);

               NamespaceEntry* entry = nullptr;
               SimObject* saveThis = gEvalState.thisObject;
               Namespace* lookupNamespace = nullptr;
               if (callKind == MethodCall)
               {
                  SimObject* object = nullptr;
                  if (callArgc > 1)
                  {
                     // The arguments lie in the string buffer.
                     CodeBlock::ObjectSite& site = objectSites[instructionIp % CodeBlock::ObjectSiteCount];
                     const char* reference = callArgv[1];
                     object = objectSiteHolds(site, instructionIp, reference, strings.getReadableLength(reference))
                                 ? site.object
                                 : findSiteObject(site, instructionIp, reference, U32(strlen(reference)));
                  }
                  if (!object)
                  {
                     Con::typedWarnf(Con::General,
                                     "%s: Unable to find object: '%s' attempting to call function '%s'",
                                     getFileLine(instructionIp), callArgc > 1 ? callArgv[1] : "", orEmpty(name));
                     gEvalState.thisObject = nullptr;
                     strings.setStringValue("");
                     break;
                  }
                  gEvalState.thisObject = object;
                  lookupNamespace = object->getNamespace();
                  if (lookupNamespace && name)
                     entry = siteMethod(methodSites, instructionIp, lookupNamespace, name);
               }
               else if (callKind == ParentCall)
               {
                  if (thisNamespace && thisNamespace->mParent && name)
                     entry = thisNamespace->mParent->lookup(name);
               }
               else
                  entry = cached;

               if (!entry || noCalls)
               {
                  if (!noCalls)
                  {
                     Con::typedWarnf(Con::General, "%s: Unknown command %s.", getFileLine(instructionIp),
                                     orEmpty(name));
                     if (callKind == MethodCall)
                     {
                        char chain[512];
                        namespaceChain(lookupNamespace, chain, sizeof(chain));
                        Con::typedWarnf(Con::General, "  Object %s(%d) %s",
                                        orEmpty(gEvalState.thisObject->getName()),
                                        S32(gEvalState.thisObject->getId()), chain);
                     }
                  }
                  strings.setStringValue("");
               }
               else if (entry->mType == NamespaceEntry::ScriptFunctionType)
               {
                  if (entry->mFunctionOffset && entry->mCode)
                  {
                     entry->mCode->exec(entry->mFunctionOffset, name, entry->mNamespace, U32(callArgc), callArgv,
                                        false, entry->mPackage, CallFromScript);
                     TAKE_PENDING_RESULT();
                  }
                  else
                     strings.setStringValue("");
               }
               else if (entry->mType >= NamespaceEntry::StringCallbackType &&
                        entry->mType <= NamespaceEntry::BoolCallbackType)
               {
                  if ((entry->mMinArgs && callArgc < entry->mMinArgs) ||
                      (entry->mMaxArgs && callArgc > entry->mMaxArgs))
                  {
                     const char* location = getFileLine(instructionIp);
                     Con::typedWarnf(Con::Script, "%s: %s::%s - wrong number of arguments.", location,
                                     orEmpty(entry->mNamespace ? entry->mNamespace->mName : nullptr),
                                     orEmpty(name));
                     Con::typedWarnf(Con::Script, "%s: usage: %s", getFileLine(instructionIp),
                                     orEmpty(entry->mUsage));
                     strings.setStringValue("");
                  }
                  else
                  {
                     const U32 next = ip < codeSize ? U32(code[ip]) : U32(INVALID);
                     SimObject* thisObject = gEvalState.thisObject;
                     switch (entry->mType)
                     {
                        case NamespaceEntry::StringCallbackType:
                        {
                           const char* result = entry->cb.mStringCallbackFunc(thisObject, callArgc, callArgv);
                           if (result == strings.getStringValue())
                              strings.setLength(U32(strlen(result)));
                           else
                              strings.setStringValue(result);
                           break;
                        }
                        case NamespaceEntry::IntCallbackType:
                        case NamespaceEntry::BoolCallbackType:
                        {
                           S32 value;
                           if (entry->mType == NamespaceEntry::IntCallbackType)
                              value = entry->cb.mIntCallbackFunc(thisObject, callArgc, callArgv);
                           else
                              value = entry->cb.mBoolCallbackFunc(thisObject, callArgc, callArgv) ? 1 : 0;
                           if (next == S_TO_U)
                           {
                              ip++;
                              PUSH_INT(U32(value));
                           }
                           else if (next == S_TO_F)
                           {
                              ip++;
                              PUSH_FLOAT(F64(value));
                           }
                           else if (next == S_DROP)
                              ip++;
                           else
                              strings.setIntValue(U32(value));
                           break;
                        }
                        case NamespaceEntry::FloatCallbackType:
                        {
                           const F64 value = entry->cb.mFloatCallbackFunc(thisObject, callArgc, callArgv);
                           if (next == S_TO_U)
                           {
                              ip++;
                              // Truncated toward zero; out-of-range values wrap like F_TO_U.
                              PUSH_INT(floatToU32(value));
                           }
                           else if (next == S_TO_F)
                           {
                              ip++;
                              PUSH_FLOAT(value);
                           }
                           else if (next == S_DROP)
                              ip++;
                           else
                              strings.setFloatValue(value);
                           break;
                        }
                        default:
                           entry->cb.mVoidCallbackFunc(thisObject, callArgc, callArgv);
                           if (next != S_DROP)
                              Con::typedWarnf(Con::General, "%s: Call to %s in %s uses result of void function call.",
                                              getFileLine(instructionIp), orEmpty(name), orEmpty(fnName));
                           strings.setStringValue("");
                           break;
                     }
                  }
               }
               else
                  strings.setStringValue("");

               if (callKind == MethodCall)
                  gEvalState.thisObject = saveThis;
               break;
            }

            OPCODE(STR_ADVANCE)
               strings.advance();
               break;
            OPCODE(STR_ADVANCE_CHAR)
               strings.advanceChar(char(code[ip++]));
               break;
            OPCODE(STR_ADVANCE_SEP)
               strings.advanceChar('_');
               break;
            OPCODE(STR_ADVANCE_NUL)
            OPCODE(ARG_PUSH)
               strings.advanceChar(0);
               break;
            OPCODE(STR_REWIND)
               if (strings.getStartStackDepth() <= entryStartDepth)
                  goto underflow;
               strings.rewind();
               break;
            OPCODE(STR_REWIND_TERMINATE)
               if (strings.getStartStackDepth() <= entryStartDepth)
                  goto underflow;
               strings.rewindTerminate();
               break;
            OPCODE(STR_COMPARE)
            {
               if (strings.getStartStackDepth() <= entryStartDepth)
                  goto underflow;
               const U32 equal = strings.compare();
               PUSH_INT(equal);
               break;
            }
            OPCODE(ARG_FRAME)
               writeOwedRegister(strings);
               strings.pushFrame();
               break;

            OPCODE(BREAKPOINT)
            {
               if (gEvalState.getStackDepth())
               {
                  gEvalState.stack.last()->mCode = this;
                  gEvalState.stack.last()->mIp = instructionIp;
               }
               U32 line;
               U32 replaced;
               findBreakLine(instructionIp, line, replaced);
               if (replaced != Compiler::INVALID && TelDebugger)
                  TelDebugger->executionStopped(this, line);
               if (replaced == BREAKPOINT)
                  goto finished;
               instruction = replaced;
               goto dispatch;
            }

            // Fused runs (see CodeBlock::opcodes): the first instruction,
            // then the next ones at their own ips.
            OPCODE(FUSED_SELECT_LOAD_U)
               gEvalState.currentVariable = selectVariable(this, ip - 1, identAt(code[ip]), false, localFrame);
               ip++;
               instructionIp = ip++;
               CONTINUE_WITH(VAR_LOAD_U);
            OPCODE(FUSED_SELECT_LOAD_F)
               gEvalState.currentVariable = selectVariable(this, ip - 1, identAt(code[ip]), false, localFrame);
               ip++;
               instructionIp = ip++;
               CONTINUE_WITH(VAR_LOAD_F);
            OPCODE(FUSED_SELECT_LOAD_S)
               gEvalState.currentVariable = selectVariable(this, ip - 1, identAt(code[ip]), false, localFrame);
               ip++;
               instructionIp = ip++;
               CONTINUE_WITH(VAR_LOAD_S);
            OPCODE(FUSED_SELECT_CREATE_LOAD_F)
               gEvalState.currentVariable = selectVariable(this, ip - 1, identAt(code[ip]), true, localFrame);
               ip++;
               instructionIp = ip++;
               CONTINUE_WITH(VAR_LOAD_F);
            OPCODE(FUSED_SELECT_CREATE_STORE_U_DROP)
            {
               VariableEntry* variable = selectVariable(this, ip - 1, identAt(code[ip]), true, localFrame);
               ip++;
               gEvalState.currentVariable = variable;
               instructionIp = ip;
               ip += 2;
               NEED_INTS(1);
               if (variable)
                  storeInt(variable, gIntStack[gIntTop]);
               gIntTop--;
               break;
            }
            OPCODE(FUSED_SELECT_CREATE_STORE_F_DROP)
            {
               VariableEntry* variable = selectVariable(this, ip - 1, identAt(code[ip]), true, localFrame);
               ip++;
               gEvalState.currentVariable = variable;
               instructionIp = ip;
               ip += 2;
               NEED_FLOATS(1);
               if (variable)
                  storeFloat(variable, gFloatStack[gFloatTop]);
               gFloatTop--;
               break;
            }
            OPCODE(FUSED_SELECT_CREATE_STORE_S_DROP)
            {
               VariableEntry* variable = selectVariable(this, ip - 1, identAt(code[ip]), true, localFrame);
               ip++;
               gEvalState.currentVariable = variable;
               ip += 2;
               if (variable)
                  variable->setStringValue(strings.getStringValue());
               break;
            }
            OPCODE(FUSED_STORE_F_DROP)
               NEED_FLOATS(1);
               if (gEvalState.currentVariable)
                  storeFloat(gEvalState.currentVariable, gFloatStack[gFloatTop]);
               gFloatTop--;
               ip++;
               break;
            OPCODE(FUSED_CMP_JUMP_IF_ZERO)
            OPCODE(FUSED_CMP_JUMP_IF_NONZERO)
            {
               NEED_FLOATS(2);
               // The compare's push would overflow as it does unfused.
               ROOM_INTS(1);
               const F64 a = gFloatStack[gFloatTop];
               const F64 b = gFloatStack[gFloatTop - 1];
               gFloatTop -= 2;
               const bool result = applyCompare(code[ip - 1], a, b);
               // The jump's target word follows its instruction word.
               instructionIp = ip;
               if (result == (instruction == FUSED_CMP_JUMP_IF_NONZERO))
                  ip = U32(code[ip + 1]);
               else
                  ip += 2;
               break;
            }

            // Fused runs of code whose stack depths are known: the checks
            // stand for the plain instructions' in a run that checks.
            // One handler per arithmetic operator (ADD, SUB, MUL, DIV): a is
            // the left operand (the value pushed last), b the right one.
#define ARITH_HANDLERS(kind, body)                      \
   OPCODE(kind##_ADD) body(kind##_ADD, a + b)          \
   OPCODE(kind##_SUB) body(kind##_SUB, a - b)          \
   OPCODE(kind##_MUL) body(kind##_MUL, a * b)          \
   OPCODE(kind##_DIV) body(kind##_DIV, a / b)

            // SELECT at p; LOAD_F at p + 2; ARITH at p + 3.
#define SELECT_LOAD_F_ARITH(op, operation)                                                             \
   {                                                                                                   \
      const U32 p = ip - 1;                                                                            \
      NEED_FLOATS(1);                                                                                  \
      ROOM_FLOATS(1);                                                                                  \
      VariableEntry* variable = SELECT_AT(p);                                                          \
      gEvalState.currentVariable = variable;                                                           \
      const F64 a = loadFloat(variable);                                                               \
      const F64 b = gFloatStack[gFloatTop];                                                            \
      gFloatStack[gFloatTop] = (operation);                                                            \
      ip = p + 4;                                                                                      \
      break;                                                                                           \
   }
            ARITH_HANDLERS(FUSED_SELECT_LOAD_F, SELECT_LOAD_F_ARITH)
#undef SELECT_LOAD_F_ARITH

            // PUSH_F at p; SELECT at p + 2; LOAD_F at p + 4; ARITH at p + 5.
#define PUSH_F_SELECT_LOAD_F_ARITH(op, operation)                                                      \
   {                                                                                                   \
      const U32 p = ip - 1;                                                                            \
      const U32 index = U32(code[p + 1]);                                                              \
      ROOM_FLOATS(1);                                                                                  \
      const F64 b = FLOAT_CONSTANT(index);                                                             \
      VariableEntry* variable = SELECT_AT(p + 2);                                                      \
      gEvalState.currentVariable = variable;                                                           \
      ROOM_FLOATS(2);                                                                                  \
      const F64 a = loadFloat(variable);                                                               \
      PUSH_FLOAT(operation);                                                                           \
      ip = p + 6;                                                                                      \
      break;                                                                                           \
   }
            ARITH_HANDLERS(FUSED_PUSH_F_SELECT_LOAD_F, PUSH_F_SELECT_LOAD_F_ARITH)
#undef PUSH_F_SELECT_LOAD_F_ARITH

            // PUSH_F at p; SELECT_CREATE at p + 2; LOAD_F at p + 4; ARITH at
            // p + 5; STORE_F, F_DROP.
#define PUSH_F_UPDATE_F(op, operation)                                                                 \
   {                                                                                                   \
      const U32 p = ip - 1;                                                                            \
      const U32 index = U32(code[p + 1]);                                                              \
      ROOM_FLOATS(1);                                                                                  \
      const F64 b = FLOAT_CONSTANT(index);                                                             \
      VariableEntry* variable = selectVariable(this, p + 2, identAt(code[p + 3]), true, localFrame);   \
      gEvalState.currentVariable = variable;                                                           \
      ROOM_FLOATS(2);                                                                                  \
      if (variable)                                                                                    \
      {                                                                                                \
         const F64 a = loadFloat(variable);                                                            \
         storeFloat(variable, operation);                                                              \
      }                                                                                                \
      ip = p + 8;                                                                                      \
      break;                                                                                           \
   }
            ARITH_HANDLERS(FUSED_PUSH_F_UPDATE_F, PUSH_F_UPDATE_F)
#undef PUSH_F_UPDATE_F

            // SELECT at p; LOAD_F at p + 2; ARITH at p + 3; SELECT_CREATE at
            // p + 4; STORE_F, F_DROP. The same name selects the same entry
            // again (%s = %s + ...).
#define SELECT_LOAD_F_ARITH_STORE_F(op, operation)                                                     \
   {                                                                                                   \
      const U32 p = ip - 1;                                                                            \
      NEED_FLOATS(1);                                                                                  \
      ROOM_FLOATS(1);                                                                                  \
      VariableEntry* source = SELECT_AT(p);                                                            \
      gEvalState.currentVariable = source;                                                             \
      const F64 a = loadFloat(source);                                                                 \
      const F64 b = gFloatStack[gFloatTop];                                                            \
      const F64 result = (operation);                                                                  \
      VariableEntry* target = source && code[p + 5] == code[p + 1]                                     \
                                 ? source                                                              \
                                 : selectVariable(this, p + 4, identAt(code[p + 5]), true, localFrame); \
      gEvalState.currentVariable = target;                                                             \
      if (target)                                                                                      \
         storeFloat(target, result);                                                                   \
      gFloatTop--;                                                                                     \
      ip = p + 8;                                                                                      \
      break;                                                                                           \
   }
            ARITH_HANDLERS(FUSED_SELECT_LOAD_F_STORE_F, SELECT_LOAD_F_ARITH_STORE_F)
#undef SELECT_LOAD_F_ARITH_STORE_F

            // ARITH at p; SELECT_CREATE at p + 1; STORE_F, F_DROP.
#define ARITH_SELECT_CREATE_STORE_F(op, operation)                                                     \
   {                                                                                                   \
      const U32 p = ip - 1;                                                                            \
      NEED_FLOATS(2);                                                                                  \
      const F64 a = gFloatStack[gFloatTop];                                                            \
      const F64 b = gFloatStack[gFloatTop - 1];                                                        \
      const F64 result = (operation);                                                                  \
      gFloatTop -= 2;                                                                                  \
      VariableEntry* target = selectVariable(this, p + 1, identAt(code[p + 2]), true, localFrame);     \
      gEvalState.currentVariable = target;                                                             \
      if (target)                                                                                      \
         storeFloat(target, result);                                                                   \
      ip = p + 5;                                                                                      \
      break;                                                                                           \
   }
            ARITH_HANDLERS(FUSED_ARITH_STORE_F, ARITH_SELECT_CREATE_STORE_F)
#undef ARITH_SELECT_CREATE_STORE_F

            // ARITH at p; F_TO_S at p + 1; RETURN.
#define ARITH_F_TO_S_RETURN(op, operation)                                                             \
   {                                                                                                   \
      NEED_FLOATS(2);                                                                                  \
      const F64 a = gFloatStack[gFloatTop];                                                            \
      const F64 b = gFloatStack[gFloatTop - 1];                                                        \
      gFloatStack[--gFloatTop] = (operation);                                                          \
      instructionIp = ip;                                                                              \
      CONTINUE_WITH(FUSED_F_TO_S_RETURN);                                                              \
   }
            ARITH_HANDLERS(FUSED_ARITH_F_TO_S_RETURN, ARITH_F_TO_S_RETURN)
#undef ARITH_F_TO_S_RETURN

            // Runs that never check their stacks (see FusedUncheckedFirst).
            // ARITH at p; F_TO_U, MOD, U_TO_F: the operator's result is
            // truncated as F_TO_U does and is MOD's left operand.
#define ARITH_MOD_U_TO_F(op, operation)                                                                \
   {                                                                                                   \
      const U32 p = ip - 1;                                                                            \
      const F64 a = gFloatStack[gFloatTop];                                                            \
      const F64 b = gFloatStack[gFloatTop - 1];                                                        \
      const U32 left = truncateToU32(operation);                                                       \
      const U32 divisor = gIntStack[gIntTop--];                                                        \
      gFloatStack[--gFloatTop] = F64(divisor ? left % divisor : 0);                                    \
      ip = p + 4;                                                                                      \
      break;                                                                                           \
   }
            ARITH_HANDLERS(FUSED_ARITH_MOD_U_TO_F, ARITH_MOD_U_TO_F)
#undef ARITH_MOD_U_TO_F
#undef ARITH_HANDLERS

            // One handler per compare (CMP_EQ to CMP_NE), a the left operand.
#define CMP_HANDLERS(kind, body)                        \
   OPCODE(kind##_EQ) body(a == b)                      \
   OPCODE(kind##_GT) body(a > b)                       \
   OPCODE(kind##_GE) body(a >= b)                      \
   OPCODE(kind##_LT) body(a < b)                       \
   OPCODE(kind##_LE) body(a <= b)                      \
   OPCODE(kind##_NE) body(a != b)

            // SELECT at p; LOAD_F at p + 2; CMP at p + 3; the jump at p + 4 and
            // its target word.
#define SELECT_LOAD_F_CMP_JUMP(test)                                                                   \
   {                                                                                                   \
      const U32 p = ip - 1;                                                                            \
      NEED_FLOATS(1);                                                                                  \
      ROOM_FLOATS(1);                                                                                  \
      ROOM_INTS(1);                                                                                    \
      VariableEntry* variable = SELECT_AT(p);                                                          \
      gEvalState.currentVariable = variable;                                                           \
      const F64 a = loadFloat(variable);                                                               \
      const F64 b = gFloatStack[gFloatTop--];                                                          \
      JUMP_WHEN(test, p + 4);                                                                          \
      break;                                                                                           \
   }
            CMP_HANDLERS(FUSED_SELECT_LOAD_F_CMP_JUMP, SELECT_LOAD_F_CMP_JUMP)
#undef SELECT_LOAD_F_CMP_JUMP

            // SELECT at p and p + 3 with a LOAD_F after each; CMP at p + 6; the
            // jump at p + 7 and its target word.
#define TWO_SELECT_LOAD_F_CMP_JUMP(test)                                                               \
   {                                                                                                   \
      const U32 p = ip - 1;                                                                            \
      ROOM_FLOATS(1);                                                                                  \
      VariableEntry* right = SELECT_AT(p);                                                             \
      const F64 b = loadFloat(right);                                                                  \
      ROOM_FLOATS(2);                                                                                  \
      ROOM_INTS(1);                                                                                    \
      VariableEntry* left = SELECT_AT(p + 3);                                                          \
      gEvalState.currentVariable = left;                                                               \
      const F64 a = loadFloat(left);                                                                   \
      JUMP_WHEN(test, p + 7);                                                                          \
      break;                                                                                           \
   }
            CMP_HANDLERS(FUSED_TWO_SELECT_LOAD_F_CMP_JUMP, TWO_SELECT_LOAD_F_CMP_JUMP)
#undef TWO_SELECT_LOAD_F_CMP_JUMP

            // PUSH_F at p; SELECT at p + 2; LOAD_F at p + 4; CMP at p + 5; the
            // jump at p + 6 and its target word.
#define PUSH_F_SELECT_LOAD_F_CMP_JUMP(test)                                                            \
   {                                                                                                   \
      const U32 p = ip - 1;                                                                            \
      const U32 index = U32(code[p + 1]);                                                              \
      ROOM_FLOATS(1);                                                                                  \
      const F64 b = FLOAT_CONSTANT(index);                                                             \
      VariableEntry* variable = SELECT_AT(p + 2);                                                      \
      gEvalState.currentVariable = variable;                                                           \
      ROOM_FLOATS(2);                                                                                  \
      ROOM_INTS(1);                                                                                    \
      const F64 a = loadFloat(variable);                                                               \
      JUMP_WHEN(test, p + 6);                                                                          \
      break;                                                                                           \
   }
            CMP_HANDLERS(FUSED_PUSH_F_SELECT_LOAD_F_CMP_JUMP, PUSH_F_SELECT_LOAD_F_CMP_JUMP)
#undef PUSH_F_SELECT_LOAD_F_CMP_JUMP

            // Runs that never check their stacks (see FusedUncheckedFirst).
            OPCODE(FUSED_PUSH_U_F_F_SELECT_LOAD_F_ARITH)
            {
               // PUSH_U at p; PUSH_F at p + 2 and p + 4; SELECT at p + 6;
               // LOAD_F at p + 8; the operator at p + 9.
               const U32 p = ip - 1;
               gIntStack[++gIntTop] = U32(code[p + 1]);
               const U32 first = U32(code[p + 3]);
               const U32 second = U32(code[p + 5]);
               gFloatStack[++gFloatTop] = FLOAT_CONSTANT(first);
               const F64 b = FLOAT_CONSTANT(second);
               VariableEntry* variable = SELECT_AT(p + 6);
               gEvalState.currentVariable = variable;
               gFloatStack[++gFloatTop] = applyArithmetic(code[p + 9], loadFloat(variable), b);
               ip = p + 10;
               break;
            }
            OPCODE(FUSED_ARITH_MOD_SELECT_LOAD_F_ARITH_STORE_F)
            {
               // The operator at p; F_TO_U, MOD, U_TO_F; SELECT at p + 4;
               // LOAD_F at p + 6; the operator at p + 7; SELECT_CREATE at
               // p + 8; STORE_F, F_DROP. The same name selects the same entry
               // again (%s = %s + ... % n).
               const U32 p = ip - 1;
               const U32 left = truncateToU32(
                  applyArithmetic(code[p], gFloatStack[gFloatTop], gFloatStack[gFloatTop - 1]));
               const U32 divisor = gIntStack[gIntTop--];
               gFloatTop -= 2;
               const F64 b = F64(divisor ? left % divisor : 0);
               VariableEntry* source = SELECT_AT(p + 4);
               gEvalState.currentVariable = source;
               const F64 result = applyArithmetic(code[p + 7], loadFloat(source), b);
               VariableEntry* target =
                  source ? source : selectVariable(this, p + 8, identAt(code[p + 9]), true, localFrame);
               gEvalState.currentVariable = target;
               if (target)
                  storeFloat(target, result);
               ip = p + 12;
               break;
            }
            OPCODE(FUSED_PUSH_U_F_F_ARITH_MOD_UPDATE_F)
            {
               // PUSH_U at p; PUSH_F at p + 2 and p + 4; SELECT at p + 6;
               // LOAD_F at p + 8; operators at p + 9 and p + 10; F_TO_U, MOD,
               // U_TO_F; SELECT at p + 14; LOAD_F; the operator at p + 17;
               // SELECT_CREATE at p + 18 of the same name; STORE_F, F_DROP.
               // Only the store's selection is left as current: nothing
               // between reads the others.
               const U32 p = ip - 1;
               const U32 divisor = U32(code[p + 1]);
               const U32 first = U32(code[p + 3]);
               const U32 second = U32(code[p + 5]);
               VariableEntry* variable = SELECT_AT(p + 6);
               const F64 inner = applyArithmetic(code[p + 9], loadFloat(variable), FLOAT_CONSTANT(second));
               const U32 left = truncateToU32(applyArithmetic(code[p + 10], inner, FLOAT_CONSTANT(first)));
               const F64 b = F64(divisor ? left % divisor : 0);
               VariableEntry* source = SELECT_AT(p + 14);
               const F64 result = applyArithmetic(code[p + 17], loadFloat(source), b);
               VariableEntry* target =
                  source ? source : selectVariable(this, p + 18, identAt(code[p + 19]), true, localFrame);
               gEvalState.currentVariable = target;
               if (target)
                  storeFloat(target, result);
               ip = p + 22;
               break;
            }
            OPCODE(FUSED_STEP_TWO_SELECT_CMP_JUMP)
            {
               // PUSH_F at p; SELECT_CREATE at p + 2; LOAD_F at p + 4; ADD or
               // SUB at p + 5; STORE_F, F_DROP; then VAR_SELECT at t = p + 8
               // and t + 3 with a LOAD_F after each; the compare at t + 6; the
               // jump at t + 7 and its target word. The left operand is the
               // stepped name: after a right operand that was found (no
               // message, nothing created) it is the stepped entry.
               const U32 p = ip - 1;
               const U32 index = U32(code[p + 1]);
               const F64 step = FLOAT_CONSTANT(index);
               VariableEntry* stepped = selectVariable(this, p + 2, identAt(code[p + 3]), true, localFrame);
               if (stepped)
               {
                  const F64 value = loadFloat(stepped);
                  storeFloat(stepped, code[p + 5] == ADD ? value + step : value - step);
               }
               const U32 t = p + 8;
               VariableEntry* right = selectVariable(this, t, identAt(code[t + 1]), false, localFrame);
               const F64 b = loadFloat(right);
               VariableEntry* left =
                  stepped && right ? stepped : selectVariable(this, t + 3, identAt(code[t + 4]), false, localFrame);
               gEvalState.currentVariable = left;
               const F64 a = loadFloat(left);
               JUMP_WHEN(applyCompare(code[t + 6], a, b), t + 7);
               break;
            }
#undef CMP_HANDLERS
            OPCODE(FUSED_F_TO_U_INTOP)
            OPCODE(FUSED_F_TO_U_INTOP_U_TO_F)
            {
               // F_TO_U at p; the operator at p + 1; U_TO_F at p + 2.
               const U32 p = ip - 1;
               NEED_FLOATS(1);
               NEED_INTS(1);
               ROOM_INTS(1);
               const U32 result =
                  applyIntOperator(code[p + 1], truncateToU32(gFloatStack[gFloatTop]), gIntStack[gIntTop]);
               if (instruction == FUSED_F_TO_U_INTOP)
               {
                  gFloatTop--;
                  gIntStack[gIntTop] = result;
                  ip = p + 2;
               }
               else
               {
                  gFloatStack[gFloatTop] = F64(result);
                  gIntTop--;
                  ip = p + 3;
               }
               break;
            }
            OPCODE(FUSED_F_TO_U_MOD_U_TO_F)
            {
               // The most common of the runs above: a float % a number.
               const U32 p = ip - 1;
               NEED_FLOATS(1);
               NEED_INTS(1);
               ROOM_INTS(1);
               const U32 a = truncateToU32(gFloatStack[gFloatTop]);
               const U32 b = gIntStack[gIntTop--];
               // A zero divisor gives 0 rather than a trap.
               gFloatStack[gFloatTop] = F64(b ? a % b : 0);
               ip = p + 3;
               break;
            }

            OPCODE(FUSED_SELECT_LOAD_S_OBJ_SELECT)
            OPCODE(FUSED_SELECT_OBJECT)
            OPCODE(FUSED_SELECT_OBJECT_FIELD)
            OPCODE(FUSED_SELECT_OBJECT_FIELD_LOAD_F)
            OPCODE(FUSED_SELECT_OBJECT_FIELD_LOAD_S)
            OPCODE(FUSED_SAME_OBJECT_FIELD_LOAD_F)
            OPCODE(FUSED_SAME_OBJECT_FIELD_LOAD_S)
            {
               // SELECT at p; LOAD_S at p + 2; OBJ_SELECT at p + 3; FIELD_SELECT
               // at p + 4 and its name word; the field load at p + 6. A
               // variable holding the site's text names the site's object;
               // the register gets the text only where it is read later.
               const U32 p = ip - 1;
               VariableEntry* variable = selectVariable(this, p, identAt(code[p + 1]), false, localFrame);
               gEvalState.currentVariable = variable;
               CodeBlock::ObjectSite& site = objectSites[p % CodeBlock::ObjectSiteCount];
               if (instruction >= U32(FUSED_SAME_OBJECT_FIELD_LOAD_F))
               {
                  instruction -= U32(FUSED_SAME_OBJECT_FIELD_LOAD_F - FUSED_SELECT_OBJECT_FIELD_LOAD_F);
                  if (variable && variable == gSameObject.variable &&
                      gSameObject.generation == SimNameDictionary::getGeneration())
                  {
                     curObject = gSameObject.object;
                     goto sameObjectField;
                  }
               }
               if (variable && variable->mType == VariableEntry::TypeInternalString &&
                   objectSiteHolds(site, p, variable->mStringValue, variable->mBufferLength))
               {
                  curObject = site.object;
                  gSameObject.variable = variable;
                  gSameObject.object = site.object;
                  gSameObject.generation = site.generation;
                  if (instruction == FUSED_SELECT_LOAD_S_OBJ_SELECT)
                     strings.setStringValue(variable->mStringValue, site.length);
               }
               else
               {
                  gSameObject.variable = nullptr;
                  strings.setStringValue(variable ? variable->getStringValue() : "");
                  curObject = findSiteObject(site, p, strings.getStringValue(), strings.getStringLength());
               }
               if (instruction == FUSED_SELECT_LOAD_S_OBJ_SELECT || instruction == FUSED_SELECT_OBJECT)
               {
                  instructionIp = p + 3;
                  ip = p + 4;
                  break;
               }
            sameObjectField:
               curField = identAt(code[p + 5]);
               fieldIndex[0] = 0;
               if (instruction == FUSED_SELECT_OBJECT_FIELD)
               {
                  instructionIp = p + 4;
                  ip = p + 6;
                  break;
               }
               // The load keys its field site by its own ip, ip - 1.
               instructionIp = p + 6;
               ip = p + 7;
               if (instruction == FUSED_SELECT_OBJECT_FIELD_LOAD_F)
                  CONTINUE_WITH(FIELD_LOAD_F);
               // A field holding a whole number, returned: its text is left
               // pending, as a returned number's is.
               if (ops[p + 7] == RETURN && curObject)
               {
                  DynamicFieldTable::Entry* entry = siteFieldEntry(p + 6, curObject, curField);
                  if (entry && entry->holdsWhole)
                  {
                     gPendingValue = entry->whole;
                     gPendingResult = true;
                     instructionIp = p + 7;
                     goto finished;
                  }
               }
               CONTINUE_WITH(FIELD_LOAD_S);
            }
            OPCODE(FUSED_REWIND_FIELD_STORE_S_DROP)
            {
               // STR_REWIND_TERMINATE at p; FIELD_STORE_S at p + 1; S_DROP at
               // p + 2. The rewind measured the stored text.
               const U32 p = ip - 1;
               instructionIp = p;
               if (strings.getStartStackDepth() <= entryStartDepth)
                  goto underflow;
               strings.rewindTerminate();
               storeFieldText(p + 1, curObject, curField, fieldIndex, strings.getStringValue(),
                              strings.getStringLength());
               ip = p + 3;
               break;
            }
            OPCODE(FUSED_F_TO_S_ARG_PUSH)
               NEED_FLOATS(1);
               strings.setFloatValue(gFloatStack[gFloatTop--]);
               instructionIp = ip++;
               CONTINUE_WITH(ARG_PUSH);
            OPCODE(FUSED_F_TO_S_ARG_PUSH_LONE)
               if (gDeferredArgFrame)
               {
                  // Nothing since the ARG_FRAME touched the string stack, so
                  // the frame may open here, or not at all for a plain call
                  // of a script function, which gets the number's text where
                  // the frame would have held it. CALL at ip + 1.
                  gDeferredArgFrame = false;
                  NamespaceEntry* entry = reinterpret_cast<NamespaceEntry*>(code[ip + 3]);
                  if (ops[ip + 1] == CALL && code[ip + 4] == FunctionCall && entry && !noCalls &&
                      entry->mType == NamespaceEntry::ScriptFunctionType && entry->mFunctionOffset && entry->mCode)
                  {
                     NEED_FLOATS(1);
                     instructionIp = ip + 1;
                     InternedString name = identAt(code[ip + 2]);
                     ip += 5;
                     if (localFrame)
                     {
                        localFrame->mCode = this;
                        localFrame->mIp = instructionIp;
                     }
                     const F64 value = gFloatStack[gFloatTop--];
                     const char** callArgv;
                     if (formatsAsIntFast(value, &gLoneIntValue))
                     {
                        callArgv = strings.setLoneIntArgRoom(name);
                        gLoneIntArg = true;
                     }
                     else
                        callArgv = strings.setLoneNumberArg(name, value);
                     entry->mCode->exec(entry->mFunctionOffset, name, entry->mNamespace, 2, callArgv, false,
                                        entry->mPackage, CallFromScript);
                     TAKE_PENDING_RESULT();
                     break;
                  }
                  strings.pushFrame();
               }
               CONTINUE_WITH(FUSED_F_TO_S_ARG_PUSH);

            // The returned text is left pending where it is an integer's:
            // the caller that converts it at once never writes it.
            OPCODE(FUSED_F_TO_S_RETURN)
            {
               NEED_FLOATS(1);
               const F64 value = gFloatStack[gFloatTop--];
               if (formatsAsIntFast(value, &gPendingValue))
                  gPendingResult = true;
               else
                  strings.setFloatValue(value);
               goto finished;
            }
            OPCODE(FUSED_ARG_FRAME_LONE_NUMBER)
               writeOwedRegister(strings);
               // Where a selection may print a warning, the printers see
               // the frame open, as they would without the deferral.
               if (localFrame && !Con::warnUndefinedVariables)
                  gDeferredArgFrame = true;
               else
                  strings.pushFrame();
               break;
// Whether a text-first call may hand its text over without a frame: where
// a selection may print a warning, or a trace line or the debugger may run,
// the plain run does it all.
#define TEXT_ARGUMENT_WITHOUT_FRAME                                                                          \
   (localFrame && !noCalls && !Con::warnUndefinedVariables && !gEvalState.traceOn &&                         \
    !TelnetDebugger::isAttached())
            OPCODE(FUSED_ARG_FRAME_TEXT_CALL)
            {
               // ARG_FRAME at p; VAR_SELECT at p + 1; VAR_LOAD_S at p + 3;
               // ARG_PUSH at p + 4; CALL at p + 5, its words after it.
               const U32 p = ip - 1;
               writeOwedText(strings);
               if (ops[p + 5] == CALL && TEXT_ARGUMENT_WITHOUT_FRAME)
               {
                  VariableEntry* variable = selectVariable(this, p + 1, identAt(code[p + 2]), false, localFrame);
                  SimObject* object = nullptr;
                  NamespaceEntry* entry =
                     variable && variable->mType == VariableEntry::TypeInternalString
                        ? scriptCallee(this, p + 5, variable->mStringValue, variable->mStringLength,
                                       variable->mBufferLength, &object)
                        : nullptr;
                  if (entry)
                  {
                     gEvalState.currentVariable = variable;
                     instructionIp = p + 5;
                     InternedString name = identAt(code[p + 6]);
                     ip = p + 9;
                     localFrame->mCode = this;
                     localFrame->mIp = instructionIp;
                     SimObject* saveThis = gEvalState.thisObject;
                     if (object)
                        gEvalState.thisObject = object;
                     settleOwedResult(strings, entry);
                     // The parameter takes its copy before anything runs.
                     const char** callArgv = strings.setTextArg(name, variable->mStringValue);
                     entry->mCode->exec(entry->mFunctionOffset, name, entry->mNamespace, 2, callArgv, false,
                                        entry->mPackage, CallFromScript);
                     TAKE_PENDING_RESULT();
                     if (object)
                        gEvalState.thisObject = saveThis;
                     break;
                  }
               }
               writeOwedRegister(strings);
               strings.pushFrame();
               break;
            }
            OPCODE(FUSED_ARG_FRAME_TEXT_NUMBER)
            {
               const U32 p = ip - 1;
               writeOwedText(strings);
               if (TEXT_ARGUMENT_WITHOUT_FRAME)
               {
                  VariableEntry* variable = selectVariable(this, p + 1, identAt(code[p + 2]), false, localFrame);
                  if (variable && variable->mType == VariableEntry::TypeInternalString)
                  {
                     gEvalState.currentVariable = variable;
                     gDeferredTextArg = variable;
                     ip = p + 5;
                     break;
                  }
               }
               writeOwedRegister(strings);
               strings.pushFrame();
               break;
            }
            OPCODE(FUSED_TO_S_ARG_PUSH_TEXT_CALL)
            {
               // U_TO_S or F_TO_S at u; ARG_PUSH at u + 1; CALL at u + 2,
               // its words after it.
               const U32 u = ip - 1;
               const bool whole = code[u] == U_TO_S;
               if (VariableEntry* variable = gDeferredTextArg)
               {
                  gDeferredTextArg = nullptr;
                  SimObject* object = nullptr;
                  NamespaceEntry* entry = ops[u + 2] == CALL
                                             ? scriptCallee(this, u + 2, variable->mStringValue,
                                                            variable->mStringLength, variable->mBufferLength, &object)
                                             : nullptr;
                  if (entry)
                  {
                     if (whole)
                     {
                        NEED_INTS(1);
                     }
                     else
                     {
                        NEED_FLOATS(1);
                     }
                     instructionIp = u + 2;
                     InternedString name = identAt(code[u + 3]);
                     ip = u + 6;
                     localFrame->mCode = this;
                     localFrame->mIp = instructionIp;
                     SimObject* saveThis = gEvalState.thisObject;
                     if (object)
                        gEvalState.thisObject = object;
                     settleOwedResult(strings, entry);
                     char* room = strings.setTextNumberArgs(name, variable->mStringValue);
                     U32 length = 1;
                     if (!whole)
                        length = NumberText::formatFloat(room, gFloatStack[gFloatTop--]);
                     else if (gIntStack[gIntTop] < 10)
                     {
                        // A digit, the usual small argument.
                        room[0] = char('0' + gIntStack[gIntTop--]);
                        room[1] = 0;
                     }
                     else
                        length = NumberText::formatInt(room, S32(gIntStack[gIntTop--]));
                     // ARG_PUSH's second 0 byte; the room leaves space for it.
                     room[length + 1] = 0;
                     entry->mCode->exec(entry->mFunctionOffset, name, entry->mNamespace, 3,
                                        strings.getArgv(), false, entry->mPackage, CallFromScript);
                     TAKE_PENDING_RESULT();
                     if (object)
                        gEvalState.thisObject = saveThis;
                     break;
                  }
                  // The frame and first argument as the plain run leaves them.
                  writeOwedRegister(strings);
                  strings.pushFrame();
                  strings.setStringValue(variable->mStringValue, variable->mStringLength);
                  strings.advanceChar(0);
               }
               if (whole)
                  CONTINUE_WITH(U_TO_S);
               CONTINUE_WITH(F_TO_S);
            }
            OPCODE(FUSED_SELECT_LOAD_S_RETURN)
            {
               VariableEntry* variable = selectVariable(this, ip - 1, identAt(code[ip]), false, localFrame);
               gEvalState.currentVariable = variable;
               if (variable && variable->mType == VariableEntry::TypeInternalString &&
                   NumberText::readIntText(variable->mStringValue, &gPendingValue))
                  gPendingResult = true;
               else if (variable && variable->mType == VariableEntry::TypeInternalInt)
               {
                  // "%d" of the value is the integer entry's text.
                  gPendingValue = S32(variable->mIntValue);
                  gPendingResult = true;
               }
               else
                  strings.setStringValue(variable ? variable->getStringValue() : "");
               goto finished;
            }

            OPCODE(FUSED_APPEND_BEGIN)
            {
               // VAR_SELECT at p; VAR_LOAD_S at p + 2; STR_ADVANCE at p + 3,
               // or STR_ADVANCE_CHAR and its char, or STR_ADVANCE_SEP. The
               // selection warns as it would; the text is left where it is.
               const U32 p = ip - 1;
               gEvalState.currentVariable = selectVariable(this, p, identAt(code[p + 1]), false, localFrame);
               strings.setStringValue("", 0);
               if (code[p + 3] == STR_ADVANCE)
               {
                  strings.advance();
                  ip = p + 4;
               }
               else if (code[p + 3] == STR_ADVANCE_SEP)
               {
                  strings.advanceChar('_');
                  ip = p + 4;
               }
               else
               {
                  strings.advanceChar(char(code[p + 4]));
                  ip = p + 5;
               }
               break;
            }
            OPCODE(FUSED_APPEND_END)
            {
               // STR_REWIND at p; VAR_SELECT_CREATE at p + 1; VAR_STORE_S at
               // p + 3; S_DROP. From the start the BEGIN saved lies all that
               // the plain instructions would join after the variable's
               // text, which has not changed since (nothing between calls
               // or stores).
               const U32 p = ip - 1;
               instructionIp = p;
               if (strings.getStartStackDepth() <= entryStartDepth)
                  goto underflow;
               const U32 length = strings.rewindKeepingText();
               VariableEntry* variable = selectVariable(this, p + 1, identAt(code[p + 2]), true, localFrame);
               gEvalState.currentVariable = variable;
               if (!variable)
                  strings.setLength(length);
               else if (variable->isBound())
                  appendToBound(strings, variable, length);
               else
               {
                  variable->appendText(strings.getStringValue(), length);
                  strings.setStringValue("", 0);
                  gOwedRegister.entry = variable;
                  gOwedRegister.text = variable->mStringValue;
                  gOwedRegister.length = variable->mStringLength;
                  gOwedRegister.changes = strings.getChangeCount();
               }
               ip = p + 5;
               break;
            }

            OPCODE(FUSED_ARRAY_SELECT)
            {
               // PUSH_IDENT at p and its name; STR_ADVANCE at p + 2; VAR_SELECT
               // at p + 3 and VAR_LOAD_S at p + 5 of the index; STR_REWIND at
               // p + 6; VAR_SELECT_BY_NAME or its CREATE form at p + 7. The
               // register is set again before anything reads it, so a name
               // whose entry is cached is built outside it.
               const U32 p = ip - 1;
               InternedString prefix = orEmpty(identAt(code[p + 1]));
               VariableEntry* index = selectVariable(this, p + 3, identAt(code[p + 4]), false, localFrame);
               S32 number = 0;
               bool wholeIndex = false;
               const VariableHashTable* numberTable = nullptr;
               IndexedVariableSlot* numberSet = nullptr;
               if (index && prefix[0])
               {
                  if (index->mType == VariableEntry::TypeInternalFloat)
                  {
                     // NumberText::formatsAsInt, spelt out: this function is
                     // too large for the compiler to inline it here.
                     const F64 value = F64(index->mFloatValue);
                     if (value > -1e6 && value < 1e6)
                     {
                        number = S32(value);
                        wholeIndex = F64(number) == value && (number != 0 || !std::signbit(value));
                     }
                  }
                  else if (index->mType == VariableEntry::TypeInternalInt)
                  {
                     number = S32(index->mIntValue);
                     wholeIndex = true;
                  }
               }
               if (wholeIndex)
               {
                  numberTable = prefix[0] == '$'          ? gEvalState.globalVars.mHashTable
                                : gEvalState.getStackDepth() ? gEvalState.stack.last()->mHashTable
                                                             : nullptr;
                  if (numberTable)
                     numberSet = indexedVariableSet(prefix, number);
               }
               VariableEntry* numbered = nullptr;
               for (U32 way = 0; numberSet && way < 2 && !numbered; way++)
               {
                  const IndexedVariableSlot& slot = numberSet[way];
                  if (slot.prefix == prefix && slot.index == number && slot.table == numberTable &&
                      slot.serial == numberTable->serial)
                     numbered = slot.entry;
               }
               if (numbered)
               {
                  gOwedRegister.entry = nullptr;
                  gEvalState.currentVariable = numbered;
                  ip = p + 8;
                  break;
               }
               char name[NamedVariableTextSize + NumberText::BufferSize];
               const U32 prefixLength = U32(strlen(prefix));
               U32 length = 0;
               bool built = prefixLength <= U32(NamedVariableTextSize);
               if (built)
               {
                  memcpy(name, prefix, prefixLength);
                  char* at = name + prefixLength;
                  if (!index)
                     length = prefixLength;
                  else if (index->mType == VariableEntry::TypeInternalFloat)
                     length = prefixLength + NumberText::formatFloat(at, F64(index->mFloatValue));
                  else if (index->mType == VariableEntry::TypeInternalInt)
                     length = prefixLength + NumberText::formatInt(at, S32(index->mIntValue));
                  else if (index->mType == VariableEntry::TypeInternalString &&
                           index->mStringLength <= U32(NumberText::BufferSize))
                  {
                     memcpy(at, index->mStringValue, index->mStringLength);
                     length = prefixLength + index->mStringLength;
                  }
                  else
                     built = false;
               }
               if (const VariableHashTable* table = built ? namedVariableTable(name, length) : nullptr)
                  if (VariableEntry* found = findNamedVariable(namedVariableSet(name, length), table, name, length))
                  {
                     // What the plain instructions leave: the register changed
                     // (so no text is owed to it) and this entry selected.
                     gOwedRegister.entry = nullptr;
                     gEvalState.currentVariable = found;
                     ip = p + 8;
                     if (numberSet && table == numberTable)
                     {
                        numberSet[1] = numberSet[0];
                        numberSet[0].prefix = prefix;
                        numberSet[0].index = number;
                        numberSet[0].table = table;
                        numberSet[0].serial = table->serial;
                        numberSet[0].entry = found;
                     }
                     break;
                  }
               // The register gets the name as the plain instructions give it.
               strings.setStringValue(prefix);
               strings.advance();
               gEvalState.currentVariable = index;
               loadVariableText(strings, index);
               strings.rewind();
               instructionIp = p + 7;
               ip = p + 8;
               instruction = U32(code[p + 7]);
               if (instruction == VAR_SELECT_BY_NAME_CREATE)
                  CONTINUE_WITH(VAR_SELECT_BY_NAME_CREATE);
               CONTINUE_WITH(VAR_SELECT_BY_NAME);
            }

            OPCODE(FUSED_SELECT_COMPARE_CONSTANT)
            {
               // VAR_SELECT at p; VAR_LOAD_S at p + 2; STR_ADVANCE_NUL at p + 3;
               // PUSH_S at p + 4 and its offset; STR_COMPARE at p + 6. A text
               // variable is compared where it lies; the register is left
               // empty, as the compare leaves it.
               const U32 p = ip - 1;
               VariableEntry* variable = selectVariable(this, p, identAt(code[p + 1]), false, localFrame);
               gEvalState.currentVariable = variable;
               if (!variable || variable->mType != VariableEntry::TypeInternalString)
               {
                  instructionIp = p + 2;
                  ip = p + 3;
                  CONTINUE_WITH(VAR_LOAD_S);
               }
               const U32 offset = U32(code[p + 5]);
               const char* constant = curStrings && offset < curStringsSize ? curStrings + offset : "";
               const U32 equal = StringStack::equalNoCase(variable->mStringValue, constant) ? 1 : 0;
               strings.setStringValue("", 0);
               const U32 next = p + 7;
               if (code[next] == JUMP_IF_ZERO || code[next] == JUMP_IF_NONZERO)
               {
                  JUMP_WHEN(equal, next);
               }
               else
               {
                  ip = next;
                  PUSH_INT(equal);
               }
               break;
            }

            OPCODE(FUSED_ARITH_FIELD_STORE_F_DROP)
            {
               // The operator at p; FIELD_STORE_F at p + 1; F_DROP at p + 2,
               // right after a FIELD_LOAD_F of the same field (%obj.x += 1),
               // where nothing reads the register's text after the run.
               const U32 p = ip - 1;
               const F64 result =
                  applyArithmetic(code[p], gFloatStack[gFloatTop], gFloatStack[gFloatTop - 1]);
               gFloatTop -= 2;
               instructionIp = p + 1;
               ip = p + 3;
               S32 whole;
               if (gLoadedFieldEntry && NumberText::formatsAsInt(result, &whole))
               {
                  gLoadedFieldEntry->storeWhole(whole);
                  gOwedRegister.entry = nullptr;
               }
               else if (strings.setFloatValueWhole(result, &whole))
                  storeFieldWhole(p + 1, curObject, curField, fieldIndex, strings.getStringValue(), whole);
               else
                  storeField(p + 1, curObject, curField, fieldIndex, strings.getStringValue());
               break;
            }
            OPCODE(FUSED_NUMBER_TO_FIELD)
            OPCODE(FUSED_NUMBER_TO_FIELD_UNREAD)
            OPCODE(FUSED_NUMBER_TO_SAME_OBJECT_FIELD)
            {
               // F_TO_S at p; STR_ADVANCE at p + 1; VAR_SELECT at p + 2 and
               // its name; VAR_LOAD_S at p + 4; OBJ_SELECT at p + 5;
               // FIELD_SELECT at p + 6 and its name; STR_REWIND_TERMINATE at
               // p + 8; FIELD_STORE_S at p + 9; S_DROP at p + 10. The object
               // comes from the variable's text (its site keyed by p + 2);
               // the register ends holding the number's text at its start,
               // as the rewind leaves it.
               const U32 p = ip - 1;
               const F64 value = gFloatStack[gFloatTop--];
               VariableEntry* variable = selectVariable(this, p + 2, identAt(code[p + 3]), false, localFrame);
               gEvalState.currentVariable = variable;
               CodeBlock::ObjectSite& site = objectSites[(p + 2) % CodeBlock::ObjectSiteCount];
               if (instruction == FUSED_NUMBER_TO_SAME_OBJECT_FIELD && variable &&
                   variable == gSameObject.variable &&
                   gSameObject.generation == SimNameDictionary::getGeneration())
                  curObject = gSameObject.object;
               else if (variable && variable->mType == VariableEntry::TypeInternalString &&
                        objectSiteHolds(site, p + 2, variable->mStringValue, variable->mBufferLength))
                  curObject = site.object;
               else
               {
                  strings.setStringValue(variable ? variable->getStringValue() : "");
                  curObject = findSiteObject(site, p + 2, strings.getStringValue(), strings.getStringLength());
               }
               curField = identAt(code[p + 7]);
               fieldIndex[0] = 0;
               instructionIp = p + 9;
               ip = p + 11;
               S32 whole;
               if (instruction != FUSED_NUMBER_TO_FIELD && NumberText::formatsAsInt(value, &whole) &&
                   storeFieldNumber(p + 9, curObject, curField, fieldIndex, whole))
               {
                  // What the plain run leaves: the register changed.
                  gOwedRegister.entry = nullptr;
                  break;
               }
               if (strings.setFloatValueWhole(value, &whole))
                  storeFieldWhole(p + 9, curObject, curField, fieldIndex, strings.getStringValue(), whole);
               else
                  storeFieldText(p + 9, curObject, curField, fieldIndex, strings.getStringValue(),
                                 strings.getStringLength());
               break;
            }

            default:
            OPCODE_LABEL(INVALID)
               goto finished;
         }
      }
   }

overflow:
   Con::typedErrorf(Con::General, "%s: Script value stack overflow; call abandoned.", getFileLine(instructionIp));
   abandoned = true;
   goto finished;

underflow:
   Con::typedErrorf(Con::General, "%s: Malformed code (stack underflow); run abandoned.", getFileLine(instructionIp));
   abandoned = true;

finished:
   // A run abandoned inside a `new` statement lets go of its objects.
   while (gPlacedObjects.size() > entryPlacedDepth)
   {
      SimObject* object = gPlacedObjects.last();
      gPlacedObjects.pop_back();
      if (object)
         object->release();
   }
   writeOwedRegister(strings);
#undef ROOM_FLOATS
#undef ROOM_INTS
#undef PUSH_FLOAT
#undef PUSH_INT
#undef NEED_FLOATS
#undef NEED_INTS
#undef SELECT_AT
#undef FLOAT_CONSTANT
#undef JUMP_WHEN
#undef CONTINUE_WITH
#undef TAKE_PENDING_RESULT
#undef TEXT_ARGUMENT_WITHOUT_FRAME

   // The value stacks end where they began, so the caller's depth bound
   // holds whatever this run left on them.
   gFloatTop = entryFloatTop;
   gIntTop = entryIntTop;
   if (abandoned)
   {
      gDeferredArgFrame = false;
      gDeferredTextArg = nullptr;
      // Put every stack back as it was on entry so the caller goes on.
      // Frames first: popping one also drops the starts pushed inside it.
      while (strings.getFrameDepth() > entryFrameDepth)
      {
         S32 dropArgc;
         const char** dropArgv;
         strings.getArgcArgv(nullptr, &dropArgc, &dropArgv);
      }
      while (strings.getStartStackDepth() > entryStartDepth)
         strings.rewind();
      strings.setStringValue("");
   }

   if (TelnetDebugger::isAttached() && debuggerFrame)
      TelDebugger->popStackFrame();
   if (pushedFrame && !gEvalState.popKeptCallFrame())
      gEvalState.popFrame();

   if (!argv)
   {
      // Top-level code runs once; functions keep their own constants.
      delete[] globalStrings;
      globalStrings = nullptr;
      globalStringsSize = 0;
      delete[] globalFloats;
      globalFloats = nullptr;
      globalFloatsCount = 0;
   }
   else if (gEvalState.traceOn)
   {
      traceCall("Leaving ", packageName, thisNamespace, fnName);
      traceAppend(") - return ");
      writePendingResult(strings);
      traceAppend(strings.getStringValue());
      Con::printf("%s", gTraceLine);
   }

   smCurrentCodeBlock = saveCodeBlock;
   smSiteIp = saveSiteIp;
   setConsoleFileVariables(saveCodeBlock);

   const char* result = nullptr;
   if (frameSelector != CallFromScript)
   {
      writePendingResult(strings);
      result = strings.getStringValue();
   }
   gExecNesting--;
   // Another reference keeps the block: no call needed.
   if (refCount > 1)
      refCount--;
   else
      decRefCount();
   return result;
}
