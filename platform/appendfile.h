#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <memory>

// One regular file of the program folder that grows at its end, as the
// journal does: never opened through a link, never anything but a regular
// file of one name, never handed to a child process. Each append lands
// whole or not at all. sync() may run on another thread while the owner
// appends (appendfile_*.cpp, one picked by the build).
class AppendFile
{
public:
    AppendFile();
    ~AppendFile();
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    // A new file at `path`, never over anything that stands there.
    bool create(const QString &path);
    // The regular file at `path`, to go on at its end.
    bool openExisting(const QString &path);
    bool isOpen() const;
    // All the bytes at the end, or none: a short write is cut back.
    bool append(QByteArrayView bytes);
    // What was appended is on the disk when it returns.
    bool sync();
    qint64 size() const { return size_; }
    void close();
    QString errorString() const { return error_; }

    // A regular file of one name to read, never through a link and never
    // waiting on a FIFO; null with the reason otherwise.
    static std::unique_ptr<QFile> openToRead(const QString &path, QString *error = nullptr);
    // `from` takes the name `to` in the same folder, over the file there;
    // both are names, never a link's target. The new name is on the disk
    // when it returns.
    static bool replace(const QString &from, const QString &to, QString *error = nullptr);
    // Removes the name, never a link's target; true when nothing stands there.
    static bool remove(const QString &path);

    struct Native;

private:
    std::unique_ptr<Native> native_;
    qint64 size_ = 0;
    QString error_;
};
