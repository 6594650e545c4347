// Every failed expectation of the run, printed again once all tests are over: a long run's
// output is often read by its beginning and its end only (a CI log cut in the middle), where a
// failure in the middle of a soak's report would be lost.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace essai {

class RappelDesEchecs : public testing::EmptyTestEventListener {
public:
    // The test under way is noted at its start: gtest calls OnTestPartResult holding the lock
    // that current_test_info() takes.
    void OnTestStart(const testing::TestInfo &t) override { test_ = std::string(t.test_suite_name()) + "." + t.name(); }
    void OnTestEnd(const testing::TestInfo &) override { test_ = "(outside any test)"; }
    void OnTestPartResult(const testing::TestPartResult &r) override {
        if (!r.failed()) return;
        std::string texte = test_;
        texte += std::string(" — ") + (r.file_name() ? r.file_name() : "?") + ":" + std::to_string(r.line_number());
        std::string message = r.message();
        if (message.size() > kLongueurMax) message = message.substr(0, kLongueurMax) + " […]";
        echecs_.push_back(texte + "\n" + message);
    }
    void OnTestProgramEnd(const testing::UnitTest &) override {
        if (echecs_.empty()) return;
        std::printf("\n%zu failed expectation(s), again:\n", echecs_.size());
        for (const std::string &e : echecs_) std::printf("* %s\n", e.c_str());
        std::fflush(stdout);
    }

private:
    static constexpr std::size_t kLongueurMax = 2000;
    std::string test_ = "(outside any test)";
    std::vector<std::string> echecs_;
};

}  // namespace essai
