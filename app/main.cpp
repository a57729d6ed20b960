// The main block: the timed splash, then the main window and the password
// prompt, then the event loop.
#include "frmaboutsplash.h"
#include "frmmenu.h"
#include "frmpasswd.h"
#include "qtdialogs.h"

#include <QApplication>
#include <QThread>

using namespace tavrel;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("tavrel");
    InstallQtDialogs();

    FormAboutSplash = new TFormAboutSplash(nullptr);
    FormAboutSplash->setVisible(false);
    FormAboutSplash->show();
    // Four steps of 25, each after 625 ms, take the progress to 100 in 2.5 s. processEvents lets
    // the splash repaint before the event loop runs.
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QThread::msleep(625);
        FormAboutSplash->StepProgress(25);
    }
    QApplication::processEvents();
    // The splash stays 1.25 s more at full progress, about 3.75 s in all.
    QThread::msleep(1250);
    QApplication::processEvents();

    FormMenu = new TFormMenu(nullptr);
    FormPasswd = new TFormPasswd(nullptr);
    FormAboutSplash->hide();
    delete FormAboutSplash;
    // The global is cleared after the delete so that nothing reaches the freed splash.
    FormAboutSplash = nullptr;

    FormMenu->show();
    // The windows are deleted only once the event loop has ended.
    const int rc = app.exec();
    delete FormMenu;
    delete FormPasswd;
    return rc;
}
