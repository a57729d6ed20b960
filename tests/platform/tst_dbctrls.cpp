// The data-aware controls over a record set: the record set's call for text
// still in an editor.
#include "dataset.h"

#include <QtTest>

#include <functional>
#include <string>
#include <vector>

using namespace tavrel;

namespace {

class TMemDataset : public TBufDataset {
protected:
    void InternalInitFieldDefs() override {}
};

// id integer, code string of 20, nom string of 60, montant float, explic memo,
// ifrs string of 1; rows "C1", "C2", ...
struct Books {
    explicit Books(int rows = 3) {
        ds.FieldDefs.Add("id", ftInteger);
        ds.FieldDefs.Add("code", ftString, 20);
        ds.FieldDefs.Add("nom", ftString, 60);
        ds.FieldDefs.Add("montant", ftFloat);
        ds.FieldDefs.Add("explic", ftMemo);
        ds.FieldDefs.Add("ifrs", ftString, 1);
        ds.CreateDataset();
        Fill(rows);
    }
    void Fill(int rows) {
        ds.Close();
        ds.Open();
        for (int i = 1; i <= rows; ++i) {
            ds.Append();
            ds.FieldByName("id").SetAsInteger(i);
            ds.FieldByName("code").SetAsString("C" + std::to_string(i));
            ds.FieldByName("nom").SetAsString("Name " + std::to_string(i));
            ds.FieldByName("montant").SetAsFloat(i * 100.0);
            ds.FieldByName("ifrs").SetAsString("I");
            ds.Post();
        }
        ds.First();
    }
    QString Stored(int row, const char* field) const {
        return QString::fromStdString(ds.RowDisplayText(row, ds.FieldByName(field).Index()));
    }
    TMemDataset ds;
};

// An editor holding text that it writes when the record set asks for it.
class PendingText : public TDataSetObserver {
public:
    std::string field, text;
    bool pending = false;
    void UpdateRecord(TDataSet& ds) override {
        if (!pending) return;
        ds.FieldByName(field).SetText(text);
        pending = false;
    }
};

} // namespace

class TestDbCtrls : public QObject {
    Q_OBJECT
private slots:
    // ---------------------------------------------------------------- record set

    void pendingTextIsWrittenBeforeThePost_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("seenByBeforePost");
        QTest::addColumn<QString>("storedInRow0");
        QTest::addColumn<bool>("raises");
        QTest::newRow("post") << "post" << "K9" << "K9" << "K9" << false;
        // Without the call the browse-mode check would cancel the row.
        QTest::newRow("leaving the row") << "next" << "K9" << "K9" << "K9" << false;
        QTest::newRow("refused text aborts the post") << "post" << "12a" << "" << "1" << true;
    }
    void pendingTextIsWrittenBeforeThePost() {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, seenByBeforePost);
        QFETCH(QString, storedInRow0);
        QFETCH(bool, raises);
        Books b;
        PendingText editor;
        editor.field = raises ? "id" : "code";
        editor.text = typed.toStdString();
        b.ds.AttachObserver(&editor);
        QString seen;
        b.ds.BeforePost = [&](TDataSet& ds) { seen = QString::fromStdString(ds.FieldByName("code").AsString()); };
        b.ds.Edit();
        editor.pending = true;
        try {
            if (how == "post")
                b.ds.Post();
            else
                b.ds.Next();
            QVERIFY(!raises);
        } catch (const EDatabaseError& e) {
            QVERIFY(raises);
            QCOMPARE(QString::fromStdString(e.Message()), QString("\"12a\" is not a valid integer for field \"id\""));
            QCOMPARE(b.ds.State(), dsEdit);
        }
        QCOMPARE(seen, seenByBeforePost);
        QCOMPARE(b.Stored(0, raises ? "id" : "code"), storedInRow0);
        b.ds.DetachObserver(&editor);
    }
};

QTEST_MAIN(TestDbCtrls)
#include "tst_dbctrls.moc"
