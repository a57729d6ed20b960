// A report record set as the report tests' tables write it: one line per
// row, "|v0|v1|...|".
#pragma once

#include "booksfixture.h"
#include "dataset.h"
#include "jougenrapdm.h"
#include "rapcontrol.h"
#include "sysutils.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <memory>

namespace tavrel::test {

// One value as the tables below write it: amounts with two decimals unless
// they have more, dates as yyyy-mm-dd, null as nothing.
inline QString CellText(const TVariant& v) {
    switch (v.Kind()) {
    case TVariant::vkNull:
        return {};
    case TVariant::vkInteger:
        return QString::number(v.Integer());
    case TVariant::vkFloat: {
        const double d = v.Float();
        return QString::fromStdString(std::round(d * 100) / 100 == d ? FloatToFixed(d, 2)
                                                                     : FloatToStr(d));
    }
    case TVariant::vkDate:
        return QString::fromStdString(YmdText(v.Float()));
    case TVariant::vkString:
        return QString::fromStdString(v.String());
    }
    return {};
}

// Every row as "|v0|v1|...|" over the first `shown` fields; a later (hidden)
// field that holds something is added as "{field=value}".
inline QStringList Rows(const TDataSet& ds, int shown) {
    QStringList out;
    for (int row = 0; row < ds.ShownRowCount(); ++row) {
        QString line = "|";
        for (int f = 0; f < ds.Fields.Count(); ++f) {
            const QString text = CellText(ds.RowValue(row, f));
            if (f < shown)
                line += text + "|";
            else if (!text.isEmpty())
                line += "{" + QString::fromStdString(ds.Fields[f].FieldName()) + "=" + text + "}";
        }
        out << line;
    }
    return out;
}

// Books with a control row for a report period, the given statements run on
// them, and the control record set loaded as a report window loads it.
struct PeriodBooks {
    Books books;
    std::unique_ptr<Txbufdataset> control = CreateRapControl(false);

    PeriodBooks(const QString& entity, const QString& start, const QString& end,
                const QStringList& sql) {
        exec("INSERT INTO control (id, cienom, jgnum, ifrs, datrapdeb, datrapfin) VALUES (1, '" +
             entity + "', 100, 'I', '" + start + "', '" + end + "');");
        for (const QString& s : sql)
            exec(s);
        LoadRapControl(*books.db, *control, false);
    }
    void exec(const QString& sql) { books.db->ExecSQL(sql.toStdString()); }
    TSQLiteDatabase& db() { return *books.db; }
};

inline QString Accounts(const QString& values) {
    return "INSERT INTO comptegl (id, code, nom) VALUES " + values + ";";
}
inline QString Entries(const QString& values) {
    return "INSERT INTO jougen (id, jgdate, jgtype, jgnum, jgexplic) VALUES " + values + ";";
}
inline QString Lines(const QString& values) {
    return "INSERT INTO jougenli (id, glid, montant, jgid) VALUES " + values + ";";
}

} // namespace tavrel::test
