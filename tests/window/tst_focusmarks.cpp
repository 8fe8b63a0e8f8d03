#include "support/chatwindow.h"
#include "support/controls.h"
#include "support/quietraise.h"
#include "support/setupcontrols.h"
#include "support/widgetsmain.h"
#include "setup/formst.h"
#include "setup/settingsfile.h"
#include "widgets/contrast.h"
#include "window/doom.h"
#include "window/messageview.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What a control stands on, around the control, in logical pixels.
constexpr int Margin = 3;

// White on black, every shade between them black, as a high-contrast theme
// has it: a line drawn in a shade of the window vanishes.
QPalette darkHighContrast()
{
    QPalette palette;
    for (const QPalette::ColorRole role :
         {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button, QPalette::Light,
          QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow, QPalette::ToolTipBase})
        palette.setColor(role, Qt::black);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                           QPalette::BrightText, QPalette::ToolTipText, QPalette::PlaceholderText})
        palette.setColor(role, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x1A, 0xEB, 0xFF));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x3F, 0xF2, 0x3F));
    return palette;
}

// A desktop's dark theme: grey on grey, its mid tone darker than the window,
// and a style that lightens a dark button's face.
QPalette darkGrey()
{
    QPalette palette;
    const std::pair<QPalette::ColorRole, QRgb> colours[] = {
        {QPalette::Window, 0x323232},          {QPalette::WindowText, 0xF0F0F0}, {QPalette::Base, 0x242424},
        {QPalette::AlternateBase, 0x2B2B2B},   {QPalette::Text, 0xF0F0F0},       {QPalette::Button, 0x323232},
        {QPalette::ButtonText, 0xF0F0F0},      {QPalette::Light, 0x4B4B4B},      {QPalette::Midlight, 0x2A2A2A},
        {QPalette::Mid, 0x262626},             {QPalette::Dark, 0x212121},       {QPalette::Shadow, 0x191919},
        {QPalette::Highlight, 0x308CC6},       {QPalette::HighlightedText, 0xF0F0F0},
    };
    for (const auto &[role, rgb] : colours)
        palette.setColor(role, QColor(rgb));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x828282));
    return palette;
}

enum Palette { Light, DarkGrey, DarkHighContrast };
constexpr Palette Palettes[] = {Light, DarkGrey, DarkHighContrast};

void usePalette(int palette)
{
    switch (palette) {
    case Light:
        QApplication::setPalette(QApplication::style()->standardPalette());
        break;
    case DarkGrey:
        QApplication::setPalette(darkGrey());
        break;
    case DarkHighContrast:
        QApplication::setPalette(darkHighContrast());
        break;
    }
}

// What a control shows, with what stands around it, in the screen's pixels.
QImage shot(QWidget *control)
{
    QWidget *window = control->window();
    const QRect area(control->mapTo(window, QPoint()), control->size());
    const QImage image = window->grab(area.adjusted(-Margin, -Margin, Margin, Margin)).toImage();
    return image.convertToFormat(QImage::Format_RGB32);
}

// Where the control itself is in a shot, in the shot's pixels.
QRect controlIn(const QImage &shot)
{
    const qreal scale = shot.devicePixelRatio();
    const int margin = qRound(Margin * scale);
    return shot.rect().adjusted(margin, margin, -margin, -margin);
}

// The pixels of the control that focus changed by 3:1 or more, and the share
// of their edges with the pixels around them that stand 3:1 apart too.
struct Mark
{
    int pixels = 0;
    qreal apart = 0;
};

Mark markOf(const QImage &unfocused, const QImage &focused)
{
    Mark mark;
    const QRect control = controlIn(focused);
    const auto inMark = [&](int x, int y) {
        return contrast::ratio(unfocused.pixelColor(x, y), focused.pixelColor(x, y)) >= contrast::Least;
    };
    int edges = 0;
    int apart = 0;
    for (int y = control.top(); y <= control.bottom(); ++y) {
        for (int x = control.left(); x <= control.right(); ++x) {
            if (!inMark(x, y))
                continue;
            ++mark.pixels;
            for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                const QPoint beside = QPoint(x, y) + step;
                if (!focused.rect().contains(beside) || (control.contains(beside) && inMark(beside.x(), beside.y())))
                    continue;
                ++edges;
                if (contrast::ratio(focused.pixelColor(x, y), focused.pixelColor(beside)) >= contrast::Least)
                    ++apart;
            }
        }
    }
    mark.apart = edges ? qreal(apart) / edges : 0;
    return mark;
}

// The weakest of the four sides of `area` (in logical pixels of `image`): on
// each, across its middle, the pixel that stands out most against both the
// window and the colour inside. (Beside the edge may be another control or,
// at the window's edge, nothing drawn.)
qreal boundaryOf(const QImage &image, const QRect &area, const QColor &outside)
{
    const qreal scale = image.devicePixelRatio();
    const auto at = [&](QPointF logical) {
        return image.pixelColor(QPoint(qFloor(logical.x() * scale), qFloor(logical.y() * scale)));
    };
    const QRectF r(area);
    const QPointF centre = r.center();
    struct Side
    {
        QPointF edge;
        QPointF inward;
    };
    const Side sides[] = {
        {QPointF(r.left(), centre.y()), QPointF(1, 0)},
        {QPointF(r.right() + 1 - 1.0 / scale, centre.y()), QPointF(-1, 0)},
        {QPointF(centre.x(), r.top()), QPointF(0, 1)},
        {QPointF(centre.x(), r.bottom() + 1 - 1.0 / scale), QPointF(0, -1)},
    };
    qreal weakest = 21;
    for (const Side &side : sides) {
        const QColor inside = at(side.edge + 3 * side.inward);
        qreal best = 1;
        for (qreal step = -1; step <= 2; step += 1.0 / scale) {
            const QColor colour = at(side.edge + step * side.inward);
            best = qMax(best, qMin(contrast::ratio(colour, outside), contrast::ratio(colour, inside)));
        }
        weakest = qMin(weakest, best);
    }
    return weakest;
}

// The largest contrast against `against` of the pixels in `area`, in
// logical pixels of `image`.
qreal strongest(const QImage &image, const QRect &area, const QColor &against)
{
    const qreal scale = image.devicePixelRatio();
    const QRect pixels = QRect(area.topLeft() * scale, area.size() * scale) & image.rect();
    qreal best = 1;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            best = qMax(best, contrast::ratio(image.pixelColor(x, y), against));
    return best;
}

const QString OwnAddress = u"192.0.2.7"_s;

// Both windows, and the setup dialog's notice, as the user meets them.
struct Scene
{
    explicit Scene(qint16 setupID = 1)
    {
        settingsfile::write(folder.path(), Settings{u"192.0.2.1"_s, setupID, 0, u"花子"_s});
        setup = std::make_unique<formST>(state, folder.path(), [] { return OwnAddress; }, [] { return nullptr; });
    }

    // The control `name` ("Text1", "setup ChatST", "notice button"), on a
    // window that is up and active.
    QWidget *control(const QString &name)
    {
        if (name == u"notice button") {
            if (!activate(setup.get()))
                return nullptr;
            setup->ChatST_Click();
            auto *notice = setup->findChild<QMessageBox *>();
            if (!notice || !activate(notice))
                return nullptr;
            return notice->findChild<QPushButton *>();
        }
        if (name.startsWith(u"setup ")) {
            if (!activate(setup.get()))
                return nullptr;
            return setup->findChild<QWidget *>(name.mid(6));
        }
        Doom &doom = *chat.doom;
        chat.fill({u"花子>やあ"_s, u"太郎>こんにちは"_s});
        chat.room().selection().setCurrentIndex(chat.room().list().index(0), QItemSelectionModel::ClearAndSelect);
        Text1(doom)->setText(u"hi"_s);
        doom.Command2_Click();
        if (!chat.activate())
            return nullptr;
        return doom.findChild<QWidget *>(name);
    }

    static bool activate(QWidget *window)
    {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    QTemporaryDir folder;
    RoomState state;
    std::unique_ptr<formST> setup;
    ChatWindow chat{1};
};

const char *paletteName(int palette)
{
    switch (palette) {
    case DarkGrey:
        return "a dark grey palette";
    case DarkHighContrast:
        return "a dark high-contrast palette";
    default:
        return "the light palette";
    }
}

} // namespace

class tst_FocusMarks : public QObject
{
    Q_OBJECT
    const QuietRaise quietRaise_;

private slots:
    void cleanup() { QApplication::setPalette(QApplication::style()->standardPalette()); }

    // Every control that takes the focus shows it: pixels that change by 3:1,
    // at least as many as a line along the control's width and one along its
    // height, standing 3:1 apart from what is beside them. The focus comes
    // without a key, as it does when a window opens.
    void focusShows_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("palette");
        QStringList controls{u"Text1"_s, u"Text2"_s, u"Command1"_s, u"List1"_s, u"Check1"_s, u"Command2"_s};
        for (int k = 0; k < 7; ++k)
            controls << u"Huka%1"_s.arg(k);
        for (int i = 0; i < 4; ++i)
            controls << u"setup Option1_%1"_s.arg(i);
        for (int k : {0, 9})
            controls << u"setup Option2_%1"_s.arg(k);
        controls << u"setup Text1"_s << u"setup Text2"_s << u"setup ChatST"_s << u"notice button"_s;
        for (const int palette : Palettes)
            for (const QString &control : std::as_const(controls))
                QTest::addRow("%s shows its focus in %s", qPrintable(control), paletteName(palette))
                    << control << palette;
    }

    void focusShows()
    {
        QFETCH(QString, control);
        QFETCH(int, palette);
        usePalette(palette);
        Scene scene(control == u"notice button" ? 9 : 1);
        QWidget *widget = scene.control(control);
        QVERIFY(widget);
        QVERIFY(widget->isEnabled() && widget->isVisible());
        widget->clearFocus();
        QTRY_VERIFY(!widget->hasFocus());
        const QImage unfocused = shot(widget);
        widget->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(widget->hasFocus());
        const QImage focused = shot(widget);

        const Mark mark = markOf(unfocused, focused);
        const qreal scale = focused.devicePixelRatio();
        const int line = qRound((widget->width() + widget->height()) * scale);
        QVERIFY2(mark.pixels >= line, qPrintable(u"%1 of %2 pixels"_s.arg(mark.pixels).arg(line)));
        QVERIFY2(mark.apart >= 0.9, qPrintable(QString::number(mark.apart)));
    }

    // The edges of boxes, buttons, the list and the tick box stand 3:1 apart
    // from the window around them and from their own face.
    void boundariesShow_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("palette");
        const QStringList controls{u"Text1"_s,       u"Text2"_s,       u"Command1"_s,     u"Command2"_s,
                                   u"Huka0"_s,       u"List1"_s,       u"Check1"_s,       u"setup Text1"_s,
                                   u"setup Text2"_s, u"setup ChatST"_s, u"notice button"_s};
        for (const int palette : Palettes)
            for (const QString &control : controls)
                QTest::addRow("%s has its boundary in %s", qPrintable(control), paletteName(palette))
                    << control << palette;
    }

    void boundariesShow()
    {
        QFETCH(QString, control);
        QFETCH(int, palette);
        usePalette(palette);
        Scene scene(control == u"notice button" ? 9 : 1);
        QWidget *widget = scene.control(control);
        QVERIFY(widget);
        // The list's own ground meets its edge; the tick box shows its
        // square unticked too.
        scene.chat.room().selection().clearSelection();
        QRect area(QPoint(Margin, Margin), widget->size());
        if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            box->setChecked(false);
            QStyleOptionButton option;
            option.initFrom(box);
            area = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(Margin, Margin);
        }
        widget->clearFocus();
        QTRY_VERIFY(!widget->hasFocus());
        const qreal seen = boundaryOf(shot(widget), area, widget->palette().color(QPalette::Window));
        QVERIFY2(seen >= contrast::Least, qPrintable(QString::number(seen)));
    }

    // The text of the chosen entry reads 4.5:1 on its ground, with the list
    // focused or not.
    void selectedEntryReadable_data()
    {
        QTest::addColumn<int>("palette");
        QTest::addColumn<bool>("focused");
        for (const int palette : Palettes)
            for (const bool focused : {false, true})
                QTest::addRow("the chosen entry reads in %s, the list %s", paletteName(palette),
                              focused ? "focused" : "not focused")
                    << palette << focused;
    }

    void selectedEntryReadable()
    {
        QFETCH(int, palette);
        QFETCH(bool, focused);
        usePalette(palette);
        Scene scene;
        auto *list = qobject_cast<MessageView *>(scene.control(u"List1"_s));
        QVERIFY(list);
        if (focused)
            list->setFocus(Qt::OtherFocusReason);
        else
            list->clearFocus();
        QTRY_COMPARE(list->hasFocus(), focused);
        const QImage image = list->viewport()->grab().toImage();
        // Inside the focus mark at the row's edges.
        const QRect row = list->visualRect(scene.chat.room().list().index(0)).adjusted(1, 1, -1, -1);
        const QColor ground = image.pixelColor(row.topLeft() * image.devicePixelRatio());
        const qreal seen = strongest(image, row, ground);
        QVERIFY2(seen >= 4.5, qPrintable(QString::number(seen)));
    }

    // 準備ＯＫ waits, disabled, until both boxes are filled: its caption
    // still reads 3:1.
    void disabledStartCaptionReadable_data()
    {
        QTest::addColumn<int>("palette");
        for (const int palette : Palettes)
            QTest::addRow("the disabled start button reads in %s", paletteName(palette)) << palette;
    }

    void disabledStartCaptionReadable()
    {
        QFETCH(int, palette);
        usePalette(palette);
        Scene scene;
        auto *start = qobject_cast<QPushButton *>(scene.control(u"setup ChatST"_s));
        QVERIFY(start);
        Text2(*scene.setup)->clear();
        QVERIFY(!start->isEnabled());
        const QImage image = start->grab().toImage();
        QStyleOptionButton option;
        option.initFrom(start);
        option.text = start->text();
        const QRect caption =
            start->style()->subElementRect(QStyle::SE_PushButtonContents, &option, start).adjusted(3, 3, -3, -3);
        const QColor face = image.pixelColor(QPoint(caption.left(), caption.center().y()) * image.devicePixelRatio());
        const qreal seen = strongest(image, caption, face);
        QVERIFY2(seen >= contrast::Least, qPrintable(QString::number(seen)));
    }
};

VORLET_WIDGETS_TEST_MAIN(tst_FocusMarks)
#include "tst_focusmarks.moc"
