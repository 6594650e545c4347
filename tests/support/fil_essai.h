// What the tests of threads around the program's clock share: a piece of work run on a thread
// of its own, with a bound on how long it may take before the test calls it a hang.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace essai {

// Runs `f` on a thread of its own; false when it is not over after a few seconds (it then
// stays blocked: the test has failed).
inline bool FiniSousPeu(std::function<void()> f) {
    auto tache = std::make_shared<std::packaged_task<void()>>(std::move(f));
    std::future<void> fin = tache->get_future();
    std::thread([tache] { (*tache)(); }).detach();
    return fin.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

}  // namespace essai
