#include "app/application.h"

#include <QLocale>

#include "app/programinfo.h"
#include "common/msgline.h"

namespace silotherm {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(InternalName());
    setApplicationDisplayName(ProductName());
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

void UseProgramLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

}  // namespace silotherm
