// Lexer of the procedure language: identifiers and keywords without regard to
// case, integer (decimal and $hex), real and string literals, the three comment
// forms. Positions are 1-based lines and columns counted in characters of the
// text it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace silotherm::procedure {

enum class Tok : uint8_t {
    End,
    Ident,
    IntLit,
    RealLit,
    StrLit,
    // symbols
    Plus, Minus, Star, Slash, Eq, Ne, Lt, Gt, Le, Ge, Assign,
    LParen, RParen, LBracket, RBracket, Semicolon, Colon, Comma, Dot, DotDot,
    // keywords
    KwAnd, KwArray, KwBegin, KwCase, KwConst, KwDiv, KwDo, KwDownto, KwElse,
    KwEnd, KwFor, KwFunction, KwGoto, KwIf, KwIn, KwLabel, KwMod, KwNil, KwNot,
    KwOf, KwOr, KwProcedure, KwRecord, KwRepeat, KwSet, KwShl, KwShr, KwThen,
    KwTo, KwType, KwUntil, KwVar, KwWhile, KwWith, KwXor,
};

struct Token {
    Tok kind = Tok::End;
    int line = 1;
    int col = 1;
    std::string text;   // identifiers: lower case; strings: the value; else the source text
    uint64_t ivalue = 0;
    long double dvalue = 0.0L;
};

// Thrown by the lexer and the parser; the position is in the text compiled.
struct SyntaxError {
    int line;
    int col;
    std::string message;
};

class Lexer {
public:
    explicit Lexer(std::string_view text) : src_(text) {}
    // Throws SyntaxError for a malformed token or an unterminated comment.
    Token Next();

private:
    void SkipBlanksAndComments();
    char Peek(size_t ahead = 0) const {
        return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0';
    }
    void Advance();
    [[noreturn]] void Fail(int line, int col, std::string message) const;
    Token LexNumber();
    Token LexString();

    std::string_view src_;
    size_t pos_ = 0;
    int line_ = 1;
    int col_ = 1;
};

// A readable name of a token kind for messages ("';'", "'end'", "идентификатор").
std::string TokName(Tok kind);
// How the token shows in a message ("'end'", "идентификатор 'x'", "конец текста").
std::string Describe(const Token& t);

}  // namespace silotherm::procedure
