/*
 * Queues journal entries and their lines, then writes both queues in one transaction through two
 * statement procedures. Store takes both batches and first checks which stored entries still carry
 * a number the window knows (EntriesAsShown, EntryInFile). It then sends the entries, leaves out
 * the lines whose entry is gone, not taken, or whose account code changed, and sends the rest,
 * rewriting new lines onto an entry's new id. If any statement failed or a line was held back, it
 * recounts the totals, then commits. KeepWhatWasNotTaken puts back what was not written and
 * re-keys queuedLines_ and entryNumbers_, which QueueEntry and QueueLine fill and Store clears
 * only once both queues are empty. SetDatabase must come before Store, because the message
 * callbacks and the checks query db_.
 */
#include "jougensave.h"

#include "dialogs.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace tavrel {

namespace {

// The limits at which the queues are written.
constexpr int32_t kEntriesLimit = 10;
constexpr int32_t kLinesLimit = 100;

// Said once by SayWhatWasNotTaken when any line was left out because its entry is gone, however
// many entries that is.
const char* const kEntryGoneText =
    "The entry is no longer in the file as this window shows it (another program deleted or replaced it): its new "
    "lines are not stored.";

} // namespace

// ---------------------------------------------------------------- totals

std::string StoreTotalSql(int32_t entry) {
    // The entry id is used twice, for the lines summed and for the row updated: entry 7 gives
    // "...WHERE jgid=7) WHERE id=7;".
    return StrFmt("UPDATE jougen SET jgdtct=(SELECT %s FROM jougenli WHERE jgid=%d) WHERE id=%d;",
                  CentsSumSql("montant").c_str(), entry, entry);
}

std::string LineInsertSql(int32_t id, int32_t glid, const std::string& amount, int32_t jgid) {
    // `amount` goes in unquoted, so it must already be a numeric literal; LineText passes
    // FloatToFixed with 2 decimals, such as "12.50".
    return StrFmt("INSERT INTO jougenli (id,glid,montant,jgid) VALUES (%d, %d, %s, %d);", id, glid, amount.c_str(),
                  jgid);
}

// ---------------------------------------------------------------- waiting lines

const TWaitingLines::TLine& TWaitingLines::Hold(const TDataSet& ds, double storedAmount) {
    // Keyed by the record's id: holding the same line again keeps the isNew and stored of its
    // first hold and refreshes only the shown fields.
    auto [it, first] = lines_.try_emplace(ds.FieldByName("id").AsInteger());
    TLine& line = it->second;
    if (first) {
        // What the file or the queue holds of it stays what the total counts.
        line.isNew = ds.State() == dsInsert;
        line.stored = line.isNew ? 0.0 : storedAmount;
    }
    // FollowCodes updates only lines held with this flag false; LeaveOutLinesWithoutTheirAccount
    // builds its lines with it true.
    line.accountGone = false; // held now because the chart could not be read
    line.jgid = ds.FieldByName("jgid").AsInteger();
    line.code = ds.FieldByName("code").AsString();
    line.nom = ds.FieldByName("nom").AsString();
    line.debit = ds.FieldByName("debit").AsFloat();
    line.credit = ds.FieldByName("credit").AsFloat();
    line.montant = ds.FieldByName("montant").AsFloat();
    return line;
}

void TWaitingLines::Show(TDataSet& ds, const TLine& line) {
    // glid is written as 0, so the waiting line shows no account; code and nom carry what was
    // typed.
    ds.FieldByName("glid").SetAsInteger(0);
    ds.FieldByName("code").SetAsString(line.code);
    ds.FieldByName("nom").SetAsString(line.nom);
    ds.FieldByName("montant").SetAsFloat(line.montant);
    ds.FieldByName("jgid").SetAsInteger(line.jgid);
    ds.FieldByName("debit").SetAsFloat(line.debit);
    ds.FieldByName("credit").SetAsFloat(line.credit);
}

// The pointer points into the map and stays valid until that id is erased.
const TWaitingLines::TLine* TWaitingLines::Find(int32_t id) const {
    const auto it = lines_.find(id);
    return it == lines_.end() ? nullptr : &it->second;
}

// Only the entry id of each matching line changes; the lines keep their own ids.
void TWaitingLines::MoveEntry(int32_t from, int32_t to) {
    for (auto& [id, line] : lines_)
        if (line.jgid == from) line.jgid = to;
}

// A nullopt from `account` leaves the line's code and name as they are.
void TWaitingLines::FollowCodes(
    const std::function<std::optional<std::pair<std::string, std::string>>(const std::string& code)>& account) {
    // A line whose account another program changed waits for the user.
    for (auto& [id, line] : lines_)
        if (!line.accountGone)
            if (const auto now = account(line.code)) std::tie(line.code, line.nom) = *now;
}

void TWaitingLines::ForgetEntries(const std::unordered_set<int32_t>& entries) {
    // Removes every waiting line whose jgid is in the set; lines of other entries stay.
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

// Must run before Store: the KeptText callbacks and EntryInFile read db_ and query through these
// procedures.
void TJougenSave::SetDatabase(TSQLiteDatabase& db) {
    db_ = &db;
    ExecuteSqlJg.SetDatabase(&db);
    ExecuteSqlJgli.SetDatabase(&db);
    ExecuteSqlJg.SetCounter(TCounter::idjougen);
    ExecuteSqlJgli.SetCounter(TCounter::idjougenli);
    // One transaction holds both batches: their messages come after it, in order.
    ExecuteSqlJgli.ShareMessagesWith(ExecuteSqlJg);
    // The procedures call KeptText to word the message for a change they did not store.
    ExecuteSqlJg.KeptText = [this](int32_t entry, TKept kind) { return KeptEntryText(entry, kind); };
    ExecuteSqlJgli.KeptText = [this](int32_t line, TKept kind) {
        const auto quoted = [](const std::string& code) { return "\"" + code + "\""; };
        // The line is named by the code last queued for it; a line with no queued record is just
        // "line".
        const auto it = queuedLines_.find(line);
        const std::string code = it == queuedLines_.end() ? std::string() : it->second.code;
        std::string named = code.empty() ? std::string() : quoted(code);
        if (kind == TKept::Change) {
            // A stored line by the account the file holds it on, and the one typed over it.
            const std::string stored = StoredText(
                *db_, StrFmt("SELECT c.code FROM jougenli AS j JOIN comptegl AS c ON j.glid=c.id WHERE j.id=%d;", line),
                std::string());
            // With no typed code, the stored code stands for both, e.g. stored 411 and typed 401
            // give StoredAndTyped("\"411\"", "\"401\"").
            if (!stored.empty()) named = StoredAndTyped(quoted(stored), named.empty() ? quoted(stored) : named);
        }
        const std::string row = named.empty() ? std::string("line") : "line of account " + named;
        if (kind == TKept::Lost) return KeptRowText(kind, row);
        return (kind == TKept::NewRow ? "The new " : "The change of the ") + row +
               " is not stored: it stays on screen as typed, and is saved again with its entry.";
    };
}

std::string TJougenSave::KeptEntryText(int32_t entry, TKept kind) const {
    // The typed number is the last one KnowNumber recorded: numbers {12, 15} give "entry 15".
    const auto numbers = entryNumbers_.find(entry);
    const std::string typed = numbers == entryNumbers_.end() || numbers->second.empty()
                                  ? std::string()
                                  : std::to_string(numbers->second.back());
    std::string name = typed.empty() ? std::string("entry") : "entry " + typed;
    if (kind == TKept::Change) {
        // Named by the number the file holds, and the one typed over it.
        const std::string stored =
            StoredText(*db_, StrFmt("SELECT jgnum FROM jougen WHERE id=%d;", ExecuteSqlJg.IdOf(entry)), typed);
        if (!stored.empty()) name = "entry " + StoredAndTyped(stored, typed.empty() ? stored : typed);
        return "The change of " + name +
               " is not stored: it stays on screen as typed, and is saved when the entry is left once the file "
               "takes it.";
    }
    // Queued deletes have account 0 (QueueLine), so only the lines still typed are counted.
    int32_t lines = 0; // its lines typed and not deleted: all are new, as it is
    for (const auto& [id, line] : queuedLines_)
        if (line.entry == entry && line.account > 0) ++lines;
    // 0 lines give "", 1 gives " and its line", 3 give " and its 3 lines".
    const std::string withLines = lines == 0 ? std::string() : lines == 1 ? " and its line" : StrFmt(" and its %d lines", lines);
    if (kind == TKept::Lost)
        return "The new " + name + withLines + (lines == 0 ? " is" : " are") +
               " not stored and taken off the screen: another program stored an entry of its own under its id, and "
               "no new id can be given.";
    if (lines == 0)
        return "The new " + name +
               " is not stored: it stays on screen as typed, and is saved when it is left once the file takes it.";
    return "The new " + name + withLines +
           " are not stored: they stay on screen as typed, and are saved when the entry is left once the file takes "
           "them.";
}

void TJougenSave::KnowNumber(int32_t entry, int32_t number) {
    // Numbers are kept unique in the order first known, so back() is the latest one.
    std::vector<int32_t>& numbers = entryNumbers_[entry];
    if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
}

void TJougenSave::QueueEntry(int32_t id, std::initializer_list<int32_t> numbers, const std::string& sql,
                             const std::string& insertText, char action, TChangeOrigin origin) {
    // Numbers of 0 or less are not recorded, so they can never match a stored jgnum in
    // EntryInFile.
    for (const int32_t number : numbers)
        if (number > 0) KnowNumber(id, number);
    entries_.Add(id, sql, insertText, action, ExecuteSqlJg.Proc(), origin);
}

void TJougenSave::QueueLine(const TLineChange& line, const std::string& sql, const std::string& insertText,
                            char action) {
    // Queuing the same line again overwrites its record with the newest change.
    TLineChange& queued = queuedLines_[line.id];
    queued = line;
    // The file's own check sees a stored line until its delete is written.
    if (action == 'D') queued.account = 0;
    if (line.entryNumber > 0) KnowNumber(line.entry, line.entryNumber);
    lines_.Add(line.id, sql, insertText, action, ExecuteSqlJgli.Proc());
}

void TJougenSave::FollowAccounts(
    const std::function<std::optional<std::string>(int32_t account, const std::string& code)>& code) {
    for (auto& [id, line] : queuedLines_)
        if (line.account > 0)
            if (const auto now = code(line.account, line.code)) line.code = *now;
}

bool TJougenSave::AccountUsed(int32_t account) const {
    // Queued deletes have account 0, so they never count as a use.
    if (account <= 0) return false;
    for (const auto& [id, line] : queuedLines_)
        if (line.account == account) return true;
    return false;
}

TJougenSave::TResult TJougenSave::Store() {
    TResult result;
    // Failures are cleared before the empty check, so Failed() only ever reports this run.
    ExecuteSqlJg.ClearFailed();
    ExecuteSqlJgli.ClearFailed();
    if (Empty()) return result;
    // Taking the batches empties both queues: every path below must put them back, whole or in
    // part.
    TBatch entries = entries_.TakeBatch();
    TBatch lines = lines_.TakeBatch();
    // Changes not to write in this run; the batches keep them, so that a
    // refused save puts back every change it had.
    TSkipped skipped;
    std::unordered_set<int32_t> linesLeftOut;
    // A member, not a local, because SayWhatWasNotTaken reads it after the commit.
    entriesNotAsShown_.clear();
    const auto keepQueued = [&] {
        entries_.PutBack(std::move(entries));
        lines_.PutBack(std::move(lines));
    };
    try {
        ExecuteSqlJg.Run("BEGIN TRANSACTION");
        ExecuteSqlJg.Prepare(entries);
        // Asked before any entry is written: a whole-row write would make
        // another program's row look like the window's entry.
        const std::unordered_map<int32_t, bool> asShown = EntriesAsShown(entries, lines);
        // Send is told whether the same batch also deletes that row.
        const auto deletedEntries = T2ListInsUpdDel::RowsDeletedBy(entries);
        for (const auto& c : entries) {
            const auto shown = asShown.find(c->RowId);
            // Inserts are always sent, and so is any change with no answer in asShown; of the
            // changes found not as shown, only updates are reported.
            if (c->Action != 'I' && shown != asShown.end() && !shown->second) {
                // Not the entry the window shows: nothing of it is written.
                if (c->Action == 'U') entriesNotAsShown_.insert(c->RowId);
                continue;
            }
            ExecuteSqlJg.Send(*c, deletedEntries.count(c->RowId) > 0);
        }
        // Runs only when an entry statement failed: a refused entry delete must not lose its
        // lines.
        if (ExecuteSqlJg.Failed()) KeepEntriesWhole(entries, lines, skipped);
        // Comes after the entries are sent, because KeptNew and Lost are only known then.
        linesLeftOut = LeaveOutLinesOfEntriesNotInFile(lines, asShown, skipped);
        result.withoutAccount = LeaveOutLinesWithoutTheirAccount(lines, skipped);
        ExecuteSqlJgli.Prepare(lines);
        const auto deletedLines = T2ListInsUpdDel::RowsDeletedBy(lines);
        for (const auto& c : lines) {
            // Skipped lines stay in the batch; KeepWhatWasNotTaken decides whether they are queued
            // again.
            if (skipped.count(c.get())) continue;
            ExecuteSqlJgli.SendText(*c, deletedLines.count(c->RowId) > 0, LineText(*c));
        }
        // When every statement went through and no line waits for its account, no total is
        // recounted here.
        if (ExecuteSqlJg.Failed() || ExecuteSqlJgli.Failed() || !result.withoutAccount.empty()) StoreLineTotals(lines);
        ExecuteSqlJg.KeepCounterAhead(); // the COMMIT goes through the lines' procedure
        ExecuteSqlJgli.Run("COMMIT");
    } catch (const EBatchRefused&) {
        // No KeepWhatWasNotTaken: the whole batches go back, so nothing queued is lost.
        keepQueued(); // rolled back and said: everything stays queued, and on screen
        result.refused = true;
        return result;
    } catch (...) {
        // Any other error rolls back, says the messages, puts both batches back, and rethrows to
        // the caller.
        if (db_) RollbackOpenTransaction(*db_);
        ExecuteSqlJg.SayPending(); // the messages both procedures share
        keepQueued();
        throw;
    }
    KeepWhatWasNotTaken(entries, lines, skipped);
    // Lines waiting for their account leave the queue records; the caller gets them in
    // result.withoutAccount.
    for (const auto& [line, waiting] : result.withoutAccount) queuedLines_.erase(line);
    result.entriesFailed = ExecuteSqlJg.Failed();
    result.linesFailed = ExecuteSqlJgli.Failed();
    // Gone entries come from three places: lines left out, rows the entries' procedure found gone,
    // and updates skipped as not shown.
    result.goneEntries = linesLeftOut;
    result.goneEntries.insert(ExecuteSqlJg.RowsGone().begin(), ExecuteSqlJg.RowsGone().end());
    result.goneEntries.insert(entriesNotAsShown_.begin(), entriesNotAsShown_.end());
    result.lostEntries = ExecuteSqlJg.Lost();
    result.movedEntries = ExecuteSqlJg.Moved();
    result.movedLines = ExecuteSqlJgli.Moved();
    // Records and numbers are cleared only when nothing stays queued, because kept changes still
    // need them.
    if (lines_.GetNuChanges() == 0 && entries_.GetNuChanges() == 0) {
        queuedLines_.clear();
        entryNumbers_.clear();
    }
    SayWhatWasNotTaken(linesLeftOut, result.withoutAccount);
    return result;
}

void TJougenSave::KeepWhatWasNotTaken(TBatch& entries, TBatch& lines, const TSkipped& skipped) {
    const std::unordered_set<int32_t>& keptEntries = ExecuteSqlJg.KeptNew();
    const std::unordered_set<int32_t>& lostEntries = ExecuteSqlJg.Lost();
    TBatch keepEntries, keepLines;
    for (auto& c : entries) {
        const int32_t id = c->RowId;
        if (!ExecuteSqlJg.Keeps(*c)) continue;
        // Kept under a new id (its own was taken): what the window knows of
        // it goes with it.
        if (c->RowId != id) {
            // extract gives an empty node when the entry had no numbers, and then nothing is
            // moved.
            auto numbers = entryNumbers_.extract(id);
            if (!numbers.empty()) {
                numbers.key() = c->RowId;
                entryNumbers_.insert(std::move(numbers));
            }
        }
        keepEntries.push_back(std::move(c));
    }
    for (auto& c : lines) {
        const int32_t id = c->RowId;
        const auto it = queuedLines_.find(id);
        // A new line waits under the id its entry has now.
        c->SqlText = LineText(*c);
        const bool ofKeptEntry = it != queuedLines_.end() && keptEntries.count(it->second.entry) > 0;
        // A line stays queued if its procedure keeps it, or if it was skipped and its entry is a
        // kept new entry; anything else is dropped.
        if (!ExecuteSqlJgli.Keeps(*c) && !(ofKeptEntry && skipped.count(c.get()))) {
            // The lines of an entry taken off the screen go with it.
            if (it != queuedLines_.end() && lostEntries.count(it->second.entry)) queuedLines_.erase(it);
            continue;
        }
        if (it != queuedLines_.end()) {
            TLineChange line = it->second;
            queuedLines_.erase(it);
            line.id = c->RowId;
            // Re-keyed under the line's possibly new id and its entry's current id, so later saves
            // find it.
            line.entry = ExecuteSqlJg.IdOf(line.entry);
            queuedLines_[line.id] = line;
        }
        keepLines.push_back(std::move(c));
    }
    entries.clear();
    lines.clear();
    if (!keepEntries.empty()) entries_.PutBack(std::move(keepEntries));
    if (!keepLines.empty()) lines_.PutBack(std::move(keepLines));
}

std::string TJougenSave::LineText(const T2insUpdDel& change) const {
    // Only inserts are rewritten, and only when their entry's id changed.
    if (change.Action != 'I') return change.SqlText;
    const auto it = queuedLines_.find(change.RowId);
    if (it == queuedLines_.end()) return change.SqlText;
    const TLineChange& line = it->second;
    const int32_t entry = ExecuteSqlJg.IdOf(line.entry);
    if (entry == line.entry) return change.SqlText;
    return LineInsertSql(change.RowId, line.account, FloatToFixed(line.amount, 2), entry);
}

void TJougenSave::SayWhatWasNotTaken(const std::unordered_set<int32_t>& linesLeftOut,
                                     const std::map<int32_t, TWaitingLines::TLine>& withoutAccount) {
    std::vector<std::string> parts;
    if (!linesLeftOut.empty()) parts.emplace_back(kEntryGoneText);
    // An entry gone is said once, with its lines.
    int32_t changes = static_cast<int32_t>(ExecuteSqlJgli.RowsGone().size());
    for (const int32_t entry : ExecuteSqlJg.RowsGone())
        if (!linesLeftOut.count(entry)) ++changes;
    for (const int32_t entry : entriesNotAsShown_)
        if (!linesLeftOut.count(entry)) ++changes;
    if (changes > 0) parts.push_back(RowsGoneText(changes));
    std::vector<std::string> codes;
    // One part per distinct code, taken in line-id order.
    for (const auto& [id, line] : withoutAccount)
        if (std::find(codes.begin(), codes.end(), line.code) == codes.end()) codes.push_back(line.code);
    // As the window closes, the lines are lost with it (ShowNotStored counts them).
    const char* const whatBecomes = ExecuteSqlJgli.Closing ? "its lines are not stored."
                                                           : "its lines are not saved until their account is found.";
    for (const std::string& code : codes)
        parts.push_back("The account of code \"" + code +
                        "\" is no longer in the file under that code (another program changed the chart): " +
                        whatBecomes);
    std::string text;
    // Parts are joined by a blank line, and one message is shown only if there is text.
    for (const std::string& part : parts) text += (text.empty() ? "" : "\r\n\r\n") + part;
    if (!text.empty()) ShowMessage(text);
}

bool TJougenSave::EntryInFile(int32_t id) {
    auto cursor = ExecuteSqlJg.Query(StrFmt("SELECT jgnum FROM jougen WHERE id=%d;", ExecuteSqlJg.IdOf(id)));
    // No row under the entry's current id means the entry is not in the file.
    if (cursor->Eof()) return false;
    // Another program may have put a row of its own under the entry's id.
    const auto numbers = entryNumbers_.find(id);
    // With no number known, any row under the id counts as the entry.
    if (numbers == entryNumbers_.end() || numbers->second.empty()) return true;
    const int64_t stored = cursor->FieldAsInteger(0);
    // Known numbers {12, 15}: a stored jgnum of 15 gives true, 30 gives false.
    return std::find(numbers->second.begin(), numbers->second.end(), stored) != numbers->second.end();
}

void TJougenSave::KeepEntriesWhole(const TBatch& entries, const TBatch& lines, TSkipped& skipped) {
    std::unordered_set<int32_t> notDeleted;
    for (const auto& c : entries)
        if (c->Action == 'D' && EntryInFile(c->RowId)) notDeleted.insert(c->RowId);
    if (notDeleted.empty()) return;
    for (const auto& c : lines) {
        const auto it = queuedLines_.find(c->RowId);
        // Only line deletes are held back; the entry's other line changes go on as usual.
        if (c->Action == 'D' && it != queuedLines_.end() && notDeleted.count(it->second.entry))
            skipped.insert(c.get());
    }
}

std::unordered_map<int32_t, bool> TJougenSave::EntriesAsShown(const TBatch& entries, const TBatch& lines) {
    std::unordered_set<int32_t> inserted;
    for (const auto& c : entries)
        if (c->Action == 'I') inserted.insert(c->RowId);
    std::unordered_map<int32_t, bool> asShown;
    const auto ask = [&](int32_t entry) {
        // Each entry is asked once; the answer is reused for its other changes and lines.
        if (!inserted.count(entry) && !asShown.count(entry)) asShown.emplace(entry, EntryInFile(entry));
    };
    for (const auto& c : entries)
        if (c->Action != 'I') ask(c->RowId);
    for (const auto& c : lines) {
        const auto it = queuedLines_.find(c->RowId);
        // Line deletes do not make their entry get asked.
        if (c->Action != 'D' && it != queuedLines_.end()) ask(it->second.entry);
    }
    return asShown;
}

std::unordered_set<int32_t> TJougenSave::LeaveOutLinesOfEntriesNotInFile(
    const TBatch& lines, const std::unordered_map<int32_t, bool>& asShown, TSkipped& skipped) {
    const std::unordered_set<int32_t>& keptEntries = ExecuteSqlJg.KeptNew();
    const std::unordered_set<int32_t>& lostEntries = ExecuteSqlJg.Lost();
    std::unordered_set<int32_t> gone;
    for (const auto& c : lines) {
        if (c->Action == 'D') continue;
        const auto it = queuedLines_.find(c->RowId);
        if (it == queuedLines_.end()) continue;
        const int32_t entry = it->second.entry;
        // An entry this batch inserted is in the file unless it is kept, or
        // taken off the screen.
        const auto shown = asShown.find(entry);
        // Entries not asked pass unless they are kept or lost; asked entries pass only when true.
        if (shown == asShown.end() ? !keptEntries.count(entry) && !lostEntries.count(entry) : shown->second) continue;
        skipped.insert(c.get());
        // Only asked entries are reported as gone; lines of kept or lost new entries are skipped
        // silently.
        if (shown != asShown.end()) gone.insert(entry);
    }
    return gone;
}

std::map<int32_t, TWaitingLines::TLine> TJougenSave::LeaveOutLinesWithoutTheirAccount(const TBatch& lines,
                                                                                       TSkipped& skipped) {
    std::map<int32_t, TWaitingLines::TLine> left;
    // The code of each account asked for, when the file holds it.
    std::unordered_map<int32_t, std::optional<std::string>> codes;
    for (const auto& c : lines) {
        if (c->Action == 'D' || skipped.count(c.get())) continue;
        const auto it = queuedLines_.find(c->RowId);
        if (it == queuedLines_.end() || it->second.account <= 0) continue;
        const TLineChange& line = it->second;
        auto code = codes.find(line.account);
        if (code == codes.end()) {
            auto cursor = ExecuteSqlJgli.Query(StrFmt("SELECT code FROM comptegl WHERE id=%d;", line.account));
            // One query per account, cached, whether or not the file holds it.
            code = codes.emplace(line.account, cursor->Eof() ? std::nullopt : std::optional(cursor->FieldAsString(0)))
                       .first;
        }
        // A nullopt never equals a code, so an account the file no longer holds also leaves the
        // line out.
        if (code->second == line.code) continue;
        // Stored now, the line would go to no account, or to another one.
        skipped.insert(c.get());
        TWaitingLines::TLine waiting;
        waiting.isNew = c->Action == 'I';
        if (!waiting.isNew) {
            auto stored = ExecuteSqlJgli.Query(StrFmt("SELECT montant FROM jougenli WHERE id=%d;", c->RowId));
            // A stored line whose row is gone counts as holding 0.
            waiting.stored = stored->Eof() ? 0.0 : stored->FieldAsDouble(0);
        }
        waiting.jgid = ExecuteSqlJg.IdOf(line.entry);
        waiting.code = line.code;
        waiting.nom = "*ERROR*";
        waiting.accountGone = true;
        waiting.montant = line.amount;
        // The amount's sign picks the column: -30 gives debit 0 and credit 30.
        waiting.debit = line.amount > 0 ? line.amount : 0.0;
        waiting.credit = line.amount < 0 ? -line.amount : 0.0;
        left.emplace(c->RowId, waiting);
    }
    return left;
}

void TJougenSave::StoreLineTotals(const TBatch& lines) {
    std::unordered_set<int32_t> touched;
    for (const auto& c : lines) {
        if (!c) continue;
        const auto it = queuedLines_.find(c->RowId);
        // Lines of kept or lost entries give no total, since those entries are not in the file;
        // IdOf sets a moved entry's total under its stored id.
        if (it != queuedLines_.end() && !ExecuteSqlJg.KeptNew().count(it->second.entry) &&
            !ExecuteSqlJg.Lost().count(it->second.entry))
            touched.insert(ExecuteSqlJg.IdOf(it->second.entry));
    }
    // Runs inside the open transaction, one statement per entry however many of its lines changed.
    for (const int32_t entry : touched) ExecuteSqlJg.Run(StoreTotalSql(entry));
}

} // namespace tavrel
