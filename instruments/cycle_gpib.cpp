// The reading cycle of a GPIB instrument read by service request (see cycle_gpib.h).
#include "instruments/cycle_gpib.h"

#include <atomic>
#include <string>

#include "framework/plugin.h"
#include "gpib/nombres.h"
#include "instruments/echanges_gpib.h"
#include "platform/text.h"
#include "platform/toolbox.h"
#include "platform/ui.h"

namespace cycle_gpib {

// ---- the reading of a channel ---------------------------------------------------------------

static_assert(std::atomic_ref<double>::is_always_lock_free);
// Both checks make each load and store below lock-free, so the notification thread and the
// user-interface thread share a reading without either of them waiting on a lock.
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);

// NaN marks a missing reading; it is also the starting value of the reading kept in the object
// itself.
double LectureVoie::Manquante() { return NotANumber(); }

double LectureVoie::Valeur() const { return std::atomic_ref<double>(*valeur_).load(); }

std::uint32_t LectureVoie::Numero() const { return std::atomic_ref<std::uint32_t>(*numero_).load(); }

// The value goes missing before the count returns to 0, each step atomic on its own.
void LectureVoie::Effacer() const {
    Manquer();
    Recompter();
}

void LectureVoie::Manquer() const { Fixer(NotANumber()); }

void LectureVoie::Fixer(double valeur) const { std::atomic_ref<double>(*valeur_).store(valeur); }

// The count is unsigned: after 4294967295 it wraps to 0.
void LectureVoie::Compter() const { std::atomic_ref<std::uint32_t>(*numero_).fetch_add(1); }

void LectureVoie::Recompter() const { std::atomic_ref<std::uint32_t>(*numero_).store(0); }

bool LectureVoie::LireNombre(std::string_view reponse, double &valeur) {
    return nombres::LireReel(reponse, valeur) > 0;
}

// Three outcomes, the count untouched: no reply gives NaN and SansReponse; a reply such as
// "1.25E+00" that `lire` reads gives 1.25 and Lue; one it cannot read leaves the previous value
// and gives Illisible.
panne_gpib::Issue LectureVoie::Classer(bool repondu, std::string_view reponse, Nombre lire) const {
    if (!repondu) {
        Manquer();
        return panne_gpib::Issue::SansReponse;
    }
    double v = 0.0;
    if (!lire(reponse, v)) return panne_gpib::Issue::Illisible;
    Fixer(v);
    return panne_gpib::Issue::Lue;
}

// ---- start ----------------------------------------------------------------------------------

int Armer(int ud, int adresse, int masque, GpibNotifyCallback_t rappel, void *ref, const Armement &a,
          plugin::Activite &activite) {
    const std::string appareil = a.appareil;
    const int validation = a.valider(ud);
    if ((validation & ERR) != 0) {
        const std::string debut = "Impossible d'initialiser l'interruption\nsur le "_w + appareil + " d'identificateur ";
        echanges_gpib::MontrerEchecBus(debut.c_str(), ud);
        return validation;
    }
    // Cleared before arming, so that a request left over from an earlier run does not reach the
    // callback as a completed measurement.
    a.vider(ud);
    if ((ibnotify(ud, masque, rappel, ref) & ERR) != 0) {
        const std::string texte = "Impossible d'initialiser le "_w + appareil + "\nd'adresse " + std::to_string(adresse);
        MessagePopup("Attention !!!", texte.c_str());
        return -1;
    }
    activite.NotificationArmee(ud);
    const int lancement = a.lancer(ud);
    if ((lancement & ERR) != 0) {
        // Nothing comes of a measurement that did not start: no callback while the pop-up shows.
        const int sta = ibsta, err = iberr;
        const long cntl = ibcntl;
        // A mask of 0 disarms the notification.
        ibnotify(ud, 0, rappel, ref);
        activite.NotificationDesarmee(ud);
        FixerEtatGpib(sta, err, cntl);  // the pop-up shows the status of the launch, not of the disarming
        const std::string debut = "Impossible de lancer une mesure\nsur le " + appareil + " d'identificateur ";
        echanges_gpib::MontrerEchecBus(debut.c_str(), ud);
    }
    return lancement;
}

// ---- each notification ----------------------------------------------------------------------

void Sonder(int ud) {
    char octet = 0;
    // The poll clears the instrument's request; its status byte is not needed.
    ibrsp(ud, &octet);
}

void Conclure(int ud, panne_gpib::Suivi &veille, panne_gpib::Issue issue, const char *commande) {
    // The launch comes first, because Cycle needs to know whether it got through.
    const bool relancee = panne_gpib::Lancer(ud, commande);
    veille.Cycle(issue, relancee);
}

}  // namespace cycle_gpib
