#pragma once

#include "window/clipboard.h"

#include <QString>
#include <QStringList>

#include <optional>

// A clipboard of its own: it reads as what it holds, and keeps every write
// apart from that.
class FakeClipboard final : public Clipboard
{
public:
    std::optional<QString> held; // none: it cannot be read
    QStringList written;

    std::optional<QString> text() const override { return held; }
    void setText(const QString &text) override { written << text; }
};
