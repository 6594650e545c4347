// The user-interface thread while the acquisition board pushes its frames, on the real clock:
// the "Carte VEXO" plugin acquires from the simulated board (a pseudo-terminal, at its period of
// 1 s) as in the program, and a 10 ms timer on the user-interface thread notes how late it
// fires. Two runs side by side: counts that hold a byte of value 3 (ETX, the receive callback's
// event character) in every frame, 1000, 2000, 3000 and 4000, and the board's own counts, which
// hold none.
//
// Counters, per run:
//   bloque_s_par_minute  time the timer fired late (beyond its 10 ms), summed, per minute
//   arret_max_ms         the longest interval between two firings of the timer
//   trames_stockees      frames stored by the plugin (its reading counter)
//   trames_envoyees      frames the board sent whole and had acknowledged
//   jamais_envoyees      frames stored whose counts the board never sent (mixed or garbled)
//
// Each run lasts 60 s of acquisition; "--duree=<seconds>" changes it (the test suite runs 2 s).
// Once the run is over, the frame on its way is waited for (3 s at most) before the counts are
// taken. The program fails (exit status 1) when a stored frame holds counts never sent.
#include "bench/duree.h"
#include "instruments/catalogue.h"
#include "platform/bench_config.h"
#include "platform/rs232.h"
#include "platform/ui.h"
#include "platform/ui_test.h"
#include "sim/banc.h"
#include "sim/bench/vexo.h"
#include "sim/serie/peripheriques.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Horloge = std::chrono::steady_clock;
constexpr int kPort = 1;
constexpr int kSondeMs = 10;
constexpr double kAttenteFinale = 3.0;  // seconds for the frame on its way once the run is over
constexpr std::array<std::int32_t, 4> kComptesAvecEtx = {1000, 2000, 3000, 4000};  // 0x03E8 ...

double duree_s = 60.0;
bool faute = false;

double Secondes(Horloge::duration d) { return std::chrono::duration<double>(d).count(); }

template <class F>
auto Carte(F &&f) {
    return sim::serie::LigneDuPort(kPort)->Avec<sim::CarteVexo>(std::forward<F>(f));
}

// What the timer saw, and the frames stored as they came.
struct Releve {
    Horloge::time_point precedent = Horloge::now();
    double bloque = 0.0;     // seconds
    double arret_max = 0.0;  // seconds
    unsigned stockees = 0;
    int jamais_envoyees = 0;

    // One firing of the timer: how late it is, and a frame stored since the last one.
    void Sonder(PInstrument *carte) {
        const auto maintenant = Horloge::now();
        const double intervalle = Secondes(maintenant - precedent);
        precedent = maintenant;
        bloque += std::max(0.0, intervalle - kSondeMs / 1000.0);
        arret_max = std::max(arret_max, intervalle);
        Noter(carte);
    }
    void Noter(PInstrument *carte) {
        const unsigned n = carte->numero_1D(carte, 1);
        if (n == stockees) return;
        stockees = n;
        std::array<std::int32_t, 4> lus{};
        for (int voie = 1; voie <= 4; ++voie) lus[voie - 1] = static_cast<std::int32_t>(carte->mesure_1D(carte, voie));
        const auto envoyes = Carte([](const sim::CarteVexo &c) { return c.ComptesEnvoyes(); });
        if (std::find(envoyes.begin(), envoyes.end(), lus) == envoyes.end()) ++jamais_envoyees;
    }
};

void BM_CarteVexo(benchmark::State &state) {
    const bool etx = state.range(0) != 0;
    for (auto _ : state) {
        PInstrument *carte = Nouvel_instrument("vexo.dll");
        if (carte == nullptr) {
            state.SkipWithError("no plugin vexo.dll");
            return;
        }
        Carte([&](sim::CarteVexo &c) {
            c.ImposerComptes(etx ? std::optional(kComptesAvecEtx) : std::nullopt);
        });
        if (carte->init(carte) != 0) {
            carte->liberer(carte);
            state.SkipWithError("the board's handshake failed");
            return;
        }
        const int envoyees_avant = Carte([](const sim::CarteVexo &c) { return c.Trames(); });
        Releve r;
        QTimer sonde;
        sonde.setTimerType(Qt::PreciseTimer);
        sonde.setInterval(kSondeMs);
        QObject::connect(&sonde, &QTimer::timeout, [&] { r.Sonder(carte); });
        const auto debut = Horloge::now();
        r.precedent = debut;
        sonde.start();
        QEventLoop boucle;
        QTimer::singleShot(static_cast<int>(duree_s * 1000), &boucle, &QEventLoop::quit);
        boucle.exec();
        sonde.stop();
        const double ecoule = Secondes(Horloge::now() - debut);
        state.SetIterationTime(ecoule);

        // The frame on its way reaches the channels (or not), then the acquisition stops.
        const auto fin = Horloge::now() + std::chrono::duration<double>(kAttenteFinale);
        int envoyees = 0;
        while (Horloge::now() < fin) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            r.Noter(carte);
            envoyees = Carte([](const sim::CarteVexo &c) { return c.Trames(); }) - envoyees_avant;
            if (static_cast<int>(r.stockees) == envoyees &&
                !Carte([](const sim::CarteVexo &c) { return c.TrameEnCours(); }))
                break;
        }
        carte->stop(carte);
        carte->liberer(carte);

        state.counters["bloque_s_par_minute"] = r.bloque * 60.0 / ecoule;
        state.counters["arret_max_ms"] = r.arret_max * 1000.0;
        state.counters["trames_stockees"] = r.stockees;
        state.counters["trames_envoyees"] = envoyees;
        state.counters["jamais_envoyees"] = r.jamais_envoyees;
        if (r.jamais_envoyees > 0) faute = true;
    }
}
BENCHMARK(BM_CarteVexo)->ArgName("octet_3")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
    std::vector<char *> arguments;
    int n = 0;
    if (!banc_bench::LireArguments(argc, argv, duree_s, arguments, n)) return 1;
    if (InitUserInterface(n, arguments.data()) == 0) return 2;
    SetResourceDirectory(BANC_SOURCE_DIR "/ui");
    sim::InstallerBanc();
    const auto conf = std::filesystem::temp_directory_path() / ("bench-carte-vexo-" + std::to_string(getpid()) + ".conf");
    std::ofstream(conf) << "com" << kPort << " = sim:VEXO\n";
    RechargerConfigurationBanc(conf.c_str());
    if (sim::serie::DemarrerLigne("VEXO", kPort) == nullptr) return 2;
    // The operator resets the board when the start asks for it; any other pop-up is a fault.
    ui_test::ActiverScript([](const std::string &d) {
        if (d.find("VEXO") != std::string::npos) Carte([](sim::CarteVexo &c) { c.Reinitialiser(); });
        else {
            std::fprintf(stderr, "unexpected pop-up: %s\n", d.c_str());
            faute = true;
        }
    });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FermerTousLesPortsCom();
    sim::serie::ArreterLignes();
    std::filesystem::remove(conf);
    return faute ? 1 : 0;
}
