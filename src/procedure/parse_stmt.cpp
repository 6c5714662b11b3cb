// The parser's part for statements.
#include <algorithm>
#include <string>
#include <utility>

#include "procedure/parser_impl.h"

namespace silotherm::procedure {

// statement = [ label ":" ] ( compound | if | case | while | repeat | for | goto
//             | assignment | call | "exit" [ "(" expression ")" ] | "break" | "continue" )
//           | empty
StmtPtr Parser::ParseStatement() {
    // The guard lives for the whole call, so it also covers the recursive parse of every statement
    // nested inside this one.
    NestingGuard guard(*this, tok_);
    switch (tok_.kind) {
        case Tok::KwBegin: return ParseCompound();
        case Tok::KwIf: return ParseIf();
        case Tok::KwCase: return ParseCase();
        case Tok::KwWhile: return ParseWhile();
        case Tok::KwRepeat: return ParseRepeat();
        case Tok::KwFor: return ParseFor();
        case Tok::KwGoto: return ParseGoto();
        // An integer literal at the start of a statement can only be a label, because no other
        // statement begins with a number.
        case Tok::IntLit: return ParseLabeled();
        case Tok::Ident: {
            int up = 0;
            const Symbol* sym = Lookup(tok_.text, up);
            // An identifier declared in a label section starts a labeled statement. Any other
            // identifier, known or not, goes to ParseIdentStatement.
            if (sym && sym->kind == Symbol::LabelName) return ParseLabeled();
            return ParseIdentStatement();
        }
        case Tok::Semicolon:
        case Tok::End:
        case Tok::KwEnd:
        case Tok::KwElse:
        case Tok::KwUntil: {
            // These tokens can follow a statement, so meeting one here means the statement is
            // empty. The result is a Stmt with its kind left at the default, placed at this token,
            // and the token is not consumed.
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
    // The list always holds at least one entry, because an empty statement is parsed wherever one
    // is missing. "begin x := 1; end" yields two entries, the second empty.
    list.push_back(ParseStatement());
    while (Accept(Tok::Semicolon)) list.push_back(ParseStatement());
    return list;
}

// compound = "begin" statement_list "end"
StmtPtr Parser::ParseCompound() {
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::Block;
    // The block is placed before 'begin' is consumed, so it carries the position of 'begin'.
    Place(*s, tok_);
    Expect(Tok::KwBegin);
    s->list = ParseStatementList();
    // The list ends at the first statement not followed by ';', so a missing separator and a
    // missing 'end' both get this one message.
    if (tok_.kind != Tok::KwEnd) ErrorExpected("';' или 'end'");
    Next();
    return s;
}

// labeled = label ":" statement
StmtPtr Parser::ParseLabeled() {
    const Token at = tok_;
    const std::string& name = at.text;
    // Labels are looked up in the current routine's table, which ParseLabelDecl fills. Identifier
    // and integer labels are both keyed by their text, such as "10".
    auto it = Ctx().labels.find(name);
    if (it == Ctx().labels.end()) Error(at, "метка '" + name + "' не объявлена");
    Next();
    Expect(Tok::Colon);
    // A declared label may be defined once per routine. Its definition records the chain of for
    // loops around it, which CheckLabels compares with the chain at each goto.
    if (it->second.defined) Error(at, "метка '" + name + "' уже определена");
    it->second.defined = true;
    it->second.forChain = Ctx().forChain;
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::Label;
    Place(*s, at);
    // The statement refers to the label by the numeric id it got when declared, not by its name.
    s->label = it->second.id;
    s->s1 = ParseStatement();
    return s;
}

// goto = "goto" label
StmtPtr Parser::ParseGoto() {
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::Goto;
    Place(*s, tok_);
    Next();
    if (tok_.kind != Tok::Ident && tok_.kind != Tok::IntLit) ErrorExpected("метка");
    const Token at = tok_;
    auto it = Ctx().labels.find(at.text);
    if (it == Ctx().labels.end()) Error(at, "метка '" + at.text + "' не объявлена");
    Next();
    s->label = it->second.id;
    // Whether and where the label is defined may only be known after the rest of the routine is
    // read. So each goto is stored with its for chain, and CheckLabels checks it when the routine
    // ends.
    Ctx().gotos.push_back({at.text, Ctx().forChain, at});
    return s;
}

// Parses an expression that must be Boolean. A Variant is accepted and converted to Boolean; any
// other type is rejected, with its type name in the message.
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
    // The loop count is what lets 'break' and 'continue' in the body be accepted. It is restored
    // right after the body, so the enclosing code sees its old count again.
    ++Ctx().loops;
    s->s1 = ParseStatement();
    --Ctx().loops;
    return s;
}

// repeat = "repeat" statement_list "until" expression
StmtPtr Parser::ParseRepeat() {
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::Repeat;
    Place(*s, tok_);
    Next();
    // Only the statement list counts as inside the loop; the count is lowered before the 'until'
    // condition is parsed.
    ++Ctx().loops;
    s->list = ParseStatementList();
    --Ctx().loops;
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
    // LookupLocal searches only the innermost scope, so a variable of an enclosing routine cannot
    // control the loop. Reference parameters, read-only symbols, arrays and the function result
    // are rejected as well.
    const Symbol* sym = LookupLocal(var.text);
    if (!sym || sym->kind != Symbol::Var || sym->isResult || sym->ref || sym->readOnly || sym->array ||
        !(IsInteger(sym->type) || sym->type == Type::Char))
        Error(var, "переменной цикла может быть только локальная переменная целого или символьного типа");
    // Rejects reusing the control variable of an enclosing for loop of the same routine.
    CheckNotLoopVariable(var, *sym);
    Next();
    Expect(Tok::Assign);
    // Parses one bound against the control variable's type. A Variant bound is converted to Char
    // for a Char variable and to Int64 otherwise. A Char variable then needs a Char bound, and an
    // integer variable accepts any integer type.
    auto bound = [&]() {
        const Token at = tok_;
        ExprPtr e = ParseExpression();
        if (e->type == Type::Variant) e = Convert(at, std::move(e), sym->type == Type::Char ? Type::Char : Type::Int64);
        const bool ok = sym->type == Type::Char ? e->type == Type::Char : IsInteger(e->type);
        if (!ok)
            Error(at, std::string("несовместимые типы: получен ") + TypeName(e->type) + ", ожидается " +
                          TypeName(sym->type));
        return e;
    };
    ExprPtr from = bound();
    // The statement's kind is set only here, from the direction keyword that follows the start
    // bound.
    if (tok_.kind == Tok::KwTo) s->kind = StmtKind::ForTo;
    else if (tok_.kind == Tok::KwDownto) s->kind = StmtKind::ForDownto;
    else ErrorExpected("'to' или 'downto'");
    Next();
    ExprPtr to = bound();
    Expect(Tok::KwDo);
    s->type = sym->type;
    s->slot = sym->slot;
    s->e = std::move(from);
    s->e2 = std::move(to);
    Context& c = Ctx();
    // While the body is parsed, the variable's slot sits on loopSlots, so assignments, Inc/Dec and
    // nested for loops on it are rejected. A fresh id from the fors counter also extends forChain:
    // inside an outer loop with id 1, an inner loop gets chain [1, 2]. All three changes are
    // undone in reverse order after the body.
    c.loopSlots.push_back(sym->slot);
    c.forChain.push_back(++c.fors);
    ++c.loops;
    s->s1 = ParseStatement();
    --c.loops;
    c.forChain.pop_back();
    c.loopSlots.pop_back();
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
    // A Variant selector is converted to Int64, so its labels must then be integers.
    if (sel == Type::Variant) s->e = Convert(at, std::move(s->e), Type::Int64);
    else if (!IsOrdinal(sel) && sel != Type::String) Error(at, "ожидается выражение порядкового типа или строка");
    Expect(Tok::KwOf);
    const Type st = s->e->type;

    // Parses one bound of a label into the low or high fields. Both the integer and the string
    // field are filled from the constant, and the selector type st decides which one is used
    // later.
    auto label = [&](CaseLabel& l, bool high) {
        const Token lt = tok_;
        ExprPtr e = ParseExpression();
        // Only an expression that has already reduced to a constant is accepted as a label.
        if (e->op != Op::Const) Error(lt, "ожидается константа");
        // A Char constant in a String case becomes a one-character String constant, so a character
        // literal can label a string selector.
        if (st == Type::String && e->type == Type::Char) e = TryFold(Convert(lt, std::move(e), Type::String));
        const bool ok = st == Type::String ? e->type == Type::String
                        : st == Type::Bool ? e->type == Type::Bool
                        : st == Type::Char ? e->type == Type::Char
                                           : IsInteger(e->type);
        if (!ok)
            Error(lt, std::string("несовместимые типы: получен ") + TypeName(e->type) + ", ожидается " +
                          TypeName(st));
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
                // A single value is stored as a range whose two bounds are equal.
                l.hi = l.lo;
                l.shi = l.slo;
            }
            // String labels are compared by their string bounds and all others by their integer
            // bounds, so a range such as 5..3 is rejected.
            if (st == Type::String ? l.slo > l.shi : l.lo > l.hi)
                Error(lt, "нижняя граница диапазона больше верхней");
            // Every label is also kept together with its token, for the overlap check once the
            // whole statement is read.
            all.emplace_back(l, lt);
            arm.labels.push_back(std::move(l));
            if (!Accept(Tok::Comma)) break;
        }
        Expect(Tok::Colon);
        arm.body = ParseStatement();
        s->arms.push_back(std::move(arm));
        // A ';' after an arm allows another arm, or a trailing ';' before 'else' or 'end', since
        // the loop stops on those tokens.
        if (!Accept(Tok::Semicolon)) break;
    }
    if (Accept(Tok::KwElse)) {
        auto block = std::make_unique<Stmt>();
        block->kind = StmtKind::Block;
        // The else block takes the position of the first token after 'else'.
        Place(*block, tok_);
        block->list = ParseStatementList();
        s->s1 = std::move(block);
    }
    if (tok_.kind != Tok::KwEnd) ErrorExpected("'end'");
    Next();

    // Overlapping labels are an error, as in the compiler the procedure comes from.
    const bool str = st == Type::String;
    // After sorting by low bound, any overlap shows between neighbours. If a range overlaps a
    // later one, its high bound reaches the low bound of the range right after it. With 1..5 and
    // 3, the sorted pair gives 3 <= 5 and an error.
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

// Loop variables are always variables of the routine's own scope, whose
// slots are unique.
void Parser::CheckNotLoopVariable(const Token& at, const Symbol& sym) const {
    // Only a variable of the current scope that is not a reference parameter can be a loop
    // variable. The pointer comparison also skips a symbol found in an outer scope.
    if (sym.kind != Symbol::Var || sym.ref || LookupLocal(at.text) != &sym) return;
    const std::vector<int>& loops = contexts_.back().loopSlots;
    // NewSlot counts slot numbers separately for each storage kind, so only Cell-stored, non-array
    // variables are compared with the loop slots.
    if (StorageOf(sym.type) == Storage::Cell && !sym.array &&
        std::find(loops.begin(), loops.end(), sym.slot) != loops.end())
        Error(at, "нельзя изменять переменную цикла '" + at.text + "'");
}

// Typed constants and 'const' parameters are marked read-only, so no assignment, Inc or Dec may
// name them.
void Parser::CheckWritable(const Token& at, const Symbol& sym) const {
    if (sym.readOnly) Error(at, "нельзя присвоить значение константе '" + at.text + "'");
}

// The place takes the value, converted to its type. A place of the routine's
// own frame is named by its slot, any other by the place's tree.
StmtPtr Parser::MakeAssign(const Token& at, ExprPtr place, ExprPtr value) {
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::Assign;
    Place(*s, at);
    s->type = place->type;
    // A whole-array assignment keeps its value unconverted, and the place stays in target.
    if (place->op == Op::ArrayRef) {
        s->e = std::move(value);  // an array of the same type, checked by the caller
        s->target = std::move(place);
        return s;
    }
    s->e = Convert(at, std::move(value), place->type);
    // Load means the place is in the current frame, so its slot is enough. Any other place keeps
    // its tree.
    if (place->op == Op::Load) s->slot = place->slot;
    else s->target = std::move(place);
    return s;
}

// assignment = designator ":=" expression
StmtPtr Parser::ParseAssignment(const Token& at, const Symbol& sym, int up) {
    // Both checks run before the name is consumed, so their errors point at the name.
    CheckWritable(at, sym);
    CheckNotLoopVariable(at, sym);
    Next();
    // ParseDesignator starts after the name and reads any indexing that follows it.
    ExprPtr place = ParseDesignator(at, sym, up);
    if (tok_.kind != Tok::Assign) ErrorExpected("':='");
    Next();
    if (place->op == Op::ArrayRef) {
        // An array place takes its value through ParseVarArgument, given the place's type and
        // ArrayType.
        ExprPtr value = ParseVarArgument(place->type, place->array, false);
        return MakeAssign(at, std::move(place), std::move(value));
    }
    return MakeAssign(at, std::move(place), ParseExpression());
}

// exit = "exit" [ "(" expression ")" ]: the value becomes the function's result
StmtPtr Parser::ParseExit(const Token& at) {
    Next();
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::Exit;
    Place(*s, at);
    // Without parentheses, exit only leaves the routine. With them, the value is first assigned to
    // the result slot by the statement kept in s1.
    if (Accept(Tok::LParen)) {
        const Routine& r = *Ctx().routine;
        if (r.result == Type::Void) Error(at, "процедура не возвращает значения");
        const Token vt = tok_;
        auto place = std::make_unique<Expr>();
        // Load addresses the current frame, so exit with a value always sets the result of the
        // routine being parsed.
        place->op = Op::Load;
        place->type = r.result;
        place->slot = r.resultSlot;
        Place(*place, vt);
        s->s1 = MakeAssign(vt, std::move(place), ParseExpression());
        Expect(Tok::RParen);
    }
    return s;
}

// inc_dec = ( "Inc" | "Dec" ) "(" designator [ "," expression ] ")"
StmtPtr Parser::ParseIncDec(const Token& at, bool inc) {
    Expect(Tok::LParen);
    if (tok_.kind != Tok::Ident) ErrorExpected("переменная");
    const Token var = tok_;
    int up = 0;
    const Symbol* sym = Lookup(var.text, up);
    if (!sym || sym->kind != Symbol::Var) Error(var, "ожидается переменная целого или символьного типа");
    CheckWritable(var, *sym);
    CheckNotLoopVariable(var, *sym);
    Next();
    ExprPtr place = ParseDesignator(var, *sym, up);
    // Whole arrays and single characters of a string (CharAt) cannot be incremented.
    if (place->op == Op::ArrayRef || place->op == Op::CharAt ||
        !(IsInteger(place->type) || place->type == Type::Char))
        Error(var, "ожидается переменная целого или символьного типа");
    ExprPtr delta;
    if (Accept(Tok::Comma)) {
        const Token dt = tok_;
        delta = ParseExpression();
        if (delta->type == Type::Variant) delta = Convert(dt, std::move(delta), Type::Int64);
        if (!IsInteger(delta->type)) Error(dt, "ожидается целое выражение");
    } else {
        // Without a second argument the step is 1, as an Int8 constant.
        delta = MakeConst(at, Value::Int(1), Type::Int8);
    }
    Expect(Tok::RParen);
    // Dec is an Inc by the negated step: Dec(x, 3) becomes an Inc statement with step -3.
    if (!inc) delta = MakeUnary(at, Op::Neg, std::move(delta));
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::Inc;
    Place(*s, at);
    s->type = place->type;
    // As in MakeAssign, a place in the current frame is named by its slot and any other place by
    // its tree.
    if (place->op == Op::Load) s->slot = place->slot;
    else s->target = std::move(place);
    s->e = std::move(delta);
    return s;
}

StmtPtr Parser::ParseIdentStatement() {
    const Token at = tok_;
    const std::string& name = at.text;
    int up = 0;
    const Symbol* sym = Lookup(name, up);
    if (sym) {
        switch (sym->kind) {
            // A variable starts an assignment, and ParseAssignment reads the rest.
            case Symbol::Var: return ParseAssignment(at, *sym, up);
            case Symbol::Const:
                Next();
                Error(at, "нельзя присвоить значение константе '" + name + "'");
            case Symbol::RoutineName: {
                const Routine& r = *program_.routines[static_cast<size_t>(sym->routine)];
                // the name of a function being defined takes its result
                if (PeekNext().kind == Tok::Assign) {
                    // "name :=" sets a result only while parsing inside that function. The
                    // contexts are searched from the innermost outward for the one of this
                    // routine.
                    for (auto c = contexts_.rbegin(); c != contexts_.rend(); ++c) {
                        if (c->index != sym->routine) continue;
                        // A procedure has no result, so the search stops and the statement is
                        // parsed as a call.
                        if (r.result == Type::Void) break;
                        // Skips the name and the ':='.
                        Next();
                        Next();
                        auto place = std::make_unique<Expr>();
                        // up counts the levels between here and the function's frame. For example,
                        // "f := 5" in a level-2 procedure nested in level-1 function f gives
                        // LoadVar with up 1.
                        place->op = c->level == Level() ? Op::Load : Op::LoadVar;
                        place->up = static_cast<uint8_t>(Level() - c->level);
                        place->type = r.result;
                        place->slot = r.resultSlot;
                        Place(*place, at);
                        return MakeAssign(at, std::move(place), ParseExpression());
                    }
                }
                // A routine name without ':=' inside its own body starts a call statement, and the
                // call's value is discarded.
                Next();
                auto s = std::make_unique<Stmt>();
                s->kind = StmtKind::Eval;
                Place(*s, at);
                s->e = ParseUserCall(at, sym->routine);
                return s;
            }
            default: ErrorExpected("оператор");
        }
    }
    // Reached only when the name is not declared, so a declaration of the same name wins over this
    // case and over exit, break, continue, inc, dec and the builtins below.
    if (name == "main") {
        // the function's own name takes its result, from wherever inside it
        Next();
        if (tok_.kind != Tok::Assign) ErrorExpected("':='");
        Next();
        auto place = std::make_unique<Expr>();
        // The program's function is at level 0, so up equals the current level. Its result is a
        // Variant at kSlotResult.
        place->op = Level() == 0 ? Op::Load : Op::LoadVar;
        place->up = static_cast<uint8_t>(Level());
        place->type = Type::Variant;
        place->slot = kSlotResult;
        Place(*place, at);
        return MakeAssign(at, std::move(place), ParseExpression());
    }
    if (name == "exit") return ParseExit(at);
    if (name == "break" || name == "continue") {
        // Each routine gets a fresh Context, so a loop in an enclosing routine does not allow
        // break or continue inside a nested one.
        if (Ctx().loops == 0) Error(at, "'" + name + "' допустим только внутри цикла");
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
    // A builtin called as a statement is evaluated, and its value is discarded.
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

}  // namespace silotherm::procedure
