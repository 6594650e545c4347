// Settings files and the save and load commands (see save.h).
#include "settings/save.h"
#include "platform/utility.h"

#include "app/Interface.h"
#include "framework/liste.h"
#include "instruments/catalogue.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "settings/reader.h"
#include "settings/storage.h"
#include "uir/Interface.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

// ---- registry of memory blocks ------------------------------------------------------------

namespace {

char *CopieTexte(const char *texte) {
    if (!texte) texte = "";
    const std::size_t n = std::strlen(texte);
    auto *copie = static_cast<char *>(std::malloc(n + 1));
    if (copie) std::memcpy(copie, texte, n + 1);
    return copie;
}

std::size_t TailleBloc(const save_registry *registre, int i) {
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(registre->endings[i]) -
                                    reinterpret_cast<std::uintptr_t>(registre->structures[i]));
}

// Room that the arrays of a registry of n entries have: n rounded up to a power of two. Adding
// entry by entry then moves each array only at the powers of two, so that registering the
// instruments of a large bench costs time in proportion to their number.
std::size_t Place(std::size_t n) { return n == 0 ? 0 : std::bit_ceil(n); }

// Gives `tableau` room for `place` elements, keeping its elements; false (the array as it was)
// when memory runs out.
template <class T>
bool Agrandir(T *&tableau, std::size_t place) {
    void *nouveau = std::realloc(tableau, place * sizeof(T));
    if (!nouveau) return false;
    tableau = static_cast<T *>(nouveau);
    return true;
}

void AjouterEntier32(std::string &s, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int octet = 0; octet < 4; ++octet) s += static_cast<char>((u >> (8 * octet)) & 0xFF);
}

std::int32_t LireEntier32(std::string_view s, std::size_t pos) {
    std::uint32_t u = 0;
    for (std::size_t octet = 0; octet < 4; ++octet)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[pos + octet])) << (8 * octet);
    return static_cast<std::int32_t>(u);
}

std::string Nombre(long long v) {
    char t[24];
    const auto r = std::to_chars(t, t + sizeof t, v);
    return std::string(t, r.ptr);
}

// An integer of a header entry: an optional "-", then decimal digits to the end of the text.
// (A tatoo of INT_MAX is refused by the caller: no counter value could then follow it.)
bool EntierEntete(std::string_view texte, int &valeur) {
    if (texte.empty()) return false;
    const auto r = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    return r.ec == std::errc() && r.ptr == texte.data() + texte.size() && texte.front() != '+';
}

constexpr std::size_t kEntreeEnteteMax = 255;

bool BlancC(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

void init_save(save_registry *registre) {
    *registre = save_registry{nullptr, nullptr, nullptr, nullptr, nullptr, 0};
}

void add_struct_to_save_A(save_registry *registre, void *debut, void *fin, const char *name,
                          int tatoo, const char *label) {
    if (!registre || registre->N < 0 || registre->N == INT_MAX) return;
    const auto d = reinterpret_cast<std::uintptr_t>(debut);
    const auto f = reinterpret_cast<std::uintptr_t>(fin);
    if (f < d || (d == 0 && f != 0)) return;
    const auto n = static_cast<std::size_t>(registre->N);
    char *copie_nom = CopieTexte(name);
    char *copie_label = CopieTexte(label);
    // When one array cannot grow, those that did keep their room, which the next entry finds.
    const std::size_t place = Place(n + 1);
    const bool de_la_place = place == Place(n) ||
                             (Agrandir(registre->structures, place) && Agrandir(registre->endings, place) &&
                              Agrandir(registre->names, place) && Agrandir(registre->tatoos, place) &&
                              Agrandir(registre->noms, place));
    if (!de_la_place || !copie_nom || !copie_label) {
        // Out of memory: the entry is not added and the registry stays whole.
        std::free(copie_nom);
        std::free(copie_label);
        return;
    }
    registre->structures[n] = debut;
    registre->endings[n] = fin;
    registre->names[n] = copie_nom;
    registre->tatoos[n] = tatoo;
    registre->noms[n] = copie_label;
    registre->N = static_cast<int>(n + 1);
}

void add_struct_to_save_B(save_registry *registre, void *debut, unsigned taille, const char *name,
                          int tatoo, const char *label) {
    if (!debut && taille != 0) return;
    void *fin = debut ? static_cast<unsigned char *>(debut) + taille : nullptr;
    add_struct_to_save_A(registre, debut, fin, name, tatoo, label);
}

void free_all(save_registry *registre) {
    for (int i = 0; i < registre->N; ++i) {
        std::free(registre->names[i]);
        std::free(registre->noms[i]);
    }
    std::free(registre->structures);
    std::free(registre->endings);
    std::free(registre->names);
    std::free(registre->tatoos);
    std::free(registre->noms);
}

bool contenu_save_all(const save_registry *registre, std::string &octets) {
    std::string contenu;
    for (int i = 0; i < registre->N; ++i) {
        // A name that the header readers would cut or split gives a file that cannot be
        // loaded back: refused rather than written.
        const std::string_view nom = registre->names[i];
        if (nom.empty() || nom.find_first_of("# \n\r") != std::string_view::npos) return false;
        const std::string entree = std::string(nom) + " " + Nombre(registre->tatoos[i]);
        if (entree.size() > kEntreeEnteteMax) return false;
        if (TailleBloc(registre, i) > static_cast<std::size_t>(INT32_MAX)) return false;
        contenu += '#';
        contenu += entree;
    }
    contenu += "#\n";
    AjouterEntier32(contenu, registre->N);
    for (int i = 0; i < registre->N; ++i)
        AjouterEntier32(contenu, static_cast<std::int32_t>(TailleBloc(registre, i)));
    for (int i = 0; i < registre->N; ++i)
        contenu.append(static_cast<const char *>(registre->structures[i]), TailleBloc(registre, i));
    octets = stockage::VersStockage(contenu);
    return true;
}

int save_all(const char *chemin, const save_registry *registre) {
    std::string octets;
    if (!chemin || !contenu_save_all(registre, octets)) return 0;
    stockage::FichierEnAttente fichier(chemin);
    return fichier.Ecrire(octets) && fichier.Remplacer() ? 1 : 0;
}

namespace {

// The content of a stored settings file read from its start, every pair 0x0D 0x0A given as
// 0x0A (stockage::DepuisStockage, one piece at a time). It holds one buffer and never more of
// the file: a reader that finds the file wrong stops there, and what follows is never read.
// At most kTailleFichierReglagesMax stored bytes are taken (stockage::Borne); the file ends
// there, too large.
class LecteurReglages {
public:
    explicit LecteurReglages(std::FILE *fichier) : fichier_(fichier), borne_(fichier, kTailleFichierReglagesMax) {}
    LecteurReglages(const LecteurReglages &) = delete;
    LecteurReglages &operator=(const LecteurReglages &) = delete;

    // The next byte of the content (0 to 255); EOF at the end of the file, on a read error or
    // past the bound.
    int Lire() {
        const int c = Stocke();
        if (c != '\r' || (debut_ == fin_ && !Remplir()) || tampon_[debut_] != '\n') return c;
        ++debut_;
        return '\n';
    }
    // Appends at most `n` bytes of the content to `s`: the count appended, fewer at the end.
    std::size_t LireVers(std::string &s, std::size_t n) {
        std::size_t faits = 0;
        while (faits < n) {
            if (debut_ == fin_ && !Remplir()) break;
            // The bytes before the next 0x0D go in one piece.
            const unsigned char *p = tampon_ + debut_;
            const std::size_t dispo = std::min(n - faits, fin_ - debut_);
            const void *cr = std::memchr(p, '\r', dispo);
            const std::size_t k = cr ? static_cast<std::size_t>(static_cast<const unsigned char *>(cr) - p) : dispo;
            if (k > 0) {
                s.append(reinterpret_cast<const char *>(p), k);
                debut_ += k;
                faits += k;
                continue;
            }
            const int c = Lire();
            if (c == EOF) break;
            s += static_cast<char>(c);
            ++faits;
        }
        return faits;
    }
    bool Erreur() const { return erreur_; }
    bool TropGrand() const { return borne_.Depassee(); }
    // Whether `octets` more bytes of content can still follow what has been read: each takes
    // at least one stored byte, and the file ends at its size when opened (a regular file) or
    // at the bound. When they cannot, the file is short (a regular file) or would have to be
    // larger than a settings file is.
    bool Tient(std::uint64_t octets) const { return octets <= Fin() - std::min(Fin(), Consommes()); }
    bool FinParLaTaille() const { return borne_.Taille().has_value(); }

private:
    std::uint64_t Fin() const { return borne_.Taille().value_or(borne_.Max()); }
    std::uint64_t Consommes() const { return borne_.Pris() - (fin_ - debut_); }
    int Stocke() {
        if (debut_ == fin_ && !Remplir()) return EOF;
        return tampon_[debut_++];
    }
    bool Remplir() {
        if (erreur_ || borne_.Depassee()) return false;
        const std::size_t n = std::fread(tampon_, 1, sizeof tampon_, fichier_);
        if (n == 0) {
            erreur_ = std::ferror(fichier_) != 0;
            return false;
        }
        if (!borne_.Prendre(n)) return false;
        debut_ = 0;
        fin_ = n;
        return true;
    }

    std::FILE *fichier_;
    stockage::Borne borne_;  // counts the stored bytes taken from the file
    unsigned char tampon_[65536];
    std::size_t debut_ = 0, fin_ = 0;
    bool erreur_ = false;
};

// A header entry: the type key, one space, the tatoo (an integer below INT_MAX), 255
// characters at most. False when it is not one. The type key holds no NUL: it names the
// instrument to make as a C string, which a NUL would cut.
bool LireEntree(std::string_view entree, instrument_sauve &i) {
    const std::size_t espace = entree.find(' ');
    if (entree.size() > kEntreeEnteteMax || espace == 0 || espace == std::string_view::npos ||
        entree.substr(0, espace).find('\0') != std::string_view::npos ||
        !EntierEntete(entree.substr(espace + 1), i.tatoo) || i.tatoo == INT_MAX)
        return false;
    i.type = std::string(entree.substr(0, espace));
    return true;
}

// The refusal of a damaged file: "<fichier><nom> est endommagé : <raison>".
std::string MessageEndommage(const char *fichier, const std::string &nom, const std::string &raison) {
    return fichier + nom + " est endommagé : "_w + raison;
}

// Why a file beyond its bound is refused.
const char *TexteTropGrand() { return "il est bien trop grand pour un fichier de réglages"_w; }

std::int32_t LireEntier32(LecteurReglages &lecteur, bool &lu) {
    std::string octets;
    lu = lecteur.LireVers(octets, 4) == 4;
    return lu ? LireEntier32(octets, 0) : 0;
}

}  // namespace

// The file is read in one pass, and refused as soon as what was read makes it wrong: a regular
// file beyond the bound is not read at all, and what follows a wrong header, a count that
// disagrees with the header, a negative size or sizes beyond the file is not read. Until the
// count, only the text of the header is kept, and only while its entries are readable and can
// all fit in the file; they become instruments once the count agrees with them, and each block
// takes memory only once the sizes are known to fit in the file. A load so costs memory in
// proportion to what it creates.
bool lire_fichier_reglages(const char *chemin, std::vector<instrument_sauve> &instruments,
                           std::string &erreur) {
    const std::string nom = chemin ? chemin : "";
    std::FILE *f = chemin ? OuvrirFichier(chemin, "rb") : nullptr;
    if (!f) {
        erreur = "Impossible d'ouvrir le fichier " + nom;
        return false;
    }
    struct Fermer {
        std::FILE *f;
        ~Fermer() { std::fclose(f); }
    } fermer{f};
    const auto Endommage = [&](const std::string &raison) {
        erreur = MessageEndommage("Le fichier de réglages "_w, nom, raison) + ".";
        return false;
    };
    const char *const kTropGrand = TexteTropGrand();
    LecteurReglages lecteur(f);
    if (lecteur.TropGrand()) return Endommage(kTropGrand);
    // A refusal for what was read; a read that failed or went past the bound says so instead
    // (the file then only looked short).
    const auto Refuser = [&](const std::string &raison) {
        if (lecteur.Erreur()) {
            erreur = "Impossible de lire le fichier " + nom;
            return false;
        }
        return Endommage(lecteur.TropGrand() ? std::string(kTropGrand) : raison);
    };
    // What lies after the bytes read is too short for what the file announces: a file cut short,
    // or one that would have to be larger than a settings file.
    const auto Court = [&]() {
        return Refuser(lecteur.FinParLaTaille() ? "fichier tronqué"_w : kTropGrand);
    };

    // Header: "#" then "<type key> <tatoo>#" per instrument, closed by a line end. It is read to
    // its end whatever it holds, so that a refusal gives the reason the whole header gives (a
    // header that does not end, then one that is not closed, then its first unreadable entry),
    // but it is not kept whole: its entries are kept only while they are all readable and can
    // all fit in the file, every entry needing a size after the count.
    int c = lecteur.Lire();
    const bool ouvert = c == '#';
    int dernier = c;          // the last byte of the header
    std::string entete;       // the entries kept, each followed by its "#"
    bool garde = ouvert;
    std::string entree;       // the entry being read, up to one byte beyond the longest
    std::size_t entrees = 0;  // entries read
    std::size_t illisible = 0;  // the first unreadable entry, counted from 1
    if (ouvert) c = lecteur.Lire();
    for (; c != '\n'; dernier = c, c = lecteur.Lire()) {
        if (c == EOF) return Refuser("en-tête incomplet"_w);
        if (!ouvert || illisible) continue;  // only the end of the header matters now
        if (c != '#') {
            if (entree.size() <= kEntreeEnteteMax) entree += static_cast<char>(c);
            continue;
        }
        instrument_sauve i;
        if (!LireEntree(entree, i)) {
            illisible = entrees + 1;
            garde = false;
            std::string().swap(entete);
            continue;
        }
        ++entrees;
        if (garde && !lecteur.Tient(1 + 4 + 4 * static_cast<std::uint64_t>(entrees))) {
            garde = false;
            std::string().swap(entete);
        }
        if (garde) {
            entete += entree;
            entete += '#';
        }
        entree.clear();
    }
    if (!ouvert || dernier != '#') return Refuser("en-tête illisible"_w);
    if (illisible) return Refuser("entrée d'en-tête illisible n° "_w + Nombre(static_cast<long long>(illisible)));

    // Count, sizes, then exactly the bytes of the blocks. Entries that were no longer kept
    // cannot have their sizes in the rest of the file.
    bool lu = false;
    const std::int32_t nombre = LireEntier32(lecteur, lu);
    if (!lu) return Refuser("fichier tronqué"_w);
    if (nombre < 0 || static_cast<std::size_t>(nombre) != entrees)
        return Refuser("nombre de blocs incorrect ("_w + Nombre(nombre) + " blocs pour " +
                       Nombre(static_cast<long long>(entrees)) + " instruments)");
    if (!garde || !lecteur.Tient(4 * static_cast<std::uint64_t>(entrees))) return Court();
    std::vector<std::int32_t> tailles(entrees);
    for (std::int32_t &t : tailles) {
        t = LireEntier32(lecteur, lu);
        if (!lu) return Refuser("fichier tronqué"_w);
    }
    std::uint64_t total = 0;
    for (const std::int32_t t : tailles) {
        if (t < 0) return Refuser("taille de bloc négative"_w);
        total += static_cast<std::uint64_t>(t);
    }
    if (!lecteur.Tient(total)) return Court();

    std::vector<instrument_sauve> lus;
    lus.reserve(entrees);
    for (std::string_view reste = entete; !reste.empty();) {
        const std::size_t diese = reste.find('#');
        instrument_sauve i;
        LireEntree(reste.substr(0, diese), i);  // checked as the header was read
        lus.push_back(std::move(i));
        reste.remove_prefix(diese + 1);
    }
    for (std::size_t k = 0; k < entrees; ++k) {
        const auto octets = static_cast<std::size_t>(tailles[k]);
        lus[k].bloc.reserve(octets);  // within the file's size: checked above
        if (lecteur.LireVers(lus[k].bloc, octets) != octets) return Refuser("fichier tronqué"_w);
    }
    if (lecteur.Lire() != EOF) return Refuser("données en trop après les blocs"_w);
    if (lecteur.Erreur() || lecteur.TropGrand()) return Refuser("");
    instruments = std::move(lus);
    return true;
}

bool charger_blocs(const std::vector<instrument_sauve> &instruments, const save_registry *registre,
                   std::string &erreur) {
    if (registre->N < 0 || static_cast<std::size_t>(registre->N) != instruments.size()) {
        erreur = "Le fichier contient "_w + Nombre(static_cast<long long>(instruments.size())) +
                 " blocs de réglages pour "_w + Nombre(registre->N) + " instruments.";
        return false;
    }
    for (int i = 0; i < registre->N; ++i) {
        const instrument_sauve &s = instruments[static_cast<std::size_t>(i)];
        const std::size_t attendu = TailleBloc(registre, i);
        if (s.bloc.size() != attendu) {
            erreur = "Les réglages de "_w + s.type + " (tatoo " + Nombre(s.tatoo) + ") font " +
                     Nombre(static_cast<long long>(s.bloc.size())) + " octets au lieu de " +
                     Nombre(static_cast<long long>(attendu)) +
                     " : ils viennent d'une autre version de l'instrument."_w;
            return false;
        }
    }
    for (int i = 0; i < registre->N; ++i) {
        const std::string &bloc = instruments[static_cast<std::size_t>(i)].bloc;
        if (!bloc.empty()) std::memcpy(registre->structures[i], bloc.data(), bloc.size());
    }
    return true;
}

int load_all(const char *chemin, const save_registry *registre) {
    std::vector<instrument_sauve> instruments;
    std::string erreur;
    if (!lire_fichier_reglages(chemin, instruments, erreur)) return 0;
    return charger_blocs(instruments, registre, erreur) ? 1 : 0;
}

int get_struct_string(const char *chemin, int k, char *sortie) {
    if (k < 1 || !sortie) return 0;
    stockage::LecteurTexte fichier(chemin);
    if (!fichier.Ouvert()) return 0;
    int c;
    int dieses = 0;
    while ((c = fichier.Lire()) != EOF) {
        if (c == '\n') return 0;
        if (c == '#' && ++dieses == k) break;
    }
    if (c == EOF) return 0;
    char texte[kEntreeEnteteMax + 1];
    std::size_t n = 0;
    while ((c = fichier.Lire()) != EOF) {
        if (c == '\n') return 0;
        if (c == '#') {
            texte[n] = '\0';
            std::memcpy(sortie, texte, n + 1);
            return 1;
        }
        if (n < kEntreeEnteteMax) texte[n++] = static_cast<char>(c);  // the rest of a long entry is dropped
    }
    return 0;
}

int get_struct_type(const char *chemin, int k, char *sortie) {
    char entree[kEntreeEnteteMax + 1];
    const int r = get_struct_string(chemin, k, entree);
    if (r != 1) return r;
    const char *p = entree;
    while (*p && BlancC(static_cast<unsigned char>(*p))) ++p;
    const char *fin = p;
    while (*fin && !BlancC(static_cast<unsigned char>(*fin))) ++fin;
    if (fin > p) {
        std::memcpy(sortie, p, static_cast<std::size_t>(fin - p));
        sortie[fin - p] = '\0';
    }
    return r;
}

int get_struct_tatoo(const char *chemin, int k, int *tatoo) {
    char entree[kEntreeEnteteMax + 1];
    const int r = get_struct_string(chemin, k, entree);
    if (r != 1) return r;
    const char *p = entree;
    while (*p && BlancC(static_cast<unsigned char>(*p))) ++p;
    if (!*p) return r;  // no word
    while (*p && !BlancC(static_cast<unsigned char>(*p))) ++p;
    while (*p && BlancC(static_cast<unsigned char>(*p))) ++p;
    bool negatif = false;
    if (*p == '+' || *p == '-') negatif = *p++ == '-';
    if (*p < '0' || *p > '9') return r;  // no number: the caller's int stays
    long long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (n <= static_cast<long long>(INT_MAX) + 1) n = n * 10 + (*p - '0');
    if (negatif) n = -n;
    *tatoo = static_cast<int>(n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : n);
    return r;
}

// ---- general settings file ------------------------------------------------------------------

std::string contenu_reglages_generaux(const reglages_generaux &r) {
    std::string c = ";Fichier de sauvegarde des réglages généraux.\n"_w;
    const auto Ligne = [&c](const char *cle, int valeur) {
        c += cle;
        c += '=';
        c += Nombre(valeur);
        c += ";\n";
    };
    Ligne("init_tatoo", r.init_tatoo);
    Ligne("nb_pts_graph", r.nb_pts_graph);
    Ligne("sous_ech_2D", r.sous_ech_2D);
    Ligne("div_mid", r.div_mid);
    Ligne("div_long", r.div_long);
    Ligne("nb_graphes", r.nb_graphes);
    Ligne("mode_fichier", r.mode_fichier);
    // Six decimals and a ".", as "%f" prints in the C locale: the point makes it a real entry.
    char t[400];
    const auto fin = std::to_chars(t, t + sizeof t, r.frequence_ech, std::chars_format::fixed, 6);
    c += "frequence_ech=";
    c.append(t, fin.ptr);
    c += ";\n";
    return stockage::VersStockage(c);
}

bool lire_reglages_generaux(const char *chemin, reglages_generaux &reglages, std::string &erreur) {
    const std::string nom = chemin ? chemin : "";
    reader_lists table;
    reader_init(&table);
    int illisible = 0;
    const int lu = chemin ? reader_load_file(chemin, &table, kTailleFichierLecteurMax, &illisible) : 0;
    if (lu != 1) {
        reader_free(&table);
        erreur = lu == 0 ? "Impossible d'ouvrir le fichier des réglages généraux "_w + nom
                         : MessageEndommage("Le fichier des réglages généraux "_w, nom,
                                            lu == -1 ? std::string(TexteTropGrand())
                                                     : "ligne illisible n° "_w + Nombre(illisible));
        return false;
    }
    reglages_generaux r;  // a setting that the file lacks is 0
    int trouves = reader_find_double("frequence_ech", &table, &r.frequence_ech);
    for (const auto &[cle, valeur] : {std::pair{"nb_pts_graph", &r.nb_pts_graph}, std::pair{"sous_ech_2D", &r.sous_ech_2D},
                                      std::pair{"div_mid", &r.div_mid}, std::pair{"div_long", &r.div_long},
                                      std::pair{"nb_graphes", &r.nb_graphes}, std::pair{"init_tatoo", &r.init_tatoo},
                                      std::pair{"mode_fichier", &r.mode_fichier}})
        trouves += reader_find_int(cle, &table, valeur);
    reader_free(&table);
    if (trouves == 0) {
        erreur = "Le fichier des réglages généraux "_w + nom + " ne contient aucun réglage"_w;
        return false;
    }
    reglages = r;
    return true;
}

// ---- the save and load commands ---------------------------------------------------------------

namespace {

const char *MessageGetMemory() { return "Un plugin n'a pas correctement répondu au get_memory()."_w; }

// Largest settings block a plugin may designate.
constexpr std::size_t kTailleBlocMax = 16u << 20;

// The settings block that an instrument designates, checked: a flag of 0 or 1, an end that is
// not before the start, a start for a block that is not empty, a sensible size.
struct ReponseMemoire {
    bool valide = false;
    bool par_fin = false;  // answered with an end (flag 0) rather than a size (flag 1)
    void *debut = nullptr;
    void *fin = nullptr;
    unsigned taille = 0;
};

ReponseMemoire DemanderMemoire(PInstrument *instrument) {
    void *p_strct = nullptr;
    void *p_member = nullptr;
    unsigned size = 0;
    unsigned char drapeau = 255;
    instrument->get_memory(instrument, &p_strct, &p_member, &size, &drapeau);
    ReponseMemoire r;
    r.debut = p_strct;
    const auto d = reinterpret_cast<std::uintptr_t>(p_strct);
    std::uintptr_t longueur;
    switch (static_cast<signed char>(drapeau)) {
    case 0: {
        const auto f = reinterpret_cast<std::uintptr_t>(p_member);
        if (f < d) return r;
        longueur = f - d;
        r.par_fin = true;
        r.fin = p_member;
        break;
    }
    case 1:
        longueur = size;
        break;
    default:
        return r;
    }
    if (longueur > kTailleBlocMax || (longueur > 0 && p_strct == nullptr)) return r;
    r.taille = static_cast<unsigned>(longueur);
    r.valide = true;
    return r;
}

void Enregistrer(save_registry *registre, const ReponseMemoire &r, const char *nom, int tatoo,
                 const char *label) {
    if (r.par_fin) add_struct_to_save_A(registre, r.debut, r.fin, nom, tatoo, label);
    else add_struct_to_save_B(registre, r.debut, r.taille, nom, tatoo, label);
}

reglages_generaux ReglagesDuPanneau() {
    reglages_generaux r;
    r.init_tatoo = status_tatoo();
    GetCtrlVal(panel_graphs, P_Graphs_N_nbpointsgraphs, &r.nb_pts_graph);
    GetCtrlVal(panel_commande, P_Commande_N_sous_ech_2D, &r.sous_ech_2D);
    GetCtrlVal(panel_graphs, P_Graphs_N_mid, &r.div_mid);
    GetCtrlVal(panel_graphs, P_Graphs_N_long, &r.div_long);
    GetCtrlVal(panel_graphs, P_Graphs_NUMERIC, &r.nb_graphes);
    GetCtrlVal(panel_commande, P_Commande_Mode_Fichier, &r.mode_fichier);
    float periode = 0.0f;  // the period is a single-precision value of the panel
    GetCtrlVal(panel_commande, P_Commande_N_TEch, &periode);
    r.frequence_ech = periode;
    return r;
}

// A note on the status list, cut to the 254 characters of a status line.
void Statut(const std::string &message) {
    afficher_status(panel_commande, message.substr(0, kLongueurLigne - 1).c_str());
}

// A load that cannot go through: says why and that nothing has changed.
int RefuserChargement(const char *titre, const std::string &raison) {
    const std::string message =
        raison + "\nChargement annulé : la liste des instruments et les réglages n'ont pas changé."_w;
    MessagePopup(titre, message.c_str());
    return -1;
}

}  // namespace

int Prog_Sauvegarde(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    fichei *liste = liste_instru;
    char chemin[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopup(repertoire_defaut, ".sav", "*.sav", "Choisir le fichier d'enregistrement",
                        VAL_SAVE_BUTTON, 0, 0, 1, 1, chemin) <= 0)
        return -1;

    // Both files are written beside their destinations first, and put in place only once both
    // are written whole: a failure leaves the files of an earlier save as they were.
    stockage::FichierEnAttente general(std::string(chemin) + ".gen");
    if (!general.Ecrire(contenu_reglages_generaux(ReglagesDuPanneau())))
        return MessagePopup("Attention", "Impossible d'ouvrir le fichier");

    save_registry registre;
    init_save(&registre);
    bool complet = true;
    for (fichei *noeud = liste; noeud; noeud = noeud->suivant) {
        const ReponseMemoire r = DemanderMemoire(noeud->plugin);
        if (!r.valide) {
            // This instrument is left out of the file; the others are saved.
            MessagePopup("Erreur", MessageGetMemory());
            continue;
        }
        const int avant = registre.N;
        Enregistrer(&registre, r, noeud->Type_Apareil, noeud->tatoo, "TODO");
        if (registre.N != avant + 1) complet = false;  // out of memory
    }
    std::string octets;
    complet = complet && contenu_save_all(&registre, octets);
    free_all(&registre);

    stockage::FichierEnAttente reglages(chemin);
    if (!complet || !reglages.Ecrire(octets) || !general.Remplacer() || !reglages.Remplacer()) {
        const std::string message =
            "Impossible d'enregistrer les réglages dans le fichier "_w + std::string(chemin);
        MessagePopup("Attention", message.c_str());
        return -1;
    }
    return 0;
}
UI_CALLBACK(Prog_Sauvegarde);

int Prog_Charger_Fichier(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // The button is dimmed during an acquisition: the instruments of a running acquisition are
    // never freed under it.
    if (acquisition_en_cours == 1) {
        MessagePopup("Attention", "Chargement impossible pendant une acquisition"_w);
        return -1;
    }
    char chemin[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopup(repertoire_defaut, "*.sav", "*.sav", "Choisir le fichier à charger"_w,
                        VAL_LOAD_BUTTON, 0, 0, 1, 1, chemin) <= 0)
        return -1;

    // A settings file that is itself damaged is refused whole, before anything changes.
    std::string erreur;
    std::vector<instrument_sauve> sauves;
    if (!lire_fichier_reglages(chemin, sauves, erreur)) return RefuserChargement("Attention", erreur);

    // The general settings: each control set to what the file gives (0 for a setting it lacks).
    // A file that cannot be read leaves the settings and the counter as they are, and says so
    // once the load is over.
    reglages_generaux reglages;
    std::string erreur_generaux;  // why the general settings were not read ("" when they were)
    if (lire_reglages_generaux((std::string(chemin) + ".gen").c_str(), reglages, erreur)) {
        SetCtrlVal(panel_commande, P_Commande_N_TEch, reglages.frequence_ech);
        SetCtrlVal(panel_graphs, P_Graphs_N_nbpointsgraphs, reglages.nb_pts_graph);
        SetCtrlVal(panel_commande, P_Commande_N_sous_ech_2D, reglages.sous_ech_2D);
        SetCtrlVal(panel_graphs, P_Graphs_N_mid, reglages.div_mid);
        SetCtrlVal(panel_graphs, P_Graphs_N_long, reglages.div_long);
        nb_graphs = reglages.nb_graphes;
        SetCtrlVal(panel_graphs, P_Graphs_NUMERIC, nb_graphs);
        init_tatoo(reglages.init_tatoo);
        SetCtrlVal(panel_commande, P_Commande_Mode_Fichier, reglages.mode_fichier);
    } else {
        erreur_generaux = erreur;
    }

    ClearListCtrl(panel_instru, P_Instru_LISTBOX_Liste);
    liste_instru = Effacer_liste_inst(liste_instru);

    // One instrument per entry, in file order, each given the stored block of its own entry.
    save_registry registre;
    init_save(&registre);
    std::vector<instrument_sauve> blocs;  // the stored block of each registered entry
    fichei *queue = nullptr;              // the last node: the next one goes after it directly
    long long tatoo_max = LLONG_MIN;
    for (std::size_t k = 0; k < sauves.size(); ++k) {
        const instrument_sauve &s = sauves[k];
        const std::string entree = "entrée n° "_w + Nombre(static_cast<long long>(k) + 1) + " (" + s.type + ", tatoo " +
                                   Nombre(s.tatoo) + ")";
        PInstrument *instrument = Nouvel_instrument(s.type.c_str());
        if (!instrument) {
            Statut("Chargement : "_w + entree + " laissée de côté, type d'instrument inconnu ou non supporté"_w);
            continue;
        }
        if (queue == nullptr) queue = liste_instru = Inserer_instru(nullptr, s.type.c_str(), instrument, s.tatoo);
        else queue = Inserer_instru(queue, s.type.c_str(), instrument, s.tatoo)->suivant;
        tatoo_max = std::max<long long>(tatoo_max, s.tatoo);
        const ReponseMemoire r = DemanderMemoire(instrument);
        if (!r.valide) {
            MessagePopup("Erreur", MessageGetMemory());
            continue;
        }
        if (r.taille != s.bloc.size()) {
            // A block of another size comes from another version of the instrument: copying it
            // would give the instrument settings that mean something else.
            Statut("Chargement : "_w + entree + " gardée avec ses réglages par défaut, ses réglages enregistrés font "_w +
                   Nombre(static_cast<long long>(s.bloc.size())) + " octets au lieu de "_w + Nombre(r.taille));
            continue;
        }
        Enregistrer(&registre, r, "INUTILE", 0, "");
        blocs.push_back(s);
    }
    if (!charger_blocs(blocs, &registre, erreur)) Statut("Chargement : "_w + erreur);  // out of memory only
    free_all(&registre);

    // A loaded tatoo is never handed out again: the counter goes on above every loaded tatoo.
    const bool compteur_porte = tatoo_max != LLONG_MIN && status_tatoo() <= tatoo_max;
    if (compteur_porte) init_tatoo(static_cast<int>(std::min<long long>(INT_MAX, tatoo_max + 1)));
    if (!erreur_generaux.empty())
        Statut(erreur_generaux + (compteur_porte ? " : réglages généraux inchangés, compteur de tatoos porté à "_w +
                                                       Nombre(status_tatoo()) + ", au-dessus des tatoos chargés"_w
                                                 : std::string(" : réglages généraux et compteur de tatoos inchangés"_w)));
    for (fichei *noeud = liste_instru; noeud; noeud = noeud->suivant) {
        char nom[256] = "";
        noeud->plugin->get_nom_instru(noeud->plugin, nom);
        InsertListItem(panel_instru, P_Instru_LISTBOX_Liste, -1, nom, 0);
    }
    return 0;
}
UI_CALLBACK(Prog_Charger_Fichier);
