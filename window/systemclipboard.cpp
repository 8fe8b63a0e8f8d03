/*
 * Reaches the clipboard through the application object at each call, so nothing is held between
 * calls.
 */
#include "window/systemclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

std::optional<QString> SystemClipboard::text() const
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    // No data gives nullopt; data without text gives an empty string.
    if (!data)
        return std::nullopt;
    return data->text();
}

void SystemClipboard::setText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}
