/*
 * Wraps a QPrintPreviewWidget that draws through a QPrinter owned here, with a toolbar of named
 * actions built in the constructor. The widget asks for pages through paintRequested, and Paint
 * draws every page of the stored prepared report with report::PaintPage. SetReport must therefore
 * store the report and set the printer's page before it calls updatePreview. Printing reuses the
 * same Paint on the same printer after the system dialog. File actions get names through Ask,
 * which tests can replace, and report exceptions as failed signals rather than letting them
 * escape.
 */
#include "views/reportpreview.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QFileDialog>
#include <QGraphicsView>
#include <QInputDialog>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "report/frpfile.h"
#include "report/reportpaint.h"

namespace silotherm {

using report::TPreparedReport;

TReportPreview::TReportPreview(QWidget* parent)
    : QWidget(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("tbPreview"));
    preview_ = new QPrintPreviewWidget(printer_.get(), this);
    preview_->setObjectName(QStringLiteral("frxPreview"));
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, &TReportPreview::Paint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(preview_, 1);

    // Each action's object name is what ToolAction looks up, and its text doubles as the tooltip.
    // The callable is moved into the slot lambda.
    const auto add = [this](const char* name, const QString& text, QStyle::StandardPixmap icon,
                            std::function<void()> run) {
        QAction* a = toolbar_->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
        return a;
    };
    add("zoomIn", QStringLiteral("Увеличить"), QStyle::SP_ArrowUp, [this] { preview_->zoomIn(); });
    add("zoomOut", QStringLiteral("Уменьшить"), QStyle::SP_ArrowDown, [this] { preview_->zoomOut(); });
    add("fitWidth", QStringLiteral("По ширине страницы"), QStyle::SP_TitleBarMaxButton, [this] { preview_->fitToWidth(); });
    add("fitPage", QStringLiteral("Страница целиком"), QStyle::SP_TitleBarNormalButton, [this] { preview_->fitInView(); });
    toolbar_->addSeparator();
    add("first", QStringLiteral("Первая страница"), QStyle::SP_MediaSkipBackward, [this] { preview_->setCurrentPage(1); });
    add("prev", QStringLiteral("Предыдущая страница"), QStyle::SP_MediaSeekBackward,
        [this] { preview_->setCurrentPage(std::max(1, preview_->currentPage() - 1)); });
    add("next", QStringLiteral("Следующая страница"), QStyle::SP_MediaSeekForward,
        [this] { preview_->setCurrentPage(std::min(preview_->pageCount(), preview_->currentPage() + 1)); });
    add("last", QStringLiteral("Последняя страница"), QStyle::SP_MediaSkipForward,
        [this] { preview_->setCurrentPage(preview_->pageCount()); });
    toolbar_->addSeparator();
    add("pageSetup", QStringLiteral("Параметры страницы"), QStyle::SP_FileDialogDetailedView, [this] { PageSetup(); });
    add("print", QStringLiteral("Печать"), QStyle::SP_DialogApplyButton, [this] { Print(); });
    add("open", QStringLiteral("Открыть отчет"), QStyle::SP_DialogOpenButton, [this] { Open(); });
    add("save", QStringLiteral("Сохранить отчет"), QStyle::SP_DialogSaveButton, [this] { Save(); });
    add("pdf", QStringLiteral("Экспорт отчета в PDF"), QStyle::SP_FileIcon, [this] { ExportPdf(); });
    add("find", QStringLiteral("Найти текст"), QStyle::SP_FileDialogContentsView, [this] { Find(); });
    add("close", QStringLiteral("Закрыть"), QStyle::SP_DialogCloseButton, [this] { emit closeRequested(); });

    // The wheel scrolls the pages: its own view would zoom or step pages.
    for (QGraphicsView* view : preview_->findChildren<QGraphicsView*>()) view->viewport()->installEventFilter(this);
}

// The destructor is defined here, where QPrinter is a complete type: the header only declares it,
// and the unique_ptr member needs the full type to delete it.
TReportPreview::~TReportPreview() = default;

// Searches the toolbar's actions by object name; an unknown name gives nullptr.
QAction* TReportPreview::ToolAction(const QString& name) const {
    for (QAction* a : toolbar_->actions())
        if (a->objectName() == name) return a;
    return nullptr;
}

// Keeps its own copy of the report. It sets the printer's page layout and document name from that
// copy before updatePreview calls Paint, so the pages are laid out on the report's paper.
void TReportPreview::SetReport(TPreparedReport report) {
    report_ = std::make_unique<TPreparedReport>(std::move(report));
    printer_->setPageLayout(report::PageLayoutOf(report_->Page));
    printer_->setDocName(QString::fromStdString(report_->Title));
    preview_->updatePreview();
}

int TReportPreview::CurrentPage() const { return preview_->currentPage(); }
int TReportPreview::PageCount() const { return preview_->pageCount(); }

void TReportPreview::Paint(QPrinter* printer) {
    // With no report, the preview gets no pages.
    if (!report_) return;
    QPainter p(printer);
    // The target's own resolution scales each page, so the same call draws both the screen preview
    // and the real print.
    const double dpi = printer->resolution();
    for (size_t i = 0; i < report_->Pages.size(); ++i) {
        // A new page comes before every page but the first; for example, three pages give two
        // newPage calls.
        if (i > 0) printer->newPage();
        // The painter's origin is the corner of the printable area.
        report::PaintPage(p, *report_, i, QPointF(0, 0), dpi);
    }
}

bool TReportPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The filter sits on the views' viewports. Their parent, the view, is the scroll area
        // whose bars are moved.
        auto* area = qobject_cast<QAbstractScrollArea*>(static_cast<QWidget*>(watched)->parentWidget());
        if (area) {
            // Vertical wheel movement is used first, and horizontal only when there is no vertical
            // movement. Shift moves the horizontal bar instead of the vertical one.
            const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
            QScrollBar* bar = (wheel->modifiers() & Qt::ShiftModifier) ? area->horizontalScrollBar()
                                                                      : area->verticalScrollBar();
            // Subtracting the delta moves up or left for a forward turn: one notch of 120 moves
            // the bar back by 120. Returning true keeps the event from the view, so the view never
            // zooms or steps pages.
            bar->setValue(bar->value() - delta);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString TReportPreview::Ask(const QString& title, const QString& filter, const QString& suffix, bool save) {
    // A set asker replaces the file dialog entirely. Either way, an empty string means the
    // operator cancelled.
    if (askFile_) return askFile_(title, filter, suffix, save);
    QFileDialog dialog(this, title, QString(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Only when saving, so a name typed without an extension gets .frp or .pdf.
    if (save) dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

void TReportPreview::PageSetup() {
    if (!report_) return;
    QPageSetupDialog dialog(printer_.get(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The new layout is already on printer_. The signal hands it on, combined with the report's
    // page, as a TPageSetup.
    emit pageSetupChosen(report::PageSetupOf(printer_->pageLayout(), report_->Page));
}

void TReportPreview::Print() {
    if (!report_) return;
    QPrintDialog dialog(printer_.get(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Paints into printer_ with whatever the print dialog set.
    Paint(printer_.get());
}

void TReportPreview::SaveTo(const QString& path) const {
    // Errors are not caught here: they reach the caller, and Save turns them into failed.
    if (report_) report::SavePreparedReport(*report_, path.toStdString());
}

void TReportPreview::Save() {
    if (!report_) return;
    const QString name = Ask(QStringLiteral("Сохранить отчет"), QStringLiteral("Файлы отчетов (*.frp);;Все файлы (*)"),
                             QStringLiteral("frp"), true);
    if (name.isEmpty()) return;
    try {
        SaveTo(name);
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
    }
}

// Needs no shown report: the window loads the chosen file when it receives openRequested.
void TReportPreview::Open() {
    const QString name = Ask(QStringLiteral("Открыть отчет"), QStringLiteral("Файлы отчетов (*.frp);;Все файлы (*)"),
                             QStringLiteral("frp"), false);
    if (!name.isEmpty()) emit openRequested(name);
}

void TReportPreview::ExportPdf() {
    if (!report_) return;
    const QString name =
        Ask(QStringLiteral("Экспорт отчета в PDF"), QStringLiteral("*.pdf (*.pdf);;Все файлы (*)"), QStringLiteral("pdf"), true);
    if (name.isEmpty()) return;
    try {
        report::WritePdf(*report_, name.toStdString());
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
    }
}

bool TReportPreview::FindText(const QString& text) {
    if (!report_ || text.isEmpty()) return false;
    // Searches the UTF-8 bytes of each box's text, case-sensitive. The first match in page order
    // wins, and its 0-based page index becomes the 1-based current page.
    const std::string needle = text.toStdString();
    for (size_t i = 0; i < report_->Pages.size(); ++i)
        for (const auto& b : report_->Pages[i].Boxes)
            if (b.Text.find(needle) != std::string::npos) {
                preview_->setCurrentPage(static_cast<int>(i) + 1);
                return true;
            }
    return false;
}

void TReportPreview::Find() {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Найти текст"), QStringLiteral("Текст"),
                                               QLineEdit::Normal, QString(), &ok);
    // Cancel does nothing. OK with an empty text also reports "not found", because FindText
    // refuses empty text.
    if (ok && !FindText(text)) emit failed(QStringLiteral("Текст \"%1\" не найден").arg(text));
}

}  // namespace silotherm
