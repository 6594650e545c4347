// The manual-control panel of the bench devices' plugins (see pilotage.h).
#include "instruments/bench/pilotage.h"

#include "platform/ui.h"

namespace banc {

bool ChargerPilotage(int &panneau, std::int32_t &champBloc, plugin::Activite &activite, const char *fichier,
                     int idPanneau) {
    if (panneau != 0) return true;
    panneau = LoadPanel(0, fichier, idPanneau);
    champBloc = panneau;
    if (panneau < 0) return false;
    activite.panneaux.Ajouter(panneau);
    return true;
}

}  // namespace banc
