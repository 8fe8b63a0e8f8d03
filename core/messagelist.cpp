#include "messagelist.h"

int MessageList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant MessageList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(entries_.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return entries_[size_t(index.row())];
    return {};
}

void MessageList::insertTop(const QString &text)
{
    if (count() >= Capacity) {
        const int last = int(entries_.size()) - 1;
        beginRemoveRows({}, last, last);
        entries_.pop_back();
        endRemoveRows();
    }
    beginInsertRows({}, 0, 0);
    entries_.push_front(text);
    endInsertRows();
}

void MessageList::removeTop()
{
    if (entries_.empty())
        return;
    beginRemoveRows({}, 0, 0);
    entries_.pop_front();
    endRemoveRows();
}

void MessageList::clear()
{
    beginResetModel();
    entries_.clear();
    endResetModel();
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
