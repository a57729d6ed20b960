#include "frmmenu.h"

#include "appsettings.h"
#include "booksetup.h"
#include "dialogs.h"
#include "dmdirectory.h"
#include "fileutil.h"
#include "frmabout.h"
#include "frmbalverrap.h"
#include "frmcontrol.h"
#include "frmetafin.h"
#include "frmetafinrap.h"
#include "frmglaccount.h"
#include "frmgralivrap.h"
#include "frmjougen.h"
#include "frmjougenrap.h"
#include "frmpasswd.h"
#include "frmsavedlg.h"
#include "frmvacuum.h"
#include "frmzapjg.h"
#include "sqlite3wz.h"
#include "stdctrls.h"
#include "ui_frmmenu.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>

#include <clocale>

namespace tavrel {

TFormMenu* FormMenu = nullptr;
std::string TFormMenu::SqliteLibraryName = TAVREL_SQLITE_LIBNAME;

namespace {

const char* const kMenuCaption = "***Menu***";

// A database file the program made and gives up, with the journal SQLite may
// have left beside it; the failure that led here has been shown.
void RemoveDatabaseFile(const std::string& fileName) {
    DeleteFile(fileName + "-journal");
    DeleteFile(fileName);
}

} // namespace

TFormMenu::TFormMenu(QWidget* owner) : QMainWindow(owner), ui_(std::make_unique<Ui::TFormMenu>()) {
    ui_->setupUi(this);
    ui_->chkbxDebug->setVisible(false);
    StatusBar()->SetPanels({500, 50});

    connect(ui_->MenuNouveau, &QAction::triggered, this, &TFormMenu::MenuNouveauClick);
    connect(ui_->MenuOuvrir, &QAction::triggered, this, &TFormMenu::MenuOuvrirClick);
    connect(ui_->MenuCloseDb, &QAction::triggered, this, &TFormMenu::MenuCloseDbClick);
    connect(ui_->MenuQuitter, &QAction::triggered, this, &TFormMenu::MenuQuitterClick);
    connect(ui_->MenuCompteGl, &QAction::triggered, this, &TFormMenu::MenuCompteGlClick);
    connect(ui_->MenuEtafin, &QAction::triggered, this, &TFormMenu::MenuEtafinClick);
    connect(ui_->MenuControl, &QAction::triggered, this, &TFormMenu::MenuControlClick);
    connect(ui_->MenuJougen, &QAction::triggered, this, &TFormMenu::MenuJougenClick);
    connect(ui_->MenuJougenRap, &QAction::triggered, this, &TFormMenu::MenuJougenRapClick);
    connect(ui_->MenuGralivRap, &QAction::triggered, this, &TFormMenu::MenuGralivRapClick);
    connect(ui_->MenuBalverRap, &QAction::triggered, this, &TFormMenu::MenuBalverRapClick);
    connect(ui_->MenuEtafinRap, &QAction::triggered, this, &TFormMenu::MenuEtafinRapClick);
    connect(ui_->MenuVacuum, &QAction::triggered, this, &TFormMenu::MenuVacuumClick);
    connect(ui_->MenuZapJg, &QAction::triggered, this, &TFormMenu::MenuZapJgClick);
    connect(ui_->MenuAideEnLigne, &QAction::triggered, this, &TFormMenu::MenuAideEnLigneClick);
    connect(ui_->MenuAPropos, &QAction::triggered, this, &TFormMenu::MenuAProposClick);
    connect(ui_->chkbxDebug, &QCheckBox::clicked, this, &TFormMenu::chkbxDebugClick);

    FormCreate();
}

TFormMenu::~TFormMenu() { FormDestroy(); }

TStatusBar* TFormMenu::StatusBar() const { return static_cast<TStatusBar*>(ui_->StatusBar1); }

void TFormMenu::FormCreate() {
    Guarded("ERROR(TFormMenu.FormCreate):", [&] {
        setVisible(false);
        FDb.reset();
        FDmDir = new Tdmdir(this);
        FPaths.DataPath = GetUserDir();
        FPaths.TempPath = GetTempDir();
        StatusBar()->SetPanelText(0, FPaths.DataPath);
        setWindowTitle(windowTitle() + "(v3.2.9)");
        move(50, 50);
        TFormatSettings& fs = DefaultFormatSettings();
        fs.DecimalSeparator = '.';
        fs.ShortDateFormat = "yyyy-mm-dd";
        fs.LongDateFormat = "yyyy-mm-dd";
        fs.DateSeparator = '-';
        // The toolkit takes the user's locale for the C library; numbers are ours.
        std::setlocale(LC_NUMERIC, "C");
        SetMiddleMenusEnabled(false);
        xInitializeSqlite(FDmDir->GetExeDir() + SqliteLibraryName);
    });
}

void TFormMenu::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TFormMenu::FormClose() {
    Guarded("ERROR(TFormMenu.FormClose):", [&] {
        FDmDir->cleanDir(FPaths.TempPath, "vur7");
        // The export folder beside the books goes only once nothing is left in
        // it: a file the user saved there stays, and so does the folder. A link
        // in its place is not removed, nor what it points at.
        if (EndsWith(FPaths.TempPath, "tmpVur7")) RemoveDir(FPaths.TempPath);
    });
}

void TFormMenu::FormDestroy() {
    Guarded("ERROR(TFormMenu.FormDestroy):", [&] {
        FDb.reset();
        FHold.Release();
        delete FDmDir;
        FDmDir = nullptr;
        xReleaseSqlite();
    });
}

void TFormMenu::SetMiddleMenusEnabled(bool enabled) {
    const QList<QAction*> items = ui_->mMenuGl->actions();
    for (qsizetype i = 1; i <= items.size() - 2; ++i) items[i]->setEnabled(enabled);
}

void TFormMenu::SetMenusButHelpEnabled(bool enabled) {
    const QList<QAction*> items = ui_->mMenuGl->actions();
    for (qsizetype i = 0; i <= items.size() - 2; ++i) items[i]->setEnabled(enabled);
}

void TFormMenu::ShowMenuWindow(const char* label, const std::function<TForm*()>& create,
                               const std::function<void(TForm*)>& afterModal) {
    Guarded(label, [&] {
        std::unique_ptr<TForm> window(create());
        try {
            SetMenusButHelpEnabled(false);
            window->setVisible(false);
            ShowModal(window.get());
            if (afterModal) afterModal(window.get());
        } catch (...) {
            window.reset();
            SetMenusButHelpEnabled(true);
            throw;
        }
        window.reset();
        SetMenusButHelpEnabled(true);
    });
}

// ---------------------------------------------------------------- file menu

bool TFormMenu::RequireSqlite() {
    if (xSqliteLoaded()) return true;
    ShowMessage("The SQLite library is not loaded: no database file can be created or opened.");
    return false;
}

void TFormMenu::MenuNouveauClick() {
    Guarded("ERROR(TFormMenu.MenuNouveauClick):", [&] {
        const std::string proposed = FPaths.DataPath;
        MenuCloseDbClick();
        if (!RequireSqlite()) return;
        std::string name;
        {
            TFormSaveDlg window(nullptr);
            window.DataDir = proposed;
            window.Initialize(x() + 30, y() + 30);
            ShowModal(&window);
            name = window.FileName;
        }
        if (name.empty()) {
            ShowMessage("New File Cancelled");
            return;
        }
        // Books without their whole schema are never opened. A file made here
        // and given up is gone; one that is still there is said to be kept.
        if (!createDb(name)) {
            if (PathExists(name))
                ShowMessage(StrFmt("The new file %s could not be made: it is kept as it is.", name.c_str()));
            return;
        }
        // Without an open file the Control window has nothing to show. Books
        // another copy took meanwhile are that copy's: its refusal says it all.
        const TOpenOutcome opened = OpenBooks(name);
        if (opened == TOpenOutcome::HeldElsewhere) return;
        if (opened == TOpenOutcome::Failed) {
            ShowMessage(StrFmt("The new file %s could not be opened: it is kept without its set-up. File > Open "
                               "offers the set-up again.",
                               name.c_str()));
            return;
        }
        ShowControlWindow(name);
    });
}

void TFormMenu::MenuOuvrirClick() {
    Guarded("ERROR(TFormMenu.MenuOuvrirClick):", [&] {
        MenuCloseDbClick();
        if (!RequireSqlite()) return;
        std::string name;
        if (!FDmDir->OpenFileDlg(FPaths.DataPath, name, ofFileMustExist)) {
            ShowMessage("File Open Cancelled");
            return;
        }
        if (openDB(name)) MenuControlClick();
    });
}

bool TFormMenu::openDB(const std::string& fileName) { return OpenBooks(fileName) == TOpenOutcome::Opened; }

TFormMenu::TOpenOutcome TFormMenu::OpenBooks(const std::string& fileName) {
    bool heldElsewhere = false;
    const bool opened = Guarded("ERROR(TFormMenu.openSQLite3):", [&] {
        // Held before SQLite reads a byte of the file; declared before the
        // connection, so that a failure below closes the connection first.
        TBooksHold hold(fileName);
        if (!hold.Held()) {
            heldElsewhere = true;
            return;
        }
        auto db = std::make_unique<TSQLiteDatabase>(fileName);
        // SQLite opens any file and reads it only on the first query: a file
        // that is no database, or a database without the books' tables (an
        // empty file is one), must fail here, not in every later window.
        const std::vector<std::string> missing = MissingBooksTables(*db);
        if (!missing.empty()) {
            std::string tables;
            for (const std::string& table : missing) tables += (tables.empty() ? "" : ", ") + table;
            throw ESQLiteException(StrFmt("Failed to open database \"%s\" : the file holds no books "
                                          "of this program (no table %s)",
                                          fileName.c_str(), tables.c_str()));
        }
        FDb = std::move(db);
        // Only now: the connection this replaces, if any, is closed.
        FHold = std::move(hold);
        FDbFileName = fileName;
        FPaths.DataPath = ExtractFilePath(fileName);
        FPaths.TempPath = FPaths.DataPath + "tmpVur7";
        FDmDir->checkMakeDir(FPaths.TempPath);
        StatusBar()->SetPanelText(0, ExtractFileName(fileName));
        SetMiddleMenusEnabled(true);
    });
    if (heldElsewhere) {
        ShowMessage(BooksOpenElsewhereText(fileName));
        return TOpenOutcome::HeldElsewhere;
    }
    return opened ? TOpenOutcome::Opened : TOpenOutcome::Failed;
}

bool TFormMenu::createDb(const std::string& fileName) {
    // Only a file made here is taken away again: a name that already exists
    // (the save window could not delete it) is left as it is.
    const bool existed = PathExists(fileName);
    const bool created = Guarded("ERROR(TFormMenu.createDb):", [&] {
        FDb = std::make_unique<TSQLiteDatabase>(fileName);
        try {
            CreateSchema(*FDb);
        } catch (...) {
            FDb.reset();
            throw;
        }
        FDb.reset();
    });
    if (!created && !existed) RemoveDatabaseFile(fileName);
    return created;
}

void TFormMenu::MenuCloseDbClick() {
    Guarded("ERROR(TFormMenu.MenuCloseDbClick):", [&] {
        FDb.reset();
        FHold.Release();
        FDbFileName.clear();
        FDmDir->cleanDir(FPaths.TempPath, "vur7");
        setWindowTitle(kMenuCaption);
        StatusBar()->SetPanelText(0, std::string());
        SetMiddleMenusEnabled(false);
    });
}

void TFormMenu::MenuQuitterClick() {
    Guarded("ERROR(TFormMenu.MenuQuitterClick):", [&] { close(); });
}

// ---------------------------------------------------------------- windows

TSQLiteDatabase& TFormMenu::OpenDatabase() const {
    if (!FDb) throw EDatabaseError("No database file is open");
    return *FDb;
}

void TFormMenu::MenuCompteGlClick() {
    ShowMenuWindow("ERROR(TFormMenu.MenuGlAccountClick):", [&] {
        auto window = std::make_unique<TFormGlAccount>(this);
        window->Initialize(x() + 30, y() + 30, OpenDatabase(), std::string());
        return window.release();
    });
}

void TFormMenu::MenuEtafinClick() {
    ShowMenuWindow("ERROR(TFormMenu.MenuEtafinClick):", [&] {
        auto window = std::make_unique<TFormEtafin>(this);
        window->Initialize(x() + 30, y() + 30, OpenDatabase());
        return window.release();
    });
}

void TFormMenu::MenuJougenClick() {
    ShowMenuWindow("ERROR(TFormMenu.MenuJougenClick):", [&] {
        auto window = std::make_unique<TFormJougen>(this);
        window->Initialize(x() + 30, y() + 30, OpenDatabase());
        return window.release();
    });
}

// The report windows also take the paths record: its temporary folder
// receives their exports.
void TFormMenu::MenuJougenRapClick() {
    ShowMenuWindow("ERROR(TFormMenu.MenuJougenRapClick):", [&] {
        auto window = std::make_unique<TFormJougenRap>(this);
        window->Initialize(x() + 30, y() + 30, FPaths, OpenDatabase());
        return window.release();
    });
}

void TFormMenu::MenuGralivRapClick() {
    ShowMenuWindow("ERROR(TFormMenu.MenuGralivRapClick):", [&] {
        auto window = std::make_unique<TFormGralivRap>(this);
        window->Initialize(x() + 30, y() + 30, FPaths, OpenDatabase());
        return window.release();
    });
}

void TFormMenu::MenuBalverRapClick() {
    ShowMenuWindow("ERROR(TFormMenu.MenuBalverRapClick):", [&] {
        auto window = std::make_unique<TFormBalverRap>(this);
        window->Initialize(x() + 30, y() + 30, FPaths, OpenDatabase());
        return window.release();
    });
}

void TFormMenu::MenuEtafinRapClick() {
    ShowMenuWindow("ERROR(TFormMenu.MenuEtafinRapClick):", [&] {
        auto window = std::make_unique<TFormEtafinRap>(this);
        window->Initialize(x() + 30, y() + 30, FPaths, OpenDatabase());
        return window.release();
    });
}

void TFormMenu::MenuVacuumClick() {
    ShowMenuWindow("ERROR(TFormMenu.MenuVacuumClick):", [&] {
        auto window = std::make_unique<TFormVacuum>(this);
        window->Initialize(x() + 30, y() + 30, OpenDatabase());
        return window.release();
    });
}

void TFormMenu::MenuZapJgClick() {
    ShowMenuWindow("ERROR(TFormMenu.MenuZapJgClick):", [&] {
        auto window = std::make_unique<TFormZapJg>(this);
        window->Initialize(x() + 30, y() + 30, OpenDatabase());
        return window.release();
    });
}

void TFormMenu::MenuControlClick() { ShowControlWindow(std::string()); }

void TFormMenu::ShowControlWindow(const std::string& newFile) {
    using TControlRow = TFormControl::TControlRow;
    TControlRow row = TControlRow::NotRead;
    ShowMenuWindow(
        "ERROR(TFormMenu.MenuControlClick):",
        [&] {
            auto window = std::make_unique<TFormControl>(this);
            window->Initialize(x() + 30, y() + 30, OpenDatabase());
            return window.release();
        },
        [&](TForm* window) { row = static_cast<TFormControl*>(window)->ControlRow(); });
    // The window writes as it is freed: what the file holds is known only now.
    if (!FDb) return;
    // Only a window that found no control row set the books up, or tried to;
    // one that could not read the row wrote nothing. A new file held no
    // set-up when it opened, so it stays open only once it is known to.
    const bool check = row == TControlRow::Missing || (row == TControlRow::NotRead && !newFile.empty());
    if (check && !KeepOnlySetUpBooks(newFile)) return;
    ShowEntityName();
}

bool TFormMenu::KeepOnlySetUpBooks(const std::string& newFile) {
    const TBooksState state = BooksState(*FDb);
    if (state == TBooksState::SetUp) return true;
    const std::string name = FDbFileName;
    // Books without their control row and counter row would number every new
    // row from nothing: they are never left open.
    MenuCloseDbClick();
    if (state == TBooksState::Empty && !newFile.empty()) {
        RemoveDatabaseFile(newFile);
        if (!PathExists(newFile)) {
            ShowMessage(StrFmt("The books were not set up: the new file %s is removed.", newFile.c_str()));
            return false;
        }
    }
    // File > Open offers the set-up only to books without a control row.
    if (state == TBooksState::Unknown)
        ShowMessage(StrFmt("The file %s could not be read to know whether its books were set up: it is closed "
                           "and kept.",
                           name.c_str()));
    else if (state == TBooksState::NoCounterRow)
        ShowMessage(StrFmt("The books in %s were not set up: the file is closed and kept.", name.c_str()));
    else
        ShowMessage(StrFmt("The books in %s were not set up: the file is closed and kept. File > Open offers "
                           "the set-up again.",
                           name.c_str()));
    return false;
}

void TFormMenu::ShowEntityName() {
    if (!FDb) return;
    try {
        auto cursor = FDb->GetUniTable("SELECT cienom FROM control;");
        setWindowTitle(QString(kMenuCaption) + QString::fromStdString(cursor->Eof() ? "" : cursor->FieldAsString(0)));
    } catch (const std::exception&) {
        // The refusal was said by the window that met it.
    }
}

// ---------------------------------------------------------------- help, debug switch

void TFormMenu::keyPressEvent(QKeyEvent* event) {
    FormKeyDown(event->key(), event->modifiers());
    QMainWindow::keyPressEvent(event);
}

void TFormMenu::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    Guarded("ERROR(TFormMenu.FormKeyDown):", [&] {
        if (key != Qt::Key_K || !(shift & Qt::ControlModifier)) return;
        FormPasswd->setVisible(false);
        ShowModal(FormPasswd);
        if (UpperCaseAZ(FormPasswd->Text()) == DebugPassword()) {
            ui_->chkbxDebug->setEnabled(true);
            ui_->chkbxDebug->setVisible(true);
            ui_->chkbxDebug->setChecked(wzmDebug);
        }
    });
}

void TFormMenu::chkbxDebugClick() {
    Guarded("ERROR(TFormMenu.chkbxDebugClick):", [&] { wzmDebug = ui_->chkbxDebug->isChecked(); });
}

void TFormMenu::MenuAideEnLigneClick() {
    Guarded("ERROR(TFormMenu.MenuAideEnLigneClick):", [&] { wzmCallBrowser(HelpAddress()); });
}

void TFormMenu::MenuAProposClick() {
    Guarded("ERROR(TFormMenu.MenuAProposClick):", [&] {
        std::unique_ptr<TFormAbout> about(new TFormAbout(this));
        about->setVisible(false);
        ShowModal(about.get());
    });
}

} // namespace tavrel
