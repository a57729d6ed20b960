// Another program that holds the file for a moment and lets go by itself, as
// a backup or a second window does, while the program waits for it.
#pragma once

#include "sqlitetable3wz.h"

#include <chrono>
#include <exception>
#include <future>
#include <string>
#include <thread>

namespace tavrel::test {

// "BEGIN IMMEDIATE" on a connection and thread of its own: others may read,
// no one else may write. Held from construction; the thread lets go after
// `holdMs` and is joined at destruction.
class BriefLock {
public:
    BriefLock(const std::string& file, int holdMs) {
        std::promise<void> held;
        std::future<void> started = held.get_future();
        thread_ = std::thread([file, holdMs, held = std::move(held)]() mutable {
            try {
                TSQLiteDatabase db(file);
                db.ExecSQL("BEGIN IMMEDIATE");
                held.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                db.ExecSQL("ROLLBACK");
            } catch (...) {
                // Closing the connection lets go in any case; a lock never
                // taken is the caller's failure to see.
                try {
                    held.set_exception(std::current_exception());
                } catch (const std::future_error&) {
                }
            }
        });
        try {
            started.get();
        } catch (...) {
            thread_.join();
            throw;
        }
    }
    ~BriefLock() { thread_.join(); }
    BriefLock(const BriefLock&) = delete;
    BriefLock& operator=(const BriefLock&) = delete;

private:
    std::thread thread_;
};

// The program's own wait for a lock (SqliteLoaded shortens it) for the
// connections opened while it lives.
class ProgramBusyWait {
public:
    ProgramBusyWait() : saved_(TSQLiteDatabase::BusyTimeoutMs) {
        TSQLiteDatabase::BusyTimeoutMs = TSQLiteDatabase::kDefaultBusyTimeoutMs;
    }
    ~ProgramBusyWait() { TSQLiteDatabase::BusyTimeoutMs = saved_; }
    ProgramBusyWait(const ProgramBusyWait&) = delete;
    ProgramBusyWait& operator=(const ProgramBusyWait&) = delete;

private:
    int saved_;
};

} // namespace tavrel::test
