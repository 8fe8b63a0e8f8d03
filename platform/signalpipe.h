#pragma once

#include <QObject>

class QSocketNotifier;

// Carries SIGTERM, SIGINT and SIGHUP into the event loop: the handler only
// writes the signal's number into a socket pair; the loop reads it there.
class SignalPipe final : public QObject
{
    Q_OBJECT

public:
    explicit SignalPipe(QObject *parent = nullptr);
    ~SignalPipe() override;

    bool isWatching() const { return notifier_ != nullptr; }

signals:
    void signalled(int signal);

private:
    void readSignal();

    QSocketNotifier *notifier_ = nullptr;
};
