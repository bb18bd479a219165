#pragma once
// The small widgets the settings dialog is made of: the gradient panel, the
// labels that act on a click, and the check box whose clicks never reach the
// dimmed state.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "dialog/dialog_rules.h"

namespace flurvane::qt {

// The panel `Pic_C`: its grey background covered by the gradient of
// horizontal lines, computed again whenever the panel is resized.
class GradientPanel final : public QWidget {
public:
    explicit GradientPanel(QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<GradientLine> lines_;
};

// A transparent label that keeps its anchor edge while it sizes itself to its
// text: left-aligned labels keep their left edge, right-aligned ones their
// right edge (the edge of the design text's box).
class AnchoredLabel : public QLabel {
    Q_OBJECT
public:
    AnchoredLabel(const QString& text, QWidget* parent, int left, int top, int designWidth, bool alignRight);

    // Sets the text and sizes the label to it around its anchor.
    void SetAnchoredText(const QString& text);

signals:
    // A press and release of the left button inside the label.
    void clicked();
    // Any mouse button going down on the label.
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int left_;
    int top_;
    int anchorRight_;
    bool alignRight_;
    bool leftDown_ = false;
};

// A check box with the stored states 0 (clear), 1 (ticked) and 2 (dimmed).
// Clicks go through `ToggleSwitch`, so the dimmed state comes only from
// `SetSwitchState`.
class SwitchBox final : public QCheckBox {
public:
    explicit SwitchBox(QWidget* parent);

    std::int16_t SwitchState() const;
    void SetSwitchState(std::int16_t state);

protected:
    void nextCheckState() override;
};

// A horizontal scroll bar that takes the focus, by Tab and by a click, and
// answers the keys as a Windows scroll bar control does: Left and Up the
// arrow step toward the minimum, Right and Down toward the maximum, Page Up
// and Page Down the page step (Page Up toward the minimum), Home and End the
// ends. Each key is the same action as the click on that part, so it raises
// the same change. With the focus it shows a dotted rectangle inside its
// thumb.
class SliderBar final : public QScrollBar {
public:
    explicit SliderBar(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A command button drawn in the graphical style: a flat face of the given
// colour inside a raised bevel (sunken while pressed), its text centred and
// a dotted focus rectangle when it has the focus.
class FaceButton final : public QPushButton {
public:
    FaceButton(const QString& text, const QColor& face, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor face_;
};

}  // namespace flurvane::qt
