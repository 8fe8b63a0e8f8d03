#pragma once

#include <QPushButton>

// A phrase button. Below the folded window's client area it is still there
// for its access key and for the toolkit, but assistive technology reads it
// as not showing, as a sighted user sees it.
class PhraseButton final : public QPushButton
{
    Q_OBJECT

public:
    PhraseButton(const QString &caption, QWidget *window);

    // Whether the window's client area reaches it.
    bool reached() const;
    // The window's size changed: assistive technology hears when the button
    // comes into sight or goes.
    void followWindow();

private:
    bool reached_ = true;
};
