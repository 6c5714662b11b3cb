// Accelerator letters of the menus: Alt and the underlined letter opens a
// menu of the menu bar, the letter alone runs an item of an open menu.
//
// The captions stay what they are everywhere else (message lines, settings
// and tests compare them): the mark lives only in the text the menu shows,
// and MenuCaption reads the caption back from it. A text given to an item
// from outside (a building's caption) has its '&' doubled (EscapeCaption)
// before it goes into a menu.
//
// Main thread only.
#pragma once

#include <QList>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace silotherm {

// Marks one character of every item of the menu, unique within the menu
// ignoring letter case: the first free initial of a word, else a free
// Cyrillic letter, else any free letter, else a free digit; an item whose
// characters are all taken (a long list built at run time) stays unmarked.
// Submenus get their own letters. Run it again after the items change.
void AssignAccelerators(QMenu* menu);
// The same for the items of a context menu made of a widget's actions.
void AssignAccelerators(const QList<QAction*>& items);
// The titles of the bar, then every menu under it.
void AssignAccelerators(QMenuBar* bar);

// The item's caption without the mark.
QString MenuCaption(const QAction* action);

// A caption as a menu item's text: every '&' doubled, nothing marked.
QString EscapeCaption(const QString& caption);

// The character the item is reached by (upper case), or a null QChar.
QChar AcceleratorOf(const QAction* action);

}  // namespace silotherm
