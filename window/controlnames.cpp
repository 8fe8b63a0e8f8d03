#include "window/controlnames.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>

namespace {

// "(&1)" and "(&H)".
constexpr qsizetype AccessKeyHead = 4;

} // namespace

namespace controlnames {

const QString Input = QStringLiteral("メッセージ入力");
const QString NameBox = QStringLiteral("自分の名前");
const QString List = QStringLiteral("メッセージ一覧");
const QString FoldedDescription = QStringLiteral("たたんでいます。押すと付加リストを開きます（Alt+H）");
const QString UnfoldedDescription = QStringLiteral("開いています。押すと付加リストをたたみます（Alt+H）");
const QString KeyHelp = QStringLiteral(
    "F1・F11：メッセージ一覧を消去　F2：一覧を日付のファイルに書き出す　F5：ウィンドウを元の位置と大きさに戻す　"
    "F12：なんちゃって爆弾の開始と解除（サーバのみ）　Ctrl+C：一覧で選んだメッセージの本文をコピー　"
    "Ctrl+Shift+V：入力欄にクリップボードを引用　Esc：お知らせを閉じる　"
    "Ctrl+Shift+/：このキーの説明とお知らせをもう一度読む");

const QString Copied = QStringLiteral("コピーしました");
const QString Cleared = QStringLiteral("一覧を消去しました");
const QString FoldOpened = QStringLiteral("付加リストを開きました");
const QString FoldClosed = QStringLiteral("付加リストを閉じました");

QString exported(const QString &fileName)
{
    return fileName + QStringLiteral(" に書き出しました");
}

QString notExported(const QString &fileName)
{
    return fileName + QStringLiteral(" に書き出せませんでした");
}

QString phraseAdded(const QString &caption)
{
    return u'「' + caption.mid(AccessKeyHead).trimmed() + QStringLiteral("」を追加しました");
}

QString lines(const QStringList &first, qsizetype count)
{
    const QStringList shown = first.mid(0, MostLinesTold);
    QString text = QString::number(count) + QStringLiteral(" 件: ") + shown.join(QStringLiteral(" / "));
    if (count > shown.size())
        text += QStringLiteral(" / ほか ") + QString::number(count - shown.size()) + QStringLiteral(" 件");
    return text;
}

QString phraseName(const QString &caption)
{
    // Cutting four characters from "(&1) （笑）" leaves a leading space, which trimming removes.
    return caption.mid(AccessKeyHead).trimmed() + QStringLiteral("を追加");
}

QString foldName(const QString &caption)
{
    QString name = caption.mid(AccessKeyHead);
    // Drops one arrow at most; a caption without one is kept whole. The name thus stays the same
    // whichever way the arrow points.
    if (name.endsWith(u'▼') || name.endsWith(u'▲'))
        name.chop(1);
    return name;
}

void name(const ChatControls &controls)
{
    controls.input->setAccessibleName(Input);
    controls.nameBox->setAccessibleName(NameBox);
    controls.list->setAccessibleName(List);
    controls.fold->setAccessibleName(foldName(controls.fold->text()));
    for (QPushButton *phrase : controls.phrases)
        phrase->setAccessibleName(phraseName(phrase->text()));
}

void showFold(QPushButton *fold, const std::array<QPushButton *, 7> &phrases, bool folded)
{
    fold->setAccessibleDescription(folded ? FoldedDescription : UnfoldedDescription);
    fold->setChecked(!folded);
    for (QPushButton *phrase : phrases)
        phrase->setFocusPolicy(folded ? Qt::NoFocus : Qt::StrongFocus);
}

} // namespace controlnames
