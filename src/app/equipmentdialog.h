// "Используемое оборудование" (TfmControllers): the polling pauses and reply
// waits of the sensor poll (page "Контроллеры силосов") and the
// data-collection controller (page "Контроллер сбора данных"): its address,
// clock, archive and numbered parameters, read and written over the main
// window's port. The page open when "Сохранить" confirms is the kind of
// polling; the second page's tab shows only while that kind is the stored
// one.
//
// Every exchange runs off the window's thread (RunPortWork); a failure ends
// the button's work as a red message line. The parameter and clock fields are
// never stored: they carry values to and from the controller only.
//
// Threads: main thread only.
#pragma once

#include <QDialog>
#include <QHash>
#include <vector>

#include "settings/appsettings.h"

class QAbstractSpinBox;
class QDateEdit;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace silotherm {

class TCommPort;

class TfmControllers : public QDialog {
    Q_OBJECT
public:
    TfmControllers(const AppSettings& settings, TCommPort& port, QWidget* parent = nullptr);

    // Page-0 fields, the address, the clear-archive wait, the silos per
    // request and the open page ("Контроллер") into the settings.
    void Store(AppSettings& settings) const;

    // The code the read and write actions work on (paramcode.h).
    int CurrentParamCode() const { return paramCode_; }
    QPushButton* ReadButton() const { return btRead_; }
    QPushButton* WriteButton() const { return btWrite_; }

    // The buttons' work, as a click runs it (failures become red lines).
    void RequestAddress();
    void SetAddress();
    void RequestTime();
    void SetTime();
    void ClearArchive();
    void ReadParam();
    void WriteParam();
    void ReadAllParams();
    void WriteAllParams();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildSiloPage(const AppSettings& settings);
    QWidget* BuildCollectorPage(const AppSettings& settings);
    QSpinBox* Spin(const char* name, int min, int max, int value = 0);
    // Receiving the focus makes the field's parameter the current one.
    void WatchFocus(QAbstractSpinBox* field, int code);
    void SetParamCode(int code);
    void RefreshParamActions();

    // a / b gives K whenever a or b changes; K leaving the focus finds a / b.
    void KFromFraction();
    void FractionFromK();

    uint8_t Address() const;
    // Runs one command; false when it failed (reported as a red line).
    bool Guarded(const std::function<void()>& fn);
    void ReadParamCode(int code);
    void WriteParamCode(int code);

    TCommPort& port_;
    int paramCode_ = -1;
    bool settingK_ = false;
    double kOnEntry_ = 0;  // K when its field took the focus
    QHash<QObject*, int> fieldCodes_;

    QTabWidget* pcInDevice_ = nullptr;
    QSpinBox* edCount_ = nullptr;
    QSpinBox* edRetryCount_ = nullptr;
    QSpinBox* edPauseOn_ = nullptr;
    QSpinBox* edPauseOff_ = nullptr;
    QSpinBox* edPauseGetData_ = nullptr;
    QSpinBox* edTOSelect_ = nullptr;
    QSpinBox* edTOGetData_ = nullptr;

    QSpinBox* edAddr_ = nullptr;
    QTimeEdit* edTime_ = nullptr;
    QDateEdit* edDate_ = nullptr;
    QSpinBox* edClrTO_ = nullptr;
    QSpinBox* edMaxGet_ = nullptr;
    QSpinBox* ed332_1_ = nullptr;
    QSpinBox* ed332_2_ = nullptr;
    QSpinBox* ed300_ = nullptr;
    QSpinBox* ed301_ = nullptr;
    QSpinBox* ed302_ = nullptr;
    QSpinBox* ed303_ = nullptr;
    QSpinBox* ed304_1_ = nullptr;
    QSpinBox* ed304_2_ = nullptr;
    QDoubleSpinBox* edK_ = nullptr;
    std::vector<QSpinBox*> ed305_;
    QPushButton* btRead_ = nullptr;
    QPushButton* btWrite_ = nullptr;
};

}  // namespace silotherm
