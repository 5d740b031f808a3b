/*
 * Holds one process-wide compiler state and the constant tables that a script compile fills:
 * strings addressed by byte offset, floats by index, and per-identifier lists of code indexes.
 * Table entries, copied texts and statement nodes all come from one shared DataChunker, so
 * freeConsoleParserMemory must empty the tables and drop the statement list before it frees the
 * chunker's blocks. Each table keeps a linked list in insertion order for build and write, plus a
 * hash index so that add finds an earlier equal entry without walking the list. The grammars
 * append statements and read the parser's file and line; the emission pass records line-break
 * pairs and (line, start, end) source triples.
 */
#include "console/compiler.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "console/ast.h"
#include "console/codeBlock.h"
#include "console/console.h"
#include "console/consoleParser.h"
#include "core/dataChunker.h"
#include "core/stream.h"
#include "platform/platformString.h"

namespace
{
   // Short tagged entries are widened so that PUSH_TAGGED_S can overwrite the
   // text with the tag marker byte and up to five digits of a tag number.
   const U32 MinTaggedLength = 7;

   // All compiler state lives in one instance reached through state(); the current table pointers
   // pick which table an add through the current-table accessors reaches.
   struct CompilerState
   {
      CompilerStringTable globalStrings;
      CompilerStringTable functionStrings;
      CompilerFloatTable globalFloats;
      CompilerFloatTable functionFloats;
      CompilerIdentTable identifiers;
      // Compiler::reset points both current pointers back at the global tables.
      CompilerStringTable* currentStrings = &globalStrings;
      CompilerFloatTable* currentFloats = &globalFloats;

      StmtNode* statementList = nullptr;
      // Kept at the last node of the whole chain, so addStatement can append without walking the
      // list from its head.
      StmtNode* statementTail = nullptr;
      bool syntaxError = false;
      const ConsoleParser* activeParser = nullptr;
      InternedString nodeFile = nullptr;

      bool inFunction = false;
      // In the sizing pass this counts pairs; in the emission pass it is the index of the next
      // pair that addBreakLine stores.
      U32 breakLineCount = 0;
      CodeBlock* currentBlock = nullptr;

      // Chooses what compileIdent returns: the interned pointer, or 0 plus a recorded code index.
      bool identifierFileMode = false;

      // (line, start ip, end ip) triples.
      std::vector<U32> sourceLines;
      bool quiet = false;
   };

   CompilerState& state()
   {
      // A function-local static, built on the first call to state().
      static CompilerState compilerState;
      return compilerState;
   }

   // A text and the tagged flag it was added with; the text lives in the
   // compiler's chunker.
   struct StringKey
   {
      const char* text;
      bool tagged;
   };

   // FNV-1a over the bytes, folded to lower case for the case-blind index
   // (the fold of Platform::stringCompareNoCase).
   template <bool Fold> struct StringKeyHash
   {
      size_t operator()(const StringKey& key) const
      {
         // Tagged and untagged keys start from different seeds, and equality also compares the
         // flag, so a tagged "x" and a plain "x" are separate entries.
         U64 hash = key.tagged ? 0x84222325cbf29ce4ull : 0xcbf29ce484222325ull;
         for (const char* walk = key.text; *walk; walk++)
         {
            const U8 byte = U8(*walk);
            // With Fold, each byte is lowered before mixing, so "ABC" and "abc" hash alike, as the
            // case-blind equality requires.
            hash = (hash ^ (Fold ? U8(std::tolower(byte)) : byte)) * 0x100000001b3ull;
         }
         return size_t(hash);
      }
   };

   template <bool Fold> struct StringKeyEqual
   {
      bool operator()(const StringKey& a, const StringKey& b) const
      {
         if (a.tagged != b.tagged)
            return false;
         return Fold ? Platform::stringCompareNoCase(a.text, b.text) == 0 : std::strcmp(a.text, b.text) == 0;
      }
   };
}

// Each index holds, per key, the first entry added with it: what a search
// from the oldest entry finds.
struct CompilerStringTable::Lookup
{
   // Both maps give the entry's start offset, which is the value add returns.
   std::unordered_map<StringKey, U32, StringKeyHash<false>, StringKeyEqual<false>> exact;
   std::unordered_map<StringKey, U32, StringKeyHash<true>, StringKeyEqual<true>> folded;
};

struct CompilerFloatTable::Lookup
{
   std::unordered_map<F64, U32> indexes;
};

struct CompilerIdentTable::Lookup
{
   // Keyed by the identifier's offset in the global string table.
   std::unordered_map<U32, Entry*> entries;
};

// ---------------------------------------------------------------------------
U32 Compiler::floatToU32(F64 value)
{
   // 2^63: beyond it the conversion to S64 is undefined.
   const F64 Limit = 9223372036854775808.0;
   // Written as a negated test so NaN, for which every comparison is false, also returns 0.
   if (!(value < Limit && value > -Limit))
      return 0;
   // Truncates toward zero, then keeps the low 32 bits: 3.9 gives 3, and -1.0 gives S64 -1, whose
   // low 32 bits make 4294967295.
   return U32(U64(S64(value)));
}

// ---------------------------------------------------------------------------
CompilerStringTable::CompilerStringTable()
   : mHead(nullptr), mTail(nullptr), mTotalSize(0), mLookup(new Lookup)
{
   mScratch[0] = 0;
}

CompilerStringTable::~CompilerStringTable() = default;

U32 CompilerStringTable::add(const char* text, bool caseSensitive, bool tagged)
{
   // A null text is treated as the empty string, so it shares the empty string's entry.
   if (!text)
      text = "";
   const StringKey key = {text, tagged};
   // A case-blind add searches the folded index and may return an entry added with other case:
   // after add("Foo"), add("foo", false) returns Foo's offset.
   if (caseSensitive)
   {
      auto found = mLookup->exact.find(key);
      if (found != mLookup->exact.end())
         return found->second;
   }
   else
   {
      auto found = mLookup->folded.find(key);
      if (found != mLookup->folded.end())
         return found->second;
   }

   const U32 textLength = U32(std::strlen(text));
   // Entries and texts come from the chunker and are never freed one by one.
   Entry* entry = static_cast<Entry*>(Compiler::consoleAlloc(sizeof(Entry)));
   entry->text = Compiler::consoleStringCopy(text);
   // Offsets run consecutively: "ab" at 0 takes 3 bytes, so the next entry starts at 3.
   entry->start = mTotalSize;
   entry->length = textLength + 1;
   // A tagged "x" would take 2 bytes; it is widened to 7, leaving room for the tag text.
   if (tagged && entry->length < MinTaggedLength)
      entry->length = MinTaggedLength;
   entry->tagged = tagged;
   entry->next = nullptr;
   if (mTail)
      mTail->next = entry;
   else
      mHead = entry;
   mTail = entry;
   mTotalSize += entry->length;
   const StringKey entryKey = {entry->text, tagged};
   // emplace never replaces, so each index keeps the first entry for its key; a new entry goes
   // into both indexes whichever search was used.
   mLookup->exact.emplace(entryKey, entry->start);
   mLookup->folded.emplace(entryKey, entry->start);
   return entry->start;
}

U32 CompilerStringTable::addIntString(U32 value)
{
   // The value is printed as signed, so 4294967295 becomes "-1". The scratch buffer can be reused
   // because add copies the text.
   Platform::stringPrintf(mScratch, sizeof(mScratch), "%d", S32(value));
   return add(mScratch, true, false);
}

U32 CompilerStringTable::addFloatString(F64 value)
{
   Platform::stringPrintf(mScratch, sizeof(mScratch), "%g", value);
   return add(mScratch, true, false);
}

void CompilerStringTable::reset()
{
   mHead = mTail = nullptr;
   mTotalSize = 0;
   // The keys point into the chunker's blocks, which are freed next.
   *mLookup = Lookup();
}

char* CompilerStringTable::build() const
{
   if (!mTotalSize)
      return nullptr;
   // The extra byte and the zero fill leave the padding of widened tagged entries as zeros.
   char* block = new char[mTotalSize + 1];
   std::memset(block, 0, mTotalSize + 1);
   for (const Entry* walk = mHead; walk; walk = walk->next)
      std::memcpy(block + walk->start, walk->text, std::strlen(walk->text) + 1);
   return block;
}

void CompilerStringTable::write(Stream& stream) const
{
   stream.write(mTotalSize);
   // Padding never exceeds six bytes, because a widened entry has at least one text byte, so this
   // array is long enough.
   static const char Padding[MinTaggedLength] = {0};
   for (const Entry* walk = mHead; walk; walk = walk->next)
   {
      const U32 textBytes = U32(std::strlen(walk->text)) + 1;
      stream.write(textBytes, walk->text);
      if (walk->length > textBytes)
         stream.write(walk->length - textBytes, Padding);
   }
}

// ---------------------------------------------------------------------------
CompilerFloatTable::CompilerFloatTable() : mHead(nullptr), mTail(nullptr), mCount(0), mLookup(new Lookup) {}

CompilerFloatTable::~CompilerFloatTable() = default;

U32 CompilerFloatTable::add(F64 value)
{
   // The map's equality is the float comparison: -0 finds 0, NaN nothing
   // (so it is never entered).
   auto found = mLookup->indexes.find(value);
   if (found != mLookup->indexes.end())
      return found->second;

   Entry* entry = static_cast<Entry*>(Compiler::consoleAlloc(sizeof(Entry)));
   entry->value = value;
   entry->next = nullptr;
   if (mTail)
      mTail->next = entry;
   else
      mHead = entry;
   mTail = entry;
   mCount++;
   // False only for NaN: each NaN gets a new entry, so two NaN adds on an empty table return 0 and
   // 1.
   if (value == value)
      mLookup->indexes.emplace(value, mCount - 1);
   // The index is the entry's position in the list, which matches the order in which build fills
   // its array.
   return mCount - 1;
}

void CompilerFloatTable::reset()
{
   mHead = mTail = nullptr;
   mCount = 0;
   *mLookup = Lookup();
}

F64* CompilerFloatTable::build() const
{
   if (!mCount)
      return nullptr;
   F64* block = new F64[mCount];
   U32 index = 0;
   for (const Entry* walk = mHead; walk; walk = walk->next)
      block[index++] = walk->value;
   return block;
}

void CompilerFloatTable::write(Stream& stream) const
{
   stream.write(mCount);
   for (const Entry* walk = mHead; walk; walk = walk->next)
      stream.write(walk->value);
}

// ---------------------------------------------------------------------------
CompilerIdentTable::CompilerIdentTable() : mHead(nullptr), mCount(0), mLookup(new Lookup) {}

CompilerIdentTable::~CompilerIdentTable() = default;

void CompilerIdentTable::add(InternedString identifier, U32 ip)
{
   // Entered case-blind, so identifiers differing only in case share one offset and so share one
   // entry here.
   const U32 offset = Compiler::getGlobalStringTable().add(identifier, false, false);

   // operator[] inserts a null pointer for an unseen offset, which the test below then fills.
   Entry*& entry = mLookup->entries[offset];
   if (!entry)
   {
      entry = static_cast<Entry*>(Compiler::consoleAlloc(sizeof(Entry)));
      entry->offset = offset;
      entry->indexCount = 0;
      entry->indexes = nullptr;
      // New entries are pushed at the head, so write emits the newest first.
      entry->next = mHead;
      mHead = entry;
      mCount++;
   }

   IndexBlock* block = entry->indexes;
   if (!block || block->count == block->capacity)
   {
      // Capacities run 2, 4, 8 and so on up to 1024 and then stay there: the 7th ip fills blocks
      // of 2 and 4 and starts a block of 8.
      const U32 capacity = block ? getMin(block->capacity * 2, MaxIndexBlock) : 2;
      // The header and its ips share one allocation; ips() points just past the header.
      IndexBlock* grown =
         static_cast<IndexBlock*>(Compiler::consoleAlloc(U32(sizeof(IndexBlock) + capacity * sizeof(U32))));
      // A full block is kept behind the new one, not copied.
      grown->next = block;
      grown->count = 0;
      grown->capacity = capacity;
      entry->indexes = block = grown;
   }
   block->ips()[block->count++] = ip;
   entry->indexCount++;
}

void CompilerIdentTable::reset()
{
   mHead = nullptr;
   mCount = 0;
   *mLookup = Lookup();
}

void CompilerIdentTable::write(Stream& stream) const
{
   stream.write(mCount);
   for (const Entry* walk = mHead; walk; walk = walk->next)
   {
      stream.write(walk->offset);
      stream.write(walk->indexCount);
      // Blocks are read newest first, and each one from its last ip down, so indexes come out
      // newest first; their number equals the indexCount written above.
      for (const IndexBlock* block = walk->indexes; block; block = block->next)
         for (U32 i = block->count; i > 0; i--)
            stream.write(block->ips()[i - 1]);
   }
}

// ---------------------------------------------------------------------------
CompilerStringTable& Compiler::getGlobalStringTable()
{
   return state().globalStrings;
}

CompilerStringTable& Compiler::getFunctionStringTable()
{
   return state().functionStrings;
}

CompilerStringTable& Compiler::getCurrentStringTable()
{
   return *state().currentStrings;
}

void Compiler::setCurrentStringTable(CompilerStringTable* table)
{
   state().currentStrings = table;
}

CompilerFloatTable& Compiler::getGlobalFloatTable()
{
   return state().globalFloats;
}

CompilerFloatTable& Compiler::getFunctionFloatTable()
{
   return state().functionFloats;
}

CompilerFloatTable& Compiler::getCurrentFloatTable()
{
   return *state().currentFloats;
}

void Compiler::setCurrentFloatTable(CompilerFloatTable* table)
{
   state().currentFloats = table;
}

CompilerIdentTable& Compiler::getIdentTable()
{
   return state().identifiers;
}

void Compiler::reset()
{
   CompilerState& s = state();
   // The current pointers go back to the global tables before every table is emptied.
   s.currentStrings = &s.globalStrings;
   s.currentFloats = &s.globalFloats;
   s.globalStrings.reset();
   s.functionStrings.reset();
   s.globalFloats.reset();
   s.functionFloats.reset();
   s.identifiers.reset();
}

// ---------------------------------------------------------------------------
void Compiler::precompileIdent(InternedString identifier)
{
   if (identifier)
      getGlobalStringTable().add(identifier, true, false);
}

CodeWord Compiler::compileIdent(InternedString identifier, U32 ip)
{
   // Outside file mode, nothing is recorded.
   if (!state().identifierFileMode)
      return reinterpret_cast<CodeWord>(identifier);
   if (identifier)
      getIdentTable().add(identifier, ip);
   // In file mode the word is 0, and the recorded ip marks where it must receive the interned
   // string.
   return 0;
}

void Compiler::setIdentifierFileMode(bool fileMode)
{
   state().identifierFileMode = fileMode;
}

// ---------------------------------------------------------------------------
DataChunker& Compiler::getConsoleAllocator()
{
   static DataChunker chunker;
   return chunker;
}

void* Compiler::consoleAlloc(U32 size)
{
   return getConsoleAllocator().alloc(S32(size));
}

char* Compiler::consoleStringCopy(const char* text)
{
   const U32 length = U32(std::strlen(text));
   char* copy = static_cast<char*>(consoleAlloc(length + 1));
   std::memcpy(copy, text, length + 1);
   return copy;
}

void Compiler::freeConsoleParserMemory()
{
   // The tables and the statement list point into the freed blocks.
   reset();
   CompilerState& s = state();
   // These point into chunker blocks too, so they are cleared before the blocks are freed.
   s.statementList = s.statementTail = nullptr;
   s.nodeFile = nullptr;
   getConsoleAllocator().freeBlocks();
}

// ---------------------------------------------------------------------------
StmtNode* Compiler::getStatementList()
{
   return state().statementList;
}

void Compiler::setStatementList(StmtNode* list)
{
   CompilerState& s = state();
   s.statementList = list;
   s.statementTail = list;
   // Walks to the end so that a chain given as the list leaves the tail at its last node.
   while (s.statementTail && s.statementTail->next)
      s.statementTail = s.statementTail->next;
}

void Compiler::addStatement(StmtNode* statement)
{
   // A null statement leaves the list unchanged.
   if (!statement)
      return;
   CompilerState& s = state();
   if (s.statementTail)
      s.statementTail->next = statement;
   else
      s.statementList = statement;
   // The tail is kept so that long scripts do not walk the list per statement.
   s.statementTail = statement;
   // The appended node may head a chain; only that chain is walked.
   while (s.statementTail->next)
      s.statementTail = s.statementTail->next;
}

bool Compiler::getSyntaxError()
{
   return state().syntaxError;
}

void Compiler::setSyntaxError(bool error)
{
   state().syntaxError = error;
}

void Compiler::setActiveParser(const ConsoleParser* parser)
{
   state().activeParser = parser;
}

const ConsoleParser* Compiler::getActiveParser()
{
   return state().activeParser;
}

const char* Compiler::getCurrentFile()
{
   const ConsoleParser* parser = state().activeParser;
   // Gives null when no parser is active or it has no file callback.
   return parser && parser->getCurrentFile ? parser->getCurrentFile() : nullptr;
}

InternedString Compiler::getNodeFile()
{
   return state().nodeFile;
}

void Compiler::setNodeFile(InternedString file)
{
   state().nodeFile = file;
}

S32 Compiler::getCurrentLine()
{
   const ConsoleParser* parser = state().activeParser;
   // Gives 0 when no parser is active or it has no line callback.
   return parser && parser->getCurrentLine ? parser->getCurrentLine() : 0;
}

// ---------------------------------------------------------------------------
bool Compiler::isInFunction()
{
   return state().inFunction;
}

void Compiler::setInFunction(bool inFunction)
{
   state().inFunction = inFunction;
}

U32 Compiler::getBreakLineCount()
{
   return state().breakLineCount;
}

void Compiler::setBreakLineCount(U32 count)
{
   state().breakLineCount = count;
}

void Compiler::countBreakLine()
{
   // Outside a function nothing is counted, as addBreakLine likewise stores nothing there; the two
   // passes must count alike.
   if (state().inFunction)
      state().breakLineCount++;
}

void Compiler::addBreakLine(S32 line, U32 ip)
{
   CompilerState& s = state();
   if (!s.inFunction)
      return;
   CodeBlock* block = s.currentBlock;
   // The sizing pass fixed the table's length; a mismatched pass must not
   // write past it.
   if (block && block->lineBreakPairs && s.breakLineCount < block->lineBreakPairCount)
   {
      // Pair n occupies words 2n and 2n+1: with a count of 3, the line goes to word 6 and the ip
      // to word 7.
      block->lineBreakPairs[s.breakLineCount * 2] = CodeWord(U32(line));
      block->lineBreakPairs[s.breakLineCount * 2 + 1] = ip;
   }
   // The count advances even when nothing is stored, so later pairs keep their positions.
   s.breakLineCount++;
}

CodeBlock* Compiler::getCurrentCodeBlock()
{
   return state().currentBlock;
}

void Compiler::setCurrentCodeBlock(CodeBlock* block)
{
   state().currentBlock = block;
}

// ---------------------------------------------------------------------------
void Compiler::setQuiet(bool quiet)
{
   state().quiet = quiet;
}

bool Compiler::isQuiet()
{
   return state().quiet;
}

void Compiler::clearSourceLines()
{
   state().sourceLines.clear();
}

void Compiler::addSourceLine(S32 line, U32 startIp, U32 endIp)
{
   // Non-positive lines and empty or reversed ranges are dropped: (5, 10, 10) records nothing.
   if (line <= 0 || endIp <= startIp)
      return;
   std::vector<U32>& lines = state().sourceLines;
   lines.push_back(U32(line));
   lines.push_back(startIp);
   lines.push_back(endIp);
}

U32 Compiler::getSourceLineCount()
{
   // Each record takes three words.
   return U32(state().sourceLines.size() / 3);
}

const U32* Compiler::getSourceLines()
{
   // The vector may reallocate, so this pointer is valid only until the next addSourceLine or
   // clearSourceLines.
   return state().sourceLines.data();
}

// ---------------------------------------------------------------------------
F64 Compiler::stringToNumber(const char* text, const char* fileName, S32 line)
{
   // strtod reads the leading number: "12abc" gives 12, and a text with no number gives 0.
   const F64 value = std::strtod(text, nullptr);
   if (value != 0)
      return value;
   // "true" in any case reads as 1.
   if (Platform::stringCompareNoCase(text, "true") == 0)
      return 1;
   // Only a non-"false" text with a file name warns, and only when not quiet: "abc" warns, "FALSE"
   // does not.
   if (Platform::stringCompareNoCase(text, "false") != 0 && fileName)
      if (!isQuiet())
         Con::typedWarnf(Con::General, "%s (%d): string always evaluates to 0.", fileName, line);
   return 0;
}
