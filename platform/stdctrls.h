// Plain controls the windows share: a status bar with fixed-width panels.
#pragma once

#include <QStatusBar>

#include <string>
#include <vector>

class QLabel;

namespace tavrel {

// A status bar whose text lives in numbered panels of given widths. Placed in
// a window other than a main window, it keeps to the window's bottom edge,
// across its whole width.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    // Replaces the panels; the last one stretches.
    void SetPanels(const std::vector<int>& widths);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    std::string PanelText(int index) const;
    void SetPanelText(int index, const std::string& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FollowParent();
    std::vector<QLabel*> panels_;
};

} // namespace tavrel
