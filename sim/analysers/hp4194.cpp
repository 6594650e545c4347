// The simulated HP 4194A gain-phase analyser (see hp4194.h).
#include "sim/analysers/hp4194.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <optional>

#include "platform/clock.h"

namespace sim {

namespace {

// A decimal number, the whole text (a leading '+' allowed).
std::optional<double> Nombre(std::string_view texte) {
    // One leading '+' is dropped and a second one refuses the text, so "+5" gives 5 and "++5"
    // nothing; a text that is empty once stripped is refused as well.
    if (!texte.empty() && texte.front() == '+') texte.remove_prefix(1);
    if (texte.empty() || texte.front() == '+') return std::nullopt;
    double v = 0.0;
    const auto [fin, ec] = std::from_chars(texte.data(), texte.data() + texte.size(), v,
                                           std::chars_format::general);
    // The number must use up the whole text and be finite, so "12k" is refused, "inf" and "nan"
    // parse but are refused, and "1e999" fails in from_chars.
    if (ec != std::errc() || fin != texte.data() + texte.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Seconds a point takes for each integration time ITM1..ITM3.
constexpr double kSecondesParPoint[] = {0.5e-3, 5e-3, 20e-3};

// Appends `valeur` most significant byte first.
template <class T>
void GrosBout(std::string &s, T valeur) {
    using Entier = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                                      std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint16_t>>;
    // The bit pattern is read as an unsigned integer of the same size, so a float yields 4 bytes
    // and a double 8; a uint16_t of 0x0C88 appends 0x0C and then 0x88.
    const auto bits = std::bit_cast<Entier>(valeur);
    for (int i = static_cast<int>(sizeof(T)) - 1; i >= 0; --i)
        s.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

}  // namespace

// Before any sweep, A and B hold 401 zeros and X holds the frequencies of the power-on settings,
// so a trace query has a full reply from the start.
Hp4194::Hp4194() {
    a_.assign(static_cast<std::size_t>(r_.points), 0.0);
    b_ = a_;
    x_ = Frequences(r_);
}

// ---- for tests ------------------------------------------------------------------------------

void Hp4194::FixerCoupure(double hz) {
    // The lock stops a test thread from changing the corner frequency while the bus side is
    // computing a sweep from it.
    std::lock_guard g(Verrou());
    coupure_ = hz;
}

double Hp4194::Coupure() const {
    std::lock_guard g(Verrou());
    return coupure_;
}

void Hp4194::FixerPannes(const Pannes &pannes) {
    std::lock_guard g(Verrou());
    pannes_ = pannes;
}

Hp4194::Reglages Hp4194::LireReglages() {
    std::lock_guard g(Verrou());
    Signaler();  // up to now on the program's clock
    return r_;
}

int Hp4194::Balayages() {
    std::lock_guard g(Verrou());
    Signaler();
    return balayages_;
}

bool Hp4194::Balaie() {
    std::lock_guard g(Verrou());
    Signaler();
    return balaie_;
}

std::vector<std::string> Hp4194::Refusees() const {
    std::lock_guard g(Verrou());
    return refusees_;
}

// At f = fc, x = 1 and the gain is -10 log10 2, about -3.01 dB; at f = 10 fc it is -10 log10 101,
// about -20.04 dB.
double Hp4194::Gain(double f, double fc) {
    const double x = f / fc;
    return -10.0 * std::log10(1.0 + x * x);
}

// At f = fc the phase is -45 degrees, and it tends to -90 as f grows.
double Hp4194::Phase(double f, double fc) { return -std::atan(f / fc) * 180.0 / std::numbers::pi; }

std::vector<double> Hp4194::Frequences(const Reglages &r) {
    const int n = r.points;
    std::vector<double> f(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // With one point, t is 0 and only the start frequency is produced.
        const double t = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
        // A logarithmic sweep needs both ends positive, otherwise it falls back to linear; from
        // 100 to 10000 Hz in 3 points, logarithmic gives 100, 1000, 10000 and linear gives 100,
        // 5050, 10000.
        f[static_cast<std::size_t>(i)] = r.lineaire == 2 && r.start > 0.0 && r.stop > 0.0
                                             ? r.start * std::pow(r.stop / r.start, t)
                                             : r.start + (r.stop - r.start) * t;
    }
    // A downward sweep lists the same frequencies in reverse, so X stays paired index by index
    // with A and B.
    if (r.sens == 2) std::reverse(f.begin(), f.end());
    return f;
}

double Hp4194::Duree(const Reglages &r) {
    // The clamp keeps the table index in 0..2; 401 points at ITM2 (5 ms) with NOA=4 last 401 x
    // 0.005 x 4 = 8.02 s.
    const int itm = std::clamp(r.integration, 1, 3);
    return r.points * kSecondesParPoint[itm - 1] * r.moyennes;
}

// ---- messages -------------------------------------------------------------------------------

void Hp4194::Recu(std::string_view octets, bool fin) {
    // A new message discards a reply left unread.
    if (entree_.empty()) {
        // An empty entree_ means the previous message has ended, so its pending output and any
        // delayed trace reply are dropped, and pret_ is reset so Avancer does not send it later.
        ViderSortie();
        differee_.clear();
        pret_ = kJamais;
    }
    // Bytes may come in several calls; entree_ gathers them until a line feed ends the message.
    for (const char c : octets) {
        if (c == '\n') {
            Executer(entree_);
            entree_.clear();
        } else {
            entree_ += c;
        }
    }
    if (fin) {
        // END executes whatever is left; after a trailing line feed that is an empty message,
        // which Unite ignores.
        Executer(entree_);
        entree_.clear();
    }
}

// Blanks and NULs are removed and letters upper-cased before the split, so " nop = 201 ; swtrg"
// yields the units "NOP=201" and "SWTRG".
void Hp4194::Executer(std::string_view message) {
    std::string unite;
    for (const char c : message) {
        if (c == ';') {
            Unite(std::move(unite));
            unite.clear();
        } else if (!std::isspace(static_cast<unsigned char>(c)) && c != '\0') {
            unite += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    Unite(std::move(unite));
}

void Hp4194::Refuser(std::string unite) {
    refusees_.push_back(std::move(unite));
    // The error bit stays set until a serial poll clears it, and Actualiser raises a request if
    // the mask includes it.
    stb_ |= kErreur;
}

void Hp4194::Unite(std::string u) {
    if (u.empty()) return;
    // Queries.
    if (u == "A?" || u == "B?" || u == "X?") {
        // Queries report the last completed sweep, not the one in progress, because a_, b_ and x_
        // change only in TerminerBalayage.
        Repondre(Trace(u[0] == 'A' ? a_ : u[0] == 'B' ? b_ : x_), true);
        return;
    }
    if (u == "STB?") {
        // Bit 6 is not kept in stb_; it is added from whether a request is raised at the moment of
        // the query.
        Repondre(std::to_string(stb_ | (Requete() ? 0x40 : 0)) + "\r\n", false);
        return;
    }
    if (u == "ID?") {
        Repondre("HP4194A\r\n", false);
        return;
    }
    if (u == "SWTRG") {
        Declencher();
        return;
    }
    // NAME=value.
    if (const auto egal = u.find('='); egal != std::string::npos) {
        const std::string nom = u.substr(0, egal);
        const std::optional<double> v = Nombre(std::string_view(u).substr(egal + 1));
        // A value that does not parse refuses the whole unit; a negative or out-of-range value
        // falls through to the final else and is refused too.
        if (!v) return Refuser(std::move(u));
        if (nom == "START" && *v >= 0.0) r_.start = *v;
        else if (nom == "STOP" && *v >= 0.0) r_.stop = *v;
        else if (nom == "CENTER" && *v >= 0.0) {
            // The center moves, the span stays, narrowed if the start would fall below 0 Hz.
            const double demi = std::min((r_.stop - r_.start) / 2.0, *v);
            // Start 100 and stop 1100 give a half span of 500; CENTER=300 caps it at 300, so the
            // sweep becomes 0 to 600 Hz.
            r_.start = *v - demi;
            r_.stop = *v + demi;
        } else if (nom == "SPAN" && *v >= 0.0) {
            const double centre = (r_.start + r_.stop) / 2.0;
            // Start 1000 and stop 3000 put the center at 2000; SPAN=6000 caps the half span at
            // 2000, so the sweep becomes 0 to 4000 Hz.
            const double demi = std::min(*v / 2.0, centre);
            r_.start = centre - demi;
            r_.stop = centre + demi;
        } else if (nom == "NOP" && *v >= 2.0 && *v <= kPointsMax) {
            // The range is checked before rounding, so 200.6 becomes 201 while 401.4 is refused;
            // the traces change size only when the next sweep ends.
            r_.points = static_cast<int>(std::lround(*v));
        } else if (nom == "NOA" && *v >= 1.0 && *v <= 256.0 && std::has_single_bit(static_cast<unsigned>(*v)) &&
                   *v == std::floor(*v)) {
            // The range check comes before the cast to unsigned, and the floor test refuses values
            // such as 4.5, which would otherwise truncate to a power of two.
            r_.moyennes = static_cast<int>(*v);
        } else if (nom == "OSC" && *v >= 0.0 && *v <= 1.2) {
            r_.osc = *v;
        } else {
            Refuser(std::move(u));
        }
        return;
    }
    // Mnemonic and a number: FNC2, ITM3, RQS2...
    std::size_t k = 0;
    while (k < u.size() && std::isalpha(static_cast<unsigned char>(u[k]))) ++k;
    const std::string nom = u.substr(0, k);
    int n = -1;
    const auto [fin, ec] = std::from_chars(u.data() + k, u.data() + u.size(), n);
    // A unit needs letters followed by an integer that uses up the rest, so "FNC", "2" and "FNC2X"
    // are refused; from_chars accepts a sign, so "RQS-1" reaches the range check and is refused
    // there.
    if (k == 0 || k == u.size() || ec != std::errc() || fin != u.data() + u.size()) return Refuser(std::move(u));
    struct Choix {
        const char *nom;
        int Reglages::*champ;
        int min, max;
    };
    static constexpr Choix kChoix[] = {
        {"FNC", &Reglages::fonction, 1, 4},  {"GPP", &Reglages::affichage, 1, 4},
        {"SWP", &Reglages::parametre, 1, 4}, {"SWT", &Reglages::lineaire, 1, 2},
        {"SWD", &Reglages::sens, 1, 2},      {"ITM", &Reglages::integration, 1, 3},
        {"PWS", &Reglages::pws, 1, 2},       {"ATR", &Reglages::atr, 1, 2},
        {"ZIR", &Reglages::zir, 1, 2},       {"ATT", &Reglages::att, 1, 2},
        {"ZIT", &Reglages::zit, 1, 2},       {"FMT", &Reglages::format, 1, 3},
        {"RQS", &Reglages::masque, 0, 255},
    };
    for (const Choix &c : kChoix) {
        if (nom != c.nom) continue;
        if (n < c.min || n > c.max) return Refuser(std::move(u));
        // The member pointer writes the chosen field of r_; most of these fields are only stored,
        // but SWT, SWD, ITM, FMT and RQS change the sweep, its timing, the trace format or the
        // requests.
        r_.*c.champ = n;
        return;
    }
    if (nom == "SWM" && n >= 1 && n <= 3) {
        r_.mode = n;
        // Repeat starts sweeping at once; single and manual stop after the sweep that runs.
        if (n == 1 && !balaie_) Declencher();
        return;
    }
    Refuser(std::move(u));
}

void Hp4194::Repondre(std::string reponse, bool trace) {
    if (trace && pannes_.delaiReponse > 0.0) {
        // A delayed trace reply waits in differee_ until the clock reaches pret_; a second trace
        // query before then overwrites it.
        differee_ = std::move(reponse);
        pret_ = horloge::Secondes() + pannes_.delaiReponse;
        return;
    }
    // Only trace replies are recorded, while STB? and ID? replies are not.
    if (trace) tracesEnvoyees_.Noter(reponse);
    Emettre(reponse, true);
}

std::string Hp4194::Trace(const std::vector<double> &valeurs) const {
    // Working on a copy lets the extra values repeat the last one (or 0 for an empty trace)
    // without changing the stored trace.
    std::vector<double> v = valeurs;
    for (int i = 0; i < pannes_.valeursEnTrop; ++i) v.push_back(v.empty() ? 0.0 : v.back());
    if (r_.format == 1) {
        std::string s;
        char t[32];
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Each value prints as, for example, "-3.010300E+00", with a comma before every value
            // after the first.
            std::snprintf(t, sizeof t, "%s%+.6E", i > 0 ? "," : "", v[i]);
            s += t;
        }
        return s + "\r\n";
    }
    const std::size_t taille = r_.format == 3 ? 4 : 8;
    std::string donnees;
    for (const double x : v) {
        if (taille == 4) GrosBout(donnees, static_cast<float>(x));
        else GrosBout(donnees, x);
    }
    std::string s = "#A";
    // 401 doubles make 3208 bytes, so the count 0x0C88 is sent as the bytes 0x0C, 0x88; the count
    // stops at 0xFFFF.
    GrosBout(s, static_cast<std::uint16_t>(std::min<std::size_t>(donnees.size(), 0xFFFF)));
    if (pannes_.octetsBloc >= 0 && static_cast<std::size_t>(pannes_.octetsBloc) < donnees.size())
        return s + donnees.substr(0, static_cast<std::size_t>(pannes_.octetsBloc));
    return s + donnees + "\r\n";
}

// ---- the sweep ------------------------------------------------------------------------------

void Hp4194::Declencher() {
    // Copying the settings makes later commands affect only the next sweep, and SWTRG during a
    // sweep restarts it from now.
    balayage_ = r_;
    balaie_ = true;
    finBalayage_ = horloge::Secondes() + Duree(balayage_);
}

void Hp4194::TerminerBalayage() {
    // The frequencies come from the settings of the sweep that ran, but the gain and phase use the
    // corner frequency current when the sweep ends.
    x_ = Frequences(balayage_);
    a_.resize(x_.size());
    b_.resize(x_.size());
    for (std::size_t i = 0; i < x_.size(); ++i) {
        a_[i] = Gain(x_[i], coupure_);
        b_[i] = Phase(x_[i], coupure_);
    }
    ++balayages_;
    stb_ |= kFinBalayage;
}

double Hp4194::ProchainEvenement() { return std::min(balaie_ ? finBalayage_ : kJamais, pret_); }

void Hp4194::Avancer(double maintenant) {
    // The loop closes every sweep that ended by now; each repeat sweep starts at the previous end
    // time, not at now, so with 2 s sweeps ending at 10 and a clock at 15, sweeps end at 10, 12
    // and 14, and the next at 16.
    while (balaie_ && maintenant >= finBalayage_) {
        const double fin = finBalayage_;
        TerminerBalayage();
        if (r_.mode == 1) {
            // Each repeat sweep takes the settings current at its start.
            balayage_ = r_;
            finBalayage_ = fin + Duree(balayage_);
        } else {
            balaie_ = false;
            finBalayage_ = kJamais;
        }
    }
    // This sends the delayed trace reply once its time has come.
    if (maintenant >= pret_) {
        tracesEnvoyees_.Noter(differee_);
        Emettre(differee_, true);
        differee_.clear();
        pret_ = kJamais;
    }
}

void Hp4194::Actualiser() {
    const bool motif = (stb_ & r_.masque) != 0;
    // The request is raised only when the masked status turns non-zero, not while it stays so; it
    // is lowered once the masked bits are gone.
    if (motif && !motif_) LeverRequete();
    else if (!motif && Requete()) BaisserRequete();
    motif_ = motif;
}

// Every status bit is cleared, so a new sweep end or a new error is needed before the masked
// status can raise another request.
void Hp4194::ApresSerialPoll() { stb_ = 0; }

void Hp4194::Efface() {
    // A device clear drops partial input and any delayed reply, but keeps the status byte, the
    // settings and the sweep in progress.
    entree_.clear();
    differee_.clear();
    pret_ = kJamais;
}

std::shared_ptr<Appareil> CreerHp4194() { return std::make_shared<Hp4194>(); }

}  // namespace sim
