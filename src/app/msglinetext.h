// How the main window words a message line before it shows and logs it:
// protocol messages name the controller by its address, the operator knows
// the stations by their names.
#pragma once

#include <QString>

#include "common/datetime.h"

namespace silotherm {

// A text that contains "для контроллера с адресом" is cut just before that
// phrase; then every "контроллера с адресом 0" becomes "коммутатора КР-5" and
// every "контроллера с адресом 1" "местного блока Л4-17Н" (letter case
// ignored, the commutator first).
QString RewriteMessageLine(const QString& text);

// "ddddd hh:mm:ss.zzz : " in the program's notation (short date, time with
// milliseconds) followed by the text: how a line stands in the lists.
QString StampedMessageLine(TDateTime when, const QString& text);

}  // namespace silotherm
