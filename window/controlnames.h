#pragma once

#include <QString>
#include <QStringList>

#include <array>

class QAbstractItemView;
class QLineEdit;
class QPushButton;
class QWidget;

// What assistive technology reads for the chat window's controls where a
// caption alone does not say it.
namespace controlnames {

extern const QString Input;
extern const QString NameBox;
extern const QString List;
extern const QString FoldedDescription;
extern const QString UnfoldedDescription;
extern const QString WindowDescription;

// Lines told together: "3 件: A / B / C", the first `MostLinesTold` of
// `count` and then how many more.
inline constexpr qsizetype MostLinesTold = 10;
QString lines(const QStringList &first, qsizetype count);

// "(&1) （笑）" is read "（笑）を追加".
QString phraseName(const QString &caption);
// "(&H)付加リスト▼" is read "付加リスト".
QString foldName(const QString &caption);

struct ChatControls
{
    QWidget *window;
    QLineEdit *input;
    QLineEdit *nameBox;
    QAbstractItemView *list;
    QPushButton *fold;
    std::array<QPushButton *, 7> phrases;
};

void name(const ChatControls &controls);

// The fold toggle tells its state; the phrase buttons leave the Tab order
// while they lie below the folded window, and their access keys still work.
void showFold(QPushButton *fold, const std::array<QPushButton *, 7> &phrases, bool folded);

} // namespace controlnames
