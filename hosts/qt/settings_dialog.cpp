#include "settings_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>
#include <QTranslator>
#include <QUrl>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform_start.h"
#include "base/message_language.h"
#include "posix_file_system.h"
#include "dialog/dialog_layout.h"
#include "dialog/dialog_names.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "settings_dialog_widgets.h"
#include "zoom_outline.h"

// The English captions, compiled from translations/flurvane_en.ts at build
// time (embed_translation.cmake).
extern const unsigned char kEnglishTranslation[];
extern const std::size_t kEnglishTranslationSize;

// The artwork, as XPM arrays.
#include "flurvane_icon.xpm"
#include "hand_cursor.xpm"

namespace flurvane::qt {

namespace {

// One pixel is 15 twips at 96 dpi; Qt's device-independent pixels are
// 96-dpi pixels, so the twip arithmetic uses 15 in both directions.
constexpr double kTwipsPerPixel = 15.0;

QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QColor Colour(const LayoutColour& c) { return QColor(c.Red, c.Green, c.Blue); }

// The English name of a control, for a screen reader (its name and its
// description) and as its tooltip, which also shows when the keyboard brings
// the focus to it.
void NameInEnglish(QWidget* widget, std::string_view name) {
    widget->setAccessibleName(Text(name));
    widget->setAccessibleDescription(Text(name));
    widget->setToolTip(Text(name));
}

// A caption in the reader's language: the Japanese source text itself, or its
// translation from flurvane_en.qm when that is installed.
QString Caption(std::string_view japanese) {
    return QCoreApplication::translate("SettingsDialog", std::string(japanese).c_str());
}

// A translated caption grows from its box's anchor as every label of the
// dialog does (right-aligned names to the left, the "random" labels to the
// right); one that would then leave the panel is cut with an ellipsis to the
// room there is, the whole caption being the label's tooltip. The Japanese
// captions are shown as designed.
QString FittedCaption(const QFont& font, const LabelLayout& layout, QWidget* label) {
    const QString caption = Caption(layout.Text);
    if (caption == Text(layout.Text)) return caption;
    constexpr int kEdge = 0;  // room kept clear at the panel's sides
    const int room = layout.Align == LabelAlign::Right ? layout.Box.X + layout.Box.Width - kEdge
                                                       : kPanelWidth - kEdge - layout.Box.X;
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(caption) <= room) return caption;
    label->setToolTip(caption);
    return metrics.elidedText(caption, Qt::ElideRight, room);
}

// Shows a control's name beside it when the keyboard (Tab, Shift+Tab) brings
// the focus to it, as a hovering pointer does. A tooltip goes at the next key
// event, so the Tab key's own release shows it again once it has gone up.
class FocusNames final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            shownFor_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ? widget : nullptr;
            Show();
            break;
        }
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (widget == shownFor_ && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) Show();
            break;
        }
        case QEvent::FocusOut:
            shownFor_ = nullptr;
            QToolTip::hideText();
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Show() const {
        if (shownFor_ != nullptr)
            QToolTip::showText(shownFor_->mapToGlobal(QPoint(0, shownFor_->height())), shownFor_->toolTip(), shownFor_);
    }

    QWidget* shownFor_ = nullptr;
};

QFont DialogFont() {
    // The Japanese proportional face the layout was made for, with the
    // system's Japanese faces in its place where it is missing.
    QFont::insertSubstitutions(Text(kFontFace),
                               {QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                                QString::fromUtf8("IPA Pゴシック"), QStringLiteral("VL PGothic"),
                                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")});
    QFont font(Text(kFontFace));
    font.setPointSizeF(kFontPoints);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// A value label's caption for a slider position (always in 16 bits: the
// ranges lie within 0..1000).
void ShowValue(AnchoredLabel& label, int position) {
    label.SetAnchoredText(QString::fromStdString(ValueLabelText(static_cast<std::int16_t>(position))));
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

class SettingsDialog final : public QDialog {
public:
    SettingsDialog(const Settings& loaded, std::string iniPath, SettingsFileSystem& files)
        : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
          iniPath_(std::move(iniPath)),
          files_(files),
          hand_(QPixmap(hand_cursor_xpm), kHandHotSpotX, kHandHotSpotY) {
        setObjectName(Text(kDialogClassName));
        setWindowTitle(QString::fromUtf8(kDialogTitle));
        setWindowIcon(QIcon(QPixmap(flurvane_icon_xpm)));
        setFont(DialogFont());
        QPalette face = palette();
        face.setColor(QPalette::Window, Colour(kFormColour));
        setPalette(face);
        setAutoFillBackground(true);

        // On X11 the window manager adds its own frame: the panel is the
        // whole client area, and the window cannot be resized.
        setFixedSize(kPanelBox.Width, kPanelBox.Height);
        panel_ = new GradientPanel(this);
        panel_->setObjectName(Text(kPanelName));
        panel_->setGeometry(kPanelBox.X, kPanelBox.Y, kPanelBox.Width, kPanelBox.Height);

        BuildControls();
        Load(loaded);
    }

    // The opening zoom ends at the centred window as the arithmetic placed
    // it, frame allowances included: the window is not mapped yet.
    void ZoomIn() { zoom_.Run(ZoomSequence(ZoomPointRect(origin_), planned_)); }

protected:
    void done(int result) override {
        // Every way of closing comes through here (either button, or the
        // close box through closeEvent): zoom back to where the mouse was
        // when the dialog opened, not where it is now.
        if (!zoomedOut_) {
            zoomedOut_ = true;
            const QRect frame = frameGeometry();
            const ScreenRect from{frame.left(), frame.top(), frame.left() + frame.width(),
                                  frame.top() + frame.height()};
            zoom_.Run(ZoomSequence(from, ZoomPointRect(origin_)));
        }
        QDialog::done(result);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Neither button is the default or the cancel button: Return and
        // Escape do nothing special.
        switch (event->key()) {
            case Qt::Key_Escape:
            case Qt::Key_Return:
            case Qt::Key_Enter: event->accept(); return;
            default: QDialog::keyPressEvent(event);
        }
    }

private:
    void BuildControls() {
        // Sliders and boxes first, so that the labels made after them lie on
        // top where a grown label meets a control.
        for (int i = 0; i < kSliderCount; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const SettingInfo& row = kSettingTable[at];
            const LayoutBox& box = kSliderBoxes[at];
            auto* slider = new SliderBar(panel_);
            slider->setObjectName(QStringLiteral("HS%1").arg(i));
            NameInEnglish(slider, kEnglishSettingNames[at]);
            slider->setGeometry(box.X, box.Y, box.Width, box.Height);
            slider->setRange(row.Minimum, row.Maximum);
            slider->setSingleStep(row.ArrowStep);
            slider->setPageStep(row.PageStep);
            slider->setValue(row.DesignValue);
            sliders_[at] = slider;
        }
        for (int i = 0; i < kSwitchCount; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const LayoutBox& place = kSwitchBoxes[at];
            auto* box = new SwitchBox(panel_);
            box->setObjectName(QStringLiteral("Chk%1").arg(i));
            box->setGeometry(place.X, place.Y, place.Width, place.Height);
            NameInEnglish(box, kEnglishSettingNames[kSliderCount + at]);
            switches_[at] = box;
        }
        for (const LabelLayout& layout : kDialogLabels) MakeLabel(layout);
        for (const ButtonLayout& layout : kDialogButtons) MakeButton(layout);
        // Tab goes as in the Windows dialog: the sliders top to bottom, the
        // boxes, then the two buttons.
        QWidget* previous = nullptr;
        auto then = [&](QWidget* next) {
            if (previous != nullptr) setTabOrder(previous, next);
            previous = next;
        };
        for (QWidget* slider : sliders_) then(slider);
        for (QWidget* box : switches_) then(box);
        for (QWidget* button : buttons_) then(button);
        auto* names = new FocusNames(this);
        for (QWidget* slider : sliders_) slider->installEventFilter(names);
        for (QWidget* box : switches_) box->installEventFilter(names);
        for (QWidget* button : buttons_) button->installEventFilter(names);
    }

    void MakeLabel(const LabelLayout& layout) {
        auto* label = new AnchoredLabel(Text(layout.Text), panel_, layout.Box.X, layout.Box.Y, layout.Box.Width,
                                        layout.Align == LabelAlign::Right);
        if (layout.Role == LabelRole::SliderName || layout.Role == LabelRole::Random)
            label->SetAnchoredText(FittedCaption(label->font(), layout, label));
        label->setObjectName(Text(layout.Name));
        if (layout.Underlined) {
            QFont underlined = font();
            underlined.setUnderline(true);
            label->setFont(underlined);
            label->SetAnchoredText(label->text());
        }
        switch (layout.Ink) {
            case LabelInk::ButtonText: SetTextColour(label, palette().color(QPalette::ButtonText)); break;
            case LabelInk::WindowText: SetTextColour(label, palette().color(QPalette::WindowText)); break;
            case LabelInk::Fixed: SetTextColour(label, Colour(layout.Colour)); break;
        }
        const auto at = static_cast<std::size_t>(layout.Index);
        switch (layout.Role) {
            case LabelRole::Fixed: break;
            case LabelRole::SliderName: NameInEnglish(label, kEnglishSettingNames[at]); break;
            case LabelRole::Value: {
                label->setAccessibleName(Text(kEnglishSettingNames[at]) + QStringLiteral(" value"));
                values_[at] = label;
                // A value set and a thumb being dragged both show the value,
                // so the label follows the thumb.
                connect(sliders_[at], &QScrollBar::valueChanged, label, [label](int v) { ShowValue(*label, v); });
                connect(sliders_[at], &QScrollBar::sliderMoved, label, [label](int v) { ShowValue(*label, v); });
                break;
            }
            case LabelRole::Random: {
                NameInEnglish(label, kEnglishSettingNames[kSliderCount + at]);
                SwitchBox* box = switches_[at];
                connect(label, &AnchoredLabel::clicked, box,
                        [box] { box->SetSwitchState(ToggleSwitch(box->SwitchState())); });
                break;
            }
            case LabelRole::Link:
                NameInEnglish(label, kEnglishLinkName);
                label->setCursor(hand_);
                connect(label, &AnchoredLabel::pressed, this, [label] { OpenLink(label->text()); });
                break;
        }
    }

    void MakeButton(const ButtonLayout& layout) {
        auto* button = new FaceButton(Caption(layout.Text), Colour(kButtonFaceColour), panel_);
        button->setObjectName(Text(layout.Name));
        button->setGeometry(layout.Box.X, layout.Box.Y, layout.Box.Width, layout.Box.Height);
        QPalette colours = button->palette();
        colours.setColor(QPalette::ButtonText, QColor(0, 0, 0));
        button->setPalette(colours);
        button->setCursor(hand_);
        switch (layout.Action) {
            case ButtonAction::Save:
                NameInEnglish(button, kEnglishSaveName);
                connect(button, &QPushButton::clicked, this, [this] { Save(); });
                break;
            case ButtonAction::Cancel:
                NameInEnglish(button, kEnglishCancelName);
                connect(button, &QPushButton::clicked, this, [this] { reject(); });
                break;
        }
        buttons_.push_back(button);
    }

    static void OpenLink(const QString& address) {
        // The busy pointer while the browser starts.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
        QGuiApplication::restoreOverrideCursor();
    }

    // Before the dialog is shown: its size and centred place, the controls
    // from the settings, and the mouse position the zooms start and end at.
    void Load(const Settings& loaded) {
        const PixelSize outer = WindowSizeForPanel(kPanelWidth, kPanelHeight);
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 0, 0);
        const PixelPoint at = CentredWindowPosition(area.width(), area.height(), outer.Width, outer.Height,
                                                    kTwipsPerPixel, kTwipsPerPixel);
        const int left = area.left() + at.X;
        const int top = area.top() + at.Y;
        move(left, top);
        planned_ = {left, top, left + outer.Width, top + outer.Height};

        const DialogControls controls = ControlsFromSettings(loaded);
        for (std::size_t i = 0; i < sliders_.size(); ++i) {
            sliders_[i]->setValue(controls.Sliders[i]);
            // The label shows the value even when it equals the design value,
            // for which no change is signalled.
            ShowValue(*values_[i], controls.Sliders[i]);
        }
        for (std::size_t i = 0; i < switches_.size(); ++i) switches_[i]->SetSwitchState(controls.Switches[i]);

        const QPoint mouse = QCursor::pos();
        origin_ = ZoomOriginFromMouse(screen != nullptr, mouse.x(), mouse.y());
    }

    DialogControls Shown() const {
        DialogControls controls;
        for (std::size_t i = 0; i < sliders_.size(); ++i)
            controls.Sliders[i] = static_cast<std::int16_t>(sliders_[i]->value());
        for (std::size_t i = 0; i < switches_.size(); ++i) controls.Switches[i] = switches_[i]->SwitchState();
        return controls;
    }

    // "設定": all nine values in one commit, then close. When the file could
    // not be written (or its old text not read), a message box says so and
    // the dialog stays open, so the user can try again or cancel.
    void Save() {
        std::string reason;
        if (SaveSettingsCommit(files_, iniPath_, SaveTexts(Shown()), &reason)) {
            accept();
            return;
        }
        // The message's first line in the reader's language; the path and
        // the system's reason below it as they are.
        QString message = QString::fromStdString(SaveFailedMessage(iniPath_, reason));
        message.replace(0, static_cast<qsizetype>(Text(kSaveFailedText).size()), Caption(kSaveFailedText));
        QMessageBox failed(QMessageBox::Warning, Text(kSaveFailedTitle), message, QMessageBox::Ok, this);
        failed.exec();
    }

    std::string iniPath_;
    SettingsFileSystem& files_;
    QCursor hand_;
    GradientPanel* panel_ = nullptr;
    std::array<SliderBar*, kSliderCount> sliders_{};
    std::vector<QWidget*> buttons_;
    std::array<AnchoredLabel*, kSliderCount> values_{};
    std::array<SwitchBox*, kSwitchCount> switches_{};
    ZoomOrigin origin_;
    ScreenRect planned_;
    ZoomOutline zoom_;
    bool zoomedOut_ = false;
};

}  // namespace

}  // namespace flurvane::qt

int RunSettingsDialogWith(int argc, char** argv, const flurvane::Settings& loaded, const std::string& iniPath,
                          flurvane::SettingsFileSystem& files, const std::function<void(QDialog&)>& beforeShow) {
    // Only the program name reaches Qt: the rest of the screensaver command
    // line is ignored in this mode and must not turn into Qt options.
    static char fallbackName[] = "flurvane";
    char* qtArgv[] = {argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    std::unique_ptr<QApplication> app;
    if (QApplication::instance() == nullptr) {
        const flurvane::qt::PlatformStartGuard guard;  // no platform: one line and status 1, never an abort
        app = std::make_unique<QApplication>(qtArgc, qtArgv);
    }
    // The English captions under a locale that is not Japanese (none set
    // counts as Japanese, as the dialog was designed).
    QTranslator english;
    const flurvane::MessageLanguage language =
        flurvane::LanguageForLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    if (language == flurvane::MessageLanguage::English &&
        english.load(kEnglishTranslation, static_cast<int>(kEnglishTranslationSize)))
        QCoreApplication::installTranslator(&english);
    flurvane::qt::SettingsDialog dialog(loaded, iniPath, files);
    if (beforeShow) beforeShow(dialog);
    dialog.ZoomIn();
    dialog.exec();
    return 0;
}

int RunSettingsDialog(int argc, char** argv, const flurvane::Settings& loaded, const std::string& iniPath) {
    flurvane::PosixFileSystem files;
    return RunSettingsDialogWith(argc, argv, loaded, iniPath, files, {});
}
