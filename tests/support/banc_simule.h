// The simulated bench of a test: a bench configuration of its own over the simulated GPIB buses
// and parallel port, the simulated devices placed at their addresses, their transcripts read as
// lines, and the waits on the fake clock for what the instruments' threads and callbacks do.
//
//     banc_simule::Banc banc("gpib0 = sim\nparport = sim\n");
//     auto compteur = banc.Placer<sim::Compteur5313x>(3, "HEWLETT-PACKARD,53131A,0,3703");
//     ...                                       // init and start the instrument
//     ASSERT_TRUE(banc_simule::Attendre([&] { return compteur->DemandeService(); }, 0.002));
//     EXPECT_EQ(banc_simule::Transcription(*compteur), (banc_simule::Lignes{W("*IDN?"), ...}));
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/appareil.h"
#include "sim/bus.h"
#include "sim/port_parallele.h"
#include "sim/serie/ligne.h"
#include "sim/transcription.h"

namespace banc_simule {

// ---- the bench --------------------------------------------------------------------------------

// While it lives: the bench configuration `configuration` read from a directory of its own (the
// boards and the parallel port chosen again), the simulated buses of boards 0 and 1 emptied at
// the start, and the simulated devices noting their exchanges. When it goes: back to a bench
// without configuration (boards and port chosen again, the native GPIB library of the platform),
// the buses emptied, its directory removed.
class Banc {
public:
    explicit Banc(const std::string &configuration = "gpib0 = sim\n");
    ~Banc();
    Banc(const Banc &) = delete;
    Banc &operator=(const Banc &) = delete;

    // Reads `texte` as the bench configuration and chooses the boards and the port again.
    void Configurer(const std::string &texte);
    // Writes `texte` to the file `nom` of the bench's directory; its path.
    std::string Ecrire(const std::string &nom, const std::string &texte) const;
    const std::filesystem::path &Dossier() const { return dossier_; }

    // Puts `appareil` at `adresse` on the simulated bus of board `carte`, in place of the device
    // there; returns it.
    template <class A>
    static std::shared_ptr<A> Brancher(int adresse, std::shared_ptr<A> appareil, int carte = 0) {
        sim::BusDeCarte(carte)->Brancher(adresse, appareil);
        return appareil;
    }
    // A new device A(arguments...) put at `adresse` on the bus of board 0.
    template <class A, class... Arguments>
    static std::shared_ptr<A> Placer(int adresse, Arguments &&...arguments) {
        return Brancher(adresse, std::make_shared<A>(std::forward<Arguments>(arguments)...));
    }

private:
    std::filesystem::path dossier_;
    sim::Transcription transcription_;
};

// The simulated parallel port of the configuration ("parport = sim"), else null.
std::shared_ptr<sim::RegistreParallele> Port();
// The bytes written to the simulated parallel port since the last call.
std::vector<int> EcrituresPort();

// ---- transcripts ------------------------------------------------------------------------------

// A device's transcript, one line per transfer: "W " and the bytes of a write (a NUL it ends
// with included), "R " and the bytes of a reply, "SP" for a serial poll, "CLR" for a device
// clear.
using Lignes = std::vector<std::string>;
inline std::string W(const std::string &commande) { return "W " + commande + std::string(1, '\0'); }
// A write without a NUL (a write of the text's length, or a VISA driver's write).
inline std::string W2(const std::string &commande) { return "W " + commande; }
inline std::string R(const std::string &reponse) { return "R " + reponse; }
inline const std::string SP = "SP";
inline const std::string CLR = "CLR";

inline Lignes operator+(Lignes a, const Lignes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The transcript of `appareil` since the last call (its journal is emptied); to be called while
// no callback talks to it.
Lignes Transcription(sim::Appareil &appareil);
// How many writes of `commande` (with its NUL) `appareil` received since its journal was emptied.
int Envois(const sim::Appareil &appareil, const std::string &commande);

// ---- waiting on the fake clock ------------------------------------------------------------------

// What a wait allows in real time before it calls it a hang: only a hang reaches it, never a
// loaded machine.
inline constexpr auto kBlocage = std::chrono::minutes(2);

// Lets program time pass on the fake clock by steps of `pas` seconds (0: the clock stands still
// and only real time passes, for another thread) until `condition` holds; false after kBlocage.
bool Attendre(const std::function<bool()> &condition, double pas = 0.0);
// The same, with the user-interface thread's events handled at each step: posted calls run,
// lines reach the status list, receive callbacks run.
bool Traiter(const std::function<bool()> &condition, double pas = 0.0);
// Lets the cycles of `appareils` run until `condition` holds. Program time moves by `pas` only
// while none of them has a service request waiting: a waiting request is left to its
// notification thread for as long as a loaded machine keeps that thread from running, so that
// program time never runs ahead of a cycle into its time-outs. False once `limite` program
// seconds have passed without the condition, or when a request has waited kBlocage. After each
// move the user-interface thread's events are handled, as the event loop would between two
// moves: a call a notification thread posted (a status line) runs, so the clock, which does not
// leave the time of such a call before it ran, moves on.
bool AttendreCycles(const std::vector<sim::Appareil *> &appareils, const std::function<bool()> &condition,
                    double pas = 0.002, double limite = 60.0);
// A device just put on its serial line speaks at once (its first report, frame or call): waits,
// the clock standing still, until it did.
bool AttendreMiseSousTension(const sim::serie::Ligne &ligne);

// Program time passes for `secondes` by steps of `pas`, nobody waiting for anything.
void Laisser(double secondes, double pas = 0.02);
// Two minutes of program time by steps of 0.5 s, the events handled: long enough for several
// time-outs of a device (10 s each) and for what the status list says of them.
void DeuxMinutes();
// Real time passes with the clock standing still (60 ms): a callback that could still run, or a
// device's bytes that could still come, have.
void Patienter();
// The same, the user-interface thread's events handled meanwhile.
void TraiterUnMoment();
// `secondes` of program time have passed since `t0` (to within a microsecond: the clock's sums
// round).
bool Passe(double t0, double secondes);

}  // namespace banc_simule
