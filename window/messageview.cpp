#include "window/messageview.h"

#include "window/messageviewaccessible.h"
#include "window/onceperframe.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <utility>

namespace {

// A row as the style paints an item, its text laid out once, on one line and
// cut at the width: the style's own item lays it out three times over to
// elide it, which made most of the cost of a paint.
class RowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        // An entry's line breaks came in as separators; its row shows one line.
        row.text.replace(QChar::LineSeparator, u' ');
        const QWidget *widget = row.widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &row, painter, widget);

        QPalette::ColorGroup group = QPalette::Normal;
        if (!(row.state & QStyle::State_Enabled))
            group = QPalette::Disabled;
        else if (!(row.state & QStyle::State_Active))
            group = QPalette::Inactive;
        const bool selected = row.state & QStyle::State_Selected;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &row, widget) + 1;
        painter->save();
        painter->setFont(row.font);
        painter->setPen(row.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(row.rect.adjusted(margin, 0, -margin, 0),
                          int(QStyle::visualAlignment(row.direction, row.displayAlignment)) | Qt::TextSingleLine,
                          row.text);
        painter->restore();

        if (row.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(row);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = row.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }
};

} // namespace

MessageView::MessageView(QWidget *parent) : QAbstractItemView(parent)
{
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    measureRow();
    messageaccess::install();
}

void MessageView::setModel(QAbstractItemModel *model)
{
    disconnect(removed_);
    QAbstractItemView::setModel(model);
    if (model)
        removed_ = connect(model, &QAbstractItemModel::rowsRemoved, this, &MessageView::rowsRemoved);
    updateGeometries();
}

int MessageView::rows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int MessageView::rowAt(int y) const
{
    const int at = y + verticalOffset();
    return at < 0 ? -1 : at / rowHeight_;
}

void MessageView::measureRow()
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features = QStyleOptionViewItem::HasDisplay;
    // Latin and Japanese: a fallback face may stand taller than the first.
    option.text = QStringLiteral("Xg漢字");
    rowHeight_ = qMax(1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
}

QRect MessageView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model())
        return {};
    return {0, index.row() * rowHeight_ - verticalOffset(), viewport()->width(), rowHeight_};
}

void MessageView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model())
        return;
    const int top = index.row() * rowHeight_;
    const int height = viewport()->height();
    int value = verticalOffset();
    switch (hint) {
    case EnsureVisible:
        if (top < value || rowHeight_ > height)
            value = top;
        else if (top + rowHeight_ > value + height)
            value = top + rowHeight_ - height;
        break;
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = top + rowHeight_ - height;
        break;
    case PositionAtCenter:
        value = top - (height - rowHeight_) / 2;
        break;
    }
    verticalScrollBar()->setValue(value);
}

QModelIndex MessageView::indexAt(const QPoint &point) const
{
    const int row = rowAt(point.y());
    if (point.x() < 0 || point.x() >= viewport()->width() || row < 0 || row >= rows())
        return {};
    return model()->index(row, 0, rootIndex());
}

void MessageView::reset()
{
    // Everything is painted anew.
    pendingRows_ = 0;
    QAbstractItemView::reset();
    updateGeometries();
    viewport()->update();
}

QModelIndex MessageView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rows();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(cursorAction == MoveEnd ? count - 1 : 0, 0, rootIndex());
    const int page = qMax(1, viewport()->height() / rowHeight_);
    int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model()->index(qBound(0, row, count - 1), 0, rootIndex());
}

int MessageView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int MessageView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool MessageView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void MessageView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!model() || !selectionModel())
        return;
    const QRect area = rect.normalized();
    const int first = qMax(0, rowAt(area.top()));
    const int last = qMin(rows() - 1, rowAt(area.bottom()));
    QItemSelection selection;
    if (first <= last)
        selection.select(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion MessageView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const QRect seen = viewport()->rect();
    for (const QItemSelectionRange &range : selection) {
        const QRect rows(0, range.top() * rowHeight_ - verticalOffset(), seen.width(),
                         (range.bottom() - range.top() + 1) * rowHeight_);
        region += rows.intersected(seen);
    }
    return region;
}

void MessageView::paintEvent(QPaintEvent *event)
{
    if (pendingRows_ > 0) {
        // A paint came before the rows on screen were moved down: moving
        // them after it would move what it painted, so all is painted anew,
        // at the frame's end with the rest: at once, while lines stream in,
        // it would paint the list again every turn.
        pendingRows_ = 0;
        repaintAll_ = true;
        flushFrame_.request();
    }
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    const QItemSelectionModel *selection = selectionModel();
    const QRect area = event->rect();
    const int last = qMin(rows() - 1, rowAt(area.bottom()));
    for (int row = qMax(0, rowAt(area.top())); row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        option.state = state;
        if (selection && selection->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focused && index == current)
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void MessageView::changeEvent(QEvent *event)
{
    flushShift();
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measureRow();
        updateGeometries();
        viewport()->update();
    }
}

void MessageView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        emit copyRequested();
        event->accept();
        return;
    }
    const QScopedValueRollback following(keying_, true);
    QAbstractItemView::keyPressEvent(event);
}

void MessageView::focusInEvent(QFocusEvent *event)
{
    // Entered from the keyboard, the list starts at its newest entry, chosen
    // and in view, so that it is read on entering and the first Down goes
    // to the one before it. A click chooses its own entry; coming back to
    // the window keeps the one chosen.
    const Qt::FocusReason reason = event->reason();
    const bool keyboard = reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason
        && reason != Qt::PopupFocusReason;
    if (keyboard && rows() > 0 && selectionModel()) {
        const QScopedValueRollback following(keying_, true);
        selectionModel()->setCurrentIndex(model()->index(0, 0, rootIndex()), QItemSelectionModel::ClearAndSelect);
        // The toolkit tells of the list's own focus once this handler has
        // returned, and a screen reader would read the list, not the entry:
        // the entry is told once more after it.
        QMetaObject::invokeMethod(this, [this] { messageaccess::currentChanged(this, currentIndex()); },
                                  Qt::QueuedConnection);
    }
    QAbstractItemView::focusInEvent(event);
}

void MessageView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Only the user's own moves bring the current row into view: when the
    // oldest row goes at the cap and the current row with it, the view stays.
    flushShift();
    const bool follow = hasAutoScroll();
    setAutoScroll(follow && keying_);
    QAbstractItemView::currentChanged(current, previous);
    setAutoScroll(follow);
    messageaccess::currentChanged(this, current);
}

void MessageView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    flushShift();
    QAbstractItemView::selectionChanged(selected, deselected);
    messageaccess::selectionChanged(this, selected, deselected);
}

void MessageView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    flushShift();
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

bool MessageView::viewportEvent(QEvent *event)
{
    // What the viewport is told from here on is about the rows as they are.
    if (event->type() != QEvent::Paint)
        flushShift();
    return QAbstractItemView::viewportEvent(event);
}

void MessageView::scrollContentsBy(int dx, int dy)
{
    flushShift();
    if (!shifting_)
        viewport()->scroll(dx, dy);
}

void MessageView::updateGeometries()
{
    updateRange();
    QAbstractItemView::updateGeometries();
}

void MessageView::updateRange()
{
    QScrollBar *bar = verticalScrollBar();
    const int height = viewport()->height();
    bar->setSingleStep(rowHeight_);
    bar->setPageStep(height);
    bar->setRange(0, qMax(0, rows() * rowHeight_ - height));
}

void MessageView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent == rootIndex())
        shiftRows(start, end - start + 1, true);
}

void MessageView::rowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent == rootIndex())
        shiftRows(first, last - first + 1, false);
}

// Places are those from before the change: the scroll value has not moved.
void MessageView::shiftRows(int first, int count, bool inserted)
{
    const int height = viewport()->height();
    const int y = first * rowHeight_ - verticalOffset();
    const int span = count * rowHeight_;
    if (y >= height) {
        // Below the rows in view (the oldest row going at the cap): only the
        // scroll bar changes, once a frame.
        rangeStale_ = true;
        flushFrame_.request();
        return;
    }
    if (inserted && y == 0) {
        // New rows on top of the rows in view: a burst of them moves the
        // rows on screen and the scroll bar once a frame, not once a
        // message.
        pendingRows_ += count;
        rangeStale_ = true;
        flushFrame_.request();
        return;
    }
    flushShift();
    if (inserted ? y < 0 : y + span <= 0) {
        // Above the rows in view: those stay in view, where they are.
        const QScopedValueRollback keep(shifting_, true);
        const int value = verticalOffset() + (inserted ? span : -span);
        updateGeometries();
        verticalScrollBar()->setValue(value);
        return;
    }
    // The rows from the change on slide down over the new ones or up over
    // the gone ones; only the rows that come into view are painted.
    const QRect from(0, qMax(0, y), viewport()->width(), height - qMax(0, y));
    moveRows(from, inserted ? span : -span, inserted || y >= 0);
    updateGeometries();
}

void MessageView::moveRows(const QRect &from, int dy, bool movable)
{
    if (qAbs(dy) < from.height() && movable)
        viewport()->scroll(0, dy, from);
    else
        viewport()->update(from);
}

void MessageView::flushShift()
{
    if (std::exchange(rangeStale_, false))
        updateRange();
    const bool all = std::exchange(repaintAll_, false);
    if (all)
        viewport()->update();
    if (pendingRows_ == 0)
        return;
    // Counted on the pixels from before the inserts: the view was at the top.
    const int span = pendingRows_ * rowHeight_;
    pendingRows_ = 0;
    if (!all)
        moveRows(viewport()->rect(), span, true);
    QAbstractItemView::updateGeometries();
}
