#include "app/folderlock.h"
#include "app/handover.h"
#include "app/lostdisplay.h"
#include "app/nodisplay.h"
#include "app/startup.h"
#include "core/twips.h"
#include "notices/notice.h"
#include "files/leftovers.h"
#include "platform/programfont.h"
#include "platform/programplace.h"
#include "platform/privileges.h"
#include "platform/signalpipe.h"
#include "platform/textsize.h"
#include "widgets/icons.h"
#include "window/doom.h"
#include "platform/programstyle.h"
#include "window/sizerule.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSessionManager>

#include <cstdio>
#include <memory>

namespace {

// Ends the program once the chat window has gone. The windows' own closing
// is not enough: between the dialog closing and the chat window showing no
// window is visible, and the program must not end there.
class QuitAfterClose final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            QPointer<QWidget> window = qobject_cast<QWidget *>(watched);
            QMetaObject::invokeMethod(this, [window] {
                if (!window || !window->isVisible())
                    QCoreApplication::quit();
            }, Qt::QueuedConnection);
        }
        return false;
    }
};

// A Wayland client may neither place nor raise its own window, and the chat
// window docks at the top and comes forward; X11 lets it.
void preferX11OnWayland()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// Windows' text-size setting: every place, size and caption of the program
// grows with the system's message font, as far as the chat window still
// fits the screen. A scale the user set stands.
void followSystemTextSize()
{
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        return;
    const double scale = textScale(systemTextSize(), twipsToPixels(sizerule::WindowWidth));
    if (scale > 1.0)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything reads the environment or loads a plugin.
    const bool confined = privileges::confine();

    // Before any window: --help, --version and a wrong option need no
    // display. Qt's own options (-platform and the like) are therefore not
    // taken; its environment variables are.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString folder = executableFolder(argv[0]);
    const StartUp start = startUp(arguments, folder, installedFolder(folder, QStringLiteral(VORLET_INSTALLED_FOLDER)),
                                  QProcessEnvironment::systemEnvironment());
    tellUser(start.output, start.errors);
    if (!start.run)
        return start.exitStatus;
    const QString programFolder = start.folder;

    preferX11OnWayland();
    lostdisplay::install();
    // Qt tries a theme plugin for the desktop (GTK's on GNOME) before its own
    // themes; one not bound to the desktop takes Qt's own, as confine() asked.
    if (confined)
        QGuiApplication::setDesktopSettingsAware(false);
    followSystemTextSize();
    auto noDisplay = std::make_unique<NoDisplayGuard>();
    QApplication app(argc, argv);
    noDisplay.reset();
    // The desktop entry the windows belong to, for docks and task bars.
    QGuiApplication::setDesktopFileName(QStringLiteral(VORLET_APP_ID));
    app.setQuitOnLastWindowClosed(false);
    useJapaneseFont();
    useProgramStyle();

    // Before anything is written: a second copy in this folder would save over the first's files.
    FolderLock folderLock = lockFolder(programFolder);
    folderLock.notice.log();
    if (folderLock.state == FolderLock::State::HeldByOther) {
        // A box on a platform that shows nothing would wait for ever.
        const QString platform = QGuiApplication::platformName();
        if (platform != u"offscreen" && platform != u"minimal")
            QMessageBox::warning(nullptr, Notice::programTitle(), folderLock.notice.windowText());
        return 1;
    }
    // What a killed write left: only while no other copy can be writing it.
    if (folderLock.state == FolderLock::State::Held)
        clearLeftovers(programFolder);

    RoomState state;
    SystemClock clock;
    QuitAfterClose quitAfterClose;
    HandOver handOver(
        state, programFolder, clock,
        [&](Session &session) {
            Doom &chat = session.window();
            chat.setAttribute(Qt::WA_DeleteOnClose, false);
            chat.installEventFilter(&quitAfterClose);
        },
        {}, start.firstChoicesFolder);
    // The display gone: the room leaves and saves as on a close, and the
    // folder is let go, before the platform ends the program.
    const lostdisplay::Watch displayWatch([&] {
        if (Session *session = handOver.session())
            session->closeWithoutWindow();
        folderLock.lock.reset();
    });
    formST &setup = handOver.setup();
    setup.setWindowIcon(setupIcon());
    // The close box: nothing is written and no chat window is built.
    QObject::connect(&setup, &QDialog::rejected, &app, &QCoreApplication::quit);

    // The system asks the program to end: the chat window leaves the room and
    // saves its log on closing; an open setup dialog just goes.
    const auto endRequested = [&] {
        if (Session *session = handOver.session())
            session->window().close();
        else
            QCoreApplication::quit();
    };
    SignalPipe signalPipe;
    QObject::connect(&signalPipe, &SignalPipe::signalled, &app, endRequested);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, endRequested);

    setup.show();
    return app.exec();
}
