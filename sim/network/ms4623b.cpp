// The simulated Anritsu MS4623B (see ms4623b.h).
#include "sim/network/ms4623b.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <utility>

#include "platform/clock.h"

namespace sim {

namespace {

constexpr const char *kIdentite = "ANRITSU,MS4623B,000000,1.08";
// Upper bound that FixerBalayage clamps the point count to; a request for 0 points becomes 1, and
// one for 5000 becomes 1601.
constexpr int kPointsMax = 1601;
// Bit 3 of the extended event register. OperationTerminee sets it when a sweep ends;
// LancerBalayage and "HLD" clear it, and a serial poll clears the whole register.
constexpr std::uint8_t kBalayageTermine = 0x08;  // extended event register
// BitsEtat reports this bit only when the event register and its "IEM" mask share a set bit; for
// example, mask 8 and a finished sweep give 0x80.
constexpr std::uint8_t kResumeEvenements = 0x80; // status byte bit 7

// The device under test.
constexpr double kZ0 = 50.0;
constexpr double kResistance = 5.0;        // loss of the resonator (ohms)
// Scales the reactance in Reponse: with kZ0 = 50 and kResistance = 5, the factor is 50 × 105 =
// 5250 ohms per unit of detuning f/f0 − f0/f.
constexpr double kQCharge = 50.0;          // loaded quality factor
// Resonance() adds kDerive times a sine of period kPeriodeDerive, so the resonance swings between
// 1.998 GHz and 2.002 GHz and passes 2 GHz every 30 program seconds.
constexpr double kResonance = 2.0e9;       // Hz, drifting by kDerive over kPeriodeDerive
constexpr double kDerive = 2.0e6;
constexpr double kPeriodeDerive = 60.0;    // program seconds
// The gate in Reponse compares its limits against these two delays: a gate of [1e-9, 2e-9] keeps
// only the direct path, and [5e-9, 7e-9] keeps only the echo.
constexpr double kRetard = 1.5e-9;         // delay of the direct path through the lines (s)
constexpr double kRetardEcho = 6.0e-9;     // delay of the echo path (s)
// Echo amplitude added as a real number for S12 and S21; S11 and S22 use kEchoReflexion.
constexpr double kEchoTransmission = 0.02;
constexpr double kEchoReflexion = 0.03;

constexpr double kPi = std::numbers::pi;

// Unit phasor exp(−j2πfτ); for example, f = 2 GHz and tau = 1.5 ns give a phase of −6π, which is 1
// + 0j.
std::complex<double> Retard(double f, double tau) { return std::polar(1.0, -2.0 * kPi * f * tau); }

// "%e" keeps six decimals, so 1.5e-9 reads back as "1.500000e-09"; the gate and range queries
// answer with it.
std::string Nombre(double v) {
    char t[40];
    std::snprintf(t, sizeof t, "%e", v);
    return t;
}

}  // namespace

// Commands are registered before the first sweep starts, and continu_ starts true, so the analyser
// begins sweeping continuously at power-up.
MS4623B::MS4623B() : Appareil488(kIdentite) {
    Commandes();
    LancerBalayage();
}

std::shared_ptr<Appareil> CreerMS4623B() { return std::make_shared<MS4623B>(); }

// ---- for tests ----------------------------------------------------------------------------

MS4623B::Reglages MS4623B::LireReglages() const {
    std::lock_guard g(Verrou());
    return reglages_;
}

void MS4623B::FixerBalayage(double debut, double fin, int points) {
    std::lock_guard g(Verrou());
    debut_ = debut;
    fin_ = fin;
    points_ = std::clamp(points, 1, kPointsMax);
    // Dropping the trace makes its size differ from points_, so the next "OFD" measures the new
    // sweep instead of sending a trace on the old frequencies.
    mesure_.clear();
    Signaler();
}

void MS4623B::FixerDureeBalayage(double secondes) {
    std::lock_guard g(Verrou());
    // A negative duration becomes 0; LancerBalayage hands this value to DemarrerOperation.
    dureeBalayage_ = std::max(secondes, 0.0);
}

void MS4623B::FixerDureeRappel(double secondes) {
    std::lock_guard g(Verrou());
    dureeRappel_ = std::max(secondes, 0.0);
}

double MS4623B::Resonance() const {
    // Reads the program clock on every call, and Reponse calls it for each frequency point, so
    // measurements taken at different times see different resonances.
    return kResonance + kDerive * std::sin(2.0 * kPi * horloge::Secondes() / kPeriodeDerive);
}

int MS4623B::BalayagesTermines() const {
    std::lock_guard g(Verrou());
    return balayages_;
}

int MS4623B::Autoscales() const {
    std::lock_guard g(Verrou());
    return autoscales_;
}

std::optional<std::string> MS4623B::Fichier(const std::string &nom) const {
    std::lock_guard g(Verrou());
    // Nom uppercases names both when the disk commands store them and here, so "cal1" and "CAL1"
    // find the same file.
    const auto it = disque_.find(Nom(nom));
    if (it == disque_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> MS4623B::FichierSupprime(const std::string &nom) const {
    std::lock_guard g(Verrou());
    const auto it = supprimes_.find(Nom(nom));
    if (it == supprimes_.end()) return std::nullopt;
    return it->second;
}

std::string MS4623B::CalibrationRappelee() const {
    std::lock_guard g(Verrou());
    return calibration_;
}

void MS4623B::RemplacerReponse(const std::string &commande, std::string octets, bool fin) {
    std::lock_guard g(Verrou());
    // Replacements queue per command: each call adds one reply, and Repondre spends them in order,
    // one per query.
    remplacements_[Nom(commande)].emplace_back(std::move(octets), fin);
}

std::vector<std::string> MS4623B::TracesEnvoyees() const { return tracesEnvoyees_.Lire(); }

// ---- status and timing ------------------------------------------------------------------------

void MS4623B::Reinitialiser() {
    // Restores the measurement settings, continuous sweeping, and the event register and mask. The
    // sweep range, durations, disk and counters are kept, and a fresh sweep starts.
    reglages_ = {};
    continu_ = true;
    masqueEvenements_ = 0;
    evenements_ = 0;
    LancerBalayage();
}

void MS4623B::LancerBalayage() {
    // A recall still running is cut short by the sweep, so a "TXX?" waiting on it gets its "1"
    // here.
    if (tache_ == Tache::Rappel && reponseRappel_) {
        Emettre("1\n");  // the recall is over as the sweep takes its place
        reponseRappel_ = false;
    }
    // The sweep-complete bit is cleared at each start, so a status check sees only the end of this
    // sweep.
    evenements_ &= static_cast<std::uint8_t>(~kBalayageTermine);
    tache_ = Tache::Balayage;
    DemarrerOperation(dureeBalayage_);
}

void MS4623B::OperationTerminee() {
    // The task is taken and reset in one step. A sweep that "HLD" marked Aucune therefore measures
    // nothing, and a finished recall is not mistaken for a sweep.
    const Tache tache = std::exchange(tache_, Tache::Aucune);
    if (tache == Tache::Balayage) {
        Mesurer();
        ++balayages_;
        evenements_ |= kBalayageTermine;
    } else if (tache == Tache::Rappel && reponseRappel_) {
        Emettre("1\n");
        reponseRappel_ = false;
    }
    // In continuous mode each ended sweep or recall starts the next sweep; an abandoned one
    // (Aucune) does not.
    if (tache != Tache::Aucune && continu_) LancerBalayage();
}

std::uint8_t MS4623B::BitsEtat() {
    return (evenements_ & masqueEvenements_) != 0 ? kResumeEvenements : 0;
}

// A serial poll empties the whole extended event register, so bit 7 stays clear until the next
// sweep ends.
void MS4623B::ApresSerialPoll() { evenements_ = 0; }

// ---- the measurement --------------------------------------------------------------------------

std::vector<double> MS4623B::Frequences() const {
    std::vector<double> f(static_cast<std::size_t>(points_));
    for (int i = 0; i < points_; ++i)
        f[static_cast<std::size_t>(i)] = points_ > 1 ? debut_ + (fin_ - debut_) * i / (points_ - 1) : debut_;
    return f;
}

std::vector<double> MS4623B::Temps() const {
    // Time axis from "ZST" to "ZSP", spaced like Frequences with one value per sweep point; the
    // default range 0..0 gives all zeros.
    const double a = reglages_.plageDebut, b = reglages_.plageFin;
    std::vector<double> t(static_cast<std::size_t>(points_));
    for (int i = 0; i < points_; ++i)
        t[static_cast<std::size_t>(i)] = points_ > 1 ? a + (b - a) * i / (points_ - 1) : a;
    return t;
}

// The S-parameter at `f`: the direct path through the resonator and the echo, each kept only
// when its delay lies in [debutPorte, finPorte].
std::complex<double> MS4623B::Reponse(double f, double debutPorte, double finPorte) const {
    const double f0 = Resonance();
    // Reactance of the loaded series resonator, zero at f0. At resonance z = 5 ohms, so S21 =
    // 100/105 ≈ 0.952 and S11 = 5/105 ≈ 0.048.
    const double x = kQCharge * (2.0 * kZ0 + kResistance) * (f / f0 - f0 / f);
    const std::complex<double> z(kResistance, x);
    const bool transmission = reglages_.parametre == 12 || reglages_.parametre == 21;
    const std::complex<double> direct = transmission ? 2.0 * kZ0 / (2.0 * kZ0 + z) : z / (2.0 * kZ0 + z);
    const double echo = transmission ? kEchoTransmission : kEchoReflexion;
    // The bounds are inclusive. Without a gate, Mesurer passes ±infinity, so both paths count.
    const auto Garde = [&](double tau) { return tau >= debutPorte && tau <= finPorte; };
    std::complex<double> s;
    if (Garde(kRetard)) s += direct * Retard(f, kRetard);
    if (Garde(kRetardEcho)) s += echo * Retard(f, kRetardEcho);
    return s;
}

void MS4623B::Mesurer() {
    double debutPorte = -INFINITY, finPorte = INFINITY;
    // The gate applies only when it is on ("GON") and the domain is "FGT" or "TBP"; "GDS" does not
    // gate.
    if (reglages_.porte == Porte::Marche && reglages_.domaine != Domaine::Frequence) {
        debutPorte = reglages_.porteDebut;
        finPorte = reglages_.porteFin;
    }
    const std::vector<double> f = Frequences();
    std::vector<std::complex<double>> s(f.size());
    for (std::size_t k = 0; k < f.size(); ++k) s[k] = Reponse(f[k], debutPorte, finPorte);
    // The frequency domains keep the per-point S-parameters as they are; only "TBP" goes on to the
    // transform.
    if (reglages_.domaine != Domaine::Temps) {
        mesure_ = std::move(s);
        return;
    }
    // Band-pass time response over the range: the inverse transform of the windowed sweep.
    const std::size_t n = f.size();
    std::vector<double> w(n, 1.0);
    double somme = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        // Hann window over the sweep: zero at both ends and 1 in the middle. With one point w
        // stays 1, but with two points both weights are 0.
        if (n > 1) w[k] = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(k) / static_cast<double>(n - 1));
        somme += w[k];
    }
    const std::vector<double> t = Temps();
    mesure_.assign(t.size(), {});
    for (std::size_t m = 0; m < t.size(); ++m) {
        std::complex<double> h;
        // Multiplying by the conjugate, exp(+j2πft), undoes each path's delay, so the response
        // peaks where t[m] equals kRetard or kRetardEcho.
        for (std::size_t k = 0; k < n; ++k) h += w[k] * s[k] * std::conj(Retard(f[k], t[m]));
        // Dividing by the window sum makes a unit path seen at its exact delay give 1. When the
        // sum is 0, as with two points, h is left unscaled.
        mesure_[m] = somme > 0.0 ? h / somme : h;
    }
}

// The trace in the display format, as a block (two fields a point for the two-quantity formats).
std::string MS4623B::Trace() const {
    // Magnitudes are clamped at 1e-10 so the dB value is at least −200 rather than −infinity; a
    // gated-out trace of zeros reads −200.
    const auto dB = [](std::complex<double> s) { return 20.0 * std::log10(std::max(std::abs(s), 1e-10)); };
    const auto degres = [](std::complex<double> s) { return std::arg(s) * 180.0 / kPi; };
    std::vector<double> v;
    for (const std::complex<double> s : mesure_) {
        switch (reglages_.format) {
        case Format::LogMag: v.push_back(dB(s)); break;
        case Format::Phase: v.push_back(degres(s)); break;
        case Format::LinMag: v.push_back(std::abs(s)); break;
        // Smith sends only the real part, one field per point.
        case Format::Smith: v.push_back(s.real()); break;
        case Format::LogMagPhase:
            v.push_back(dB(s));
            v.push_back(degres(s));
            break;
        case Format::LinMagPhase:
            v.push_back(std::abs(s));
            v.push_back(degres(s));
            break;
        }
    }
    return Bloc(v);
}

// "#<n><length>" and one 19-character field per value.
std::string MS4623B::Bloc(const std::vector<double> &valeurs) {
    std::string charge;
    // Each "%18.10E," field is 19 characters, 18 plus the comma, e.g. "  1.0000000000E+00,".
    charge.reserve(valeurs.size() * 19);
    for (const double v : valeurs) {
        char champ[32];
        std::snprintf(champ, sizeof champ, "%18.10E,", v);
        charge += champ;
    }
    const std::string longueur = std::to_string(charge.size());
    // The header gives the digit count, then the length: 401 fields make 7619 bytes, giving
    // "#47619".
    return "#" + std::to_string(longueur.size()) + longueur + charge;
}

// The saved trace: its settings and point count in a text line, then per point the abscissa,
// the real and the imaginary part as little-endian doubles.
std::string MS4623B::FichierTrace() const {
    // Both tables are indexed by enum value, so they must follow the declared order of Format and
    // Domaine.
    static constexpr const char *kFormats[] = {"MAG", "PHA", "LIN", "SMI", "MPH", "LPH"};
    static constexpr const char *kDomaines[] = {"FQD", "FGT", "TBP"};
    const std::vector<double> x = reglages_.domaine == Domaine::Temps ? Temps() : Frequences();
    // Writes only as many points as both mesure_ and the axis hold.
    const std::size_t n = std::min(mesure_.size(), x.size());
    char entete[80];
    std::snprintf(entete, sizeof entete, "MS4623B S%d %s %s %zu\r\n", reglages_.parametre,
                  kFormats[static_cast<int>(reglages_.format)], kDomaines[static_cast<int>(reglages_.domaine)], n);
    std::string fichier = entete;
    const auto Double = [&fichier](double v) {
        unsigned char octets[8];
        std::memcpy(octets, &v, sizeof octets);
        // Bytes are reversed on big-endian hosts so the file is little-endian everywhere; each
        // point adds 24 bytes after the header line.
        if constexpr (std::endian::native == std::endian::big) std::reverse(octets, octets + 8);
        fichier.append(reinterpret_cast<const char *>(octets), sizeof octets);
    };
    for (std::size_t i = 0; i < n; ++i) {
        Double(x[i]);
        Double(mesure_[i].real());
        Double(mesure_[i].imag());
    }
    return fichier;
}

std::string MS4623B::Nom(const std::string &nom) {
    std::string n = nom;
    // Each character is cast to unsigned char before toupper, as <cctype> requires for negative
    // char values.
    for (char &c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n;
}

// A reply, unless a test replaced it: true when `texte` is what goes out.
bool MS4623B::Repondre(Appel &a, const std::string &commande, std::string texte) {
    auto it = remplacements_.find(commande);
    // An empty queue, once its replacements are spent, falls through to the real reply.
    if (it != remplacements_.end() && !it->second.empty()) {
        auto [octets, fin] = std::move(it->second.front());
        it->second.pop_front();
        // The replacement goes out through Emettre rather than the Appel, and the false return
        // tells callers not to record it; "OFD" relies on this.
        Emettre(octets, fin);
        return false;
    }
    a.Repondre(std::move(texte));
    return true;
}

// ---- the command set --------------------------------------------------------------------------

void MS4623B::Commandes() {
    const auto Reglage = [this](std::string_view motif, auto &&appliquer) {
        Commande(motif, [appliquer](Appel &a) {
            if (a.AuPlus(0)) appliquer();
        });
    };
    const auto Valeur = [this](std::string_view motif, double Reglages::*champ) {
        Commande(motif, [this, champ](Appel &a) {
            double v = 0.0;
            // A pointer to member lets one helper serve "GST", "GSP", "ZST" and "ZSP"; a value
            // that Nombre cannot read leaves the field unchanged.
            if (a.AuPlus(1) && a.Nombre(0, v)) reglages_.*champ = v;
        });
    };
    const auto Question = [this](std::string_view motif, auto &&texte) {
        // The reply name is the uppercased pattern, matching the keys RemplacerReponse stores, so
        // a test replacing "grf?" hits "GRF?".
        Commande(motif, [this, texte, nom = Nom(std::string(motif))](Appel &a) {
            if (a.AuPlus(0)) Repondre(a, nom, texte());
        });
    };
    const auto Nom_ = [](Appel &a, std::string &nom) {
        // The name must be a quoted string parameter; a missing or unquoted one raises −109 and
        // the command stops.
        if (a.NombreParametres() < 1 || a.Unite().parametres[0].genre != scpi::Parametre::Genre::Chaine) {
            a.Erreur(-109);
            return false;
        }
        nom = Nom(a.Unite().parametres[0].texte);
        return true;
    };

    // Domain, gate, range, display.
    Reglage("FQD", [this] { reglages_.domaine = Domaine::Frequence; });
    Reglage("FGT", [this] { reglages_.domaine = Domaine::FrequencePorte; });
    Reglage("TBP", [this] { reglages_.domaine = Domaine::Temps; });
    Reglage("GOF", [this] { reglages_.porte = Porte::Arret; });
    Reglage("GON", [this] { reglages_.porte = Porte::Marche; });
    Reglage("GDS", [this] { reglages_.porte = Porte::Affichage; });
    Valeur("GST", &Reglages::porteDebut);
    Valeur("GSP", &Reglages::porteFin);
    Valeur("ZST", &Reglages::plageDebut);
    Valeur("ZSP", &Reglages::plageFin);
    Commande("CH#", [](Appel &a) {
        // The suffix is not stored; only a channel above 4 raises −114.
        if (a.AuPlus(0) && a.Suffixe() > 4) a.Erreur(-114);
    });
    for (const int s : {11, 12, 21, 22})
        Reglage("S" + std::to_string(s), [this, s] { reglages_.parametre = s; });
    const std::pair<const char *, Format> formats[] = {
        {"MAG", Format::LogMag}, {"PHA", Format::Phase},       {"LIN", Format::LinMag},
        {"SMI", Format::Smith},  {"MPH", Format::LogMagPhase}, {"LPH", Format::LinMagPhase}};
    for (const auto &[motif, format] : formats) Reglage(motif, [this, f = format] { reglages_.format = f; });
    Reglage("ASC", [this] { ++autoscales_; });

    // Read-back.
    Question("GOF?", [this] { return std::to_string(static_cast<int>(reglages_.porte)); });
    Question("GST?", [this] { return Nombre(reglages_.porteDebut); });
    Question("GSP?", [this] { return Nombre(reglages_.porteFin); });
    Question("ZST?", [this] { return Nombre(reglages_.plageDebut); });
    Question("ZSP?", [this] { return Nombre(reglages_.plageFin); });
    Question("GRF?", [this] {
        // Maps the Format order to the analyser's codes; for example, LinMag at index 2 answers
        // 10.
        static constexpr int kCodes[] = {1, 2, 10, 4, 3, 11};
        return std::to_string(kCodes[static_cast<int>(reglages_.format)]);
    });
    Question("TDX?", [this] {
        // Temps at index 2 answers 4.
        static constexpr int kCodes[] = {0, 1, 4};
        return std::to_string(kCodes[static_cast<int>(reglages_.domaine)]);
    });
    Question("SXX?", [this] { return std::to_string(reglages_.parametre); });

    // Sweeps and traces.
    Commande("ONCP", [this](Appel &a) {
        if (a.AuPlus(0)) Repondre(a, "ONCP", std::to_string(points_));
    });
    Reglage("HLD", [this] {
        continu_ = false;
        evenements_ &= static_cast<std::uint8_t>(~kBalayageTermine);
        // A running sweep is marked Aucune and its operation restarted with zero duration. When
        // that ends, OperationTerminee sees Aucune, so it neither measures nor chains another
        // sweep.
        if (tache_ == Tache::Balayage) {
            tache_ = Tache::Aucune;  // abandoned: its end measures nothing
            DemarrerOperation(0.0);
        }
    });
    // A sweep in progress is restarted; with continu_ false, only this sweep runs.
    Reglage("TRS", [this] { LancerBalayage(); });
    Reglage("WFS", [] {});
    Commande("IEM", [this](Appel &a) {
        int v = 0;
        // Only the low 8 bits of the mask are kept; "IEM 264" gives 8.
        if (a.AuPlus(1) && a.Entier(0, v)) masqueEvenements_ = static_cast<std::uint8_t>(v & 0xFF);
    });
    Commande("OFD", [this](Appel &a) {
        if (!a.AuPlus(0)) return;
        // Measures on demand when no trace matches the point count, e.g. after FixerBalayage or
        // before the first sweep ends.
        if (mesure_.size() != static_cast<std::size_t>(points_)) Mesurer();
        std::string trace = Trace();
        // A replaced reply is not noted, so TracesEnvoyees holds only the traces really sent.
        if (!Repondre(a, "OFD", trace)) return;
        tracesEnvoyees_.Noter(std::move(trace));
    });
    Commande("OFV", [this](Appel &a) {
        if (a.AuPlus(0)) Repondre(a, "OFV", Bloc(Frequences()));
    });
    Commande("OTV", [this](Appel &a) {
        if (a.AuPlus(0)) Repondre(a, "OTV", Bloc(Temps()));
    });

    // Disk and calibration.
    Commande("DISKWR", [this, Nom_](Appel &a) {
        std::string nom;
        if (!a.AuPlus(2) || !Nom_(a, nom)) return;
        // The second parameter must be a block; its payload is stored as is, replacing any file of
        // that name.
        if (a.NombreParametres() < 2 || a.Unite().parametres[1].genre != scpi::Parametre::Genre::Bloc)
            return a.Erreur(-109);
        disque_[nom] = a.Unite().parametres[1].texte;
    });
    Commande("RECALL", [this, Nom_](Appel &a) {
        std::string nom;
        if (!a.AuPlus(1) || !Nom_(a, nom)) return;
        if (disque_.count(nom) == 0) return a.Erreur(-256, "File name not found");
        calibration_ = nom;
        // The Rappel task takes the sweep's place, so a sweep in progress ends without measuring;
        // continuous sweeping resumes once the recall ends.
        tache_ = Tache::Rappel;
        DemarrerOperation(dureeRappel_);
    });
    Commande("TXX?", [this](Appel &a) {
        if (!a.AuPlus(0)) return;
        // The reply is deferred: OperationTerminee or LancerBalayage sends "1" when the recall
        // ends.
        if (tache_ == Tache::Rappel) reponseRappel_ = true;  // answered when the recall ends
        else a.Repondre("1");
    });
    Commande("SAVE", [this, Nom_](Appel &a) {
        std::string nom;
        if (!a.AuPlus(1) || !Nom_(a, nom)) return;
        // Measures first if no trace exists yet, so a save before the first sweep ends still holds
        // points.
        if (mesure_.empty()) Mesurer();
        disque_[nom] = FichierTrace();
    });
    Commande("DISKRD", [this, Nom_](Appel &a) {
        std::string nom;
        if (!a.AuPlus(1) || !Nom_(a, nom)) return;
        const auto it = disque_.find(nom);
        if (it == disque_.end()) return a.Erreur(-256, "File name not found");
        const std::string longueur = std::to_string(it->second.size());
        // Same header as Bloc, but around the raw file bytes; a 30-byte file gives "#230".
        Repondre(a, "DISKRD", "#" + std::to_string(longueur.size()) + longueur + it->second);
    });
    Commande("DEL", [this, Nom_](Appel &a) {
        std::string nom;
        if (!a.AuPlus(1) || !Nom_(a, nom)) return;
        const auto it = disque_.find(nom);
        if (it == disque_.end()) return a.Erreur(-256, "File name not found");
        // A deleted file is kept under its name in supprimes_, overwriting any earlier deletion of
        // that name.
        supprimes_[nom] = std::move(it->second);
        disque_.erase(it);
    });

    // Accepted without effect on the measurement.
    Question("OID", [] { return std::string("MS4623B,000000,1.08"); });
    for (const char *motif : {"LSB", "PDT0", "PDT1", "TIN", "RTL"}) Reglage(motif, [] {});
    Commande("ILM", [](Appel &a) {
        int v = 0;
        // The integer is read only to check the parameter; its value is discarded.
        if (a.AuPlus(1)) a.Entier(0, v);
    });
}

}  // namespace sim
