#pragma once

#include "core/portplan.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUdpSocket>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#else
#include <QLockFile>
#include <memory>
#endif

// A port group for a test or benchmark that opens real ports, chosen when it
// starts: the program may be running on the machine, and other test runs
// too. A group is taken when its lock file is free (the lock keeps other runs
// of these tests out of it while this process lives) and every one of its six
// ports can be bound as the program binds them.
namespace portgroup {

// The server's three ports of the group, then the clients' three.
inline QList<int> ports(qint16 group)
{
    QList<int> out;
    for (int i = 0; i < portplan::SocketCount; ++i)
        out << portplan::serverPortBase(group) + i;
    for (int i = 0; i < portplan::SocketCount; ++i)
        out << portplan::clientPortBase(group) + i;
    return out;
}

// The ports of the group that cannot be bound at this moment.
inline QList<int> taken(qint16 group)
{
    QList<int> out;
    for (const int port : ports(group)) {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::AnyIPv4, quint16(port), QAbstractSocket::DontShareAddress))
            out << port;
    }
    return out;
}

// The same file for every user and every TMPDIR, so that all runs see it.
inline QString lockPath(qint16 group)
{
    const QString folder = QDir(QStringLiteral("/tmp")).exists() ? QStringLiteral("/tmp") : QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("vorlet-group-%1.lock").arg(group));
}

// Every group once, from `first` on, after 9 comes 0.
inline QList<qint16> from(qint16 first)
{
    QList<qint16> out;
    const int count = portplan::HighestGroup - portplan::LowestGroup + 1;
    for (int i = 0; i < count; ++i)
        out << qint16(portplan::LowestGroup + (first - portplan::LowestGroup + i) % count);
    return out;
}

} // namespace portgroup

class PortGroup
{
public:
    explicit PortGroup(qint16 first) : PortGroup(portgroup::from(first)) {}

    // The first of the candidates that is free.
    explicit PortGroup(const QList<qint16> &candidates)
    {
        QStringList why;
        for (const qint16 group : candidates) {
            if (!lock(group)) {
                why << QStringLiteral("group %1 is in use by another test run").arg(group);
                continue;
            }
            const QList<int> held = portgroup::taken(group);
            if (held.isEmpty()) {
                group_ = group;
                return;
            }
            unlock();
            QStringList numbers;
            for (const int port : held)
                numbers << QString::number(port);
            why << QStringLiteral("group %1: UDP ports %2 are in use").arg(group).arg(numbers.join(u", "));
        }
        whyNone_ = QStringLiteral("no free port group (") + why.join(u"; ") + u')';
    }
    ~PortGroup() { unlock(); }
    PortGroup(const PortGroup &) = delete;
    PortGroup &operator=(const PortGroup &) = delete;

    bool found() const { return group_ >= 0; }
    qint16 group() const { return group_; }
    // Names each group tried and the ports that made it unfit.
    QString whyNone() const { return whyNone_; }

private:
    bool lock(qint16 group)
    {
#ifdef Q_OS_UNIX
        const QByteArray path = QFile::encodeName(portgroup::lockPath(group));
        lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // A file that another user made may be opened for reading only.
        if (lockFd_ < 0)
            lockFd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (lockFd_ < 0)
            return true; // no lock to be had: the ports alone decide
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0)
            return true;
        unlock();
        return false;
#else
        // Wine's file locks do not meet Linux's flock, so the Windows runs
        // keep a lock of their own; the ports keep both apart.
        lockFile_ = std::make_unique<QLockFile>(portgroup::lockPath(group) + QStringLiteral(".win"));
        lockFile_->setStaleLockTime(0);
        if (lockFile_->tryLock(0))
            return true;
        lockFile_.reset();
        return false;
#endif
    }
    void unlock()
    {
#ifdef Q_OS_UNIX
        if (lockFd_ >= 0)
            ::close(lockFd_);
#else
        lockFile_.reset();
#endif
        lockFd_ = -1;
    }

    qint16 group_ = -1;
    int lockFd_ = -1;
#ifndef Q_OS_UNIX
    std::unique_ptr<QLockFile> lockFile_;
#endif
    QString whyNone_;
};

// The group of this process, picked the first time it is asked for: from
// `first` on, so that the tests of one run each start from a group of their own.
inline const PortGroup &processPortGroup(qint16 first)
{
    static const PortGroup picked(first);
    return picked;
}
