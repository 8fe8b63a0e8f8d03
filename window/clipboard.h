#pragma once

#include <QString>

#include <optional>

// Where the window quotes from and copies to.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    // None when it cannot be read.
    virtual std::optional<QString> text() const = 0;
    virtual void setText(const QString &text) = 0;
};
