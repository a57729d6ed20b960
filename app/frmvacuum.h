// The vacuum tool: deletes the journal lines whose entry is gone, compacts the
// open file and sets the id counters and the last journal number to the
// highest values in use. The progress goes into a read-only memo.
#pragma once

#include "forms.h"
#include "sqlitetable3wz.h"

#include <memory>

namespace Ui {
class TFormVacuum;
}

namespace tavrel {

// Runs VACUUM with its copy of the file in a temporary file rather than in
// memory, where the connection keeps its other temporary data, and with a
// small page cache; the connection's own settings are back afterwards, also
// when the VACUUM failed.
void VacuumThroughFile(TSQLiteDatabase& db);

class TFormVacuum : public TForm {
    Q_OBJECT
public:
    explicit TFormVacuum(QWidget* owner);
    ~TFormVacuum() override;

    // `db` is the main window's open file, borrowed for the window's lifetime.
    void Initialize(int left, int top, TSQLiteDatabase& db);

private:
    void FormCreate();
    void btnVacuumClick();
    // Shows its own failure; false after one.
    bool removeJgliOrphans();
    void AddLine(const char* line);

    std::unique_ptr<Ui::TFormVacuum> ui_;
    TSQLiteDatabase* FDb = nullptr;
};

} // namespace tavrel
