#include "frmcontrol.h"

#include "dbctrls.h"
#include "dialogs.h"
#include "ui_frmcontrol.h"
#include "uniwzmisc.h"

#include <vector>

namespace tavrel {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Default charts: code, colon, name. The blank after the colon of 50400 is
// part of that account's name.
const char* const kChartIfrs[] = {
    "10200:Machinery",
    "10201:Cumulated depreciation, Machinery",
    "20200:Prepaid Insurance",
    "20400:Inventory",
    "20600:Debitors",
    "20800:Cash",
    "30200:Capital-Shares, Voting",
    "30400:Capital-Shares, Non Voting",
    "30600:Accumulated Profits",
    "39000:Dividends",
    "40200:Machinery Loan",
    "50200:Machinery Loan, Current Portion",
    "50400: Government Debt",
    "50600:Creditors",
    "50800:Bank Loan",
    "60200:Sales",
    "70200:Cost of sales",
    "70500:Publicity",
    "70600:Salaries",
    "78000:Taxes and Permits",
    "79000:Tax Provisions",
};

const char* const kChartNonIfrs[] = {
    "10200:Cash",
    "10400:Debitors",
    "10600:Inventory",
    "10800:Prepaid Insurance",
    "20200:Machinery",
    "20201:Cumulated depreciation, Machinery",
    "30200:Bank Loan",
    "30400:Creditors",
    "30600:Government Debt",
    "30800:Machinery Loan, Current Portion",
    "40200:Machinery Loan",
    "50200:Share-Capital, Voting",
    "50400:Share-Capital, Non Voting",
    "50600:Accumulated profits",
    "59000:Dividends",
    "60200:Sales",
    "70200:Cost of sales",
    "70500:Publicity",
    "70600:Salaries",
    "78000:Taxes and Permits",
    "79000:Tax Provisions",
};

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

// One row of the default statement layout. `titreNonIfrs` is set where the
// title depends on the norm; a null range means the row has none.
struct LayoutRow {
    const char* section;
    const char* titre;
    const char* titreNonIfrs;
    const char* codemin;
    const char* codemax;
    const char* dtct;
};

// "Current Assets" and its colon are joined by a no-break space.
#define NBSP "\xC2\xA0"

const LayoutRow kLayout[] = {
    {"1", "Statement of Comprehensive Income", nullptr, nullptr, nullptr, nullptr},
    {"2", "Income:", nullptr, "60000", "69999", "Ct"},
    {"2", "Cost of sales", nullptr, "70000", "70499", "Dt"},
    {"91", "Gross Margin", nullptr, nullptr, nullptr, nullptr},
    {"2", "Operating expenses", nullptr, "70500", "78999", "Dt"},
    {"92", "Profits before taxes", nullptr, nullptr, nullptr, nullptr},
    {"3", "Tax Provisions", nullptr, "79000", "79999", "Dt"},
    {"93", "Profits for the period", nullptr, nullptr, nullptr, nullptr},
    {"1", "Statement of Changes in Equity", nullptr, nullptr, nullptr, nullptr},
    {"2", "Equity, Beginning:", nullptr, "30000", "38999", "Ct"},
    {"93", "Profits for the period", nullptr, nullptr, nullptr, nullptr},
    {"2", "Deductions from profits:", nullptr, "39000", "39999", "Dt"},
    {"2", "Equity, ending:", nullptr, "30000", "38999", "Ct"},
    {"1", "Statement of Financial Position", nullptr, nullptr, nullptr, nullptr},
    {"81", "ASSETS", nullptr, nullptr, nullptr, nullptr},
    {"2", "Non Current Assets:", "Current Assets" NBSP ":", "10000", "19999", "Dt"},
    {"2", "Current Assets" NBSP ":", "Non Current Assets:", "20000", "29999", "Dt"},
    {"81", "EQUITY AND LIABILITIES", nullptr, nullptr, nullptr, nullptr},
    {"2", "Equity:", "Current Liabilities", "30000", "39999", "Ct"},
    {"2", "Non Current Liabilities:", nullptr, "40000", "49999", "Ct"},
    {"2", "Current Liabilities", "Equity:", "50000", "59999", "Ct"},
};

#undef NBSP

} // namespace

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
        FChangeCount = 0;
        if (wzmDebug) {
            ui_->dbEdtId->setVisible(true);
            ui_->dbEdtId->SetReadOnly(false);
            ui_->dbEdtId->setEnabled(true);
        }
    });
}

void TFormControl::Initialize(int left, int top, TSQLiteDatabase& db) {
    Guarded("ERROR(TFormControl.Initialize):", [&] {
        move(left, top);
        FDb = &db;
        bDsetControl = createControl();
        dsouControl->SetDataSet(bDsetControl.get());
    });
}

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
        // Closing the window leaves the control being typed in, so that the
        // record set holds what the window shows when the main window takes
        // the name for its caption.
        if (QWidget* typing = focusWidget()) typing->clearFocus();
    });
}

void TFormControl::showNorm(bool ifrs, bool fillList) {
    if (fillList) {
        ui_->lstBxGlAccounts->clear();
        for (const char* row : ifrs ? kChartIfrs : kChartNonIfrs) ui_->lstBxGlAccounts->addItem(Q(row));
    }
    const NormLabels& l = ifrs ? kLabelsIfrs : kLabelsNonIfrs;
    ui_->lblNorme1->setText(l.norme1);
    ui_->lblNorme2->setText(l.norme2);
    ui_->lblNorme3->setText(l.norme3);
    ui_->lblIfrs->setText(l.ifrs);
}

void TFormControl::dataRefreshControl() {
    Guarded("ERROR(TFormControl.dataRefresh):", [&] {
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
        ds.Open();
        ds.Append();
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
        cursor.reset();
        cursor = FDb->GetUniTable("SELECT code, nom FROM comptegl ORDER BY code");
        ui_->lstBxGlAccounts->clear();
        QStringList rows;
        for (; !cursor->Eof(); cursor->Next())
            rows << Q(cursor->FieldAsString(0) + ":" + cursor->FieldAsString(1));
        ui_->lstBxGlAccounts->addItems(rows);
        showNorm(ui_->DBRadioGroupNorms->ItemIndex() == 0, false);
    });
}

void TFormControl::DBRadioGroupNormsClick() {
    Guarded("ERROR(TFormControl.DBRadioGroupNormsClick):",
            [&] { showNorm(ui_->DBRadioGroupNorms->ItemIndex() == 0, true); });
}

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

void TFormControl::bDsetControlAfterPost(TDataSet&) {
    Guarded("ERROR(TFormControl.bDsetControlAfterPost):", [&] {
        if (!FRefreshing) ++FChangeCount;
    });
}

std::string TFormControl::getName() {
    std::string name;
    Guarded("ERROR(TFormControl.getName):", [&] {
        if (bDsetControl) name = bDsetControl->FieldByName("cienom").AsString();
    });
    return name;
}

void TFormControl::FormDestroy() {
    Guarded("ERROR(TFormControl.FormDestroy):", [&] {
        commitChangesControl(false);
        dsouControl->SetDataSet(nullptr);
        bDsetControl.reset();
    });
}

void TFormControl::commitChangesControl(bool refresh) {
    Guarded("ERROR(TFormControl.commitChanges):", [&] {
        if (!bDsetControl) return;
        if (bDsetControl->State() == dsEdit || bDsetControl->State() == dsInsert) bDsetControl->Post();
        if (FChangeCount <= 0) return;
        FDbError = false;
        try {
            FDb->BeginTransaction();
            ExecuteSqlControl();
            FDb->Commit();
        } catch (...) {
            RollbackOpenTransaction(*FDb);
            throw;
        }
        if (refresh || FDbError) dataRefreshControl();
        FChangeCount = 0;
    });
}

void TFormControl::ExecuteSqlControl() {
    std::string sql;
    try {
        const Txbufdataset& ds = *bDsetControl;
        const std::string cienom = wzmSqlQuote(ds.FieldByName("cienom").AsString());
        const std::string ifrs = wzmSqlQuote(ds.FieldByName("ifrs").AsString());
        const int32_t jgnum = ds.FieldByName("jgnum").AsInteger();
        const int32_t id = ds.FieldByName("id").AsInteger();
        if (id == 0) {
            sql = StrFmt("INSERT INTO control (cienom,jgnum,ifrs) VALUES ('%s', %d, '%s');", cienom.c_str(), jgnum,
                         ifrs.c_str());
            FDb->ExecSQL(sql);
            addGlAccounts();
            addEtafin();
        } else {
            sql = StrFmt("UPDATE control SET cienom='%s',jgnum=%d,ifrs='%s' WHERE id=%d;", cienom.c_str(), jgnum,
                         ifrs.c_str(), id);
            FDb->ExecSQL(sql);
        }
    } catch (const EDatabaseError& e) {
        FDbError = true;
        ShowMessage("DB ERROR(TFormControl.ExecuteDirectKeepGoing):" + sql + "\r\n" + e.ClassName() + "\r\n" +
                    e.Message() + "\n" + sql);
    } catch (const std::exception& e) {
        FDbError = true;
        ShowFailure("ERROR(TFormControl.ExecuteDirectKeepGoing):", e);
    }
}

void TFormControl::addGlAccounts() {
    std::string step;
    try {
        step = "Erreur";
        for (int i = 0; i < ui_->lstBxGlAccounts->count(); ++i) {
            const std::string row = ui_->lstBxGlAccounts->item(i)->text().toStdString();
            const size_t colon = row.find(':');
            const std::string code = row.substr(0, colon);
            const std::string nom = colon == std::string::npos ? std::string() : row.substr(colon + 1);
            step = "Impossible to Insert:" + code + "," + nom;
            FDb->ExecSQL(StrFmt("INSERT INTO comptegl (code,nom) VALUES ('%s', '%s');", wzmSqlQuote(code).c_str(),
                                wzmSqlQuote(nom).c_str()));
        }

        step = "Impossible to modify idgl in gl_sequence";
        {
            auto cursor = FDb->GetUniTable("SELECT MAX(id) AS maxid FROM comptegl;");
            const int32_t n = static_cast<int32_t>(cursor->FieldAsInteger(cursor->GetFieldIndex("maxid")));
            FDb->ExecSQL(StrFmt("INSERT INTO gl_sequence (idgl) VALUES (%d)", n));
        }

        step = "Impossible to add the Accumulated Profits gl account";
        // Without its first and last letters the name matches the account of
        // either chart ("Accumulated Profits", "Accumulated profits").
        const std::string name = "Accumulated Profits";
        const std::string search = name.substr(1, name.size() - 2);
        auto cursor = FDb->GetUniTable(
            StrFmt("SELECT id FROM comptegl WHERE nom LIKE '%%%s%%';", wzmSqlQuote(search).c_str()));
        const int32_t n =
            cursor->Eof() ? 0 : static_cast<int32_t>(cursor->FieldAsInteger(cursor->GetFieldIndex("id")));
        FDb->ExecSQL(StrFmt("UPDATE control SET idbnr=%d WHERE id=1;", n));
    } catch (const EDatabaseError& e) {
        FDbError = true;
        ShowMessage(std::string("DB ERROR(TFormControl.addGlAccounts):") + e.ClassName() + "\r\n" + e.Message() +
                    "\n" + step);
    } catch (const std::exception& e) {
        FDbError = true;
        ShowFailure("ERROR(TFormControl.addGlAccounts):", e);
    }
}

void TFormControl::addEtafin() {
    std::string step;
    try {
        step = "Insert Error of Financial Statements Parameters";
        for (const LayoutRow& row : kLayout) {
            const bool ifrs = bDsetControl->FieldByName("ifrs").AsString() == "I";
            const char* titre = row.titreNonIfrs && !ifrs ? row.titreNonIfrs : row.titre;
            if (!row.codemin)
                FDb->ExecSQL(StrFmt("INSERT INTO etafin (section,titre) VALUES ('%s', '%s');",
                                    wzmSqlQuote(row.section).c_str(), wzmSqlQuote(titre).c_str()));
            else
                FDb->ExecSQL(StrFmt(
                    "INSERT INTO etafin (section,titre,codemin,codemax,dtct) VALUES ('%s', '%s', '%s', '%s', '%s');",
                    wzmSqlQuote(row.section).c_str(), wzmSqlQuote(titre).c_str(), wzmSqlQuote(row.codemin).c_str(),
                    wzmSqlQuote(row.codemax).c_str(), wzmSqlQuote(row.dtct).c_str()));
        }

        step = "Impossible to modify idetafin in gl_sequence";
        auto cursor = FDb->GetUniTable("SELECT MAX(id) AS maxid FROM etafin;");
        const int32_t n = static_cast<int32_t>(cursor->FieldAsInteger(0));
        FDb->ExecSQL(StrFmt("UPDATE gl_sequence SET idetafin=%d WHERE id=1;", n));
    } catch (const EDatabaseError& e) {
        FDbError = true;
        ShowMessage(std::string("DB ERROR(TFormControl.addEtafin):") + e.ClassName() + "\r\n" + e.Message() + "\n" +
                    step);
    } catch (const std::exception& e) {
        FDbError = true;
        ShowFailure("ERROR(TFormControl.addEtafin):", e);
    }
}

} // namespace tavrel
