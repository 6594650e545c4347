// A device on the simulated GPIB bus.
#include "sim/appareil.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/clock.h"
#include "platform/gpib.h"
#include "sim/transcription.h"

namespace sim {

namespace {

constexpr double kTranche = 0.01;  // real seconds between two looks while waiting

// The deadline is on the program clock; a delay of zero or less means the transfer never times out
// (kJamais).
double Echeance(const Liaison &liaison) {
    return liaison.delai > 0.0 ? horloge::Secondes() + liaison.delai : kJamais;
}

// A link without an abort flag is never abandoned.
bool Abandonne(const Liaison &liaison) {
    return liaison.abandon != nullptr && liaison.abandon->load();
}

// Whether byte `c` is the end-of-string byte of mode `eos` (7 or 8 bits compared).
bool FinDeChaine(char c, int eos) {
    // With BIN set all 8 bits are compared, otherwise only the low 7. Example: eos 0x0A without
    // BIN, byte 0x8A gives 0x8A & 0x7F = 0x0A, so it matches.
    const int masque = (eos & BIN) != 0 ? 0xFF : 0x7F;
    return (static_cast<unsigned char>(c) & masque) == (eos & masque);
}

// Outcome of a transfer that did not end in time.
ResultatGpib Interrompu(const Liaison &liaison, long n) {
    // An abort reports ERR alone and a time-out reports ERR | TIMO, both with EABO and the `n`
    // bytes already moved.
    return {Abandonne(liaison) ? ERR : ERR | TIMO, EABO, n};
}

}  // namespace

// ---- for tests ----------------------------------------------------------------------------

Defauts Appareil::LireDefauts() const {
    std::lock_guard g(m_);
    return defauts_;
}

void Appareil::FixerDefauts(const Defauts &defauts) {
    std::lock_guard g(m_);
    defauts_ = defauts;
    // Waiting transfers are woken so new faults take effect on a transfer already waiting, whose
    // predicate rechecks debranche and muet.
    Signaler();
}

std::vector<Evenement> Appareil::Journal() const {
    // Entries are kept only while a transcription is active (see Noter), so reading the journal
    // without one is refused.
    Transcription::ExigerActive("Appareil::Journal");
    std::lock_guard g(m_);
    return journal_;
}

std::vector<std::string> Appareil::Ecritures() const {
    Transcription::ExigerActive("Appareil::Ecritures");
    std::lock_guard g(m_);
    std::vector<std::string> ecritures;
    for (const Evenement &e : journal_)
        if (e.genre == Evenement::Genre::Ecriture) ecritures.push_back(e.octets);
    return ecritures;
}

void Appareil::EffacerJournal() {
    std::lock_guard g(m_);
    journal_.clear();
}

bool Appareil::DemandeService() {
    std::lock_guard g(m_);
    // The device is first brought up to the program clock, so a request raised by something that
    // ended in the meantime is seen.
    AJour();
    return requete_;
}

std::string Appareil::SortieEnAttente() const {
    std::lock_guard g(m_);
    std::string s;
    for (const Octet &o : sortie_)
        if (!o.vide) s += o.c;
    return s;
}

// ---- bus side -----------------------------------------------------------------------------

bool Appareil::Ecoute() {
    std::lock_guard g(m_);
    return !defauts_.debranche;
}

ResultatGpib Appareil::Ecrire(const char *octets, long n, const Liaison &liaison) {
    std::unique_lock l(m_);
    AJour();
    if (defauts_.debranche) return {ERR, ENOL, 0};
    if (Abandonne(liaison)) return {ERR, EABO, 0};
    // A refused write is one whose bytes start with ecritureRefusee; it blocks every time, whereas
    // ecrituresBloquees blocks only that many writes, counted down.
    const bool refusee = !defauts_.ecritureRefusee.empty() && n > 0 &&
                         std::string_view(octets, static_cast<std::size_t>(n)).starts_with(defauts_.ecritureRefusee);
    if (defauts_.ecrituresBloquees > 0 || refusee) {
        if (!refusee) --defauts_.ecrituresBloquees;
        // The predicate is never true, so only the deadline or an abort ends the wait, and nothing
        // is delivered.
        AttendreQue(l, liaison, Echeance(liaison), [] { return false; });
        return Interrompu(liaison, 0);
    }
    if (n <= 0) return {CMPL, 0, 0};
    const std::string_view tout(octets, static_cast<std::size_t>(n));
    std::size_t debut = 0;
    // With XEOS the bytes are cut after each end-of-string byte and each piece is delivered as an
    // ended message. Example: "A\nB" with eos '\n' gives "A\n" ended, then "B".
    if ((liaison.eos & XEOS) != 0) {
        for (std::size_t i = 0; i < tout.size(); ++i) {
            if (!FinDeChaine(tout[i], liaison.eos)) continue;
            const std::string_view piece = tout.substr(debut, i + 1 - debut);
            Noter(Evenement::Genre::Ecriture, std::string(piece), true);
            Recu(piece, true);
            debut = i + 1;
        }
    }
    // The remainder ends a message only when the link asserts EOI (eot).
    if (debut < tout.size()) {
        const std::string_view piece = tout.substr(debut);
        Noter(Evenement::Genre::Ecriture, std::string(piece), liaison.eot != 0);
        Recu(piece, liaison.eot != 0);
    }
    AJour();
    // Wakes readers that may now find output queued.
    cv_.notify_all();
    return {CMPL, 0, n};
}

ResultatGpib Appareil::Lire(char *octets, long n, const Liaison &liaison) {
    std::unique_lock l(m_);
    AJour();
    if (Abandonne(liaison)) return {ERR, EABO, 0};
    if (n <= 0) return {CMPL, 0, 0};
    const double echeance = Echeance(liaison);
    // A disconnected or mute device, or one of the counted silent reads, lets the read run to its
    // deadline with no bytes.
    bool sansReponse = defauts_.debranche || defauts_.muet;
    if (!sansReponse && defauts_.lecturesSansReponse > 0) {
        --defauts_.lecturesSansReponse;
        sansReponse = true;
    }
    if (sansReponse) {
        AttendreQue(l, liaison, echeance, [] { return false; });
        return Interrompu(liaison, 0);
    }
    if (sortie_.empty()) LectureSansDonnees();
    std::string lus;
    bool fin = false, echec = false;
    while (static_cast<long>(lus.size()) < n && !fin) {
        const bool pret = AttendreQue(l, liaison, echeance, [&] {
            return !sortie_.empty() || defauts_.debranche || defauts_.muet;
        });
        // When the device went silent during the read, the rest of the deadline is still waited
        // out, so the caller sees a time-out as from a silent device.
        if (!pret || defauts_.debranche || defauts_.muet) {
            if (pret) AttendreQue(l, liaison, echeance, [] { return false; });
            echec = true;
            break;
        }
        while (!sortie_.empty() && static_cast<long>(lus.size()) < n && !fin) {
            const Octet o = sortie_.front();
            sortie_.pop_front();
            // An empty marker byte stands for an ended message with no data: it ends the read
            // without adding a byte.
            if (o.vide) {
                fin = true;
                break;
            }
            lus += o.c;
            // A read ends on the byte carrying END or, with REOS, on the end-of-string byte.
            fin = o.fin || ((liaison.eos & REOS) != 0 && FinDeChaine(o.c, liaison.eos));
        }
    }
    std::copy(lus.begin(), lus.end(), octets);
    const long nb = static_cast<long>(lus.size());
    // Nothing is logged for a read that got no byte and no end.
    if (nb > 0 || fin) Noter(Evenement::Genre::Lecture, std::move(lus), fin);
    AJour();
    cv_.notify_all();
    if (echec) return Interrompu(liaison, nb);
    return {CMPL | (fin ? END : 0), 0, nb};
}

ResultatGpib Appareil::SerialPoll(char *octet, const Liaison &liaison) {
    std::unique_lock l(m_);
    AJour();
    if (Abandonne(liaison)) return {ERR, EABO, 0};
    if (defauts_.debranche) {
        AttendreQue(l, liaison, Echeance(liaison), [] { return false; });
        return Interrompu(liaison, 0);
    }
    // Bit 6 (0x40) of the status byte is replaced by the device's service request.
    const auto stb = static_cast<std::uint8_t>((OctetEtat() & ~0x40) | (requete_ ? 0x40 : 0));
    if (requete_) {
        // A positive requeteCollee keeps the request through that many polls; a negative one keeps
        // it for ever, since neither branch clears it.
        if (defauts_.requeteCollee > 0) --defauts_.requeteCollee;
        else if (defauts_.requeteCollee == 0) requete_ = false;
    }
    *octet = static_cast<char>(stb);
    ApresSerialPoll();
    AJour();
    cv_.notify_all();
    Noter(Evenement::Genre::SerialPoll, std::string(1, static_cast<char>(stb)), false);
    // RQS tells whether the request is still up after this poll.
    return {CMPL | (requete_ ? RQS : 0), 0, 0};
}

ResultatGpib Appareil::Effacer() {
    std::lock_guard g(m_);
    AJour();
    if (defauts_.debranche) return {ERR, ENOL, 0};
    // Pending output is dropped before the device's own clear runs.
    sortie_.clear();
    Efface();
    AJour();
    cv_.notify_all();
    Noter(Evenement::Genre::Effacement, {}, false);
    return {CMPL, 0, 0};
}

ResultatGpib Appareil::Attendre(int masque, const Liaison &liaison) {
    std::unique_lock l(m_);
    AJour();
    bool echeance = false;
    // Only a mask without CMPL or END that names RQS or TIMO waits; the link's deadline applies
    // only with TIMO, and a mask of TIMO alone just waits for the deadline.
    if ((masque & (CMPL | END)) == 0 && (masque & (RQS | TIMO)) != 0) {
        const double fin = (masque & TIMO) != 0 ? Echeance(liaison) : kJamais;
        const bool attendu = (masque & RQS) != 0;
        const bool ok = AttendreQue(l, liaison, fin, [&] {
            return attendu && requete_ && !defauts_.debranche;
        });
        if (!ok && Abandonne(liaison)) return {ERR, EABO, 0};
        echeance = !ok;
    }
    // CMPL is always set; RQS is set while a request is up on a connected device.
    return {CMPL | (requete_ && !defauts_.debranche ? RQS : 0) | (echeance ? TIMO : 0), 0, 0};
}

ResultatGpib Appareil::EtatNotification() {
    std::lock_guard g(m_);
    AJour();
    // A forced notification is returned once, then cleared.
    if (defauts_.notificationForcee != 0) {
        const int sta = defauts_.notificationForcee;
        defauts_.notificationForcee = 0;
        return {sta, (sta & ERR) != 0 ? EABO : 0, 0};
    }
    return {CMPL | (requete_ && !defauts_.debranche ? RQS : 0), 0, 0};
}

void Appareil::AttendreChangement(double secondesReelles) {
    std::unique_lock l(m_);
    AJour();
    double reel = secondesReelles;
    if (!horloge::HorlogeFactice()) {
        const double prochain = ProchainEvenement();
        if (prochain != kJamais)
            reel = std::min(reel, (prochain - horloge::Secondes()) / horloge::Vitesse());
    }
    if (reel > 0.0) cv_.wait_for(l, std::chrono::duration<double>(reel));
    AJour();
}

void Appareil::Reveiller() {
    std::lock_guard g(m_);
    cv_.notify_all();
}

// ---- tools --------------------------------------------------------------------------------

void Appareil::Emettre(std::string_view octets, bool fin) {
    // With charabia set, every emitted text is replaced by texteCharabia.
    if (defauts_.charabia) octets = defauts_.texteCharabia;
    if (octets.empty()) {
        // An empty ended message is queued as one empty marker, so the reader sees the end with no
        // data.
        if (fin) sortie_.push_back({0, true, true});
        return;
    }
    for (std::size_t i = 0; i < octets.size(); ++i)
        sortie_.push_back({octets[i], fin && i + 1 == octets.size(), false});
}

void Appareil::ViderSortie() { sortie_.clear(); }

void Appareil::BaisserRequete() {
    // A sticking request (requeteCollee not 0) is left up.
    if (defauts_.requeteCollee == 0) requete_ = false;
}

void Appareil::Signaler() {
    AJour();
    cv_.notify_all();
}

void Appareil::AJour() {
    // The device model is advanced to the program time before Actualiser runs.
    Avancer(horloge::Secondes());
    Actualiser();
}

template <class P>
bool Appareil::AttendreQue(std::unique_lock<std::mutex> &l, const Liaison &liaison,
                           double echeance, P pret) {
    // On the fake clock the transfer waits as a thread taking part in the clock, its lock let go
    // meanwhile: a thread that holds the clock may call into this device.
    std::unique_ptr<horloge::Attente> attente;
    // The loop returns true once ready and false on abort or deadline, rechecking after every
    // wake-up.
    for (;;) {
        AJour();
        if (pret()) return true;
        if (Abandonne(liaison)) return false;
        const double maintenant = horloge::Secondes();
        if (maintenant >= echeance) return false;
        // The next stop is the earlier of the deadline and the device's next scheduled event.
        const double cible = std::min(echeance, ProchainEvenement());
        if (cible <= maintenant) {
            // An event already due gets a 1 ms pause before the state is rechecked.
            cv_.wait_for(l, std::chrono::milliseconds(1));
        } else if (horloge::HorlogeFactice()) {
            // On to the next change or the time-out, with whatever else the bench waits for.
            l.unlock();
            // The Attente is made once per wait and reused across iterations.
            if (attente == nullptr) attente = std::make_unique<horloge::Attente>();
            const double reel = attente->Pas(cible);
            l.lock();
            if (reel > 0.0) cv_.wait_for(l, std::chrono::duration<double>(reel));
        } else {
            // On the real clock each wait lasts at most kTranche, so an abort is seen within about
            // 10 ms.
            double reel = kTranche;
            if (cible != kJamais) reel = std::min(reel, (cible - maintenant) / horloge::Vitesse());
            cv_.wait_for(l, std::chrono::duration<double>(reel));
        }
    }
}

void Appareil::Noter(Evenement::Genre genre, std::string octets, bool fin) {
    if (!Transcription::Active()) return;
    // Each entry records the calling thread's id.
    journal_.push_back({genre, std::move(octets), fin, std::this_thread::get_id()});
}

}  // namespace sim
