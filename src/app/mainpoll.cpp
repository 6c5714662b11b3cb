// TfmMain: the poll commands, the exchange page, stop and end of a poll, the
// scheduled poll.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStackedWidget>

#include "app/indicator.h"
#include "app/mainwindow.h"
#include "app/programinfo.h"
#include "app/threadbridge.h"
#include "common/datetime.h"
#include "common/msgline.h"
#include "mqtt/publishpoll.h"
#include "plant/seriesactions.h"
#include "polling/alarmnotice.h"
#include "polling/pollfactory.h"
#include "views/graphview.h"
#include "views/historyview.h"
#include "views/siloboardview.h"

namespace silotherm {

bool TfmMain::ReadyForPoll() const {
    return !poll_ && pollHolds_ == 0 && !controllerDialogOpen_ && !loader_->Busy() &&
           (settings_.Modes.NoCom || port_.Enable());
}

// "Полный обмен": every silo of the board in board order.
void TfmMain::FullExchange() { StartPoll(board_->BoardSilos()); }

// F5: the silos marked on the board, in board order (none: a poll of
// nothing, which ends at once and saves as usual).
void TfmMain::SelectedExchange() { StartPoll(board_->SelectedSilos()); }

// An item of "Обмен для одного СК": that building's silos row by row.
void TfmMain::OneBuildingExchange(int index) {
    if (!ReadyForPoll()) return;
    const TSiloBin* bin = board_->BinAt(index);
    if (!bin) return;
    std::vector<TSilos*> silos;
    bin->ForEachSilo([&](int, int, TSilos& silo) { silos.push_back(&silo); });
    StartPoll(silos);
}

void TfmMain::StartPoll(const std::vector<TSilos*>& silos) {
    if (!ReadyForPoll()) return;
    poll_ = CreatePoll(TPollContext{*plant_, settings_, &port_, options_.ProgramDir}, *bridge_);
    for (TSilos* silo : silos) poll_->AddSilos(silo);
    firstPolled_ = silos.empty() ? nullptr : silos.front();
    scheduledPoll_ = false;
    lbExchange_->setText(QStringLiteral("Опрос:"));
    pbExchange_->setRange(0, 100);
    pbExchange_->setValue(0);
    ShowExchangePage();
}

// Showing the exchange page takes the menu away and starts the thread; with
// no thread the main page shows instead.
void TfmMain::ShowExchangePage() {
    if (!poll_) {
        ShowPage(kMainPage);
        return;
    }
    pages_->setCurrentIndex(kExchangePage);
    SetMainMenuEnabled(false);
    IdleUpdate();
    poll_->Start();
    emit pollStarted();
}

void TfmMain::StopPoll() {
    if (!poll_ || stopping_) return;
    stopping_ = true;
    TBaseSendTH* const stopped = poll_.get();
    PostMsgLine("Выполняется принудительная остановка процесса опроса", msgcolour::kRed);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The end of the poll may have been handled meanwhile.
    if (poll_.get() == stopped) {
        poll_->RequestStop();
        poll_->Join();
    }
    PostMsgLine("Принудительная остановка процесса опроса выполнена", msgcolour::kRed);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    stopping_ = false;
}

// The poll's last call arrived: the thread is joined and gone; the
// measurements are shown and saved, also those of a stopped poll.
void TfmMain::EndPoll() {
    if (!poll_) return;
    poll_->Join();
    const TAlarmSummary summary = poll_->Summary();
    const TDateTime pollTime = poll_->PollTime();
    const std::vector<TSilos*> polled = poll_->SilosList();
    NoticeOfPoll(summary);
    poll_.reset();
    ReclaimRetiredSeries(*plant_);
    AlarmsAfterPoll(summary, polled);
    MarkDataChanged();
    historyView_->RebuildHistory();
    RefreshViews();
    historyView_->ShowNewestPoll();
    // The sensors now hold the newest poll's values; the indicator's state
    // arrived before the poll's end.
    PublishPoll(mqtt_.get(), *board_, settings_.Series, indicatorState_);
    lastSummary_ = summary;
    PublishWeb();
    graphView_->RefreshGraph();
    ShowPage(kMainPage);
    // The detail view and the graph stay with the silo the operator chose;
    // without one they show the first silo polled.
    if (!boardView_->ChosenSilo() && firstPolled_) boardView_->ChooseSilo(firstPolled_);
    firstPolled_ = nullptr;
    UpdateHealth();
    WarnForecasts(polled);
    MailPollEnd(summary, pollTime, std::exchange(scheduledPoll_, false));
    // A failed save keeps the flag: the close query asks about it.
    SaveDataInBackground([this] { emit pollFinished(); });
}

// The schedule thread's poll: "Полный обмен" when it may run now, else
// nothing but a mail (the blue line of the schedule has said it all).
void TfmMain::ScheduledPollDue() {
    if (destroyed_) return;
    // Due while the data file loads: it runs once the file is read.
    if (DataLoading()) {
        scheduledAfterLoad_ = true;
        return;
    }
    if (pollHolds_ > 0) {
        scheduledAfterHold_ = true;
        return;
    }
    const bool busy = poll_ != nullptr;
    Execute(QStringLiteral("acFullExchg"));
    if (!busy && poll_)
        scheduledPoll_ = true;
    else
        MailMissedPoll(busy                                   ? "идёт другой опрос"
                       : !settings_.Modes.NoCom && !PortOpen() ? "порт закрыт"
                                                               : "опрос не запущен");
}

void TfmMain::ShowIndicator(int state) {
    pollIndicator_ = state;
    state = IndicatorWithAlarms(state, alarms_);
    indicatorState_ = state;
    indicator_->SetState(state);
}

void TfmMain::NoticeOfPoll(const TAlarmSummary& summary) {
    const auto notice = RaisedAlarmNotice(summary, settings_.Notify, lastAlarmLevel_);
    lastAlarmLevel_ = RaisedAlarmLevel(summary, settings_.Notify);
    if (notice)
        indicator_->ShowNotice(QString::fromStdString(notice->Title), QString::fromStdString(notice->Body),
                               notice->Level);
}

}  // namespace silotherm
