// The QML module the wallpaper package imports: the wallpaper item and the
// settings page's model.

#include <QQmlExtensionPlugin>
#include <qqml.h>

#include "settings_page.h"
#include "wallpaper_view.h"

namespace flurvane::plasma {

class WallpaperPlugin final : public QQmlExtensionPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)
public:
    void registerTypes(const char* uri) override {
        qmlRegisterType<WallpaperView>(uri, 1, 0, "FlurvaneWallpaper");
        qmlRegisterType<SettingsPage>(uri, 1, 0, "FlurvaneSettings");
    }
};

}  // namespace flurvane::plasma

#include "plugin.moc"
