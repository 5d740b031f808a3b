#ifndef CONSOLE_CONSOLEINTERNAL_H
#define CONSOLE_CONSOLEINTERNAL_H

// Console internals shared by the console core and the interpreter:
// namespaces with their function entries and packages, the variable
// dictionary and the script evaluation state with its call frames.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "core/numberText.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/types.h"

class AbstractClassRep;
class CodeBlock;
class ScriptEvalState;
class Namespace;
class SimObject;
class Stream;

// ---------------------------------------------------------------------------
// The compiler and interpreter as the console core sees them. The script
// compiler installs these; until it does, evaluation returns "" and script
// functions cannot be defined.
namespace Con
{
   // Native flag behind $Con::warnUndefinedVariables.
   extern bool warnUndefinedVariables;

   struct ScriptInterface
   {
      // Compiles text and runs it (fileName may be null). frameSelector -1
      // runs in a fresh frame, 0 in the innermost call's frame.
      const char* (*compileExec)(const char* text, const char* fileName, S32 frameSelector);
      // Runs the function at functionOffset of block (a fresh call frame).
      const char* (*execFunction)(CodeBlock* block, U32 functionOffset, const char* functionName,
                                  Namespace* nameSpace, S32 argc, const char** argv,
                                  const char* packageName);
      void (*addReference)(CodeBlock* block);
      // Drops one reference; the block deletes itself at 0.
      void (*releaseReference)(CodeBlock* block);
      // File name of the running code block, null when no script runs.
      const char* (*currentFileName)();
   };

   // Sets $Con::File and $Con::Root to the running block's file name and
   // mod path, unless they already hold them.
   void setRunningFileVariables(InternedString file, InternedString root);

   // Copies the table; null members keep the defaults.
   void setScriptInterface(const ScriptInterface& script);
   const ScriptInterface& getScriptInterface();

   // Chooses a tab-completion candidate among offered names: a name
   // qualifies when its first prefixLength characters equal the typed prefix
   // ignoring case. Forward picks the smallest qualifying name above the
   // current text, backward the largest below it (from a bare prefix, the
   // largest of all).
   class CompletionChooser
   {
   public:
      CompletionChooser(const char* currentText, U32 prefixLength, bool forward);
      void offer(const char* name);
      const char* getBest() const { return mBest; }

   private:
      const char* mCurrent;
      U32 mPrefixLength;
      bool mForward;
      bool mBarePrefix;
      const char* mBest;
   };
}

// ---------------------------------------------------------------------------
// One function of a namespace.
class NamespaceEntry
{
public:
   enum Type
   {
      GroupMarker = -3,
      InvalidFunctionType = -1,
      ScriptFunctionType = 0,
      StringCallbackType = 1,
      IntCallbackType = 2,
      FloatCallbackType = 3,
      VoidCallbackType = 4,
      BoolCallbackType = 5,
   };

   Namespace* mNamespace;
   NamespaceEntry* mNext;
   InternedString mFunctionName;
   S32 mType;
   // 0 means no limit on that side; both count the name (and the id).
   S32 mMinArgs;
   S32 mMaxArgs;
   const char* mUsage;
   InternedString mPackage;

   // Script functions: the block holds one reference per entry.
   CodeBlock* mCode;
   U32 mFunctionOffset;

   union
   {
      Con::StringCallback mStringCallbackFunc;
      Con::IntCallback mIntCallbackFunc;
      Con::FloatCallback mFloatCallbackFunc;
      Con::VoidCallback mVoidCallbackFunc;
      Con::BoolCallback mBoolCallbackFunc;
      const char* mGroupName;
   } cb;

   NamespaceEntry();
   // Releases the code block reference and empties the entry.
   void clear();

   // Runs the entry: script functions through the interpreter, native ones
   // after the argument-count check. Numeric results share one static
   // buffer that the next numeric call overwrites.
   const char* execute(S32 argc, const char** argv, ScriptEvalState* state);
};

class Namespace
{
public:
   enum
   {
      MaxActivePackages = 512,
   };

   InternedString mName;    // null for the global namespace
   InternedString mPackage; // null for an ordinary namespace
   Namespace* mParent;
   Namespace* mNext;
   AbstractClassRep* mClassRep;
   NamespaceEntry* mEntryList; // newest first

   // Cache of every visible entry (own and inherited), rebuilt lazily when
   // mHashSequence falls behind the global sequence.
   NamespaceEntry** mHashTable;
   U32 mHashSize;
   U32 mHashSequence;

   const char* mLastGroupUsage;

   // Creates the global namespace.
   static void init();
   // Every entry releases its code block.
   static void shutdown();
   static Namespace* global();

   // The namespace with exactly this interned name and package, created when
   // missing.
   static Namespace* find(InternedString name, InternedString package = nullptr);

   // Links the last package layer of this namespace under parent; fails
   // when it already has a different parent.
   bool classLinkTo(Namespace* parent);

   NamespaceEntry* createLocalEntry(InternedString name);
   void addFunction(InternedString name, CodeBlock* code, U32 functionOffset);
   void addCommand(InternedString name, Con::StringCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addCommand(InternedString name, Con::IntCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addCommand(InternedString name, Con::FloatCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addCommand(InternedString name, Con::VoidCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addCommand(InternedString name, Con::BoolCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void markGroup(const char* groupName, const char* usage);

   // Walks this namespace and its parents through their entry lists.
   NamespaceEntry* lookupRecursive(InternedString name);
   // Through the cached table.
   NamespaceEntry* lookup(InternedString name);
   // Visible entries sorted by name ignoring case.
   void getEntryList(Vector<NamespaceEntry*>* list);
   // Next (or previous) visible name sharing the first prefixLength
   // characters of currentText; null when none.
   const char* tabComplete(const char* currentText, U32 prefixLength, bool forward);

   static bool isPackage(InternedString name);
   static void activatePackage(InternedString name);
   static void deactivatePackage(InternedString name);
   static void unlinkPackages();
   static void relinkPackages();
   static U32 getActivePackageCount();
   static InternedString getActivePackage(U32 index);

   // Changes of entries or linkage invalidate every cached table.
   static void trashCache();
   // Moves whenever a look-up's answer may change (entries, linkage,
   // packages, shutdown): a cached look-up is valid while it stays the same.
   static U32 getCacheSequence() { return smCacheSequence; }

private:
   // The cache sequence, read inline by the interpreter's call sites.
   static U32 smCacheSequence;

   NamespaceEntry* addEntry(InternedString name);
   // An entry for a native function with its usage and argument limits.
   NamespaceEntry* addNativeEntry(InternedString name, S32 type, const char* usage, S32 minArgs, S32 maxArgs);
   void buildHashTable();
};

// ---------------------------------------------------------------------------
// Variables.

class VariableEntry
{
public:
   enum
   {
      TypeInternalString = -1,
      TypeInternalFloat = -2,
      TypeInternalInt = -3,
   };

   // Strings longer than this get the numeric values 0.
   static const U32 MaxNumericLength = 255;
   // Texts of up to InlineSize - 1 characters live inside the entry.
   static const U32 InlineSize = 16;

   InternedString mName; // with its "$" or "%"
   VariableEntry* mNextEntry;
   S32 mType; // an internal type, or the console type of a bound variable
   U32 mStringLength; // of mStringValue, for the string type
   char* mStringValue; // heap, mInline, or the shared empty string
   U32 mIntValue;
   F32 mFloatValue;
   U32 mBufferLength;
   void* mDataPtr; // bound variables
   char mInline[InlineSize];

   explicit VariableEntry(InternedString name);
   // A bound variable of a float type keeps its value for a text holding a
   // number that is not finite (with a warning).
   bool refusesBound(const char* text) const;
   ~VariableEntry();
   VariableEntry(const VariableEntry&) = delete;
   VariableEntry& operator=(const VariableEntry&) = delete;

   bool isBound() const { return mType >= 0; }

   U32 getIntValue() { return isBound() ? getBoundIntValue() : mIntValue; }
   F32 getFloatValue() { return isBound() ? getBoundFloatValue() : mFloatValue; }
   const char* getStringValue();
   void setIntValue(U32 value);
   void setFloatValue(F32 value);
   void setStringValue(const char* value);
   // setStringValue of the current text followed by length bytes of piece
   // (no 0 byte among them), appended in place: a string's buffer grows
   // geometrically, so n appends cost O(n).
   void appendText(const char* piece, U32 length);

   // Binds to a native variable of console type `type`.
   void bind(S32 type, void* address);
   // setStringValue for a kept parameter: a text of its own buffer equal to
   // the new one already holds the values that would be set.
   void setKeptParamText(const char* value)
   {
      if (!setPlainIntText(value))
         setKeptParamOtherText(value);
   }
   // setStringValue for an unbound entry and a plain integer text (what
   // NumberText::readPlainInt reads: an optional "-", one to nine digits,
   // not "-0"), the usual argument, read and copied inline in one pass.
   // False leaves the rest to setStringValue; value must not lie in mInline.
   bool setPlainIntText(const char* value)
   {
      static_assert(InlineSize >= 11, "a sign, nine digits and the 0 byte fit inline");
      // A longer buffer of its own is the general path's to free.
      if (mBufferLength > InlineSize || (value >= mInline && value < mInline + InlineSize))
         return false;
      const char* at = value;
      char* out = mInline;
      const bool negative = *at == '-';
      if (negative)
         *out++ = *at++;
      U32 magnitude = 0;
      U32 digits = 0;
      while (U32(*at - '0') <= 9 && digits < 9)
      {
         magnitude = magnitude * 10 + U32(*at - '0');
         *out++ = *at++;
         digits++;
      }
      if (!digits || *at || (negative && magnitude == 0))
         return false;
      *out = 0;
      const S32 plain = negative ? -S32(magnitude) : S32(magnitude);
      mType = TypeInternalString;
      mStringLength = U32(out - mInline);
      mFloatValue = F32(plain);
      mIntValue = U32(plain);
      mStringValue = mInline;
      mBufferLength = InlineSize;
      return true;
   }

   // setKeptParamText of formatInt's text of value, below 10^6 in
   // magnitude (which setPlainIntText would read), kept as the number: an
   // integer entry reads as the same text and the same numbers, and its
   // text is made only when read. False, changing nothing, where the entry
   // has a longer buffer of its own: setKeptParamText of the text then.
   bool setKeptParamIntValue(S32 value)
   {
      // Kept as a number already (a counter's last call): only the number.
      if (mType == TypeInternalInt)
      {
         mFloatValue = F32(value);
         mIntValue = U32(value);
         return true;
      }
      if (mBufferLength > InlineSize)
         return false;
      mType = TypeInternalInt;
      mStringLength = 0;
      mFloatValue = F32(value);
      mIntValue = U32(value);
      mStringValue = smEmptyString;
      mBufferLength = 0;
      return true;
   }

   // The text of every entry without a buffer; never written.
   static char smEmptyString[1];

   // Entries come from a free list: frames create and drop them on every call.
   static void* operator new(size_t size);
   static void operator delete(void* block);

private:
   void setKeptParamOtherText(const char* value);
   void freeString();
   U32 getBoundIntValue();
   F32 getBoundFloatValue();
};

class VariableTable;

struct VariableHashTable
{
   // Changes whenever an entry of this table may have gone (removal, reuse
   // as a fresh frame); never repeats. Caches of entries compare it.
   U64 serial;
   VariableTable* owner;
   S32 size;
   S32 count;
   // Bit b set once bucket b took an entry while the table had its first
   // size, so that emptying a frame visits only those buckets.
   U32 usedBuckets;
   // A call frame whose parameters are new entries, each in the slot of
   // its position (see ScriptEvalState::pushCallFrame): their number, else
   // 0 (a removal or a growth sets 0). Popped while they are its only
   // entries, the frame keeps them (keptParams) as they are, unreadable by
   // scripts, for a next call binding the same names, which sets each one;
   // any other use drops them.
   U16 paramCount;
   bool keptParams;
   // The parameter names (a function header's words) whose entries the
   // frame last bound, in order: a call through the same header needs no
   // comparison of the names. Null when unknown.
   const uintptr_t* paramNames;
   VariableEntry** data;
   // Entries of a running function's locals by frame slot (see
   // CodeBlock::localSlots); null until found. Always entries of this
   // table: emptied on removal and reset. Bit s of usedSlots set while
   // slots[s] holds an entry.
   U32 usedSlots;
   VariableEntry* slots[16];
};

class VariableTable
{
public:
   enum
   {
      InitialSize = 15,
      SlotCount = 16,
   };

   // The next VariableHashTable::serial.
   static U64 smNextSerial;

   VariableHashTable* mHashTable;
   ScriptEvalState* mState;
   InternedString mScopeName;
   Namespace* mScopeNamespace;
   // The block and instruction of the call made from this frame (backtraces
   // and the debugger); set by the interpreter.
   CodeBlock* mCode;
   U32 mIp;

   explicit VariableTable(ScriptEvalState* state);
   // Shares other's hash table (running text inside an existing frame).
   VariableTable(ScriptEvalState* state, VariableTable* other);
   ~VariableTable();
   VariableTable(const VariableTable&) = delete;
   VariableTable& operator=(const VariableTable&) = delete;

   VariableEntry* lookup(InternedString name);
   VariableEntry* add(InternedString name);
   // The local name in frame slot `slot`: the held entry, else found (or
   // with create made) and held. Null when missing.
#if defined(__GNUC__)
   __attribute__((always_inline))
#endif
   VariableEntry* selectSlot(U32 slot, InternedString name, bool create)
   {
      VariableEntry* held = mHashTable->slots[slot];
      if (held && held->mName == name)
         return held;
      return fillSlot(slot, name, create);
   }
   void remove(VariableEntry* entry);
   void setVariable(InternedString name, const char* value);
   const char* getVariable(InternedString name);

   S32 getBucketCount() const { return mHashTable->size; }
   S32 getCount() const { return mHashTable->count; }

   // Writes every variable matching pattern as script: to fileName (CR LF
   // lines) or, without a file name, to the console.
   void exportVariables(const char* pattern, const char* fileName, bool append);
   // Same, to an open stream (CR LF lines).
   void exportVariables(const char* pattern, Stream* stream);
   void deleteVariables(const char* pattern);
   const char* tabComplete(const char* currentText, U32 prefixLength, bool forward);

   // Every entry, in bucket order.
   void collect(Vector<VariableEntry*>* list);

   // Drops every entry and returns to InitialSize buckets, for reuse as a
   // fresh frame. Only for a table that owns its hash table.
   void reset();

private:
   VariableEntry* fillSlot(U32 slot, InternedString name, bool create);
};

// The interpreter's state shared with the console.
class ScriptEvalState
{
public:
   SimObject* thisObject;
   VariableEntry* currentVariable;
   bool traceOn;
   VariableTable globalVars;
   Vector<VariableTable*> stack; // innermost last

   ScriptEvalState();
   ~ScriptEvalState();
   ScriptEvalState(const ScriptEvalState&) = delete;
   ScriptEvalState& operator=(const ScriptEvalState&) = delete;

   void pushFrame(InternedString frameName, Namespace* nameSpace);
   // A function's frame with its parameters bound: argv[i + 1] to the name
   // in params[i] (an interned text; "$" names are globals, null ones are
   // skipped), held in frame slot slots[i] - 1 unless slots[i] is 0. A
   // fresh frame: pushKeptCallFrame first where a kept one may serve.
   void pushCallFrame(InternedString frameName, Namespace* nameSpace, U32 count, const uintptr_t* params,
                      const U8* slots, const char** argv);
   // A frame sharing the variables of stack[index].
   void pushFrameRef(S32 index);
   // Empties the frame for reuse; popKeptCallFrame first where it may
   // keep the parameters.
   void popFrame();

   // pushCallFrame where the newest free frame kept the entries of exactly
   // these parameters, each in the slot of its position (see
   // VariableHashTable::paramCount): the frame pushed, else null, changing
   // nothing.
   VariableTable* pushKeptCallFrame(InternedString frameName, Namespace* nameSpace, U32 count,
                                    const uintptr_t* params, const U8* slots, const char** argv)
   {
      VariableTable* table = takeKeptFrame(frameName, nameSpace, count, params, slots);
      if (!table)
         return nullptr;
      // Setting each kept entry gives what binding the parameters afresh would.
      VariableHashTable* hash = table->mHashTable;
      for (U32 i = 0; i < count; i++)
         hash->slots[i]->setKeptParamText(argv[i + 1]);
      return table;
   }
   // The same for at most one argument, formatInt's text of value, which
   // the parameter formats itself; where it cannot, the text is written to
   // room (NumberText::BufferSize bytes) and bound from there.
   VariableTable* pushKeptCallFrameInt(InternedString frameName, Namespace* nameSpace, U32 count,
                                       const uintptr_t* params, const U8* slots, S32 value, char* room)
   {
      VariableTable* table = takeKeptFrame(frameName, nameSpace, count, params, slots);
      if (!table)
         return nullptr;
      VariableEntry* param = table->mHashTable->slots[0];
      if (count && !param->setKeptParamIntValue(value))
      {
         NumberText::formatInt(room, value);
         param->setKeptParamText(room);
      }
      return table;
   }

   // popFrame where the innermost frame's only entries are its parameters:
   // the frame keeps them for the next call, which sets them all (a long
   // text equal to the one kept needs no copy). False, changing
   // nothing, otherwise.
   bool popKeptCallFrame()
   {
      if (stack.empty())
         return false;
      VariableTable* table = stack.last();
      VariableHashTable* hash = table->mHashTable;
      const U32 params = hash->paramCount;
      // A removal or a growth would have set paramCount to 0 for good.
      if (hash->owner != table || !params || U32(hash->count) != params)
         return false;
      // It stays where it was, now the newest free frame.
      stack.pop_back();
      mFreeCount++;
      // The current variable may be one of them.
      currentVariable = nullptr;
      // Its serial stays: every entry stays too, so what caches found in
      // it is still there.
      hash->keptParams = true;
      table->mScopeName = nullptr;
      table->mScopeNamespace = nullptr;
      table->mCode = nullptr;
      table->mIp = 0;
      return true;
   }
   U32 getStackDepth() const { return stack.size(); }
   // Before the code words [begin, end) go: no frame may take them for
   // the parameter names it keeps.
   void forgetParamNames(const uintptr_t* begin, const uintptr_t* end);

private:
   VariableTable* pushFreshFrame(InternedString frameName, Namespace* nameSpace);

   // The newest free frame pushed for these parameters where it kept
   // exactly their entries, each in the slot of its position; its
   // parameters are left for the caller to set. Null, changing nothing,
   // otherwise.
   VariableTable* takeKeptFrame(InternedString frameName, Namespace* nameSpace, U32 count,
                                const uintptr_t* params, const U8* slots)
   {
      if (!mFreeCount)
         return nullptr;
      VariableTable* table = stack.address()[stack.size()];
      VariableHashTable* hash = table->mHashTable;
      if (!hash->keptParams || count != hash->paramCount)
         return nullptr;
      if (hash->paramNames != params)
      {
         for (U32 i = 0; i < count; i++)
            if (hash->slots[i]->mName != reinterpret_cast<InternedString>(params[i]) || slots[i] != i + 1)
               return nullptr;
         hash->paramNames = params;
      }
      mFreeCount--;
      // Its own place: no growth.
      stack.push_back(table);
      hash->keptParams = false;
      table->mScopeName = frameName;
      table->mScopeNamespace = nameSpace;
      return table;
   }

   // Popped frames kept for the next calls, so a call allocates nothing:
   // the mFreeCount tables stored past the stack's last frame (in its
   // storage, which holds them), the newest first. A frame popped from the
   // top stays in place; one taken for a push is already in place.
   U32 mFreeCount = 0;
};

// Built at program start; the interpreter and the console share it.
extern ScriptEvalState gEvalState;

#endif
