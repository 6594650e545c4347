// The command writer of the GPIB plugins, byte for byte on a simulated bus: the terminator each
// instrument gets, and commands whose bytes hold a NUL.
#include "instruments/echanges_gpib.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>

#include "platform/bench_config.h"
#include "platform/gpib.h"
#include "sim/bus.h"
#include "sim/enregistreur.h"
#include "sim/transcription.h"

namespace {

using echanges_gpib::Terminaison;
using Messages = std::vector<std::pair<std::string, bool>>;

class EcritureGpib : public testing::Test {
protected:
    void SetUp() override {
        const std::string chemin = dossier_.filePath("banc.conf").toStdString();
        std::ofstream(chemin) << "gpib0 = sim\n";
        RechargerConfigurationBanc(chemin.c_str());
        ReinitialiserCartesGpib();
        sim::BusDeCarte(0)->Vider();
        sim::BusDeCarte(0)->Brancher(5, appareil_);
        ud_ = ibdev(0, 5, 0, T10s, 1, 0);
        ASSERT_GT(ud_, 0);
    }
    void TearDown() override {
        ibonl(ud_, 0);
        RechargerConfigurationBanc("/nonexistent/banc.conf");
        ReinitialiserCartesGpib();
        sim::BusDeCarte(0)->Vider();
    }

    QTemporaryDir dossier_;
    sim::Transcription transcription_;  // the device notes the messages it receives
    std::shared_ptr<sim::Enregistreur> appareil_ = std::make_shared<sim::Enregistreur>();
    int ud_ = -1;
};

TEST_F(EcritureGpib, EachCommandGoesAsOneMessageWithItsTerminator) {
    // The check byte of the chamber's frame for 1234.6 is NUL: the frame goes whole.
    const std::string trame("\x04"
                            "0011\x02SL1234.6\x03\x00\r",
                            17);
    const struct {
        std::string commande;
        Terminaison fin;
        std::string octets;
    } cas[] = {
        {"*IDN?", Terminaison::Nul, std::string("*IDN?\0", 6)},
        {"SWTRG", Terminaison::Aucune, "SWTRG"},
        {"", Terminaison::Nul, std::string(1, '\0')},
        {trame, Terminaison::Aucune, trame},
        {trame, Terminaison::Nul, trame + '\0'},
    };
    Messages attendus;
    for (const auto &c : cas) {
        const int sta = echanges_gpib::Ecrire(ud_, c.commande, c.fin);
        EXPECT_EQ(sta & (ERR | CMPL), CMPL) << c.octets.size();
        EXPECT_EQ(ThreadIbcntl(), static_cast<long>(c.octets.size()));
        attendus.emplace_back(c.octets, true);
    }
    // Without a word, the command goes with its NUL.
    echanges_gpib::Ecrire(ud_, "*ESR?");
    attendus.emplace_back(std::string("*ESR?\0", 6), true);
    EXPECT_EQ(appareil_->Messages(), attendus);

    // The status is the write's: ERR when nobody listens.
    const int personne = ibdev(0, 6, 0, T10s, 1, 0);
    EXPECT_TRUE(echanges_gpib::Ecrire(personne, "*RST") & ERR);
    EXPECT_TRUE(echanges_gpib::Ecrire(personne, "*RST", Terminaison::Aucune) & ERR);
    ibonl(personne, 0);
}

}  // namespace
