/* The main script grammar ("cs"). Each reduction builds syntax-tree nodes;
   every top-level declaration goes to the compiler's statement list as soon
   as it is reduced, so statements before a syntax error are kept.
   The parser stack starts at 200 entries and grows to 10000; needing more
   is reported like a syntax error and parse returns 2. */

%define api.prefix {CS}
%define api.pure full
/* Token kinds are tokXXX in C++, so that they cannot clash with CSerror. */
%define api.token.prefix {tok}

/* The dangling "else" binds to the nearest "if" (shift). */
%expect 1

%code requires {
#include "console/ast.h"
}

%code {
#include "console/compiler.h"
#include "console/scriptScanner.h"
#include "core/stringTable.h"

int CSlex(CSSTYPE* value);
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

/* Keywords; the value is the line they stand on. */
%token <i> BREAK CASE CONTINUE DATABLOCK DEFAULT DO ELSE FOR FUNCTION
%token <i> IF NAMESPACE NEW CASEOR PACKAGE RETURN SWITCH SWITCHSTR WHILE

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

%type <stmt> decl stmt fn_decl_stmt fn_decl_list package_decl stmt_block
%type <stmtList> statement_list
%type <stmt> if_stmt while_stmt for_stmt datablock_decl switch_stmt
%type <ifnode> case_block
%type <expr> expr stmt_expr funcall_expr class_name_expr object_name object_args expr_list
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
   right, so "$a = $b = 3" assigns 3 to both. */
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
%precedence '.'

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
            CSerror("nesting too deep");
            YYABORT;
         }
         Compiler::addStatement($2);
      }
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
   : PACKAGE IDENT '{' fn_decl_list '}' ';'
      {
         $$ = $4;
         for (StmtNode* walk = $4; walk; walk = walk->next)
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
   : FUNCTION IDENT '(' var_list_decl ')' '{' statement_list '}'
      { $$ = FunctionDeclStmtNode::alloc($2, nullptr, $4, $7.head); }
   | FUNCTION IDENT COLONCOLON IDENT '(' var_list_decl ')' '{' statement_list '}'
      { $$ = FunctionDeclStmtNode::alloc($4, $2, $6, $9.head); }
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
   | BREAK ';'
      { $$ = BreakStmtNode::alloc(); }
   | CONTINUE ';'
      { $$ = ContinueStmtNode::alloc(); }
   | RETURN ';'
      { $$ = ReturnStmtNode::alloc(nullptr); }
   | RETURN expr ';'
      { $$ = ReturnStmtNode::alloc($2); }
   | stmt_expr ';'
      { $$ = $1; }
   | TAG '=' expr ';'
      { $$ = TTagSetStmtNode::alloc($1, $3, nullptr); }
   | TAG '=' expr ',' expr ';'
      { $$ = TTagSetStmtNode::alloc($1, $3, $5); }
   ;

datablock_decl
   : DATABLOCK IDENT '(' IDENT parent_block ')' '{' slot_assign_list '}' ';'
      {
         $$ = ObjectDeclNode::alloc(ConstantNode::alloc($2), ConstantNode::alloc($4), nullptr, $5, $8,
                                    nullptr, true);
         $$->line = $1;
      }
   ;

object_decl
   : NEW class_name_expr '(' object_name parent_block object_args ')' '{' object_declare_block '}'
      {
         $$ = ObjectDeclNode::alloc($2, $4, $6, $5, $9.slots, $9.decls, false);
         $$->line = $1;
      }
   | NEW class_name_expr '(' object_name parent_block object_args ')'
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
   : %empty
      { $$.slots = nullptr; $$.decls = nullptr; }
   | slot_assign_list
      { $$.slots = $1; $$.decls = nullptr; }
   | object_decl_list
      { $$.slots = nullptr; $$.decls = $1; }
   | slot_assign_list object_decl_list
      { $$.slots = $1; $$.decls = $2; }
   ;

object_decl_list
   : object_decl ';'
      { $$ = $1; }
   | object_decl_list object_decl ';'
      { $1->append($2); $$ = $1; }
   ;

stmt_block
   : '{' statement_list '}'
      { $$ = $2.head; }
   | stmt
      { $$ = $1; }
   ;

switch_stmt
   : SWITCH '(' expr ')' '{' case_block '}'
      { $6->propagateSwitchExpr($3, false); $$ = $6; }
   | SWITCHSTR '(' expr ')' '{' case_block '}'
      { $6->propagateSwitchExpr($3, true); $$ = $6; }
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
   : IF '(' expr ')' stmt_block
      { $$ = IfStmtNode::alloc($1, $3, $5, nullptr, false); }
   | IF '(' expr ')' stmt_block ELSE stmt_block
      { $$ = IfStmtNode::alloc($1, $3, $5, $7, false); }
   ;

while_stmt
   : WHILE '(' expr ')' stmt_block
      { $$ = LoopStmtNode::alloc($1, nullptr, $3, nullptr, $5, false); }
   | DO stmt_block WHILE '(' expr ')'
      { $$ = LoopStmtNode::alloc($3, nullptr, $5, nullptr, $2, true); }
   ;

for_stmt
   : FOR '(' expr ';' expr ';' expr ')' stmt_block
      { $$ = LoopStmtNode::alloc($1, $3, $5, $7, $9, false); }
   | FOR '(' expr ';' expr ';' ')' stmt_block
      { $$ = LoopStmtNode::alloc($1, $3, $5, nullptr, $8, false); }
   | FOR '(' expr ';' ';' expr ')' stmt_block
      { $$ = LoopStmtNode::alloc($1, $3, IntNode::alloc(1), $6, $8, false); }
   | FOR '(' ';' expr ';' expr ')' stmt_block
      { $$ = LoopStmtNode::alloc($1, nullptr, $4, $6, $8, false); }
   | FOR '(' expr ';' ';' ')' stmt_block
      { $$ = LoopStmtNode::alloc($1, $3, IntNode::alloc(1), nullptr, $7, false); }
   | FOR '(' ';' expr ';' ')' stmt_block
      { $$ = LoopStmtNode::alloc($1, nullptr, $4, nullptr, $7, false); }
   | FOR '(' ';' ';' expr ')' stmt_block
      { $$ = LoopStmtNode::alloc($1, nullptr, IntNode::alloc(1), $5, $7, false); }
   | FOR '(' ';' ';' ')' stmt_block
      { $$ = LoopStmtNode::alloc($1, nullptr, IntNode::alloc(1), nullptr, $6, false); }
   ;

expr
   : stmt_expr
      { $$ = $1; }
   | '(' expr ')'
      { $$ = $2; }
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
   | TAG
      { $$ = TTagExprNode::alloc($1); }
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
   : expr '.' IDENT
      { $$.object = $1; $$.slotName = $3; $$.array = nullptr; }
   | expr '.' IDENT '[' aidx_expr ']'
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
   | expr '.' IDENT '(' expr_list_decl ')'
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
   : IDENT '=' expr ';'
      { $$ = SlotAssignNode::alloc(nullptr, nullptr, $1, $3); }
   | DATABLOCK '=' expr ';'
      { $$ = SlotAssignNode::alloc(nullptr, nullptr, gStringTable->insert("datablock"), $3); }
   | IDENT '[' aidx_expr ']' '=' expr ';'
      { $$ = SlotAssignNode::alloc(nullptr, $3, $1, $6); }
   ;

aidx_expr
   : expr
      { $$ = $1; }
   | aidx_expr ',' expr
      { $$ = CommaCatExprNode::alloc($1, $3); }
   ;

%%
