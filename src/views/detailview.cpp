/*
 * TDetailModel holds one row per sensor position of a silo, each pointing at a plant sensor or
 * empty, and reads names, values and state colours from the sensors each time a cell is asked for.
 * TDetailView puts the model in a fixed-height table with a context menu and a forecast line. Its
 * public calls pass through to the model and then widen the columns to fit the new texts.
 * RebuildDetailRows sets the row count, ShowSilo fills the rows from a silo, and Refresh only
 * repaints, since nothing is cached.
 */
#include "views/detailview.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "plant/silobin.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "views/qtcolor.h"

namespace silotherm {

// ---- model ----

TDetailModel::TDetailModel(const SeriesSettings& settings, QObject* parent)
    : QAbstractTableModel(parent), settings_(settings) {}

void TDetailModel::SetRowCount(int count) {
    beginResetModel();
    // A negative count becomes zero rows; a reset is used because every row is replaced.
    rows_.assign(static_cast<size_t>(std::max(count, 0)), TDetalNode{});
    endResetModel();
}

void TDetailModel::ShowSilo(TSilos* silo) {
    const int n = static_cast<int>(rows_.size());
    // Rows are filled bottom up: with 8 rows, row 0 takes sensor 7 and row 7 takes sensor 0. With
    // no silo every row is emptied, but the row count stays.
    for (int r = 0; r < n; ++r) rows_[static_cast<size_t>(r)].Sensor = silo ? silo->SensorAt(n - 1 - r) : nullptr;
    Refresh();
}

void TDetailModel::Refresh() {
    // One dataChanged covers the whole table; an empty table emits nothing, since index(0, 0)
    // would be invalid.
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

TTIT* TDetailModel::SensorAt(int row) const {
    return row >= 0 && row < rowCount() ? rows_[static_cast<size_t>(row)].Sensor : nullptr;
}

void TDetailModel::SetSuspicious(QHash<const TTIT*, QString> reasons) {
    suspicious_ = std::move(reasons);
    Refresh();
}

// For a sensor that is not a key, QHash::value returns an empty string.
QString TDetailModel::SuspicionOf(const TTIT* sensor) const { return sensor ? suspicious_.value(sensor) : QString(); }

const QString& TDetailModel::SuspicionMark() {
    static const QString mark = QStringLiteral(" ⚠");  // seen without colour, too
    return mark;
}

std::vector<TTIT*> TDetailModel::Sensors() const {
    std::vector<TTIT*> out;
    for (const TDetalNode& row : rows_)
        if (row.Sensor) out.push_back(row.Sensor);
    return out;
}

int TDetailModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDetailModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QString TDetailModel::NameText(const TTIT* sensor) {
    // Sensors are numbered from zero but shown from one, so No 0 reads "ТД 1"; an empty row shows
    // only "ТД".
    return sensor ? QStringLiteral("ТД %1").arg(sensor->No + 1) : QStringLiteral("ТД");
}

QString TDetailModel::ValueText(const TTIT* sensor, const SeriesSettings& settings) {
    if (!sensor) return {};
    // Off is checked before InUse, so a sensor with Off equal to 0 reads "Нет" whatever InUse
    // says.
    if (sensor->Off == 0) return QStringLiteral("Нет");
    if (!sensor->InUse) return {};
    return QString::fromStdString(sensor->ValueText(settings));
}

QVariant TDetailModel::data(const QModelIndex& index, int role) const {
    // Rows past the end are answered with an empty variant, in case a view asks for an index from
    // before a reset.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TTIT* sensor = rows_[static_cast<size_t>(index.row())].Sensor;
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == kName)
            return suspicious_.contains(sensor) ? NameText(sensor) + SuspicionMark() : NameText(sensor);
        return ValueText(sensor, settings_);
    case Qt::ToolTipRole:
        if (index.column() == kName && sensor && suspicious_.contains(sensor))
            return QStringLiteral("Подозрительный датчик: ") + suspicious_.value(sensor);
        return {};
    case Qt::BackgroundRole:
        // The value cell wears the sensor's board colour; the rest the
        // window's own colour (no role: the view's base).
        if (index.column() == kValue && sensor) return ToQColor(sensor->StateColor(settings_));
        return {};
    case Qt::ForegroundRole:
        // Dark fills (black for a stale value, dark red for a short circuit)
        // would swallow black text.
        if (index.column() == kValue && sensor) {
            const QColor fill = ToQColor(sensor->StateColor(settings_));
            // Lightness runs from 0 to 255. A black fill (0) or a dark red such as (128, 0, 0), at
            // 64, gets white text; pure yellow, at 127, keeps black.
            return QColor(fill.lightness() < 110 ? Qt::white : Qt::black);
        }
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TDetailModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // These header texts are also measured by GrowColumns as the columns' minimum widths.
    return section == kName ? QStringLiteral("Название") : QStringLiteral("Значение");
}

// ---- view ----

TDetailView::TDetailView(const SeriesSettings& settings, QWidget* parent)
    : QGroupBox(QStringLiteral("Детализация"), parent), settings_(settings) {
    model_ = new TDetailModel(settings, this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    // The table and its header share a bold 16-pixel font, and GrowColumns measures with this same
    // font.
    QFont font = table_->font();
    font.setPixelSize(16);
    font.setBold(true);
    table_->setFont(font);
    table_->horizontalHeader()->setFont(font);
    table_->verticalHeader()->hide();
    // Rows are fixed at kRowHeight, which RebuildDetailRows relies on when it computes the table's
    // height.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setMinimumSectionSize(kRowHeight);
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setStretchLastSection(false);
    // The table is display only: it has no selection, no editing, and never takes keyboard focus.
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(true);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Both columns start at zero width; GrowColumns only widens them, so the first texts measured
    // set their widths.
    table_->setColumnWidth(TDetailModel::kName, 0);
    table_->setColumnWidth(TDetailModel::kValue, 0);

    sensorParams_ = new QAction(QStringLiteral("Параметры термодатчиков..."), this);
    thresholds_ = new QAction(QStringLiteral("Уставки и цвета..."), this);
    display_ = new QAction(QStringLiteral("Отображение температур..."), this);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    // The actions appear as the table's right-click menu; triggering them does nothing here until
    // someone connects them.
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    table_->addActions({sensorParams_, separator, thresholds_, display_});

    forecast_ = new QLabel(this);
    forecast_->setObjectName(QStringLiteral("lbForecast"));
    forecast_->setWordWrap(true);
    // The label stays hidden until SetForecast is given a non-empty text.
    forecast_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(table_);
    layout->addWidget(forecast_);
    // The stretch keeps the table and the label at the top of the group box.
    layout->addStretch(1);
    // The view starts with no rows, so the table is sized for the header alone.
    RebuildDetailRows(0);
}

void TDetailView::RebuildDetailRows(int sensorsPerSilos) {
    model_->SetRowCount(sensorsPerSilos);
    // Every row in sight: the rows, the header and the frame.
    table_->setFixedHeight(model_->rowCount() * kRowHeight + table_->horizontalHeader()->sizeHint().height() + 4);
    GrowColumns();
}

void TDetailView::ShowSilo(const TSiloBin* bin, TSilos* silo) {
    if (bin) {
        QString caption = QString::fromStdString(bin->Caption);
        if (silo) caption += QStringLiteral(" силос ") + QString::fromStdString(silo->DisplayName());
        setTitle(caption);
    }
    model_->ShowSilo(silo);
    GrowColumns();
}

void TDetailView::Refresh() {
    model_->Refresh();
    GrowColumns();
}

void TDetailView::SetSuspicious(QHash<const TTIT*, QString> reasons) {
    model_->SetSuspicious(std::move(reasons));
    GrowColumns();
}

void TDetailView::SetForecast(const QString& text, bool warning) {
    forecast_->setText(text);
    // An empty style sheet returns the label to its default look.
    forecast_->setStyleSheet(warning ? QStringLiteral("color: #ff8000; font-weight: bold;") : QString());
    forecast_->setVisible(!text.isEmpty());
}

void TDetailView::GrowColumns() {
    const QFontMetrics fm(table_->font());
    // Names are measured through data(), so the suspicion mark is counted. Values are measured
    // through ValueText, which gives the same text the cells show.
    int name = fm.horizontalAdvance(model_->headerData(TDetailModel::kName, Qt::Horizontal).toString()) + 20;
    int value = std::max(100, fm.horizontalAdvance(model_->headerData(TDetailModel::kValue, Qt::Horizontal).toString()) + 20);
    for (int r = 0; r < model_->rowCount(); ++r) {
        const TTIT* sensor = model_->SensorAt(r);
        name = std::max(name, fm.horizontalAdvance(model_->data(model_->index(r, TDetailModel::kName)).toString()) + 20);
        value = std::max(value, fm.horizontalAdvance(TDetailModel::ValueText(sensor, settings_)) + 20);
    }
    // A column already wider, whether set by the operator or by an earlier longer text, keeps its
    // width.
    if (table_->columnWidth(TDetailModel::kName) < name) table_->setColumnWidth(TDetailModel::kName, name);
    if (table_->columnWidth(TDetailModel::kValue) < value) table_->setColumnWidth(TDetailModel::kValue, value);
}

}  // namespace silotherm
