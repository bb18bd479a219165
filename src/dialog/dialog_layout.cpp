#include "dialog/dialog_layout.h"

#include <algorithm>
#include <cstdlib>

namespace flurvane {

const LabelLayout& DialogLabel(LabelRole role, int index) {
    for (const LabelLayout& label : kDialogLabels)
        if (label.Role == role && label.Index == index) return label;
    // Every role and index the hosts ask for is in the table; anything else
    // is a programming error.
    std::abort();
}

std::string SaveFailedMessage(std::string_view path, std::string_view reason) {
    std::string text(kSaveFailedText);
    text.append("\n\n").append(path);
    if (!reason.empty()) text.append("\n").append(reason);
    return text;
}

LayoutBox FittedLabelBox(const LayoutBox& box, LabelAlign align, int textWidth, int panelWidth) {
    if (textWidth <= box.Width) return box;
    LayoutBox fitted = box;
    if (align == LabelAlign::Left) {
        fitted.Width = std::max(box.Width, std::min(textWidth, panelWidth - box.X));
    } else {
        fitted.X = std::min(box.X, std::max(0, box.Right() - textWidth));
        fitted.Width = box.Right() - fitted.X;
    }
    return fitted;
}

}  // namespace flurvane
