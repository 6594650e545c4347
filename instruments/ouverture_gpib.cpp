// The opening of a GPIB instrument at init (see ouverture_gpib.h).
#include "instruments/ouverture_gpib.h"

#include <string>
#include <string_view>

#include "framework/plugin.h"
#include "instruments/echanges_gpib.h"
#include "platform/gpib.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace ouverture_gpib {

namespace {

// The pop-up of a failed step, the new device retired before or after it as the plugin does.
void Echec(int ud, const Retrait &retrait, const char *titre, const char *texte) {
    // With avant_message set, the device is retired before the pop-up shows; otherwise only after
    // the user closes it.
    if (retrait.action && retrait.avant_message) retrait.action(ud);
    MessagePopup(titre, texte);
    if (retrait.action && !retrait.avant_message) retrait.action(ud);
}

// The bytes the last read of this thread brought into a buffer of `longueur` bytes.
long Recus(long longueur, bool borne) {
    // The count is what the last read reported; a longer count than the buffer gives the buffer
    // size with `borne`, or zero without it (longueur 250, count 300: 250 or 0).
    const long n = ThreadIbcntl();
    if (n <= 0) return 0;
    if (n > longueur) return borne ? longueur : 0;
    return n;
}

}  // namespace

void HorsLigne(int ud) { ibonl(ud, 0); }

void HorsLigneSiOuvert(int ud) {
    if (ud >= 0) ibonl(ud, 0);
}

void Fermer(int &ud, plugin::Activite &activite) {
    if (ud < 0) return;
    // Offline first, then the notification forgotten; `ud` becomes -1, so a second call returns at
    // once.
    ibonl(ud, 0);
    activite.NotificationDesarmee(ud);
    ud = -1;
}

int Carte() {
    const int carte = ibfind("GPIB0");
    // The ERR bit in the result marks a board that was not found.
    if ((carte & ERR) == 0) return carte;
    MessagePopup("Problème de carte"_w, "Carte GPIB non détectée"_w);
    return -1;
}

bool Ecouteur(int ud, int adresse, int sad, const Absence &absence, const Retrait &retrait) {
    ibclr(ud);
    short ecoute = 0;
    // A non-zero `ecoute` means a device answered at that primary and secondary address.
    ibln(ud, adresse, sad, &ecoute);
    if (ecoute != 0) return true;
    std::string texte = absence.texte;
    // For address 5 the text ends "... à l'adresse 5 !!!".
    if (absence.adresse) texte += std::to_string(adresse) + " !!!";
    Echec(ud, retrait, absence.titre, texte.c_str());
    return false;
}

bool Identifier(int ud, const Identite &id, const Retrait &retrait) {
    if (id.modele == nullptr) return true;
    for (const char *commande : id.avant) echanges_gpib::Ecrire(ud, commande);
    std::string reponse(static_cast<std::size_t>(id.longueur), '\0');
    long lus = 0;
    // When the write failed and question_verifiee is set, nothing is read: `lus` stays 0, the
    // reply is empty and the model check fails.
    if (const int question = echanges_gpib::Ecrire(ud, "*IDN?"); !id.question_verifiee || (question & ERR) == 0) {
        ibrd(ud, reponse.data(), id.longueur);
        lus = Recus(id.longueur, id.compte_borne);
    }
    std::string_view recus(reponse.data(), static_cast<std::size_t>(lus));
    // Texte cuts the reply at its first NUL, so bytes after it never match.
    if (id.recherche == Recherche::Texte) recus = recus.substr(0, recus.find('\0'));
    if (recus.find(id.modele) != std::string_view::npos) return true;
    Echec(ud, retrait, "Erreur", "Modèle non supporté par ce module !"_w);
    return false;
}

int Ouvrir(int adresse, const Ouverture &o, int &ud) {
    int carte = 0;
    if (o.verifier_carte) {
        carte = Carte();
        if (carte < 0) return -1;
    }
    // The descriptor goes on as ibdev gives it, a refused address's -1 included, to the checks and
    // to `retrait`.
    const int nouveau = ibdev(0, adresse, o.sad, T10s, 1, o.eos);
    if (!Ecouteur(nouveau, adresse, o.sad, o.absence, o.retrait) || !Identifier(nouveau, o.identite, o.retrait))
        return -1;
    // `ud` is written only once every step passed, so a failed opening leaves the caller's
    // descriptor unchanged.
    ud = nouveau;
    return carte;
}

}  // namespace ouverture_gpib
