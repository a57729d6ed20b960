/*
 * Passes a record set's notices on to the controls bound to it. A TDataSource registers its one
 * Observer with the record set, and each observer callback becomes a TDataEvent sent to the
 * handler of every attached TDataLink. The source keeps raw link pointers and each link keeps a
 * raw pointer back, so whichever is destroyed first clears the other. While a Send is running, a
 * detach only nulls the link's slot, and the outermost Send compacts the list when it ends.
 */
#include "datasource.h"

#include <algorithm>

namespace tavrel {

// ---------------------------------------------------------------- TDataLink

TDataLink::~TDataLink() {
    // Without this detach the source would keep a dangling pointer and call this link's handler on
    // its next event.
    if (source_) source_->Detach(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == source_) return;
    if (source_) source_->Detach(this);
    source_ = source;
    if (source_) source_->Attach(this);
    // Sent after the attach, and even when the new source is null, so the control can show its
    // field or go blank at once.
    handler_(TDataEvent::LinkChanged, nullptr);
}

TDataSet* TDataLink::DataSet() const {
    return source_ ? source_->DataSet() : nullptr;
}

bool TDataLink::Active() const {
    const TDataSet* ds = DataSet();
    return ds && ds->Active();
}

bool TDataLink::Editing() const {
    const TDataSet* ds = DataSet();
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

// ---------------------------------------------------------------- TDataSource

class TDataSource::Observer final : public TDataSetObserver {
public:
    explicit Observer(TDataSource& source) : source_(source) {}
    void ActiveChanged(TDataSet&) override { source_.Send(TDataEvent::ActiveChanged); }
    void DataSetChanged(TDataSet&) override { source_.Send(TDataEvent::DataSetChanged); }
    void RecordChanged(TDataSet&, TField& field) override {
        source_.Send(TDataEvent::RecordChanged, &field);
    }
    void DataSetScrolled(TDataSet&) override { source_.Send(TDataEvent::DataSetScrolled); }
    void StateChanged(TDataSet&) override { source_.Send(TDataEvent::StateChanged); }
    void UpdateRecord(TDataSet&) override { source_.Send(TDataEvent::UpdateRecord); }
    void DataSetDestroyed(TDataSet&) override { source_.DataSetGone(); }

private:
    TDataSource& source_;
};

TDataSource::TDataSource(QObject* parent)
    : QObject(parent), observer_(std::make_unique<Observer>(*this)) {}

TDataSource::~TDataSource() {
    if (dataSet_) dataSet_->DetachObserver(observer_.get());
    dataSet_ = nullptr;
    // The controls outlive their source: they go blank.
    const std::vector<TDataLink*> links = links_;
    links_.clear();
    for (TDataLink* link : links) {
        if (!link) continue;
        link->source_ = nullptr;
        link->handler_(TDataEvent::LinkChanged, nullptr);
    }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_) dataSet_->DetachObserver(observer_.get());
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AttachObserver(observer_.get());
    Send(TDataEvent::LinkChanged);
}

void TDataSource::DataSetGone() {
    // Called from the record set's destructor, which drops its observers itself.
    dataSet_ = nullptr;
    Send(TDataEvent::LinkChanged);
}

void TDataSource::Attach(TDataLink* link) {
    links_.push_back(link);
}

void TDataSource::Detach(TDataLink* link) {
    const auto it = std::find(links_.begin(), links_.end(), link);
    if (it == links_.end()) return;
    // Erasing during a Send would shift the later links past the loop's index; the slot is nulled
    // instead and removed when the outermost Send ends.
    if (sending_ > 0)
        *it = nullptr;
    else
        links_.erase(it);
}

void TDataSource::Send(TDataEvent event, TField* field) {
    // A control may be destroyed, or bound elsewhere, while it is told; a
    // failure of UpdateRecord passes on to the record set's caller.
    struct Scope {
        TDataSource& s;
        // sending_ counts nested Sends, since a handler may make the record set announce again;
        // the destructor also runs when a handler throws.
        explicit Scope(TDataSource& source) : s(source) { ++s.sending_; }
        ~Scope() {
            if (--s.sending_ == 0)
                s.links_.erase(std::remove(s.links_.begin(), s.links_.end(), nullptr),
                               s.links_.end());
        }
    } scope(*this);
    // Indexed, with the size read on each turn, because a handler may attach a link and make
    // links_ reallocate; a link attached meanwhile hears the rest of this event.
    for (size_t i = 0; i < links_.size(); ++i)
        if (TDataLink* link = links_[i]) link->handler_(event, field);
}

} // namespace tavrel
