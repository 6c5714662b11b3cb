// TfmMain: message lines, the idle update and the serial port.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QStatusBar>

#include "app/accelerators.h"
#include "app/alarmpanel.h"
#include "app/mainwindow.h"
#include "app/messagelist.h"
#include "app/msglinetext.h"
#include "app/panels.h"
#include "app/porthandover.h"
#include "app/programinfo.h"
#include "common/comports.h"
#include "common/logfile.h"
#include "common/msgline.h"
#include "common/notation.h"
#include "plant/tit.h"
#include "views/qtcolor.h"

namespace silotherm {

namespace {
// How long a notice stays in the status bar.
constexpr int kNoticeMs = 15000;
}  // namespace

void TfmMain::HandleMessageLine(quint32 colour, const QString& raw) {
    const QString text = RewriteMessageLine(raw);
    // Always in the log "debug", also outside debug mode. A log that cannot be
    // written says nothing: its own line would fail the same way.
    try {
        WriteLog("debug", text.toStdString());
    } catch (const std::exception&) {
    }
    const bool toErrors = colour == msgcolour::kRed && Action(QStringLiteral("acShowErr"))->isChecked();
    if (settings_.Modes.Debug || toErrors) {
        const QString stamped = StampedMessageLine(Now(), text);
        const QColor qcolour = ToQColor(colour);
        if (settings_.Modes.Debug) messages_->Prepend(stamped, qcolour);
        if (toErrors) {
            errors_->Prepend(stamped, qcolour);
            if (!errorView_->isVisible()) errorView_->show();
        }
    }
    emit messageLineHandled(colour, text);
}

void TfmMain::ShowNotice(const QString& text) {
    PostMsgLine(text.toStdString(), msgcolour::kBlue);
    statusBar()->showMessage(text, kNoticeMs);
}

void TfmMain::IdleUpdate() {
    if (idleRunning_ || destroyed_) return;
    idleRunning_ = true;
    // 2. The error list shows exactly while it holds lines.
    const bool errorsShown = errors_->Count() > 0;
    if (errorView_->isVisibleTo(this) != errorsShown) errorView_->setVisible(errorsShown);
    // The user may have changed (a login) since the panel was filled.
    alarmPanel_->SetMayAcknowledge(MayAcknowledgeNow());
    // 3. The air-temperature strip.
    QString air = QStringLiteral("не контроллируется");
    if (const TTIT* sensor = plant_ ? plant_->AirSensorObj() : nullptr)
        air = QString::fromStdString(FormatFixed(sensor->CurrentValue(), 2, 0, ProgramNotation())) +
              QStringLiteral("°C");
    airStrip_->SetAirText(air);
    airStrip_->SetMaxText(QStringLiteral("%1°C").arg(settings_.Series.MaxT));
    airStrip_->SetScheduleText(QString::fromStdString(schedule_.StatusText()));
    // 4. Every action's enabled state.
    for (const ActionEntry& entry : actions_) UpdateAction(entry.action);
    idleRunning_ = false;
}

// ---- the serial port ----

void TfmMain::SetPortOpen(bool open) {
    if (port_.Enable() == open) return;
    if (open) handover_->AskOthersToRelease(port_.Number());
    port_.SetEnable(open);
    UpdatePortPanels();
}

void TfmMain::UpdatePortPanels() {
    pnPort_->SetTextAndFit(QStringLiteral("COM%1 - %2").arg(port_.Number()).arg(QString::fromStdString(port_.Status())),
                           30);
    pnSpeed_->setText(QStringLiteral("Скорость - %1").arg(port_.Param().BaudRate));
}

// Another copy opens this port: it is given up, also in the middle of a poll.
bool TfmMain::ReleasePortFor(int port) {
    if (port != port_.Number()) return false;
    port_.SetEnable(false);
    UpdatePortPanels();
    return true;
}

void TfmMain::RebuildPortMenu() {
    mnPort_->clear();
    for (QAction* old : portGroup_->actions()) {
        portGroup_->removeAction(old);
        old->deleteLater();
    }
    std::vector<int> ports;
    ListComPorts(ports, true);
    for (int number : ports) {
        auto* item = new QAction(PortIcon(), QStringLiteral("COM %1").arg(number), portGroup_);
        item->setObjectName(QStringLiteral("acPort%1").arg(number));
        item->setCheckable(true);
        item->setChecked(number == port_.Number());
        connect(item, &QAction::triggered, this, [this, number] { RunGuarded([this, number] { ChoosePort(number); }); });
        mnPort_->addAction(item);
    }
    AssignAccelerators(mnPort_);
}

void TfmMain::PopupPortMenu(const QPoint& globalPos) {
    RebuildPortMenu();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("pmPort"));
    menu.addActions(portGroup_->actions());
    menu.addSeparator();
    menu.addAction(Action(QStringLiteral("ac485")));
    menu.addAction(Action(QStringLiteral("acEcho")));
    UpdateAction(Action(QStringLiteral("ac485")));
    UpdateAction(Action(QStringLiteral("acEcho")));
    AssignAccelerators(&menu);
    menu.exec(globalPos);
}

void TfmMain::ChoosePort(int number) {
    port_.SetNumber(number);  // closes the port
    UpdatePortPanels();
    SetPortOpen(true);
    RebuildPortMenu();
}

// The port menu at 10 pixels from the window's left edge and 10 below the
// top of the status bar; not while a poll runs.
void TfmMain::PortPanelDoubleClicked() {
    if (PollRunning()) return;
    const QPoint at(10, statusBar()->geometry().top() + 10);
    PopupPortMenu(mapToGlobal(at));
}

}  // namespace silotherm
