// What the program says about itself: its name and version (the About window,
// the caption), its icon (painted, so that it needs no image plug-in), the
// icon with the indicator's state laid over it, and the MD5 digest of the
// program file.
#pragma once

#include <QIcon>
#include <QString>

namespace silotherm {

QString ProductName();        // the caption
QString ProgramVersion();     // "0.1.0"
QString InternalName();       // "silotherm"
QString ProgramTrademark();
QString ProgramCopyright();

QIcon ProgramIcon();
// The program icon with the indicator state over it: 0 green, 1 yellow,
// 2 red, anything else none.
QIcon IndicatorIcon(int state);
// The icon of an indicator level (0 green, 1 yellow, 2 red) in the
// notification dialog: the indicator's disc alone.
QIcon LevelIcon(int level);
// The port image of the port menus.
QIcon PortIcon();

// 32 upper-case hexadecimal digits; empty when the file cannot be read.
QString FileMd5Hex(const QString& path);

}  // namespace silotherm
