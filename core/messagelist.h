#pragma once

#include <QAbstractListModel>
#include <QString>

#include <deque>
#include <functional>

// The message list, newest entry at row 0.
class MessageList final : public QAbstractListModel
{
    Q_OBJECT

public:
    // The count is 16-bit. The text of all entries together stays within
    // the budget (32 MiB of UTF-16), however large the datagrams that anyone
    // on the network sends. A new entry is never refused: the oldest entries
    // make room for it, and an entry larger than the budget stands alone.
    static constexpr qsizetype Capacity = 32767;
    static constexpr qsizetype Budget = qsizetype(16) << 20; // characters
    // A row shows one line, cut at its width: far fewer characters than this.
    // Laying out a whole entry of a megabyte would stall every paint for
    // seconds. The entry itself stays whole for the copy and the save.
    static constexpr qsizetype ShownLength = 1024;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    qsizetype count() const { return qsizetype(entries_.size()); }
    qsizetype characters() const { return characters_; }
    const QString &at(qsizetype row) const { return entries_[size_t(row)]; }
    // The entry a view's row stands for, which a batch may have dropped.
    const QString *entryOfRow(int row) const;

    void insertTop(QString text);
    void removeTop();
    void clear();
    // Told of each entry that leaves the list other than off its top: those
    // insertTop() pushes out and those clear() takes, the oldest first.
    void onLeaving(std::function<void(const QString &entry)> leaving) { leaving_ = std::move(leaving); }

    // While a batch is open, count() and at() see each insert at once, but
    // the views hear of the new entries only when it closes, as one insert,
    // and of the oldest that the cap or the budget dropped meanwhile as one
    // removal: a restore of 32,767 entries, or a burst into a full list,
    // would otherwise cost every view an update per entry. Rows of the views
    // (and of a selection) lag until then; a dropped row they still have
    // shows nothing.
    class Batch
    {
    public:
        explicit Batch(MessageList &list) : list_(list) { ++list_.batches_; }
        ~Batch() { list_.endBatch(); }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        MessageList &list_;
    };

private:
    void endBatch();
    void dropOldest(qsizetype n);
    void popOldest();
    // The rows the views know of: all entries but the first unannounced_,
    // and the gone_ oldest that were dropped since.
    qsizetype shown() const { return count() - unannounced_ + gone_; }

    std::deque<QString> entries_;
    qsizetype characters_ = 0;
    qsizetype unannounced_ = 0;
    qsizetype gone_ = 0;
    int batches_ = 0;
    std::function<void(const QString &)> leaving_;
};

// What a double-click on an entry puts on the clipboard: the entry with each
// ">" cut away as a left-to-right scan reaches it.
QString copyBody(const QString &entry);
