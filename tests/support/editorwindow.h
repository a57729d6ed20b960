// The chart-of-accounts window and the statement-layout editor as the user
// meets them: shown modally, rows typed in their grid, saved, closed; and a
// look at the file at the moment a message is on screen.
#pragma once

#include "dataset.h"
#include "datasource.h"
#include "dbgrid.h"
#include "dialogs.h"
#include "forms.h"
#include "frmetafin.h"
#include "frmglaccount.h"
#include "testutil.h"

#include <QAbstractButton>
#include <QStringList>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavrel::test {

// The chart of accounts or the statement-layout editor on set-up books, shown
// modally as the menu shows it and worked by the test while it is shown;
// closing it runs its close handler as the close box does.
struct Editor {
    bool chart;
    std::unique_ptr<TForm> window;
    Editor(bool isChart, TSQLiteDatabase& db) : chart(isChart) {
        if (chart) {
            auto w = std::make_unique<TFormGlAccount>(nullptr);
            w->Initialize(60, 70, db, std::string());
            window = std::move(w);
        } else {
            auto w = std::make_unique<TFormEtafin>(nullptr);
            w->Initialize(60, 70, db);
            window = std::move(w);
        }
    }
    void run(const std::function<void()>& user) {
        SetModalDriver([&](QDialog*) { user(); });
        window->setVisible(false);
        ShowModal(window.get());
        SetModalDriver(nullptr);
    }
    TDataSet& rows() { return *Child<TDBGrid>(*window, chart ? "DBGridGl" : "DBGridEtafin")->DataSource()->DataSet(); }
    const char* field() const { return chart ? "code" : "titre"; }
    // A new row as typed in the grid: appended, its code or title typed, posted.
    void add(const std::string& value) {
        rows().Append();
        rows().FieldByName(field()).SetAsString(value);
        rows().Post();
    }
    void deleteCurrent() { Child<QToolButton>(*window, chart ? "spdbtnDeleteGl" : "spdbtnDelete")->click(); }
    // What makes the editor save: a click on the chart's Code title, the
    // layout's Save button.
    void save() {
        if (chart) {
            TDBGrid& grid = *Child<TDBGrid>(*window, "DBGridGl");
            grid.OnTitleClick(grid.Columns()[1]);
        } else {
            Child<QAbstractButton>(*window, "btbtnSave")->click();
        }
    }
    // "id|code" or "id|title" of every row on screen, by id.
    QStringList shown() {
        std::vector<std::pair<int, QString>> out;
        TDataSet& ds = rows();
        for (ds.First(); !ds.Eof(); ds.Next())
            out.emplace_back(ds.FieldByName("id").AsInteger(),
                             QString::number(ds.FieldByName("id").AsInteger()) + "|" + QString::fromStdString(ds.FieldByName(field()).AsString()));
        std::sort(out.begin(), out.end());
        QStringList rows;
        for (const auto& [id, row] : out) rows << row;
        return rows;
    }
    QStringList stored(const std::string& file) const { return StoredRows(chart, file); }
    // "id|code" of the accounts or "id|title" of the layout rows, by id.
    static QStringList StoredRows(bool chart, const std::string& file) {
        QStringList out;
        for (const std::string& row : test::QueryRows(file, chart ? "SELECT id, code FROM comptegl ORDER BY id"
                                                                 : "SELECT id, titre FROM etafin ORDER BY id"))
            out << QString::fromStdString(row);
        return out;
    }
};

// Runs `onMessage` each time a message is put on screen, then hands the
// message to the handler installed before it (the scripted user).
class MessageWatch final : public DialogHandler {
public:
    explicit MessageWatch(std::function<void()> onMessage)
        : onMessage_(std::move(onMessage)), previous_(SetDialogHandler(this)) {}
    ~MessageWatch() override { SetDialogHandler(previous_); }
    MessageWatch(const MessageWatch&) = delete;
    MessageWatch& operator=(const MessageWatch&) = delete;

    void showMessage(const std::string& text) override {
        onMessage_();
        previous_->showMessage(text);
    }
    int messageDlg(const std::string& text, TMsgDlgType type, int buttons) override {
        onMessage_();
        return previous_->messageDlg(text, type, buttons);
    }
    int messageBox(const std::string& text, const std::string& caption, int flags) override {
        onMessage_();
        return previous_->messageBox(text, caption, flags);
    }
    bool selectDirectory(const std::string& initialDir, std::string& folder) override {
        return previous_->selectDirectory(initialDir, folder);
    }
    bool openFile(const std::string& initialDir, std::string& fileName, int options) override {
        return previous_->openFile(initialDir, fileName, options);
    }
    bool saveFile(const std::string& initialDir, std::string& fileName) override {
        return previous_->saveFile(initialDir, fileName);
    }

private:
    std::function<void()> onMessage_;
    DialogHandler* previous_;
};

} // namespace tavrel::test
