// The program's one clock: real (optionally sped up) or fake (moves only when every thread
// taking part waits for it; the rule is in clock.h).
//
// Program seconds never go backwards: a new speed or a switch back to the real clock takes the
// current reading as the new base, so no reader sees the clock jump; a switch to the fake clock
// may move it forward (below). The calendar runs on the same program seconds from a
// calendar origin: at speed 1 it follows time(), sped up it runs as fast as the program clock,
// and the fake clock gives its start plus the whole seconds it was advanced by.
//
// The fake clock keeps its program time itself (not a base plus an elapsed time), so that a
// move stops on a time asked for exactly as it was computed: a delayed call due at t + d, or a
// wait ending at t + d, is reached by a move to t + d, never one ulp short.
//
// The fake clock starts at kOrigineFactice (2^20 s, about twelve days), or at the clock's
// reading rounded up to a whole multiple of kPasOrigine (1024 s) once that is further: a switch
// may move program seconds forward, never back. Every double from 2^20 to 2^21 is a whole
// multiple of 2^-32, so that a time t0 + x on a fake clock started there rounds exactly as x
// would from any other whole second of that range: what happens at each program time, and in
// which order when two things fall due together, does not hang on how long the process ran
// before (as it did when the fake clock started at the real reading, whose size and low bits
// changed every sum). The step of 1024 s swallows the real time between two fake clocks (a
// test's set-up), so that each starts at the same program time in every run of the same
// tests: what the simulated devices make of the time of day (a drift over a minute, say)
// comes out the same too. The resolution, 2^-32 s, is far finer than anything the bench
// times; a process whose fake and real seconds together pass 2^21 s goes on at 2^-31 s.
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace horloge {
namespace {

using Reel = std::chrono::steady_clock;

struct Etat {
    std::mutex mutex;
    std::atomic<bool> factice{false};
    double vitesse = 1.0;
    // Real clock: program seconds = base + (now - origineReelle) * vitesse.
    double base = 0.0;
    Reel::time_point origineReelle = Reel::now();
    // Calendar of the real clock: calendrierOrigine + (program seconds - base0Calendrier).
    double calendrierOrigine = 0.0;
    double base0Calendrier = 0.0;
    // Fake clock: program seconds = maintenant; calendar = debutFactice + whole seconds of
    // ecouleFactice (the sum of the moves asked for, or more when the clock went further).
    double maintenant = 0.0;
    double origineFactice = 0.0;
    double ecouleFactice = 0.0;
    std::time_t debutFactice = 0;
    std::uint64_t numero = 0;  // the clock in use (NumeroHorloge)

    Etat() { CalerCalendrierReel(0.0); }

    // Calendar origin taken from the system clock at program second `secondes`.
    void CalerCalendrierReel(double secondes) {
        const auto t = std::chrono::system_clock::now().time_since_epoch();
        calendrierOrigine = std::chrono::duration<double>(t).count();
        base0Calendrier = secondes;
    }

    double SecondesVerrouille() const {
        if (factice.load(std::memory_order_relaxed)) return maintenant;
        const std::chrono::duration<double> reel = Reel::now() - origineReelle;
        return base + reel.count() * vitesse;
    }
};

Etat &LEtat() {
    static Etat etat;
    return etat;
}

}  // namespace

struct Participant::Inscrit {
    std::mutex m;  // held while it acts: its end waits for a call under way
    std::function<Suite(double)> agir;
    bool present = true;
};

namespace {

constexpr double kJamais = std::numeric_limits<double>::infinity();
constexpr double kOrigineFactice = 1048576.0;  // 2^20 program seconds
constexpr double kPasOrigine = 1024.0;
constexpr double kTrancheMax = 0.1;  // longest real wait before the clock is read again
// Fake clock: longest real wait of a thread that cannot move the clock before it looks again,
// for what comes from outside the clock (a real device, another thread's post).
constexpr auto kTrancheAttente = std::chrono::milliseconds(5);
constexpr int kToursMax = 16;  // rounds of acting at one time (each one moving bytes)

// A thread taking part in the fake clock.
struct Fil {
    bool retient = false;       // holds the clock (Retenir)
    int attentes = 0;           // Attente objects alive on the thread (nested: the innermost)
    double fin = kJamais;       // end of its wait
    bool fini = false;          // its wait is over (it no longer asks the clock for anything)
    bool pilote = false;        // it drives the clock: it holds it whenever it does not wait
    bool guet = false;          // it watches and never moves the clock itself
    bool sentinelle = false;    // a watch the movers look for
    int ordre = 0;              // a watch's rank among those found at one look (smallest first)
    std::uint64_t file = 0;     // a watch that found its event: its place in the queue (0: none)
    bool tour = false;          // a watch that acts on the event it found, until it watches again
    bool attendEcheancier = false;  // waits for the Echeancier's thread to run a call it handed it
    bool enRepos = false;       // waits for the others to act (AttendreRepos)
    // The Attente (by its rank, 1 the outermost) in which the thread runs its calls due
    // (Echeancier) at each step: a move it asked for. 0: none; a wait nested in one of the calls
    // runs none.
    int niveauEcheances = 0;
    // A watch waiting for the movers to look for it: what it waits for, whether a mover is
    // looking now, and whether one found it.
    const std::function<bool()> *pretGuet = nullptr;
    bool regardee = false;
    bool trouvee = false;
    std::uint64_t vu = 0;       // the change it last looked at
};

// A thread asleep on the coordination: its own condition variable, and the condition that ends
// its sleep, which whoever changes something asks (under the coordination's mutex).
struct Dormeur {
    std::condition_variable cv;
    bool (*condition)(const void *) = nullptr;
    const void *objet = nullptr;
};

struct Coordination {
    std::mutex m;
    // The sleeping threads. A change (a hold ended, a thread looked, the clock moved) wakes only
    // those whose condition it made true: a dozen watches asleep cost no turn of theirs at each
    // move of the clock, nor the turn of the thread moving it.
    std::vector<Dormeur *> dormeurs;
    std::uint64_t reveils = 0;     // counts the changes told to the sleepers
    std::map<std::thread::id, Fil> fils;
    std::uint64_t changement = 1;  // counts the changes (moves, participants that moved bytes)
    bool enMouvement = false;      // a thread is moving the clock (participants acting)
    Reel::time_point dernierRegard;  // the last look for the watches
    int enRepos = 0;               // threads waiting for the others to act (AttendreRepos)
    std::uint64_t files = 0;       // counts the watches that found their events
    int activites = 0;             // Activite under way
    // The Echeancier: its thread, what runs its calls due, and the earliest one due.
    std::thread::id filEcheances;
    std::function<void()> executerEcheances;
    double echeance = kJamais;
    double immediat = kJamais;  // the earliest of its calls posted for its next turn

    std::mutex mParticipants;
    std::vector<std::shared_ptr<Participant::Inscrit>> inscrits;
};

Coordination &LaCoordination() {
    static Coordination *c = new Coordination;  // threads and participants may go at the end
    return *c;
}

// Something changed: wakes each sleeping thread whose condition now holds. Caller holds c.m.
void Reveiller(Coordination &c) {
    ++c.reveils;
    for (Dormeur *d : c.dormeurs)
        if (d->condition(d->objet)) d->cv.notify_one();
}

// The calling thread sleeps until `condition` holds (asked by this thread and by whoever tells a
// change, all under c.m) or, when given, `jusqua` passed. Caller holds `l` on c.m.
template <class C>
void Dormir(Coordination &c, std::unique_lock<std::mutex> &l, C condition,
            std::optional<Reel::time_point> jusqua = std::nullopt) {
    thread_local Dormeur d;
    d.condition = [](const void *objet) { return static_cast<bool>((*static_cast<const C *>(objet))()); };
    d.objet = &condition;
    c.dormeurs.push_back(&d);
    if (jusqua) d.cv.wait_until(l, *jusqua, condition);
    else d.cv.wait(l, condition);
    std::erase(c.dormeurs, &d);
}

// Forgets the calling thread's part in the clock when the thread ends.
struct FinDuFil {
    bool inscrit = false;
    ~FinDuFil() {
        if (!inscrit) return;
        Coordination &c = LaCoordination();
        std::lock_guard g(c.m);
        c.fils.erase(std::this_thread::get_id());
        Reveiller(c);
    }
};
thread_local FinDuFil finDuFil;

// The calling thread's record. Caller holds c.m.
Fil &MonFil(Coordination &c) {
    finDuFil.inscrit = true;
    return c.fils[std::this_thread::get_id()];
}

// Drops the record of a thread that neither holds nor waits. Caller holds c.m.
void Oublier(Coordination &c, std::map<std::thread::id, Fil>::iterator it) {
    if (!it->second.retient && it->second.attentes == 0) c.fils.erase(it);
}

// Changes the calling thread's record with `changer` (true: it changed something), then drops
// the record if the thread neither holds nor waits any more, and wakes the waiting threads.
// False when the thread has no record or nothing changed.
template <class F>
bool ChangerMonFil(F &&changer) {
    Coordination &c = LaCoordination();
    std::lock_guard g(c.m);
    const auto it = c.fils.find(std::this_thread::get_id());
    if (it == c.fils.end() || !changer(it->second)) return false;
    Oublier(c, it);
    Reveiller(c);
    return true;
}

// A waiting thread that has yet to look at the last change (a watch that the movers look for
// needs not). Caller holds c.m.
bool DoitRegarder(const Coordination &c, const Fil &f) {
    return f.attentes > 0 && !f.fini && f.vu != c.changement && f.pretGuet == nullptr;
}

double Maintenant();

// Whether the Echeancier's thread waits on the clock (a wait of its own, or for the others to act)
// without running its calls meanwhile: it could not run a call handed to it before the clock
// moved. Caller holds c.m.
bool EcheancierRetenu(const Coordination &c) {
    const auto it = c.fils.find(c.filEcheances);
    if (it == c.fils.end()) return false;
    const Fil &f = it->second;
    return (f.attentes > 0 || f.enRepos) && (f.niveauEcheances == 0 || f.attentes != f.niveauEcheances);
}

// Whether the calling thread `f` runs its calls due (Echeancier) in the wait it is in, and has
// some due now. Caller holds c.m.
bool MesEcheancesDues(const Coordination &c, const Fil &f) {
    return f.niveauEcheances > 0 && f.attentes == f.niveauEcheances && c.filEcheances == std::this_thread::get_id() &&
           c.echeance <= Maintenant();
}

// Whether `f` holds the clock. A thread waiting for the Echeancier's thread to run a call it
// handed it holds it only while that thread can run the call (AttenteEcheancier). Caller holds
// c.m.
bool Tient(const Coordination &c, const Fil &f) {
    return f.retient && !(f.attendEcheancier && EcheancierRetenu(c));
}

// Whether calls of the Echeancier are due at the current time while their thread has a turn to
// run them in (it does not wait on the clock): the clock may not leave this time. Caller holds
// c.m.
bool EcheancesDues(const Coordination &c) {
    if (!(std::min(c.echeance, c.immediat) <= Maintenant())) return false;
    const auto it = c.fils.find(c.filEcheances);
    return it == c.fils.end() || it->second.attentes == 0;
}

// Whether the clock may move: nobody moving it, nobody holding it, no call due that its thread
// has yet to run, every waiting thread has looked since the last change. Caller holds c.m.
bool Libre(const Coordination &c) {
    if (c.enMouvement || c.activites > 0 || EcheancesDues(c)) return false;
    for (const auto &[id, f] : c.fils) {
        if (Tient(c, f)) return false;
        if (DoitRegarder(c, f)) return false;
    }
    return true;
}

// The thread moving the clock looks, for the watches, at what each waits for, right after the
// participants acted: a watch that finds its event, or the end of its wait, holds the clock from
// then on, for its thread, so nobody moves it before that thread has acted. The watches found
// at one look queue in their order (Attente's `ordre`) and act one after the other (PasDeGuet),
// so that callbacks due together run in the same order in every run. True when one found its
// event. Called without c.m, by the thread that set c.enMouvement.
bool RegarderPourLesGuets(Coordination &c) {
    struct Guet {
        int ordre;
        std::thread::id id;
        const std::function<bool()> *pret;
        double fin;
        bool trouvee;
    };
    std::vector<Guet> guets;
    {
        std::lock_guard g(c.m);
        c.dernierRegard = Reel::now();
        for (auto &[id, f] : c.fils)
            if (f.pretGuet != nullptr && !f.trouvee) {
                f.regardee = true;
                guets.push_back({f.ordre, id, f.pretGuet, f.fin, false});
            }
    }
    if (guets.empty()) return false;
    std::stable_sort(guets.begin(), guets.end(), [](const Guet &a, const Guet &b) { return a.ordre < b.ordre; });
    bool lance = true;  // a check threw: nobody found, every watch looked for is let go
    struct Fin {
        Coordination &c;
        std::vector<Guet> &guets;
        bool &lance;
        ~Fin() {
            if (!lance) return;
            std::lock_guard g(c.m);
            for (const Guet &guet : guets)
                if (const auto it = c.fils.find(guet.id); it != c.fils.end()) it->second.regardee = false;
            Reveiller(c);
        }
    } sortie{c, guets, lance};
    for (Guet &g : guets) g.trouvee = (*g.pret)() || Secondes() >= g.fin;
    lance = false;
    bool trouvee = false;
    std::lock_guard g(c.m);
    for (const Guet &guet : guets) {
        const auto it = c.fils.find(guet.id);
        if (it == c.fils.end()) continue;
        it->second.regardee = false;
        if (guet.trouvee) {
            it->second.trouvee = true;
            it->second.retient = true;
            it->second.file = ++c.files;
            trouvee = true;
        }
    }
    Reveiller(c);
    return trouvee;
}

// Whether a watch may look for the watches itself (for what came from outside the clock's
// moves): nobody moving the clock or looking, nobody holding it (a watch acting on the event it
// found, a driving thread, a thread in its turn: what the turn brings about is found once it is
// over, however long it lasts), and every other watch waiting is waiting for the look (none
// between two of its steps). Caller holds c.m.
bool GuetsAuRepos(const Coordination &c) {
    if (c.enMouvement) return false;
    for (const auto &[id, f] : c.fils) {
        if (f.file != 0 || Tient(c, f)) return false;
        if (f.sentinelle && f.attentes > 0 && !f.fini && f.pretGuet == nullptr) return false;
    }
    return true;
}

// Runs `mouvement` (which unlocks and locks `l` as it needs) with c.enMouvement set by the
// calling thread: a participant's action or a watch's check that throws ends the move there,
// the clock free again, and the exception goes on to that thread. Caller holds `l` on c.m.
template <class F>
auto EnMouvement(Coordination &c, std::unique_lock<std::mutex> &l, F mouvement) {
    c.enMouvement = true;
    try {
        return mouvement();
    } catch (...) {
        if (!l.owns_lock()) l.lock();
        c.enMouvement = false;
        ++c.changement;
        Reveiller(c);
        throw;
    }
}

// Looks for the watches, in their order, as a thread moving the clock does, from a thread that is
// not moving it: true when one found its event (and holds the clock for its thread), which counts
// as a change. Caller holds `l` on c.m; nobody moves the clock.
bool RegarderALArret(Coordination &c, std::unique_lock<std::mutex> &l) {
    return EnMouvement(c, l, [&] {
        l.unlock();
        const bool trouvee = RegarderPourLesGuets(c);
        l.lock();
        c.enMouvement = false;
        if (trouvee) ++c.changement;
        Reveiller(c);
        return trouvee;
    });
}

// Whether the watch `f` that found its event may act on it: no other watch acts on the event it
// found, and none found before it waits for its turn. Caller holds c.m.
bool ASonTour(const Coordination &c, const Fil &f) {
    return std::none_of(c.fils.begin(), c.fils.end(), [&](const auto &p) {
        const Fil &autre = p.second;
        return &autre != &f && ((autre.tour && Tient(c, autre)) || (autre.file != 0 && autre.file < f.file));
    });
}

// Whether a thread is bound to look for the watches before the clock leaves this time: one
// waiting for program time to pass (it moves the clock, looking first), or one waiting for the
// others to act (it looks when they have). Caller holds c.m.
bool RegardAVenir(const Coordination &c) {
    if (c.enRepos > 0) return true;
    return std::any_of(c.fils.begin(), c.fils.end(),
                       [](const auto &p) { return p.second.attentes > 0 && !p.second.guet && !p.second.fini; });
}

// Whether a watch waits for a look. Caller holds c.m.
bool GuetsEnAttente(const Coordination &c) {
    return std::any_of(c.fils.begin(), c.fils.end(), [](const auto &p) { return p.second.pretGuet != nullptr; });
}

// Whether the threads other than the caller have acted at the current time: nobody moving the
// clock, no work under way, no other thread holding it or with calls due (Echeancier) that it
// has yet to run, every waiting thread has looked since the last change (one whose wait ended
// there holds the clock once it has looked). Threads still waiting for program time to pass are
// on their way and need not be waited for. Caller holds c.m.
bool AuRepos(const Coordination &c, std::thread::id ici) {
    if (c.enMouvement || c.activites > 0) return false;
    if (ici != c.filEcheances && EcheancesDues(c)) return false;
    for (const auto &[id, f] : c.fils) {
        if (id == ici) continue;
        if (Tient(c, f) || DoitRegarder(c, f)) return false;
    }
    return true;
}

// Waits until the threads other than the caller have acted at the current time (AuRepos), the
// watches whose events are due at this time included (it looks for them once the others are at
// rest). Caller holds `l` on c.m.
void AttendreRepos(Coordination &c, std::unique_lock<std::mutex> &l) {
    ++c.enRepos;
    const auto ici = std::this_thread::get_id();
    // Meanwhile the calling thread runs no call handed to it (Echeancier).
    const auto MarquerRepos = [&](bool oui) {
        if (const auto it = c.fils.find(ici); it != c.fils.end()) it->second.enRepos = oui;
        Reveiller(c);
    };
    MarquerRepos(true);
    struct Sortie {
        Coordination &c;
        std::unique_lock<std::mutex> &l;
        const decltype(MarquerRepos) &marquer;
        ~Sortie() {
            if (!l.owns_lock()) l.lock();
            --c.enRepos;
            marquer(false);
        }
    } sortie{c, l, MarquerRepos};
    while (HorlogeFactice()) {
        if (!AuRepos(c, ici)) {
            Dormir(c, l, [&] { return AuRepos(c, ici) || !HorlogeFactice(); }, Reel::now() + kTrancheAttente);
            continue;
        }
        if (!GuetsEnAttente(c) || !RegarderALArret(c, l)) return;
    }
}

// Every participant acts at `maintenant`, again while one of them moves something (a device's
// answer taken in by its port, which may wake the device...). The next time strictly ahead that
// one of them asks for; `actif` when one moved something. Called without c.m.
Suite Agir(double maintenant) {
    Coordination &c = LaCoordination();
    std::vector<std::shared_ptr<Participant::Inscrit>> inscrits;
    {
        std::lock_guard g(c.mParticipants);
        inscrits = c.inscrits;
    }
    Suite total{kJamais, false};
    for (int tour = 0; tour < kToursMax; ++tour) {
        bool actif = false;
        total.prochain = kJamais;
        for (const auto &i : inscrits) {
            std::lock_guard g(i->m);
            if (!i->present) continue;
            const Suite s = i->agir(maintenant);
            actif = actif || s.actif;
            if (s.prochain > maintenant) total.prochain = std::min(total.prochain, s.prochain);
        }
        if (!actif) break;
        total.actif = true;
    }
    return total;
}

double Maintenant() {
    Etat &e = LEtat();
    std::lock_guard verrou(e.mutex);
    return e.maintenant;
}

// Puts the fake clock at `t` (never backwards). False when the clock is the real one again.
bool Poser(double t) {
    Etat &e = LEtat();
    std::lock_guard verrou(e.mutex);
    if (!e.factice) return false;
    e.maintenant = std::max(e.maintenant, t);
    e.ecouleFactice = std::max(e.ecouleFactice, e.maintenant - e.origineFactice);
    return true;
}

// Bouger's work, c.enMouvement set. Caller holds `l` on c.m.
void Mouvoir(Coordination &c, std::unique_lock<std::mutex> &l) {
    l.unlock();
    const double avant = Maintenant();
    Suite s = Agir(avant);
    // What changed at this time outside the clock's moves (a command a thread sent to a device
    // that watches for it) is seen here, before the clock leaves this time.
    s.actif = RegarderPourLesGuets(c) || s.actif;
    l.lock();
    double cible = s.prochain;
    for (const auto &[id, f] : c.fils)
        if (f.attentes > 0 && !f.fini) cible = std::min(cible, f.fin);
    bool bouge = false;
    if (!s.actif && std::isfinite(cible) && cible > avant) {
        l.unlock();
        if (Poser(cible)) {
            Agir(cible);
            bouge = true;
        }
        l.lock();
    }
    if (bouge) {
        l.unlock();
        RegarderPourLesGuets(c);
        l.lock();
    }
    c.enMouvement = false;
    if (s.actif || bouge) ++c.changement;
    Reveiller(c);
    // Nothing due anywhere: what the waiters wait for comes from outside the clock.
    if (!s.actif && !bouge) {
        const std::uint64_t reveils = c.reveils;
        Dormir(c, l, [&] { return c.reveils != reveils; }, Reel::now() + kTrancheAttente);
    }
}

// One move of the fake clock by the calling thread, which found it free (Libre) and is itself
// waiting until `fin`: the participants act at the current time; if none moved anything, the
// clock goes to the earliest time a waiting thread or a participant asks for, and they act
// there. Every waiting thread then looks before the next move. Caller holds `l` on c.m.
void Bouger(Coordination &c, std::unique_lock<std::mutex> &l) {
    EnMouvement(c, l, [&] { Mouvoir(c, l); });
}

// The calling thread runs its calls due (Echeancier), if it has any. Called without c.m.
void ExecuterMesEcheances() {
    Coordination &c = LaCoordination();
    std::function<void()> executer;
    {
        std::lock_guard g(c.m);
        if (c.filEcheances != std::this_thread::get_id() || !(c.echeance <= Maintenant())) return;
        executer = c.executerEcheances;
    }
    executer();
}

}  // namespace

Participant::Participant(std::function<Suite(double)> agir) : inscrit_(std::make_shared<Inscrit>()) {
    inscrit_->agir = std::move(agir);
    Coordination &c = LaCoordination();
    std::lock_guard g(c.mParticipants);
    c.inscrits.push_back(inscrit_);
}

Participant::~Participant() {
    {
        Coordination &c = LaCoordination();
        std::lock_guard g(c.mParticipants);
        std::erase(c.inscrits, inscrit_);
    }
    std::lock_guard g(inscrit_->m);
    inscrit_->present = false;
    inscrit_->agir = nullptr;
}

double Secondes() {
    Etat &e = LEtat();
    std::lock_guard verrou(e.mutex);
    return e.SecondesVerrouille();
}

std::time_t Calendrier() {
    Etat &e = LEtat();
    std::lock_guard verrou(e.mutex);
    if (e.factice) return e.debutFactice + static_cast<std::time_t>(std::floor(e.ecouleFactice));
    const double ecoule = e.SecondesVerrouille() - e.base0Calendrier;
    return static_cast<std::time_t>(std::floor(e.calendrierOrigine + ecoule));
}

void FixerVitesse(double facteur) {
    // A factor that is not a positive finite number would stop the clock or run it backwards.
    if (!(facteur > 0.0) || !std::isfinite(facteur)) return;
    Etat &e = LEtat();
    std::lock_guard verrou(e.mutex);
    if (!e.factice) {
        e.base = e.SecondesVerrouille();
        e.origineReelle = Reel::now();
    }
    e.vitesse = facteur;
}

double Vitesse() {
    Etat &e = LEtat();
    std::lock_guard verrou(e.mutex);
    return e.vitesse;
}

void UtiliserHorlogeFactice(std::time_t debut) {
    // A new fake clock starts free: what a thread held of the one before (it acted at the end
    // of a wait, or sent a question, and has not waited since) holds nothing of this one.
    Coordination &c = LaCoordination();
    std::lock_guard g(c.m);
    for (auto &[id, f] : c.fils)
        if (!f.pilote) f.retient = false;
    c.echeance = c.immediat = kJamais;
    {
        Etat &e = LEtat();
        std::lock_guard verrou(e.mutex);
        const double lu = e.SecondesVerrouille();
        e.maintenant = e.origineFactice = std::max(kOrigineFactice, std::ceil(lu / kPasOrigine) * kPasOrigine);
        e.ecouleFactice = 0.0;
        e.debutFactice = debut;
        e.factice = true;
        ++e.numero;
    }
    Reveiller(c);
}

void UtiliserHorlogeReelle() {
    {
        Etat &e = LEtat();
        std::lock_guard verrou(e.mutex);
        e.base = e.SecondesVerrouille();
        e.origineReelle = Reel::now();
        e.vitesse = 1.0;
        e.factice = false;
        ++e.numero;
        e.CalerCalendrierReel(e.base);
    }
    Coordination &c = LaCoordination();
    std::lock_guard g(c.m);
    c.echeance = c.immediat = kJamais;
    Reveiller(c);
}

bool HorlogeFactice() { return LEtat().factice.load(); }

std::uint64_t NumeroHorloge() {
    Etat &e = LEtat();
    std::lock_guard verrou(e.mutex);
    return e.numero;
}

void AvancerHorlogeFactice(double secondes) {
    // The clock never goes backwards: a negative or invalid step is ignored.
    if (!(secondes > 0.0) || !std::isfinite(secondes) || !HorlogeFactice()) return;
    double ecoule;
    {
        Etat &e = LEtat();
        std::lock_guard verrou(e.mutex);
        ecoule = e.ecouleFactice + secondes;
    }
    const double fin = Maintenant() + secondes;
    Coordination &c = LaCoordination();
    bool tenait = false;
    {
        std::lock_guard g(c.m);
        const auto it = c.fils.find(std::this_thread::get_id());
        tenait = it != c.fils.end() && it->second.retient;
    }
    {
        // A test that held the clock (driving it, or by Retenir) holds it again after its move,
        // so that what it reads then is what the move brought about; one that did not leaves it
        // free for the other threads, on every path.
        struct Sortie {
            bool tenait;
            int exceptions = std::uncaught_exceptions();
            ~Sortie() {
                if (!tenait || std::uncaught_exceptions() > exceptions) (void)Relacher();
            }
        } sortie{tenait};
        {
            // Over once the fake clock is gone: there is nothing left to move. The calling
            // thread's own calls (Echeancier) run at each time they fall due on the way, its end
            // included.
            Attente attente;
            {
                std::lock_guard g(c.m);
                Fil &f = MonFil(c);
                f.niveauEcheances = f.attentes;
                Reveiller(c);
            }
            while (HorlogeFactice()) {
                ExecuterMesEcheances();
                if (attente.Pas(fin) < 0.0) break;
            }
        }
        // It ends once the others have acted at the time it reached, the calling thread holding
        // the clock meanwhile (since the end of its wait): a thread waiting for a later time
        // moves it only once the move is over.
        std::unique_lock l(c.m);
        AttendreRepos(c, l);
    }
    // The calendar counts the moves asked for, whatever the stops on the way.
    Etat &e = LEtat();
    std::lock_guard verrou(e.mutex);
    if (e.factice) e.ecouleFactice = std::max(e.ecouleFactice, ecoule);
}

Attente::Attente(Role role, int ordre) {
    if (!HorlogeFactice()) return;
    Coordination &c = LaCoordination();
    std::lock_guard g(c.m);
    Fil &f = MonFil(c);
    f.retient = false;  // waiting lets the clock move
    ++f.attentes;
    f.guet = role != Role::Active;
    f.sentinelle = role == Role::Sentinelle;
    if (f.sentinelle) {
        f.ordre = ordre;
        f.tour = false;  // its turn is over: it watches again
    }
    f.fin = kJamais;
    f.fini = false;
    f.vu = 0;
    inscrite_ = true;
    exceptions_ = std::uncaught_exceptions();
    Reveiller(c);
}

Attente::~Attente() {
    if (!inscrite_) return;
    const bool lance = std::uncaught_exceptions() > exceptions_;
    ChangerMonFil([lance](Fil &f) {
        --f.attentes;
        if (f.attentes < f.niveauEcheances) f.niveauEcheances = 0;
        f.fini = false;
        f.guet = f.sentinelle = false;
        // The wait is over: the thread acts at this time, and holds the clock until it waits
        // again. A wait that threw (a participant's exception, reaching the thread that moved
        // the clock) is not over at a time the thread acts at: it holds nothing (a driving thread
        // excepted), or the clock would wait for it while it does something else.
        if (HorlogeFactice()) f.retient = f.pilote || !lance;
        return true;
    });
}

namespace {

// A watch's step (Role::Sentinelle): it waits for the threads looking for the watches, in their
// order, to find its event or the end of its wait. When nobody moves the clock, looks or holds
// it, and no other watch is between two steps, it looks for them itself: at its first step,
// once the watch or the hold that kept it waiting is over, and every kTrancheAttente for
// what came from outside the clock's moves (a real device, a command another thread sent).
// Nothing else looks at its event, so that watches whose events are due together act one after
// the other, in their order, whoever looks. Caller holds `l` on c.m.
double PasDeGuet(Coordination &c, std::unique_lock<std::mutex> &l, double fin, const std::function<bool()> &pret) {
    Fil &f = MonFil(c);
    f.fin = fin;
    f.vu = c.changement;
    f.retient = false;
    f.pretGuet = &pret;
    f.trouvee = false;
    Reveiller(c);
    bool due = true;  // a look is due: its first step, or after a watch that kept it waiting
    // A look of its own whose check throws: the watch is no longer looked for.
    struct Fin {
        Fil &f;
        std::unique_lock<std::mutex> &l;
        ~Fin() {
            if (std::uncaught_exceptions() == 0) return;
            if (!l.owns_lock()) l.lock();
            f.pretGuet = nullptr;
        }
    } sortie{f, l};
    while (!f.trouvee && HorlogeFactice()) {
        if (GuetsAuRepos(c)) {
            // Nobody else is bound to look soon, or nobody looked for a while.
            const bool regarder = (due && !RegardAVenir(c)) || Reel::now() >= c.dernierRegard + kTrancheAttente;
            due = false;
            if (regarder && (RegarderALArret(c, l) || f.trouvee)) continue;
            // Until another watch keeps it waiting: a look under way (a move of the clock) does
            // not, since no look of its own is due once that is over.
            Dormir(c, l, [&] { return f.trouvee || !HorlogeFactice() || (!GuetsAuRepos(c) && !c.enMouvement); },
                   c.dernierRegard + kTrancheAttente);
        } else {
            // Kept waiting by another watch or a hold (not by a look under way): a look is due
            // once it is over.
            due = due || !c.enMouvement;
            Dormir(c, l, [&] { return f.trouvee || !HorlogeFactice() || GuetsAuRepos(c); },
                   Reel::now() + kTrancheAttente);
        }
    }
    Dormir(c, l, [&] { return !f.regardee; });
    f.pretGuet = nullptr;
    if (!f.trouvee) return 0.0;
    // Its turn comes once the watches found before it have acted.
    Dormir(c, l, [&] { return ASonTour(c, f) || !HorlogeFactice(); });
    f.file = 0;
    f.tour = true;
    f.trouvee = false;
    f.fini = true;
    return Secondes() >= fin ? -1.0 : 0.0;
}

}  // namespace

double Attente::Pas(double fin, const std::function<bool()> &pret) {
    if (!HorlogeFactice() || !inscrite_) {
        const double reste = fin - Secondes();
        if (reste <= 0.0) return -1.0;
        if (HorlogeFactice()) return std::chrono::duration<double>(kTrancheAttente).count();
        return std::min(kTrancheMax, reste / Vitesse());
    }
    Coordination &c = LaCoordination();
    std::unique_lock l(c.m);
    if (pret && MonFil(c).sentinelle) return PasDeGuet(c, l, fin, pret);
    const std::uint64_t changement = c.changement;
    l.unlock();
    // What the thread waits for, as it stands at this change.
    const bool fini = (pret && pret()) || Secondes() >= fin;
    l.lock();
    Fil &f = MonFil(c);
    if (c.changement != changement) return 0.0;  // something changed meanwhile: look again
    f.fin = fin;
    f.vu = changement;
    f.fini = fini;
    // The thread acts now, at this time: it holds the clock until it waits again. A wait that
    // goes on (bytes taken, more awaited) lets the clock move again.
    f.retient = fini;
    Reveiller(c);
    if (fini) {
        // A pilot goes on once the other threads have acted at this time, never beside them.
        if (f.pilote) AttendreRepos(c, l);
        return Secondes() >= fin ? -1.0 : 0.0;
    }
    // A call handed to this thread, which runs its calls in this wait: it runs it first.
    if (MesEcheancesDues(c, f)) return 0.0;
    const bool guet = f.guet;
    if (!guet && Libre(c)) {
        Bouger(c, l);
        return 0.0;
    }
    // Another thread holds the clock, moves it, or has yet to look (or this thread only
    // watches): wait for that change.
    Dormir(c, l,
           [&] {
               return c.changement != changement || (!guet && Libre(c)) || !HorlogeFactice() || MesEcheancesDues(c, f);
           },
           Reel::now() + kTrancheAttente);
    return 0.0;
}

void Retenir() {
    if (!HorlogeFactice()) return;
    Coordination &c = LaCoordination();
    std::unique_lock l(c.m);
    // After a move under way: what is sent goes at the time it ends on.
    Dormir(c, l, [&] { return !c.enMouvement; });
    MonFil(c).retient = true;
}

Activite::Activite() {
    if (!HorlogeFactice()) return;
    Coordination &c = LaCoordination();
    std::unique_lock l(c.m);
    Dormir(c, l, [&] { return !c.enMouvement; });
    ++c.activites;
    inscrite_ = true;
}

Activite::~Activite() {
    if (!inscrite_) return;
    Coordination &c = LaCoordination();
    std::lock_guard g(c.m);
    --c.activites;
    if (bouge_) ++c.changement;
    Reveiller(c);
}

bool Relacher() {
    if (!finDuFil.inscrit) return false;
    return ChangerMonFil([](Fil &f) {
        if (!f.retient || f.pilote) return false;
        f.retient = false;
        return true;
    });
}

bool AttendreQue(double fin, const std::function<bool()> &pret) {
    bool oui = false;
    const std::function<bool()> une = [&] { return oui || (oui = pret()); };
    if (une()) return true;
    Attente attente(Attente::Role::Guet);
    for (;;) {
        const double reel = attente.Pas(fin, une);
        if (oui) return true;
        if (reel < 0.0) return false;
        if (reel > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(std::min(reel, 0.001)));
        if (une()) return true;
    }
}

void Signaler(const std::function<void()> &changement) {
    if (!HorlogeFactice()) {
        if (changement) changement();
        return;
    }
    Coordination &c = LaCoordination();
    std::unique_lock l(c.m);
    Dormir(c, l, [&] { return !c.enMouvement; });
    if (changement) changement();
    ++c.changement;
    Reveiller(c);
}

Echeancier::Echeancier(std::function<void()> executer) {
    Coordination &c = LaCoordination();
    std::lock_guard g(c.m);
    c.filEcheances = std::this_thread::get_id();
    c.executerEcheances = std::move(executer);
    c.echeance = c.immediat = kJamais;
}

Echeancier::~Echeancier() {
    Coordination &c = LaCoordination();
    std::lock_guard g(c.m);
    c.filEcheances = {};
    c.executerEcheances = nullptr;
    c.echeance = c.immediat = kJamais;
    Reveiller(c);
}

void Echeancier::Fixer(double echeance, double immediat) {
    Coordination &c = LaCoordination();
    std::lock_guard g(c.m);
    c.echeance = echeance;
    c.immediat = immediat;
    Reveiller(c);
}

AttenteEcheancier::AttenteEcheancier() {
    if (!HorlogeFactice()) return;
    inscrite_ = ChangerMonFil([](Fil &f) {
        f.attendEcheancier = true;
        return true;
    });
}

AttenteEcheancier::~AttenteEcheancier() {
    if (!inscrite_) return;
    ChangerMonFil([](Fil &f) {
        f.attendEcheancier = false;
        return true;
    });
}

Pilote::Pilote() {
    if (!HorlogeFactice()) return;
    Coordination &c = LaCoordination();
    std::unique_lock l(c.m);
    Dormir(c, l, [&] { return !c.enMouvement; });
    Fil &f = MonFil(c);
    f.pilote = true;
    f.retient = true;
    inscrit_ = true;
}

Pilote::~Pilote() {
    if (!inscrit_) return;
    ChangerMonFil([](Fil &f) {
        f.pilote = false;
        f.retient = false;
        return true;
    });
}

}  // namespace horloge
