/*
 * Chooses and writes menu mnemonics. For each item, AssignAccelerators recovers the plain caption
 * from its current text with MenuCaption, picks a character that is still free in that list, and
 * rewrites the text with that character marked and every other '&' doubled. Submenus recurse with
 * a fresh set of taken characters. Because choices start from the captions rather than from
 * earlier marks, a repeated run over the same items in the same order gives the same letters.
 */
#include "app/accelerators.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <functional>

namespace silotherm {

namespace {

bool IsCyrillic(QChar c) { return c.script() == QChar::Script_Cyrillic; }

// The position of the character to mark in `caption`, or -1.
qsizetype ChooseAccelerator(const QString& caption, const QSet<QChar>& taken) {
    // `taken` holds upper-case characters, so 'ф' counts as taken once "Файл" has used 'Ф'.
    const auto free = [&](qsizetype i) { return !taken.contains(caption[i].toUpper()); };
    // Every position is tried against one pass before the next pass starts, and the leftmost free
    // match wins. With 'С' taken, "Сохранить как" gets the 'к' of "как" in the first pass.
    const std::function<bool(qsizetype)> passes[] = {
        [&](qsizetype i) { return caption[i].isLetter() && (i == 0 || !caption[i - 1].isLetterOrNumber()); },
        [&](qsizetype i) { return IsCyrillic(caption[i]) && caption[i].isLetter(); },
        [&](qsizetype i) { return caption[i].isLetter(); },
        [&](qsizetype i) { return caption[i].isDigit(); },
    };
    for (const auto& fits : passes)
        for (qsizetype i = 0; i < caption.size(); ++i)
            if (fits(i) && free(i)) return i;
    return -1;
}

// The shown text: every '&' of the caption doubled, one put before `at`.
QString MarkedText(const QString& caption, qsizetype at) {
    QString out;
    out.reserve(caption.size() + 4);
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // An `at` of -1 never matches, which is how EscapeCaption gets no mark. Only letters and
        // digits are ever chosen, so the mark never lands on a '&'.
        if (i == at) out += QLatin1Char('&');
        out += caption[i];
        // Doubling makes a literal '&' show as itself: "A&B" becomes "A&&B".
        if (caption[i] == QLatin1Char('&')) out += QLatin1Char('&');
    }
    return out;
}

}  // namespace

void AssignAccelerators(const QList<QAction*>& actions) {
    QSet<QChar> taken;
    for (QAction* action : actions) {
        // Separators take no letter and keep their text.
        if (action->isSeparator()) continue;
        const QString caption = MenuCaption(action);
        const qsizetype at = ChooseAccelerator(caption, taken);
        // An item that found no free character is left unmarked and reserves nothing.
        if (at >= 0) taken.insert(caption[at].toUpper());
        const QString text = MarkedText(caption, at);
        // The action's text is set only when it differs, so items that are already right are left
        // untouched.
        if (action->text() != text) action->setText(text);
        // The submenu gets its own empty set, since a letter only has to be unique within one
        // menu.
        if (QMenu* sub = action->menu()) AssignAccelerators(sub);
    }
}

void AssignAccelerators(QMenu* menu) {
    if (menu) AssignAccelerators(menu->actions());
}

// The bar's titles share one set, and each title's menu is reached through the recursion on
// action->menu().
void AssignAccelerators(QMenuBar* bar) {
    if (bar) AssignAccelerators(bar->actions());
}

QString MenuCaption(const QAction* action) {
    if (!action) return {};
    const QString text = action->text();
    QString caption;
    caption.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "&&" is one '&' of the caption; a lone '&' is the mark.
        if (text[i] == QLatin1Char('&') && ++i == text.size()) break;
        caption += text[i];
    }
    return caption;
}

QString EscapeCaption(const QString& caption) { return MarkedText(caption, -1); }

QChar AcceleratorOf(const QAction* action) {
    if (!action) return {};
    // Qt's mnemonic parsing gives Alt plus the key. For a letter, the key code is the code of the
    // upper-case character.
    const QKeySequence key = QKeySequence::mnemonic(action->text());
    if (key.isEmpty()) return {};
    return QChar(static_cast<char16_t>(key[0].key()));
}

}  // namespace silotherm
