// The graph settings dialog "Параметры графиков" (TfmGraphParam): the
// temperature axis (automatic, or a minimum and a maximum) and, on one tab
// per sensor number, the line's width and colour and whether and how its
// measured points are marked. It edits a copy; Store writes the axis and the
// lines of the tabs back after "Сохранить".
#pragma once

#include <QDialog>
#include <vector>

#include "settings/appsettings.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QSpinBox;
class QTabWidget;

namespace silotherm {

class TColourButton;

inline constexpr int kMaxLineWidth = 20;
inline constexpr int kPointStyles = 7;

class TfmGraphParam : public QDialog {
    Q_OBJECT
public:
    // Tabs "Датчик №1".."Датчик №n" for the sensors of a suspension (at most
    // the positions the settings keep).
    TfmGraphParam(const AppSettings& settings, int sensorsPerSilos, QWidget* parent = nullptr);

    int TabCount() const { return static_cast<int>(lines_.size()); }
    bool Automatic() const;
    double Minimum() const;
    double Maximum() const;
    GraphLineStyle Line(int index) const;

    // "Мин шкалы Т", "Макс шкалы Т" and the line of every tab.
    void Store(AppSettings& settings) const;

private:
    struct LineTab {
        QSpinBox* width;
        TColourButton* colour;
        QCheckBox* points;
        QGroupBox* shapes;
        QButtonGroup* shape;
    };
    // The box was clicked: 0..0 for automatic, -1..1 for set limits.
    void AutomaticClicked(bool on);
    // The minimum no higher than the maximum; the box ticked exactly when
    // both are 0; the numbers editable only without it.
    void Normalise();

    QCheckBox* chAuto_;
    QDoubleSpinBox* edMin_;
    QDoubleSpinBox* edMax_;
    QTabWidget* tabs_;
    std::vector<LineTab> lines_;
};

}  // namespace silotherm
