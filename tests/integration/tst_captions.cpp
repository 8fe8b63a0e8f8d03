#include "fakes/chatwindow.h"
#include "fakes/controls.h"
#include "setup/formst.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Where a control's caption is drawn, in its own coordinates; empty for a
// control that has none.
QRect captionRect(const QWidget *control)
{
    const QStyle *style = control->style();
    const QFontMetrics metrics = control->fontMetrics();
    const auto sized = [&](const QString &text) { return metrics.size(Qt::TextShowMnemonic, text); };
    if (const auto *box = qobject_cast<const QGroupBox *>(control)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, sized(box->title()), label);
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        Qt::Alignment alignment = Qt::AlignCenter;
        if (qobject_cast<const QCheckBox *>(button)) {
            contents = QStyle::SE_CheckBoxContents;
            alignment = Qt::AlignLeft | Qt::AlignVCenter;
        } else if (qobject_cast<const QRadioButton *>(button)) {
            contents = QStyle::SE_RadioButtonContents;
            alignment = Qt::AlignLeft | Qt::AlignVCenter;
        }
        const QRect inside = style->subElementRect(contents, &option, button);
        return QStyle::alignedRect(Qt::LeftToRight, alignment, sized(button->text()), inside);
    }
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return QStyle::alignedRect(Qt::LeftToRight, label->alignment(), sized(label->text()), label->contentsRect());
    if (const auto *box = qobject_cast<const QLineEdit *>(control)) {
        // A line of text, whatever it holds.
        QStyleOptionFrame option;
        option.initFrom(box);
        option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
        const QRect inside = style->subElementRect(QStyle::SE_LineEditContents, &option, box);
        return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(1, metrics.height()), inside);
    }
    return {};
}

QRect inWindow(const QWidget *control, const QRect &rect)
{
    return {control->mapTo(control->window(), rect.topLeft()), rect.size()};
}

QString nameOf(const QWidget *control)
{
    if (!control->objectName().isEmpty())
        return control->objectName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (const auto *box = qobject_cast<const QGroupBox *>(control))
        return box->title();
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    return QString::fromLatin1(control->metaObject()->className());
}

// The controls a user sees: every visible child that is neither a frame's
// inner part nor a window of its own.
QList<QWidget *> controlsOf(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (child->isWindow() || !child->isVisibleTo(window))
            continue;
        const bool control = qobject_cast<QAbstractButton *>(child) || qobject_cast<QLabel *>(child)
            || qobject_cast<QLineEdit *>(child) || qobject_cast<QGroupBox *>(child)
            || child->objectName() == u"List1";
        if (control)
            controls << child;
    }
    return controls;
}

void addRows(QWidget *window, const QString &which)
{
    for (QWidget *control : controlsOf(window))
        QTest::addRow("%s: %s", qPrintable(which), qPrintable(nameOf(control))) << window << control;
}

} // namespace

class tst_Captions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wholeAndClear_data();
    void wholeAndClear();

private:
    std::unique_ptr<ChatWindow> chat_;
    RoomState setupState_;
    QTemporaryDir setupFolder_;
    std::unique_ptr<formST> setup_;
};

void tst_Captions::initTestCase()
{
    // Both windows stand as the user sees them: the chat window unfolded,
    // with a count caption of five digits.
    chat_ = std::make_unique<ChatWindow>(1, 1);
    QVERIFY(chat_->show());
    chat_->doom->Command2_Click();
    QVERIFY(chat_->settle());
    chat_->doom->setCountCaption(u"32767 件"_s);
    QTest::qWait(50);
    setup_ = std::make_unique<formST>(setupState_, setupFolder_.path(), [] { return u"192.0.2.7"_s; },
                                      []() -> QWidget * { return nullptr; });
    setup_->show();
    QVERIFY(QTest::qWaitForWindowExposed(setup_.get()));
    qInfo() << "device pixel ratio" << setup_->devicePixelRatioF();
}

void tst_Captions::wholeAndClear_data()
{
    QTest::addColumn<QWidget *>("window");
    QTest::addColumn<QWidget *>("control");
    addRows(chat_->doom, u"chat window"_s);
    addRows(setup_.get(), u"setup dialog"_s);
}

void tst_Captions::wholeAndClear()
{
    QFETCH(QWidget *, window);
    QFETCH(QWidget *, control);

    const QRect place = inWindow(control, control->rect());
    QVERIFY2(window->rect().contains(place), qPrintable(u"control %1 outside the client area %2"_s.arg(
                                                 QDebug::toString(place), QDebug::toString(window->rect()))));
    const QRect caption = captionRect(control);
    if (caption.isEmpty())
        return;
    QVERIFY2(control->rect().contains(caption),
             qPrintable(u"caption %1 outside the control %2 (font %3)"_s.arg(
                 QDebug::toString(caption), QDebug::toString(control->rect()), control->font().toString())));
    const QRect drawn = inWindow(control, caption);
    for (const QWidget *other : controlsOf(window)) {
        if (other == control || other->isAncestorOf(control))
            continue;
        const QRect at = inWindow(other, other->rect());
        QVERIFY2(!drawn.intersects(at), qPrintable(u"caption %1 overlaps %2 at %3"_s.arg(
                                            QDebug::toString(drawn), nameOf(other), QDebug::toString(at))));
    }
}

QTEST_MAIN(tst_Captions)
#include "tst_captions.moc"
