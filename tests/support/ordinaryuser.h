#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// The superuser writes anywhere and binds any port, so the cases about
// permissions run as an ordinary user: this test executable again, copied
// where that user can reach it, under setpriv.
class OrdinaryUser
{
public:
    OrdinaryUser()
    {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) {
            why_ = QStringLiteral("setpriv is not installed");
            return;
        }
        const QString copy = dir_.filePath(QStringLiteral("helper"));
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        if (!dir_.isValid() || !QFile::copy(QCoreApplication::applicationFilePath(), copy)
            || !QFile::setPermissions(dir_.path(), open) || !QFile::setPermissions(copy, open)) {
            why_ = QStringLiteral("no copy of the test for an ordinary user");
            return;
        }
        program_ = setpriv;
        arguments_ = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                      QStringLiteral("--clear-groups"), copy};
    }

    static bool needed()
    {
#ifdef Q_OS_UNIX
        return ::geteuid() == 0;
#else
        return false;
#endif
    }

    bool ready() const { return !program_.isEmpty(); }
    QString whyNot() const { return why_; }
    // The copy of this executable that user may run.
    QString copy() const { return arguments_.isEmpty() ? QString() : arguments_.last(); }

    // Starts this executable with `arguments` as the ordinary user; TMPDIR is
    // one that user may write to.
    void start(QProcess &child, const QStringList &arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        child.setProcessEnvironment(environment);
        child.start(program_, arguments_ + arguments);
    }

    // Runs one case of this test ("function" or "function:row") and gives
    // its output; passed is false when it failed or did not run.
    bool runCase(const QString &testCase, QString *output) const
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        start(child, {testCase});
        const bool finished = child.waitForFinished(60000);
        *output = QString::fromUtf8(child.readAll());
        if (!finished)
            *output += child.errorString();
        return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }

private:
    QTemporaryDir dir_;
    QString program_;
    QStringList arguments_;
    QString why_;
};

// At the top of a test (or a row) that needs an ordinary user: as the
// superuser, runs the case again as one and takes its verdict.
#define VORLET_AS_ORDINARY_USER()                                                                        \
    do {                                                                                                 \
        if (OrdinaryUser::needed()) {                                                                    \
            const OrdinaryUser user;                                                                     \
            if (!user.ready())                                                                           \
                QSKIP(qPrintable(user.whyNot()));                                                        \
            const QString function = QString::fromLatin1(QTest::currentTestFunction());                  \
            QString testCase = function;                                                                 \
            if (QTest::currentDataTag())                                                                 \
                testCase += u':' + QString::fromUtf8(QTest::currentDataTag());                           \
            QString output;                                                                              \
            const bool passed = user.runCase(testCase, &output);                                         \
            if (passed && output.contains(u"SKIP   : "))                                                 \
                QSKIP(qPrintable(QStringLiteral("as an ordinary user: ") + output));                                    \
            QVERIFY2(passed && output.contains(QStringLiteral("::") + function + u'('), qPrintable(output)); \
            return;                                                                                      \
        }                                                                                                \
    } while (false)
