// The key=value reader on any file: lists stay consistent and every lookup answers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "settings/reader.h"
#include "tests/fuzz/fichier_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
    const std::string chemin = fuzz::EcrireFichier(donnees, taille, ".gen");
    reader_lists table;
    reader_init(&table);
    // A file beyond the reader's bound is refused with the table left empty; one holding a NUL
    // may be refused as damaged (when the NUL comes before a line's ";"), naming a line it has;
    // any other is read.
    int ligne = 0;
    const int lu = reader_load_file(chemin.c_str(), &table, kTailleFichierLecteurMax, &ligne);
    const bool nul = std::memchr(donnees, 0, taille) != nullptr;
    if (taille > kTailleFichierLecteurMax ? lu != -1 : lu != 1 && !(lu == -2 && nul)) __builtin_trap();
    if (lu == -2 && (ligne < 1 || static_cast<std::size_t>(ligne) > taille)) __builtin_trap();
    if (lu != 1 && table.int_N + table.double_N + table.string_N != 0) __builtin_trap();
    // Every key read is found again, under its kind.
    int entier = 0;
    double reel = 0.0;
    for (int k = 0; k < table.int_N; ++k)
        if (reader_find_int(table.int_words[k], &table, &entier) != 1) __builtin_trap();
    for (int k = 0; k < table.double_N; ++k)
        if (reader_find_double(table.double_words[k], &table, &reel) != 1) __builtin_trap();
    for (int k = 0; k < table.string_N; ++k)
        if (reader_return_string(table.string_words[k], &table) == nullptr) __builtin_trap();
    reader_find_double("frequence_ech", &table, &reel);
    reader_free(&table);
    return 0;
}
