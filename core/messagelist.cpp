#include "messagelist.h"

int MessageList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(shown());
}

QVariant MessageList::data(const QModelIndex &index, int role) const
{
    const QString *entry = index.isValid() ? entryOfRow(index.row()) : nullptr;
    if (entry && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return entry->left(ShownLength);
    return {};
}

const QString *MessageList::entryOfRow(int row) const
{
    // Past the entries: a row dropped in a batch that the views still have.
    if (row < 0 || row >= count() - unannounced_)
        return nullptr;
    return &entries_[size_t(unannounced_ + row)];
}

void MessageList::insertTop(QString text)
{
    qsizetype drop = 0;
    qsizetype characters = characters_ + text.size();
    while (drop < count() && (count() - drop >= Capacity || characters > Budget))
        characters -= entries_[size_t(count() - 1 - drop++)].size();
    if (drop > 0)
        dropOldest(drop);
    characters_ += text.size();
    if (batches_ > 0) {
        entries_.push_front(std::move(text));
        ++unannounced_;
        return;
    }
    beginInsertRows({}, 0, 0);
    entries_.push_front(std::move(text));
    endInsertRows();
}

// The oldest are the rows the views know of, then the unannounced ones. They
// go at once, within the budget; in a batch, the views hear of it at its end.
void MessageList::dropOldest(qsizetype n)
{
    const qsizetype rows = qMin(n, count() - unannounced_);
    if (rows > 0) {
        const bool tell = batches_ == 0;
        if (tell)
            beginRemoveRows({}, int(shown() - rows), int(shown()) - 1);
        for (qsizetype i = 0; i < rows; ++i)
            popOldest();
        if (tell)
            endRemoveRows();
        else
            gone_ += rows;
    }
    for (qsizetype i = rows; i < n; ++i) {
        popOldest();
        --unannounced_;
    }
}

void MessageList::popOldest()
{
    characters_ -= entries_.back().size();
    if (leaving_)
        leaving_(entries_.back());
    entries_.pop_back();
}

void MessageList::removeTop()
{
    if (entries_.empty())
        return;
    characters_ -= entries_.front().size();
    if (unannounced_ > 0) {
        entries_.pop_front();
        --unannounced_;
        return;
    }
    beginRemoveRows({}, 0, 0);
    entries_.pop_front();
    endRemoveRows();
}

void MessageList::clear()
{
    if (leaving_) {
        for (auto it = entries_.crbegin(); it != entries_.crend(); ++it)
            leaving_(*it);
    }
    beginResetModel();
    entries_.clear();
    characters_ = 0;
    unannounced_ = 0;
    gone_ = 0;
    endResetModel();
}

void MessageList::endBatch()
{
    if (--batches_ > 0)
        return;
    if (gone_ > 0) {
        const int rows = int(shown());
        beginRemoveRows({}, rows - int(gone_), rows - 1);
        gone_ = 0;
        endRemoveRows();
    }
    if (unannounced_ == 0)
        return;
    beginInsertRows({}, 0, int(unannounced_) - 1);
    unannounced_ = 0;
    endInsertRows();
}

QString copyBody(const QString &entry)
{
    QString t = entry;
    const qsizetype n = t.size();
    // The scan position is not reset after a cut, so a ">" that a cut moves
    // in front of it stays.
    for (qsizetype p = 0; p < n; ++p) {
        if (p < t.size() && t.at(p) == u'>')
            t = t.mid(p + 1);
    }
    return t;
}
