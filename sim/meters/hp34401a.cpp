// The simulated HP 34401A digital multimeter.
#include "sim/meters/hp34401a.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace sim {

namespace {

// Ceiling on stored readings: Initier puts error 531 when trigger count times sample count exceeds
// it, and MesureTerminee stops storing readings past it.
constexpr std::size_t kMemoire = 512;  // readings kept by :INIT
// Floor on the duration of one reading, and the duration of every continuity and diode reading.
constexpr double kDureeMin = 0.01;     // program seconds

// One measuring function: `motif` is the SCPI pattern appended to :CONFigure: and :MEASure:, and
// `court` is the key of the function in valeurs_, in reglages_.fonction and in the :CONFigure?
// reply. `gammeMin` is the range that MIN selects.
struct FonctionMultimetre {
    const char *motif;
    const char *court;
    double gammeMax;  // 0: takes no range
    double gammeMin;
};
// Order matters: FonctionDe returns the first entry whose short name matches, and falls back to
// entry 0, DC volts.
constexpr FonctionMultimetre kFonctions[] = {
    {"VOLTage[:DC]", "VOLT", 1000.0, 0.1},    {"VOLTage:AC", "VOLT:AC", 750.0, 0.1},
    {"VOLTage[:DC]:RATio", "VOLT:RAT", 1000.0, 0.1}, {"CURRent[:DC]", "CURR", 3.0, 0.01},
    {"CURRent:AC", "CURR:AC", 3.0, 1.0},      {"RESistance", "RES", 100e6, 100.0},
    {"FRESistance", "FRES", 100e6, 100.0},    {"FREQuency", "FREQ", 750.0, 0.1},
    {"PERiod", "PER", 750.0, 0.1},            {"CONTinuity", "CONT", 0.0, 0.0},
    {"DIODe", "DIOD", 0.0, 0.0},
};

// Linear lookup by short name; an unknown name yields DC volts rather than failing.
const FonctionMultimetre &FonctionDe(const std::string &court) {
    for (const FonctionMultimetre &f : kFonctions)
        if (court == f.court) return f;
    return kFonctions[0];
}

std::string Nr1(double v) {
    const long n = std::lround(v);
    return (n >= 0 ? "+" : "") + std::to_string(n);
}
std::string Nr3(double v) { return TexteNombre(v, 8, 2); }

// The first of `valeurs` (sorted) that is at least v, else the last one.
double Arrondir(double v, std::initializer_list<double> valeurs) {
    // The list must be non-empty and ascending. With {0.02, 0.2, 1, 10, 100}, 0.5 gives 1, 10
    // gives 10 and 150 gives 100.
    for (const double x : valeurs)
        if (v <= x) return x;
    return *(valeurs.end() - 1);
}

}  // namespace

Multimetre34401A::Multimetre34401A() : AppareilMesure("HEWLETT-PACKARD,34401A,0,11-5-2") {
    // Each function starts with a single value. Lecture keeps the last value of a deque, so these
    // values repeat for every reading.
    valeurs_ = {{"VOLT", {1.23456789}}, {"VOLT:AC", {0.5}},     {"VOLT:RAT", {1.0}},  {"CURR", {0.001}},
                {"CURR:AC", {0.0005}},  {"RES", {1000.0}},      {"FRES", {1000.0}},   {"FREQ", {1000.0}},
                {"PER", {0.001}},       {"CONT", {0.5}},        {"DIOD", {0.6}}};
    // The settings are set before the command tables are built.
    ReglagesParDefaut();
    CommandesMesure();
    CommandesReglages();
    CommandesMath();
    CommandesCalibration();
}

// ---- for tests ----------------------------------------------------------------------------

void Multimetre34401A::FixerValeurs(const std::string &fonction, std::vector<double> valeurs) {
    std::lock_guard g(Verrou());
    // An empty list is ignored, so the function keeps its previous values.
    if (valeurs.empty()) return;
    // The values are read front first; the last one stays and repeats once the others are used.
    valeurs_[fonction].assign(valeurs.begin(), valeurs.end());
}

void Multimetre34401A::FixerDureeLecture(double secondes) {
    std::lock_guard g(Verrou());
    // A negative duration lets DureeLecture compute it from the settings; zero or more overrides
    // that computation.
    dureeImposee_ = secondes;
}

void Multimetre34401A::FixerBornesAvant(bool avant) {
    std::lock_guard g(Verrou());
    bornesAvant_ = avant;
}

void Multimetre34401A::DeclencherExterne() {
    std::lock_guard g(Verrou());
    // This acts only while the meter waits for a trigger with source EXT; otherwise the call only
    // signals.
    if (attente_ && reglages_.source == "EXT") Demarrer();
    Signaler();
}

Multimetre34401A::Reglages Multimetre34401A::LireReglages() const {
    std::lock_guard g(Verrou());
    return reglages_;
}

bool Multimetre34401A::Bip() const {
    std::lock_guard g(Verrou());
    return bip_;
}

int Multimetre34401A::Bips() const {
    std::lock_guard g(Verrou());
    return bips_;
}

bool Multimetre34401A::CalibrationProtegee() const {
    std::lock_guard g(Verrou());
    return protegee_;
}

std::string Multimetre34401A::CodeSecurite() const {
    std::lock_guard g(Verrou());
    return code_;
}

std::string Multimetre34401A::TexteCalibration() const {
    std::lock_guard g(Verrou());
    return chaineCalibration_;
}

double Multimetre34401A::ValeurCalibration() const {
    std::lock_guard g(Verrou());
    return valeurCalibration_;
}

// ---- commands -----------------------------------------------------------------------------

bool Multimetre34401A::Configurer(Appel &a, const std::string &court) {
    const FonctionMultimetre &f = FonctionDe(court);
    // A function without a range (CONT, DIOD) takes no parameter; the others take at most a range
    // and a resolution.
    if (f.gammeMax == 0.0 && !a.AuPlus(0)) return false;
    if (!a.AuPlus(2)) return false;
    // The new settings are built on a copy and assigned only at the end, so a rejected parameter
    // leaves every setting unchanged.
    Reglages r = reglages_;
    r.fonction = court;
    r.gammeAuto = true;
    r.resolution = "DEF";
    if (a.NombreParametres() >= 1) {
        const scpi::Parametre &p = a.Unite().parametres[0];
        std::string mot = p.texte;
        for (char &c : mot) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (p.genre == scpi::Parametre::Genre::Nombre) {
            // The range must lie in [0, gammeMax], and the negated test also rejects NaN. For
            // example, CONF:CURR 5 puts -222 because DC current tops out at 3.
            if (!(p.nombre >= 0.0 && p.nombre <= f.gammeMax)) {
                a.Erreur(-222);
                return false;
            }
            r.gammeAuto = false;
            r.gamme = p.nombre;
        } else if (mot == "MIN" || mot == "MINIMUM" || mot == "MAX" || mot == "MAXIMUM") {
            r.gammeAuto = false;
            // The second letter tells MIN/MINIMUM from MAX/MAXIMUM: CONF:CURR:AC MIN sets range
            // 1.0, and MAX sets 3.0.
            r.gamme = mot[1] == 'I' ? f.gammeMin : f.gammeMax;
        } else if (mot != "AUTO" && mot != "DEF" && mot != "DEFAULT") {
            a.Erreur(-224);
            return false;
        }
    }
    if (a.NombreParametres() >= 2) {
        const scpi::Parametre &p = a.Unite().parametres[1];
        std::string mot = p.texte;
        for (char &c : mot) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A numeric resolution is kept as the text sent; a word is kept only if Mot matches it,
        // otherwise -224.
        if (p.genre == scpi::Parametre::Genre::Nombre) r.resolution = p.texte;
        else if (const std::string m = Mot(mot, {"MINimum", "DEFault", "MAXimum"}); !m.empty()) r.resolution = m;
        else {
            a.Erreur(-224);
            return false;
        }
    }
    // The resolution sets the integration time of the DC functions.
    const std::string cle = court == "VOLT:RAT" ? "VOLT" : court;
    // Only functions with an integration time are touched, with ratio sharing the key of DC volts.
    // MIN gives 100 NPLC, MAX gives 0.02, and DEF or a number gives 10. For example, CONF:VOLT
    // 10,MAX sets 0.02 NPLC, and DureeLecture gives 0.02/50 = 0.0004 s, raised to 0.01 s.
    if (r.nplc.count(cle) != 0) r.nplc[cle] = r.resolution == "MIN" ? 100.0 : r.resolution == "MAX" ? 0.02 : 10.0;
    // What :CONF sets besides.
    r.source = "IMM";
    r.delaiAuto = true;
    r.declenchements = r.echantillons = 1.0;
    r.math = false;
    // The measurement in progress and any wait for a trigger end before the new settings replace
    // the old ones.
    AbandonnerMesure();
    attente_ = false;
    reglages_ = std::move(r);
    return true;
}

void Multimetre34401A::CommandesMesure() {
    const auto Fetch = [this](Appel &a) {
        // Error -230 is put only when no measurement is in progress and no reading is stored.
        // Otherwise the reply text is built by the lambda when RepondreApresMesure calls it.
        if (!Mesure() && lectures_.empty()) return a.Erreur(-230);
        RepondreApresMesure(a, [this] { return TexteLectures(); });
    };
    const auto Read = [this, Fetch](Appel &a) {
        // With source BUS, READ? would wait on a trigger that the bus cannot send while the query
        // is pending, so it puts -214 instead.
        if (reglages_.source == "BUS") return a.Erreur(-214);  // Trigger deadlock
        AbandonnerMesure();
        attente_ = false;
        Initier();
        Fetch(a);
    };
    // Each function gets a :CONFigure: command and a :MEASure:...? query. The lambdas copy
    // `court`, so each keeps its own function.
    for (const FonctionMultimetre &f : kFonctions) {
        const std::string court = f.court;
        Ajouter(std::string(":CONFigure:") + f.motif, [this, court](Appel &a) { Configurer(a, court); });
        Ajouter(std::string(":MEASure:") + f.motif + "?", [this, court, Read](Appel &a) {
            // MEASure? runs READ? only when the configuration was accepted.
            if (Configurer(a, court)) Read(a);
        });
    }
    Ajouter(":CONFigure?", [this](Appel &a) {
        if (!a.AuPlus(0)) return;
        // The reply quotes the function, AUTO or the fixed range, and the resolution, for example
        // "VOLT AUTO,DEF".
        a.Repondre("\"" + reglages_.fonction + " " + (reglages_.gammeAuto ? std::string("AUTO") : Nr3(reglages_.gamme)) +
                   "," + reglages_.resolution + "\"");
    });
    Ajouter(":INITiate[:IMMediate]", [this](Appel &a) {
        if (a.AuPlus(0)) Initier();
    });
    Ajouter(":FETCh?", [Fetch](Appel &a) {
        if (a.AuPlus(0)) Fetch(a);
    });
    Ajouter(":READ?", [Read](Appel &a) {
        if (a.AuPlus(0)) Read(a);
    });
    Ajouter(":ABORt", [this](Appel &a) {
        if (!a.AuPlus(0)) return;
        AbandonnerMesure();
        attente_ = false;
    });
}

void Multimetre34401A::CommandesReglages() {
    ReglageMot(":TRIGger:SOURce", [this](Appel &) -> std::string & { return reglages_.source; },
               {"IMMediate", "BUS", "EXTernal"});
    // Setting an explicit delay turns the automatic delay off; the automatic delay counts as zero
    // in Initier and Demarrer.
    ReglageNombre(":TRIGger:DELay", [this](Appel &) -> double & { return reglages_.delai; }, 0.0, 3600.0, Nr3,
                  [this] { reglages_.delaiAuto = false; });
    ReglageBooleen(":TRIGger:DELay:AUTO", [this](Appel &) -> bool & { return reglages_.delaiAuto; });
    ReglageNombre(":TRIGger:COUNt", [this](Appel &) -> double & { return reglages_.declenchements; }, 1.0, 50000.0, Nr3);
    ReglageNombre(":SAMPle:COUNt", [this](Appel &) -> double & { return reglages_.echantillons; }, 1.0, 50000.0, Nr1);
    // Integration time and aperture, each function its own, rounded up to the instrument's steps.
    for (const auto &[motif, cle] : std::initializer_list<std::pair<const char *, const char *>>{
             {"[:SENSe]:VOLTage[:DC]:NPLCycles", "VOLT"}, {"[:SENSe]:CURRent[:DC]:NPLCycles", "CURR"},
             {"[:SENSe]:RESistance:NPLCycles", "RES"}, {"[:SENSe]:FRESistance:NPLCycles", "FRES"}}) {
        const std::string c = cle;
        // The NPLC setting is rounded up to the instrument's steps: 0.5 gives 1 and 15 gives 100.
        ReglageNombre(motif, [this, c](Appel &) -> double & { return reglages_.nplc[c]; }, 0.02, 100.0, Nr3,
                      [this, c] { reglages_.nplc[c] = Arrondir(reglages_.nplc[c], {0.02, 0.2, 1.0, 10.0, 100.0}); });
    }
    for (const auto &[motif, cle] : std::initializer_list<std::pair<const char *, const char *>>{
             {"[:SENSe]:FREQuency:APERture", "FREQ"}, {"[:SENSe]:PERiod:APERture", "PER"}}) {
        const std::string c = cle;
        // The aperture becomes the reading duration of FREQ and PER; it is rounded up, so 0.05
        // gives 0.1.
        ReglageNombre(motif, [this, c](Appel &) -> double & { return reglages_.ouverture[c]; }, 0.00001, 1.0, Nr3,
                      [this, c] { reglages_.ouverture[c] = Arrondir(reglages_.ouverture[c], {0.01, 0.1, 1.0}); });
    }
    ReglageMot("[:SENSe]:ZERO:AUTO", [this](Appel &) -> std::string & { return reglages_.zeroAuto; },
               {"OFF", "ON", "ONCE"}, [this] {
                   // ONCE is stored as OFF, so only ON doubles the reading duration in
                   // DureeLecture.
                   if (reglages_.zeroAuto == "ONCE") reglages_.zeroAuto = "OFF";
               });
    ReglageBooleen(":INPut:IMPedance:AUTO", [this](Appel &) -> bool & { return reglages_.impedanceAuto; });
    // The bandwidth is rounded up to 3, 20 or 200 Hz: 10 gives 20. DureeLecture turns these into 7
    // s, 1 s and 0.1 s per AC reading.
    ReglageNombre("[:SENSe]:DETector:BANDwidth", [this](Appel &) -> double & { return reglages_.bande; }, 3.0, 200.0,
                  Nr3, [this] { reglages_.bande = Arrondir(reglages_.bande, {3.0, 20.0, 200.0}); });
    ReglageBooleen("SYSTem:BEEPer:STATe", [this](Appel &) -> bool & { return bip_; });
    Ajouter("SYSTem:BEEPer[:IMMediate]", [this](Appel &a) {
        // Only counts the beeps, for Bips.
        if (a.AuPlus(0)) ++bips_;
    });
    ReglageBooleen(":DISPlay[:WINDow][:STATe]", [this](Appel &) -> bool & { return reglages_.affichage; });
    Ajouter(":DISPlay[:WINDow]:TEXT[:DATA]", [this](Appel &a) {
        if (!a.AuPlus(1)) return;
        // The checks run in order: a missing parameter puts -109, a parameter that is not a string
        // puts -104, and more than 12 characters put -223.
        if (a.NombreParametres() < 1) return a.Erreur(-109);
        const scpi::Parametre &p = a.Unite().parametres[0];
        if (p.genre != scpi::Parametre::Genre::Chaine) return a.Erreur(-104);
        if (p.texte.size() > 12) return a.Erreur(-223);  // Too much data
        reglages_.texte = p.texte;
    });
    Ajouter(":DISPlay[:WINDow]:TEXT[:DATA]?", [this](Appel &a) {
        if (a.AuPlus(0)) a.Repondre("\"" + reglages_.texte + "\"");
    });
    Ajouter(":DISPlay[:WINDow]:TEXT:CLEar", [this](Appel &a) {
        if (a.AuPlus(0)) reglages_.texte.clear();
    });
    Ajouter(":ROUTe:TERMinals?", [this](Appel &a) {
        // The reply follows FixerBornesAvant: FRON or REAR.
        if (a.AuPlus(0)) a.Repondre(bornesAvant_ ? "FRON" : "REAR");
    });
    Ajouter(":SYSTem:VERSion?", [](Appel &a) {
        if (a.AuPlus(0)) a.Repondre("1991.0");
    });
}

void Multimetre34401A::CommandesMath() {
    ReglageMot(":CALCulate:FUNCtion", [this](Appel &) -> std::string & { return reglages_.fonctionMath; },
               {"NULL", "AVERage", "DB", "DBM", "LIMit"});
    ReglageBooleen(":CALCulate:STATe", [this](Appel &) -> bool & { return reglages_.math; });
    ReglageNombre(":CALCulate:NULL:OFFSet", [this](Appel &) -> double & { return reglages_.decalageNul; }, -1.2e3,
                  1.2e8, Nr3);
    ReglageNombre(":CALCulate:DB:REFerence", [this](Appel &) -> double & { return reglages_.referenceDb; }, -200.0,
                  200.0, Nr3);
    ReglageNombre(":CALCulate:DBM:REFerence", [this](Appel &) -> double & { return reglages_.referenceDbm; }, 50.0,
                  8000.0, Nr3);
    ReglageNombre(":CALCulate:LIMit:UPPer", [this](Appel &) -> double & { return reglages_.limiteHaute; }, -1.2e8,
                  1.2e8, Nr3);
    ReglageNombre(":CALCulate:LIMit:LOWer", [this](Appel &) -> double & { return reglages_.limiteBasse; }, -1.2e8,
                  1.2e8, Nr3);
}

void Multimetre34401A::CommandesCalibration() {
    Ajouter(":CALibration:SECure:STATe", [this](Appel &a) {
        bool etat = false;
        std::string code;
        // The state and the code are both required, and the code must equal code_; a wrong code
        // puts -224 and leaves protection unchanged.
        if (!a.AuPlus(2) || !a.Booleen(0, etat) || !a.Mot(1, code)) return;
        if (code != code_) return a.Erreur(-224);
        protegee_ = etat;
    });
    Ajouter(":CALibration:SECure:STATe?", [this](Appel &a) {
        if (a.AuPlus(0)) a.Repondre(protegee_ ? "1" : "0");
    });
    Ajouter(":CALibration:SECure:CODE", [this](Appel &a) {
        std::string code;
        if (!a.AuPlus(1) || !a.Mot(0, code)) return;
        // The code can change only while unsecured, and at most 12 characters are accepted.
        if (protegee_) return a.Erreur(-203);  // Command protected
        if (code.size() > 12) return a.Erreur(-223);
        code_ = code;
    });
    Ajouter(":CALibration:STRing", [this](Appel &a) {
        if (!a.AuPlus(1)) return;
        if (a.NombreParametres() < 1) return a.Erreur(-109);
        const scpi::Parametre &p = a.Unite().parametres[0];
        if (p.genre != scpi::Parametre::Genre::Chaine) return a.Erreur(-104);
        // The parameter type is checked before protection, so a non-string gets -104 even while
        // the meter is secured; at most 40 characters are accepted.
        if (protegee_) return a.Erreur(-203);
        if (p.texte.size() > 40) return a.Erreur(-223);
        chaineCalibration_ = p.texte;
    });
    Ajouter(":CALibration:STRing?", [this](Appel &a) {
        if (a.AuPlus(0)) a.Repondre("\"" + chaineCalibration_ + "\"");
    });
    ReglageNombre(":CALibration:VALue", [this](Appel &) -> double & { return valeurCalibration_; }, -1.2e8, 1.2e8,
                  Nr3);
    Ajouter(":CALibration[:ALL]?", [this](Appel &a) {
        if (!a.AuPlus(0)) return;
        // While secured, the query puts -203, replies +1 and does not count the calibration;
        // otherwise it counts it and replies +0.
        if (protegee_) {
            a.Erreur(-203);
            return a.Repondre("+1");
        }
        ++calibrations_;
        a.Repondre("+0");
    });
    Ajouter(":CALibration:COUNt?", [this](Appel &a) {
        if (a.AuPlus(0)) a.Repondre(Nr1(calibrations_));
    });
}

// ---- measurements -------------------------------------------------------------------------

void Multimetre34401A::ReglagesParDefaut() {
    // Resets the settings, the wait, the remaining triggers and the stored readings; the test
    // values, calibration state and beeper are kept.
    reglages_ = Reglages{};
    attente_ = false;
    declenchementsRestants_ = 0;
    lectures_.clear();
}

double Multimetre34401A::DureeLecture() const {
    // A duration forced by FixerDureeLecture takes precedence over every function's own.
    if (dureeImposee_ >= 0.0) return dureeImposee_;
    const std::string &f = reglages_.fonction;
    if (f == "FREQ" || f == "PER") return reglages_.ouverture.at(f);
    // AC functions last according to the detector bandwidth: up to 3 Hz gives 7 s, up to 20 Hz
    // gives 1 s, and above that 0.1 s.
    if (f == "VOLT:AC" || f == "CURR:AC") return reglages_.bande <= 3.0 ? 7.0 : reglages_.bande <= 20.0 ? 1.0 : 0.1;
    if (f == "CONT" || f == "DIOD") return kDureeMin;
    const auto it = reglages_.nplc.find(f == "VOLT:RAT" ? "VOLT" : f);
    const double nplc = it != reglages_.nplc.end() ? it->second : 10.0;
    // DC duration is NPLC/50 s, doubled with autozero ON and floored at kDureeMin. For example, 10
    // NPLC gives 0.2 s, or 0.4 s with autozero ON; a missing key counts as 10 NPLC.
    return std::max(kDureeMin, nplc / 50.0 * (reglages_.zeroAuto == "ON" ? 2.0 : 1.0));
}

bool Multimetre34401A::Initier() {
    // Initiating while a measurement is in progress puts -213 and changes nothing.
    if (Mesure()) {
        Erreur(-213);  // Init ignored
        return false;
    }
    lectures_.clear();
    // Error 531 is only reported; initiation goes on, and MesureTerminee keeps the first kMemoire
    // readings.
    if (reglages_.declenchements * reglages_.echantillons > static_cast<double>(kMemoire))
        Erreur(531, "Insufficient memory");
    declenchementsRestants_ = static_cast<int>(reglages_.declenchements);
    if (reglages_.source == "IMM") {
        // Triggers follow one another at once: the whole set in one measurement.
        const double delai = reglages_.delaiAuto ? 0.0 : reglages_.delai;
        // One measurement covers every trigger. For example, 3 triggers of 2 samples at 0.2 s with
        // automatic delay last 3 × (0 + 2 × 0.2) = 1.2 s. Setting one remaining trigger makes
        // MesureTerminee count down to zero and not wait again.
        LancerMesure(reglages_.declenchements * (delai + reglages_.echantillons * DureeLecture()));
        declenchementsRestants_ = 1;
        attente_ = false;
    } else {
        // BUS and EXT sources wait; a trigger later calls Demarrer.
        Attendre();
    }
    return true;
}

void Multimetre34401A::Attendre() {
    attente_ = true;
    // The wait is started as an operation of length kJamais; Demarrer later starts a measurement
    // of one trigger's samples.
    LancerMesure(kJamais);
}

void Multimetre34401A::Declencher() {
    // *TRG counts only while waiting with source BUS; any other case puts -211.
    if (!attente_ || reglages_.source != "BUS") return Erreur(-211);  // Trigger ignored
    Demarrer();
}

void Multimetre34401A::Demarrer() {
    attente_ = false;
    const double delai = reglages_.delaiAuto ? 0.0 : reglages_.delai;
    LancerMesure(delai + reglages_.echantillons * DureeLecture());
}

double Multimetre34401A::Lecture() {
    // Unknown functions get an empty deque and read 0.0. A deque {1, 2, 3} yields 1, 2, 3, 3, 3...
    std::deque<double> &valeurs = valeurs_[reglages_.fonction];
    const double v = valeurs.empty() ? 0.0 : valeurs.front();
    if (valeurs.size() > 1) valeurs.pop_front();
    if (!reglages_.math) return v;
    const std::string &m = reglages_.fonctionMath;
    // This is the power of v across referenceDbm ohms, relative to 1 mW: v = 1 with 600 Ω gives
    // 10·log10(1/600/0.001) ≈ +2.22 dBm. DB subtracts the dB reference from it, and AVERage and
    // LIMit return the raw value.
    const double dbm = 10.0 * std::log10(v * v / reglages_.referenceDbm / 0.001);
    if (m == "NULL") return v - reglages_.decalageNul;
    if (m == "DBM") return dbm;
    if (m == "DB") return dbm - reglages_.referenceDb;
    return v;
}

void Multimetre34401A::MesureTerminee() {
    const bool toutEnUne = reglages_.source == "IMM";
    // Source IMM stores every trigger's samples in one go (3 triggers × 2 samples = 6 readings);
    // other sources store one trigger's samples.
    const double n = toutEnUne ? reglages_.declenchements * reglages_.echantillons : reglages_.echantillons;
    for (double i = 0; i < n; ++i) {
        const double v = Lecture();
        if (lectures_.size() < kMemoire) lectures_.push_back(v);
    }
    // While triggers remain, the meter waits again for the next one without ending the operation.
    if (--declenchementsRestants_ > 0) {
        attente_ = true;
        PoursuivreMesure(kJamais);
    }
}

std::string Multimetre34401A::TexteLectures() {
    std::string texte;
    for (std::size_t i = 0; i < lectures_.size(); ++i) {
        const std::string lecture = Nr3(lectures_[i]);
        // Each reading is noted as strtod parses its text, so envoyees_ holds what a reader of the
        // reply gets rather than the exact double.
        envoyees_.Noter(std::strtod(lecture.c_str(), nullptr));
        texte += (i > 0 ? "," : "") + lecture;
    }
    return texte;
}

std::shared_ptr<Appareil> CreerHp34401A() { return std::make_shared<Multimetre34401A>(); }

}  // namespace sim
