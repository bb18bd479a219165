// The settings page, shown by the desktop's wallpaper dialog and by the
// lock screen's settings: the settings dialog's five sliders and four
// "random" switches, saved to Flurvane.ini (the file of `flurvane /c`)
// when the dialog around the page applies.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.flurvane.plasma 1.0

ColumnLayout {
    id: page
    objectName: "flurvanePage"

    // Set by the dialog around the page.
    property var configDialog
    // What the dialog around the page stores in its own configuration: the
    // nine texts the page would save. Plasma hands in the stored value when
    // it makes the page; every change of a control sets it anew, which
    // tells the dialog that there is something to apply.
    property string cfg_FlurvaneShown
    signal configurationChanged()
    // A control changed since the page was loaded or saved.
    property bool unsaved: false

    // The desktop's wallpaper dialog calls this when it applies (OK, Apply):
    // the nine values into Flurvane.ini in one write, as the dialog saves.
    function saveConfig() {
        failure.visible = !settings.save()
        unsaved = failure.visible
    }

    // The lock screen's settings (System Settings, Screen Locking) call no
    // function of the page: they store the cfg_ value when they apply and
    // then no longer need saving. A page with changes saves then.
    Connections {
        target: typeof kcm !== "undefined" ? kcm : null
        ignoreUnknownSignals: true
        function onNeedsSaveChanged() {
            if (!kcm.needsSave && page.unsaved && page.cfg_FlurvaneShown === settings.shownTexts) page.saveConfig()
        }
    }

    FlurvaneSettings {
        id: settings
        objectName: "flurvaneSettings"
        onControlsChanged: {
            page.unsaved = true
            page.cfg_FlurvaneShown = shownTexts
            page.configurationChanged()
        }
    }

    Repeater {
        model: settings.sliderCount
        delegate: RowLayout {
            id: row
            required property int index
            spacing: 12
            Label {
                Layout.preferredWidth: 120
                horizontalAlignment: Text.AlignRight
                text: settings.sliderCaptions[row.index]
            }
            Slider {
                id: slider
                objectName: "HS" + row.index
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                from: settings.minimum(row.index)
                to: settings.maximum(row.index)
                stepSize: settings.arrowStep(row.index)
                snapMode: Slider.SnapAlways
                value: settings.sliderValue(row.index)
                Accessible.name: settings.sliderCaptions[row.index]
                onMoved: settings.setSlider(row.index, Math.round(value))
                // The dialog's page step: Page Up and Page Down.
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
                        settings.pageSlider(row.index, event.key === Qt.Key_PageUp ? 1 : -1)
                        event.accepted = true
                    }
                }
            }
            Label {
                objectName: "lbl_C" + row.index
                Layout.preferredWidth: 40
                horizontalAlignment: Text.AlignRight
                // Read again whenever a control changes (shownTexts notifies).
                text: settings.shownTexts.length >= 0 ? settings.valueText(row.index) : ""
            }
            CheckBox {
                id: box
                objectName: row.index < settings.switchCount ? "Chk" + row.index : ""
                // The span has no switch: its place stays empty.
                opacity: row.index < settings.switchCount ? 1 : 0
                enabled: row.index < settings.switchCount
                Layout.preferredWidth: 200
                text: row.index < settings.switchCount ? settings.switchCaptions[row.index] : ""
                tristate: true
                // 0 clear, 1 ticked, 2 dimmed (shown partly checked).
                checkState: stateOf(settings.switchState(row.index))
                function stateOf(s) { return s === 1 ? Qt.Checked : s === 2 ? Qt.PartiallyChecked : Qt.Unchecked }
                // A click follows the dialog's toggle, never Qt's
                // three-state cycle.
                nextCheckState: function () {
                    settings.toggleSwitch(row.index)
                    return stateOf(settings.switchState(row.index))
                }
            }
            // What the page shows follows the model (a reload, a toggle).
            Connections {
                target: settings
                function onControlsChanged() {
                    slider.value = settings.sliderValue(row.index)
                    box.checkState = box.stateOf(settings.switchState(row.index))
                }
            }
        }
    }

    Label {
        id: failure
        objectName: "saveFailed"
        visible: false
        color: "red"
        text: settings.saveFailedText + (settings.lastError.length > 0 ? "\n" + settings.lastError : "")
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Item { Layout.fillHeight: true }
}
