/*
 * Keeps the console's function namespaces, its script variables and the stack of script call
 * frames. Namespaces hold linked lists of function entries and, for look-ups, hash tables that are
 * rebuilt lazily and all dropped together whenever the cache sequence moves. Activating a package
 * swaps a package's entry lists into the base namespaces, and deactivating it swaps them back.
 * Variable entries keep a value as text, int and float at once, or forward it to bound storage.
 * Variable tables serve as the global scope and as call frames. Popped frames are reset and kept
 * past the top of the evaluation stack so later calls can reuse them.
 */
#include "console/consoleInternal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/consoleTypes.h"
#include "console/finiteArgs.h"
#include "console/simBase.h"
#include "console/stringStack.h"
#include "core/dataChunker.h"
#include "core/fileStream.h"
#include "core/findMatch.h"
#include "core/numberText.h"
#include "core/safeFileStream.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

// The single evaluation state: its globalVars hold the global variables and its stack holds the
// running call frames that backtrace walks.
ScriptEvalState gEvalState;

namespace Con
{
   // Read by VariableTable::getVariable; when set, reading a name that has no entry prints a
   // warning.
   bool warnUndefinedVariables = false;
}

// ---------------------------------------------------------------------------
// Script interface

namespace
{
   // Default compileExec, in place until a script interface is set: it reports the missing
   // compiler and evaluates to "".
   const char* noCompileExec(const char*, const char*, S32)
   {
      Con::errorf("Con::evaluate - no script compiler available.");
      return "";
   }

   const char* noExecFunction(CodeBlock*, U32, const char*, Namespace*, S32, const char**, const char*)
   {
      return "";
   }

   void noReference(CodeBlock*)
   {
   }

   const char* noFileName()
   {
      return nullptr;
   }

   // A function-local static, so the defaults are in place on first use, even when this runs
   // before setScriptInterface or during static initialisation.
   Con::ScriptInterface& scriptInterface()
   {
      static Con::ScriptInterface script = {noCompileExec, noExecFunction, noReference, noReference,
                                            noFileName};
      return script;
   }
}

namespace Con
{
   // Any null member of the new interface falls back to its default, so the code here calls each
   // member without a null check.
   void setScriptInterface(const ScriptInterface& script)
   {
      ScriptInterface& current = scriptInterface();
      current.compileExec = script.compileExec ? script.compileExec : noCompileExec;
      current.execFunction = script.execFunction ? script.execFunction : noExecFunction;
      current.addReference = script.addReference ? script.addReference : noReference;
      current.releaseReference = script.releaseReference ? script.releaseReference : noReference;
      current.currentFileName = script.currentFileName ? script.currentFileName : noFileName;
   }

   const ScriptInterface& getScriptInterface()
   {
      return scriptInterface();
   }

   // mBarePrefix is set when the typed text is nothing but the prefix, e.g. "ec" with prefixLength
   // 2, as opposed to "echo" with prefixLength 2.
   CompletionChooser::CompletionChooser(const char* currentText, U32 prefixLength, bool forward)
      : mCurrent(currentText), mPrefixLength(prefixLength), mForward(forward), mBest(nullptr)
   {
      mBarePrefix = strlen(currentText) == prefixLength;
   }

   // Keeps the best candidate so far, comparing case-insensitively. Going forward, the best is the
   // smallest name that shares the prefix and sorts after the current text. Example: prefix "ech",
   // current "echo", offered names "echo", "echoB", "echoAll": "echo" is not after the current
   // text, and "echoAll" < "echoB", so the result is "echoAll". Going backward, the best is the
   // largest name that sorts before the current text.
   void CompletionChooser::offer(const char* name)
   {
      if (!name || Platform::stringCompareNoCaseN(name, mCurrent, mPrefixLength) != 0)
         return;
      if (mForward)
      {
         if (Platform::stringCompareNoCase(name, mCurrent) <= 0)
            return;
         if (!mBest || Platform::stringCompareNoCase(name, mBest) < 0)
            mBest = name;
      }
      else
      {
         // With only the prefix typed, no name has been chosen yet, so every matching name
         // qualifies and going backward starts from the largest of them.
         if (!mBarePrefix && Platform::stringCompareNoCase(name, mCurrent) >= 0)
            return;
         if (!mBest || Platform::stringCompareNoCase(name, mBest) > 0)
            mBest = name;
      }
   }
}

// ---------------------------------------------------------------------------
// Namespaces

namespace
{
   // Global state shared by every Namespace method. Namespaces and entries live in allocator until
   // shutdown. The hash tables live in hashTables, which is freed as a whole.
   struct NamespaceState
   {
      DataChunker allocator;   // namespaces and entries
      DataChunker hashTables;  // every cached table, freed whenever the sequence moves
      Namespace* list = nullptr;
      Namespace* global = nullptr;
      // Compared with each namespace's mHashSequence. A table is used only while the two are
      // equal, so moving this value invalidates every cached table at once.
      U32 cacheSequence = 0;
      S32 groupCounter = 0;
      InternedString activePackages[Namespace::MaxActivePackages] = {};
      U32 activePackageCount = 0;
      // The number of packages unlinkPackages turned off. relinkPackages reactivates that many
      // names from the start of activePackages.
      U32 savedPackageCount = 0;
   };

   NamespaceState& nsState()
   {
      static NamespaceState state;
      return state;
   }

   // Interned names are compared by pointer, so the pointer itself is the key. The low two bits
   // are dropped because they vary little between aligned strings.
   U32 hashName(InternedString name, U32 size)
   {
      // Most tables keep their first size; a constant divisor becomes a
      // multiplication (same bucket either way).
      const uintptr_t key = uintptr_t(name) >> 2;
      if (size == VariableTable::InitialSize)
         return U32(key % VariableTable::InitialSize);
      return U32(key % size);
   }

   U64& gNextTableSerial = VariableTable::smNextSerial;

   // usedBuckets and usedSlots are 32-bit masks, one bit for each bucket or slot, so neither count
   // may pass 32.
   static_assert(VariableTable::InitialSize <= 32, "one bit of usedBuckets per first-size bucket");
   static_assert(sizeof(VariableHashTable::slots) / sizeof(VariableEntry*) == VariableTable::SlotCount &&
                    VariableTable::SlotCount <= 32,
                 "one slot and one bit of usedSlots per frame slot number");

   // Index of the lowest set bit. bits must not be zero: __builtin_ctz is undefined for zero and
   // the loop would never end. Each caller passes a mask it has just checked to be non-zero.
   U32 lowestBit(U32 bits)
   {
#if defined(__GNUC__)
      return U32(__builtin_ctz(bits));
#else
      U32 index = 0;
      while (!(bits & 1))
      {
         bits >>= 1;
         index++;
      }
      return index;
#endif
   }

   const char* nameOrEmpty(const char* name)
   {
      return name ? name : "";
   }
}

// Starts as InvalidFunctionType with no code and no arity limits. The callback is cleared through
// its string member.
NamespaceEntry::NamespaceEntry()
   : mNamespace(nullptr), mNext(nullptr), mFunctionName(nullptr), mType(InvalidFunctionType),
     mMinArgs(0), mMaxArgs(0), mUsage(nullptr), mPackage(nullptr), mCode(nullptr),
     mFunctionOffset(0)
{
   cb.mStringCallbackFunc = nullptr;
}

// Releases the entry's reference on its code block and returns it to the invalid state. The entry
// stays in its namespace's list, so a later createLocalEntry of the same name reuses it.
void NamespaceEntry::clear()
{
   if (mCode)
   {
      Con::getScriptInterface().releaseReference(mCode);
      mCode = nullptr;
   }
   mFunctionOffset = 0;
   mType = InvalidFunctionType;
   mUsage = nullptr;
   mMinArgs = 0;
   mMaxArgs = 0;
   cb.mStringCallbackFunc = nullptr;
}

// Script functions go to the script interface's execFunction, with argv[0] as the function name.
// Native callbacks are checked for arity and then called with the frame's this object. Numeric
// results are formatted as text: ints and bools with %d (bools give "1" or "0"), floats with %g
// (0.5 gives "0.5").
const char* NamespaceEntry::execute(S32 argc, const char** argv, ScriptEvalState* state)
{
   if (mType == ScriptFunctionType)
   {
      // Without an offset or a code block the entry has no body, and the call evaluates to "".
      if (mFunctionOffset == 0 || !mCode)
         return "";
      return Con::getScriptInterface().execFunction(mCode, mFunctionOffset, argv[0], mNamespace,
                                                    argc, argv, mPackage);
   }
   // Group markers and invalid entries fall outside the callback range and evaluate to "".
   if (mType < StringCallbackType || mType > BoolCallbackType)
      return "";

   // A zero limit means that side is unchecked. Example: mMinArgs 2 and mMaxArgs 0 accept any argc
   // of 2 or more, while argc 1 prints the usage and returns "".
   if ((mMinArgs && argc < mMinArgs) || (mMaxArgs && argc > mMaxArgs))
   {
      Con::typedWarnf(Con::Script, "%s::%s - wrong number of arguments.",
                      nameOrEmpty(mNamespace ? mNamespace->mName : nullptr), mFunctionName);
      Con::typedWarnf(Con::Script, "usage: %s", nameOrEmpty(mUsage));
      return "";
   }

   // Shared by every numeric result; overwritten by the next numeric call.
   static char returnBuffer[32];
   // Without an evaluation state the callback gets a null object.
   SimObject* thisObject = state ? state->thisObject : nullptr;
   switch (mType)
   {
   case StringCallbackType:
      return cb.mStringCallbackFunc(thisObject, argc, argv);
   case IntCallbackType:
      dSprintf(returnBuffer, sizeof(returnBuffer), "%d", cb.mIntCallbackFunc(thisObject, argc, argv));
      return returnBuffer;
   case FloatCallbackType:
      dSprintf(returnBuffer, sizeof(returnBuffer), "%g", cb.mFloatCallbackFunc(thisObject, argc, argv));
      return returnBuffer;
   case VoidCallbackType:
      cb.mVoidCallbackFunc(thisObject, argc, argv);
      return "";
   case BoolCallbackType:
      dSprintf(returnBuffer, sizeof(returnBuffer), "%d",
               cb.mBoolCallbackFunc(thisObject, argc, argv) ? 1 : 0);
      return returnBuffer;
   default:
      return "";
   }
}

// The global namespace has a null name and a null package.
void Namespace::init()
{
   NamespaceState& state = nsState();
   state.global = find(nullptr, nullptr);
}

// Entries are cleared before the chunkers are freed so that each code block reference they hold is
// released. After that no namespace pointer survives.
void Namespace::shutdown()
{
   NamespaceState& state = nsState();
   for (Namespace* walk = state.list; walk; walk = walk->mNext)
      for (NamespaceEntry* entry = walk->mEntryList; entry; entry = entry->mNext)
         entry->clear();
   // Everything goes so that a later Con::init starts from scratch.
   state.hashTables.freeBlocks();
   state.allocator.freeBlocks();
   state.list = nullptr;
   state.global = nullptr;
   // Moves the sequence, so tables built before shutdown are never read as current.
   smCacheSequence = ++state.cacheSequence;
   state.groupCounter = 0;
   state.activePackageCount = 0;
   state.savedPackageCount = 0;
}

// Recreates the global namespace when shutdown has dropped it.
Namespace* Namespace::global()
{
   NamespaceState& state = nsState();
   if (!state.global)
      state.global = find(nullptr, nullptr);
   return state.global;
}

// Linear search on the pair (name, package); a pair not found gets a new namespace, so this never
// returns null. Names are interned, so pointer equality is name equality.
Namespace* Namespace::find(InternedString name, InternedString package)
{
   NamespaceState& state = nsState();
   for (Namespace* walk = state.list; walk; walk = walk->mNext)
      if (walk->mName == name && walk->mPackage == package)
         return walk;

   // Zeroed memory from the chunker: no parent, no entries, no table. It is never freed on its
   // own, only by shutdown.
   Namespace* ns = static_cast<Namespace*>(state.allocator.alloc(sizeof(Namespace)));
   memset(static_cast<void*>(ns), 0, sizeof(Namespace));
   ns->mName = name;
   ns->mPackage = package;
   // Never equal to a live sequence: the first look-up builds the table.
   ns->mHashSequence = state.cacheSequence - 1;
   ns->mNext = state.list;
   state.list = ns;
   return ns;
}

U32 Namespace::smCacheSequence = 0;

// Bumps the sequence and frees every table together. Each namespace rebuilds on its next look-up,
// and the stale mHashTable pointers are never read because their sequence no longer matches.
void Namespace::trashCache()
{
   NamespaceState& state = nsState();
   smCacheSequence = ++state.cacheSequence;
   state.hashTables.freeBlocks();
}

// Sets the parent of this class namespace. Returns false when it already has a different parent.
bool Namespace::classLinkTo(Namespace* parent)
{
   Namespace* walk = this;
   // Package layers that activatePackage inserted carry the same name as the base. The walk skips
   // past them so the parent is set on the bottom of the chain, below every active package.
   while (walk->mParent && walk->mParent->mName == mName)
      walk = walk->mParent;

   // Linking again to the same parent succeeds; only a change to a different parent is refused.
   if (walk->mParent && walk->mParent != parent)
   {
      Con::errorf("Error: cannot change namespace parent linkage for %s from %s to %s.",
                  nameOrEmpty(walk->mName), nameOrEmpty(walk->mParent->mName),
                  nameOrEmpty(parent ? parent->mName : nullptr));
      return false;
   }
   trashCache();
   walk->mParent = parent;
   return true;
}

// A name already in this namespace reuses its entry: the entry is cleared, and its old code
// reference is released. Otherwise a new entry is placed in chunker memory at the head of the
// list.
NamespaceEntry* Namespace::createLocalEntry(InternedString name)
{
   for (NamespaceEntry* walk = mEntryList; walk; walk = walk->mNext)
   {
      if (walk->mFunctionName == name)
      {
         walk->clear();
         return walk;
      }
   }
   // Placement new, because the chunker hands out raw memory and never runs destructors.
   NamespaceEntry* entry = static_cast<NamespaceEntry*>(nsState().allocator.alloc(sizeof(NamespaceEntry)));
   new (entry) NamespaceEntry();
   entry->mNamespace = this;
   entry->mFunctionName = name;
   entry->mPackage = mPackage;
   entry->mNext = mEntryList;
   mEntryList = entry;
   return entry;
}

// Any added or replaced entry can change what look-ups find here and in every child namespace, so
// all cached tables are dropped first.
NamespaceEntry* Namespace::addEntry(InternedString name)
{
   trashCache();
   return createLocalEntry(name);
}

// Takes a reference on the code block, which the entry's clear() releases later.
void Namespace::addFunction(InternedString name, CodeBlock* code, U32 functionOffset)
{
   NamespaceEntry* entry = addEntry(name);
   entry->mUsage = nullptr;
   entry->mCode = code;
   entry->mFunctionOffset = functionOffset;
   if (code)
      Con::getScriptInterface().addReference(code);
   entry->mType = NamespaceEntry::ScriptFunctionType;
}

// Shared by the addCommand overloads. Each overload stores its callback into the matching member
// of cb after this call.
NamespaceEntry* Namespace::addNativeEntry(InternedString name, S32 type, const char* usage, S32 minArgs,
                                          S32 maxArgs)
{
   NamespaceEntry* entry = addEntry(name);
   entry->mUsage = usage;
   entry->mMinArgs = minArgs;
   entry->mMaxArgs = maxArgs;
   entry->mType = type;
   return entry;
}

void Namespace::addCommand(InternedString name, Con::StringCallback cb, const char* usage, S32 minArgs,
                           S32 maxArgs)
{
   addNativeEntry(name, NamespaceEntry::StringCallbackType, usage, minArgs, maxArgs)->cb.mStringCallbackFunc = cb;
}

void Namespace::addCommand(InternedString name, Con::IntCallback cb, const char* usage, S32 minArgs,
                           S32 maxArgs)
{
   addNativeEntry(name, NamespaceEntry::IntCallbackType, usage, minArgs, maxArgs)->cb.mIntCallbackFunc = cb;
}

void Namespace::addCommand(InternedString name, Con::FloatCallback cb, const char* usage, S32 minArgs,
                           S32 maxArgs)
{
   addNativeEntry(name, NamespaceEntry::FloatCallbackType, usage, minArgs, maxArgs)->cb.mFloatCallbackFunc = cb;
}

void Namespace::addCommand(InternedString name, Con::VoidCallback cb, const char* usage, S32 minArgs,
                           S32 maxArgs)
{
   addNativeEntry(name, NamespaceEntry::VoidCallbackType, usage, minArgs, maxArgs)->cb.mVoidCallbackFunc = cb;
}

void Namespace::addCommand(InternedString name, Con::BoolCallback cb, const char* usage, S32 minArgs,
                           S32 maxArgs)
{
   addNativeEntry(name, NamespaceEntry::BoolCallbackType, usage, minArgs, maxArgs)->cb.mBoolCallbackFunc = cb;
}

// Adds a group marker entry under a generated unique name. A marker without usage text inherits
// the usage of the last marker that had one.
void Namespace::markGroup(const char* groupName, const char* usage)
{
   NamespaceState& state = nsState();
   char buffer[1024];
   // Example: groupName "Packages" with counter 3 gives the entry name "Packages_3". The counter
   // is shared by all namespaces and reset only by shutdown.
   dSprintf(buffer, sizeof(buffer), "%s_%d", nameOrEmpty(groupName), state.groupCounter++);
   NamespaceEntry* entry = addEntry(gStringTable->insert(buffer));
   if (usage)
      mLastGroupUsage = usage;
   entry->mUsage = usage ? usage : mLastGroupUsage;
   entry->cb.mGroupName = groupName;
   // The impossible arity pair -1/-2, together with GroupMarker, tells markers apart from callable
   // entries.
   entry->mMinArgs = -1;
   entry->mMaxArgs = -2;
   entry->mType = NamespaceEntry::GroupMarker;
}

// Walks this namespace and then its parents, and returns the first entry with that name, which is
// the nearest one. Used while building tables to skip shadowed entries.
NamespaceEntry* Namespace::lookupRecursive(InternedString name)
{
   for (Namespace* ns = this; ns; ns = ns->mParent)
      for (NamespaceEntry* walk = ns->mEntryList; walk; walk = walk->mNext)
         if (walk->mFunctionName == name)
            return walk;
   return nullptr;
}

// Builds an open-addressing table of every name visible from this namespace, unless one for the
// current sequence already exists.
void Namespace::buildHashTable()
{
   NamespaceState& state = nsState();
   if (mHashSequence == state.cacheSequence)
      return;

   // A namespace with no entries of its own sees exactly what its parent sees, so it reuses the
   // parent's table.
   if (!mEntryList && mParent)
   {
      mParent->buildHashTable();
      mHashTable = mParent->mHashTable;
      mHashSize = mParent->mHashSize;
      mHashSequence = state.cacheSequence;
      return;
   }

   // Counts only the entries that lookupRecursive returns for their own name, so a name defined at
   // several levels counts once.
   U32 count = 0;
   for (Namespace* ns = this; ns; ns = ns->mParent)
      for (NamespaceEntry* walk = ns->mEntryList; walk; walk = walk->mNext)
         if (lookupRecursive(walk->mFunctionName) == walk)
            count++;

   // About 1.5 times the count plus one, made odd. Examples: 4 names give 4+2+1 = 7; 5 names give
   // 8, raised to 9. The size always exceeds the count, so at least one slot stays empty.
   mHashSize = count + count / 2 + 1;
   if ((mHashSize & 1) == 0)
      mHashSize++;
   mHashTable = static_cast<NamespaceEntry**>(state.hashTables.alloc(S32(sizeof(NamespaceEntry*) * mHashSize)));
   memset(mHashTable, 0, sizeof(NamespaceEntry*) * mHashSize);

   // Namespaces are filled nearest first. A slot already holding the same name is left alone, so
   // the nearest definition shadows the ones in parents.
   for (Namespace* ns = this; ns; ns = ns->mParent)
   {
      for (NamespaceEntry* walk = ns->mEntryList; walk; walk = walk->mNext)
      {
         U32 index = hashName(walk->mFunctionName, mHashSize);
         while (mHashTable[index] && mHashTable[index]->mFunctionName != walk->mFunctionName)
            index = (index + 1) % mHashSize;
         if (!mHashTable[index])
            mHashTable[index] = walk;
      }
   }
   mHashSequence = state.cacheSequence;
}

// Linear probing from the name's bucket until a match or an empty slot is found.
NamespaceEntry* Namespace::lookup(InternedString name)
{
   buildHashTable();
   if (!mHashSize)
      return nullptr;
   U32 index = hashName(name, mHashSize);
   // The table always keeps at least one empty slot, so the probe ends.
   while (mHashTable[index])
   {
      if (mHashTable[index]->mFunctionName == name)
         return mHashTable[index];
      index = (index + 1) % mHashSize;
   }
   return nullptr;
}

namespace
{
   int compareEntryNames(const void* a, const void* b)
   {
      const NamespaceEntry* ea = *static_cast<NamespaceEntry* const*>(a);
      const NamespaceEntry* eb = *static_cast<NamespaceEntry* const*>(b);
      return Platform::stringCompareNoCase(ea->mFunctionName, eb->mFunctionName);
   }
}

// Lists the entries visible here, one per name with shadowed ones left out, sorted
// case-insensitively by name.
void Namespace::getEntryList(Vector<NamespaceEntry*>* list)
{
   buildHashTable();
   for (U32 i = 0; i < mHashSize; i++)
      if (mHashTable[i])
         list->push_back(mHashTable[i]);
   if (list->size() > 1)
      Platform::sortArray(list->address(), list->size(), sizeof(NamespaceEntry*), compareEntryNames);
}

// Offers each visible function name to a CompletionChooser. Returns null when nothing matches.
const char* Namespace::tabComplete(const char* currentText, U32 prefixLength, bool forward)
{
   buildHashTable();
   Con::CompletionChooser chooser(currentText, prefixLength, forward);
   for (U32 i = 0; i < mHashSize; i++)
      if (mHashTable[i])
         chooser.offer(mHashTable[i]->mFunctionName);
   return chooser.getBest();
}

// True when any namespace was declared under that package, whether or not the package is active.
bool Namespace::isPackage(InternedString name)
{
   for (Namespace* walk = nsState().list; walk; walk = walk->mNext)
      if (walk->mPackage == name)
         return true;
   return false;
}

// Ignores a null name and a package that is already active.
void Namespace::activatePackage(InternedString name)
{
   NamespaceState& state = nsState();
   // The limit is checked before the name, so at the limit even a null or active name prints the
   // failure.
   if (state.activePackageCount == MaxActivePackages)
   {
      Con::printf("ActivatePackage(%s) failed - Max package limit reached: %d", nameOrEmpty(name),
                  S32(MaxActivePackages));
      return;
   }
   if (!name)
      return;
   for (U32 i = 0; i < state.activePackageCount; i++)
      if (state.activePackages[i] == name)
         return;

   trashCache();
   for (Namespace* walk = state.list; walk; walk = walk->mNext)
   {
      if (walk->mPackage != name)
         continue;
      // find creates the base namespace if the package defines a class that has no base yet.
      Namespace* base = find(walk->mName, nullptr);
      walk->mParent = base->mParent;
      base->mParent = walk;

      // The package layer is inserted between the base and its old parent, and then the entry
      // lists are swapped. Pointers held elsewhere to the base now see the package's functions,
      // while the old functions move down one level to the layer, where Parent:: look-ups reach
      // them. Example: base Foo with f1, package Foo with f2: afterwards Foo holds f2, its parent
      // holds f1, and that parent's parent is Foo's old parent.
      NamespaceEntry* entries = base->mEntryList;
      base->mEntryList = walk->mEntryList;
      walk->mEntryList = entries;
      for (NamespaceEntry* entry = base->mEntryList; entry; entry = entry->mNext)
         entry->mNamespace = base;
      for (NamespaceEntry* entry = walk->mEntryList; entry; entry = entry->mNext)
         entry->mNamespace = walk;
   }
   state.activePackages[state.activePackageCount++] = name;
}

// Turns off the named package and every package activated after it, undoing the swaps from the
// newest package down. An inactive name does nothing.
void Namespace::deactivatePackage(InternedString name)
{
   NamespaceState& state = nsState();
   U32 position = state.activePackageCount;
   for (U32 i = 0; i < state.activePackageCount; i++)
   {
      if (state.activePackages[i] == name)
      {
         position = i;
         break;
      }
   }
   if (position == state.activePackageCount)
      return;

   trashCache();
   // Undoes the layers in reverse order of activation, so each swap is reversed while its layer
   // sits directly under the base.
   for (S32 i = S32(state.activePackageCount) - 1; i >= S32(position); i--)
   {
      InternedString package = state.activePackages[i];
      for (Namespace* walk = state.list; walk; walk = walk->mNext)
      {
         if (walk->mPackage != package)
            continue;
         Namespace* base = find(walk->mName, nullptr);
         base->mParent = walk->mParent;
         walk->mParent = nullptr;

         NamespaceEntry* entries = base->mEntryList;
         base->mEntryList = walk->mEntryList;
         walk->mEntryList = entries;
         for (NamespaceEntry* entry = base->mEntryList; entry; entry = entry->mNext)
            entry->mNamespace = base;
         for (NamespaceEntry* entry = walk->mEntryList; entry; entry = entry->mNext)
            entry->mNamespace = walk;
      }
   }
   // Names past the count stay for relinkPackages.
   state.activePackageCount = position;
}

// Turns off all active packages but remembers how many there were, for relinkPackages. The two are
// used as a pair.
void Namespace::unlinkPackages()
{
   NamespaceState& state = nsState();
   state.savedPackageCount = state.activePackageCount;
   if (state.activePackageCount)
      deactivatePackage(state.activePackages[0]);
}

// Reactivates the saved names in their original order. Each activation writes its name back into
// the same array index it is read from.
void Namespace::relinkPackages()
{
   NamespaceState& state = nsState();
   for (U32 i = 0; i < state.savedPackageCount; i++)
      activatePackage(state.activePackages[i]);
}

U32 Namespace::getActivePackageCount()
{
   return nsState().activePackageCount;
}

// Out-of-range indices give null.
InternedString Namespace::getActivePackage(U32 index)
{
   NamespaceState& state = nsState();
   return index < state.activePackageCount ? state.activePackages[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Variables

namespace
{
   char* const sEmptyString = VariableEntry::smEmptyString;

   // Float to integer: truncation toward zero, low 32 bits; out-of-range
   // values give 0 instead of undefined behaviour.
   U32 floatToU32(F32 value)
   {
      // Examples: 3.7f gives 3, and 4e9f gives 4000000000.
      if (value >= 0.0f && value < 4294967296.0f)
         return U32(value);
      // Negative values pass through S32 so they wrap: -1.5f gives -1, stored as 0xFFFFFFFF.
      // Values at or below -2147483649 give 0.
      if (value < 0.0f && value > -2147483649.0f)
         return U32(S32(value));
      return 0;
   }
}

namespace
{
   // Freed entries, linked through their first bytes; main thread only, like
   // the tables. Never returned to the heap while the program runs.
   struct FreeEntry
   {
      FreeEntry* next;
   };
   // Head of the list of freed VariableEntry blocks that operator new reuses.
   FreeEntry* gFreeEntries = nullptr;

   // Freed text buffers of 32, 48 and 64 bytes, one list per size (the
   // capacities setStringValue asks for are multiples of 16): parameters
   // such as object names come and go with every call.
   enum
   {
      PooledTextMax = 64,
      PooledTextLists = PooledTextMax / 16,
   };
   // Indexed by capacity / 16, so index 0 is unused and indices 2 to 4 hold the 32, 48 and 64 byte
   // blocks.
   FreeEntry* gFreeTexts[PooledTextLists + 1] = {};

   // A pooled block is taken from the list for this capacity's index. The lists hold blocks of
   // exactly index * 16 bytes, so the capacities given here are the rounded multiples of 16 that
   // this file computes.
   char* allocText(U32 capacity)
   {
      if (capacity <= PooledTextMax && gFreeTexts[capacity / 16])
      {
         FreeEntry* block = gFreeTexts[capacity / 16];
         gFreeTexts[capacity / 16] = block->next;
         return reinterpret_cast<char*>(block);
      }
      return static_cast<char*>(Platform::memoryAlloc(capacity));
   }

   // Only capacities of at most 64 bytes that are multiples of 16 go back to a list; anything else
   // goes back to the heap.
   void freeText(char* text, U32 capacity)
   {
      if (capacity <= PooledTextMax && capacity % 16 == 0)
      {
         FreeEntry* block = reinterpret_cast<FreeEntry*>(text);
         block->next = gFreeTexts[capacity / 16];
         gFreeTexts[capacity / 16] = block;
         return;
      }
      Platform::memoryFree(text);
   }
}

#if defined(__GNUC__)
#define VARIABLE_INLINE inline __attribute__((always_inline))
#else
#define VARIABLE_INLINE inline
#endif

char VariableEntry::smEmptyString[1] = {0};
U64 VariableTable::smNextSerial = 1;

// Reuses a freed block only when exactly one VariableEntry is requested.
void* VariableEntry::operator new(size_t size)
{
   if (size == sizeof(VariableEntry) && gFreeEntries)
   {
      FreeEntry* block = gFreeEntries;
      gFreeEntries = block->next;
      return block;
   }
   return ::operator new(size);
}

// Every deleted entry is kept on the free list for reuse instead of going back to the heap.
void VariableEntry::operator delete(void* block)
{
   if (!block)
      return;
   FreeEntry* entry = static_cast<FreeEntry*>(block);
   entry->next = gFreeEntries;
   gFreeEntries = entry;
}

// A new entry is an empty internal string whose numeric views are zero.
VariableEntry::VariableEntry(InternedString name)
   : mName(name), mNextEntry(nullptr), mType(TypeInternalString), mStringLength(0), mStringValue(sEmptyString),
     mIntValue(0), mFloatValue(0.0f), mBufferLength(0), mDataPtr(nullptr)
{
}

VariableEntry::~VariableEntry()
{
   freeString();
}

// The shared empty string and the inline buffer are never freed. A heap or pooled buffer returns
// to freeText with the capacity it was given.
void VariableEntry::freeString()
{
   if (mStringValue != sEmptyString && mStringValue != mInline)
      freeText(mStringValue, mBufferLength);
   mStringValue = sEmptyString;
   mStringLength = 0;
   mBufferLength = 0;
}

// Binds the entry to external storage of the given console type. The entry's own text is released,
// and from here on reads and writes go through Con::getData and Con::setData.
void VariableEntry::bind(S32 type, void* address)
{
   freeString();
   mType = type;
   mDataPtr = address;
}

// A bound value is read as its formatted text and parsed back to a number.
U32 VariableEntry::getBoundIntValue()
{
   return U32(NumberText::toInt(getStringValue()));
}

F32 VariableEntry::getBoundFloatValue()
{
   return F32(NumberText::toFloat(getStringValue()));
}

// Numbers are formatted on demand through the console type routines, so each call may return text
// in a shared buffer.
const char* VariableEntry::getStringValue()
{
   switch (mType)
   {
   case TypeInternalString:
      return mStringValue;
   case TypeInternalFloat:
      return Con::getData(TypeF32, &mFloatValue, 0);
   case TypeInternalInt:
      return Con::getData(TypeS32, &mIntValue, 0);
   default:
      return Con::getData(mType, mDataPtr, 0);
   }
}

// True, after a warning, when the bound type refuses the text as a non-finite number.
bool VariableEntry::refusesBound(const char* text) const
{
   if (!Con::refusesNonFinite(mType, 1, &text)) return false;
   Con::warnf("Con::setVariable - %s refused '%s': not a finite number.", mName, text);
   return true;
}

// A bound variable receives the value as decimal text. Otherwise the int and float views are set
// and the text view is dropped.
void VariableEntry::setIntValue(U32 value)
{
   if (isBound())
   {
      char buffer[NumberText::BufferSize];
      NumberText::formatInt(buffer, S32(value));
      const char* argv[1] = {buffer};
      Con::setData(mType, mDataPtr, 0, 1, argv);
      return;
   }
   mIntValue = value;
   mFloatValue = F32(value);
   freeString();
   mType = TypeInternalInt;
}

// A bound variable gets the formatted float, unless its type refuses it as non-finite.
void VariableEntry::setFloatValue(F32 value)
{
   if (isBound())
   {
      char buffer[NumberText::BufferSize];
      NumberText::formatFloat(buffer, F64(value));
      const char* argv[1] = {buffer};
      if (refusesBound(argv[0])) return;
      Con::setData(mType, mDataPtr, 0, 1, argv);
      return;
   }
   mFloatValue = value;
   // Example: 2.9f keeps 2.9 as the float and 2 as the int.
   mIntValue = floatToU32(value);
   freeString();
   mType = TypeInternalFloat;
}

// Stores text and derives the int and float views from it. A null value counts as "".
void VariableEntry::setStringValue(const char* value)
{
   if (!value)
      value = "";
   // Bound variables take the text through their type's setData. Nothing is stored in the entry
   // itself.
   if (isBound())
   {
      const char* argv[1] = {value};
      if (refusesBound(value)) return;
      Con::setData(mType, mDataPtr, 0, 1, argv);
      return;
   }
   mType = TypeInternalString;

   U32 length;
   S32 plain;
   // A text that reads as 0 (empty, or a letter that starts no number, such
   // as an object name) is no plain integer either.
   if (NumberText::readsAsZero(value))
   {
      mFloatValue = 0.0f;
      mIntValue = 0;
      length = U32(strlen(value));
   }
   else if (setPlainIntText(value))
      return;
   else if (NumberText::readPlainInt(value, &plain))
   {
      // A plain integer text gives exact views: "42" gives int 42 and float 42.
      mFloatValue = F32(plain);
      mIntValue = U32(plain);
      length = U32(strlen(value));
   }
   else if ((length = U32(strlen(value))) <= MaxNumericLength && !NumberText::readsAsZero(value))
   {
      // Other short texts are parsed as numbers. A text longer than MaxNumericLength keeps zero
      // views.
      mFloatValue = dAtof(value);
      mIntValue = U32(dAtoi(value));
   }
   else
   {
      mFloatValue = 0.0f;
      mIntValue = 0;
   }

   // The value may be this entry's own text (a = a).
   if (value == mStringValue)
      return;
   // From here only the text is stored. The numeric views were set above.
   mStringLength = length;

   // Room for the text and its terminator, rounded up to 16. Examples: length 5 gives 16; length
   // 15 gives 16; length 16 gives 32.
   const U32 capacity = (length + 16) & ~15u;
   // The present buffer is kept when it is large enough. Otherwise the inline buffer is used for
   // short texts, and a pooled or heap buffer for longer ones.
   if (mStringValue == sEmptyString || mBufferLength < capacity)
   {
      char* buffer = mInline;
      if (capacity > InlineSize)
      {
         buffer = allocText(capacity);
         AssertISV(buffer, "VariableEntry::setStringValue - out of memory");
      }
      // Copied before the old buffer goes: value may point into it.
      memcpy(buffer, value, length + 1);
      freeString();
      mStringValue = buffer;
      mStringLength = length;
      // A text that fits inline records InlineSize as its room, so later stores up to that size
      // reuse the inline buffer.
      mBufferLength = capacity > InlineSize ? capacity : U32(InlineSize);
      return;
   }
   // memmove, since value may overlap the present buffer.
   memmove(mStringValue, value, length + 1);
}

// Appends length bytes of piece to the value and rederives the numeric views from the whole text.
void VariableEntry::appendText(const char* piece, U32 length)
{
   if (mType != TypeInternalString)
   {
      // Numbers and bound variables take the joined text as a store. The
      // piece is kept first: a number's text is formatted in the string
      // stack, where the piece may lie.
      Vector<char> joined;
      joined.setSize(length + 1);
      memcpy(joined.address(), piece, length);
      const char* current = getStringValue();
      const U32 currentLength = U32(strlen(current));
      joined.setSize(currentLength + length + 1);
      memmove(joined.address() + currentLength, joined.address(), length);
      memcpy(joined.address(), current, currentLength);
      joined[currentLength + length] = 0;
      setStringValue(joined.address());
      return;
   }
   // The stored text plus one terminator must fit in mBufferLength, or the text is moved.
   const U32 total = mStringLength + length;
   if (mStringValue == sEmptyString || total + 1 > mBufferLength)
   {
      // At least twice the old room: appends in a loop copy each byte O(1)
      // times in all.
      U32 capacity = (total + 16) & ~15u;
      // Example: room 64 and a new total of 70 give a rounded 80, which is raised to 128.
      if (mBufferLength > InlineSize && capacity < mBufferLength * 2)
         capacity = mBufferLength * 2;
      char* buffer = mInline;
      if (capacity > InlineSize)
      {
         buffer = allocText(capacity);
         AssertISV(buffer, "VariableEntry::appendText - out of memory");
      }
      else
         capacity = InlineSize;
      // piece may lie in the old buffer.
      memmove(buffer, mStringValue, mStringLength);
      memmove(buffer + mStringLength, piece, length);
      // freeString resets the length, so the old length is saved to be restored after it.
      const U32 kept = mStringLength;
      // When the text stays in the inline buffer, freeString must not run, because the buffer just
      // filled is the same one.
      if (buffer != mStringValue)
         freeString();
      mStringValue = buffer;
      mStringLength = kept;
      mBufferLength = capacity;
   }
   else
      memmove(mStringValue + mStringLength, piece, length);
   mStringValue[total] = 0;
   mStringLength = total;

   // The numbers setStringValue reads from the whole text.
   S32 plain;
   // Same order as setStringValue: overlong or zero-reading texts give zero views, plain integers
   // give exact ones, and the rest are parsed.
   if (total > MaxNumericLength || NumberText::readsAsZero(mStringValue))
   {
      mFloatValue = 0.0f;
      mIntValue = 0;
   }
   else if (NumberText::readPlainInt(mStringValue, &plain))
   {
      mFloatValue = F32(plain);
      mIntValue = U32(plain);
   }
   else
   {
      mFloatValue = dAtof(mStringValue);
      mIntValue = U32(dAtoi(mStringValue));
   }
}

// A heap-held string already equal to the new text is left as it is, buffer and numbers included.
// Any other case is a full store.
void VariableEntry::setKeptParamOtherText(const char* value)
{
   if (mBufferLength > InlineSize && mType == TypeInternalString && value && !strcmp(mStringValue, value))
      return;
   setStringValue(value);
}

// A table made this way owns its hash table and starts with InitialSize empty buckets, no slots
// and a fresh serial.
VariableTable::VariableTable(ScriptEvalState* state)
   : mState(state), mScopeName(nullptr), mScopeNamespace(nullptr), mCode(nullptr), mIp(0)
{
   mHashTable = new VariableHashTable();
   // Serials only grow, so no two table states ever share one. Reset and remove also take a new
   // serial.
   mHashTable->serial = gNextTableSerial++;
   mHashTable->owner = this;
   mHashTable->size = InitialSize;
   mHashTable->count = 0;
   mHashTable->usedBuckets = 0;
   mHashTable->data = new VariableEntry*[InitialSize]();
   mHashTable->usedSlots = 0;
}

// A frame reference shares another frame's hash table and does not own it, so its destructor frees
// nothing.
VariableTable::VariableTable(ScriptEvalState* state, VariableTable* other)
   : mHashTable(other->mHashTable), mState(state), mScopeName(other->mScopeName),
     mScopeNamespace(other->mScopeNamespace), mCode(nullptr), mIp(0)
{
}

// Only the owner frees the entries and the table.
VariableTable::~VariableTable()
{
   if (mHashTable->owner != this)
      return;
   for (S32 i = 0; i < mHashTable->size; i++)
   {
      VariableEntry* walk = mHashTable->data[i];
      while (walk)
      {
         VariableEntry* next = walk->mNextEntry;
         delete walk;
         walk = next;
      }
   }
   delete[] mHashTable->data;
   delete mHashTable;
}

namespace
{
   // Drops every entry of a table that grew and returns it to InitialSize
   // buckets; out of line, as frames seldom grow.
#if defined(__GNUC__)
   __attribute__((noinline))
#endif
   void shrinkTable(VariableHashTable* hash)
   {
      for (S32 i = 0; i < hash->size; i++)
      {
         VariableEntry* walk = hash->data[i];
         while (walk)
         {
            VariableEntry* next = walk->mNextEntry;
            delete walk;
            walk = next;
         }
      }
      delete[] hash->data;
      // Returns to InitialSize so the usedBuckets mask applies again.
      hash->size = VariableTable::InitialSize;
      hash->data = new VariableEntry*[VariableTable::InitialSize]();
   }

   // Empties an owned table for reuse as a new frame and clears its scope, code position, slots
   // and parameter record.
   VARIABLE_INLINE void resetTable(VariableTable* table)
   {
      VariableHashTable* hash = table->mHashTable;
      AssertFatal(hash->owner == table, "VariableTable::reset - shared hash table");
      if (hash->size == VariableTable::InitialSize)
      {
         // Only the buckets marked in usedBuckets are visited. used &= used - 1 clears the lowest
         // set bit; e.g. mask 0b1010 visits buckets 1 and 3.
         for (U32 used = hash->usedBuckets; used; used &= used - 1)
         {
            const U32 bucket = lowestBit(used);
            VariableEntry* walk = hash->data[bucket];
            while (walk)
            {
               VariableEntry* next = walk->mNextEntry;
               delete walk;
               walk = next;
            }
            hash->data[bucket] = nullptr;
         }
      }
      else
         shrinkTable(hash);
      hash->usedBuckets = 0;
      hash->count = 0;
      // A new serial marks that the old entries are gone.
      hash->serial = gNextTableSerial++;
      // Clears only the slots that usedSlots marks.
      for (U32 used = hash->usedSlots; used; used &= used - 1)
         hash->slots[lowestBit(used)] = nullptr;
      hash->usedSlots = 0;
      hash->paramCount = 0;
      hash->keptParams = false;
      table->mScopeName = nullptr;
      table->mScopeNamespace = nullptr;
      table->mCode = nullptr;
      table->mIp = 0;
   }

   // add() where no growth is due: the look-up and the new entry inline.
   VARIABLE_INLINE VariableEntry* addWithoutGrowth(VariableTable* table, InternedString name)
   {
      // The same growth test as add, which increments count and then checks it. When growth is
      // due, the whole of add runs.
      VariableHashTable* hash = table->mHashTable;
      if (hash->count + 1 > hash->size * 2)
         return table->add(name);
      const U32 index = hashName(name, U32(hash->size));
      for (VariableEntry* walk = hash->data[index]; walk; walk = walk->mNextEntry)
         if (walk->mName == name)
            return walk;
      hash->count++;
      VariableEntry* entry = new VariableEntry(name);
      entry->mNextEntry = hash->data[index];
      hash->data[index] = entry;
      // usedBuckets is kept only at InitialSize. A grown table is emptied by shrinkTable instead.
      if (hash->size == VariableTable::InitialSize)
         hash->usedBuckets |= 1u << index;
      return entry;
   }
}

void VariableTable::reset()
{
   resetTable(this);
}

// Looks in the name's bucket chain only. Returns null when the name is absent.
VariableEntry* VariableTable::lookup(InternedString name)
{
   for (VariableEntry* walk = mHashTable->data[hashName(name, U32(mHashTable->size))]; walk;
        walk = walk->mNextEntry)
      if (walk->mName == name)
         return walk;
   return nullptr;
}

// Returns the existing entry for the name, or adds a new one at the head of its bucket.
VariableEntry* VariableTable::add(InternedString name)
{
   U32 index = hashName(name, U32(mHashTable->size));
   for (VariableEntry* walk = mHashTable->data[index]; walk; walk = walk->mNextEntry)
      if (walk->mName == name)
         return walk;

   mHashTable->count++;
   // The table grows once the average chain length passes two.
   if (mHashTable->count > mHashTable->size * 2)
   {
      // The entries move to new buckets, so the record of kept parameters is dropped.
      mHashTable->paramCount = 0;
      VariableEntry* all = nullptr;
      for (S32 i = 0; i < mHashTable->size; i++)
      {
         VariableEntry* walk = mHashTable->data[i];
         while (walk)
         {
            VariableEntry* next = walk->mNextEntry;
            walk->mNextEntry = all;
            all = walk;
            walk = next;
         }
      }
      delete[] mHashTable->data;
      // Example: a table of 8 buckets grows to 31 when its 17th entry arrives.
      mHashTable->size = mHashTable->size * 4 - 1;
      mHashTable->data = new VariableEntry*[mHashTable->size]();
      while (all)
      {
         VariableEntry* next = all->mNextEntry;
         const U32 bucket = hashName(all->mName, U32(mHashTable->size));
         all->mNextEntry = mHashTable->data[bucket];
         mHashTable->data[bucket] = all;
         all = next;
      }
      // The bucket count has changed, so the new entry's bucket is computed again.
      index = hashName(name, U32(mHashTable->size));
   }

   VariableEntry* entry = new VariableEntry(name);
   entry->mNextEntry = mHashTable->data[index];
   mHashTable->data[index] = entry;
   if (mHashTable->size == InitialSize)
      mHashTable->usedBuckets |= 1u << index;
   return entry;
}

// Finds or creates the entry and caches it in the frame slot. A slot number past SlotCount still
// returns the entry, uncached.
VariableEntry* VariableTable::fillSlot(U32 slot, InternedString name, bool create)
{
   VariableEntry* entry = create ? add(name) : lookup(name);
   if (entry && slot < U32(SlotCount))
   {
      mHashTable->slots[slot] = entry;
      mHashTable->usedSlots |= 1u << slot;
   }
   return entry;
}

// An entry not found in its bucket chain is ignored.
void VariableTable::remove(VariableEntry* entry)
{
   VariableEntry** walk = &mHashTable->data[hashName(entry->mName, U32(mHashTable->size))];
   while (*walk && *walk != entry)
      walk = &(*walk)->mNextEntry;
   if (!*walk)
      return;
   *walk = entry->mNextEntry;
   // Anything cached about the entry must go before it is deleted: the parameter record, slots
   // pointing at it and the evaluation state's current variable.
   mHashTable->paramCount = 0;
   for (U32 i = 0; i < U32(SlotCount); i++)
      if (mHashTable->slots[i] == entry)
      {
         mHashTable->slots[i] = nullptr;
         mHashTable->usedSlots &= ~(1u << i);
      }
   if (mState && mState->currentVariable == entry)
      mState->currentVariable = nullptr;
   delete entry;
   mHashTable->count--;
   // A new serial marks the table as changed.
   mHashTable->serial = gNextTableSerial++;
}

// Creates the variable when it is missing.
void VariableTable::setVariable(InternedString name, const char* value)
{
   add(name)->setStringValue(value);
}

// A missing variable reads as "" and creates nothing.
const char* VariableTable::getVariable(InternedString name)
{
   if (VariableEntry* entry = lookup(name))
      return entry->getStringValue();
   if (Con::warnUndefinedVariables)
      Con::warnf(" *** Accessed undefined variable '%s'", nameOrEmpty(name));
   return "";
}

// Appends every entry, in bucket order, to list.
void VariableTable::collect(Vector<VariableEntry*>* list)
{
   for (S32 i = 0; i < mHashTable->size; i++)
      for (VariableEntry* walk = mHashTable->data[i]; walk; walk = walk->mNextEntry)
         list->push_back(walk);
}

namespace
{
   int compareVariableNames(const void* a, const void* b)
   {
      const VariableEntry* ea = *static_cast<VariableEntry* const*>(a);
      const VariableEntry* eb = *static_cast<VariableEntry* const*>(b);
      return Platform::stringCompareNoCase(ea->mName, eb->mName);
   }

   bool isIdentifierChar(char c)
   {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
   }

   // A name the script scanner reads back as one variable: the sigil, a
   // letter or "_", identifier characters, and "::" separated parts. Export
   // writes names into a script that is executed later, so nothing else may
   // get through.
   bool isScriptVariableName(const char* name)
   {
      // Examples: "$pref::Video::res" passes; "$1x", "$a:b" and "$a::" fail, the last because "::"
      // must be followed by an identifier character.
      if (name[0] != '$' && name[0] != '%')
         return false;
      const char* p = name + 1;
      if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || *p == '_'))
         return false;
      while (*p)
      {
         if (isIdentifierChar(*p))
         {
            p++;
            continue;
         }
         if (p[0] == ':' && p[1] == ':' && isIdentifierChar(p[2]))
         {
            p += 2;
            continue;
         }
         return false;
      }
      return true;
   }

   // Growable text for export lines and escaped values.
   class GrowString
   {
   public:
      ~GrowString() { Platform::memoryFree(mText); }
      // Grows, and never shrinks, the buffer to at least size bytes.
      void reserve(size_t size)
      {
         if (size <= mSize)
            return;
         mText = static_cast<char*>(Platform::memoryRealloc(mText, size));
         AssertISV(mText, "exportVariables - out of memory");
         mSize = size;
      }
      char* text() { return mText; }

   private:
      char* mText = nullptr;
      size_t mSize = 0;
   };

   // Matches names against the pattern with FindMatch::isMatch, passing false as its last
   // argument.
   void collectMatches(VariableTable* table, const char* pattern, Vector<VariableEntry*>* list)
   {
      Vector<VariableEntry*> all;
      table->collect(&all);
      for (VariableEntry* entry : all)
         if (FindMatch::isMatch(pattern, entry->mName, false))
            list->push_back(entry);
   }

   // Writes one sorted export; stream null prints to the console.
   void writeExport(Vector<VariableEntry*>& list, Stream* stream)
   {
      // Sorted case-insensitively, so exports come out in a stable order.
      if (list.size() > 1)
         Platform::sortArray(list.address(), list.size(), sizeof(VariableEntry*), compareVariableNames);

      // File lines end in CRLF. Console lines need none, because each print is its own line.
      const char* terminator = stream ? "\r\n" : "";
      GrowString line;
      GrowString escaped;
      for (VariableEntry* entry : list)
      {
         // Skipped names are reported on the console and written nowhere.
         if (!isScriptVariableName(entry->mName))
         {
            Con::warnf("exportVariables - skipping '%s': not a script variable name.", entry->mName);
            continue;
         }
         const size_t nameLength = strlen(entry->mName);
         switch (entry->mType)
         {
         case VariableEntry::TypeInternalInt:
            // 48 bytes cover " = ", the digits of any S32, ";" and the line end.
            line.reserve(nameLength + 48);
            dSprintf(line.text(), nameLength + 48, "%s = %d;%s", entry->mName, S32(entry->mIntValue),
                     terminator);
            break;
         case VariableEntry::TypeInternalFloat:
            line.reserve(nameLength + 48);
            dSprintf(line.text(), nameLength + 48, "%s = %g;%s", entry->mName, F64(entry->mFloatValue),
                     terminator);
            break;
         default:
         {
            const char* value = entry->getStringValue();
            const size_t valueLength = strlen(value);
            // An escape takes at most four bytes per source byte.
            escaped.reserve(valueLength * 4 + 1);
            Con::expandEscape(escaped.text(), value);
            // 16 bytes cover " = ", the two quotes, ";", the line end and the terminator.
            const size_t size = nameLength + strlen(escaped.text()) + 16;
            line.reserve(size);
            dSprintf(line.text(), size, "%s = \"%s\";%s", entry->mName, escaped.text(), terminator);
            break;
         }
         }
         if (stream)
            stream->write(U32(strlen(line.text())), line.text());
         else
            Con::printf("%s", line.text());
      }
   }
}

// Exports the matching variables as script assignments, either to the console when fileName is
// null or to the file. Nothing is written when no name matches.
void VariableTable::exportVariables(const char* pattern, const char* fileName, bool append)
{
   Vector<VariableEntry*> list;
   collectMatches(this, pattern, &list);
   if (list.empty())
      return;

   if (!fileName)
   {
      writeExport(list, nullptr);
      return;
   }

   // A new export replaces the old file only once complete; an append adds
   // to the file in place.
   SafeFileStream stream;
   Platform::createPath(fileName);
   const bool opened =
       append ? stream.open(fileName, FileStream::AccessReadWrite) : stream.openReplacing(fileName);
   if (!opened)
   {
      Con::errorf("Unable to open file '%s for writing.", fileName);
      return;
   }
   // An append continues after the existing contents.
   if (append)
      stream.setPosition(stream.getStreamSize());
   writeExport(list, &stream);
   if (!stream.commit())
      Con::errorf("exportVariables - could not write '%s'%s", fileName, append ? "." : "; the old file is kept.");
}

// The same export into a stream the caller opened. A null stream prints to the console.
void VariableTable::exportVariables(const char* pattern, Stream* stream)
{
   Vector<VariableEntry*> list;
   collectMatches(this, pattern, &list);
   if (!list.empty())
      writeExport(list, stream);
}

// All matches are collected before any is removed, so the bucket chains are not changed while they
// are being walked.
void VariableTable::deleteVariables(const char* pattern)
{
   Vector<VariableEntry*> list;
   collectMatches(this, pattern, &list);
   for (VariableEntry* entry : list)
      remove(entry);
}

// Offers every variable name in the table to a CompletionChooser.
const char* VariableTable::tabComplete(const char* currentText, U32 prefixLength, bool forward)
{
   Con::CompletionChooser chooser(currentText, prefixLength, forward);
   for (S32 i = 0; i < mHashTable->size; i++)
      for (VariableEntry* walk = mHashTable->data[i]; walk; walk = walk->mNextEntry)
         chooser.offer(walk->mName);
   return chooser.getBest();
}

// globalVars gets this state, so removing a global can clear currentVariable.
ScriptEvalState::ScriptEvalState()
   : thisObject(nullptr), currentVariable(nullptr), traceOn(false), globalVars(this)
{
}

// Pops the running frames, which leaves every owned table among the free frames, and then deletes
// the free frames.
ScriptEvalState::~ScriptEvalState()
{
   while (!stack.empty())
      popFrame();
   for (U32 i = 0; i < mFreeCount; i++)
      delete stack.address()[i];
   mFreeCount = 0;
}

// The vector's storage holds the running frames in [0, size()) and the free ones at size() and
// past it, with the newest free frame at size(). Reusing that frame puts it back exactly where
// push_back writes.
VARIABLE_INLINE VariableTable* ScriptEvalState::pushFreshFrame(InternedString frameName, Namespace* nameSpace)
{
   VariableTable* table;
   if (!mFreeCount)
      table = new VariableTable(this);
   else
   {
      table = stack.address()[stack.size()];
      mFreeCount--;
      if (table->mHashTable->keptParams)
         resetTable(table);
   }
   table->mScopeName = frameName;
   table->mScopeNamespace = nameSpace;
   stack.push_back(table);
   return table;
}

void ScriptEvalState::pushFrame(InternedString frameName, Namespace* nameSpace)
{
   pushFreshFrame(frameName, nameSpace);
}

// Pushes a frame and binds its parameters. params holds the parameter names as interned pointers,
// slots gives each parameter's 1-based frame slot (0 for none), and argv[i + 1] is parameter i's
// value.
void ScriptEvalState::pushCallFrame(InternedString frameName, Namespace* nameSpace, U32 count,
                                    const uintptr_t* params, const U8* slots, const char** argv)
{
   VariableTable* frame = pushFreshFrame(frameName, nameSpace);
   VariableHashTable* hash = frame->mHashTable;
   // The parameters can be kept when each one is a local name bound to a
   // new entry in the slot of its position.
   bool keepable = true;
   for (U32 i = 0; i < count; i++)
   {
      // A null name binds nothing and the parameters cannot be kept.
      InternedString param = reinterpret_cast<InternedString>(params[i]);
      if (!param)
      {
         keepable = false;
         continue;
      }
      VariableEntry* variable;
      // A "$" parameter writes the global of that name, not a local.
      if (param[0] == '$')
      {
         variable = globalVars.add(param);
         keepable = false;
      }
      else
      {
         const S32 before = hash->count;
         variable = addWithoutGrowth(frame, param);
         const U32 slot = slots[i];
         // Keeping requires a new entry, with no duplicate names, in slot i + 1. Example:
         // parameters %a and %b in slots 1 and 2 qualify; two parameters named %a do not.
         keepable = keepable && slot == i + 1 && hash->count != before;
         if (slot && slot <= U32(VariableTable::SlotCount))
         {
            hash->slots[slot - 1] = variable;
            hash->usedSlots |= 1u << (slot - 1);
         }
      }
      // Bound variables and texts that setPlainIntText turns down go through the full
      // setStringValue.
      if (variable->isBound() || !variable->setPlainIntText(argv[i + 1]))
         variable->setStringValue(argv[i + 1]);
   }
   // Recorded only when every parameter qualified; otherwise no parameter record is kept.
   hash->paramCount = keepable ? U16(count) : 0;
   hash->paramNames = keepable ? params : nullptr;
}

// Drops every frame's parameter-name record that points into [begin, end), so no frame, running or
// free, still refers to that range.
void ScriptEvalState::forgetParamNames(const uintptr_t* begin, const uintptr_t* end)
{
   // The running frames and the free ones past them.
   for (U32 i = 0; i < stack.size() + mFreeCount; i++)
   {
      VariableHashTable* hash = stack.address()[i]->mHashTable;
      if (hash->paramNames >= begin && hash->paramNames < end)
         hash->paramNames = nullptr;
   }
}

// Pushes a new frame that shares an existing frame's variables. Frame references are never reused;
// popFrame deletes them.
void ScriptEvalState::pushFrameRef(S32 index)
{
   AssertFatal(index >= 0 && U32(index) < stack.size(), "ScriptEvalState::pushFrameRef - bad frame");
   VariableTable* table = new VariableTable(this, stack[U32(index)]);
   // The newest free frame gives its place up; the others stay past the top.
   if (mFreeCount)
   {
      // push_back will write over the newest free frame's place, so that frame is deleted first.
      delete stack.address()[stack.size()];
      mFreeCount--;
   }
   stack.push_back(table);
}

// An empty stack does nothing.
void ScriptEvalState::popFrame()
{
   if (stack.empty())
      return;
   VariableTable* table = stack.last();
   stack.pop_back();
   // The current variable may live in the frame going away.
   currentVariable = nullptr;
   // An owned table is reset and stays at index size(), which makes it the newest free frame.
   if (table->mHashTable->owner == table)
   {
      // It stays in place, the newest free frame.
      resetTable(table);
      mFreeCount++;
   }
   else
   {
      // A frame reference is deleted, and its place at size() is filled from the far end of the
      // free frames, so they stay contiguous.
      delete table;
      // The oldest free frame fills its place, so the free ones stay
      // together past the top.
      if (mFreeCount)
         stack.address()[stack.size()] = stack.address()[stack.size() + mFreeCount];
   }
}

// ---------------------------------------------------------------------------
// Console functions of this file

ConsoleFunctionGroupBegin(Packages, "Functions relating to the control of packages.");

ConsoleFunction(isPackage, bool, 2, 2,
                "isPackage(packageName) Returns true when a package of that name has been declared.")
{
   // The name is interned because packages are compared by pointer.
   return Namespace::isPackage(gStringTable->insert(argv[1]));
}

ConsoleFunction(activatePackage, void, 2, 2,
                "activatePackage(packageName) Turns the package on: its functions replace those of the same "
                "names (Parent:: calls the ones they replace) until deactivatePackage.")
{
   Namespace::activatePackage(gStringTable->insert(argv[1]));
}

ConsoleFunction(deactivatePackage, void, 2, 2,
                "deactivatePackage(packageName) Turns the package off, and every package activated after it.")
{
   Namespace::deactivatePackage(gStringTable->insert(argv[1]));
}

ConsoleFunctionGroupEnd(Packages);

// Prints the frames oldest first, as "->Namespace::function" for each frame, or "->function" when
// the frame has no namespace name.
ConsoleFunction(backtrace, void, 1, 1, "Print the call stack.")
{
   // The first pass measures the text: two bytes for "->", the namespace name plus two for "::",
   // and the function name.
   U32 length = 0;
   for (VariableTable* frame : gEvalState.stack)
   {
      length += 2;
      if (frame->mScopeNamespace && frame->mScopeNamespace->mName)
         length += U32(strlen(frame->mScopeNamespace->mName)) + 2;
      if (frame->mScopeName)
         length += U32(strlen(frame->mScopeName));
   }
   // One more byte for the terminator.
   char* buffer = Con::getReturnBuffer(length + 1);
   buffer[0] = 0;
   for (VariableTable* frame : gEvalState.stack)
   {
      dStrcat(buffer, "->");
      if (frame->mScopeNamespace && frame->mScopeNamespace->mName)
      {
         dStrcat(buffer, frame->mScopeNamespace->mName);
         dStrcat(buffer, "::");
      }
      if (frame->mScopeName)
         dStrcat(buffer, frame->mScopeName);
   }
   Con::printf("BackTrace: %s", buffer);
}
