#include "window/arrivalannouncer.h"

#include "core/messagelist.h"
#include "window/controlnames.h"
#include "window/messageviewaccessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QWidget>

// One announcement: what it told, until it is taken for a later run.
class ArrivalAnnouncer::Announcement final : public QObject
{
public:
    using QObject::QObject;
    QString text;
};

namespace {

// A notification that the window holds: screen readers speak its name when
// it shows.
class NotificationAccessible final : public QAccessibleObject
{
public:
    NotificationAccessible(QObject *announcement, const QString &text, QWidget *window)
        : QAccessibleObject(announcement), text_(text), window_(window)
    {
    }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(window_); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QWindow *window() const override { return window_->windowHandle(); }

    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? text_ : QString(); }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override
    {
        QAccessible::State st;
        st.invisible = text_.isEmpty();
        return st;
    }

private:
    const QString &text_;
    QWidget *window_;
};

} // namespace

ArrivalAnnouncer::ArrivalAnnouncer(QWidget *window) : QObject(window), window_(window)
{
    for (Announcement *&announcement : objects_) {
        announcement = new Announcement(this);
        // Known to the toolkit by this object; it goes when the object goes.
        QAccessible::registerAccessibleInterface(
            new NotificationAccessible(announcement, announcement->text, window));
    }
}

void ArrivalAnnouncer::announce(const QString &text)
{
    // Nobody listens in most runs, and a flood brings thousands a second.
    if (!QAccessible::isActive())
        return;
    // As much as a row of the list shows: a datagram may hold a megabyte.
    if (lines_.size() < controlnames::MostLinesTold)
        lines_ << messageaccess::oneLine(text.left(MessageList::ShownLength));
    ++count_;
    turnEnd_.request();
}

void ArrivalAnnouncer::tell()
{
    told_ = count_ == 1 ? lines_.first() : controlnames::lines(lines_, count_);
    lines_.clear();
    count_ = 0;
    Announcement *announcement = objects_[size_t(next_)];
    next_ = (next_ + 1) % Objects;
    announcement->text = told_;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(window_, told_);
    QAccessible::updateAccessibility(&event);
#else
    QAccessibleInterface *notification = QAccessible::queryAccessibleInterface(announcement);
    QAccessibleEvent named(notification, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}
