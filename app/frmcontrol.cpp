/*
 * Edits the file's control row (entity name, journal number, norm) through a one-record in-memory
 * set bound to the window's edits and radio group. Initialize must come before FormShow: it keeps
 * the database and builds the record set that dataRefreshControl fills from the file. When the
 * file has no control row, that set gets a default row of id 0, which marks new books. For new
 * books the list shows the chosen norm's default chart and may be trimmed. On close and
 * destruction, commitChangesControl writes either one UPDATE or the whole set-up in one
 * transaction.
 */
#include "frmcontrol.h"

#include "booksetup.h"
#include "dbctrls.h"
#include "dialogs.h"
#include "ui_frmcontrol.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

#include <vector>

namespace tavrel {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Texts for one norm: three lines telling what each code range holds, and the banner shown large
// in lblIfrs.
struct NormLabels {
    const char* norme1;
    const char* norme2;
    const char* norme3;
    const char* ifrs;
};

const NormLabels kLabelsIfrs = {"10000: Non-current assets, 20000: Current assets",
                                "30000: Equity, 40000: Non Current Liabilities",
                                "50000: Current Liabilities, 60000: Income, 70000: Expenses", "*IFRS*"};
const NormLabels kLabelsNonIfrs = {"10000: Current assets, 20000: Non-current assets",
                                   "30000: Current Liabilities, 40000: Non Current Liabilities",
                                   "50000: Equity, 60000:Income, 70000:Expenses", "*NON IFRS*"};


} // namespace

// The radio items map to stored values in order, so ItemIndex 0 is "I" (IFRS) and 1 is "N";
// showNorm's callers rely on this. The id edit stays read-only unless FormCreate opens it in debug
// mode.
TFormControl::TFormControl(QWidget* owner) : TForm(owner), ui_(std::make_unique<Ui::TFormControl>()) {
    ui_->setupUi(this);
    dsouControl = new TDataSource(this);
    for (TDBEdit* edit : {ui_->dbedtCieNom, ui_->dbedtjgnum, ui_->dbEdtId}) edit->SetDataSource(dsouControl);
    ui_->dbedtCieNom->SetDataField("cienom");
    ui_->dbedtCieNom->SetMaxLength(60);
    ui_->dbedtjgnum->SetDataField("jgnum");
    ui_->dbEdtId->SetDataField("id");
    ui_->dbEdtId->SetReadOnly(true);
    ui_->dbEdtId->SetColor(0x808000); // teal
    ui_->DBRadioGroupNorms->SetDataSource(dsouControl);
    ui_->DBRadioGroupNorms->SetDataField("ifrs");
    ui_->DBRadioGroupNorms->setTitle("Accounting Principles");
    ui_->DBRadioGroupNorms->SetItems({"IFRS", "NON IFRS"});
    ui_->DBRadioGroupNorms->SetValues({"I", "N"});
    ui_->DBRadioGroupNorms->OnClick = [this] { DBRadioGroupNormsClick(); };
    QFont big = ui_->lblIfrs->font();
    big.setBold(true);
    big.setPixelSize(21);
    ui_->lblIfrs->setFont(big);
    connect(ui_->btbtnGlDelete, &QPushButton::clicked, this, &TFormControl::btbtnGlDeleteClick);
    FormCreate();
}

TFormControl::~TFormControl() { FormDestroy(); }

void TFormControl::FormCreate() {
    Guarded("ERROR(TFormControl.FormCreate):", [&] {
        setVisible(false);
        // Only posts made outside a refresh raise this count, and a positive count is what makes
        // closing write.
        FChangeCount = 0;
        if (wzmDebug) {
            ui_->dbEdtId->setVisible(true);
            ui_->dbEdtId->SetReadOnly(false);
            ui_->dbEdtId->setEnabled(true);
        }
    });
}

// The database is kept by pointer and written to when the window is destroyed, so it must outlive
// the window. Without this call bDsetControl stays null, a refresh reports that the window was not
// initialised, and nothing is written.
void TFormControl::Initialize(int left, int top, TSQLiteDatabase& db) {
    Guarded("ERROR(TFormControl.Initialize):", [&] {
        move(left, top);
        FDb = &db;
        bDsetControl = createControl();
        dsouControl->SetDataSet(bDsetControl.get());
    });
}

// The fields mirror four columns of control. AfterPost is hooked before the set exists, so every
// Post, including the one in commitChangesControl, passes through bDsetControlAfterPost.
std::unique_ptr<Txbufdataset> TFormControl::createControl() {
    std::unique_ptr<Txbufdataset> ds;
    Guarded("ERROR(TFormControl.createControl):", [&] {
        ds = std::make_unique<Txbufdataset>();
        ds->AfterPost = [this](TDataSet& d) { bDsetControlAfterPost(d); };
        ds->FieldDefs.Add("id", ftInteger, 0, false);
        ds->FieldDefs.Add("cienom", ftString, 80, false);
        ds->FieldDefs.Add("jgnum", ftInteger, 0, false);
        ds->FieldDefs.Add("ifrs", ftString, 1, false);
        ds->CreateDataset();
    });
    return ds;
}

void TFormControl::FormShow() {
    Guarded("ERROR(TFormControl.FormShow):", [&] { dataRefreshControl(); });
}

void TFormControl::FormClose() {
    Guarded("ERROR(TFormControl.FormClose):", [&] {
        // The record set takes what the window shows, for the main window's
        // caption and the write that follows; a text a box refused stays out
        // and is said with the write.
        for (const TRefusedText& text : WriteTypedTexts(*this))
            typedNotStored_.push_back(
                TypedNotStoredText(text.field == "jgnum" ? "journal number" : text.field, "", text.typed, text.why));
        if (QWidget* typing = focusWidget()) typing->clearFocus();
    });
}

// With fillList, the list is replaced by the norm's default chart, as for new books. Without it,
// the list keeps the accounts read from the file and only the labels follow the norm.
void TFormControl::showNorm(bool ifrs, bool fillList) {
    if (fillList) {
        ui_->lstBxGlAccounts->clear();
        for (const char* row : DefaultChart(ifrs)) ui_->lstBxGlAccounts->addItem(Q(row));
    }
    const NormLabels& l = ifrs ? kLabelsIfrs : kLabelsNonIfrs;
    ui_->lblNorme1->setText(l.norme1);
    ui_->lblNorme2->setText(l.norme2);
    ui_->lblNorme3->setText(l.norme3);
    ui_->lblIfrs->setText(l.ifrs);
}

void TFormControl::dataRefreshControl() {
    bool rowRead = false;
    try {
        if (!bDsetControl) throw Exception("The window was not initialised");
        // A load that fails half-way still ends the refresh, so that the
        // user's later changes are counted and written.
        struct Refreshing {
            bool& flag;
            explicit Refreshing(bool& f) : flag(f) { flag = true; }
            ~Refreshing() { flag = false; }
        } refreshing(FRefreshing);
        Txbufdataset& ds = *bDsetControl;
        ds.Close();
        auto cursor = FDb->GetUniTable("SELECT id, cienom, jgnum, ifrs FROM control");
        rowRead = true;
        controlRow_ = cursor->Eof() ? TControlRow::Missing : TControlRow::Found;
        ds.Open();
        ds.Append();
        // With no control row, the default row with id 0 marks new books. FChangeCount is set to 1
        // after the refresh's own posts were skipped, so closing the window sets the books up even
        // when nothing was typed. The click handler fills the list with the default chart of the
        // norm the group shows.
        if (cursor->Eof()) {
            ds.FieldByName("id").SetAsInteger(0);
            ds.FieldByName("cienom").SetAsString("Entity name");
            ds.FieldByName("jgnum").SetAsInteger(100);
            ds.FieldByName("ifrs").SetAsString("I");
            ds.Post();
            ui_->DBRadioGroupNorms->setEnabled(true);
            ui_->btbtnGlDelete->setEnabled(true);
            DBRadioGroupNormsClick();
            FChangeCount = 1;
            return;
        }
        ds.FieldByName("id").SetAsInteger(static_cast<int32_t>(cursor->FieldAsInteger(0)));
        ds.FieldByName("cienom").SetAsString(cursor->FieldAsString(1));
        ds.FieldByName("jgnum").SetAsInteger(static_cast<int32_t>(cursor->FieldAsInteger(2)));
        ds.FieldByName("ifrs").SetAsString(cursor->FieldAsString(3));
        ds.Post();
        // The first query is released before the second is opened on the same database.
        cursor.reset();
        cursor = FDb->GetUniTable("SELECT code, nom FROM comptegl ORDER BY code");
        ui_->lstBxGlAccounts->clear();
        QStringList rows;
        for (; !cursor->Eof(); cursor->Next())
            rows << Q(cursor->FieldAsString(0) + ":" + cursor->FieldAsString(1));
        ui_->lstBxGlAccounts->addItems(rows);
        // false keeps the stored accounts in the list; only the labels follow the norm stored in
        // the row.
        showNorm(ui_->DBRadioGroupNorms->ItemIndex() == 0, false);
    } catch (const std::exception& e) {
        // Before the row is read the record set stays closed: closing the
        // window then writes nothing, and the message says so.
        const char* label = "ERROR(TFormControl.dataRefresh):";
        if (rowRead)
            ShowFailure(label, e);
        else
            ShowMessage(FailureText(label, e) + "\r\n\r\nThe control row could not be read: nothing is changed.");
    }
}

// Picking a norm refills the list with that norm's default chart, so accounts deleted from the
// list before come back.
void TFormControl::DBRadioGroupNormsClick() {
    Guarded("ERROR(TFormControl.DBRadioGroupNormsClick):",
            [&] { showNorm(ui_->DBRadioGroupNorms->ItemIndex() == 0, true); });
}

// With items 1 and 3 selected, item 3 is removed first, then item 1. Removing 1 first would shift
// the old item 3 to index 2, and the wrong item would go. For new books, addGlAccounts writes the
// list as it is left.
void TFormControl::btbtnGlDeleteClick() {
    Guarded("ERROR(TFormControl.btbtnGlDeleteClick):", [&] {
        QListWidget& list = *ui_->lstBxGlAccounts;
        std::vector<int> selected;
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->isSelected()) selected.push_back(i);
        // From the last to the first, so that the remaining indexes stay valid.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) delete list.takeItem(*it);
    });
}

// Posts made while dataRefreshControl loads the row are skipped through FRefreshing, so only the
// user's posts count.
void TFormControl::bDsetControlAfterPost(TDataSet&) {
    Guarded("ERROR(TFormControl.bDsetControlAfterPost):", [&] {
        if (!FRefreshing) ++FChangeCount;
    });
}

// Reads the record set, not the file, so a typed but unsaved name is returned. The result is empty
// when Initialize has not run or the read fails.
std::string TFormControl::getName() {
    std::string name;
    Guarded("ERROR(TFormControl.getName):", [&] {
        if (bDsetControl) name = bDsetControl->FieldByName("cienom").AsString();
    });
    return name;
}

// Pending changes are written first, without a reload. The data source is detached before the
// record set it points to is freed.
void TFormControl::FormDestroy() {
    Guarded("ERROR(TFormControl.FormDestroy):", [&] {
        commitChangesControl(false);
        dsouControl->SetDataSet(nullptr);
        bDsetControl.reset();
    });
}

void TFormControl::commitChangesControl(bool refresh) {
    Guarded("ERROR(TFormControl.commitChanges):", [&] {
        // Without the control row read there is nothing the window may write:
        // neither a change nor a set-up over books it does not know.
        if (!bDsetControl || !bDsetControl->Active()) return;
        bool newBooks = false;
        std::string failure;
        // What a box refused as the window closed is said with the write, in
        // one message, once the write has ended.
        std::string said;
        // std::exchange empties the queue, so each refused text is said once even when this method
        // runs again.
        for (const std::string& sentence : std::exchange(typedNotStored_, {}))
            said += (said.empty() ? "" : "\r\n\r\n") + sentence;
        try {
            // A row still being edited is posted here, and that post raises FChangeCount through
            // bDsetControlAfterPost. newBooks is taken before the post, so a failing post is
            // reported as a set-up that was not stored.
            if (bDsetControl->State() == dsEdit || bDsetControl->State() == dsInsert) {
                newBooks = bDsetControl->FieldByName("id").AsInteger() == 0;
                bDsetControl->Post();
            }
            // When the user posted nothing since the last load there is no write; only the refused
            // texts, if any, are said.
            if (FChangeCount <= 0) {
                if (!said.empty()) ShowMessage(said);
                return;
            }
            newBooks = bDsetControl->FieldByName("id").AsInteger() == 0;
            FDbError = false;
            // New books are set up whole or not at all; the one UPDATE of set-up
            // books is all there is to keep. After a failure the transaction
            // is rolled back as the scope ends, before the message: another
            // program is not kept waiting while it is on screen.
            TTransaction transaction(*FDb);
            // ExecuteSqlControl returns a failure as text instead of raising it, and a non-empty
            // text skips Commit so the transaction is rolled back.
            failure = ExecuteSqlControl();
            if (failure.empty()) transaction.Commit();
        } catch (const std::exception& e) {
            FDbError = true;
            failure = FailureText("ERROR(TFormControl.commitChanges):", e);
        }
        // The count is cleared after a failure too, so the same write is not tried again on the
        // next close.
        FChangeCount = 0;
        if (!failure.empty())
            said += (said.empty() ? "" : "\r\n\r\n") + failure +
                    (newBooks ? "\r\n\r\nThe books are not set up: nothing of the set-up is stored."
                              : "\r\n\r\nThe change is not stored.");
        if (!said.empty()) ShowMessage(said);
        // A window that is no longer shown has nothing to show again: its
        // reload would only say the refusal a second time.
        if (refresh || (FDbError && isVisible())) dataRefreshControl();
    });
}

// An id of 0 means new books: the control row is inserted, then the listed accounts, then the
// layout, stopping at the first step that returns a failure text. Any other id gets one UPDATE by
// id, and zero rows changed counts as a failure. Every failure comes back as text and sets
// FDbError.
std::string TFormControl::ExecuteSqlControl() {
    std::string sql;
    try {
        const Txbufdataset& ds = *bDsetControl;
        const std::string cienom = wzmSqlQuote(ds.FieldByName("cienom").AsString());
        const std::string ifrs = wzmSqlQuote(ds.FieldByName("ifrs").AsString());
        const int32_t jgnum = ds.FieldByName("jgnum").AsInteger();
        const int32_t id = ds.FieldByName("id").AsInteger();
        if (id == 0) {
            // The later steps update the control and gl_sequence rows with id 1, the id SQLite
            // gives the first row of an empty table.
            sql = StrFmt("INSERT INTO control (cienom,jgnum,ifrs) VALUES ('%s', %d, '%s');", cienom.c_str(), jgnum,
                         ifrs.c_str());
            FDb->ExecSQL(sql);
            // A step that failed stops the set-up: the steps after it would
            // only add to books that are not going to be kept.
            std::string failure = addGlAccounts();
            return failure.empty() ? addEtafin() : failure;
        }
        sql = StrFmt("UPDATE control SET cienom='%s',jgnum=%d,ifrs='%s' WHERE id=%d;", cienom.c_str(), jgnum,
                     ifrs.c_str(), id);
        FDb->ExecSQL(sql);
        // Another program deleted the row, or gave it another id.
        if (FDb->RowsChanged() == 0) {
            FDbError = true;
            return "The control row is not in the file (another program deleted or changed it).";
        }
        return std::string();
    } catch (const EDatabaseError& e) {
        FDbError = true;
        return "DB ERROR(TFormControl.ExecuteDirectKeepGoing):" + sql + "\r\n" + e.ClassName() + "\r\n" +
               e.Message() + "\n" + sql;
    } catch (const std::exception& e) {
        FDbError = true;
        return FailureText("ERROR(TFormControl.ExecuteDirectKeepGoing):", e);
    }
}

// Writes the list as it stands, after any deletions, then the counter row and the
// retained-earnings link. step names the statement under way, so a database failure on the row
// "20400:Inventory" ends with "Impossible to Insert:20400,Inventory". A failure of another kind is
// reported without the step.
std::string TFormControl::addGlAccounts() {
    std::string step;
    try {
        step = "Erreur";
        for (int i = 0; i < ui_->lstBxGlAccounts->count(); ++i) {
            std::string code, nom;
            SplitChartRow(ui_->lstBxGlAccounts->item(i)->text().toStdString(), code, nom);
            step = "Impossible to Insert:" + code + "," + nom;
            InsertChartAccount(*FDb, code, nom);
        }

        step = "Impossible to modify idgl in gl_sequence";
        InsertCounterRow(*FDb);

        step = "Impossible to add the Accumulated Profits gl account";
        SetRetainedEarningsAccount(*FDb);
        return std::string();
    } catch (const EDatabaseError& e) {
        FDbError = true;
        return std::string("DB ERROR(TFormControl.addGlAccounts):") + e.ClassName() + "\r\n" + e.Message() + "\n" +
               step;
    } catch (const std::exception& e) {
        FDbError = true;
        return FailureText("ERROR(TFormControl.addGlAccounts):", e);
    }
}

std::string TFormControl::addEtafin() {
    std::string step;
    try {
        step = "Insert Error of Financial Statements Parameters";
        // The layout follows the record set's norm: "I" gives the IFRS rows and any other value
        // the NON IFRS ones.
        const bool ifrs = bDsetControl->FieldByName("ifrs").AsString() == "I";
        for (const TLayoutRow& row : DefaultLayout(ifrs)) InsertLayoutRow(*FDb, row);

        step = "Impossible to modify idetafin in gl_sequence";
        SetLayoutCounter(*FDb);
        return std::string();
    } catch (const EDatabaseError& e) {
        FDbError = true;
        return std::string("DB ERROR(TFormControl.addEtafin):") + e.ClassName() + "\r\n" + e.Message() + "\n" +
               step;
    } catch (const std::exception& e) {
        FDbError = true;
        return FailureText("ERROR(TFormControl.addEtafin):", e);
    }
}

} // namespace tavrel
