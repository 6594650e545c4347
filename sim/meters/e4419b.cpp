// The E4419B power meter on the simulated bus (see e4419b.h).
#include "sim/meters/e4419b.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <numbers>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "sim/banc.h"

namespace sim {

namespace {

// The ripple that Niveau adds is a sine of program time with this period, so a level repeats every
// 60 program seconds; at 15 s it is at its peak, base plus the full ondulation_.
constexpr double kPeriodeOndulation = 60.0;  // program seconds
// With averaging on and the automatic count, LancerMesure uses this count: at speed 20 a
// measurement then lasts 4 / 20 = 0.2 program seconds.
constexpr int kComptageAuto = 4;             // averaging count chosen by the automatic count

// The cast to unsigned char keeps std::toupper defined for characters with the high bit set.
std::string Majuscules(std::string_view s) {
    std::string r(s);
    for (char &c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// A frequency parameter: a number of hertz, or a number followed by HZ, KHZ, MHZ or GHZ.
bool LireFrequence(const scpi::Parametre &p, double &hertz) {
    // A plain number carries no unit and is taken as hertz.
    if (p.genre == scpi::Parametre::Genre::Nombre) {
        hertz = p.nombre;
        return true;
    }
    if (p.genre != scpi::Parametre::Genre::Mot) return false;
    const std::string t = Majuscules(p.texte);
    // std::from_chars rejects a leading '+', so it is skipped here.
    const char *debut = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
    double v = 0.0;
    // from_chars reads as much number as it can, and fin points at the unit: "1.5GHZ" gives 1.5
    // and "GHZ", so 1.5e9 Hz; lower-case units match too, since the text was upper-cased.
    const auto [fin, err] = std::from_chars(debut, t.data() + t.size(), v);
    if (err != std::errc{}) return false;
    const std::string_view unite(fin, static_cast<std::size_t>(t.data() + t.size() - fin));
    double facteur = 0.0;
    // A word with no unit after its number, or with any other suffix, is not a frequency.
    if (unite == "HZ") facteur = 1.0;
    else if (unite == "KHZ") facteur = 1e3;
    else if (unite == "MHZ") facteur = 1e6;
    else if (unite == "GHZ") facteur = 1e9;
    else return false;
    hertz = v * facteur;
    return true;
}

// The sensor of a channel list "(@1)" or "(@2)"; 0 when it names none.
int CapteurDeListe(const scpi::Parametre &p) {
    // Only these exact texts match; any other spelling gives 0, which CONFigure reports as error
    // -224.
    if (p.genre != scpi::Parametre::Genre::Mot) return 0;
    if (p.texte == "(@1)") return 1;
    if (p.texte == "(@2)") return 2;
    return 0;
}

}  // namespace

// The bench levels of both paths of each sensor are set before Reinitialiser, which keeps them,
// and Commandes then registers the handlers.
E4419B::E4419B() : Appareil488(kIdentite) {
    capteurs_[0].rf1 = -10.0;
    capteurs_[0].rf2 = -20.0;
    capteurs_[1].rf1 = -30.0;
    capteurs_[1].rf2 = -40.0;
    Reinitialiser();
    Commandes();
}

// ---- the bench ----------------------------------------------------------------------------

void E4419B::BrancherCapteur(int capteur, bool branche) {
    // Each bench setter takes the device lock so that a test thread can change the bench while
    // commands run; a sensor number other than 1 or 2 is ignored.
    std::lock_guard g(Verrou());
    if (capteur == 1 || capteur == 2) capteurs_[static_cast<std::size_t>(capteur - 1)].branche = branche;
}

void E4419B::FixerNiveaux(int capteur, double rf1, double rf2) {
    std::lock_guard g(Verrou());
    if (capteur != 1 && capteur != 2) return;
    capteurs_[static_cast<std::size_t>(capteur - 1)].rf1 = rf1;
    capteurs_[static_cast<std::size_t>(capteur - 1)].rf2 = rf2;
}

void E4419B::FixerLignes(int capteur, std::uint8_t lignes) {
    std::lock_guard g(Verrou());
    if (capteur == 1 || capteur == 2) capteurs_[static_cast<std::size_t>(capteur - 1)].lignes = lignes;
}

// The amplitude of the sinusoidal ripple added to every level, in the same unit as the levels.
void E4419B::FixerOndulation(double db) {
    std::lock_guard g(Verrou());
    ondulation_ = db;
}

// A non-empty text is sent as is for every valid FETC?, and it is not noted among the readings
// sent; an empty text brings back the formatted readings.
void E4419B::FixerReponseFetch(std::string texte) {
    std::lock_guard g(Verrou());
    reponseFetch_ = std::move(texte);
}

// Counts the measurements LancerMesure started, those that ended at once included.
int E4419B::Mesures() const {
    std::lock_guard g(Verrou());
    return mesures_;
}

// ---- settings and triggers (lock held) ------------------------------------------------------

void E4419B::Reinitialiser() {
    // After a reset, window n reads sensor n.
    for (std::size_t n = 0; n < fenetres_.size(); ++n) {
        fenetres_[n] = Fenetre{};
        fenetres_[n].capteur = static_cast<int>(n) + 1;
    }
    // The meter's settings of each sensor go back to their defaults, but what the test set on the
    // bench (connection, levels, switch lines) is kept.
    for (Capteur &c : capteurs_) {
        const Capteur banc = c;
        c = Capteur{};
        c.branche = banc.branche;
        c.rf1 = banc.rf1;
        c.rf2 = banc.rf2;
        c.lignes = banc.lignes;
    }
    // Dropping the *DDT text makes a trigger fire the BUS windows again.
    ddt_.clear();
    mesureEnCours_ = false;
    reprise_ = false;
}

// Path 2 when any port line in the sensor's mask is high: mask 0x10 with the port at 0x14 gives 2;
// with no port every line reads low, so path 1.
int E4419B::Chemin(const Capteur &c) const {
    const std::shared_ptr<RegistreParallele> port = RegistreParalleleDuBanc();
    const std::uint8_t lignes = port != nullptr ? port->Lire() : 0;
    return (lignes & c.lignes) != 0 ? 2 : 1;
}

// With rf1 = -10, a ripple of 1 and t = 15 s, path 1 gives -10 + 1 = -9.
double E4419B::Niveau(const Capteur &c) const {
    const double base = Chemin(c) == 2 ? c.rf2 : c.rf1;
    const double phase = 2.0 * std::numbers::pi * horloge::Secondes() / kPeriodeOndulation;
    return base + ondulation_ * std::sin(phase);
}

// A window takes a trigger only with INIT:CONT on and no measurement running; its level and path
// are taken now, so a later switch change does not alter this reading, and an unplugged sensor
// measures kNonNombre.
bool E4419B::DeclencherFenetre(int n) {
    Fenetre &f = fenetres_[static_cast<std::size_t>(n - 1)];
    if (!f.initiee || mesureEnCours_) return false;
    const Capteur &c = capteurs_[static_cast<std::size_t>(f.capteur - 1)];
    f.enMesure = true;
    f.aMesurer = c.branche ? Niveau(c) : kNonNombre;
    f.cheminAMesurer = Chemin(c);
    return true;
}

// The measurement lasts as long as its slowest window, count over speed: averaging 16 at speed 20
// gives 0.8 s; without averaging, speed 200 gives 0.005 s.
void E4419B::LancerMesure(bool declenchee) {
    if (!declenchee) {
        // When no window took the trigger, it is reported and nothing starts.
        Erreur(-211, "Trigger ignored");
        return;
    }
    double duree = 0.0;
    for (const Fenetre &f : fenetres_) {
        if (!f.enMesure) continue;
        const Capteur &c = capteurs_[static_cast<std::size_t>(f.capteur - 1)];
        const int comptage = !c.moyenne ? 1 : c.comptageAuto ? kComptageAuto : c.comptage;
        duree = std::max(duree, comptage / static_cast<double>(c.vitesse));
    }
    ++mesures_;
    // A trigger that *WAI held behind the measurement that has just ended went, in the meter's
    // own time, when that one ended, however late the bus looks at the meter again.
    const double maintenant = horloge::Secondes();
    // Example: the previous measurement ended at 10.0, this one lasts 0.2 and the bus looks at
    // 10.5, so fin is 10.2, already past.
    const double fin = (reprise_ ? instantReprise_ : maintenant) + duree;
    if (reprise_ && fin <= maintenant) {
        // Already over by now: what is held behind it goes on from its end.
        FinirMesure();
        // Moving the resumption instant to this end lets a chain of held triggers add up their
        // durations from the first end.
        instantReprise_ = fin;
        return;
    }
    mesureEnCours_ = true;
    finPrevue_ = fin;
    // The base is given only the time left until fin.
    DemarrerOperation(fin - maintenant);
}

void E4419B::Declencher() {
    bool declenchee = false;
    // Without *DDT a trigger fires every window whose source is BUS; with it, the stored text is
    // run instead, and only TRIGger1 and TRIGger2 commands in it are accepted, any other unit
    // giving error -113.
    if (ddt_.empty()) {
        for (int n = 1; n <= 2; ++n)
            if (fenetres_[static_cast<std::size_t>(n - 1)].source == "BUS") declenchee |= DeclencherFenetre(n);
    } else {
        static const scpi::Motif trig("TRIGger#[:SEQuence][:IMMediate]");
        for (const scpi::Unite &u : scpi::Analyser(ddt_)) {
            std::vector<int> suffixes;
            if (u.erreur != 0 || u.question || !trig.Correspond(u.chemin, suffixes)) {
                Erreur(-113);
                continue;
            }
            // A matched TRIGger with another suffix triggers nothing.
            if (suffixes.at(0) == 1 || suffixes.at(0) == 2) declenchee |= DeclencherFenetre(suffixes[0]);
        }
    }
    LancerMesure(declenchee);
}

// Stops one window; while another still measures, the measurement goes on, and when none does it
// ends now with no new reading, since FinirMesure is not called.
void E4419B::Abandonner(Fenetre &f) {
    f.enMesure = false;
    if (!mesureEnCours_) return;
    for (const Fenetre &autre : fenetres_)
        if (autre.enMesure) return;
    // No window measures any more: the measurement is over now, and what *WAI held behind it goes
    // on.
    mesureEnCours_ = false;
    // The end is now, so anything resumed after the abort counts from it and not from the planned
    // end.
    finPrevue_ = horloge::Secondes();
    DemarrerOperation(0.0);
}

// Each measuring window shows the level, sensor and path taken at its trigger and becomes valid
// for FETC?.
void E4419B::FinirMesure() {
    for (Fenetre &f : fenetres_) {
        if (!f.enMesure) continue;
        f.enMesure = false;
        f.valeur = f.aMesurer;
        f.capteurValeur = f.capteur;
        f.cheminValeur = f.cheminAMesurer;
        f.valide = true;
    }
    mesureEnCours_ = false;
}

// Keeping the planned end as the resumption instant lets LancerMesure start a trigger held behind
// this measurement from there.
void E4419B::OperationTerminee() {
    FinirMesure();
    // The commands held behind the measurement resume now, from its end.
    reprise_ = true;
    instantReprise_ = finPrevue_;
}

// No device bits are reported; the call only closes the resumption window.
std::uint8_t E4419B::BitsEtat() {
    // The status is looked at once the commands held behind a measurement have run: a trigger
    // after that is a new one, taken when it comes.
    reprise_ = false;
    return 0;
}

// Window suffixes are 1 or 2; anything else gives error -114 and null, which every caller checks.
E4419B::Fenetre *E4419B::FenetreDe(Appel &a) {
    const int n = a.Suffixe();
    if (n < 1 || n > 2) {
        a.Erreur(-114);
        return nullptr;
    }
    return &fenetres_[static_cast<std::size_t>(n - 1)];
}

E4419B::Capteur *E4419B::CapteurDe(Appel &a) {
    const int n = a.Suffixe();
    if (n < 1 || n > 2) {
        a.Erreur(-114);
        return nullptr;
    }
    return &capteurs_[static_cast<std::size_t>(n - 1)];
}

// ---- the command set ----------------------------------------------------------------------

void E4419B::Commandes() {
    // A setting of a window or of a sensor given as a boolean.
    const auto BooleenFenetre = [this](bool Fenetre::*champ) {
        // The setting changes only with a valid suffix, at most one parameter and a readable
        // boolean.
        return [this, champ](Appel &a) {
            bool v = false;
            if (Fenetre *f = FenetreDe(a); f && a.AuPlus(1) && a.Booleen(0, v)) f->*champ = v;
        };
    };
    const auto BooleenCapteur = [this](bool Capteur::*champ) {
        return [this, champ](Appel &a) {
            bool v = false;
            if (Capteur *c = CapteurDe(a); c && a.AuPlus(1) && a.Booleen(0, v)) c->*champ = v;
        };
    };

    // Only a string or block parameter is taken; *DDT with none gives -109, and the text is used
    // by Declencher at the next trigger.
    Commande("*DDT", [this](Appel &a) {
        if (!a.AuPlus(1)) return;
        if (a.NombreParametres() != 1) return a.Erreur(-109);
        const scpi::Parametre &p = a.Unite().parametres[0];
        if (p.genre != scpi::Parametre::Genre::Chaine && p.genre != scpi::Parametre::Genre::Bloc)
            return a.Erreur(-104);
        ddt_ = p.texte;
    });
    Commande(":STATus:DEVice:CONDition?", [this](Appel &a) {
        if (!a.AuPlus(0)) return;
        // Bit 1 is sensor 1 plugged in and bit 2 sensor 2: both give "+6".
        const int etat = (capteurs_[0].branche ? 2 : 0) | (capteurs_[1].branche ? 4 : 0);
        a.Repondre("+" + std::to_string(etat));
    });

    // The first parameter is not used; "CONF1 DEF,3,(@2)" makes window 1 read sensor 2 at
    // resolution 3, and any error leaves the window unchanged, since every check comes before the
    // first assignment.
    Commande("CONFigure#[:SCALar][:POWer][:AC]", [this](Appel &a) {
        Fenetre *f = FenetreDe(a);
        if (!f || !a.AuPlus(3)) return;
        int resolution = f->resolution;
        if (a.NombreParametres() > 1) {
            const scpi::Parametre &r = a.Unite().parametres[1];
            if (r.genre == scpi::Parametre::Genre::Nombre) {
                if (!a.Entier(1, resolution)) return;
                if (resolution < 1 || resolution > 4) return a.Erreur(-222);
            } else if (Majuscules(r.texte) != "DEF") {
                return a.Erreur(-224);
            }
        }
        int capteur = f->capteur;
        if (a.NombreParametres() > 2 && (capteur = CapteurDeListe(a.Unite().parametres[2])) == 0)
            return a.Erreur(-224);
        f->capteur = capteur;
        f->resolution = resolution;
        f->initiee = false;
        f->source = "IMM";
        f->delaiAuto = true;
        // The window's measurement stops and its reading turns stale, so FETC? gives -230 until a
        // new measurement ends.
        Abandonner(*f);
        f->valide = false;
    });
    Commande("ABORt#", [this](Appel &a) {
        if (Fenetre *f = FenetreDe(a); f && a.AuPlus(0)) Abandonner(*f);
    });
    // This is what arms a window for DeclencherFenetre.
    Commande("INITiate#:CONTinuous", BooleenFenetre(&Fenetre::initiee));
    Commande("TRIGger#[:SEQuence]:SOURce", [this](Appel &a) {
        Fenetre *f = FenetreDe(a);
        std::string mot;
        if (!f || !a.AuPlus(1) || !a.Mot(0, mot)) return;
        // Long and short forms store the same short spelling.
        static const std::pair<const char *, const char *> kSources[] = {
            {"BUS", "BUS"}, {"IMM", "IMM"}, {"IMMEDIATE", "IMM"}, {"HOLD", "HOLD"},
            {"EXT", "EXT"}, {"EXTERNAL", "EXT"}, {"INT1", "INT1"}, {"INTERNAL1", "INT1"},
            {"INT2", "INT2"}, {"INTERNAL2", "INT2"}};
        for (const auto &[mot_source, source] : kSources)
            if (mot == mot_source) {
                f->source = source;
                return;
            }
        a.Erreur(-224);
    });
    Commande("TRIGger#[:SEQuence]:DELay:AUTO", BooleenFenetre(&Fenetre::delaiAuto));
    Commande("TRIGger#[:SEQuence][:IMMediate]", [this](Appel &a) {
        // Triggers this window whatever its source; a window not initiated ends in error -211
        // through LancerMesure.
        if (FenetreDe(a) && a.AuPlus(0)) LancerMesure(DeclencherFenetre(a.Suffixe()));
    });
    Commande("UNIT#:POWer", [this](Appel &a) {
        Fenetre *f = FenetreDe(a);
        std::string mot;
        if (!f || !a.AuPlus(1) || !a.Mot(0, mot)) return;
        if (mot != "DBM" && mot != "W") return a.Erreur(-224);
        f->watts = mot == "W";
    });

    // The speed is readings per second, the divisor of the averaging count in LancerMesure.
    Commande("[SENSe#]:SPEed", [this](Appel &a) {
        Capteur *c = CapteurDe(a);
        int v = 0;
        if (!c || !a.AuPlus(1) || !a.Entier(0, v)) return;
        if (v != 20 && v != 40 && v != 200) return a.Erreur(-224);
        c->vitesse = v;
    });
    Commande("[SENSe#]:AVERage[:STATe]", BooleenCapteur(&Capteur::moyenne));
    Commande("[SENSe#]:AVERage:COUNt:AUTO", BooleenCapteur(&Capteur::comptageAuto));
    Commande("[SENSe#]:AVERage:SDETect", BooleenCapteur(&Capteur::detectionSaut));
    Commande("[SENSe#]:AVERage:COUNt", [this](Appel &a) {
        Capteur *c = CapteurDe(a);
        int v = 0;
        if (!c || !a.AuPlus(1) || !a.Entier(0, v)) return;
        // A count outside 1 to 1024 gives -222.
        if (v < 1 || v > 1024) return a.Erreur(-222);
        c->comptage = v;
        c->comptageAuto = false;  // a count given by hand ends the automatic count
    });
    const auto Frequence = [this](Appel &a) {
        Capteur *c = CapteurDe(a);
        if (!c || !a.AuPlus(1)) return;
        if (a.NombreParametres() != 1) return a.Erreur(-109);
        double hertz = 0.0;
        if (!LireFrequence(a.Unite().parametres[0], hertz)) return a.Erreur(-224);
        // The negated test also rejects a NaN.
        if (!(hertz >= 1e3 && hertz <= 1e12)) return a.Erreur(-222);
        c->frequence = hertz;
    };
    Commande("[SENSe#]:FREQuency[:CW]", Frequence);
    Commande("[SENSe#]:FREQuency:FIXed", Frequence);

    // dBm become watts as 10^(dBm/10)/1000, so -10 dBm gives 1e-4 W, sent as "+1.00000000E-04";
    // the value noted is that text read back, equal to what a reader of the answer gets.
    Commande("FETCh#[:SCALar][:POWer][:AC]?", [this](Appel &a) {
        Fenetre *f = FenetreDe(a);
        if (!f || !a.AuPlus(0)) return;
        if (!f->valide) return a.Erreur(-230, "Data corrupt or stale");
        if (!reponseFetch_.empty()) return a.Repondre(reponseFetch_);
        double v = f->valeur;
        if (f->watts && v != kNonNombre) v = std::pow(10.0, v / 10.0) / 1000.0;
        char texte[32];
        std::snprintf(texte, sizeof texte, "%+.8E", v);
        envoyees_.Noter({f->capteurValeur, f->cheminValeur, std::strtod(texte, nullptr)});
        a.Repondre(texte);
    });
}

std::vector<double> E4419B::LecturesEnvoyees() const { return LecturesEnvoyees(0, 0); }

// 0 for sensor or path matches any: (1, 2) keeps the readings of sensor 1 taken through path 2.
std::vector<double> E4419B::LecturesEnvoyees(int capteur, int chemin) const {
    std::vector<double> r;
    for (const Envoi &e : envoyees_.Lire())
        if ((capteur == 0 || e.capteur == capteur) && (chemin == 0 || e.chemin == chemin)) r.push_back(e.valeur);
    return r;
}

std::shared_ptr<Appareil> CreerE4419B() { return std::make_shared<E4419B>(); }

}  // namespace sim
