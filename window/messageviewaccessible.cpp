/*
 * Presents the message list to assistive technology as a one-column list whose entries are made on
 * demand. Qt calls the factory for a view and gets a ListAccessible, which makes an
 * EntryAccessible when a row is first asked for. Qt's interface cache holds the entries under ids,
 * while the list maps rows to those ids; each entry tracks its row by a persistent index, and
 * modelChange() must renew the map when rows move. Rectangles go out and points come in as drawn
 * pixels, converted at this border. install() has to come before a view's interface is first
 * queried, since Qt keeps the one it made.
 */
#include "window/messageviewaccessible.h"

#include "window/messageview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <mutex>

namespace {

// The screen's scale, around the screen's corner: the drawn pixels. The
// bridge hands our rectangles on as they are.
qreal scaleOf(const QWidget *widget)
{
    // There is no window handle until the native window exists; the scale then counts as 1 and
    // coordinates pass through unchanged.
    const QWindow *window = widget->window()->windowHandle();
    return window ? window->devicePixelRatio() : 1.0;
}

// Scales the distance from the screen's corner, not the coordinate itself: with the corner at x =
// 1920 and scale 2, x = 1930 becomes (1930 - 1920) * 2 + 1920 = 1940.
QRect drawnRect(const QWidget *widget, const QRect &global)
{
    const qreal scale = scaleOf(widget);
    const QScreen *screen = widget->screen();
    if (scale == 1.0 || !screen)
        return global;
    const QPointF origin = screen->geometry().topLeft();
    // Rounds outward so that fractional scales cut nothing off: at 1.5 with the corner at 0, x =
    // 101 and width 50 span 151.5 to 226.5, which becomes 151 to 227.
    return QRectF((QPointF(global.topLeft()) - origin) * scale + origin, QSizeF(global.size()) * scale)
        .toAlignedRect();
}

// The inverse of drawnRect() for a point, rounded to the nearest pixel: with the corner at x =
// 1920 and scale 2, 1940 comes back as 1930.
QPoint logicalPoint(const QWidget *widget, const QPoint &drawn)
{
    const qreal scale = scaleOf(widget);
    const QScreen *screen = widget->screen();
    if (scale == 1.0 || !screen)
        return drawn;
    const QPointF origin = screen->geometry().topLeft();
    return ((QPointF(drawn) - origin) / scale + origin).toPoint();
}

// One row of the list. It has no QObject, so Qt cannot find or drop it through one: ListAccessible
// registers it and deletes it by id. A client may still hold it after its row or the view is gone,
// hence the validity checks.
class EntryAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    EntryAccessible(MessageView *view, const QModelIndex &index) : view_(view), index_(index) {}

    // -1 once the row has been removed or the model reset; modelChange() drops entries by this
    // value.
    int row() const { return index_.isValid() ? index_.row() : -1; }

    bool isValid() const override { return view_ && index_.isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }

    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    // Qt caches one interface per object, so this gives the same ListAccessible each time, which
    // indexOfChild() relies on when it compares pointers.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        // Only the name carries text; a description, a value or an entry whose row is gone gives
        // an empty string.
        if (t != QAccessible::Name || !isValid())
            return {};
        return messageaccess::oneLine(index_.data(Qt::DisplayRole).toString());
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect() is in viewport coordinates, so the viewport does the mapping to global
        // ones, not the view, whose frame would shift the result.
        const QRect local = view_->visualRect(index_);
        return drawnRect(view_, QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size()));
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.selectable = true;
        st.focusable = true;
        // A view without a model has no selection model; selected and focused then stay false.
        if (const QItemSelectionModel *selection = view_->selectionModel()) {
            st.selected = selection->isSelected(index_);
            // The current row survives the view losing focus, so being current is not enough to be
            // focused.
            st.focused = view_->hasFocus() && selection->currentIndex() == index_;
        }
        // A row showing only in part still intersects the viewport and is not offscreen.
        if (!view_->viewport()->rect().intersects(view_->visualRect(index_)))
            st.offscreen = true;
        return st;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast to the exact base matters: with two bases the table cell part lies at another
        // address than this object, and the caller gets only a void pointer.
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    QPointer<MessageView> view_;
    // Follows its entry as newer ones come on top.
    QPersistentModelIndex index_;
};

// The list itself, and the owner of the row-to-id map. Rows serve as child numbers too, so the
// child and the table functions both end in entry().
class ListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit ListAccessible(MessageView *view) : QAccessibleWidget(view, QAccessible::List) {}

    // Entries have no QObject whose end would clear them from Qt's cache, so they are deleted
    // here.
    ~ListAccessible() override { dropEntries(); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QRect rect() const override { return drawnRect(view(), QAccessibleWidget::rect()); }

    int childCount() const override { return rows(); }
    QAccessibleInterface *child(int index) const override { return entry(index); }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The role and the parent are checked before the static_cast below, because the caller may
        // pass an interface of another type.
        if (!child || child->role() != QAccessible::ListItem || child->parent() != this)
            return -1;
        return static_cast<const EntryAccessible *>(child)->row();
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Undoes the steps of EntryAccessible::rect() in reverse order: drawn to logical pixels,
        // then global to viewport coordinates.
        const QPoint at = view()->viewport()->mapFromGlobal(logicalPoint(view(), QPoint(x, y)));
        const QModelIndex index = view()->indexAt(at);
        return index.isValid() ? entry(index.row()) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        if (!view()->hasFocus())
            return nullptr;
        const QModelIndex current = view()->currentIndex();
        return current.isValid() ? entry(current.row()) : nullptr;
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        return column == 0 ? entry(row) : nullptr;
    }

    int selectedCellCount() const override { return int(selectedRows().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        for (const int row : selectedRows())
            cells << entry(row);
        return cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    // With one column, the selected indexes count rows and cells alike.
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return rows(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (const QItemSelectionModel *selection = view()->selectionModel()) {
            for (const QModelIndex &index : selection->selectedIndexes())
                rows << index.row();
        }
        // A selection model gives its indexes in no promised order; sorting makes selectedCells()
        // run from top to bottom.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        const QItemSelectionModel *selection = view()->selectionModel();
        return selection && row >= 0 && row < rows() && selection->isRowSelected(row, view()->rootIndex());
    }
    bool selectRow(int row) override
    {
        QItemSelectionModel *selection = view()->selectionModel();
        if (!selection || row < 0 || row >= rows())
            return false;
        // Moves the current row along with the selection and replaces what was selected before.
        selection->setCurrentIndex(view()->model()->index(row, 0, view()->rootIndex()),
                                   QItemSelectionModel::ClearAndSelect);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override
    {
        QItemSelectionModel *selection = view()->selectionModel();
        if (!selection || !isRowSelected(row))
            return false;
        // Deselects only; the current row stays where it is.
        selection->select(view()->model()->index(row, 0, view()->rootIndex()), QItemSelectionModel::Deselect);
        return true;
    }
    bool unselectColumn(int) override { return false; }

    // Qt calls this with the table change events of the view. Without it a lookup by row would
    // find the entry that stood there before the change.
    void modelChange(QAccessibleTableModelChangeEvent *event) override
    {
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset) {
            dropEntries();
            return;
        }
        // The entries asked for so far keep their ids; a row of them is
        // where the entry stands now, and the gone ones go.
        QHash<int, QAccessible::Id> moved;
        // The map is built anew, as moving keys in place could overwrite ones not yet moved: after
        // one insert on top, rows 0 and 1 become 1 and 2, and row 0 gets a new entry when next
        // asked for.
        for (const QAccessible::Id id : std::as_const(entries_)) {
            auto *entry = static_cast<EntryAccessible *>(QAccessible::accessibleInterface(id));
            if (entry && entry->row() >= 0)
                moved.insert(entry->row(), id);
            else
                QAccessible::deleteAccessibleInterface(id);
        }
        entries_ = std::move(moved);
    }

private:
    MessageView *view() const { return static_cast<MessageView *>(widget()); }

    // 0 without a model, so the range checks made against it also keep callers from using a null
    // model.
    int rows() const
    {
        const QAbstractItemModel *model = view()->model();
        return model ? model->rowCount(view()->rootIndex()) : 0;
    }

    // Gives the known entry of a row or makes one; null outside the range. Registering hands the
    // new entry to Qt's cache, which keeps it until its id is deleted.
    QAccessibleInterface *entry(int row) const
    {
        if (row < 0 || row >= rows())
            return nullptr;
        if (const auto known = entries_.constFind(row); known != entries_.constEnd())
            return QAccessible::accessibleInterface(*known);
        auto *made = new EntryAccessible(view(), view()->model()->index(row, 0, view()->rootIndex()));
        entries_.insert(row, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    void dropEntries()
    {
        for (const QAccessible::Id id : std::as_const(entries_))
            QAccessible::deleteAccessibleInterface(id);
        entries_.clear();
    }

    // Only the entries that assistive technology asked for, by row.
    mutable QHash<int, QAccessible::Id> entries_;
};

// Null for other classes lets Qt go on to its other factories.
QAccessibleInterface *makeInterface(const QString &className, QObject *object)
{
    if (className != QLatin1String(MessageView::staticMetaObject.className()))
        return nullptr;
    if (auto *view = qobject_cast<MessageView *>(object))
        return new ListAccessible(view);
    return nullptr;
}

void send(MessageView *view, QAccessible::Event type, int row)
{
    QAccessibleEvent event(view, type);
    // The child number is the row, the same number ListAccessible::child() takes, so the event
    // leads to that entry.
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

} // namespace

namespace messageaccess {

QString oneLine(QString text)
{
    // The pair goes first: "a\r\nb" becomes "a b", whereas replacing the single characters first
    // would leave two spaces.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar breaking :
         {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        text.replace(breaking, u' ');
    return text;
}

void install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(makeInterface); });
}

void currentChanged(MessageView *view, const QModelIndex &current)
{
    // Without the focus check, a change of row in an unfocused view would report that the focus
    // had moved there.
    if (QAccessible::isActive() && current.isValid() && view->hasFocus())
        send(view, QAccessible::Focus, current.row());
}

void selectionChanged(MessageView *view, const QItemSelection &selected, const QItemSelection &deselected)
{
    if (!QAccessible::isActive())
        return;
    // One row at a time: the view selects single rows.
    if (const QModelIndex added = selected.indexes().value(0); added.isValid())
        send(view, QAccessible::SelectionAdd, added.row());
    if (const QModelIndex removed = deselected.indexes().value(0); removed.isValid())
        send(view, QAccessible::SelectionRemove, removed.row());
}

} // namespace messageaccess
