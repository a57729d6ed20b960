#include "stdctrls.h"

#include <QLabel>

namespace tavrel {

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(false); }

void TStatusBar::SetPanels(const std::vector<int>& widths) {
    for (QLabel* l : panels_) {
        removeWidget(l);
        delete l;
    }
    panels_.clear();
    for (size_t i = 0; i < widths.size(); ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("panel%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        const bool last = i + 1 == widths.size();
        if (last)
            label->setMinimumWidth(widths[i]);
        else
            label->setFixedWidth(widths[i]);
        addWidget(label, last ? 1 : 0);
        panels_.push_back(label);
    }
}

std::string TStatusBar::PanelText(int index) const {
    if (index < 0 || index >= PanelCount()) return std::string();
    return panels_[static_cast<size_t>(index)]->text().toStdString();
}

void TStatusBar::SetPanelText(int index, const std::string& text) {
    if (index < 0 || index >= PanelCount()) return;
    panels_[static_cast<size_t>(index)]->setText(QString::fromStdString(text));
}

} // namespace tavrel
