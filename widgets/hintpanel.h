#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

// Hints that stand while they hold: just under the chat window (over it
// where the screen ends below), so that they cover neither the input line nor
// the newest entry. A click dismisses them until another hint comes.
class HintPanel final : public QLabel
{
    Q_OBJECT

public:
    explicit HintPanel(QWidget *window);

    // One more hint, below those that stand.
    void stand(const QString &text);
    // Takes the hint back, if it stands.
    void withdraw(const QString &text);
    // All that stands, one hint a line.
    QString standing() const { return texts_.join(u'\n'); }
    bool dismissed() const { return dismissed_; }
    // Shown, hidden and placed as the window stands.
    void follow();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *window_;
    QStringList texts_;
    bool dismissed_ = false;
};
