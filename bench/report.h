#pragma once

// What a benchmark prints for scripts/bench: one line per figure,
//   figure <TAB> name <TAB> value <TAB> target <TAB> verdict
// where target and verdict are "-" for a figure without a target. Any other
// line is shown as it is, under the table.

#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// Keeps Qt's chatter (the offscreen platform's "does not support raise()"
// at every pop-up) out of the figures; the program's own lines still show.
inline void quietQt(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg || message.startsWith(u"vorlet:"))
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline QString duration(double ns)
{
    if (ns >= 1e9)
        return QString::number(ns / 1e9, 'f', 3) + QStringLiteral(" s");
    if (ns >= 1e6)
        return QString::number(ns / 1e6, 'f', 2) + QStringLiteral(" ms");
    return QString::number(ns / 1e3, 'f', 1) + QStringLiteral(" µs");
}

inline QString mebibytes(double kib)
{
    return QString::number(kib / 1024, 'f', 1) + QStringLiteral(" MiB");
}

inline void line(const QString &name, const QString &value, const QString &target, const QString &verdict)
{
    std::printf("figure\t%s\t%s\t%s\t%s\n", qUtf8Printable(name), qUtf8Printable(value),
                qUtf8Printable(target), qUtf8Printable(verdict));
    std::fflush(stdout);
}

inline void figure(const QString &name, const QString &value)
{
    line(name, value, QStringLiteral("-"), QStringLiteral("-"));
}

// A ratio that must stay at or below `limit`.
inline bool atMost(const QString &name, double ratio, double limit)
{
    const bool pass = ratio <= limit;
    line(name, QString::number(ratio, 'f', 2) + u'×', QStringLiteral("≤ ") + QString::number(limit) + u'×',
         pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    return pass;
}

} // namespace bench
