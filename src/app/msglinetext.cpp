/*
 * Rewords a message line by cutting the address phrase and naming stations 0 and 1, and prefixes a
 * line with its formatted time.
 */
#include "app/msglinetext.h"

#include "common/datetime.h"

namespace silotherm {

QString RewriteMessageLine(const QString& text) {
    static const QString kTarget = QStringLiteral("для контроллера с адресом");
    QString line = text;
    // The search for the cut is case-sensitive, unlike the replacements that follow; "Нет ответа
    // для контроллера с адресом 3" becomes "Нет ответа ".
    const qsizetype cut = line.indexOf(kTarget);
    if (cut >= 0) line.truncate(cut);
    line.replace(QStringLiteral("контроллера с адресом 0"), QStringLiteral("коммутатора КР-5"), Qt::CaseInsensitive);
    line.replace(QStringLiteral("контроллера с адресом 1"), QStringLiteral("местного блока Л4-17Н"),
                 Qt::CaseInsensitive);
    return line;
}

QString StampedMessageLine(TDateTime when, const QString& text) {
    const TDateTime t = when;
    return QString::fromStdString(FormatDateTime("ddddd hh:nn:ss.zzz", t)) + QStringLiteral(" : ") + text;
}

}  // namespace silotherm
