// The main window: menu bar, status bar, the paths record and the one open
// database file.
#pragma once

#include "bookshold.h"
#include "sqlitetable3wz.h"
#include "uniwzmisc.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TFormMenu;
}

namespace tavrel {

class TForm;
class Tdmdir;
class TStatusBar;

class TFormMenu : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMenu(QWidget* owner = nullptr);
    ~TFormMenu() override;

    // The file name of the SQLite library beside the executable.
    static std::string SqliteLibraryName;

    TStatusBar* StatusBar() const;
    const TwzmPaths& Paths() const { return FPaths; }
    TSQLiteDatabase* Database() const { return FDb.get(); }

    // File menu.
    void MenuNouveauClick();
    void MenuOuvrirClick();
    void MenuCloseDbClick();
    void MenuQuitterClick();
    // True when the file is open. Books another copy of the program holds
    // are refused with one message, before SQLite reads the file.
    bool openDB(const std::string& fileName);
    // True when the file holds the whole schema; a file it made and could
    // not finish is removed.
    bool createDb(const std::string& fileName);

    // Windows opened from the menu.
    void MenuControlClick();
    void MenuCompteGlClick();
    void MenuEtafinClick();
    void MenuJougenClick();
    void MenuJougenRapClick();
    void MenuGralivRapClick();
    void MenuBalverRapClick();
    void MenuEtafinRapClick();
    void MenuVacuumClick();
    void MenuZapJgClick();

    // Help and the debug switch.
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void chkbxDebugClick();
    void MenuAideEnLigneClick();
    void MenuAProposClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void FormDestroy();

    // Enables or disables the four middle top-level items, or every one but Help.
    void SetMiddleMenusEnabled(bool enabled);
    void SetMenusButHelpEnabled(bool enabled);
    bool RequireSqlite();
    enum class TOpenOutcome { Opened, HeldElsewhere, Failed };
    // openDB, telling a refusal for another copy's hold from other failures.
    TOpenOutcome OpenBooks(const std::string& fileName);
    // The open file, for the windows that work on it.
    TSQLiteDatabase& OpenDatabase() const;
    // Opens a window from the menu: create and initialise it, show it modally
    // with only Help enabled, then free it and enable the menus again.
    void ShowMenuWindow(const char* label, const std::function<TForm*()>& create,
                        const std::function<void(TForm*)>& afterModal = {});
    // The Control window, then the caption from what the file holds. Books it
    // was to set up stay open only once the file is known to hold the set-up;
    // otherwise the file is closed and one message says what became of it:
    // `newFile` (a file File > New has just made) is removed when it is known
    // to hold nothing, any other file is kept. Books whose control row the
    // window could not read stay open as they are, unless they are `newFile`.
    void ShowControlWindow(const std::string& newFile);
    // Closes books that are not set up; false when it did.
    bool KeepOnlySetUpBooks(const std::string& newFile);
    // "***Menu***" and the entity name the file holds; when the file cannot
    // be read, the caption keeps what was last read from it.
    void ShowEntityName();

    std::unique_ptr<Ui::TFormMenu> ui_;
    TwzmPaths FPaths;
    Tdmdir* FDmDir = nullptr;
    // Declared before FDb so that it outlives the connection: see TBooksHold.
    TBooksHold FHold;
    std::unique_ptr<TSQLiteDatabase> FDb;
    std::string FDbFileName; // the open file's name, for the messages about it
};

extern TFormMenu* FormMenu;

} // namespace tavrel
