#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>

// The offscreen platform cannot raise a window and says so at every pop-up; a
// real desktop says nothing. Everything else is passed on.
class QuietRaise
{
public:
    QuietRaise() { passOn() = qInstallMessageHandler(handle); }
    ~QuietRaise() { qInstallMessageHandler(passOn()); }
    QuietRaise(const QuietRaise &) = delete;
    QuietRaise &operator=(const QuietRaise &) = delete;

private:
    static QtMessageHandler &passOn()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.startsWith(u"This plugin does not support raise()"))
            return;
        if (passOn())
            passOn()(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    }
};
