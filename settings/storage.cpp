// The stored form of the settings files, and their bounded reading and whole-file writing (see
// storage.h).
#include "settings/storage.h"

#include "platform/utility.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace stockage {

std::string VersStockage(std::string_view contenu) {
    std::string stocke;
    stocke.reserve(contenu.size() + contenu.size() / 16);
    for (const char c : contenu) {
        if (c == '\n') stocke += '\r';
        stocke += c;
    }
    return stocke;
}

std::string DepuisStockage(std::string_view stocke) {
    std::string contenu;
    contenu.reserve(stocke.size());
    for (std::size_t i = 0; i < stocke.size(); ++i) {
        if (stocke[i] == '\r' && i + 1 < stocke.size() && stocke[i + 1] == '\n') continue;
        contenu += stocke[i];
    }
    return contenu;
}

Borne::Borne(std::FILE *fichier, std::uint64_t max) : max_(max) {
    struct stat etat;
    if (::fstat(::fileno(fichier), &etat) == 0 && S_ISREG(etat.st_mode)) {
        taille_ = static_cast<std::uint64_t>(etat.st_size);
        depassee_ = *taille_ > max_;
    }
}

bool Borne::Prendre(std::uint64_t n) {
    if (depassee_ || n > max_ - pris_) {
        depassee_ = true;
        return false;
    }
    pris_ += n;
    return true;
}

LecteurTexte::LecteurTexte(const char *chemin, std::optional<std::uint64_t> borne) {
    if (chemin) fichier_ = OuvrirFichier(chemin, "rb");
    if (fichier_ && borne) borne_.emplace(fichier_, *borne);
}

LecteurTexte::~LecteurTexte() {
    if (fichier_) std::fclose(fichier_);
}

int LecteurTexte::Stocke() {
    if (!fichier_ || TropGrand()) return EOF;
    const int c = std::getc(fichier_);
    return c == EOF || !borne_ || borne_->Prendre(1) ? c : EOF;
}

int LecteurTexte::Lire() {
    const int c = Stocke();
    if (c != '\r') return c;
    // The byte after a 0x0D is taken only when it is the 0x0A of a pair.
    const int suivant = std::getc(fichier_);
    if (suivant != '\n') {
        if (suivant != EOF) std::ungetc(suivant, fichier_);
        return c;
    }
    return !borne_ || borne_->Prendre(1) ? '\n' : EOF;
}

std::size_t LecteurTexte::LireLigne(char *ligne, std::size_t taille) {
    if (taille == 0) return 0;
    std::size_t n = 0;
    int c = 0;
    while (n + 1 < taille && (c = Lire()) != EOF) {
        ligne[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    ligne[n] = '\0';
    return n;
}

// The destination is a path of the program (Windows-1252); the file system gets it in UTF-8.
FichierEnAttente::FichierEnAttente(std::string destination) : destination_(CheminSysteme(destination.c_str())) {}

FichierEnAttente::~FichierEnAttente() {
    if (!provisoire_.empty()) ::unlink(provisoire_.c_str());
}

bool FichierEnAttente::Ecrire(std::string_view octets) {
    if (!provisoire_.empty() || destination_.empty()) return false;
    struct stat etat;
    if (::stat(destination_.c_str(), &etat) == 0 && S_ISDIR(etat.st_mode)) return false;
    // A name of its own beside the destination, so that the final rename stays on one file
    // system; the mode follows the user's umask, as a plain creation would.
    int fd = -1;
    std::string nom;
    for (int essai = 0; essai < 100 && fd < 0; ++essai) {
        nom = destination_ + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(essai);
        fd = ::open(nom.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    provisoire_ = nom;
    bool ok = true;
    for (std::size_t fait = 0; ok && fait < octets.size();) {
        const ssize_t n = ::write(fd, octets.data() + fait, octets.size() - fait);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else fait += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0 && errno != EINVAL) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool FichierEnAttente::Remplacer() {
    if (provisoire_.empty()) return false;
    if (std::rename(provisoire_.c_str(), destination_.c_str()) != 0) return false;
    provisoire_.clear();
    return true;
}

}  // namespace stockage
