// "Anritsu MS4623B" network analyser: the read-back of its state into the configuration panel
// (see analyseur_relecture.h). Each query is written bare and its reply read as a text.
#include "instruments/network/analyseur_relecture.h"

#include "instruments/echanges_gpib.h"
#include "instruments/network/Analyseur_reseau.h"
#include "instruments/network/analyseur_commandes.h"
#include "instruments/ouverture_gpib.h"
#include "platform/gpib.h"
#include "platform/ui.h"
#include "uir/UIR_analyseur.h"

namespace {

using echanges_gpib::LireTexte;

// One query of the read-back, written bare, and its reply (at most 30 bytes, terminated);
// false when none came.
bool Demander(int ud, const char *question, char (&reponse)[31]) {
    echanges_gpib::Ecrire(ud, question, echanges_gpib::Terminaison::Aucune);
    const echanges_gpib::Lecture l = LireTexte(ud, reponse);
    return !l.echec || l.octets > 0;
}

// A query whose reply is a code: the ring `control` takes the item the code selects, if any.
bool DemanderCode(int ud, int panel, const char *question, LectureAnritsu lecture, int control) {
    char reponse[31];
    if (!Demander(ud, question, reponse)) return false;
    int code = 0;
    if (anritsu_reponse_entier(reponse, code)) {
        const int valeur = anritsu_valeur_controle(lecture, code);
        if (valeur >= 0) SetCtrlVal(panel, control, valeur);
    }
    return true;
}

// A query whose reply is a number, shown in `control` as it was read.
bool DemanderNombre(int ud, int panel, const char *question, int control) {
    char reponse[31];
    if (!Demander(ud, question, reponse)) return false;
    float valeur = 0.0f;
    if (anritsu_reponse_nombre(reponse, valeur)) SetCtrlVal(panel, control, static_cast<double>(valeur));
    return true;
}

// The steps of the read-back, each false when a query got no reply.
bool anritsu_query_gate(int ud, int panel) {
    return DemanderCode(ud, panel, "GOF?", LectureAnritsu::Porte, PANEL_SWEEP_4);
}
bool anritsu_query_range(int ud, int panel) {
    return DemanderNombre(ud, panel, "ZSP?", PANEL_STOP) && DemanderNombre(ud, panel, "ZST?", PANEL_START);
}
// The gate limits; then the frequency domain with time gate that the panel shows means a gate
// that is on, and any other domain asks the gate mode again.
bool anritsu_query_gate_limits(int ud, int panel) {
    if (!DemanderNombre(ud, panel, "GSP?", PANEL_STOP_2) || !DemanderNombre(ud, panel, "GST?", PANEL_START_2))
        return false;
    int domaine = 0;
    GetCtrlVal(panel, PANEL_SWEEP_3, &domaine);
    if (domaine != 3) return anritsu_query_gate(ud, panel);
    SetCtrlVal(panel, PANEL_SWEEP_4, 2);
    return true;
}
bool anritsu_query_format(int ud, int panel) {
    return DemanderCode(ud, panel, "GRF?", LectureAnritsu::Format, PANEL_config);
}
bool anritsu_query_domain(int ud, int panel) {
    return DemanderCode(ud, panel, "TDX?", LectureAnritsu::Domaine, PANEL_SWEEP_3);
}
bool anritsu_query_sparam(int ud, int panel) {
    return DemanderCode(ud, panel, "SXX?", LectureAnritsu::Parametre, PANEL_SWEEP_2);
}

}  // namespace

bool anritsu_relire(int adresse, int panel) {
    const int ud = ibdev(0, adresse, NO_SAD, T10s, 1, 1);
    short present = 0;
    ibln(ud, adresse, NO_SAD, &present);
    const bool ok = present != 0 && anritsu_query_gate(ud, panel) && anritsu_query_range(ud, panel) &&
                    anritsu_query_gate_limits(ud, panel) && anritsu_query_format(ud, panel) &&
                    anritsu_query_domain(ud, panel) && anritsu_query_sparam(ud, panel);
    ouverture_gpib::HorsLigneSiOuvert(ud);
    return ok;
}
