/*
 * Shows a tree of the plant's units, with the board's unplaced silos under each, and lets the
 * operator pick one silo. Unit rows and silo rows carry their unit index and silo number in item
 * data; ChoiceOf reads these back and SiloOf resolves them through the plant. When an IniFile is
 * given, the last choice focuses its row on opening. On every close, done writes the choice back,
 * moving it on to the next silo after an accepted pick.
 */
#include "views/selectsilos.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "plant/hardconfig.h"
#include "plant/siloboard.h"
#include "settings/inifile.h"
#include "settings/mainwindowprops.h"
#include "views/dialogbuttons.h"
#include "views/dialoglook.h"

namespace silotherm {

namespace {

// Item data: the unit index, and the silo index (-1 on a unit entry).
constexpr int kUnitRole = Qt::UserRole;
constexpr int kSilosRole = Qt::UserRole + 1;

// A null item gives a default-constructed choice.
SiloPickerChoice ChoiceOf(const QTreeWidgetItem* item) {
    if (!item) return {};
    return {item->data(0, kUnitRole).toInt(), item->data(0, kSilosRole).toInt()};
}

}  // namespace

TfmSelectSilos::TfmSelectSilos(const TSiloBoard& board, IniFile* ini, QWidget* parent)
    : QDialog(parent), board_(board), ini_(ini) {
    setObjectName(QStringLiteral("TfmSelectSilos"));
    setWindowTitle(QStringLiteral("Выбор силоса"));

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("tvSilos"));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);

    const SiloPickerChoice remembered = ini_ ? ReadSiloPickerChoice(*ini_) : SiloPickerChoice{};
    QTreeWidgetItem* focus = nullptr;
    const THardConfig& plant = board_.Plant();
    for (int u = 0; u < plant.UnitCount(); ++u) {
        auto* unit = new QTreeWidgetItem(tree_, {QStringLiteral("МБ %1").arg(u + 1)});
        unit->setData(0, kUnitRole, u);
        unit->setData(0, kSilosRole, -1);
        // The unit row is the fallback focus; a matching silo row below it replaces it.
        if (u == remembered.MB) focus = unit;
        for (TSilos* silo : board_.UnplacedSilos(u)) {
            auto* entry = new QTreeWidgetItem(unit, {QString::fromStdString(silo->DisplayName())});
            entry->setData(0, kUnitRole, u);
            entry->setData(0, kSilosRole, silo->No);
            if (u == remembered.MB && silo->No == remembered.TUR) focus = entry;
        }
    }
    if (focus) {
        tree_->setCurrentItem(focus);
        focus->setSelected(true);
        tree_->scrollToItem(focus, QAbstractItemView::PositionAtCenter);
    }
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { Choose(); });

    const DialogButtons row = MakeDialogButtons(this, QStringLiteral("Выбрать"), QStringLiteral("btSelect"),
                                                QStringLiteral("Отмена"), QStringLiteral("btCancel"), false);
    // Wired to Choose rather than accept, so the dialog stays open while a unit row is selected.
    connect(row.confirm, &QPushButton::clicked, this, &TfmSelectSilos::Choose);
    QHBoxLayout* buttons = row.row;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addLayout(buttons);
    resize(260, 400);
    FitTitle(this);
}

TSilos* TfmSelectSilos::SiloOf(const QTreeWidgetItem* item) const {
    const SiloPickerChoice c = ChoiceOf(item);
    // Unit rows carry -1 and give no silo. The silo number is passed to SilosAt as stored.
    if (c.TUR < 0) return nullptr;
    const TMB* unit = board_.Plant().UnitAt(c.MB);
    return unit ? unit->SilosAt(c.TUR) : nullptr;
}

void TfmSelectSilos::Choose() {
    TSilos* silo = SiloOf(tree_->currentItem());
    if (!silo) return;  // a unit, or nothing: keep looking
    chosen_ = silo;
    accept();
}

// Overriding done catches every kind of close, whether accept, reject or closing the window, so
// the ini always receives a choice.
void TfmSelectSilos::done(int result) {
    if (ini_) {
        QTreeWidgetItem* current = tree_->currentItem();
        SiloPickerChoice choice = ChoiceOf(current);
        if (result == Accepted && chosen_ && current) {
            // The next free silo of the unit; the unit itself after its last.
            QTreeWidgetItem* unit = current->parent();
            const int index = unit ? unit->indexOfChild(current) : -1;
            const QTreeWidgetItem* next = unit ? unit->child(index + 1) : nullptr;
            // For example, with three silos under a unit, accepting the second stores the third.
            // Accepting the third finds no child at index 3 and stores the unit with -1, so the
            // unit row gets the focus next time.
            choice = next ? ChoiceOf(next) : ChoiceOf(unit);
        }
        WriteSiloPickerChoice(*ini_, choice);
    }
    QDialog::done(result);
}

}  // namespace silotherm
