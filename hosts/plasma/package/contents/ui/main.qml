// The wallpaper: the saver drawn behind the desktop, or behind the lock
// screen's clock and password field. Black until the saver starts.
import QtQuick
import org.kde.plasma.plasmoid
import org.flurvane.plasma 1.0

WallpaperItem {
    id: root

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    FlurvaneWallpaper {
        objectName: "flurvaneWallpaper"
        anchors.fill: parent
    }
}
