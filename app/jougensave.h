// The journal's save, beside its data module: the two queues (entries, limit
// 10; lines, limit 100) written together, entries before lines, in one
// transaction, so that the file only ever holds whole entries with the total
// of their lines; the batches the file refused kept whole; the lines that wait
// on screen for their account; and the entry's total, counted in whole cents
// in the window and in the file alike.
#pragma once

#include "dataset.h"
#include "sqlitetable3wz.h"
#include "unicents.h"
#include "unilistrowact2.h"
#include "unisqlwork.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavrel {

// The statement that stores an entry's total of the lines the file holds, by
// the rule of TCentsTotal.
std::string StoreTotalSql(int32_t entry);

// The INSERT of a journal line; `amount` as written into SQL.
std::string LineInsertSql(int32_t id, int32_t glid, const std::string& amount, int32_t jgid);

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
        // The file no longer holds its account under the code typed; else
        // the account could not be looked up.
        bool accountGone = false;
    };

    // Keeps the line being posted; `storedAmount` is what the file or the
    // queue holds of it the first time it waits.
    const TLine& Hold(const TDataSet& lines, double storedAmount);
    // Keeps a line the save left out, as it was queued.
    void Hold(int32_t id, const TLine& line) { lines_[id] = line; }
    // The lines of an entry stored under a new id follow it.
    void MoveEntry(int32_t from, int32_t to);
    // Each line waiting to be looked up whose code names an account this
    // program changed takes the account's code and name as the file holds
    // them now.
    void FollowCodes(
        const std::function<std::optional<std::pair<std::string, std::string>>(const std::string& code)>& account);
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

    // Entries, with the numbers the window knows the entry by (as shown, and
    // as the change writes it): `origin` tells the user's changes from the
    // updates of an entry's total that follow its lines.
    void QueueEntry(int32_t id, std::initializer_list<int32_t> numbers, const std::string& sql,
                    const std::string& insertText, char action, TChangeOrigin origin);
    // A line's change and what the save checks before it writes it.
    struct TLineChange {
        int32_t id = 0;
        int32_t entry = 0;       // the entry it was typed in
        int32_t entryNumber = 0; // that entry's number as the window shows it
        int32_t account = 0;     // 0 for a delete
        std::string code;        // the account's code, as typed
        double amount = 0;
    };
    void QueueLine(const TLineChange& line, const std::string& sql, const std::string& insertText, char action);
    // Entries and lines of the window a new id given at a save must not take:
    // the rows it shows (the file may no longer hold them), and lines not yet
    // in the file nor queued (waiting for their account).
    void SetWindowRows(const TDataSet& entries, const TDataSet& lines, TIdWaiting waitingLines) {
        ExecuteSqlJg.SetShown(&entries);
        ExecuteSqlJgli.SetShown(&lines);
        ExecuteSqlJgli.SetWaiting(std::move(waitingLines));
    }

    // What one Store did beside writing.
    struct TResult {
        bool refused = false;        // the file refused the batch: kept queued, said once
        bool entriesFailed = false;  // an entry's statement failed or found no row
        bool linesFailed = false;    // a line's statement failed or found no row
        std::unordered_set<int32_t> goneEntries; // entries the file no longer holds
        // New entries taken off the screen: another program holds their id
        // and no new one could be given.
        std::unordered_set<int32_t> lostEntries;
        // New rows stored under a new id, by the id the window gave them.
        std::unordered_map<int32_t, int32_t> movedEntries, movedLines;
        // Lines left out because the file no longer holds their account under
        // the code typed, by id: they wait on screen.
        std::map<int32_t, TWaitingLines::TLine> withoutAccount;
        bool Reload() const {
            return entriesFailed || linesFailed || !goneEntries.empty() || !lostEntries.empty() || !movedEntries.empty() ||
                   !movedLines.empty() || !withoutAccount.empty();
        }
    };
    // Writes both queues, entries first, in one transaction; says once what
    // the file did not take. A batch the file refused stays queued whole; a
    // new entry the file did not take stays queued with its lines.
    TResult Store();

    const T2ListInsUpdDel& Entries() const { return entries_; }
    const T2ListInsUpdDel& Lines() const { return lines_; }
    bool Empty() const { return entries_.GetNuChanges() == 0 && lines_.GetNuChanges() == 0; }
    // The changes the user made that are queued.
    int32_t TypedChanges() const { return entries_.TypedChanges() + lines_.TypedChanges(); }
    bool HoldsEntry(int32_t id) const { return entries_.HoldsRow(id); }
    bool HoldsLine(int32_t id) const { return lines_.HoldsRow(id); }
    // The entry is new: its INSERT waits in the queue.
    bool HoldsNewEntry(int32_t id) const { return entries_.HoldsNewRow(id); }
    // True when a line not yet written uses the account.
    bool AccountUsed(int32_t account) const;
    // The queued lines on an account this program changed take its code as
    // the file holds it now (`code` gives it, or nothing when the line shows
    // another code than the one the account had), so that the save stores
    // them on it.
    void FollowAccounts(
        const std::function<std::optional<std::string>(int32_t account, const std::string& code)>& code);

    // The queues' statement procedures: "BEGIN TRANSACTION" and "COMMIT" open
    // and commit the transaction, any other text runs as it is. A failure is
    // shown with its statement and marks the journal for a reload.
    TStatementProc ExecuteSqlJg{"DB ERROR(TdmJougen.ExecuteSqlJg):", "ERROR(TdmJougen.ExecuteSqlJg):"};
    TStatementProc ExecuteSqlJgli{"DB ERROR(TdmJougen.ExecuteSqlJgli):", "ERROR(TdmJougen.ExecuteSqlJgli):"};

private:
    using TBatch = T2ListInsUpdDel::TBatch;
    using TSkipped = std::unordered_set<const T2insUpdDel*>;

    // Whether the file holds the entry as this window knows it (under a
    // number the window gave it, not only some row with its id), asked inside
    // the save: a file that cannot answer refuses the save.
    bool EntryInFile(int32_t id);
    void KnowNumber(int32_t entry, int32_t number);
    // After a refused entry statement: the deletes of lines of an entry whose
    // delete was refused are not written.
    void KeepEntriesWhole(const TBatch& entries, const TBatch& lines, TSkipped& skipped);
    // Whether the file holds, as the window shows them, the stored entries
    // the batch changes or adds lines to; asked before any entry is written.
    std::unordered_map<int32_t, bool> EntriesAsShown(const TBatch& entries, const TBatch& lines);
    // The lines of entries the file does not hold as the window shows them
    // (another program deleted or replaced them) or did not take (kept) are
    // not written; returns the entries gone.
    std::unordered_set<int32_t> LeaveOutLinesOfEntriesNotInFile(const TBatch& lines,
                                                                const std::unordered_map<int32_t, bool>& asShown,
                                                                TSkipped& skipped);
    // The lines whose account the file no longer holds under the code typed
    // are not written: they wait, as they were queued.
    std::map<int32_t, TWaitingLines::TLine> LeaveOutLinesWithoutTheirAccount(const TBatch& lines, TSkipped& skipped);
    // The text a line's change runs as, or waits as: a new line of an entry
    // stored or kept under a new id goes under that id.
    std::string LineText(const T2insUpdDel& change) const;
    // The changes a save could not store that stay queued: new entries and
    // changes the file did not take, with the lines of those entries, and the
    // lines it did not take.
    void KeepWhatWasNotTaken(TBatch& entries, TBatch& lines, const TSkipped& skipped);
    // After a failed statement: each entry whose lines were in the batch gets
    // the total of the lines the file holds.
    void StoreLineTotals(const TBatch& lines);
    // Said once: the entries gone, and the changes whose rows were gone.
    void SayWhatWasNotTaken(const std::unordered_set<int32_t>& linesLeftOut,
                            const std::map<int32_t, TWaitingLines::TLine>& withoutAccount);
    // What became of an entry the file did not take, for its message.
    std::string KeptEntryText(int32_t entry, TKept kind) const;

    TSQLiteDatabase* db_ = nullptr;
    T2ListInsUpdDel entries_;
    T2ListInsUpdDel lines_;
    // Each line whose change is queued, as last queued (its account is 0
    // once its delete is queued).
    std::unordered_map<int32_t, TLineChange> queuedLines_;
    // The numbers under which the window knows each entry whose changes are queued.
    std::unordered_map<int32_t, std::vector<int32_t>> entryNumbers_;
    // Entries whose update a save did not write: the file holds another row
    // under their id, or none.
    std::unordered_set<int32_t> entriesNotAsShown_;
};

} // namespace tavrel
