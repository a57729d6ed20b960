#include "unicents.h"

#include "sysutils.h"

#include <cmath>

namespace tavrel {

void TCentsTotal::Add(double amount) {
    if (std::fabs(amount) < kCountable)
        cents_ += std::llround(amount * 100.0);
    else
        beyond_ += amount;
}

TCentsTotal& TCentsTotal::operator+=(const TCentsTotal& other) {
    cents_ += other.cents_;
    beyond_ += other.beyond_;
    return *this;
}

TCentsTotal& TCentsTotal::operator-=(const TCentsTotal& other) {
    cents_ -= other.cents_;
    beyond_ -= other.beyond_;
    return *this;
}

TCentsTotal TCentsTotal::operator-() const {
    TCentsTotal t;
    t.cents_ = -cents_;
    t.beyond_ = -beyond_;
    return t;
}

double TCentsTotal::Value() const {
    // One division of exact cents gives the double nearest the decimal
    // amount; adding +0 turns a -0 (a negated empty total) into 0.
    return static_cast<double>(cents_) / 100.0 + beyond_ + 0.0;
}

std::string CentsSumSql(const std::string& c) {
    // TOTAL, not SUM: cents summed as doubles stay exact far beyond any real
    // books, where a sum of integers that overflows is an error in SQLite. No
    // abs(): it raises on the smallest integer another program may store.
    const std::string limit = StrFmt("%.0f", TCentsTotal::kCountable);
    return "TOTAL(CASE WHEN " + c + ">-" + limit + " AND " + c + "<" + limit + " THEN ROUND(" + c +
           "*100) END)/100.0+TOTAL(CASE WHEN " + c + "<=-" + limit + " OR " + c + ">=" + limit + " THEN " + c +
           " END)";
}

} // namespace tavrel
