// The exchanges that the GPIB plugins have alike (see echanges_gpib.h).
#include "instruments/echanges_gpib.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/gpib.h"
#include "platform/ui.h"

namespace echanges_gpib {

namespace {

// With 4096-byte reads this bound allows JeterReste at most 256 reads.
constexpr long kResteMax = 1L << 20;  // bytes read off one reply at most
constexpr long kMorceau = 4096;       // bytes read off at a time

bool Chiffre(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int Ecrire(int ud, std::string_view commande, Terminaison fin) {
    // Sent by size, not up to a NUL, so a NUL inside the text goes too.
    if (fin == Terminaison::Aucune) return ibwrt(ud, commande.data(), static_cast<long>(commande.size()));
    std::string message(commande);
    // The NUL joins the text in one write, so the device gets a single message.
    message += '\0';
    return ibwrt(ud, message.data(), static_cast<long>(message.size()));
}

Lecture Lire(int ud, void *tampon, long n) {
    const int sta = ibrd(ud, tampon, n);
    // The count is bounded to 0..n so that a caller indexing its buffer by it stays inside: with n
    // = 255 a count of 300 gives 255, and a negative n gives 0.
    return {std::clamp(ThreadIbcntl(), 0L, std::max(n, 0L)), (sta & END) != 0, (sta & ERR) != 0};
}

Lecture LireTexte(int ud, char *texte, long n) {
    const Lecture l = Lire(ud, texte, n);
    texte[l.octets] = '\0';
    return l;
}

void JeterReste(int ud) {
    char tampon[kMorceau];
    // Stops at END, at a failed or empty read, or once 1 MiB has been read off.
    for (long total = 0; total < kResteMax;) {
        const Lecture l = Lire(ud, tampon, kMorceau);
        total += l.octets;
        if (l.fin || l.echec || l.octets == 0) return;
    }
}

EnteteBloc LireLongueurBloc(int ud) {
    char chiffre = 0;
    Lecture l = Lire(ud, &chiffre, 1);
    if (l.echec) return {.echec = true};
    // A leading digit 0, as in "#0", or a non-digit leaves longueur at -1.
    if (l.octets != 1 || l.fin || chiffre < '1' || chiffre > '9') return {.fin = l.fin};
    const long n = chiffre - '0';
    char chiffres[9];
    l = Lire(ud, chiffres, n);
    if (l.echec) return {.echec = true};
    if (l.octets != n || !std::all_of(chiffres, chiffres + n, Chiffre)) return {.fin = l.fin};
    long longueur = 0;
    // "#3120" gives n = 3, digits "120", longueur 120; nine digits at most stay below 10^9, which
    // fits a 32-bit long.
    for (long k = 0; k < n; ++k) longueur = longueur * 10 + (chiffres[k] - '0');  // 9 digits at most
    return {.longueur = longueur, .fin = l.fin};
}

void MontrerEchecBus(const char *debut, int ud) {
    char etat[96];
    std::snprintf(etat, sizeof etat, "%d\n iberr=%x \n ibsta=%x\nibcntl=%x", ud, static_cast<unsigned>(iberr),
                  static_cast<unsigned>(ibsta), static_cast<unsigned>(ibcntl));
    MessagePopup("Attention !!!", (std::string(debut) + etat).c_str());
}

}  // namespace echanges_gpib
