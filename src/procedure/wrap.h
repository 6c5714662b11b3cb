// Turns the operator's procedure text into the function the compiler sees,
// and maps positions in that function back to the operator's own text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace silotherm::procedure {

struct SourcePos {
    int line = 1;
    int col = 1;
};

class WrappedText {
public:
    // The text as compiled: lines joined with CR LF.
    const std::string& Code() const { return code_; }
    // Position in the operator's text of a position in Code(). Positions on
    // the lines the wrapping added go to the start of the text (the header and
    // an inserted "begin") or just past its end (an appended "end;").
    SourcePos ToOperator(int line, int col) const;
    bool WrappedAsExpression() const { return expression_; }

private:
    friend WrappedText Wrap(std::string_view operatorText);

    struct LineOrigin {
        enum Kind { Operator, Header, After } kind = Operator;
        int line = 1;       // in the operator's text
        int colShift = 0;   // operator column = compiled column + colShift
        int minCol = 1;     // columns before this belong to the wrapping
    };
    std::string code_;
    std::vector<LineOrigin> lines_;
    SourcePos end_;
    bool expression_ = false;
};

// Trims blanks and line breaks at both ends; a text without "result" anywhere
// (comments included, any case) is an expression and becomes "result:=" +
// text + ";"; "function main : Variant;" goes in front; a text without "begin"
// (any case) gets "begin" as its second line and "end;" as its last.
WrappedText Wrap(std::string_view operatorText);

}  // namespace silotherm::procedure
