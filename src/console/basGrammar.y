/* The second script grammar ("bas"). It builds the same syntax-tree nodes as
   the main grammar from a keyword-delimited surface: blocks close with
   "end", ";" is optional (any number may follow a statement), and "for"
   loops separate their three parts with commas. Line breaks never end a
   statement: a statement ends only where the next token cannot continue it.
   Every top-level declaration goes to the compiler's statement list as soon
   as it is reduced, so statements before a syntax error are kept.
   The parser stack starts at 200 entries and grows to 10000; needing more
   is reported like a syntax error and parse returns 2. */

%define api.prefix {BAS}
%define api.pure full
/* Token kinds are basTokXXX in C++, apart from the main grammar's. */
%define api.token.prefix {basTok}

/* Each conflict is a construct that could end before the next token or
   take it in, and taking it (the longer reading) is meant every time: a
   bare "return" before a token that can start an expression (10), an
   identifier or a field before "(" (a call, 2), and an assigned value
   before "." (the field of that value, as "." binds tightest). */
%expect 13

%code requires {
#include "console/ast.h"
}

%code {
#include "console/basScanner.h"
#include "console/compiler.h"
#include "core/stringTable.h"

int BASlex(BASSTYPE* value);
}

%union {
   StmtList stmtList;
   S32 i;
   F64 f;
   const char* s;
   char* str;
   StmtNode* stmt;
   ExprNode* expr;
   SlotAssignNode* slist;
   VarNode* var;
   SlotDecl slot;
   ObjectBlockDecl odcl;
   ObjectDeclNode* od;
   AssignDecl asn;
   IfStmtNode* ifnode;
}

/* Keywords; the value is the line they stand on. "sub" scans as FUNCTION
   and "begin" as DO. CFOR, TO and STEP are reserved: no rule uses them. */
%token <i> BREAK CASE CONTINUE DATABLOCK DEFAULT DO ELSE END FOR FUNCTION
%token <i> IF NEW CASEOR PACKAGE RETURN SWITCH SWITCHSTR THEN WHILE
%token <i> CFOR TO STEP

%token <i> ILLEGAL
%token <str> STRING TAGGEDSTRING
%token <i> INTEGER
%token <f> FLOAT
%token <s> IDENT VAR TAG

/* "@", "NL", "TAB", "SPC"; the value is the character put between. */
%token <i> CONCAT

%token <i> EQ NE GE LE ANDAND OROR COLONCOLON MINUSMINUS PLUSPLUS
%token <i> STREQ STRNE SHL SHR PLUSASN MINUSASN MULASN DIVASN MODASN
%token <i> ANDASN XORASN ORASN SHLASN SHRASN

%type <stmt> decl stmt fn_decl_stmt fn_decl_list package_decl
%type <stmtList> statement_list
%type <stmt> if_stmt while_stmt for_stmt datablock_decl switch_stmt
%type <ifnode> case_block
%type <expr> expr primary stmt_expr funcall_expr class_name_expr object_name object_args expr_list
%type <expr> expr_list_decl aidx_expr case_expr
%type <od> object_decl object_decl_list
%type <odcl> object_declare_block
%type <slist> slot_assign slot_assign_list
%type <var> var_list var_list_decl
%type <slot> slot_acc
%type <asn> assign_op_struct
%type <s> parent_block

/* Loosest first; every binary operator is left-associative, "?:" too.
   Assignments are not operators: one takes the whole expression to its
   right, so "$a = $b = 3" assigns 3 to both. "." binds tighter than all
   of these: only a primary stands on its left. */
%precedence '=' PLUSASN MINUSASN MULASN DIVASN MODASN ANDASN XORASN ORASN SHLASN SHRASN
%left '?' ':'
%left OROR
%left ANDAND
%left '|'
%left '^'
%left '&'
%left EQ NE
%left '<' '>' GE LE
%left CONCAT STREQ STRNE
%left SHL SHR
%left '+' '-'
%left '*' '/' '%'
%precedence UNARY

%%

start
   : decl_list
   ;

decl_list
   : %empty
   | decl_list decl
      {
         /* Code generation recurses once per level of nesting. */
         if (listDepth($2) > MaxNodeDepth)
         {
            BASerror("nesting too deep");
            YYABORT;
         }
         Compiler::addStatement($2);
      }
   ;

/* Zero or more ";". */
stmt_terminator
   : %empty
   | stmt_terminator ';'
   ;

decl
   : stmt
      { $$ = $1; }
   | fn_decl_stmt
      { $$ = $1; }
   | package_decl
      { $$ = $1; }
   ;

package_decl
   : PACKAGE IDENT fn_decl_list END
      {
         $$ = $3;
         for (StmtNode* walk = $3; walk; walk = walk->next)
            walk->setPackage($2);
      }
   ;

fn_decl_list
   : fn_decl_stmt
      { $$ = $1; }
   | fn_decl_list fn_decl_stmt
      { $$ = $1; $1->append($2); }
   ;

fn_decl_stmt
   : FUNCTION IDENT '(' var_list_decl ')' statement_list END
      { $$ = FunctionDeclStmtNode::alloc($2, nullptr, $4, $6.head); }
   | FUNCTION IDENT COLONCOLON IDENT '(' var_list_decl ')' statement_list END
      { $$ = FunctionDeclStmtNode::alloc($4, $2, $6, $8.head); }
   ;

var_list_decl
   : %empty
      { $$ = nullptr; }
   | var_list
      { $$ = $1; }
   ;

var_list
   : VAR
      { $$ = VarNode::alloc($1, nullptr); }
   | var_list ',' VAR
      { $$ = $1; $1->append(VarNode::alloc($3, nullptr)); }
   ;

statement_list
   : %empty
      { $$.head = $$.tail = nullptr; }
   | statement_list stmt
      {
         /* The tail is kept so that long blocks are not walked per statement. */
         $$ = $1;
         if ($$.tail)
            $$.tail->next = $2;
         else
            $$.head = $2;
         $$.tail = $2;
      }
   ;

stmt
   : if_stmt
   | while_stmt
   | for_stmt
   | datablock_decl
   | switch_stmt
   | BREAK stmt_terminator
      { $$ = BreakStmtNode::alloc(); }
   | CONTINUE stmt_terminator
      { $$ = ContinueStmtNode::alloc(); }
   | RETURN stmt_terminator
      { $$ = ReturnStmtNode::alloc(nullptr); }
   | RETURN expr stmt_terminator
      { $$ = ReturnStmtNode::alloc($2); }
   | stmt_expr stmt_terminator
      { $$ = $1; }
   | TAG '=' expr stmt_terminator
      { $$ = TTagSetStmtNode::alloc($1, $3, nullptr); }
   | TAG '=' expr ',' expr stmt_terminator
      { $$ = TTagSetStmtNode::alloc($1, $3, $5); }
   ;

datablock_decl
   : DATABLOCK IDENT '(' IDENT parent_block ')' slot_assign_list END
      {
         $$ = ObjectDeclNode::alloc(ConstantNode::alloc($2), ConstantNode::alloc($4), nullptr, $5, $7,
                                    nullptr, true);
         $$->line = $1;
      }
   ;

object_decl
   : NEW class_name_expr '(' object_name parent_block object_args ')' object_declare_block END
      {
         $$ = ObjectDeclNode::alloc($2, $4, $6, $5, $8.slots, $8.decls, false);
         $$->line = $1;
      }
   | NEW class_name_expr '(' object_name parent_block object_args ')' END
      {
         $$ = ObjectDeclNode::alloc($2, $4, $6, $5, nullptr, nullptr, false);
         $$->line = $1;
      }
   ;

parent_block
   : %empty
      { $$ = nullptr; }
   | ':' IDENT
      { $$ = $2; }
   ;

object_name
   : %empty
      { $$ = StrConstNode::alloc("", false); }
   | expr
      { $$ = $1; }
   ;

object_args
   : %empty
      { $$ = nullptr; }
   | ',' expr_list
      { $$ = $2; }
   ;

object_declare_block
   : slot_assign_list
      { $$.slots = $1; $$.decls = nullptr; }
   | object_decl_list
      { $$.slots = nullptr; $$.decls = $1; }
   | slot_assign_list object_decl_list
      { $$.slots = $1; $$.decls = $2; }
   ;

object_decl_list
   : object_decl stmt_terminator
      { $$ = $1; }
   | object_decl_list object_decl stmt_terminator
      { $1->append($2); $$ = $1; }
   ;

switch_stmt
   : SWITCH expr case_block END
      { $3->propagateSwitchExpr($2, false); $$ = $3; }
   | SWITCHSTR expr case_block END
      { $3->propagateSwitchExpr($2, true); $$ = $3; }
   ;

case_block
   : CASE case_expr ':' statement_list
      { $$ = IfStmtNode::alloc($1, $2, $4.head, nullptr, false); }
   | CASE case_expr ':' statement_list DEFAULT ':' statement_list
      { $$ = IfStmtNode::alloc($1, $2, $4.head, $7.head, false); }
   | CASE case_expr ':' statement_list case_block
      { $$ = IfStmtNode::alloc($1, $2, $4.head, $5, true); }
   ;

case_expr
   : expr
      { $$ = $1; }
   | case_expr CASEOR expr
      { $1->append($3); $$ = $1; }
   ;

if_stmt
   : IF expr THEN statement_list END
      { $$ = IfStmtNode::alloc($1, $2, $4.head, nullptr, false); }
   | IF expr THEN statement_list ELSE statement_list END
      { $$ = IfStmtNode::alloc($1, $2, $4.head, $6.head, false); }
   ;

while_stmt
   : WHILE expr DO statement_list END
      { $$ = LoopStmtNode::alloc($1, nullptr, $2, nullptr, $4.head, false); }
   ;

for_stmt
   : FOR expr ',' expr ',' expr DO statement_list END
      { $$ = LoopStmtNode::alloc($1, $2, $4, $6, $8.head, false); }
   ;

expr
   : primary
      { $$ = $1; }
   | expr '^' expr
      { $$ = IntBinaryExprNode::alloc('^', $1, $3); }
   | expr '%' expr
      { $$ = IntBinaryExprNode::alloc('%', $1, $3); }
   | expr '&' expr
      { $$ = IntBinaryExprNode::alloc('&', $1, $3); }
   | expr '|' expr
      { $$ = IntBinaryExprNode::alloc('|', $1, $3); }
   | expr '+' expr
      { $$ = FloatBinaryExprNode::alloc('+', $1, $3); }
   | expr '-' expr
      { $$ = FloatBinaryExprNode::alloc('-', $1, $3); }
   | expr '*' expr
      { $$ = FloatBinaryExprNode::alloc('*', $1, $3); }
   | expr '/' expr
      { $$ = FloatBinaryExprNode::alloc('/', $1, $3); }
   | '-' expr %prec UNARY
      { $$ = FloatUnaryExprNode::alloc('-', $2); }
   | '*' expr %prec UNARY
      { $$ = TTagDerefNode::alloc($2); }
   | expr '?' expr ':' expr
      { $$ = ConditionalExprNode::alloc($1, $3, $5); }
   | expr '<' expr
      { $$ = IntBinaryExprNode::alloc('<', $1, $3); }
   | expr '>' expr
      { $$ = IntBinaryExprNode::alloc('>', $1, $3); }
   | expr GE expr
      { $$ = IntBinaryExprNode::alloc(opGreaterEq, $1, $3); }
   | expr LE expr
      { $$ = IntBinaryExprNode::alloc(opLessEq, $1, $3); }
   | expr EQ expr
      { $$ = IntBinaryExprNode::alloc(opEqual, $1, $3); }
   | expr NE expr
      { $$ = IntBinaryExprNode::alloc(opNotEqual, $1, $3); }
   | expr OROR expr
      { $$ = IntBinaryExprNode::alloc(opLogicalOr, $1, $3); }
   | expr SHL expr
      { $$ = IntBinaryExprNode::alloc(opShiftLeft, $1, $3); }
   | expr SHR expr
      { $$ = IntBinaryExprNode::alloc(opShiftRight, $1, $3); }
   | expr ANDAND expr
      { $$ = IntBinaryExprNode::alloc(opLogicalAnd, $1, $3); }
   | expr STREQ expr
      { $$ = StreqExprNode::alloc($1, $3, true); }
   | expr STRNE expr
      { $$ = StreqExprNode::alloc($1, $3, false); }
   | expr CONCAT expr
      { $$ = StrcatExprNode::alloc($1, $3, $2); }
   | '!' expr %prec UNARY
      { $$ = IntUnaryExprNode::alloc('!', $2); }
   | '~' expr %prec UNARY
      { $$ = IntUnaryExprNode::alloc('~', $2); }
   ;

/* An operand that no operator has taken apart. Only these stand to the
   left of ".", which binds tightest, so no statement starts with a prefix
   operator and a statement's end is never in doubt before one. */
primary
   : stmt_expr
      { $$ = $1; }
   | '(' expr ')'
      { $$ = $2; }
   | TAG
      { $$ = TTagExprNode::alloc($1); }
   | TAGGEDSTRING
      { $$ = StrConstNode::alloc($1, true); }
   | FLOAT
      { $$ = FloatNode::alloc($1); }
   | INTEGER
      { $$ = IntNode::alloc($1); }
   | BREAK
      { $$ = ConstantNode::alloc(gStringTable->insert("break")); }
   | slot_acc
      { $$ = SlotAccessNode::alloc($1.object, $1.array, $1.slotName); }
   | IDENT
      { $$ = ConstantNode::alloc($1); }
   | STRING
      { $$ = StrConstNode::alloc($1, false); }
   | VAR
      { $$ = VarNode::alloc($1, nullptr); }
   | VAR '[' aidx_expr ']'
      { $$ = VarNode::alloc($1, $3); }
   ;

slot_acc
   : primary '.' IDENT
      { $$.object = $1; $$.slotName = $3; $$.array = nullptr; }
   | primary '.' IDENT '[' aidx_expr ']'
      { $$.object = $1; $$.slotName = $3; $$.array = $5; }
   ;

class_name_expr
   : IDENT
      { $$ = ConstantNode::alloc($1); }
   | '(' expr ')'
      { $$ = $2; }
   ;

assign_op_struct
   : PLUSPLUS
      { $$.token = '+'; $$.expr = FloatNode::alloc(1); }
   | MINUSMINUS
      { $$.token = '-'; $$.expr = FloatNode::alloc(1); }
   | PLUSASN expr
      { $$.token = '+'; $$.expr = $2; }
   | MINUSASN expr
      { $$.token = '-'; $$.expr = $2; }
   | MULASN expr
      { $$.token = '*'; $$.expr = $2; }
   | DIVASN expr
      { $$.token = '/'; $$.expr = $2; }
   | MODASN expr
      { $$.token = '%'; $$.expr = $2; }
   | ANDASN expr
      { $$.token = '&'; $$.expr = $2; }
   | XORASN expr
      { $$.token = '^'; $$.expr = $2; }
   | ORASN expr
      { $$.token = '|'; $$.expr = $2; }
   | SHLASN expr
      { $$.token = opShiftLeft; $$.expr = $2; }
   | SHRASN expr
      { $$.token = opShiftRight; $$.expr = $2; }
   ;

stmt_expr
   : funcall_expr
      { $$ = $1; }
   | object_decl
      { $$ = $1; }
   | VAR '[' aidx_expr ']' '=' expr
      { $$ = AssignExprNode::alloc($1, $3, $6); }
   | VAR '=' expr
      { $$ = AssignExprNode::alloc($1, nullptr, $3); }
   | VAR assign_op_struct
      { $$ = AssignOpExprNode::alloc($1, nullptr, $2.expr, $2.token); }
   | VAR '[' aidx_expr ']' assign_op_struct
      { $$ = AssignOpExprNode::alloc($1, $3, $5.expr, $5.token); }
   | slot_acc assign_op_struct
      { $$ = SlotAssignOpNode::alloc($1.object, $1.slotName, $1.array, $2.token, $2.expr); }
   | slot_acc '=' expr
      { $$ = SlotAssignNode::alloc($1.object, $1.array, $1.slotName, $3); }
   | slot_acc '=' '{' expr_list '}'
      { $$ = SlotAssignNode::alloc($1.object, $1.array, $1.slotName, $4); }
   ;

funcall_expr
   : IDENT '(' expr_list_decl ')'
      { $$ = FuncCallExprNode::alloc($1, nullptr, $3, false); }
   | IDENT COLONCOLON IDENT '(' expr_list_decl ')'
      { $$ = FuncCallExprNode::alloc($3, $1, $5, false); }
   | primary '.' IDENT '(' expr_list_decl ')'
      { $1->append($5); $$ = FuncCallExprNode::alloc($3, nullptr, $1, true); }
   ;

expr_list_decl
   : %empty
      { $$ = nullptr; }
   | expr_list
      { $$ = $1; }
   ;

expr_list
   : expr
      { $$ = $1; }
   | expr_list ',' expr
      { $1->append($3); $$ = $1; }
   ;

slot_assign_list
   : slot_assign
      { $$ = $1; }
   | slot_assign_list slot_assign
      { $1->append($2); $$ = $1; }
   ;

slot_assign
   : IDENT '=' expr stmt_terminator
      { $$ = SlotAssignNode::alloc(nullptr, nullptr, $1, $3); }
   | DATABLOCK '=' expr stmt_terminator
      { $$ = SlotAssignNode::alloc(nullptr, nullptr, gStringTable->insert("datablock"), $3); }
   | IDENT '[' aidx_expr ']' '=' expr stmt_terminator
      { $$ = SlotAssignNode::alloc(nullptr, $3, $1, $6); }
   ;

aidx_expr
   : expr
      { $$ = $1; }
   | aidx_expr ',' expr
      { $$ = CommaCatExprNode::alloc($1, $3); }
   ;

%%
