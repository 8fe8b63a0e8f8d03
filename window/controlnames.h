#pragma once

#include <QString>
#include <QStringList>

#include <array>

class QAbstractItemView;
class QLineEdit;
class QPushButton;
class QWidget;

// What assistive technology reads for the chat window's controls where a
// caption alone does not say it, and what it is told of what the user did.
namespace controlnames {

extern const QString Input;
extern const QString NameBox;
extern const QString List;
extern const QString FoldedDescription;
extern const QString UnfoldedDescription;
// The window's keys, told by the key help (isKeyHelp in keys.h) alone: a
// description would be read at every visit of the window.
extern const QString KeyHelp;

// What an action did.
extern const QString Copied;
extern const QString Cleared;
extern const QString FoldOpened;
extern const QString FoldClosed;
// "20240101.txt に書き出しました"; the file name alone, not its folder.
QString exported(const QString &fileName);
QString notExported(const QString &fileName);
// "「（笑）」を追加しました", from the button's caption "(&1) （笑）".
QString phraseAdded(const QString &caption);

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

// The fold toggle tells its state, as its description and as checked while
// unfolded; the phrase buttons leave the Tab order while they lie below the
// folded window, and their access keys still work.
void showFold(QPushButton *fold, const std::array<QPushButton *, 7> &phrases, bool folded);

} // namespace controlnames
