// What the record set's sources share and nothing else may use: the memory
// its rows live in and the layout of a stored row.
#pragma once

#include "dataset.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace tavrel {

namespace detail {

// Keeps the first `characters` characters of UTF-8 text, in place.
void CutToCharacters(std::string& s, size_t characters);

// Names compare without regard to case (A-Z only).
inline bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Bump allocation in blocks that grow from 64 KiB to 2 MiB, so a record set of
// a few rows stays small and a large one lives in a few big blocks. Nothing
// is freed one by one; Reset starts over in the first blocks.
class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() {
        for (const Block& b : blocks_)
            detail::FreeLarge(b.p, b.size);
        for (const Block& b : oversized_)
            detail::FreeLarge(b.p, b.size);
    }

    char* Alloc(size_t bytes, size_t align) {
        if (cur_ < blocks_.size()) {
            const size_t at = (used_ + align - 1) & ~(align - 1);
            if (at + bytes <= blocks_[cur_].size) {
                used_ = at + bytes;
                return blocks_[cur_].p + at;
            }
        }
        return Grow(bytes, align);
    }

    // Keeps the first blocks, up to 4 MiB: a refill of that much allocates
    // nothing, and an emptied large record set gives the rest back.
    void Reset() {
        cur_ = 0;
        used_ = 0;
        size_t kept = 0, total = 0;
        while (kept < blocks_.size() && total + blocks_[kept].size <= kKept)
            total += blocks_[kept++].size;
        for (size_t i = kept; i < blocks_.size(); ++i)
            detail::FreeLarge(blocks_[i].p, blocks_[i].size);
        blocks_.resize(kept);
        for (const Block& b : oversized_)
            detail::FreeLarge(b.p, b.size);
        oversized_.clear();
    }

private:
    struct Block {
        char* p;
        size_t size;
    };
    static constexpr size_t kFirst = size_t(64) << 10;
    static constexpr size_t kLast = size_t(2) << 20;
    static constexpr size_t kKept = size_t(4) << 20;

    char* Grow(size_t bytes, size_t align) {
        if (bytes > kLast / 4) {
            // A very long text gets a block of its own.
            oversized_.push_back(Block{static_cast<char*>(detail::AllocateLarge(bytes)), bytes});
            return oversized_.back().p;
        }
        if (cur_ + 1 < blocks_.size()) {
            ++cur_;
        } else {
            const size_t size = blocks_.empty() ? kFirst : std::min(kLast, blocks_.back().size * 2);
            blocks_.push_back(Block{static_cast<char*>(detail::AllocateLarge(size)), size});
            cur_ = blocks_.size() - 1;
        }
        used_ = 0;
        return Alloc(bytes, align);
    }

    std::vector<Block> blocks_;
    std::vector<Block> oversized_;
    size_t cur_ = 0;
    size_t used_ = 0;
};

// An empty text that is not null: length 0.
extern const char kEmptyTextRecord[4];

// A value of a field as shown, and as a variant.
std::string DisplayTextOf(const TField& f, const TValueRef& v);
TVariant VariantOf(const TField& f, const TValueRef& v);

} // namespace detail

// Rows of fixed size, 2^shift of them per chunk, so a row is found with a
// shift and a mask. In a row: 8-byte values (doubles and text pointers), then
// 32-bit integers, then one null bit per field. A text pointer leads to a
// 32-bit length followed by the bytes, in the arena.
struct TDataSet::Store {
    struct Slot {
        uint32_t offset;
        TFieldType type;
    };
    std::vector<Slot> slots;
    uint32_t rowSize = 0, nullOffset = 0, nullBytes = 0, shift = 0, mask = 0;
    std::vector<char*> chunks;
    uint32_t rows = 0; // ever stored since Open, deleted ones included
    detail::Arena arena;

    void Layout(const TFields& fields) {
        const int n = fields.Count();
        slots.assign(static_cast<size_t>(n), Slot{0, ftInteger});
        uint32_t offset = 0;
        for (int wide = 1; wide >= 0; --wide) {
            for (int f = 0; f < n; ++f) {
                const TFieldType t = fields[f].DataType();
                if ((t != ftInteger) != static_cast<bool>(wide)) continue;
                slots[static_cast<size_t>(f)] = Slot{offset, t};
                offset += wide ? 8 : 4;
            }
        }
        nullOffset = offset;
        nullBytes = static_cast<uint32_t>(n + 7) / 8;
        rowSize = (offset + nullBytes + 7) / 8 * 8;
        shift = 0;
        while ((size_t(rowSize) << (shift + 1)) <= (size_t(32) << 10))
            ++shift;
        mask = (uint32_t(1) << shift) - 1;
    }

    void Reset() {
        chunks.clear();
        rows = 0;
        arena.Reset();
    }

    char* Row(uint32_t r) const { return chunks[r >> shift] + size_t(r & mask) * rowSize; }

    uint32_t AppendRow() {
        if ((rows >> shift) == chunks.size())
            chunks.push_back(arena.Alloc(size_t(rowSize) << shift, 8));
        std::memset(Row(rows) + nullOffset, 0, nullBytes);
        return rows++;
    }

    bool IsNull(const char* row, int f) const {
        return (static_cast<unsigned char>(row[nullOffset + uint32_t(f) / 8]) >> (f % 8)) & 1;
    }
    static std::string_view TextAt(const char* at) {
        const char* p;
        std::memcpy(&p, at, sizeof p);
        if (!p) return std::string_view();
        uint32_t len;
        std::memcpy(&len, p, sizeof len);
        return std::string_view(p + 4, len);
    }

    detail::TValueRef Get(uint32_t r, int f) const {
        const char* row = Row(r);
        const Slot& s = slots[static_cast<size_t>(f)];
        detail::TValueRef v;
        v.null = IsNull(row, f);
        switch (s.type) {
        case ftInteger:
            std::memcpy(&v.i, row + s.offset, sizeof v.i);
            break;
        case ftFloat:
        case ftDate:
            std::memcpy(&v.d, row + s.offset, sizeof v.d);
            break;
        case ftString:
        case ftMemo:
            v.s = TextAt(row + s.offset);
            break;
        }
        return v;
    }

    const char* StoreText(std::string_view text) {
        if (text.empty()) return detail::kEmptyTextRecord;
        if (text.size() > UINT32_MAX) throw EDatabaseError("A text is too long to be stored");
        char* p = arena.Alloc(4 + text.size(), 1);
        const uint32_t len = static_cast<uint32_t>(text.size());
        std::memcpy(p, &len, sizeof len);
        std::memcpy(p + 4, text.data(), text.size());
        return p;
    }

    // Writes one value into a row; a null stores zeros. `fresh` rows have no
    // text to compare with yet.
    void Put(char* row, int f, bool null, int32_t i, double d, std::string_view text, bool fresh) {
        const Slot s = slots[static_cast<size_t>(f)];
        char& bits = row[nullOffset + uint32_t(f) / 8];
        const char bit = static_cast<char>(1 << (f % 8));
        bits = null ? static_cast<char>(bits | bit) : static_cast<char>(bits & ~bit);
        if (null) {
            i = 0;
            d = 0;
        }
        switch (s.type) {
        case ftInteger:
            std::memcpy(row + s.offset, &i, sizeof i);
            break;
        case ftFloat:
        case ftDate:
            std::memcpy(row + s.offset, &d, sizeof d);
            break;
        case ftString:
        case ftMemo: {
            // An unchanged text keeps its bytes, so editing other fields of a
            // row does not grow the arena.
            if (!fresh && !null) {
                const char* old;
                std::memcpy(&old, row + s.offset, sizeof old);
                if (old && TextAt(row + s.offset) == text) break;
            }
            const char* p = null ? nullptr : StoreText(text);
            std::memcpy(row + s.offset, &p, sizeof p);
            break;
        }
        }
    }
};

} // namespace tavrel
