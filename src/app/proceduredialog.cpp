/*
 * Provides Pascal syntax colouring, a compile check and the editor dialog for the calculation
 * procedure. The highlighter scans each line left to right and carries an unfinished brace or (*
 * *) comment into the next line through the block state. CheckProcedure first applies the size
 * bounds, then compiles, turning a compile error into a message with a line and column. The dialog
 * converts line breaks to LF for editing and back to CR LF in Text(). Check() moves the cursor to
 * the reported place, while OK enforces only the bounds.
 */
#include "app/proceduredialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QVBoxLayout>

#include "procedure/psexpress.h"
#include "settings/procedurestore.h"

namespace silotherm {

namespace {

// Block states: inside a comment that goes on past the line.
constexpr int kPlain = 0;
constexpr int kInBrace = 1;  // { ... }
constexpr int kInStar = 2;   // (* ... *)

// The list is built once on first use. Matching is case-insensitive, so "BEGIN" and "Begin" are
// bold too.
const QStringList& Keywords() {
    static const QStringList words = {
        "and",   "array", "begin",    "case",     "const",  "div",   "do",    "downto", "else",  "end",
        "for",   "function", "if",    "in",       "mod",    "not",   "of",    "or",     "procedure",
        "program", "record", "repeat", "result",  "shl",    "shr",   "then",  "to",     "type",  "until",
        "var",   "while", "with",     "xor",      "exit",   "break", "continue", "true", "false"};
    return words;
}

// isLetterOrNumber also accepts non-Latin letters, so Cyrillic identifiers are scanned as one
// word.
bool IdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

TProcedureHighlighter::TProcedureHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    comment_.setForeground(CommentColour());
    comment_.setFontItalic(true);
    number_.setForeground(NumberColour());
    string_.setForeground(StringColour());
    keyword_.setFontWeight(QFont::Bold);
}

QColor TProcedureHighlighter::CommentColour() { return QColor(0x80, 0x80, 0x00); }
QColor TProcedureHighlighter::NumberColour() { return QColor(0x00, 0x00, 0x80); }
QColor TProcedureHighlighter::StringColour() { return QColor(0x80, 0x00, 0x80); }

void TProcedureHighlighter::highlightBlock(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    // previousBlockState() is -1 for a block never highlighted. Only the two comment states carry
    // over, and everything else starts plain.
    int state = previousBlockState() == kInBrace || previousBlockState() == kInStar ? previousBlockState() : kPlain;
    // The block is marked plain first, so the early return on a // comment leaves the next line
    // plain.
    setCurrentBlockState(kPlain);
    while (i < n) {
        if (state == kInBrace || state == kInStar) {
            const qsizetype end = state == kInBrace ? text.indexOf(QLatin1Char('}'), i)
                                                    : text.indexOf(QStringLiteral("*)"), i);
            // With no closer on this line, the rest of it is comment and the state passes on. A
            // changed state makes Qt rehighlight the following lines.
            if (end < 0) {
                setFormat(static_cast<int>(i), static_cast<int>(n - i), comment_);
                setCurrentBlockState(state);
                return;
            }
            // For "{ x }" with i = 0, end is 4 and stop is 5, so the closing brace is coloured
            // too.
            const qsizetype stop = end + (state == kInBrace ? 1 : 2);
            setFormat(static_cast<int>(i), static_cast<int>(stop - i), comment_);
            i = stop;
            state = kPlain;
            continue;
        }
        const QChar c = text[i];
        if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('/')) {
            setFormat(static_cast<int>(i), static_cast<int>(n - i), comment_);
            return;
        }
        // i is not advanced, so the next pass searches for '}' starting at this brace and colours
        // the brace itself. "{}" thus closes on the same line.
        if (c == QLatin1Char('{')) {
            state = kInBrace;
            continue;
        }
        // Both opening characters are skipped before the search for "*)", so "(*)" does not close
        // itself.
        if (c == QLatin1Char('(') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            state = kInStar;
            setFormat(static_cast<int>(i), 2, comment_);
            i += 2;
            continue;
        }
        // A doubled quote stays inside the string, so 'it''s' is coloured as one string. An
        // unterminated string runs to the end of the line.
        if (c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            while (j < n) {
                if (text[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && text[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            setFormat(static_cast<int>(i), static_cast<int>(j - i), string_);
            i = j;
            continue;
        }
        // A # followed by digits is a Pascal character code such as #13, and it gets the string
        // colour.
        if (c == QLatin1Char('#') && i + 1 < n && text[i + 1].isDigit()) {
            qsizetype j = i + 1;
            while (j < n && text[j].isDigit()) ++j;
            setFormat(static_cast<int>(i), static_cast<int>(j - i), string_);
            i = j;
            continue;
        }
        // A $ starts a hexadecimal number. A dot is taken only before a digit, so "3.14" is one
        // number while "1..5" stops after "1".
        if (c.isDigit() || (c == QLatin1Char('$') && i + 1 < n && text[i + 1].isLetterOrNumber())) {
            qsizetype j = i + 1;
            while (j < n && (text[j].isLetterOrNumber() ||
                             (text[j] == QLatin1Char('.') && j + 1 < n && text[j + 1].isDigit())))
                ++j;
            setFormat(static_cast<int>(i), static_cast<int>(j - i), number_);
            i = j;
            continue;
        }
        // Identifiers are only bolded when they are keywords, and other words keep the default
        // format.
        if (IdentChar(c)) {
            qsizetype j = i + 1;
            while (j < n && IdentChar(text[j])) ++j;
            if (Keywords().contains(text.mid(i, j - i), Qt::CaseInsensitive))
                setFormat(static_cast<int>(i), static_cast<int>(j - i), keyword_);
            i = j;
            continue;
        }
        // Any other character, such as an operator or a blank, is left unformatted.
        ++i;
    }
    setCurrentBlockState(state);
}

ProcedureCheck CheckProcedure(const QString& text) {
    ProcedureCheck result;
    // Beyond the bounds a poll would refuse it; compiling it could take long.
    if (const std::string bounds = ProcedureBoundsError(text.toStdString()); !bounds.empty()) {
        result.message = QString::fromStdString(bounds);
        return result;
    }
    // Errors from the compiler carry a place. Other exceptions give only a message, and line stays
    // 0.
    try {
        CompileProcedureUncached(text.toStdString());
        result.ok = true;
        result.message = QStringLiteral("Ошибок не найдено");
    } catch (const EPSCompileError& e) {
        result.message = QString::fromUtf8(e.what());
        result.line = e.Line();
        result.column = e.Col();
    } catch (const std::exception& e) {
        result.message = QString::fromUtf8(e.what());
    }
    return result;
}

// The dialog is given the stored procedure text, which it converts for editing.
TfmProcedure::TfmProcedure(const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmProcedure"));
    setWindowTitle(QStringLiteral("Процедура расчета температуры"));
    edText_ = new QPlainTextEdit(this);
    edText_->setObjectName(QStringLiteral("edText"));
    edText_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edText_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QString plain = text;
    // CR LF must become LF before lone CRs are replaced; in the other order, "\r\n" would turn
    // into two line breaks.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    edText_->setPlainText(plain);
    // The highlighter is parented to the document, which deletes it, so no pointer is kept.
    new TProcedureHighlighter(edText_->document());
    lbCheck_ = new QLabel(this);
    lbCheck_->setObjectName(QStringLiteral("lbCheck"));
    lbCheck_->setWordWrap(true);
    lbCheck_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* check = buttons->addButton(QStringLiteral("Проверить"), QDialogButtonBox::ActionRole);
    check->setObjectName(QStringLiteral("btCheck"));
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("btOK"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btCancel"));
    connect(check, &QPushButton::clicked, this, [this] { Check(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edText_, 1);
    layout->addWidget(lbCheck_);
    layout->addWidget(buttons);
    resize(640, 480);
}

// The editor keeps the line breaks of the stored procedure as CR LF.
QString TfmProcedure::Text() const {
    // Every LF becomes CR LF, so "a\nb" returns as "a\r\nb".
    QString text = edText_->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

// The WindowText palette colour makes the message green on success and red otherwise.
void TfmProcedure::ShowResult(const QString& message, bool ok) {
    lbCheck_->setText(message);
    QPalette palette = lbCheck_->palette();
    palette.setColor(QPalette::WindowText, ok ? QColor(0, 128, 0) : QColor(255, 0, 0));
    lbCheck_->setPalette(palette);
}

void TfmProcedure::ShowProblem(const QString& message) { ShowResult(message, false); }

// Only the bounds are enforced here. A text that fails to compile can still be accepted.
void TfmProcedure::accept() {
    if (const std::string bounds = ProcedureBoundsError(Text().toStdString()); !bounds.empty()) {
        ShowProblem(QString::fromStdString(bounds));
        return;
    }
    QDialog::accept();
}

ProcedureCheck TfmProcedure::Check() {
    const ProcedureCheck result = CheckProcedure(Text());
    QString shown = result.message;
    if (result.line > 0)
        shown += QStringLiteral("\nСтрока %1, позиция %2").arg(result.line).arg(result.column);
    ShowResult(shown, result.ok);
    if (result.line > 0) {
        // The reported line is 1-based and block numbers are 0-based. A line beyond the document
        // gives an invalid block, and the cursor stays where it was.
        const QTextBlock block = edText_->document()->findBlockByNumber(result.line - 1);
        if (block.isValid()) {
            QTextCursor cursor(block);
            // block.length() counts the paragraph separator, so the cursor stops at most at the
            // line end. For column 50 on "abc", the move is 3 characters. For column 0, it is 0.
            cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                                std::clamp(result.column - 1, 0, std::max(block.length() - 1, 0)));
            edText_->setTextCursor(cursor);
            edText_->setFocus();
        }
    }
    return result;
}

}  // namespace silotherm
