// The in-memory record set every grid and report shows: typed fields, a
// current row, edit states with before/after events, the browse-mode check and
// optional ordering by an index over one field.
//
// Rows are shown in an order: the order they were stored in, or, while an
// index is current, ascending by the indexed field (nulls first, texts by byte,
// i.e. by character code for UTF-8, numbers and dates by value, equal keys in
// stored order). Rows live side by side in large blocks and their texts in an
// arena beside them, so appending a row allocates nothing of its own and a
// field of any row is reached in constant time. Close and Open keep a few MB
// of those blocks, so a refill of that size allocates nothing, and give the
// rest back, so a rebuilt report does not hold the rows it replaces; texts
// of deleted or rewritten values stay in the arena until then.
//
// Interface for the data-aware controls (grid, edit, memo, radio group, combo,
// navigator), normally through a data source:
//  - AttachObserver / DetachObserver register a TDataSetObserver, told of:
//    ActiveChanged (opened or closed), DataSetChanged (rows added, removed,
//    refilled or reordered, or values reverted: re-read everything),
//    RecordChanged (a field of the current row was written), DataSetScrolled
//    (a move ended; the current row or Eof/Bof may differ), StateChanged
//    (State() changed), UpdateRecord (the row is about to be posted or
//    left: write any text still in an editor into its field now; a failure
//    aborts the post or the move and reaches its caller) and
//    DataSetDestroyed (the record set is being destroyed; drop the
//    pointer). Between DisableControls and the matching
//    EnableControls nothing is sent; the outermost EnableControls then sends
//    one DataSetChanged. An observer may detach while it is being told; it
//    must detach before it is destroyed itself.
//  - Painting without moving the current row: ShownRowCount() rows (the
//    stored rows in the current order plus the row being inserted, at its
//    place), CurrentRow() among them, and RowIsNull / RowValue /
//    RowDisplayText of any shown row by position. A row being edited or
//    inserted shows its unposted values; a position outside the shown rows
//    reads as null, since a view may paint before it hears of a change.
//  - MoveTo(row) and MoveBy(n) move as First and Next do: the browse-mode
//    check, BeforeScroll, the move, AfterScroll. MoveTo finds its row again
//    after the check, which may post or drop the row being inserted.
//  - Text typed into a control goes through TField::SetText, which the
//    field's OnSetText hook replaces when set; TField::Text is the text to
//    edit, TField::DisplayText the text to show.
// A handler that refills the record set from inside BeforeScroll or
// BeforeDelete wins: the move or delete then stops, and AfterScroll follows
// the row the refill left current. Only the user-interface thread uses a
// record set.
#pragma once

#include "sysutils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

enum TFieldType { ftString, ftInteger, ftFloat, ftDate, ftMemo };

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataSet;
class TField;

namespace detail {
// A value wherever it lives: a stored row or the row being edited.
struct TValueRef {
    bool null = true;
    int32_t i = 0;
    double d = 0;
    std::string_view s;
};

// Memory for large row lists: big sizes come in blocks the system may back
// with huge pages, which makes first touches of hundreds of megabytes cheap.
void* AllocateLarge(size_t bytes);
void FreeLarge(void* p, size_t bytes) noexcept;
template <class T> struct TLargeAllocator {
    using value_type = T;
    TLargeAllocator() = default;
    template <class U> TLargeAllocator(const TLargeAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
    template <class U> bool operator==(const TLargeAllocator<U>&) const { return true; }
};
using TRowList = std::vector<uint32_t, TLargeAllocator<uint32_t>>;
} // namespace detail

// A null or typed value, as read and written through TField::Value.
class TVariant {
public:
    enum TKind { vkNull, vkInteger, vkFloat, vkDate, vkString };

    TVariant() = default;
    TVariant(int value) : kind_(vkInteger), int_(value) {}
    TVariant(int64_t value) : kind_(vkInteger), int_(value) {}
    TVariant(double value) : kind_(vkFloat), float_(value) {}
    TVariant(std::string value) : kind_(vkString), str_(std::move(value)) {}
    TVariant(const char* value) : kind_(vkString), str_(value) {}
    static TVariant FromDate(TDateTime value);

    TKind Kind() const { return kind_; }
    bool IsNull() const { return kind_ == vkNull; }
    int64_t Integer() const { return int_; }
    double Float() const { return float_; } // also the value of a date
    const std::string& String() const { return str_; }

    bool operator==(const TVariant& other) const;

private:
    TKind kind_ = vkNull;
    int64_t int_ = 0;
    double float_ = 0;
    std::string str_;
};

struct TFieldDef {
    std::string Name;
    TFieldType DataType;
    int Size; // characters, for ftString
    bool Required;
};

class TFieldDefs {
public:
    // One more definition, in call order. Refused while the record set is
    // open, for a name already defined (names compare without regard to case)
    // and for a string without a positive size.
    void Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    int Count() const { return static_cast<int>(defs_.size()); }
    const TFieldDef& operator[](int index) const;

private:
    friend class TDataSet;
    explicit TFieldDefs(TDataSet& owner) : owner_(owner) {}
    TFieldDefs(const TFieldDefs&) = delete;
    TFieldDefs& operator=(const TFieldDefs&) = delete;
    TDataSet& owner_;
    std::vector<TFieldDef> defs_;
};

// One field of the record set; reads and writes the current row. Reading when
// there is no current row gives null. Writing needs dsEdit or dsInsert. A null
// reads as "", 0, 0.0 or date 0. A text that does not read as the field's
// type, a value beyond a 32-bit integer and a conversion that has no meaning
// (a date as an integer) raise EDatabaseError; numbers round to integers.
class TField {
public:
    const std::string& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    bool Required() const { return required_; }
    int Index() const { return index_; }
    TDataSet& DataSet() const { return dataset_; }

    bool IsNull() const;
    void Clear();

    std::string AsString() const;
    // Empty text clears a number or date field; a string field keeps its first
    // Size characters.
    void SetAsString(std::string value);
    int32_t AsInteger() const;
    void SetAsInteger(int64_t value);
    double AsFloat() const;
    void SetAsFloat(double value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value); // a date field keeps the day only
    TVariant Value() const;
    void SetValue(const TVariant& value);

    // Float and integer fields are shown through FormatFloat with this mask
    // when it is not empty.
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& mask) { displayFormat_ = mask; }
    // The text to show: display format for numbers, "yyyy-mm-dd" for dates.
    std::string DisplayText() const;
    // The text a control edits, and the way a control writes typed text back:
    // through OnSetText when set, otherwise as SetAsString.
    std::string Text() const { return AsString(); }
    void SetText(const std::string& text);
    std::function<void(TField& sender, const std::string& text)> OnSetText;

private:
    friend class TDataSet;
    TField(TDataSet& dataset, const TFieldDef& def, int index);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet& dataset_;
    std::string name_;
    TFieldType type_;
    int size_;
    bool required_;
    int index_;
    std::string displayFormat_;
};

class TFields {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TField& operator[](int index) const;

private:
    friend class TDataSet;
    TFields() = default;
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;
    std::vector<std::unique_ptr<TField>> items_;
};

class TDataSetObserver {
public:
    virtual ~TDataSetObserver() = default;
    virtual void ActiveChanged(TDataSet&) {}
    virtual void DataSetChanged(TDataSet&) {}
    virtual void RecordChanged(TDataSet&, TField&) {}
    virtual void DataSetScrolled(TDataSet&) {}
    virtual void StateChanged(TDataSet&) {}
    virtual void UpdateRecord(TDataSet&) {}
    virtual void DataSetDestroyed(TDataSet&) {}
};

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;

class TDataSet {
public:
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    TFieldDefs FieldDefs;
    TFields Fields;

    // Events; a handler that raises stops the operation there and the
    // exception reaches the caller.
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit, BeforePost, AfterPost,
        BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll,
        OnNewRecord;

    // Open: active, empty, in dsBrowse (creates the fields from the
    // definitions when that was not done yet). Close: inactive and empty,
    // dropping any unposted change; fields, formats, hooks, events and index
    // definitions stay.
    void Open();
    void Close();
    bool Active() const { return state_ != dsInactive; }
    TDataSetState State() const { return state_; }
    // A field of the row was written since it entered dsEdit or dsInsert.
    bool Modified() const { return modified_; }

    void Append(); // a new row at the end
    void Insert(); // a new row before the current one
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int distance);
    void MoveTo(int row); // a shown row, counted from 0

    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    // Stored rows; a row being inserted counts once it is posted.
    int RecordCount() const { return static_cast<int>(natural_.size()); }
    // Position of the current row, from 1; 0 when there is none.
    int RecNo() const { return CurrentRow() + 1; }

    // Names compare without regard to case. FieldByName raises for an unknown
    // name, FindField gives nullptr.
    TField& FieldByName(std::string_view name) const {
        // Fills set a row's fields by name, as defined, one after the other:
        // try the field after the one found last before searching.
        if (lookupHint_ < Fields.items_.size()) {
            TField* f = Fields.items_[lookupHint_].get();
            if (SameBytes(f->name_, name)) {
                lookupHint_ = lookupHint_ + 1 < Fields.items_.size() ? lookupHint_ + 1 : 0;
                return *f;
            }
        }
        return SearchField(name);
    }
    TField* FindField(std::string_view name) const;

    void DisableControls();
    void EnableControls();

    void AttachObserver(TDataSetObserver* observer);
    void DetachObserver(TDataSetObserver* observer);

    int ShownRowCount() const;
    int CurrentRow() const; // -1 when there is no current row
    bool RowIsNull(int row, int field) const;
    TVariant RowValue(int row, int field) const;
    std::string RowDisplayText(int row, int field) const;
    // Writes one value of a shown row other than the one being edited or
    // inserted, as a load does: no event runs and nothing is posted; the
    // controls show it. The value is null or of the field's kind (a number
    // for a float or a date); a text keeps the field's size, without NUL.
    void SetRowValue(int row, int field, const TVariant& value);
    // The row being edited as it is stored: the values Cancel brings back,
    // while its fields hold what is typed. The write is SetRowValue's (no
    // event, nothing posted, the edit in progress untouched), for a stored
    // row that changed under the edit; the index's key is refused, since the
    // row keeps its place while it is edited. Both raise unless a row is
    // being edited (a row being inserted has no stored values).
    TVariant ValueBeforeEdit(int field) const;
    void SetValueBeforeEdit(int field, const TVariant& value);

protected:
    TDataSet();

    // Asked to refresh the field definitions before the fields are created.
    virtual void InternalInitFieldDefs() = 0;

    // Creates a field object for every definition that has none yet; fields
    // already made stay, so pointers to them stay valid.
    void CreateFields();

    // Index support for the buffered record set.
    struct TIndexDef {
        std::string Name;
        int Field;
    };
    std::vector<TIndexDef> indexes_;
    int activeIndex_ = -1; // into indexes_, -1 for the stored order
    void SetOrder(int index);
    int maxIndexesCount_ = 2;

private:
    friend class TField;
    friend class TFieldDefs;

    static constexpr uint32_t kNoRow = UINT32_MAX;

    struct Store; // the stored rows
    // One value of the row being edited or inserted.
    struct Cell {
        bool null = true;
        int32_t i = 0;
        double d = 0;
        std::string s;
    };
    using ValueRef = detail::TValueRef;

    static bool SameBytes(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    TField& SearchField(std::string_view name) const;

    // -- values
    ValueRef CurrentValue(int field) const;
    ValueRef StoredValue(uint32_t rec, int field) const;
    ValueRef ShownValue(int row, int field) const;
    Cell& WritableCell(TField& field);
    void FieldWritten(TField& field);
    void LoadBuffer(uint32_t rec);
    void ClearBuffer();
    void StoreBuffer(uint32_t rec);
    void PutStoredValue(uint32_t rec, int field, const TVariant& value); // checked as SetRowValue says
    uint32_t AppendBuffer();

    // -- order and position
    const detail::TRowList& Order() const {
        return activeIndex_ < 0 ? natural_ : sorted_;
    }
    bool KeyLess(uint32_t a, uint32_t b) const;
    void SortByKey(detail::TRowList::iterator first, detail::TRowList::iterator last) const;
    void EnsureOrder() const;
    size_t CurPos() const;
    size_t FindPos(uint32_t rec) const;
    size_t PositionOf(uint32_t rec) const;
    void SetCurrentPos(size_t pos);
    void PlacePostedRow(uint32_t rec, bool isNew);
    void ReleaseOrders();

    // -- operations
    void CheckActive() const {
        if (state_ == dsInactive) RaiseInactive();
    }
    [[noreturn]] static void RaiseInactive();
    void CheckBrowseMode() {
        if (state_ == dsEdit || state_ == dsInsert) LeaveRow();
    }
    void LeaveRow();
    void BeginInsert(bool append);
    void ScrollBy(int distance);
    void Fire(const TDataSetNotifyEvent& event) {
        if (event) event(*this);
    }
    void SetState(TDataSetState state) {
        if (state_ == state) return;
        state_ = state;
        Notify(Note::State);
    }

    // -- observers
    enum class Note { Active, Data, Record, Scroll, State, Update };
    void Notify(Note note, TField* field = nullptr) {
        if (disableCount_ == 0 && !observers_.empty()) NotifyAll(note, field);
    }
    void NotifyAll(Note note, TField* field);

    TDataSetState state_ = dsInactive;
    std::unique_ptr<Store> store_;
    detail::TRowList natural_; // stored order
    // Order of the current index: sorted_[0, sortedPrefix_) is in key order,
    // rows posted since wait after it until EnsureOrder merges them in.
    mutable detail::TRowList sorted_;
    mutable size_t sortedPrefix_ = 0;
    uint32_t curRec_ = kNoRow;
    mutable size_t curPos_ = 0;
    mutable bool curPosValid_ = false;
    bool eof_ = true;
    bool bof_ = true;

    std::vector<Cell> buffer_;
    bool modified_ = false;
    bool anyRequired_ = false;
    size_t insertPos_ = 0;          // shown position of the row being inserted
    bool insertAppends_ = false;    // Append rather than Insert
    uint32_t recBeforeInsert_ = kNoRow;
    uint64_t generation_ = 0; // changes at every Open and Close

    mutable size_t lookupHint_ = 0; // where the next search by name starts
    int disableCount_ = 0;
    std::vector<TDataSetObserver*> observers_;
    int notifying_ = 0;
};

// The buffered record set: definitions added in code, created empty, filled
// by appending, with up to MaxIndexesCount orders (two are built in, so the
// default 2 leaves no room for an added index).
class TBufDataset : public TDataSet {
public:
    // Creates the field objects from the definitions; the record set stays
    // inactive.
    void CreateDataset();

    int MaxIndexesCount() const { return maxIndexesCount_; }
    void SetMaxIndexesCount(int count); // only while inactive
    // An ascending index over one field; it orders the rows once it is made
    // current through SetIndexName.
    void AddIndex(const std::string& name, const std::string& fieldName);
    // "" for the stored order. The row being edited is first posted or
    // cancelled as when leaving it; the current row stays current.
    std::string IndexName() const;
    void SetIndexName(const std::string& name);
};

} // namespace tavrel
