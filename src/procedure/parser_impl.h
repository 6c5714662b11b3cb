// The parser's own declarations, shared by its three parts: declarations and
// routines (parser.cpp), statements (parse_stmt.cpp), expressions
// (parse_expr.cpp). The grammar rule a function reads stands above it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "procedure/ast.h"
#include "procedure/lexer.h"
#include "procedure/parser.h"
#include "procedure/wrap.h"

namespace silotherm::procedure {

using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;

struct BuiltinInfo {
    const char* name;
    Builtin fn;
    int args;
};

const BuiltinInfo* FindBuiltin(const std::string& name);
// The types the language knows by name; false for any other name.
bool BuiltinTypeName(const std::string& name, Type& t);

// Limits that keep a procedure within the memory of one reading.
inline constexpr int64_t kMaxArrayElements = 65536;
inline constexpr int kMaxFrameSlots = 1 << 20;

struct Symbol {
    enum Kind { Var, Const, RoutineName, TypeName, LabelName } kind = Var;
    Type type = Type::Int32;
    const ArrayType* array = nullptr;  // Var, TypeName: an array
    int slot = 0;
    int level = 0;           // of the routine whose frame holds the variable
    bool ref = false;        // the slot holds the variable's address
    bool readOnly = false;   // a typed constant or a const parameter
    bool isResult = false;
    int routine = -1;        // RoutineName: index into Program::routines
    Value value;             // Const
    long double real = 0.0L;  // Const of a real type
};

struct TypeRef {
    Type type = Type::Int32;
    const ArrayType* array = nullptr;
};

class Parser {
public:
    explicit Parser(const WrappedText& text) : text_(text), lex_(text.Code()) {}

    Program ParseProgram();

private:
    // One routine being read: main, or a function or procedure inside it.
    struct Context {
        Routine* routine = nullptr;
        int index = -1;  // -1 for main
        int level = 0;
        std::vector<int> loopSlots;  // control variables of the enclosing for loops
        int loops = 0;
        // Labels: where each is defined, and inside which for loops
        // (a goto must not jump into one: its bounds would be undefined).
        struct LabelInfo {
            int id = 0;
            bool defined = false;
            std::vector<int> forChain;
        };
        struct GotoUse {
            std::string name;
            std::vector<int> forChain;
            Token at;
        };
        std::unordered_map<std::string, LabelInfo> labels;
        std::vector<GotoUse> gotos;
        std::vector<int> forChain;
        int fors = 0;
    };
    struct Scope {
        std::unordered_map<std::string, Symbol> names;
        int level = 0;
    };

    // --- tokens and errors
    void Next() { tok_ = lex_.Next(); }
    Token PeekNext() const {
        Lexer copy = lex_;
        return copy.Next();
    }
    bool Accept(Tok k) {
        if (tok_.kind != k) return false;
        Next();
        return true;
    }
    void Expect(Tok k) {
        if (tok_.kind != k) ErrorExpected(TokName(k));
        Next();
    }
    [[noreturn]] void Error(const Token& at, std::string message) const {
        throw SyntaxError{at.line, at.col, std::move(message)};
    }
    [[noreturn]] void ErrorExpected(const std::string& what) const {
        Error(tok_, "ожидается " + what + ", найдено " + Describe(tok_));
    }
    void Place(Expr& e, const Token& at) const {
        const SourcePos p = text_.ToOperator(at.line, at.col);
        e.line = p.line;
        e.col = p.col;
    }
    void Place(Stmt& s, const Token& at) const {
        const SourcePos p = text_.ToOperator(at.line, at.col);
        s.line = p.line;
        s.col = p.col;
    }

    struct NestingGuard {
        Parser& p;
        NestingGuard(Parser& parser, const Token& at) : p(parser) {
            if (++p.nesting_ > kMaxNesting) p.Error(at, "слишком глубокая вложенность");
        }
        ~NestingGuard() { --p.nesting_; }
    };

    // --- scopes and storage (parser.cpp)
    Context& Ctx() { return contexts_.back(); }
    int Level() const { return contexts_.back().level; }
    const Symbol* Lookup(const std::string& name, int& up) const;
    const Symbol* LookupLocal(const std::string& name) const;
    void Declare(const Token& at, Symbol sym);
    int NewSlot(const Token& at, Storage storage, int64_t count = 1);
    int NewVariable(const Token& at, const TypeRef& t);

    // --- declarations (parser.cpp)
    void ParseDeclarations();
    void ParseVarDecl();
    void ParseConstDecl();
    void ParseTypeDecl();
    void ParseLabelDecl();
    void ParseRoutine(bool function);
    void ParseParams(std::vector<std::pair<Token, Param>>& out);
    TypeRef ParseType();
    TypeRef ParseTypeName();
    const ArrayType* ParseArrayType();
    ArrayDim ParseRange();
    void InitTypedConst(const TypeRef& t, int slot);
    void InitElement(Type elem, int slot);
    void CheckLabels();

    // --- statements (parse_stmt.cpp)
    StmtPtr ParseStatement();
    StmtPtr ParseCompound();
    std::vector<StmtPtr> ParseStatementList();
    StmtPtr ParseIdentStatement();
    StmtPtr ParseLabeled();
    StmtPtr ParseGoto();
    StmtPtr ParseIf();
    StmtPtr ParseWhile();
    StmtPtr ParseRepeat();
    StmtPtr ParseFor();
    StmtPtr ParseCase();
    StmtPtr ParseExit(const Token& at);
    StmtPtr ParseIncDec(const Token& at, bool inc);
    StmtPtr ParseAssignment(const Token& at, const Symbol& sym, int up);
    StmtPtr MakeAssign(const Token& at, ExprPtr place, ExprPtr value);
    void CheckNotLoopVariable(const Token& at, const Symbol& sym) const;
    void CheckWritable(const Token& at, const Symbol& sym) const;

    // --- expressions (parse_expr.cpp)
    ExprPtr ParseExpression();
    ExprPtr ParseSimple();
    ExprPtr ParseTerm();
    ExprPtr ParseFactor();
    ExprPtr ParseIdentFactor();
    ExprPtr ParseDesignator(const Token& at, const Symbol& sym, int up);
    ExprPtr ParseIndices(ExprPtr array);
    ExprPtr ParseVarArgument(Type type, const ArrayType* array, bool writable);
    ExprPtr ParseCall(const Token& at, const BuiltinInfo& b);
    ExprPtr ParseFormat(const Token& at);
    ExprPtr ParseLowHigh(const Token& at, const BuiltinInfo& b);
    ExprPtr ParseUserCall(const Token& at, int routine);
    ExprPtr ParseCast(const Token& at, Type to);
    ExprPtr ParseCondition();
    ExprPtr ParseConstant(Type& type);

    ExprPtr MakeConst(const Token& at, const Value& v, Type t, long double real = 0.0L);
    ExprPtr MakeUnary(const Token& at, Op op, ExprPtr a);
    ExprPtr MakeBinary(const Token& at, Op op, ExprPtr a, ExprPtr b);
    ExprPtr Convert(const Token& at, ExprPtr e, Type to);
    ExprPtr Wrap1(const Token& at, Op op, Type type, ExprPtr a);
    ExprPtr TryFold(ExprPtr e);
    void SetDepth(const Token& at, Expr& e);

    const WrappedText& text_;
    Lexer lex_;
    Token tok_;
    Program program_;
    std::vector<Scope> scopes_;
    std::vector<Context> contexts_;
    int nesting_ = 0;
};

}  // namespace silotherm::procedure
