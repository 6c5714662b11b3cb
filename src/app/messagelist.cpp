/*
 * Keeps coloured message lines newest first and shows them in a list view. TMessageListModel
 * prepends each line and, past its limit, trims the list down to its keep count. TMessageListView
 * paints lines through a delegate that records the widest line in a TWidestLine shared between
 * views, so every row reports that width and the horizontal scroll range follows it. A double
 * click on the view clears its model and emits emptied.
 */
#include "app/messagelist.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

namespace silotherm {

TMessageListModel::TMessageListModel(int limit, int keep, QObject* parent)
    : QAbstractListModel(parent), limit_(limit), keep_(keep) {}

void TMessageListModel::Prepend(const QString& text, QColor colour) {
    beginInsertRows(QModelIndex(), 0, 0);
    lines_.push_front(Line{text, colour});
    endInsertRows();
    // A limit of 0 or less never trims. With limit 500 and keep 400, the 501st line removes rows
    // 400..500, so 400 lines stay.
    if (limit_ > 0 && Count() > limit_) {
        // The newest lines are at the front, so the rows removed from keep_ to the end are the
        // oldest.
        beginRemoveRows(QModelIndex(), keep_, Count() - 1);
        lines_.resize(static_cast<size_t>(keep_));
        endRemoveRows();
    }
}

void TMessageListModel::Clear() {
    // An empty list is not reset, so its views see no change.
    if (lines_.empty()) return;
    beginResetModel();
    lines_.clear();
    endResetModel();
}

QString TMessageListModel::TextAt(int row) const {
    return row >= 0 && row < Count() ? lines_[static_cast<size_t>(row)].text : QString();
}

QColor TMessageListModel::ColourAt(int row) const {
    return row >= 0 && row < Count() ? lines_[static_cast<size_t>(row)].colour : QColor();
}

// A flat list: only the root has rows.
int TMessageListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

QVariant TMessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    const Line& line = lines_[static_cast<size_t>(index.row())];
    // The tooltip repeats the line's text.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return line.text;
    if (role == Qt::ForegroundRole) return line.colour;
    return {};
}

namespace {

// Background, then the text in its colour 2 pixels from the left; a line
// wider than any before widens the scroll range of both lists.
class TMessageLineDelegate : public QStyledItemDelegate {
public:
    TMessageLineDelegate(TMessageListView* view, std::shared_ptr<TWidestLine> widest, int lineHeight)
        : QStyledItemDelegate(view), view_(view), widest_(std::move(widest)), lineHeight_(lineHeight) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->fillRect(option.rect, option.palette.base());
        const QString text = index.data(Qt::DisplayRole).toString();
        const QColor colour = index.data(Qt::ForegroundRole).value<QColor>();
        painter->setFont(option.font);
        painter->setPen(colour.isValid() ? colour : option.palette.text().color());
        const QRect textRect = option.rect.adjusted(2, 0, 0, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        // The text's advance plus 4: the 2-pixel left margin and as much again. A 300-pixel line
        // gives 304.
        const int width = option.fontMetrics.horizontalAdvance(text) + 4;
        if (width > widest_->pixels) {
            widest_->pixels = width;
            // After this paint: the layout must not change while the view paints.
            QMetaObject::invokeMethod(view_, &TMessageListView::WidestChanged, Qt::QueuedConnection);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Every row reports the widest width painted so far, which keeps the uniform item sizes
        // true and makes the scroll range reach the widest line.
        return {widest_->pixels, lineHeight_};
    }

private:
    TMessageListView* view_;
    std::shared_ptr<TWidestLine> widest_;
    int lineHeight_;
};

}  // namespace

TMessageListView::TMessageListView(TMessageListModel* model, std::shared_ptr<TWidestLine> widest, int lineHeight,
                                   QWidget* parent)
    : QListView(parent), model_(model) {
    setModel(model);
    setItemDelegate(new TMessageLineDelegate(this, std::move(widest), lineHeight));
    // Every line has the same size: the view never measures the lines one
    // by one, whatever their number.
    setUniformItemSizes(true);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::NoFocus);
}

// The delayed layout reads the rows' new size hint.
void TMessageListView::WidestChanged() { scheduleDelayedItemsLayout(); }

// A double click empties the list; emptied tells whoever listens.
void TMessageListView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    model_->Clear();
    emit emptied();
}

}  // namespace silotherm
