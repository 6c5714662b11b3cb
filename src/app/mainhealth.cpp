// TfmMain: the sensor health list ("Состояние датчиков") and the marks in the
// detail view, the warming forecast of the silo shown and its warnings after
// a poll, and the e-mail escalation of the scheduled polls.
#include <QAction>
#include <QDockWidget>
#include <QTimer>
#include <chrono>

#include "app/mainwindow.h"
#include "common/msgline.h"
#include "health/sensorhealth.h"
#include "health/warmingforecast.h"
#include "mail/alarmmail.h"
#include "mail/mailer.h"
#include "plant/silos.h"
#include "settings/programdir.h"
#include "views/detailview.h"
#include "views/healthview.h"
#include "views/siloboardview.h"

namespace silotherm {

void TfmMain::CreateHealthDock() {
    healthView_ = new THealthView;
    healthDock_ = new QDockWidget(QStringLiteral("Состояние датчиков"), this);
    healthDock_->setObjectName(QStringLiteral("dkHealth"));
    healthDock_->setWidget(healthView_);
    healthDock_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                             QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::BottomDockWidgetArea, healthDock_);
    healthDock_->hide();
    QAction* toggle = healthDock_->toggleViewAction();
    toggle->setObjectName(QStringLiteral("acHealthView"));
    toggle->setStatusTip(QStringLiteral("Датчики с подозрением на неисправность и причина"));
    connect(healthView_, &THealthView::siloActivated, this, [this](TSilos* silo) {
        if (silo && !PollRunning()) boardView_->ChooseSilo(silo);
    });
}

// The whole board's health, the detail view's marks and the forecast of the
// silo it shows. A few milliseconds for hundreds of silos: the newest polls
// only (sensorhealth.h).
void TfmMain::UpdateHealth() {
    if (!board_) return;
    std::vector<TSuspiciousSensor> found = FindSuspiciousSensors(board_->BoardSilos(), settings_.Health);
    QHash<const TTIT*, QString> marks;
    for (const TSuspiciousSensor& s : found)
        if (const TTIT* sensor = s.Silo->SensorAt(s.Health.SensorNo))
            marks.insert(sensor, QString::fromStdString(HealthReasonText(s.Health)));
    detailView_->SetSuspicious(std::move(marks));
    healthView_->SetSuspicious(std::move(found));
    UpdateForecast(shownSilo_);
}

void TfmMain::ForgetHealth() {
    healthView_->SetSuspicious({});
    detailView_->SetSuspicious({});
    detailView_->SetForecast(QString(), false);
    shownSilo_ = nullptr;
}

void TfmMain::UpdateForecast(TSilos* silo) {
    shownSilo_ = silo;
    if (!silo) {
        detailView_->SetForecast(QString(), false);
        return;
    }
    const TWarmingForecast f = ForecastSilo(*silo, NewestPollTime(*silo), settings_.Forecast, settings_.Series.MaxT);
    detailView_->SetForecast(QString::fromStdString(ForecastText(f, settings_.Series.MaxT)),
                             f.Warns(settings_.Forecast.Horizon));
}

// After a poll: a message line for every polled silo warming towards "Тмах"
// sooner than the horizon.
void TfmMain::WarnForecasts(const std::vector<TSilos*>& polled) {
    for (TSilos* silo : polled) {
        const TWarmingForecast f =
            ForecastSilo(*silo, NewestPollTime(*silo), settings_.Forecast, settings_.Series.MaxT);
        if (f.Warns(settings_.Forecast.Horizon))
            PostMsgLine(ForecastWarningLine(silo->DisplayName(), f, settings_.Series.MaxT), kForecastLineColour);
    }
}

void TfmMain::StopMailer() {
    if (overdueTimer_) overdueTimer_->stop();
    if (alarmMailListener_) alarms_.RemoveListener(std::exchange(alarmMailListener_, 0));
    mailer_.reset();
}

// The mailer takes the poll events here and the active alarms' events (a
// level-2 alarm raised, an alarm unacknowledged past "Без подтверждения,
// мин", looked for every minute).
void TfmMain::StartMailer() {
    StopMailer();
    if (!settings_.Mail.Usable()) return;
    const std::string credentials = settings_.Mail.CredentialsFile.empty()
                                        ? std::string()
                                        : ResolveStoredPath(settings_.Mail.CredentialsFile, options_.ProgramDir);
    mailer_ = std::make_unique<TMailer>(settings_.Mail, settings_.Site.Elevator,
                                        MakeCurlSmtpTransport(settings_.Mail, credentials),
                                        TMailerTiming::From(settings_.Mail));
    alarmMailListener_ = ConnectAlarmMail(alarms_, *mailer_);
    if (!overdueTimer_) {
        overdueTimer_ = new QTimer(this);
        overdueTimer_->setInterval(std::chrono::minutes(1));
        connect(overdueTimer_, &QTimer::timeout, this, [this] {
            if (mailer_) CheckAlarmsOverdue(int64_t{settings_.Mail.UnacknowledgedMinutes} * 60);
        });
    }
    overdueTimer_->start();
}

// A scheduled poll that ended on a lost line mails; an operator's own poll
// does not (the operator sees it end).
void TfmMain::MailPollEnd(const TAlarmSummary& summary, TDateTime pollTime, bool scheduled) {
    if (!mailer_ || !scheduled) return;
    for (const TAlarmHit& hit : summary.Of(notify::kNoCommutator)) {
        if (hit.Cause != TPollFailure::LineLost) continue;
        mailer_->Post(TMailEvent{TMailEventKind::PollLineLost, "", 0, std::nullopt, pollTime > 0 ? pollTime : Now(),
                                 PollFailureLine(hit.Cause, hit.Text)});
        break;
    }
}

// The schedule's own blue line has told the operator; the mail tells the
// people who are not at the window.
void TfmMain::MailMissedPoll(const std::string& why) {
    if (!mailer_) return;
    mailer_->Post(TMailEvent{TMailEventKind::PollMissed, "", 0, std::nullopt, Now(),
                             "Плановый опрос не выполнен: " + why});
}

}  // namespace silotherm
