// The journal's save, beside its data module: the two queues (entries, limit
// 10; lines, limit 100) written together, entries before lines, in one
// transaction, so that the file only ever holds whole entries with the total
// of their lines; the batches the file refused kept whole; the lines that wait
// on screen for their account; and the entry's total, counted in whole cents
// in the window and in the file alike.
#pragma once

#include "dataset.h"
#include "sqlitetable3wz.h"
#include "unilistrowact2.h"
#include "unisqlwork.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavrel {

// A total summed in whole cents, so that it shows no binary noise of the
// additions (100 - 99.99 is 0.01) and stays the exact sum of the stored
// amounts however many lines an entry has. An amount too large to be counted
// in cents (only another program can store one) is added as it is.
class TCentsTotal {
public:
    // Beyond this an amount is not counted in cents; far above any typed one.
    static constexpr double kCountable = 1e13;

    void Add(double amount);
    double Value() const;

private:
    __int128 cents_ = 0; // no overflow, however many lines
    double beyond_ = 0;
};

// The statement that stores an entry's total of the lines the file holds, by
// the rule of TCentsTotal.
std::string StoreTotalSql(int32_t entry);

// Lines kept out of the queue because their account could not be looked up,
// as typed, by id, so that a reload shows them again in the order they were
// typed.
class TWaitingLines {
public:
    struct TLine {
        bool isNew = true; // the file does not hold the line
        double stored = 0; // the amount the file (or the queue) holds, when it does
        int32_t jgid = 0;
        std::string code, nom;
        double debit = 0, credit = 0, montant = 0;
    };

    // Keeps the line being posted; `storedAmount` is what the file or the
    // queue holds of it the first time it waits.
    const TLine& Hold(const TDataSet& lines, double storedAmount);
    // Shows a waiting line in the current record of the lines, without its account.
    static void Show(TDataSet& lines, const TLine& line);
    const TLine* Find(int32_t id) const;
    void Forget(int32_t id) { lines_.erase(id); }
    // Forgets the lines of entries the file no longer holds.
    void ForgetEntries(const std::unordered_set<int32_t>& entries);
    bool Holds(int32_t id) const { return lines_.count(id) > 0; }
    bool Empty() const { return lines_.empty(); }
    int32_t Count() const { return static_cast<int32_t>(lines_.size()); }
    const std::map<int32_t, TLine>& All() const { return lines_; }

private:
    std::map<int32_t, TLine> lines_;
};

class TJougenSave {
public:
    TJougenSave();
    void SetDatabase(TSQLiteDatabase& db);

    // Entries: `origin` tells the user's changes from the updates of an
    // entry's total that follow its lines.
    void QueueEntry(int32_t id, const std::string& sql, const std::string& insertText, char action,
                    TChangeOrigin origin);
    // Lines, with the entry they belong to and their account (0 for a delete).
    void QueueLine(int32_t id, int32_t entry, int32_t account, const std::string& sql, const std::string& insertText,
                   char action);

    // What one Store did beside writing.
    struct TResult {
        bool refused = false;        // the file refused the batch: kept queued, said once
        bool entriesFailed = false;  // an entry's statement failed or found no row
        bool linesFailed = false;    // a line's statement failed or found no row
        std::unordered_set<int32_t> goneEntries; // entries the file no longer holds
    };
    // Writes both queues, entries first, in one transaction; says once what
    // the file did not take. A batch the file refused stays queued whole.
    TResult Store();

    const T2ListInsUpdDel& Entries() const { return entries_; }
    const T2ListInsUpdDel& Lines() const { return lines_; }
    bool Empty() const { return entries_.GetNuChanges() == 0 && lines_.GetNuChanges() == 0; }
    // The changes the user made that are queued.
    int32_t TypedChanges() const { return entries_.TypedChanges() + lines_.TypedChanges(); }
    bool HoldsEntry(int32_t id) const { return entries_.HoldsRow(id); }
    bool HoldsLine(int32_t id) const { return lines_.HoldsRow(id); }
    // True when a line not yet written uses the account.
    bool AccountUsed(int32_t account) const;

    // The queues' statement procedures: "BEGIN TRANSACTION" and "COMMIT" open
    // and commit the transaction, any other text runs as it is. A failure is
    // shown with its statement and marks the journal for a reload.
    TStatementProc ExecuteSqlJg{"DB ERROR(TdmJougen.ExecuteSqlJg):", "ERROR(TdmJougen.ExecuteSqlJg):"};
    TStatementProc ExecuteSqlJgli{"DB ERROR(TdmJougen.ExecuteSqlJgli):", "ERROR(TdmJougen.ExecuteSqlJgli):"};

private:
    using TBatch = T2ListInsUpdDel::TBatch;
    using TSkipped = std::unordered_set<const T2insUpdDel*>;

    // Whether the file holds the entry, asked inside the save: a file that
    // cannot answer refuses the save.
    bool EntryInFile(int32_t id);
    // After a refused entry statement: the deletes of lines of an entry whose
    // delete was refused are not written.
    void KeepEntriesWhole(const TBatch& entries, const TBatch& lines, TSkipped& skipped);
    // The lines of entries the file does not hold (another program deleted
    // them, or their insert was refused) are not written; returns the
    // entries gone although this batch did not try to insert them.
    std::unordered_set<int32_t> LeaveOutLinesOfEntriesNotInFile(const TBatch& entries, const TBatch& lines,
                                                                TSkipped& skipped);
    // After a failed statement: each entry whose lines were in the batch gets
    // the total of the lines the file holds.
    void StoreLineTotals(const TBatch& lines);
    // Said once: the entries gone, and the changes whose rows were gone.
    void SayWhatWasNotTaken(const std::unordered_set<int32_t>& linesLeftOut);

    TSQLiteDatabase* db_ = nullptr;
    T2ListInsUpdDel entries_;
    T2ListInsUpdDel lines_;
    // The entry of each line whose change is queued.
    std::unordered_map<int32_t, int32_t> lineEntry_;
    // The account of each line whose insert or update is queued.
    std::unordered_map<int32_t, int32_t> lineAccount_;
};

} // namespace tavrel
