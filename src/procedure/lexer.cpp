/*
 * Turns procedure source into tokens, one per call of Next, which skips blanks and comments and
 * then picks a scanner by the first character: identifier or keyword, number, string, or symbol.
 * Every scanner moves through the text only by Advance, which keeps the shared line and column.
 * Identifiers are lowercased before the keyword lookup, so keywords match in any case. Errors
 * throw SyntaxError at the place where the bad token or comment began. TokName and Describe give
 * the texts that parser messages use.
 */
#include "procedure/lexer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "procedure/runtime.h"

namespace silotherm::procedure {
namespace {

struct Keyword {
    const char* text;
    Tok kind;
};

// Searched in order by Next against lowercased identifier text and by TokName for a kind's
// spelling; every entry must stay lowercase, or that keyword would never be found.
constexpr Keyword kKeywords[] = {
    {"and", Tok::KwAnd},       {"array", Tok::KwArray},   {"begin", Tok::KwBegin},
    {"case", Tok::KwCase},     {"const", Tok::KwConst},   {"div", Tok::KwDiv},
    {"do", Tok::KwDo},         {"downto", Tok::KwDownto}, {"else", Tok::KwElse},
    {"end", Tok::KwEnd},       {"for", Tok::KwFor},       {"function", Tok::KwFunction},
    {"goto", Tok::KwGoto},     {"if", Tok::KwIf},         {"in", Tok::KwIn},
    {"label", Tok::KwLabel},   {"mod", Tok::KwMod},       {"nil", Tok::KwNil},
    {"not", Tok::KwNot},       {"of", Tok::KwOf},         {"or", Tok::KwOr},
    {"procedure", Tok::KwProcedure}, {"record", Tok::KwRecord}, {"repeat", Tok::KwRepeat},
    {"set", Tok::KwSet},       {"shl", Tok::KwShl},       {"shr", Tok::KwShr},
    {"then", Tok::KwThen},     {"to", Tok::KwTo},         {"type", Tok::KwType},
    {"until", Tok::KwUntil},   {"var", Tok::KwVar},       {"while", Tok::KwWhile},
    {"with", Tok::KwWith},     {"xor", Tok::KwXor},
};

bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void Lexer::Advance() {
    const char c = src_[pos_++];
    if (c == '\n' || (c == '\r' && Peek() != '\n')) {
        ++line_;
        col_ = 1;
    } else if (c == '\r') {
        // the '\n' of a CR LF pair ends the line
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        ++col_;  // continuation bytes of a UTF-8 character do not count
    }
}

void Lexer::Fail(int line, int col, std::string message) const {
    throw SyntaxError{line, col, std::move(message)};
}

// Loops because blanks and comments may alternate any number of times. Each byte up to the space,
// tabs and control bytes included, counts as a blank.
void Lexer::SkipBlanksAndComments() {
    for (;;) {
        const char c = Peek();
        // A NUL byte inside the text still has pos_ below the size, so it is skipped as a blank
        // rather than taken as the end.
        if (c == '\0' && pos_ >= src_.size()) return;
        if (static_cast<unsigned char>(c) <= ' ') {
            Advance();
        } else if (c == '/' && Peek(1) == '/') {
            while (pos_ < src_.size() && Peek() != '\n' && Peek() != '\r') Advance();
        } else if (c == '{') {
            // Braces do not nest: the first '}' closes the comment. An unclosed comment is
            // reported where it opened, not at the end of the text.
            const int l = line_, k = col_;
            while (pos_ < src_.size() && Peek() != '}') Advance();
            if (pos_ >= src_.size()) Fail(l, k, "незакрытый комментарий '{'");
            Advance();
        } else if (c == '(' && Peek(1) == '*') {
            const int l = line_, k = col_;
            Advance();
            Advance();
            while (pos_ < src_.size() && !(Peek() == '*' && Peek(1) == ')')) Advance();
            if (pos_ >= src_.size()) Fail(l, k, "незакрытый комментарий '(*'");
            Advance();
            Advance();
        } else {
            return;
        }
    }
}

Token Lexer::LexNumber() {
    Token t;
    t.line = line_;
    t.col = col_;
    const size_t start = pos_;
    // A hex literal fails when the value before a shift is already above UINT64_MAX >> 4, since
    // the shift would drop its top bits; a 17th significant hex digit therefore fails.
    if (Peek() == '$') {
        Advance();
        if (!IsHexDigit(Peek())) Fail(t.line, t.col, "ожидается шестнадцатеричная цифра после '$'");
        uint64_t v = 0;
        while (IsHexDigit(Peek())) {
            const char c = Lower(Peek());
            const unsigned digit = IsDigit(c) ? unsigned(c - '0') : unsigned(c - 'a' + 10);
            if (v > (UINT64_MAX >> 4)) Fail(t.line, t.col, "слишком большое число");
            v = (v << 4) | digit;
            Advance();
        }
        t.kind = Tok::IntLit;
        t.ivalue = v;
        t.text.assign(src_.substr(start, pos_ - start));
        return t;
    }
    while (IsDigit(Peek())) Advance();
    bool real = false;
    // "1..5" is a range: the first dot only starts a fraction when a digit follows
    if (Peek() == '.' && IsDigit(Peek(1))) {
        real = true;
        Advance();
        while (IsDigit(Peek())) Advance();
    }
    // The exponent is taken only when a digit follows the 'e' and its optional sign. In "2e+"
    // nothing is consumed, and the check below then rejects the 'e'.
    if (Peek() == 'e' || Peek() == 'E') {
        const size_t sign = (Peek(1) == '+' || Peek(1) == '-') ? 1 : 0;
        if (IsDigit(Peek(1 + sign))) {
            real = true;
            Advance();
            if (sign) Advance();
            while (IsDigit(Peek())) Advance();
        }
    }
    t.text.assign(src_.substr(start, pos_ - start));
    // This failure is reported at the offending character, not at the start of the number, so
    // "12abc" points at the 'a'.
    if (IsIdentStart(Peek())) Fail(line_, col_, "недопустимый символ в числе");
    if (real) {
        t.kind = Tok::RealLit;
        t.dvalue = ReadDecimal(t.text.c_str());
    } else {
        uint64_t v = 0;
        for (char c : t.text) {
            const unsigned digit = unsigned(c - '0');
            // v * 10 + digit fits in 64 bits exactly when v <= (UINT64_MAX - digit) / 10 in
            // integer division, so the test rejects the value before it wraps.
            if (v > (UINT64_MAX - digit) / 10) Fail(t.line, t.col, "слишком большое число");
            v = v * 10 + digit;
        }
        t.kind = Tok::IntLit;
        t.ivalue = v;
    }
    return t;
}

// string = ( "'" { char | "''" } "'" | "#" digits ) { ... }
Token Lexer::LexString() {
    Token t;
    t.kind = Tok::StrLit;
    t.line = line_;
    t.col = col_;
    for (;;) {
        if (Peek() == '\'') {
            const int l = line_, k = col_;
            Advance();
            for (;;) {
                if (pos_ >= src_.size() || Peek() == '\n' || Peek() == '\r')
                    Fail(l, k, "незакрытая строка");
                if (Peek() == '\'') {
                    if (Peek(1) == '\'') {
                        t.text += '\'';
                        Advance();
                        Advance();
                        continue;
                    }
                    Advance();
                    break;
                }
                t.text += Peek();
                Advance();
            }
        } else if (Peek() == '#') {
            const int l = line_, k = col_;
            Advance();
            unsigned v = 0;
            if (Peek() == '$') {
                Advance();
                if (!IsHexDigit(Peek())) Fail(l, k, "ожидается код символа после '#'");
                while (IsHexDigit(Peek())) {
                    const char c = Lower(Peek());
                    v = v * 16 + (IsDigit(c) ? unsigned(c - '0') : unsigned(c - 'a' + 10));
                    // Checked after each digit, which keeps v small and rejects #256 or #$100 at
                    // once; leading zeros pass, so #0065 is code 65.
                    if (v > 255) Fail(l, k, "код символа больше 255");
                    Advance();
                }
            } else {
                if (!IsDigit(Peek())) Fail(l, k, "ожидается код символа после '#'");
                while (IsDigit(Peek())) {
                    v = v * 10 + unsigned(Peek() - '0');
                    if (v > 255) Fail(l, k, "код символа больше 255");
                    Advance();
                }
            }
            t.text += static_cast<char>(v);
        } else {
            return t;
        }
    }
}

// At the end of the text the End token carries the position after the last blank or comment.
Token Lexer::Next() {
    SkipBlanksAndComments();
    Token t;
    t.line = line_;
    t.col = col_;
    if (pos_ >= src_.size()) {
        t.kind = Tok::End;
        return t;
    }
    const char c = Peek();
    if (IsIdentStart(c)) {
        while (IsIdentStart(Peek()) || IsDigit(Peek())) {
            t.text += Lower(Peek());
            Advance();
        }
        t.kind = Tok::Ident;
        for (const Keyword& k : kKeywords) {
            if (t.text == k.text) {
                t.kind = k.kind;
                break;
            }
        }
        return t;
    }
    if (IsDigit(c) || c == '$') return LexNumber();
    if (c == '\'' || c == '#') return LexString();

    // Copies the source slice as the token's text and advances past it; two-character symbols are
    // tested before their one-character prefixes.
    auto sym = [&](Tok kind, int len) {
        t.kind = kind;
        t.text.assign(src_.substr(pos_, len));
        for (int i = 0; i < len; ++i) Advance();
        return t;
    };
    switch (c) {
        case '+': return sym(Tok::Plus, 1);
        case '-': return sym(Tok::Minus, 1);
        case '*': return sym(Tok::Star, 1);
        case '/': return sym(Tok::Slash, 1);
        case '=': return sym(Tok::Eq, 1);
        case '<':
            if (Peek(1) == '>') return sym(Tok::Ne, 2);
            if (Peek(1) == '=') return sym(Tok::Le, 2);
            return sym(Tok::Lt, 1);
        case '>':
            if (Peek(1) == '=') return sym(Tok::Ge, 2);
            return sym(Tok::Gt, 1);
        case ':':
            if (Peek(1) == '=') return sym(Tok::Assign, 2);
            return sym(Tok::Colon, 1);
        case '(': return sym(Tok::LParen, 1);
        case ')': return sym(Tok::RParen, 1);
        case '[': return sym(Tok::LBracket, 1);
        case ']': return sym(Tok::RBracket, 1);
        case ';': return sym(Tok::Semicolon, 1);
        case ',': return sym(Tok::Comma, 1);
        case '.':
            if (Peek(1) == '.') return sym(Tok::DotDot, 2);
            return sym(Tok::Dot, 1);
        default: break;
    }
    // A byte from 0x80 up is only one part of a UTF-8 character, so the message names no character
    // in that case.
    if (static_cast<unsigned char>(c) >= 0x80)
        Fail(t.line, t.col, "недопустимый символ вне комментария или строки");
    Fail(t.line, t.col, std::string("недопустимый символ '") + c + "'");
}

// Kinds without a fixed spelling here fall back to the keyword table, quoted. Any other kind gives
// "?".
std::string TokName(Tok kind) {
    switch (kind) {
        case Tok::End: return "конец текста";
        case Tok::Ident: return "идентификатор";
        case Tok::IntLit: return "целое число";
        case Tok::RealLit: return "вещественное число";
        case Tok::StrLit: return "строка";
        case Tok::Plus: return "'+'";
        case Tok::Minus: return "'-'";
        case Tok::Star: return "'*'";
        case Tok::Slash: return "'/'";
        case Tok::Eq: return "'='";
        case Tok::Ne: return "'<>'";
        case Tok::Lt: return "'<'";
        case Tok::Gt: return "'>'";
        case Tok::Le: return "'<='";
        case Tok::Ge: return "'>='";
        case Tok::Assign: return "':='";
        case Tok::LParen: return "'('";
        case Tok::RParen: return "')'";
        case Tok::LBracket: return "'['";
        case Tok::RBracket: return "']'";
        case Tok::Semicolon: return "';'";
        case Tok::Colon: return "':'";
        case Tok::Comma: return "','";
        case Tok::Dot: return "'.'";
        case Tok::DotDot: return "'..'";
        default: break;
    }
    for (const Keyword& k : kKeywords)
        if (k.kind == kind) return std::string("'") + k.text + "'";
    return "?";
}

// Identifiers and numbers are named with their source text. A string literal is named by kind
// alone, without its contents.
std::string Describe(const Token& t) {
    switch (t.kind) {
        case Tok::Ident: return "идентификатор '" + t.text + "'";
        case Tok::IntLit:
        case Tok::RealLit: return "число " + t.text;
        case Tok::StrLit: return "строка";
        default: return TokName(t.kind);
    }
}

}  // namespace silotherm::procedure
