// TfmMain: the dialogs of how temperatures are judged and shown - the
// set-points and their colours, the display precision, the corrections of
// the sensors in the detail view, the graph's axis and lines - and the
// detail view's context menu that leads to three of them.
#include <QAction>

#include "app/mainwindow.h"
#include "plant/calibration.h"
#include "plant/silos.h"
#include "views/detailview.h"
#include "views/detaltit.h"
#include "views/graphparam.h"
#include "views/graphview.h"
#include "views/precision.h"
#include "views/setmaxt.h"
#include "views/windowplacement.h"

namespace silotherm {

class TfmMain::PollHold {
public:
    explicit PollHold(TfmMain& window) : window_(window) { ++window_.pollHolds_; }
    ~PollHold() {
        if (--window_.pollHolds_ > 0 || !window_.scheduledAfterHold_) return;
        window_.scheduledAfterHold_ = false;
        // After the dialog's own work (the refresh) is done.
        QMetaObject::invokeMethod(&window_, [w = &window_] { w->ScheduledPollDue(); }, Qt::QueuedConnection);
    }
    PollHold(const PollHold&) = delete;
    PollHold& operator=(const PollHold&) = delete;

private:
    TfmMain& window_;
};

// The board, the detail view and the graph show the set-points' colours and
// texts at once, also after "Отмена" (nothing changed then, nothing lost).
void TfmMain::EditThresholds() {
    PollHold hold(*this);
    {
        TfmSetMaxT dialog(settings_.Series, this);
        DialogPlacement place(dialog, &ini_, "TfmSetMaxT");
        if (dialog.exec() == QDialog::Accepted) dialog.Store(settings_.Series);
    }
    RefreshViews();
    graphView_->RefreshGraph();
    PublishWeb();  // the web's colours follow the set-points
}

void TfmMain::EditPrecision() {
    {
        TfmPrecision dialog(settings_.Series.TempDigits, this);
        DialogPlacement place(dialog, &ini_, "TfmPrecision");
        if (dialog.exec() == QDialog::Accepted) settings_.Series.TempDigits = dialog.Precision();
    }
    RefreshViews();
    graphView_->RefreshGraph();
    PublishWeb();
}

// For the silo in the detail view; "Применить ко всем выбранным силосам"
// copies its sensors' corrections to every silo marked on the board.
void TfmMain::EditCalibration() {
    const std::vector<TTIT*> rows = detailView_->Model()->Sensors();
    if (rows.empty()) return;
    TSilos* const silo = rows.front()->Owner;
    PollHold hold(*this);
    {
        TfmDetalTIT dialog(rows, this);
        DialogPlacement place(dialog, &ini_, "TfmDetalTIT");
        if (dialog.exec() == QDialog::Accepted) {
            dialog.Store();
            if (dialog.ApplyToSelected()) CopyCalibration(*silo, board_->SelectedSilos());
        }
    }
    RefreshViews();
    PublishWeb();
}

void TfmMain::EditGraphSettings() {
    const int sensors = plant_->SensorsPerSilos();
    TfmGraphParam dialog(settings_, sensors, this);
    DialogPlacement place(dialog, &ini_, "TfmGraphParam");
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.Store(settings_);
    graphView_->ApplyGraphSettings(sensors);
}

void TfmMain::ConnectDetailMenu() {
    const struct {
        QAction* item;
        const char* action;
    } items[] = {
        {detailView_->SensorParamsAction(), "acTITParam"},
        {detailView_->ThresholdsAction(), "acMaxT"},
        {detailView_->DisplayAction(), "asPrecision"},
    };
    for (const auto& i : items) {
        const QString name = QString::fromLatin1(i.action);
        QAction* main = Action(name);
        i.item->setEnabled(main->isEnabled());
        connect(main, &QAction::enabledChanged, i.item, &QAction::setEnabled);
        connect(i.item, &QAction::triggered, this, [this, name] { Execute(name); });
    }
}

}  // namespace silotherm
