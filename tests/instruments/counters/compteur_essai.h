// What the tests of the counter plugins share, on the simulated bench (tests/support/
// banc_simule.h): the program opened with board 0 and the parallel port simulated, simulated
// universal counters placed at chosen addresses, what their init puts on the bus, and their
// reading cycles driven on the fake clock.
#pragma once

#include "app/Interface.h"
#include "framework/liste.h"
#include "instruments/catalogue.h"
#include "platform/bench_config.h"
#include "platform/clock.h"
#include "platform/gpib.h"
#include "platform/parport.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/ui_test.h"
#include "sim/banc.h"
#include "sim/bus.h"
#include "sim/counters/hp5313x.h"
#include "sim/mesureur.h"
#include "tests/support/banc_simule.h"
#include "tests/support/banc_test.h"
#include "uir/Interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace compteur_essai {

using namespace banc_simule;

// The step of program time by which the counters' tests let their cycles run.
inline constexpr double kPas = 0.002;

// A reading as the counter sends it.
inline std::string Lecture(double v) { return sim::TexteNombre(v, 12, 3) + "\n"; }

inline const std::string kIdentite = "HEWLETT-PACKARD,53131A,0,3703\n";
inline const std::string kRelance = ":INIT:IMM;*OPC";

// What the frequency counters' init puts on the bus at address-independent settings: the
// opening on the device descriptor, then the driver's session.
inline Lignes InitFrequencemetre(int digits = 4, const std::string &entrees = "att 1;coup ac;imp 50;filt off",
                                 int attenuation = 1) {
    const auto SansErreur = [] { return Lignes{W2(":SYST:ERR?"), R("+0,\"No error\"\n")}; };
    Lignes t = {CLR, W("*IDN?"), R(kIdentite), W2("*RST"), W2("*RST"), W2("*CLS"), W2("*SRE 0"), W2("*ESE 0"),
                W2(":FUNC 'FREQ 1'"), W2(":FREQ:ARM:STAR:SOUR IMM"), W2(":FREQ:ARM:STOP:SOUR DIG"),
                W2(":FREQ:ARM:STOP:DIG " + std::to_string(digits)), W2(":TRIG:COUN:AUTO OFF"), W2("FORM:DATA ASCII")};
    for (const std::string n : {"1", "2"}) {
        t = t + Lignes{W2(":inp" + n + ":" + entrees)} + SansErreur();
        t = t +
            Lignes{W2(":inp" + n + ":att " + std::to_string(attenuation) + ";:even" + n + ":lev:auto on;rel 50;:even" +
                      n + ":slop pos;hyst:rel 0;")} +
            SansErreur();
    }
    return t;
}

// ---- the bench ----------------------------------------------------------------------------------

// The program opened by BancTest, board 0 and the parallel port simulated.
class BancCompteurs : public BancTest {
protected:
    void SetUp() override {
        BancTest::SetUp();
        if (HasFatalFailure()) return;
        banc.emplace("gpib0 = sim\nparport = sim\n");
        port = Port();
        ASSERT_NE(port, nullptr);
    }
    void TearDown() override {
        BancTest::TearDown();
        banc.reset();
    }

    // A new simulated counter at `adresse` (a 53131A unless `identite` says otherwise).
    static std::shared_ptr<sim::Compteur5313x> Placer(int adresse,
                                                      const std::string &identite = "HEWLETT-PACKARD,53131A,0,3703") {
        return Banc::Placer<sim::Compteur5313x>(adresse, identite);
    }

    // Lets the counter's cycle run until it has launched `n` more measurements (since its
    // journal was emptied), and no more.
    static void Cycles(sim::Appareil &a, int n, double pas = kPas) {
        ASSERT_TRUE(AttendreCycles({&a}, [&] { return Envois(a, kRelance) >= n; }, pas)) << Envois(a, kRelance);
        EXPECT_EQ(Envois(a, kRelance), n);
    }

    std::optional<Banc> banc;
    std::shared_ptr<sim::RegistreParallele> port;
};

}  // namespace compteur_essai
