// A style that only tells it was loaded: the package check offers it to the
// installed program through QT_PLUGIN_PATH, which a run holding a right its
// user lacks must not follow.
#include <QFile>
#include <QStylePlugin>

namespace {

// On loading, before Qt asks the plugin for anything.
[[maybe_unused]] const bool told = [] {
    QFile markers(qEnvironmentVariable("VORLET_MARKERS"));
    if (markers.open(QIODevice::Append))
        markers.write("QT_PLUGIN_PATH\n");
    return true;
}();

} // namespace

class MarkerStyle final : public QStylePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "markerstyle.json")

public:
    QStyle *create(const QString &) override { return nullptr; }
};

#include "markerstyle.moc"
