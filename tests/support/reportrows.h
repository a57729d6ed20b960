// A report record set as the report tests' tables write it: one line per
// row, "|v0|v1|...|".
#pragma once

#include "dataset.h"
#include "jougenrapdm.h"
#include "sysutils.h"

#include <QString>
#include <QStringList>

#include <cmath>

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

} // namespace tavrel::test
