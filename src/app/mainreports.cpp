// The reports of the main window: the protocol's three variants and the
// silo map on the preview page, the sort group, two columns, colour
// printing and its colours, the exports and the saved-report window.
// Main thread; no report is built while a poll writes the series (the view
// actions are in the menu the poll disables, and the history refuses a
// poll then).
#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "common/errors.h"
#include "common/fileio.h"
#include "common/msgline.h"
#include "report/frpfile.h"
#include "report/protocolreport.h"
#include "report/reportpaint.h"
#include "report/rtfexport.h"
#include "report/silomapreport.h"
#include "report/textexport.h"
#include "views/historyview.h"
#include "views/reportdialogs.h"
#include "views/reportpreview.h"
#include "views/windowplacement.h"

namespace silotherm {

namespace {

// The protocol views in the order the re-executing actions try them.
const char* const kProtocolViews[] = {"acPreview", "acPreviewSelTemp", "acPeviewErr"};

}  // namespace

// Creates the protocol and silo-map builders and registers every report action. The protocol and
// export actions get an enabling predicate, and each view action rebuilds its report when
// executed. Preview signals are wired to the page switch, error lines, saved-report window and
// page setup.
void TfmMain::CreateReportActions() {
    protocol_ = std::make_unique<report::TProtocolReport>();
    siloMap_ = std::make_unique<report::TSiloMapReport>();
    // Shared by the three protocol views, so they can only run while the history view has a poll
    // entry in focus, which BuildProtocol needs.
    const auto focused = [this] { return historyView_->HasFocusedEntry(); };

    QAction* map = AddAction("acPreviwSilBin", "Силосная доска", "View", "Силосная доска для печати", nullptr,
                             [this] { BuildSiloMap(); });
    QAction* all = AddAction("acPreview", "Протокол состояния", "View", "Протокол температур выбранного опроса",
                             focused, [this] { BuildProtocol(false, 0, 0); });
    QAction* errors = AddAction("acPeviewErr", "Протокол состояния (Ошибки)", "View",
                                "Протокол силосов с превышением максимальной температуры", focused,
                                [this] { BuildProtocol(true, 0, 0); });
    QAction* range = AddAction("acPreviewSelTemp", "Протокол состояния (с выбором температур)", "View",
                               "Протокол температур в заданном диапазоне", focused, [this] {
                                   // Marked as the current view even when the range is not given.
                                   Action(QStringLiteral("acPreviewSelTemp"))->setChecked(true);
                                   // The dialog starts from the last accepted range, kept in
                                   // rangeMin_ and rangeMax_ between runs.
                                   TfmSelTemperature dialog(rangeMin_, rangeMax_, this);
                                   {
                                       // The inner block ends the placement object's lifetime
                                       // right after the dialog closes, before any protocol is
                                       // built.
                                       DialogPlacement place(dialog, &ini_, "TfmSelTemperature");
                                       if (dialog.exec() != QDialog::Accepted) return;
                                   }
                                   rangeMin_ = dialog.Minimum();
                                   rangeMax_ = dialog.Maximum();
                                   // A range of 0 to 0 is not told apart from "no range":
                                   // BuildProtocol then ticks "acPreview" instead of this action.
                                   BuildProtocol(false, rangeMin_, rangeMax_);
                               });
    // All four views sit in one group so ReexecuteTickedView and RebuildTickedProtocol can find
    // the ticked one by its checked state.
    for (QAction* a : {map, all, errors, range}) {
        a->setCheckable(true);
        viewGroup_->addAction(a);
    }

    // A ticked sort key ticked again is cleared: no sort, board order.
    sortGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // Both picking a key and clearing it arrive here as a trigger; ChooseSort reads the action's
    // checked state to tell them apart.
    connect(sortGroup_, &QActionGroup::triggered, this, &TfmMain::ChooseSort);

    // The three exports stay disabled until ShowReport has stored a report in lastReport_.
    QAction* rtf = AddAction("acReportExportRTF", "Экспорт отчета в RTF", "View", "Экспорт отчета в RTF",
                             [this] { return lastReport_ != nullptr; }, [this] { ExportDialog(QStringLiteral("rtf")); });
    rtf->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    QAction* txt = AddAction("acReportExportTXT", "Экспорт отчета в TXT", "View", "Экспорт отчета в TXT",
                             [this] { return lastReport_ != nullptr; }, [this] { ExportDialog(QStringLiteral("txt")); });
    txt->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    AddAction("acReportExportPDF", "Экспорт отчета в PDF", "View", "Экспорт отчета в PDF",
              [this] { return lastReport_ != nullptr; }, [this] { ExportDialog(QStringLiteral("pdf")); });
    QAction* colours = AddAction("acReportColor", "Установить цвет печати", "View", "Цвета печати отчетов", nullptr,
                                 [this] { EditPrintColours(); });
    colours->setIcon(style()->standardIcon(QStyle::SP_DesktopIcon));
    QAction* twoCol = AddAction("acReport2Col", "Отображать в две колонки", "View", "Протокол в две колонки",
                                [this] {
                                    // For example, 6 sensors per silo allow two columns; 7 or more
                                    // do not, and the stored setting is then ignored.
                                    const bool can = plant_ && plant_->SensorsPerSilos() < 7;
                                    // Shown unchecked while it cannot apply.
                                    QAction* a = Action(QStringLiteral("acReport2Col"));
                                    if (a) {
                                        // No signal is emitted while the tick is made to follow
                                        // the setting from inside the enabling check.
                                        const QSignalBlocker block(a);
                                        a->setChecked(can && settings_.Print2Column);
                                    }
                                    return can;
                                },
                                [this] {
                                    // The setting is flipped and the tick set from it, so both
                                    // agree whatever state the trigger left the action in.
                                    settings_.Print2Column = !settings_.Print2Column;
                                    Action(QStringLiteral("acReport2Col"))->setChecked(settings_.Print2Column);
                                    // Only a ticked protocol view is rebuilt; with the silo map
                                    // ticked the change waits for the next protocol.
                                    RebuildTickedProtocol();
                                });
    twoCol->setCheckable(true);
    twoCol->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    AddAction("acPrint", "Печать сохранённого протокола...", "Main", "Печать сохранённого протокола", nullptr,
              [this] { PrintSavedReport(); });

    connect(preview_, &TReportPreview::closeRequested, this, [this] {
        Action(QStringLiteral("acMainView"))->setChecked(true);
        ShowPage(kMainPage);
    });
    connect(preview_, &TReportPreview::failed, this,
            [](const QString& message) { PostMsgLine(message.toStdString(), msgcolour::kRed); });
    connect(preview_, &TReportPreview::openRequested, this,
            [this](const QString& path) { RunGuarded([this, path] { ShowSavedReport(path); }); });
    // A protocol's page setup goes into the settings through RememberPage, while the silo map
    // keeps its page in its own template. The report that was last shown decides which one is
    // changed.
    connect(preview_, &TReportPreview::pageSetupChosen, this, [this](const report::TPageSetup& page) {
        RunGuarded([this, page] {
            if (lastIsProtocol_) {
                settings_.Page = report::RememberPage(page);
                RebuildTickedProtocol();
            } else {
                siloMap_->Template().Page = page;
                BuildSiloMap();
            }
        });
    });
}

void TfmMain::ChooseSort(QAction* action) {
    // Each sort action carries its ReportSort value in the "sort" property. An unticked action
    // means the key was cleared, and the board order returns.
    settings_.Sort = action->isChecked() ? static_cast<ReportSort>(action->property("sort").toInt()) : ReportSort::None;
    // A sort change outside the preview page only changes the setting; the next report built uses
    // it.
    if (CurrentPage() == kPreviewPage) ReexecuteTickedView();
}

void TfmMain::ReexecuteTickedView() {
    // The first ticked view is executed again, silo map included; with none ticked nothing
    // happens.
    for (const char* name : {"acPreviwSilBin", "acPreview", "acPeviewErr", "acPreviewSelTemp"})
        if (Action(QString::fromLatin1(name))->isChecked()) {
            Execute(QString::fromLatin1(name));
            return;
        }
}

void TfmMain::RebuildTickedProtocol() {
    // Only the three protocol variants are tried, in kProtocolViews order, so colour, page and
    // column changes never rebuild the silo map.
    for (const char* name : kProtocolViews)
        if (Action(QString::fromLatin1(name))->isChecked()) {
            Execute(QString::fromLatin1(name));
            return;
        }
}

void TfmMain::BuildProtocol(bool errorsOnly, int minimum, int maximum) {
    const std::optional<THistoryEntry> entry = historyView_->FocusedEntry();
    // Without a focused poll no report is built and the exception carries the message.
    if (!entry) throw Exception("Не выбрано время опроса");
    report::TProtocolRequest req;
    req.ErrorsOnly = errorsOnly;
    req.Minimum = minimum;
    req.Maximum = maximum;
    req.PollKey = entry->Key;
    req.PollTime = entry->Time;
    if (settings_.ReportTimeManual) {
        TfmReportTime dialog(entry->Time, this);
        DialogPlacement place(dialog, &ini_, "TfmReportTime");
        // A cancelled time dialog leaves HeadingTime unset, and the protocol is still built.
        if (dialog.exec() == QDialog::Accepted) req.HeadingTime = dialog.Time();
    }
    // Hidden while it is rebuilt, shown again whatever happens.
    preview_->PreviewWidget()->setVisible(false);
    // Its destructor shows the preview again on every exit, including when Build throws.
    struct Show {
        TReportPreview* p;
        ~Show() { p->PreviewWidget()->setVisible(true); }
    } show{preview_};
    report::TPreparedReport r = protocol_->Build({plant_.get(), board_.get(), &settings_}, req);
    ShowReport(std::move(r), true);
    // The view is inferred from the arguments. For example, BuildProtocol(true, 0, 0) ticks
    // "acPeviewErr", while BuildProtocol(false, 10, 40) ticks "acPreviewSelTemp".
    const char* name = minimum != 0 || maximum != 0 ? "acPreviewSelTemp" : (errorsOnly ? "acPeviewErr" : "acPreview");
    Action(QString::fromLatin1(name))->setChecked(true);
}

void TfmMain::BuildSiloMap() {
    preview_->PreviewWidget()->setVisible(false);
    struct Show {
        TReportPreview* p;
        ~Show() { p->PreviewWidget()->setVisible(true); }
    } show{preview_};
    report::TPreparedReport r = siloMap_->Build({plant_.get(), board_.get(), &settings_});
    ShowReport(std::move(r), false);
    Action(QStringLiteral("acPreviwSilBin"))->setChecked(true);
}

void TfmMain::ShowReport(report::TPreparedReport r, bool protocol) {
    // A copy is kept before r is moved into the preview; exports and re-use read this copy.
    lastReport_ = std::make_unique<report::TPreparedReport>(r);
    lastIsProtocol_ = protocol;
    // The protocol flag decides which toolbar buttons and which page-setup target apply.
    AddPreviewButtons(protocol);
    preview_->SetReport(std::move(r));
    ShowPage(kPreviewPage);
}

void TfmMain::AddPreviewButtons(bool protocol) {
    QToolBar* bar = preview_->ToolBar();
    // New buttons go in front of the toolbar's first existing action. Repeated inserts before the
    // same action keep them in list order: RTF, TXT, colour, two columns.
    QAction* first = bar->actions().isEmpty() ? nullptr : bar->actions().front();
    const QStringList names = {QStringLiteral("acReportExportRTF"), QStringLiteral("acReportExportTXT"),
                               QStringLiteral("acReportColor"), QStringLiteral("acReport2Col")};
    for (const QString& name : names) {
        QAction* a = Action(name);
        // Only the two-column button depends on the report kind; the other three are added once
        // and stay.
        const bool wanted = protocol || name != QStringLiteral("acReport2Col");
        // The contains check makes repeated calls add no duplicates and remove nothing twice.
        const bool there = bar->actions().contains(a);
        if (wanted && !there) {
            bar->insertAction(first, a);
        } else if (!wanted && there) {
            bar->removeAction(a);
        }
    }
}

void TfmMain::EditPrintColours() {
    TfmPrintColor dialog(settings_.Print, this);
    {
        DialogPlacement place(dialog, &ini_, "TfmPrintColor");
        if (dialog.exec() != QDialog::Accepted) return;
    }
    settings_.Print = dialog.Colours();
    RebuildTickedProtocol();
}

QString TfmMain::AskFile(const QString& title, const QString& filter, const QString& suffix, bool save) {
    // A set AskReportFile replaces the dialog entirely, with the same arguments and result.
    if (AskReportFile) return AskReportFile(title, filter, suffix, save);
    QFileDialog dialog(this, title, QString::fromStdString(options_.ProgramDir), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
    // An empty string means no file was chosen; both callers treat it as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

void TfmMain::ExportDialog(const QString& format) {
    const QString filter = QStringLiteral("*.%1|*.%1").arg(format);
    const QString name = AskFile(QStringLiteral("Экспорт отчета"),
                                 QStringLiteral("*.%1 (*.%1);;Все файлы (*)").arg(format), format, true);
    Q_UNUSED(filter);
    // The chosen name is passed on with the format, which also served as the dialog's default
    // suffix.
    if (!name.isEmpty()) ExportLastReport(format, name);
}

void TfmMain::ExportLastReport(const QString& format, const QString& path) {
    // With no report shown yet, nothing is written.
    if (!lastReport_) return;
    const std::string p = path.toStdString();
    if (format == QStringLiteral("rtf"))
        WriteFileAtomic(p, report::ExportRtf(*lastReport_));
    else if (format == QStringLiteral("txt"))
        WriteFileAtomic(p, report::ExportText(*lastReport_));
    else
        report::WritePdf(*lastReport_, p);
}

void TfmMain::PrintSavedReport() {
    const QString name = AskFile(QStringLiteral("Печать сохранённого протокола"),
                                 QStringLiteral("Файлы отчетов (*.frp);;Все файлы (*)"), QString(), false);
    if (!name.isEmpty()) ShowSavedReport(name);
}

void TfmMain::ShowSavedReport(const QString& path) {
    // A file that cannot be loaded throws here, before any window is created.
    report::TPreparedReport r = report::LoadPreparedReport(path.toStdString());
    QDialog window(this);
    window.setObjectName(QStringLiteral("fmSavedReport"));
    window.setWindowTitle(QString::fromStdString(r.Title) + QStringLiteral(" - ") + path);
    // The preview is parented to the dialog and goes when the stack-held window is destroyed at
    // the end of the method.
    auto* preview = new TReportPreview(&window);
    preview->setObjectName(QStringLiteral("frxSavedPreview"));
    preview->SetReport(std::move(r));
    // The preview's close request rejects the dialog, which ends exec().
    connect(preview, &TReportPreview::closeRequested, &window, &QDialog::reject);
    connect(preview, &TReportPreview::failed, this,
            [](const QString& message) { PostMsgLine(message.toStdString(), msgcolour::kRed); });
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(preview);
    window.resize(900, 700);
    window.exec();
}

}  // namespace silotherm
