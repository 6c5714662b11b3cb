/*
 * Restores and saves a window's place in a settings section under the keys Left, Top, Width,
 * Height and State. It also sizes a window on its first start. Restoring reads the size first,
 * because the screen check for the position uses the restored size, and each pair is applied only
 * when both of its keys exist. DialogPlacement ties restore and save to its own lifetime: restore
 * in the constructor, save in the destructor, and nothing at all without a settings file.
 */
#include "views/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "settings/inifile.h"

namespace silotherm {

namespace {

// These values are what SavePlacement writes and RestorePlacement compares under "State".
constexpr int kStateNormal = 0;
constexpr int kStateMaximized = 2;
constexpr int kMaxExtent = 32767;  // larger than any screen; guards a damaged file

// Any overlap with any screen's available area is enough.
bool OnSomeScreen(const QRect& rect) {
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(rect)) return true;
    return false;
}

}  // namespace

void RestorePlacement(QWidget& window, const IniFile& ini, std::string_view section,
                      PlacementParts parts) {
    QSize size = window.size();
    if (parts.size && ini.HasKey(section, "Width") && ini.HasKey(section, "Height")) {
        // The current size is the fallback, and the result is bounded to 1..32767. The window's
        // own limits then apply, so a stored width of 50 with a minimum of 300 restores as 300.
        const int w = static_cast<int>(ini.ReadRange(section, "Width", size.width(), 1, kMaxExtent));
        const int h = static_cast<int>(ini.ReadRange(section, "Height", size.height(), 1, kMaxExtent));
        size = QSize(w, h).expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
        window.resize(size);
    }
    if (ini.HasKey(section, "Left") && ini.HasKey(section, "Top")) {
        const int x = static_cast<int>(ini.ReadRange(section, "Left", window.x(), -kMaxExtent, kMaxExtent));
        const int y = static_cast<int>(ini.ReadRange(section, "Top", window.y(), -kMaxExtent, kMaxExtent));
        // At least a corner of the window must be reachable with the mouse.
        if (OnSomeScreen(QRect(QPoint(x, y), size))) window.move(x, y);
    }
    // Maximised is added to the window's current states instead of replacing them.
    if (parts.state && ini.ReadInteger(section, "State", kStateNormal) == kStateMaximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void FitOnFirstStart(QWidget& window, const IniFile& ini, std::string_view section, double share) {
    // Once a size has been saved, RestorePlacement owns the size and this does nothing.
    if (ini.HasKey(section, "Width") && ini.HasKey(section, "Height")) return;
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // Example: share 0.8 of a 1920×1040 area gives 1536×832, centred in that area.
    const QSize size = QSize(static_cast<int>(area.width() * share), static_cast<int>(area.height() * share))
                           .expandedTo(window.minimumSize())
                           .boundedTo(window.maximumSize());
    window.resize(size);
    window.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void SavePlacement(const QWidget& window, IniFile& ini, std::string_view section,
                   PlacementParts parts) {
    // A maximised window keeps its normal place for the next run.
    const bool maximized = window.isMaximized();
    // For a maximised window the normal geometry is saved, so the next run restores its
    // unmaximised place and size.
    const QRect normal = maximized ? window.normalGeometry() : QRect(window.pos(), window.size());
    ini.WriteInteger(section, "Left", normal.x());
    ini.WriteInteger(section, "Top", normal.y());
    if (parts.size) {
        ini.WriteInteger(section, "Width", normal.width());
        ini.WriteInteger(section, "Height", normal.height());
    }
    if (parts.state) ini.WriteInteger(section, "State", maximized ? kStateMaximized : kStateNormal);
}

DialogPlacement::DialogPlacement(QWidget& dialog, IniFile* ini, std::string section,
                                 PlacementParts parts)
    : dialog_(&dialog), ini_(ini), section_(std::move(section)), parts_(parts) {
    if (ini_) RestorePlacement(dialog, *ini_, section_, parts_);
}

DialogPlacement::~DialogPlacement() {
    // Saving happens when this object is destroyed; without a settings file nothing is written.
    if (ini_ && dialog_) SavePlacement(*dialog_, *ini_, section_, parts_);
}

}  // namespace silotherm
