#include "settings_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>

#include <array>
#include <memory>
#include <utility>

#include "posix_file_system.h"
#include "settings/dialog_rules.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "settings_dialog_widgets.h"
#include "zoom_outline.h"

// The artwork, as XPM arrays.
#include "flurvane_icon.xpm"
#include "hand_cursor.xpm"

namespace flurvane::qt {

namespace {

// The dialog's texts and fonts.
const char* const kTitle = "Flurvaneの設定";
const char* const kFontFamily = "ＭＳ Ｐゴシック";
constexpr double kFontPoints = 9.75;

// One pixel is 15 twips at 96 dpi; Qt's device-independent pixels are
// 96-dpi pixels, so the twip arithmetic uses 15 in both directions.
constexpr double kTwipsPerPixel = 15.0;

struct LabelSpec {
    const char* Text;
    int Left;
    int Top;
    int DesignWidth;
    bool AlignRight;
};

// Name labels lbl(0..3) and lbl(6) beside the five sliders.
constexpr std::array<LabelSpec, kSliderCount> kSliderNames{{
    {"ｻｲｽﾞ", 32, 60, 27, true},
    {"爆発度", 20, 84, 39, true},
    {"飛散度", 20, 108, 39, true},
    {"数量", 32, 132, 26, true},
    {"ｽﾊﾟﾝ", 32, 156, 26, true},
}};
constexpr int kSliderLeft = 68;
constexpr int kSliderWidth = 129;
constexpr int kSliderHeight = 17;
constexpr int kRowPitch = 24;      // rows start at y = 60, 84, 108, 132, 156
constexpr int kFirstRowTop = 60;
constexpr int kValueLabelLeft = 212;
constexpr int kValueLabelWidth = 21;
constexpr int kBoxLeft = 244;
constexpr int kBoxSize = 13;
constexpr int kRandomLabelLeft = 260;
constexpr int kRandomLabelWidth = 32;
constexpr int kRowTextOffset = 4;  // value labels, boxes and "ﾗﾝﾀﾞﾑ" sit 4 pixels lower

QFont DialogFont() {
    // The Japanese proportional face the layout was made for, with the
    // system's Japanese faces in its place where it is missing.
    QFont::insertSubstitutions(QString::fromUtf8(kFontFamily),
                               {QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                                QString::fromUtf8("IPA Pゴシック"), QStringLiteral("VL PGothic"),
                                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")});
    QFont font(QString::fromUtf8(kFontFamily));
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
          hand_(QPixmap(hand_cursor_xpm), 12, 10) {
        setObjectName(QStringLiteral("Flurvane_P"));
        setWindowTitle(QString::fromUtf8(kTitle));
        setWindowIcon(QIcon(QPixmap(flurvane_icon_xpm)));
        setFont(DialogFont());
        QPalette face = palette();
        face.setColor(QPalette::Window, QColor(192, 192, 192));
        setPalette(face);
        setAutoFillBackground(true);

        // On X11 the window manager adds its own frame: the panel is the
        // whole client area, and the window cannot be resized.
        setFixedSize(kPanelWidth, kPanelHeight);
        panel_ = new GradientPanel(this);
        panel_->setObjectName(QStringLiteral("Pic_C"));
        panel_->setGeometry(0, 0, kPanelWidth, kPanelHeight);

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
        auto* minLabel = new AnchoredLabel(QStringLiteral("Min."), panel_, 68, 44, 23, false);
        auto* maxLabel = new AnchoredLabel(QStringLiteral("Max."), panel_, 172, 44, 25, true);
        minLabel->setObjectName(QStringLiteral("lbl4"));
        maxLabel->setObjectName(QStringLiteral("lbl5"));
        SetTextColour(minLabel, palette().color(QPalette::ButtonText));
        SetTextColour(maxLabel, palette().color(QPalette::ButtonText));

        for (int i = 0; i < kSliderCount; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const int top = kFirstRowTop + i * kRowPitch;
            const LabelSpec& name = kSliderNames[at];
            auto* nameLabel = new AnchoredLabel(QString::fromUtf8(name.Text), panel_, name.Left, name.Top,
                                                name.DesignWidth, name.AlignRight);
            nameLabel->setObjectName(QStringLiteral("lbl_name%1").arg(i));
            SetTextColour(nameLabel, palette().color(QPalette::ButtonText));

            const SettingInfo& row = kSettingTable[at];
            auto* slider = new QScrollBar(Qt::Horizontal, panel_);
            slider->setObjectName(QStringLiteral("HS%1").arg(i));
            slider->setGeometry(kSliderLeft, top, kSliderWidth, kSliderHeight);
            slider->setRange(row.Minimum, row.Maximum);
            slider->setSingleStep(row.ArrowStep);
            slider->setPageStep(row.PageStep);
            slider->setValue(row.DesignValue);
            sliders_[at] = slider;

            auto* value = new AnchoredLabel(QStringLiteral("999"), panel_, kValueLabelLeft, top + kRowTextOffset,
                                            kValueLabelWidth, true);
            value->setObjectName(QStringLiteral("lbl_C%1").arg(i));
            SetTextColour(value, palette().color(QPalette::WindowText));
            values_[at] = value;
            // The Change event (value set) and the Scroll event (thumb
            // dragged) both show the value, so the label follows the thumb.
            connect(slider, &QScrollBar::valueChanged, value, [value](int v) { ShowValue(*value, v); });
            connect(slider, &QScrollBar::sliderMoved, value, [value](int v) { ShowValue(*value, v); });
        }

        for (int i = 0; i < kSwitchCount; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const int top = kFirstRowTop + i * kRowPitch + kRowTextOffset;
            auto* box = new SwitchBox(panel_);
            box->setObjectName(QStringLiteral("Chk%1").arg(i));
            box->setGeometry(kBoxLeft, top, kBoxSize, kBoxSize);
            switches_[at] = box;
            auto* random = new AnchoredLabel(QString::fromUtf8("ﾗﾝﾀﾞﾑ"), panel_, kRandomLabelLeft, top,
                                             kRandomLabelWidth, false);
            random->setObjectName(QStringLiteral("lbl_rdm%1").arg(i));
            SetTextColour(random, palette().color(QPalette::ButtonText));
            connect(random, &AnchoredLabel::clicked, box,
                    [box] { box->SetSwitchState(ToggleSwitch(box->SwitchState())); });
        }

        auto* credit = new AnchoredLabel(QString::fromUtf8(kCreditLine), panel_, 12, 192, 165, false);
        credit->setObjectName(QStringLiteral("lbl9"));
        SetTextColour(credit, QColor(0, 0, 192));

        auto* save = MakeButton(QString::fromUtf8("設定"), QStringLiteral("Cmd_OK"), 132);
        auto* cancel = MakeButton(QString::fromUtf8("ｷｬﾝｾﾙ"), QStringLiteral("Cmd_Can"), 216);
        connect(save, &QPushButton::clicked, this, [this] { Save(); });
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

        auto* link = new AnchoredLabel(QString::fromUtf8(kHomePageAddress), panel_, 16, 240, 214, false);
        link->setObjectName(QStringLiteral("lbl_URL"));
        QFont underlined = font();
        underlined.setUnderline(true);
        link->setFont(underlined);
        link->SetAnchoredText(link->text());
        SetTextColour(link, QColor(255, 255, 0));
        link->setCursor(hand_);
        connect(link, &AnchoredLabel::pressed, this, [link] { OpenLink(link->text()); });
    }

    QPushButton* MakeButton(const QString& text, const QString& name, int left) {
        auto* button = new FaceButton(text, QColor(192, 192, 192), panel_);
        button->setObjectName(name);
        button->setGeometry(left, 212, 81, 21);
        QPalette colours = button->palette();
        colours.setColor(QPalette::ButtonText, QColor(0, 0, 0));
        button->setPalette(colours);
        button->setCursor(hand_);
        return button;
    }

    static void OpenLink(const QString& address) {
        // The busy pointer while the browser starts.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
        QGuiApplication::restoreOverrideCursor();
    }

    // The Load event: size and centre, controls from the settings, the mouse
    // position the zooms start and end at.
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

    // "設定": all nine values in one commit, then close. A failed write is
    // not reported; the dialog closes as usual.
    void Save() {
        SaveSettingsCommit(files_, iniPath_, SaveTexts(Shown()));
        accept();
    }

    std::string iniPath_;
    SettingsFileSystem& files_;
    QCursor hand_;
    GradientPanel* panel_ = nullptr;
    std::array<QScrollBar*, kSliderCount> sliders_{};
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
    if (QApplication::instance() == nullptr) app = std::make_unique<QApplication>(qtArgc, qtArgv);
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
