/*
 * Gives a button its own accessible interface, which marks it invisible and offscreen while its
 * parent's client area does not touch it. The first button built installs a factory, through which
 * the toolkit then gets a PhraseAccessible. Each query of the state works from the geometry of
 * that moment; followWindow() has to be called after a size change, as it sends the event that
 * tells listeners of the difference.
 */
#include "window/phrasebutton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>

#include <mutex>

namespace {

// As the toolkit's own push button reads, but not showing while the
// window's client area does not reach it.
class PhraseAccessible final : public QAccessibleWidget
{
public:
    explicit PhraseAccessible(PhraseButton *button) : QAccessibleWidget(button, QAccessible::PushButton)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        if (!button()->reached()) {
            st.invisible = true;
            st.offscreen = true;
        }
        if (button()->isDown())
            st.pressed = true;
        return st;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Accelerator)
            return QKeySequence::mnemonic(button()->text()).toString(QKeySequence::NativeText);
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return QStringList(pressAction()) << QAccessibleWidget::actionNames(); }

    void doAction(const QString &action) override
    {
        if (action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == pressAction())
            return {text(QAccessible::Accelerator)};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    PhraseButton *button() const { return static_cast<PhraseButton *>(widget()); }
};

QAccessibleInterface *makeInterface(const QString &className, QObject *object)
{
    // Null leaves an object of another class to the other factories.
    if (className != QLatin1String(PhraseButton::staticMetaObject.className()))
        return nullptr;
    if (auto *button = qobject_cast<PhraseButton *>(object))
        return new PhraseAccessible(button);
    return nullptr;
}

} // namespace

PhraseButton::PhraseButton(const QString &caption, QWidget *window) : QPushButton(window)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(makeInterface); });
    // Set here, not by the base: the toolkit tells of a caption at once, and
    // would read the button as a plain one from then on.
    setText(caption);
}

bool PhraseButton::reached() const
{
    const QWidget *window = parentWidget();
    // The geometry is in the parent's coordinates, so it compares with rect() directly: in a
    // client area 100 pixels high a button at y 99 is reached, one at y 100 is not. A button
    // without a parent counts as reached.
    return !window || window->rect().intersects(geometry());
}

void PhraseButton::followWindow()
{
    const bool reached = this->reached();
    if (reached == reached_)
        return;
    reached_ = reached;
    // The event names the flags that flipped, not their new values, so both are set whether the
    // button came or went.
    QAccessible::State changed;
    changed.invisible = true;
    changed.offscreen = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}
