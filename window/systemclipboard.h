/*
 * Passes plain text to and from the clipboard, keeping no copy.
 */
#pragma once

#include "window/clipboard.h"

// The desktop's clipboard.
class SystemClipboard final : public Clipboard
{
public:
    std::optional<QString> text() const override;
    void setText(const QString &text) override;
};
