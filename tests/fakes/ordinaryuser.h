#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// The superuser writes anywhere: a case about folders it may not write runs
// again as an ordinary user (65534, through setpriv), from a copy of this
// test that the user can reach, and passes or skips as that run does.
//
//     if (::geteuid() == 0) { runAsOrdinaryUser(); return; }
inline void runAsOrdinaryUser()
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("helper"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), open));
    QVERIFY(QFile::setPermissions(copy, open));

    QString function = QString::fromLatin1(QTest::currentTestFunction());
    QString shown = function + u'(';
    if (const char *tag = QTest::currentDataTag()) {
        function += u':' + QString::fromUtf8(tag);
        shown += QString::fromUtf8(tag);
    }
    shown += u')';
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp")); // one the ordinary user may write to
    child.setProcessEnvironment(environment);
    child.start(setpriv,
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                 copy, function});
    QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
    const QString out = QString::fromUtf8(child.readAll());
    if (out.contains(QStringLiteral("SKIP   : ")) && out.contains(QStringLiteral("::") + shown))
        QSKIP(qPrintable(QStringLiteral("as an ordinary user: ") + out));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("PASS   : ")) && out.contains(QStringLiteral("::") + shown), qPrintable(out));
}
