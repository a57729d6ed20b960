// The journal-deletion tool: deletes every general-journal entry and line of
// the open file, compacts it and gives the journal the counters and number of
// new books. The progress goes into a read-only memo.
#pragma once

#include "forms.h"
#include "sqlitetable3wz.h"

#include <memory>

namespace Ui {
class TFormZapJg;
}

namespace tavrel {

class TFormZapJg : public TForm {
    Q_OBJECT
public:
    explicit TFormZapJg(QWidget* owner);
    ~TFormZapJg() override;

    // `db` is the main window's open file, borrowed for the window's lifetime.
    void Initialize(int left, int top, TSQLiteDatabase& db);


private:
    void FormCreate();
    void btnZapJgClick();
    void AddLine(const char* line);

    std::unique_ptr<Ui::TFormZapJg> ui_;
    TSQLiteDatabase* FDb = nullptr;
};

} // namespace tavrel
