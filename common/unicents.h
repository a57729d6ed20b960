// Money summed in whole cents. Amounts live as doubles in the file and in the
// record sets, but a double cannot add them exactly (0.3 - 0.1 - 0.2 is not 0),
// so every total, balance and difference a window or a report shows is made
// here: lines that cancel give exactly 0, and a total is the exact sum of the
// stored amounts however many lines it has.
#pragma once

#include <string>

namespace tavrel {

class TCentsTotal {
public:
    // Beyond this an amount is not counted in cents but added as it is; far
    // above any typed amount (only another program can store one).
    static constexpr double kCountable = 1e13;

    TCentsTotal() = default;
    // The amount rounded to the cent.
    static TCentsTotal Of(double amount) {
        TCentsTotal t;
        t.Add(amount);
        return t;
    }

    void Add(double amount);
    TCentsTotal& operator+=(const TCentsTotal& other);
    TCentsTotal& operator-=(const TCentsTotal& other);
    TCentsTotal operator-() const;
    friend TCentsTotal operator+(TCentsTotal a, const TCentsTotal& b) { return a += b; }
    friend TCentsTotal operator-(TCentsTotal a, const TCentsTotal& b) { return a -= b; }
    // Times +1 or -1, as the reports turn a balance to the side they show.
    TCentsTotal Signed(int sign) const { return sign < 0 ? -*this : *this; }

    // The double nearest the total: what a field holds and a format writes.
    // A zero is 0, never -0.
    double Value() const;
    // Zero as Value() is: amounts beyond the cents may cancel counted ones.
    bool IsZero() const { return Value() == 0; }
    bool Negative() const { return Value() < 0; }

private:
    __int128 cents_ = 0; // no overflow, however many lines
    double beyond_ = 0;
};

// The SQL expression that sums a column of amounts by the rule of
// TCentsTotal: what the file's own entry totals hold.
std::string CentsSumSql(const std::string& column);

} // namespace tavrel
