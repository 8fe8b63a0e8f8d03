#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

// Hints that stand while they hold: just under the chat window (over it
// where the screen ends below), so that they cover neither the input line nor
// the newest entry. A click or Escape in the window dismisses them until
// another hint comes or the key help shows them again.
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
    // What stands, oldest first.
    const QStringList &hints() const { return texts_; }
    bool dismissed() const { return dismissed_; }
    void dismiss();
    void showAgain();
    // Shown, hidden and placed as the window stands.
    void follow();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *window_;
    QStringList texts_;
    bool dismissed_ = false;
};
