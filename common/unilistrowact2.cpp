#include "unilistrowact2.h"

#include "dialogs.h"
#include "sysutils.h"

#include <algorithm>

namespace tavrel {

// ---------------------------------------------------------------- change list

void T2ListInsUpdDel::TChangeList::Append(std::unique_ptr<T2insUpdDel> change) {
    const int32_t pos = static_cast<int32_t>(items_.size());
    positions_[change->RowId].push_back(pos);
    if (change->Origin == TChangeOrigin::Typed) ++typed_;
    if (change->Kept) ++kept_;
    if (change->Refused) ++refused_;
    items_.push_back(std::move(change));
    ++live_;
}

void T2ListInsUpdDel::TChangeList::MarkAllKept() {
    for (auto& c : items_)
        if (c) c->Kept = true;
    kept_ = live_;
}

int32_t T2ListInsUpdDel::TChangeList::FirstOf(int32_t rowId) const {
    const auto it = positions_.find(rowId);
    return it == positions_.end() ? -1 : it->second.front();
}

int32_t T2ListInsUpdDel::TChangeList::FirstRefusedOf(int32_t rowId) const {
    if (refused_ == 0) return -1; // the common case: no look-up at all
    const auto it = positions_.find(rowId);
    if (it == positions_.end()) return -1;
    for (const int32_t pos : it->second)
        if (items_[static_cast<size_t>(pos)]->Refused) return pos;
    return -1;
}

void T2ListInsUpdDel::TChangeList::RemoveAt(int32_t pos) {
    std::unique_ptr<T2insUpdDel>& slot = items_[static_cast<size_t>(pos)];
    const auto it = positions_.find(slot->RowId);
    std::deque<int32_t>& list = it->second;
    list.erase(std::find(list.begin(), list.end(), pos)); // the queue removes the first: O(1)
    if (list.empty()) positions_.erase(it);
    if (slot->Origin == TChangeOrigin::Typed) --typed_;
    if (slot->Kept) --kept_;
    if (slot->Refused) --refused_;
    slot.reset();
    --live_;
}

void T2ListInsUpdDel::TChangeList::Clear() {
    while (!items_.empty()) items_.pop_back();
    positions_.clear();
    live_ = 0;
    typed_ = 0;
    kept_ = 0;
    refused_ = 0;
}

T2ListInsUpdDel::TBatch T2ListInsUpdDel::TChangeList::TakeAll() {
    TBatch out;
    out.reserve(static_cast<size_t>(live_));
    for (auto& c : items_)
        if (c) out.push_back(std::move(c));
    Clear();
    return out;
}

// ---------------------------------------------------------------- queue

T2ListInsUpdDel::~T2ListInsUpdDel() { FreeListIUD(); }

int32_t T2ListInsUpdDel::GetNuChanges() const {
    return sqlListDel.Count() + sqlListUpd.Count() + sqlListIns.Count();
}

int32_t T2ListInsUpdDel::TypedChanges() const {
    return sqlListDel.TypedCount() + sqlListUpd.TypedCount() + sqlListIns.TypedCount();
}

bool T2ListInsUpdDel::HoldsRow(int32_t rowId) const {
    return sqlListIns.FirstOf(rowId) >= 0 || sqlListUpd.FirstOf(rowId) >= 0 || sqlListDel.FirstOf(rowId) >= 0;
}

int32_t T2ListInsUpdDel::KeptChanges() const {
    return sqlListDel.KeptCount() + sqlListUpd.KeptCount() + sqlListIns.KeptCount();
}

bool T2ListInsUpdDel::IsSaveDue() const {
    if (GetNuChanges() == 0) return false;
    return KeptChanges() > 0 ? typedSince_ >= MaxChanges : IsMaxChanges();
}

void T2ListInsUpdDel::KeepAfterRefusal() {
    for (TChangeList* list : {&sqlListDel, &sqlListUpd, &sqlListIns}) list->MarkAllKept();
    typedSince_ = 0;
}

std::unordered_set<int32_t> T2ListInsUpdDel::RowsDeletedBy(const TBatch& batch) {
    std::unordered_set<int32_t> rows;
    for (const auto& c : batch)
        if (c->Action == 'D') rows.insert(c->RowId);
    return rows;
}

int32_t T2ListInsUpdDel::FindId(const TChangeList& list, int32_t rowId) const {
    try {
        return list.FirstOf(rowId);
    } catch (const std::exception& e) {
        ShowFailure("ERROR(T2ListInsUpdDel.FindId):", e);
        return -1;
    }
}

void T2ListInsUpdDel::FreeListIUD() {
    FreeList(sqlListDel);
    FreeList(sqlListUpd);
    FreeList(sqlListIns);
}

bool T2ListInsUpdDel::Merge(std::unique_ptr<T2insUpdDel> change) {
    const int32_t inserted = FindId(sqlListIns, change->RowId);
    switch (change->Action) {
    case 'I':
        if (inserted < 0) {
            sqlListIns.Append(std::move(change));
        } else if (sqlListIns.At(inserted).SqlText != change->SqlText) {
            // The same row posted twice would come as an update: this is
            // another row with the same id. The first INSERT stays.
            ShowMessage(StrFmt("*ERROR*(T2ListInsUpdDel.Add): Two new rows have the id %d: the second one is not "
                               "stored.",
                               change->RowId));
        }
        return true;
    case 'U':
        if (inserted < 0) {
            // Kept, the refused update would be refused again at every save,
            // before the one that corrects it.
            for (int32_t refused = sqlListUpd.FirstRefusedOf(change->RowId); refused >= 0;
                 refused = sqlListUpd.FirstRefusedOf(change->RowId)) {
                const T2insUpdDel& old = sqlListUpd.At(refused);
                if (change->Origin == TChangeOrigin::Derived) {
                    // The whole row it writes holds the refused change: it is
                    // not stored until the file takes it or the user undoes it.
                    change->Carries = true;
                    change->Kept = old.Kept;
                    change->Refused = true;
                    if (old.Origin == TChangeOrigin::Typed) change->Origin = TChangeOrigin::Typed;
                }
                sqlListUpd.RemoveAt(refused);
            }
            sqlListUpd.Append(std::move(change));
            return true;
        }
        {
            T2insUpdDel& insert = sqlListIns.At(inserted);
            insert.SqlText = change->InsertText; // the row is written once, as it is now
            // A kept row's total followed its lines: the refusal it carries was said.
            insert.Carries = insert.Kept && change->Origin == TChangeOrigin::Derived;
        }
        return true;
    case 'D': {
        if (inserted >= 0) {
            // The row never reached the database: nothing to write at all.
            sqlListIns.RemoveAt(inserted);
            return false;
        }
        const int32_t rowId = change->RowId;
        sqlListDel.Append(std::move(change));
        const int32_t updated = FindId(sqlListUpd, rowId);
        if (updated >= 0) sqlListUpd.RemoveAt(updated);
        return true;
    }
    default:
        ShowMessage("*ERROR*(T2ListInsUpdDel.Add): This should never happen");
        return true;
    }
}

void T2ListInsUpdDel::Add(int32_t rowId, const std::string& sqlText, const std::string& insertText,
                          char action, const TExecuteSql& execSql, TChangeOrigin origin) {
    if (origin == TChangeOrigin::Typed) ++typedSince_;
    const bool queued = Merge(std::make_unique<T2insUpdDel>(
        rowId, sqlText, action, action == 'U' ? insertText : std::string(), origin));
    if (!queued) return;
    if (RunAtLimit && IsSaveDue()) ExecAllSql(execSql);
}

T2ListInsUpdDel::TBatch T2ListInsUpdDel::TakeBatch() {
    TBatch batch = sqlListDel.TakeAll();
    for (auto* list : {&sqlListUpd, &sqlListIns})
        for (auto& c : list->TakeAll()) batch.push_back(std::move(c));
    return batch;
}

void T2ListInsUpdDel::PutBack(TBatch batch) {
    TBatch since = TakeBatch();
    // The batch was merged as it was queued; it goes back as it is, to wait.
    for (auto& c : batch) {
        c->Kept = true;
        TChangeList& list = c->Action == 'D' ? sqlListDel : c->Action == 'U' ? sqlListUpd : sqlListIns;
        list.Append(std::move(c));
    }
    for (auto& c : since) Merge(std::move(c));
    typedSince_ = 0;
}

void T2ListInsUpdDel::ExecAllSql(const TExecuteSql& execSql, TChangeSender* sender) {
    if (GetNuChanges() == 0) return;
    // The queue is emptied before anything runs: a statement procedure that
    // queues again then starts the next batch instead of losing its change.
    TBatch batch = TakeBatch();
    const char* label = "ERROR(T2ListInsUpdDel.ExecAllSql):";
    try {
        try {
            execSql("BEGIN TRANSACTION");
            if (sender) {
                sender->Prepare(batch);
                const std::unordered_set<int32_t> deleted = RowsDeletedBy(batch);
                for (const auto& c : batch) sender->Send(*c, deleted.count(c->RowId) > 0);
            } else {
                for (const auto& c : batch) execSql(c->SqlText);
            }
        } catch (const EBatchRefused&) {
            throw;
        } catch (...) {
            batch.clear();
            execSql("COMMIT");
            throw;
        }
        execSql("COMMIT");
        if (sender) {
            TBatch kept;
            for (auto& c : batch)
                if (sender->Keeps(*c)) kept.push_back(std::move(c));
            batch.clear();
            if (!kept.empty()) PutBack(std::move(kept));
        }
        batch.clear();
    } catch (const EBatchRefused&) {
        // Rolled back and reported by the procedure: nothing of it is stored.
        PutBack(std::move(batch));
    } catch (const std::exception& e) {
        ShowFailure(label, e);
    } catch (...) {
        ShowFailure(label, Exception("unknown failure"));
    }
}

} // namespace tavrel
