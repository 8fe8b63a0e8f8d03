#pragma once

#include <QLabel>
#include <QString>

// A hint that stands while it holds: just under the chat window (over it
// where the screen ends below), so that it covers neither the input line nor
// the newest entry. A click dismisses it until another hint comes.
class HintPanel final : public QLabel
{
    Q_OBJECT

public:
    explicit HintPanel(QWidget *window);

    void stand(const QString &text);
    // Takes the hint back, if it is this one.
    void withdraw(const QString &text);
    const QString &standing() const { return text_; }
    bool dismissed() const { return dismissed_; }
    // Shown, hidden and placed as the window stands.
    void follow();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *window_;
    QString text_;
    bool dismissed_ = false;
};
