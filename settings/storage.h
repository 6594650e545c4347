// The stored form of the bench's settings files, and how they are read and written. Both files
// are text files of the Windows program: every byte 0x0A of their content is stored as 0x0D 0x0A,
// and reading maps every pair 0x0D 0x0A back to 0x0A (a lone 0x0D stays). The settings file
// (save.h) and the key=value reader (reader.h) read through these helpers, each within a bound of
// its own, and the settings files are written whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace stockage {

// Content to stored form: every 0x0A becomes 0x0D 0x0A.
std::string VersStockage(std::string_view contenu);
// Stored form to content: every pair 0x0D 0x0A becomes 0x0A; every other byte is kept.
std::string DepuisStockage(std::string_view stocke);

// The stored bytes that a read takes from an open file, held to a bound: a regular file larger
// than the bound is beyond it as soon as it is opened, before anything of it is read; another
// file (a pipe, a device), whose size is not known, goes beyond it once more than the bound is
// taken from it.
class Borne {
public:
    Borne(std::FILE *fichier, std::uint64_t max);
    // Takes `n` more stored bytes: false, and beyond the bound from then on, when they do not fit.
    bool Prendre(std::uint64_t n);
    bool Depassee() const { return depassee_; }
    // The size of a regular file as it was opened; none for another file.
    std::optional<std::uint64_t> Taille() const { return taille_; }
    std::uint64_t Max() const { return max_; }
    std::uint64_t Pris() const { return pris_; }

private:
    std::uint64_t max_;
    std::optional<std::uint64_t> taille_;
    std::uint64_t pris_ = 0;
    bool depassee_ = false;
};

// Reads a stored file as its content, one byte at a time.
class LecteurTexte {
public:
    // `borne`: the most stored bytes taken from the file (see Borne); none: no bound.
    explicit LecteurTexte(const char *chemin, std::optional<std::uint64_t> borne = std::nullopt);
    ~LecteurTexte();
    LecteurTexte(const LecteurTexte &) = delete;
    LecteurTexte &operator=(const LecteurTexte &) = delete;
    bool Ouvert() const { return fichier_ != nullptr; }
    // Whether the file goes beyond the bound: its content then ends there.
    bool TropGrand() const { return borne_ && borne_->Depassee(); }
    // The next byte of the content (0 to 255), or EOF at the end of the file, on a read error
    // or past the bound.
    int Lire();
    // Reads at most `taille` - 1 bytes, up to and including the next 0x0A, and ends them with a
    // NUL (the standard line read). The count of bytes read, which a NUL among them does not
    // cut: 0 at the end of the file.
    std::size_t LireLigne(char *ligne, std::size_t taille);

private:
    // The next stored byte, counted against the bound.
    int Stocke();

    std::FILE *fichier_ = nullptr;
    std::optional<Borne> borne_;
};

// A file written beside its destination, then put in place in one step, so that a failed
// write never leaves the destination half written. Removed when not put in place.
class FichierEnAttente {
public:
    explicit FichierEnAttente(std::string destination);
    ~FichierEnAttente();
    FichierEnAttente(const FichierEnAttente &) = delete;
    FichierEnAttente &operator=(const FichierEnAttente &) = delete;
    // Creates the temporary file and writes `octets` into it, checking every step.
    bool Ecrire(std::string_view octets);
    // Replaces the destination with the written file.
    bool Remplacer();

private:
    std::string destination_;
    std::string provisoire_;
};

}  // namespace stockage
