/*
 * Builds the unit field, the two switch buttons and the result label, then runs each switch off
 * the main thread as up to kSwitchAttempts framed requests, stopping at the first success. The
 * worker never touches the label: it stores each text under resultLock_ and queues
 * ShowPendingResult, which the main thread runs to show it. Prepare sets the range, port, wait and
 * mode that Switch copies before the work starts.
 */
#include "app/localunitdialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

#include "app/msglinetext.h"
#include "app/portwork.h"
#include "common/errors.h"
#include "common/hexdump.h"
#include "common/msgline.h"
#include "protocol/ft3exchange.h"
#include "protocol/ft3frame.h"
#include "protocol/rcontrol.h"

namespace silotherm {

namespace {

// The switch octet holds the unit number - 1.
constexpr int kMaxUnits = 256;

}  // namespace

TfmMBDrive::TfmMBDrive(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmMBDrive"));
    setWindowTitle(QStringLiteral("Управление местным блоком"));
    edMB_ = new QSpinBox(this);
    edMB_->setObjectName(QStringLiteral("edMB"));
    // Only unit 1 until Prepare gives the real count.
    edMB_->setRange(1, 1);
    btOn_ = new QPushButton(QStringLiteral("Включить"), this);
    btOn_->setObjectName(QStringLiteral("btOn"));
    btOff_ = new QPushButton(QStringLiteral("Отключить"), this);
    btOff_->setObjectName(QStringLiteral("btOff"));
    // Not auto-default, so Enter in the unit field does not press a switch button.
    for (QPushButton* b : {btOn_, btOff_}) b->setAutoDefault(false);
    lbResult_ = new QLabel(this);
    lbResult_->setObjectName(QStringLiteral("lbResult"));
    lbResult_->setWordWrap(true);
    lbResult_->setMinimumWidth(300);
    connect(btOn_, &QPushButton::clicked, this, [this] { Switch(true); });
    connect(btOff_, &QPushButton::clicked, this, [this] { Switch(false); });

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Местный блок"), this), 0, 0);
    layout->addWidget(edMB_, 0, 1);
    layout->addWidget(btOn_, 1, 0);
    layout->addWidget(btOff_, 1, 1);
    layout->addWidget(lbResult_, 2, 0, 1, 2);
}

void TfmMBDrive::Prepare(int units, TCommPort* port, uint16_t waitMs, bool noCom) {
    // Units 0 give 1..1, 300 give 1..256, the most the octet can name.
    edMB_->setRange(1, std::clamp(units, 1, kMaxUnits));
    port_ = port;
    waitMs_ = waitMs;
    noCom_ = noCom;
    SetResult(QString());
}

// The label grows with what it says, and the dialog with it.
void TfmMBDrive::SetResult(const QString& text) {
    lbResult_->setText(text);
    adjustSize();
}

void TfmMBDrive::ShowPendingResult() {
    std::string text;
    {
        const std::lock_guard<std::mutex> lock(resultLock_);
        // Only the copy is made under the lock; the label is set after it is released.
        text = pendingResult_;
    }
    SetResult(QString::fromStdString(text));
}

void TfmMBDrive::Switch(bool on) {
    const QString prefix = on ? QStringLiteral("МБ включить - ") : QStringLiteral("МБ отключить - ");
    const auto unit = static_cast<uint8_t>(edMB_->value());  // 256 wraps to 0: octet 255
    TCommPort* port = port_;
    const uint16_t waitMs = waitMs_;
    // Copied on the main thread, so the work reads local values rather than the dialog's fields.
    const bool noCom = noCom_;
    const auto show = [this](const QString& text) {
        {
            const std::lock_guard<std::mutex> lock(resultLock_);
            pendingResult_ = text.toStdString();
        }
        QMetaObject::invokeMethod(this, "ShowPendingResult", Qt::QueuedConnection);
    };
    RunPortWork([&] {
        const ByteBuffer request = MakeSwitchUnitRequest(unit, on, 0);
        ByteBuffer buffer = request;
        for (int attempt = 0; attempt < kSwitchAttempts; ++attempt) {
            // The attempt number goes into octet 8 before framing, so each retry is framed anew.
            buffer[8] = static_cast<uint8_t>(attempt);
            QString label = prefix;
            show(label);
            MakePackageFT31(buffer, 0);
            PostMsgLine(HexDump(buffer), msgcolour::kBlue);
            try {
                if (noCom)
                    buffer = SwitchUnitNoComReply();
                else if (port)
                    ExchangeFT3Wait(*port, buffer, waitMs);
                else
                    throw EPortException("Порт не открыт");
                show(label + QStringLiteral("успешно"));
                break;
            } catch (const std::exception& e) {
                // Worded as the message lines word it: the stations by name.
                show(label + RewriteMessageLine(QString::fromUtf8(e.what())).trimmed());
                // Restores the plain request for the next attempt; after the last failure the
                // buffer stays as the exchange left it.
                if (attempt + 1 < kSwitchAttempts) buffer = request;
            }
        }
        // One green dump per switch: the buffer as the final attempt left it.
        PostMsgLine(HexDump(buffer), msgcolour::kGreen);
    });
}

}  // namespace silotherm
