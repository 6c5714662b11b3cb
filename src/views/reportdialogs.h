// The report's small dialogs: the temperature range of the range protocol
// ("Диапазон температур"), the heading's time when it is typed by hand
// ("Протокол температур на") and the print colours ("Цвета печати").
// Modal, main thread; each reads its values on opening and hands them back
// only when confirmed.
#pragma once

#include <QDialog>
#include <array>

#include "common/datetime.h"
#include "settings/appsettings.h"

class QDateEdit;
class QSpinBox;
class QTimeEdit;

namespace silotherm {

class TColourButton;

class TfmSelTemperature : public QDialog {
    Q_OBJECT
public:
    TfmSelTemperature(int minimum, int maximum, QWidget* parent = nullptr);
    int Minimum() const;
    int Maximum() const;
    QSpinBox* MinimumEdit() const { return edMin_; }
    QSpinBox* MaximumEdit() const { return edMax_; }

private:
    QSpinBox* edMin_;
    QSpinBox* edMax_;
};

class TfmReportTime : public QDialog {
    Q_OBJECT
public:
    TfmReportTime(TDateTime time, QWidget* parent = nullptr);
    // The chosen date with the time of day of "Время".
    TDateTime Time() const;
    QDateEdit* DateEdit() const { return edDate_; }
    QTimeEdit* TimeEdit() const { return edTime_; }

private:
    QDateEdit* edDate_;
    QTimeEdit* edTime_;
};

class TfmPrintColor : public QDialog {
    Q_OBJECT
public:
    TfmPrintColor(const PrintColours& colours, QWidget* parent = nullptr);
    PrintColours Colours() const;
    // Maximum, set-points 1..3, break, short circuit, rate.
    const std::array<TColourButton*, 7>& Buttons() const { return buttons_; }

private:
    std::array<TColourButton*, 7> buttons_{};
};

}  // namespace silotherm
