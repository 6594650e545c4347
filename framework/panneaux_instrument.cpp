// The panels an instrument instance has opened (see panneaux_instrument.h).
#include "framework/panneaux_instrument.h"

#include "platform/ui.h"

#include <string>

void PanneauxOuverts::Ajouter(int panel) { panels_.push_back(panel); }

// Erases every copy of `panel`; a panel that is not in the list leaves it unchanged.
void PanneauxOuverts::Retirer(int panel) { std::erase(panels_, panel); }

void PanneauxOuverts::Fermer(int panel) {
    Retirer(panel);
    DiscardPanel(panel);
}

void PanneauxOuverts::ToutFermer() {
    // Discards each listed panel, then empties the list, so a second call discards nothing.
    for (const int panel : panels_) DiscardPanel(panel);
    panels_.clear();
}

int CacherPanneau(int panel, int /*control*/, int event, void * /*callbackData*/, int /*eventData1*/,
                  int /*eventData2*/) {
    if (event == EVENT_COMMIT) HidePanel(panel);
    return 0;
}

void ChoisirReferenceOuAucun(int panel, int ring, std::string_view reference) {
    const std::string r(reference);
    // A failed selection falls back to index 0, the "(aucun)" item, whose value is empty.
    if (SetCtrlVal(panel, ring, r.c_str()) < 0) SetCtrlIndex(panel, ring, 0);
}

void ChoisirReference(int panel, int ring, std::string_view reference) {
    const std::string r(reference);
    if (SetCtrlVal(panel, ring, r.c_str()) == 0) return;
    // The added item carries the reference itself as its value, so the second SetCtrlVal can
    // select it and OK stores it unchanged.
    const std::string libelle = "(voie absente) " + r;
    InsertListItem(panel, ring, -1, libelle.c_str(), r.c_str());
    SetCtrlVal(panel, ring, r.c_str());
}
