/*
 * Supplies the custom-drawn and custom-behaved controls of the settings dialog: a gradient
 * background, labels that keep one edge in place, a three-state box, a slider and a flat-coloured
 * button. The label and the box report or change state through Qt's own signals and check states,
 * so the dialog can connect them without extra bookkeeping. Painting works from state set earlier,
 * such as the gradient rows computed on resize, and focus changes on the slider ask for a repaint.
 */
#include "settings_dialog_widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>

namespace flurvane::qt {

GradientPanel::GradientPanel(QWidget* parent) : QWidget(parent) {
    // The panel's own grey shows only where the gradient does not reach.
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(grey);
}

// The rows depend only on the height and are worked out here once, so that painting just replays
// them. Qt delivers a resize event before a widget is first shown, so they are ready for the first
// paint.
void GradientPanel::resizeEvent(QResizeEvent* event) {
    lines_ = PanelGradient(height());
    QWidget::resizeEvent(event);
    update();
}

void GradientPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const int w = width();
    for (const GradientLine& line : lines_) {
        // One pixel row from x = 0 to x = W, both inclusive.
        painter.fillRect(0, line.Y, w + 1, 1, QColor(line.Red, line.Green, line.Blue));
    }
}

AnchoredLabel::AnchoredLabel(const QString& text, QWidget* parent, int left, int top, int designWidth,
                             bool alignRight)
    : QLabel(parent), left_(left), top_(top), anchorRight_(left + designWidth), alignRight_(alignRight) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setAlignment((alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    // With margins and indent at zero the size hint is that of the text alone, so the text itself,
    // not some padding, sits on the anchored edge.
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setIndent(0);
    SetAnchoredText(text);
}

// Resizes the label to its text while holding the anchored edge. Right-aligned with left 100 and
// design width 40, the edge is 140: a text 25 wide starts at 115, one 50 wide at 90, growing
// leftwards. The size comes from the current font, so call this again after changing the font.
void AnchoredLabel::SetAnchoredText(const QString& text) {
    setText(text);
    const QSize size = sizeHint();
    const int x = alignRight_ ? anchorRight_ - size.width() : left_;
    setGeometry(x, top_, size.width(), size.height());
}

// pressed goes out for any mouse button and at once, without waiting for the release.
void AnchoredLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) leftDown_ = true;
    emit pressed();
    QLabel::mousePressEvent(event);
}

// A click needs the left button to go down on the label and come up inside it. The flag is cleared
// on a left release outside as well, so an abandoned press does not count towards a later one.
void AnchoredLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasDown = leftDown_;
    if (event->button() == Qt::LeftButton) leftDown_ = false;
    if (wasDown && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

SwitchBox::SwitchBox(QWidget* parent) : QCheckBox(parent) {
    setTristate(true);
    SetSwitchState(kSwitchClear);
}

std::int16_t SwitchBox::SwitchState() const {
    switch (checkState()) {
        case Qt::Checked: return kSwitchTicked;
        case Qt::PartiallyChecked: return kSwitchDimmed;
        case Qt::Unchecked: break;
    }
    return kSwitchClear;
}

// A value that is neither ticked nor dimmed leaves the box unchecked.
void SwitchBox::SetSwitchState(std::int16_t state) {
    setCheckState(state == kSwitchTicked   ? Qt::Checked
                  : state == kSwitchDimmed ? Qt::PartiallyChecked
                                           : Qt::Unchecked);
}

// Qt calls this when the user activates the box. Overriding it replaces Qt's own three-state cycle
// with the ToggleSwitch rule, which the dialog also applies when the box's label is clicked.
void SwitchBox::nextCheckState() { SetSwitchState(ToggleSwitch(SwitchState())); }

SliderBar::SliderBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    // A QScrollBar takes no focus by default; without this neither Tab nor the keys below would
    // reach it.
    setFocusPolicy(Qt::StrongFocus);
}

void SliderBar::keyPressEvent(QKeyEvent* event) {
    SliderAction action = SliderNoAction;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up: action = SliderSingleStepSub; break;
        case Qt::Key_Right:
        case Qt::Key_Down: action = SliderSingleStepAdd; break;
        case Qt::Key_PageUp: action = SliderPageStepSub; break;
        case Qt::Key_PageDown: action = SliderPageStepAdd; break;
        case Qt::Key_Home: action = SliderToMinimum; break;
        case Qt::Key_End: action = SliderToMaximum; break;
        default: break;
    }
    // Arrow keys on the numeric keypad carry KeypadModifier, so that one is allowed; with Ctrl,
    // Shift or Alt held the key is not a slider move.
    if (action == SliderNoAction || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        // Tab, Return, Escape and the rest go on to the dialog.
        event->ignore();
        return;
    }
    // triggerAction keeps the value within the range and signals the change, which updates the
    // value label.
    triggerAction(action);
    event->accept();
}

void SliderBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    if (!hasFocus()) return;
    QStyleOptionSlider bar;
    initStyleOption(&bar);
    const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, this);
    QPainter painter(this);
    // A dotted line in the text colour, as the buttons' focus rectangle.
    QPen dots(palette().color(QPalette::WindowText));
    dots.setStyle(Qt::DotLine);
    painter.setPen(dots);
    // drawRect with a one-pixel pen covers one pixel more than the width and height, so -3 on the
    // far sides matches the 2 on the near ones: a thumb spanning 0 to 19 gets its outline from 2
    // to 17.
    painter.drawRect(thumb.adjusted(2, 2, -3, -3));
}

// The outline is drawn only with focus, so gaining or losing it needs a repaint.
void SliderBar::focusInEvent(QFocusEvent* event) {
    QScrollBar::focusInEvent(event);
    update();
}

void SliderBar::focusOutEvent(QFocusEvent* event) {
    QScrollBar::focusOutEvent(event);
    update();
}

FaceButton::FaceButton(const QString& text, const QColor& face, QWidget* parent)
    : QPushButton(text, parent), face_(face) {
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return could then
    // press one.
    setAutoDefault(false);
    setDefault(false);
}

void FaceButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect r = rect();
    const int w = r.width();
    const int h = r.height();
    painter.fillRect(r, face_);
    const bool down = isDown();
    const QColor light(255, 255, 255);
    const QColor shadow(128, 128, 128);
    const QColor dark(0, 0, 0);
    // Outer and inner bevel lines, as classic Windows draws a raised button.
    auto bevel = [&](int inset, const QColor& topLeft, const QColor& bottomRight) {
        // For a button 100 by 30 and inset 0 the far edges are 99 and 29. The top and left lines
        // stop one pixel short, so the top-right and bottom-left corners take the bottom-right
        // colour.
        const int l = inset, t = inset, rr = w - 1 - inset, b = h - 1 - inset;
        painter.setPen(topLeft);
        painter.drawLine(l, t, rr - 1, t);
        painter.drawLine(l, t, l, b - 1);
        painter.setPen(bottomRight);
        painter.drawLine(l, b, rr, b);
        painter.drawLine(rr, t, rr, b);
    };
    if (down) {
        bevel(0, dark, dark);
        bevel(1, shadow, face_);
    } else {
        bevel(0, light, dark);
        bevel(1, face_, shadow);
    }
    // While pressed, the caption and the focus rectangle both move one pixel right and down.
    const QRect textArea = r.translated(down ? 1 : 0, down ? 1 : 0);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(textArea, Qt::AlignCenter, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = r.adjusted(4, 4, -4, -4).translated(down ? 1 : 0, down ? 1 : 0);
        focus.backgroundColor = face_;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

}  // namespace flurvane::qt
