// Shared helpers of the window tests.
#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

namespace guitest {

// Saves what the widget renders as <build>/screenshots/<name>.png, so that
// anyone can look at what the test saw. Returns the path.
inline QString SaveScreenshot(QWidget* widget, const QString& name) {
    QString dir = qEnvironmentVariable("SILOTHERM_SCREENSHOT_DIR");
    if (dir.isEmpty()) dir = QDir::tempPath() + "/silotherm-screenshots";
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    widget->grab().save(path);
    return path;
}

}  // namespace guitest
