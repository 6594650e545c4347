// A simulated temperature regulator (see regul_acoustic.h).
#include "sim/bench/regul_acoustic.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/clock.h"

namespace sim {

namespace {

constexpr double kConstanteDeTemps = 20.0;  // seconds
constexpr std::size_t kTexteConsigneMax = 16;

// The whole text is a decimal number.
std::optional<double> Nombre(std::string_view texte) {
    double v = 0.0;
    const auto [fin, err] = std::from_chars(texte.data(), texte.data() + texte.size(), v);
    // from_chars accepts no leading whitespace or '+', and the whole text must be used, so "21.5x"
    // and " 21" both give nullopt.
    if (texte.empty() || err != std::errc{} || fin != texte.data() + texte.size()) return std::nullopt;
    return v;
}

}  // namespace

void RegulateurAcoustique::Reguler(double maintenant) {
    // The first call only stamps the time, since dernierCalcul_ starts as NaN. Later calls advance
    // the approach: going from 20 towards 30, 20 s later the temperature is 20 + 10·(1 - e^-1) ≈
    // 26.3.
    if (std::isfinite(dernierCalcul_) && maintenant > dernierCalcul_)
        temperature_ += (consigne_ - temperature_) * (1.0 - std::exp(-(maintenant - dernierCalcul_) / kConstanteDeTemps));
    dernierCalcul_ = maintenant;
}

void RegulateurAcoustique::Parler(double maintenant, serie::Sortie &sortie) {
    Reguler(maintenant);
    cadence_.Parle(maintenant);
    std::string texte;
    if (texteImpose_) {
        texte = *texteImpose_;
    } else {
        char t[32];
        // A temperature of 23.456 formats as "23.46\r", and the report becomes "t23.46\r\n".
        std::snprintf(t, sizeof t, "%.2f\r", temperatureImposee_.value_or(temperature_));
        texte = t;
    }
    std::string rapport = bruitRapport_ + "t";
    // A cut report keeps the first half of the text: "23.46\r" is six bytes, so "t23." goes out
    // with no line feed.
    if (couper_) rapport += texte.substr(0, texte.size() / 2);
    else rapport += texte + "\n";
    if (!couper_ && !texteImpose_ && sortie.Transmise()) envoyees_.Noter(std::strtod(texte.c_str(), nullptr));
    sortie.Emettre(rapport);
    ++rapports_;
}

void RegulateurAcoustique::Recevoir(std::string_view octets, serie::Sortie &sortie) {
    for (const char c : octets) {
        if (c == 'c') {  // a new exchange, also in place of a value that never came
            enConsigne_ = false;
            // A regulator without accord drops any exchange under way and then ignores bytes until
            // a 'c' that it answers.
            if (sansAccord_) continue;
            sortie.Emettre(bruitAccord_ + "y");
            enConsigne_ = true;
            texteConsigne_.clear();
            continue;
        }
        if (!enConsigne_) continue;
        texteConsigne_.push_back(c);
        if (texteConsigne_.size() >= 2 && texteConsigne_.ends_with("\r\r")) {
            // The value is the text without its two carriage returns, so "21.50\r\r" sets 21.5. A
            // non-number ends the exchange and keeps the set-point.
            if (const auto v = Nombre(std::string_view(texteConsigne_).substr(0, texteConsigne_.size() - 2))) {
                // The temperature is first brought up to now under the old set-point, so the
                // change takes effect only from this moment.
                Reguler(horloge::Secondes());
                consigne_ = *v;
                consignes_.push_back(*v);
            }
            enConsigne_ = false;
        } else if (texteConsigne_.size() > kTexteConsigneMax) {
            enConsigne_ = false;  // no set-point: the regulator waits for the next 'c'
        }
    }
}

}  // namespace sim
