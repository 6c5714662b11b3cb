// The message list of the debug page and the error list: time-stamped lines,
// the newest at the top, each drawn in its own colour in a fixed-pitch font.
//
// The model keeps the lines; a list with a limit trims itself when it holds
// more than `limit` lines, down to the newest `keep`. The view draws a line
// 2 pixels from the left edge over the list's background, and the widest line
// it has drawn so far (shared by the lists of one window) sets how far they
// scroll sideways. A double-click empties the list.
//
// Main thread only.
#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>
#include <deque>
#include <memory>

namespace silotherm {

class TMessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // limit 0: the list grows without limit.
    TMessageListModel(int limit, int keep, QObject* parent = nullptr);

    // Inserts at the top, then trims.
    void Prepend(const QString& text, QColor colour);
    void Clear();
    int Count() const { return static_cast<int>(lines_.size()); }
    QString TextAt(int row) const;
    QColor ColourAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Line {
        QString text;
        QColor colour;
    };
    std::deque<Line> lines_;  // front: the newest
    int limit_;
    int keep_;
};

// The widest line drawn so far, in pixels, shared by the lists of a window.
struct TWidestLine {
    int pixels = 0;
};

class TMessageListView : public QListView {
    Q_OBJECT
public:
    // lineHeight: 13 for the message list, 15 for the error list.
    TMessageListView(TMessageListModel* model, std::shared_ptr<TWidestLine> widest, int lineHeight,
                     QWidget* parent = nullptr);

    TMessageListModel* Model() const { return model_; }
    // The horizontal scroll range follows a wider line (after it was drawn).
    void WidestChanged();

signals:
    void emptied();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TMessageListModel* model_;
};

}  // namespace silotherm
