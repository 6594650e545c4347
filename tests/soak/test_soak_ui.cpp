// The long run: the demo bench with every instrument type the program is built with, graph
// windows and the 3D view open, sampling on the fake clock for a long program time while faults
// come and go, one after the other: a full disk, a script error, the acquisition board reset in
// the middle of a frame, the network analyser unplugged during its acquisition, the board's
// frames cut in half, one frame cut and the next called at once; then every device of the GPIB
// bus unplugged then plugged back, and every serial line unplugged then plugged back, then each
// of them answering garbage (spread over the rounds: the short form's one round holds them
// all); then a damaged set-point file, a synchronised measurement and a run at the shortest
// period. What it measures, reports and asserts:
//   - the resident memory stays flat once warmed up (reported over time);
//   - every sample taken lands in the record files: rows counted against ticks;
//   - every fault is reported, once, not at every tick; the instruments that stop taking
//     readings during a fault, and those that do not take any again after it, are named;
//   - every serial device (the board, the regulator, the concentration analyser, the pumps)
//     takes readings in the ticks before each fault and again after it, and says a fault of its
//     line in its plugin's words (reported round by round, readings against ticks);
//   - what each instrument stored while a fault of its device lasted (from the injection to the
//     repair): a value the simulated device sent (each keeps a record of its latest readings), a
//     gap, or the value it had (the instruments that keep it); a trace is stored as new (its
//     instrument's trace counter moves) only for a trace the device sent since the fault began;
//   - what the record files hold, each set read (as a stream) before it is deleted: every row,
//     value by value in each channel that holds its device's readings, is a value the device
//     sent for that channel (the simulated devices note the input, sensor or switch position of
//     each reading, and the power meters and the switched counter are set so that it is known),
//     read back at the six decimals the record format promises; while a fault of its device
//     lasts, once the instrument said it up to its word that the device answers again, what the
//     instrument does for that kind of fault: a gap, or the value it had (with its reading number
//     for the serial devices that push their readings); the reading number of such a device never
//     runs ahead of the readings its line let through; no vector record written past the time-out
//     of an unplugged device but gaps, none equal to one written before the fault. The figures
//     per instrument are reported;
//   - no pop-up but those the run expects (the board's at each start);
//   - the program still answers after each fault: the event loop runs.
// The run in the test suite is short (BANC_SOAK unset): an hour at one second, half a minute
// at the shortest period. BANC_SOAK=long gives a week at one second and an hour at the shortest
// period, a round of faults a day (scripts/soak.sh). BANC_SOAK_SECONDES and BANC_SOAK_RONDES set
// the program time at one second and its rounds of faults, BANC_SOAK_TYPES (type keys) keeps
// only some instrument types: for a look at one part.
#include "app/Interface.h"
#include "framework/enregistrement.h"
#include "framework/groupes_voies.h"
#include "framework/liste.h"
#include "framework/voies.h"
#include "instruments/catalogue.h"
#include "platform/bench_config.h"
#include "platform/clock.h"
#include "platform/gpib.h"
#include "platform/parport.h"
#include "platform/rs232.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/ui_test.h"
#include "platform/utility.h"
#include "sim/appareil.h"
#include "sim/banc.h"
#include "sim/bench/dgm110.h"
#include "sim/bench/pompe_ismatec.h"
#include "sim/bench/pousse_seringue.h"
#include "sim/bench/regul_acoustic.h"
#include "sim/bench/vexo.h"
#include "sim/bench/enceinte_thermique.h"
#include "sim/analysers/hp4194.h"
#include "sim/analysers/tds3052.h"
#include "sim/bus.h"
#include "sim/network/ms4623b.h"
#include "sim/counters/hp5313x.h"
#include "sim/meters/e4419b.h"
#include "sim/meters/hp34401a.h"
#include "sim/serie/peripheriques.h"
#include "tests/support/banc_test.h"
#include "uir/Interface.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- the two forms of the run -------------------------------------------------------------

struct Forme {
    const char *nom;
    long secondes;           // program time of the run at one second
    int rondes;              // rounds of faults spread over it
    long secondes_courtes;   // program time of the run at the shortest period
    long duree_synchro;      // program time of the synchronised measurement
    // The instruments' own handling of their faults is asserted too: an instrument that stops
    // taking readings during a fault says so, and takes readings again after the repair.
    // Whether a fault catches an instrument in the middle of an exchange depends on the
    // machine's speed, so the short run only reports it. The serial devices are held to it in
    // both forms: their lines run on the program's clock, so what a fault does to them does
    // not depend on the machine's speed.
    bool instruments_stricts;
};

// Under AddressSanitizer freed memory is kept in quarantine (up to 256 MB): the resident size
// grows until it is full, which says nothing of the program. Every exchange costs there several
// times what it costs otherwise, so the short form runs two thirds of its program time at one
// second (every fault still injected).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSousAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSousAsan = true;
#else
constexpr bool kSousAsan = false;
#endif
#else
constexpr bool kSousAsan = false;
#endif

Forme FormeDemandee() {
    const char *v = std::getenv("BANC_SOAK");
    Forme f = v && std::string(v) == "long" ? Forme{"long", 7L * 24 * 3600, 7, 3600, 600, true}
                                            : Forme{"court", kSousAsan ? 2400 : 3600, 1, 30, 120, false};
    // For a look at one part: the program time at one second, and the rounds of faults in it.
    if (const char *s = std::getenv("BANC_SOAK_SECONDES")) f.secondes = std::max(480L, std::atol(s));
    if (const char *r = std::getenv("BANC_SOAK_RONDES")) f.rondes = std::max(1, std::atoi(r));
    return f;
}

// Most growth of the resident size after warm-up, over a whole phase.
constexpr long kCroissanceMaxKo = 8 * 1024;
// Most reports of one fault: a fault reported at every tick, or every few, is a flood.
constexpr std::size_t kRapportsMax = 10;
// Most faults an instrument may say of its own, outside the injected ones, per this many ticks.
// While an instrument's time-outs hold the user-interface thread at nearly every tick (a counter
// unplugged), the acquisition board, its calls left unanswered, starts its handshake again and
// can truly send nothing for longer than its silence; the devices held up only while a pump does
// not answer say nothing. An instrument that says a fault every few ticks floods the list.
constexpr long kTicksParPanneSpontanee = 50;

// A new record file every 20 minutes of program time: at one second, the demo bench writes
// about 1 GB of vector records an hour; each set is deleted once tallied.
constexpr long kRotation = 1200;

// Shortest sampling period the main panel accepts.
constexpr double kPeriodeMin = 0.01;

// Where the demo bench puts an instrument at another address than a new instance's own: the
// type key, the offset of the GPIB address or COM port (int32) in the settings block, the bench's one.
// Every other built type works with its defaults on the demo bench (sim/demo-banc.conf).
struct AdresseDemo {
    std::size_t offset;
    std::int32_t adresse;
};
const std::map<std::string, AdresseDemo> kAdressesDemo = {
    {"tektro3052.dll", {4, 1}},        // proposes 4, the one-channel counter's
    {"HP53131_phase.dll", {136, 2}},   // proposes 1
    {"5313x_sw.dll", {4, 5}},          // proposes 3, the two-channel counter's
    {"therm.dll", {4, 8}},             // proposes 3
    {"GBF_HP3312A.dll", {136, 10}},    // proposes 1
    {"4419.dll", {4, 13}},             // proposes 7, the switched meter's
    {"vexo.dll", {0, 3}},              // serial: proposes COM1, the regulator's
    {"Pompe_Ismatec.dll", {140, 4}},   // proposes COM1; both pumps share COM4
    {"Pousse_Seringue.dll", {128, 4}}, // proposes COM2, the concentration analyser's
};

// Settings that a type needs before it can run on the demo bench, beyond its address: the
// fitter fits the vector of "Pilote bidon" (listed before it) with a straight line. `tatoos`
// gives the tatoo of each type already listed.
using Reglage = std::function<void(PInstrument *, const std::map<std::string, int> &tatoos)>;
const std::map<std::string, Reglage> kReglagesDemo = {
    {"fitter.dll",
     [](PInstrument *i, const std::map<std::string, int> &tatoos) {
         const auto bidon = tatoos.find("pilote_bidon.dll");
         if (bidon == tatoos.end()) return;
         EcrireTexteBloc(i, 128, 30, std::to_string(bidon->second) + ";1");  // channel to fit
         EcrireTexteBloc(i, 158, 500, "a*x+b");                             // formula
     }},
    // The power meters measure both sensors, so that each channel holds one sensor's readings
    // (the simulated meters are set so that what reaches a sensor is known: see BrancherBanc).
    {"4419.dll",
     [](PInstrument *i, const std::map<std::string, int> &) {
         EcrireEntierBloc(i, 8, 6);   // sensors A and B
         EcrireEntierBloc(i, 20, 2);  // two channels
     }},
    // ... and the switched one moves the switch of line D3 (SW2), which the switched counter's
    // line D2 does not move.
    {"4419_sw.dll",
     [](PInstrument *i, const std::map<std::string, int> &) {
         EcrireEntierBloc(i, 8, 8);   // SW2
         EcrireEntierBloc(i, 12, 6);  // sensors A and B
         EcrireEntierBloc(i, 24, 4);  // four channels: A RF1, A RF2, B RF1, B RF2
     }},
};

// ---- the serial devices -------------------------------------------------------------------

// The serial devices of the demo bench, each found by its model on the line of a COM port. A
// device that pushes its readings (the acquisition board, the regulator, the concentration
// analyser) counts the readings the program stored; a pump, which only answers the program's
// commands, counts the commands it acted on: the script sends each pump one every minute.
enum class Serie { carte, regulateur, analyseur, pompe, seringue };
struct TypeSerie {
    Serie sorte;
    const char *commande;  // the script's command to the instrument every minute, if any
};
const std::map<std::string, TypeSerie> kTypesSerie = {
    {"vexo.dll", {Serie::carte, nullptr}},
    {"Regul_Acoustic.dll", {Serie::regulateur, nullptr}},
    {"DGM110.dll", {Serie::analyseur, nullptr}},
    {"Pompe_Ismatec.dll", {Serie::pompe, "debit=5"}},
    {"Pousse_Seringue.dll", {Serie::seringue, "00infuse=1000UH"}},
};
constexpr long kPeriodeCommandes = 60;  // seconds between two commands to each pump
constexpr long kDelaiCommandePanne = 2;  // from the start of a fault of its line to its command

// A serial device of the list.
struct AppareilSerie {
    std::size_t rang;      // in the list
    Serie sorte;
    int port;
    const char *commande;  // the script's command every minute, if any
};

// The device of model M on a line: the line's own model, or one of the devices sharing it.
template <class M>
M *ModeleSur(sim::serie::Modele &m) {
    if (auto *d = dynamic_cast<M *>(&m)) return d;
    auto *commune = dynamic_cast<sim::serie::LigneCommune *>(&m);
    if (!commune) return nullptr;
    try {
        for (std::size_t k = 0;; ++k)
            if (auto *d = dynamic_cast<M *>(&commune->Appareil<sim::serie::Modele>(k))) return d;
    } catch (const std::out_of_range &) {
    }
    return nullptr;
}

// Runs f(device) for the device of model M on COM`port`, under its line's lock; false when the
// port holds none.
template <class M, class F>
bool SurAppareil(int port, F &&f) {
    const auto ligne = sim::serie::LigneDuPort(port);
    return ligne && ligne->Avec<sim::serie::Modele>([&f](sim::serie::Modele &m) {
        M *d = ModeleSur<M>(m);
        if (d) f(*d);
        return d != nullptr;
    });
}

// Runs f(device) for a device of `sorte` on COM`port`, as its model; false when the port holds
// none.
template <class F>
bool SurSerie(Serie sorte, int port, F &&f) {
    switch (sorte) {
    case Serie::carte: return SurAppareil<sim::CarteVexo>(port, f);
    case Serie::regulateur: return SurAppareil<sim::RegulateurAcoustique>(port, f);
    case Serie::analyseur: return SurAppareil<sim::AnalyseurDGM110>(port, f);
    case Serie::pompe: return SurAppareil<sim::PompeIsmatec>(port, f);
    case Serie::seringue: return SurAppareil<sim::PoussesSeringues>(port, f);
    }
    return false;
}

// The serial faults of each round: the board reset in the middle of a frame, a line unplugged
// then plugged back, a line answering garbage, and the board's frames cut in half. (The
// regulator's and the analyser's reports, cut one after the other, would be read run together
// into the next one, within the port's time-out: no fault of the line that the program can say.)
enum class PanneSerie { reinitialisee, debranchee, charabia, coupee, coupee_une };

// What the program may say of a device on that fault, in the plugins' own words (nothing: the
// board takes its handshake up again among its frames, without a word).
std::vector<std::string> TextesAttendus(Serie sorte, PanneSerie panne) {
    // One frame cut, the next called at once: the board goes on, and the program without a word.
    if (panne == PanneSerie::reinitialisee || panne == PanneSerie::coupee_une) return {};
    switch (sorte) {
    case Serie::pompe:
        return {panne == PanneSerie::charabia ? "réponse illisible de la pompe"_w : "pas de réponse de la pompe"_w};
    case Serie::seringue:
        return {"pas de réponse du pousse seringue à l'adresse 00"_w};  // garbage holds no ETX
    default:
        // The watch over a pushing device: a line unplugged while some of its bytes still wait
        // unread makes unreadable answers too.
        if (panne == PanneSerie::debranchee)
            return {"l'appareil n'envoie plus de mesures"_w, "réponses illisibles de l'appareil"_w};
        return {"réponses illisibles de l'appareil"_w};
    }
}

// ---- what the devices sent, and what the program stored ------------------------------------

// The simulated device whose readings an instrument's scalar channels hold.
enum class Source { compteur, multimetre, wattmetre, enceinte, carte, regulateur, analyseur };
// What a fault of a device is to its instrument: no answer at all (the device or its line
// unplugged, the board's frames cut), or garbage in place of its replies.
enum class Genre { sans_reponse, charabia };
// What a channel holds once its instrument said the fault (its time-out passed, or it found the
// reply unreadable), up to its word that the device answers again: a gap, or the value it had.
enum class Tenue { trou, garde };
// Which of its device's readings each channel of an instrument holds.
enum class Repartition {
    une,             // one channel, or any reading in any channel
    entrees,         // channel v: the readings of the device's input (channel) v
    commutees,       // channel 1: the input behind the RF switch measured with the switch low, 2: high
    capteurs,        // channel v: sensor v (both sensors in use)
    capteurs_chemins // channels 1, 2: sensor A through paths RF1, RF2; 3, 4: sensor B
};
struct Releve {
    Source source;
    int adresse;            // its GPIB address on the demo bench (0: a serial device)
    Tenue sans_reponse;     // what its channels hold past its time-out when its device is silent
    Tenue charabia;         // ... once it found its device's replies unreadable
    std::vector<int> voies; // its channels that hold the device's readings (empty: all); the
                            // others hold the program's own values (a regulator's set-point)
    Repartition repartition = Repartition::une;
    // A serial device that pushes its readings: the reading number of a channel never moves
    // further than the readings its device sent (a silent device's last reading is not counted
    // again), before its time-out as after; the value it keeps keeps its number.
    bool pousse = false;
    // Whether it keeps its previous value on some fault.
    bool Garde() const { return sans_reponse == Tenue::garde || charabia == Tenue::garde; }
    Tenue Attendue(Genre g) const { return g == Genre::charabia ? charabia : sans_reponse; }
};
// What each instrument does, per kind of fault: the GPIB instruments leave a gap once their
// device does not answer; a reply that holds no number keeps the previous value (the frequency
// counters, the multimeter: it still counts as a reading) or leaves a gap (the phase counter;
// the power meters, whose question of their event register gets garbage too). The serial
// devices that push their readings keep their last reading, with its number, whatever the
// fault of their line.
const std::map<std::string, Releve> kReleves = {
    {"5313x_1v.dll", {Source::compteur, 4, Tenue::trou, Tenue::garde, {}}},
    {"5313x_2v.dll", {Source::compteur, 3, Tenue::trou, Tenue::garde, {}, Repartition::entrees}},
    {"5313x_sw.dll", {Source::compteur, 5, Tenue::trou, Tenue::garde, {}, Repartition::commutees}},
    {"HP53131_phase.dll", {Source::compteur, 2, Tenue::trou, Tenue::trou, {}}},
    {"4419.dll", {Source::wattmetre, 13, Tenue::trou, Tenue::trou, {}, Repartition::capteurs}},
    {"4419_sw.dll", {Source::wattmetre, 7, Tenue::trou, Tenue::trou, {}, Repartition::capteurs_chemins}},
    {"multimetre.dll", {Source::multimetre, 22, Tenue::trou, Tenue::garde, {}}},
    {"therm.dll", {Source::enceinte, 8, Tenue::trou, Tenue::trou, {1}}},
    {"vexo.dll", {Source::carte, 0, Tenue::garde, Tenue::garde, {}, Repartition::entrees, true}},
    {"Regul_Acoustic.dll", {Source::regulateur, 0, Tenue::garde, Tenue::garde, {1}, Repartition::une, true}},
    {"DGM110.dll", {Source::analyseur, 0, Tenue::garde, Tenue::garde, {}, Repartition::une, true}},
};
constexpr int kAdresseAnalyseur = 6;  // the network analyser's GPIB address on the demo bench

// The instruments whose vector channels hold the traces of the device at that GPIB address: a
// trace is new when the instrument's trace counter (its vector reading number) moves.
const std::map<std::string, int> kTraceurs = {
    {"tektro3052.dll", 1},
    {"Analyseur_reseau.dll", kAdresseAnalyseur},
    {"bode_hp4194.dll", 23},
};

// Whether `v` is one of `envoyees`, as a reader of the text gets it in double or in single
// precision.
bool Envoyee(double v, const std::vector<double> &envoyees) {
    return std::any_of(envoyees.begin(), envoyees.end(), [v](double e) {
        return v == e || v == static_cast<double>(static_cast<float>(e));
    });
}

// A value of a record row, as the record format promises it: C's "%f" or "%e" with six digits
// after the point ("-12.345678", "1.234568e-03"), "nan", "-nan", "inf" or "-inf".
struct TexteValeur {
    bool lisible = false;
    bool trou = false;   // a NaN
    double x = 0;        // the value the text gives
    double demi = 0;     // half a unit of its last digit: a value sent is within that of x
};
TexteValeur LireValeur(std::string_view t) {
    TexteValeur r;
    if (t == "nan" || t == "-nan") {
        r.lisible = r.trou = true;
        return r;
    }
    if (t == "inf" || t == "-inf") {
        r.lisible = true;
        r.x = t[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        return r;
    }
    std::size_t k = t.starts_with('-') ? 1 : 0;
    const std::size_t entiers = k;
    while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
    const std::size_t chiffres = k - entiers;
    if (chiffres == 0 || k >= t.size() || t[k] != '.') return r;
    const std::size_t decimales = ++k;
    while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
    if (k - decimales != 6) return r;
    int exposant = 0;
    if (k < t.size()) {
        // "%e": one digit before the point, an exponent of a sign and at least two digits.
        if (chiffres != 1 || t.size() - k < 4 || t[k] != 'e' || (t[k + 1] != '+' && t[k + 1] != '-')) return r;
        const std::size_t e = k + 2;
        for (k = e; k < t.size(); ++k)
            if (!std::isdigit(static_cast<unsigned char>(t[k]))) return r;
        if (t.size() - e < 2) return r;
        exposant = std::atoi(std::string(t.substr(e)).c_str()) * (t[e - 1] == '-' ? -1 : 1);
    }
    r.x = std::strtod(std::string(t).c_str(), nullptr);
    r.demi = 0.5e-6 * std::pow(10.0, exposant);
    r.lisible = true;
    return r;
}

// Values sent for a channel, with the tick each was last seen among its device's latest.
using Envois = std::map<double, long>;

// Whether the value of text `t` is one of `envoyees` at the precision of its text (a value held
// in single precision by the instrument, too: each is noted both ways).
bool Parmi(const TexteValeur &t, const Envois &envoyees) {
    if (!t.lisible || t.trou) return false;
    const double marge = t.demi * (1 + 1e-9) + 4 * std::numeric_limits<double>::epsilon() * std::fabs(t.x);
    const auto e = envoyees.lower_bound(t.x - marge);
    return e != envoyees.end() && e->first <= t.x + marge;
}

// What one instrument stored while the faults of its device lasted, over the run.
struct Stockage {
    long lectures = 0;        // values its device sent (scalar), traces stored as new (vector)
    long trous = 0;           // gaps (NaN), traces of gaps
    long gardees = 0;         // its previous value kept, with a new reading number
    long jamais_envoyees = 0; // values its device never sent; traces stored again as new
    std::vector<std::string> exemples;  // the first of those, for the report
};

// ---- measures -----------------------------------------------------------------------------

// Resident size of this process, in kilobytes.
long ResidentKo() {
    long total = 0, resident = 0;
    if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &total, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the program's event loop does between two events: posted calls, and the deletion of the
// windows discarded meanwhile (processEvents alone, outside a running loop, never deletes them).
void BoucleEvenements() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Real milliseconds until the event loop runs a call posted now; -1 after 10 s.
double LatenceBoucle() {
    bool passe = false;
    const auto debut = std::chrono::steady_clock::now();
    QTimer::singleShot(0, [&passe] { passe = true; });
    while (!passe) {
        // Every event waiting is handled, however long it takes: what runs before the next move
        // of the clock does not depend on real time.
        QCoreApplication::processEvents();
        if (std::chrono::steady_clock::now() - debut > std::chrono::seconds(10)) return -1.0;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count();
}

// Data rows of a main record file (lines after the header).
long LignesDonnees(const fs::path &chemin) {
    std::ifstream f(chemin, std::ios::binary);
    std::string ligne;
    long n = -1;
    while (std::getline(f, ligne)) ++n;
    return std::max(n, 0L);
}

// A fault, what was said of it (status lines and pop-ups from its injection to kGrace ticks
// after its repair), and what it did to the instruments' readings. The lines of an instrument
// are the fault's only when the fault concerns it: an instrument of the GPIB address or COM port
// made to fail (its fault line names the address or port, and its end line follows).
struct Faute {
    std::string nom;
    std::string lieu;                   // that address or port as the lines name it, "(GPIB0::5)",
                                        // "(COM3)"; empty for the program's own faults
    int ronde = -1;                     // its round of faults at one second (-1: another phase)
    Genre genre = Genre::sans_reponse;  // for a fault of a device: what it is to its instrument
    std::set<std::string> concernes;    // the instruments that said a fault of that place
    // What each serial device of that port must say of it: one of "<name> : <what> (COMn)".
    std::vector<std::vector<std::string>> attendus;
    long debut = 0;                     // sampling tick of the injection
    long fin = 0;                       // sampling tick of the repair
    bool reparee = false;
    std::vector<std::string> rapports;  // what was said of it
    double latence_ms = 0;              // the event loop, after the repair
    std::vector<bool> vivants;          // the instruments taking readings before the injection,
    std::vector<long> lectures_injection;  // the readings of each at the injection,
    std::vector<long> lectures_reparee; // at the repair,
    std::vector<std::string> touches;   // the live ones that took none while it lasted,
    std::vector<std::string> muets;     // and the live ones that took none in the ticks after it,
    std::vector<std::string> en_panne;  // or who then still said a fault begun by the repair
    // The instruments whose stored values are followed while it lasts: those of its device.
    std::vector<std::size_t> stockeurs;
    // For each of them, what the record files must hold while it lasts.
    struct Suivi {
        std::size_t rang;
        // The ticks at which the instrument said the fault (its own time-out passed, or its watch
        // saw unreadable replies) and, after each, the tick at which it said it answers again (or
        // none yet): the rows written in between are past its time-out.
        std::vector<std::pair<long, long>> delais;
        // The vector records written last before the fault (their bytes' hashes), with their
        // ticks; taken when the first record written during the fault is read.
        std::vector<std::pair<long, std::size_t>> traces_avant;
        bool avant_lu = false;
    };
    std::vector<Suivi> suivis;
};

// What the record files held for one instrument while the faults of its device lasted: the rows
// (and vector records) written from the injection to the repair, judged channel by channel.
struct Jugement {
    std::string type;         // the instrument's type key
    long lignes = 0;          // rows judged during faults of its device
    long lignes_genre[2] = {0, 0};  // ... of which without an answer, with garbage
    long valeurs = 0;         // values judged (rows times channels that hold the device's readings)
    long lectures = 0;        // values its device sent for that channel
    long trous = 0;           // gaps
    long gardees = 0;         // past its time-out, the previous value kept (the instruments that keep it)
    long apres_delai = 0;     // values judged past its time-out
    long lignes_hors = 0;     // rows judged outside the faults of its device
    long valeurs_hors = 0;    // ... values judged
    long lectures_hors = 0;   // ... values its device sent for that channel
    long trous_hors = 0;      // ... gaps
    long jamais_envoyees = 0; // values its device never sent for that channel (at the precision written)
    long autre_voie = 0;      // ... of which values it sent for another channel
    long pas_un_trou = 0;     // past its time-out, not what it holds for that kind of fault (a gap
                              // or the value it had); a gap where it keeps its value
    long numeros_avances = 0; // reading numbers moved further than the readings its device sent
    long enregistrements = 0; // vector records judged
    long traces_trous = 0;    // ... gaps (every value of every channel missing)
    long traces_pleines = 0;  // ... past its time-out with no answer, not a gap
    long traces_repetees = 0; // ... written past its time-out, equal to one written before the fault
    long illisibles = 0;      // rows without its columns or with a value the format does not write,
                              // vector records missing
    std::vector<std::string> exemples;  // the first faults found, for the report
    // The faults found.
    long Fautes() const {
        return jamais_envoyees + pas_un_trou + numeros_avances + traces_pleines + traces_repetees + illisibles;
    }
};

// A set of record files, once closed: the ticks sampled while it was open, the rows of its main
// file, and the bytes of all its files. The run deletes each set once tallied: a week of vector
// records would fill any disk.
struct Bilan {
    long ticks = 0;
    long lignes = 0;
    std::uintmax_t octets = 0;
    bool plein = false;  // a full disk: nothing could be written
};

// The timers of the hidden timer panel that the run drives on the fake clock, as the toolkit
// would: an enabled timer fires each time its interval has passed since it was enabled.
constexpr int kMinuteries[] = {PANEL_Time_TIMER_echantillon, PANEL_Time_TIMER_SEQ, PANEL_Time_T_synchrobanc,
                               PANEL_Time_T_Attente};

class Soak : public BancTest {
protected:
    void SetUp() override {
        BancTest::SetUp();
        if (HasFatalFailure()) return;
        ActiverPopups();
        OuvrirBancDemo();
        dir_ = dossier.path().toStdString();
        // This thread stands for the event loop: program time passes only while it waits.
        pilote_.emplace();
    }
    void TearDown() override {
        pilote_.reset();
        int bascule = 0;
        GetCtrlVal(panel_synchro, P_Synchro_TBN_Synchobanc, &bascule);
        if (bascule) Cliquer(panel_synchro, P_Synchro_TBN_Synchobanc);
        BancTest::TearDown();
        for (const fs::path &lien : liens_) fs::remove(lien);
        FermerBancDemo();
    }

    // A new instance of catalogue row `l` with the demo bench's settings where they differ from
    // the type's own, listed as a settings load lists it.
    PInstrument *Lister(const ligne_catalogue &l) {
        PInstrument *i = Nouvel_instrument(l.type_apareil);
        if (!i) return nullptr;
        if (const auto a = kAdressesDemo.find(l.type_apareil); a != kAdressesDemo.end())
            std::memcpy(DebutBloc(i) + a->second.offset, &a->second.adresse, 4);
        if (const auto r = kReglagesDemo.find(l.type_apareil); r != kReglagesDemo.end()) r->second(i, tatoos_);
        const int tatoo = get_tatoo();
        tatoos_[l.type_apareil] = tatoo;
        liste_instru = Inserer_instru(liste_instru, l.type_apareil, i, tatoo);
        char nom[256] = "";
        i->get_nom_instru(i, nom);
        InsertListItem(panel_instru, P_Instru_LISTBOX_Liste, -1, nom, 0);
        return i;
    }
    void Vider() {
        ClearListCtrl(panel_instru, P_Instru_LISTBOX_Liste);
        liste_instru = Effacer_liste_inst(liste_instru);
        tatoos_.clear();
    }

    // Every type of the catalogue whose plugin is built and starts on the demo bench on its own
    // (with "Pilote bidon" before it, whose vector the fitter fits): a type whose device the demo
    // bench lacks is left out, and said so in the report.
    void ListerLeBanc() {
        const std::string essai = dir_ + "/essai.xls";
        for (const ligne_catalogue &l : catalogue_instru) {
            if (!l.table) continue;
            if (const char *seuls = std::getenv("BANC_SOAK_TYPES"); seuls && !std::strstr(seuls, l.type_apareil)) continue;
            if (std::string(l.type_apareil) != "pilote_bidon.dll")
                for (const ligne_catalogue &b : catalogue_instru)
                    if (b.table && std::string(b.type_apareil) == "pilote_bidon.dll") Lister(b);
            ASSERT_NE(Lister(l), nullptr) << l.type_apareil;
            popups_.clear();
            PopupsDesInits();
            ui_test::Repondre(ui_test::Popup::Fichier, VAL_NEW_FILE_SELECTED, essai);
            ASSERT_EQ(ui_test::ChoisirElement(panel_commande, P_Commande_Mode_Fichier, 0), 0);
            Cliquer(panel_commande, P_Commande_COMMANDBUTTON_Acq);
            const bool demarre = acquisition_en_cours == 1;
            if (demarre) Cliquer(panel_commande, P_Commande_COMMANDBUTTON_Acq);
            // A start that failed before its file step leaves the chooser's answer unused.
            ActiverPopups();
            ClearListCtrl(panel_commande, P_Commande_STATUS);
            Vider();
            if (demarre)
                types_.push_back(l.type_apareil);
            else
                laisses_.push_back(std::string(l.type_apareil) + " (" + (popups_.empty() ? "" : popups_.front()) + ")");
        }
        popups_.clear();
        for (const std::string &type : types_)
            for (const ligne_catalogue &l : catalogue_instru)
                if (l.type_apareil == type) {
                    PInstrument *i = Lister(l);
                    char nom[256] = "";
                    i->get_nom_instru(i, nom);
                    noms_.push_back(nom);
                }
        RegleBanc();
    }

    // The simulated power meters set so that which sensor feeds which channel is known: the
    // plain meter's sensors see path RF1 whatever the switch lines (the switched counter and the
    // switched meter move theirs), the switched meter's follow its own switch line, D3 (SW2).
    void RegleBanc() {
        for (const auto &[adresse, lignes] : {std::pair{kReleves.at("4419.dll").adresse, std::uint8_t{0}},
                                              std::pair{kReleves.at("4419_sw.dll").adresse, std::uint8_t{0x08}}})
            if (auto m = std::dynamic_pointer_cast<sim::E4419B>(sim::BusDeCarte(0)->AppareilA(adresse)))
                for (const int capteur : {1, 2}) m->FixerLignes(capteur, lignes);
    }

    // The pop-ups an acquisition's start shows, in order, before its file step, each answered: the
    // acquisition board's, which asks the operator to reset the board before its handshake.
    void PopupsDesInits() {
        for (fichei *n = liste_instru; n; n = n->suivant)
            if (std::string_view(n->Type_Apareil) == "vexo.dll") ui_test::Repondre(ui_test::Popup::Message, 0);
    }

    // The serial devices of the list, each with the port where its model runs.
    void TrouverSeries() {
        for (std::size_t k = 0; k < types_.size(); ++k) {
            const auto t = kTypesSerie.find(types_[k]);
            if (t == kTypesSerie.end()) continue;
            int port = 0;
            for (int p = 1; p <= ConfigBanc::kNbPortsCom && port == 0; ++p)
                if (SurSerie(t->second.sorte, p, [](auto &) {})) port = p;
            ASSERT_NE(port, 0) << types_[k] << ": no line runs its model";
            series_.push_back({k, t->second.sorte, port, t->second.commande});
        }
    }
    const AppareilSerie *Serielle(Serie sorte) const {
        const auto s =
            std::find_if(series_.begin(), series_.end(), [sorte](const AppareilSerie &a) { return a.sorte == sorte; });
        return s == series_.end() ? nullptr : &*s;
    }

    // Status lines since the last look, each also given to the fault in progress (the list is
    // emptied, so that none is missed once it holds its 400 lines).
    void LireStatuts() {
        const std::vector<std::string> r = Statuts();
        ClearListCtrl(panel_commande, P_Commande_STATUS);
        for (const std::string &s : r) {
            if (s.starts_with("Commande de \"")) continue;  // the soak's own commands, a line a minute
            journal_.push_back(s);
            Attribuer(s);
            if (s.starts_with("Ouverture de \"") && s.size() > 15) {
                // The program closed the set before opening the next one.
                Clore();
                courant_ = s.substr(14, s.size() - 15);
            }
        }
    }

    // Pop-ups are answered "no / cancel", noted, and count as reports of the fault in progress.
    void ActiverPopups() {
        ui_test::ActiverScript([this](const std::string &d) {
            popups_.push_back(d);
            Attribuer("pop-up: " + d);
        });
    }

    // A report goes to the fault in progress, or to the one repaired within the last ten ticks,
    // when it is the program's own or of an instrument the fault concerns; the sequencer's account
    // of the soak's own script lines is no report. An instrument's lines are also followed one
    // episode after the other, and those no injected fault explains are its own.
    void Attribuer(const std::string &rapport) {
        if (rapport.starts_with("Attente de ") || rapport.starts_with("Ouverture de \"")) return;
        const std::string *auteur = Auteur(rapport);
        if (auteur) Episode(*auteur, rapport);
        Faute *f = fautes_.empty() ? nullptr : &fautes_.back();
        if (f && f->reparee && ticks_ > f->fin + kGrace) f = nullptr;
        if (auteur && !(f && Concerne(*f, *auteur, rapport))) {
            spontanees_[*auteur].push_back({ticks_, rapport});
            return;
        }
        if (f) f->rapports.push_back(rapport);
        if (f && auteur && !f->reparee) NoterDelai(*f, *auteur, rapport);
    }
    static constexpr long kGrace = 10;

    // An instrument followed during `f` said the fault (its time-out passed), or that its device
    // answers again.
    void NoterDelai(Faute &f, const std::string &auteur, const std::string &ligne) const {
        for (Faute::Suivi &s : f.suivis) {
            if (noms_[s.rang] != auteur) continue;
            const bool dit = !s.delais.empty() && s.delais.back().second == kJamais;
            if (ligne == auteur + kFinPanne) {
                if (dit) s.delais.back().second = ticks_;
            } else if (!dit) {
                s.delais.push_back({ticks_, kJamais});
            }
        }
    }
    static constexpr long kJamais = std::numeric_limits<long>::max();

    // The instrument whose line this is ("<name> : ..."), or null for the program's own lines.
    const std::string *Auteur(const std::string &ligne) const {
        const std::string *auteur = nullptr;
        for (const std::string &nom : noms_)
            if (ligne.starts_with(nom + " : ") && (!auteur || nom.size() > auteur->size())) auteur = &nom;
        return auteur;
    }
    static bool Concerne(Faute &f, const std::string &auteur, const std::string &ligne) {
        if (f.lieu.empty()) return false;
        if (ligne.find(f.lieu) != std::string::npos) f.concernes.insert(auteur);
        return f.concernes.count(auteur) != 0;
    }
    // Each fault an instrument says is said once: its next line is its end, "l'appareil répond de
    // nouveau", or a new acquisition has started meanwhile (its init forgets the fault). A name
    // two instruments share cannot be followed.
    void Episode(const std::string &auteur, const std::string &ligne) {
        if (std::count(noms_.begin(), noms_.end(), auteur) != 1) return;
        const bool fin = ligne == auteur + kFinPanne;
        const auto [it, nouveau] = en_panne_.try_emplace(auteur, false);
        if (it->second == !fin) repetitions_.push_back(ligne);
        else if (!fin) debut_panne_[auteur] = ticks_;
        it->second = !fin;
    }
    // Whether an instrument said a fault of its own while `f` lasted.
    bool LignesPropresPendant(const Faute &f) const {
        for (const auto &[nom, lignes] : spontanees_)
            for (const auto &[tick, ligne] : lignes)
                if (tick >= f.debut && tick <= f.fin + kGrace) return true;
        return false;
    }
    inline static const std::string kFinPanne = " : " + std::string("l'appareil répond de nouveau"_w);

    static bool Actif(int timer) {
        int actif = 0;
        GetCtrlAttribute(panel_timer, timer, ATTR_ENABLED, &actif);
        return actif == 1;
    }

    // The clock moves by `pas`; each timer whose interval has passed fires (the sampling timer
    // first), the event loop runs what the instruments posted, and the status list is read.
    void Avancer(double pas) {
        horloge::AvancerHorlogeFactice(pas);
        for (const int t : kMinuteries) {
            double &ecoule = ecoule_[t];
            if (!Actif(t)) {
                ecoule = 0;
                continue;
            }
            double intervalle = 1.0;
            GetCtrlAttribute(panel_timer, t, ATTR_INTERVAL, &intervalle);
            ecoule += pas;
            if (ecoule + 1e-9 < intervalle) continue;
            ecoule = std::max(0.0, ecoule - intervalle);
            if (t == PANEL_Time_TIMER_echantillon) {
                ++ticks_;
                // The row of this tick is the set's first: its tick, and the count of writes
                // it makes (which says the rows that get a vector record).
                if (Enregistrement_ouvert() && !courant_.empty() && ticks_ouverts_++ == 0) {
                    premier_tick_ = ticks_;
                    premiere_ecriture_ = Nombre_ecritures() + 1;
                }
            }
            ASSERT_EQ(ui_test::DeclencherTimer(panel_timer, t), 0);
            LireStatuts();
        }
        BoucleEvenements();
        LireStatuts();
        ReleverTout();
    }

    void Demarrer(int mode, double periode, const std::string &fichier) {
        en_panne_.clear();
        lectures_passees_.clear();
        envois_au_depart_.clear();
        for (std::size_t k = 0; k < types_.size(); ++k)
            if (const auto r = kReleves.find(types_[k]); r != kReleves.end() && r->second.pousse)
                envois_au_depart_[k] = EnvoisEnTout(k, r->second);
        ASSERT_EQ(ui_test::EntrerValeur(panel_commande, P_Commande_N_TEch, periode), 0);
        ASSERT_EQ(ui_test::ChoisirElement(panel_commande, P_Commande_Mode_Fichier, mode), 0);
        PopupsDesInits();
        if (mode != 1)
            ui_test::Repondre(ui_test::Popup::Fichier, mode == 2 ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED,
                              fichier);
        Cliquer(panel_commande, P_Commande_COMMANDBUTTON_Acq);
        ASSERT_EQ(acquisition_en_cours, 1) << testing::PrintToString(Statuts()) << testing::PrintToString(popups_);
        EXPECT_EQ(ui_test::ReponsesRestantes(), 0u) << "pop-ups of the start not shown";
        if (mode == 0) courant_ = fichier;
        LireStatuts();
    }
    void Arreter() {
        Cliquer(panel_commande, P_Commande_COMMANDBUTTON_Acq);
        ASSERT_EQ(acquisition_en_cours, 0);
        BoucleEvenements();
        LireStatuts();
        Clore();
    }

    // The set of `courant_` is closed: tallied, then deleted (its main file, and the vector
    // files named after it).
    void Clore() {
        if (courant_.empty()) return;
        Bilan b;
        b.ticks = ticks_ouverts_;
        b.plein = std::find(pleins_.begin(), pleins_.end(), courant_) != pleins_.end();
        const fs::path principal = CheminSysteme(courant_.c_str());
        if (!b.plein) b.lignes = LignesDonnees(principal);
        if (!b.plein && premier_tick_ >= 0) {
            const auto debut = std::chrono::steady_clock::now();
            ReleverTout();  // what the last row holds may have been sent in its own tick
            JugerLignes(principal, b.ticks);
            JugerTraces(b.ticks);
            // The records before a fault whose rows are all judged are no longer needed.
            for (Faute *f : FautesDuLot(b.ticks))
                if (f->reparee && f->fin < premier_tick_ + b.ticks)
                    for (Faute::Suivi &s : f->suivis) std::vector<std::pair<long, std::size_t>>().swap(s.traces_avant);
            Oublier(premier_tick_ + b.ticks);
            duree_jugement_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
        }
        premier_tick_ = -1;
        const std::string souche = principal.stem().string();
        std::error_code e;
        for (const auto &f : fs::directory_iterator(principal.parent_path(), e)) {
            const std::string nom = f.path().filename().string();
            if (!(nom == principal.filename().string() || nom.starts_with(souche + "-"))) continue;
            if (!f.is_symlink() && f.is_regular_file()) b.octets += f.file_size();
            fs::remove(f.path(), e);
        }
        bilans_.emplace_back(courant_, b);
        courant_.clear();
        ticks_ouverts_ = 0;
    }

    // A new fault starts now: the live instruments are noted.
    void Injecter(const std::string &nom, const std::string &lieu = "", Genre genre = Genre::sans_reponse) {
        Faute f;
        f.nom = nom;
        f.lieu = lieu;
        f.genre = genre;
        f.ronde = ronde_;
        f.debut = f.fin = ticks_;
        if (acquisition_en_cours == 1 && !lectures_passees_.empty()) {
            // Live: readings taken in the last kReprise ticks (or since the start, when sooner).
            f.lectures_injection = Compteurs();
            const std::vector<long> &avant = lectures_passees_.front();
            for (std::size_t k = 0; k < f.lectures_injection.size(); ++k)
                f.vivants.push_back(k < avant.size() && f.lectures_injection[k] > avant[k]);
        }
        fautes_.push_back(f);
        Suivre(fautes_.back());
    }
    // A fault of the line of COM`port`: what each live serial device there must say of it.
    void InjecterSerie(const std::string &nom, PanneSerie panne, int port) {
        const std::string lieu = "(COM" + std::to_string(port) + ")";
        Injecter(nom, lieu, panne == PanneSerie::charabia ? Genre::charabia : Genre::sans_reponse);
        Faute &f = fautes_.back();
        for (const AppareilSerie &a : series_) {
            const std::string &n = noms_[a.rang];
            // A device already saying a fault of its own says no other until it answers again.
            if (a.port != port || a.rang >= f.vivants.size() || !f.vivants[a.rang] || EnPanneDepuis(n, ticks_))
                continue;
            std::vector<std::string> lignes;
            for (const std::string &texte : TextesAttendus(a.sorte, panne))
                lignes.push_back(n + " : " + texte + " " + lieu);
            if (!lignes.empty()) f.attendus.push_back(lignes);
        }
    }
    // The fault is over: the event loop must still run.
    void Reparee() {
        Faute &f = fautes_.back();
        f.fin = ticks_;
        f.reparee = true;
        f.latence_ms = LatenceBoucle();
        if (f.vivants.empty()) return;
        f.lectures_reparee = Compteurs();
        // Only a fault that lasts can be seen in the readings while it lasts.
        if (f.fin - f.debut < kDureeVisible) return;
        for (std::size_t k = 0; k < f.vivants.size() && k < noms_.size(); ++k)
            if (f.vivants[k] && f.lectures_reparee[k] == f.lectures_injection[k]) f.touches.push_back(noms_[k]);
    }

    // Readings taken so far by each instrument, in list order: the reading numbers of its first
    // measured channels, scalar and vector; for a pump, the commands it acted on.
    std::vector<long> Compteurs() const {
        std::vector<long> r;
        for (fichei *n = liste_instru; n; n = n->suivant) {
            PInstrument *p = n->plugin;
            long c = 0;
            if (p->nb_voie_1D && p->numero_1D && p->nb_voie_1D(p) > 0) c += p->numero_1D(p, 1);
            if (p->nb_voie2D && p->numero2D && p->nb_voie2D(p) > 0) c += p->numero2D(p, 1);
            r.push_back(c);
        }
        for (const AppareilSerie &a : series_) {
            long &c = r.at(a.rang);
            if (a.sorte == Serie::pompe)
                SurAppareil<sim::PompeIsmatec>(a.port,
                                               [&c](const sim::PompeIsmatec &m) { c = std::ssize(m.Commandes()); });
            if (a.sorte == Serie::seringue)
                SurAppareil<sim::PoussesSeringues>(a.port, [&c](const sim::PoussesSeringues &m) {
                    for (int adresse = 0; adresse < 100; ++adresse) c += m.Etat(adresse).commandes;
                });
        }
        return r;
    }
    // Whether the instrument still says a fault that it began to say by tick `depuis` (a fault
    // said since is another episode).
    bool EnPanneDepuis(const std::string &nom, long depuis) const {
        const auto e = en_panne_.find(nom);
        const auto d = debut_panne_.find(nom);
        return e != en_panne_.end() && e->second && d != debut_panne_.end() && d->second <= depuis;
    }
    // After a fault, every instrument that was taking readings before it takes some again: those
    // that do not, `kReprise` ticks after the repair, are noted. Called after every tick.
    void VerifierReprise() {
        lectures_passees_.push_back(Compteurs());
        if (std::ssize(lectures_passees_) > kReprise) lectures_passees_.pop_front();
        for (Faute &f : fautes_) {
            if (!f.reparee || ticks_ != f.fin + kReprise || f.lectures_reparee.empty()) continue;
            const std::vector<long> maintenant = Compteurs();
            for (std::size_t k = 0; k < maintenant.size() && k < noms_.size(); ++k) {
                if (!f.vivants[k]) continue;
                if (maintenant[k] == f.lectures_reparee[k]) f.muets.push_back(noms_[k]);
                if (EnPanneDepuis(noms_[k], f.fin)) f.en_panne.push_back(noms_[k]);
            }
        }
    }
    static constexpr long kReprise = 120;
    static constexpr long kDureeVisible = 60;
    // A board reset is over once its next frame came: within a tick at its period of a second.
    static constexpr long kDureeReinitialisation = 2;

    // Each instrument's name and the reading numbers of its first measured channels, scalar and
    // vector: which instruments took readings.
    static std::vector<std::string> Lectures() {
        std::vector<std::string> r;
        for (fichei *n = liste_instru; n; n = n->suivant) {
            PInstrument *p = n->plugin;
            char nom[256] = "";
            p->get_nom_instru(p, nom);
            std::string l = nom;
            if (p->nb_voie_1D && p->numero_1D && p->nb_voie_1D(p) > 0) l += ": scalar " + std::to_string(p->numero_1D(p, 1));
            if (p->nb_voie2D && p->numero2D && p->nb_voie2D(p) > 0) l += ": vector " + std::to_string(p->numero2D(p, 1));
            r.push_back(l);
        }
        return r;
    }

    // ---- what the instruments stored while a fault of their device lasted --------------------

    PInstrument *Instrument(std::size_t rang) const {
        fichei *n = liste_instru;
        for (std::size_t k = 0; n && k < rang; ++k) n = n->suivant;
        return n ? n->plugin : nullptr;
    }
    int PortDe(std::size_t rang) const {
        for (const AppareilSerie &a : series_)
            if (a.rang == rang) return a.port;
        return 0;
    }
    template <class M>
    std::shared_ptr<M> AppareilGpib(int adresse) const {
        const auto a = appareils_.find(adresse);
        return a == appareils_.end() ? nullptr : std::dynamic_pointer_cast<M>(a->second);
    }

    // The readings the device of instrument `rang` sent last, as the instrument stores them: all
    // of them (`voie` 0), or those its channel `voie` holds.
    std::vector<double> Envoyees(std::size_t rang, const Releve &r, int voie = 0) const {
        std::vector<double> v;
        const int port = PortDe(rang);
        const bool toutes = voie == 0 || r.repartition == Repartition::une;
        switch (r.source) {
        case Source::compteur:
            if (auto d = AppareilGpib<sim::Compteur5313x>(r.adresse))
                v = toutes ? d->LecturesEnvoyees()
                    : r.repartition == Repartition::commutees ? d->LecturesCommutees(voie == 2)
                                                              : d->LecturesEnvoyees(voie);
            break;
        case Source::multimetre:
            if (auto d = AppareilGpib<sim::Multimetre34401A>(r.adresse)) v = d->LecturesEnvoyees();
            break;
        case Source::wattmetre:
            if (auto d = AppareilGpib<sim::E4419B>(r.adresse))
                v = toutes ? d->LecturesEnvoyees()
                    : r.repartition == Repartition::capteurs ? d->LecturesEnvoyees(voie, 0)
                                                             : d->LecturesEnvoyees((voie + 1) / 2, 2 - voie % 2);
            break;
        case Source::enceinte:
            if (auto d = AppareilGpib<sim::EnceinteThermique>(r.adresse)) v = d->TemperaturesEnvoyees();
            break;
        case Source::carte:
            SurAppareil<sim::CarteVexo>(port, [&v, voie, toutes](const sim::CarteVexo &c) {
                for (const auto &comptes : c.ComptesEnvoyes())
                    for (std::size_t k = 0; k < comptes.size(); ++k)
                        if (toutes || static_cast<std::size_t>(voie) == k + 1) v.push_back(comptes[k]);
            });
            break;
        case Source::regulateur:
            SurAppareil<sim::RegulateurAcoustique>(
                port, [&v](const sim::RegulateurAcoustique &m) { v = m.TemperaturesEnvoyees(); });
            break;
        case Source::analyseur:
            SurAppareil<sim::AnalyseurDGM110>(port, [&v](const sim::AnalyseurDGM110 &m) {
                for (const long long c : m.ConcentrationsEnvoyees()) v.push_back(static_cast<double>(c));
            });
            break;
        }
        return v;
    }
    // The readings the device of a serial instrument that pushes them has sent since it was
    // made (those its line let through).
    long EnvoisEnTout(std::size_t rang, const Releve &r) const {
        long n = 0;
        const int port = PortDe(rang);
        if (r.source == Source::carte)
            SurAppareil<sim::CarteVexo>(port, [&n](const sim::CarteVexo &c) { n = c.TramesEnvoyeesEnTout(); });
        if (r.source == Source::regulateur)
            SurAppareil<sim::RegulateurAcoustique>(
                port, [&n](const sim::RegulateurAcoustique &m) { n = m.RapportsEnvoyesEnTout(); });
        if (r.source == Source::analyseur)
            SurAppareil<sim::AnalyseurDGM110>(port, [&n](const sim::AnalyseurDGM110 &m) { n = m.TramesEnvoyeesEnTout(); });
        return n;
    }
    // The traces the device at `adresse` has sent since it was made.
    long TracesEnvoyees(int adresse) const {
        if (auto d = AppareilGpib<sim::Tds3052>(adresse)) return d->CourbesEnvoyees().Total();
        if (auto d = AppareilGpib<sim::MS4623B>(adresse)) return d->TracesEnvoyeesEnTout();
        if (auto d = AppareilGpib<sim::Hp4194>(adresse)) return d->TracesEnvoyees().Total();
        return 0;
    }

    // The instruments whose device the fault at `f.lieu` strikes: the instruments of that GPIB
    // address, or the serial devices of that port; what each holds now is the start.
    void Suivre(Faute &f) {
        if (f.lieu.empty() || acquisition_en_cours != 1) return;
        for (std::size_t k = 0; k < types_.size(); ++k) {
            const auto r = kReleves.find(types_[k]);
            const auto t = kTraceurs.find(types_[k]);
            const int adresse = r != kReleves.end() ? r->second.adresse : t != kTraceurs.end() ? t->second : -1;
            const bool frappe = adresse > 0 ? f.lieu == "(GPIB0::" + std::to_string(adresse) + ")"
                                : adresse == 0 && PortDe(k) != 0 && f.lieu == "(COM" + std::to_string(PortDe(k)) + ")";
            if (!frappe) continue;
            f.stockeurs.push_back(k);
            vus_.erase(k);
            Observer(k, false);
            f.suivis.emplace_back().rang = k;
        }
    }
    // After every tick while a fault lasts: what the instruments of its device hold.
    void VerifierStockage() {
        if (fautes_.empty() || fautes_.back().reparee) return;
        for (const std::size_t k : fautes_.back().stockeurs) Observer(k, true);
    }
    // After every tick of an acquisition: what the device of each instrument whose rows are judged
    // sent lately, channel by channel, is added to what it was seen to send (its record holds its
    // latest readings only), both ways a reader of them may hold them; and, for a device that
    // pushes its readings, how many it has sent.
    void ReleverTout() {
        if (acquisition_en_cours != 1) return;
        for (std::size_t k = 0; k < types_.size(); ++k) {
            const auto r = kReleves.find(types_[k]);
            PInstrument *p = Instrument(k);
            if (r == kReleves.end() || !p || !p->nb_voie_1D) continue;
            std::vector<Envois> &envois = envois_[k];
            envois.resize(static_cast<std::size_t>(std::max(p->nb_voie_1D(p), 0)));
            for (std::size_t v = 1; v <= envois.size(); ++v)
                for (const double x : Envoyees(k, r->second, static_cast<int>(v))) {
                    envois[v - 1][x] = ticks_;
                    envois[v - 1][static_cast<double>(static_cast<float>(x))] = ticks_;
                }
            if (r->second.pousse) envois_en_tout_[k][ticks_] = EnvoisEnTout(k, r->second);
        }
    }
    // What was seen sent long before tick `tick` is forgotten: no row from then on can hold it
    // (a value kept through a fault is kept far less long).
    void Oublier(long tick) {
        for (auto &[k, envois] : envois_)
            for (Envois &e : envois) std::erase_if(e, [tick](const auto &x) { return x.second < tick - 2 * kRotation; });
        for (auto &[k, totaux] : envois_en_tout_)
            totaux.erase(totaux.begin(), totaux.lower_bound(tick - 2 * kReprise));
    }

    // ---- what the record files hold while a fault of their device lasts ----------------------

    // The last tick whose row a fault's judgement takes: its repair, or the latest while it lasts.
    long FinSuivie(const Faute &f) const { return f.reparee ? f.fin : ticks_; }
    // The faults followed in the rows of the set now closed, which holds `n` rows from
    // premier_tick_ (its row at the injection gives each channel's value before the fault).
    std::vector<Faute *> FautesDuLot(long n) {
        std::vector<Faute *> r;
        for (Faute &f : fautes_)
            if (!f.suivis.empty() && f.debut <= premier_tick_ + n - 1 && FinSuivie(f) >= premier_tick_) r.push_back(&f);
        return r;
    }
    // The tick at which the instrument said the fault, when the row of `tick` is past its
    // time-out; -1 otherwise.
    static long PasseDelai(const Faute::Suivi &s, long tick) {
        for (const auto &[dit, repris] : s.delais)
            if (dit < tick && tick < repris) return dit;
        return -1;
    }
    Jugement &Juge(std::size_t rang) {
        Jugement &j = jugements_[noms_[rang]];
        j.type = types_[rang];
        return j;
    }
    static void Exemple(Jugement &j, const std::string &quoi) {
        if (j.exemples.size() < 6) j.exemples.push_back(quoi);
    }

    // Every row of the main record file `chemin` (`n` rows from premier_tick_), value by value
    // in each channel that holds its device's readings: a value its device sent for that channel,
    // at the precision the record format promises; while a fault of its device lasts, once the
    // instrument said it, a gap or the value it had, as the instrument does for that kind of
    // fault. The reading number of a device that pushes its readings never moves further than the
    // readings it sent.
    void JugerLignes(const fs::path &chemin, long n) {
        // The column of each instrument's first value: date, time, marker and elapsed seconds,
        // then a value and its reading number for every measured scalar channel, list order.
        std::map<std::size_t, std::size_t> colonnes;
        std::size_t colonne = 4, rang = 0;
        for (fichei *l = liste_instru; l; l = l->suivant, ++rang) {
            PInstrument *p = l->plugin;
            if (!p || !MesureScalaire(p)) continue;
            if (kReleves.count(types_.at(rang))) colonnes[rang] = colonne;
            colonne += 2 * static_cast<std::size_t>(std::max(p->nb_voie_1D(p), 0));
        }
        // The faults of each instrument's device whose rows are in this set.
        std::map<std::size_t, std::vector<std::pair<const Faute *, const Faute::Suivi *>>> fautes;
        for (Faute *f : FautesDuLot(n))
            for (const Faute::Suivi &s : f->suivis) fautes[s.rang].push_back({f, &s});
        std::ifstream fichier(chemin, std::ios::binary);
        std::string ligne;
        std::getline(fichier, ligne);  // the header
        std::vector<std::string_view> champs;
        for (long i = 0; i < n && std::getline(fichier, ligne); ++i) {
            const long tick = premier_tick_ + i;
            champs.clear();
            std::string_view reste(ligne);
            if (reste.ends_with('\r')) reste.remove_suffix(1);
            for (std::size_t tab; (tab = reste.find('\t')) != std::string_view::npos; reste.remove_prefix(tab + 1))
                champs.push_back(reste.substr(0, tab));
            champs.push_back(reste);
            for (const auto &[k, c] : colonnes) {
                const Faute *f = nullptr;
                const Faute::Suivi *s = nullptr;
                for (const auto &[g, suivi] : fautes[k])
                    if (tick >= g->debut && tick <= FinSuivie(*g)) f = g, s = suivi;
                const std::string ou = chemin.filename().string() + " row " + std::to_string(i + 1) + " (tick " +
                                       std::to_string(tick) + (f ? ", " + f->nom : std::string()) + ")";
                JugerLigne(k, f, s, champs, c, tick, ou);
            }
        }
    }
    void JugerLigne(std::size_t rang, const Faute *f, const Faute::Suivi *s, const std::vector<std::string_view> &champs,
                    std::size_t colonne, long tick, const std::string &ou) {
        const Releve &r = kReleves.at(types_[rang]);
        PInstrument *p = Instrument(rang);
        Jugement &j = Juge(rang);
        // The row of the injection holds the values before the fault.
        const bool pendant = f && tick > f->debut;
        const long dit = pendant ? PasseDelai(*s, tick) : -1;
        const bool apres = dit >= 0;
        const Tenue attendue = pendant ? r.Attendue(f->genre) : Tenue::garde;
        if (pendant) ++j.lignes, ++j.lignes_genre[static_cast<int>(f->genre)];
        else ++j.lignes_hors;
        const int voies = p && p->nb_voie_1D ? p->nb_voie_1D(p) : 0;
        const std::vector<Envois> &envois = envois_[rang];
        for (int v = 1; v <= voies; ++v) {
            if (!r.voies.empty() && std::find(r.voies.begin(), r.voies.end(), v) == r.voies.end()) continue;
            const std::size_t k = colonne + 2 * static_cast<std::size_t>(v - 1);
            if (k + 1 >= champs.size()) {
                ++j.illisibles;
                Exemple(j, ou + ": no column for channel " + std::to_string(v));
                continue;
            }
            const std::string texte(champs[k]);
            const std::string numero(champs[k + 1]);
            std::string &avant = precedentes_[{rang, v}];
            std::string &numero_avant = numeros_precedents_[{rang, v}];
            const TexteValeur t = LireValeur(texte);
            const std::string quoi = ou + ": channel " + std::to_string(v) + " holds " + texte;
            const auto Envoyee = [&](int w) {
                return static_cast<std::size_t>(w) <= envois.size() && Parmi(t, envois[static_cast<std::size_t>(w - 1)]);
            };
            // The channel of the device that sent it, when another.
            const auto Autre = [&]() -> std::string {
                for (int w = 1; w <= voies; ++w)
                    if (w != v && Envoyee(w)) return std::to_string(w);
                return "";
            };
            const bool envoyee = Envoyee(v);
            const bool gardee = !avant.empty() && texte == avant;
            (pendant ? j.valeurs : j.valeurs_hors) += 1;
            j.apres_delai += apres ? 1 : 0;
            if (!t.lisible) {
                ++j.illisibles;
                Exemple(j, quoi + ", not a value as the record format writes it (six digits after the point)");
            } else if (t.trou) {
                (pendant ? j.trous : j.trous_hors) += 1;
                if (apres) trou_vu_[{rang, v}] = f;
                if (pendant && attendue == Tenue::garde) {
                    ++j.pas_un_trou;
                    Exemple(j, quoi + ": a gap, where it keeps the value it had, " + avant);
                }
            } else if (apres && attendue == Tenue::trou && trou_vu_[{rang, v}] != f && gardee &&
                       numero == numero_avant && tick - dit <= kAvantTrou) {
                // It said the fault as a command did not get through: the gap comes with its
                // time-out; until then the value it had, not counted again.
                ++j.gardees;
            } else if (apres && attendue == Tenue::trou) {
                ++j.pas_un_trou;
                Exemple(j, quoi + ", past its time-out (said at tick " + std::to_string(dit) + "): not a gap" +
                               (gardee ? ", the value it had kept as reading " + numero + " after " + numero_avant
                                       : envoyee ? ", a value its device sent" : ""));
            } else if (apres) {
                if (gardee && envoyee && !(r.pousse && numero != numero_avant)) {
                    ++j.gardees;
                } else {
                    ++j.pas_un_trou;
                    const std::string w = Autre();
                    Exemple(j, quoi + (w.empty() ? "" : " (which its device sent for channel " + w + ")") +
                                   ", past its time-out (said at tick " + std::to_string(dit) + "): " +
                                   (gardee && envoyee ? "the value it had counted again, as reading " + numero +
                                                            " after " + numero_avant
                                                      : "not the value it had, " + avant));
                }
            } else if (envoyee) {
                (pendant ? j.lectures : j.lectures_hors) += 1;
            } else {
                ++j.jamais_envoyees;
                const std::string w = Autre();
                j.autre_voie += w.empty() ? 0 : 1;
                Exemple(j, quoi + (w.empty() ? ", which its device never sent for it"
                                             : ", which its device sent for channel " + w + ", not for it"));
            }
            if (r.pousse) JugerNumero(rang, v, tick, numero, j, quoi);
            avant = texte;
            numero_avant = numero;
        }
    }
    // The reading number of a channel of a device that pushes its readings, against the readings
    // its device sent (those its line let through) since the acquisition started: never more,
    // give or take the readings on their way when it started.
    void JugerNumero(std::size_t rang, int v, long tick, const std::string &texte, Jugement &j, const std::string &quoi) {
        const auto &totaux = envois_en_tout_[rang];
        const auto total = totaux.find(tick);
        const auto base = envois_au_depart_.find(rang);
        if (total == totaux.end() || base == envois_au_depart_.end()) return;
        const long numero = std::atol(texte.c_str());
        const long envoyes = total->second - base->second;
        if (numero <= envoyes + kEnRoute) return;
        ++j.numeros_avances;
        Exemple(j, quoi + " as reading " + texte + ", while its device sent " + std::to_string(envoyes) +
                       " readings since the start (channel " + std::to_string(v) + ")");
    }
    static constexpr long kEnRoute = 2;  // readings of a device on their way to the program at a row
    // Ticks from an instrument's word that its device does not answer (a command that did not get
    // through) to its time-out, when the gap comes: the watch's time-out and its next look.
    static constexpr long kAvantTrou = 30;

    // The vector records of the set now closed (`n` rows from premier_tick_) written while a
    // fault of a followed instrument's device lasted: past its time-out, none equals a record
    // written before the fault (the last trace stored again).
    void JugerTraces(long n) {
        const std::vector<Faute *> fautes = FautesDuLot(n);
        std::set<std::size_t> rangs;
        for (Faute *f : fautes)
            for (const Faute::Suivi &s : f->suivis)
                if (kTraceurs.count(types_[s.rang])) rangs.insert(s.rang);
        for (const std::size_t rang : rangs) JugerTracesDe(rang, fautes, n);
    }
    void JugerTracesDe(std::size_t rang, const std::vector<Faute *> &fautes, long n) {
        PInstrument *p = Instrument(rang);
        // A record: a text line, then n abscissae and n values of every measured vector channel,
        // then of every computed one.
        std::vector<std::pair<std::size_t, std::size_t>> valeurs;  // each measured channel's values
        std::size_t doubles = 0;
        if (MesureVecteurEnregistrement(p))
            for (int v = 1; v <= p->nb_voie2D(p); ++v) {
                const auto t = static_cast<std::size_t>(std::max(p->get_taille_voie2D(p, v), 0));
                valeurs.push_back({doubles + t, t});
                doubles += 2 * t;
            }
        if (CalculVecteurEnregistrement(p))
            for (int v = 1; v <= p->nb_voie_calcul2D(p); ++v)
                doubles += 2 * static_cast<std::size_t>(std::max(p->get_taille_voie_calcul2D(p, v), 0));
        const fs::path chemin = CheminSysteme(Nom_fichier_vecteurs(courant_, noms_[rang].c_str()).c_str());
        Jugement &j = Juge(rang);
        std::ifstream fichier(chemin, std::ios::binary);
        std::string ligne, octets(doubles * sizeof(double), '\0');
        if (!std::getline(fichier, ligne)) {
            ++j.illisibles;
            Exemple(j, chemin.filename().string() + ": no vector record file");
            return;
        }
        std::deque<std::pair<long, std::size_t>> &recentes = traces_recentes_[rang];
        const long long diviseur = std::max(sous_ech_2D, 1);
        for (long i = 0; i < n; ++i) {
            if ((premiere_ecriture_ + i) % diviseur != 0) continue;
            const long tick = premier_tick_ + i;
            const std::string ou = chemin.filename().string() + " record of row " + std::to_string(i + 1) +
                                   " (tick " + std::to_string(tick) + ")";
            // The records from a few before each fault to its repair are read; the others passed.
            const bool utile = std::any_of(fautes.begin(), fautes.end(), [&](const Faute *f) {
                return tick + kTracesAvant >= f->debut && tick <= FinSuivie(*f);
            });
            if (!std::getline(fichier, ligne) ||
                !(utile ? fichier.read(octets.data(), std::ssize(octets)) : fichier.ignore(std::ssize(octets)))) {
                ++j.illisibles;
                Exemple(j, ou + ": missing, the file is cut short");
                return;
            }
            if (!utile) continue;
            bool trou = true;
            for (const auto &[debut, taille] : valeurs)
                for (std::size_t k = 0; k < taille && trou; ++k) {
                    double x;
                    std::memcpy(&x, octets.data() + (debut + k) * sizeof(double), sizeof x);
                    trou = std::isnan(x);
                }
            const std::size_t empreinte = std::hash<std::string>{}(octets);
            for (Faute *f : fautes)
                for (Faute::Suivi &s : f->suivis) {
                    if (s.rang != rang || tick <= f->debut || tick > FinSuivie(*f)) continue;
                    if (!s.avant_lu) {
                        for (const auto &e : recentes)
                            if (e.first <= f->debut) s.traces_avant.push_back(e);
                        s.avant_lu = true;
                    }
                    ++j.enregistrements;
                    if (trou) {
                        ++j.traces_trous;
                        continue;
                    }
                    const long dit = PasseDelai(s, tick);
                    if (dit < 0) continue;
                    // Past its time-out, a device that does not answer leaves gaps.
                    if (f->genre == Genre::sans_reponse) {
                        ++j.traces_pleines;
                        Exemple(j, ou + ", " + f->nom + ": past its time-out (said at tick " + std::to_string(dit) +
                                       "), not a gap");
                    }
                    const auto meme = std::find_if(s.traces_avant.begin(), s.traces_avant.end(),
                                                   [empreinte](const auto &e) { return e.second == empreinte; });
                    if (meme == s.traces_avant.end()) continue;
                    ++j.traces_repetees;
                    Exemple(j, ou + ", " + f->nom + ": past its time-out (said at tick " + std::to_string(dit) +
                                   "), the same as the record of tick " +
                                   std::to_string(meme->first) + ", before the fault");
                }
            if (trou) continue;
            recentes.emplace_back(tick, empreinte);
            if (std::ssize(recentes) > kTracesAvant) recentes.pop_front();
        }
    }
    static constexpr long kTracesAvant = 8;  // the records before a fault that its own are compared with

    // What instrument `rang` holds now: each value (or trace) the program stored since the last
    // look is judged against what its device sent (`juger`), then remembered.
    void Observer(std::size_t rang, bool juger) {
        PInstrument *p = Instrument(rang);
        if (!p) return;
        Vu &vu = vus_[rang];
        Stockage &st = stockages_[noms_[rang]];
        const auto Exemple = [&](const std::string &quoi) {
            if (st.exemples.size() < 4)
                st.exemples.push_back("tick " + std::to_string(ticks_) + " (" + fautes_.back().nom + "): " + quoi);
        };
        if (const auto r = kReleves.find(types_[rang]);
            r != kReleves.end() && p->nb_voie_1D && p->mesure_1D && p->numero_1D) {
            const int n = p->nb_voie_1D(p);
            std::vector<double> valeurs(static_cast<std::size_t>(std::max(n, 0)));
            std::vector<unsigned> numeros(valeurs.size());
            for (int v = 1; v <= n; ++v) {
                numeros[static_cast<std::size_t>(v - 1)] = p->numero_1D(p, v);
                valeurs[static_cast<std::size_t>(v - 1)] = p->mesure_1D(p, v);
            }
            // What the device sent is read after the values: whatever it sent before a value was
            // stored is among it.
            const std::vector<double> envoyees = Envoyees(rang, r->second);
            for (int v = 1; v <= n && juger && vu.pret; ++v) {
                const auto &voies = r->second.voies;
                if (!voies.empty() && std::find(voies.begin(), voies.end(), v) == voies.end()) continue;
                const auto i = static_cast<std::size_t>(v - 1);
                const double x = valeurs[i];
                const bool meme = std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(vu.valeurs[i]);
                if (meme && numeros[i] == vu.numeros[i]) continue;  // judged when it came
                if (std::isnan(x)) {
                    ++st.trous;
                } else if (Envoyee(x, envoyees)) {
                    ++st.lectures;
                } else if (r->second.Garde() && meme) {
                    ++st.gardees;
                } else {
                    ++st.jamais_envoyees;
                    char texte[200];
                    std::snprintf(texte, sizeof texte, "channel %d holds %.17g (reading %u, before %.17g reading %u)",
                                  v, x, numeros[i], vu.valeurs[i], vu.numeros[i]);
                    std::string t = texte;
                    t += "; the device sent last:";
                    for (std::size_t e = envoyees.size() > 6 ? envoyees.size() - 6 : 0; e < envoyees.size(); ++e) {
                        std::snprintf(texte, sizeof texte, " %.17g", envoyees[e]);
                        t += texte;
                    }
                    Exemple(t);
                }
            }
            vu.valeurs = std::move(valeurs);
            vu.numeros = std::move(numeros);
        }
        if (const auto t = kTraceurs.find(types_[rang]);
            t != kTraceurs.end() && p->nb_voie2D && p->mesure2D && p->numero2D && p->get_taille_voie2D) {
            // The trace and its counter, taken together (the instrument files its traces on a
            // thread of its own).
            unsigned numero = 0;
            bool trou = true;
            for (int essai = 0; essai < 4; ++essai) {
                numero = p->numero2D(p, 1);
                trou = true;
                for (int v = 1; v <= p->nb_voie2D(p); ++v) {
                    std::vector<double> trace(static_cast<std::size_t>(std::max(p->get_taille_voie2D(p, v), 0)));
                    p->mesure2D(p, v, trace.data());
                    trou = trou && std::all_of(trace.begin(), trace.end(), [](double x) { return std::isnan(x); });
                }
                if (p->numero2D(p, 1) == numero) break;
            }
            const long envoyees = TracesEnvoyees(t->second);
            if (!juger || !vu.pret) {
                vu.traces_debut = envoyees;
                vu.nouvelles = 0;
            } else if (numero != vu.numero2D) {
                // A trace stored as new needs a trace the device sent since the fault began (one
                // may have been on its way then).
                if (trou) {
                    ++st.trous;
                } else {
                    vu.nouvelles += numero - vu.numero2D;
                    if (vu.nouvelles > envoyees - vu.traces_debut + 1) {
                        ++st.jamais_envoyees;
                        Exemple("trace " + std::to_string(numero) + " stored as new: " + std::to_string(vu.nouvelles) +
                                " new since the fault began, the device sent " +
                                std::to_string(envoyees - vu.traces_debut) + " traces");
                    } else {
                        ++st.lectures;
                    }
                }
            }
            vu.numero2D = numero;
        }
        vu.pret = true;
    }

    void Memoire(const char *phase) { memoire_.push_back({phase, ticks_, ResidentKo()}); }

    // A sequencer script: `premier` opened at once, then each line at its second of program
    // time, "attente" between them.
    std::string Script(const std::string &premier, const std::map<long, std::string> &lignes) {
        std::string texte = "ouvrir " + premier + "\n";
        long maintenant = 0;
        for (const auto &[seconde, ligne] : lignes) {
            if (seconde > maintenant) texte += "attente " + std::to_string(seconde - maintenant) + "\n";
            texte += ligne + "\n";
            maintenant = seconde;
        }
        const std::string chemin = dir_ + "/script-" + std::to_string(++scripts_) + ".txt";
        EcrireFichier(chemin, texte);
        return chemin;
    }

    // The record files of a full disk: the main file and every vector file of the set are
    // /dev/full.
    std::string Plein(int rang) {
        const std::string base = dir_ + "/plein-" + std::to_string(rang);
        const auto Lien = [this](const std::string &chemin) {
            std::error_code e;  // a name given twice is one file
            fs::create_symlink("/dev/full", CheminSysteme(chemin.c_str()), e);
            liens_.push_back(CheminSysteme(chemin.c_str()));
        };
        Lien(base + ".xls");
        for (const std::string &nom : noms_) Lien(base + "-" + nom + ".xls");
        pleins_.push_back(base + ".xls");
        return base + ".xls";
    }

    std::string dir_;
    std::optional<horloge::Pilote> pilote_;
    std::vector<std::string> types_;
    std::vector<std::string> noms_;
    std::map<std::string, int> tatoos_;
    std::vector<std::string> popups_;
    std::vector<std::string> journal_;
    std::vector<Faute> fautes_;
    std::map<std::string, bool> en_panne_;       // by instrument: a fault said and not ended,
    std::map<std::string, long> debut_panne_;    // and the tick it was said
    std::vector<std::string> repetitions_;       // lines said again within one episode
    // By instrument: the lines no injected fault explains, with their sampling tick.
    std::map<std::string, std::vector<std::pair<long, std::string>>> spontanees_;
    struct Point {
        std::string phase;
        long tick;
        long ko;
    };
    std::vector<Point> memoire_;
    std::map<int, double> ecoule_;
    long ticks_ = 0;
    std::string courant_;     // the main record file now open
    long ticks_ouverts_ = 0;  // ticks sampled while it was open
    std::vector<std::pair<std::string, Bilan>> bilans_;
    std::vector<std::string> pleins_;
    std::shared_ptr<sim::Appareil> appareil_debranche_;
    std::vector<std::string> laisses_;  // types left out, with why
    std::vector<fs::path> liens_;
    std::deque<std::vector<long>> lectures_passees_;  // the readings of each, the last kReprise ticks
    std::vector<AppareilSerie> series_;
    int ronde_ = -1;  // the round of faults at one second under way (-1: another phase)
    // At the start of each round of faults at one second, and at its end: the tick, and the
    // readings of each instrument.
    std::vector<std::pair<long, std::vector<long>>> rondes_;
    int scripts_ = 0;
    std::map<int, std::shared_ptr<sim::Appareil>> appareils_;  // the GPIB devices, by address
    // What the test last saw in each instrument followed during a fault.
    struct Vu {
        bool pret = false;
        std::vector<double> valeurs;
        std::vector<unsigned> numeros;
        unsigned numero2D = 0;
        long traces_debut = 0;  // traces the device had sent when the fault began
        long nouvelles = 0;     // traces stored as new since (not counting gaps)
    };
    std::map<std::size_t, Vu> vus_;
    std::map<std::string, Stockage> stockages_;  // by instrument name
    // The record files: the tick of the open set's first row, and the count of writes it made.
    long premier_tick_ = -1;
    long long premiere_ecriture_ = 0;
    std::map<std::string, Jugement> jugements_;  // by instrument name
    double duree_jugement_ = 0;                   // real seconds spent reading the record files
    // The last value each followed channel held in the rows read, by instrument and channel.
    std::map<std::pair<std::size_t, int>, std::string> precedentes_;
    std::map<std::pair<std::size_t, int>, std::string> numeros_precedents_;  // their reading numbers
    // By instrument and channel: the fault during which it was seen to leave a gap past its
    // time-out.
    std::map<std::pair<std::size_t, int>, const Faute *> trou_vu_;
    // By instrument whose rows are judged, channel by channel: the values its device was seen to
    // send, and for a device that pushes its readings, how many it had sent at each tick.
    std::map<std::size_t, std::vector<Envois>> envois_;
    std::map<std::size_t, std::map<long, long>> envois_en_tout_;
    // By instrument of such a device: the readings it had sent when the acquisition started (a
    // new run counts from 0).
    std::map<std::size_t, long> envois_au_depart_;
    // By instrument: the last vector records read that were not gaps, their ticks and hashes.
    std::map<std::size_t, std::deque<std::pair<long, std::size_t>>> traces_recentes_;
};

// The devices of the demo bench's GPIB board, by address.
std::vector<int> AdressesDuBanc() {
    std::vector<int> r;
    for (const auto &[adresse, appareil] : sim::BusDeCarte(0)->Appareils()) r.push_back(adresse.first);
    return r;
}

TEST_F(Soak, TheDemoBenchRunsLongWithFaults) {
    const Forme forme = FormeDemandee();
    ASSERT_NO_FATAL_FAILURE(ListerLeBanc());
    ASSERT_NO_FATAL_FAILURE(TrouverSeries());
    ASSERT_EQ(ui_test::EntrerValeur(panel_graphs, P_Graphs_NUMERIC, 3), 0);
    const std::vector<int> adresses = AdressesDuBanc();
    ASSERT_FALSE(adresses.empty());
    for (const auto &[adresse, appareil] : sim::BusDeCarte(0)->Appareils()) appareils_[adresse.first] = appareil;
    const auto debut_reel = std::chrono::steady_clock::now();

    // ---- a long acquisition at one second, in the sequencer mode -----------------------------
    // Each round, one fault after the other: a full disk for a while, an unknown script line, the
    // acquisition board reset in the middle of a frame, the network analyser unplugged in the
    // middle of its acquisition, the board's frames cut in half for a while, one frame cut and
    // the next called at once; then devices unplugged (for a serial device, its line), then
    // answering garbage, each for a while: over the run, every device of the GPIB bus and every
    // serial line both ways (the short form's one round holds them all). The pumps get a command
    // every minute.
    const long ronde = forme.secondes / forme.rondes;
    const long panne = std::max(60L, ronde / 20);  // how long the program's own lasting faults last
    // The serial lines in list order.
    std::vector<int> ports;
    for (const AppareilSerie &a : series_)
        if (std::find(ports.begin(), ports.end(), a.port) == ports.end()) ports.push_back(a.port);
    const AppareilSerie *carte = Serielle(Serie::carte);
    // The network analyser, when it is on the bench.
    const bool avec_analyseur = std::find(types_.begin(), types_.end(), "Analyseur_reseau.dll") != types_.end();
    const std::shared_ptr<sim::Appareil> analyseur = avec_analyseur ? appareils_[kAdresseAnalyseur] : nullptr;
    // The faults of the devices, spread over the rounds: each GPIB address or serial port (0:
    // the other) unplugged, and answering garbage.
    struct PanneAppareil {
        int adresse = 0;
        int port = 0;
        Genre genre = Genre::sans_reponse;
    };
    std::vector<PanneAppareil> pannes_appareils;
    for (const Genre genre : {Genre::sans_reponse, Genre::charabia}) {
        for (const int adresse : adresses) pannes_appareils.push_back({adresse, 0, genre});
        for (const int port : ports) pannes_appareils.push_back({0, port, genre});
    }
    // The plan of the run: each fault at its second of program time, for its ticks.
    enum class Quoi { disque, script, reinitialisation, reseau, coupees, coupee_une, appareil };
    struct Etape {
        Quoi quoi;
        int ronde;
        long debut;
        long duree;
        PanneAppareil appareil{};
    };
    std::vector<Etape> plan;
    constexpr long kAvant = 60;   // the instruments take readings before the first fault of a round
    constexpr long kEcart = 20;  // between two faults: more than the ticks that follow one's reports
    constexpr long kPanneMin = 30;  // a device's fault outlasts its instrument's time-out
    for (int r = 0; r < forme.rondes; ++r) {
        long t = r * ronde + kAvant;
        const auto Placer = [&](Quoi quoi, long duree, PanneAppareil a = {}) {
            plan.push_back({quoi, r, t, duree, a});
            t += duree + kEcart;
        };
        Placer(Quoi::disque, panne);
        Placer(Quoi::script, 1);
        if (carte) Placer(Quoi::reinitialisation, kDureeReinitialisation);
        if (analyseur) Placer(Quoi::reseau, panne);
        if (carte) Placer(Quoi::coupees, panne);
        if (carte) Placer(Quoi::coupee_une, kDureeReinitialisation);
        std::vector<PanneAppareil> siennes;
        for (std::size_t k = static_cast<std::size_t>(r); k < pannes_appareils.size();
             k += static_cast<std::size_t>(forme.rondes))
            siennes.push_back(pannes_appareils[k]);
        if (siennes.empty()) continue;
        const long duree = std::min(panne, ((r + 1) * ronde - t) / std::ssize(siennes) - kEcart);
        ASSERT_GE(duree, kPanneMin) << "a round of " << ronde << " s is too short for its " << siennes.size()
                                    << " faults of devices";
        for (const PanneAppareil &a : siennes) Placer(Quoi::appareil, duree, a);
    }
    std::map<long, std::string> lignes_script;  // by second of program time
    const auto Ajouter = [&lignes_script](long seconde, const std::string &ligne) {
        std::string &l = lignes_script[seconde];
        l += (l.empty() ? "" : "\n") + ligne;
    };
    for (const Etape &e : plan) {
        const std::string r = std::to_string(e.ronde);
        if (e.quoi == Quoi::disque) {
            Ajouter(e.debut, "ouvrir " + Plein(e.ronde));
            Ajouter(e.debut + e.duree, "ouvrir " + dir_ + "/soak-" + r + "-0.xls");
            // A new record file every kRotation seconds, except while the disk is full.
            for (long t = kRotation; t < ronde; t += kRotation)
                if (const long seconde = e.ronde * ronde + t; seconde < e.debut || seconde > e.debut + e.duree)
                    Ajouter(seconde, "ouvrir " + dir_ + "/soak-" + r + "-" + std::to_string(t) + ".xls");
        }
        if (e.quoi == Quoi::script) Ajouter(e.debut, "instruction_inconnue " + r);
    }
    for (long t = kPeriodeCommandes / 2; t < forme.secondes; t += kPeriodeCommandes)
        for (const AppareilSerie &a : series_)
            if (a.commande) Ajouter(t, "commande " + noms_[a.rang] + ": " + a.commande);
    // A device that speaks only when told gets a command early in each fault of its line as
    // well: a fault shorter than the minute between two commands (under AddressSanitizer) would
    // otherwise hold none, and the device would have nothing to say of it.
    for (const Etape &e : plan)
        if (e.quoi == Quoi::appareil && e.appareil.port != 0)
            for (const AppareilSerie &a : series_)
                if (a.commande && a.port == e.appareil.port)
                    Ajouter(e.debut + kDelaiCommandePanne, "commande " + noms_[a.rang] + ": " + a.commande);
    int appels_carte = 0;  // the board's calls when it was told to reset
    std::shared_ptr<sim::Appareil> debranche;  // the GPIB device unplugged
    // Step `e` begins (`debut`) or ends.
    const auto Agir = [&](const Etape &e, bool debut) {
        auto bus = sim::BusDeCarte(0);
        switch (e.quoi) {
        case Quoi::disque:
            if (debut) Injecter("full disk (" + pleins_[static_cast<std::size_t>(e.ronde)] + ")");
            break;
        case Quoi::script:
            if (debut) Injecter("script error");
            break;
        case Quoi::reinitialisation:
            // The board is reset half-way through a frame; it takes its handshake up again at once.
            if (debut) {
                InjecterSerie("acquisition board reset in the middle of a frame", PanneSerie::reinitialisee, carte->port);
                SurAppareil<sim::CarteVexo>(carte->port, [&appels_carte](sim::CarteVexo &c) {
                    appels_carte = c.Appels();
                    c.ReinitialiserApres(sim::CarteVexo::kTailleTrame / 2);
                });
            } else {
                SurAppareil<sim::CarteVexo>(carte->port, [appels_carte](const sim::CarteVexo &c) {
                    EXPECT_GT(c.Appels(), appels_carte) << "the board was not reset";
                });
            }
            break;
        case Quoi::reseau: {
            // The network analyser unplugged in the middle of the acquisition, its address empty.
            if (debut)
                Injecter("network analyser unplugged", "(GPIB0::" + std::to_string(kAdresseAnalyseur) + ")");
            sim::Defauts d = analyseur->LireDefauts();
            d.debranche = debut;
            analyseur->FixerDefauts(d);
            break;
        }
        case Quoi::coupees:
            if (debut) InjecterSerie("acquisition board's frames cut in half", PanneSerie::coupee, carte->port);
            SurAppareil<sim::CarteVexo>(carte->port, [debut](sim::CarteVexo &c) {
                c.CouperTrames(debut ? std::optional<std::size_t>(sim::CarteVexo::kTailleTrame / 2) : std::nullopt);
            });
            break;
        case Quoi::coupee_une:
            // One frame of the board cut half-way, and the next one called at once.
            if (debut) {
                InjecterSerie("acquisition board's frame cut, the next called at once", PanneSerie::coupee_une,
                              carte->port);
                SurAppareil<sim::CarteVexo>(
                    carte->port, [](sim::CarteVexo &c) { c.CouperUneTrame(sim::CarteVexo::kTailleTrame / 2); });
            }
            break;
        case Quoi::appareil: {
            const PanneAppareil &a = e.appareil;
            const bool charabia = a.genre == Genre::charabia;
            if (a.port != 0) {
                if (debut)
                    InjecterSerie("COM" + std::to_string(a.port) + (charabia ? " answers garbage" : " unplugged"),
                                  charabia ? PanneSerie::charabia : PanneSerie::debranchee, a.port);
                sim::serie::LigneDuPort(a.port)->FixerPanne(
                    !debut ? sim::serie::Panne::aucune : charabia ? sim::serie::Panne::charabia : sim::serie::Panne::debranche);
                break;
            }
            const std::string lieu = "(GPIB0::" + std::to_string(a.adresse) + ")";
            if (debut)
                Injecter("GPIB address " + std::to_string(a.adresse) + (charabia ? " answers garbage" : " unplugged"),
                         lieu, a.genre);
            if (charabia) {
                sim::Defauts d = bus->AppareilA(a.adresse)->LireDefauts();
                d.charabia = debut;
                bus->AppareilA(a.adresse)->FixerDefauts(d);
            } else if (debut) {
                debranche = bus->AppareilA(a.adresse);
                bus->Debrancher(a.adresse);
            } else {
                bus->Brancher(a.adresse, debranche);
                debranche.reset();
            }
            break;
        }
        }
        if (!debut) Reparee();
    };
    const std::string script = Script(dir_ + "/soak-debut.xls", lignes_script);
    ASSERT_NO_FATAL_FAILURE(Demarrer(2, 1.0, script));
    Memoire("start");
    const long echantillon_memoire = std::max(1L, forme.secondes / 24);
    std::size_t etape = 0;  // the step under way or next
    for (long s = 0; s < forme.secondes; ++s) {
        if (s % ronde == 0 && s / ronde < forme.rondes) {
            ronde_ = static_cast<int>(s / ronde);
            rondes_.emplace_back(ticks_, Compteurs());
        }
        if (etape < plan.size() && s == plan[etape].debut) Agir(plan[etape], true);
        if (etape < plan.size() && s == plan[etape].debut + plan[etape].duree) Agir(plan[etape++], false);
        ASSERT_NO_FATAL_FAILURE(Avancer(1.0));
        VerifierReprise();
        VerifierStockage();
        if ((s + 1) % echantillon_memoire == 0) Memoire("1 s");
    }
    rondes_.emplace_back(ticks_, Compteurs());
    ronde_ = -1;
    const std::vector<std::string> lectures = Lectures();
    ASSERT_NO_FATAL_FAILURE(Arreter());
    Memoire("stop");

    // ---- the synchronised mode: a damaged set-point file, then a good one --------------------
    const fs::path surveille = dir_ + "/banc";
    fs::create_directory(surveille);
    ASSERT_NO_FATAL_FAILURE(Demarrer(1, 1.0, ""));
    ui_test::Repondre(ui_test::Popup::Repertoire, VAL_DIRECTORY_SELECTED, surveille.string());
    Cliquer(panel_synchro, P_Synchro_TBN_Synchobanc);
    ASSERT_TRUE(Actif(PANEL_Time_T_synchrobanc));
    Injecter("damaged set-point file");
    EcrireFichier(surveille / "consigne.txt", "nom;mes\x01ure\r\nduree;-5\r\nperiode;x\r\n");
    // The synchronisation panel says so at every watch tick, the status list once.
    for (int s = 0; s < 30; ++s) ASSERT_NO_FATAL_FAILURE(Avancer(1.0));
    char message[300] = "";
    GetCtrlVal(panel_synchro, P_Synchro_TEXTMSG_synchromes, message);
    EXPECT_STREQ(message, "Fichier invalide !");
    const long duree_synchro = forme.duree_synchro;
    EcrireFichier(surveille / "consigne.txt", "nom;synchro\r\nduree;" + std::to_string(duree_synchro) + "\r\nperiode;2\r\n");
    for (int s = 0; s < 3 && !Actif(PANEL_Time_T_Attente); ++s) ASSERT_NO_FATAL_FAILURE(Avancer(1.0));
    ASSERT_TRUE(Actif(PANEL_Time_T_Attente)) << "the good set-point was not taken";
    Reparee();
    // The measurement's record: its first sample is taken at once, then one per period.
    courant_ = (surveille / "synchro.xls").string();
    ++ticks_ouverts_;
    for (long s = 0; s < duree_synchro + 2 && Actif(PANEL_Time_T_Attente); ++s) ASSERT_NO_FATAL_FAILURE(Avancer(1.0));
    EXPECT_FALSE(Actif(PANEL_Time_T_Attente)) << "the measurement did not end";
    EXPECT_FALSE(Enregistrement_ouvert());
    Clore();
    Cliquer(panel_synchro, P_Synchro_TBN_Synchobanc);
    ASSERT_NO_FATAL_FAILURE(Arreter());
    Memoire("synchro");

    // ---- the shortest period the program allows ----------------------------------------------
    // Vector records once a second, as an operator sets it at this period: the record rows
    // still come at every sample.
    ASSERT_EQ(ui_test::EntrerValeur(panel_commande, P_Commande_N_sous_ech_2D, std::lround(1 / kPeriodeMin)), 0);
    std::map<long, std::string> rotation;
    for (long t = kRotation; t < forme.secondes_courtes; t += kRotation)
        rotation[t] = "ouvrir " + dir_ + "/rapide-" + std::to_string(t) + ".xls";
    ASSERT_NO_FATAL_FAILURE(Demarrer(2, kPeriodeMin, Script(dir_ + "/rapide-0.xls", rotation)));
    const long pas_rapides = std::lround(forme.secondes_courtes / kPeriodeMin);
    for (long k = 0; k < pas_rapides; ++k) {
        ASSERT_NO_FATAL_FAILURE(Avancer(kPeriodeMin));
        if ((k + 1) % std::max(1L, pas_rapides / 6) == 0) Memoire("0.01 s");
    }
    ASSERT_NO_FATAL_FAILURE(Arreter());
    Memoire("stop");
    const double reel = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut_reel).count();

    // ---- the report -------------------------------------------------------------------------
    std::printf("soak (%s): %zu instrument types on the demo bench:", forme.nom, types_.size());
    for (const auto &t : types_) std::printf(" %s", t.c_str());
    for (const auto &t : laisses_) std::printf("\n  left out, does not start on the demo bench: %s", t.c_str());
    std::printf("\n%ld sampling ticks in %.0f real seconds\nresident size:\n", ticks_, reel);
    for (const Point &p : memoire_) std::printf("  %-8s tick %9ld  %8ld kB\n", p.phase.c_str(), p.tick, p.ko);
    std::printf("readings taken by each instrument (reading number of its first channel) over the run at 1 s:\n");
    for (const std::string &l : lectures) std::printf("  %s\n", l.c_str());
    // The serial devices, held to their readings in both forms of the run.
    std::printf("serial devices, round by round at 1 s: readings against ticks (a pump: the commands it acted on,"
                " one sent a minute):\n");
    for (const AppareilSerie &a : series_) {
        std::printf("  %s (COM%d):", noms_[a.rang].c_str(), a.port);
        for (std::size_t r = 0; r + 1 < rondes_.size(); ++r) {
            const long lues = rondes_[r + 1].second.at(a.rang) - rondes_[r].second.at(a.rang);
            std::printf("%s round %zu: %ld readings, %ld ticks", r ? ";" : "", r, lues,
                        rondes_[r + 1].first - rondes_[r].first);
            EXPECT_GT(lues, 0) << noms_[a.rang] << ": no reading in round " << r;
        }
        std::printf("\n");
    }
    std::printf("record files (rows against ticks; each set deleted once tallied):\n");
    std::uintmax_t octets = 0;
    for (const auto &[f, b] : bilans_) {
        octets += b.octets;
        if (b.plein) {
            std::printf("  %s: %ld ticks on a full disk\n", f.c_str(), b.ticks);
            continue;
        }
        std::printf("  %s: %ld ticks, %ld rows, %ju bytes with its vector files\n", f.c_str(), b.ticks, b.lignes,
                    b.octets);
        EXPECT_EQ(b.lignes, b.ticks) << f;
    }
    std::printf("  %ju bytes written in all\n", octets);
    std::printf("faults (reports from the injection to %ld ticks after the repair):\n", kGrace);
    for (const Faute &f : fautes_) {
        // Instruments that stopped during the fault said something, of it or of their own.
        const bool dit = !f.rapports.empty() || LignesPropresPendant(f);
        std::printf("  ticks %ld-%ld %s: event loop after %.1f ms, %zu report(s)%s\n", f.debut, f.fin, f.nom.c_str(),
                    f.latence_ms, f.rapports.size(), !dit && !f.touches.empty() ? "  <-- NOT REPORTED" : "");
        std::map<std::string, int> lignes;
        for (const auto &l : f.rapports) ++lignes[l];
        for (const auto &[l, n] : lignes) std::printf("      x%d %s\n", n, l.c_str());
        for (const auto &t : f.touches) std::printf("      no reading while it lasted: %s\n", t.c_str());
        for (const auto &m : f.muets)
            std::printf("      no reading again within %ld ticks of the repair: %s  <-- NOT RECOVERED\n", kReprise,
                        m.c_str());
        for (const auto &m : f.en_panne)
            std::printf("      still saying a fault %ld ticks after the repair: %s  <-- NOT RECOVERED\n", kReprise,
                        m.c_str());
        if (!f.lectures_reparee.empty() && !series_.empty()) {
            std::printf("      serial readings while it lasted:");
            for (const AppareilSerie &a : series_)
                std::printf(" %s %ld;", noms_[a.rang].c_str(),
                            f.lectures_reparee[a.rang] - f.lectures_injection[a.rang]);
            std::printf("\n");
        }
        // Every serial device takes readings before each fault of the run at one second, and again
        // after it, and says the fault of its line in its own words.
        for (const AppareilSerie &a : series_) {
            const std::string &nom = noms_[a.rang];
            const auto Dans = [&nom](const std::vector<std::string> &noms) {
                return std::find(noms.begin(), noms.end(), nom) != noms.end();
            };
            if (f.ronde >= 0) {
                EXPECT_TRUE(a.rang < f.vivants.size() && f.vivants[a.rang])
                    << nom << ": no reading in the ticks before " << f.nom;
            }
            EXPECT_FALSE(Dans(f.muets)) << nom << ": no reading again after " << f.nom;
            EXPECT_FALSE(Dans(f.en_panne)) << nom << ": still saying a fault after " << f.nom;
        }
        for (const auto &possibles : f.attendus)
            EXPECT_TRUE(std::find_first_of(f.rapports.begin(), f.rapports.end(), possibles.begin(), possibles.end()) !=
                        f.rapports.end())
                << f.nom << ": not said: " << testing::PrintToString(possibles);
        if (forme.instruments_stricts) {
            EXPECT_TRUE(f.touches.empty() || dit) << f.nom << ": instruments stopped, nothing said";
            EXPECT_TRUE(f.muets.empty()) << f.nom << ": instruments that did not take readings again after it";
        }
        EXPECT_TRUE(f.latence_ms >= 0.0 && f.latence_ms < 1000.0) << f.nom << ": the event loop answered after "
                                                                   << f.latence_ms << " ms";
        EXPECT_LE(f.rapports.size(), kRapportsMax) << f.nom << ": reported again and again";
    }
    // What the instruments stored while the faults of their devices lasted: a value their
    // device sent, a gap, or the value they had (the instruments that keep it); never a value
    // the device did not send, nor a trace stored again as new.
    std::printf("stored while the faults of their devices lasted (from the injection to the repair):\n");
    for (const auto &[nom, st] : stockages_) {
        std::printf("  %s: %ld readings, %ld gaps, %ld kept values; values stored that the device never sent: %ld\n",
                    nom.c_str(), st.lectures, st.trous, st.gardees, st.jamais_envoyees);
        for (const std::string &e : st.exemples) std::printf("      %s\n", e.c_str());
        EXPECT_EQ(st.jamais_envoyees, 0) << nom << ": stored values its device never sent: "
                                         << testing::PrintToString(st.exemples);
    }
    // What the record files held, row by row: a value the device sent for that channel; while a
    // fault of its device lasted, once the instrument said it, what it holds for that kind of
    // fault (a gap or the value kept); past the time-out of an unplugged device, vector records
    // that are gaps, none equal to one before the fault.
    std::printf("record files, every row (during the faults of its device: from the injection to the repair; past"
                " the time-out: once the instrument said the fault; read in %.1f real seconds):\n",
                duree_jugement_);
    for (const auto &[nom, j] : jugements_) {
        std::printf("  %s:", nom.c_str());
        if (j.lignes || j.lignes_hors)
            std::printf(" %ld rows judged during faults (%ld without an answer, %ld with garbage), %ld values: %ld sent"
                        " by its device, %ld gaps, %ld kept values (%ld past its time-out); %ld rows outside them,"
                        " %ld values: %ld sent, %ld gaps; values never sent: %ld (sent for another channel: %ld);"
                        " past its time-out not what it holds for that fault: %ld; reading numbers ahead of the"
                        " readings sent: %ld;",
                        j.lignes, j.lignes_genre[0], j.lignes_genre[1], j.valeurs, j.lectures, j.trous, j.gardees,
                        j.apres_delai, j.lignes_hors, j.valeurs_hors, j.lectures_hors, j.trous_hors, j.jamais_envoyees,
                        j.autre_voie, j.pas_un_trou, j.numeros_avances);
        if (j.enregistrements || !j.lignes)
            std::printf(" %ld vector records judged during faults, %ld gaps; past its time-out without an answer, not"
                        " a gap: %ld; past its time-out equal to one before the fault: %ld;",
                        j.enregistrements, j.traces_trous, j.traces_pleines, j.traces_repetees);
        std::printf(" unreadable: %ld\n", j.illisibles);
        for (const std::string &e : j.exemples) std::printf("      %s\n", e.c_str());
        EXPECT_EQ(j.Fautes(), 0) << nom << ": in the record files: "
                                 << testing::PrintToString(j.exemples);
    }
    // The instruments' own faults, and any fault said twice in one episode.
    std::printf("faults the instruments said outside the injected ones (bound: one per %ld ticks each):\n",
                kTicksParPanneSpontanee);
    const long borne_spontanees = std::max(static_cast<long>(kRapportsMax), ticks_ / kTicksParPanneSpontanee);
    for (const auto &[nom, lignes] : spontanees_) {
        long n = 0;  // the faults, their ends aside
        for (const auto &l : lignes) n += l.second != nom + kFinPanne ? 1 : 0;
        std::printf("  %s: %ld\n", nom.c_str(), n);
        std::map<std::string, std::vector<long>> par_ligne;
        for (const auto &[tick, l] : lignes) par_ligne[l].push_back(tick);
        for (const auto &[l, ticks] : par_ligne) {
            std::printf("      x%zu %s, ticks", ticks.size(), l.c_str());
            for (std::size_t k = 0; k < ticks.size() && k < 8; ++k) std::printf(" %ld", ticks[k]);
            std::printf("%s\n", ticks.size() > 8 ? " ..." : "");
        }
        EXPECT_LE(n, borne_spontanees) << nom << ": says faults of its own again and again";
    }
    for (const auto &l : repetitions_) ADD_FAILURE() << "said again within one episode: " << l;
    // The faults the program itself reports: each said exactly once.
    const auto Fois = [this](const std::string &ligne) { return std::count(journal_.begin(), journal_.end(), ligne); };
    for (const std::string &plein : pleins_)
        EXPECT_EQ(Fois("Erreur d'écriture : le fichier d'enregistrement est incomplet ("_w + plein + ")"), 1) << plein;
    for (int r = 0; r < forme.rondes; ++r)
        EXPECT_EQ(Fois("Commande non reconnue: instruction_inconnue " + std::to_string(r)), 1);
    EXPECT_EQ(Fois("Fichier de consigne invalide : consigne.txt"), 1);

    // Memory: flat once warmed up (the first quarter of each phase), in each phase.
    const auto Croissance = [this](const std::string &phase) {
        std::vector<long> ko;
        for (const Point &p : memoire_)
            if (p.phase == phase) ko.push_back(p.ko);
        return ko.size() < 4 ? 0L : ko.back() - ko[ko.size() / 4];
    };
    const long croissance_lente = Croissance("1 s"), croissance_rapide = Croissance("0.01 s");
    std::printf("growth after warm-up: %ld kB at 1 s, %ld kB at %.2f s (bound %ld kB%s)\n", croissance_lente,
                croissance_rapide, kPeriodeMin, kCroissanceMaxKo, kSousAsan ? ", not applied under AddressSanitizer" : "");
    if (!kSousAsan) {
        EXPECT_LE(croissance_lente, kCroissanceMaxKo);
        EXPECT_LE(croissance_rapide, kCroissanceMaxKo);
    }
    // Every pop-up the run expects is answered by its script: any other is a fault.
    for (const auto &p : popups_) ADD_FAILURE() << p;
    std::fflush(stdout);
}

// The demo bench with every type, sampling at a tenth of a second without fault: the resident
// size after the first minute of program time and at the end, four minutes later (an hour with
// BANC_SOAK=long). Nothing the bench keeps may grow with the run: the simulated devices keep no
// transcript that nobody reads, the graph buffers and the record files are bounded.
TEST_F(Soak, TheDemoBenchStaysFlatAtATenthOfASecond) {
    constexpr double kPeriode = 0.1;
    constexpr long kEchauffement = 60;  // program seconds before the first measure
    const long secondes = std::string(FormeDemandee().nom) == "long" ? 3600 : kEchauffement + 240;
    ASSERT_NO_FATAL_FAILURE(ListerLeBanc());
    ASSERT_EQ(ui_test::EntrerValeur(panel_graphs, P_Graphs_NUMERIC, 3), 0);
    // Vector records once a second, and a new set of record files every kRotation seconds.
    ASSERT_EQ(ui_test::EntrerValeur(panel_commande, P_Commande_N_sous_ech_2D, std::lround(1 / kPeriode)), 0);
    std::map<long, std::string> rotation;
    for (long t = kRotation; t < secondes; t += kRotation)
        rotation[t] = "ouvrir " + dir_ + "/plat-" + std::to_string(t) + ".xls";
    const auto debut_reel = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(Demarrer(2, kPeriode, Script(dir_ + "/plat-0.xls", rotation)));
    const long pas = std::lround(secondes / kPeriode), echauffement = std::lround(kEchauffement / kPeriode);
    for (long k = 1; k <= pas; ++k) {
        ASSERT_NO_FATAL_FAILURE(Avancer(kPeriode));
        if (k == echauffement || k == pas) Memoire("0.1 s");
    }
    ASSERT_NO_FATAL_FAILURE(Arreter());
    const double reel = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut_reel).count();
    ASSERT_EQ(memoire_.size(), 2u);
    const long croissance = memoire_[1].ko - memoire_[0].ko;
    std::printf("demo bench at %.1f s, %zu instrument types, %ld sampling ticks in %.0f real seconds\n"
                "resident size: %ld kB after %ld s of program time, %ld kB after %ld s: growth %ld kB (bound %ld kB%s)\n",
                kPeriode, types_.size(), ticks_, reel, memoire_[0].ko, kEchauffement, memoire_[1].ko, secondes,
                croissance, kCroissanceMaxKo, kSousAsan ? ", not applied under AddressSanitizer" : "");
    std::fflush(stdout);
    if (!kSousAsan) {
        EXPECT_LE(croissance, kCroissanceMaxKo);
    }
    for (const auto &p : popups_) ADD_FAILURE() << p;
}

}  // namespace
