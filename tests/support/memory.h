#pragma once

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#if defined(__SANITIZE_ADDRESS__)
#define VORLET_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLET_ASAN 1
#endif
#endif

// Resident and peak resident memory of this process, in KiB; 0 where
// /proc is not there, and under AddressSanitizer, whose shadow memory and
// quarantine of freed blocks make it say nothing of the program's.
struct ProcessMemory
{
    qint64 residentKiB = 0;
    qint64 peakKiB = 0;
};

inline ProcessMemory processMemory()
{
    ProcessMemory memory;
#ifndef VORLET_ASAN
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    const auto kib = [](const QByteArray &line) { return line.mid(6).trimmed().split(' ').value(0).toLongLong(); };
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            memory.residentKiB = kib(line);
        else if (line.startsWith("VmHWM:"))
            memory.peakKiB = kib(line);
    }
#endif
    return memory;
}
