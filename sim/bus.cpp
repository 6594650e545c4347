// The simulated GPIB bus and its board backend.
#include "sim/bus.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/gpib.h"

namespace sim {

// ---- bus ----------------------------------------------------------------------------------

void Bus::Brancher(int pad, std::shared_ptr<Appareil> appareil, int sad) {
    // Assigning by key replaces any device already at the same primary and secondary address. The
    // replaced device stays alive only while other holders keep their own shared_ptr to it.
    std::lock_guard g(m_);
    appareils_[{pad, sad}] = std::move(appareil);
}

// Erasing an absent address does nothing. After this call, open sessions that point at the address
// reach the board's Personne through AppareilDe.
void Bus::Debrancher(int pad, int sad) {
    std::lock_guard g(m_);
    appareils_.erase({pad, sad});
}

void Bus::Vider() {
    std::lock_guard g(m_);
    appareils_.clear();
}

// Returns null for an empty address. The device comes back as a shared_ptr, so it outlives a
// concurrent Debrancher for as long as the caller holds it.
std::shared_ptr<Appareil> Bus::AppareilA(int pad, int sad) const {
    std::lock_guard g(m_);
    const auto it = appareils_.find({pad, sad});
    return it != appareils_.end() ? it->second : nullptr;
}

// Returns a copy of the whole map taken under the lock. Ecoutant and AttendreCarte can then walk
// it and call into devices without holding m_.
std::map<std::pair<int, int>, std::shared_ptr<Appareil>> Bus::Appareils() const {
    std::lock_guard g(m_);
    return appareils_;
}

std::shared_ptr<Bus> BusDeCarte(int carte) {
    // Never destroyed: a notification worker may still reach a device while the program ends.
    static auto *les = new std::array<std::shared_ptr<Bus>, 2>{std::make_shared<Bus>(),
                                                               std::make_shared<Bus>()};
    // Only boards 0 and 1 exist, and any other number, negatives included, gives null. Every call
    // for the same board returns the same Bus.
    return carte == 0 || carte == 1 ? (*les)[static_cast<std::size_t>(carte)] : nullptr;
}

// ---- board --------------------------------------------------------------------------------

namespace {

// What an address without a device does: nobody listens, nobody talks.
class Personne final : public Appareil {
public:
    // Its defaults mark it debranche, and anything written to it is dropped by the empty Recu.
    Personne() {
        Defauts d;
        d.debranche = true;
        FixerDefauts(d);
    }

private:
    void Recu(std::string_view, bool) override {}
};

// Primary addresses run from 0 to 30. A secondary address of 0 means none; otherwise it must lie
// in 0x60–0x7E.
bool PadValide(int pad) { return pad >= 0 && pad <= 30; }
bool SadValide(int sad) { return sad == 0 || (sad >= 0x60 && sad <= 0x7E); }

class CarteSimulee final : public CarteGpib {
public:
    explicit CarteSimulee(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}

    // Interface clear touches no device and no session. It always reports completion, with the
    // board as controller in charge.
    ResultatGpib InterfaceClear() override { return {CMPL | CIC, 0, 0}; }

    // h may be the board handle kCarte, which has no session; any other handle must be open. With
    // ALL_SAD, trouve is 1 when any device at that pad listens, whatever its secondary address.
    ResultatGpib Ecoutant(int h, int pad, int sad, short *trouve) override {
        if (h != kCarte && Session(h) == nullptr) return {ERR, EDVR, EBADF};
        bool ecoute = false;
        if (sad == ALL_SAD) {
            for (const auto &[adresse, appareil] : bus_->Appareils())
                if (adresse.first == pad && appareil->Ecoute()) ecoute = true;
        } else if (const auto appareil = bus_->AppareilA(pad, sad)) {
            ecoute = appareil->Ecoute();
        }
        *trouve = ecoute ? 1 : 0;
        return {CMPL | CIC, 0, 0};
    }

    // Values are stored without the range checks Configurer applies. delai holds the timeout in
    // seconds that Sur passes to devices, and tmo holds the code. Handles count up from 0 and are
    // not reused after Fermer.
    int Ouvrir(int pad, int sad, int tmo, int eot, int eos, ResultatGpib &r) override {
        auto s = std::make_shared<Liens>();
        s->pad = pad;
        s->sad = sad;
        s->tmo = tmo;
        s->delai = SecondesDuCodeTmo(tmo);
        s->eot = eot != 0 ? 1 : 0;
        s->eos = eos;
        std::lock_guard g(m_);
        const int h = prochain_++;
        sessions_[h] = std::move(s);
        r = {CMPL, 0, 0};
        return h;
    }

    // An unknown or already closed handle gives ERR with EDVR. A call already running through Sur
    // holds its own shared_ptr to the session, so closing does not free the Liens under it.
    ResultatGpib Fermer(int h) override {
        std::lock_guard g(m_);
        return sessions_.erase(h) != 0 ? ResultatGpib{CMPL, 0, 0} : ResultatGpib{ERR, EDVR, EBADF};
    }

    // Session takes and releases m_ before the lock below; std::mutex is not recursive. An
    // accepted option returns its former value in the second field. An out-of-range value or
    // unknown option gives EARG and changes nothing.
    ResultatGpib Configurer(int h, int option, int valeur) override {
        if (h == kCarte) return ConfigurerCarte(option, valeur);
        const auto s = Session(h);
        if (s == nullptr) return {ERR, EDVR, EBADF};
        std::lock_guard g(m_);
        int ancien = 0;
        switch (option) {
        case IbcPAD:
            if (!PadValide(valeur)) return {ERR, EARG, 0};
            ancien = s->pad;
            s->pad = valeur;
            break;
        case IbcSAD:
            if (!SadValide(valeur)) return {ERR, EARG, 0};
            ancien = s->sad;
            s->sad = valeur;
            break;
        case IbcTMO:
            if (valeur < TNONE || valeur > T1000s) return {ERR, EARG, 0};
            ancien = s->tmo;
            s->tmo = valeur;
            s->delai = SecondesDuCodeTmo(valeur);
            break;
        case IbcEOT:
            ancien = s->eot;
            s->eot = valeur != 0 ? 1 : 0;
            break;
        // Each of the three EOS flags is one bit of eos, set by any nonzero valeur and cleared by
        // zero. Bit returns 0 or 1 for the bit's state before the change.
        case IbcEOSrd: ancien = Bit(s->eos, REOS, valeur); break;
        case IbcEOSwrt: ancien = Bit(s->eos, XEOS, valeur); break;
        case IbcEOScmp: ancien = Bit(s->eos, BIN, valeur); break;
        case IbcEOSchar:
            if (valeur < 0 || valeur > 0xFF) return {ERR, EARG, 0};
            ancien = s->eos & 0xFF;
            // Only the low byte holds the EOS character, and the bits above it are preserved.
            // Example: eos 0x140A with valeur 0x0D becomes 0x140D, and 0x0A is returned.
            s->eos = (s->eos & ~0xFF) | valeur;
            break;
        case IbcREADDR:
        case IbcSPollTime:
        case IbcEndBitIsNormal:
        case IbcUnAddr: {
            // These options are kept per session so that a later set returns the previous value,
            // but no I/O path reads them. operator[] starts an unseen option at 0.
            int &v = s->autres[option];
            ancien = v;
            v = valeur;
            break;
        }
        default: return {ERR, EARG, 0};
        }
        return {CMPL, ancien, 0};
    }

    // The negated comparison rejects NaN as well as negative values. The exact seconds go into
    // delai, and tmo takes the code chosen by CodeTmoPourSecondes. A later Configurer of IbcTMO
    // therefore returns that code, not the exact value.
    ResultatGpib FixerDelai(int h, double secondes) override {
        const auto s = Session(h);
        if (s == nullptr) return {ERR, EDVR, EBADF};
        if (!(secondes >= 0.0)) return {ERR, EARG, 0};
        std::lock_guard g(m_);
        const int ancien = s->tmo;
        s->delai = secondes;
        s->tmo = CodeTmoPourSecondes(secondes);
        return {CMPL, ancien, 0};
    }

    ResultatGpib Ecrire(int h, const void *octets, long n) override {
        return Sur(h, [&](Appareil &a, const Liaison &l) {
            return a.Ecrire(static_cast<const char *>(octets), n, l);
        });
    }
    ResultatGpib Lire(int h, void *octets, long n) override {
        return Sur(h, [&](Appareil &a, const Liaison &l) {
            return a.Lire(static_cast<char *>(octets), n, l);
        });
    }
    ResultatGpib Effacer(int h) override {
        return Sur(h, [](Appareil &a, const Liaison &) { return a.Effacer(); });
    }
    ResultatGpib SerialPoll(int h, char *octet) override {
        return Sur(h, [&](Appareil &a, const Liaison &l) { return a.SerialPoll(octet, l); });
    }

    ResultatGpib Attendre(int h, int masque) override {
        if (h == kCarte) return AttendreCarte(masque);
        return Sur(h, [&](Appareil &a, const Liaison &l) { return a.Attendre(masque, l); });
    }

    // Sets the flag that every Liaison built from this session points at, then wakes the addressed
    // device so a call blocked in it can see the flag. It returns at once and does not wait for
    // that call to end.
    ResultatGpib Interrompre(int h) override {
        const auto s = Session(h);
        if (s == nullptr) return {ERR, EDVR, EBADF};
        s->abandon = true;
        AppareilDe(*s)->Reveiller();
        return {CMPL, 0, 0};
    }

    // False for an unknown handle. Also false when the addressed device, or Personne for an empty
    // address, has notificationRefusee in its defaults.
    bool NotificationPossible(int h) override {
        const auto s = Session(h);
        return s != nullptr && !AppareilDe(*s)->LireDefauts().notificationRefusee;
    }
    ResultatGpib EtatNotification(int h) override {
        const auto s = Session(h);
        if (s == nullptr) return {ERR, EDVR, EBADF};
        return AppareilDe(*s)->EtatNotification();
    }
    // Does nothing for an unknown handle.
    void AttendreChangement(int h, double secondesReelles) override {
        if (const auto s = Session(h)) AppareilDe(*s)->AttendreChangement(secondesReelles);
    }

private:
    // One open device handle. Its fields are guarded by m_, except abandon, which is atomic
    // because Interrompre sets it while another thread reads it through a Liaison.
    struct Liens {
        int pad = 0, sad = 0, tmo = T10s, eot = 1, eos = 0;
        double delai = 10.0;
        std::atomic<bool> abandon{false};
        std::map<int, int> autres;  // options accepted without effect here
    };

    static int Bit(int &eos, int bit, int valeur) {
        const int ancien = (eos & bit) != 0 ? 1 : 0;
        eos = valeur != 0 ? eos | bit : eos & ~bit;
        return ancien;
    }

    // The returned shared_ptr keeps the session alive for the caller even if Fermer erases it in
    // the meantime.
    std::shared_ptr<Liens> Session(int h) {
        std::lock_guard g(m_);
        const auto it = sessions_.find(h);
        return it != sessions_.end() ? it->second : nullptr;
    }

    // The address is read under m_ because Configurer may change it. The bus is searched again on
    // every call, so plugging or unplugging a device takes effect on the next operation of an
    // already open handle.
    std::shared_ptr<sim::Appareil> AppareilDe(const Liens &s) {
        int pad, sad;
        {
            std::lock_guard g(m_);
            pad = s.pad;
            sad = s.sad;
        }
        if (auto a = bus_->AppareilA(pad, sad)) return a;
        return personne_;
    }

    // Settings are copied into the Liaison under m_, and the device then runs with the lock
    // released. A long Lire or Attendre therefore does not block Configurer, Interrompre or other
    // handles. The abandon pointer stays valid because s, held here, keeps the session alive.
    template <class F>
    ResultatGpib Sur(int h, F &&f) {
        const auto s = Session(h);
        if (s == nullptr) return {ERR, EDVR, EBADF};
        Liaison l;
        {
            std::lock_guard g(m_);
            l.eot = s->eot;
            l.eos = s->eos;
            l.delai = s->delai;
        }
        l.abandon = &s->abandon;
        return f(*AppareilDe(*s), l);
    }

    // TMO, PAD and SAD get the same checks as on a session; the other listed options are accepted
    // as given. Every accepted option is stored. Options never set, and absent from carte_'s
    // initial map, report 0 as their former value.
    ResultatGpib ConfigurerCarte(int option, int valeur) {
        switch (option) {
        case IbcTMO:
            if (valeur < TNONE || valeur > T1000s) return {ERR, EARG, 0};
            break;
        case IbcPAD:
            if (!PadValide(valeur)) return {ERR, EARG, 0};
            break;
        case IbcSAD:
            if (!SadValide(valeur)) return {ERR, EARG, 0};
            break;
        case IbcEOT: case IbcPPC: case IbcAUTOPOLL: case IbcCICPROT: case IbcIRQ: case IbcSC:
        case IbcSRE: case IbcEOSrd: case IbcEOSwrt: case IbcEOScmp: case IbcEOSchar: case IbcPP2:
        case IbcTIMING: case IbcDMA: case IbcReadAdjust: case IbcWriteAdjust: case IbcSendLLO:
        case IbcPPollTime: case IbcEndBitIsNormal: case IbcUnAddr: case IbcHSCableLength:
        case IbcIst: case IbcRsv: case IbcLON:
            break;
        default: return {ERR, EARG, 0};
        }
        std::lock_guard g(m_);
        const auto it = carte_.find(option);
        const int ancien = it != carte_.end() ? it->second : 0;
        carte_[option] = valeur;
        return {CMPL | CIC, ancien, 0};
    }

    // ibwait on the board: SRQI while any device requests service.
    ResultatGpib AttendreCarte(int masque) {
        // Evaluated again on each loop turn and once more for the result, so SRQI reflects the bus
        // at the moment of return.
        const auto Srq = [&] {
            for (const auto &[adresse, appareil] : bus_->Appareils())
                if (appareil->DemandeService()) return true;
            return false;
        };
        // Used only if IbcTMO were missing. carte_ starts with T10s, so a stored value is normally
        // present.
        double delai = 10.0;
        {
            std::lock_guard g(m_);
            if (const auto it = carte_.find(IbcTMO); it != carte_.end())
                delai = SecondesDuCodeTmo(it->second);
        }
        // A deadline exists only when the mask asks for TIMO and the timeout is nonzero; otherwise
        // only an SRQ ends the wait. Example: a 3 s timeout at Secondes() 100 gives fin 103.
        const double fin = (masque & TIMO) != 0 && delai > 0.0 ? horloge::Secondes() + delai : kJamais;
        bool echeance = false;
        // Without SRQI in the mask there is no wait, and the result only reports the current SRQ
        // state.
        if ((masque & SRQI) != 0) {
            horloge::Attente attente;
            while (!Srq()) {
                const double maintenant = horloge::Secondes();
                if (maintenant >= fin) {
                    echeance = true;
                    break;
                }
                // When HorlogeFactice holds and a deadline exists, the real sleep length comes
                // from attente.Pas(fin). Otherwise the loop polls every 5 ms of real time.
                const double reel = horloge::HorlogeFactice() && fin != kJamais ? attente.Pas(fin) : 0.005;
                if (reel > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(reel));
            }
        }
        return {CMPL | CIC | (Srq() ? SRQI : 0) | (echeance ? TIMO : 0), 0, 0};
    }

    std::shared_ptr<Bus> bus_;
    // Answers for every empty address and is shared by all sessions of this board.
    const std::shared_ptr<Personne> personne_ = std::make_shared<Personne>();
    std::mutex m_;  // guards the sessions and their settings
    std::map<int, std::shared_ptr<Liens>> sessions_;
    // AttendreCarte reads its timeout from the IbcTMO entry here.
    std::map<int, int> carte_{{IbcTMO, T10s}, {IbcAUTOPOLL, 1}, {IbcSC, 1}};
    int prochain_ = 0;
};

}  // namespace

// Each call makes a separate board with its own sessions and handle numbers. Boards given the same
// Bus see the same devices.
std::shared_ptr<CarteGpib> NouvelleCarte(std::shared_ptr<Bus> bus) {
    return std::make_shared<CarteSimulee>(std::move(bus));
}

}  // namespace sim
