/*
 * Makes a status bar whose text lives in label panels. Inside any widget other than a QMainWindow,
 * the bar puts itself along that widget's bottom edge by filtering the parent's resize events. The
 * filter moves with the bar whenever its parent changes, so only the current parent is watched.
 */
#include "stdctrls.h"

#include <QEvent>
#include <QLabel>
#include <QMainWindow>

namespace tavrel {

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    FollowParent();
}

bool TStatusBar::event(QEvent* event) {
    // The old parent loses the filter here, before the ParentChange case below gives it to the new
    // one.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    if (event->type() == QEvent::ParentChange) FollowParent();
    return QStatusBar::event(event);
}

void TStatusBar::FollowParent() {
    // A main window lays out its own status bar.
    QWidget* p = parentWidget();
    if (!p || qobject_cast<QMainWindow*>(p)) return;
    p->installEventFilter(this);
}

bool TStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        const int h = height();
        // The bar keeps its own height and spans the parent's full width at its bottom; the event
        // is still passed on.
        setGeometry(0, parentWidget()->height() - h, parentWidget()->width(), h);
    }
    return QStatusBar::eventFilter(watched, event);
}

void TStatusBar::SetPanels(const std::vector<int>& widths) {
    // Old labels are removed and deleted before new ones are made, so panel indexes always start
    // at 0 for the new widths.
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
        // The last panel's width is only a minimum and it gets stretch 1, so it fills what the
        // fixed panels leave.
        if (last)
            label->setMinimumWidth(widths[i]);
        else
            label->setFixedWidth(widths[i]);
        addWidget(label, last ? 1 : 0);
        panels_.push_back(label);
    }
}

std::string TStatusBar::PanelText(int index) const {
    // An index outside 0..PanelCount()-1 gives an empty text, and SetPanelText ignores it.
    if (index < 0 || index >= PanelCount()) return std::string();
    return panels_[static_cast<size_t>(index)]->text().toStdString();
}

void TStatusBar::SetPanelText(int index, const std::string& text) {
    if (index < 0 || index >= PanelCount()) return;
    panels_[static_cast<size_t>(index)]->setText(QString::fromStdString(text));
}

} // namespace tavrel
