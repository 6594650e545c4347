// A simulated concentration analyser (see dgm110.h).
#include "sim/bench/dgm110.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace sim {

namespace {

constexpr double kConcentrationMoyenne = 400.0;
constexpr double kAmplitude = 50.0;
constexpr double kPeriodeDerive = 600.0;  // seconds

}  // namespace

void AnalyseurDGM110::Recevoir(std::string_view octets, serie::Sortie & /*sortie*/) { ignores_ += octets.size(); }

void AnalyseurDGM110::Parler(double maintenant, serie::Sortie &sortie) {
    cadence_.Parle(maintenant);
    std::string trame;
    if (trameImposee_) {
        trame = *trameImposee_;
    } else {
        // Without an imposed value the concentration follows the drift: at 150 s, sin(2π·150/600)
        // = 1 gives 400 + 50 = 450, which is sent as "E00450P".
        const long long c = concentration_.value_or(std::llround(
            kConcentrationMoyenne + kAmplitude * std::sin(2.0 * std::numbers::pi * maintenant / kPeriodeDerive)));
        char t[40];
        std::snprintf(t, sizeof t, "E%05lldP", c);
        trame = t;
        // Only computed frames that are sent whole and that the line transmits are recorded, so
        // cut frames and imposed frames stay out of the history.
        if (!couper_ && sortie.Transmise()) envoyees_.Noter(c);
    }
    if (couper_) {
        // Cutting removes everything from the last 'P' on, imposed frames included: "E00412P"
        // becomes "E00412", and a frame with no 'P' goes out whole.
        if (const auto p = trame.rfind('P'); p != std::string::npos) trame.erase(p);
    }
    sortie.Emettre(bruit_ + trame);
    ++trames_;
}

}  // namespace sim
