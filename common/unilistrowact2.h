// The queue of pending row changes of one editor: each posted or deleted row
// becomes one SQL text, kept until the editor commits or the queue reaches its
// limit, then run in one transaction: deletes, then updates, then inserts.
#pragma once

#include "sysutils.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavrel {

// The editor's statement procedure. It receives "BEGIN TRANSACTION", the
// queued texts and "COMMIT", and is expected to deal with its own failures.
// A refusal that is not the statement's own (the file is busy, full, ...)
// ends the whole batch: the procedure rolls the transaction back, reports it
// and raises EBatchRefused, and the queue keeps every change of the batch for
// the next run.
using TExecuteSql = std::function<void(const std::string& sql)>;

TAVREL_DECLARE_EXCEPTION(EBatchRefused, Exception);

// Who made a change: the user, or the owner as it followed the user's
// changes (an entry's total after its lines). Only the user's count toward
// the next save after a refused one, and as what a closed window loses.
enum class TChangeOrigin { Typed, Derived };

// One pending change.
class T2insUpdDel {
public:
    T2insUpdDel(int32_t rowId, std::string sqlText, char action, std::string insertText = {},
                TChangeOrigin origin = TChangeOrigin::Typed)
        : RowId(rowId), SqlText(std::move(sqlText)), Action(action), InsertText(std::move(insertText)),
          Origin(origin) {}

    int32_t RowId;
    std::string SqlText;
    char Action; // 'I' insert, 'U' update, 'D' delete
    // An update keeps the row's whole INSERT as it was given: a batch put back
    // with the row's INSERT is rewritten with it.
    std::string InsertText;
    TChangeOrigin Origin;
    // The change waits after a refusal: a batch the file refused, or a new
    // row it did not take, put back for the next save.
    bool Kept = false;
    // The file refused this UPDATE as a statement: the user's next change of
    // the row, which writes the whole row as it is then, replaces it.
    bool Refused = false;
    // A follow-up of the owner's (an entry's total) that carries a change the
    // file refused and the user was told of: the same refusal is not said
    // again for it.
    bool Carries = false;
};

// What a run asks of its owner beyond running each text as it is.
class TChangeSender {
public:
    using TBatch = std::vector<std::unique_ptr<T2insUpdDel>>;
    virtual ~TChangeSender() = default;
    // Inside the transaction, before the first change.
    virtual void Prepare(const TBatch& batch) = 0;
    // Runs one change, in place of the statement procedure's run of its text;
    // `rowDeletedInBatch`: the same batch deletes its row (an update sent
    // after that delete changes nothing, as it should).
    virtual void Send(const T2insUpdDel& change, bool rowDeletedInBatch) = 0;
    // After the COMMIT: a change the file did not store that stays queued
    // (a new row whose INSERT it refused). It may give the change the id its
    // row was given meanwhile.
    virtual bool Keeps(T2insUpdDel& change) = 0;
};

class T2ListInsUpdDel {
public:
    // Changes in the order a run sends them: deletes, updates, inserts.
    using TBatch = std::vector<std::unique_ptr<T2insUpdDel>>;

    T2ListInsUpdDel() = default;
    // Drops every pending change without running it.
    virtual ~T2ListInsUpdDel();
    T2ListInsUpdDel(const T2ListInsUpdDel&) = delete;
    T2ListInsUpdDel& operator=(const T2ListInsUpdDel&) = delete;

    // Queues one change and runs the queue once it holds MaxChanges changes.
    // A change to a row whose INSERT is still queued rewrites that INSERT with
    // `insertText` ('U') or drops it ('D'); `insertText` is used only then. An
    // update replaces an update of its row that the file refused; when the
    // owner's follow-up replaces the user's refused change, it carries it and
    // counts as the user's until the file takes it. A
    // second INSERT of a row whose INSERT is queued is not queued: the same
    // text again is passed over in silence, another text is another row given
    // the same id, and the user is told.
    void Add(int32_t rowId, const std::string& sqlText, const std::string& insertText, char action,
             const TExecuteSql& execSql, TChangeOrigin origin = TChangeOrigin::Typed);
    // Runs and empties the queue in one transaction. A failure is shown, not
    // raised: the statements after it are dropped and "COMMIT" is still sent.
    // A batch the procedure refuses with EBatchRefused stays queued whole.
    // `sender`, when given, prepares the batch and sends each change, and
    // says which changes stay queued after the COMMIT.
    void ExecAllSql(const TExecuteSql& execSql, TChangeSender* sender = nullptr);
    bool IsMaxChanges() const { return MaxChanges <= GetNuChanges(); }
    int32_t GetNuChanges() const;
    // The changes the user made that are queued (see TChangeOrigin).
    int32_t TypedChanges() const;
    // True when a queued change belongs to the row: a new row must not take its id.
    bool HoldsRow(int32_t rowId) const;
    // True when the row's INSERT is queued: the file does not hold the row.
    bool HoldsNewRow(int32_t rowId) const { return sqlListIns.FirstOf(rowId) >= 0; }
    // The run at the limit is due: MaxChanges changes are queued. While
    // changes wait after a refusal, only once the user has made MaxChanges
    // more changes: the file is not asked again, nor the user told again, at
    // every change, and an owner's own follow-up changes do not hurry it.
    // Once no change that waits is left, the limit counts as before.
    bool IsSaveDue() const;
    // The changes queued now wait after a refusal that was not the queue's own
    // run (an owner's write beside it), as those of a refused batch do.
    void KeepAfterRefusal();
    // The queued changes that wait after a refusal.
    int32_t KeptChanges() const;

    // For an owner that runs several queues in one transaction: the pending
    // changes in run order, leaving the queue empty; and a batch that was not
    // stored, put back in front of anything queued since, to wait after the
    // refusal. What was queued since is merged with the batch as Add merges:
    // an update or a delete of a row whose INSERT is in the batch rewrites or
    // drops that INSERT, and never runs before it.
    TBatch TakeBatch();
    void PutBack(TBatch batch);

    int32_t MaxChanges = 10;
    // When false, Add only queues: the owner runs the queue itself once
    // IsSaveDue says the limit is reached.
    bool RunAtLimit = true;

    // The rows the batch deletes.
    static std::unordered_set<int32_t> RowsDeletedBy(const TBatch& batch);

private:
    // Changes in queue order, with the positions of each row's changes so that
    // merging never walks the list.
    class TChangeList {
    public:
        int32_t Count() const { return live_; }
        int32_t TypedCount() const { return typed_; }
        int32_t KeptCount() const { return kept_; }
        void MarkAllKept();
        void Append(std::unique_ptr<T2insUpdDel> change);
        int32_t FirstOf(int32_t rowId) const; // -1 when the row has none
        // The first change of the row that the file refused; -1 for none.
        int32_t FirstRefusedOf(int32_t rowId) const;
        T2insUpdDel& At(int32_t pos) { return *items_[static_cast<size_t>(pos)]; }
        void RemoveAt(int32_t pos);
        void Clear(); // frees every change, last first
        // The changes still queued, in order.
        TBatch TakeAll();

    private:
        std::vector<std::unique_ptr<T2insUpdDel>> items_; // empty slots for removed changes
        std::unordered_map<int32_t, std::deque<int32_t>> positions_;
        int32_t live_ = 0;
        int32_t typed_ = 0;
        int32_t kept_ = 0;
        int32_t refused_ = 0;
    };

    int32_t FindId(const TChangeList& list, int32_t rowId) const;
    // Queues one change with the merge rules of Add. False only when a delete
    // dropped the pending INSERT of its row: the limit is then not looked at.
    bool Merge(std::unique_ptr<T2insUpdDel> change);
    void FreeList(TChangeList& list) { list.Clear(); }
    void FreeListIUD();

    TChangeList sqlListDel;
    TChangeList sqlListUpd;
    TChangeList sqlListIns;
    int32_t typedSince_ = 0; // changes the user made since the last refusal
};

} // namespace tavrel
