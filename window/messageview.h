#pragma once

#include "window/onceperframe.h"

#include <QAbstractItemView>

// The view of the message list. Every row has the height of one line of
// text, so where a row stands and which row is at a point are arithmetic:
// nothing is laid out, and an insert costs the same at 32,767 entries as at
// none. Rows are cut at the width; the height is taken as set, so the last
// row in view may show in part.
class MessageView final : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit MessageView(QWidget *parent = nullptr);

    int rowHeight() const { return rowHeight_; }

    void setModel(QAbstractItemModel *model) override;
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void reset() override;

signals:
    // Ctrl+C: the window knows what an entry puts on the clipboard.
    void copyRequested();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    bool viewportEvent(QEvent *event) override;

private:
    void rowsRemoved(const QModelIndex &parent, int first, int last);
    void shiftRows(int first, int count, bool inserted);
    // Slides the pixels in from by dy, or paints them anew where they
    // cannot slide.
    void moveRows(const QRect &from, int dy, bool movable);
    // Moves the rows on screen down over the rows inserted on top since,
    // and brings the scroll bar up to date.
    void flushShift();
    void updateRange();
    void measureRow();
    int rows() const;
    // The row at a height in the viewport, -1 above the first; may be past
    // the last.
    int rowAt(int y) const;

    int rowHeight_ = 1;
    // While set, a change of the scroll value moves no pixels: rows came or
    // went above the ones in view, and those stay where they are.
    bool shifting_ = false;
    // While set, the current row is the user's choice and comes into view.
    bool keying_ = false;
    // Rows inserted on top, at the top of the view, not yet moved on screen.
    int pendingRows_ = 0;
    // The scroll bar's range does not count them yet.
    bool rangeStale_ = false;
    // A paint came while rows were waiting: the whole view is painted anew.
    bool repaintAll_ = false;
    // A flush at the end of this frame.
    OncePerFrame flushFrame_{[this] { flushShift(); }, OncePerFrame::AtFrameEnd};
    QMetaObject::Connection removed_;
};
