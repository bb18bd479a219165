#include "settings_dialog_widgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace flurvane::qt {

GradientPanel::GradientPanel(QWidget* parent) : QWidget(parent) {
    // The panel's own grey shows only where the gradient does not reach.
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(grey);
}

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
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setIndent(0);
    SetAnchoredText(text);
}

void AnchoredLabel::SetAnchoredText(const QString& text) {
    setText(text);
    const QSize size = sizeHint();
    const int x = alignRight_ ? anchorRight_ - size.width() : left_;
    setGeometry(x, top_, size.width(), size.height());
}

void AnchoredLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) leftDown_ = true;
    emit pressed();
    QLabel::mousePressEvent(event);
}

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

void SwitchBox::SetSwitchState(std::int16_t state) {
    setCheckState(state == kSwitchTicked   ? Qt::Checked
                  : state == kSwitchDimmed ? Qt::PartiallyChecked
                                           : Qt::Unchecked);
}

void SwitchBox::nextCheckState() { SetSwitchState(ToggleSwitch(SwitchState())); }

}  // namespace flurvane::qt
