/*
 * Implements the simulated bench. The constructor makes a private temporary directory, empties the
 * buses of boards 0 and 1, and loads the given configuration; the destructor undoes each of these
 * steps. A transcript turns a device's journal into lines and then empties it, so each read covers
 * only what came since the previous one. Every wait polls its condition once per real millisecond,
 * may advance the fake clock, and gives up after kBlocage of real time.
 */
#include "tests/support/banc_simule.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <fstream>
#include <thread>

#include "platform/bench_config.h"
#include "platform/clock.h"
#include "platform/gpib.h"
#include "platform/parport.h"
#include "sim/banc.h"

namespace banc_simule {

// ---- the bench --------------------------------------------------------------------------------

Banc::Banc(const std::string &configuration) {
    // mkdtemp replaces the six X's in place, so the template must be a writable array; if it
    // fails, dossier_ stays empty and the destructor removes nothing.
    char modele[] = "/tmp/banc-simule-XXXXXX";
    if (mkdtemp(modele) != nullptr) dossier_ = modele;
    // Both buses start with no device; tests add theirs afterwards with Brancher or Placer.
    sim::BusDeCarte(0)->Vider();
    sim::BusDeCarte(1)->Vider();
    Configurer(configuration);
}

Banc::~Banc() {
    // The bench falls back to having no configuration file, and boards and port are chosen again
    // from that. The buses are emptied and the directory is removed only after this.
    RechargerConfigurationBanc("/nonexistent/banc-tests/banc.conf");
    ReinitialiserCartesGpib();
    FixerBibliothequeGpibNative(nullptr);
    ReinitialiserPortParallele();
    sim::BusDeCarte(0)->Vider();
    sim::BusDeCarte(1)->Vider();
    if (!dossier_.empty()) std::filesystem::remove_all(dossier_);
}

void Banc::Configurer(const std::string &texte) {
    // The text goes to banc.conf in the bench's directory and is read back from there. Choosing
    // boards and port again afterwards is what makes the new configuration take effect.
    RechargerConfigurationBanc(Ecrire("banc.conf", texte).c_str());
    ReinitialiserCartesGpib();
    ReinitialiserPortParallele();
}

std::string Banc::Ecrire(const std::string &nom, const std::string &texte) const {
    const std::filesystem::path chemin = dossier_ / nom;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(chemin) << texte;
    return chemin.string();
}

std::shared_ptr<sim::RegistreParallele> Port() { return sim::RegistreParalleleDuBanc(); }

std::vector<int> EcrituresPort() {
    std::vector<int> octets;
    const std::shared_ptr<sim::RegistreParallele> port = Port();
    if (port == nullptr) return octets;
    // Only the written values are kept, and the journal is then cleared: the next call returns
    // only bytes written after this one.
    for (const auto &e : port->Journal()) octets.push_back(e.valeur);
    port->EffacerJournal();
    return octets;
}

// ---- transcripts ------------------------------------------------------------------------------

Lignes Transcription(sim::Appareil &appareil) {
    Lignes t;
    for (const sim::Evenement &e : appareil.Journal()) {
        switch (e.genre) {
        // The bytes are kept as recorded, including any trailing NUL; that is why W appends one
        // and W2 does not.
        case sim::Evenement::Genre::Ecriture: t.push_back("W " + e.octets); break;
        case sim::Evenement::Genre::Lecture: t.push_back(R(e.octets)); break;
        case sim::Evenement::Genre::SerialPoll: t.push_back(SP); break;
        case sim::Evenement::Genre::Effacement: t.push_back(CLR); break;
        }
    }
    appareil.EffacerJournal();
    return t;
}

int Envois(const sim::Appareil &appareil, const std::string &commande) {
    const std::vector<std::string> e = appareil.Ecritures();
    // Each write is compared with the command plus a NUL, as W builds it, so a write sent without
    // a NUL is not counted.
    return static_cast<int>(std::count(e.begin(), e.end(), commande + std::string(1, '\0')));
}

// ---- waiting on the fake clock ------------------------------------------------------------------

namespace {

bool AttendreEnFaisant(const std::function<bool()> &condition, double pas, const std::function<void()> &pendant) {
    // The deadline is in real time, so it holds however far the fake clock moves.
    const auto fin = std::chrono::steady_clock::now() + kBlocage;
    while (!condition()) {
        // The condition is checked once more at the deadline, so a condition met during the last
        // step still counts as success.
        if (std::chrono::steady_clock::now() > fin) return condition();
        if (pas > 0.0) horloge::AvancerHorlogeFactice(pas);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pendant();
    }
    return true;
}

}  // namespace

bool Attendre(const std::function<bool()> &condition, double pas) {
    return AttendreEnFaisant(condition, pas, [] {});
}

bool Traiter(const std::function<bool()> &condition, double pas) {
    return AttendreEnFaisant(condition, pas, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
}

bool AttendreCycles(const std::vector<sim::Appareil *> &appareils, const std::function<bool()> &condition, double pas,
                    double limite) {
    // The limit is measured in program time, which the fake clock sets; the kBlocage limit below
    // counts real time since the last clock move.
    const double debut = horloge::Secondes();
    auto depuis = std::chrono::steady_clock::now();
    while (!condition()) {
        const bool requete =
            std::any_of(appareils.begin(), appareils.end(), [](sim::Appareil *a) { return a->DemandeService(); });
        // While any device has a service request waiting, the clock stays where it is, so program
        // time does not run into that cycle's time-outs.
        if (!requete) {
            if (horloge::Secondes() - debut > limite) return condition();
            horloge::AvancerHorlogeFactice(pas);
            depuis = std::chrono::steady_clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } else if (std::chrono::steady_clock::now() - depuis > kBlocage) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool AttendreMiseSousTension(const sim::serie::Ligne &ligne) {
    return Attendre([&] { return !ligne.Emis().empty(); });
}

void Laisser(double secondes, double pas) {
    // Steps are summed until they reach the total: Laisser(0.05, 0.02) takes steps at t = 0, 0.02
    // and 0.04, which is three steps, or 0.06 s.
    for (double t = 0; t < secondes; t += pas) {
        horloge::AvancerHorlogeFactice(pas);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void DeuxMinutes() {
    // The target is fixed from the current program time. Traiter advances 0.5 s per step, about
    // 240 steps in all, and handles events at each one.
    const double fin = horloge::Secondes() + 120;
    ASSERT_TRUE(Traiter([&] { return horloge::Secondes() >= fin; }, 0.5));
}

void Patienter() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

void TraiterUnMoment() {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (std::chrono::steady_clock::now() < fin) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Passe(10, 0.3) is true with the clock at 10.2999999, because sums of steps such as 0.1 seldom
// land exactly on the target.
bool Passe(double t0, double secondes) { return horloge::Secondes() - t0 >= secondes - 1e-6; }

}  // namespace banc_simule
