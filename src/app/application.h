// The Qt application of the program: an error that escapes an event handler
// on the main thread becomes a red message line, never a dialog and never
// the end of the program. The Russian notation (decimal comma, day.month)
// is the widgets' locale, and Qt's own dialogs speak Russian.
#pragma once

#include <QApplication>

namespace silotherm {

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The program's locale for every widget, Russian, Russia (dates as
// 14.09.2023, the decimal comma), and Qt's own texts in Russian. Call it
// once the application object exists.
void UseProgramLocale();

}  // namespace silotherm
