#pragma once
// The settings page's model: the five sliders and four switches of the
// settings dialog, with the dialog's rules (ranges, steps, the random
// switches' toggle, the value labels, the nine texts a save writes) from the
// same table the Qt and Win32 dialogs use, and the save to Flurvane.ini that
// `flurvane /c` makes. Captions are Japanese under a Japanese locale and
// English otherwise.

#include <QObject>
#include <QString>
#include <QStringList>

#include <string>

#include "dialog/dialog_rules.h"

namespace flurvane::plasma {

class SettingsPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(int sliderCount READ SliderCount CONSTANT)
    Q_PROPERTY(int switchCount READ SwitchCount CONSTANT)
    Q_PROPERTY(QStringList sliderCaptions READ SliderCaptions CONSTANT)
    Q_PROPERTY(QStringList switchCaptions READ SwitchCaptions CONSTANT)
    Q_PROPERTY(QString saveFailedText READ SaveFailedText CONSTANT)
    // The nine texts the page would save now, one line: changes when any
    // control changes, so the dialog around the page knows there is
    // something to apply.
    Q_PROPERTY(QString shownTexts READ ShownTexts NOTIFY controlsChanged)
    // The file this page reads and saves.
    Q_PROPERTY(QString iniPath READ IniPath WRITE SetIniPath NOTIFY iniPathChanged)
    // Why the last save failed; empty after a good one.
    Q_PROPERTY(QString lastError READ LastError NOTIFY lastErrorChanged)
public:
    explicit SettingsPage(QObject* parent = nullptr);

    int SliderCount() const { return kSliderCount; }
    int SwitchCount() const { return kSwitchCount; }
    QStringList SliderCaptions() const;
    QStringList SwitchCaptions() const;
    QString SaveFailedText() const;
    QString ShownTexts() const;
    QString IniPath() const { return QString::fromStdString(iniPath_); }
    void SetIniPath(const QString& path);
    QString LastError() const { return lastError_; }

    // A slider's range and steps, from the settings table.
    Q_INVOKABLE int minimum(int slider) const;
    Q_INVOKABLE int maximum(int slider) const;
    Q_INVOKABLE int arrowStep(int slider) const;
    Q_INVOKABLE int pageStep(int slider) const;
    // What the controls show.
    Q_INVOKABLE int sliderValue(int slider) const;
    Q_INVOKABLE QString valueText(int slider) const;
    Q_INVOKABLE int switchState(int box) const;  // 0 clear, 1 ticked, 2 dimmed
    // A slider moved to `value` (kept in its range, on its arrow steps), by
    // an arrow step or a page step in `direction` (-1, +1).
    Q_INVOKABLE void setSlider(int slider, int value);
    Q_INVOKABLE void stepSlider(int slider, int direction);
    Q_INVOKABLE void pageSlider(int slider, int direction);
    // A click on a box or its caption: the dialog's toggle.
    Q_INVOKABLE void toggleSwitch(int box);
    // The controls from the file again.
    Q_INVOKABLE void reload();
    // The dialog's save: all nine values in one replacement of the file.
    Q_INVOKABLE bool save();

signals:
    void controlsChanged();
    void iniPathChanged();
    void lastErrorChanged();

private:
    bool Japanese() const;

    std::string iniPath_;
    DialogControls controls_;
    QString lastError_;
};

}  // namespace flurvane::plasma
