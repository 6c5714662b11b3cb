// The parser's part for the program, its scopes and declarations: variables,
// constants (typed ones too), types, labels, and functions and procedures.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "procedure/parser_impl.h"

namespace silotherm::procedure {

// ---------------------------------------------------------------------------
// Scopes and storage

const Symbol* Parser::Lookup(const std::string& name, int& up) const {
    // Scopes are searched innermost first, so a local name hides an outer one. up is the level
    // difference: a name from a level-0 scope found while parsing a level-2 routine gives 2.
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
        if (auto found = it->names.find(name); found != it->names.end()) {
            up = Level() - it->level;
            return &found->second;
        }
    }
    return nullptr;
}

const Symbol* Parser::LookupLocal(const std::string& name) const {
    // Only the innermost scope is searched, with no fallback to enclosing ones.
    const auto& names = scopes_.back().names;
    auto it = names.find(name);
    return it == names.end() ? nullptr : &it->second;
}

void Parser::Declare(const Token& at, Symbol sym) {
    auto& names = scopes_.back().names;
    // Duplicates are rejected only within the innermost scope; the same name in an outer scope is
    // simply hidden.
    if (names.count(at.text)) Error(at, "повторное объявление '" + at.text + "'");
    sym.level = Level();
    names.emplace(at.text, std::move(sym));
}

int Parser::NewSlot(const Token& at, Storage storage, int64_t count) {
    FrameLayout& l = Ctx().routine->layout;
    // Each frame layout keeps three separate counters, for strings, for variants and for
    // everything else, and a slot number indexes into its own counter's range.
    int& n = storage == Storage::String ? l.strings : storage == Storage::Variant ? l.variants : l.scalars;
    // A run of count slots is reserved in one step. With 3 strings in use and count 4, the call
    // returns 3 and leaves the counter at 7.
    if (n + count > kMaxFrameSlots) Error(at, "слишком много переменных");
    const int slot = n;
    n += static_cast<int>(count);
    return slot;
}

int Parser::NewVariable(const Token& at, const TypeRef& t) {
    // An array takes one slot per element, all of its element's storage kind, consecutive from the
    // returned slot.
    if (t.array) return NewSlot(at, StorageOf(t.array->elem), t.array->count);
    return NewSlot(at, StorageOf(t.type));
}

// ---------------------------------------------------------------------------
// Types

// type_name = "Integer" | "LongInt" | "Int64" | "Byte" | "ShortInt" | "Word"
//           | "SmallInt" | "Cardinal" | "LongWord" | "Double" | "Real"
//           | "Extended" | "Single" | "Boolean" | "Char" | "String"
//           | "AnsiString" | "Variant" | a declared type
TypeRef Parser::ParseTypeName() {
    if (tok_.kind != Tok::Ident) ErrorExpected("имя типа");
    int up = 0;
    // A declared type name is tried first, so it hides a built-in type of the same name.
    if (const Symbol* s = Lookup(tok_.text, up); s && s->kind == Symbol::TypeName) {
        Next();
        return {s->type, s->array};
    }
    Type t;
    if (!BuiltinTypeName(tok_.text, t)) Error(tok_, "неизвестный тип '" + tok_.text + "'");
    Next();
    return {t, nullptr};
}

// type = type_name | "array" "[" range { "," range } "]" "of" type
TypeRef Parser::ParseType() {
    if (tok_.kind != Tok::KwArray) return ParseTypeName();
    // An array's TypeRef carries the element type next to the ArrayType.
    const ArrayType* a = ParseArrayType();
    return {a->elem, a};
}

const ArrayType* Parser::ParseArrayType() {
    const Token at = tok_;
    Expect(Tok::KwArray);
    // Only a bracketed index list is supported; 'array of' without bounds is rejected.
    if (tok_.kind != Tok::LBracket) Error(tok_, "динамические и открытые массивы не поддерживаются");
    Next();
    ArrayType a;
    for (;;) {
        a.dims.push_back(ParseRange());
        if (!Accept(Tok::Comma)) break;
    }
    Expect(Tok::RBracket);
    Expect(Tok::KwOf);
    const TypeRef elem = ParseType();
    a.elem = elem.type;
    // A nested array type is flattened into one type. array[1..2] of array[1..3] of Integer gets
    // dimensions 1..2 and 1..3, with Integer elements.
    if (elem.array) a.dims.insert(a.dims.end(), elem.array->dims.begin(), elem.array->dims.end());
    a.count = 1;
    for (const ArrayDim& d : a.dims) {
        // The count is checked after each factor, so it is held to the limit before it can grow
        // further. The two dimensions above give 2, then 6.
        a.count *= d.hi - d.lo + 1;
        if (a.count > kMaxArrayElements)
            Error(at, "слишком большой массив: больше " + std::to_string(kMaxArrayElements) + " элементов");
    }
    // Array types are stored in the program; symbols, parameters and TypeRefs refer to them
    // through the returned pointer.
    program_.arrays.push_back(std::move(a));
    return &program_.arrays.back();
}

// range = constant ".." constant | "Byte" | "ShortInt" | "Char" | "Boolean"
//       (constants of an integer type, Char or Boolean)
ArrayDim Parser::ParseRange() {
    ArrayDim d;
    Type t;
    int up = 0;
    // A built-in type name serves as an index range only if no declaration hides it. Only the four
    // small ordinal types are allowed; Word or Integer would give too many elements.
    if (tok_.kind == Tok::Ident && !Lookup(tok_.text, up) && BuiltinTypeName(tok_.text, t)) {
        switch (t) {
            case Type::UInt8: d = {0, 255, Type::Int64}; break;
            case Type::Int8: d = {-128, 127, Type::Int64}; break;
            case Type::Char: d = {0, 255, Type::Char}; break;
            case Type::Bool: d = {0, 1, Type::Bool}; break;
            default: Error(tok_, std::string("слишком большой диапазон индексов: ") + TypeName(t));
        }
        Next();
        return d;
    }
    const Token at = tok_;
    Type lt, ht;
    const ExprPtr lo = ParseConstant(lt);
    Expect(Tok::DotDot);
    const ExprPtr hi = ParseConstant(ht);
    // Bounds of any two integer types make an Int64 index. Char and Boolean bounds must have the
    // same type at both ends.
    if (IsInteger(lt) && IsInteger(ht)) d.index = Type::Int64;
    else if (lt == ht && (lt == Type::Char || lt == Type::Bool)) d.index = lt;
    else Error(at, "границы диапазона должны быть константами одного порядкового типа");
    d.lo = lo->ival;
    d.hi = hi->ival;
    if (d.lo > d.hi) Error(at, "нижняя граница диапазона больше верхней");
    // hi - lo + 1 elements may not exceed the limit; the comparison is made on hi - lo without
    // adding one.
    if (d.hi - d.lo >= kMaxArrayElements)
        Error(at, "слишком большой массив: больше " + std::to_string(kMaxArrayElements) + " элементов");
    return d;
}

// ---------------------------------------------------------------------------
// Declarations

// declarations = { "var" var_decl { var_decl } | "const" const_decl { const_decl }
//                | "type" type_decl { type_decl } | "label" label_decl | routine }
void Parser::ParseDeclarations() {
    for (;;) {
        // Sections may come in any order and may repeat. Each var, const or type section goes on
        // while the next token is an identifier.
        if (Accept(Tok::KwVar)) {
            do ParseVarDecl();
            while (tok_.kind == Tok::Ident);
        } else if (Accept(Tok::KwConst)) {
            do ParseConstDecl();
            while (tok_.kind == Tok::Ident);
        } else if (Accept(Tok::KwType)) {
            do ParseTypeDecl();
            while (tok_.kind == Tok::Ident);
        } else if (Accept(Tok::KwLabel)) {
            ParseLabelDecl();
        } else if (tok_.kind == Tok::KwFunction || tok_.kind == Tok::KwProcedure) {
            const bool function = tok_.kind == Tok::KwFunction;
            Next();
            // Routines nest: ParseRoutine reads the routine's own declarations through
            // ParseDeclarations again.
            ParseRoutine(function);
        } else {
            // Any other token ends the declarations, and the caller then expects 'begin'.
            return;
        }
    }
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
    const TypeRef t = ParseType();
    Expect(Tok::Semicolon);
    // All names of a group share one TypeRef, so an array type is a single ArrayType for every
    // name, while each name gets its own slots.
    for (const Token& n : names) {
        Symbol s;
        s.type = t.type;
        s.array = t.array;
        s.slot = NewVariable(n, t);
        Declare(n, s);
    }
}

// const_decl = ident ( "=" constant | ":" type "=" typed_value ) ";"
// A typed constant is a variable that starts with its value and cannot be
// changed (each reading starts from the same values).
void Parser::ParseConstDecl() {
    if (tok_.kind != Tok::Ident) ErrorExpected("идентификатор");
    const Token name = tok_;
    Next();
    // With a type, the constant becomes a read-only variable that starts from the typed value.
    // Without one, it is a plain constant held in the symbol itself.
    if (Accept(Tok::Colon)) {
        const Token tt = tok_;
        const TypeRef t = ParseType();
        if (t.type == Type::Variant) Error(tt, "типизированная константа не может иметь тип Variant");
        Expect(Tok::Eq);
        Symbol s;
        s.type = t.type;
        s.array = t.array;
        s.readOnly = true;
        s.slot = NewVariable(name, t);
        // The values are read right after '=', into slots already reserved. The name is declared
        // only after the ';', so it cannot appear inside its own value.
        InitTypedConst(t, s.slot);
        Expect(Tok::Semicolon);
        Declare(name, s);
        return;
    }
    Expect(Tok::Eq);
    Type t;
    ExprPtr e = ParseConstant(t);
    Symbol s;
    s.kind = Symbol::Const;
    s.type = t;
    // The real value is kept for every type, next to value, which holds a Boolean, a String or an
    // integer.
    s.real = e->dval;
    switch (t) {
        case Type::Bool: s.value = Value::Boolean(e->ival != 0); break;
        case Type::String: s.value = Value::Str(e->sval); break;
        default: s.value = Value::Int(e->ival); break;
    }
    Expect(Tok::Semicolon);
    Declare(name, std::move(s));
}

// typed_value = constant | "(" typed_value { "," typed_value } ")"   (one level per dimension)
void Parser::InitTypedConst(const TypeRef& t, int slot) {
    if (!t.array) {
        InitElement(t.type, slot);
        return;
    }
    const ArrayType& a = *t.array;
    // the elements in order, the last index running fastest
    std::vector<int64_t> size;
    // Each dimension's element count; a level loop reads exactly this many values.
    for (const ArrayDim& d : a.dims) size.push_back(d.hi - d.lo + 1);
    int next = slot;
    // Each level of parentheses covers one dimension. For array[1..2, 1..3], the text ((1, 2, 3),
    // (4, 5, 6)) fills slot to slot + 5 in that order. Fewer values fail at the expected ',', and
    // more fail at the check below.
    auto level = [&](auto&& self, size_t dim) -> void {
        Expect(Tok::LParen);
        for (int64_t k = 0; k < size[dim]; ++k) {
            if (k > 0) Expect(Tok::Comma);
            if (dim + 1 < size.size()) self(self, dim + 1);
            else InitElement(a.elem, next++);
        }
        if (tok_.kind == Tok::Comma) Error(tok_, "слишком много значений: в массиве их " + std::to_string(a.count));
        Expect(Tok::RParen);
    };
    level(level, 0);
}

void Parser::InitElement(Type elem, int slot) {
    const Token at = tok_;
    Type t;
    ExprPtr e = ParseConstant(t);
    // The constant is converted to the element type and folded. A result that is not a constant
    // afterwards is rejected.
    e = TryFold(Convert(at, std::move(e), elem));
    Routine& r = *Ctx().routine;
    if (e->op != Op::Const) Error(at, "ожидается константное выражение");
    if (elem == Type::String) {
        // String values are kept apart from the rest, since strings have their own slot numbering.
        r.stringInits.emplace_back(slot, e->sval);
        return;
    }
    Cell c;
    if (IsReal(elem)) {
        // Real elements are stored as a double and must still be finite after conversion to the
        // element type.
        const double d = static_cast<double>(e->dval);
        if (!std::isfinite(d)) Error(at, "значение вне диапазона типа " + std::string(TypeName(elem)));
        c.d = d;
    } else {
        // Other elements are stored as integers, passed through WrapTo for the element type.
        c.i = WrapTo(elem, e->ival);
    }
    r.cellInits.emplace_back(slot, c);
}

// type_decl = ident "=" type ";"
void Parser::ParseTypeDecl() {
    const Token name = tok_;
    Next();
    Expect(Tok::Eq);
    const TypeRef t = ParseType();
    Expect(Tok::Semicolon);
    Symbol s;
    s.kind = Symbol::TypeName;
    s.type = t.type;
    s.array = t.array;
    Declare(name, s);
}

// label_decl = label { "," label } ";"    label = ident | unsigned integer
void Parser::ParseLabelDecl() {
    for (;;) {
        if (tok_.kind != Tok::Ident && tok_.kind != Tok::IntLit) ErrorExpected("метка");
        const Token at = tok_;
        Next();
        auto& labels = Ctx().labels;
        if (labels.count(at.text)) Error(at, "повторное объявление метки '" + at.text + "'");
        Context::LabelInfo info;
        // Ids count up from 0 in declaration order within the routine.
        info.id = static_cast<int>(labels.size());
        labels.emplace(at.text, info);
        // An identifier label also becomes a symbol, so ParseStatement can tell "name:" from an
        // assignment and no other declaration in the scope can take the name. Integer labels need
        // no symbol.
        if (at.kind == Tok::Ident) {
            Symbol s;
            s.kind = Symbol::LabelName;
            Declare(at, s);
        }
        if (!Accept(Tok::Comma)) break;
    }
    Expect(Tok::Semicolon);
}

// Every goto names a label defined in its routine, outside any for loop that
// does not also hold the goto.
void Parser::CheckLabels() {
    for (const Context::GotoUse& g : Ctx().gotos) {
        const Context::LabelInfo& l = Ctx().labels.at(g.name);
        if (!l.defined) Error(g.at, "метка '" + g.name + "' не определена");
        // A goto may leave for loops but not enter one: the label's chain must be a prefix of the
        // goto's. A goto inside loop [3] to a label outside any loop passes. A goto from outside
        // to a label in loop [3] fails, as does a jump between sibling loops [2] and [3].
        const bool inside = l.forChain.size() <= g.forChain.size() &&
                            std::equal(l.forChain.begin(), l.forChain.end(), g.forChain.begin());
        if (!inside) Error(g.at, "переход внутрь цикла for");
    }
}

// params = "(" param_group { ";" param_group } ")"
// param_group = [ "var" | "const" | "out" ] ident { "," ident } ":" type_name
void Parser::ParseParams(std::vector<std::pair<Token, Param>>& out) {
    Expect(Tok::LParen);
    if (Accept(Tok::RParen)) return;
    for (;;) {
        ParamMode mode = ParamMode::Value;
        if (Accept(Tok::KwVar)) {
            mode = ParamMode::Var;
        } else if (Accept(Tok::KwConst)) {
            mode = ParamMode::Const;
        } else if (tok_.kind == Tok::Ident && tok_.text == "out" && PeekNext().kind == Tok::Ident) {
            // 'out' counts as a mode only when another identifier follows, so a parameter named
            // out is still read as a name. An out parameter is then passed like 'var'.
            Next();
            mode = ParamMode::Var;
        }
        std::vector<Token> names;
        for (;;) {
            if (tok_.kind != Tok::Ident) ErrorExpected("идентификатор");
            names.push_back(tok_);
            Next();
            if (!Accept(Tok::Comma)) break;
        }
        Expect(Tok::Colon);
        // Parameter types are type names only, so an array parameter needs a declared array type.
        if (tok_.kind == Tok::KwArray) Error(tok_, "динамические и открытые массивы не поддерживаются");
        const TypeRef t = ParseTypeName();
        for (const Token& n : names) {
            Param p;
            p.type = t.type;
            p.array = t.array;
            p.mode = mode;
            // Var and out parameters, and const array parameters, are passed by reference.
            p.ref = mode == ParamMode::Var || (mode == ParamMode::Const && t.array);
            out.emplace_back(n, p);
        }
        if (Accept(Tok::RParen)) return;
        Expect(Tok::Semicolon);
    }
}

// routine = ( "function" ident [ params ] ":" type_name | "procedure" ident [ params ] ) ";"
//           declarations compound ";"
void Parser::ParseRoutine(bool function) {
    if (tok_.kind != Tok::Ident) ErrorExpected("идентификатор");
    const Token name = tok_;
    Next();
    // The routine's index in program_.routines identifies it in symbols and contexts.
    const int index = static_cast<int>(program_.routines.size());
    program_.routines.push_back(std::make_unique<Routine>());
    Routine& r = *program_.routines.back();
    r.name = name.text;
    // The new routine is one level deeper than the routine that declares it.
    r.level = Level() + 1;
    {
        Symbol s;
        s.kind = Symbol::RoutineName;
        s.routine = index;
        Declare(name, s);  // before the body: it may call itself
    }
    if (r.level > kMaxNesting) Error(name, "слишком глубокая вложенность");

    Context ctx;
    ctx.routine = &r;
    ctx.index = index;
    ctx.level = r.level;
    // From here on, Ctx(), NewSlot, Declare and the lookups act on the new routine, until both
    // stacks are popped at the end.
    contexts_.push_back(std::move(ctx));
    scopes_.push_back(Scope{{}, r.level});

    std::vector<std::pair<Token, Param>> params;
    if (tok_.kind == Tok::LParen) ParseParams(params);
    for (auto& [at, p] : params) {
        // A reference parameter takes a single Cell slot for the reference, whatever its type. A
        // value parameter takes slots like a variable.
        p.slot = p.ref ? NewSlot(at, Storage::Cell) : NewVariable(at, {p.type, p.array});
        Symbol s;
        s.type = p.type;
        s.array = p.array;
        s.slot = p.slot;
        s.ref = p.ref;
        s.readOnly = p.mode == ParamMode::Const;
        Declare(at, s);
        r.params.push_back(p);
    }
    if (function) {
        Expect(Tok::Colon);
        const Token at = tok_;
        const TypeRef t = ParseTypeName();
        if (t.array) Error(at, "функция не может возвращать массив");
        r.result = t.type;
        r.resultSlot = NewSlot(at, StorageOf(t.type));
        Symbol s;
        s.type = t.type;
        s.slot = r.resultSlot;
        s.isResult = true;
        s.level = r.level;
        // The result is reachable as "result" in the routine's own scope, in the slot also
        // recorded as resultSlot.
        scopes_.back().names.emplace("result", s);
    } else if (tok_.kind == Tok::Colon) {
        Error(tok_, "процедура не возвращает значения");
    }
    Expect(Tok::Semicolon);
    ParseDeclarations();
    if (tok_.kind != Tok::KwBegin) ErrorExpected("'begin'");
    r.body = ParseCompound();
    Expect(Tok::Semicolon);
    // Labels are checked after the whole body, while the routine's context is still on the stack,
    // so gotos to labels defined later are resolved.
    CheckLabels();
    scopes_.pop_back();
    contexts_.pop_back();
}

// program = "function" ident ":" type_name ";" declarations compound ";" end-of-text
Program Parser::ParseProgram() {
    Routine& main = program_.main;
    main.name = "main";
    main.result = Type::Variant;
    main.resultSlot = kSlotResult;
    Context ctx;
    ctx.routine = &main;
    contexts_.push_back(std::move(ctx));

    // The five input names live in a scope of their own beneath main's scope, so main's
    // declarations may hide them. Each is an Int32 in its own Cell slot.
    scopes_.push_back(Scope{});  // the inputs
    Token none;
    static const char* kInputs[] = {"ri", "u1", "u2", "u3", "u4"};
    for (const char* name : kInputs) {
        Symbol s;
        s.type = Type::Int32;
        s.slot = NewSlot(none, Storage::Cell);
        scopes_.back().names.emplace(name, s);
    }
    scopes_.push_back(Scope{});  // main's own
    Symbol result;
    result.type = Type::Variant;
    // main's "result" symbol is a Variant in a slot reserved after the inputs.
    result.slot = NewSlot(none, Storage::Variant);
    result.isResult = true;
    scopes_.back().names.emplace("result", result);

    // Reads the first token of the text.
    Next();
    Expect(Tok::KwFunction);
    if (tok_.kind != Tok::Ident) ErrorExpected("идентификатор");
    Next();
    Expect(Tok::Colon);
    // The header's function name and result type are read and discarded, so main's result stays a
    // Variant.
    ParseTypeName();
    Expect(Tok::Semicolon);
    ParseDeclarations();
    if (tok_.kind != Tok::KwBegin) ErrorExpected("'begin'");
    main.body = ParseCompound();
    Expect(Tok::Semicolon);
    // After the final ';', only the end of the text may follow.
    if (tok_.kind != Tok::End) ErrorExpected("конец текста");
    CheckLabels();
    return std::move(program_);
}

bool BuiltinTypeName(const std::string& name, Type& t) {
    // Names are compared exactly against lowercase spellings. Several names share one type: real
    // and extended, for example, both give Double.
    static const std::pair<const char*, Type> kTypes[] = {
        {"integer", Type::Int32},  {"longint", Type::Int32},   {"int64", Type::Int64},
        {"byte", Type::UInt8},     {"shortint", Type::Int8},   {"word", Type::UInt16},
        {"smallint", Type::Int16}, {"cardinal", Type::UInt32}, {"longword", Type::UInt32},
        {"double", Type::Double},  {"real", Type::Double},     {"extended", Type::Double},
        {"single", Type::Single},  {"boolean", Type::Bool},    {"char", Type::Char},
        {"ansichar", Type::Char},  {"string", Type::String},   {"ansistring", Type::String},
        {"variant", Type::Variant},
    };
    for (const auto& [n, type] : kTypes) {
        if (name == n) {
            t = type;
            return true;
        }
    }
    return false;
}

const char* TypeName(Type t) {
    switch (t) {
        case Type::Int8: return "ShortInt";
        case Type::UInt8: return "Byte";
        case Type::Int16: return "SmallInt";
        case Type::UInt16: return "Word";
        case Type::Int32: return "Integer";
        case Type::UInt32: return "Cardinal";
        case Type::Int64: return "Int64";
        case Type::UInt64: return "QWord";
        case Type::Single: return "Single";
        case Type::Double: return "Double";
        case Type::Extended: return "Extended";
        case Type::Bool: return "Boolean";
        case Type::Char: return "Char";
        case Type::String: return "String";
        case Type::Variant: return "Variant";
        case Type::Void: return "процедура";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

Program Parse(const WrappedText& text) {
    try {
        Parser p(text);
        return p.ParseProgram();
    } catch (SyntaxError& e) {
        // The error's position is translated through text.ToOperator before it leaves the parser.
        // Because e is caught by reference and rethrown with throw;, the caller receives the same
        // exception carrying the new position.
        const SourcePos pos = text.ToOperator(e.line, e.col);
        e.line = pos.line;
        e.col = pos.col;
        throw;
    }
}

}  // namespace silotherm::procedure
