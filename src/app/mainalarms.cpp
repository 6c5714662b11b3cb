// TfmMain: the active alarms (loaded at start, fed by every poll, kept in
// the program folder, acknowledged from the "Тревоги" panel), the board's
// marks and the indicator that stays red for them, and the audit log of
// the settings' changes.
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "alarms/alarmfeed.h"
#include "alarms/alarmsfile.h"
#include "alarms/auditlog.h"
#include "app/alarmpanel.h"
#include "app/mainwindow.h"
#include "common/errors.h"
#include "common/msgline.h"
#include "plant/silos.h"
#include "views/siloboardview.h"

namespace silotherm {

namespace {

// The audit window shows the newest lines; older ones are in the file
// (silotherm-cli audit prints them all).
constexpr size_t kAuditLinesShown = 5000;

}  // namespace

// The alarm settings are read first so that the store has its options before the file's alarms are
// loaded into it. A failed load becomes one more red line, like the lines the loader reports, and
// the views are refreshed either way.
void TfmMain::LoadAlarms() {
    alarmSettings_ = ReadAlarmSettings(ini_);
    alarms_.SetOptions(alarmSettings_.Model);
    std::vector<std::string> red;
    try {
        LoadAlarmsFile(AlarmsFilePath(options_.ProgramDir), alarms_, red);
    } catch (const std::exception& e) {
        red.push_back(e.what());
    }
    for (const std::string& line : red) PostMsgLine(line, msgcolour::kRed);
    RefreshAlarmViews();
}

// A failed write only posts a red message line and does not throw, so the poll, acknowledgement
// and overdue paths that call this carry on.
void TfmMain::SaveAlarms() {
    try {
        SaveAlarmsFile(AlarmsFilePath(options_.ProgramDir), alarms_);
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
}

void TfmMain::AlarmsAfterPoll(const TAlarmSummary& summary, const std::vector<TSilos*>& polled) {
    const std::vector<TAlarmEvent> events = UpdateAlarmsAfterPoll(alarms_, summary, polled, settings_.Notify, Now());
    // A poll that raised no alarm event leaves the file and the views untouched.
    if (events.empty()) return;
    SaveAlarms();
    RefreshAlarmViews();
}

void TfmMain::CheckAlarmsOverdue(int64_t seconds) {
    // `seconds` is the age past which an unacknowledged alarm counts as overdue; the file is
    // written only when the check returns something.
    if (!alarms_.CheckOverdue(Now(), seconds).empty()) SaveAlarms();
}

bool TfmMain::MayAcknowledgeNow() const {
    const TUser* user = users_.Current();
    return user && MayAcknowledgeAlarms(*user, alarmSettings_);
}

void TfmMain::AcknowledgeAlarms(const std::vector<int64_t>& ids) {
    // The user and the right are checked before any comment is asked for, and each failure throws.
    // Cancelling the comment dialog acknowledges nothing. An empty text confirmed with OK still
    // acknowledges, with an empty comment.
    if (ids.empty()) return;
    const TUser* user = users_.Current();
    if (!user) throw Exception("Тревогу подтверждает пользователь: сначала выберите пользователя");
    if (!MayAcknowledgeAlarms(*user, alarmSettings_)) throw Exception(kNoAckRightMessage);
    std::optional<QString> comment;
    // When AskAlarmComment is set it replaces the input dialog, and a nullopt from it counts as a
    // cancel.
    if (AskAlarmComment) {
        comment = AskAlarmComment(static_cast<int>(ids.size()));
    } else {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, QStringLiteral("Подтверждение тревоги"),
            ids.size() == 1 ? QStringLiteral("Комментарий (необязательно):")
                            : QStringLiteral("Комментарий к %1 тревогам (необязательно):").arg(ids.size()),
            QLineEdit::Normal, QString(), &ok);
        if (ok) comment = text;
    }
    if (!comment) return;
    const std::string name = user->Name();
    std::vector<TAuditEntry> lines;
    // An id the store no longer holds is reported in red and skipped, and the other ids are still
    // acknowledged. Only the acknowledged alarms get audit lines.
    for (const int64_t id : ids) {
        try {
            lines.push_back(AcknowledgementEntry(alarms_.Acknowledge(id, name, comment->toStdString(), Now()).Alarm));
        } catch (const EAlarmNotFound& e) {
            PostMsgLine(e.what(), msgcolour::kRed);
        }
    }
    if (lines.empty()) return;
    SaveAlarms();
    // If the audit append fails, the acknowledgements already saved to the alarms file stay.
    try {
        AppendAudit(AuditFilePath(options_.ProgramDir), lines);
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
    RefreshAlarmViews();
}

void TfmMain::RefreshAlarmViews() {
    alarmPanel_->SetAlarms(alarms_.Alarms());
    // The panel hides itself while it lists no alarms.
    alarmPanel_->setVisible(alarmPanel_->Model()->Count() > 0);
    alarmPanel_->SetMayAcknowledge(MayAcknowledgeNow());
    const std::vector<std::pair<int, int>> marked = alarms_.UnacknowledgedSilos();
    std::set<std::pair<int, int>> now(marked.begin(), marked.end());
    // The board is redrawn only when the set of (unit address, silo number) pairs with
    // unacknowledged alarms has changed. The indicator below is redrawn on every call.
    if (now != alarmSilos_) {
        alarmSilos_ = std::move(now);
        boardView_->Refresh();
    }
    ShowIndicator(pollIndicator_);
}

bool TfmMain::AlarmMarked(const TSilos* silo) const {
    // Reads the set cached by the last RefreshAlarmViews, not the store itself. A null silo is
    // never marked.
    return silo && alarmSilos_.count({silo->UnitAddr(), silo->No}) > 0;
}

TAuditSnapshot TfmMain::AuditSnapshot() const {
    return SettingsSnapshot(settings_, &users_, &schedule_, plant_.get());
}

void TfmMain::StartAudit() {
    // AuditSettings logs nothing until this has set the baseline.
    auditBaseline_ = AuditSnapshot();
    auditReady_ = true;
}

void TfmMain::AuditSettings() {
    if (!auditReady_ || destroyed_) return;
    TAuditSnapshot now = AuditSnapshot();
    const TUser* user = users_.Current();
    // With no current user, the change is logged under an empty name.
    const std::vector<TAuditEntry> lines =
        SettingsChanges(auditBaseline_, now, Now(), user ? user->Name() : std::string());
    // The baseline moves forward even when the append below fails, so each change is reported only
    // once.
    auditBaseline_ = std::move(now);
    if (lines.empty()) return;
    try {
        AppendAudit(AuditFilePath(options_.ProgramDir), lines);
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
}

void TfmMain::ShowAuditLog() {
    std::vector<std::string> lines = ReadAuditLines(AuditFilePath(options_.ProgramDir));
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("TfmAudit"));
    dialog.setWindowTitle(QStringLiteral("Журнал изменений"));
    auto* text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("mmAudit"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QString all;
    // With 7200 lines in the file, `from` is 2200 and the window shows the last 5000; with 5000 or
    // fewer, every line is shown.
    const size_t from = lines.size() > kAuditLinesShown ? lines.size() - kAuditLinesShown : 0;
    for (size_t i = from; i < lines.size(); ++i) {
        QString line = QString::fromStdString(lines[i]);
        line.replace(QLatin1Char('\t'), QStringLiteral("   "));
        all += line;
        all += QLatin1Char('\n');
    }
    text->setPlainText(all.isEmpty() ? QStringLiteral("Журнал пуст") : all);
    // The cursor is moved to the end so that the newest line is in view when the window opens.
    text->moveCursor(QTextCursor::End);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(text, 1);
    layout->addWidget(buttons);
    dialog.resize(900, 500);
    dialog.exec();
}

}  // namespace silotherm
