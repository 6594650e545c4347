// The reading cycle of a GPIB instrument whose measurements end by service request (the
// counters, the power meters, the multimeter): written once here, each instrument giving what is
// its own (its commands, how it writes them, how it reads and files a reply).
//
// - start: Armer makes operation complete request service, clears a request left over, arms the
//   notification and launches the first measurement, each step failing with its pop-up.
// - each notification: Servir ends the cycle on the error status alone; after a time-out without
//   a request it looks at the instrument through the fault watch (panne_gpib::Suivi::Surveiller),
//   whose verdict may be a request after all; on a request it makes the serial poll and hands
//   over to the instrument, which reads its reading, files it (LectureVoie) and launches the next
//   measurement (Conclure, or its own steps). The callback returns the mask read at its end.
//
// The readings go from the notification thread to the channel reads of the user-interface
// thread through LectureVoie, the one way to hand them over.
//
// A new one-channel instrument, in its private record `cycle_gpib::LectureVoie lecture;`,
// `panne_gpib::Suivi veille;` and its mask (RQS while running, 0 after stop), then:
//
//   start:    return cycle_gpib::Armer(ud, adresse, masque, Rappel, p, armement, p->activite);
//   Rappel:   return cycle_gpib::Servir(ud, ibsta, service, masque, manquer, [&](bool) {
//                 ... read the reply ...;
//                 cycle_gpib::Conclure(ud, p->veille, p->lecture.Classer(repondu, reponse), kMesure);
//             });
//   channel:  return p->lecture.Valeur();   numero: return p->lecture.Numero();
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "instruments/panne_gpib.h"
#include "platform/gpib.h"

namespace plugin {
class Activite;
}

namespace cycle_gpib {

// ---- the reading of a channel, handed across threads --------------------------------------

// The latest reading of a channel and its count. The notification callback writes them, the
// channel reads of the user-interface thread read them without a lock: each is stored and read
// whole, the value before the count moves on (the pair is not updated at once).
//
// The reading is kept in the object itself (a plugin's private record holds a LectureVoie), or in
// two fields it is made over, where a plugin's settings block keeps them (a counter's block
// stores its latest readings with its settings): then it is made where it is used,
// `LectureVoie(b.zone_memoire[k], b.numero_mesure[k]).Valeur()`.
class LectureVoie {
public:
    // No reading yet, kept here.
    LectureVoie() = default;
    // Kept in `valeur` and `numero`, which outlive the object.
    LectureVoie(double &valeur, std::uint32_t &numero) : valeur_(&valeur), numero_(&numero) {}
    // Over a value alone, for what only marks it missing or reads it: the count kept here.
    explicit LectureVoie(double &valeur) : valeur_(&valeur) {}
    LectureVoie(const LectureVoie &) = delete;
    LectureVoie &operator=(const LectureVoie &) = delete;

    double Valeur() const;
    std::uint32_t Numero() const;

    // No reading yet (init): a missing value, count 0.
    void Effacer() const;
    // A reading that did not come: a missing value, the count as it stands.
    void Manquer() const;
    // The new value; the count as it stands.
    void Fixer(double valeur) const;
    // The count + 1.
    void Compter() const;
    // The count back to 0, the value as it stands (a new run counts its readings from 0).
    void Recompter() const;

    // How the number of a reply is read: true, and the number in `valeur`, when the reply
    // begins with one.
    using Nombre = bool (*)(std::string_view reponse, double &valeur);
    static bool LireNombre(std::string_view reponse, double &valeur);  // nombres::LireReel

    // A text reply filed: none came (`repondu` false) is a missing value (SansReponse); one whose
    // number `lire` reads gives the value (Lue); any other keeps the previous value (Illisible).
    // The count is the caller's. What the reply came to, for the fault watch.
    panne_gpib::Issue Classer(bool repondu, std::string_view reponse, Nombre lire = LireNombre) const;

private:
    double propre_valeur_ = Manquante();
    std::uint32_t propre_numero_ = 0;
    double *valeur_ = &propre_valeur_;
    std::uint32_t *numero_ = &propre_numero_;

    static double Manquante();
};

// ---- start ----------------------------------------------------------------------------------

// How an instrument arms its cycle; each step is its own, in its own commands and writes.
struct Armement {
    // How its pop-ups name it: "fréquencemètre", "multimètre" (Windows-1252).
    const char *appareil;
    // The writes that make operation complete request service ("*ESE 1", "*SRE 32"): the
    // status of the last one.
    std::function<int(int ud)> valider;
    // What clears a request left over before the notification is armed (a serial poll, the
    // event register read off).
    std::function<void(int ud)> vider;
    // The first measurement: the status of its write.
    std::function<int(int ud)> lancer;
};

// start, in order: `valider`, `vider`, the notification armed (`rappel` with `ref`, mask
// `masque`, recorded in `activite`), `lancer`. Each failure shows its pop-up "Attention !!!":
// - `valider` refused: "Impossible d'initialiser l'interruption\nsur le <appareil>
//   d'identificateur " and the bus status (MontrerEchecBus); its status is returned;
// - the notification refused: "Impossible d'initialiser le <appareil>\nd'adresse <adresse>";
//   -1 is returned;
// - `lancer` refused: the notification disarmed again, then "Impossible de lancer une
//   mesure\nsur le <appareil> d'identificateur " and the status of the launch; that status is
//   returned.
// Otherwise the status of the launch.
int Armer(int ud, int adresse, int masque, GpibNotifyCallback_t rappel, void *ref, const Armement &a,
          plugin::Activite &activite);

// ---- each notification ----------------------------------------------------------------------

// How an instrument's callback opens.
struct Service {
    panne_gpib::Suivi &veille;   // the watch of its faults
    panne_gpib::Regard regard;   // how it is looked at after a time-out without a request
    const char *relance;         // the measurement the watch launches again when one is owed
    // The serial poll of a request made here; false: the instrument makes it itself, when it
    // chooses (it is told whether the watch has made one).
    bool sonder = true;
    // The error status alone is also answered by a serial poll before the cycle ends.
    bool sonder_erreur = false;
};

// A serial poll whose status byte is dropped.
void Sonder(int ud);

// A notification of the cycle, `ibsta` its status:
// - the error status alone: nothing (a serial poll when `s.sonder_erreur`), and 0: the cycle
//   ends;
// - a time-out without a request: after stop (`masque()` 0), 0; otherwise the instrument is
//   looked at (Suivi::Surveiller with `s.regard`, the measurement owed launched again with
//   `s.relance` after its events are read off). While no reading is coming, `manquer()`; unless
//   it requests service after all, `masque()`;
// - a request: the serial poll (when `s.sonder`).
// Then `lire(sonde)`, `sonde` true when the watch has made the serial poll: the instrument reads,
// files and relaunches. The result is `masque()` as the callback ends: a stop that lands while it
// runs ends the cycle with it.
template <class Masque, class Manquer, class Lire>
int Servir(int ud, int ibsta, const Service &s, Masque &&masque, Manquer &&manquer, Lire &&lire) {
    if (ibsta == ERR) {
        if (s.sonder_erreur) Sonder(ud);
        return 0;
    }
    const bool veille = panne_gpib::SansRequete(ibsta);
    if (veille) {
        if (masque() == 0) return 0;
        using panne_gpib::Constat;
        const char *relance = s.relance;
        const Constat constat =
            s.veille.Surveiller(ud, [ud, relance] { return panne_gpib::Relancer(ud, relance); }, s.regard);
        if (constat == Constat::SansMesure) manquer();
        if (constat != Constat::Demande) return masque();
    } else if (s.sonder) {
        Sonder(ud);
    }
    lire(veille);
    return masque();
}

// The end of a cycle whose reply came to `issue`: the next measurement `commande` launched, and
// both said through the watch (Suivi::Cycle: a launch that does not get through is owed and said).
void Conclure(int ud, panne_gpib::Suivi &veille, panne_gpib::Issue issue, const char *commande);

}  // namespace cycle_gpib
