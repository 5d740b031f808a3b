#include "console/codeBlock.h"
#include "console/telnetDebugger.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "console/ast.h"
#include "console/basScanner.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleParser.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"

CodeBlock* CodeBlock::smCodeBlockList = nullptr;
CodeBlock* CodeBlock::smCurrentCodeBlock = nullptr;
U32 CodeBlock::smSiteIp = 0;

namespace
{
   // Code words of 255 and above are stored as this byte and a U32.
   const U8 WideWordMarker = 0xFF;

   U32 bytesLeft(Stream& stream)
   {
      const U32 size = stream.getStreamSize();
      const U32 position = stream.getPosition();
      return position < size ? size - position : 0;
   }

   // Reads a size whose items take itemBytes each and checks that that many
   // bytes are left in the stream.
   bool readCount(Stream& stream, U32 itemBytes, U32* count)
   {
      if (!stream.read(count))
         return false;
      return U64(*count) * itemBytes <= bytesLeft(stream);
   }

   bool readStringBlock(Stream& stream, char** block, U32* size)
   {
      if (!readCount(stream, 1, size))
         return false;
      if (!*size)
         return true;
      *block = new char[*size + 1];
      (*block)[*size] = 0;
      return stream.read(*size, *block);
   }

   bool readFloatBlock(Stream& stream, F64** block, U32* count)
   {
      if (!readCount(stream, sizeof(F64), count))
         return false;
      if (!*count)
         return true;
      *block = new F64[*count];
      for (U32 i = 0; i < *count; i++)
         if (!stream.read(&(*block)[i]))
            return false;
      return true;
   }
}

// ---------------------------------------------------------------------------
CodeBlock::CodeBlock()
   : name(nullptr), modPath(nullptr), globalStrings(nullptr), functionStrings(nullptr), globalStringsSize(0),
     functionStringsSize(0), globalFloats(nullptr), functionFloats(nullptr), globalFloatsCount(0),
     functionFloatsCount(0), codeSize(0), code(nullptr), lineBreakPairCount(0), lineBreakPairs(nullptr),
     breakListSize(0), breakList(nullptr), sourceLineCount(0), sourceLines(nullptr), sourceLinesTried(false),
     refCount(0), nextFile(nullptr), variableSites(nullptr), methodSites(nullptr), objectSites(nullptr),
     opcodes(nullptr), fusionAllowed(true),
     stackDepthKnown(false), maxFloatDepth(0), maxIntDepth(0), localSlots(nullptr)
{
   modPath = gStringTable->insert("");
}

CodeBlock::~CodeBlock()
{
   if (name)
      removeFromCodeList();
   if (smCurrentCodeBlock == this)
      smCurrentCodeBlock = nullptr;
   if (Compiler::getCurrentCodeBlock() == this)
      Compiler::setCurrentCodeBlock(nullptr);
   freeData();
}

void CodeBlock::freeData()
{
   delete[] globalStrings;
   delete[] functionStrings;
   delete[] globalFloats;
   delete[] functionFloats;
   if (code)
      gEvalState.forgetParamNames(code, code + codeSize);
   delete[] code;
   delete[] breakList;
   delete[] sourceLines;
   sourceLines = nullptr;
   sourceLineCount = 0;
   delete[] variableSites;
   variableSites = nullptr;
   delete[] methodSites;
   methodSites = nullptr;
   delete[] objectSites;
   objectSites = nullptr;
   delete[] opcodes;
   opcodes = nullptr;
   delete[] localSlots;
   localSlots = nullptr;
   fusionAllowed = true;
   stackDepthKnown = false;
   maxFloatDepth = maxIntDepth = 0;
   globalStrings = functionStrings = nullptr;
   globalFloats = functionFloats = nullptr;
   globalStringsSize = functionStringsSize = 0;
   globalFloatsCount = functionFloatsCount = 0;
   code = nullptr;
   codeSize = 0;
   lineBreakPairs = nullptr;
   lineBreakPairCount = 0;
   breakList = nullptr;
   breakListSize = 0;
}

// ---------------------------------------------------------------------------
CodeBlock* CodeBlock::find(InternedString blockName)
{
   for (CodeBlock* walk = smCodeBlockList; walk; walk = walk->nextFile)
      if (walk->name == blockName)
         return walk;
   return nullptr;
}

const char* CodeBlock::getCurrentCodeBlockName()
{
   return smCurrentCodeBlock ? smCurrentCodeBlock->name : nullptr;
}

const char* CodeBlock::getCurrentLocation()
{
   if (!smCurrentCodeBlock)
      return nullptr;
   return smCurrentCodeBlock->getSourceFileLine(smSiteIp);
}

const char* Con::getScriptLocation()
{
   return CodeBlock::getCurrentLocation();
}

const char* Con::getScriptLocationPrefix()
{
   static char buffer[1100];
   const char* location = CodeBlock::getCurrentLocation();
   if (!location)
      return "";
   Platform::stringPrintf(buffer, sizeof(buffer), "%s: ", location);
   return buffer;
}

void CodeBlock::addToCodeList()
{
   for (CodeBlock** walk = &smCodeBlockList; *walk; walk = &(*walk)->nextFile)
   {
      if ((*walk)->name == name)
      {
         CodeBlock* old = *walk;
         *walk = old->nextFile;
         old->nextFile = nullptr;
         break;
      }
   }
   nextFile = smCodeBlockList;
   smCodeBlockList = this;
}

void CodeBlock::removeFromCodeList()
{
   for (CodeBlock** walk = &smCodeBlockList; *walk; walk = &(*walk)->nextFile)
   {
      if (*walk == this)
      {
         *walk = nextFile;
         nextFile = nullptr;
         return;
      }
   }
}

void CodeBlock::incRefCount()
{
   refCount++;
}

void CodeBlock::decRefCount()
{
   AssertFatal(refCount > 0, "CodeBlock::decRefCount - reference count already 0");
   if (refCount > 0)
      refCount--;
   if (refCount == 0)
      delete this;
}

// ---------------------------------------------------------------------------
// What each code word is, found by decoding the words from ip 0.
enum WordKind : U8
{
   OperandWord = 0,
   InstructionWord = 1,
   IdentifierWord = 2,
};

// Checks the code once so that the interpreter need not check each
// instruction: every instruction's operands lie inside the code, every jump
// lands on an instruction, and the last word is a RETURN that is itself an
// instruction. A CALL must be a method or parent call (a plain call's entry
// word would be taken as a pointer) and files carry no BREAKPOINT. kinds
// receives the kind of every word.
static bool validateCodeWords(const CodeWord* code, U32 codeSize, bool fromFile, Vector<U8>& kinds)
{
   using namespace Compiler;
   kinds.setSize(codeSize);
   for (U32 i = 0; i < codeSize; i++)
      kinds[i] = OperandWord;
   Vector<U32> targets;
   U32 ip = 0;
   U32 lastInstruction = 0;
   while (ip < codeSize)
   {
      const CodeWord op = code[ip];
      kinds[ip] = InstructionWord;
      lastInstruction = ip++;
      U64 operands = 0;
      // Operand offsets (from the first operand) of identifiers and ips.
      U32 idents[3] = {};
      U32 identCount = 0;
      S64 target = -1;
      switch (op)
      {
         case DEFINE_FUNCTION:
         {
            if (U64(ip) + 6 > codeSize)
               return false;
            operands = 6 + U64(code[ip + 5]);
            if (ip + operands > codeSize)
               return false;
            for (U32 i = 0; i < 3; i++)
               kinds[ip + i] = IdentifierWord;
            for (U64 i = 6; i < operands; i++)
               kinds[ip + i] = IdentifierWord;
            // An end at or before the header ends the run instead.
            if (code[ip + 4] > ip)
               target = S64(code[ip + 4]);
            break;
         }
         case NEW_OBJECT:
            operands = 3;
            idents[identCount++] = 0;
            if (ip + operands <= codeSize)
               target = S64(code[ip + 2]);
            break;
         case CALL:
            // The compiler resolves only plain calls in place; method and
            // parent calls ignore their entry word.
            operands = 3;
            idents[identCount++] = 0;
            idents[identCount++] = 1;
            if (ip + operands <= codeSize && code[ip + 2] != MethodCall && code[ip + 2] != ParentCall)
               return false;
            break;
         case BREAKPOINT:
            if (fromFile)
               return false;
            break;
         case CALL_UNRESOLVED:
            operands = 3;
            idents[identCount++] = 0;
            idents[identCount++] = 1;
            break;
         case JUMP_IF_ZERO_F:
         case JUMP_IF_ZERO:
         case JUMP_IF_NONZERO_F:
         case JUMP_IF_NONZERO:
         case JUMP_IF_ZERO_KEEP:
         case JUMP_IF_NONZERO_KEEP:
         case JUMP:
            operands = 1;
            if (ip < codeSize)
               target = S64(code[ip]);
            break;
         case VAR_SELECT:
         case VAR_SELECT_CREATE:
         case FIELD_SELECT:
         case PUSH_IDENT:
            operands = 1;
            idents[identCount++] = 0;
            break;
         case PLACE_OBJECT:
         case FINISH_OBJECT:
         case PUSH_U:
         case PUSH_F:
         case PUSH_TAGGED_S:
         case PUSH_S:
         case STR_ADVANCE_CHAR:
            operands = 1;
            break;
         default:
            // The rest take no operands; numbers of INVALID and above end a run.
            break;
      }
      if (ip + operands > codeSize)
         return false;
      for (U32 i = 0; i < identCount; i++)
         kinds[ip + idents[i]] = IdentifierWord;
      if (target >= 0)
         targets.push_back(target < S64(codeSize) ? U32(target) : codeSize);
      ip += U32(operands);
   }
   if (codeSize == 0 || lastInstruction != codeSize - 1 || code[codeSize - 1] != RETURN)
      return false;
   for (U32 target : targets)
      if (target >= codeSize || kinds[target] != InstructionWord)
         return false;
   return true;
}

// Finds how deep the float and integer stacks get above their level at the
// start of a run from ip 0 or from a function's first body instruction: each
// instruction gets the range of depths over every path to it. False when a
// pop may reach below the run's start, a depth keeps growing (unbalanced
// code) or a breakpoint word hides an instruction.
static bool findStackDepths(const CodeWord* code, U32 codeSize, const Vector<U8>& kinds, U32* maxFloat,
                            U32* maxInt)
{
   using namespace Compiler;
   // The interpreter's stacks hold fewer entries.
   const S32 DepthLimit = 1024;
   // fail: the failure ip a PLACE_OBJECT would jump to, that of the
   // NEW_OBJECT run last (NoFail before any; AnyFail where paths differ).
   const S64 NoFail = -1;
   const S64 AnyFail = -2;
   struct Range
   {
      S32 lowF, highF, lowI, highI;
      S64 fail;
   };
   Vector<Range> at;
   at.setSize(codeSize);
   for (U32 i = 0; i < codeSize; i++)
      at[i].lowF = -1;
   Vector<U32> work;
   Vector<U32> failTargets;
   for (U32 i = 0; i < codeSize; i++)
   {
      if (kinds[i] != InstructionWord)
         continue;
      if (code[i] == BREAKPOINT)
         return false;
      if (code[i] == NEW_OBJECT)
         failTargets.push_back(U32(code[i + 3]));
   }

   bool bounded = true;
   S32 deepestF = 0;
   S32 deepestI = 0;
   auto reach = [&](U64 target, const Range& range) {
      if (target >= codeSize || kinds[U32(target)] != InstructionWord)
      {
         bounded = false;
         return;
      }
      deepestF = getMax(deepestF, range.highF);
      deepestI = getMax(deepestI, range.highI);
      if (range.highF > DepthLimit || range.highI > DepthLimit)
      {
         bounded = false;
         return;
      }
      Range& seen = at[U32(target)];
      if (seen.lowF < 0)
      {
         seen = range;
         work.push_back(U32(target));
         return;
      }
      bool widened = false;
      if (range.lowF < seen.lowF)
         seen.lowF = range.lowF, widened = true;
      if (range.highF > seen.highF)
         seen.highF = range.highF, widened = true;
      if (range.lowI < seen.lowI)
         seen.lowI = range.lowI, widened = true;
      if (range.highI > seen.highI)
         seen.highI = range.highI, widened = true;
      if (range.fail != seen.fail && seen.fail != AnyFail)
         seen.fail = AnyFail, widened = true;
      if (widened)
         work.push_back(U32(target));
   };

   const Range start = {0, 0, 0, 0, NoFail};
   reach(0, start);
   for (U32 i = 0; i < codeSize; i++)
      if (kinds[i] == InstructionWord && code[i] == DEFINE_FUNCTION)
         reach(U64(i) + 7 + code[i + 6], start);

   while (bounded && work.size())
   {
      const U32 ip = work.last();
      work.pop_back();
      const Range range = at[ip];
      U32 next = ip + 1;
      while (next < codeSize && kinds[next] != InstructionWord)
         next++;
      S32 needF = 0, needI = 0, deltaF = 0, deltaI = 0;
      bool fallsThrough = true;
      switch (code[ip])
      {
         case DEFINE_FUNCTION:
            // Its body runs only when called; an end at or before the header
            // ends the run.
            if (code[ip + 5] > ip + 1)
               reach(code[ip + 5], range);
            fallsThrough = false;
            break;
         case NEW_OBJECT:
         {
            // It records its failure ip before anything can fail.
            Range created = range;
            created.fail = S64(code[ip + 3]);
            reach(code[ip + 3], created);
            reach(next, created);
            fallsThrough = false;
            break;
         }
         case PLACE_OBJECT:
            needI = 1;
            if (range.fail >= 0)
               reach(U64(range.fail), range);
            else if (range.fail == AnyFail)
               for (U32 target : failTargets)
                  reach(target, range);
            // Without an object it does nothing; placed under a parent it
            // pushes the new id.
            if (code[ip + 1] == 0)
               reach(next, {range.lowF, range.highF, range.lowI, range.highI + 1, range.fail});
            break;
         case FINISH_OBJECT:
            if (code[ip + 1] == 0)
               needI = 1, deltaI = -1;
            break;
         case JUMP_IF_ZERO_F:
         case JUMP_IF_NONZERO_F:
            needF = 1, deltaF = -1;
            if (range.lowF >= 1)
               reach(code[ip + 1], {range.lowF - 1, range.highF - 1, range.lowI, range.highI, range.fail});
            break;
         case JUMP_IF_ZERO:
         case JUMP_IF_NONZERO:
            needI = 1, deltaI = -1;
            if (range.lowI >= 1)
               reach(code[ip + 1], {range.lowF, range.highF, range.lowI - 1, range.highI - 1, range.fail});
            break;
         case JUMP_IF_ZERO_KEEP:
         case JUMP_IF_NONZERO_KEEP:
            needI = 1, deltaI = -1;
            reach(code[ip + 1], range);
            break;
         case JUMP:
            reach(code[ip + 1], range);
            fallsThrough = false;
            break;
         case RETURN:
            fallsThrough = false;
            break;
         case CMP_EQ:
         case CMP_GT:
         case CMP_GE:
         case CMP_LT:
         case CMP_LE:
         case CMP_NE:
            needF = 2, deltaF = -2, deltaI = 1;
            break;
         case BIT_XOR:
         case MOD:
         case BIT_AND:
         case BIT_OR:
         case SHIFT_RIGHT:
         case SHIFT_LEFT:
         case LOGICAL_AND:
         case LOGICAL_OR:
            needI = 2, deltaI = -1;
            break;
         case NOT:
         case COMPLEMENT:
         case VAR_STORE_U:
         case FIELD_STORE_U:
            needI = 1;
            break;
         case NOT_F:
         case F_TO_U:
            needF = 1, deltaF = -1, deltaI = 1;
            break;
         case ADD:
         case SUB:
         case MUL:
         case DIV:
            needF = 2, deltaF = -1;
            break;
         case NEGATE:
         case VAR_STORE_F:
         case FIELD_STORE_F:
            needF = 1;
            break;
         case VAR_LOAD_U:
         case FIELD_LOAD_U:
         case S_TO_U:
         case PUSH_U:
         case STR_COMPARE:
            deltaI = 1;
            break;
         case VAR_LOAD_F:
         case FIELD_LOAD_F:
         case S_TO_F:
         case PUSH_F:
            deltaF = 1;
            break;
         case F_TO_S:
         case F_DROP:
            needF = 1, deltaF = -1;
            break;
         case U_TO_F:
            needI = 1, deltaI = -1, deltaF = 1;
            break;
         case U_TO_S:
         case U_DROP:
            needI = 1, deltaI = -1;
            break;
         default:
            // Numbers of INVALID and above end a run; the rest leave both
            // stacks as they are (a native call's direct push stands for
            // the conversion it skips).
            fallsThrough = code[ip] < INVALID;
            break;
      }
      if (range.lowF < needF || range.lowI < needI)
         return false;
      if (fallsThrough)
         reach(next, {range.lowF + deltaF, range.highF + deltaF, range.lowI + deltaI, range.highI + deltaI,
                      range.fail});
   }
   if (!bounded)
      return false;
   *maxFloat = U32(deepestF);
   *maxInt = U32(deepestI);
   return true;
}

// What an instruction does with the string register's text and length.
enum class RegisterUse
{
   Sets,   // sets the whole text (and its 0 byte) and the length
   Leaves, // leaves them alone
   Other,  // reads them, moves the path, or is not listed
};

static RegisterUse registerUse(CodeWord op)
{
   using namespace Compiler;
   switch (op)
   {
      // A terminating rewind zeroes the text's first byte and then takes
      // the saved start's text.
      case VAR_LOAD_S:
      case FIELD_LOAD_S:
      case FIELD_STORE_U:
      case FIELD_STORE_F:
      case F_TO_S:
      case U_TO_S:
      case PUSH_TAGGED_S:
      case PUSH_S:
      case PUSH_IDENT:
      case STR_REWIND_TERMINATE:
         return RegisterUse::Sets;
      case CMP_EQ:
      case CMP_GT:
      case CMP_GE:
      case CMP_LT:
      case CMP_LE:
      case CMP_NE:
      case BIT_XOR:
      case MOD:
      case BIT_AND:
      case BIT_OR:
      case NOT:
      case NOT_F:
      case COMPLEMENT:
      case SHIFT_RIGHT:
      case SHIFT_LEFT:
      case LOGICAL_AND:
      case LOGICAL_OR:
      case ADD:
      case SUB:
      case MUL:
      case DIV:
      case NEGATE:
      case VAR_SELECT:
      case VAR_SELECT_CREATE:
      case VAR_LOAD_U:
      case VAR_LOAD_F:
      case VAR_STORE_U:
      case VAR_STORE_F:
      case OBJ_SELECT_NEW:
      case FIELD_SELECT:
      case FIELD_LOAD_U:
      case FIELD_LOAD_F:
      case S_DROP:
      case F_TO_U:
      case F_DROP:
      case U_TO_F:
      case U_DROP:
      case PUSH_U:
      case PUSH_F:
         return RegisterUse::Leaves;
      default:
         return RegisterUse::Other;
   }
}

// Whether the string register's text and length are dead at the
// instruction at ip: on the straight path from there an instruction sets the
// register without reading it before anything reads it. Anything that reads
// the register or its length (advances, argument pushes, rewinds, compares,
// selections by name, stores of it, conversions, RETURN, calls), moves the
// path (jumps) or is not listed ends the walk with false, as does a path of
// more than MaxWalk instructions. Bytes past the text's 0 byte are never
// read, so whatever a skipped copy leaves there cannot be seen.
static bool stringRegisterDeadAt(const CodeWord* code, U32 codeSize, const U8* opcodes, U32 ip)
{
   const U32 MaxWalk = 32;
   for (U32 walked = 0; ip < codeSize && walked < MaxWalk; walked++)
   {
      const RegisterUse use = registerUse(code[ip]);
      if (use == RegisterUse::Sets)
         return true;
      if (use == RegisterUse::Other)
         return false;
      ip++;
      while (ip < codeSize && opcodes[ip] == CodeBlock::NotInstruction)
         ip++;
   }
   return false;
}

// Whether, on every path from the instruction at start, the string register
// is set before anything reads it or an argument frame opens first (where
// the interpreter writes an append's owed text, since its callee may return
// the text it finds). Like stringRegisterDeadAt, but jumps are followed;
// at most MaxWalk instructions are looked at in all. Where frameReads, an
// argument frame counts as a reader.
static bool appendResultUnreadFrom(const CodeWord* code, U32 codeSize, const U8* opcodes, U32 start,
                                   bool frameReads = false)
{
   using namespace Compiler;
   const U32 MaxWalk = 64;
   U32 pending[MaxWalk];
   U32 seen[MaxWalk];
   U32 pendingCount = 0;
   U32 seenCount = 0;
   pending[pendingCount++] = start;
   while (pendingCount)
   {
      U32 ip = pending[--pendingCount];
      for (;;)
      {
         if (ip >= codeSize)
            return false;
         bool known = false;
         for (U32 i = 0; i < seenCount && !known; i++)
            known = seen[i] == ip;
         // A path that comes back has read nothing on its way.
         if (known)
            break;
         if (seenCount == MaxWalk)
            return false;
         seen[seenCount++] = ip;
         const CodeWord op = code[ip];
         if (op == ARG_FRAME)
         {
            if (frameReads)
               return false;
            break;
         }
         if (op == JUMP)
         {
            ip = U32(code[ip + 1]);
            continue;
         }
         if (op == JUMP_IF_ZERO_F || op == JUMP_IF_ZERO || op == JUMP_IF_NONZERO_F || op == JUMP_IF_NONZERO)
         {
            if (pendingCount == MaxWalk)
               return false;
            pending[pendingCount++] = U32(code[ip + 1]);
         }
         else
         {
            const RegisterUse use = registerUse(op);
            if (use == RegisterUse::Sets)
               break;
            if (use == RegisterUse::Other)
               return false;
         }
         ip++;
         while (ip < codeSize && opcodes[ip] == CodeBlock::NotInstruction)
            ip++;
      }
   }
   return true;
}

// ---------------------------------------------------------------------------
bool CodeBlock::prepareOpcodes()
{
   using namespace Compiler;
   Vector<U8> kinds;
   if (!code || !validateCodeWords(code, codeSize, false, kinds))
      return false;
   stackDepthKnown = findStackDepths(code, codeSize, kinds, &maxFloatDepth, &maxIntDepth);
   if (!stackDepthKnown)
      maxFloatDepth = maxIntDepth = UnknownDepth;
   delete[] opcodes;
   opcodes = new U8[codeSize];
   // Object sites serve method calls and object selections only.
   bool namesObjects = false;
   for (U32 i = 0; i < codeSize; i++)
   {
      if (kinds[i] != InstructionWord)
         opcodes[i] = NotInstruction;
      else
      {
         opcodes[i] = code[i] < INVALID ? U8(code[i]) : U8(INVALID);
         if (code[i] == BREAKPOINT)
            fusionAllowed = false;
         // A call's kind word is its third operand.
         if (code[i] == OBJ_SELECT ||
             ((code[i] == CALL || code[i] == CALL_UNRESOLVED) && code[i + 3] == MethodCall))
            namesObjects = true;
      }
   }
   if (!variableSites)
      variableSites = new VariableSite[VariableSiteCount]();
   if (!methodSites)
      methodSites = new MethodSite[MethodSiteCount]();
   if (!objectSites && namesObjects)
      objectSites = new ObjectSite[ObjectSiteCount]();
   assignLocalSlots(kinds.address());
   // Validated code: a header's words lie inside the code.
   for (U32 i = 0; i < codeSize; i++)
      if (kinds[i] == InstructionWord && code[i] == DEFINE_FUNCTION && code[i + 4] &&
          appendResultUnreadFrom(code, codeSize, opcodes, i + 7 + U32(code[i + 6]), true))
         localSlots[i + 1] = SetsRegisterFirst;
   if (!fusionAllowed)
      return true;

   // Fusing at p keeps every later word as it is, so a jump into the middle
   // of a fused run still finds its own instruction.
   auto nextInstruction = [this](U32 at) {
      U32 next = at + 1;
      while (next < codeSize && opcodes[next] == NotInstruction)
         next++;
      return next;
   };
   auto isArithmetic = [](U8 op) { return op == ADD || op == SUB || op == MUL || op == DIV; };
   auto isCompare = [](U8 op) { return op >= CMP_EQ && op <= CMP_NE; };
   auto isIntOperator = [](U8 op) {
      return op == BIT_XOR || op == MOD || op == BIT_AND || op == BIT_OR || op == SHIFT_RIGHT ||
             op == SHIFT_LEFT || op == LOGICAL_AND || op == LOGICAL_OR;
   };
   auto isSelect = [](U8 op) { return op == VAR_SELECT || op == VAR_SELECT_CREATE; };
   // Whether a jump, a failure ip or a function's end lands in (from, to];
   // the targets are marked once, at the first question.
   Vector<U8> landing;
   auto landsInside = [this, &landing](U32 from, U32 to) {
      if (landing.empty())
      {
         landing.setSize(codeSize + 1);
         memset(landing.address(), 0, codeSize + 1);
         for (U32 i = 0; i < codeSize; i++)
         {
            if (opcodes[i] == NotInstruction)
               continue;
            U32 target = codeSize;
            if (code[i] >= JUMP_IF_ZERO_F && code[i] <= JUMP)
               target = U32(code[i + 1]);
            else if (code[i] == NEW_OBJECT)
               target = U32(code[i + 3]);
            else if (code[i] == DEFINE_FUNCTION)
               target = U32(code[i + 5]);
            if (target < codeSize)
               landing[target] = 1;
         }
      }
      for (U32 i = from + 1; i <= to && i < codeSize; i++)
         if (landing[i])
            return true;
      return false;
   };
   // The END of an append whose BEGIN would be the VAR_SELECT at p (see
   // FUSED_APPEND_BEGIN), or codeSize. Between them: instructions that make
   // no call, store nothing and do not jump, and balanced advances and
   // rewinds; a rewind back to the BEGIN's start followed by another advance
   // joins one more text.
   auto appendEndAt = [&](U32 p) -> U32 {
      const U32 load = nextInstruction(p);
      const U32 advance = load < codeSize ? nextInstruction(load) : codeSize;
      if (advance >= codeSize || code[load] != VAR_LOAD_S)
         return codeSize;
      if (code[advance] != STR_ADVANCE && code[advance] != STR_ADVANCE_SEP &&
          !(code[advance] == STR_ADVANCE_CHAR && code[advance + 1] != 0))
         return codeSize;
      U32 depth = 1;
      for (U32 at = nextInstruction(advance), count = 0; at < codeSize && count < 64;
           at = nextInstruction(at), count++)
      {
         switch (code[at])
         {
            case STR_ADVANCE:
            case STR_ADVANCE_CHAR:
            case STR_ADVANCE_SEP:
            case STR_ADVANCE_NUL:
               depth++;
               continue;
            case STR_REWIND_TERMINATE:
            case STR_COMPARE:
               if (depth == 1)
                  return codeSize;
               depth--;
               continue;
            case STR_REWIND:
               if (--depth)
                  continue;
               break;
            // Reads only: nothing here can change a variable.
            case PUSH_S:
            case PUSH_TAGGED_S:
            case PUSH_IDENT:
            case VAR_SELECT_BY_NAME:
            case VAR_LOAD_S:
            case OBJ_SELECT:
            case FIELD_SELECT_INDEX:
            case FIELD_LOAD_S:
            case S_TO_U:
            case S_TO_F:
            case F_TO_S:
            case U_TO_S:
               continue;
            default:
               if (registerUse(code[at]) == RegisterUse::Other || code[at] == VAR_SELECT_CREATE ||
                   code[at] == VAR_STORE_U || code[at] == VAR_STORE_F || code[at] == FIELD_STORE_U ||
                   code[at] == FIELD_STORE_F)
                  return codeSize;
               continue;
         }
         // The rewind back to the BEGIN's start: another text joined, or
         // the store into the same name and its drop.
         const U32 next = nextInstruction(at);
         if (next >= codeSize)
            return codeSize;
         if (code[next] == STR_ADVANCE || code[next] == STR_ADVANCE_SEP ||
             (code[next] == STR_ADVANCE_CHAR && code[next + 1] != 0))
         {
            depth = 1;
            at = next;
            continue;
         }
         const U32 store = nextInstruction(next);
         const U32 drop = store < codeSize ? nextInstruction(store) : codeSize;
         if (drop >= codeSize || code[next] != VAR_SELECT_CREATE || code[next + 1] != code[p + 1] ||
             code[store] != VAR_STORE_S || code[drop] != S_DROP || landsInside(p, drop) ||
             !appendResultUnreadFrom(code, codeSize, opcodes, nextInstruction(drop)))
            return codeSize;
         return at;
      }
      return codeSize;
   };
   // Whether the object selection of the local whose VAR_SELECT is at s
   // may take the object that the last selection found: walking back over
   // instructions that store nothing, call nothing and do not jump, the
   // first fused selection met selects the same name, and nothing lands
   // after it up to s. (Only the function's own code reaches its locals.)
   auto sameObjectBefore = [&](U32 s) -> bool {
      const InternedString name = reinterpret_cast<InternedString>(code[s + 1]);
      if (!name || name[0] != '%')
         return false;
      auto keepsVariables = [](CodeWord op) {
         switch (op)
         {
            case PUSH_U:
            case PUSH_F:
            case VAR_SELECT:
            case VAR_LOAD_U:
            case VAR_LOAD_F:
            case VAR_LOAD_S:
            case OBJ_SELECT:
            case FIELD_SELECT:
            case FIELD_LOAD_U:
            case FIELD_LOAD_F:
            case FIELD_LOAD_S:
            case ADD:
            case SUB:
            case MUL:
            case DIV:
            case NEGATE:
            case F_TO_S:
            case U_TO_S:
            case F_TO_U:
            case U_TO_F:
            case F_DROP:
            case U_DROP:
            case S_DROP:
            case STR_ADVANCE:
               return true;
            default:
               return false;
         }
      };
      U32 at = s;
      for (U32 count = 0; count < 24 && at > 0; count++)
      {
         do
            at--;
         while (at > 0 && opcodes[at] == NotInstruction);
         const U8 op = opcodes[at];
         if (op == FUSED_SELECT_LOAD_S_OBJ_SELECT ||
             (op >= FUSED_SELECT_OBJECT && op <= FUSED_SELECT_OBJECT_FIELD_LOAD_S) ||
             op == FUSED_SAME_OBJECT_FIELD_LOAD_F || op == FUSED_SAME_OBJECT_FIELD_LOAD_S)
            return code[at + 1] == code[s + 1] && !landsInside(at, s);
         if (op == NotInstruction || !keepsVariables(code[at]))
            return false;
      }
      return false;
   };
   // The F_TO_S of the last FUSED_ARG_FRAME_LONE_NUMBER.
   U32 loneNumberAt = codeSize;
   for (U32 p = 0; p < codeSize; p = nextInstruction(p))
   {
      const U32 q = nextInstruction(p);
      if (q >= codeSize)
         break;
      const U32 r = nextInstruction(q);
      const U8 second = opcodes[q];
      const U8 third = r < codeSize ? opcodes[r] : U8(NotInstruction);
      // The instructions after the first, for the longer runs.
      U8 run[12] = {opcodes[p], second, third};
      for (U32 i = 3; i < 12; i++)
         run[i] = NotInstruction;
      for (U32 i = 3, at = r; i < 12 && at < codeSize; i++)
      {
         at = nextInstruction(at);
         run[i] = at < codeSize ? opcodes[at] : U8(NotInstruction);
      }
      U8 fused = 0;
      // Offset of a run's arithmetic operator among its four numbers.
      auto withOperator = [](U8 first, U8 op) { return U8(first + (op - ADD)); };
      // Runs without stack checks need known depths.
      if (stackDepthKnown)
      {
         switch (run[0])
         {
            case PUSH_U:
               if (run[1] == PUSH_F && run[2] == PUSH_F && isSelect(run[3]) && run[4] == VAR_LOAD_F &&
                   isArithmetic(run[5]))
               {
                  // Words: the second operator at p + 10, the selected names
                  // at p + 15 and p + 19.
                  const bool update =
                     p + 21 < codeSize && isArithmetic(opcodes[p + 10]) && opcodes[p + 11] == F_TO_U &&
                     opcodes[p + 12] == MOD && opcodes[p + 13] == U_TO_F && isSelect(opcodes[p + 14]) &&
                     opcodes[p + 16] == VAR_LOAD_F && isArithmetic(opcodes[p + 17]) &&
                     opcodes[p + 18] == VAR_SELECT_CREATE && opcodes[p + 20] == VAR_STORE_F &&
                     opcodes[p + 21] == F_DROP && code[p + 19] == code[p + 15];
                  fused = update ? FUSED_PUSH_U_F_F_ARITH_MOD_UPDATE_F : FUSED_PUSH_U_F_F_SELECT_LOAD_F_ARITH;
               }
               break;
            case PUSH_F:
               // Words: PUSH_F at p, the stepped name at p + 3, the test's
               // left name at p + 12.
               if (run[1] == VAR_SELECT_CREATE && run[2] == VAR_LOAD_F && (run[3] == ADD || run[3] == SUB) &&
                   run[4] == VAR_STORE_F && run[5] == F_DROP && run[6] == VAR_SELECT && run[7] == VAR_LOAD_F &&
                   run[8] == VAR_SELECT && run[9] == VAR_LOAD_F && isCompare(run[10]) &&
                   (run[11] == JUMP_IF_ZERO || run[11] == JUMP_IF_NONZERO) && code[p + 12] == code[p + 3])
                  fused = FUSED_STEP_TWO_SELECT_CMP_JUMP;
               else if (isSelect(run[1]) && run[2] == VAR_LOAD_F && isCompare(run[3]) &&
                   (run[4] == JUMP_IF_ZERO || run[4] == JUMP_IF_NONZERO))
                  fused = U8(FUSED_PUSH_F_SELECT_LOAD_F_CMP_JUMP_EQ + (run[3] - CMP_EQ));
               else if (run[1] == VAR_SELECT_CREATE && run[2] == VAR_LOAD_F && isArithmetic(run[3]) &&
                   run[4] == VAR_STORE_F && run[5] == F_DROP)
                  fused = withOperator(FUSED_PUSH_F_UPDATE_F_ADD, run[3]);
               else if (isSelect(run[1]) && run[2] == VAR_LOAD_F && isArithmetic(run[3]))
                  fused = withOperator(FUSED_PUSH_F_SELECT_LOAD_F_ADD, run[3]);
               break;
            case VAR_SELECT:
            case VAR_SELECT_CREATE:
               if (run[1] != VAR_LOAD_F)
                  break;
               if (isArithmetic(run[2]) && run[3] == VAR_SELECT_CREATE && run[4] == VAR_STORE_F &&
                   run[5] == F_DROP)
                  fused = withOperator(FUSED_SELECT_LOAD_F_STORE_F_ADD, run[2]);
               else if (isArithmetic(run[2]))
                  fused = withOperator(FUSED_SELECT_LOAD_F_ADD, run[2]);
               else if (isCompare(run[2]) && (run[3] == JUMP_IF_ZERO || run[3] == JUMP_IF_NONZERO))
                  fused = U8(FUSED_SELECT_LOAD_F_CMP_JUMP_EQ + (run[2] - CMP_EQ));
               else if (isSelect(run[2]) && run[3] == VAR_LOAD_F && isCompare(run[4]) &&
                        (run[5] == JUMP_IF_ZERO || run[5] == JUMP_IF_NONZERO))
                  fused = U8(FUSED_TWO_SELECT_LOAD_F_CMP_JUMP_EQ + (run[4] - CMP_EQ));
               break;
            case ADD:
            case SUB:
            case MUL:
            case DIV:
               if (run[1] == VAR_SELECT_CREATE && run[2] == VAR_STORE_F && run[3] == F_DROP)
                  fused = withOperator(FUSED_ARITH_STORE_F_ADD, run[0]);
               // Words: the selected names at p + 5 and p + 9.
               else if (run[1] == F_TO_U && run[2] == MOD && run[3] == U_TO_F && isSelect(run[4]) &&
                        run[5] == VAR_LOAD_F && isArithmetic(run[6]) && run[7] == VAR_SELECT_CREATE &&
                        run[8] == VAR_STORE_F && run[9] == F_DROP && code[p + 9] == code[p + 5])
                  fused = FUSED_ARITH_MOD_SELECT_LOAD_F_ARITH_STORE_F;
               else if (run[1] == F_TO_U && run[2] == MOD && run[3] == U_TO_F)
                  fused = withOperator(FUSED_ARITH_MOD_U_TO_F_ADD, run[0]);
               else if (run[1] == F_TO_S && run[2] == RETURN)
                  fused = withOperator(FUSED_ARITH_F_TO_S_RETURN_ADD, run[0]);
               // The load's entry is the store's: nothing lands between.
               else if (run[1] == FIELD_STORE_F && run[2] == F_DROP && p > 0 && code[p - 1] == FIELD_LOAD_F &&
                        opcodes[p - 1] != NotInstruction && !landsInside(p - 1, p + 2) &&
                        appendResultUnreadFrom(code, codeSize, opcodes, p + 3, true))
                  fused = FUSED_ARITH_FIELD_STORE_F_DROP;
               break;
            case F_TO_S:
               // Words: the object's name at p + 3, the field's at p + 7.
               if (run[1] == STR_ADVANCE && run[2] == VAR_SELECT && run[3] == VAR_LOAD_S && run[4] == OBJ_SELECT &&
                   run[5] == FIELD_SELECT && run[6] == STR_REWIND_TERMINATE && run[7] == FIELD_STORE_S &&
                   run[8] == S_DROP && objectSites && !landsInside(p, p + 10))
               {
                  if (!appendResultUnreadFrom(code, codeSize, opcodes, p + 11, true))
                     fused = FUSED_NUMBER_TO_FIELD;
                  else if (sameObjectBefore(p + 2))
                     fused = FUSED_NUMBER_TO_SAME_OBJECT_FIELD;
                  else
                     fused = FUSED_NUMBER_TO_FIELD_UNREAD;
               }
               break;
            case F_TO_U:
               if (isIntOperator(run[1]))
                  fused = run[2] != U_TO_F ? FUSED_F_TO_U_INTOP
                          : run[1] == MOD  ? FUSED_F_TO_U_MOD_U_TO_F
                                           : FUSED_F_TO_U_INTOP_U_TO_F;
               break;
            default:
               break;
         }
      }
      if (fused)
      {
         opcodes[p] = fused;
         continue;
      }
      switch (opcodes[p])
      {
         case PUSH_IDENT:
            // Words: PUSH_IDENT at p, the index's VAR_SELECT at p + 3, the
            // selection by name at p + 7.
            if (p + 8 < codeSize && opcodes[p + 2] == STR_ADVANCE && opcodes[p + 3] == VAR_SELECT &&
                opcodes[p + 5] == VAR_LOAD_S && opcodes[p + 6] == STR_REWIND &&
                (opcodes[p + 7] == VAR_SELECT_BY_NAME || opcodes[p + 7] == VAR_SELECT_BY_NAME_CREATE) &&
                appendResultUnreadFrom(code, codeSize, opcodes, p + 8, true))
               fused = FUSED_ARRAY_SELECT;
            break;
         case VAR_SELECT:
            // Words: the constant's PUSH_S at p + 4, STR_COMPARE at p + 6.
            if (p + 7 < codeSize && opcodes[p + 2] == VAR_LOAD_S && opcodes[p + 3] == STR_ADVANCE_NUL &&
                opcodes[p + 4] == PUSH_S && opcodes[p + 6] == STR_COMPARE)
            {
               fused = FUSED_SELECT_COMPARE_CONSTANT;
               break;
            }
            if (second == VAR_LOAD_S && third != RETURN && third != OBJ_SELECT)
            {
               const U32 end = appendEndAt(p);
               if (end < codeSize)
               {
                  opcodes[end] = FUSED_APPEND_END;
                  fused = FUSED_APPEND_BEGIN;
                  break;
               }
            }
            if (second == VAR_LOAD_S && third == RETURN)
               fused = FUSED_SELECT_LOAD_S_RETURN;
            else if (second == VAR_LOAD_U)
               fused = FUSED_SELECT_LOAD_U;
            else if (second == VAR_LOAD_F)
               fused = FUSED_SELECT_LOAD_F;
            else if (second == VAR_LOAD_S && third == OBJ_SELECT)
            {
               const U32 after = nextInstruction(r);
               if (!stringRegisterDeadAt(code, codeSize, opcodes, after))
                  fused = FUSED_SELECT_LOAD_S_OBJ_SELECT;
               else if (run[3] == FIELD_SELECT)
               {
                  fused = run[4] == FIELD_LOAD_F   ? FUSED_SELECT_OBJECT_FIELD_LOAD_F
                          : run[4] == FIELD_LOAD_S ? FUSED_SELECT_OBJECT_FIELD_LOAD_S
                                                   : FUSED_SELECT_OBJECT_FIELD;
                  // The same runs without stack checks.
                  if (fused != FUSED_SELECT_OBJECT_FIELD && stackDepthKnown && sameObjectBefore(p))
                     fused = U8(fused + (FUSED_SAME_OBJECT_FIELD_LOAD_F - FUSED_SELECT_OBJECT_FIELD_LOAD_F));
               }
               else
                  fused = FUSED_SELECT_OBJECT;
            }
            else if (second == VAR_LOAD_S)
               fused = FUSED_SELECT_LOAD_S;
            break;
         case VAR_SELECT_CREATE:
            if (second == VAR_LOAD_F)
               fused = FUSED_SELECT_CREATE_LOAD_F;
            else if (second == VAR_STORE_U && third == U_DROP)
               fused = FUSED_SELECT_CREATE_STORE_U_DROP;
            else if (second == VAR_STORE_F && third == F_DROP)
               fused = FUSED_SELECT_CREATE_STORE_F_DROP;
            else if (second == VAR_STORE_S && third == S_DROP)
               fused = FUSED_SELECT_CREATE_STORE_S_DROP;
            break;
         case VAR_STORE_F:
            if (second == F_DROP)
               fused = FUSED_STORE_F_DROP;
            break;
         case STR_REWIND_TERMINATE:
            if (second == FIELD_STORE_S && third == S_DROP)
               fused = FUSED_REWIND_FIELD_STORE_S_DROP;
            break;
         case FIELD_STORE_U:
         case FIELD_STORE_F:
            if (appendResultUnreadFrom(code, codeSize, opcodes, q, true))
               fused = opcodes[p] == FIELD_STORE_U ? FUSED_FIELD_STORE_U_UNREAD : FUSED_FIELD_STORE_F_UNREAD;
            break;
         case F_TO_S:
            if (second == RETURN)
               fused = FUSED_F_TO_S_RETURN;
            else if (second == ARG_PUSH)
               fused = p == loneNumberAt ? FUSED_F_TO_S_ARG_PUSH_LONE : FUSED_F_TO_S_ARG_PUSH;
            break;
         case ARG_FRAME:
         {
            // Instructions that touch neither the string stack nor the flow.
            auto numberOnly = [](U8 op) {
               return op == PUSH_F || op == VAR_SELECT || op == VAR_LOAD_F || op == NEGATE || op == ADD ||
                      op == SUB || op == MUL || op == DIV;
            };
            // Words: the first argument's VAR_SELECT at p + 1, VAR_LOAD_S
            // at p + 3, ARG_PUSH at p + 4, then the CALL or the number.
            if (p + 5 < codeSize && q == p + 1 && code[q] == VAR_SELECT && r == p + 3 && code[r] == VAR_LOAD_S &&
                opcodes[p + 4] != NotInstruction && code[p + 4] == ARG_PUSH && opcodes[p + 5] != NotInstruction)
            {
               // Instructions of the number stacks only.
               auto numberStep = [](CodeWord op) {
                  return op == PUSH_F || op == PUSH_U || op == VAR_SELECT || op == VAR_LOAD_F || op == VAR_LOAD_U ||
                         op == NEGATE || op == ADD || op == SUB || op == MUL || op == DIV || op == MOD ||
                         op == BIT_XOR || op == BIT_AND || op == BIT_OR || op == SHIFT_LEFT || op == SHIFT_RIGHT ||
                         op == F_TO_U || op == U_TO_F;
               };
               U32 at = p + 5;
               U32 count = 0;
               while (at < codeSize && count < 8 && numberStep(code[at]))
               {
                  at = nextInstruction(at);
                  count++;
               }
               // A call of a global function that is native now runs plain.
               auto isCall = [&](U32 i) {
                  if (i + 3 >= codeSize || opcodes[i] == NotInstruction || (code[i] != CALL && code[i] != CALL_UNRESOLVED))
                     return false;
                  if (code[i] != CALL_UNRESOLVED || code[i + 3] != FunctionCall || code[i + 2] || !code[i + 1])
                     return true;
                  NamespaceEntry* entry = Namespace::global()->lookup(reinterpret_cast<InternedString>(code[i + 1]));
                  return !entry || entry->mType == NamespaceEntry::ScriptFunctionType;
               };
               if (!count && isCall(at) && !landsInside(p, at))
               {
                  fused = FUSED_ARG_FRAME_TEXT_CALL;
                  break;
               }
               if (count && at + 2 < codeSize && (code[at] == U_TO_S || code[at] == F_TO_S) &&
                   opcodes[at + 1] != NotInstruction && code[at + 1] == ARG_PUSH && isCall(at + 2) &&
                   !landsInside(p, at + 2))
               {
                  // Set now: the conversion's own turn finds it taken.
                  opcodes[at] = FUSED_TO_S_ARG_PUSH_TEXT_CALL;
                  fused = FUSED_ARG_FRAME_TEXT_NUMBER;
                  break;
               }
            }
            U32 at = q;
            U32 count = 0;
            while (at < codeSize && count < 8 && numberOnly(opcodes[at]))
            {
               at = nextInstruction(at);
               count++;
            }
            const U32 push = at < codeSize ? nextInstruction(at) : codeSize;
            const U32 call = push < codeSize ? nextInstruction(push) : codeSize;
            if (count && call < codeSize && opcodes[at] == F_TO_S && push == at + 1 && opcodes[push] == ARG_PUSH &&
                call == push + 1 && (opcodes[call] == CALL || opcodes[call] == CALL_UNRESOLVED))
            {
               fused = FUSED_ARG_FRAME_LONE_NUMBER;
               loneNumberAt = at;
            }
            break;
         }
         case S_DROP:
            if (appendResultUnreadFrom(code, codeSize, opcodes, q))
               fused = FUSED_S_DROP_UNREAD;
            break;
         case S_TO_F:
            if (stackDepthKnown && stringRegisterDeadAt(code, codeSize, opcodes, q))
               fused = FUSED_S_TO_F_LAST_READ;
            break;
         case CMP_EQ:
         case CMP_GT:
         case CMP_GE:
         case CMP_LT:
         case CMP_LE:
         case CMP_NE:
            if (second == JUMP_IF_ZERO)
               fused = FUSED_CMP_JUMP_IF_ZERO;
            else if (second == JUMP_IF_NONZERO)
               fused = FUSED_CMP_JUMP_IF_NONZERO;
            break;
         default:
            break;
      }
      if (fused)
         opcodes[p] = fused;
   }
   return true;
}

void CodeBlock::assignLocalSlots(const U8* kinds)
{
   using namespace Compiler;
   delete[] localSlots;
   localSlots = new U8[codeSize]();
   InternedString names[VariableTable::SlotCount];
   // Validated code: a header's words and its end lie inside the code.
   for (U32 p = 0; p < codeSize; p++)
   {
      if (kinds[p] != InstructionWord || code[p] != DEFINE_FUNCTION)
         continue;
      const U32 header = p + 1;
      const U32 paramCount = U32(code[header + 5]);
      const U32 bodyStart = header + 6 + paramCount;
      const U32 end = U32(code[header + 4]) < codeSize ? U32(code[header + 4]) : codeSize;
      U32 count = 0;
      auto slotOf = [&](InternedString name) -> U8 {
         if (!name || name[0] != '%')
            return 0;
         for (U32 i = 0; i < count; i++)
            if (names[i] == name)
               return U8(i + 1);
         if (count == VariableTable::SlotCount)
            return 0;
         names[count++] = name;
         return U8(count);
      };
      for (U32 i = 0; i < paramCount; i++)
         localSlots[header + 6 + i] = slotOf(reinterpret_cast<InternedString>(code[header + 6 + i]));
      for (U32 q = bodyStart; q < end; q++)
      {
         if (kinds[q] != InstructionWord)
            continue;
         // A nested definition numbers its own locals.
         if (code[q] == DEFINE_FUNCTION && q + 5 < codeSize && U32(code[q + 5]) > q)
         {
            q = U32(code[q + 5]) - 1;
            continue;
         }
         if ((code[q] == VAR_SELECT || code[q] == VAR_SELECT_CREATE) && q + 1 < codeSize)
            localSlots[q] = slotOf(reinterpret_cast<InternedString>(code[q + 1]));
      }
   }
}

void CodeBlock::refreshOpcodes()
{
   fusionAllowed = false;
   if (!opcodes)
      return;
   for (U32 i = 0; i < codeSize; i++)
      if (opcodes[i] != NotInstruction)
         opcodes[i] = code[i] < Compiler::INVALID ? U8(code[i]) : U8(Compiler::INVALID);
}

void CodeBlock::syncOpcode(U32 ip)
{
   // A fused number stands for the same words; clearing leaves it.
   if (opcodes && ip < codeSize && opcodes[ip] != NotInstruction && opcodes[ip] < FusedFirst)
      opcodes[ip] = code[ip] < Compiler::INVALID ? U8(code[ip]) : U8(Compiler::INVALID);
}

bool CodeBlock::read(InternedString fileName, Stream& stream)
{
   freeData();
   name = fileName;
   modPath = gStringTable->insert("");
   if (name)
   {
      const char* slash = std::strchr(name, '/');
      if (slash)
         modPath = gStringTable->insertN(name, S32(slash - name));
   }

   bool ok = readStringBlock(stream, &globalStrings, &globalStringsSize) &&
             readStringBlock(stream, &functionStrings, &functionStringsSize) &&
             readFloatBlock(stream, &globalFloats, &globalFloatsCount) &&
             readFloatBlock(stream, &functionFloats, &functionFloatsCount);

   Vector<U8> kinds;
   U32 wordCount = 0;
   U32 pairCount = 0;
   // Every code word takes at least one byte and every line pair eight.
   ok = ok && stream.read(&wordCount) && stream.read(&pairCount) && wordCount > 0 &&
        U64(wordCount) + U64(pairCount) * 8 <= bytesLeft(stream);
   if (ok)
   {
      code = new (std::nothrow) CodeWord[size_t(wordCount) + size_t(pairCount) * 2];
      ok = code != nullptr;
   }
   if (ok)
   {
      codeSize = wordCount;
      lineBreakPairCount = pairCount;
      lineBreakPairs = code + codeSize;
      for (U32 i = 0; ok && i < codeSize; i++)
      {
         U8 byte = 0;
         ok = stream.read(&byte);
         if (ok && byte == WideWordMarker)
         {
            U32 word = 0;
            ok = stream.read(&word);
            code[i] = word;
         }
         else
            code[i] = byte;
      }
      // Running past the end would leave the block; the compiler always ends
      // it with RETURN. The interpreter trusts code that passed this.
      ok = ok && validateCodeWords(code, codeSize, true, kinds);
      // Breakpoints are written at these ips: they must be instructions.
      for (U32 i = 0; ok && i < lineBreakPairCount; i++)
      {
         U32 line = 0;
         U32 ip = 0;
         ok = stream.read(&line) && stream.read(&ip) && ip < codeSize && kinds[ip] == InstructionWord;
         lineBreakPairs[i * 2] = line;
         lineBreakPairs[i * 2 + 1] = ip;
      }
   }

   U32 identCount = 0;
   ok = ok && readCount(stream, 8, &identCount);
   for (U32 i = 0; ok && i < identCount; i++)
   {
      U32 offset = 0;
      U32 indexCount = 0;
      ok = stream.read(&offset) && readCount(stream, 4, &indexCount);
      if (!ok)
         break;
      const InternedString text = gStringTable->insert(offset < globalStringsSize ? globalStrings + offset : "");
      for (U32 j = 0; ok && j < indexCount; j++)
      {
         U32 ip = 0;
         // Only identifier operands take a name (never the final RETURN).
         ok = stream.read(&ip) && U64(ip) + 1 < codeSize && kinds[ip] == IdentifierWord;
         if (ok)
            code[ip] = reinterpret_cast<CodeWord>(text);
      }
   }

   if (!ok)
   {
      freeData();
      return false;
   }

   if (lineBreakPairCount)
      calcBreakList();
   if (name)
      addToCodeList();
   return true;
}

// Starts a compile of a parsed script into this block: sizes its code and
// counts its line-break pairs, filling the compiler's string and float tables.
void CodeBlock::sizeTopLevel(StmtNode* statements)
{
   Compiler::reset();
   Compiler::setInFunction(false);
   Compiler::setBreakLineCount(0);
   Compiler::setCurrentCodeBlock(this);
   codeSize = statementListSize(statements, 0) + 1;
   lineBreakPairCount = Compiler::getBreakLineCount();
}

// Emits a parsed script into a new code array sized by codeSize and
// lineBreakPairCount, with a line range for each statement outside a function
// body in the compiler's source-line table; returns where the code ended.
U32 CodeBlock::emitTopLevel(StmtNode* statements)
{
   code = new CodeWord[size_t(codeSize) + size_t(lineBreakPairCount) * 2];
   lineBreakPairs = code + codeSize;
   Compiler::setBreakLineCount(0);
   Compiler::clearSourceLines();
   U32 ip = 0;
   for (StmtNode* walk = statements; walk; walk = walk->next)
   {
      const U32 next = walk->emitStatement(code, ip, 0, 0);
      if (!dynamic_cast<FunctionDeclStmtNode*>(walk))
         Compiler::addSourceLine(walk->line, ip, next);
      ip = next;
   }
   code[codeSize - 1] = Compiler::RETURN;
   return ip;
}

void CodeBlock::takeSourceLines()
{
   delete[] sourceLines;
   sourceLines = nullptr;
   sourceLineCount = Compiler::getSourceLineCount();
   if (!sourceLineCount)
      return;
   sourceLines = new U32[size_t(sourceLineCount) * 3];
   memcpy(sourceLines, Compiler::getSourceLines(), size_t(sourceLineCount) * 3 * sizeof(U32));
}

// ---------------------------------------------------------------------------
bool CodeBlock::parseScript(InternedString fileName, const char* script)
{
   Compiler::freeConsoleParserMemory();
   Compiler::setStatementList(nullptr);
   Compiler::setSyntaxError(false);

   ConsoleParser* parser = ConsoleParser::getParserForFile(fileName);
   if (!parser)
   {
      char message[1024];
      Platform::stringPrintf(message, sizeof(message), "CodeBlock::compile - no parser available for '%s'!",
                             fileName ? fileName : "");
      AssertISV(false, message);
      return false;
   }

   Compiler::setActiveParser(parser);
   parser->setScanBuffer(script, fileName);
   parser->restart(nullptr);
   parser->parse();
   Compiler::setActiveParser(nullptr);
   return !Compiler::getSyntaxError();
}

void CodeBlock::writeCompiled(Stream& stream)
{
   StmtNode* statements = Compiler::getStatementList();

   Compiler::reset();
   Compiler::setInFunction(false);
   Compiler::setBreakLineCount(0);
   Compiler::setCurrentCodeBlock(this);

   // The code goes to the stream one top-level statement at a time: a whole
   // code array of pointer-wide words would need several times the file's
   // size for a large script.
   codeSize = 1;
   U32 largestStatement = 0;
   for (StmtNode* walk = statements; walk; walk = walk->next)
   {
      const U32 size = walk->statementSize(0);
      largestStatement = getMax(largestStatement, size);
      codeSize += size;
   }
   lineBreakPairCount = Compiler::getBreakLineCount();
   std::unique_ptr<CodeWord[]> pairs(new CodeWord[size_t(lineBreakPairCount) * 2 + 1]);
   code = nullptr;
   lineBreakPairs = pairs.get();

   Compiler::getGlobalStringTable().write(stream);
   Compiler::getFunctionStringTable().write(stream);
   Compiler::getGlobalFloatTable().write(stream);
   Compiler::getFunctionFloatTable().write(stream);

   stream.write(codeSize);
   stream.write(lineBreakPairCount);
   auto writeWord = [&stream](CodeWord codeWord)
   {
      const U32 word = U32(codeWord);
      if (word < WideWordMarker)
         stream.write(U8(word));
      else
      {
         stream.write(WideWordMarker);
         stream.write(word);
      }
   };

   Compiler::setBreakLineCount(0);
   // Emission writes at absolute code indexes: the window's base is moved
   // back by each statement's first index.
   std::vector<CodeWord> window(size_t(largestStatement) + 1);
   U32 ip = 0;
   U32 written = 0;
   for (StmtNode* walk = statements; walk; walk = walk->next)
   {
      const U32 next = walk->emitStatement(window.data() - ip, ip, 0, 0);
      for (U32 i = ip; i < next && i - ip < window.size() && written + 1 < codeSize; i++, written++)
         writeWord(window[i - ip]);
      ip = next;
   }
   if (ip + 1 != codeSize)
      Con::typedErrorf(Con::General, "CodeBlock::compile - precompile size mismatch, a precompile/compile "
                                     "function pair is probably mismatched.");
   // The header's size holds even then.
   for (; written + 1 < codeSize; written++)
      writeWord(0);
   writeWord(Compiler::RETURN);

   for (U32 i = 0; i < lineBreakPairCount * 2; i++)
      stream.write(U32(lineBreakPairs[i]));
   Compiler::getIdentTable().write(stream);
   // The field assignments' ranges are not part of the file.
   Compiler::clearSourceLines();

   // The block keeps no code: it went to the stream.
   lineBreakPairs = nullptr;
   codeSize = 0;
   lineBreakPairCount = 0;
   Compiler::setCurrentCodeBlock(nullptr);
   Compiler::freeConsoleParserMemory();
}

bool CodeBlock::compileToStream(Stream& stream, InternedString fileName, const char* script)
{
   Compiler::setIdentifierFileMode(true);
   const bool parsed = parseScript(fileName, script);
   if (parsed)
   {
      stream.write(Compiler::CompiledFileVersion);
      writeCompiled(stream);
   }
   Compiler::freeConsoleParserMemory();
   Compiler::setIdentifierFileMode(false);
   return parsed;
}

bool CodeBlock::compile(const char* codeFileName, InternedString fileName, const char* script)
{
   Compiler::setIdentifierFileMode(true);
   // Parse first: a script with a syntax error must not replace a good file.
   if (!parseScript(fileName, script))
   {
      Compiler::freeConsoleParserMemory();
      Compiler::setIdentifierFileMode(false);
      return false;
   }

   FileStream stream;
   Platform::createPath(codeFileName);
   if (!stream.open(codeFileName, FileStream::AccessWrite))
   {
      Compiler::freeConsoleParserMemory();
      Compiler::setIdentifierFileMode(false);
      return false;
   }
   stream.write(Compiler::CompiledFileVersion);
   writeCompiled(stream);
   // Write errors are sticky in the stream's status.
   const bool written = stream.flush() && (stream.getStatus() == Stream::StatusOk ||
                                           stream.getStatus() == Stream::StatusEndOfStream);
   stream.close();
   Compiler::setIdentifierFileMode(false);
   // A partly written file would only be refused when read: remove it.
   if (!written)
      Platform::fileDelete(codeFileName);
   return written;
}

const char* CodeBlock::compileExec(InternedString fileName, const char* script, bool noCalls, S32 frameSelector)
{
   Compiler::setIdentifierFileMode(false);
   Compiler::freeConsoleParserMemory();
   name = fileName;
   if (name)
      addToCodeList();

   parseScript(fileName, script);
   StmtNode* statements = Compiler::getStatementList();
   if (!statements)
   {
      Compiler::freeConsoleParserMemory();
      delete this;
      return "";
   }

   sizeTopLevel(statements);

   globalStrings = Compiler::getGlobalStringTable().build();
   globalStringsSize = Compiler::getGlobalStringTable().getTotalSize();
   functionStrings = Compiler::getFunctionStringTable().build();
   functionStringsSize = Compiler::getFunctionStringTable().getTotalSize();
   globalFloats = Compiler::getGlobalFloatTable().build();
   globalFloatsCount = Compiler::getGlobalFloatTable().getCount();
   functionFloats = Compiler::getFunctionFloatTable().build();
   functionFloatsCount = Compiler::getFunctionFloatTable().getCount();

   const U32 lastIp = emitTopLevel(statements);
   takeSourceLines();
   // Compiled from this text: its table is complete, even when empty.
   sourceLinesTried = true;
   Compiler::clearSourceLines();

   Compiler::setCurrentCodeBlock(nullptr);
   Compiler::freeConsoleParserMemory();

   // Unnamed blocks get their pairs encoded too, so their messages find
   // the right lines.
   if (lineBreakPairCount)
      calcBreakList();
   if (lastIp + 1 != codeSize)
      Con::typedErrorf(Con::General, "CodeBlock::compile - precompile size mismatch, a precompile/compile "
                                     "function pair is probably mismatched.");

   // The interpreter trusts checked code only.
   Vector<U8> kinds;
   if (!validateCodeWords(code, codeSize, false, kinds))
   {
      Con::errorf("CodeBlock::compileExec - malformed code compiled from %s; not run.", name ? name : "<input>");
      incRefCount();
      decRefCount();
      return "";
   }

   return exec(0, name, nullptr, 0, nullptr, noCalls, nullptr, frameSelector);
}

// ---------------------------------------------------------------------------
void CodeBlock::getFunctionArgs(U32 functionOffset, char* buffer, U32 bufferSize)
{
   if (!buffer || !bufferSize)
      return;
   buffer[0] = 0;
   // Header from the name word: name, namespace, package, has-body, end ip,
   // parameter count, parameter names.
   if (U64(functionOffset) + 6 > codeSize)
      return;
   const U64 paramCount = code[functionOffset + 5];
   if (functionOffset + 6 + paramCount > codeSize)
      return;

   for (U32 i = 0; i < paramCount; i++)
   {
      const char* param = reinterpret_cast<const char*>(code[functionOffset + 6 + i]);
      if (i)
         Platform::stringJoin(buffer, bufferSize, buffer, ", ", nullptr);
      if (param && *param)
         Platform::stringJoin(buffer, bufferSize, buffer, "var ", param + 1, nullptr);
      else
         Platform::stringJoin(buffer, bufferSize, buffer, "JUNK", nullptr);
   }
}

// ---------------------------------------------------------------------------
void CodeBlock::calcBreakList()
{
   // Two passes: count, then fill.
   for (S32 pass = 0; pass < 2; pass++)
   {
      S64 previous = -1;
      U32 run = 0;
      U32 size = 0;
      for (U32 i = 0; i < lineBreakPairCount; i++)
      {
         const S64 line = S64(U32(lineBreakPairs[i * 2]));
         if (line == previous + 1)
            run++;
         else
         {
            if (run)
            {
               if (pass)
                  breakList[size] = run;
               size++;
            }
            if (pass)
               breakList[size] = U32(line - getMax<S64>(previous, 0) - 1);
            size++;
            run = 1;
         }
         previous = line;
      }
      if (run)
      {
         if (pass)
            breakList[size] = run;
         size++;
      }
      if (!pass)
      {
         delete[] breakList;
         breakListSize = size;
         breakList = size ? new U32[size] : nullptr;
      }
   }

   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      CodeWord& lineWord = lineBreakPairs[i * 2];
      const CodeWord ip = lineBreakPairs[i * 2 + 1];
      lineWord = (CodeWord(U32(lineWord)) << 8) | (ip < codeSize ? code[ip] & 0xFF : CodeWord(Compiler::INVALID));
   }

   // A debugger waiting for this file sets its breakpoints now.
   if (TelDebugger)
      TelDebugger->addAllBreakpoints(this);
}

void CodeBlock::findBreakLine(U32 ip, U32& line, U32& instruction)
{
   line = 0;
   instruction = Compiler::INVALID;
   if (!lineBreakPairCount)
      return;
   if (ip < lineBreakPairs[1] || ip > lineBreakPairs[(lineBreakPairCount - 1) * 2 + 1])
      return;

   // Pairs are in emission order, so ordered by ip.
   S64 low = 0;
   S64 high = S64(lineBreakPairCount) - 1;
   while (low <= high)
   {
      const S64 middle = (low + high) / 2;
      const CodeWord* pair = lineBreakPairs + middle * 2;
      if (pair[1] == ip)
      {
         line = U32(pair[0] >> 8);
         instruction = U32(pair[0] & 0xFF);
         return;
      }
      if (pair[1] > ip)
         high = middle - 1;
      else
         low = middle + 1;
   }
   const CodeWord* pair = lineBreakPairs + high * 2;
   line = U32(pair[0] >> 8);
   instruction = U32(pair[0] & 0xFF);
}

U32 CodeBlock::findStatementLine(U32 ip)
{
   if (!lineBreakPairCount || ip < lineBreakPairs[1])
      return 0;
   if (!opcodes)
   {
      U32 line;
      U32 instruction;
      findBreakLine(ip, line, instruction);
      return line;
   }

   // The last pair at or before ip.
   U32 low = 0;
   U32 high = lineBreakPairCount;
   while (high - low > 1)
   {
      const U32 middle = low + (high - low) / 2;
      if (lineBreakPairs[middle * 2 + 1] <= ip)
         low = middle;
      else
         high = middle;
   }
   const CodeWord* pair = lineBreakPairs + low * 2;

   // Only function bodies have pairs, and they do not nest: the pair's body
   // ends at its header's end ip, and what follows is top-level code.
   for (U32 p = U32(pair[1]); p-- > 0;)
   {
      if (opcodes[p] == NotInstruction || code[p] != Compiler::DEFINE_FUNCTION)
         continue;
      if (U64(p) + 5 >= codeSize || ip >= code[p + 5])
         return 0;
      return U32(pair[0] >> 8);
   }
   return 0;
}

void CodeBlock::buildSourceLines()
{
   sourceLinesTried = true;
   if (!name || !gResourceManager)
      return;
   // A compiled file is only run while it is newer than its script: the
   // script compiles to the same code again, here with its ranges kept.
   Stream* stream = gResourceManager->openStream(name);
   if (!stream)
      return;
   const U32 size = stream->getStreamSize();
   std::vector<char> text(size_t(size) + 1, 0);
   const bool readOk = stream->read(size, text.data());
   gResourceManager->closeStream(stream);
   if (!readOk)
      return;

   Compiler::setQuiet(true);
   CodeBlock scratch;
   if (scratch.compileCode(name, text.data()) && scratch.codeSize == codeSize)
      takeSourceLines();
   Compiler::clearSourceLines();
   Compiler::setQuiet(false);
}

bool CodeBlock::compileCode(InternedString fileName, const char* script)
{
   Compiler::setIdentifierFileMode(false);
   Compiler::freeConsoleParserMemory();
   const bool parsed = parseScript(fileName, script);
   StmtNode* statements = Compiler::getStatementList();
   if (!parsed || !statements)
   {
      Compiler::freeConsoleParserMemory();
      return false;
   }
   sizeTopLevel(statements);
   const U32 ip = emitTopLevel(statements);
   Compiler::setCurrentCodeBlock(nullptr);
   Compiler::freeConsoleParserMemory();
   return ip + 1 == codeSize;
}

U32 CodeBlock::findSourceLine(U32 ip)
{
   if (!sourceLineCount && !sourceLinesTried)
      buildSourceLines();
   // Function declarations record no range: a range holding an ip of a
   // function body is a field assignment's. Nested ranges start later than
   // those around them.
   const U32* best = nullptr;
   for (U32 i = 0; i < sourceLineCount; i++)
   {
      const U32* entry = sourceLines + i * 3;
      if (entry[1] <= ip && ip < entry[2] && (!best || entry[1] >= best[1]))
         best = entry;
   }
   return best ? best[0] : findStatementLine(ip);
}

const char* CodeBlock::getSourceFileLine(U32 ip)
{
   static char buffer[1024];
   Platform::stringPrintf(buffer, sizeof(buffer), "%s (%d)", name ? name : "<input>", S32(findSourceLine(ip)));
   return buffer;
}

const char* CodeBlock::getFileLine(U32 ip)
{
   return getSourceFileLine(ip);
}

U32 CodeBlock::findFirstBreakLine(U32 line)
{
   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      const U32 pairLine = U32(lineBreakPairs[i * 2] >> 8);
      if (pairLine >= line)
         return pairLine;
   }
   return 0;
}

bool CodeBlock::setBreakpoint(U32 line)
{
   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      if (U32(lineBreakPairs[i * 2] >> 8) == line)
      {
         code[lineBreakPairs[i * 2 + 1]] = Compiler::BREAKPOINT;
         refreshOpcodes();
         return true;
      }
   }
   return false;
}

void CodeBlock::clearBreakpoint(U32 line)
{
   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      if (U32(lineBreakPairs[i * 2] >> 8) == line)
      {
         code[lineBreakPairs[i * 2 + 1]] = lineBreakPairs[i * 2] & 0xFF;
         syncOpcode(U32(lineBreakPairs[i * 2 + 1]));
         return;
      }
   }
}

void CodeBlock::setAllBreaks()
{
   for (U32 i = 0; i < lineBreakPairCount; i++)
      code[lineBreakPairs[i * 2 + 1]] = Compiler::BREAKPOINT;
   refreshOpcodes();
}

void CodeBlock::clearAllBreaks()
{
   for (U32 i = 0; i < lineBreakPairCount; i++)
   {
      code[lineBreakPairs[i * 2 + 1]] = lineBreakPairs[i * 2] & 0xFF;
      syncOpcode(U32(lineBreakPairs[i * 2 + 1]));
   }
}

// ---------------------------------------------------------------------------
namespace
{
   const char* scriptCompileExec(const char* text, const char* fileName, S32 frameSelector)
   {
      CodeBlock* block = new CodeBlock;
      return block->compileExec(fileName ? gStringTable->insert(fileName) : nullptr, text, false, frameSelector);
   }

   void scriptAddReference(CodeBlock* block)
   {
      if (block)
         block->incRefCount();
   }

   void scriptReleaseReference(CodeBlock* block)
   {
      if (block)
         block->decRefCount();
   }

   const char* scriptCurrentFileName()
   {
      return CodeBlock::getCurrentCodeBlockName();
   }

   // The console core calls the compiler through its script interface; the
   // main grammar must be known before the first script is compiled.
   struct ScriptCompilerInstaller
   {
      ScriptCompilerInstaller() { installScriptCompiler(); }
   };
   ScriptCompilerInstaller gScriptCompilerInstaller;
}

void installScriptCompiler()
{
   static bool installed = false;
   if (installed)
      return;
   installed = true;

   Con::ScriptInterface script = {};
   script.compileExec = scriptCompileExec;
   script.addReference = scriptAddReference;
   script.releaseReference = scriptReleaseReference;
   script.currentFileName = scriptCurrentFileName;
   Con::setScriptInterface(script);

   if (!ConsoleParser::getParserForFile(nullptr))
      registerMainScriptParser();
   registerSecondScriptParser();
}
