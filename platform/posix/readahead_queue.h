// The read-ahead's queue of jobs not yet begun, in walk order.  Internal to
// the services.
//
// A directory's subdirectories are queued together and lie next to each
// other in walk order until one of them is read, so the queue holds them as
// one run: one allocation and one insert under the threads' lock for a
// directory of a thousand subdirectories, not a thousand.  The runs are kept
// in the order of their first jobs, so the first job of the first run is the
// first in walk order; taking it moves that run's start, and the run changes
// its place only when its next job comes after the first of another run (the
// subdirectories of one of its jobs, queued meanwhile).
#pragma once

#include <stddef.h>

#include <iterator>
#include <new>
#include <set>
#include <string_view>

namespace pc::detail::readahead {

// J has a walk key, `key`, whose byte order is walk order.
template <typename J>
class RunQueue {
public:
    // A run and its jobs in one allocation.
    struct Run {
        size_t at;  // the first not yet taken
        size_t n;
        J** jobs() { return reinterpret_cast<J**>(this + 1); }
        J* const* jobs() const { return reinterpret_cast<J* const*>(this + 1); }
        std::string_view first_key() const { return jobs()[at]->key; }
    };
    static_assert(sizeof(Run) % alignof(J*) == 0, "the jobs follow the run");

    RunQueue() = default;
    RunQueue(const RunQueue&) = delete;
    RunQueue& operator=(const RunQueue&) = delete;
    ~RunQueue() { clear(); }

    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    J* front() const {
        const Run* r = *runs_.begin();
        return r->jobs()[r->at];
    }

    J* pop_front() {
        auto first = runs_.begin();
        Run* r = *first;
        J* j = r->jobs()[r->at++];
        --size_;
        if (r->at == r->n) {
            runs_.erase(first);
            free_run(r);
        } else if (auto second = std::next(first); second != runs_.end() && RunLess()(*second, r)) {
            auto node = runs_.extract(first);  // its place by its next job
            runs_.insert(std::move(node));
        }
        return j;
    }

    // Queues n jobs (n > 0) in walk order as one run; null, with none
    // queued, when memory runs short.
    Run* push(J* const* jobs, size_t n) {
        Run* r = nullptr;
        try {
            r = new (::operator new(sizeof(Run) + n * sizeof(J*))) Run{0, n};
            for (size_t i = 0; i < n; ++i) r->jobs()[i] = jobs[i];
            runs_.insert(r);
        } catch (const std::bad_alloc&) {
            if (r != nullptr) free_run(r);
            return nullptr;
        }
        size_ += n;
        return r;
    }

    // Takes out what is left of run r, which push gave.
    void remove(Run* r) {
        runs_.erase(r);
        size_ -= r->n - r->at;
        free_run(r);
    }

    template <typename F>
    void for_each(F&& f) const {
        for (const Run* r : runs_)
            for (size_t i = r->at; i < r->n; ++i) f(r->jobs()[i]);
    }

    void clear() {
        for (Run* r : runs_) free_run(r);
        runs_.clear();
        size_ = 0;
    }

private:
    static void free_run(Run* r) {
        r->~Run();
        ::operator delete(r);
    }
    // By first key; two runs with the same first key (a directory queued
    // twice when memory ran short for the record that prevents it) by address.
    struct RunLess {
        bool operator()(const Run* a, const Run* b) const {
            int c = a->first_key().compare(b->first_key());
            return c != 0 ? c < 0 : a < b;
        }
    };
    std::set<Run*, RunLess> runs_;
    size_t size_ = 0;
};

}  // namespace pc::detail::readahead
