// The simulated serial devices of the bench configuration (see peripheriques.h).
#include "sim/serie/peripheriques.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/bench_config.h"
#include "platform/clock.h"
#include "sim/bench/dgm110.h"
#include "sim/bench/pompe_ismatec.h"
#include "sim/bench/pousse_seringue.h"
#include "sim/bench/regul_acoustic.h"
#include "sim/bench/vexo.h"

namespace sim::serie {

namespace {

// A loop-back plug: every byte comes back at once.
class Boucle final : public Modele {
public:
    // Each byte goes straight back through Emettre with no extra delay, so the line's response
    // delay and failures still apply to the echo.
    void Recevoir(std::string_view octets, Sortie &sortie) override { sortie.Emettre(octets); }
};

// The flag is read only by PasAPasPartage, which turns it into a refusal to share a line.
struct Fiche {
    const char *nom;
    std::shared_ptr<Modele> (*creer)();
    bool pas_a_pas = false;  // in lock step: every byte it sends waits for the computer's EOT
};

// This order is the order ModelesConnus reports. Only VEXO sets pas_a_pas.
constexpr Fiche kModeles[] = {
    {"Pousse_Seringue", []() -> std::shared_ptr<Modele> { return std::make_shared<PoussesSeringues>(); }},
    {"Pompe_Ismatec", []() -> std::shared_ptr<Modele> { return std::make_shared<PompeIsmatec>(); }},
    {"Regul_Acoustic", []() -> std::shared_ptr<Modele> { return std::make_shared<RegulateurAcoustique>(); }},
    {"DGM110", []() -> std::shared_ptr<Modele> { return std::make_shared<AnalyseurDGM110>(); }},
    {"VEXO", []() -> std::shared_ptr<Modele> { return std::make_shared<CarteVexo>(); }, true},
    {"boucle", []() -> std::shared_ptr<Modele> { return std::make_shared<Boucle>(); }},
};

// Folds case with tolower, byte by byte, so "dgm110" matches "DGM110", and unequal lengths fail at
// once. The unsigned char cast keeps bytes above 127 from being passed to tolower as negative
// values.
bool MemeNom(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Linear search that returns the first matching entry, or null for an unknown or empty name.
const Fiche *Trouver(std::string_view nom) {
    for (const Fiche &f : kModeles)
        if (MemeNom(f.nom, nom)) return &f;
    return nullptr;
}

// The models that "A+B+C" names, blanks around each name dropped; empty when a name is unknown.
std::vector<const Fiche *> Fiches(std::string_view modele) {
    // With "Pompe_Ismatec + boucle", the first '+' is at 14 and "Pompe_Ismatec " is trimmed and
    // found. After dropping 15 bytes, find gives npos, so substr takes all of " boucle". An empty
    // input, "A++B" or a trailing '+' yields an empty name, which fails and empties the whole
    // result.
    std::vector<const Fiche *> fiches;
    for (;;) {
        const std::size_t plus = modele.find('+');
        std::string_view nom = modele.substr(0, plus);
        while (!nom.empty() && std::isspace(static_cast<unsigned char>(nom.front()))) nom.remove_prefix(1);
        while (!nom.empty() && std::isspace(static_cast<unsigned char>(nom.back()))) nom.remove_suffix(1);
        const Fiche *f = Trouver(nom);
        if (f == nullptr) return {};
        fiches.push_back(f);
        if (plus == std::string_view::npos) return fiches;
        modele.remove_prefix(plus + 1);
    }
}

// The model name kept here is the one DemarrerLigne compares to decide whether a running line can
// be reused.
struct Place {
    std::string modele;
    std::shared_ptr<Ligne> ligne;
};

struct Lignes {
    std::mutex m;
    // One slot more than the port count, so a port number indexes directly. Slot 0 stays empty
    // because every entry point rejects ports below 1.
    std::array<Place, ConfigBanc::kNbPortsCom + 1> ports;
};

// The registry is deliberately leaked, so a call made during exit still finds it.
Lignes &LesLignes() {
    static Lignes *l = [] {
        // The lines' threads read the program's clock: they stop before it goes.
        horloge::Secondes();
        // atexit handlers run before the destructors of statics built before registration. Calling
        // Secondes first therefore has ArreterLignes join the threads while the clock still
        // exists.
        std::atexit(ArreterLignes);
        return new Lignes;  // lines may still be asked for while the program ends
    }();
    return *l;
}

}  // namespace

std::vector<std::string> ModelesConnus() {
    std::vector<std::string> noms;
    for (const Fiche &f : kModeles) noms.emplace_back(f.nom);
    return noms;
}

// One unknown name, or one empty piece, makes the whole name unknown.
bool ModeleConnu(std::string_view modele) { return !Fiches(modele).empty(); }

std::string PasAPasPartage(std::string_view modele) {
    const std::vector<const Fiche *> fiches = Fiches(modele);
    // A lone lock-step device is allowed, so "VEXO" gives an empty result, while
    // "Pompe_Ismatec+vexo" gives "VEXO", spelled as in the table.
    if (fiches.size() < 2) return {};
    for (const Fiche *f : fiches)
        if (f->pas_a_pas) return f->nom;
    return {};
}

std::shared_ptr<Modele> CreerModele(std::string_view modele) {
    const std::vector<const Fiche *> fiches = Fiches(modele);
    // A single name returns its device unwrapped. Several names, even repeats like "VEXO+VEXO",
    // each get a fresh instance inside a LigneCommune, in name order.
    if (fiches.size() == 1) return fiches.front()->creer();
    if (fiches.empty()) return nullptr;
    std::vector<std::shared_ptr<Modele>> appareils;
    for (const Fiche *f : fiches) appareils.push_back(f->creer());
    return std::make_shared<LigneCommune>(std::move(appareils));
}

void LigneCommune::Recevoir(std::string_view octets, Sortie &sortie) {
    // All devices get the same bytes and the same Sortie, so answers queue on the line in list
    // order.
    for (const auto &a : appareils_) a->Recevoir(octets, sortie);
}

double LigneCommune::Reveil() const {
    double r = std::numeric_limits<double>::infinity();
    // The earliest wish of any device, or infinity when none speaks on its own.
    for (const auto &a : appareils_) r = std::min(r, a->Reveil());
    return r;
}

void LigneCommune::Parler(double maintenant, Sortie &sortie) {
    // Each device's own Reveil is checked again, so only those that are due speak, even though the
    // line woke for the earliest one.
    for (const auto &a : appareils_)
        if (a->Reveil() <= maintenant) a->Parler(maintenant, sortie);
}

namespace {

// Puts a line of `modele` on `place`; caller holds the lock. The line it replaces is handed
// back, to stop outside the lock.
std::shared_ptr<Ligne> Placer(Place &place, std::shared_ptr<Modele> modele, std::string_view nom,
                              std::shared_ptr<Ligne> &ancienne) {
    // If the system gives no pseudo-terminal, the place keeps its old line and null is returned.
    auto ligne = std::make_shared<Ligne>(std::move(modele));
    if (!ligne->Ouverte()) return nullptr;
    // The old line is handed out rather than dropped, so that its destructor, which joins its
    // thread, runs after the caller's lock is released.
    ancienne = std::exchange(place.ligne, ligne);
    place.modele = std::string(nom);
    return ligne;
}

}  // namespace

std::shared_ptr<Ligne> DemarrerLigne(std::string_view modele, int port) {
    if (port < 1 || port > ConfigBanc::kNbPortsCom) return nullptr;
    Lignes &l = LesLignes();
    // Declared before the guard, so it is destroyed after the guard, outside the lock.
    std::shared_ptr<Ligne> ancienne;
    std::lock_guard g(l.m);
    Place &place = l.ports[static_cast<std::size_t>(port)];
    // Same model in any case: the running line and the device's state are kept.
    if (place.ligne != nullptr && MemeNom(place.modele, modele)) return place.ligne;
    auto m = CreerModele(modele);
    if (m == nullptr) return nullptr;
    return Placer(place, std::move(m), modele, ancienne);
}

std::shared_ptr<Ligne> BrancherLigne(std::shared_ptr<Modele> modele, std::string_view nom, int port) {
    if (port < 1 || port > ConfigBanc::kNbPortsCom || modele == nullptr) return nullptr;
    Lignes &l = LesLignes();
    std::shared_ptr<Ligne> ancienne;
    std::lock_guard g(l.m);
    // No reuse check here: each call replaces whatever line is on the port.
    return Placer(l.ports[static_cast<std::size_t>(port)], std::move(modele), nom, ancienne);
}

std::string CheminPeripherique(const std::string &modele, int port) {
    // Starts the line, or reuses it, as a side effect of asking for the path.
    const std::shared_ptr<Ligne> ligne = DemarrerLigne(modele, port);
    return ligne != nullptr ? ligne->Chemin() : std::string();
}

std::shared_ptr<Ligne> LigneDuPort(int port) {
    if (port < 1 || port > ConfigBanc::kNbPortsCom) return nullptr;
    Lignes &l = LesLignes();
    std::lock_guard g(l.m);
    return l.ports[static_cast<std::size_t>(port)].ligne;
}

void ArreterLignes() {
    std::array<Place, ConfigBanc::kNbPortsCom + 1> parties;
    {
        Lignes &l = LesLignes();
        std::lock_guard g(l.m);
        // The lines go to a local array whose destruction at the end of the function joins their
        // threads. A line still held through a shared_ptr elsewhere keeps running until that
        // holder lets it go.
        parties = std::exchange(l.ports, {});
    }
    // The lines stop here, outside the lock.
}

}  // namespace sim::serie
