// The in-memory record set: the events of every operation and their order, the
// browse-mode check, moves and Eof, deleting, indexes, field conversions, the
// misuse errors, and what the data-aware controls see (observers, shown rows).
#include "dataset.h"

#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>

using namespace tavrel;

namespace {

// The buffered record set used on its own; definitions come from code only.
class TMemDataset : public TBufDataset {
protected:
    // Left empty so that the only field definitions are those a test adds to FieldDefs before
    // CreateDataset; a set given none has no fields at all, which creationErrors relies on.
    void InternalInitFieldDefs() override {}
};

// id integer, code string of 4, nom string of 20, montant float, jgdate date,
// explic memo.
void Define(TMemDataset& ds) {
    // The order of these calls fixes the field positions tests use by number: 0 id, 1 code, 2 nom,
    // 3 montant, 4 jgdate, 5 explic, six in all, so Fields[6] is out of range. The size 4 of code
    // is why "60200" is stored as "6020" and "A2-long" as "A2-l".
    ds.FieldDefs.Add("id", ftInteger, 0, false);
    ds.FieldDefs.Add("code", ftString, 4, false);
    ds.FieldDefs.Add("nom", ftString, 20, false);
    ds.FieldDefs.Add("montant", ftFloat, 0, false);
    ds.FieldDefs.Add("jgdate", ftDate, 0, false);
    ds.FieldDefs.Add("explic", ftMemo, 0, false);
    // Builds the field objects but leaves the record set inactive, so each test must still Open
    // it, usually through Fill.
    ds.CreateDataset();
}

// Rows with codes "R1", "R2", ... in that order.
void Fill(TMemDataset& ds, int rows) {
    // Closing and reopening drops every earlier row, posted or not. Fill(ds, 0) therefore gives an
    // open, empty set, and a test may call Fill again midway to start over. Handlers, formats and
    // index settings survive it.
    ds.Close();
    ds.Open();
    for (int i = 1; i <= rows; ++i) {
        // Each row is appended and posted with only id and code written; the other four fields
        // stay null. Row i gets id i and code "R"+i, so the third row gets id 3 and "R3". After
        // the loop the last posted row is current and Eof is still false, so expectations that
        // make no move start from that row: R2 when two rows are filled.
        ds.Append();
        ds.FieldByName("id").SetAsInteger(i);
        ds.FieldByName("code").SetAsString("R" + std::to_string(i));
        ds.Post();
    }
}

// Reads the current row's code. A row being inserted with nothing written reads as "", since null
// reads as an empty string.
QString Code(TDataSet& ds) { return QString::fromStdString(ds.FieldByName("code").AsString()); }

// Every row's value of one field, walking with First and Next.
QStringList Walk(TDataSet& ds, const char* field) {
    // The walk starts with First, so a pending edit or insert is left first: posted if written,
    // dropped if not. It ends at Eof with the last row still current. An empty set gives an empty
    // list because First leaves Eof set.
    QStringList out;
    ds.First();
    while (!ds.Eof()) {
        out << QString::fromStdString(ds.FieldByName(field).AsString());
        ds.Next();
    }
    return out;
}

// One letter per state, so event and note strings can be compared as plain text; "?" stands for
// any state outside these four.
const char* StateLetter(TDataSetState s) {
    switch (s) {
    case dsInactive: return "x";
    case dsBrowse: return "b";
    case dsEdit: return "e";
    case dsInsert: return "i";
    }
    return "?";
}

// Hooks all thirteen events; each records its name and the state it saw.
struct EventLog {
    // Entries read "name/letter" in firing order, e.g. "BeforeInsert/b" when BeforeInsert runs
    // while the set is still browsing.
    QStringList events;
    void hook(TDataSet& ds) {
        // rec builds a handler bound to one event name; each handler reads the state at the moment
        // the event fires, not when it is hooked.
        auto rec = [this](const char* name) {
            return [this, name](TDataSet& d) { events << QString("%1/%2").arg(name, StateLetter(d.State())); };
        };
        // Hooking replaces whatever handlers these thirteen events had, so a test hooks the log
        // only after its setup to keep earlier events out.
        ds.BeforeInsert = rec("BeforeInsert");
        ds.AfterInsert = rec("AfterInsert");
        ds.BeforeEdit = rec("BeforeEdit");
        ds.AfterEdit = rec("AfterEdit");
        ds.BeforePost = rec("BeforePost");
        ds.AfterPost = rec("AfterPost");
        ds.BeforeCancel = rec("BeforeCancel");
        ds.AfterCancel = rec("AfterCancel");
        ds.BeforeDelete = rec("BeforeDelete");
        ds.AfterDelete = rec("AfterDelete");
        ds.BeforeScroll = rec("BeforeScroll");
        ds.AfterScroll = rec("AfterScroll");
        ds.OnNewRecord = rec("OnNewRecord");
    }
};

// Runs a short script of operations: "append", "insert", "edit", "post",
// "cancel", "delete", "first", "last", "next", "prior", "moveto:N",
// "moveby:N", "set:field=value".
void Run(TMemDataset& ds, const QString& script) {
    // Steps are split on ';' with empty ones skipped, so an empty script runs nothing. The
    // operation is the text before the first ':' and the argument is everything after it:
    // "moveto:2" calls MoveTo(2), and "set:code=X" writes "X" into code as text. An argument that
    // is not a number reads as 0.
    for (const QString& step : script.split(';', Qt::SkipEmptyParts)) {
        const QString op = step.section(':', 0, 0), arg = step.section(':', 1);
        if (op == "append") ds.Append();
        else if (op == "insert") ds.Insert();
        else if (op == "edit") ds.Edit();
        else if (op == "post") ds.Post();
        else if (op == "cancel") ds.Cancel();
        else if (op == "delete") ds.Delete();
        else if (op == "first") ds.First();
        else if (op == "last") ds.Last();
        else if (op == "next") ds.Next();
        else if (op == "prior") ds.Prior();
        else if (op == "moveto") ds.MoveTo(arg.toInt());
        else if (op == "moveby") ds.MoveBy(arg.toInt());
        else if (op == "set")
            ds.FieldByName(arg.section('=', 0, 0).toStdString()).SetAsString(arg.section('=', 1).toStdString());
        else
            QFAIL(qPrintable("unknown step " + step));
    }
}

// Records what the controls are told.
struct NoteLog : TDataSetObserver {
    // Notes are kept in the order the record set sends them, e.g. "state:i" then "data".
    QStringList notes;
    // Called from inside DataSetChanged after the note is added, so a test can act while the
    // record set is still telling its observers.
    std::function<void()> onData;
    void ActiveChanged(TDataSet&) override { notes << "active"; }
    void DataSetChanged(TDataSet&) override {
        notes << "data";
        if (onData) onData();
    }
    // Names the field whose value changed, as "record:code".
    void RecordChanged(TDataSet&, TField& f) override { notes << "record:" + QString::fromStdString(f.FieldName()); }
    void DataSetScrolled(TDataSet&) override { notes << "scroll"; }
    void StateChanged(TDataSet& d) override { notes << QString("state:") + StateLetter(d.State()); }
    void DataSetDestroyed(TDataSet&) override { notes << "destroyed"; }
};

// Runs body and returns the message of the EDatabaseError it raises; other exception types pass
// through. When nothing is raised, the sentinel text comes back instead; it fails any comparison
// with an expected message and shows in the failure output.
std::string ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return "<no EDatabaseError>";
}

using DataSetAction = std::function<void(TMemDataset&)>;

} // namespace

// Registers the action type so QTest can hold it in a data column and QFETCH can read it back.
Q_DECLARE_METATYPE(DataSetAction)

class TestDataSet : public QObject {
    Q_OBJECT

private slots:
    // For each row: Fill fills the given number of rows, a setup script runs, then an action
    // script whose events alone are logged. The row then gives the expected state letter, current
    // row's code and posted row count after the action.
    void eventSequences_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("state");   // after the action
        QTest::addColumn<QString>("current"); // code of the current row
        QTest::addColumn<int>("count");

        // Insert and append fire the same sequence. The two Before events run in browse,
        // OnNewRecord runs already in insert mode, then the two After events follow. The new row
        // is not counted, so the count stays at the filled number.
        const QString append = "BeforeInsert/b,BeforeScroll/b,OnNewRecord/i,AfterInsert/i,AfterScroll/i";
        QTest::newRow("append") << 2 << "" << "append" << append << "i" << "" << 2;
        QTest::newRow("insert") << 2 << "first" << "insert" << append << "i" << "" << 2;
        // A pending row is left before appending: a written edit is posted, while an untouched
        // edit or an untouched new row is cancelled. Their events come ahead of the append
        // sequence.
        QTest::newRow("append posts a changed edit first") << 2 << "first;edit;set:code=X" << "append"
            << "BeforePost/e,AfterPost/b," + append << "i" << "" << 2;
        QTest::newRow("append cancels an unchanged edit") << 2 << "first;edit" << "append"
            << "BeforeCancel/e,AfterCancel/b," + append << "i" << "" << 2;
        QTest::newRow("append drops an untouched append") << 2 << "append" << "append"
            << "BeforeCancel/i,AfterCancel/b," + append << "i" << "" << 2;
        // Edit in edit or insert mode fires nothing and keeps the state. On an empty set it
        // appends instead, giving the append sequence with count 0.
        QTest::newRow("edit") << 2 << "first" << "edit" << "BeforeEdit/b,AfterEdit/e" << "e" << "R1" << 2;
        QTest::newRow("edit while editing does nothing") << 2 << "edit" << "edit" << "" << "e" << "R2" << 2;
        QTest::newRow("edit while inserting does nothing") << 2 << "append" << "edit" << "" << "i" << "" << 2;
        QTest::newRow("edit on empty appends") << 0 << "" << "edit" << append << "i" << "" << 0;
        // The edit is posted with the written X in place: the current code is X and there are
        // still two rows.
        QTest::newRow("post edit") << 2 << "first;edit;set:code=X" << "post" << "BeforePost/e,AfterPost/b"
            << "b" << "X" << 2;
        // Posting a new row adds it to the count, so 2 becomes 3.
        QTest::newRow("post insert") << 2 << "append;set:code=N" << "post" << "BeforePost/i,AfterPost/b"
            << "b" << "N" << 3;
        // With no pending row nothing fires; R2 is current because Fill ends on it.
        QTest::newRow("post in browse does nothing") << 2 << "" << "post" << "" << "b" << "R2" << 2;
        QTest::newRow("cancel edit") << 2 << "first;edit;set:code=X" << "cancel"
            << "BeforeCancel/e,AfterCancel/b" << "b" << "R1" << 2;
        // After cancelling an append, the row current before it (R1 here) is current again, not
        // the last row.
        QTest::newRow("cancel append returns to the row before") << 3 << "first;append;set:code=N" << "cancel"
            << "BeforeCancel/i,AfterCancel/b" << "b" << "R1" << 3;
        // All four delete events fire in browse. Deleting R1 of three leaves R2 current. Deleting
        // the last row, R3, moves back to the new last row, again R2.
        QTest::newRow("delete") << 3 << "first" << "delete"
            << "BeforeDelete/b,BeforeScroll/b,AfterDelete/b,AfterScroll/b" << "b" << "R2" << 2;
        QTest::newRow("delete the last row") << 3 << "last" << "delete"
            << "BeforeDelete/b,BeforeScroll/b,AfterDelete/b,AfterScroll/b" << "b" << "R2" << 2;
        QTest::newRow("delete posts a changed edit first") << 3 << "first;edit;set:code=X" << "delete"
            << "BeforePost/e,AfterPost/b,BeforeDelete/b,BeforeScroll/b,AfterDelete/b,AfterScroll/b" << "b"
            << "R2" << 2;
        // Deleting a new row only cancels it: cancel events fire, no delete events, and the count
        // is unchanged.
        QTest::newRow("delete of an inserted row cancels it") << 2 << "append;set:code=N" << "delete"
            << "BeforeCancel/i,AfterCancel/b" << "b" << "R2" << 2;
        // First and Last fire both scroll events even when already on that row.
        QTest::newRow("first") << 3 << "last" << "first" << "BeforeScroll/b,AfterScroll/b" << "b" << "R1" << 3;
        QTest::newRow("first on the first row") << 3 << "first" << "first" << "BeforeScroll/b,AfterScroll/b"
            << "b" << "R1" << 3;
        QTest::newRow("last on the last row") << 3 << "" << "last" << "BeforeScroll/b,AfterScroll/b" << "b"
            << "R3" << 3;
        QTest::newRow("next") << 3 << "first" << "next" << "BeforeScroll/b,AfterScroll/b" << "b" << "R2" << 3;
        // Next on the last row fires both events and leaves R3 current; this is the call that sets
        // Eof.
        QTest::newRow("next on the last row") << 3 << "last" << "next" << "BeforeScroll/b,AfterScroll/b" << "b"
            << "R3" << 3;
        // Once at Eof, Next fires only BeforeScroll: the move does not happen, so there is no
        // AfterScroll. Prior at Bof below behaves the same.
        QTest::newRow("next at eof") << 3 << "last;next" << "next" << "BeforeScroll/b" << "b" << "R3" << 3;
        // The written new row is posted; with no index it lands at the end. Next from it then acts
        // as Next on the last row: N stays current and the count becomes 4.
        QTest::newRow("next posts a written new row") << 3 << "first;append;set:code=N" << "next"
            << "BeforePost/i,AfterPost/b,BeforeScroll/b,AfterScroll/b" << "b" << "N" << 4;
        // The untouched new row is dropped; Next then moves from R1, the row current before the
        // append, to R2.
        QTest::newRow("next drops an untouched new row") << 3 << "first;append" << "next"
            << "BeforeCancel/i,AfterCancel/b,BeforeScroll/b,AfterScroll/b" << "b" << "R2" << 3;
        QTest::newRow("prior") << 3 << "last" << "prior" << "BeforeScroll/b,AfterScroll/b" << "b" << "R2" << 3;
        QTest::newRow("prior at bof") << 3 << "first" << "prior" << "BeforeScroll/b" << "b" << "R1" << 3;
        // MoveTo counts rows from 0, so 2 is the third row, R3.
        QTest::newRow("moveto") << 3 << "first" << "moveto:2" << "BeforeScroll/b,AfterScroll/b" << "b" << "R3"
            << 3;
        // Moving to the current row is no move: no event fires and the edit stays open with X.
        QTest::newRow("moveto the current row does nothing") << 3 << "first;edit;set:code=X" << "moveto:0" << ""
            << "e" << "X" << 3;
        // MoveBy past the end stops on the last row with both scroll events.
        QTest::newRow("moveby past the end") << 3 << "first" << "moveby:5" << "BeforeScroll/b,AfterScroll/b" << "b"
            << "R3" << 3;
    }
    void eventSequences() {
        QFETCH(int, rows);
        QFETCH(QString, setup);
        QFETCH(QString, action);
        QFETCH(QString, events);
        QFETCH(QString, state);
        QFETCH(QString, current);
        QFETCH(int, count);
        TMemDataset ds;
        Define(ds);
        Fill(ds, rows);
        Run(ds, setup);
        // Hooked after the setup so only the action's events are compared.
        EventLog log;
        log.hook(ds);
        Run(ds, action);
        // Events are joined with commas, so no events at all compares equal to an empty expected
        // string.
        QCOMPARE(log.events.join(','), events);
        QCOMPARE(QString(StateLetter(ds.State())), state);
        QCOMPARE(Code(ds), current);
        QCOMPARE(ds.RecordCount(), count);
    }

    // Right after Fill the last row is current yet Eof is false: only a Next that cannot move sets
    // it. First sets Bof and clears Eof.
    void nextSetsEofOnTheLastRow() {
        TMemDataset ds;
        Define(ds);
        Fill(ds, 2);
        QVERIFY(!ds.Eof());
        ds.First();
        QVERIFY(ds.Bof());
        QVERIFY(!ds.Eof());
        ds.Next();
        QVERIFY(!ds.Eof());
        QVERIFY(!ds.Bof());
        ds.Next();
        QVERIFY(ds.Eof());
        QCOMPARE(Code(ds), QString("R2"));
        ds.First(); // clears Eof again
        QVERIFY(!ds.Eof());
        // On an empty set Eof stays true, even after First.
        Fill(ds, 0);
        QVERIFY(ds.Eof());
        ds.First(); // not on an empty record set
        QVERIFY(ds.Eof());
    }

    // A handler writing into a new row counts as a change, so leaving the row posts it rather than
    // dropping it. The counter starts at 100, so the row gets id 101.
    void rowWrittenByAfterInsertIsPosted() {
        TMemDataset ds;
        Define(ds);
        Fill(ds, 1);
        int next = 100;
        ds.AfterInsert = [&](TDataSet& d) { d.FieldByName("id").SetAsInteger(++next); };
        ds.Append();
        ds.First(); // leaving the row posts it: a handler wrote into it
        QCOMPARE(ds.RecordCount(), 2);
        ds.Last();
        QCOMPARE(ds.FieldByName("id").AsInteger(), 101);
        QCOMPARE(ds.State(), dsBrowse);
    }

    // RecordCount counts posted rows only (2), while ShownRowCount includes the row being appended
    // (3).
    void appendedRowCountsOnceItIsPosted() {
        TMemDataset ds;
        Define(ds);
        Fill(ds, 2);
        ds.Append();
        ds.FieldByName("code").SetAsString("N");
        QCOMPARE(ds.RecordCount(), 2);
        QCOMPARE(ds.ShownRowCount(), 3);
        ds.Post();
        QCOMPARE(ds.RecordCount(), 3);
        QCOMPARE(Walk(ds, "code"), QStringList({"R1", "R2", "N"}));
    }

    // Insert with the second row current puts the new row at shown position 1, since CurrentRow
    // counts from 0. After posting, RecNo reports 2, counting from 1, ahead of R2.
    void insertGoesBeforeTheCurrentRow() {
        TMemDataset ds;
        Define(ds);
        Fill(ds, 3);
        ds.First();
        ds.Next();
        ds.Insert();
        QCOMPARE(ds.CurrentRow(), 1);
        ds.FieldByName("code").SetAsString("N");
        ds.Post();
        QCOMPARE(Code(ds), QString("N"));
        QCOMPARE(ds.RecNo(), 2);
        QCOMPARE(Walk(ds, "code"), QStringList({"R1", "N", "R2", "R3"}));
        // Into an empty record set.
        Fill(ds, 0);
        // Insert into an emptied set gives its only row.
        ds.Insert();
        ds.FieldByName("code").SetAsString("A");
        ds.Post();
        QCOMPARE(Walk(ds, "code"), QStringList({"A"}));
    }

    // Deleting R2 of four leaves R3, the next row, current. Deleting the last row, R4, leaves the
    // new last row, R3.
    void deleteMovesToTheNextRow() {
        TMemDataset ds;
        Define(ds);
        Fill(ds, 4);
        ds.First();
        ds.Next();
        ds.Delete();
        QCOMPARE(Code(ds), QString("R3"));
        ds.Last();
        ds.Delete();
        QCOMPARE(Code(ds), QString("R3"));
        QCOMPARE(Walk(ds, "code"), QStringList({"R1", "R3"}));
        ds.First();
        while (ds.RecordCount() > 0) ds.Delete();
        // Deleting from the first row until none remain leaves Eof and Bof both set, no current
        // row (-1), and fields that read as null.
        QVERIFY(ds.Eof());
        QVERIFY(ds.Bof());
        QCOMPARE(ds.CurrentRow(), -1);
        QVERIFY(ds.FieldByName("code").IsNull());
        // The emptied record set takes new rows.
        ds.Append();
        ds.FieldByName("code").SetAsString("N");
        ds.Post();
        QCOMPARE(Walk(ds, "code"), QStringList({"N"}));
    }

    // An exception from a handler reaches the caller and leaves everything as it was. The implicit
    // post inside Next is refused, so the edit stays open with X and the row does not move. A
    // refusing BeforeDelete keeps both rows.
    void handlerThatRaisesStopsTheOperation() {
        TMemDataset ds;
        Define(ds);
        Fill(ds, 2);
        ds.First();
        ds.Edit();
        ds.FieldByName("code").SetAsString("X");
        ds.BeforePost = [](TDataSet&) { throw EDatabaseError("refused"); };
        QCOMPARE(ErrorOf([&] { ds.Next(); }), std::string("refused"));
        QCOMPARE(ds.State(), dsEdit); // nothing stored, nothing moved
        QCOMPARE(Code(ds), QString("X"));
        ds.BeforePost = nullptr;
        ds.Post();
        ds.BeforeDelete = [](TDataSet&) { throw EDatabaseError("kept"); };
        QCOMPARE(ErrorOf([&] { ds.Delete(); }), std::string("kept"));
        QCOMPARE(ds.RecordCount(), 2);
    }

    // Close and Open keep the field objects themselves (same address), the display format, the
    // OnSetText hook and the AfterPost handler, while all rows go. The three Fill posts count,
    // then the fourth. The hook stores 7 whatever is typed, so typing "1234.5" shows as "  7.00".
    void closeAndOpenKeepFieldsFormatsHooksAndEvents() {
        TMemDataset ds;
        Define(ds);
        TField* montant = &ds.FieldByName("montant");
        montant->SetDisplayFormat("### ### ##0.00");
        QStringList typed;
        montant->OnSetText = [&](TField& f, const std::string& text) {
            typed << QString::fromStdString(text);
            f.SetAsFloat(7);
        };
        int posted = 0;
        ds.AfterPost = [&](TDataSet&) { ++posted; };
        Fill(ds, 3);
        QCOMPARE(posted, 3);
        ds.Close();
        QVERIFY(!ds.Active());
        QCOMPARE(ds.RecordCount(), 0);
        QCOMPARE(ds.State(), dsInactive);
        ds.Open();
        QCOMPARE(ds.State(), dsBrowse);
        QCOMPARE(ds.RecordCount(), 0);
        QVERIFY(ds.Eof());
        QCOMPARE(ds.Fields.Count(), 6);
        QCOMPARE(&ds.FieldByName("montant"), montant);
        ds.Append();
        ds.FieldByName("montant").SetText("1234.5");
        ds.Post();
        QCOMPARE(typed, QStringList({"1234.5"}));
        QCOMPARE(ds.FieldByName("montant").DisplayText(), std::string("  7.00"));
        QCOMPARE(posted, 4);
    }

    // Closing with a written but unposted new row drops it without any event, neither post nor
    // cancel. Reopening then gives an empty set in browse.
    void closeDropsAnUnpostedRow() {
        TMemDataset ds;
        Define(ds);
        Fill(ds, 1);
        EventLog log;
        log.hook(ds);
        ds.Append();
        ds.FieldByName("code").SetAsString("N");
        log.events.clear();
        ds.Close();
        ds.Open();
        QCOMPARE(log.events, QStringList());
        QCOMPARE(ds.RecordCount(), 0);
        QCOMPARE(ds.State(), dsBrowse);
    }

    // Each action runs on two filled rows in browse with R2 current, which is why reading code as
    // an integer reports "R2".
    void misuseRaises_data() {
        QTest::addColumn<DataSetAction>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown field") << DataSetAction([](TMemDataset& d) { d.FieldByName("nope"); })
            << "Field not found: \"nope\"";
        QTest::newRow("write in browse")
            << DataSetAction([](TMemDataset& d) { d.FieldByName("code").SetAsString("X"); })
            << "Cannot modify field \"code\": the record set is not in edit or insert mode";
        QTest::newRow("clear in browse") << DataSetAction([](TMemDataset& d) { d.FieldByName("id").Clear(); })
            << "Cannot modify field \"id\": the record set is not in edit or insert mode";
        QTest::newRow("write when closed") << DataSetAction([](TMemDataset& d) {
            d.Close();
            d.FieldByName("montant").SetAsFloat(1);
        }) << "Cannot modify field \"montant\": the record set is not in edit or insert mode";
        QTest::newRow("delete on empty") << DataSetAction([](TMemDataset& d) {
            d.First();
            while (d.RecordCount() > 0) d.Delete();
            // One more Delete on the emptied set raises instead of doing nothing.
            d.Delete();
        }) << "Cannot delete a row: the record set is empty";
        QTest::newRow("append when closed") << DataSetAction([](TMemDataset& d) {
            d.Close();
            d.Append();
        }) << "Operation not allowed on an inactive record set";
        QTest::newRow("edit when closed") << DataSetAction([](TMemDataset& d) {
            d.Close();
            d.Edit();
        }) << "Operation not allowed on an inactive record set";
        QTest::newRow("next when closed") << DataSetAction([](TMemDataset& d) {
            d.Close();
            d.Next();
        }) << "Operation not allowed on an inactive record set";
        // With the default MaxIndexesCount of 2 no index can be added at all. Raising it to 3
        // leaves room for exactly one added index, as the next row shows.
        QTest::newRow("index beyond the two default slots")
            << DataSetAction([](TMemDataset& d) { d.AddIndex("code__IdxA", "code"); })
            << "Cannot add index \"code__IdxA\": all 2 index slots are in use (MaxIndexesCount)";
        QTest::newRow("second added index") << DataSetAction([](TMemDataset& d) {
            d.Close();
            d.SetMaxIndexesCount(3);
            d.Open();
            d.AddIndex("code__IdxA", "code");
            d.AddIndex("nom__IdxA", "nom");
        }) << "Cannot add index \"nom__IdxA\": all 3 index slots are in use (MaxIndexesCount)";
        // The slot count can be changed only while the record set is closed, so the rows that
        // change it close first.
        QTest::newRow("MaxIndexesCount while open")
            << DataSetAction([](TMemDataset& d) { d.SetMaxIndexesCount(3); })
            << "MaxIndexesCount cannot be changed while the record set is open";
        QTest::newRow("index on an unknown field") << DataSetAction([](TMemDataset& d) {
            d.Close();
            d.SetMaxIndexesCount(3);
            d.AddIndex("x__IdxA", "x");
        }) << "Field not found: \"x\"";
        QTest::newRow("unknown index name")
            << DataSetAction([](TMemDataset& d) { d.SetIndexName("code__IdxA"); })
            << "Index not found: \"code__IdxA\"";
        QTest::newRow("integer text") << DataSetAction([](TMemDataset& d) {
            d.Edit();
            d.FieldByName("id").SetAsString("12a");
        }) << "\"12a\" is not a valid integer for field \"id\"";
        // 3000000000 is above 2147483647, the largest signed 32-bit integer, so it is refused as
        // out of range rather than as bad text.
        QTest::newRow("integer beyond 32 bits") << DataSetAction([](TMemDataset& d) {
            d.Edit();
            d.FieldByName("id").SetAsString("3000000000");
        }) << "3000000000 is out of range for integer field \"id\"";
        QTest::newRow("float text") << DataSetAction([](TMemDataset& d) {
            d.Edit();
            d.FieldByName("montant").SetAsString("12,5");
        }) << "\"12,5\" is not a valid number for field \"montant\"";
        QTest::newRow("date text") << DataSetAction([](TMemDataset& d) {
            d.Edit();
            // February 2012 has 29 days, so the 30th is refused.
            d.FieldByName("jgdate").SetAsString("2012-02-30");
        }) << "\"2012-02-30\" is not a valid date for field \"jgdate\"";
        QTest::newRow("string read as integer") << DataSetAction([](TMemDataset& d) {
            d.FieldByName("code").AsInteger();
        }) << "\"R2\" is not a valid integer for field \"code\"";
        // A date field refuses an integer write with a conversion error rather than taking it as a
        // day number.
        QTest::newRow("date written as integer") << DataSetAction([](TMemDataset& d) {
            d.Edit();
            d.FieldByName("jgdate").SetAsInteger(3);
        }) << "Invalid conversion: date field \"jgdate\" has no integer value";
        QTest::newRow("definition added while open")
            << DataSetAction([](TMemDataset& d) { d.FieldDefs.Add("more", ftInteger, 0, false); })
            << "Cannot add field \"more\": the record set is open";
    }
    void misuseRaises() {
        QFETCH(DataSetAction, action);
        QFETCH(QString, message);
        TMemDataset ds;
        Define(ds);
        Fill(ds, 2);
        QCOMPARE(QString::fromStdString(ErrorOf([&] { action(ds); })), message);
    }

    // A refused write leaves the earlier value in the field, and Cancel then keeps the stored 1.
    void failedWriteKeepsTheValue() {
        TMemDataset ds;
        Define(ds);
        Fill(ds, 1);
        ds.Edit();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.FieldByName("id").SetAsString("x"));
        QCOMPARE(ds.FieldByName("id").AsInteger(), 1);
        ds.Cancel();
        QCOMPARE(ds.FieldByName("id").AsInteger(), 1);
    }

    // A set never opened refuses Append as a closed one does. Without definitions, both
    // CreateDataset and Open raise. A string field needs a size of at least 1, and field names
    // clash regardless of case, "Code" against "CODE".
    void creationErrors() {
        TMemDataset never;
        Define(never);
        QCOMPARE(ErrorOf([&] { never.Append(); }), std::string("Operation not allowed on an inactive record set"));
        TMemDataset empty;
        QCOMPARE(ErrorOf([&] { empty.CreateDataset(); }), std::string("The record set has no field definitions"));
        QCOMPARE(ErrorOf([&] { empty.Open(); }), std::string("The record set has no field definitions"));
        QCOMPARE(ErrorOf([&] { empty.FieldDefs.Add("s", ftString, 0, false); }),
                 std::string("String field \"s\" needs a size above 0, not 0"));
        empty.FieldDefs.Add("Code", ftString, 4, false);
        QCOMPARE(ErrorOf([&] { empty.FieldDefs.Add("CODE", ftInteger, 0, false); }),
                 std::string("Duplicate field name \"CODE\""));
    }

    // A required field left null makes Post raise and keeps the row in insert mode, so it can be
    // completed and posted again.
    void requiredFieldMustBeSet() {
        TMemDataset ds;
        ds.FieldDefs.Add("id", ftInteger, 0, true);
        ds.CreateDataset();
        ds.Open();
        ds.Append();
        QCOMPARE(ErrorOf([&] { ds.Post(); }), std::string("Field \"id\" is required"));
        QCOMPARE(ds.State(), dsInsert);
        ds.FieldByName("id").SetAsInteger(1);
        ds.Post();
        QCOMPARE(ds.RecordCount(), 1);
    }

    // FindField answers null for an unknown name where FieldByName raises. Both ignore case
    // ("CoDe"), but a mere prefix ("cod") does not match.
    void fieldsByNameAndPosition() {
        TMemDataset ds;
        QVERIFY(!ds.FindField("code")); // no field objects before CreateDataset
        Define(ds);
        QCOMPARE(&ds.FieldByName("CoDe"), &ds.Fields[1]);
        QVERIFY(!ds.FindField("cod"));
        QCOMPARE(ds.Fields[3].DataType(), ftFloat);
        QCOMPARE(ds.FieldDefs[1].Size, 4);
        QCOMPARE(ds.FieldDefs[3].DataType, ftFloat);
        QCOMPARE(ds.Fields[2].Index(), 2);
        QCOMPARE(ErrorOf([&] { ds.Fields[6]; }), std::string("Field index 6 out of range"));
        QCOMPARE(ds.State(), dsInactive); // CreateDataset leaves it closed
    }

    // Sizes count characters, not bytes. "Éric" takes more than 4 bytes in UTF-8 but has 4
    // characters, so it fits; with size 1 one four-byte character is kept. NUL characters are
    // removed before the cut, so "A", NUL, "BCDE" with size 4 keeps "ABCD".
    void stringCutInCharacters_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("ascii") << 4 << "ABCDEFG" << "ABCD";
        QTest::newRow("fits") << 4 << "AB" << "AB";
        QTest::newRow("exactly") << 4 << "ABCD" << "ABCD";
        QTest::newRow("accents") << 3 << "éèàù" << "éèà";
        QTest::newRow("more bytes than size but fits") << 4 << "Éric" << "Éric";
        QTest::newRow("three-byte characters") << 2 << "日本語" << "日本";
        QTest::newRow("four-byte characters") << 1 << "😀😀" << "😀";
        // A NUL (pasted) would end the text in every SQL statement: dropped.
        QTest::newRow("a NUL inside") << 20 << QString("AB%1CD").arg(QChar(0)) << "ABCD";
        QTest::newRow("a NUL before the cut") << 4 << QString("A%1BCDE").arg(QChar(0)) << "ABCD";
        QTest::newRow("only NULs") << 4 << QString(3, QChar(0)) << "";
    }
    // The same text goes into a sized string field and into a memo, to compare cut and uncut
    // storage.
    void stringCutInCharacters() {
        QFETCH(int, size);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        TMemDataset ds;
        ds.FieldDefs.Add("s", ftString, size, false);
        ds.FieldDefs.Add("m", ftMemo, 0, false);
        ds.CreateDataset();
        ds.Open();
        ds.Append();
        ds.FieldByName("s").SetAsString(text.toStdString());
        ds.FieldByName("m").SetAsString(text.toStdString());
        ds.Post();
        QCOMPARE(QString::fromStdString(ds.FieldByName("s").AsString()), stored);
        // A memo is never cut.
        QCOMPARE(QString::fromStdString(ds.FieldByName("m").AsString()), QString(text).remove(QChar(0)));
    }

    // An invalid asFloat means AsFloat must raise; a valid one is the number it must return.
    void conversions_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<DataSetAction>("write");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<QString>("displayText");
        QTest::addColumn<QVariant>("asFloat"); // none: not readable as a number
        QTest::addColumn<bool>("isNull");
        // Wraps a lambda as the action type so the column receives a DataSetAction rather than a
        // closure type.
        auto w = [](auto f) { return DataSetAction(f); };
        // Spaces around the number are dropped; 2.5 written to the integer field reads back as 3.
        QTest::newRow("integer from text") << "id" << w([](TMemDataset& d) { d.FieldByName("id").SetAsString(" -42 "); })
            << "-42" << "-42" << QVariant(-42.0) << false;
        QTest::newRow("integer from float rounds") << "id" << w([](TMemDataset& d) { d.FieldByName("id").SetAsFloat(2.5); })
            << "3" << "3" << QVariant(3.0) << false;
        QTest::newRow("float with display format") << "montant"
            << w([](TMemDataset& d) { d.FieldByName("montant").SetAsString("1234.5"); }) << "1234.5" << " 1 234.50"
            << QVariant(1234.5) << false;
        QTest::newRow("float from integer") << "montant"
            << w([](TMemDataset& d) { d.FieldByName("montant").SetAsInteger(-250); }) << "-250" << " - 250.00"
            << QVariant(-250.0) << false;
        // A date keeps only the day: the 0.75 of a day added is dropped, so the value equals
        // EncodeDate of the day alone.
        QTest::newRow("date keeps the day only") << "jgdate" << w([](TMemDataset& d) {
            d.FieldByName("jgdate").SetAsDateTime(EncodeDate(2012, 3, 5) + 0.75);
        }) << "2012-03-05" << "2012-03-05" << QVariant(EncodeDate(2012, 3, 5)) << false;
        QTest::newRow("date from text") << "jgdate"
            << w([](TMemDataset& d) { d.FieldByName("jgdate").SetAsString("2011-12-31"); }) << "2011-12-31"
            << "2011-12-31" << QVariant(EncodeDate(2011, 12, 31)) << false;
        QTest::newRow("date from variant") << "jgdate" << w([](TMemDataset& d) {
            d.FieldByName("jgdate").SetValue(TVariant::FromDate(EncodeDate(2010, 8, 1)));
        }) << "2010-08-01" << "2010-08-01" << QVariant(EncodeDate(2010, 8, 1)) << false;
        // Empty text clears a number field to null, which reads as 0. On a string field it stores
        // an empty value that is not null and cannot be read as a number.
        QTest::newRow("empty text clears a number") << "montant"
            << w([](TMemDataset& d) { d.FieldByName("montant").SetAsString(""); }) << "" << "" << QVariant(0.0) << true;
        QTest::newRow("null variant clears") << "id" << w([](TMemDataset& d) { d.FieldByName("id").SetValue(TVariant()); })
            << "" << "" << QVariant(0.0) << true;
        QTest::newRow("string from float") << "nom" << w([](TMemDataset& d) { d.FieldByName("nom").SetAsFloat(0.1); })
            << "0.1" << "0.1" << QVariant(0.1) << false;
        // A string field given a date keeps the time in its text: half a day appears as 12:00:00.
        QTest::newRow("string from date") << "nom" << w([](TMemDataset& d) {
            d.FieldByName("nom").SetAsDateTime(EncodeDate(2012, 1, 15) + 0.5);
        }) << "2012-01-15 12:00:00" << "2012-01-15 12:00:00" << QVariant() << false;
        QTest::newRow("empty text stays text") << "nom" << w([](TMemDataset& d) { d.FieldByName("nom").SetAsString(""); })
            << "" << "" << QVariant() << false;
    }
    // nom is set to "old" before each write, so the "empty text stays text" row shows an overwrite
    // to "" rather than an untouched null. Text must equal AsString, while only DisplayText
    // applies the montant format.
    void conversions() {
        QFETCH(QString, field);
        QFETCH(DataSetAction, write);
        QFETCH(QString, asString);
        QFETCH(QString, displayText);
        QFETCH(QVariant, asFloat);
        QFETCH(bool, isNull);
        TMemDataset ds;
        Define(ds);
        ds.FieldByName("montant").SetDisplayFormat("### ### ##0.00");
        Fill(ds, 1);
        ds.Edit();
        ds.FieldByName("nom").SetAsString("old");
        write(ds);
        ds.Post();
        TField& f = ds.FieldByName(field.toStdString());
        QCOMPARE(QString::fromStdString(f.AsString()), asString);
        QCOMPARE(QString::fromStdString(f.DisplayText()), displayText);
        QCOMPARE(QString::fromStdString(f.Text()), asString);
        if (asFloat.isValid())
            QCOMPARE(f.AsFloat(), asFloat.toDouble());
        else
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.AsFloat());
        QCOMPARE(f.IsNull(), isNull);
    }

    // Nulls read as 0, 0.0 and "" by type; only the null flag and Value tell them apart from real
    // zeros and empty texts.
    void nullReadsAsEmptyValues() {
        TMemDataset ds;
        Define(ds);
        Fill(ds, 0);
        ds.Append();
        for (int i = 0; i < ds.Fields.Count(); ++i) QVERIFY(ds.Fields[i].IsNull());
        QCOMPARE(ds.FieldByName("id").AsInteger(), 0);
        QCOMPARE(ds.FieldByName("montant").AsFloat(), 0.0);
        QCOMPARE(ds.FieldByName("jgdate").AsDateTime(), 0.0);
        QCOMPARE(ds.FieldByName("nom").AsString(), std::string());
        QVERIFY(ds.FieldByName("nom").Value().IsNull());
        ds.FieldByName("nom").SetAsString("");
        QVERIFY(!ds.FieldByName("nom").IsNull()); // an empty text is a value
        QCOMPARE(ds.FieldByName("nom").Value(), TVariant(std::string()));
    }

    // Values written as variants come back unchanged, and an integer field keeps the integer kind.
    void valueRoundTrip() {
        TMemDataset ds;
        Define(ds);
        Fill(ds, 1);
        ds.Edit();
        ds.FieldByName("id").SetValue(TVariant(int64_t(7)));
        ds.FieldByName("montant").SetValue(TVariant(2.25));
        ds.FieldByName("explic").SetValue(TVariant("Owner's capital\nline 2"));
        ds.Post();
        QCOMPARE(ds.FieldByName("id").Value(), TVariant(int64_t(7)));
        QCOMPARE(ds.FieldByName("montant").Value(), TVariant(2.25));
        QCOMPARE(ds.FieldByName("explic").Value(), TVariant("Owner's capital\nline 2"));
        QCOMPARE(ds.FieldByName("id").Value().Kind(), TVariant::vkInteger);
    }

    // Without a hook, SetText uses the field's own parsing, which refuses the comma in "12,5".
    // With a hook, the hook alone decides: TryStrToFloat fails on "12,5" too, so it stores 0.
    void setTextUsesTheHookOrTheFieldsOwnConversion() {
        TMemDataset ds;
        Define(ds);
        Fill(ds, 1);
        ds.Edit();
        ds.FieldByName("montant").SetText("12.5");
        QCOMPARE(ds.FieldByName("montant").AsFloat(), 12.5);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.FieldByName("montant").SetText("12,5"));
        // With a hook, the typed text goes to it and nothing else happens.
        ds.FieldByName("montant").OnSetText = [](TField& f, const std::string& text) {
            double v = 0;
            f.SetAsFloat(TryStrToFloat(text, v) ? v : 0.0);
        };
        ds.FieldByName("montant").SetText("12,5");
        QCOMPARE(ds.FieldByName("montant").AsFloat(), 0.0);
    }

    // values are listed in stored order, with "<null>" meaning the field is left unwritten. For
    // long texts, a prefix sorts before its longer forms, and keys alike well past their beginning
    // are still ordered by the rest.
    void indexOrder_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("values"); // in stored order; "<null>" for none
        QTest::addColumn<QStringList>("ordered");
        // Nulls and "" sort first together, then texts by character code: digits before capitals
        // before small letters, "10" before "9", and "é" last.
        QTest::newRow("text by character code") << "nom"
            << QStringList({"b", "B", "é", "a", "Z", "10", "9", "", "<null>", "z"})
            << QStringList({"", "", "10", "9", "B", "Z", "a", "b", "z", "é"});
        // Sort keys of the ledger: the first 16 bytes, and more, alike.
        QTest::newRow("texts with long common beginnings") << "explic"
            << QStringList({"10200,2012-03-15,   2,        17", "10200,2012-03-15,   2,         9",
                            "10200,2012-03-1", "10200,2012-03-15", "10200,2012-03-15,",
                            "10200,2012-03-14,   3,         1", "10200,2012-03-15,   2,        17x",
                            "10200,2012-03-15,   2,        16"})
            << QStringList({"10200,2012-03-1", "10200,2012-03-14,   3,         1", "10200,2012-03-15",
                            "10200,2012-03-15,", "10200,2012-03-15,   2,         9",
                            "10200,2012-03-15,   2,        16", "10200,2012-03-15,   2,        17",
                            "10200,2012-03-15,   2,        17x"});
        // Values are cut to four characters when written, so the ordered list holds the cut forms.
        QTest::newRow("codes of one length") << "code" << QStringList({"60200", "10200", "50800", "20400"})
            << QStringList({"1020", "2040", "5080", "6020"}); // cut to the field's 4 characters
        // Numbers and dates sort by value, not by text: -3 before 0 before 2 before 10, with null
        // first.
        QTest::newRow("integers by value") << "id" << QStringList({"10", "-3", "<null>", "2", "0"})
            << QStringList({"", "-3", "0", "2", "10"});
        QTest::newRow("floats by value") << "montant" << QStringList({"100", "-0.5", "25", "9.99", "<null>"})
            << QStringList({"", "-0.5", "9.99", "25", "100"});
        QTest::newRow("dates by value") << "jgdate"
            << QStringList({"2012-01-15", "1899-12-29", "2011-12-31", "2012-01-02"})
            << QStringList({"1899-12-29", "2011-12-31", "2012-01-02", "2012-01-15"});
    }
    // explic gets "x" on every row so it is never null, then the tested field is written; for
    // explic itself that overwrites the "x".
    void indexOrder() {
        QFETCH(QString, field);
        QFETCH(QStringList, values);
        QFETCH(QStringList, ordered);
        TMemDataset ds;
        Define(ds);
        ds.SetMaxIndexesCount(3);
        ds.Open();
        // Each value becomes one posted row, in list order.
        for (const QString& v : values) {
            ds.Append();
            ds.FieldByName("explic").SetAsString("x");
            if (v != "<null>") ds.FieldByName(field.toStdString()).SetAsString(v.toStdString());
            ds.Post();
        }
        const std::string name = field.toStdString() + "__IdxA";
        ds.AddIndex(name, field.toStdString());
        // Adding an index does not apply it: a walk still yields every row, in stored order.
        QCOMPARE(Walk(ds, qPrintable(field)).size(), values.size()); // stored order until made current
        ds.SetIndexName(name);
        QCOMPARE(ds.IndexName(), name);
        QCOMPARE(Walk(ds, qPrintable(field)), ordered);
        // Clearing the index name returns to stored order. code is left out of that check because
        // its values were cut and no longer equal the written ones.
        ds.SetIndexName("");
        QStringList stored;
        for (const QString& v : values) stored << (v == "<null>" ? QString() : v);
        if (field != "code") QCOMPARE(Walk(ds, qPrintable(field)), stored);
    }

    void equalKeysKeepTheirStoredOrder_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("keys");    // given to the rows in turn
        QTest::addColumn<QStringList>("ordered"); // the same in key order
        QTest::newRow("short texts") << "code" << QStringList({"B", "C", "A"}) << QStringList({"A", "B", "C"});
        // The lines of one ledger entry share their whole key, beyond 16 bytes.
        const QString a = "10200,2012-03-15,   1,        17", b = "10200,2012-03-15,   2,         9",
                      c = "10200,2012-03-15,   2,        17";
        QTest::newRow("long texts") << "explic" << QStringList({c, b, a}) << QStringList({a, b, c});
        QTest::newRow("numbers") << "montant" << QStringList({"2.5", "-1", "0"})
                                 << QStringList({"-1", "0", "2.5"});
    }
    void equalKeysKeepTheirStoredOrder() {
        // Many rows on few keys, some inserted before rows made earlier: an
        // unstable sort, or one that kept the order the rows were made in
        // rather than their stored order, would mix the ids.
        QFETCH(QString, field);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, ordered);
        const std::string name = field.toStdString();
        TMemDataset ds;
        Define(ds);
        ds.SetMaxIndexesCount(3);
        ds.Open();
        // 300 rows are made. Every tenth is inserted after First and i/20 Nexts: row 10 goes to
        // the top, row 20 after the first row. All other rows are appended, so ids in stored order
        // are not ascending.
        for (int i = 1; i <= 300; ++i) {
            if (i % 10 == 0) {
                ds.First();
                for (int k = 0; k < i / 20; ++k)
                    ds.Next();
                ds.Insert();
            } else {
                ds.Append();
            }
            ds.FieldByName("id").SetAsInteger(i);
            // The key is chosen by (i*7)%3: row 1 gets keys[1], row 2 keys[2], row 3 keys[0],
            // cycling over the three keys.
            ds.FieldByName(name).SetAsString(keys[(i * 7) % 3].toStdString());
            ds.Post();
        }
        // The ids of each key in the order walked, and the keys met in turn.
        const auto walk = [&](QStringList& keysMet) {
            // For each key, collects the ids in walk order. keysMet gets a key only when it
            // differs from the last one met, so a sorted walk lists each key once.
            std::map<QString, QList<int>> ids;
            for (ds.First(); !ds.Eof(); ds.Next()) {
                const QString key = QString::fromStdString(ds.FieldByName(name).AsString());
                if (keysMet.isEmpty() || keysMet.last() != key) keysMet << key;
                ids[key] << ds.FieldByName("id").AsInteger();
            }
            return ids;
        };
        QStringList storedKeys, indexedKeys;
        const std::map<QString, QList<int>> stored = walk(storedKeys);
        // Checks that the first key's stored ids are out of id order, so matching them later
        // proves the stored order is kept and not the order of creation.
        QVERIFY(!std::is_sorted(stored.begin()->second.begin(), stored.begin()->second.end()));
        ds.AddIndex(name + "__IdxA", name);
        ds.SetIndexName(name + "__IdxA");
        // The indexed walk must give the same ids per key in the same order as the stored walk,
        // and meet each key once, in sorted order.
        QCOMPARE(walk(indexedKeys), stored);
        QCOMPARE(indexedKeys, ordered);
    }

    // An index can be added and made current before the set is opened.
    void indexFollowsPostsAndEdits() {
        TMemDataset ds;
        Define(ds);
        ds.SetMaxIndexesCount(3);
        ds.AddIndex("code__IdxA", "code"); // before opening, too
        ds.SetIndexName("code__IdxA");
        ds.Open();
        // Posted rows take their place by key; the posted row stays current.
        for (const char* c : {"M", "C", "X", "A", "C"}) {
            ds.Append();
            // A new row shows after the posted rows: with two posted rows it sits at position 2.
            QCOMPARE(ds.CurrentRow(), ds.RecordCount()); // a new row shows at the end
            ds.FieldByName("code").SetAsString(c);
            ds.Post();
            QCOMPARE(Code(ds), QString(c));
        }
        // The second C posts after the first C (A, C, C), so it is the third row.
        QCOMPARE(ds.RecNo(), 3); // the second C after the first one
        QCOMPARE(Walk(ds, "code"), QStringList({"A", "C", "C", "M", "X"}));
        // An edited key moves its row; it stays current.
        ds.First();
        // Editing A to N moves it to fourth place (C, C, M, N), and Next from there reaches X.
        ds.Edit();
        ds.FieldByName("code").SetAsString("N");
        ds.Post();
        QCOMPARE(Code(ds), QString("N"));
        QCOMPARE(ds.RecNo(), 4);
        ds.Next();
        QCOMPARE(Code(ds), QString("X"));
        QCOMPARE(Walk(ds, "code"), QStringList({"C", "C", "M", "N", "X"}));
        // Insert under an index: shown before the current row, posted by key.
        ds.First();
        // Insert under the index still shows the new row before the current one, at position 1.
        // Posting places it by key: Z goes last, sixth. Deleting it leaves X, now fifth, current.
        ds.Next();
        ds.Insert();
        QCOMPARE(ds.CurrentRow(), 1);
        ds.FieldByName("code").SetAsString("Z");
        ds.Post();
        QCOMPARE(ds.RecNo(), 6);
        ds.Delete();
        QCOMPARE(ds.RecNo(), 5);
        QCOMPARE(Code(ds), QString("X"));
        // Back to stored order; the current row stays current.
        ds.SetIndexName("");
        // Stored order is M, C, X, N, C: A was fourth stored and became N, and Z is gone. X stays
        // current as the third row.
        QCOMPARE(Code(ds), QString("X"));
        QCOMPARE(ds.RecNo(), 3);
        QCOMPARE(Walk(ds, "code"), QStringList({"M", "C", "X", "N", "C"}));
    }

    // An index made current while open stays current through Fill's Close and Open, so rows posted
    // afterwards walk in key order.
    void indexStaysCurrentAcrossCloseAndOpen() {
        TMemDataset ds;
        Define(ds);
        ds.SetMaxIndexesCount(3);
        ds.Open();
        ds.AddIndex("code__IdxA", "code");
        ds.SetIndexName("code__IdxA");
        Fill(ds, 0);
        for (const char* c : {"Q", "B", "K"}) {
            ds.Append();
            ds.FieldByName("code").SetAsString(c);
            ds.Post();
        }
        QCOMPARE(ds.IndexName(), std::string("code__IdxA"));
        QCOMPARE(Walk(ds, "code"), QStringList({"B", "K", "Q"}));
    }

    // Making an index current while editing posts the edit first, with its events. ZZ then stays
    // current at its keyed place after R2 and R3.
    void settingTheIndexLeavesTheEditedRow() {
        TMemDataset ds;
        Define(ds);
        ds.SetMaxIndexesCount(3);
        Fill(ds, 3);
        ds.AddIndex("code__IdxA", "code");
        ds.First();
        ds.Edit();
        ds.FieldByName("code").SetAsString("ZZ");
        EventLog log;
        log.hook(ds);
        ds.SetIndexName("code__IdxA");
        QCOMPARE(log.events, QStringList({"BeforePost/e", "AfterPost/b"}));
        QCOMPARE(Code(ds), QString("ZZ"));
        QCOMPARE(ds.RecNo(), 3);
    }

    // Opening tells only "active". Posting a new row gives the state change, a data change, the
    // written field, back to browse, then another data change. Edit followed by First with nothing
    // written gives edit, browse, data and scroll. Closing tells "active" again; a detached
    // observer hears nothing.
    void observersAreToldOfChanges() {
        NoteLog log;
        TMemDataset ds;
        Define(ds);
        ds.AttachObserver(&log);
        ds.Open();
        QCOMPARE(log.notes, QStringList({"active"}));
        log.notes.clear();
        ds.Append();
        ds.FieldByName("code").SetAsString("A");
        ds.Post();
        QCOMPARE(log.notes, QStringList({"state:i", "data", "record:code", "state:b", "data"}));
        log.notes.clear();
        ds.Edit();
        ds.First();
        QCOMPARE(log.notes, QStringList({"state:e", "state:b", "data", "scroll"}));
        log.notes.clear();
        ds.Close();
        QCOMPARE(log.notes, QStringList({"active"}));
        ds.DetachObserver(&log);
        log.notes.clear();
        ds.Open();
        QCOMPARE(log.notes, QStringList());
    }

    // Disabling is counted: two disables need two enables, and no note is sent while disabled. The
    // final enable sends a single "data" for all the edits and moves. An extra enable has no
    // effect, and notes resume afterwards.
    void disabledControlsHearOnlyOneChange() {
        NoteLog log; // outlives the record set it watches
        TMemDataset ds;
        Define(ds);
        Fill(ds, 3);
        ds.AttachObserver(&log);
        ds.DisableControls();
        ds.DisableControls();
        ds.First();
        while (!ds.Eof()) {
            ds.Edit();
            ds.FieldByName("montant").SetAsFloat(1);
            ds.Post();
            ds.Next();
        }
        ds.EnableControls();
        QCOMPARE(log.notes, QStringList());
        ds.EnableControls();
        QCOMPARE(log.notes, QStringList({"data"}));
        ds.EnableControls(); // unmatched: ignored
        QCOMPARE(log.notes, QStringList({"data"}));
        ds.First();
        QCOMPARE(log.notes, QStringList({"data", "scroll"}));
    }

    // first detaches itself when told of the data change. second still gets that same note, so
    // detaching during a notice does not skip later observers. The next Edit reaches only second.
    void observerMayDetachWhileBeingTold() {
        NoteLog first, second;
        TMemDataset ds;
        Define(ds);
        Fill(ds, 1);
        first.onData = [&] { ds.DetachObserver(&first); };
        ds.AttachObserver(&first);
        ds.AttachObserver(&second);
        ds.Edit();
        ds.Post();
        QCOMPARE(first.notes, QStringList({"state:e", "state:b", "data"}));
        QCOMPARE(second.notes, QStringList({"state:e", "state:b", "data"}));
        ds.Edit();
        QCOMPARE(first.notes.size(), 3);
        QCOMPARE(second.notes.last(), QString("state:e"));
    }

    // The observer is told when the record set is destroyed, which is why it is declared first and
    // outlives the set.
    void observerHearsTheRecordSetDie() {
        NoteLog log;
        {
            TMemDataset ds;
            Define(ds);
            ds.AttachObserver(&log);
        }
        QCOMPARE(log.notes, QStringList({"destroyed"}));
    }

    // Shown rows include the row being inserted, at its shown place. RowDisplayText takes a shown
    // row and a field position, here 1 for code. The new row's id (field 0) is null, and shown row
    // 2 is R2 with id 2.
    void shownRowsIncludeTheRowBeingInserted() {
        TMemDataset ds;
        Define(ds);
        Fill(ds, 3);
        ds.First();
        ds.Next();
        ds.Insert();
        ds.FieldByName("code").SetAsString("N");
        QCOMPARE(ds.ShownRowCount(), 4);
        QCOMPARE(ds.CurrentRow(), 1);
        QStringList shown;
        for (int r = 0; r < ds.ShownRowCount(); ++r) shown << QString::fromStdString(ds.RowDisplayText(r, 1));
        QCOMPARE(shown, QStringList({"R1", "N", "R2", "R3"}));
        QVERIFY(ds.RowIsNull(1, 0));
        QCOMPARE(ds.RowValue(2, 0), TVariant(int64_t(2)));
        // Rows outside the shown range, past the end or negative, read as null, whereas a field
        // position outside 0 to 5 raises.
        QCOMPARE(ds.RowDisplayText(9, 1), std::string()); // past the end reads as null
        QVERIFY(ds.RowIsNull(-1, 1));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.RowIsNull(0, 6));
    }

    // The edited row shows its unposted montant (field 3) with the display format, while the other
    // row's null montant shows "". After Cancel the edited row shows its stored null again.
    void shownRowBeingEditedShowsItsNewValues() {
        TMemDataset ds;
        Define(ds);
        ds.FieldByName("montant").SetDisplayFormat("### ### ##0.00");
        Fill(ds, 2);
        ds.First();
        ds.Edit();
        ds.FieldByName("montant").SetAsFloat(1234.5);
        QCOMPARE(ds.RowDisplayText(0, 3), std::string(" 1 234.50"));
        QCOMPARE(ds.RowDisplayText(1, 3), std::string());
        ds.Cancel();
        QCOMPARE(ds.RowDisplayText(0, 3), std::string());
    }

    // A row beside the one being edited or inserted written as a load does:
    // no event, nothing posted, the edit in progress untouched, the key's
    // order kept; the row being edited or inserted, and a value of another
    // kind, are refused.
    void rowWrittenBesideTheCurrentOne() {
        TMemDataset ds;
        Define(ds);
        ds.SetMaxIndexesCount(3);
        ds.AddIndex("code__IdxA", "code");
        Fill(ds, 3);
        ds.SetIndexName("code__IdxA");
        EventLog log;
        log.hook(ds);
        NoteLog notes;
        ds.AttachObserver(&notes);
        ds.First(); // R1, being edited
        ds.Edit();
        ds.FieldByName("nom").SetAsString("typed");
        log.events.clear();
        notes.notes.clear();
        // Under the code index the shown rows are R1, R2, R3, so row 1 is R2. Its code becomes
        // "A2-long", cut to "A2-l", which sorts first once walked. Row 2 is R3 and gets montant 5.
        ds.SetRowValue(1, ds.FieldByName("code").Index(), TVariant("A2-long")); // cut to its size
        ds.SetRowValue(2, ds.FieldByName("montant").Index(), TVariant(5));
        // These writes fire no event and leave the edit open with its typed value, though
        // observers are still told of a data change.
        QCOMPARE(log.events, QStringList());
        QVERIFY(notes.notes.contains("data"));
        QCOMPARE(ds.State(), dsEdit);
        QCOMPARE(ds.FieldByName("nom").AsString(), std::string("typed"));
        // Writing the row being edited, or a text into the integer id, raises.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetRowValue(ds.CurrentRow(), 2, TVariant("x")));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetRowValue(2, ds.FieldByName("id").Index(), TVariant("x")));
        ds.Post();
        // After the post the walk gives A2-l ahead of R1 and R3, with montant 5 on R3 and R1's
        // typed nom.
        QCOMPARE(Walk(ds, "code"), QStringList({"A2-l", "R1", "R3"}));
        QCOMPARE(Walk(ds, "montant"), QStringList({"", "", "5"}));
        QCOMPARE(Walk(ds, "nom"), QStringList({"", "typed", ""}));
        ds.Last();
        // A row being appended is refused the same way.
        ds.Append();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetRowValue(ds.CurrentRow(), 2, TVariant("x")));
        ds.DetachObserver(&notes);
    }

    // The row being edited written as it is stored, as when its stored row
    // changed under the edit: no event runs and its fields keep what is
    // typed; Cancel then brings back the values written, Post the typed
    // ones. A row being inserted has no stored values, a row in browse is
    // written as any other; the index's key and a value of another kind are
    // refused.
    void storedValuesOfTheRowBeingEdited_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("noms");     // by code, after the edit
        QTest::addColumn<QStringList>("montants"); // by code, after the edit
        // Cancel brings back the written stored values: nom "written" and montant 5 on R2. Post
        // keeps the typed nom and the null montant the edit held.
        QTest::newRow("cancelled") << true << QStringList({"", "written", ""}) << QStringList({"", "5", ""});
        QTest::newRow("posted") << false << QStringList({"", "typed", ""}) << QStringList({"", "", ""});
    }
    void storedValuesOfTheRowBeingEdited() {
        QFETCH(bool, cancel);
        QFETCH(QStringList, noms);
        QFETCH(QStringList, montants);
        TMemDataset ds;
        Define(ds);
        ds.SetMaxIndexesCount(3);
        ds.AddIndex("code__IdxA", "code");
        Fill(ds, 3);
        ds.SetIndexName("code__IdxA");
        const int nom = ds.FieldByName("nom").Index();
        const int montant = ds.FieldByName("montant").Index();
        const int code = ds.FieldByName("code").Index();
        // In browse there is no row being edited, so writing a value before edit raises.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetValueBeforeEdit(nom, TVariant("x")));
        // Under the code index, row 1 is R2.
        ds.MoveTo(1); // R2
        ds.Edit();
        ds.FieldByName("nom").SetAsString("typed");
        EventLog log;
        log.hook(ds);
        ds.SetValueBeforeEdit(nom, TVariant("written"));
        ds.SetValueBeforeEdit(montant, TVariant(5));
        QCOMPARE(log.events, QStringList());
        QCOMPARE(ds.State(), dsEdit);
        // Writing stored values leaves the fields as typed: nom is still "typed" and montant still
        // null.
        QCOMPARE(ds.FieldByName("nom").AsString(), std::string("typed"));
        QVERIFY(ds.FieldByName("montant").IsNull());
        QCOMPARE(ds.ValueBeforeEdit(nom), TVariant("written"));
        // A column not written returns the stored value, R2 for code.
        QCOMPARE(ds.ValueBeforeEdit(code), TVariant("R2"));
        // RowValue of the edited row reads its fields, not the stored values.
        QCOMPARE(ds.RowValue(1, nom), TVariant("typed")); // the row shows its fields
        // The current index's key field, a text for a number field and an unknown column are all
        // refused.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetValueBeforeEdit(code, TVariant("R0")));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetValueBeforeEdit(montant, TVariant("x")));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.ValueBeforeEdit(99));
        log.events.clear();
        if (cancel)
            ds.Cancel();
        else
            ds.Post();
        QCOMPARE(Walk(ds, "code"), QStringList({"R1", "R2", "R3"}));
        QCOMPARE(Walk(ds, "nom"), noms);
        QCOMPARE(Walk(ds, "montant"), montants);
        // A row being appended has no stored values, so reading or writing them raises.
        ds.Append();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.ValueBeforeEdit(nom));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetValueBeforeEdit(nom, TVariant("x")));
    }

    // write says whether the new row gets code A, indexed whether the code index is current, and
    // after is the walk once MoveTo has left the new row.
    void moveToFindsItsRowAfterLeavingTheCurrentOne_data() {
        QTest::addColumn<bool>("write");
        QTest::addColumn<bool>("indexed");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("untouched new row dropped") << false << false << QStringList({"R1", "R2", "R3"});
        QTest::newRow("written new row posted") << true << false << QStringList({"R1", "A", "R2", "R3"});
        QTest::newRow("written new row posted by key") << true << true << QStringList({"A", "R1", "R2", "R3"});
    }
    void moveToFindsItsRowAfterLeavingTheCurrentOne() {
        QFETCH(bool, write);
        QFETCH(bool, indexed);
        QFETCH(QStringList, after);
        TMemDataset ds;
        Define(ds);
        ds.SetMaxIndexesCount(3);
        ds.AddIndex("code__IdxA", "code");
        Fill(ds, 3);
        if (indexed) ds.SetIndexName("code__IdxA");
        ds.First();
        ds.Next();
        ds.Insert(); // shown: R1, new, R2, R3
        if (write) ds.FieldByName("code").SetAsString("A");
        // MoveTo(3) means the row shown fourth while the new row was shown, R3. It reaches that
        // row whether the new row is dropped, posted in place at position 1, or posted by key to
        // the top.
        ds.MoveTo(3); // R3 as it was shown
        QCOMPARE(Code(ds), QString("R3"));
        QCOMPARE(ds.State(), dsBrowse);
        QCOMPARE(Walk(ds, "code"), after);
        const int rows = static_cast<int>(after.size());
        // Moving to the row count, one past the last row, raises, and the message names that row
        // and the count (both 3 when the new row was dropped).
        QCOMPARE(ErrorOf([&] { ds.MoveTo(rows); }), StrFmt("Row %d is out of range (%d rows)", rows, rows));
    }

    void reloadInsideBeforeScrollIsKept() {
        // An editor's BeforeScroll handler may refill the record set (after a
        // failed write); the move or delete then keeps what the refill shows.
        TMemDataset ds;
        Define(ds);
        Fill(ds, 4);
        bool reload = true;
        int afterScroll = 0;
        ds.AfterScroll = [&](TDataSet&) { ++afterScroll; };
        // The flag is cleared first because the refill's own Appends fire BeforeScroll again.
        // AfterScroll is unhooked during the refill so afterScroll counts only the outer moves.
        ds.BeforeScroll = [&](TDataSet&) {
            if (!reload) return;
            reload = false;
            auto scroll = ds.AfterScroll;
            ds.AfterScroll = nullptr;
            Fill(ds, 2);
            ds.AfterScroll = scroll;
        };
        // The refill leaves R2 current among two rows; First keeps that row and fires AfterScroll
        // once.
        ds.First();
        QCOMPARE(ds.RecordCount(), 2);
        QCOMPARE(Code(ds), QString("R2")); // where the refill left it
        QCOMPARE(afterScroll, 1);
        ds.First();
        reload = true;
        ds.Delete(); // the refill happens before the removal: nothing of it is removed
        QCOMPARE(ds.RecordCount(), 2);
        QCOMPARE(Walk(ds, "code"), QStringList({"R1", "R2"}));
        ds.First();
        reload = true;
        ds.Next(); // from R1: the refill leaves R2 current and the move stops there
        QCOMPARE(Code(ds), QString("R2"));
        QVERIFY(!ds.Eof());
    }

    void emptyingGivesTheMemoryBack() {
        // A report rebuilt in the same window empties its record set first:
        // the rows it replaces must not stay in the process. (Short texts:
        // the sanitizers keep freed heap memory for a while, not mapped blocks.)
        const auto residentKb = [] {
            // Reads the resident set size in kB from Linux's /proc/self/status; atol skips the
            // spaces after the "VmRSS:" prefix. If the line is missing the lambda returns 0, and
            // the growth check below then fails.
            std::ifstream in("/proc/self/status");
            std::string line;
            while (std::getline(in, line))
                if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
            return 0L;
        };
        TMemDataset ds;
        Define(ds);
        ds.Open();
        const long before = residentKb();
        // Fills 600000 rows of short texts. The fill must grow resident memory by more than 30000
        // kB for the later comparison to mean anything.
        for (int i = 0; i < 600000; ++i) {
            ds.Append();
            ds.FieldByName("id").SetAsInteger(i);
            ds.FieldByName("code").SetAsString("C12");
            ds.FieldByName("nom").SetAsString(StrFmt("name %07d", i));
            ds.Post();
        }
        const long filled = residentKb();
        QVERIFY2(filled - before > 30000, qPrintable(QString("the fill took %1 kB").arg(filled - before)));
        // Close and Open empty the set. What remains above the starting size must be under a third
        // of what the fill added: a 90000 kB fill must leave less than 30000 kB.
        ds.Close();
        ds.Open();
        const long emptied = residentKb();
        QVERIFY2(emptied - before < (filled - before) / 3,
                 qPrintable(QString("%1 kB before, %2 filled, %3 emptied").arg(before).arg(filled).arg(emptied)));
    }

    void largeFillWalkAndIndex() {
        // Enough rows that quadratic work would show as a time-out.
        const int n = 200000;
        TMemDataset ds;
        Define(ds);
        ds.SetMaxIndexesCount(3);
        ds.AddIndex("nom__IdxA", "nom");
        ds.Open();
        // With the index current, each post places its row by key, so the fill performs keyed
        // placement 200000 times.
        ds.SetIndexName("nom__IdxA"); // filled while the index is current
        for (int i = 0; i < n; ++i) {
            ds.Append();
            ds.FieldByName("id").SetAsInteger(i);
            // Names are zero-padded to seven digits, so text order equals numeric order. They
            // arrive in an order other than id order.
            ds.FieldByName("nom").SetAsString(StrFmt("name %07d", (i * 7919) % n));
            ds.Post();
        }
        QCOMPARE(ds.RecordCount(), n);
        ds.First();
        std::string previous;
        int seen = 0;
        // The walk must see every row exactly once, with names never decreasing.
        while (!ds.Eof()) {
            const std::string nom = ds.FieldByName("nom").AsString();
            QVERIFY(previous <= nom);
            previous = nom;
            ++seen;
            ds.Next();
        }
        QCOMPARE(seen, n);
        // Back in stored order, rows stand as appended: id 0 first and n-1 last.
        ds.SetIndexName("");
        ds.First();
        QCOMPARE(ds.FieldByName("id").AsInteger(), 0);
        ds.Last();
        QCOMPARE(ds.FieldByName("id").AsInteger(), n - 1);
    }
};

// Runs the tests without a GUI application object. The moc include supplies the meta-object code
// for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
