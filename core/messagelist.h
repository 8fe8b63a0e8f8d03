#pragma once

#include <QAbstractListModel>
#include <QString>

#include <deque>

// The message list, newest entry at row 0.
class MessageList final : public QAbstractListModel
{
    Q_OBJECT

public:
    // The count is 16-bit; a full list drops its oldest entry.
    static constexpr qsizetype Capacity = 32767;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    qsizetype count() const { return qsizetype(entries_.size()); }
    const QString &at(qsizetype row) const { return entries_[size_t(row)]; }

    void insertTop(const QString &text);
    void removeTop();
    void clear();

private:
    std::deque<QString> entries_;
};

// What a double-click on an entry puts on the clipboard: the entry with each
// ">" cut away as a left-to-right scan reaches it.
QString copyBody(const QString &entry);
