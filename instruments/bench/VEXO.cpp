// "Carte VEXO": the four-channel acquisition board on a serial port (see VEXO.h).
//
// The private record holds the 140-byte settings block, the four channels' reading counters
// (where the block ends) and values, then what only lives in this run (liaison_serie.h): the
// port the last `init` opened (the callback and `stop` use it, whatever the configuration panel
// changed since), the instance's activity (its configuration panels, its receive callback and
// the watch over the frames, which `liberer` stops before the record goes), and the fault said
// on the status list.
//
// The handshake runs on the user-interface thread inside `init`; the receive callback runs
// there too (the serial layer delivers it there), one frame per call. The callback holds that
// thread only for the frame's own exchange in lock step: what the board may send unasked once
// the bytes are read (the sign that they are no frame) is looked for later, by a delayed call,
// while the program goes on.
//
// A board that stops sending frames during an acquisition (unplugged, silent, garbled) is said
// once on the status list, and again when its frames come anew (banc::Veille). A board reset
// during an acquisition starts again from its handshake, calling the computer: the callback
// recognises its call and status wherever they come and answers them with the rest of the
// handshake, so that the frames come back without a new acquisition start.
#include "instruments/bench/VEXO.h"

#include "framework/champs.h"
#include "framework/plugin.h"
#include "instruments/bench/liaison_serie.h"
#include "platform/clock.h"
#include "platform/rs232.h"
#include "platform/text.h"
#include "platform/toolbox.h"
#include "platform/ui.h"
#include "uir/UIR_vexo.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <type_traits>

namespace {

const char kFichierUir[] = "UIR_vexo.uir";
constexpr int kEtx = 0x03;
constexpr int kEot = 0x04;
constexpr int kNbVoies = 4;
constexpr double kDelaiPoignee = 10.0;  // seconds per read of the handshake
constexpr int kEchecsMax = 3;           // reads without answer in one handshake
constexpr int kIgnoresMax = 1024;       // bytes dropped in one handshake
constexpr int kReprisesMax = 16;        // wrong status bytes in one handshake
// Program seconds one handshake lasts at most: as long as its reads without answer, so that a
// board that answers garbage does not hold the program longer than a silent one.
constexpr double kDureePoigneeMax = kEchecsMax * kDelaiPoignee;
constexpr double kSilenceMin = 10.0;    // seconds without a frame before it is said (at least)
constexpr double kPeriodesMuettes = 3;  // periods of the board without a frame that make a silence
constexpr int kRegardsMax = 4;          // looks at the board's calls in one receive callback
// Seconds within which a byte that the board sends in answer reaches the program: how late the
// line may be. At 9600 baud (8N1, ten bits a byte) the EOT and the byte take about a millisecond
// each on the line, and the board sends a frame's byte as soon as the EOT that asks for it is in:
// a whole frame, its call and 20 bytes with their 21 EOTs, passes in under 50 ms. What the board
// sends without being asked comes later, with its next period at the soonest, a second after its
// last call at the least: the call of its next frame once it gave one up, cut short, or its call
// after a reset. Half that shortest period leaves hundreds of times a byte's time for the serial
// adapter's latency, and as much again before the next call. Every read that judges by its time
// whether a byte answers an EOT uses this one bound: a frame's byte that comes later than this
// after its EOT was not sent for it; and after a frame's last EOT, a byte that a board still in
// the middle of a frame sends in answer is looked for this long (Regard). A line later than that
// makes no frame: the watch says its bytes unreadable.
constexpr double kLatenceLigne = 0.5;
// Seconds the EOT that answers an ETX read after a status byte is held back, for a status right
// behind that ETX: a board that calls again sends its call and its status together, one answer
// that the line's latency delays alike (two bytes take 2 ms at 9600 baud; the rest is room for
// the serial adapter handing them over in two pieces). Nothing is stored on this look alone: a
// status that it misses comes with the frame's next bytes, or after its last EOT, within
// kLatenceLigne.
constexpr double kDelaiStatut = 0.1;

// What the board is configured with: its PWM (1 byte) and its channel 2 and 3 settings (8 bytes
// each). The program never sets them: the download is 17 zero bytes.
constexpr char kConfiguration[1 + 8 + 8] = {};

const char kAttention[] = "Attention";
const char kErreurTransmission[] = "Erreur de transmission";
constexpr auto kReinitialiser = "Veuillez :\n Réinitialiser la carte du VEXO\n Activer l'utilisation du PC"_w;

// ---- saved block --------------------------------------------------------------------------

struct S_vexo_4v {
    std::int32_t port_com;               // COM port number, 1..3
    std::int32_t temps_echantillonnage;  // the board's sampling period, seconds
    std::int32_t nombre_voie;            // scalar channels: 4
    char nom_instru[128];                // terminated, at most 39 characters
};
static_assert(sizeof(S_vexo_4v) == 140, "settings block of 140 bytes");
static_assert(offsetof(S_vexo_4v, temps_echantillonnage) == 4);
static_assert(offsetof(S_vexo_4v, nombre_voie) == 8);
static_assert(offsetof(S_vexo_4v, nom_instru) == 12);
static_assert(std::is_trivially_copyable_v<S_vexo_4v>);

// ---- a frame's reading --------------------------------------------------------------------

bool EstStatut(int c) { return c == '7' || c == '8'; }

// The last two bytes read from the board (-1: none).
struct Fin {
    int avant = -1;
    int dernier = -1;

    void Ajouter(int c) {
        avant = dernier;
        dernier = c;
    }
    bool Appel() const { return dernier == kEtx; }
    bool AppelEtStatut() const { return avant == kEtx && EstStatut(dernier); }
};

// A frame being read: the bytes acknowledged so far (the last one perhaps not yet: Regard), and
// the last two bytes read.
struct Lecture {
    unsigned char octets[kTailleTrameVexo] = {};
    std::size_t lus = 0;
    Fin fin{.avant = -1, .dernier = kEtx};  // the frame's call, just answered
    bool appel_possible = false;            // an ETX among the bytes: perhaps the board's next call
};

// A look for a byte that the board sends unasked, put off so that the user-interface thread goes
// on meanwhile: a delayed call at its end, or the receive callback when bytes come first, takes
// it up (Reprendre). In lock step the board sends a frame's byte only for an EOT, so a byte that
// comes while none is asked for says that the bytes read are no frame.
// - statut: the frame's last byte read is an ETX right after a status byte, not acknowledged yet:
//   a board that calls again sends its status at once behind its call, within kDelaiStatut. A
//   byte there before the EOT: the bytes make no frame. None: the EOT goes and the frame is read
//   on.
// - trame: the frame is whole and acknowledged, and holds an ETX (or ends like a call and its
//   status): a board still in the middle of a frame answers the last EOT with its next byte,
//   within kLatenceLigne. A byte then: the bytes make no frame. None: the frame is stored.
struct Regard {
    enum Quoi { aucun, statut, trame } quoi = aucun;
    double limite = 0.0;  // program time the look lasts until
    Lecture lecture;
    int regard = 0;       // the receive callback's look at the board's calls that read the frame
};

// ---- private record -----------------------------------------------------------------------

struct Vexo_prive : banc::Liaison {
    S_vexo_4v bloc;
    unsigned numero_mesure[kNbVoies] = {};  // the block ends here (get_memory flag 0)
    double zone_memoire[kNbVoies] = {NotANumber(), NotANumber(), NotANumber(), NotANumber()};
    banc::Veille veille;  // over the frames, while the callback is installed
    double delai = 1.0;   // the read time-out while acquiring, set by init
    Regard suspens;       // a look put off (delayed calls: the record's address)

    static constexpr const char *kNomDefaut = "Carte VEXO";
    static constexpr auto kChampNom = &S_vexo_4v::nom_instru;
    static constexpr auto kFinBloc = &Vexo_prive::numero_mesure;

    void Defauts() {
        bloc.port_com = 1;
        bloc.temps_echantillonnage = 1;
        bloc.nombre_voie = kNbVoies;  // also before the configuration panel was ever confirmed
    }
};
// The counters follow the block at once: the block's size is a multiple of their alignment.
static_assert(sizeof(S_vexo_4v) % alignof(unsigned) == 0);
using Vie = plugin::Gestion<Vexo_prive, vexo_4v>;

constexpr auto Prive = plugin::Prive<Vexo_prive>;

// ---- protocol -----------------------------------------------------------------------------

// The bounds of one handshake: the board may be missing, or never answer as expected.
struct Poignee {
    int port;
    int echecs = 0;    // reads that got nothing
    int ignores = 0;   // bytes dropped
    int reprises = 0;  // status bytes other than the one expected
    double fin = horloge::Secondes() + kDureePoigneeMax;

    bool Epuisee() const {
        return echecs >= kEchecsMax || ignores >= kIgnoresMax || reprises >= kReprisesMax ||
               horloge::Secondes() >= fin;
    }
};

// Reads until `attendu`: a read that gets nothing is answered by EOT (the board waits for one),
// other bytes are dropped. False once the handshake is out of bounds.
bool Attendre(Poignee &h, int attendu) {
    while (!h.Epuisee()) {
        const int c = ComRdByte(h.port);
        if (c == attendu) return true;
        if (c < 0) {
            ++h.echecs;
            ComWrtByte(h.port, kEot);
        } else {
            ++h.ignores;
        }
    }
    return false;
}

// Waits for the board's ETX and acknowledges it.
bool VEXO_RS232_en_attente(Poignee &h) {
    if (!Attendre(h, kEtx)) return false;
    ComWrtByte(h.port, kEot);
    return true;
}

// A request: ETX, and the board's EOT.
bool VEXO_requete(Poignee &h) {
    ComWrtByte(h.port, kEtx);
    return Attendre(h, kEot);
}

// Waits for the board's call and the status byte after it, until the status is `statut`.
bool Statut(Poignee &h, int statut) {
    while (VEXO_RS232_en_attente(h)) {
        const int c = ComRdByte(h.port);
        if (c == statut) return true;
        if (c < 0) ++h.echecs;  // nothing: as a wrong status, back to the wait for a call
        else ++h.reprises;
        if (h.Epuisee()) return false;
    }
    return false;
}

// The handshake once the board gave its status `statut` and waits for the request: after '7',
// the request, the configuration, the board's call and its status '8'; then the request and the
// period. False when it ended out of bounds.
bool Configurer(const Vexo_prive &p, Poignee &h, int statut) {
    if (statut == '7') {
        if (!VEXO_requete(h)) return false;
        ComWrt(p.port, kConfiguration, static_cast<int>(sizeof kConfiguration));
        if (!Statut(h, '8')) return false;
    }
    if (!VEXO_requete(h)) return false;
    ComWrtByte(p.port, p.bloc.temps_echantillonnage & 0xFF);
    ComWrtByte(p.port, kEot);
    return true;
}

// The handshake from the board's first call to the period; false when it ended out of bounds.
bool Poignee_de_mains(const Vexo_prive &p) {
    Poignee h{p.port};
    return Statut(h, '7') && Configurer(p, h, '7');
}

// The read time-out while acquiring: the board's period, at least a second (a period of 0 would
// leave no time for any byte of the lock-step frame).
double DelaiAcquisition(const S_vexo_4v &b) {
    return b.temps_echantillonnage >= 1 ? static_cast<double>(b.temps_echantillonnage) : 1.0;
}

// What the bytes waiting end with.
struct Attente {
    enum Quoi { rien, appel, statut } quoi = rien;
    int octet = 0;  // for `statut`: the status, '7' or '8'
};

// Reads and drops the bytes waiting, after `fin` (the last bytes read before them), and tells
// what they end with: a call (ETX) that waits for its answer; a call and its status ('7' after a
// reset, '8' once configured), the board waiting for the request; or neither. In lock step the
// board sends nothing after a call until it is answered, nor after a status until the request,
// so what came before went unanswered: a frame's call that waited while the user-interface
// thread was busy, the calls of a board that gave the frame up and started again, the call and
// status that a board waiting for the request may send again at an EOT.
Attente Examiner(int port, Fin fin) {
    for (int n = GetInQLen(port); n > 0; --n) {
        const int c = ComRdByte(port);
        if (c < 0) break;
        fin.Ajouter(c);
    }
    if (fin.Appel()) return {Attente::appel};
    if (fin.AppelEtStatut()) return {Attente::statut, fin.dernier};
    return {};
}

// The frame's four counts become the channels' values, and every reading counter moves.
void Stocker(Vexo_prive &p, const Lecture &l) {
    const vexo_data d = VEXO_lire_trame(l.octets);
    const std::int32_t comptes[kNbVoies] = {d.freq_1, d.freq_2, d.freq_3, d.freq_4};
    for (int k = 0; k < kNbVoies; ++k) {
        p.zone_memoire[k] = static_cast<double>(comptes[k]);
        ++p.numero_mesure[k];
    }
    p.veille.Lecture();
}

void VEXO_regard(void *donnees);

// The reading of `l` stops for a look of `delai` seconds at what the board sends unasked.
void Differer(Vexo_prive &p, Regard::Quoi quoi, double delai, const Lecture &l, int regard) {
    p.suspens = {quoi, horloge::Secondes() + delai, l, regard};
    PostDelayedCall(VEXO_regard, &p, delai);
}

// The look put off is over, or never was: a frame that waits for it is not stored.
void Abandonner(Vexo_prive &p) {
    CancelDelayedCalls(&p);
    p.suspens = {};
}

// Reads the frame `l` on after its call (or its last byte read) was answered, each byte answered
// by EOT, and stores it; nullopt once done, or once its reading stopped for a look (Regard). The
// first read that gets nothing ends the frame, answered by EOT too (the board may only be slow):
// nothing of that frame is stored. `regard`: the receive callback's look that reads it.
//
// A frame's byte, in lock step, comes only once the previous one was answered, and at once
// (kLatenceLigne). A byte that comes long after its EOT is the board starting anew after it
// gave the frame up, cut short: the call of its next frame, or its call after a reset. Nothing
// of the cut frame is stored, and that byte is returned alone, to be looked at with those
// waiting behind it: the call is answered and its frame read whole.
//
// A board reset meanwhile calls: its ETX comes among the frame's bytes, answered as one of them,
// and its status follows; the EOT that answers the status is not the request it waits for, and
// a board may take it for a missed exchange and send its call and status again. So the bytes
// are no frame when one comes unasked: when bytes already wait behind the one just read, or
// follow at once an ETX read after a status byte, or follow at once the last EOT of a frame that
// ends like a call (ETX) or like a call and its status (the last two are looked for while the
// program goes on: Regard). Then nothing is stored, and the last bytes read are looked at with
// those waiting behind them (returned, or taken up by Reprendre). Another board waits
// in silence for the request, whatever EOTs come: the read after its status gets nothing. When
// the last bytes read are a call and a status (the frame's own call counts, before its first
// byte), they are returned too, so that the request is sent as after a reset.
//
// A call answered late (the user-interface thread was busy), or a line whose answers come late,
// leaves less time before the board's next period: when the frame is cut short, the board's next
// call may then come soon after the acknowledgement of the cut frame's last byte, as a byte of
// the frame would, and the next frame's bytes follow it. The board is then still in the middle
// of that next frame once the bytes read make a frame, and answers their last acknowledgement
// with its next byte, as late as the line brings any answer: a frame that holds an ETX is stored
// only when no byte came within kLatenceLigne of its last acknowledgement.
std::optional<Fin> LireTrame(Vexo_prive &p, Lecture l, int regard) {
    while (l.lus < kTailleTrameVexo) {
        const double demande = horloge::Secondes();  // the EOT that asks for this byte just went
        const int c = ComRdByte(p.port);
        if (c >= 0 && horloge::Secondes() - demande > kLatenceLigne) {
            p.veille.Illisible();
            Fin suite;
            suite.Ajouter(c);
            return suite;
        }
        if (c < 0) {
            ComWrtByte(p.port, kEot);
            p.veille.Illisible();
            if (l.fin.AppelEtStatut()) return l.fin;
            return std::nullopt;
        }
        l.fin.Ajouter(c);
        if (GetInQLen(p.port) > 0) return l.fin;
        l.octets[l.lus++] = static_cast<unsigned char>(c);
        l.appel_possible = l.appel_possible || c == kEtx;
        if (c == kEtx && EstStatut(l.fin.avant)) {
            Differer(p, Regard::statut, kDelaiStatut, l, regard);
            return std::nullopt;
        }
        ComWrtByte(p.port, kEot);
    }
    if (l.appel_possible || l.fin.AppelEtStatut()) Differer(p, Regard::trame, kLatenceLigne, l, regard);
    else Stocker(p, l);
    return std::nullopt;
}

// The receive callback's looks at what waits, from `regard` on, after the last bytes read `fin`:
// a call answered by EOT and its frame, or a board that starts its handshake again. A board that
// was reset calls, gives its status once its call is answered, and waits for the request. Its
// status is read as a frame's first byte and answered by EOT, after which a board may send its
// call and status again, or wait in silence: that call and status, whether they come among a
// frame's bytes, wait in the queue when the callback looks, or end the bytes of a frame whose
// next read got nothing, get the rest of the handshake, so that the frames come back. Whether it
// went through is the frames' business (the watch says a board whose frames do not come back).
void Regarder(Vexo_prive &p, Fin fin, int regard) {
    for (; regard < kRegardsMax; ++regard) {
        const Attente a = Examiner(p.port, fin);
        if (a.quoi == Attente::statut) {
            Poignee h{p.port};
            Configurer(p, h, a.octet);
            return;
        }
        if (a.quoi == Attente::rien) {
            if (regard > 0) p.veille.Illisible();  // bytes that made no frame
            return;
        }
        ComWrtByte(p.port, kEot);
        const std::optional<Fin> autre = LireTrame(p, Lecture{}, regard);
        if (!autre) return;
        fin = *autre;
    }
    p.veille.Illisible();
}

// Where the look put off stands.
enum class Suite {
    attend,  // it goes on: nothing came, and its time is not over
    prise,   // it took the bytes waiting (or the frame's exchange went on)
    libre,   // no look waits (none did, or its frame was stored): the bytes waiting are new
};

// Takes the look put off up, when it can tell: a byte that came in its time makes the bytes read
// no frame, and is looked at with them and those behind it; a byte that came later is the
// board's next call, after a frame that is stored.
Suite Reprendre(Vexo_prive &p) {
    const Regard &r = p.suspens;
    if (r.quoi == Regard::aucun) return Suite::libre;
    double arrivee = 0.0;
    const bool octets = ArriveeEnAttente(p.port, &arrivee) > 0;
    // Before the held EOT, every byte came unasked, however late this look.
    const bool venu = octets && (r.quoi == Regard::statut || arrivee <= r.limite);
    if (!venu && horloge::Secondes() < r.limite) return Suite::attend;
    const Regard pris = r;
    Abandonner(p);
    if (venu) {
        Regarder(p, pris.lecture.fin, pris.regard + 1);
        return Suite::prise;
    }
    if (pris.quoi == Regard::trame) {
        Stocker(p, pris.lecture);
        return Suite::libre;
    }
    ComWrtByte(p.port, kEot);
    if (const std::optional<Fin> autre = LireTrame(p, pris.lecture, pris.regard))
        Regarder(p, *autre, pris.regard + 1);
    return Suite::prise;
}

// The end of the look put off (a delayed call; one that the real clock brings a little early
// looks again at the end).
void VEXO_regard(void *donnees) {
    Vexo_prive &p = *static_cast<Vexo_prive *>(donnees);
    if (Reprendre(p) == Suite::attend) PostDelayedCall(VEXO_regard, &p, p.suspens.limite - horloge::Secondes());
}

// The receive callback, on each ETX. A look put off is taken up first; while it goes on, the ETX
// that called is a byte of the frame already read, and nothing else waits.
void VEXO_comint(int /*portNumber*/, int eventMask, void *callbackData) {
    if ((eventMask & LWRS_RXFLAG) == 0 || callbackData == nullptr) return;
    Vexo_prive &p = *static_cast<Vexo_prive *>(callbackData);
    if (Reprendre(p) != Suite::libre || !banc::OctetsEnAttente(p.port)) return;
    Regarder(p, Fin{}, 0);
}

// ---- management -------------------------------------------------------------------------

void vexo_4v_configure(PInstrument *instrument) {
    Vexo_prive *p = Prive(instrument);
    const int panel = plugin::ChargerConfiguration(p->activite, kFichierUir, Conf_Vexo, Conf_Vexo_OK_VEXO, p);
    if (panel < 0) return;
    SetCtrlVal(panel, Conf_Vexo_RING_Conf_COM_Vexo, p->bloc.port_com);
    SetCtrlVal(panel, Conf_Vexo_NUM_Conf_Echan_Vexo, p->bloc.temps_echantillonnage);
    DisplayPanel(panel);
}

// ---- control ------------------------------------------------------------------------------

int VEXO_initialisation(PInstrument *instrument) {
    Vexo_prive &p = *Prive(instrument);
    Abandonner(p);
    for (int k = 0; k < kNbVoies; ++k) {
        p.zone_memoire[k] = NotANumber();
        p.numero_mesure[k] = 0;
    }
    const int r = banc::OuvrirPortVerifie(p, p.bloc.port_com, kDelaiPoignee);
    if (r < 0) return r;
    p.panne.Oublier();
    MessagePopup(kAttention, kReinitialiser);
    if (!Poignee_de_mains(p)) {
        MessagePopup(kAttention, kErreurTransmission);
        return -1;
    }
    p.delai = DelaiAcquisition(p.bloc);
    SetComTime(p.port, p.delai);
    const int installe = InstallComCallback(p.port, LWRS_RXFLAG, 0, kEtx, VEXO_comint, &p);
    if (installe == 0) {
        p.activite.RappelSerieInstalle(p.port);
        p.activite.AppelsDifferes(&p);
        p.veille.Armer(p, p.bloc.nom_instru, std::max(kSilenceMin, kPeriodesMuettes * p.delai));
    }
    return installe;
}

void vexo_4v_stop(PInstrument *instrument) {
    Vexo_prive &p = *Prive(instrument);
    p.veille.Desarmer();
    InstallComCallback(p.port, 0, 0, 0, nullptr, nullptr);
    p.activite.RappelSerieRetire(p.port);
    Abandonner(p);  // a frame still looked at when the acquisition ends is not stored
}

// ---- channels -----------------------------------------------------------------------------

// The stored count, when a settings file holds one that the record can serve; else 4.
int vexo_4v_nb_voie_1D(PInstrument *instrument) {
    const int n = Prive(instrument)->bloc.nombre_voie;
    return n >= 1 && n <= kNbVoies ? n : kNbVoies;
}

void vexo_4v_get_nom_voie_1D(PInstrument * /*instrument*/, int voie, char *nom_voie) {
    std::snprintf(nom_voie, kLongueurNomVoie, "Voie %i", voie);
}

double vexo_4v_mesure_1D(PInstrument *instrument, int voie) {
    return voie >= 1 && voie <= kNbVoies ? Prive(instrument)->zone_memoire[voie - 1] : NotANumber();
}

unsigned vexo_4v_numero_1D(PInstrument *instrument, int voie) {
    return voie >= 1 && voie <= kNbVoies ? Prive(instrument)->numero_mesure[voie - 1] : 0u;
}

std::uint32_t GrandBoutiste(const unsigned char *o, int octets) {
    std::uint32_t v = 0;
    for (int i = 0; i < octets; ++i) v = (v << 8) | o[i];
    return v;
}

}  // namespace

vexo_data VEXO_lire_trame(std::span<const unsigned char, kTailleTrameVexo> octets) {
    const auto entier = [&](std::size_t a) { return static_cast<std::int32_t>(GrandBoutiste(&octets[a], 4)); };
    const auto court = [&](std::size_t a) { return static_cast<std::int16_t>(GrandBoutiste(&octets[a], 2)); };
    return {court(0), court(2), entier(4), entier(8), entier(12), entier(16)};
}

PInstrument vexo_4v = {
    .nouveau = Vie::nouveau,
    .liberer = Vie::liberer,
    .configure = vexo_4v_configure,
    .get_memory = Vie::get_memory,
    .get_nom_instru = Vie::get_nom_instru,
    .set_nom_instru = Vie::set_nom_instru,
    .stop = vexo_4v_stop,
    .init = VEXO_initialisation,
    .nb_voie_1D = vexo_4v_nb_voie_1D,
    .get_nom_voie_1D = vexo_4v_get_nom_voie_1D,
    .mesure_1D = vexo_4v_mesure_1D,
    .numero_1D = vexo_4v_numero_1D,
};

// ---- panel callback (callback data: the private record) -------------------------------------

// Stores the port and the period, sets the four channels, and closes the panel; the board gets
// them at the next acquisition start.
int VEXO_OK(int panel, int, int event, void *callbackData, int, int) {
    if (event != EVENT_COMMIT) return 0;
    auto *p = static_cast<Vexo_prive *>(callbackData);
    if (p != nullptr) {
        int v = 0;
        if (GetCtrlVal(panel, Conf_Vexo_RING_Conf_COM_Vexo, &v) == 0) p->bloc.port_com = v;
        if (GetCtrlVal(panel, Conf_Vexo_NUM_Conf_Echan_Vexo, &v) == 0) p->bloc.temps_echantillonnage = v;
        p->bloc.nombre_voie = kNbVoies;
    }
    plugin::FermerConfiguration(p ? &p->activite : nullptr, panel);
    return 0;
}
UI_CALLBACK(VEXO_OK);
