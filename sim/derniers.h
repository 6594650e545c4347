// What a simulated device sent last, kept for the tests: its latest readings or traces, at most
// a fixed number, oldest first. A test compares what the program stored with them: whatever the
// program took for a reading of the device is one of them, as long as the test looks often
// enough (before more than that number came after it).
//
// Thread-safe on its own: a device notes what it sends under its own lock (or its line's), and a
// test reads from another thread.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace sim {

template <class T>
class Derniers {
public:
    explicit Derniers(std::size_t capacite) : capacite_(capacite) {}

    void Noter(T valeur) {
        std::lock_guard g(m_);
        if (capacite_ == 0) return;
        if (valeurs_.size() == capacite_) valeurs_.pop_front();
        valeurs_.push_back(std::move(valeur));
        ++total_;
    }
    // Oldest first.
    std::vector<T> Lire() const {
        std::lock_guard g(m_);
        return {valeurs_.begin(), valeurs_.end()};
    }
    // How many were noted since it was made (those dropped since included).
    long Total() const {
        std::lock_guard g(m_);
        return total_;
    }

private:
    mutable std::mutex m_;
    std::size_t capacite_;
    std::deque<T> valeurs_;
    long total_ = 0;
};

}  // namespace sim
