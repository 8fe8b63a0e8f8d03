#include "window/arrivalannouncer.h"

#include "core/messagelist.h"
#include "window/messageviewaccessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QWidget>

namespace {

// A notification that the window holds: screen readers speak its name when
// it shows.
class NotificationAccessible final : public QAccessibleObject
{
public:
    NotificationAccessible(ArrivalAnnouncer *announcer, QWidget *window)
        : QAccessibleObject(announcer), announcer_(announcer), window_(window)
    {
    }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(window_); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QWindow *window() const override { return window_->windowHandle(); }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? announcer_->text() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override
    {
        QAccessible::State st;
        st.invisible = announcer_->text().isEmpty();
        return st;
    }

private:
    ArrivalAnnouncer *announcer_;
    QWidget *window_;
};

} // namespace

ArrivalAnnouncer::ArrivalAnnouncer(QWidget *window) : QObject(window), window_(window)
{
    // Known to the toolkit by this object; it goes when the object goes.
    QAccessible::registerAccessibleInterface(new NotificationAccessible(this, window));
}

void ArrivalAnnouncer::announce(const QString &text)
{
    // Nobody listens in most runs, and a flood brings thousands a second.
    if (!QAccessible::isActive())
        return;
    // As much as a row of the list shows: a datagram may hold a megabyte.
    text_ = messageaccess::oneLine(text.left(MessageList::ShownLength));
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(window_, text_);
    QAccessible::updateAccessibility(&event);
#else
    QAccessibleInterface *notification = QAccessible::queryAccessibleInterface(this);
    QAccessibleEvent named(notification, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}
