#pragma once

#include <QDate>
#include <QString>

#include <functional>

// The message list kept between runs in chatlog.txt, and its dated exports.
// Entries are handed newest first (index 0) and stored oldest first.
class ChatLog
{
public:
    using EntryAt = std::function<QString(qsizetype index)>;

    explicit ChatLog(QString folder);

    // Calls onEntry for each entry in file order, oldest first; stops at the
    // first failure. True when the whole file was read.
    bool restore(const std::function<void(const QString &)> &onEntry);
    bool save(qsizetype count, const EntryAt &at);
    bool exportList(QDate date, qsizetype count, const EntryAt &at);

    static QString exportName(QDate date);
    QString path() const;

private:
    void keepEarlierFile();
    bool writeList(const QString &path, qsizetype count, const EntryAt &at);

    QString folder_;
    bool restoreIncomplete_ = false;
    bool saved_ = false;
};
