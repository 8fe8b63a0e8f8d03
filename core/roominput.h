#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What the one who uses the room does to it: the send button, the keys that
// act on the list and the countdown, the copy from the list, the runs of the
// room's timers and the closing.
class RoomInput
{
public:
    virtual ~RoomInput() = default;
    // The participant's ID, which decides what the keys do.
    virtual qint16 id() const = 0;
    // The own chat line (name box, ">", input box) out.
    virtual void sendLine(const QString &name, const QString &text) = 0;
    virtual void clearList() = 0;
    // The dated file the list goes to and whether it was written; `told`
    // when it went to another name, which the room has told the user.
    struct Exported
    {
        QString file;
        bool written = false;
        bool told = false;
    };
    virtual Exported exportList() = 0;
    // Starts or defuses the countdown.
    virtual void toggleCountdown() = 0;
    // The body of the selected entry; none when nothing is selected.
    virtual std::optional<QString> copySelected() const = 0;
    // The keep-alive's run.
    virtual void Timer1_Timer() = 0;
    // The countdown's step.
    virtual void Timer2_Timer() = 0;
    virtual void checkSilence() = 0;
    // The closing sequence: runs once, never refuses.
    virtual void Form_QueryUnload() = 0;
    virtual bool closed() const = 0;
};
