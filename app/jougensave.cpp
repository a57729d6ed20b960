#include "jougensave.h"

#include "dialogs.h"

#include <cmath>

namespace tavrel {

namespace {

// The limits at which the queues are written.
constexpr int32_t kEntriesLimit = 10;
constexpr int32_t kLinesLimit = 100;

const char* const kEntryGoneText =
    "The entry is no longer in the file (another program deleted it): its new lines are not stored.";

} // namespace

// ---------------------------------------------------------------- totals

void TCentsTotal::Add(double amount) {
    if (std::fabs(amount) < kCountable)
        cents_ += std::llround(amount * 100.0);
    else
        beyond_ += amount;
}

double TCentsTotal::Value() const { return static_cast<double>(cents_) / 100.0 + beyond_; }

std::string StoreTotalSql(int32_t entry) {
    // TOTAL, not SUM: a sum of integers that overflows is an error in SQLite,
    // and cents summed as doubles stay exact far beyond any real entry.
    const std::string countable = StrFmt("%.0f", TCentsTotal::kCountable);
    return StrFmt("UPDATE jougen SET jgdtct=(SELECT TOTAL(CASE WHEN abs(montant)<%s THEN ROUND(montant*100) END)/100.0"
                  "+TOTAL(CASE WHEN abs(montant)>=%s THEN montant END) FROM jougenli WHERE jgid=%d) WHERE id=%d;",
                  countable.c_str(), countable.c_str(), entry, entry);
}

// ---------------------------------------------------------------- waiting lines

const TWaitingLines::TLine& TWaitingLines::Hold(const TDataSet& ds, double storedAmount) {
    auto [it, first] = lines_.try_emplace(ds.FieldByName("id").AsInteger());
    TLine& line = it->second;
    if (first) {
        // What the file or the queue holds of it stays what the total counts.
        line.isNew = ds.State() == dsInsert;
        line.stored = line.isNew ? 0.0 : storedAmount;
    }
    line.jgid = ds.FieldByName("jgid").AsInteger();
    line.code = ds.FieldByName("code").AsString();
    line.nom = ds.FieldByName("nom").AsString();
    line.debit = ds.FieldByName("debit").AsFloat();
    line.credit = ds.FieldByName("credit").AsFloat();
    line.montant = ds.FieldByName("montant").AsFloat();
    return line;
}

void TWaitingLines::Show(TDataSet& ds, const TLine& line) {
    ds.FieldByName("glid").SetAsInteger(0);
    ds.FieldByName("code").SetAsString(line.code);
    ds.FieldByName("nom").SetAsString(line.nom);
    ds.FieldByName("montant").SetAsFloat(line.montant);
    ds.FieldByName("jgid").SetAsInteger(line.jgid);
    ds.FieldByName("debit").SetAsFloat(line.debit);
    ds.FieldByName("credit").SetAsFloat(line.credit);
}

const TWaitingLines::TLine* TWaitingLines::Find(int32_t id) const {
    const auto it = lines_.find(id);
    return it == lines_.end() ? nullptr : &it->second;
}

void TWaitingLines::ForgetEntries(const std::unordered_set<int32_t>& entries) {
    std::erase_if(lines_, [&](const auto& line) { return entries.count(line.second.jgid) > 0; });
}

// ---------------------------------------------------------------- save

TJougenSave::TJougenSave() {
    entries_.MaxChanges = kEntriesLimit;
    lines_.MaxChanges = kLinesLimit;
    // A queue that ran by itself could store lines before their entry, or an
    // entry's total without its lines: Store writes both.
    entries_.RunAtLimit = false;
    lines_.RunAtLimit = false;
}

void TJougenSave::SetDatabase(TSQLiteDatabase& db) {
    db_ = &db;
    ExecuteSqlJg.SetDatabase(&db);
    ExecuteSqlJgli.SetDatabase(&db);
    ExecuteSqlJg.SetCounter(TCounter::idjougen);
    ExecuteSqlJgli.SetCounter(TCounter::idjougenli);
}

void TJougenSave::QueueEntry(int32_t id, const std::string& sql, const std::string& insertText, char action,
                             TChangeOrigin origin) {
    entries_.Add(id, sql, insertText, action, ExecuteSqlJg.Proc(), origin);
}

void TJougenSave::QueueLine(int32_t id, int32_t entry, int32_t account, const std::string& sql,
                            const std::string& insertText, char action) {
    lineEntry_[id] = entry;
    // The file's own check sees a stored line until its delete is written.
    if (action == 'D')
        lineAccount_.erase(id);
    else
        lineAccount_[id] = account;
    lines_.Add(id, sql, insertText, action, ExecuteSqlJgli.Proc());
}

bool TJougenSave::AccountUsed(int32_t account) const {
    if (account <= 0) return false;
    for (const auto& [line, used] : lineAccount_)
        if (used == account) return true;
    return false;
}

TJougenSave::TResult TJougenSave::Store() {
    TResult result;
    ExecuteSqlJg.ClearFailed();
    ExecuteSqlJgli.ClearFailed();
    if (Empty()) return result;
    TBatch entries = entries_.TakeBatch();
    TBatch lines = lines_.TakeBatch();
    // Changes not to write in this run; the batches keep them, so that a
    // refused save puts back every change it had.
    TSkipped skipped;
    std::unordered_set<int32_t> linesLeftOut;
    const auto keepQueued = [&] {
        entries_.PutBack(std::move(entries));
        lines_.PutBack(std::move(lines));
    };
    try {
        ExecuteSqlJg.Run("BEGIN TRANSACTION");
        const auto deletedEntries = T2ListInsUpdDel::RowsDeletedBy(entries);
        for (const auto& c : entries) {
            ExecuteSqlJg.Run(c->SqlText);
            ExecuteSqlJg.Sent(*c, deletedEntries.count(c->RowId) > 0);
        }
        if (ExecuteSqlJg.Failed()) KeepEntriesWhole(entries, lines, skipped);
        linesLeftOut = LeaveOutLinesOfEntriesNotInFile(entries, lines, skipped);
        const auto deletedLines = T2ListInsUpdDel::RowsDeletedBy(lines);
        for (const auto& c : lines) {
            if (skipped.count(c.get())) continue;
            ExecuteSqlJgli.Run(c->SqlText);
            ExecuteSqlJgli.Sent(*c, deletedLines.count(c->RowId) > 0);
        }
        if (ExecuteSqlJg.Failed() || ExecuteSqlJgli.Failed()) StoreLineTotals(lines);
        ExecuteSqlJg.KeepCounterAhead(); // the COMMIT goes through the lines' procedure
        ExecuteSqlJgli.Run("COMMIT");
    } catch (const EBatchRefused&) {
        keepQueued(); // rolled back and said: everything stays queued, and on screen
        result.refused = true;
        return result;
    } catch (...) {
        if (db_) RollbackOpenTransaction(*db_);
        keepQueued();
        throw;
    }
    if (lines_.GetNuChanges() == 0) {
        lineEntry_.clear();
        lineAccount_.clear();
    }
    result.entriesFailed = ExecuteSqlJg.Failed();
    result.linesFailed = ExecuteSqlJgli.Failed();
    result.goneEntries = linesLeftOut;
    result.goneEntries.insert(ExecuteSqlJg.RowsGone().begin(), ExecuteSqlJg.RowsGone().end());
    SayWhatWasNotTaken(linesLeftOut);
    return result;
}

void TJougenSave::SayWhatWasNotTaken(const std::unordered_set<int32_t>& linesLeftOut) {
    std::string text = linesLeftOut.empty() ? std::string() : kEntryGoneText;
    // An entry gone is said once, with its lines.
    int32_t changes = static_cast<int32_t>(ExecuteSqlJgli.RowsGone().size());
    for (const int32_t entry : ExecuteSqlJg.RowsGone())
        if (!linesLeftOut.count(entry)) ++changes;
    if (changes > 0) text += (text.empty() ? "" : "\r\n\r\n") + RowsGoneText(changes);
    if (!text.empty()) ShowMessage(text);
}

bool TJougenSave::EntryInFile(int32_t id) {
    return !ExecuteSqlJg.Query(StrFmt("SELECT id FROM jougen WHERE id=%d;", id))->Eof();
}

void TJougenSave::KeepEntriesWhole(const TBatch& entries, const TBatch& lines, TSkipped& skipped) {
    std::unordered_set<int32_t> notDeleted;
    for (const auto& c : entries)
        if (c->Action == 'D' && EntryInFile(c->RowId)) notDeleted.insert(c->RowId);
    if (notDeleted.empty()) return;
    for (const auto& c : lines) {
        const auto it = lineEntry_.find(c->RowId);
        if (c->Action == 'D' && it != lineEntry_.end() && notDeleted.count(it->second)) skipped.insert(c.get());
    }
}

std::unordered_set<int32_t> TJougenSave::LeaveOutLinesOfEntriesNotInFile(const TBatch& entries, const TBatch& lines,
                                                                         TSkipped& skipped) {
    std::unordered_map<int32_t, bool> inFile;
    for (const auto& c : lines) {
        if (c->Action == 'D') continue;
        const auto it = lineEntry_.find(c->RowId);
        if (it == lineEntry_.end()) continue;
        auto known = inFile.find(it->second);
        if (known == inFile.end()) known = inFile.emplace(it->second, EntryInFile(it->second)).first;
        if (!known->second) skipped.insert(c.get());
    }
    std::unordered_set<int32_t> gone;
    for (const auto& [entry, held] : inFile)
        if (!held) gone.insert(entry);
    // An insert refused in this batch was said with its statement.
    for (const auto& c : entries)
        if (c->Action == 'I') gone.erase(c->RowId);
    return gone;
}

void TJougenSave::StoreLineTotals(const TBatch& lines) {
    std::unordered_set<int32_t> touched;
    for (const auto& c : lines) {
        const auto it = lineEntry_.find(c->RowId);
        if (it != lineEntry_.end()) touched.insert(it->second);
    }
    for (const int32_t entry : touched) ExecuteSqlJg.Run(StoreTotalSql(entry));
}

} // namespace tavrel
