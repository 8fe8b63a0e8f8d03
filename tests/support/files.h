#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
// Files may grow to `bytes` only, while it lives; writes past it fail, also
// for root, whom permission bits do not stop.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};
#endif

// The files this process holds open; -1 where the system does not tell.
inline int openFiles()
{
#ifdef Q_OS_UNIX
    const QDir fds(QStringLiteral("/proc/self/fd"));
    return fds.exists() ? int(fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()) : -1;
#else
    // Under Wine, /proc is the Linux one of the whole Wine process.
    return -1;
#endif
}

// A folder in `dir` below a regular file: it cannot exist, so no write can
// succeed there, whoever runs the test.
inline QString folderBelowAFile(const QDir &dir)
{
    QFile blocker(dir.filePath(QStringLiteral("plain")));
    if (!blocker.open(QIODevice::WriteOnly))
        return QString();
    blocker.close();
    return dir.filePath(QStringLiteral("plain/program"));
}

// A file's bytes; "<missing>" when it cannot be read.
inline QByteArray contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return file.readAll();
}

// Writes the bytes as the file; false when it cannot.
inline bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
