/*
 * Keeps one working copy of the controls between QML and the settings file. Loading fills
 * controls_ from the file at iniPath_, the setters change only that copy, and the file is written
 * by save() alone. Each change to the copy emits controlsChanged, on which QML reads shownTexts
 * again. Slider and switch numbers from QML are checked before they index a table or array; one
 * out of range reads as 0 or an empty text and changes nothing.
 */
#include "settings_page.h"

#include <QLocale>

#include <algorithm>

#include "dialog/dialog_layout.h"
#include "dialog/dialog_names.h"
#include "posix_file_system.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"

namespace flurvane::plasma {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

bool IsSlider(int i) { return i >= 0 && i < kSliderCount; }
bool IsSwitch(int i) { return i >= 0 && i < kSwitchCount; }
const SettingInfo& SliderRow(int i) { return kSettingTable[static_cast<std::size_t>(i)]; }

}  // namespace

SettingsPage::SettingsPage(QObject* parent) : QObject(parent) {
    PosixFileSystem files;
    // The file the installed `flurvane` loads and its dialog saves.
    iniPath_ = PosixIniPath(FLURVANE_INSTALLED_BINDIR, files);
    // Needs iniPath_ set first, as that is the file it loads.
    reload();
}

bool SettingsPage::Japanese() const { return QLocale().language() == QLocale::Japanese; }

QStringList SettingsPage::SliderCaptions() const {
    QStringList captions;
    for (int i = 0; i < kSliderCount; ++i)
        captions.append(Japanese() ? Text(DialogLabel(LabelRole::SliderName, i).Text)
                                   : Text(kEnglishSettingNames[static_cast<std::size_t>(i)]));
    return captions;
}

QStringList SettingsPage::SwitchCaptions() const {
    QStringList captions;
    // The English names hold the sliders first, then the switches, so with five sliders box 0
    // takes entry 5. In Japanese every box has the same caption.
    for (int i = 0; i < kSwitchCount; ++i)
        captions.append(Japanese() ? Text(kRandomText)
                                   : Text(kEnglishSettingNames[static_cast<std::size_t>(kSliderCount + i)]));
    return captions;
}

QString SettingsPage::SaveFailedText() const {
    return Japanese() ? Text(kSaveFailedText) : QStringLiteral("The settings could not be saved.");
}

QString SettingsPage::ShownTexts() const {
    QStringList texts;
    for (const std::string& text : SaveTexts(controls_)) texts.append(QString::fromStdString(text));
    return texts.join(QLatin1Char(';'));
}

// Choosing another file drops unsaved changes, as the controls are loaded from it at once. The
// same path again returns early and keeps them.
void SettingsPage::SetIniPath(const QString& path) {
    const std::string chosen = path.toStdString();
    if (chosen == iniPath_) return;
    iniPath_ = chosen;
    emit iniPathChanged();
    reload();
}

int SettingsPage::minimum(int slider) const { return IsSlider(slider) ? SliderRow(slider).Minimum : 0; }
int SettingsPage::maximum(int slider) const { return IsSlider(slider) ? SliderRow(slider).Maximum : 0; }
int SettingsPage::arrowStep(int slider) const { return IsSlider(slider) ? SliderRow(slider).ArrowStep : 0; }
int SettingsPage::pageStep(int slider) const { return IsSlider(slider) ? SliderRow(slider).PageStep : 0; }

int SettingsPage::sliderValue(int slider) const {
    return IsSlider(slider) ? controls_.Sliders[static_cast<std::size_t>(slider)] : 0;
}

QString SettingsPage::valueText(int slider) const {
    return IsSlider(slider) ? QString::fromStdString(ValueLabelText(controls_.Sliders[static_cast<std::size_t>(slider)]))
                            : QString();
}

int SettingsPage::switchState(int box) const {
    return IsSwitch(box) ? controls_.Switches[static_cast<std::size_t>(box)] : 0;
}

void SettingsPage::setSlider(int slider, int value) {
    if (!IsSlider(slider)) return;
    const SettingInfo& row = SliderRow(slider);
    // Clamped as an int before narrowing: 70000 cast to 16 bits first would become 4464 and could
    // pass for a value in range.
    const auto kept = static_cast<std::int16_t>(std::clamp<int>(value, row.Minimum, row.Maximum));
    auto& shown = controls_.Sliders[static_cast<std::size_t>(slider)];
    // A move that ends on the value already shown, such as one past the end of the range, emits
    // nothing.
    if (shown == kept) return;
    shown = kept;
    emit controlsChanged();
}

void SettingsPage::stepSlider(int slider, int direction) {
    if (!IsSlider(slider)) return;
    // Only the sign of direction counts, and 0 steps up like +1. setSlider then clamps the result
    // and emits the signal.
    setSlider(slider, SliderAfterArrow(slider, controls_.Sliders[static_cast<std::size_t>(slider)], direction < 0 ? -1 : 1));
}

void SettingsPage::pageSlider(int slider, int direction) {
    if (!IsSlider(slider)) return;
    setSlider(slider, SliderAfterPage(slider, controls_.Sliders[static_cast<std::size_t>(slider)], direction < 0 ? -1 : 1));
}

void SettingsPage::toggleSwitch(int box) {
    if (!IsSwitch(box)) return;
    auto& state = controls_.Switches[static_cast<std::size_t>(box)];
    state = ToggleSwitch(state);
    emit controlsChanged();
}

// Replaces whatever the controls held, unsaved changes included, and emits even when the values
// come out the same. lastError_ is left as it was.
void SettingsPage::reload() {
    PosixFileSystem files;
    Settings loaded{};
    LoadSettings(loaded, files, iniPath_);
    controls_ = ControlsFromSettings(loaded);
    emit controlsChanged();
}

bool SettingsPage::save() {
    PosixFileSystem files;
    std::string reason;
    // Writes the same texts that ShownTexts joins, so what QML compares is what reaches the file.
    const bool saved = SaveSettingsCommit(files, iniPath_, SaveTexts(controls_), &reason);
    const QString error = saved ? QString() : QString::fromStdString(SaveFailedMessage(iniPath_, reason));
    // A success clears the old error. The same failure twice in a row emits no second signal, so a
    // caller has to look at the returned result.
    if (error != lastError_) {
        lastError_ = error;
        emit lastErrorChanged();
    }
    return saved;
}

}  // namespace flurvane::plasma
