// The data source: the one place a record set (dataset.h) tells the controls
// bound to it what changed. It needs no widget, so code without windows can
// hold one.
//
//   TDataSource(QObject* parent)   SetDataSet(TDataSet*) / DataSet(). Any number of
//                                  controls bind to one source. The record set, the
//                                  source and the controls may be destroyed in any
//                                  order; a control left without a record set shows
//                                  nothing and edits nothing.
#pragma once

#include "dataset.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace tavrel {

// What a data source tells the controls bound to it. LinkChanged: the source,
// or the record set behind it, was set, replaced or destroyed.
enum class TDataEvent {
    LinkChanged,
    ActiveChanged,
    DataSetChanged,
    RecordChanged,
    DataSetScrolled,
    StateChanged,
    UpdateRecord,
};

class TDataSource;

// A control's tie to a data source; the handler hears the source's events
// (the field is set for RecordChanged only). Detaches itself when destroyed.
class TDataLink {
public:
    using THandler = std::function<void(TDataEvent event, TField* field)>;
    explicit TDataLink(THandler handler) : handler_(std::move(handler)) {}
    ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const; // nullptr without a source or record set
    bool Active() const;       // a record set is there and open
    bool Editing() const;      // ... and in dsEdit or dsInsert

private:
    friend class TDataSource;
    TDataSource* source_ = nullptr;
    THandler handler_;
};

class TDataSource : public QObject {
public:
    explicit TDataSource(QObject* parent = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);

private:
    friend class TDataLink;
    class Observer;
    void Attach(TDataLink* link);
    void Detach(TDataLink* link);
    void Send(TDataEvent event, TField* field = nullptr);
    void DataSetGone();

    TDataSet* dataSet_ = nullptr;
    std::unique_ptr<Observer> observer_;
    std::vector<TDataLink*> links_; // null slots are removed after sending
    int sending_ = 0;
};

} // namespace tavrel
