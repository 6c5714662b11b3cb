#include "procedure/parser.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "procedure/evaluator.h"

namespace silotherm::procedure {
namespace {

using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;

struct BuiltinInfo {
    const char* name;
    Builtin fn;
    int args;
};

constexpr BuiltinInfo kBuiltins[] = {
    {"now", Builtin::Now, 0},         {"int", Builtin::Int, 1},
    {"frac", Builtin::Frac, 1},       {"exp", Builtin::Exp, 1},
    {"cos", Builtin::Cos, 1},         {"sin", Builtin::Sin, 1},
    {"ln", Builtin::Ln, 1},           {"arctan", Builtin::ArcTan, 1},
    {"sqrt", Builtin::Sqrt, 1},       {"sqr", Builtin::Sqr, 1},
    {"pi", Builtin::Pi, 0},           {"power", Builtin::Power, 2},
    {"tan", Builtin::Tan, 1},         {"str", Builtin::Str, 1},
    {"formatdatetime", Builtin::FormatDateTime, 2},
    {"ps_if", Builtin::PsIf, 3},      {"getvalue", Builtin::GetValue, 1},
    {"abs", Builtin::Abs, 1},         {"trunc", Builtin::Trunc, 1},
    {"round", Builtin::Round, 1},     {"odd", Builtin::Odd, 1},
    {"min", Builtin::Min, 2},         {"max", Builtin::Max, 2},
    {"inttostr", Builtin::IntToStr, 1}, {"floattostr", Builtin::FloatToStr, 1},
    {"strtoint", Builtin::StrToInt, 1}, {"strtofloat", Builtin::StrToFloat, 1},
    {"length", Builtin::Length, 1},   {"copy", Builtin::Copy, 3},
    {"pos", Builtin::Pos, 2},         {"uppercase", Builtin::UpperCase, 1},
    {"lowercase", Builtin::LowerCase, 1}, {"trim", Builtin::Trim, 1},
    {"ord", Builtin::Ord, 1},         {"chr", Builtin::Chr, 1},
};

// Reals meet at the wider precision; an integer takes the other side's. (Two
// integers never get here: they stay integers, or divide as Doubles.)
Type WiderReal(Type a, Type b) {
    auto rank = [](Type t) {
        return t == Type::Single ? 1 : t == Type::Double ? 2 : t == Type::Extended ? 3 : 0;
    };
    const int r = std::max(rank(a), rank(b));
    return r == 1 ? Type::Single : r == 2 ? Type::Double : Type::Extended;
}

// An integer constant takes the smallest type that holds it; these values
// take the unsigned ones (Byte, Word, Cardinal), which change the width of
// bitwise operations and shifts.
bool UnsignedConstant(const Expr& e) {
    if (e.op != Op::Const || !IsInteger(e.type)) return false;
    const int64_t v = e.ival;
    return (v >= 128 && v <= 255) || (v >= 32768 && v <= 65535) || (v >= 2147483648LL && v <= 4294967295LL);
}

const BuiltinInfo* FindBuiltin(const std::string& name) {
    for (const BuiltinInfo& b : kBuiltins)
        if (name == b.name) return &b;
    return nullptr;
}

struct Symbol {
    enum Kind { Var, Const } kind = Var;
    Type type = Type::Int32;
    int slot = 0;
    Value value;      // Const
    long double real = 0.0L;  // Const of a real type
    bool isResult = false;
};

class Parser {
public:
    explicit Parser(const WrappedText& text) : text_(text), lex_(text.Code()) {}

    Program ParseProgram();

private:
    // --- tokens and errors
    void Next() { tok_ = lex_.Next(); }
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

    // --- declarations
    Type ParseType();
    void ParseVarDecl();
    void ParseConstDecl();
    void Declare(const Token& at, Symbol sym);
    int NewSlot(Type t);
    const Symbol* Lookup(const std::string& name) const;

    // --- statements
    StmtPtr ParseStatement();
    StmtPtr ParseCompound();
    std::vector<StmtPtr> ParseStatementList();
    StmtPtr ParseIdentStatement();
    StmtPtr ParseIf();
    StmtPtr ParseWhile();
    StmtPtr ParseRepeat();
    StmtPtr ParseFor();
    StmtPtr ParseCase();
    StmtPtr ParseIncDec(const Token& at, bool inc);
    StmtPtr MakeAssign(const Token& at, const Symbol& sym, ExprPtr value);
    void CheckNotLoopVariable(const Token& at, const Symbol& sym) const;

    // --- expressions
    ExprPtr ParseExpression();
    ExprPtr ParseSimple();
    ExprPtr ParseTerm();
    ExprPtr ParseFactor();
    ExprPtr ParseIdentFactor();
    ExprPtr ParseCall(const Token& at, const BuiltinInfo& b);
    ExprPtr ParseCondition();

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
    std::unordered_map<std::string, Symbol> globals_, locals_;
    FrameLayout layout_;
    std::vector<int> loopSlots_;  // control variables of the enclosing for loops
    int loops_ = 0;
    int nesting_ = 0;
    bool callsGetValue_ = false;
};

// ---------------------------------------------------------------------------
// Declarations

int Parser::NewSlot(Type t) {
    switch (t) {
        case Type::String: return layout_.strings++;
        case Type::Variant: return layout_.variants++;
        default: return layout_.scalars++;
    }
}

const Symbol* Parser::Lookup(const std::string& name) const {
    if (auto it = locals_.find(name); it != locals_.end()) return &it->second;
    if (auto it = globals_.find(name); it != globals_.end()) return &it->second;
    return nullptr;
}

void Parser::Declare(const Token& at, Symbol sym) {
    if (locals_.count(at.text)) Error(at, "повторное объявление '" + at.text + "'");
    locals_.emplace(at.text, std::move(sym));
}

// type = "Integer" | "LongInt" | "Int64" | "Double" | "Real" | "Extended"
//      | "Boolean" | "String" | "AnsiString" | "Variant"
Type Parser::ParseType() {
    if (tok_.kind != Tok::Ident) ErrorExpected("имя типа");
    static const std::pair<const char*, Type> kTypes[] = {
        {"integer", Type::Int32}, {"longint", Type::Int32},   {"int64", Type::Int64},
        {"double", Type::Double}, {"real", Type::Double},     {"extended", Type::Double},
        {"boolean", Type::Bool},  {"string", Type::String},   {"ansistring", Type::String},
        {"variant", Type::Variant},
    };
    for (const auto& [name, type] : kTypes) {
        if (tok_.text == name) {
            Next();
            return type;
        }
    }
    Error(tok_, "неизвестный тип '" + tok_.text + "'");
}

// var_decl = ident { "," ident } ":" type ";"
void Parser::ParseVarDecl() {
    std::vector<Token> names;
    for (;;) {
        if (tok_.kind != Tok::Ident) ErrorExpected("идентификатор");
        names.push_back(tok_);
        Next();
        if (!Accept(Tok::Comma)) break;
    }
    Expect(Tok::Colon);
    const Type t = ParseType();
    Expect(Tok::Semicolon);
    for (const Token& n : names) {
        Symbol s;
        s.type = t;
        s.slot = NewSlot(t);
        Declare(n, s);
    }
}

// const_decl = ident "=" constant_expression ";"
void Parser::ParseConstDecl() {
    if (tok_.kind != Tok::Ident) ErrorExpected("идентификатор");
    const Token name = tok_;
    Next();
    if (tok_.kind == Tok::Colon) Error(tok_, "типизированные константы не поддерживаются");
    Expect(Tok::Eq);
    const Token at = tok_;
    ExprPtr e = ParseExpression();
    if (e->op != Op::Const) Error(at, "ожидается константное выражение");
    Symbol s;
    s.kind = Symbol::Const;
    s.type = e->type;
    s.real = e->dval;
    switch (e->type) {
        case Type::Bool: s.value = Value::Boolean(e->ival != 0); break;
        case Type::String: s.value = Value::Str(e->sval); break;
        default: s.value = Value::Int(e->ival); break;
    }
    Expect(Tok::Semicolon);
    Declare(name, std::move(s));
}

// program = "function" ident ":" type ";" { "var" var_decl { var_decl }
//           | "const" const_decl { const_decl } } compound ";" end-of-text
Program Parser::ParseProgram() {
    static const char* kInputs[] = {"ri", "u1", "u2", "u3", "u4"};
    for (const char* name : kInputs) {
        Symbol s;
        s.type = Type::Int32;
        s.slot = NewSlot(Type::Int32);
        globals_.emplace(name, s);
    }
    Symbol result;
    result.type = Type::Variant;
    result.slot = NewSlot(Type::Variant);
    result.isResult = true;
    locals_.emplace("result", result);

    Next();
    Expect(Tok::KwFunction);
    if (tok_.kind != Tok::Ident) ErrorExpected("идентификатор");
    Next();
    Expect(Tok::Colon);
    ParseType();
    Expect(Tok::Semicolon);
    for (;;) {
        if (Accept(Tok::KwVar)) {
            do ParseVarDecl();
            while (tok_.kind == Tok::Ident);
        } else if (Accept(Tok::KwConst)) {
            do ParseConstDecl();
            while (tok_.kind == Tok::Ident);
        } else {
            break;
        }
    }
    if (tok_.kind != Tok::KwBegin) ErrorExpected("'begin'");
    Program p;
    p.body = ParseCompound();
    Expect(Tok::Semicolon);
    if (tok_.kind != Tok::End) ErrorExpected("конец текста");
    p.layout = layout_;
    p.callsGetValue = callsGetValue_;
    return p;
}

// ---------------------------------------------------------------------------
// Statements

// statement = [ compound | if | case | while | repeat | for | assignment | call
//             | "exit" [ "(" expression ")" ] | "break" | "continue" ]
StmtPtr Parser::ParseStatement() {
    NestingGuard guard(*this, tok_);
    switch (tok_.kind) {
        case Tok::KwBegin: return ParseCompound();
        case Tok::KwIf: return ParseIf();
        case Tok::KwCase: return ParseCase();
        case Tok::KwWhile: return ParseWhile();
        case Tok::KwRepeat: return ParseRepeat();
        case Tok::KwFor: return ParseFor();
        case Tok::Ident: return ParseIdentStatement();
        case Tok::Semicolon:
        case Tok::End:
        case Tok::KwEnd:
        case Tok::KwElse:
        case Tok::KwUntil: {
            auto s = std::make_unique<Stmt>();
            Place(*s, tok_);
            return s;
        }
        default: ErrorExpected("оператор");
    }
}

// statement_list = statement { ";" statement }
std::vector<StmtPtr> Parser::ParseStatementList() {
    std::vector<StmtPtr> list;
    list.push_back(ParseStatement());
    while (Accept(Tok::Semicolon)) list.push_back(ParseStatement());
    return list;
}

// compound = "begin" statement_list "end"
StmtPtr Parser::ParseCompound() {
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::Block;
    Place(*s, tok_);
    Expect(Tok::KwBegin);
    s->list = ParseStatementList();
    if (tok_.kind != Tok::KwEnd) ErrorExpected("';' или 'end'");
    Next();
    return s;
}

ExprPtr Parser::ParseCondition() {
    const Token at = tok_;
    ExprPtr e = ParseExpression();
    if (e->type != Type::Bool && e->type != Type::Variant)
        Error(at, std::string("ожидается логическое выражение, найдено выражение типа ") +
                      TypeName(e->type));
    return Convert(at, std::move(e), Type::Bool);
}

// if = "if" expression "then" statement [ "else" statement ]
StmtPtr Parser::ParseIf() {
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::If;
    Place(*s, tok_);
    Next();
    s->e = ParseCondition();
    Expect(Tok::KwThen);
    s->s1 = ParseStatement();
    if (Accept(Tok::KwElse)) s->s2 = ParseStatement();
    return s;
}

// while = "while" expression "do" statement
StmtPtr Parser::ParseWhile() {
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::While;
    Place(*s, tok_);
    Next();
    s->e = ParseCondition();
    Expect(Tok::KwDo);
    ++loops_;
    s->s1 = ParseStatement();
    --loops_;
    return s;
}

// repeat = "repeat" statement_list "until" expression
StmtPtr Parser::ParseRepeat() {
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::Repeat;
    Place(*s, tok_);
    Next();
    ++loops_;
    s->list = ParseStatementList();
    --loops_;
    if (tok_.kind != Tok::KwUntil) ErrorExpected("';' или 'until'");
    Next();
    s->e = ParseCondition();
    return s;
}

// for = "for" ident ":=" expression ( "to" | "downto" ) expression "do" statement
StmtPtr Parser::ParseFor() {
    auto s = std::make_unique<Stmt>();
    Place(*s, tok_);
    Next();
    if (tok_.kind != Tok::Ident) ErrorExpected("идентификатор");
    const Token var = tok_;
    auto it = locals_.find(var.text);
    if (it == locals_.end() || it->second.kind != Symbol::Var || it->second.isResult ||
        !IsInteger(it->second.type))
        Error(var, "переменной цикла может быть только локальная целая переменная");
    const Symbol& sym = it->second;
    CheckNotLoopVariable(var, sym);
    Next();
    Expect(Tok::Assign);
    Token at = tok_;
    ExprPtr from = ParseExpression();
    if (!IsInteger(from->type)) Error(at, "ожидается целое выражение");
    if (tok_.kind == Tok::KwTo) s->kind = StmtKind::ForTo;
    else if (tok_.kind == Tok::KwDownto) s->kind = StmtKind::ForDownto;
    else ErrorExpected("'to' или 'downto'");
    Next();
    at = tok_;
    ExprPtr to = ParseExpression();
    if (!IsInteger(to->type)) Error(at, "ожидается целое выражение");
    Expect(Tok::KwDo);
    s->type = sym.type;
    s->slot = sym.slot;
    s->e = std::move(from);
    s->e2 = std::move(to);
    loopSlots_.push_back(sym.slot);
    ++loops_;
    s->s1 = ParseStatement();
    --loops_;
    loopSlots_.pop_back();
    return s;
}

// case = "case" expression "of" arm { ";" arm } [ ";" ]
//        [ "else" statement_list ] "end"
// arm = label { "," label } ":" statement
// label = constant_expression [ ".." constant_expression ]
StmtPtr Parser::ParseCase() {
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::Case;
    Place(*s, tok_);
    Next();
    Token at = tok_;
    s->e = ParseExpression();
    const Type sel = s->e->type;
    if (sel == Type::Variant) s->e = Convert(at, std::move(s->e), Type::Int64);
    else if (IsReal(sel)) Error(at, "ожидается выражение порядкового типа или строка");
    Expect(Tok::KwOf);

    auto label = [&](CaseLabel& l, bool high) {
        const Token lt = tok_;
        ExprPtr e = ParseExpression();
        if (e->op != Op::Const) Error(lt, "ожидается константа");
        const bool ok = s->e->type == Type::String ? e->type == Type::String
                        : s->e->type == Type::Bool ? e->type == Type::Bool
                                                   : IsInteger(e->type);
        if (!ok)
            Error(lt, std::string("несовместимые типы: получен ") + TypeName(e->type) +
                          ", ожидается " + TypeName(s->e->type));
        (high ? l.hi : l.lo) = e->ival;
        (high ? l.shi : l.slo) = e->sval;
    };
    std::vector<std::pair<CaseLabel, Token>> all;
    while (tok_.kind != Tok::KwElse && tok_.kind != Tok::KwEnd) {
        CaseArm arm;
        for (;;) {
            CaseLabel l;
            const Token lt = tok_;
            label(l, false);
            if (Accept(Tok::DotDot)) {
                label(l, true);
            } else {
                l.hi = l.lo;
                l.shi = l.slo;
            }
            if (s->e->type == Type::String ? l.slo > l.shi : l.lo > l.hi)
                Error(lt, "нижняя граница диапазона больше верхней");
            all.emplace_back(l, lt);
            arm.labels.push_back(std::move(l));
            if (!Accept(Tok::Comma)) break;
        }
        Expect(Tok::Colon);
        arm.body = ParseStatement();
        s->arms.push_back(std::move(arm));
        if (!Accept(Tok::Semicolon)) break;
    }
    if (Accept(Tok::KwElse)) {
        auto block = std::make_unique<Stmt>();
        block->kind = StmtKind::Block;
        Place(*block, tok_);
        block->list = ParseStatementList();
        s->s1 = std::move(block);
    }
    if (tok_.kind != Tok::KwEnd) ErrorExpected("'end'");
    Next();

    // Overlapping labels are an error, as in the compiler the procedure comes from.
    const bool str = s->e->type == Type::String;
    std::sort(all.begin(), all.end(), [&](const auto& x, const auto& y) {
        return str ? x.first.slo < y.first.slo : x.first.lo < y.first.lo;
    });
    for (size_t k = 1; k < all.size(); ++k) {
        const bool overlap = str ? all[k].first.slo <= all[k - 1].first.shi
                                 : all[k].first.lo <= all[k - 1].first.hi;
        if (!overlap) continue;
        // point at whichever of the two comes later in the text
        const Token& x = all[k].second;
        const Token& y = all[k - 1].second;
        const bool xLater = x.line != y.line ? x.line > y.line : x.col > y.col;
        Error(xLater ? x : y, "повторяющаяся метка выбора");
    }
    return s;
}

// Loop variables are always local integers, and scalar slots are unique.
void Parser::CheckNotLoopVariable(const Token& at, const Symbol& sym) const {
    if (sym.kind != Symbol::Var || !IsInteger(sym.type) || !locals_.count(at.text)) return;
    if (std::find(loopSlots_.begin(), loopSlots_.end(), sym.slot) != loopSlots_.end())
        Error(at, "нельзя изменять переменную цикла '" + at.text + "'");
}

StmtPtr Parser::MakeAssign(const Token& at, const Symbol& sym, ExprPtr value) {
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::Assign;
    Place(*s, at);
    s->type = sym.type;
    s->slot = sym.slot;
    s->e = Convert(at, std::move(value), sym.type);
    return s;
}

// inc_dec = ( "Inc" | "Dec" ) "(" ident [ "," expression ] ")"
StmtPtr Parser::ParseIncDec(const Token& at, bool inc) {
    Expect(Tok::LParen);
    if (tok_.kind != Tok::Ident) ErrorExpected("переменная");
    const Token var = tok_;
    const Symbol* sym = Lookup(var.text);
    if (!sym || sym->kind != Symbol::Var || !IsInteger(sym->type))
        Error(var, "ожидается целая переменная");
    CheckNotLoopVariable(var, *sym);
    Next();
    ExprPtr delta;
    if (Accept(Tok::Comma)) {
        const Token dt = tok_;
        delta = ParseExpression();
        if (!IsInteger(delta->type)) Error(dt, "ожидается целое выражение");
    } else {
        delta = MakeConst(at, Value::Int(1), Type::Int32);
    }
    Expect(Tok::RParen);
    if (!inc) delta = MakeUnary(at, Op::Neg, std::move(delta));
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::Inc;
    Place(*s, at);
    s->type = sym->type;
    s->slot = sym->slot;
    s->e = std::move(delta);
    return s;
}

StmtPtr Parser::ParseIdentStatement() {
    const Token at = tok_;
    const std::string& name = at.text;
    const Symbol* sym = Lookup(name);
    if (!sym && name == "main") sym = &locals_.at("result");
    if (sym) {
        Next();
        if (sym->kind == Symbol::Const) Error(at, "нельзя присвоить значение константе '" + name + "'");
        CheckNotLoopVariable(at, *sym);
        if (tok_.kind != Tok::Assign) ErrorExpected("':='");
        Next();
        return MakeAssign(at, *sym, ParseExpression());
    }
    if (name == "exit") {
        Next();
        auto s = std::make_unique<Stmt>();
        s->kind = StmtKind::Exit;
        Place(*s, at);
        if (Accept(Tok::LParen)) {
            const Token vt = tok_;
            s->e = Convert(vt, ParseExpression(), Type::Variant);
            Expect(Tok::RParen);
        }
        return s;
    }
    if (name == "break" || name == "continue") {
        if (loops_ == 0) Error(at, "'" + name + "' допустим только внутри цикла");
        Next();
        auto s = std::make_unique<Stmt>();
        s->kind = name == "break" ? StmtKind::Break : StmtKind::Continue;
        Place(*s, at);
        return s;
    }
    if (name == "inc" || name == "dec") {
        Next();
        return ParseIncDec(at, name == "inc");
    }
    if (const BuiltinInfo* b = FindBuiltin(name)) {
        Next();
        auto s = std::make_unique<Stmt>();
        s->kind = StmtKind::Eval;
        Place(*s, at);
        s->e = ParseCall(at, *b);
        return s;
    }
    Error(at, "неизвестный идентификатор '" + name + "'");
}

// ---------------------------------------------------------------------------
// Expressions

void Parser::SetDepth(const Token& at, Expr& e) {
    int d = 0;
    if (e.a) d = std::max(d, e.a->depth);
    if (e.b) d = std::max(d, e.b->depth);
    for (const auto& x : e.args) d = std::max(d, x->depth);
    e.depth = d + 1;
    if (e.depth > kMaxNesting) Error(at, "слишком сложное выражение");
}

ExprPtr Parser::MakeConst(const Token& at, const Value& v, Type t, long double real) {
    auto e = std::make_unique<Expr>();
    e->op = Op::Const;
    e->type = t;
    Place(*e, at);
    if (IsReal(t)) e->dval = real;
    else if (t == Type::String) e->sval = v.s;
    else e->ival = v.i;
    return e;
}

ExprPtr Parser::Wrap1(const Token& at, Op op, Type type, ExprPtr a) {
    auto e = std::make_unique<Expr>();
    e->op = op;
    e->type = type;
    e->line = a->line;
    e->col = a->col;
    e->a = std::move(a);
    SetDepth(at, *e);
    return TryFold(std::move(e));
}

// Integer constants fold at 64 bits and then take the narrowest of Integer
// and Int64 that holds them, the way the original compiler treats constants.
ExprPtr Parser::TryFold(ExprPtr e) {
    if (e->type == Type::Variant || e->op == Op::Const || e->op == Op::Load || e->op == Op::Call)
        return e;
    if (!e->a || e->a->op != Op::Const || (e->b && e->b->op != Op::Const)) return e;
    if (IsInteger(e->type) && e->op != Op::FromVariant) {
        e->type = Type::Int64;
        e->opType = Type::Int64;
    }
    Value v;
    long double real = 0.0L;
    if (!Evaluator::Fold(*e, v, real)) return e;
    auto c = std::make_unique<Expr>();
    c->op = Op::Const;
    c->type = e->type;
    c->line = e->line;
    c->col = e->col;
    if (IsReal(e->type)) c->dval = real;
    else if (e->type == Type::String) c->sval = v.s;
    else c->ival = v.i;
    if (c->type == Type::Int64 && c->ival == WrapInt32(c->ival)) c->type = Type::Int32;
    return c;
}

ExprPtr Parser::Convert(const Token& at, ExprPtr e, Type to) {
    const Type from = e->type;
    if (from == to || (IsInteger(from) && IsInteger(to))) return e;
    if (to == Type::Variant) {
        // a real goes into a Variant as a Double
        if (IsReal(from) && from != Type::Double) e = Convert(at, std::move(e), Type::Double);
        return Wrap1(at, Op::ToVariant, Type::Variant, std::move(e));
    }
    if (from == Type::Variant) return Wrap1(at, Op::FromVariant, to, std::move(e));
    if (IsReal(to) && IsInteger(from)) return Wrap1(at, Op::IntToReal, to, std::move(e));
    if (IsReal(to) && IsReal(from)) return Wrap1(at, Op::RealToReal, to, std::move(e));
    Error(at, std::string("несовместимые типы: получен ") + TypeName(from) + ", ожидается " +
                  TypeName(to));
}

ExprPtr Parser::MakeUnary(const Token& at, Op op, ExprPtr a) {
    const Type t = a->type;
    Type rt;
    if (t == Type::Variant) {
        rt = Type::Variant;
    } else if (op == Op::Not) {
        if (t != Type::Bool && !IsInteger(t))
            Error(at, std::string("операция not неприменима к типу ") + TypeName(t));
        rt = t;
    } else {
        if (!IsNumeric(t)) Error(at, std::string("ожидается число, найдено выражение типа ") + TypeName(t));
        rt = IsReal(t) ? t : Type::Int64;
    }
    auto e = std::make_unique<Expr>();
    e->op = op;
    e->type = rt;
    Place(*e, at);
    e->a = std::move(a);
    SetDepth(at, *e);
    return TryFold(std::move(e));
}

ExprPtr Parser::MakeBinary(const Token& at, Op op, ExprPtr a, ExprPtr b) {
    const Type ta = a->type, tb = b->type;
    auto incompatible = [&]() {
        Error(at, std::string("операция ") + TokName(at.kind) + " неприменима к типам " +
                      TypeName(ta) + " и " + TypeName(tb));
    };
    const bool compare = op >= Op::Eq && op <= Op::Ge;
    const Type real = WiderReal(ta, tb);
    bool unsignedShift = false;
    Type result = Type::Int64, operand = Type::Int64;  // every path sets both or fails
    if (ta == Type::Variant || tb == Type::Variant) {
        operand = Type::Variant;
        result = compare ? Type::Bool : Type::Variant;
    } else if (compare) {
        if (IsInteger(ta) && IsInteger(tb)) operand = Type::Int64;
        else if (IsNumeric(ta) && IsNumeric(tb)) operand = real;
        else if (ta == tb && (ta == Type::String || ta == Type::Bool)) operand = ta;
        else incompatible();
        result = Type::Bool;
    } else {
        switch (op) {
            case Op::Add:
                if (ta == Type::String && tb == Type::String) {
                    operand = result = Type::String;
                    break;
                }
                [[fallthrough]];
            case Op::Sub:
            case Op::Mul:
                if (IsInteger(ta) && IsInteger(tb)) operand = result = Type::Int64;
                else if (IsNumeric(ta) && IsNumeric(tb)) operand = result = real;
                else incompatible();
                break;
            case Op::RDiv:  // a quotient of integers is a Double
                if (!IsNumeric(ta) || !IsNumeric(tb)) incompatible();
                operand = result = IsReal(ta) || IsReal(tb) ? real : Type::Double;
                break;
            case Op::IDiv:
            case Op::Mod:
                if (!IsInteger(ta) || !IsInteger(tb)) incompatible();
                operand = result = Type::Int64;
                break;
            case Op::And:
            case Op::Or:
            case Op::Xor:
                if (ta == Type::Bool && tb == Type::Bool) operand = result = Type::Bool;
                else if (IsInteger(ta) && IsInteger(tb))
                    // Integer with an unsigned type meets at Int64, except in
                    // "and", whose result the unsigned side bounds
                    operand = result = (ta == Type::Int32 && tb == Type::Int32 &&
                                        (op == Op::And || (!UnsignedConstant(*a) && !UnsignedConstant(*b))))
                                           ? Type::Int32
                                           : Type::Int64;
                else incompatible();
                break;
            default:  // shl, shr: at the width of the left operand
                if (!IsInteger(ta) || !IsInteger(tb)) incompatible();
                operand = result = ta;
                // one of the unsigned types shifts at 32 bits without a sign:
                // $FF shl n is 4278190080 for n = 24, not -16777216
                if (b->op != Op::Const && UnsignedConstant(*a)) {
                    unsignedShift = true;
                    operand = result = Type::Int32;
                }
                break;
        }
    }
    if (IsReal(operand) || operand == Type::Variant) {
        a = Convert(at, std::move(a), operand);
        b = Convert(at, std::move(b), operand);
    }
    auto e = std::make_unique<Expr>();
    e->op = op;
    e->type = result;
    e->opType = operand;
    Place(*e, at);
    e->a = std::move(a);
    e->b = std::move(b);
    SetDepth(at, *e);
    if (unsignedShift) return MakeBinary(at, Op::And, std::move(e), MakeConst(at, Value::Int(0xFFFFFFFF), Type::Int64));
    return TryFold(std::move(e));
}

// expression = simple [ ( "=" | "<>" | "<" | ">" | "<=" | ">=" ) simple ]
ExprPtr Parser::ParseExpression() {
    ExprPtr a = ParseSimple();
    Op op;
    switch (tok_.kind) {
        case Tok::Eq: op = Op::Eq; break;
        case Tok::Ne: op = Op::Ne; break;
        case Tok::Lt: op = Op::Lt; break;
        case Tok::Gt: op = Op::Gt; break;
        case Tok::Le: op = Op::Le; break;
        case Tok::Ge: op = Op::Ge; break;
        default: return a;
    }
    const Token at = tok_;
    Next();
    return MakeBinary(at, op, std::move(a), ParseSimple());
}

// simple = term { ( "+" | "-" | "or" | "xor" ) term }
ExprPtr Parser::ParseSimple() {
    ExprPtr a = ParseTerm();
    for (;;) {
        Op op;
        switch (tok_.kind) {
            case Tok::Plus: op = Op::Add; break;
            case Tok::Minus: op = Op::Sub; break;
            case Tok::KwOr: op = Op::Or; break;
            case Tok::KwXor: op = Op::Xor; break;
            default: return a;
        }
        const Token at = tok_;
        Next();
        a = MakeBinary(at, op, std::move(a), ParseTerm());
    }
}

// term = factor { ( "*" | "/" | "div" | "mod" | "and" | "shl" | "shr" ) factor }
ExprPtr Parser::ParseTerm() {
    ExprPtr a = ParseFactor();
    for (;;) {
        Op op;
        switch (tok_.kind) {
            case Tok::Star: op = Op::Mul; break;
            case Tok::Slash: op = Op::RDiv; break;
            case Tok::KwDiv: op = Op::IDiv; break;
            case Tok::KwMod: op = Op::Mod; break;
            case Tok::KwAnd: op = Op::And; break;
            case Tok::KwShl: op = Op::Shl; break;
            case Tok::KwShr: op = Op::Shr; break;
            default: return a;
        }
        const Token at = tok_;
        Next();
        a = MakeBinary(at, op, std::move(a), ParseFactor());
    }
}

// factor = integer | real | string | ident [ "(" [ expression { "," expression } ] ")" ]
//        | "(" expression ")" | ( "not" | "-" | "+" ) factor
ExprPtr Parser::ParseFactor() {
    NestingGuard guard(*this, tok_);
    const Token at = tok_;
    switch (tok_.kind) {
        case Tok::IntLit: {
            if (at.ivalue > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                Error(at, "слишком большое число");
            Next();
            const auto v = static_cast<int64_t>(at.ivalue);
            return MakeConst(at, Value::Int(v), v == WrapInt32(v) ? Type::Int32 : Type::Int64);
        }
        case Tok::RealLit: {
            // the narrowest real type that holds the literal exactly
            Next();
            const long double v = at.dvalue;
            const Type t = static_cast<long double>(static_cast<float>(v)) == v    ? Type::Single
                           : static_cast<long double>(static_cast<double>(v)) == v ? Type::Double
                                                                                  : Type::Extended;
            return MakeConst(at, Value{}, t, v);
        }
        case Tok::StrLit:
            Next();
            return MakeConst(at, Value::Str(at.text), Type::String);
        case Tok::LParen: {
            Next();
            ExprPtr e = ParseExpression();
            Expect(Tok::RParen);
            return e;
        }
        case Tok::KwNot:
            Next();
            return MakeUnary(at, Op::Not, ParseFactor());
        case Tok::Minus:
            Next();
            return MakeUnary(at, Op::Neg, ParseFactor());
        case Tok::Plus: {
            Next();
            ExprPtr e = ParseFactor();
            if (!IsNumeric(e->type) && e->type != Type::Variant)
                Error(at, std::string("ожидается число, найдено выражение типа ") + TypeName(e->type));
            return e;
        }
        case Tok::Ident: return ParseIdentFactor();
        default: ErrorExpected("выражение");
    }
}

ExprPtr Parser::ParseIdentFactor() {
    const Token at = tok_;
    const std::string& name = at.text;
    if (const Symbol* sym = Lookup(name)) {
        Next();
        if (sym->kind == Symbol::Const) return MakeConst(at, sym->value, sym->type, sym->real);
        auto e = std::make_unique<Expr>();
        e->op = Op::Load;
        e->type = sym->type;
        e->slot = sym->slot;
        Place(*e, at);
        return e;
    }
    if (name == "true" || name == "false") {
        Next();
        return MakeConst(at, Value::Boolean(name == "true"), Type::Bool);
    }
    if (const BuiltinInfo* b = FindBuiltin(name)) {
        Next();
        return ParseCall(at, *b);
    }
    if (name == "main") Error(at, "рекурсивный вызов main не поддерживается");
    Error(at, "неизвестный идентификатор '" + name + "'");
}

// call = ident [ "(" [ expression { "," expression } ] ")" ]
ExprPtr Parser::ParseCall(const Token& at, const BuiltinInfo& b) {
    std::vector<ExprPtr> args;
    std::vector<Token> argAt;
    if (Accept(Tok::LParen)) {
        if (tok_.kind != Tok::RParen) {
            for (;;) {
                argAt.push_back(tok_);
                args.push_back(ParseExpression());
                if (!Accept(Tok::Comma)) break;
            }
        }
        Expect(Tok::RParen);
    }
    if (static_cast<int>(args.size()) != b.args)
        Error(at, "функция " + std::string(b.name) + " ожидает параметров: " +
                      std::to_string(b.args) + ", передано: " + std::to_string(args.size()));

    auto arg = [&](size_t k, Type t) { args[k] = Convert(argAt[k], std::move(args[k]), t); };
    auto needInteger = [&](size_t k) {
        if (args[k]->type == Type::Variant) arg(k, Type::Int64);
        if (!IsInteger(args[k]->type))
            Error(argAt[k], std::string("несовместимые типы: получен ") + TypeName(args[k]->type) +
                                ", ожидается Int64");
    };
    auto numericType = [&](size_t k) {
        if (args[k]->type == Type::Variant) arg(k, Type::Double);
        if (!IsNumeric(args[k]->type))
            Error(argAt[k], std::string("несовместимые типы: получен ") + TypeName(args[k]->type) +
                                ", ожидается Double");
        return args[k]->type;
    };
    Type result = Type::Double;
    switch (b.fn) {
        case Builtin::Now:
        case Builtin::Pi: break;
        case Builtin::Power: arg(0, Type::Double); arg(1, Type::Double); break;
        case Builtin::Str: arg(0, Type::Variant); result = Type::String; break;
        case Builtin::FormatDateTime:
            arg(0, Type::String);
            arg(1, Type::Variant);
            result = Type::String;
            break;
        case Builtin::PsIf:
            for (size_t k = 0; k < 3; ++k) arg(k, Type::Variant);
            result = Type::Variant;
            break;
        case Builtin::GetValue:
            arg(0, Type::String);
            result = Type::Variant;
            callsGetValue_ = true;
            break;
        case Builtin::Abs: {
            result = numericType(0);
            // the compiler computes Abs of a constant itself, a real one in
            // Extended; an integer one is then a constant like any other
            if (IsInteger(result) && args[0]->op == Op::Const) {
                const int64_t v = args[0]->ival;
                const auto r = static_cast<int64_t>(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
                // in the argument's type: Abs(-2147483648) stays an Integer and wraps
                return MakeConst(at, Value::Int(result == Type::Int32 ? WrapInt32(r) : r), result);
            }
            if (IsReal(result) && args[0]->op == Op::Const) {
                arg(0, Type::Extended);
                result = Type::Extended;
            }
            break;
        }
        case Builtin::Trunc:
        case Builtin::Round: arg(0, Type::Extended); result = Type::Int64; break;
        case Builtin::Odd: needInteger(0); result = Type::Bool; break;
        case Builtin::Min:
        case Builtin::Max: {
            const Type x = numericType(0), y = numericType(1);
            if (x == Type::Int32 && y == Type::Int32) {
                result = Type::Int32;
            } else if (IsInteger(x) && IsInteger(y)) {
                result = Type::Int64;
            } else if (IsInteger(x) || IsInteger(y)) {
                // an integer beside a real selects the Single overload, as
                // the compiler resolves it
                result = Type::Single;
                arg(0, result);
                arg(1, result);
            } else {
                result = WiderReal(x, y);
                arg(0, result);
                arg(1, result);
            }
            break;
        }
        case Builtin::IntToStr: needInteger(0); result = Type::String; break;
        case Builtin::FloatToStr: arg(0, Type::Double); result = Type::String; break;
        case Builtin::StrToInt: arg(0, Type::String); result = Type::Int32; break;
        case Builtin::StrToFloat: arg(0, Type::String); result = Type::Extended; break;
        case Builtin::Length: arg(0, Type::String); result = Type::Int64; break;
        case Builtin::Copy:
            arg(0, Type::String);
            needInteger(1);
            needInteger(2);
            result = Type::String;
            break;
        case Builtin::Pos: arg(0, Type::String); arg(1, Type::String); result = Type::Int64; break;
        case Builtin::UpperCase:
        case Builtin::LowerCase:
        case Builtin::Trim: arg(0, Type::String); result = Type::String; break;
        case Builtin::Ord: {
            const Type t = args[0]->type;
            if (t == Type::Variant) arg(0, Type::Int64);
            else if (t != Type::Bool && t != Type::String && !IsInteger(t))
                Error(argAt[0], std::string("функция ord неприменима к типу ") + TypeName(t));
            result = IsInteger(args[0]->type) ? args[0]->type : Type::Int64;
            break;
        }
        case Builtin::Chr: needInteger(0); result = Type::String; break;
        default: arg(0, Type::Double); break;  // the one-argument math functions
    }
    auto e = std::make_unique<Expr>();
    e->op = Op::Call;
    e->fn = b.fn;
    e->type = result;
    Place(*e, at);
    e->args = std::move(args);
    SetDepth(at, *e);
    return e;
}

}  // namespace

const char* TypeName(Type t) {
    switch (t) {
        case Type::Int32: return "Integer";
        case Type::Int64: return "Int64";
        case Type::Single: return "Single";
        case Type::Double: return "Double";
        case Type::Extended: return "Extended";
        case Type::Bool: return "Boolean";
        case Type::String: return "String";
        case Type::Variant: return "Variant";
    }
    return "?";
}

Program Parse(const WrappedText& text) {
    try {
        Parser p(text);
        return p.ParseProgram();
    } catch (SyntaxError& e) {
        const SourcePos pos = text.ToOperator(e.line, e.col);
        e.line = pos.line;
        e.col = pos.col;
        throw;
    }
}

}  // namespace silotherm::procedure
