/*
 * Edits a port's four line settings in a modal dialog. Each combo box starts from the given
 * parameters, and Params() maps the choices back onto a copy of them.
 */
#include "app/portdialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/dialogbuttons.h"
#include "views/dialoglook.h"

namespace silotherm {

namespace {

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, int current) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(items);
    // A value outside the list selects the nearest end: ByteSize 9 gives index 4, which is clamped
    // to 3 and shows "8".
    list->setCurrentIndex(std::clamp(current, 0, static_cast<int>(items.size()) - 1));
    return list;
}

}  // namespace

TfmPortParams::TfmPortParams(const QString& device, const TPortParametrs& params, QWidget* parent)
    : QDialog(parent), params_(params) {
    setObjectName(QStringLiteral("TfmPortParams"));
    setWindowTitle(QStringLiteral("Параметры порта ") + device);
    cbBaud_ = new QComboBox(this);
    cbBaud_->setObjectName(QStringLiteral("cbBaud"));
    cbBaud_->setEditable(true);
    // The rate box is editable, so rates missing from the list can be typed; the validator limits
    // typing to whole numbers from 50 to 4000000.
    cbBaud_->setValidator(new QIntValidator(50, 4000000, cbBaud_));
    for (int rate : {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200})
        cbBaud_->addItem(QString::number(rate));
    // On an editable box this shows the stored rate even when it is not one of the listed items.
    cbBaud_->setCurrentText(QString::number(params.BaudRate));
    // Data bits 5..8 map to indexes 0..3; parity and stop bits use their stored value as the
    // index.
    cbBits_ = MakeList(this, "cbBits", {"5", "6", "7", "8"}, params.ByteSize - 5);
    cbParity_ = MakeList(this, "cbParity",
                         {QStringLiteral("Нет"), QStringLiteral("Нечёт"), QStringLiteral("Чёт"),
                          QStringLiteral("Маркер"), QStringLiteral("Пробел")},
                         params.Parity);
    cbStop_ = MakeList(this, "cbStop", {"1", "1,5", "2"}, params.StopBits);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Скорость (бит/с)"), cbBaud_);
    form->addRow(QStringLiteral("Биты данных"), cbBits_);
    form->addRow(QStringLiteral("Чётность"), cbParity_);
    form->addRow(QStringLiteral("Стоповые биты"), cbStop_);
    QHBoxLayout* buttons = MakeDialogButtons(this, QStringLiteral("OK"), QStringLiteral("btOK"),
                                             QStringLiteral("Отмена"), QStringLiteral("btCancel")).row;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    FitTitle(this);
}

TPortParametrs TfmPortParams::Params() const {
    TPortParametrs p = params_;
    bool ok = false;
    const uint32_t baud = cbBaud_->currentText().toUInt(&ok);
    // Text that is not a number, or that is zero, keeps the rate passed in.
    if (ok && baud > 0) p.BaudRate = baud;
    p.ByteSize = static_cast<uint8_t>(cbBits_->currentIndex() + 5);
    p.Parity = static_cast<uint8_t>(cbParity_->currentIndex());
    p.StopBits = static_cast<uint8_t>(cbStop_->currentIndex());
    return p;
}

bool ConfigurePortDialog(QWidget* parent, const std::string& device, TPortParametrs& params) {
    TfmPortParams dialog(QString::fromStdString(device), params, parent);
    // A rejected dialog leaves params untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    params = dialog.Params();
    return true;
}

}  // namespace silotherm
