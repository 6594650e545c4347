// The simulated thermal chamber (see enceinte_thermique.h).
#include "sim/bench/enceinte_thermique.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/clock.h"

namespace sim {

namespace {

constexpr const char *kIdentite = "BANC,ENCEINTE THERMIQUE,0,1.0";
constexpr std::string_view kAdresse = "0011";
constexpr char EOT = 0x04, STX = 0x02, ETX = 0x03, ENQ = 0x05, ACK = 0x06, NAK = 0x15;
constexpr double kConsigneMin = -70.0, kConsigneMax = 180.0;

// The check byte starts from ETX and folds in every payload byte by exclusive-or, so an empty
// payload checks as ETX itself.
char Controle(std::string_view octets) {
    char c = ETX;
    for (const char o : octets) c = static_cast<char>(c ^ o);
    return c;
}

// Only line-end bytes: what may follow a frame.
bool FinDeLigne(std::string_view reste) { return reste.find_first_not_of("\r\n") == std::string_view::npos; }

// A whole text read as a number.
bool Nombre(std::string_view texte, double &v) {
    // The copy gives strtod the terminating null it needs. Whitespace is refused outright because
    // strtod would skip leading blanks.
    const std::string t(texte);
    if (t.empty() || t.find_first_of(" \t\r\n") != std::string::npos) return false;
    char *fin = nullptr;
    errno = 0;
    v = std::strtod(t.c_str(), &fin);
    // The whole text must be consumed, with no range error and a finite result, so "1e999", "inf"
    // and "nan" all fail.
    return errno == 0 && fin == t.c_str() + t.size() && std::isfinite(v);
}

}  // namespace

std::shared_ptr<Appareil> CreerEnceinteThermique() { return std::make_shared<EnceinteThermique>(); }

// ---- for tests ----------------------------------------------------------------------------

double EnceinteThermique::Consigne() const {
    std::lock_guard g(Verrou());
    return consigne_;
}

double EnceinteThermique::Temperature() const {
    std::lock_guard g(Verrou());
    return TemperatureA(horloge::Secondes());
}

std::vector<double> EnceinteThermique::Consignes() const {
    std::lock_guard g(Verrou());
    return consignes_;
}

int EnceinteThermique::TramesRefusees() const {
    std::lock_guard g(Verrou());
    return refusees_;
}

std::vector<std::string> EnceinteThermique::ReglagesInterface() const {
    std::lock_guard g(Verrou());
    return reglages_;
}

void EnceinteThermique::FixerConstanteDeTemps(double secondes) {
    std::lock_guard g(Verrou());
    const double maintenant = horloge::Secondes();
    // The curve restarts from the temperature reached now, so changing the constant bends the
    // approach without a jump. A non-positive constant becomes 1e-9 s, a near-instant step that
    // keeps the division finite.
    depart_ = TemperatureA(maintenant);
    instantDepart_ = maintenant;
    constante_ = secondes > 0.0 ? secondes : 1e-9;
}

double EnceinteThermique::TemperatureA(double instant) const {
    // Time before the start counts as zero. Example: from 20 towards 80 with a 120 s constant,
    // after 120 s this gives 80 - 60·e^-1 ≈ 57.9.
    const double ecoule = std::max(instant - instantDepart_, 0.0);
    return consigne_ + (depart_ - consigne_) * std::exp(-ecoule / constante_);
}

// ---- the bus side -----------------------------------------------------------------------------

void EnceinteThermique::Recu(std::string_view octets, bool fin) {
    message_ += octets;
    if (!fin) return;
    // Moving and then clearing leaves message_ empty for the next write, whatever state the move
    // left it in.
    const std::string message = std::move(message_);
    message_.clear();
    ViderSortie();  // a reply left unread goes
    if (!message.empty() && message.front() == EOT) Trame(message);
    else Interface(message);
}

void EnceinteThermique::Efface() { message_.clear(); }

void EnceinteThermique::Interface(std::string_view message) {
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == '\0'))
        message.remove_suffix(1);
    if (message == "*IDN?") Emettre(std::string(kIdentite) + "\n");
    else if (message.starts_with("MIP ")) reglages_.emplace_back(message);
}

void EnceinteThermique::Trame(std::string_view trame) {
    if (trame.size() < 1 + kAdresse.size() || trame.substr(1, kAdresse.size()) != kAdresse) return;
    const std::string_view corps = trame.substr(1 + kAdresse.size());
    if (!corps.empty() && corps.front() == STX) {
        const std::size_t etx = corps.find(ETX);
        // An STX with no ETX, or an ETX that ends the message so that no check byte follows, is
        // refused with NAK.
        if (etx == std::string_view::npos || etx + 1 >= corps.size()) {
            ++refusees_;
            Emettre(std::string(1, NAK));
            return;
        }
        const std::string_view charge = corps.substr(1, etx - 1);
        // The check byte sits right after ETX. Anything past it is passed on as the remainder,
        // which must hold only line ends.
        Ecriture(charge, corps[etx + 1] == Controle(charge), corps.substr(etx + 2));
        return;
    }
    const std::size_t enq = corps.find(ENQ);
    // A poll needs ENQ at exactly index 2, after a two-byte mnemonic, and only line ends after it.
    // A body with no ENQ, or with ENQ elsewhere, is dropped silently.
    if (enq == 2 && FinDeLigne(corps.substr(enq + 1))) Interrogation(corps.substr(0, 2));
}

void EnceinteThermique::Ecriture(std::string_view charge, bool controle_juste, std::string_view reste) {
    double valeur = 0.0;
    // The checks run in order and stop at the first failure: "SL85.0" with a right check byte is
    // taken, while "SL200" or "SP85" gets NAK and counts as refused.
    const bool ok = controle_juste && FinDeLigne(reste) && charge.starts_with("SL") && Nombre(charge.substr(2), valeur) &&
                    valeur >= kConsigneMin && valeur <= kConsigneMax;
    if (!ok) {
        ++refusees_;
        Emettre(std::string(1, NAK));
        return;
    }
    const double maintenant = horloge::Secondes();
    // The new exponential starts from the temperature reached under the old set-point, so the
    // curve has no jump.
    depart_ = TemperatureA(maintenant);
    instantDepart_ = maintenant;
    consigne_ = valeur;
    consignes_.push_back(valeur);
    Emettre(std::string(1, ACK));
}

void EnceinteThermique::Interrogation(std::string_view mnemonique) {
    double valeur = 0.0;
    if (mnemonique == "PV") valeur = TemperatureA(horloge::Secondes());
    else if (mnemonique == "SL") valeur = consigne_;
    else return Emettre(std::string(1, EOT));
    char texte[64];
    std::snprintf(texte, sizeof texte, "%.1f", valeur);
    // The recorded reading is the formatted text read back, so 23.46 is stored as 23.5, which
    // matches what a reader of the reply gets.
    if (mnemonique == "PV") envoyees_.Noter(std::strtod(texte, nullptr));
    const std::string donnees = std::string(mnemonique) + texte;
    Emettre(std::string(1, STX) + donnees + ETX + Controle(donnees) + "\r\n");
}

}  // namespace sim
