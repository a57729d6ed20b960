// A record set held in memory only, with a few rows, for the tests of the
// controls and grids that show record sets.
#pragma once

#include "dataset.h"
#include "scripteddialogs.h"

#include <QString>
#include <QStringList>

#include <string>

namespace tavrel::test {

class TMemDataset : public TBufDataset {
protected:
    void InternalInitFieldDefs() override {}
};

// id integer, code string of 20, nom string of 60, montant float, explic memo,
// ifrs string of 1; rows "C1", "C2", ...
struct MemBooks {
    explicit MemBooks(int rows = 3) {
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

// The texts of the messages shown, in order.
inline QStringList Messages(const ScriptedDialogs& d) {
    QStringList out;
    for (const std::string& m : d.messages()) out << QString::fromStdString(m);
    return out;
}

} // namespace tavrel::test
