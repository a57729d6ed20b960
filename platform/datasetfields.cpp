// The record set's fields: definitions, typed values and their conversions.
#include "datasetimpl.h"

#include <cmath>
#include <cstdint>

namespace tavrel {

using detail::CutToCharacters;
using detail::SameText;

namespace {

// Used only to name the field's type in the conversion error message. Any type value outside the
// switch prints as "unknown".
const char* TypeName(TFieldType type) {
    switch (type) {
    case ftString:
        return "string";
    case ftInteger:
        return "integer";
    case ftFloat:
        return "float";
    case ftDate:
        return "date";
    case ftMemo:
        return "memo";
    }
    return "unknown";
}

[[noreturn]] void RaiseConversion(const TField& field, const char* target) {
    throw EDatabaseError(StrFmt("Invalid conversion: %s field \"%s\" has no %s value",
                                TypeName(field.DataType()), field.FieldName().c_str(), target));
}

[[noreturn]] void RaiseBadText(const TField& field, const std::string& text, const char* what) {
    throw EDatabaseError(StrFmt("\"%s\" is not a valid %s for field \"%s\"", text.c_str(), what,
                                field.FieldName().c_str()));
}

// Narrows to 32 bits only after a range check. For example, 3000000000 parses fine as 64-bit but
// throws here instead of wrapping.
int32_t CheckedInt32(const TField& field, int64_t value) {
    if (value < INT32_MIN || value > INT32_MAX)
        throw EDatabaseError(StrFmt("%lld is out of range for integer field \"%s\"",
                                    static_cast<long long>(value), field.FieldName().c_str()));
    return static_cast<int32_t>(value);
}

int32_t RoundedInt32(const TField& field, double value) {
    if (!std::isfinite(value) || value < double(INT32_MIN) - 0.5 ||
        value >= double(INT32_MAX) + 0.5)
        throw EDatabaseError(StrFmt("%s is out of range for an integer value of field \"%s\"",
                                    FloatToStr(value).c_str(), field.FieldName().c_str()));
    return static_cast<int32_t>(std::llround(value));
}

// A value with no time of day prints as the date alone. Any fraction of a day adds " hh:nn:ss"
// after the date.
std::string DateTimeText(TDateTime value) {
    if (value == DateOf(value)) return DateToStr(value);
    return DateToStr(value) + " " + FormatDateTime("hh:nn:ss", value);
}

} // namespace

// ---------------------------------------------------------------- TVariant

TVariant TVariant::FromDate(TDateTime value) {
    // Builds from the number and then retags the kind as a date. This way operator== treats a date
    // apart from a float holding the same number.
    TVariant v(value);
    v.kind_ = vkDate;
    return v;
}

// Kinds must match first, so an integer 1 and a float 1.0 are unequal. Null equals null.
bool TVariant::operator==(const TVariant& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
    case vkNull:
        return true;
    case vkInteger:
        return int_ == other.int_;
    case vkFloat:
    case vkDate:
        return float_ == other.float_;
    case vkString:
        return str_ == other.str_;
    }
    return false;
}

// ---------------------------------------------------------------- definitions

void TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
    // Definitions can change only while the record set is closed. Names are unique without regard
    // to A-Z case, so "ID" after "id" throws. A string field must have a positive size.
    if (owner_.Active())
        throw EDatabaseError("Cannot add field \"" + name + "\": the record set is open");
    if (name.empty()) throw EDatabaseError("A field needs a name");
    for (const TFieldDef& d : defs_)
        if (SameText(d.Name, name)) throw EDatabaseError("Duplicate field name \"" + name + "\"");
    if (type == ftString && size <= 0)
        throw EDatabaseError(
            StrFmt("String field \"%s\" needs a size above 0, not %d", name.c_str(), size));
    defs_.push_back(TFieldDef{name, type, size, required});
}

// Bounds-checked, so a bad index throws EDatabaseError instead of reading past the vector.
const TFieldDef& TFieldDefs::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw EDatabaseError(StrFmt("Field definition index %d out of range", index));
    return defs_[static_cast<size_t>(index)];
}

TField& TFields::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw EDatabaseError(StrFmt("Field index %d out of range", index));
    return *items_[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- conversions

namespace {

using Conv = detail::TValueRef;

// Copies the viewed bytes into an owned string that the caller can keep.
std::string TextOf(const Conv& v) {
    return std::string(v.s);
}

// A null gives an empty string, so null and empty text look alike here. Dates include the time
// only when it is not midnight.
std::string AsStringOf(const TField& f, const Conv& v) {
    if (v.null) return std::string();
    switch (f.DataType()) {
    case ftInteger:
        return std::to_string(v.i);
    case ftFloat:
        return FloatToStr(v.d);
    case ftDate:
        return DateTimeText(v.d);
    case ftString:
    case ftMemo:
        return TextOf(v);
    }
    return std::string();
}

} // namespace

namespace detail {

// Counts only lead bytes, meaning bytes that are not of the form 10xxxxxx. It cuts at the lead
// byte of the character after the last one kept. For example, "héllo" with 2 is counted h=1, é=2,
// then cut at 'l' (byte 3), giving "hé".
void CutToCharacters(std::string& s, size_t characters) {
    if (s.size() <= characters) return; // never more characters than bytes
    size_t seen = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == characters) {
                s.resize(i);
                return;
            }
            ++seen;
        }
    }
}

// Unlike AsStringOf, this applies the field's DisplayFormat to numbers when one is set. Dates show
// only the date, never the time.
std::string DisplayTextOf(const TField& f, const TValueRef& v) {
    if (v.null) return std::string();
    switch (f.DataType()) {
    case ftInteger:
        return f.DisplayFormat().empty() ? std::to_string(v.i)
                                         : FormatFloat(f.DisplayFormat(), v.i);
    case ftFloat:
        return f.DisplayFormat().empty() ? FloatToStr(v.d) : FormatFloat(f.DisplayFormat(), v.d);
    case ftDate:
        return DateToStr(v.d);
    case ftString:
    case ftMemo:
        return TextOf(v);
    }
    return std::string();
}

// A null becomes an empty TVariant. Integers widen to int64_t, and dates keep their date kind
// through FromDate.
TVariant VariantOf(const TField& f, const TValueRef& v) {
    if (v.null) return TVariant();
    switch (f.DataType()) {
    case ftInteger:
        return TVariant(static_cast<int64_t>(v.i));
    case ftFloat:
        return TVariant(v.d);
    case ftDate:
        return TVariant::FromDate(v.d);
    case ftString:
    case ftMemo:
        return TVariant(TextOf(v));
    }
    return TVariant();
}

} // namespace detail

using detail::DisplayTextOf;
using detail::VariantOf;

// ---------------------------------------------------------------- TField

TField::TField(TDataSet& dataset, const TFieldDef& def, int index)
    : dataset_(dataset), name_(def.Name), type_(def.DataType), size_(def.Size),
      required_(def.Required), index_(index) {}

bool TField::IsNull() const {
    return dataset_.CurrentValue(index_).null;
}

// Zeroes every part of the cell so no stale value remains behind the null. It then reports the
// write to the data set, after the cell is changed.
void TField::Clear() {
    auto& cell = dataset_.WritableCell(*this);
    cell.null = true;
    cell.i = 0;
    cell.d = 0;
    cell.s.clear();
    dataset_.FieldWritten(*this);
}

std::string TField::AsString() const {
    const Conv v = dataset_.CurrentValue(index_);
    return AsStringOf(*this, v);
}

// Takes the text by value so it can be edited and moved into the cell without another copy.
void TField::SetAsString(std::string value) {
    auto& cell = dataset_.WritableCell(*this);
    switch (type_) {
    case ftString:
    case ftMemo:
        // A NUL would cut the text wherever it is read as a C string (every
        // SQL text): the text is kept whole without it.
        std::erase(value, '\0');
        // The size counts characters, not bytes. For example, size 3 turns "héllo" into "hél".
        if (type_ == ftString) CutToCharacters(value, static_cast<size_t>(size_));
        cell.s = std::move(value);
        cell.null = false;
        break;
    case ftInteger: {
        // Blank or whitespace-only text clears the field instead of failing to parse. Clear makes
        // its own write and notification, hence the return.
        if (Trim(value).empty()) return Clear();
        int64_t n = 0;
        if (!TryStrToInt(value, n)) RaiseBadText(*this, value, "integer");
        // Parsed as 64-bit and then range-checked. For example, "3000000000" parses but throws
        // here.
        cell.i = CheckedInt32(*this, n);
        cell.null = false;
        break;
    }
    case ftFloat: {
        if (Trim(value).empty()) return Clear();
        double d = 0;
        if (!TryStrToFloat(value, d)) RaiseBadText(*this, value, "number");
        cell.d = d;
        cell.null = false;
        break;
    }
    case ftDate: {
        if (Trim(value).empty()) return Clear();
        TDateTime d = 0;
        if (!TryStrToDate(value, d)) RaiseBadText(*this, value, "date");
        cell.d = d;
        cell.null = false;
        break;
    }
    }
    // Each throw in the branches above happens before the cell is assigned. A rejected text
    // therefore leaves the old value, and no write is reported.
    dataset_.FieldWritten(*this);
}

// A null reads as 0. A float is rounded half away from zero, so 2.5 gives 3 and -2.5 gives -3.
// Text must parse and fit in 32 bits.
int32_t TField::AsInteger() const {
    const Conv v = dataset_.CurrentValue(index_);
    if (v.null) return 0;
    switch (type_) {
    case ftInteger:
        return v.i;
    case ftFloat:
        return RoundedInt32(*this, v.d);
    case ftDate:
        // RaiseConversion never returns, so this case does not fall into the string case.
        RaiseConversion(*this, "integer");
    case ftString:
    case ftMemo: {
        int64_t n = 0;
        if (!TryStrToInt(TextOf(v), n)) RaiseBadText(*this, TextOf(v), "integer");
        return CheckedInt32(*this, n);
    }
    }
    return 0;
}

// The range check runs before the cell is fetched, so an out-of-range value changes nothing.
void TField::SetAsInteger(int64_t value) {
    switch (type_) {
    case ftInteger: {
        const int32_t n = CheckedInt32(*this, value);
        auto& cell = dataset_.WritableCell(*this);
        cell.i = n;
        cell.null = false;
        break;
    }
    case ftFloat: {
        auto& cell = dataset_.WritableCell(*this);
        cell.d = static_cast<double>(value);
        cell.null = false;
        break;
    }
    case ftDate:
        RaiseConversion(*this, "integer");
    case ftString:
    case ftMemo:
        // Returns so the end of this method does not report the write a second time; SetAsString
        // reports it itself.
        return SetAsString(std::to_string(value));
    }
    dataset_.FieldWritten(*this);
}

// A null reads as 0. A date comes back as its raw day number.
double TField::AsFloat() const {
    const Conv v = dataset_.CurrentValue(index_);
    if (v.null) return 0;
    switch (type_) {
    case ftInteger:
        return v.i;
    case ftFloat:
    case ftDate:
        return v.d;
    case ftString:
    case ftMemo: {
        double d = 0;
        if (!TryStrToFloat(TextOf(v), d)) RaiseBadText(*this, TextOf(v), "number");
        return d;
    }
    }
    return 0;
}

// An integer field rounds the value through RoundedInt32. A date field hands off to SetAsDateTime,
// which keeps only the date.
void TField::SetAsFloat(double value) {
    switch (type_) {
    case ftInteger: {
        const int32_t n = RoundedInt32(*this, value);
        auto& cell = dataset_.WritableCell(*this);
        cell.i = n;
        cell.null = false;
        break;
    }
    case ftFloat: {
        auto& cell = dataset_.WritableCell(*this);
        cell.d = value;
        cell.null = false;
        break;
    }
    case ftDate:
        return SetAsDateTime(value);
    case ftString:
    case ftMemo:
        return SetAsString(FloatToStr(value));
    }
    dataset_.FieldWritten(*this);
}

// A float field's number is read as a date as it stands. An integer field throws. Text must parse
// as a date.
TDateTime TField::AsDateTime() const {
    const Conv v = dataset_.CurrentValue(index_);
    if (v.null) return 0;
    switch (type_) {
    case ftInteger:
        RaiseConversion(*this, "date");
    case ftFloat:
    case ftDate:
        return v.d;
    case ftString:
    case ftMemo: {
        TDateTime d = 0;
        if (!TryStrToDate(TextOf(v), d)) RaiseBadText(*this, TextOf(v), "date");
        return d;
    }
    }
    return 0;
}

void TField::SetAsDateTime(TDateTime value) {
    switch (type_) {
    case ftInteger:
        RaiseConversion(*this, "date");
    case ftFloat:
    case ftDate: {
        auto& cell = dataset_.WritableCell(*this);
        // A date field keeps only the DateOf part, so any time of day is dropped. A float field
        // stores the value whole.
        cell.d = type_ == ftDate ? DateOf(value) : value;
        cell.null = false;
        break;
    }
    case ftString:
    case ftMemo:
        // Text fields get the time as well when the value has one, through DateTimeText.
        return SetAsString(DateTimeText(value));
    }
    dataset_.FieldWritten(*this);
}

TVariant TField::Value() const {
    const Conv v = dataset_.CurrentValue(index_);
    return VariantOf(*this, v);
}

// Dispatches on the variant's kind, not on the field type. A float variant written to an integer
// field is rounded, and a date variant written to a float field stores the raw number.
void TField::SetValue(const TVariant& value) {
    switch (value.Kind()) {
    case TVariant::vkNull:
        return Clear();
    case TVariant::vkInteger:
        return SetAsInteger(value.Integer());
    case TVariant::vkFloat:
        return SetAsFloat(value.Float());
    case TVariant::vkDate:
        return SetAsDateTime(value.Float());
    case TVariant::vkString:
        return SetAsString(value.String());
    }
}

// Goes through DisplayTextOf, so DisplayFormat applies here but not in AsString.
std::string TField::DisplayText() const {
    const Conv v = dataset_.CurrentValue(index_);
    return DisplayTextOf(*this, v);
}

// When OnSetText is set, it replaces the default parse completely. The handler must store the
// value itself.
void TField::SetText(const std::string& text) {
    if (OnSetText)
        OnSetText(*this, text);
    else
        SetAsString(text);
}

} // namespace tavrel
