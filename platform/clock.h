// The program's one clock. Every time-out, Delay and timer of the program reads it, so that
// tests can replace it with a clock that only moves when told to, or make it run faster.
//
// Who moves the fake clock, and when
// ----------------------------------
// With the fake clock, program time passes only when every thread that takes part in the
// simulated bench is waiting for it, so that what happens at each program time is the same
// however the threads are scheduled:
// - A thread takes part while it waits on the clock (an Attente: a read's or a write's
//   time-out, Delay, a simulated device's wait, a move asked for by a test), and while it holds
//   the clock (Retenir: from a question sent to a device until it waits for the answer).
// - A hold ends only through its own thread: its next wait on the clock, Relacher, the end of
//   the turn it runs in (a Tour: a receive callback, a posted call, a notification; on the
//   user-interface thread, each time it turns to its events), or the end of the thread. Never
//   by the passing of real time: a writer descheduled between its question and its read still
//   reads the answer at the time it was due.
// - A thread that watches for an event (a GPIB notification thread waiting for its device's
//   service request or its time-out) waits as a watch (Attente::Role::Guet): the clock does not
//   move on before it has looked at each change, and stops at the end of its wait, but the watch
//   never moves the clock itself: program time passes only for the threads that wait for it.
//   A watch whose look only reads (Sentinelle: a GPIB notification thread) is looked for by
//   the thread that moves the clock, at each move, and by the watches themselves when nobody
//   moves it or holds it (what a thread's turn brings about is found once the turn is over,
//   however long it lasts). A watch that a look finds holds the clock from its event until it
//   watches again, its callback included; the watches found at one look act in a fixed order
//   (their devices'), each once the one before it let go of the clock (watches again, or waits
//   on the clock), so that two callbacks due at one time run one after the other, in the same
//   order in every run.
//   A notification thread counts as work under way (an Activite) from its start to its first
//   look. A thread that waits for the user-interface thread to run a call keeps its hold while
//   that thread can run it (AttenteEcheancier).
// - The clock moves only when no thread holds it, no work moves bytes outside its moves (an
//   Activite: a port's reader thread, a simulated line's thread) and every waiting thread has
//   looked at its own condition since the last change (a move, or bytes moved). Whichever
//   waiting thread finds it so moves it, to the earliest of the waiters' ends and the
//   participants' next times (exactly: a delayed call due at t runs at t, never an ulp later),
//   and the participants act there before anyone looks. A thread that cannot move the clock
//   waits for the change it needs; nothing renews a hold on behalf of another thread, so a
//   thread exchanging with a device at one program time keeps the clock for as long as its
//   exchanges take no program time, and no longer.
// - A thread that waits for another thread (a lock, the end of a notification callback)
//   watches the clock (Guet), looking at its condition at each change, and what lets it go is
//   a change (Signaler): it goes on at the program time it was let go, and holds the clock from
//   then on. A wait that goes on after it looked (bytes taken, more awaited) holds nothing.
// - A thread may drive the clock (Pilote: a test standing for the event loop): it holds the
//   clock whenever it does not wait on it, so program time passes only while it waits, and at
//   the end of each of its waits it goes on once the other threads have acted at that time.
//   On the fake clock a delayed call runs when a move makes it due, never by a real-time poll,
//   and at that time: a move waits for the user-interface thread to run it (Echeancier); a call
//   posted for the event loop's next turn is due at the time it was posted.
// - A move asked for by a test (AvancerHorlogeFactice) ends once the other threads have acted at
//   the time it reached: nobody holds the clock, no work is under way and every watch has
//   looked; what a test reads after a move is the same however the threads were scheduled. The
//   test holds the clock from the end of its wait until the move returns, and after it when it
//   held it before (a Pilote, or Retenir): a thread waiting for a later time moves it neither
//   while the move ends nor before the test lets it. A test that did not hold it leaves it free.
// - Nothing waits on the clock while holding a lock that a participant, or a thread that holds
//   the clock, may take (a simulated device lets go of its lock while it waits).
// With the real clock none of this runs: a wait is a real sleep, Retenir and Tour do nothing.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>

namespace horloge {

// Seconds elapsed on the program's clock since an arbitrary origin (monotonic). With a speed
// factor s, it advances s seconds per real second; with the fake clock, only when advanced.
double Secondes();
// Calendar time in whole seconds (what time() gives), on the same clock.
std::time_t Calendrier();

// Program seconds per real second (1 by default); must be > 0.
void FixerVitesse(double facteur);
double Vitesse();

// Replaces the clock with one that stands still at calendar time `debut` until advanced. Its
// program seconds start at a fixed time, or at the clock's reading rounded up to a whole
// multiple of 1024 s once that is further (never behind it), so that they round alike however
// long the process ran before, and start alike in every run of the same tests.
void UtiliserHorlogeFactice(std::time_t debut);
// The calling thread waits `secondes` of fake time (no effect on the real clock): the clock
// goes there through every time a participant or another waiting thread asks for on the way,
// each acting at its own time, in order, and returns once the other threads have acted there,
// holding the clock afterwards as it did before (see above).
void AvancerHorlogeFactice(double secondes);
// Back to the real clock at speed 1.
void UtiliserHorlogeReelle();
bool HorlogeFactice();
// The clock in use, as a number that changes each time a clock replaces another
// (UtiliserHorlogeFactice, UtiliserHorlogeReelle): what was left waiting on one clock is told
// from what waits on the next.
std::uint64_t NumeroHorloge();

// A wait of the calling thread until a program time, in steps: between two steps the caller
// looks at what it waits for. While it lives, the thread takes part in the fake clock as a
// waiting thread (its hold, if it had one, ends), and holds the clock once it is over, unless it
// ends by an exception (a participant's, reaching the thread that moved the clock; a Pilote
// holds it all the same). Make it, and call its steps, without holding a lock that a
// participant takes.
class Attente {
public:
    // Active: the thread waits for program time to pass and moves the clock when it may. Guet:
    // the thread watches for an event and never moves the clock itself (see above). Sentinelle:
    // a watch whose `pret` any thread may ask (it only reads, taking what it needs itself, and
    // says yes at the end of the wait too): the threads that move the clock ask it for the
    // watch at each move, so the watch costs no turn of its thread per move, and a watch they
    // find holds the clock for its thread. They ask it before the clock leaves a time, too, and
    // the watches ask one another when nobody moves the clock, so an event that came from
    // outside the clock's moves is found at the time it came, whoever finds it.
    // Watches whose events are found at one look act one after the other, the smallest `ordre`
    // first, each once the one before it waits on the clock again, so that their callbacks at
    // one program time run in the same order in every run.
    enum class Role { Active, Guet, Sentinelle };
    explicit Attente(Role role = Role::Active, int ordre = 0);
    ~Attente();
    Attente(const Attente &) = delete;
    Attente &operator=(const Attente &) = delete;

    // One step of the wait until program time `fin` (which may change from one step to the
    // next): the real seconds to wait for an event of the caller's own before looking again (at
    // most a tenth of a second), 0 to look again at once, negative once `fin` has passed. With
    // the fake clock nothing real is waited for here beyond what the other threads need: the
    // step first asks `pret` (which takes what it needs itself) whether the wait is over, then
    // moves the clock if it may, or waits for the change it needs, and returns 0 or a negative
    // value.
    double Pas(double fin, const std::function<bool()> &pret = nullptr);

private:
    bool inscrite_ = false;
    int exceptions_ = 0;  // exceptions under way when it began: more at its end, the wait threw
};

// The calling thread watches the clock (Attente::Role::Guet) until `pret` says yes (true) or
// program time `fin` has passed (false): a wait for another thread (a lock, the end of a
// callback), not for time to pass. `pret` is asked until it says yes, never after. With the
// real clock it looks again every millisecond.
bool AttendreQue(double fin, const std::function<bool()> &pret);

// The calling thread sent something whose answer it will wait for: with the fake clock, the
// clock does not move until this thread lets it (see above). Nothing with the real clock. Call
// it without holding a lock a participant takes.
void Retenir();
// The calling thread no longer holds the clock. True when it held it (a pilot keeps it).
bool Relacher();

// Something another thread may wait for changes (a lock let go, a callback over): with the fake
// clock, `changement` (which must not block) runs and counts as a change, with no move of the
// clock between the two, so every waiting thread looks at it before the clock moves on.
void Signaler(const std::function<void()> &changement = nullptr);

// The calling thread drives the fake clock while the object lives (a test moving it and acting
// between its moves, as the event loop would): it holds the clock whenever it does not wait on
// it, its turns to its events included, so program time passes only while it waits (a move it
// asks for, or its own exchanges with a device), and whatever it does between two waits happens
// at one program time however the other threads are scheduled. Nothing with the real clock.
class Pilote {
public:
    Pilote();
    ~Pilote();
    Pilote(const Pilote &) = delete;
    Pilote &operator=(const Pilote &) = delete;

private:
    bool inscrit_ = false;
};

// Work that moves bytes outside the clock's moves (a port's reader thread taking in what its
// device sent, a simulated line's own thread): with the fake clock, the clock does not move
// while it lasts, and it counts as a change once over when it moved something (Bouge), so that
// every waiting thread looks at what it brought before the clock moves on. Take it without
// holding a lock that a participant takes. Nothing with the real clock.
class Activite {
public:
    Activite();
    ~Activite();
    Activite(const Activite &) = delete;
    Activite &operator=(const Activite &) = delete;
    void Bouge() { bouge_ = true; }

private:
    bool inscrite_ = false;
    bool bouge_ = false;
};

// A turn of work of the calling thread (a callback, a posted call): a hold taken during it ends
// with it, on every path.
class Tour {
public:
    Tour() = default;
    ~Tour() { (void)Relacher(); }
    Tour(const Tour &) = delete;
    Tour &operator=(const Tour &) = delete;
};

// The calling thread waits, while the object lives, for the thread of the Echeancier (the
// user-interface thread) to run a call it handed it (a function of the user interface called
// from another thread). With the fake clock, a hold it had goes on meanwhile, so that the call
// runs at the time the thread stands at, and the thread goes on at that time; a move that the
// Echeancier's thread asked for (AvancerHorlogeFactice) runs the call itself, at that time. But
// while that thread waits on the clock otherwise (a Delay or a read in one of its callbacks, a
// wait for the others to act), the hold holds nothing: that thread could not run the call before
// the clock moved on. The call then runs once it turns to its events again, at the time it does,
// and the calling thread goes on at that time. Nothing with the real clock.
class AttenteEcheancier {
public:
    AttenteEcheancier();
    ~AttenteEcheancier();
    AttenteEcheancier(const AttenteEcheancier &) = delete;
    AttenteEcheancier &operator=(const AttenteEcheancier &) = delete;

private:
    bool inscrite_ = false;
};

// What the clock tells a participant after it acted.
struct Suite {
    double prochain;  // the next program time it needs to act at (infinity: none of its own)
    bool actif;       // it moved something now (bytes read or sent)
};

// Something that acts at program times of its own (a simulated device answering after a delay or
// reporting every period; a port taking in what its device sent; calls delayed on the clock).
// With the fake clock, every move of the clock lets each participant act, until none moves
// anything more, and the clock stops at every time a participant asks for on its way; with the
// real clock participants are never called. `agir` gets the program time, runs on the thread
// moving the clock, and must not wait on the clock itself. Registered while the object lives;
// its end waits for a call under way.
class Participant {
public:
    explicit Participant(std::function<Suite(double maintenant)> agir);
    ~Participant();
    Participant(const Participant &) = delete;
    Participant &operator=(const Participant &) = delete;

    struct Inscrit;

private:
    std::shared_ptr<Inscrit> inscrit_;
};

// The calls that one thread runs at program times of their own, posted for later (the
// user-interface thread's delayed calls); made on that thread, which runs those due with
// `executer`. With the fake clock their due times are met as the ends of the threads' waits
// are, whichever thread moves the clock: a move stops on them (a participant asks for them),
// and the clock leaves a time where some are due only once their thread has run them. A move
// that thread asked for (AvancerHorlogeFactice) runs them itself at each time they fall due;
// when the thread does not wait on the clock, the clock waits for it (its next turn to its
// events); a wait of its own otherwise (a read or a Delay in a callback) goes on, and they run
// once it is over, as they would on the real clock. Nothing with the real clock.
class Echeancier {
public:
    explicit Echeancier(std::function<void()> executer);
    ~Echeancier();
    Echeancier(const Echeancier &) = delete;
    Echeancier &operator=(const Echeancier &) = delete;
    // The earliest program time one of the calls is due at (infinity: none), told at each
    // change, and apart the earliest time one of those posted for the thread's next turn was
    // posted at: the clock does not leave that time before the thread ran them, unless the thread
    // waits on the clock (a move it asked for included: it leaves them to its next turn). A new
    // clock starts with none.
    void Fixer(double echeance, double immediat = std::numeric_limits<double>::infinity());
};

}  // namespace horloge
