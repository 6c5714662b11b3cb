/*
 * Lists the suspicious sensors as a flat three-column table (silo, sensor, reason) with a count
 * above it. THealthModel copies each TSuspiciousSensor into a Row when SetSuspicious runs and
 * turns the silo name and reason into text at that moment, so later changes to a silo do not reach
 * the table. THealthView replaces the rows as a whole. On a double-click it emits siloActivated
 * with the silo pointer stored in that row.
 */
#include "views/healthview.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "plant/silos.h"

namespace silotherm {

THealthModel::THealthModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset tells attached views to drop their rows and selection. The sensor is stored 1-based:
// SensorNo 0 shows as "ТД 1".
void THealthModel::SetSuspicious(std::vector<TSuspiciousSensor> rows) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(rows.size());
    for (const TSuspiciousSensor& s : rows)
        rows_.push_back(Row{s.Silo, QString::fromStdString(s.Silo->DisplayName()), s.Health.SensorNo + 1,
                            QString::fromStdString(HealthReasonText(s.Health))});
    endResetModel();
}

TSilos* THealthModel::SiloAt(int row) const {
    // Out-of-range rows give null, and the double-click handler emits nothing for them.
    return row >= 0 && row < rowCount() ? rows_[static_cast<size_t>(row)].silo : nullptr;
}

// Only the invisible root has rows. Any valid parent has none, which keeps the model flat.
int THealthModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int THealthModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant THealthModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& r = rows_[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case kSilo: return r.siloName;
        case kSensor: return QStringLiteral("ТД %1").arg(r.sensor);
        case kReason: return r.reason;
        default: return {};
        }
    }
    // The reason also goes to the tooltip because word wrap is off, so a long reason can be cut at
    // the column edge.
    if (role == Qt::ToolTipRole && index.column() == kReason) return r.reason;
    return {};
}

QVariant THealthModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case kSilo: return QStringLiteral("Силос");
    case kSensor: return QStringLiteral("Датчик");
    case kReason: return QStringLiteral("Причина");
    default: return {};
    }
}

THealthView::THealthView(QWidget* parent) : QWidget(parent) {
    model_ = new THealthModel(this);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("lbHealthSummary"));
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("vtHealth"));
    table_->setModel(model_);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (TSilos* silo = model_->SiloAt(index.row())) emit siloActivated(silo);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(summary_);
    layout->addWidget(table_, 1);
    // Starting with an empty list sets the "no suspicious sensors" summary at once.
    SetSuspicious({});
}

void THealthView::SetSuspicious(std::vector<TSuspiciousSensor> rows) {
    model_->SetSuspicious(std::move(rows));
    const int n = model_->rowCount();
    summary_->setText(n == 0 ? QStringLiteral("Подозрительных датчиков нет")
                             : QStringLiteral("Подозрительных датчиков: %1").arg(n));
    // Only the silo and sensor columns are sized to their contents; the stretched last section
    // gives the reason column the rest of the width.
    table_->resizeColumnToContents(THealthModel::kSilo);
    table_->resizeColumnToContents(THealthModel::kSensor);
}

}  // namespace silotherm
