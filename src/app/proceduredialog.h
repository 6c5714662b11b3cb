// The procedure editor "Процедура расчета температуры" (TfmProcedure): the
// calculation procedure in a fixed-pitch editor with Pascal colouring
// (comments olive and italic, numbers navy, strings purple, key words bold),
// "Проверить", which compiles the text as a poll would and shows the
// interpreter's message with its line and column (the cursor goes there),
// and OK / Cancel. OK takes the text as it stands, unless it is longer than a
// procedure may be (procedurestore.h): then the dialog stays open and says so
// in red under the editor.
#pragma once

#include <QDialog>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QLabel;
class QPlainTextEdit;

namespace silotherm {

class TProcedureHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TProcedureHighlighter(QTextDocument* document);

    static QColor CommentColour();  // olive
    static QColor NumberColour();   // navy
    static QColor StringColour();   // purple

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat comment_;
    QTextCharFormat number_;
    QTextCharFormat string_;
    QTextCharFormat keyword_;
};

// What "Проверить" found: empty message and line 0 when the text compiles.
struct ProcedureCheck {
    bool ok = false;
    QString message;
    int line = 0;  // 1-based; 0: no place
    int column = 0;
};
ProcedureCheck CheckProcedure(const QString& text);

class TfmProcedure : public QDialog {
    Q_OBJECT
public:
    TfmProcedure(const QString& text, QWidget* parent = nullptr);

    QString Text() const;
    // "Проверить": the result shows under the editor.
    ProcedureCheck Check();
    // A red message under the editor.
    void ShowProblem(const QString& message);

    void accept() override;

    QPlainTextEdit* Editor() const { return edText_; }
    QLabel* CheckLabel() const { return lbCheck_; }

private:
    void ShowResult(const QString& message, bool ok);

    QPlainTextEdit* edText_;
    QLabel* lbCheck_;
};

}  // namespace silotherm
