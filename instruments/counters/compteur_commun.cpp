// What the counter plugins share (see compteur_commun.h).
#include "instruments/counters/compteur_commun.h"

#include <cstring>
#include <string>

#include "gpib/GLOBALES.h"
#include "gpib/HP5313XA.h"
#include "instruments/echanges_gpib.h"
#include "instruments/ouverture_gpib.h"
#include "platform/text.h"

namespace compteur {

namespace {

// Length given to the identity check, which looks for kModele in the reply to "*IDN?".
constexpr int kLongueurIdentite = 250;
// Size of the reply buffer in Interroger, so a reply is cut at 255 bytes.
constexpr int kLongueurLecture = 255;
// A view of a literal, so kModele.data() is null-terminated and can be handed on as a C string.
constexpr std::string_view kModele = "HEWLETT-PACKARD,5313";

}  // namespace

// ---- init ---------------------------------------------------------------------------------

void Marche::AuLiberer() { panne_gpib::Fermer(suivi, ud, activite); }

int Ouvrir(Marche &m, std::string_view nom, int adresse, const Ouverture &o, std::span<double> zones,
           std::span<std::uint32_t> numeros) {
    // The earlier descriptor goes offline before the readings are cleared, so no callback of an
    // earlier run can refill them afterwards.
    panne_gpib::Fermer(m.suivi, m.ud, m.activite);
    // Zones and counts are paired only up to the shorter span; the extra items of the longer span
    // are left as they are.
    for (std::size_t k = 0; k < zones.size() && k < numeros.size(); ++k)
        cycle_gpib::LectureVoie(zones[k], numeros[k]).Effacer();
    m.suivi.Preparer(nom, adresse);
    plugin::Activite &activite = m.activite;
    // On a failed opening, the retrait action takes the new descriptor offline through this
    // instance's activity, the one liberer later releases.
    const ouverture_gpib::Ouverture ouverture{
        .verifier_carte = o.verifier_carte,
        .absence = {.texte = o.sans_ecouteur},
        .identite = {.modele = kModele.data(), .longueur = kLongueurIdentite},
        .retrait = {.action = [&activite](int nouveau) { ouverture_gpib::Fermer(nouveau, activite); },
                    .avant_message = true},
    };
    // On success ouverture_gpib::Ouvrir leaves the new descriptor in m.ud and returns the board
    // descriptor; on failure it returns -1.
    return ouverture_gpib::Ouvrir(adresse, ouverture, m.ud);
}

int ReglerParPilote(int adresse, const Entrees &e) {
    char ressource[32];
    // For example, address 3 gives "GPIB::3".
    std::snprintf(ressource, sizeof ressource, "GPIB::%d", adresse);
    char chiffres[48];
    // For example, 4 digits give ":FREQ:ARM:STOP:DIG 4".
    std::snprintf(chiffres, sizeof chiffres, ":FREQ:ARM:STOP:DIG %d", e.digits);
    // The driver's booleans are ViBoolean (0 or 1): a value a damaged settings file gives falls
    // outside and the driver refuses it as an argument.
    const auto Booleen = [](int v) { return static_cast<ViBoolean>(v == 0 || v == 1 ? v : 2); };
    // A 0 or 1 passes unchanged and any other value becomes 2, so 5 becomes 2.
    const ViBoolean couplage = Booleen(e.couplage), impedance = Booleen(e.impedance),
                    attenuation = Booleen(e.attenuation), filtre = Booleen(e.filtre);

    ViSession session = VI_NULL;
    ViStatus resultat = VI_SUCCESS;
    // Runs the steps in order, as long as none has failed.
    const auto Etape = [&](const char *titre, bool visa, auto appel) {
        // A negative status is a failure: every later step is skipped, but the session is still
        // closed below.
        if (resultat < 0) return;
        const ViStatus statut = appel();
        if (statut == VI_SUCCESS) return;
        if (visa) analyse_msg_VI(titre, statut);
        else analyse_msg_freq(titre, statut);
        // A warning (positive status) is kept only while nothing was noted before, and a failure
        // replaces it, so warning, then failure, gives the failure.
        if (statut < 0 || resultat == VI_SUCCESS) resultat = statut;
    };
    // If init fails, the session stays VI_NULL and every later step is skipped.
    Etape("init", true, [&] { return hp5313xa_init(ressource, VI_FALSE, VI_TRUE, 1, &session); });
    Etape("reset", false, [&] { return hp5313xa_reset(session); });
    for (const char *commande : {"*CLS", "*SRE 0", "*ESE 0", ":FUNC 'FREQ 1'", ":FREQ:ARM:STAR:SOUR IMM",
                                 ":FREQ:ARM:STOP:SOUR DIG", static_cast<const char *>(chiffres),
                                 ":TRIG:COUN:AUTO OFF", "FORM:DATA ASCII"})
        Etape("writeInstrData", false, [&] { return hp5313xa_writeInstrData(session, commande); });
    // Both inputs get the same conditioning and trigger settings.
    for (const ViInt16 entree : {1, 2}) {
        Etape("inputCond", false,
              [&] { return hp5313xa_inputCond(session, entree, couplage, impedance, attenuation, filtre); });
        Etape("trigSens", false, [&] { return hp5313xa_trigSens(session, entree, 0, 50.0, attenuation, 1, 0); });
    }
    // VI_ATTR_TMO_VALUE is in milliseconds, so 2.5 s.
    Etape("Timeout", true, [&] { return viSetAttribute(session, VI_ATTR_TMO_VALUE, 2500); });
    hp5313xa_close(session);
    return resultat;
}

// ---- start ----------------------------------------------------------------------------------

int Armer(int ud, int adresse, int masque, GpibNotifyCallback_t rappel, void *ref, const Armement &a,
          plugin::Activite &activite) {
    const cycle_gpib::Armement armement{
        .appareil = "fréquencemètre"_w,
        .valider =
            [&a](int d) {
                // The status of "*ESE 1" is dropped; only that of "*SRE 32" counts as valider's
                // result.
                echanges_gpib::Ecrire(d, "*ESE 1", a.validations);
                return echanges_gpib::Ecrire(d, "*SRE 32", a.validations);
            },
        .vider =
            [&a](int d) {
                if (a.sondage) Sonder(d);
                ViderEvenements(d);
            },
        .lancer = [&a](int d) { return echanges_gpib::Ecrire(d, a.mesure, a.ecrire_mesure); },
    };
    return cycle_gpib::Armer(ud, adresse, masque, rappel, ref, armement, activite);
}

// ---- pieces of the callbacks ----------------------------------------------------------------

void Injoignable(Marche &m, std::span<double> voies) {
    m.suivi.Dire(panne_gpib::Issue::SansReponse);
    // Only the values become NaN; the counts keep their numbers.
    for (double &v : voies) cycle_gpib::LectureVoie(v).Manquer();
}

void Classer(Marche &m, double &zone, std::uint32_t &numero, const Lecture &lecture, bool lue,
             SansNombre sans_nombre) {
    const cycle_gpib::LectureVoie voie(zone, numero);
    // The value is set before the count is raised, and the fault state is reported last.
    voie.Fixer(ValeurApres(lecture, voie.Valeur(), sans_nombre));
    voie.Compter();
    using panne_gpib::Issue;
    const bool nombre = lecture.genre == Lecture::Genre::Nombre;
    // A failed read gives SansReponse whatever was parsed; a read with a number gives Lue; any
    // other read gives Illisible.
    m.suivi.Dire(!lue ? Issue::SansReponse : nombre ? Issue::Lue : Issue::Illisible);
}

Lecture Interroger(int ud, echanges_gpib::Terminaison fin, const char *question, bool *lue) {
    // The write's status is not checked: the reply is read even when the question did not get
    // through.
    echanges_gpib::Ecrire(ud, question, fin);
    char reponse[kLongueurLecture];
    const echanges_gpib::Lecture l = echanges_gpib::Lire(ud, reponse, kLongueurLecture);
    if (lue != nullptr) *lue = !l.echec;
    // Only the bytes the read reported are parsed, so the buffer needs no terminator.
    return AnalyserLecture({reponse, static_cast<std::size_t>(l.octets)});
}

void Relever(int ud, echanges_gpib::Terminaison fin, const char *question, Marche &m, double &zone,
             std::uint32_t &numero, SansNombre sans_nombre) {
    bool lue = false;
    const Lecture lecture = Interroger(ud, fin, question, &lue);
    Classer(m, zone, numero, lecture, lue, sans_nombre);
}

void Relancer(int ud, Marche &m) {
    // The launch is handed to the watch, which decides whether it counts as owed.
    m.suivi.Relancer([ud] { return panne_gpib::Lancer(ud, kLancement); });
}

cycle_gpib::Service Service(Marche &m, bool sonder) {
    return {.veille = m.suivi, .regard = {.ecoute = false, .sondage = true}, .relance = kLancement, .sonder = sonder};
}

bool Veiller(int ud, int masque, Marche &m, std::span<double> voies) {
    bool servir = false;
    // Servir runs as if a time-out had been notified (TIMO); its reading step only marks that a
    // request is waiting, and the caller serves it.
    cycle_gpib::Servir(
        ud, TIMO, Service(m), [masque] { return masque; }, [&m, voies] { Injoignable(m, voies); },
        [&servir](bool) { servir = true; });
    return servir;
}

}  // namespace compteur
