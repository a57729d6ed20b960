/*
 * Start-up splash: a frameless window centred on the primary screen's available area, showing a
 * stock icon and a progress bar. Callers advance the bar with StepProgress and read it with
 * Progress. The global FormAboutSplash pointer starts null.
 */
#include "frmaboutsplash.h"

#include "ui_frmaboutsplash.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace tavrel {

TFormAboutSplash* FormAboutSplash = nullptr;

TFormAboutSplash::TFormAboutSplash(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint), ui_(std::make_unique<Ui::TFormAboutSplash>()) {
    ui_->setupUi(this);
    ui_->Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // Centring uses the size setupUi gave the widget; without a primary screen the window
        // keeps its position.
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    FormCreate();
}

TFormAboutSplash::~TFormAboutSplash() = default;

// Creation catches nothing.
void TFormAboutSplash::FormCreate() { setVisible(false); }

void TFormAboutSplash::StepProgress(int by) { ui_->ProgressBar1->setValue(ui_->ProgressBar1->value() + by); }

int TFormAboutSplash::Progress() const { return ui_->ProgressBar1->value(); }

} // namespace tavrel
