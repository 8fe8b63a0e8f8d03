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
    // The list kept only `kept` of the `read` entries restored.
    void listDropped(qsizetype read, qsizetype kept);
    // The file holds more than the list: the first save keeps it as chatlog.bak.
    bool keepsEarlierFile() const { return restoreIncomplete_ && !saved_; }
    // Never replaces a file that holds more than the list unless it was kept
    // aside first.
    bool save(qsizetype count, const EntryAt &at);
    bool exportList(QDate date, qsizetype count, const EntryAt &at);

    static QString exportName(QDate date);
    QString path() const;

private:
    bool keepEarlierFile();
    QString bakPath() const;
    bool writeList(const QString &path, qsizetype count, const EntryAt &at);

    QString folder_;
    bool restoreIncomplete_ = false;
    bool saved_ = false;
};
