// The port's settings dialog (what the port's Configure shows): baud rate,
// data bits, parity and stop bits of the named device.
#pragma once

#include <QDialog>
#include <string>

#include "serial/portparams.h"

class QComboBox;

namespace silotherm {

class TfmPortParams : public QDialog {
    Q_OBJECT
public:
    TfmPortParams(const QString& device, const TPortParametrs& params, QWidget* parent = nullptr);
    // The parameters with the dialog's four fields; the rest as given.
    TPortParametrs Params() const;

    QComboBox* BaudRate() const { return cbBaud_; }

private:
    TPortParametrs params_;
    QComboBox* cbBaud_;
    QComboBox* cbBits_;
    QComboBox* cbParity_;
    QComboBox* cbStop_;
};

// True when the operator confirmed; params then holds the new values.
bool ConfigurePortDialog(QWidget* parent, const std::string& device, TPortParametrs& params);

}  // namespace silotherm
