// "Powermeter" against the simulated E4419B: golden transcripts of init, start, the reading
// cycle and stop; its channels by sensor choice; the failures particular to its set-up order;
// its configuration panel. Then both power meters on the demo bench, from the main panel: a
// failed start that leaves the list usable, and an acquisition that writes their readings into
// the record file.
#include "instruments/meters/powermeter.h"
#include "tests/instruments/meters/power_essai.h"
#include "uir/UIR_power.h"
#include "uir/UIR_power_SW.h"

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace power_essai;

// Offsets in the settings block.
constexpr std::size_t kBlocAdresse = 4, kBlocCapteur = 8, kBlocFrequence = 12, kBlocVoies = 20;
// The identity the simulated meter gives, ended by the newline its replies carry, so that it
// matches the R(...) entry of a transcript.
const std::string kIdentite = std::string(sim::E4419B::kIdentite) + "\n";
// A channel with no reading yet holds NaN; such values are compared through MemesValeurs, as NaN
// never equals itself under ==.
const double NaN = std::nan("");

class Powermeter : public BancE4419B {
protected:
    // Stops at once when the bench fixture already failed, so no step below touches a meter that
    // was not set up.
    void SetUp() override {
        BancE4419B::SetUp();
        if (HasFatalFailure()) return;
        // No switch in front of this meter: its sensors see one path whatever the port holds.
        mesureur->FixerLignes(1, 0);
        mesureur->FixerLignes(2, 0);
        // Lister gives the listed instrument of that plugin, or nullptr, which ends the test here.
        pm = Lister("4419.dll");
        ASSERT_NE(pm, nullptr);
    }
    // One name per channel, 1 to nb_voie_1D; the buffer starts as "?", so a channel whose name the
    // plugin does not write shows "?".
    std::vector<std::string> Noms() {
        std::vector<std::string> n;
        for (int voie = 1; voie <= pm->nb_voie_1D(pm); ++voie) {
            char nom[kLongueurNomVoie] = "?";
            pm->get_nom_voie_1D(pm, voie, nom);
            n.emplace_back(nom);
        }
        return n;
    }
    // The current value of each channel, in channel order, as the record would take it.
    std::vector<double> Valeurs() {
        std::vector<double> v;
        for (int voie = 1; voie <= pm->nb_voie_1D(pm); ++voie) v.push_back(pm->mesure_1D(pm, voie));
        return v;
    }
    // How many readings each channel has received; each cycle adds one, even when the reply could
    // not be read.
    std::vector<unsigned> Numeros() {
        std::vector<unsigned> v;
        for (int voie = 1; voie <= pm->nb_voie_1D(pm); ++voie) v.push_back(pm->numero_1D(pm, voie));
        return v;
    }

    // Null until SetUp lists the plugin; a test that frees the instrument sets it back to null.
    PInstrument *pm = nullptr;
};

TEST_F(Powermeter, GoldenInitStartCyclesAndStop) {
    // Sensor code 6 is both sensors; 2 is A alone and 4 is B alone, as the channel cases below
    // show.
    EcrireEntierBloc(pm, kBlocCapteur, 6);
    const int resultat = pm->init(pm);
    EXPECT_GE(resultat, 0);
    // The listener is checked before the identity; no reset, no emptying of the error queue.
    const std::vector<std::string> debut = {CLR, W("*IDN?"), R(kIdentite), W("stat:dev:cond?"), R("+6\n"),
                                            W("*DDT \"TRIG1;TRIG2\"")};
    // The windows are set at 110 MHz, the frequency a new settings block holds.
    EXPECT_EQ(Transcription(), debut + ReglageFenetres(110));
    EXPECT_EQ(Noms(), (std::vector<std::string>{"Voie A", "Voie B"}));
    // Until the first reading, both channels show NaN with a count of 0.
    EXPECT_TRUE(MemesValeurs(Valeurs(), {NaN, NaN}));
    EXPECT_EQ(Numeros(), (std::vector<unsigned>{0, 0}));

    EXPECT_EQ(pm->start(pm) & 0x8000, 0);
    // The start's status query reads +0 here, since this init sends nothing that leaves an error
    // bit set.
    EXPECT_EQ(Transcription(), Demarrage("+0\n"));
    // The n-th cycle brings each count to n; with no switch both windows stay on RF1, where the
    // meter reads -10 dBm on A and -30 dBm on B.
    for (unsigned n = 1; n <= 2; ++n) {
        ASSERT_NO_FATAL_FAILURE(Cycles(static_cast<int>(n)));
        EXPECT_EQ(Transcription(), Cycle(-10, -30)) << "no switch: always path RF1";
        EXPECT_TRUE(MemesValeurs(Valeurs(), {-10, -30}));
        EXPECT_EQ(Numeros(), (std::vector<unsigned>{n, n}));
    }
    EXPECT_TRUE(EcrituresPort().empty()) << "this meter has no switch";

    pm->stop(pm);
    // The measurement launched before the stop still completes as cycle 3, so the counts reach 3
    // and go no further.
    ASSERT_NO_FATAL_FAILURE(Cycles(3));
    EXPECT_EQ(Transcription(), Cycle(-10, -30));
    // The meter then raises its service request; the instrument no longer answers it, so nothing
    // is written after Patienter.
    EXPECT_TRUE(Attendre([&] { return mesureur->DemandeService(); }, kPas));
    Patienter();
    EXPECT_TRUE(Transcription().empty()) << "the notification ended";
    EXPECT_EQ(Numeros(), (std::vector<unsigned>{3, 3}));
    EXPECT_TRUE(PopupsVus().empty());
}

TEST_F(Powermeter, ChannelsFollowTheSensorsInUse) {
    struct Cas {
        int capteur;
        std::vector<std::string> noms;
        std::vector<double> valeurs;
    };
    const Cas cas[] = {
        {2, {"Voie A"}, {-10}},
        {4, {"Voie B"}, {-30}},
        {6, {"Voie A", "Voie B"}, {-10, -30}},
        {5, {}, {}},  // no sensor choice (a damaged settings file): no channel
    };
    // A channel count is stored before the start, and the stop below gives the channels back to
    // the settings block.
    EcrireEntierBloc(pm, kBlocVoies, 2);
    ASSERT_GE(pm->init(pm), 0);
    ASSERT_EQ(pm->start(pm) & 0x8000, 0);
    ASSERT_NO_FATAL_FAILURE(Cycles(1));
    pm->stop(pm);  // the channels follow the settings again
    // Only the sensor code changes, with no new init: names follow it at once, and the values are
    // those of the one cycle already read.
    for (const Cas &c : cas) {
        SCOPED_TRACE("capteur " + std::to_string(c.capteur));
        EcrireEntierBloc(pm, kBlocCapteur, c.capteur);
        EXPECT_EQ(Noms(), c.noms);
        EXPECT_TRUE(MemesValeurs(Valeurs(), c.valeurs));
    }
}

// A window's reply is read as every driver reads a number: the meter's overload and "not a
// number" values (9.9E37, 9.91E37) are readings; a reply of words such as "inf" or "nan" is
// unreadable and keeps the previous reading, still counted.
TEST_F(Powermeter, FetchRepliesAreReadAsEveryReplyIs) {
    // Each case sets the reply of both windows, so both channels always show the same value.
    struct Cas {
        const char *reponse;
        double valeur;
    } const cas[] = {
        {"+9.90000000E+37\n", 9.9e37}, {"+9.91000000E+37\n", 9.91e37}, {"inf\n", 9.91e37},
        {"-INF", 9.91e37},              {"nan\n", 9.91e37},             {" -12.5\n", -12.5},
        {"infinity", -12.5},
    };
    EcrireEntierBloc(pm, kBlocCapteur, 6);
    ASSERT_GE(pm->init(pm), 0);
    ASSERT_EQ(pm->start(pm) & 0x8000, 0);
    // Counts the cycles across cases: Cycles(n) waits for the n-th, and each reply, readable or
    // not, adds one reading.
    unsigned n = 0;
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.reponse);
        // Traced: "inf" after 9.91e37 keeps 9.91e37, " -12.5" gives -12.5 despite its space, then
        // "infinity" keeps -12.5.
        mesureur->FixerReponseFetch(c.reponse);
        ++n;
        ASSERT_NO_FATAL_FAILURE(Cycles(static_cast<int>(n)));
        EXPECT_TRUE(MemesValeurs(Valeurs(), {c.valeur, c.valeur}));
        EXPECT_EQ(Numeros(), (std::vector<unsigned>{n, n}));
    }
    EXPECT_TRUE(PopupsVus().empty());
}

TEST_F(Powermeter, InitFailuresInItsOwnOrder) {
    const std::pair<std::string, std::string> brancher{"Attention", "Il faudrait penser à brancher le Powermeter"_w};
    struct Cas {
        const char *nom;
        std::function<void()> panne;
        int capteur;
        std::vector<std::pair<std::string, std::string>> popups;
        // A case fails unless it says otherwise; only a failure must give exactly -1.
        bool reussit = false;
    };
    const Cas cas[] = {
        // The descriptor is not tested: an address the board refuses finds no listener.
        {"address beyond the bus", [this] { EcrireEntierBloc(pm, kBlocAdresse, 31); }, 2, {brancher}},
        {"no meter", [] { sim::BusDeCarte(0)->Debrancher(kAdresse); }, 2, {brancher}},
        {"another model", [this] { mesureur->FixerIdentite("HEWLETT-PACKARD,E4418B,GB1,A1.01"); }, 2,
         {{"Erreur", "Modèle non supporté par ce module !"_w}}},
        {"sensor B unplugged and in use", [this] { mesureur->BrancherCapteur(2, false); }, 4,
         {{"Attention", "Il faudrait vérifier les branchements de la sonde B"_w}}},
        {"sensor A unplugged but not in use", [this] { mesureur->BrancherCapteur(1, false); }, 4, {}, true},
        {"window 1 units refused", [this] { Refuser("UNIT1:POW DBM"); }, 2,
         {{"Attention", "Réglage des unités de mesure"_w}}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // Sensor B unplugged with code 4 fails, while sensor A unplugged with the same code
        // succeeds with no pop-up.
        EcrireEntierBloc(pm, kBlocCapteur, c.capteur);
        c.panne();
        // Readies the bench for as many pop-ups as the case expects, so that init does not block
        // on one.
        Popups(static_cast<int>(c.popups.size()));
        const int resultat = pm->init(pm);
        EXPECT_EQ(PopupsVus(), c.popups);
        if (c.reussit) {
            EXPECT_GE(resultat, 0);
        } else {
            EXPECT_EQ(resultat, -1);
        }
        const auto t = Transcription();
        // The plug-in warning comes from the listener check, which runs before the identity query;
        // such a case must leave *IDN? out of the transcript.
        if (!c.popups.empty() && c.popups.front() == brancher) {
            EXPECT_TRUE(std::find(t.begin(), t.end(), W("*IDN?")) == t.end()) << "nothing is asked of an absent meter";
        }
        // Each case starts fresh: no board fault, a new meter, and the address restored after the
        // case that wrote 31.
        CarteDuTest()->Fixer({});
        NouveauMesureur();
        EcrireEntierBloc(pm, kBlocAdresse, kAdresse);
    }
}

// The shared sensor-ring callback finds nothing dimmed on this panel and changes nothing.
TEST_F(Powermeter, PanelShowsTheSettingsAndOkStoresThem) {
    // A positive handle means the configuration panel was loaded.
    const int p = PanneauCharge([&] { pm->configure(pm); });
    ASSERT_GT(p, 0);
    EXPECT_EQ(ui_test::Fenetre(p)->windowTitle(), "CONFIGURATION DE L'APPAREIL");
    EXPECT_EQ(Libelles(p, Conf_Pow_RING_Conf_Capt_Power), (std::vector<std::string>{"A", "B", "A et B"}));
    EXPECT_EQ(ui_test::TexteVisible(p, Conf_Pow_RING_Conf_Capt_Power), "Capteur(s) utilisé(s)");
    EXPECT_EQ(ui_test::TexteVisible(p, Conf_Pow_NUM_Conf_Adr_Power), "Adresse GPIB de l'appareil :");
    EXPECT_EQ(ui_test::TexteVisible(p, Conf_Pow_OK_POWER), "OK");
    EXPECT_EQ(Chaine(p, Conf_Pow_TEXTMSG), "fonctionnement (MHz)");
    EXPECT_EQ(Valeur(p, Conf_Pow_NUM_Conf_Adr_Power), 7);
    // The ring shows sensor code 2, which is choice "A" of its labels.
    EXPECT_EQ(Valeur(p, Conf_Pow_RING_Conf_Capt_Power), 2);
    EXPECT_EQ(Valeur(p, Conf_Pow_NUM_Conf_Freq_Fct_Pow), 110);

    // Element 2 is "A et B"; choosing it greys nothing on this panel.
    ASSERT_EQ(ui_test::ChoisirElement(p, Conf_Pow_RING_Conf_Capt_Power, 2), 0);
    for (const int c : {Conf_Pow_RING_Conf_Capt_Power, Conf_Pow_OK_POWER, Conf_Pow_TEXTMSG}) EXPECT_FALSE(Grise(p, c));
    ASSERT_EQ(ui_test::EntrerValeur(p, Conf_Pow_NUM_Conf_Adr_Power, 13), 0);
    ASSERT_EQ(ui_test::EntrerValeur(p, Conf_Pow_NUM_Conf_Freq_Fct_Pow, 50), 0);
    // Calling the OK callback with a value-change event is not a commit: the block still holds
    // sensor code 2.
    Power_OK(p, Conf_Pow_OK_POWER, EVENT_VAL_CHANGED, pm->structure, 0, 0);
    EXPECT_EQ(LireEntierBloc(pm, kBlocCapteur), 2) << "only the commit acts";
    // The click commits and unloads the panel: address 13, sensor code 6, 50 MHz, and two channels
    // for both sensors.
    Cliquer(p, Conf_Pow_OK_POWER);
    EXPECT_FALSE(Charge(p));
    EXPECT_EQ(LireEntierBloc(pm, kBlocAdresse), 13);
    EXPECT_EQ(LireEntierBloc(pm, kBlocCapteur), 6);
    EXPECT_EQ(LireEntierBloc(pm, kBlocFrequence), 50);
    EXPECT_EQ(LireEntierBloc(pm, kBlocVoies), 2);

    // A block of 176 bytes with the name "Powermeter" stored at offset 48, in a 128-byte field.
    const ReponseMemoire m = DemanderMemoire(pm);
    EXPECT_EQ(m.taille, 176u);
    EXPECT_EQ(m.flag, 1);
    EXPECT_EQ(LireTexteBloc(pm, 48, 128), "Powermeter");

    // A second panel is left open while the instrument is freed; pm is cleared so nothing below
    // uses the freed instrument.
    const int q = PanneauCharge([&] { pm->configure(pm); });
    liste_instru = Supprimer_instru(liste_instru, liste_instru);
    pm = nullptr;
    EXPECT_FALSE(Charge(q)) << "the panel goes with its instrument";
}

// ---- both meters on the demo bench, from the main panel -----------------------------------------

class PowermetersDemo : public BancTest {
protected:
    void SetUp() override {
        BancTest::SetUp();
        if (HasFatalFailure()) return;
        // The demo bench holds two simulated meters, at addresses 7 and 13, which the two plugins
        // use below.
        OuvrirBancDemo();
        commute = sim::BusDeCarte(0)->AppareilA<sim::E4419B>(7);
        direct = sim::BusDeCarte(0)->AppareilA<sim::E4419B>(13);
        ASSERT_NE(commute, nullptr);
        ASSERT_NE(direct, nullptr);
        // No ripple, so the readings reach the record file as exact values.
        for (const auto &m : {commute, direct}) m->FixerOndulation(0.0);
        commute->FixerLignes(1, 4);
        commute->FixerLignes(2, 16);
        direct->FixerLignes(1, 0);
        direct->FixerLignes(2, 0);
        // The direct meter has no switch lines, so it reads the first level of each sensor: -5.5
        // on A and -7.25 on B, the values the record test expects.
        direct->FixerNiveaux(1, -5.5, -6.5);
        direct->FixerNiveaux(2, -7.25, -8.25);
        sim::RegistreParalleleDuBanc()->Fixer(0x01);
    }
    // The base fixture is torn down first; only then is the demo bench closed.
    void TearDown() override {
        BancTest::TearDown();
        FermerBancDemo();
    }
    void AjouterLesDeux() {
        // The switched meter stays at address 7, with both sensors and element 2 of the second
        // switch ring; the direct meter is moved to 13.
        const int sw = AjouterParDialogue("4419_sw.dll");
        ASSERT_EQ(ui_test::ChoisirElement(sw, Conf_PowSw_RING_Conf_Capt_Power, 2), 0);
        ASSERT_EQ(ui_test::ChoisirElement(sw, Conf_PowSw_RING_Conf_2ndSw_Power, 2), 0);
        Cliquer(sw, Conf_PowSw_OK_POWSW);
        const int pm = AjouterParDialogue("4419.dll");
        ASSERT_EQ(ui_test::ChoisirElement(pm, Conf_Pow_RING_Conf_Capt_Power, 2), 0);
        ASSERT_EQ(ui_test::EntrerValeur(pm, Conf_Pow_NUM_Conf_Adr_Power, 13), 0);
        Cliquer(pm, Conf_Pow_OK_POWER);
    }
    void Demarrer(const std::string &fichier) {
        // The file dialog is answered with a new file before the acquisition button is clicked.
        ui_test::Repondre(ui_test::Popup::Fichier, VAL_NEW_FILE_SELECTED, fichier);
        Cliquer(panel_commande, P_Commande_COMMANDBUTTON_Acq);
    }
    // Every channel of both meters has at least `n` readings.
    static bool Lectures(unsigned n) {
        for (fichei *f = liste_instru; f; f = f->suivant)
            for (int voie = 1; voie <= f->plugin->nb_voie_1D(f->plugin); ++voie)
                if (f->plugin->numero_1D(f->plugin, voie) < n) return false;
        return true;
    }
    static void Tick() {
        // One second on the fake clock, then one firing of the sampling timer, which records one
        // sample.
        horloge::AvancerHorlogeFactice(1.0);
        ASSERT_EQ(ui_test::DeclencherTimer(panel_timer, PANEL_Time_TIMER_echantillon), 0);
    }

    std::shared_ptr<sim::E4419B> commute, direct;
};

TEST_F(PowermetersDemo, AFailedStartLeavesTheListUsable) {
    ASSERT_NO_FATAL_FAILURE(AjouterLesDeux());
    // Sensor B of the direct meter is unplugged while both sensors are in use, so its init fails.
    direct->BrancherCapteur(2, false);
    // Two message pop-ups are answered: the sensor warning, then the failed-start message.
    ui_test::Repondre(ui_test::Popup::Message);
    ui_test::Repondre(ui_test::Popup::Message);
    Cliquer(panel_commande, P_Commande_COMMANDBUTTON_Acq);
    const auto vus = ui_test::Vus();
    ASSERT_EQ(vus.size(), 2u);
    EXPECT_EQ(vus[0].message, "Il faudrait vérifier les branchements de la sonde B"_w);
    EXPECT_EQ(vus[1].message, "L'initialisation a échoué"_w);
    // No acquisition runs, and both the add and the acquisition buttons stay enabled.
    EXPECT_EQ(acquisition_en_cours, 0);
    EXPECT_FALSE(Grise(panel_instru, P_Instru_Ajouter));
    EXPECT_FALSE(Grise(panel_commande, P_Commande_COMMANDBUTTON_Acq));

    direct->BrancherCapteur(2, true);
    Demarrer(dossier.filePath("essai.xls").toStdString());
    EXPECT_EQ(acquisition_en_cours, 1) << "plugged in again, the start goes through";
}

TEST_F(PowermetersDemo, AnAcquisitionRecordsBothMeters) {
    ASSERT_NO_FATAL_FAILURE(AjouterLesDeux());
    const std::string fichier = dossier.filePath("mesure.xls").toStdString();
    Demarrer(fichier);
    ASSERT_EQ(acquisition_en_cours, 1);
    // Readings come as the meters complete; then two samples are recorded.
    ASSERT_TRUE(Attendre([] { return Lectures(2); }, kPas));
    ASSERT_NO_FATAL_FAILURE(Tick());
    ASSERT_NO_FATAL_FAILURE(Tick());
    Cliquer(panel_commande, P_Commande_COMMANDBUTTON_Acq);
    ASSERT_EQ(acquisition_en_cours, 0);

    std::istringstream contenu(LireFichier(fichier));
    std::string entete, ligne, derniere;
    std::getline(contenu, entete);
    // Keeps the last line with data, skipping empty lines and lone "\r" ends.
    while (std::getline(contenu, ligne))
        if (!ligne.empty() && ligne != "\r") derniere = ligne;
    for (const std::string nom : {"Powermeter Switché Voie A RF1"_w, "Powermeter Switché Voie A RF2"_w,
                                  "Powermeter Switché Voie B RF1"_w, "Powermeter Switché Voie B RF2"_w,
                                  "Powermeter Voie A", "Powermeter Voie B"})
        EXPECT_NE(entete.find("\t" + nom + "\t"), std::string::npos) << nom;
    // After the date, the time, the marker and the elapsed seconds: value and reading number of
    // each channel, the switched meter's four, then the direct meter's two.
    std::vector<std::string> champs;
    std::istringstream l(derniere);
    for (std::string c; std::getline(l, c, '\t');) champs.push_back(c);
    // 4 leading fields, then a value and a count for each of 6 channels: 4 + 6 × 2 = 16.
    ASSERT_GE(champs.size(), 16u);
    // Values sit at the even fields 4 to 14: the switched meter's RF1 and RF2 of A and B, then the
    // direct meter's A and B.
    const std::vector<std::string> valeurs = {champs[4], champs[6], champs[8], champs[10], champs[12], champs[14]};
    EXPECT_EQ(valeurs, (std::vector<std::string>{"-10.000000", "-20.000000", "-30.000000", "-40.000000", "-5.500000",
                                                 "-7.250000"}));
    // Field 5 is the count of the switched meter's first channel and field 13 that of the direct
    // meter's first; each shows at least two readings.
    EXPECT_GE(std::stoul(champs[5]), 2u);
    EXPECT_GE(std::stoul(champs[13]), 2u);
}

}  // namespace
