#pragma once

#include "platform/codepage.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A text on its way out: encoded to code page 932 at most once, however
// many sockets send it.
class OutgoingText
{
public:
    // Implicit, so that a text can be sent as it is.
    OutgoingText(const QString &text) : text_(text) {}
    // Bytes known to be what encoding the text gives.
    OutgoingText(const QString &text, const QByteArray &bytes) : text_(text), bytes_(bytes) {}

    const QString &text() const { return text_; }
    const QByteArray &bytes() const
    {
        if (!bytes_)
            bytes_ = cp932::encode(text_);
        return *bytes_;
    }

private:
    QString text_;
    mutable std::optional<QByteArray> bytes_;
};
