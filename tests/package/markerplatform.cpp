// A platform that only tells it was loaded, offered through
// QT_QPA_PLATFORM_PLUGIN_PATH; Qt goes on to the next platform named.
#include <QFile>
#include <qpa/qplatformintegrationplugin.h>

namespace {

[[maybe_unused]] const bool told = [] {
    QFile markers(qEnvironmentVariable("VORLET_MARKERS"));
    if (markers.open(QIODevice::Append))
        markers.write("QT_QPA_PLATFORM_PLUGIN_PATH\n");
    return true;
}();

} // namespace

class MarkerPlatform final : public QPlatformIntegrationPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformIntegrationFactoryInterface_iid FILE "markerplatform.json")

public:
    QPlatformIntegration *create(const QString &, const QStringList &) override { return nullptr; }
};

#include "markerplatform.moc"
