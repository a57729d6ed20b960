#include "unilistrowact2.h"

#include "dialogs.h"
#include "sysutils.h"

#include <algorithm>

namespace tavrel {

// ---------------------------------------------------------------- change list

void T2ListInsUpdDel::TChangeList::Append(std::unique_ptr<T2insUpdDel> change) {
    const int32_t pos = static_cast<int32_t>(items_.size());
    positions_[change->RowId].push_back(pos);
    items_.push_back(std::move(change));
    ++live_;
}

int32_t T2ListInsUpdDel::TChangeList::FirstOf(int32_t rowId) const {
    const auto it = positions_.find(rowId);
    return it == positions_.end() ? -1 : it->second.front();
}

void T2ListInsUpdDel::TChangeList::RemoveAt(int32_t pos) {
    std::unique_ptr<T2insUpdDel>& slot = items_[static_cast<size_t>(pos)];
    const auto it = positions_.find(slot->RowId);
    std::deque<int32_t>& list = it->second;
    list.erase(std::find(list.begin(), list.end(), pos)); // the queue removes the first: O(1)
    if (list.empty()) positions_.erase(it);
    slot.reset();
    --live_;
}

void T2ListInsUpdDel::TChangeList::Clear() {
    while (!items_.empty()) items_.pop_back();
    positions_.clear();
    live_ = 0;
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
        // A second INSERT of a row keeps the first one.
        if (inserted < 0) sqlListIns.Append(std::move(change));
        return true;
    case 'U':
        if (inserted < 0) {
            sqlListUpd.Append(std::move(change));
            return true;
        }
        sqlListIns.At(inserted).SqlText = change->InsertText; // the row is written once, as it is now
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
                          char action, const TExecuteSql& execSql) {
    if (!Merge(std::make_unique<T2insUpdDel>(rowId, sqlText, action, action == 'U' ? insertText : std::string())))
        return;
    if (RunAtLimit && IsSaveDue()) ExecAllSql(execSql);
}

T2ListInsUpdDel::TBatch T2ListInsUpdDel::TakeBatch() {
    kept_ = 0;
    TBatch batch = sqlListDel.TakeAll();
    for (auto* list : {&sqlListUpd, &sqlListIns})
        for (auto& c : list->TakeAll()) batch.push_back(std::move(c));
    return batch;
}

void T2ListInsUpdDel::PutBack(TBatch batch) {
    TBatch since = TakeBatch();
    // The batch was merged as it was queued; it goes back as it is.
    for (auto& c : batch) {
        TChangeList& list = c->Action == 'D' ? sqlListDel : c->Action == 'U' ? sqlListUpd : sqlListIns;
        list.Append(std::move(c));
    }
    for (auto& c : since) Merge(std::move(c));
    KeepAfterRefusal();
}

void T2ListInsUpdDel::ExecAllSql(const TExecuteSql& execSql) {
    if (GetNuChanges() == 0) {
        kept_ = 0;
        return;
    }
    // The queue is emptied before anything runs: a statement procedure that
    // queues again then starts the next batch instead of losing its change.
    TBatch batch = TakeBatch();
    const char* label = "ERROR(T2ListInsUpdDel.ExecAllSql):";
    try {
        try {
            execSql("BEGIN TRANSACTION");
            for (const auto& c : batch) execSql(c->SqlText);
        } catch (const EBatchRefused&) {
            throw;
        } catch (...) {
            batch.clear();
            execSql("COMMIT");
            throw;
        }
        execSql("COMMIT");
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
