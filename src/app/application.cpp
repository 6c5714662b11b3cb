#include "app/application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/programinfo.h"
#include "common/msgline.h"

namespace silotherm {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(InternalName());
    // No display name: the platform would add it to every window title, and
    // the main window's caption already starts with the program's name.
    setApplicationVersion(ProgramVersion());
    setDesktopFileName(InternalName());
    setWindowIcon(ProgramIcon());
    UseProgramLocale();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    } catch (...) {
        PostMsgLine("Неизвестная ошибка", msgcolour::kRed);
    }
    return false;
}

void UseProgramLocale() {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    // Qt's own texts (the file dialog, the print preview, standard buttons)
    // from Qt's Russian catalogue; without it they stay English.
    if (!QCoreApplication::instance()) return;
    static QTranslator* qtTexts = nullptr;
    if (qtTexts) return;
    qtTexts = new QTranslator(QCoreApplication::instance());
    if (qtTexts->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
}

}  // namespace silotherm
