/*
 * Provides the shared test support: whole-file reads and writes, and the BancTest fixture, which
 * opens the program on the fake clock and closes it again. It also provides readers for panel
 * controls and status lines, and helpers that read and write an instrument's settings block in
 * place. An instrument list can be built either by hand with ListeInstruments nodes or on the real
 * list with BancCalcul. Channel buffers are always set up in the same order: the list is reserved,
 * nbpointsgraph is set, the buffers are allocated, then the 2D ones are initialised. Each teardown
 * restores the real clock and frees what its setup created.
 */
#include "tests/support/banc_test.h"

#include "app/Interface.h"
#include "framework/enregistrement.h"
#include "framework/liste.h"
#include "framework/voies.h"
#include "instruments/catalogue.h"
#include "platform/bench_config.h"
#include "platform/clock.h"
#include "platform/gpib.h"
#include "platform/parport.h"
#include "platform/rs232.h"
#include "sim/bus.h"
#include "sim/serie/peripheriques.h"
#include "uir/Interface.h"

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// ---- files ------------------------------------------------------------------------------------

std::string LireFichier(const std::filesystem::path &chemin) {
    // The file is opened in binary so its bytes come through unchanged. A missing file leaves the
    // stream unopened, nothing is copied, and the result is empty.
    std::ifstream f(chemin, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void EcrireFichier(const std::filesystem::path &chemin, const std::string &octets, std::ios::openmode mode) {
    // The binary and out flags are always set; `mode` adds either trunc (the default) or app.
    std::ofstream f(chemin, std::ios::binary | std::ios::out | mode);
    f << octets;
}

std::string Le32(std::uint32_t v) {
    std::string s;
    // The lowest byte comes first: Le32(0x01020304) gives the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::optional<unsigned long long> OctetsLusParCeFil() {
    // These are Linux per-thread I/O counters; where the file cannot be opened, the result is
    // nullopt.
    std::FILE *f = std::fopen("/proc/thread-self/io", "r");
    if (!f) return std::nullopt;
    unsigned long long n = 0;
    // rchar is the first field of that file, so a single fscanf with this literal reads it; any
    // other layout gives nullopt.
    const bool lu = std::fscanf(f, "rchar: %llu", &n) == 1;
    std::fclose(f);
    return lu ? std::optional(n) : std::nullopt;
}

// ---- the operator's bench ---------------------------------------------------------------------

void BancTest::SetUp() {
    // The program formats times in UTC, so expected strings do not depend on the machine's zone;
    // tzset makes the C library read TZ again.
    setenv("TZ", "UTC", 1);
    tzset();
    // The clock is set before the program opens, so the opening itself already runs at program
    // time kDebut.
    horloge::UtiliserHorlogeFactice(kDebut);
    SetResourceDirectory(BANC_SOURCE_DIR "/ui");
    char nom[] = "banc";
    char *argv[] = {nom, nullptr};
    // argv looks like a command line holding only the program name; ASSERT ends SetUp here if the
    // opening fails.
    ASSERT_EQ(Ouvrir_interface(1, argv), 0);
    // Calls logged by test instruments in an earlier test are dropped.
    JournalEssai().clear();
    ASSERT_TRUE(dossier.isValid());
}

void BancTest::TearDown() {
    if (acquisition_en_cours == 1) Cliquer(panel_commande, P_Commande_COMMANDBUTTON_Acq);
    // No countdown of this test may close the record files of a later one.
    duree_limite = -1;
    Fermer_interface();
    // An empty text with zeros clears the data mark.
    Marquer_donnees("", 0, 0);
    // Events still posted by the closed program are handled while the fake clock is still in use.
    QApplication::processEvents();
    horloge::UtiliserHorlogeReelle();
    // By now, Fermer_interface must have freed every test instrument that was created.
    EXPECT_EQ(InstancesEssaiVivantes(), 0);
}

PInstrument *BancTest::AjouterEssai(const ConfigEssai &config) {
    PInstrument *i = CreerEssai(config);
    // The global list is reassigned from Inserer_instru's result, and get_tatoo supplies the next
    // tatoo.
    liste_instru = Inserer_instru(liste_instru, "essai.dll", i, get_tatoo());
    InsertListItem(panel_instru, P_Instru_LISTBOX_Liste, -1, config.nom.c_str(), 0);
    return i;
}

PInstrument *BancTest::Lister(const char *cle) {
    PInstrument *i = Nouvel_instrument(cle);
    // A null instrument fails the test but returns instead of aborting, and nothing is entered
    // into the list.
    EXPECT_NE(i, nullptr);
    if (!i) return nullptr;
    liste_instru = Inserer_instru(liste_instru, cle, i, get_tatoo());
    char nom[kLongueurNomInstru] = "";
    i->get_nom_instru(i, nom);
    InsertListItem(panel_instru, P_Instru_LISTBOX_Liste, -1, nom, 0);
    return i;
}

void BancTest::Popups(int n) {
    for (int k = 0; k < n; ++k) ui_test::Repondre(ui_test::Popup::Message);
}

std::vector<std::pair<std::string, std::string>> BancTest::PopupsVus() {
    std::vector<std::pair<std::string, std::string>> v;
    for (const ui_test::PopupVu &p : ui_test::Vus()) v.emplace_back(p.titre, p.message);
    ui_test::Effacer();
    return v;
}

void OuvrirBancDemo() {
    // The bus is emptied before the demo configuration is loaded, so only the demo's devices
    // appear once board 0 is taken.
    sim::BusDeCarte(0)->Vider();
    RechargerConfigurationBanc(BANC_SOURCE_DIR "/sim/demo-banc.conf");
    ReinitialiserCartesGpib();
    ReinitialiserPortParallele();
    CarteGpibNumero(0);  // the board, and the demo's instruments on it
}

void FermerBancDemo() {
    // The serial ports are closed before the simulated lines they talk to stop, and the
    // configuration is dropped before the bus is emptied.
    FermerTousLesPortsCom();
    sim::serie::ArreterLignes();
    RechargerConfigurationBanc("/nonexistent/banc-tests/banc.conf");
    ReinitialiserCartesGpib();
    ReinitialiserPortParallele();
    sim::BusDeCarte(0)->Vider();
}

std::vector<std::string> Statuts() {
    std::vector<std::string> r;
    int n = 0;
    GetNumListItems(panel_commande, P_Commande_STATUS, &n);
    for (int i = 0; i < n; ++i) {
        char t[600] = "";
        GetLabelFromIndex(panel_commande, P_Commande_STATUS, i, t, sizeof t);
        // A label carries its time before the marker "\x1bvline". The text after the marker's six
        // characters is kept, or the whole label when the marker is absent.
        const char *s = std::strstr(t, "\x1bvline");
        r.emplace_back(s ? s + 6 : t);
    }
    return r;
}

bool Grise(int panel, int control) {
    // The value -1 stays if the attribute cannot be read, and that counts as not dimmed.
    int g = -1;
    GetCtrlAttribute(panel, control, ATTR_DIMMED, &g);
    return g == 1;
}

testing::AssertionResult MemesValeurs(const std::vector<double> &lu, const std::vector<double> &attendu) {
    if (lu.size() != attendu.size())
        return testing::AssertionFailure() << lu.size() << " values instead of " << attendu.size();
    for (std::size_t i = 0; i < lu.size(); ++i) {
        // NaN never equals itself, so a missing value is matched with isnan. Any other value must
        // be exactly equal, so 0.1+0.2 does not match 0.3.
        const bool pareil = std::isnan(attendu[i]) ? std::isnan(lu[i]) : lu[i] == attendu[i];
        if (!pareil) return testing::AssertionFailure() << "value " << i << ": " << lu[i] << " instead of " << attendu[i];
    }
    return testing::AssertionSuccess();
}

Voies LireVoies(PInstrument *i) {
    Voies v;
    // Channels are numbered from 1 to nb_voie_1D inclusive.
    for (int voie = 1; voie <= i->nb_voie_1D(i); ++voie) {
        // The name stays "?" if get_nom_voie_1D writes nothing.
        char nom[kLongueurNomVoie] = "?";
        i->get_nom_voie_1D(i, voie, nom);
        v.noms.emplace_back(nom);
        v.valeurs.push_back(i->mesure_1D(i, voie));
        v.numeros.push_back(i->numero_1D(i, voie));
    }
    return v;
}

testing::AssertionResult VoieVaut(PInstrument *i, int voie, double valeur, unsigned numero) {
    const double v = i->mesure_1D(i, voie);
    const unsigned n = i->numero_1D(i, voie);
    const bool memeValeur = std::isnan(valeur) ? std::isnan(v) : v == valeur;
    if (memeValeur && n == numero) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "channel " << voie << ": " << v << " #" << n << ", expected " << valeur
                                       << " #" << numero;
}

bool ToutesNouvelles(const Voies &v, const Voies &avant) {
    for (std::size_t k = 0; k < v.numeros.size(); ++k)
        if (v.numeros[k] <= avant.numeros[k] || std::isnan(v.valeurs[k])) return false;
    return true;
}

// ---- an instrument's panels -------------------------------------------------------------------

bool Charge(int panel) {
    const std::vector<int> h = ui_test::PanneauxCharges();
    return std::find(h.begin(), h.end(), panel) != h.end();
}

int AjouterParDialogue(const std::string &cle) {
    // Clicking Add must load exactly one panel, which is the add dialog.
    const int dialogue = PanneauCharge([] { ASSERT_EQ(ui_test::Cliquer(panel_instru, P_Instru_Ajouter), 0); });
    const Elements types = ElementsDe(dialogue, PANEL_Ajou_RING_Ajou_Type);
    // Ring rows are matched on their value, not on their label.
    const auto ligne = std::find_if(types.begin(), types.end(), [&](const auto &e) { return e.second == cle; });
    EXPECT_NE(ligne, types.end()) << cle;
    if (ligne == types.end()) return 0;
    // The row's index is its position among the items ElementsDe read.
    EXPECT_EQ(ui_test::ChoisirElement(dialogue, PANEL_Ajou_RING_Ajou_Type, static_cast<int>(ligne - types.begin())), 0);
    // The panel that OK loads must be the only new one; it is returned as the instrument's
    // configuration panel.
    return PanneauCharge([&] { EXPECT_EQ(ui_test::Cliquer(dialogue, PANEL_Ajou_COMMANDBUTTON_OK), 0); });
}

Elements ElementsDe(int panel, int ring) {
    int n = 0;
    EXPECT_EQ(GetNumListItems(panel, ring, &n), 0);
    Elements e;
    for (int k = 0; k < n; ++k) {
        char libelle[100] = "";
        char valeur[100] = "";
        GetLabelFromIndex(panel, ring, k, libelle, sizeof libelle);
        GetValueFromIndex(panel, ring, k, valeur, sizeof valeur);
        e.emplace_back(libelle, valeur);
    }
    return e;
}

std::vector<std::string> Libelles(int panel, int control) {
    int n = 0;
    GetNumListItems(panel, control, &n);
    std::vector<std::string> r;
    for (int k = 0; k < n; ++k) {
        char libelle[100] = {};
        GetLabelFromIndex(panel, control, k, libelle, sizeof libelle);
        r.push_back(libelle);
    }
    return r;
}

std::string Chaine(int panel, int control) {
    char t[600] = {};
    EXPECT_EQ(GetCtrlVal(panel, control, t), 0);
    return t;
}

int Valeur(int panel, int control) {
    // The value -99 stays if GetCtrlVal fails.
    int v = -99;
    EXPECT_EQ(GetCtrlVal(panel, control, &v), 0);
    return v;
}

void PanneauxInstrument::SetUp() {
    SetResourceDirectory(BANC_SOURCE_DIR "/ui");
    // The panels already loaded before the test are noted, to be compared again in TearDown.
    avant_ = ui_test::PanneauxCharges();
}

void PanneauxInstrument::TearDown() {
    // The resource directory is pointed back at the source tree, in case SansRessources redirected
    // it to the empty directory.
    SetResourceDirectory(BANC_SOURCE_DIR "/ui");
    EXPECT_EQ(ui_test::PanneauxCharges(), avant_) << "a panel outlived its instrument";
}

void PanneauxInstrument::SansRessources() {
    ASSERT_TRUE(vide_.isValid());
    SetResourceDirectory(vide_.path().toUtf8().constData());
}

// ---- settings blocks --------------------------------------------------------------------------

ReponseMemoire DemanderMemoire(PInstrument *i, unsigned taille) {
    ReponseMemoire r;
    // taille is set on input so that the test can see whether get_memory changed it.
    r.taille = taille;
    i->get_memory(i, &r.debut, &r.fin, &r.taille, &r.flag);
    return r;
}

unsigned char *DebutBloc(PInstrument *i) { return static_cast<unsigned char *>(DemanderMemoire(i).debut); }

std::string LireTexteBloc(PInstrument *i, std::size_t offset, std::size_t taille) {
    const char *t = reinterpret_cast<const char *>(DebutBloc(i) + offset);
    // strnlen stops at `taille` when the field has no terminator.
    return std::string(t, strnlen(t, taille));
}

void EcrireTexteBloc(PInstrument *i, std::size_t offset, std::size_t taille, const std::string &texte) {
    // The whole field is zeroed first so a shorter text leaves no byte of the old one. A text of
    // `taille` bytes or more fills the field with no terminator.
    std::memset(DebutBloc(i) + offset, 0, taille);
    std::memcpy(DebutBloc(i) + offset, texte.data(), std::min(texte.size(), taille));
}

std::int32_t LireEntierBloc(PInstrument *i, std::size_t offset) {
    std::int32_t v;
    // memcpy reads the field whatever its alignment, in host byte order.
    std::memcpy(&v, DebutBloc(i) + offset, 4);
    return v;
}

void EcrireEntierBloc(PInstrument *i, std::size_t offset, std::int32_t v) {
    std::memcpy(DebutBloc(i) + offset, &v, 4);
}

// ---- an instrument list built by hand ---------------------------------------------------------

PInstrument *ListeInstruments::Ajouter(PInstrument *p, int tatoo) {
    // The core's services are set as function pointers on the instrument, as the real list does.
    p->init_liste_voie = init_liste_voie;
    p->get_buffer_from_tatoo = get_buffer_from_tatoo;
    p->init_liste_voie2D = init_liste_voie2D;
    p->get_buffer2D_from_tatoo = get_buffer2D_from_tatoo;
    auto n = std::make_unique<fichei>();
    n->plugin = p;
    n->tatoo = tatoo;
    // Each new node is linked after the last one. noeuds_ owns the nodes through unique_ptr, while
    // suivant only points to the next node.
    if (!noeuds_.empty()) noeuds_.back()->suivant = n.get();
    noeuds_.push_back(std::move(n));
    return p;
}

void ListeInstruments::LibererInstruments() {
    // Each instrument is freed through its own liberer before its node is destroyed.
    for (auto &n : noeuds_) n->plugin->liberer(n->plugin);
    noeuds_.clear();
}

int ListeInstruments::AllouerAnneaux(int points) {
    // The list is reserved before nbpointsgraph is set and the buffers are allocated; the 2D
    // buffers are initialised last, on the same head.
    Reserver_buffer_circu(Tete());
    nbpointsgraph = points;
    Allouer_buffer_circu();
    return Init_buffer2D_circu(Tete());
}

void ListeInstruments::LibererTout() {
    Liberer_buffer_circu();
    Liberer_buffer2D_circu();
    LibererInstruments();
    Reserver_buffer_circu(nullptr);
    nbpointsgraph = 0;
}

// ---- an instrument list on the real list ------------------------------------------------------

void LibererBanc(fichei *&liste) {
    Liberer_buffer_circu();
    Liberer_buffer2D_circu();
    // Effacer_liste_inst's result is assigned back, which empties the caller's pointer.
    liste = Effacer_liste_inst(liste);
    Reserver_buffer_circu(nullptr);
    nbpointsgraph = 0;
}

// The fake clock starts at a fixed program time, so timestamps are the same on every run.
void BancCalcul::SetUp() { horloge::UtiliserHorlogeFactice(1'700'000'000); }

void BancCalcul::TearDown() {
    Vider();
    horloge::UtiliserHorlogeReelle();
}

void BancCalcul::Vider() {
    LibererBanc(liste);
    prochain_tatoo = 1;
}

PInstrument *BancCalcul::Lister(PInstrument *p, const char *cle) {
    // The post-increment hands out tatoos in order: the first instrument listed gets 1, the next
    // gets 2.
    liste = Inserer_instru(liste, cle, p, prochain_tatoo++);
    return p;
}

void BancCalcul::Demarrer(int points) {
    // This follows the same order as AllouerAnneaux, here on the real list.
    Reserver_buffer_circu(liste);
    nbpointsgraph = points;
    Allouer_buffer_circu();
    Init_buffer2D_circu(liste);
}
