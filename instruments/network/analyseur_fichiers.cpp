// "Anritsu MS4623B" network analyser: the trace files and the calibration upload (see
// analyseur_fichiers.h), written and read with the plugin's bus exchanges.
#include "instruments/network/analyseur_fichiers.h"

#include "instruments/echanges_gpib.h"
#include "instruments/network/Analyseur_reseau.h"
#include "platform/gpib.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/utility.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace {

using echanges_gpib::JeterReste;
using echanges_gpib::LireTexte;

// ---- trace files ------------------------------------------------------------------------------

// The payload of the block `ud` is sending, `longueur` bytes then its end byte, into `f`. The
// whole reply is read off, even when the file stops taking bytes.
bool CopierCharge(int ud, long longueur, std::FILE *f) {
    const long morceau = std::min(longueur, kAnritsuMorceauFichier);
    std::unique_ptr<char[]> tampon(new (std::nothrow) char[static_cast<std::size_t>(morceau) + 1]);
    if (!tampon) {
        JeterReste(ud);
        return false;
    }
    long reste = longueur;
    bool ecrit = true;  // every byte so far went into the file
    for (;;) {
        // The last piece takes the byte that ends the reply with it.
        const long demande = reste > morceau ? morceau : reste + 1;
        const int sta = ibrd(ud, tampon.get(), demande);
        if ((sta & ERR) != 0) return false;  // time-out inside the block
        const long utiles = std::min(std::clamp(ThreadIbcntl(), 0L, demande), reste);
        ecrit = ecrit && std::fwrite(tampon.get(), 1, static_cast<std::size_t>(utiles), f) ==
                             static_cast<std::size_t>(utiles);
        reste -= utiles;
        const bool fini = (sta & END) != 0;
        if (reste == 0) {
            // More than the block announced, or its end byte still to come.
            if (!fini) JeterReste(ud);
            return ecrit;
        }
        if (fini) return false;  // the reply ended before its length
    }
}

}  // namespace

bool anritsu_save_to_file(int ud, const char *nom) {
    if (nom == nullptr) return false;
    const std::string_view n(nom, strnlen(nom, kAnritsuNomFichierMax + 1));
    if (n.empty() || n.size() > kAnritsuNomFichierMax || n.find('"') != std::string_view::npos) return false;
    const std::string local(n), partiel = local + ".part";
    std::FILE *f = OuvrirFichier(partiel.c_str(), "wb");
    if (f == nullptr) return false;

    const std::string chemin = "\"C:\\" + local + "\"";
    echanges_gpib::Ecrire(ud, "SAVE " + chemin, echanges_gpib::Terminaison::Aucune);
    echanges_gpib::Ecrire(ud, "DISKRD " + chemin, echanges_gpib::Terminaison::Aucune);
    const long longueur = anritsu_read_block_header(ud, 999999999L);
    bool ok = longueur >= 0 && CopierCharge(ud, longueur, f);
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(CheminSysteme(partiel.c_str()).c_str(), CheminSysteme(local.c_str()).c_str()) == 0;
    if (!ok) {
        std::remove(CheminSysteme(partiel.c_str()).c_str());
        return false;
    }
    echanges_gpib::Ecrire(ud, "DEL " + chemin, echanges_gpib::Terminaison::Aucune);
    return true;
}

// ---- calibration upload -----------------------------------------------------------------------

namespace {

constexpr std::size_t kCalibrationMax = 999999;  // what the six length digits can say

void MessageCalibration(const char *texte) { MessagePopup("Fichier de calibration", texte); }

// Reads the whole file; false (with the pop-up) when it cannot be opened, is too large for
// the transfer, or cannot be read whole.
bool LireCalibration(const char *chemin, std::string &contenu) {
    std::FILE *f = OuvrirFichier(chemin, "rb");
    if (f == nullptr) {
        MessageCalibration("Fichier de calibration non trouvé !"_w);
        return false;
    }
    long taille = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) taille = std::ftell(f);
    bool ok = taille >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok && static_cast<unsigned long>(taille) > kCalibrationMax) {
        std::fclose(f);
        MessageCalibration("Fichier de calibration trop gros (999999 octets au plus) !");
        return false;
    }
    if (ok) {
        contenu.resize(static_cast<std::size_t>(taille));
        ok = std::fread(contenu.data(), 1, contenu.size(), f) == contenu.size();
    }
    std::fclose(f);
    if (!ok) MessageCalibration("Fichier de calibration illisible !");
    return ok;
}

void anritsu_begin_transfer(int ud) {
    char reponse[65];
    echanges_gpib::Ecrire(ud, "LSB;OID", echanges_gpib::Terminaison::Aucune);
    LireTexte(ud, reponse);
    echanges_gpib::Ecrire(ud, "PDT0;*IDN?", echanges_gpib::Terminaison::Aucune);
    LireTexte(ud, reponse);
}

void anritsu_end_transfer(int ud) {
    echanges_gpib::Ecrire(ud, "TIN", echanges_gpib::Terminaison::Aucune);
    echanges_gpib::Ecrire(ud, "RTL", echanges_gpib::Terminaison::Aucune);
    echanges_gpib::Ecrire(ud, "*ESE 0;IEM 0;ILM 0;*SRE 0;PDT0", echanges_gpib::Terminaison::Aucune);
    echanges_gpib::Ecrire(ud, "RTL", echanges_gpib::Terminaison::Aucune);
}

}  // namespace

int anritsu_upload_calibration(int ud, const char *chemin) {
    std::string contenu;
    if (!LireCalibration(chemin, contenu)) return -1;
    anritsu_begin_transfer(ud);
    char longueur[8];
    std::snprintf(longueur, sizeof longueur, "%06zu", contenu.size());
    std::string bloc = R"(DISKWR "C:\A.CAL", #6)";
    bloc += longueur;
    bloc += contenu;
    bloc += '\n';
    echanges_gpib::Ecrire(ud, bloc, echanges_gpib::Terminaison::Aucune);
    echanges_gpib::Ecrire(ud, R"(RECALL "C:\A.CAL")", echanges_gpib::Terminaison::Aucune);
    ibtmo(ud, T100s);
    echanges_gpib::Ecrire(ud, std::string_view("*CLS;*ESE 255;*SRE 48\x01"), echanges_gpib::Terminaison::Aucune);
    echanges_gpib::Ecrire(ud, std::string_view("*OPC;TXX? \x01"), echanges_gpib::Terminaison::Aucune);
    char reponse[65];
    LireTexte(ud, reponse);
    echanges_gpib::Ecrire(ud, std::string_view("*CLS \x01"), echanges_gpib::Terminaison::Aucune);
    ibtmo(ud, T10s);
    anritsu_end_transfer(ud);
    return 0;
}
