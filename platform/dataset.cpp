// The record set's states, events, moves and orders.
#include "datasetimpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tavrel {

using detail::DisplayTextOf;
using detail::SameText;
using detail::VariantOf;

namespace {

// Marks a row that is missing from the current order. FindPos returns it, and callers test for it
// before they use a position.
constexpr size_t kNoPos = std::numeric_limits<size_t>::max();

// NaN sorts after every number, so the order stays strict and weak.
bool FloatLess(double a, double b) {
    // A number sorts before NaN, and two NaNs compare equal. This matches FloatKey, which gives
    // every NaN the largest key.
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
}

// RAII counter that keeps observer slots stable while they are being called.
struct NotifyScope {
    int& depth;
    std::vector<TDataSetObserver*>& list;
    // Each scope raises the depth. While the depth is above zero, DetachObserver only nulls a
    // slot, so index loops over observers never skip or repeat one. The outermost scope to end
    // erases every nulled slot in one pass.
    explicit NotifyScope(int& d, std::vector<TDataSetObserver*>& l) : depth(d), list(l) { ++depth; }
    ~NotifyScope() {
        if (--depth == 0) list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    }
};

} // namespace

// ---------------------------------------------------------------- TDataSet

TDataSet::TDataSet() : FieldDefs(*this), store_(std::make_unique<Store>()) {}

TDataSet::~TDataSet() {
    // Observers go through the same scope as in NotifyAll, so one that detaches itself on
    // DataSetDestroyed only nulls its slot. The loop indexes and rereads size() because an attach
    // during a call may reallocate the vector.
    NotifyScope scope(notifying_, observers_);
    for (size_t i = 0; i < observers_.size(); ++i)
        if (TDataSetObserver* o = observers_[i]) o->DataSetDestroyed(*this);
}

void TDataSet::CreateFields() {
    // Starts at the number of fields already made. A later call therefore adds fields only for
    // definitions added since, and keeps the existing TField objects alive. Each field gets its
    // definition's index.
    for (int i = Fields.Count(); i < FieldDefs.Count(); ++i)
        Fields.items_.push_back(
            std::unique_ptr<TField>(new TField(*this, FieldDefs.defs_[static_cast<size_t>(i)], i)));
}

void TDataSet::RaiseInactive() {
    throw EDatabaseError("Operation not allowed on an inactive record set");
}

TField* TDataSet::FindField(std::string_view name) const {
    // Callers nearly always write a name as it was defined, and fill a row
    // field after field: look for the exact name first, from the field after
    // the one found last.
    const size_t n = Fields.items_.size();
    // The exact pass starts at lookupHint_ and wraps round once. Example: with fields A, B, C, the
    // hint at 1 and the name "A", the order tried is B, C, A, and the hint becomes 1. A hit on the
    // last field resets the hint to 0.
    for (size_t k = 0; k < n; ++k) {
        size_t i = lookupHint_ + k;
        if (i >= n) i -= n;
        TField* f = Fields.items_[i].get();
        if (SameBytes(f->FieldName(), name)) {
            lookupHint_ = i + 1 < n ? i + 1 : 0;
            return f;
        }
    }
    // A case-blind match is tried, from the first field, only when no name matches byte for byte.
    // This pass leaves the hint alone.
    for (const auto& f : Fields.items_)
        if (SameText(f->FieldName(), name)) return f.get();
    return nullptr;
}

TField& TDataSet::SearchField(std::string_view name) const {
    if (TField* f = FindField(name)) return *f;
    throw EDatabaseError("Field not found: \"" + std::string(name) + "\"");
}

// -- open and close

void TDataSet::Open() {
    if (Active()) return;
    // Definitions are refreshed only while no fields exist. After the first open, the fields are
    // reused as they are.
    if (Fields.Count() == 0) InternalInitFieldDefs();
    CreateFields();
    // This check follows CreateFields. An open with no definitions raises, and state_ stays
    // dsInactive because it is set only further down.
    if (Fields.Count() == 0) throw EDatabaseError("The record set has no field definitions");
    store_->Layout(Fields);
    anyRequired_ = false;
    // Cached so that Post scans the buffer for missing required values only when some field is
    // required.
    for (const auto& f : Fields.items_) anyRequired_ = anyRequired_ || f->Required();
    store_->Reset();
    buffer_.assign(static_cast<size_t>(Fields.Count()), Cell{});
    ReleaseOrders();
    sortedPrefix_ = 0;
    curRec_ = kNoRow;
    curPos_ = 0;
    curPosValid_ = true;
    eof_ = bof_ = true;
    modified_ = false;
    recBeforeInsert_ = kNoRow;
    state_ = dsBrowse;
    // The new generation lets a move or delete that fired an event tell whether a handler closed
    // or reopened the record set meanwhile.
    ++generation_;
    Notify(Note::Active);
}

void TDataSet::Close() {
    if (!Active()) return;
    // An unposted edit or insert is dropped here: no event runs and nothing is posted.
    state_ = dsInactive;
    store_->Reset();
    ClearBuffer();
    ReleaseOrders();
    sortedPrefix_ = 0;
    curRec_ = kNoRow;
    curPos_ = 0;
    curPosValid_ = true;
    eof_ = bof_ = true;
    modified_ = false;
    recBeforeInsert_ = kNoRow;
    ++generation_;
    Notify(Note::Active);
}

// Emptied, the row lists keep room for a refill of up to 256K rows (1 MB) and
// give more back: a million rows hold 4 MB in each list.
void TDataSet::ReleaseOrders() {
    // 262144 entries of four bytes, 1 MB. A list with more capacity is swapped with an empty one
    // to free its memory; a smaller list is cleared and keeps its capacity.
    constexpr size_t kKept = size_t(256) << 10;
    for (detail::TRowList* list : {&natural_, &sorted_}) {
        if (list->capacity() > kKept)
            detail::TRowList().swap(*list);
        else
            list->clear();
    }
}

// -- values

TDataSet::ValueRef TDataSet::StoredValue(uint32_t rec, int field) const { return store_->Get(rec, field); }

TDataSet::ValueRef TDataSet::CurrentValue(int field) const {
    // While editing or inserting, values come from the buffer. The text view points into the
    // cell's string and holds only until that cell is written or cleared.
    if (state_ == dsEdit || state_ == dsInsert) {
        const Cell& c = buffer_[static_cast<size_t>(field)];
        return ValueRef{c.null, c.i, c.d, c.s};
    }
    if (state_ == dsInactive || curRec_ == kNoRow) return ValueRef{};
    return StoredValue(curRec_, field);
}

TDataSet::ValueRef TDataSet::ShownValue(int row, int field) const {
    if (field < 0 || field >= Fields.Count())
        throw EDatabaseError(StrFmt("Field index %d out of range", field));
    // Rows outside the shown range read as null: a view may still paint rows
    // it has not been told are gone (while controls are disabled).
    if (row < 0 || row >= ShownRowCount()) return ValueRef{};
    size_t pos = static_cast<size_t>(row);
    // The inserted row sits at insertPos_, and stored rows after it shift down by one. Example:
    // with insertPos_ 2 and four stored rows, shown row 2 is the buffer and shown row 3 is stored
    // position 2.
    if (state_ == dsInsert) {
        if (pos == insertPos_) return CurrentValue(field);
        if (pos > insertPos_) --pos;
    }
    // Rows that are waiting are merged in before a position is turned into a row.
    EnsureOrder();
    const uint32_t rec = Order()[pos];
    if (state_ == dsEdit && rec == curRec_) return CurrentValue(field);
    return StoredValue(rec, field);
}

TDataSet::Cell& TDataSet::WritableCell(TField& field) {
    if (state_ != dsEdit && state_ != dsInsert)
        throw EDatabaseError("Cannot modify field \"" + field.FieldName() +
                             "\": the record set is not in edit or insert mode");
    return buffer_[static_cast<size_t>(field.Index())];
}

// The modified flag decides between post and cancel in LeaveRow. Observers are told which field
// was written.
void TDataSet::FieldWritten(TField& field) {
    modified_ = true;
    Notify(Note::Record, &field);
}

void TDataSet::ClearBuffer() {
    // Only the null flag and the text are reset. i and d keep their old values behind the null
    // flag.
    for (Cell& c : buffer_) {
        c.null = true;
        c.s.clear();
    }
}

void TDataSet::LoadBuffer(uint32_t rec) {
    for (size_t f = 0; f < buffer_.size(); ++f) {
        const ValueRef v = StoredValue(rec, static_cast<int>(f));
        Cell& c = buffer_[f];
        c.null = v.null;
        c.i = v.i;
        c.d = v.d;
        // The text is copied into the cell's own string, so the buffer does not depend on the
        // stored row until Post writes it back.
        c.s.assign(v.s);
    }
}

void TDataSet::StoreBuffer(uint32_t rec) {
    char* row = store_->Row(rec);
    for (size_t f = 0; f < buffer_.size(); ++f) {
        const Cell& c = buffer_[f];
        store_->Put(row, static_cast<int>(f), c.null, c.i, c.d, c.s, false);
    }
}

uint32_t TDataSet::AppendBuffer() {
    // A row count that has reached kNoRow refuses any further row, because kNoRow is the value
    // that marks "no current row".
    if (store_->rows == kNoRow) throw EDatabaseError("The record set is full");
    Store& st = *store_;
    const uint32_t rec = st.AppendRow();
    char* row = st.Row(rec);
    // A bitmap at nullOffset holds one bit per field: field f is bit f % 8 of byte f / 8. For
    // example, field 10 is bit 2 of byte 1.
    char* nulls = row + st.nullOffset;
    const size_t n = buffer_.size();
    for (size_t f = 0; f < n; ++f) {
        const Cell& c = buffer_[f];
        const Store::Slot s = st.slots[f];
        char* at = row + s.offset;
        if (c.null) {
            nulls[f / 8] = static_cast<char>(nulls[f / 8] | (1 << (f % 8)));
            // A null integer slot is zeroed over 4 bytes and any other slot over 8.
            std::memset(at, 0, s.type == ftInteger ? 4 : 8);
            continue;
        }
        switch (s.type) {
        case ftInteger: std::memcpy(at, &c.i, sizeof c.i); break;
        case ftFloat:
        case ftDate: std::memcpy(at, &c.d, sizeof c.d); break;
        case ftString:
        case ftMemo: {
            // The text goes into the store's arena; the slot keeps only a pointer to it.
            const char* p = st.StoreText(c.s);
            std::memcpy(at, &p, sizeof p);
            break;
        }
        }
    }
    return rec;
}

// -- order and position

bool TDataSet::KeyLess(uint32_t a, uint32_t b) const {
    // Must order rows exactly as SortByKey does, because EnsureOrder merges with it and FindPos
    // binary-searches with it over lists that SortByKey built.
    const int field = indexes_[static_cast<size_t>(activeIndex_)].Field;
    const ValueRef x = store_->Get(a, field), y = store_->Get(b, field);
    // A null sorts before any value, and two nulls compare equal.
    if (x.null || y.null) return x.null && !y.null;
    switch (store_->slots[static_cast<size_t>(field)].type) {
    case ftInteger: return x.i < y.i;
    case ftFloat:
    case ftDate: return FloatLess(x.d, y.d);
    case ftString:
    case ftMemo: return x.s < y.s; // byte order: character code for UTF-8
    }
    return false;
}

namespace {

// One row in a sort: an order-preserving key of 128 bits, and for texts the
// length (up to 17, "longer than the key") so that texts of up to 16 bytes
// never need a second look. Sort keys such as "code,date,type,number" share
// long prefixes, hence the second half. Equal keys keep their order by their
// place in the input, which makes the sort stable without the buffer of a
// stable sort (as large again as the entries).
struct SortEntry {
    uint64_t key;  // after the sort: the row
    uint64_t key2; // texts: bytes 8 to 15
    uint32_t pos;  // place in the input
    uint32_t aux;  // bit 31: not null; low bits: text length, at most 17
};

uint64_t FloatKey(double d) {
    if (std::isnan(d)) return UINT64_MAX; // after every number, all alike
    if (d == 0) d = 0;                    // -0 and 0 are one value
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // Maps a double to an unsigned key in numeric order. A negative number has all its bits
    // inverted, so larger magnitudes come first; a positive number gets the sign bit set. Example:
    // -1.0 (0xBFF0...) becomes 0x400F... and 1.0 (0x3FF0...) becomes 0xBFF0..., so -1 sorts first.
    return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}

// Eight bytes of a text from `from` on, big-endian, zeros past its end.
uint64_t TextKey(std::string_view s, size_t from) {
    // Bytes are read as unsigned. The zero padding makes a text sort before a longer text that
    // begins with it, and the stored length settles any tie.
    uint64_t key = 0;
    for (size_t i = from; i < from + 8; ++i)
        key = (key << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
    return key;
}

constexpr uint32_t kKeyBytes = 16;

} // namespace

void TDataSet::SortByKey(detail::TRowList::iterator first, detail::TRowList::iterator last) const {
    const int field = indexes_[static_cast<size_t>(activeIndex_)].Field;
    const Store& st = *store_;
    const TFieldType type = st.slots[static_cast<size_t>(field)].type;
    const bool text = type == ftString || type == ftMemo;
    const size_t n = static_cast<size_t>(last - first);
    std::vector<SortEntry, detail::TLargeAllocator<SortEntry>> entries;
    entries.reserve(n);
    // Texts alike in their first 16 bytes are told apart by the rest, kept at
    // hand: a sort key such as "date,type,number" ties there for every entry
    // of a day.
    std::vector<std::string_view, detail::TLargeAllocator<std::string_view>> tails;
    // Holds one tail per entry, empty for texts of 16 bytes or fewer, so tails[pos] lines up with
    // the entry's place in the input.
    if (text) tails.reserve(n);
    uint32_t pos = 0;
    for (auto it = first; it != last; ++it) {
        const ValueRef v = st.Get(*it, field);
        // A null entry keeps key, key2 and aux at zero, so nulls tie with one another until their
        // input place decides.
        SortEntry e{0, 0, pos++, 0};
        if (!v.null) {
            e.aux = uint32_t(1) << 31;
            switch (type) {
            // Flipping the sign bit maps signed order onto unsigned order. For example, -1
            // (0xFFFFFFFF) becomes 0x7FFFFFFF, and 0 becomes 0x80000000.
            case ftInteger: e.key = static_cast<uint32_t>(v.i) ^ 0x80000000u; break;
            case ftFloat:
            case ftDate: e.key = FloatKey(v.d); break;
            case ftString:
            case ftMemo:
                e.key = TextKey(v.s, 0);
                e.key2 = TextKey(v.s, 8);
                // The length is capped at 17, which stands for any text longer than the 16 key
                // bytes. It fits in the low five bits that the comparison reads back.
                e.aux |= static_cast<uint32_t>(std::min<size_t>(v.s.size(), kKeyBytes + 1));
                break;
            }
        }
        if (text) tails.push_back(v.s.size() > kKeyBytes ? v.s.substr(kKeyBytes) : std::string_view());
        entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
        if (a.aux >> 31 != b.aux >> 31) return (a.aux >> 31) < (b.aux >> 31); // null first
        if (a.key != b.key) return a.key < b.key;
        if (a.key2 != b.key2) return a.key2 < b.key2;
        if (text) {
            // Alike in their first 16 bytes: the shorter text first (at
            // most one of two lengths that differ is "longer than the key").
            const uint32_t la = a.aux & 0x1F, lb = b.aux & 0x1F;
            if (la != lb) return la < lb;
            // The lengths are equal here, so a value above 16 means both texts run past the key
            // and their tails decide.
            if (la > kKeyBytes) {
                const int c = tails[a.pos].compare(tails[b.pos]);
                if (c != 0) return c < 0;
            }
        }
        // Any remaining tie falls to the input place, which is unique, so the order is strict and
        // equal keys stay in input order.
        return a.pos < b.pos;
    });
    // The input stays as it was until every entry knows its row.
    for (SortEntry& e : entries) e.key = first[e.pos];
    for (const SortEntry& e : entries) *first++ = static_cast<uint32_t>(e.key);
}

size_t TDataSet::FindPos(uint32_t rec) const {
    const detail::TRowList& order = Order();
    auto from = order.begin(), to = order.end();
    // Under an index, rows with equal keys form a range found by binary search, and only that
    // range is scanned. In stored order the whole list is scanned.
    if (activeIndex_ >= 0) {
        const auto range = std::equal_range(order.begin(), order.end(), rec,
                                            [this](uint32_t a, uint32_t b) { return KeyLess(a, b); });
        from = range.first;
        to = range.second;
    }
    const auto it = std::find(from, to, rec);
    return it == to ? kNoPos : static_cast<size_t>(it - order.begin());
}

void TDataSet::EnsureOrder() const {
    // Rows waiting after sortedPrefix_ are sorted among themselves and then merged. The merge is
    // stable, so equal keys already in the prefix stay ahead. The merge can move the current row,
    // so its position is looked up again.
    if (activeIndex_ >= 0 && sortedPrefix_ < sorted_.size()) {
        const auto mid = sorted_.begin() + static_cast<std::ptrdiff_t>(sortedPrefix_);
        SortByKey(mid, sorted_.end());
        std::inplace_merge(sorted_.begin(), mid, sorted_.end(),
                           [this](uint32_t a, uint32_t b) { return KeyLess(a, b); });
        sortedPrefix_ = sorted_.size();
        curPosValid_ = false;
    }
    if (!curPosValid_) {
        curPos_ = curRec_ == kNoRow ? 0 : FindPos(curRec_);
        // If the current row is not found in the order, position 0 is used.
        if (curPos_ == kNoPos) curPos_ = 0;
        curPosValid_ = true;
    }
}

size_t TDataSet::CurPos() const {
    EnsureOrder();
    return curPos_;
}

size_t TDataSet::PositionOf(uint32_t rec) const {
    EnsureOrder();
    return FindPos(rec);
}

void TDataSet::SetCurrentPos(size_t pos) {
    EnsureOrder();
    // pos must lie inside the current order. Its row becomes current, and the position is known
    // without a search.
    curRec_ = Order()[pos];
    curPos_ = pos;
    curPosValid_ = true;
}

void TDataSet::PlacePostedRow(uint32_t rec, bool isNew) {
    const auto less = [this](uint32_t a, uint32_t b) { return KeyLess(a, b); };
    curRec_ = rec;
    // A new row without an index goes into the stored order at its insert place. Append puts it
    // last, and so does a place past the end, through the clamp.
    if (isNew && activeIndex_ < 0) {
        const size_t pos = insertAppends_ ? natural_.size() : std::min(insertPos_, natural_.size());
        if (pos == natural_.size())
            natural_.push_back(rec);
        else
            natural_.insert(natural_.begin() + static_cast<std::ptrdiff_t>(pos), rec);
        curPos_ = pos;
        curPosValid_ = true;
    } else if (isNew) {
        // Rows posted in key order go straight to the end; others wait to be
        // merged in at the next look at positions.
        natural_.push_back(rec);
        // The row goes straight to the end only when no rows are waiting and its key is not below
        // the last key. The list then stays fully sorted, and the row's position is the last one.
        const bool inOrder = sortedPrefix_ == sorted_.size() &&
                             (sorted_.empty() || !less(rec, sorted_.back()));
        sorted_.push_back(rec);
        if (inOrder) {
            sortedPrefix_ = sorted_.size();
            curPos_ = sorted_.size() - 1;
            curPosValid_ = true;
        } else {
            curPosValid_ = false;
        }
    } else if (activeIndex_ >= 0) {
        curPosValid_ = false;
        EnsureOrder();
        size_t pos = curPos_;
        // An edited row keeps its place if its key still lies between its neighbours' keys.
        // Otherwise it is taken out and put back after any rows with an equal key.
        const bool inPlace = (pos == 0 || !less(rec, sorted_[pos - 1])) &&
                             (pos + 1 == sorted_.size() || !less(sorted_[pos + 1], rec));
        if (!inPlace) {
            sorted_.erase(sorted_.begin() + static_cast<std::ptrdiff_t>(pos));
            const auto at = std::upper_bound(sorted_.begin(), sorted_.end(), rec, less);
            pos = static_cast<size_t>(at - sorted_.begin());
            sorted_.insert(at, rec);
            sortedPrefix_ = sorted_.size();
        }
        curPos_ = pos;
        curPosValid_ = true;
    }
}

void TDataSet::SetOrder(int index) {
    if (index == activeIndex_) return;
    // An edit or insert in progress is posted or cancelled first, because insertPos_ and the
    // current position belong to the old order.
    if (Active()) CheckBrowseMode();
    activeIndex_ = index;
    // While inactive, only the choice is kept.
    if (!Active()) return;
    if (index >= 0) {
        // A full stable sort of the stored order, so rows with equal keys keep their stored order.
        sorted_ = natural_;
        SortByKey(sorted_.begin(), sorted_.end());
    } else {
        detail::TRowList().swap(sorted_);
    }
    sortedPrefix_ = sorted_.size();
    curPosValid_ = false;
    Notify(Note::Data);
}

// -- rows visible to controls

int TDataSet::ShownRowCount() const {
    if (!Active()) return 0;
    // The row being inserted counts as one more shown row even before it is posted.
    return RecordCount() + (state_ == dsInsert ? 1 : 0);
}

int TDataSet::CurrentRow() const {
    if (!Active()) return -1;
    if (state_ == dsInsert) return static_cast<int>(insertPos_);
    if (curRec_ == kNoRow) return -1;
    return static_cast<int>(CurPos());
}

bool TDataSet::RowIsNull(int row, int field) const { return ShownValue(row, field).null; }

TVariant TDataSet::RowValue(int row, int field) const {
    const ValueRef v = ShownValue(row, field);
    return VariantOf(Fields[field], v);
}

void TDataSet::SetRowValue(int row, int field, const TVariant& value) {
    CheckActive();
    if (field < 0 || field >= Fields.Count()) throw EDatabaseError(StrFmt("Field index %d out of range", field));
    if (row < 0 || row >= ShownRowCount()) throw EDatabaseError(StrFmt("Row %d out of range", row));
    size_t pos = static_cast<size_t>(row);
    if (state_ == dsInsert) {
        // Inserted and edited rows are written only through their fields, so this write never goes
        // around their buffer.
        if (pos == insertPos_) throw EDatabaseError("The row being inserted is written through its fields");
        if (pos > insertPos_) --pos;
    }
    EnsureOrder();
    const uint32_t rec = Order()[pos];
    if (state_ == dsEdit && rec == curRec_) throw EDatabaseError("The row being edited is written through its fields");
    PutStoredValue(rec, field, value);
    // A key that changed moves the row to its place in the index's order.
    if (activeIndex_ >= 0 && indexes_[static_cast<size_t>(activeIndex_)].Field == field) {
        const auto less = [this](uint32_t a, uint32_t b) { return KeyLess(a, b); };
        sorted_.erase(sorted_.begin() + static_cast<std::ptrdiff_t>(pos));
        sorted_.insert(std::upper_bound(sorted_.begin(), sorted_.end(), rec, less), rec);
        curPosValid_ = false;
    }
    Notify(Note::Data);
}

TVariant TDataSet::ValueBeforeEdit(int field) const {
    if (state_ != dsEdit) throw EDatabaseError("No row is being edited");
    if (field < 0 || field >= Fields.Count()) throw EDatabaseError(StrFmt("Field index %d out of range", field));
    return VariantOf(Fields[field], StoredValue(curRec_, field));
}

void TDataSet::SetValueBeforeEdit(int field, const TVariant& value) {
    if (state_ != dsEdit) throw EDatabaseError("No row is being edited");
    if (field < 0 || field >= Fields.Count()) throw EDatabaseError(StrFmt("Field index %d out of range", field));
    if (activeIndex_ >= 0 && indexes_[static_cast<size_t>(activeIndex_)].Field == field)
        throw EDatabaseError("The row being edited keeps its place in the index: its key is not written");
    // The row shows its fields until the edit ends: nothing to tell the controls.
    PutStoredValue(curRec_, field, value);
}

void TDataSet::PutStoredValue(uint32_t rec, int field, const TVariant& value) {
    const TField& f = Fields[field];
    const bool text = f.DataType() == ftString || f.DataType() == ftMemo;
    const TVariant::TKind kind = value.Kind();
    // Null always fits. A text field takes only a string, an integer field only an integer, and a
    // float or date field any kind but a string. Example: integer 7 fits a float field and becomes
    // 7.0.
    const bool fits = kind == TVariant::vkNull || (text ? kind == TVariant::vkString
                                                        : f.DataType() == ftInteger ? kind == TVariant::vkInteger
                                                                                    : kind != TVariant::vkString);
    if (!fits) throw EDatabaseError("A value of another kind for field \"" + f.FieldName() + "\"");
    std::string s = value.String();
    if (text) {
        // NUL bytes are removed from texts, and a string field keeps at most Size characters.
        std::erase(s, '\0');
        if (f.DataType() == ftString) detail::CutToCharacters(s, static_cast<size_t>(f.Size()));
    }
    // Only integers reach this check, since the kind check ran first. For example, 3000000000 in
    // an integer field raises instead of being narrowed.
    if (f.DataType() == ftInteger && (value.Integer() < INT32_MIN || value.Integer() > INT32_MAX))
        throw EDatabaseError(StrFmt("%lld is out of range for integer field \"%s\"",
                                    static_cast<long long>(value.Integer()), f.FieldName().c_str()));
    const int32_t i = f.DataType() == ftInteger ? static_cast<int32_t>(value.Integer()) : 0;
    const double d = kind == TVariant::vkInteger ? static_cast<double>(value.Integer()) : value.Float();
    store_->Put(store_->Row(rec), field, value.IsNull(), i, d, s, false);
}

std::string TDataSet::RowDisplayText(int row, int field) const {
    const ValueRef v = ShownValue(row, field);
    return DisplayTextOf(Fields[field], v);
}

// -- events and observers

void TDataSet::NotifyAll(Note note, TField* field) {
    // field is used only for Note::Record, and FieldWritten always supplies it for that note.
    NotifyScope scope(notifying_, observers_);
    for (size_t i = 0; i < observers_.size(); ++i) {
        TDataSetObserver* o = observers_[i];
        if (!o) continue;
        switch (note) {
        case Note::Active: o->ActiveChanged(*this); break;
        case Note::Data: o->DataSetChanged(*this); break;
        case Note::Record: o->RecordChanged(*this, *field); break;
        case Note::Scroll: o->DataSetScrolled(*this); break;
        case Note::State: o->StateChanged(*this); break;
        case Note::Update: o->UpdateRecord(*this); break;
        }
    }
}

void TDataSet::AttachObserver(TDataSetObserver* observer) {
    if (!observer) return;
    // A null pointer and a repeated attach are both ignored, so each observer hears each note
    // once.
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
    observers_.push_back(observer);
}

void TDataSet::DetachObserver(TDataSetObserver* observer) {
    const auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end()) return;
    // During a notification the slot is nulled, not erased, so the loop's indices stay valid. The
    // outermost NotifyScope erases the slot afterwards.
    if (notifying_ > 0)
        *it = nullptr; // removed once the current notification is over
    else
        observers_.erase(it);
}

void TDataSet::DisableControls() { ++disableCount_; }

void TDataSet::EnableControls() {
    // Unmatched calls are ignored. Only the call that brings the count to zero sends the single
    // DataSetChanged.
    if (disableCount_ == 0) return;
    if (--disableCount_ == 0) Notify(Note::Data);
}

// -- operations

// Leaving the current row: a row written since it entered edit or insert
// state is posted, an untouched one cancelled. Text still in a control's
// editor is written first, so it counts as a change.
void TDataSet::LeaveRow() {
    Notify(Note::Update);
    // The state is checked after Update, because an observer may already have posted or cancelled
    // the row.
    if (state_ != dsEdit && state_ != dsInsert) return;
    if (modified_)
        Post();
    else
        Cancel();
}

void TDataSet::BeginInsert(bool append) {
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeInsert);
    Fire(BeforeScroll);
    // A handler may have closed the record set.
    CheckActive();
    // A handler may have started an edit of its own; never drop what it wrote.
    CheckBrowseMode();
    recBeforeInsert_ = curRec_;
    insertAppends_ = append;
    // Append, or having no current row, places the new row after all stored rows. Insert places it
    // at the current position and pushes the current row down one shown row.
    insertPos_ = append || curRec_ == kNoRow ? natural_.size() : CurPos();
    ClearBuffer();
    modified_ = false;
    eof_ = bof_ = false;
    // dsInsert is set before DataSetChanged, so observers already count the extra shown row and
    // read the empty buffer for it.
    SetState(dsInsert);
    Notify(Note::Data);
    Fire(OnNewRecord);
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void TDataSet::Append() { BeginInsert(true); }

void TDataSet::Insert() { BeginInsert(false); }

void TDataSet::Edit() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) return;
    // An empty record set has no row to edit, so Edit starts an append instead.
    if (RecordCount() == 0) return Append();
    Fire(BeforeEdit);
    CheckActive();
    // A BeforeEdit handler may have changed the state or left no current row. The edit then
    // silently does not start.
    if (state_ != dsBrowse || curRec_ == kNoRow) return;
    LoadBuffer(curRec_);
    modified_ = false;
    SetState(dsEdit);
    Fire(AfterEdit);
}

void TDataSet::Post() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    Notify(Note::Update);
    // An UpdateRecord observer may already have finished the row.
    if (state_ != dsEdit && state_ != dsInsert) return;
    Fire(BeforePost);
    if (state_ != dsEdit && state_ != dsInsert) return; // the handler finished the row itself
    // A missing required value raises while the row is still in edit or insert state, with nothing
    // stored.
    if (anyRequired_)
        for (const auto& f : Fields.items_)
            if (f->Required() && buffer_[static_cast<size_t>(f->Index())].null)
                throw EDatabaseError("Field \"" + f->FieldName() + "\" is required");
    const bool isNew = state_ == dsInsert;
    uint32_t rec = curRec_;
    // An insert appends a new stored row from the buffer; an edit overwrites the current row in
    // place.
    if (isNew)
        rec = AppendBuffer();
    else
        StoreBuffer(rec);
    // The row's place in the order is settled before the state returns to dsBrowse and observers
    // reread everything.
    PlacePostedRow(rec, isNew);
    modified_ = false;
    SetState(dsBrowse);
    Notify(Note::Data);
    Fire(AfterPost);
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    Fire(BeforeCancel);
    if (state_ != dsEdit && state_ != dsInsert) return;
    const bool wasInsert = state_ == dsInsert;
    ClearBuffer();
    modified_ = false;
    if (wasInsert) {
        // Back to the row that was current when the insert began.
        curRec_ = RecordCount() == 0 ? kNoRow : recBeforeInsert_;
        curPosValid_ = false;
        if (RecordCount() == 0) eof_ = bof_ = true;
    }
    SetState(dsBrowse);
    Notify(Note::Data);
    Fire(AfterCancel);
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting the unposted row being inserted simply cancels it.
    if (state_ == dsInsert) return Cancel();
    if (RecordCount() == 0) throw EDatabaseError("Cannot delete a row: the record set is empty");
    CheckBrowseMode();
    // The generation and row are taken before the events, so the code can tell afterwards whether
    // a handler reloaded the record set or removed the row.
    const uint64_t generation = generation_;
    const uint32_t target = curRec_;
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    if (!Active()) return;
    // A different generation or a missing target gives kNoPos, and the delete then stops.
    const size_t pos = generation == generation_ ? PositionOf(target) : kNoPos;
    if (pos == kNoPos) {
        // A handler reloaded the rows; what it loaded is what is shown now.
        Notify(Note::Scroll);
        Fire(AfterScroll);
        return;
    }
    // With an index, PositionOf has merged every waiting row, so pos indexes the fully sorted
    // list; the row is then searched for in stored order. Without an index, pos is already its
    // stored position.
    if (activeIndex_ >= 0) {
        sorted_.erase(sorted_.begin() + static_cast<std::ptrdiff_t>(pos));
        sortedPrefix_ = sorted_.size();
        const auto it = std::find(natural_.begin(), natural_.end(), target);
        if (it != natural_.end()) natural_.erase(it);
    } else {
        natural_.erase(natural_.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    ClearBuffer();
    modified_ = false;
    if (RecordCount() == 0) {
        curRec_ = kNoRow;
        curPosValid_ = false;
        eof_ = bof_ = true;
    } else {
        // The following row moves up into the same position, and deleting the last row moves to
        // the new last row. Example: position 4 of 5 rows becomes 3.
        SetCurrentPos(std::min(pos, static_cast<size_t>(RecordCount() - 1)));
        eof_ = bof_ = false;
    }
    SetState(dsBrowse);
    Notify(Note::Data);
    Fire(AfterDelete);
    Fire(AfterScroll);
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    const uint64_t generation = generation_;
    Fire(BeforeScroll);
    if (!Active()) return;
    // If a BeforeScroll handler reloaded the record set, the row it left current stays, and only
    // the scroll notes follow.
    if (generation == generation_) {
        if (RecordCount() > 0) {
            SetCurrentPos(0);
            // First sets Bof and clears Eof; Last clears both.
            bof_ = true;
            eof_ = false;
        } else {
            eof_ = bof_ = true;
        }
    }
    Notify(Note::Scroll);
    Fire(AfterScroll);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    const uint64_t generation = generation_;
    Fire(BeforeScroll);
    if (!Active()) return;
    if (generation == generation_) {
        if (RecordCount() > 0) {
            SetCurrentPos(static_cast<size_t>(RecordCount() - 1));
            eof_ = bof_ = false;
        } else {
            eof_ = bof_ = true;
        }
    }
    Notify(Note::Scroll);
    Fire(AfterScroll);
}

void TDataSet::Next() { MoveBy(1); }

void TDataSet::Prior() { MoveBy(-1); }

void TDataSet::MoveBy(int distance) {
    CheckActive();
    if (distance == 0) return;
    CheckBrowseMode();
    ScrollBy(distance);
}

void TDataSet::ScrollBy(int distance) {
    // The Eof or Bof flag in the direction of the move is read before BeforeScroll. A move already
    // at that end still fires BeforeScroll, then returns without AfterScroll.
    const bool atEnd = distance > 0 ? eof_ : bof_;
    const uint64_t generation = generation_;
    Fire(BeforeScroll);
    if (atEnd || !Active()) return;
    if (generation == generation_) {
        const int64_t count = RecordCount();
        if (count == 0) {
            eof_ = bof_ = true;
        } else {
            const int64_t from = static_cast<int64_t>(CurPos());
            int64_t to = from + distance;
            // A move past either end stops at that end and sets Eof or Bof. Example: from position
            // 3 of 5 rows, distance 4 gives 7, which is clamped to 4 with Eof set. The next Next
            // then only fires BeforeScroll.
            const bool pastEnd = to >= count, pastStart = to < 0;
            to = std::clamp<int64_t>(to, 0, count - 1);
            // The flags are cleared only when the position actually changes.
            if (to != from) eof_ = bof_ = false;
            if (pastEnd) eof_ = true;
            if (pastStart) bof_ = true;
            SetCurrentPos(static_cast<size_t>(to));
        }
    }
    Notify(Note::Scroll);
    Fire(AfterScroll);
}

void TDataSet::MoveTo(int row) {
    CheckActive();
    if (row == CurrentRow()) return;
    if (row < 0 || row >= ShownRowCount())
        throw EDatabaseError(StrFmt("Row %d is out of range (%d rows)", row, ShownRowCount()));
    // The row is found again after leaving the current one, which may post or
    // drop a row and so shift positions.
    size_t pos = static_cast<size_t>(row);
    // Shown rows before the insert place keep their stored position, and rows after it map to one
    // less. The insert place itself is the current row, which returned above.
    if (state_ == dsInsert && pos > insertPos_) --pos;
    EnsureOrder();
    const uint32_t target = Order()[pos];
    CheckBrowseMode();
    const uint64_t generation = generation_;
    Fire(BeforeScroll);
    if (!Active()) return;
    if (generation == generation_) {
        // If a handler's post or cancel removed the target, kNoPos comes back and the current row
        // stays where it was.
        const size_t at = PositionOf(target);
        if (at != kNoPos) {
            SetCurrentPos(at);
            eof_ = bof_ = false;
        }
    }
    Notify(Note::Scroll);
    Fire(AfterScroll);
}

// ---------------------------------------------------------------- TBufDataset

void TBufDataset::CreateDataset() {
    // Runs the same first steps as Open, but the record set stays inactive. A repeat call adds
    // fields only for definitions added since.
    if (Active()) throw EDatabaseError("CreateDataset: the record set is open");
    if (Fields.Count() == 0) InternalInitFieldDefs();
    CreateFields();
    if (Fields.Count() == 0) throw EDatabaseError("The record set has no field definitions");
}

void TBufDataset::SetMaxIndexesCount(int count) {
    if (Active()) throw EDatabaseError("MaxIndexesCount cannot be changed while the record set is open");
    // Two built-in slots are counted besides each added index.
    const int inUse = 2 + static_cast<int>(indexes_.size());
    if (count < inUse)
        throw EDatabaseError(StrFmt("MaxIndexesCount cannot be below the %d indexes in use", inUse));
    maxIndexesCount_ = count;
}

void TBufDataset::AddIndex(const std::string& name, const std::string& fieldName) {
    if (name.empty()) throw EDatabaseError("An index needs a name");
    for (const TIndexDef& d : indexes_)
        if (SameText(d.Name, name)) throw EDatabaseError("Duplicate index name \"" + name + "\"");
    int field = -1;
    for (int i = 0; i < FieldDefs.Count(); ++i)
        if (SameText(FieldDefs[i].Name, fieldName)) field = i;
    if (field < 0) throw EDatabaseError("Field not found: \"" + fieldName + "\"");
    // With the default of 2, even the first added index is refused, since 2 + 0 + 1 exceeds it.
    if (2 + static_cast<int>(indexes_.size()) + 1 > maxIndexesCount_)
        throw EDatabaseError(StrFmt("Cannot add index \"%s\": all %d index slots are in use "
                                    "(MaxIndexesCount)",
                                    name.c_str(), maxIndexesCount_));
    indexes_.push_back(TIndexDef{name, field});
}

std::string TBufDataset::IndexName() const {
    return activeIndex_ < 0 ? std::string() : indexes_[static_cast<size_t>(activeIndex_)].Name;
}

void TBufDataset::SetIndexName(const std::string& name) {
    int index = -1;
    if (!name.empty()) {
        for (size_t i = 0; i < indexes_.size(); ++i)
            if (SameText(indexes_[i].Name, name)) index = static_cast<int>(i);
        if (index < 0) throw EDatabaseError("Index not found: \"" + name + "\"");
    }
    // SetOrder returns at once when that index is already current.
    SetOrder(index);
}

} // namespace tavrel
