/*
 * The expression grammar from which antlr (PCCTS 1.33) generates the parser
 * class CParser and dlg the lexer DLGLexer. The expression compiler parses
 * each expression a second time with them and walks the tree for hints.
 *
 * The token definitions come first: their order fixes the token numbers the
 * compiler tests, so a new token goes nowhere but at the end. The rules
 * follow, the declaration half (type names for casts and sizeof) and then the
 * expression half with the start rule terminated_expression.
 *
 * Generated with: antlr -CC -gh -gt -k 2 -prc on -newAST, dlg -CC.
 * The hand-written members are in cc_exprparse.cpp. A hand-written one-pass
 * parser (cc_exprquick.cpp) takes the common texts first and builds the same
 * trees; it leaves everything else to the generated parser.
 */

#header
<<
/* Our classes around the generated ones; the header action is copied into
 * every generated file, hence the guard. */
#ifndef CC_EXPRGRAM_HEADER
#define CC_EXPRGRAM_HEADER
#include <cstddef>
#include <memory>
#include <vector>

#include "ASTBase.h"
#include "ATokPtr.h"
#include "ATokenBuffer.h"
#include "DLexerBase.h"
#include "cc_exprquick.h"
#include "cc_exprtree.h"

/* Bounds of one parse: tokens consumed (re-reads after a guess included)
 * and bytes of stack used by the rules. A direct parse counts the re-reads
 * the trial way would have made, and gives up at 1/32 of the stack. */
struct ParseBounds {
    long work = 400000;
    long stack = 1L << 20;
    long directStack() const { return stack / 32; }
};

/* A tree node: the token it stands for (a counted reference) and the flag
 * byte the expression compiler keeps while it walks. */
class AST : public ASTDoublyLinkedBase {
public:
    explicit AST(ANTLRTokenPtr nodeToken, unsigned char nodeFlag = 0)
        : token(nodeToken), flag(nodeFlag) {}

    AST* downNode() const { return static_cast<AST*>(_down); }
    AST* rightNode() const { return static_cast<AST*>(_right); }
    AST* upNode() const { return static_cast<AST*>(_up); }
    AST* leftNode() const { return static_cast<AST*>(_left); }

    /* Sets the up and left links of every node below and beside this root,
     * without recursion (a long operand chain must not exhaust the stack). */
    void linkTree();
    /* Deletes the nodes of a tree and the siblings after its root, without
     * recursion. */
    static void destroyTree(AST* root);

    /* A parse makes and frees many nodes: their memory is kept for the next. */
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size);

    ANTLRTokenPtr token;
    unsigned char flag;
};

/* The token buffer of the expression parser. */
class CTokenBuffer : public ANTLRTokenBuffer {
public:
    explicit CTokenBuffer(ANTLRTokenStream* lexer) : ANTLRTokenBuffer(lexer, 1, 50) {}
    /* Releases every token still buffered, whoever else refers to it. */
    ~CTokenBuffer() override;
    /* Drops the tokens read from an earlier text, so that a new text starts
     * with an empty buffer. */
    void reset();
    void panic(const char* message) override;
};

/* Collects the lexical errors of a text in order, with the tokens the caller
 * adds between them (without one, the lexer writes its errors to the
 * standard error stream). */
struct LexErrorCollector {
    std::vector<LexedItem> items;
};

/* One expression's parser objects, made together and deleted together. */
template <class Lexer, class Parser, class Token>
class StringParserBlackBox final : public ExpressionParser {
public:
    explicit StringParserBlackBox(const char* text, const TypeNameSource* typeNames = nullptr,
                                  ParseBounds bounds = {})
        : input_(new DLGStringInput(text)),
          lexer_(new Lexer(input_.get(), 2000)),
          tokens_(new CTokenBuffer(lexer_.get())),
          token_(new Token) {
        lexer_->setToken(token_.get());
        lexer_->errorCollector = &lexErrors_;
        parser_.reset(new Parser(tokens_.get(), bounds));
        parser_->setTypeNames(typeNames);
        parser_->init();
    }
    ~StringParserBlackBox() override {
        input_.reset();
        lexer_.reset();
        tokens_.reset();
        parser_.reset();
        token_.reset();
    }
    StringParserBlackBox(const StringParserBlackBox&) = delete;
    StringParserBlackBox& operator=(const StringParserBlackBox&) = delete;

    /* The one-pass parser first; where it gives up, the generated parser
     * from the start, the direct way and where that gives up the trial way. */
    AST* Parse(const char* text) override {
        if (quickParse_) {
            Restart(text);
            AST* tree = quick_.Parse(text, *input_, *lexer_, *parser_);
            if (!quick_.gaveUp()) {
                parser_->syntaxErrCount = quick_.errorCount();
                return tree;
            }
        }
        AST* tree = ParseFromStart(text, directAssignments_);
        if (directAssignments_ && parser_->directParseAbandoned()) tree = ParseFromStart(text, false);
        return tree;
    }
    int ErrorCount() const override { return parser_->syntaxErrCount; }
    std::vector<LexicalError> LexicalErrors() const override {
        std::vector<LexicalError> errors;
        for (const LexedItem& item : lexErrors_.items)
            if (item.isError) errors.push_back({item.text, item.line});
        return errors;
    }

    Parser& parser() { return *parser_; }
    Lexer& lexer() { return *lexer_; }

private:
    friend class ExpressionParserProbe;

    void Restart(const char* text) {
        parser_->syntaxErrCount = 0;
        lexErrors_.items.clear();
        input_->DLGStringReset(text);
        lexer_->reset();
        tokens_->reset();
    }
    AST* ParseFromStart(const char* text, bool directAssignments) {
        Restart(text);
        return parser_->parseText(directAssignments);
    }

    std::unique_ptr<DLGStringInput> input_;
    std::unique_ptr<Lexer> lexer_;
    std::unique_ptr<CTokenBuffer> tokens_;
    std::unique_ptr<Token> token_;
    std::unique_ptr<Parser> parser_;
    LexErrorCollector lexErrors_;
    QuickParser quick_;
    /* Off: every assignment expression is parsed the trial way. */
    bool directAssignments_ = true;
    /* Off: no text goes to the hand-written one-pass parser first. */
    bool quickParse_ = true;
};
#endif
>>

#lexmember
<<
    // Replaces the numeric escape just matched (backslash and digits) by the
    // character of its value in the given base, the low 8 bits kept.
    void replaceNumericEscape(int base);
    // A "# number ..." line: the following line has that number.
    void takeLineNumber();
    // Lexical errors go to the attached collector when there is one.
    void errstd(const char* message) override;
    LexErrorCollector* errorCollector = nullptr;
>>

/* ---- mode 0: the start mode ------------------------------------------- */

#token Eof                  "@"
#token LCURLYBRACE          "\{"
#token RCURLYBRACE          "\}"
#token LSQUAREBRACKET       "\["
#token RSQUAREBRACKET       "\]"
#token LPARENTHESIS         "\("
#token RPARENTHESIS         "\)"
#token COLON                ":"
#token SEMICOLON            ";"
#token COMMA                ","
#token QUESTIONMARK         "\?"
#token ELLIPSIS             "\.\.\."
#token ASSIGNEQUAL          "="
#token TIMESEQUAL           "\*="
#token DIVIDEEQUAL          "/="
#token MODEQUAL             "%="
#token PLUSEQUAL            "\+="
#token MINUSEQUAL           "\-="
#token SHIFTLEFTEQUAL       "\<\<="
#token SHIFTRIGHTEQUAL      "\>\>="
#token BITWISEANDEQUAL      "&="
#token BITWISEXOREQUAL      "\^="
#token BITWISEOREQUAL       "\|="
#token OR                   "\|\|"
#token AND                  "&&"
#token BITWISEOR            "\|"
#token BITWISEXOR           "\^"
#token AMPERSAND            "&"
#token EQUAL                "=="
#token NOTEQUAL             "!="
#token LESSTHAN             "\<"
#token GREATERTHAN          "\>"
#token LESSTHANOREQUALTO    "\<="
#token GREATERTHANOREQUALTO "\>="
#token SHIFTLEFT            "\<\<"
#token SHIFTRIGHT           "\>\>"
#token PLUS                 "\+"
#token MINUS                "\-"
#token STAR                 "\*"
#token DIVIDE               "/"
#token MOD                  "%"
#token PLUSPLUS             "\+\+"
#token MINUSMINUS           "\-\-"
#token ONESCOMPLEMENT       "\~"
#token NOT                  "!"
#token DOT                  "\."
#token POINTERTO            "\->"

#token PCCTS_AUTO           "auto"
#token BREAK                "break"
#token CASE                 "case"
#token PCCTS_CHAR           "char"
#token PCCTS_CONST          "const"
#token CONTINUE             "continue"
#token PCCTS_DEFAULT        "default"
#token DO                   "do"
#token PCCTS_DOUBLE         "double"
#token ELSE                 "else"
#token ENUM                 "enum"
#token EXTERN               "extern"
#token PCCTS_FLOAT          "float"
#token FOR                  "for"
#token GOTO                 "goto"
#token IF                   "if"
#token PCCTS_INT            "int"
#token PCCTS_LONG           "long"
#token PCCTS_REGISTER       "register"
#token RETURN               "return"
#token PCCTS_SHORT          "short"
#token SIGNED               "signed"
#token SIZEOF               "sizeof"
#token PCCTS_STATIC         "static"
#token STRUCT               "struct"
#token SWITCH               "switch"
#token PCCTS_TYPEDEF        "typedef"
#token UNION                "union"
#token UNSIGNED             "unsigned"
#token PCCTS_VOID           "void"
#token VOLATILE             "volatile"
#token WHILE                "while"
#token WAITFORDONE          "waitfordone"

#token OCTALINT             "0[0-7]*{[uUlL]}"
#token DECIMALINT           "[1-9][0-9]*{[uUlL]}"
#token HEXADECIMALINT       "0[xX][0-9a-fA-F]+{[uUlL]}"
#token "'"                  << mode(LEX_CHARACTER); more(); >>
#token "\""                 << mode(LEX_STRING); more(); >>
#token FLOATONE             "([0-9]+\.[0-9]* | \.[0-9]+) {[eE]{[\+\-]}[0-9]+} {[fFlL]}"
#token FLOATTWO             "[0-9]+ [eE]{[\+\-]}[0-9]+ {[fFlL]}"
#token IDENTIFIER           "[a-zA-Z_][a-zA-Z0-9_]*"

#token "/\*"                << mode(LEX_COMMENT); skip(); >>
#token "[\t\ ]+"            << skip(); >>
#token "[\0xb\0xc]+"        << skip(); >>
#token "[\n\r]"             << newline(); skip(); >>
#token "#pragma ~[\n]*"     << newline(); skip(); >>
#token "#[\ \t]* [0-9]+ ~[\n]*\n" << takeLineNumber(); skip(); >>

/* ---- mode 1: inside a comment ----------------------------------------- */

#lexclass LEX_COMMENT
#token "[\n\r]"             << newline(); skip(); >>
#token "\*/"                << mode(START); skip(); >>
#token "\*"                 << skip(); >>
#token "~[\*\n\r]+"         << skip(); >>

/* ---- mode 2: inside a string; escapes become their characters ---------- */

#lexclass LEX_STRING
#token STRING               "\"" << mode(START); >>
#token "\\n"                << replchar('\n'); more(); >>
#token "\\t"                << replchar('\t'); more(); >>
#token "\\v"                << replchar('\v'); more(); >>
#token "\\b"                << replchar('\b'); more(); >>
#token "\\r"                << replchar('\r'); more(); >>
#token "\\f"                << replchar('\f'); more(); >>
#token "\\a"                << replchar('\a'); more(); >>
#token "\\\\"               << replchar('\\'); more(); >>
#token "\\?"                << replchar('\?'); more(); >>
#token "\\'"                << replchar('\''); more(); >>
#token "\\\""               << replchar('\"'); more(); >>
#token "\\0[0-7]*"          << replaceNumericEscape(8); more(); >>
#token "\\[1-9][0-9]*"      << replaceNumericEscape(10); more(); >>
#token "\\(0x|0X)[0-9a-fA-F]+" << replaceNumericEscape(16); more(); >>
#token "[\n\r]"             << newline(); more(); >>
#token "~[\"\n\r\\]+"       << more(); >>

/* ---- mode 3: after the opening quote of a character constant ----------- */

#lexclass LEX_CHARACTER
#token CHARACTER            "'" << mode(START); >>
#token "\\n"                << replchar('\n'); more(); mode(LEX_CHARACTER_END); >>
#token "\\t"                << replchar('\t'); more(); mode(LEX_CHARACTER_END); >>
#token "\\v"                << replchar('\v'); more(); mode(LEX_CHARACTER_END); >>
#token "\\b"                << replchar('\b'); more(); mode(LEX_CHARACTER_END); >>
#token "\\r"                << replchar('\r'); more(); mode(LEX_CHARACTER_END); >>
#token "\\f"                << replchar('\f'); more(); mode(LEX_CHARACTER_END); >>
#token "\\a"                << replchar('\a'); more(); mode(LEX_CHARACTER_END); >>
#token "\\\\"               << replchar('\\'); more(); mode(LEX_CHARACTER_END); >>
#token "\\?"                << replchar('\?'); more(); mode(LEX_CHARACTER_END); >>
#token "\\'"                << replchar('\''); more(); mode(LEX_CHARACTER_END); >>
#token "\\\""               << replchar('\"'); more(); mode(LEX_CHARACTER_END); >>
#token "\\0[0-7]*"          << replaceNumericEscape(8); more(); mode(LEX_CHARACTER_END); >>
#token "\\[1-9][0-9]*"      << replaceNumericEscape(10); more(); mode(LEX_CHARACTER_END); >>
#token "\\(0x|0X)[0-9a-fA-F]+" << replaceNumericEscape(16); more(); mode(LEX_CHARACTER_END); >>
#token "[\n\r]"             << newline(); more(); >>
#token "~['\n\r\\]"         << more(); mode(LEX_CHARACTER_END); >>

/* ---- mode 4: the closing quote of a character constant ---------------- */

#lexclass LEX_CHARACTER_END
#token CHARACTER            "'" << mode(START); >>

#lexclass START

class CParser {
<<
public:
    CParser(ANTLRTokenBuffer* input, ParseBounds bounds);

    /* Where isTypeName takes its answers; none answers 0. */
    void setTypeNames(const TypeNameSource* names) { typeNames_ = names; }

    /* Runs the start rule over the text the parser's input was pointed at:
     * the tree, or null when the text does not parse or the parse is cut
     * off. Every node of a discarded parse is freed. With directAssignments
     * the parse may give up where the two ways could part (a failed
     * predicate, a semantic error, a limit neared): directParseAbandoned()
     * then says so, and the caller parses the text again from its start the
     * trial way, which reports as the grammar does. */
    AST* parseText(bool directAssignments = false);
    bool directParseAbandoned() const { return directAbandoned_; }

    /* A failed allocation in PCCTS's buffers: raised as xNoMem. */
    void panic(const char* message) override;

    /* The grammar's questions and hooks. The hooks run only outside guess
     * mode; they are virtual so that tests can observe them. */
    virtual int isTypeName(const char* text);
    virtual void beginParameter() {}
    virtual void endParameter() {}
    virtual void beginStructMember() {}
    virtual void endStructMember() {}
    virtual void setDeclarationSpecifiers(int storageClass, int qualifiers, int typeSpecifiers);
    virtual void beginStructBody(int kind, const char* tag) { (void)kind; (void)tag; }
    virtual void endStructBody() {}
    virtual void setPointerQualifiers(int qualifiers) { qualifierBits_ = qualifiers; }
    virtual void declaratorName(const char* name) { (void)name; }
    virtual void arraySuffix() {}
    virtual void beginFunctionSuffix() {}
    virtual void endFunctionSuffix() {}
    /* Counts one error; the message and the token are not used. */
    virtual void semanticError(const char* message, _ANTLRTokenPtr token);

    /* Joins type-specifier bits, refusing (with a semantic error, the bits
     * unchanged) the combinations C does not allow. */
    int combineTypeSpecifiers(int accumulated, int added, _ANTLRTokenPtr token);

    int storageClass() const { return storageClass_; }
    int qualifierBits() const { return qualifierBits_; }
    int typeSpecifierBits() const { return typeSpecifierBits_; }

    /* Every node is made here and recorded until the parse is decided. */
    AST* newAST(ANTLRTokenPtr token);


protected:
    void consume() override;
    void failedSemanticPredicate(const char* predicate) override;
    int addQualifier(int accumulated, int bit, _ANTLRTokenPtr token);
    void recoverFromStartRuleError();

    /* The direct way of an assignment expression (see the grammar). */
    struct DirectAssignment {
        long start = 0;                       // the work count where it starts
        long openingOperandEnd = -1;          // and where its opening operand ended
        bool conditionDone = false;
        DirectAssignment* enclosing = nullptr;
    };
    int trialParseAssignment();
    void beginDirectAssignment(DirectAssignment& direct);
    void endDirectCondition(DirectAssignment& direct);
    void failDirectAssignment(DirectAssignment& direct);
    void noteUnaryOperand(long castStart);

private:
    void discardMadeNodes();
    void keepOnlyTreeNodes(AST* root);
    void abandonParse();
    [[noreturn]] void abandonDirectParse();
    void chargeWork(long tokens);

    ParseBounds bounds_;
    const TypeNameSource* typeNames_ = nullptr;
    int storageClass_ = 0;
    int qualifierBits_ = 0;
    int typeSpecifierBits_ = 0;
    std::vector<AST*> madeNodes_;
    long work_ = 0;
    const char* stackBase_ = nullptr;
    bool direct_ = false;
    bool directAbandoned_ = false;
    /* The innermost direct assignment expression being parsed. */
    DirectAssignment* openDirect_ = nullptr;
>>

/* ======================= declarations and type names ================== */

type_name
    : specifier_qualifier_list abstract_declarator
    ;

specifier_qualifier_list
    : << int q = 0, t = 0, v = 0; >>
      (   type_specifier > [v]   << t = combineTypeSpecifiers(t, v, LT(1)); >>
      |   type_qualifier > [v]   << q = addQualifier(q, v, LT(1)); >>
      )+
      << setDeclarationSpecifiers(0, q, t); >>
    ;

declaration_specifiers
    : << int s = 0, q = 0, t = 0, v = 0; >>
      (   storage_class_specifier > [v]
          << if (s != 0) semanticError("multiple storage classes", LT(1));
             s = v; >>
      |   type_specifier > [v]   << t = combineTypeSpecifiers(t, v, LT(1)); >>
      |   type_qualifier > [v]   << q = addQualifier(q, v, LT(1)); >>
      )+
      << setDeclarationSpecifiers(s, q, t); >>
    ;

storage_class_specifier > [int code]
    : PCCTS_AUTO        << $code = 1; >>
    | PCCTS_REGISTER    << $code = 2; >>
    | PCCTS_STATIC      << $code = 3; >>
    | EXTERN            << $code = 4; >>
    | PCCTS_TYPEDEF     << $code = 5; >>
    ;

type_qualifier > [int bit]
    : PCCTS_CONST       << $bit = 1; >>
    | VOLATILE          << $bit = 2; >>
    ;

type_specifier > [int bits]
    : << int kind = 0; >>
      PCCTS_VOID        << $bits = 0x1; >>
    | PCCTS_CHAR        << $bits = 0x2; >>
    | PCCTS_SHORT       << $bits = 0x4; >>
    | PCCTS_INT         << $bits = 0x8; >>
    | PCCTS_LONG        << $bits = 0x10; >>
    | PCCTS_FLOAT       << $bits = 0x20; >>
    | PCCTS_DOUBLE      << $bits = 0x40; >>
    | SIGNED            << $bits = 0x80; >>
    | UNSIGNED          << $bits = 0x100; >>
    | struct_or_union_specifier > [kind]   << $bits = kind; >>
    | enum_specifier    << $bits = 0x800; >>
    | typedef_name      << $bits = 0x200; >>
    ;

typedef_name
    : <<isTypeName(LT(1)->getText())>>? IDENTIFIER
    ;

struct_or_union_specifier > [int kind]
    : ( STRUCT << $kind = 0x400; >> | UNION << $kind = 0x1000; >> )
      (   IDENTIFIER
      |   tag:IDENTIFIER LCURLYBRACE   << beginStructBody($kind, tag->getText()); >>
          ( struct_declaration )+      << endStructBody(); >>
          RCURLYBRACE
      |   LCURLYBRACE                  << beginStructBody($kind, "anonymous"); >>
          ( struct_declaration )+      << endStructBody(); >>
          RCURLYBRACE
      )
    ;

/* A rule's first action runs in guess mode too: the empty one in front keeps
 * the hook behind it out of guesses (here and in parameter_declaration). */
struct_declaration
    : << ; >>
      << beginStructMember(); >>
      specifier_qualifier_list struct_declarator_list SEMICOLON
      << endStructMember(); >>
    ;

struct_declarator_list
    : struct_declarator ( COMMA struct_declarator )*
    ;

struct_declarator
    : declarator { COLON constant_expression }
    | COLON constant_expression
    ;

enum_specifier
    : ENUM
      (   IDENTIFIER { LCURLYBRACE enumerator_list RCURLYBRACE }
      |   LCURLYBRACE enumerator_list RCURLYBRACE
      )
    ;

enumerator_list
    : enumerator ( COMMA enumerator )*
    ;

enumerator
    : IDENTIFIER { ASSIGNEQUAL constant_expression }
    ;

declarator
    : << int q = 0; >>
      pointer > [q] declarator   << setPointerQualifiers(q); >>
    | direct_declarator
    ;

pointer > [int qualifiers]
    : << int v = 0; >>
      STAR   << $qualifiers = 0; >>
      ( type_qualifier > [v]   << $qualifiers = addQualifier($qualifiers, v, LT(1)); >> )*
    ;

direct_declarator
    : name:IDENTIFIER   << declaratorName(name->getText()); >>
      ( declarator_suffix )*
    | LPARENTHESIS declarator RPARENTHESIS ( declarator_suffix )*
    ;

declarator_suffix
    : LSQUAREBRACKET { constant_expression } RSQUAREBRACKET   << arraySuffix(); >>
    | LPARENTHESIS   << beginFunctionSuffix(); >>
      {   <<!isTypeName(LT(1)->getText())>>? identifier_list
      |   parameter_type_list
      }
      RPARENTHESIS   << endFunctionSuffix(); >>
    ;

identifier_list
    : IDENTIFIER ( COMMA IDENTIFIER )*
    ;

parameter_type_list
    : parameter_list { COMMA ELLIPSIS }
    ;

parameter_list
    : parameter_declaration ( COMMA parameter_declaration )*
    ;

parameter_declaration
    : << ; >>
      << beginParameter(); >>
      declaration_specifiers
      (   ( declarator )? declarator
      |   abstract_declarator
      )
      << endParameter(); >>
    ;

abstract_declarator
    : << int q = 0; >>
      pointer > [q] abstract_declarator   << setPointerQualifiers(q); >>
    | LPARENTHESIS abstract_declarator RPARENTHESIS ( abstract_declarator_suffix )+
    | ( LSQUAREBRACKET { constant_expression } RSQUAREBRACKET   << arraySuffix(); >> )+
    | << ; >>   /* nothing: antlr predicts a bare empty alternative only with an action */
    ;

abstract_declarator_suffix
    : LSQUAREBRACKET { constant_expression } RSQUAREBRACKET   << arraySuffix(); >>
    | LPARENTHESIS   << beginFunctionSuffix(); >>
      { parameter_type_list }
      RPARENTHESIS   << endFunctionSuffix(); >>
    ;

/* ============================== expressions =========================== */

terminated_expression
    : assignment_expression ( COMMA^ assignment_expression )* expression_terminator
    ;
    exception
        default :
            << recoverFromStartRuleError(); suppressSignal; >>

expression_terminator
    : RPARENTHESIS
    | SEMICOLON
    ;

expression
    : assignment_expression ( COMMA^ assignment_expression )*
    ;

/* An assignment expression is parsed in one of two ways that give the same
 * trees, errors and hooks. The trial way is the grammar below: a trial parse
 * of a unary expression and an assignment operator decides between an
 * assignment and a conditional expression, and the winner is parsed again.
 * The direct way (direct_assignment_expression) parses the conditional
 * expression once and goes on as an assignment when what it parsed was a
 * lone unary expression and an assignment operator follows. The first action
 * runs on every entry, trial parses included, and hands the expression to the
 * direct way unless trialParseAssignment() wants the trial way: inside trial
 * parses, and where "(" and the start of a type name lead (there a cast and a
 * parenthesised unary expression part company). See cc_exprparse.cpp. */
assignment_expression
    : << if (!trialParseAssignment()) {
             direct_assignment_expression(_root, _retsignal);
             return;
         } >>
      ( unary_expression
        ( ASSIGNEQUAL | TIMESEQUAL | DIVIDEEQUAL | MODEQUAL | PLUSEQUAL | MINUSEQUAL
        | SHIFTLEFTEQUAL | SHIFTRIGHTEQUAL | BITWISEANDEQUAL | BITWISEXOREQUAL
        | BITWISEOREQUAL ) )?
      unary_expression
      ( ASSIGNEQUAL^ | TIMESEQUAL^ | DIVIDEEQUAL^ | MODEQUAL^ | PLUSEQUAL^ | MINUSEQUAL^
      | SHIFTLEFTEQUAL^ | SHIFTRIGHTEQUAL^ | BITWISEANDEQUAL^ | BITWISEXOREQUAL^
      | BITWISEOREQUAL^ )
      assignment_expression
    | conditional_expression
    ;

direct_assignment_expression
    : << DirectAssignment direct; beginDirectAssignment(direct); >>
      conditional_expression
      << endDirectCondition(direct); >>
      {   ( ASSIGNEQUAL^ | TIMESEQUAL^ | DIVIDEEQUAL^ | MODEQUAL^ | PLUSEQUAL^ | MINUSEQUAL^
          | SHIFTLEFTEQUAL^ | SHIFTRIGHTEQUAL^ | BITWISEANDEQUAL^ | BITWISEXOREQUAL^
          | BITWISEOREQUAL^ )
          assignment_expression
      }
    ;
    exception
        default :
            << failDirectAssignment(direct); *_retsignal = _signal; >>

/* Never called. Without a reference, antlr would take the direct rule for a
 * start rule that the end of the input may follow, and the end of the input
 * would enter the lookahead sets of the rules around it. */
direct_assignment_reference
    : direct_assignment_expression COMMA
    ;

conditional_expression
    : logical_or_expression { QUESTIONMARK^ expression COLON! conditional_expression }
    ;

constant_expression
    : conditional_expression
    ;

logical_or_expression
    : logical_and_expression ( OR^ logical_and_expression )*
    ;

logical_and_expression
    : inclusive_or_expression ( AND^ inclusive_or_expression )*
    ;

inclusive_or_expression
    : exclusive_or_expression ( BITWISEOR^ exclusive_or_expression )*
    ;

exclusive_or_expression
    : and_expression ( BITWISEXOR^ and_expression )*
    ;

and_expression
    : equality_expression ( AMPERSAND^ equality_expression )*
    ;

equality_expression
    : relational_expression ( ( NOTEQUAL^ | EQUAL^ ) relational_expression )*
    ;

relational_expression
    : shift_expression
      ( ( LESSTHAN^ | GREATERTHAN^ | LESSTHANOREQUALTO^ | GREATERTHANOREQUALTO^ )
        shift_expression )*
    ;

shift_expression
    : additive_expression ( ( SHIFTLEFT^ | SHIFTRIGHT^ ) additive_expression )*
    ;

additive_expression
    : multiplicative_expression ( ( PLUS^ | MINUS^ ) multiplicative_expression )*
    ;

multiplicative_expression
    : cast_expression ( ( STAR^ | DIVIDE^ | MOD^ ) cast_expression )*
    ;

/* The work count at the start and the note after the unary expression tell
 * a direct assignment expression where its opening operand ends. */
cast_expression
    : << long castStart = work_; >>
      ( LPARENTHESIS IDENTIFIER )? => <<isTypeName(LT(2)->getText())>>?
      LPARENTHESIS type_name RPARENTHESIS cast_expression
    | unary_expression   << noteUnaryOperand(castStart); >>
    ;

unary_expression
    : postfix_expression
    | PLUSPLUS^ unary_expression
    | MINUSMINUS^ unary_expression
    | unary_operator cast_expression
    | SIZEOF^
      (   ( LPARENTHESIS IDENTIFIER )? => <<isTypeName(LT(2)->getText())>>?
          LPARENTHESIS! type_name RPARENTHESIS!
      |   unary_expression
      )
    | waitfordone_expression
    ;

unary_operator
    : AMPERSAND^
    | STAR^
    | PLUS^
    | MINUS^
    | ONESCOMPLEMENT^
    | NOT^
    ;

waitfordone_expression
    : WAITFORDONE^
      (   cofunction_call
      |   LCURLYBRACE! cofunction_call ( SEMICOLON! cofunction_call )* RCURLYBRACE!
      )
    ;

cofunction_call
    : IDENTIFIER LPARENTHESIS^ { argument_expression_list } RPARENTHESIS!
    ;

postfix_expression
    : primary_expression
      (   LSQUAREBRACKET^ expression RSQUAREBRACKET!
      |   LPARENTHESIS^ { argument_expression_list } RPARENTHESIS!
      |   DOT^ IDENTIFIER
      |   POINTERTO^ IDENTIFIER
      |   PLUSPLUS^
      |   MINUSMINUS^
      )*
    ;

primary_expression
    : IDENTIFIER
    | constant
    | ( STRING )+
    | LPARENTHESIS^ expression RPARENTHESIS
    ;

argument_expression_list
    : assignment_expression ( COMMA^ assignment_expression )*
    ;

constant
    : OCTALINT
    | DECIMALINT
    | HEXADECIMALINT
    | CHARACTER
    | FLOATONE
    | FLOATTWO
    ;

}
