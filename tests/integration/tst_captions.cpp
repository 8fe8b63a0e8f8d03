/*
 * Works out where each caption in the chat window and the setup dialog is drawn, and checks that
 * it fits inside its control and runs into no other. initTestCase() builds both windows once for
 * each of two faces and keeps them in windows_. From these wholeAndClear_data() makes one row per
 * visible control, and wholeAndClear() measures that control with captionRect() and compares it
 * with the rest of its window. The rows hold plain pointers, so the windows have to live until the
 * last row has run.
 */
#include "support/chatwindow.h"
#include "support/controls.h"
#include "support/widgetsmain.h"
#include "setup/formst.h"
#include "platform/programfont.h"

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
    // With TextShowMnemonic the & that marks a shortcut letter is not measured, as it is not
    // drawn.
    const auto sized = [&](const QString &text) { return metrics.size(Qt::TextShowMnemonic, text); };
    if (const auto *box = qobject_cast<const QGroupBox *>(control)) {
        // initStyleOption() is protected in these widget classes, so the options the style needs
        // are filled in by hand.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // As the styles draw it: centred across its place, from the top, so
        // a line taller than the place runs past its foot.
        return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignHCenter | box->alignment(), sized(box->title()), label);
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // Right for push buttons, whose text is centred. Check boxes and radio buttons have their
        // text at the left of the space beside the indicator, and so need another element and
        // alignment.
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
        // One pixel wide, as only the height matters: a line edit scrolls text that is too long,
        // but a line taller than the box would be clipped.
        return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(1, metrics.height()), inside);
    }
    // wholeAndClear() takes this empty rectangle as no caption and stops after checking the
    // control's own place.
    return {};
}

QRect inWindow(const QWidget *control, const QRect &rect)
{
    // Controls may have different parents, so their rectangles can be compared only in the
    // window's coordinates.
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
    // The search goes down through all levels, so controls inside a group box are found too.
    // isVisibleTo() leaves out those that would stay hidden even with the window shown.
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

void addRows(const QString &face, QWidget *window, const QString &which)
{
    for (QWidget *control : controlsOf(window))
        QTest::addRow("%s: %s: %s", qPrintable(face), qPrintable(which), qPrintable(nameOf(control)))
            << window << control;
}

// A face whose line is half as tall again as its size: a stand-in for
// Windows' UI faces, whose lines are taller than the places were made for.
const QString TallFace = u"Noto Sans CJK JP"_s;

// Both windows laid out in one face, as the user sees them: the chat window
// unfolded, with a count caption of five digits.
struct Windows
{
    QString face; // empty: the platform's own
    std::unique_ptr<ChatWindow> chat;
    // Declared before setup, as is the folder: members are destroyed in reverse order, so the
    // dialog goes before what it was given.
    RoomState setupState;
    QTemporaryDir setupFolder;
    std::unique_ptr<formST> setup;
};

} // namespace

class tst_Captions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wholeAndClear_data();
    void wholeAndClear();

private:
    // Held by pointer so that a Windows object stays where it is when the vector grows, with its
    // dialog already built on the state inside it.
    std::vector<std::unique_ptr<Windows>> windows_;
};

void tst_Captions::initTestCase()
{
    for (const QString &face : {QString(), TallFace}) {
        // The face has to be in force before the windows are made, so that they are laid out in
        // it.
        putCaptionFaceFirst(face);
        auto &windows = *windows_.emplace_back(std::make_unique<Windows>());
        windows.face = face;
        windows.chat = std::make_unique<ChatWindow>(1, 1);
        QVERIFY(windows.chat->show());
        windows.chat->doom->Command2_Click();
        QVERIFY(windows.chat->settle());
        windows.chat->doom->setCountCaption(u"32767 件"_s);
        QTest::qWait(50);
        windows.setup = std::make_unique<formST>(windows.setupState, windows.setupFolder.path(),
                                                 [] { return u"192.0.2.7"_s; }, []() -> QWidget * { return nullptr; });
        windows.setup->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows.setup.get()));
        // QFontInfo tells the face really used after font matching, where QFont::family() would
        // only repeat the one asked for.
        const QString family = QFontInfo(windows.chat->doom->font()).family();
        const QWidget *laidOut[] = {windows.chat->doom, Label2(*windows.chat->doom), windows.setup.get()};
        for (const QWidget *widget : laidOut) {
            const QFont font = widget->font();
            qInfo().noquote() << family << "in" << nameOf(widget) << font.pixelSize() << "px, line"
                              << QFontMetricsF(font).height() << "px at device pixel ratio"
                              << widget->devicePixelRatioF();
        }
        // A face missing here would be stood in for, and prove nothing.
        if (!face.isEmpty())
            QCOMPARE(family, face);
    }
    putCaptionFaceFirst({});
}

void tst_Captions::wholeAndClear_data()
{
    QTest::addColumn<QWidget *>("window");
    QTest::addColumn<QWidget *>("control");
    // Qt Test runs initTestCase() before any table is filled, so both sets of windows are there.
    for (const auto &windows : windows_) {
        const QString face = windows->face.isEmpty() ? u"platform's face"_s : windows->face;
        addRows(face, windows->chat->doom, u"chat window"_s);
        addRows(face, windows->setup.get(), u"setup dialog"_s);
    }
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
        // A group box surrounds its children, so a child's caption always lies over it and is not
        // held against it. The other way round is checked: a group box's title must not run into a
        // control inside the box.
        if (other == control || other->isAncestorOf(control))
            continue;
        const QRect at = inWindow(other, other->rect());
        QVERIFY2(!drawn.intersects(at), qPrintable(u"caption %1 overlaps %2 at %3"_s.arg(
                                            QDebug::toString(drawn), nameOf(other), QDebug::toString(at))));
    }
}

VORLET_WIDGETS_TEST_MAIN(tst_Captions)
#include "tst_captions.moc"
