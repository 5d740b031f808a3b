// Sizing and emission of the syntax-tree nodes. Every node's two passes
// must agree word for word: jump targets are computed from the sizes.

#include "console/ast.h"

#include "console/compiler.h"
#include "console/console.h"
#include "core/tVector.h"

using namespace Compiler;

namespace
{
   // Size of the conversion word, if any.
   U32 conversionSize(ValueKind produced, ValueKind requested)
   {
      // A conversion costs one word exactly when the kinds differ. For example, a float requested
      // as a string costs one F_TO_S word, and a float requested as a float costs none. This must
      // agree with emitConversion word for word.
      return produced == requested ? 0 : 1;
   }

   U32 emitConversion(CodeWord* code, U32 ip, ValueKind produced, ValueKind requested)
   {
      // This writes the word only in the case where conversionSize counted it. Equal kinds
      // therefore never reach conversionOp's INVALID result.
      if (produced != requested)
         code[ip++] = conversionOp(produced, requested);
      return ip;
   }

   // Tests of "if", loops and "?:" run as integers only when the expression
   // prefers one; strings and untyped values are tested as numbers.
   ValueKind testKind(ExprNode* test)
   {
      // A variable or field prefers None, so it is tested as a float. A value such as 0.5 is
      // therefore true, while its unsigned reading would be 0.
      return test->preferredKind() == ValueKind::UInt ? ValueKind::UInt : ValueKind::Float;
   }

   // Warnings name the file, or "<input>" for text without one.
   const char* fileText(const char* fileName)
   {
      return fileName ? fileName : "<input>";
   }

   U32 emitIdent(CodeWord* code, U32 ip, InternedString identifier)
   {
      // compileIdent receives the ip the word is written at. Every identifier takes exactly one
      // word here, and sizing counts it as one.
      code[ip] = compileIdent(identifier, ip);
      return ip + 1;
   }
}

U32 conversionOp(ValueKind produced, ValueKind requested)
{
   // A produced kind of None, or a pair of equal kinds, falls through to INVALID. Callers avoid
   // both: equal kinds emit no conversion, and nodes that can produce nothing build the requested
   // kind directly.
   switch (produced)
   {
      case ValueKind::String:
         switch (requested)
         {
            case ValueKind::None: return S_DROP;
            case ValueKind::UInt: return S_TO_U;
            case ValueKind::Float: return S_TO_F;
            default: break;
         }
         break;
      case ValueKind::Float:
         switch (requested)
         {
            case ValueKind::None: return F_DROP;
            case ValueKind::UInt: return F_TO_U;
            case ValueKind::String: return F_TO_S;
            default: break;
         }
         break;
      case ValueKind::UInt:
         switch (requested)
         {
            case ValueKind::None: return U_DROP;
            case ValueKind::Float: return U_TO_F;
            case ValueKind::String: return U_TO_S;
            default: break;
         }
         break;
      default:
         break;
   }
   return INVALID;
}

// ---------------------------------------------------------------------------
void StmtNode::append(StmtNode* node)
{
   // This walks to the current end of the chain each time. A node appended this way may itself
   // head a chain, which stays attached whole.
   StmtNode* walk = this;
   while (walk->next)
      walk = walk->next;
   walk->next = node;
}

void StmtNode::setPackage(InternedString) {}

U32 statementListSize(StmtNode* list, U32 loopDepth)
{
   U32 size = 0;
   // The list's size is the sum of its statements' sizes, each sized with the same loop depth.
   // Statements inside a loop body are sized by LoopStmtNode with a depth one higher.
   for (StmtNode* walk = list; walk; walk = walk->next)
      size += walk->statementSize(loopDepth);
   return size;
}

U32 emitStatementList(StmtNode* list, CodeWord* code, U32 ip, U32 continueIp, U32 breakIp)
{
   for (StmtNode* walk = list; walk; walk = walk->next)
      ip = walk->emitStatement(code, ip, continueIp, breakIp);
   return ip;
}

// ---------------------------------------------------------------------------
U32 BreakStmtNode::statementSize(U32 loopDepth)
{
   // Outside any loop the statement is warned about and takes no words. Emission writes nothing
   // for it either, because function bodies and top-level code are emitted with breakIp and
   // continueIp of 0.
   if (loopDepth == 0)
   {
      if (!isQuiet())
         Con::typedWarnf(Con::General, "%s (%d): break outside of loop... ignoring.", fileText(getFileName()),
                         line);
      return 0;
   }
   // Every counted line here is matched by one addBreakLine when the statement is emitted.
   countBreakLine();
   return 2;
}

U32 BreakStmtNode::emitStatement(CodeWord* code, U32 ip, U32, U32 breakIp)
{
   if (breakIp)
   {
      addBreakLine(line, ip);
      // The statement is two words: a jump and its absolute target, here the enclosing loop's
      // break ip.
      code[ip++] = JUMP;
      code[ip++] = breakIp;
   }
   return ip;
}

U32 ContinueStmtNode::statementSize(U32 loopDepth)
{
   if (loopDepth == 0)
   {
      if (!isQuiet())
         Con::typedWarnf(Con::General, "%s (%d): continue outside of loop... ignoring.",
                         fileText(getFileName()), line);
      return 0;
   }
   // As with break, a continue inside a loop is two words: JUMP plus the loop's continue ip.
   countBreakLine();
   return 2;
}

U32 ContinueStmtNode::emitStatement(CodeWord* code, U32 ip, U32 continueIp, U32)
{
   if (continueIp)
   {
      addBreakLine(line, ip);
      code[ip++] = JUMP;
      code[ip++] = continueIp;
   }
   return ip;
}

// ---------------------------------------------------------------------------
U32 ExprNode::statementSize(U32)
{
   countBreakLine();
   // An expression used as a statement is asked for None, so its result is dropped or never built.
   // For example, a bare variable read emits no words.
   return expressionSize(ValueKind::None);
}

U32 ExprNode::emitStatement(CodeWord* code, U32 ip, U32, U32)
{
   addBreakLine(line, ip);
   return emitExpression(code, ip, ValueKind::None);
}

// ---------------------------------------------------------------------------
U32 ReturnStmtNode::statementSize(U32)
{
   countBreakLine();
   // The returned value is always produced as text; RETURN adds one word. A bare "return" is one
   // word.
   return value ? 1 + value->expressionSize(ValueKind::String) : 1;
}

U32 ReturnStmtNode::emitStatement(CodeWord* code, U32 ip, U32, U32)
{
   addBreakLine(line, ip);
   if (value)
      ip = value->emitExpression(code, ip, ValueKind::String);
   code[ip++] = RETURN;
   return ip;
}

// ---------------------------------------------------------------------------
ExprNode* IfStmtNode::getSwitchOr(ExprNode* left, ExprNode* list, bool string)
{
   // Built from the last value backwards, so a long value list costs no
   // recursion: v1 || (v2 || (... || vn)).
   Vector<ExprNode*> values;
   for (StmtNode* walk = list; walk; walk = walk->next)
      values.push_back(static_cast<ExprNode*>(walk));
   ExprNode* test = nullptr;
   for (U32 index = values.size(); index > 0; index--)
   {
      ExprNode* value = values[index - 1];
      ExprNode* compare;
      if (string)
         compare = StreqExprNode::alloc(left, value, true);
      else
         compare = IntBinaryExprNode::alloc(opEqual, left, value);
      // For values a, b, c this yields (x==a) || ((x==b) || (x==c)), with x the switch value. Each
      // test is built with string or numeric equality as chosen by the caller.
      test = test ? IntBinaryExprNode::alloc(opLogicalOr, compare, test) : compare;
   }
   return test;
}

void IfStmtNode::propagateSwitchExpr(ExprNode* left, bool string)
{
   Vector<IfStmtNode*> chain;
   // The walk follows the else branches only while propagate marks them as the next case. A final
   // plain else, the default, is not rewritten.
   for (IfStmtNode* walk = this; walk; walk = walk->propagate ? static_cast<IfStmtNode*>(walk->elseBlock) : nullptr)
   {
      walk->test = getSwitchOr(left, walk->test, string);
      chain.push_back(walk);
   }
   // The tests are deeper than the values they replaced: depths are
   // recomputed from the chain's end.
   for (U32 index = chain.size(); index > 0; index--)
   {
      IfStmtNode* node = chain[index - 1];
      // Nodes are recomputed from the end backwards, so each node's else block already carries its
      // new depth when it is read.
      node->depth = 1 + getMax(nodeDepth(node->test), getMax(listDepth(node->ifBlock), listDepth(node->elseBlock)));
   }
}

U32 IfStmtNode::statementSize(U32 loopDepth)
{
   countBreakLine();
   const ValueKind kind = testKind(test);
   // integer is stored for emitStatement, which must request the same kind and choose the matching
   // jump.
   integer = kind == ValueKind::UInt;
   const U32 testSize = test->expressionSize(kind);
   const U32 thenSize = statementListSize(ifBlock, loopDepth);
   if (elseBlock)
   {
      // The layout is test, JUMP_IF_ZERO and target (2 words), then block, JUMP and target (2
      // words), else block. With a 3-word test and a 5-word then block, the else block starts 12
      // words from the start.
      elseOffset = thenSize + testSize + 4;
      endifOffset = elseOffset + statementListSize(elseBlock, loopDepth);
   }
   else
      endifOffset = thenSize + testSize + 2;
   return endifOffset;
}

U32 IfStmtNode::emitStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp)
{
   const U32 start = ip;
   addBreakLine(line, ip);
   ip = test->emitExpression(code, ip, integer ? ValueKind::UInt : ValueKind::Float);
   code[ip++] = integer ? JUMP_IF_ZERO : JUMP_IF_ZERO_F;
   // The offsets are relative to the statement's start. Adding start turns them into absolute
   // targets.
   code[ip++] = start + (elseBlock ? elseOffset : endifOffset);
   ip = emitStatementList(ifBlock, code, ip, continueIp, breakIp);
   if (elseBlock)
   {
      code[ip++] = JUMP;
      code[ip++] = start + endifOffset;
      ip = emitStatementList(elseBlock, code, ip, continueIp, breakIp);
   }
   return ip;
}

// ---------------------------------------------------------------------------
U32 LoopStmtNode::statementSize(U32 loopDepth)
{
   countBreakLine();
   // An absent init or step expression takes no words. The test expression, by contrast, is
   // required: it is sized and emitted unconditionally.
   const U32 initSize = initExpr ? initExpr->expressionSize(ValueKind::None) : 0;
   const ValueKind kind = testKind(testExpr);
   integer = kind == ValueKind::UInt;
   const U32 testSize = testExpr->expressionSize(kind);
   // The body is sized one loop level deeper, so a break or continue directly inside it is counted
   // as two words instead of being warned away.
   const U32 blockSize = statementListSize(loopBlock, loopDepth + 1);
   const U32 stepSize = endLoopExpr ? endLoopExpr->expressionSize(ValueKind::None) : 0;

   if (isDoLoop)
   {
      // A do loop has no leading test, so its body starts right after the init. Its layout is
      // otherwise the same as the for/while case.
      loopBlockStartOffset = initSize;
      continueOffset = initSize + blockSize;
      breakOffset = continueOffset + stepSize + testSize + 2;
   }
   else
   {
      // For example, take an init of 2 words, a test of 3, a body of 6 and a step of 2. The body
      // starts at 2+3+2 = 7, continue lands at 13 on the step, and break lands at 13+2+3+2 = 20,
      // just past the final JUMP_IF_NONZERO and its target.
      loopBlockStartOffset = initSize + testSize + 2;
      continueOffset = loopBlockStartOffset + blockSize;
      breakOffset = continueOffset + stepSize + testSize + 2;
   }
   return breakOffset;
}

U32 LoopStmtNode::emitStatement(CodeWord* code, U32 ip, U32, U32)
{
   const U32 start = ip;
   // The test is sized once but emitted twice in a for/while loop. Both copies use the table
   // entries made by that single sizing.
   const ValueKind kind = integer ? ValueKind::UInt : ValueKind::Float;
   addBreakLine(line, ip);
   if (initExpr)
      ip = initExpr->emitExpression(code, ip, ValueKind::None);
   if (!isDoLoop)
   {
      ip = testExpr->emitExpression(code, ip, kind);
      code[ip++] = integer ? JUMP_IF_ZERO : JUMP_IF_ZERO_F;
      code[ip++] = start + breakOffset;
   }
   // The outer continue and break targets are ignored. Statements in the body jump to this loop's
   // step and re-test, or past its end.
   ip = emitStatementList(loopBlock, code, ip, start + continueOffset, start + breakOffset);
   if (endLoopExpr)
      ip = endLoopExpr->emitExpression(code, ip, ValueKind::None);
   ip = testExpr->emitExpression(code, ip, kind);
   code[ip++] = integer ? JUMP_IF_NONZERO : JUMP_IF_NONZERO_F;
   // The bottom test jumps back to the body start while it holds. A do loop therefore always runs
   // its body once before testing.
   code[ip++] = start + loopBlockStartOffset;
   return ip;
}

// ---------------------------------------------------------------------------
U32 ConditionalExprNode::expressionSize(ValueKind kind)
{
   const ValueKind test = testKind(testExpr);
   // integer is kept so emission requests the test in the same kind and uses the matching jump
   // instructions.
   integer = test == ValueKind::UInt;
   // Sizing enters constants into the tables, so its order is fixed: left
   // to right, here and in every node.
   U32 size = testExpr->expressionSize(test);
   size += trueExpr->expressionSize(kind);
   size += falseExpr->expressionSize(kind);
   // The four words are JUMP_IF_ZERO with its target and JUMP with its target. Both branches are
   // sized in the requested kind, so no conversion follows.
   return size + 4;
}

U32 ConditionalExprNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   ip = testExpr->emitExpression(code, ip, integer ? ValueKind::UInt : ValueKind::Float);
   code[ip++] = integer ? JUMP_IF_ZERO : JUMP_IF_ZERO_F;
   // The jump target is left as a hole and patched once the true branch's length is known. Each
   // emission therefore needs only its own words, not the stored offsets.
   const U32 falseJump = ip++;
   ip = trueExpr->emitExpression(code, ip, kind);
   code[ip++] = JUMP;
   const U32 endJump = ip++;
   code[falseJump] = ip;
   ip = falseExpr->emitExpression(code, ip, kind);
   // The end jump is patched to point past the false branch, where both paths meet with one value
   // of the requested kind.
   code[endJump] = ip;
   return ip;
}

// The value is whichever branch ran, so it is kept in a kind that holds
// either one as it reads: their own when both agree, a float for two numbers
// (the unsigned register would turn -3 into 4294967293 and drop fractions),
// and text when either is text or untyped (a variable, a field), which a
// number would lose.
ValueKind ConditionalExprNode::preferredKind()
{
   const ValueKind whenTrue = trueExpr->keptKind();
   const ValueKind whenFalse = falseExpr->keptKind();
   if (whenTrue == whenFalse)
      return whenTrue;
   const auto number = [](ValueKind kind) { return kind == ValueKind::UInt || kind == ValueKind::Float; };
   return number(whenTrue) && number(whenFalse) ? ValueKind::Float : ValueKind::String;
}

// ---------------------------------------------------------------------------
U32 FloatBinaryExprNode::expressionSize(ValueKind kind)
{
   U32 size = left->expressionSize(ValueKind::Float);
   size += right->expressionSize(ValueKind::Float);
   // The operator takes one word, followed by an F_TO_* word when the caller wants something other
   // than a float.
   return size + 1 + conversionSize(ValueKind::Float, kind);
}

U32 FloatBinaryExprNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   // Right first: the interpreter takes the left operand from the top.
   ip = right->emitExpression(code, ip, ValueKind::Float);
   ip = left->emitExpression(code, ip, ValueKind::Float);
   U32 instruction = ADD;
   switch (op)
   {
      case '+': instruction = ADD; break;
      case '-': instruction = SUB; break;
      case '*': instruction = MUL; break;
      case '/': instruction = DIV; break;
      // An unknown operator still writes one word, INVALID, so the size counted for it stays
      // right.
      default: instruction = INVALID; break;
   }
   code[ip++] = instruction;
   return emitConversion(code, ip, ValueKind::Float, kind);
}

ValueKind FloatBinaryExprNode::preferredKind()
{
   return ValueKind::Float;
}

// ---------------------------------------------------------------------------
void IntBinaryExprNode::getSubKindOperand()
{
   // Comparisons read their operands as floats, so 1.5 < 2 holds. Bit, shift, modulo and logical
   // operators read them as unsigned integers. Every result lands in the unsigned register.
   subKind = ValueKind::UInt;
   switch (op)
   {
      case '%': operand = MOD; break;
      case '&': operand = BIT_AND; break;
      case '^': operand = BIT_XOR; break;
      case '|': operand = BIT_OR; break;
      case opShiftLeft: operand = SHIFT_LEFT; break;
      case opShiftRight: operand = SHIFT_RIGHT; break;
      case opLogicalAnd: operand = LOGICAL_AND; break;
      case opLogicalOr: operand = LOGICAL_OR; break;
      case '<': operand = CMP_LT; subKind = ValueKind::Float; break;
      case '>': operand = CMP_GT; subKind = ValueKind::Float; break;
      case opLessEq: operand = CMP_LE; subKind = ValueKind::Float; break;
      case opGreaterEq: operand = CMP_GE; subKind = ValueKind::Float; break;
      case opEqual: operand = CMP_EQ; subKind = ValueKind::Float; break;
      case opNotEqual: operand = CMP_NE; subKind = ValueKind::Float; break;
      default: operand = INVALID; break;
   }
}

U32 IntBinaryExprNode::expressionSize(ValueKind kind)
{
   getSubKindOperand();
   U32 operands = left->expressionSize(subKind);
   operands += right->expressionSize(subKind);
   // "&&" and "||" take a conditional jump and its target, two words. Every other operator takes
   // one operator word.
   const U32 extra = (op == opLogicalAnd || op == opLogicalOr) ? 2 : 1;
   return operands + extra + conversionSize(ValueKind::UInt, kind);
}

U32 IntBinaryExprNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   if (op == opLogicalAnd || op == opLogicalOr)
   {
      // Short circuit: the deciding left value is the result, unnormalised.
      ip = left->emitExpression(code, ip, subKind);
      // The jump skips the right operand when the left value already decides the result. Its
      // target is patched below to the word after the right operand.
      code[ip++] = op == opLogicalOr ? JUMP_IF_NONZERO_KEEP : JUMP_IF_ZERO_KEEP;
      const U32 jumpIp = ip++;
      ip = right->emitExpression(code, ip, subKind);
      code[jumpIp] = ip;
   }
   else
   {
      // As in the float case, the right operand is pushed first so the left is on top when the
      // operator runs.
      ip = right->emitExpression(code, ip, subKind);
      ip = left->emitExpression(code, ip, subKind);
      code[ip++] = operand;
   }
   return emitConversion(code, ip, ValueKind::UInt, kind);
}

ValueKind IntBinaryExprNode::preferredKind()
{
   return ValueKind::UInt;
}

// "&&" and "||" yield one of their operands as the unsigned register holds
// it. An operand that is no unsigned number by nature (a negative number, a
// variable, text) reads as signed text ("-3") but as an unsigned number
// (4294967293) once stored from there: such a result is kept as its text.
ValueKind IntBinaryExprNode::keptKind()
{
   if (op != opLogicalAnd && op != opLogicalOr)
      return ValueKind::UInt;
   return left->keptKind() == ValueKind::UInt && right->keptKind() == ValueKind::UInt ? ValueKind::UInt
                                                                                       : ValueKind::String;
}

// ---------------------------------------------------------------------------
U32 StreqExprNode::expressionSize(ValueKind kind)
{
   U32 size = left->expressionSize(ValueKind::String);
   // Two words are added: STR_ADVANCE_NUL between the operands and STR_COMPARE after them; "!$="
   // adds a NOT. For example, comparing two string constants takes 2+2+2 = 6 words, or 7 with
   // "!$=".
   size += right->expressionSize(ValueKind::String) + 2;
   if (!eq)
      size++;
   return size + conversionSize(ValueKind::UInt, kind);
}

U32 StreqExprNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   ip = left->emitExpression(code, ip, ValueKind::String);
   code[ip++] = STR_ADVANCE_NUL;
   ip = right->emitExpression(code, ip, ValueKind::String);
   code[ip++] = STR_COMPARE;
   if (!eq)
      code[ip++] = NOT;
   return emitConversion(code, ip, ValueKind::UInt, kind);
}

ValueKind StreqExprNode::preferredKind()
{
   return ValueKind::UInt;
}

// ---------------------------------------------------------------------------
U32 StrcatExprNode::expressionSize(ValueKind kind)
{
   U32 size = left->expressionSize(ValueKind::String);
   // With appendChar, the joint is STR_ADVANCE_CHAR plus the character word, and STR_REWIND
   // follows the right operand, three words in all. Without it, STR_ADVANCE and STR_REWIND make
   // two.
   size += right->expressionSize(ValueKind::String) + (appendChar ? 3 : 2);
   return size + conversionSize(ValueKind::String, kind);
}

U32 StrcatExprNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   ip = left->emitExpression(code, ip, ValueKind::String);
   if (appendChar)
   {
      code[ip++] = STR_ADVANCE_CHAR;
      code[ip++] = CodeWord(U32(appendChar));
   }
   else
      code[ip++] = STR_ADVANCE;
   ip = right->emitExpression(code, ip, ValueKind::String);
   code[ip++] = STR_REWIND;
   return emitConversion(code, ip, ValueKind::String, kind);
}

ValueKind StrcatExprNode::preferredKind()
{
   return ValueKind::String;
}

// ---------------------------------------------------------------------------
U32 CommaCatExprNode::expressionSize(ValueKind kind)
{
   U32 size = left->expressionSize(ValueKind::String);
   size += right->expressionSize(ValueKind::String);
   // The two words are STR_ADVANCE_SEP between the operands and STR_REWIND after them.
   return size + 2 + conversionSize(ValueKind::String, kind);
}

U32 CommaCatExprNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   // The warning is raised at emission, once each time the node is emitted into a number.
   if (kind == ValueKind::UInt || kind == ValueKind::Float)
      if (!isQuiet())
         Con::typedWarnf(Con::General, "%s (%d): converting comma string to a number... probably wrong.",
                         fileText(getFileName()), line);
   ip = left->emitExpression(code, ip, ValueKind::String);
   code[ip++] = STR_ADVANCE_SEP;
   ip = right->emitExpression(code, ip, ValueKind::String);
   code[ip++] = STR_REWIND;
   return emitConversion(code, ip, ValueKind::String, kind);
}

ValueKind CommaCatExprNode::preferredKind()
{
   return ValueKind::String;
}

// ---------------------------------------------------------------------------
U32 IntUnaryExprNode::expressionSize(ValueKind kind)
{
   // "!" tests its operand as a number unless it is an unsigned number by
   // nature: a variable or field holding 0.5 is not zero, though its
   // unsigned reading is.
   integer = op != '!' || expr->preferredKind() == ValueKind::UInt;
   // The operand is read in the kind chosen above, plus one operator word and any conversion from
   // the unsigned result.
   return expr->expressionSize(integer ? ValueKind::UInt : ValueKind::Float) + 1 +
          conversionSize(ValueKind::UInt, kind);
}

U32 IntUnaryExprNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   ip = expr->emitExpression(code, ip, integer ? ValueKind::UInt : ValueKind::Float);
   if (op == '!')
      code[ip++] = integer ? NOT : NOT_F;
   else if (op == '~')
      code[ip++] = COMPLEMENT;
   else
      code[ip++] = INVALID;
   return emitConversion(code, ip, ValueKind::UInt, kind);
}

ValueKind IntUnaryExprNode::preferredKind()
{
   return ValueKind::UInt;
}

// ---------------------------------------------------------------------------
U32 FloatUnaryExprNode::expressionSize(ValueKind kind)
{
   return expr->expressionSize(ValueKind::Float) + 1 + conversionSize(ValueKind::Float, kind);
}

U32 FloatUnaryExprNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   ip = expr->emitExpression(code, ip, ValueKind::Float);
   // NEGATE takes one word on the float stack. The result is then converted to the requested kind
   // if needed.
   code[ip++] = NEGATE;
   return emitConversion(code, ip, ValueKind::Float, kind);
}

ValueKind FloatUnaryExprNode::preferredKind()
{
   return ValueKind::Float;
}

// ---------------------------------------------------------------------------
namespace
{
   U32 varLoadOp(ValueKind kind)
   {
      switch (kind)
      {
         case ValueKind::UInt: return VAR_LOAD_U;
         case ValueKind::Float: return VAR_LOAD_F;
         case ValueKind::String: return VAR_LOAD_S;
         default: return INVALID;
      }
   }

   U32 varStoreOp(ValueKind kind)
   {
      switch (kind)
      {
         case ValueKind::UInt: return VAR_STORE_U;
         case ValueKind::Float: return VAR_STORE_F;
         case ValueKind::String: return VAR_STORE_S;
         default: return INVALID;
      }
   }

   U32 fieldLoadOp(ValueKind kind)
   {
      switch (kind)
      {
         case ValueKind::UInt: return FIELD_LOAD_U;
         case ValueKind::Float: return FIELD_LOAD_F;
         case ValueKind::String: return FIELD_LOAD_S;
         default: return INVALID;
      }
   }
}

U32 VarNode::expressionSize(ValueKind kind)
{
   // A value nobody uses is never loaded. Neither the identifier nor any word is produced, and
   // emission matches by writing nothing.
   if (kind == ValueKind::None)
      return 0;
   precompileIdent(varName);
   // With an index the read is PUSH_IDENT, name, STR_ADVANCE, the index text, STR_REWIND,
   // VAR_SELECT_BY_NAME and the load, which is 6 words plus the index. Without one it is
   // VAR_SELECT, name and load, 3 words.
   return arrayIndex ? arrayIndex->expressionSize(ValueKind::String) + 6 : 3;
}

U32 VarNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   if (kind == ValueKind::None)
      return ip;
   if (arrayIndex)
   {
      code[ip++] = PUSH_IDENT;
      ip = emitIdent(code, ip, varName);
      code[ip++] = STR_ADVANCE;
      ip = arrayIndex->emitExpression(code, ip, ValueKind::String);
      code[ip++] = STR_REWIND;
      code[ip++] = VAR_SELECT_BY_NAME;
   }
   else
   {
      code[ip++] = VAR_SELECT;
      ip = emitIdent(code, ip, varName);
   }
   // The load instruction itself yields the requested kind, so a variable never needs a conversion
   // word.
   code[ip++] = varLoadOp(kind);
   return ip;
}

ValueKind VarNode::preferredKind()
{
   return ValueKind::None;
}

// ---------------------------------------------------------------------------
U32 IntNode::expressionSize(ValueKind kind)
{
   switch (kind)
   {
      case ValueKind::None: return 0;
      // A float or string request enters the value into the current table during sizing. An
      // unsigned request keeps the value inline in the code, so -1 is pushed as the U32
      // 4294967295.
      case ValueKind::Float: index = getCurrentFloatTable().add(F64(value)); break;
      case ValueKind::String: index = getCurrentStringTable().addIntString(U32(value)); break;
      default: break;
   }
   // Every kind except None takes two words, an instruction and its operand.
   return 2;
}

U32 IntNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   switch (kind)
   {
      case ValueKind::UInt:
         code[ip++] = PUSH_U;
         code[ip++] = CodeWord(U32(value));
         break;
      case ValueKind::Float:
         code[ip++] = PUSH_F;
         code[ip++] = index;
         break;
      case ValueKind::String:
         code[ip++] = PUSH_S;
         code[ip++] = index;
         break;
      default:
         break;
   }
   return ip;
}

ValueKind IntNode::preferredKind()
{
   return ValueKind::UInt;
}

// ---------------------------------------------------------------------------
U32 FloatNode::expressionSize(ValueKind kind)
{
   switch (kind)
   {
      case ValueKind::None: return 0;
      case ValueKind::Float: index = getCurrentFloatTable().add(value); break;
      case ValueKind::String: index = getCurrentStringTable().addFloatString(value); break;
      default: break;
   }
   return 2;
}

U32 FloatNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   switch (kind)
   {
      case ValueKind::UInt:
         code[ip++] = PUSH_U;
         // A float requested as an unsigned is converted at emission through floatToU32 and stored
         // inline. No table entry is made for it.
         code[ip++] = floatToU32(value);
         break;
      case ValueKind::Float:
         code[ip++] = PUSH_F;
         code[ip++] = index;
         break;
      case ValueKind::String:
         code[ip++] = PUSH_S;
         code[ip++] = index;
         break;
      default:
         break;
   }
   return ip;
}

ValueKind FloatNode::preferredKind()
{
   return ValueKind::Float;
}

// ---------------------------------------------------------------------------
U32 StrConstNode::expressionSize(ValueKind kind)
{
   switch (kind)
   {
      case ValueKind::None: return 0;
      // As text the constant goes into the current string table with its tag flag. The matching
      // PUSH_TAGGED_S or PUSH_S then uses that offset.
      case ValueKind::String: index = getCurrentStringTable().add(text, true, tag); break;
      // As a number the text is parsed once here, with the file and line for any message. Unsigned
      // use keeps the parsed value for emission, and float use also enters it into the float
      // table.
      case ValueKind::UInt: fVal = stringToNumber(text, getFileName(), line); break;
      case ValueKind::Float:
         fVal = stringToNumber(text, getFileName(), line);
         index = getCurrentFloatTable().add(fVal);
         break;
   }
   return 2;
}

U32 StrConstNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   switch (kind)
   {
      case ValueKind::String:
         code[ip++] = tag ? PUSH_TAGGED_S : PUSH_S;
         code[ip++] = index;
         break;
      case ValueKind::UInt:
         code[ip++] = PUSH_U;
         code[ip++] = floatToU32(fVal);
         break;
      case ValueKind::Float:
         code[ip++] = PUSH_F;
         code[ip++] = index;
         break;
      default:
         break;
   }
   return ip;
}

ValueKind StrConstNode::preferredKind()
{
   return ValueKind::String;
}

// ---------------------------------------------------------------------------
U32 ConstantNode::expressionSize(ValueKind kind)
{
   switch (kind)
   {
      case ValueKind::None: return 0;
      // As text the constant is pushed as an identifier rather than a string table entry. That is
      // still two words, matching the size.
      case ValueKind::String: precompileIdent(value); break;
      case ValueKind::UInt: fVal = stringToNumber(value, getFileName(), line); break;
      case ValueKind::Float:
         fVal = stringToNumber(value, getFileName(), line);
         index = getCurrentFloatTable().add(fVal);
         break;
   }
   return 2;
}

U32 ConstantNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   switch (kind)
   {
      case ValueKind::String:
         code[ip++] = PUSH_IDENT;
         ip = emitIdent(code, ip, value);
         break;
      case ValueKind::UInt:
         code[ip++] = PUSH_U;
         code[ip++] = floatToU32(fVal);
         break;
      case ValueKind::Float:
         code[ip++] = PUSH_F;
         code[ip++] = index;
         break;
      default:
         break;
   }
   return ip;
}

ValueKind ConstantNode::preferredKind()
{
   return ValueKind::String;
}

// ---------------------------------------------------------------------------
U32 AssignExprNode::expressionSize(ValueKind kind)
{
   // The stored kind is the value's kept kind, else the kind the caller wants, else text. For
   // example, "x = 5" stores an unsigned; "x = y" as a statement stores text; "x = y" used as a
   // loop test stores a float.
   subKind = expr->keptKind();
   if (subKind == ValueKind::None)
      subKind = kind;
   if (subKind == ValueKind::None)
      subKind = ValueKind::String;

   precompileIdent(varName);
   U32 size = expr->expressionSize(subKind);
   if (arrayIndex)
      size += arrayIndex->expressionSize(ValueKind::String) + (subKind == ValueKind::String ? 8 : 6);
   else
      size += 3;
   return size + conversionSize(subKind, kind);
}

U32 AssignExprNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   ip = expr->emitExpression(code, ip, subKind);
   if (arrayIndex)
   {
      // A string value stays below the variable name while the name is built.
      if (subKind == ValueKind::String)
         code[ip++] = STR_ADVANCE;
      code[ip++] = PUSH_IDENT;
      ip = emitIdent(code, ip, varName);
      code[ip++] = STR_ADVANCE;
      ip = arrayIndex->emitExpression(code, ip, ValueKind::String);
      code[ip++] = STR_REWIND;
      code[ip++] = VAR_SELECT_BY_NAME_CREATE;
      if (subKind == ValueKind::String)
         code[ip++] = STR_REWIND_TERMINATE;
   }
   else
   {
      code[ip++] = VAR_SELECT_CREATE;
      ip = emitIdent(code, ip, varName);
   }
   code[ip++] = varStoreOp(subKind);
   // The assigned value is the result. It is converted only when the caller wants another kind,
   // such as None for a statement.
   return emitConversion(code, ip, subKind, kind);
}

ValueKind AssignExprNode::preferredKind()
{
   return expr->keptKind();
}

// ---------------------------------------------------------------------------
void getAssignOpInstruction(S32 op, ValueKind* kind, U32* instruction)
{
   switch (op)
   {
      // Arithmetic assignment operators work on floats. Modulo, bitwise and shift operators work
      // on unsigned integers. Any other token falls back to Float with INVALID.
      case '+': *kind = ValueKind::Float; *instruction = ADD; break;
      case '-': *kind = ValueKind::Float; *instruction = SUB; break;
      case '*': *kind = ValueKind::Float; *instruction = MUL; break;
      case '/': *kind = ValueKind::Float; *instruction = DIV; break;
      case '%': *kind = ValueKind::UInt; *instruction = MOD; break;
      case '&': *kind = ValueKind::UInt; *instruction = BIT_AND; break;
      case '^': *kind = ValueKind::UInt; *instruction = BIT_XOR; break;
      case '|': *kind = ValueKind::UInt; *instruction = BIT_OR; break;
      case opShiftLeft: *kind = ValueKind::UInt; *instruction = SHIFT_LEFT; break;
      case opShiftRight: *kind = ValueKind::UInt; *instruction = SHIFT_RIGHT; break;
      default: *kind = ValueKind::Float; *instruction = INVALID; break;
   }
}

U32 AssignOpExprNode::expressionSize(ValueKind kind)
{
   getAssignOpInstruction(op, &subKind, &operand);
   precompileIdent(varName);
   // The five words are VAR_SELECT_CREATE, name, load, operator and store. An index adds
   // PUSH_IDENT, STR_ADVANCE, STR_REWIND and VAR_SELECT_BY_NAME_CREATE in place of
   // VAR_SELECT_CREATE, three more.
   U32 size = expr->expressionSize(subKind) + 5;
   if (arrayIndex)
      size += arrayIndex->expressionSize(ValueKind::String) + 3;
   return size + conversionSize(subKind, kind);
}

U32 AssignOpExprNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   ip = expr->emitExpression(code, ip, subKind);
   if (arrayIndex)
   {
      code[ip++] = PUSH_IDENT;
      ip = emitIdent(code, ip, varName);
      code[ip++] = STR_ADVANCE;
      ip = arrayIndex->emitExpression(code, ip, ValueKind::String);
      code[ip++] = STR_REWIND;
      code[ip++] = VAR_SELECT_BY_NAME_CREATE;
   }
   else
   {
      code[ip++] = VAR_SELECT_CREATE;
      ip = emitIdent(code, ip, varName);
   }
   // The variable is loaded in the operator's kind. For "+=" that is a float; for "%=" it is an
   // unsigned. The operand pushed earlier sits below it on the same stack.
   code[ip++] = subKind == ValueKind::Float ? VAR_LOAD_F : VAR_LOAD_U;
   code[ip++] = operand;
   code[ip++] = subKind == ValueKind::Float ? VAR_STORE_F : VAR_STORE_U;
   return emitConversion(code, ip, subKind, kind);
}

ValueKind AssignOpExprNode::preferredKind()
{
   // The kind comes straight from the operator, so it is known before sizing has set subKind.
   ValueKind kind;
   U32 instruction;
   getAssignOpInstruction(op, &kind, &instruction);
   return kind;
}

// ---------------------------------------------------------------------------
U32 TTagSetStmtNode::statementSize(U32)
{
   return 0;
}

U32 TTagSetStmtNode::emitStatement(CodeWord*, U32 ip, U32, U32)
{
   return ip;
}

U32 TTagDerefNode::expressionSize(ValueKind)
{
   return 0;
}

U32 TTagDerefNode::emitExpression(CodeWord*, U32 ip, ValueKind)
{
   return ip;
}

ValueKind TTagDerefNode::preferredKind()
{
   return ValueKind::None;
}

U32 TTagExprNode::expressionSize(ValueKind)
{
   return 0;
}

U32 TTagExprNode::emitExpression(CodeWord*, U32 ip, ValueKind)
{
   return ip;
}

ValueKind TTagExprNode::preferredKind()
{
   return ValueKind::None;
}

// ---------------------------------------------------------------------------
U32 FuncCallExprNode::expressionSize(ValueKind kind)
{
   precompileIdent(funcName);
   // A null namespace is still entered and emitted as an identifier word. Every call therefore has
   // the same fixed words.
   precompileIdent(nameSpace);
   U32 size = 0;
   for (ExprNode* walk = args; walk; walk = static_cast<ExprNode*>(walk->next))
      size += walk->expressionSize(ValueKind::String) + 1;
   // Each argument is built as text and takes one ARG_PUSH. The five fixed words are ARG_FRAME,
   // the call instruction, two identifiers and the call kind.
   return size + 5 + conversionSize(ValueKind::String, kind);
}

U32 FuncCallExprNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   code[ip++] = ARG_FRAME;
   for (ExprNode* walk = args; walk; walk = static_cast<ExprNode*>(walk->next))
   {
      ip = walk->emitExpression(code, ip, ValueKind::String);
      code[ip++] = ARG_PUSH;
   }
   // Only plain function calls use CALL_UNRESOLVED. Method and parent calls use CALL.
   code[ip++] = callType == FunctionCall ? CALL_UNRESOLVED : CALL;
   ip = emitIdent(code, ip, funcName);
   ip = emitIdent(code, ip, nameSpace);
   // The call kind is written as its own word after the two identifiers.
   code[ip++] = callType;
   return emitConversion(code, ip, ValueKind::String, kind);
}

ValueKind FuncCallExprNode::preferredKind()
{
   return ValueKind::String;
}

// ---------------------------------------------------------------------------
U32 SlotAccessNode::expressionSize(ValueKind kind)
{
   // An unused field read emits nothing, so any side effects of the object expression or index are
   // skipped.
   if (kind == ValueKind::None)
      return 0;
   precompileIdent(slotName);
   // The four words are OBJ_SELECT, FIELD_SELECT, the field name and the load. An index adds
   // STR_ADVANCE, STR_REWIND_TERMINATE and FIELD_SELECT_INDEX, three more.
   U32 size = objectExpr->expressionSize(ValueKind::String) + 4;
   if (arrayExpr)
      size += arrayExpr->expressionSize(ValueKind::String) + 3;
   return size;
}

U32 SlotAccessNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   if (kind == ValueKind::None)
      return ip;
   if (arrayExpr)
   {
      // The index text is built first and left below the object name. STR_REWIND_TERMINATE returns
      // to it after the field is selected.
      ip = arrayExpr->emitExpression(code, ip, ValueKind::String);
      code[ip++] = STR_ADVANCE;
   }
   ip = objectExpr->emitExpression(code, ip, ValueKind::String);
   code[ip++] = OBJ_SELECT;
   code[ip++] = FIELD_SELECT;
   ip = emitIdent(code, ip, slotName);
   if (arrayExpr)
   {
      code[ip++] = STR_REWIND_TERMINATE;
      code[ip++] = FIELD_SELECT_INDEX;
   }
   code[ip++] = fieldLoadOp(kind);
   return ip;
}

ValueKind SlotAccessNode::preferredKind()
{
   return ValueKind::None;
}

// ---------------------------------------------------------------------------
U32 SlotAssignNode::expressionSize(ValueKind kind)
{
   precompileIdent(slotName);
   // The five words are STR_ADVANCE after the value, FIELD_SELECT, the name, STR_REWIND_TERMINATE
   // and FIELD_STORE_S. The +1 or +4 covers the object select word, plus STR_ADVANCE,
   // STR_REWIND_TERMINATE and FIELD_SELECT_INDEX when there is an index.
   U32 size = valueExpr->expressionSize(ValueKind::String) + 5;
   if (objectExpr)
      size += objectExpr->expressionSize(ValueKind::String);
   if (arrayExpr)
      size += arrayExpr->expressionSize(ValueKind::String) + 4;
   else
      size += 1;
   return size + conversionSize(ValueKind::String, kind);
}

U32 SlotAssignNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   const U32 start = ip;
   ip = valueExpr->emitExpression(code, ip, ValueKind::String);
   code[ip++] = STR_ADVANCE;
   if (arrayExpr)
   {
      ip = arrayExpr->emitExpression(code, ip, ValueKind::String);
      code[ip++] = STR_ADVANCE;
   }
   if (objectExpr)
   {
      ip = objectExpr->emitExpression(code, ip, ValueKind::String);
      code[ip++] = OBJ_SELECT;
   }
   else
      code[ip++] = OBJ_SELECT_NEW;
   code[ip++] = FIELD_SELECT;
   ip = emitIdent(code, ip, slotName);
   if (arrayExpr)
   {
      code[ip++] = STR_REWIND_TERMINATE;
      code[ip++] = FIELD_SELECT_INDEX;
   }
   code[ip++] = STR_REWIND_TERMINATE;
   code[ip++] = FIELD_STORE_S;
   // Messages about the stored value name this assignment's line.
   addSourceLine(line, start, ip);
   return emitConversion(code, ip, ValueKind::String, kind);
}

ValueKind SlotAssignNode::preferredKind()
{
   return ValueKind::String;
}

// ---------------------------------------------------------------------------
U32 SlotAssignOpNode::expressionSize(ValueKind kind)
{
   getAssignOpInstruction(op, &subKind, &operand);
   precompileIdent(slotName);
   U32 size = valueExpr->expressionSize(subKind);
   // objectExpr is required here, unlike in a plain field assignment. The six words are
   // OBJ_SELECT, FIELD_SELECT, name, load, operator and store; an index adds three.
   size += objectExpr->expressionSize(ValueKind::String) + 6;
   if (arrayExpr)
      size += arrayExpr->expressionSize(ValueKind::String) + 3;
   return size + conversionSize(subKind, kind);
}

U32 SlotAssignOpNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   ip = valueExpr->emitExpression(code, ip, subKind);
   if (arrayExpr)
   {
      ip = arrayExpr->emitExpression(code, ip, ValueKind::String);
      code[ip++] = STR_ADVANCE;
   }
   ip = objectExpr->emitExpression(code, ip, ValueKind::String);
   code[ip++] = OBJ_SELECT;
   code[ip++] = FIELD_SELECT;
   ip = emitIdent(code, ip, slotName);
   if (arrayExpr)
   {
      code[ip++] = STR_REWIND_TERMINATE;
      code[ip++] = FIELD_SELECT_INDEX;
   }
   // As with variables, the field is loaded in the operator's kind and stored back in that same
   // kind.
   code[ip++] = subKind == ValueKind::Float ? FIELD_LOAD_F : FIELD_LOAD_U;
   code[ip++] = operand;
   code[ip++] = subKind == ValueKind::Float ? FIELD_STORE_F : FIELD_STORE_U;
   return emitConversion(code, ip, subKind, kind);
}

ValueKind SlotAssignOpNode::preferredKind()
{
   ValueKind kind;
   U32 instruction;
   getAssignOpInstruction(op, &kind, &instruction);
   return kind;
}

// ---------------------------------------------------------------------------
U32 ObjectDeclNode::precompileSubObject(bool)
{
   // Class name, object name and arguments are all built as text. Each argument adds one ARG_PUSH.
   U32 size = classNameExpr->expressionSize(ValueKind::String);
   size += objectNameExpr->expressionSize(ValueKind::String);
   for (ExprNode* walk = argList; walk; walk = static_cast<ExprNode*>(walk->next))
      size += walk->expressionSize(ValueKind::String) + 1;
   for (SlotAssignNode* slot = slotDecls; slot; slot = static_cast<SlotAssignNode*>(slot->next))
      size += slot->expressionSize(ValueKind::None);
   for (ObjectDeclNode* child = subObjects; child; child = static_cast<ObjectDeclNode*>(child->next))
      size += child->precompileSubObject(false);
   precompileIdent(parentObject);
   // The 11 fixed words are ARG_FRAME, two ARG_PUSH, NEW_OBJECT, parent name, data-block flag, end
   // target, PLACE_OBJECT, root flag, FINISH_OBJECT and its flag. endOffset therefore reaches past
   // every child object.
   endOffset = size + 11;
   return endOffset;
}

U32 ObjectDeclNode::compileSubObject(CodeWord* code, U32 ip, bool root)
{
   const U32 start = ip;
   code[ip++] = ARG_FRAME;
   ip = classNameExpr->emitExpression(code, ip, ValueKind::String);
   code[ip++] = ARG_PUSH;
   ip = objectNameExpr->emitExpression(code, ip, ValueKind::String);
   code[ip++] = ARG_PUSH;
   for (ExprNode* walk = argList; walk; walk = static_cast<ExprNode*>(walk->next))
   {
      ip = walk->emitExpression(code, ip, ValueKind::String);
      code[ip++] = ARG_PUSH;
   }
   code[ip++] = NEW_OBJECT;
   ip = emitIdent(code, ip, parentObject);
   code[ip++] = structDecl ? 1 : 0;
   // This word holds the absolute ip just after this object's final word, its children included.
   code[ip++] = start + endOffset;
   for (SlotAssignNode* slot = slotDecls; slot; slot = static_cast<SlotAssignNode*>(slot->next))
      ip = slot->emitExpression(code, ip, ValueKind::None);
   code[ip++] = PLACE_OBJECT;
   code[ip++] = root ? 1 : 0;
   // Messages about making and placing this object (its registration, its
   // block's preload) name the line of its "new" or "datablock"; those of a
   // field or an object inside it name their own.
   addSourceLine(line, start, ip);
   for (ObjectDeclNode* child = subObjects; child; child = static_cast<ObjectDeclNode*>(child->next))
      ip = child->compileSubObject(code, ip, false);
   addSourceLine(line, ip, ip + 2);
   code[ip++] = FINISH_OBJECT;
   // The finishing flag is 1 for the outermost object and for a data block. Child objects of an
   // ordinary object get 0.
   code[ip++] = (root || structDecl) ? 1 : 0;
   return ip;
}

U32 ObjectDeclNode::expressionSize(ValueKind kind)
{
   // The two extra words are the PUSH_U and the 0 written before the declaration.
   return 2 + precompileSubObject(true) + conversionSize(ValueKind::UInt, kind);
}

U32 ObjectDeclNode::emitExpression(CodeWord* code, U32 ip, ValueKind kind)
{
   // The 0 becomes the new object's id, or stays when creation fails.
   code[ip++] = PUSH_U;
   code[ip++] = 0;
   ip = compileSubObject(code, ip, true);
   return emitConversion(code, ip, ValueKind::UInt, kind);
}

ValueKind ObjectDeclNode::preferredKind()
{
   return ValueKind::UInt;
}

// ---------------------------------------------------------------------------
void FunctionDeclStmtNode::setPackage(InternedString packageName)
{
   package = packageName;
}

U32 FunctionDeclStmtNode::statementSize(U32)
{
   // The body's constants go into the function's own tables. Afterwards the global tables are
   // current again, regardless of which tables were current before.
   setCurrentStringTable(&getFunctionStringTable());
   setCurrentFloatTable(&getFunctionFloatTable());

   argc = 0;
   for (StmtNode* walk = args; walk; walk = walk->next)
      argc++;

   setInFunction(true);
   precompileIdent(fnName);
   precompileIdent(nameSpace);
   precompileIdent(package);
   // Entered now so that the file's string table holds every parameter name,
   // used or not (the emission pass comes after the tables are written).
   for (StmtNode* walk = args; walk; walk = walk->next)
      precompileIdent(static_cast<VarNode*>(walk)->varName);
   // The body is sized at loop depth 0, so a break or continue directly in it is warned about and
   // dropped.
   const U32 bodySize = statementListSize(stmts, 0);
   setInFunction(false);

   setCurrentStringTable(&getGlobalStringTable());
   setCurrentFloatTable(&getGlobalFloatTable());

   // The eight fixed words are DEFINE_FUNCTION, three identifiers, the has-body flag, the end
   // target, argc and the closing RETURN. Each parameter name adds one word.
   endOffset = bodySize + argc + 8;
   return endOffset;
}

U32 FunctionDeclStmtNode::emitStatement(CodeWord* code, U32 ip, U32, U32)
{
   const U32 start = ip;
   code[ip++] = DEFINE_FUNCTION;
   ip = emitIdent(code, ip, fnName);
   ip = emitIdent(code, ip, nameSpace);
   ip = emitIdent(code, ip, package);
   // The flag is 0 for a declaration with no statements, which is still emitted with the full
   // header and a RETURN.
   code[ip++] = stmts ? 1 : 0;
   code[ip++] = start + endOffset;
   code[ip++] = argc;
   for (StmtNode* walk = args; walk; walk = walk->next)
      ip = emitIdent(code, ip, static_cast<VarNode*>(walk)->varName);

   // Emission runs inside the same in-function state as sizing, so identifiers are handled alike
   // in both passes.
   setInFunction(true);
   // Targets of 0 mean a break or continue outside any loop in the body emits nothing, matching
   // its size of 0.
   ip = emitStatementList(stmts, code, ip, 0, 0);
   setInFunction(false);
   // The trailing RETURN is always written, so a body that does not return ends here.
   code[ip++] = RETURN;
   return ip;
}
