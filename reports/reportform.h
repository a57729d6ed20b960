// The frame the four report windows share, written once: opening and freeing,
// the control record set (entity name, report period, CSV settings) with its
// date picker and the two date buttons, the write-back of a changed period
// before every build, the busy cursor and the error summary around a build,
// the four export buttons and the CSV options dialog with its write-back.
//
// A report window derives from TReportForm, gives a TReportLayout, runs its
// own setupUi and ends its constructor with FormCreate(). Its .ui names the
// frame's controls alike in every window (dbedtDatRapDeb, btbtnDatRapDeb,
// dbedtDatRapFin, btbtnDatRapFin, btbtnLibreO, btbtnExcel, btbtnHtml,
// btbtnCsv, StatusBar1; the start-date pair is left out when only the end
// date is shown) and the report grid as the layout says. The window adds its
// Generate buttons, each running Generate(label, fill), where the fill runs
// RunFill(label, build) around the report's own row building. An export's
// period line names the dates the rows it exports were built for, whatever
// date was picked since.
#pragma once

#include "forms.h"
#include "rapcontrol.h"
#include "sqlitetable3wz.h"
#include "unibufdataset.h"
#include "uniwzmisc.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;

namespace tavrel {

class TDataSource;
class TDBEdit;
class TDBGrid;
class TFormCalendar;
class TStatusBar;
class Tdmdir;

// What sets one report window apart from the other three.
struct TReportLayout {
    std::string className;     // "TFormEtafinRap": the class every failure label names
    std::string gridName;      // object name of the report grid in the .ui
    std::string rapSourceName; // object name given to the report's data source
    // The report's fields and grid columns, in order; the titles of the first
    // `exportedColumns` columns are the export titles.
    const TRapColumns* columns = nullptr;
    int exportedColumns = 0;
    // Makes the report record set, empty and open; nullptr after showing its failure.
    std::function<std::unique_ptr<Txbufdataset>()> createRapDefs;
    bool withIdBnr = false;   // the control record set carries idBnr
    bool endDateOnly = false; // only the end date is shown and written back
    bool period = true;       // exports say "For the period from ... to ..." (else "As at ...")
    std::string templateBase; // "etafingab": ".zip" for LibreO, ".xml" for Excel
    // Debug mode: the window and the grid this much wider, these columns
    // (index, width) shown.
    int debugWiden = 0;
    std::vector<std::pair<int, int>> debugColumns;
};

class TReportForm : public TForm {
    Q_OBJECT
public:
    ~TReportForm() override;

    // Places the window, keeps the paths record and the database (neither
    // owned; both must outlive the window), colours the grid and the date
    // edits, applies the debug layout, takes the export titles from the grid
    // and loads the control row. Failures are shown; the window still opens.
    void Initialize(int left, int top, TwzmPaths& paths, TSQLiteDatabase& db);

protected:
    TReportForm(QWidget* owner, TReportLayout layout);

    // The end of the derived constructor, after setupUi: hides the window,
    // finds the frame's controls, lays the grid out from the column table,
    // wires the frame's buttons, creates the report record set, the folder
    // services and the empty title list.
    void FormCreate();

    // "ERROR(" + class + "." + method + "):".
    std::string Label(const std::string& method) const;

    // A Generate button: writes a changed period back in a transaction of its
    // own, then runs `fill`. A failing write-back is rolled back and shown
    // under `label`, and nothing is built. A click that arrives while a build
    // runs is passed over.
    void Generate(const std::string& label, const std::function<void()>& fill);

    // Around the window's row building: busy cursor, pending events, status
    // panel 0 cleared. `build` fills bDsetRap and returns its error count, or
    // a negative number after showing its own failure; a failure it raises is
    // shown under `label`. After a build that ended the grid shows bDsetRap
    // from its first record and, with errors, "There are errors." and the
    // message box follow. A failed build leaves bDsetRap empty: no rows or
    // totals of what could not be read, and nothing an export could take for
    // the report asked for; the grid is not bound anew. The dates the build
    // read are those the exports' period line names from then on.
    void RunFill(const std::string& label, const std::function<int()>& build);
    // Called by a build that left the rows shown as they were (the ledger
    // finding no transactions): they keep the period they were built for.
    void ReportKept() { kept_ = true; }

    // The title the exports receive; FTitle unless the window says otherwise.
    virtual std::string ExportTitle() const { return FTitle; }
    // Debug-mode extras beyond the layout's widening and columns (a technical
    // grid shown, say); run by Initialize when wzmDebug is set.
    virtual void DebugLayout() {}

    void FormShow() override;

    // The report, the control record set and the database; each raises when
    // it is missing (a creation or an Initialize that failed).
    TDataSet& Rap() const;
    TDataSet& Control() const;
    TSQLiteDatabase& Db() const;
    TDBGrid& ReportGrid() const;
    TStatusBar& StatusBar() const;

    TFormCalendar* FCalendar = nullptr;
    std::unique_ptr<Txbufdataset> bDsetRap;
    std::unique_ptr<Txbufdataset> bDsetControl;
    std::vector<std::string> FTitles;
    TwzmPaths* FPathsRef = nullptr;
    Tdmdir* FDmDir = nullptr; // owned
    TSQLiteDatabase* FDb = nullptr;
    TDataSource* dsouControl = nullptr;
    TDataSource* dsouRap = nullptr; // named by the layout
    std::string FTitle;             // the export title, set by the window

private:
    void FormDestroy();
    std::unique_ptr<Txbufdataset> createControl();
    void dataRefreshControl();

    void btbtnDatRapDebClick();
    void btbtnDatRapFinClick();
    void btbtnCsvClick();
    void btbtnExcelClick();
    void btbtnHtmlClick();
    void btbtnLibreOClick();
    // "Report generated:" in the status bar after an export that was written.
    void Generated(bool written);
    // No rows: what a failed build leaves.
    void EmptyReport();
    // What the exports read as the control record set: the entity name and
    // the CSV settings as they stand, with the period of the rows shown.
    std::unique_ptr<Txbufdataset> ExportControl() const;

    void PickDate(QAbstractButton* button, const char* field, const char* method);
    void FocusAfter(QWidget* from);
    template <class T> T* Find(const std::string& name, bool required) const;
    const std::string& TempPath() const;
    Tdmdir& Dir() const;
    int LastColumn() const { return static_cast<int>(FTitles.size()) - 1; }

    // What the control row holds as far as this window knows: a choice
    // posted by a write-back that then failed, or posted by the other
    // write-back, still differs from it and is written by the next one.
    void RememberPeriod();
    void RememberCsv();
    bool PeriodUnstored() const;
    bool CsvUnstored() const;

    TReportLayout layout_;
    TDBGrid* grid_ = nullptr;
    TStatusBar* statusBar_ = nullptr;
    TDBEdit* dbedtDatRapDeb = nullptr; // absent when only the end date is shown
    TDBEdit* dbedtDatRapFin = nullptr;
    QAbstractButton* btbtnDatRapDeb = nullptr;
    QAbstractButton* btbtnDatRapFin = nullptr;
    bool building_ = false;
    bool kept_ = false;

    // datrapdeb and datrapfin as the build of the rows shown read them; none
    // while no build has left rows.
    struct TBuiltPeriod {
        TVariant start;
        TVariant end;
    };
    std::optional<TBuiltPeriod> builtPeriod_;

    TDateTime storedStart_ = 0;
    TDateTime storedEnd_ = 0;
    std::string storedSeparator_;
    std::string storedDecimal_;
};

} // namespace tavrel
