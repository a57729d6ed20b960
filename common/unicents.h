// Money summed in whole cents. Amounts live as doubles in the file and in the
// record sets, but a double cannot add them exactly (0.3 - 0.1 - 0.2 is not 0),
// so every total, balance and difference a window or a report shows is made
// here: lines that cancel give exactly 0, and a total is the exact sum of the
// stored amounts however many lines it has.
#pragma once

#include <cstdint>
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

    // Inline: the reports add every line of the books, some twice.
    void Add(double amount) {
        // Rounded half away from zero by adding one half, as SQLite's ROUND
        // does, so that a total made here and one made by CentsSumSql agree
        // to the last bit. Below kCountable the cents fit an int64 exactly.
        if (amount > -kCountable && amount < kCountable) {
            const double c = amount * 100.0;
            cents_ += static_cast<int64_t>(c + (c < 0 ? -0.5 : 0.5));
        } else {
            beyond_ += amount;
        }
    }
    TCentsTotal& operator+=(const TCentsTotal& other) {
        cents_ += other.cents_;
        beyond_ += other.beyond_;
        return *this;
    }
    TCentsTotal& operator-=(const TCentsTotal& other) {
        cents_ -= other.cents_;
        beyond_ -= other.beyond_;
        return *this;
    }
    TCentsTotal operator-() const {
        TCentsTotal t;
        t.cents_ = -cents_;
        t.beyond_ = -beyond_;
        return t;
    }
    friend TCentsTotal operator+(TCentsTotal a, const TCentsTotal& b) { return a += b; }
    friend TCentsTotal operator-(TCentsTotal a, const TCentsTotal& b) { return a -= b; }
    // Times +1 or -1, as the reports turn a balance to the side they show.
    TCentsTotal Signed(int sign) const { return sign < 0 ? -*this : *this; }

    // The double nearest the total: what a field holds and a format writes.
    // A zero is 0, never -0.
    double Value() const {
        // One division of exact cents gives the double nearest the decimal
        // amount; adding +0 turns a -0 (a negated empty total) into 0. A
        // total that fits an int64 converts in one instruction.
        const auto small = static_cast<int64_t>(cents_);
        const double cents = small == cents_ ? static_cast<double>(small) : static_cast<double>(cents_);
        return cents / 100.0 + beyond_ + 0.0;
    }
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
