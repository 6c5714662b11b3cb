// The report preview of the main window's "Предпросмотр" page (and of the
// saved-report window): a prepared report shown page by page with zoom and
// page navigation, print through the system's print dialog, page setup,
// save and load of a prepared report, PDF export, a search for a text, and
// the mouse wheel scrolling the pages (Shift: sideways).
//
// Main thread. The preview paints from its own copy of the prepared report;
// nothing here reads the plant.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "report/prepared.h"

class QAction;
class QPrinter;
class QPrintPreviewWidget;
class QToolBar;

namespace silotherm {

class TReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit TReportPreview(QWidget* parent = nullptr);
    ~TReportPreview() override;

    void SetReport(report::TPreparedReport report);
    bool HasReport() const { return report_ != nullptr; }
    const report::TPreparedReport* Report() const { return report_.get(); }

    QToolBar* ToolBar() const { return toolbar_; }
    QPrintPreviewWidget* PreviewWidget() const { return preview_; }
    // The toolbar's own actions: "zoomIn", "zoomOut", "fitWidth", "fitPage",
    // "first", "prev", "next", "last", "pageSetup", "print", "open", "save",
    // "pdf", "find", "close".
    QAction* ToolAction(const QString& name) const;
    int CurrentPage() const;  // 1-based
    int PageCount() const;
    // Goes to the first page holding the text; false when none does.
    bool FindText(const QString& text);

    // How the preview asks for file names (tests give their own): title,
    // filter, default suffix, saving; empty when cancelled.
    using AskFileName = std::function<QString(const QString&, const QString&, const QString&, bool)>;
    void SetFileNameAsker(AskFileName ask) { askFile_ = std::move(ask); }

    // Writes the shown report as a prepared report; EFileError.
    void SaveTo(const QString& path) const;

signals:
    // The page setup dialog was confirmed with this page.
    void pageSetupChosen(const silotherm::report::TPageSetup& page);
    // A saved report was chosen with the preview's own open button.
    void openRequested(const QString& path);
    void closeRequested();
    // A failure of a file action, for the window's message lines.
    void failed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Paint(QPrinter* printer);
    void PageSetup();
    void Print();
    void Save();
    void Open();
    void ExportPdf();
    void Find();
    QString Ask(const QString& title, const QString& filter, const QString& suffix, bool save);

    std::unique_ptr<report::TPreparedReport> report_;
    std::unique_ptr<QPrinter> printer_;
    QToolBar* toolbar_ = nullptr;
    QPrintPreviewWidget* preview_ = nullptr;
    AskFileName askFile_;
};

}  // namespace silotherm
