// "Управление местным блоком" (TfmMBDrive): switches one local unit on or off
// through the commutator, up to 15 attempts, the request frames in blue and
// the last buffer in green among the message lines, each attempt's outcome
// in the result label. Made once and shown again and again; Prepare before
// every showing.
//
// Threads: main thread; the attempts run off it (RunPortWork) and hand their
// label texts back through pendingResult_ (under resultLock_), as plain
// bytes: a QString shared across the threads would be freed on one thread
// after a count the other changed inside Qt, out of the ThreadSanitizer's
// sight.
#pragma once

#include <QDialog>
#include <cstdint>
#include <mutex>
#include <string>

class QLabel;
class QPushButton;
class QSpinBox;

namespace silotherm {

class TCommPort;

inline constexpr int kSwitchAttempts = 15;

class TfmMBDrive : public QDialog {
    Q_OBJECT
public:
    explicit TfmMBDrive(QWidget* parent = nullptr);

    // The units 1..`units`, the port, the reply wait of the data request,
    // and the no-port mode (nothing is sent; the sample reply answers). The
    // result label is cleared.
    void Prepare(int units, TCommPort* port, uint16_t waitMs, bool noCom);

    // "Включить" (true) or "Отключить" (false) for the unit in the field.
    void Switch(bool on);

    QSpinBox* UnitField() const { return edMB_; }
    QLabel* ResultLabel() const { return lbResult_; }

private:
    void SetResult(const QString& text);
    // Queued by name from the exchange thread: shows the newest text.
    Q_INVOKABLE void ShowPendingResult();

    QSpinBox* edMB_ = nullptr;
    QPushButton* btOn_ = nullptr;
    QPushButton* btOff_ = nullptr;
    QLabel* lbResult_ = nullptr;
    TCommPort* port_ = nullptr;
    uint16_t waitMs_ = 300;
    bool noCom_ = false;
    std::mutex resultLock_;
    std::string pendingResult_;
};

}  // namespace silotherm
