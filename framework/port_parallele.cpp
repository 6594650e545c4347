// The parallel port's data lines, moved under the program's port lock (see liste.h).

#include "framework/liste.h"
#include "platform/clock.h"
#include "platform/parport.h"
#include "platform/utility.h"

bool Positionner_lignes_port(int lignes, bool haut, double attente_max) {
    // A valve's pulse runs on the program's clock: so does the wait for its end. On the fake
    // clock the caller watches the clock (it may hold it: a switch moved from a notification
    // callback): it waits for the lock, not for time to pass, so it does not move the clock
    // itself, but the clock stops at the end of its wait and does not pass a change unseen.
    const double limite = horloge::Secondes() + attente_max;
    int obtenu = 0;
    bool perdu = false;  // no lock any more
    const auto essayer = [&] {
        if (CmtTryToGetLock(Lock_port_parallele, &obtenu) < 0) perdu = true;
        return perdu || obtenu != 0;
    };
    if (!essayer()) {
        // The caller holds the clock after the wait only if it held it before.
        const bool tenait = horloge::Relacher();
        const bool delai_passe = !horloge::AttendreQue(limite, essayer);
        if (!tenait) horloge::Relacher();
        if (delai_passe) return false;
    }
    if (perdu) return false;
    const int octet = CVI_inp(kPortParallele);
    CVI_outp(kPortParallele, haut ? (octet | lignes) : (octet & ~lignes));
    CmtReleaseLock(Lock_port_parallele);
    return true;
}
