// Small helpers the data-aware controls and the grid share; not for use
// outside them.
#pragma once

#include "colors.h"
#include "dialogs.h"
#include "grids.h"

#include <QColor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QString>

#include <string>

namespace tavrel::dbctrls_detail {

// Qt cannot carry an exception through its event handling: every entry from
// Qt into the record set shows its failure here.
template <class F> inline bool Attempt(F&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        ShowUnhandled(e);
        return false;
    }
}

class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = previous_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool previous_;
};

inline TColor FromQColor(const QColor& c) {
    return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 |
           static_cast<TColor>(c.blue()) << 16;
}

inline Qt::Alignment ToQtAlignment(TAlignment a) {
    switch (a) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case taLeftJustify:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// What the user typed, as the record set takes it. A NUL (pasted) would end
// the text wherever it goes as a C string, SQL included: it is dropped here.
inline std::string TypedText(const QString& text) {
    std::string s = text.toStdString();
    std::erase(s, '\0');
    return s;
}

// Focus that moves to a popup or to another window is no leaving of the
// control: the user comes back to it.
inline bool LeavesControl(const QFocusEvent* event) {
    return event->reason() != Qt::PopupFocusReason &&
           event->reason() != Qt::ActiveWindowFocusReason;
}

inline bool IsEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace tavrel::dbctrls_detail
