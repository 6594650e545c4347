// "Enceinte thermique" against the simulated chamber: its settings block, its two panels, the
// bytes of init, of `execute` and of the manual-control panel, init without a chamber, a second
// init, handles brought back by a settings file, and a sequencer script that steps the
// set-point during an acquisition started from the main panel.
#include "app/Interface.h"
#include "framework/liste.h"
#include "instruments/bench/enceinte_thermique.h"
#include "instruments/catalogue.h"
#include "platform/clock.h"
#include "platform/gpib.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/ui_test.h"
#include "tests/instruments/bench/test_enceinte_thermique.h"
#include "tests/support/banc_test.h"
#include "tests/support/plugin_essai.h"
#include "uir/Interface.h"
#include "uir/UIR_enceinte_thermique.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using enceinte_essai::BancEnceinte;
using enceinte_essai::kAdresse;
using enceinte_essai::Trame;
using Lignes = std::vector<std::string>;

constexpr const char *kCle = "therm.dll";
constexpr std::size_t kAdresseBloc = 4, kTemp = 8, kNom = 12, kIdEnceinte = 268, kPanneau = 272, kTailleBloc = 280;

float LireTemp(PInstrument *i) {
    float v;
    std::memcpy(&v, DebutBloc(i) + kTemp, 4);
    return v;
}
bool Visible(int panel) {
    int v = -1;
    GetPanelAttribute(panel, ATTR_VISIBLE, &v);
    return v == 1;
}
double Affiche(int panel) {
    double v = -999.0;
    GetCtrlVal(panel, P_PILOT_NUMERIC, &v);
    return v;
}

class Enceinte : public PanneauxInstrument {
protected:
    void SetUp() override {
        PanneauxInstrument::SetUp();
        banc = std::make_unique<BancEnceinte>();
        a = Nouvel_instrument(kCle);
        ASSERT_NE(a, nullptr);
    }
    void TearDown() override {
        if (a) a->liberer(a);
        banc.reset();
        PanneauxInstrument::TearDown();
    }
    sim::EnceinteThermique &Sim() { return *banc->enceinte; }
    // The manual-control panel of this run (0 before init loaded it).
    int Pilotage() { return LireEntierBloc(a, kPanneau) > 0 ? LireEntierBloc(a, kPanneau) : 0; }

    std::unique_ptr<BancEnceinte> banc;
    PInstrument *a = nullptr;
};

// The plugin's table leaves start, stop and every channel-count entry null, and status returns 1
// on each call; the three calls show that the value does not change between calls.
TEST_F(Enceinte, TableDefaultsAndSettingsBlock) {
    EXPECT_EQ(enc_ther.start, nullptr);
    EXPECT_EQ(enc_ther.stop, nullptr);
    EXPECT_EQ(enc_ther.nb_voie_1D, nullptr);
    EXPECT_EQ(enc_ther.nb_voie2D, nullptr);
    EXPECT_EQ(enc_ther.nb_voie_calcul, nullptr);
    EXPECT_EQ(enc_ther.nb_voie_calcul2D, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a->status(a), 1);

    // With flag 0 the call hands back the block's bounds but leaves the requested size as given,
    // so the 777 comes back unchanged.
    const ReponseMemoire m = DemanderMemoire(a, 777);
    EXPECT_EQ(m.flag, 0);
    EXPECT_EQ(m.taille, 777u) << "the size is not written with flag 0";
    // The block is 280 bytes: the name at 12 and the second 128-byte text at 140 end at 268, the
    // device id and the panel take 268 and 272, and 276 to 279 are padding.
    EXPECT_EQ(static_cast<char *>(m.fin) - static_cast<char *>(m.debut), static_cast<long>(kTailleBloc));
    EXPECT_EQ(LireEntierBloc(a, 0), 0);
    EXPECT_EQ(LireEntierBloc(a, kAdresseBloc), 3);
    EXPECT_EQ(LireTemp(a), 0.0f);
    EXPECT_EQ(LireTexteBloc(a, kNom, 128), "Enceinte thermique");
    EXPECT_EQ(LireTexteBloc(a, 140, 128), "");
    EXPECT_EQ(LireEntierBloc(a, kIdEnceinte), 0);
    // -1 in the panel field means no manual-control panel has been loaded yet.
    EXPECT_EQ(LireEntierBloc(a, kPanneau), -1);
    EXPECT_EQ(LireEntierBloc(a, 276), 0) << "padding";
    // Both calls run before any init: execute stores 30 in the block and the chamber's journal
    // stays empty.
    a->piloter(a);  // no panel before the first init: nothing shown, nothing loaded
    a->execute(a, "T=30");
    EXPECT_TRUE(Sim().Journal().empty()) << "no chamber opened before the first init";
    EXPECT_EQ(LireTemp(a), 30.0f);
}

// The configuration panel shows the block's address and writes it back only when OK is clicked.
TEST_F(Enceinte, ConfigurationPanelStoresTheAddress) {
    const int p = PanneauCharge([&] { a->configure(a); });
    ASSERT_GT(p, 0);
    EXPECT_TRUE(Visible(p));
    EXPECT_EQ(ui_test::Fenetre(p)->windowTitle(), "Configuration");
    EXPECT_EQ(ui_test::TexteVisible(p, P_config_NUMERIC), "Adresse");
    EXPECT_EQ(ui_test::TexteVisible(p, P_config_BUTTON_OK), "OK");
    EXPECT_EQ(Valeur(p, P_config_NUMERIC), 3);
    // Typing into the numeric changes only the control, so the block still holds 3 until OK.
    ASSERT_EQ(ui_test::EntrerValeur(p, P_config_NUMERIC, 12), 0);
    EXPECT_EQ(LireEntierBloc(a, kAdresseBloc), 3) << "nothing before OK";
    ASSERT_EQ(ui_test::Cliquer(p, P_config_BUTTON_OK), 0);
    // OK also discards the panel.
    EXPECT_FALSE(Charge(p));
    EXPECT_EQ(LireEntierBloc(a, kAdresseBloc), 12);
    // The new address serves from the next init: nothing listens there.
    ui_test::Repondre(ui_test::Popup::Message);
    // At address 12 no simulated chamber answers, so init shows a message, which Repondre answers
    // in advance, and returns -1.
    EXPECT_EQ(a->init(a), -1);
    // A panel left open goes with its instrument (TearDown checks none is left).
    PanneauCharge([&] { a->configure(a); });
}

// Init clears the interface, sends one MIP line and loads the hidden panel, and it never sends the
// stored set-point.
TEST_F(Enceinte, InitClearsChecksLoadsThePanelAndSendsMip) {
    // This set-point is stored before any init and only shows up later, as the panel's value.
    a->execute(a, "T=21.5");
    // The journal is cleared so that only the events of init are counted.
    Sim().EffacerJournal();
    const int avant = static_cast<int>(ui_test::PanneauxCharges().size());
    ASSERT_EQ(a->init(a), 0);
    const std::vector<sim::Evenement> j = Sim().Journal();
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0].genre, sim::Evenement::Genre::Effacement);
    EXPECT_EQ(j[1].octets, "MIP RS=26\r");
    EXPECT_TRUE(j[1].fin);
    EXPECT_EQ(Sim().ReglagesInterface(), (Lignes{"MIP RS=26"}));
    // The record holds 21.5 while the chamber keeps its own 20.0, because init sends no SL frame.
    EXPECT_EQ(Sim().Consigne(), 20.0) << "the set-point is not sent";
    // Exactly one panel is added by init.
    EXPECT_EQ(static_cast<int>(ui_test::PanneauxCharges().size()), avant + 1);
    const int p = Pilotage();
    ASSERT_GT(p, 0);
    EXPECT_FALSE(Visible(p)) << "loaded hidden";
    EXPECT_EQ(ui_test::Fenetre(p)->windowTitle(), "Pilotage");
    EXPECT_EQ(ui_test::TexteVisible(p, P_PILOT_NUMERIC), "    Temperature");
    EXPECT_EQ(ui_test::TexteVisible(p, P_PILOT_COMMANDBUTTON), "Cacher");
    EXPECT_EQ(ui_test::TexteVisible(p, P_PILOT_BUTTON_2), "OK");
    EXPECT_EQ(Affiche(p), 21.5);
    EXPECT_GT(LireEntierBloc(a, kIdEnceinte), 0);
    // Called with its defaults, DemanderMemoire still returns the end of the block, and the two
    // doubles read from there are checked to be NaN.
    const ReponseMemoire m = DemanderMemoire(a);
    double fin[2];
    std::memcpy(fin, m.fin, sizeof fin);
    EXPECT_TRUE(std::isnan(fin[0]) && std::isnan(fin[1])) << "the block's end holds the missing value";

    // A second init: another device (the first goes offline), the same panel showing the
    // set-point now stored, "MIP RS=26" again.
    const int premier = LireEntierBloc(a, kIdEnceinte);
    // This execute goes through the first device; the journal is cleared after it, so only the
    // second init's two events remain.
    a->execute(a, "T=40");
    Sim().EffacerJournal();
    ASSERT_EQ(a->init(a), 0);
    EXPECT_NE(LireEntierBloc(a, kIdEnceinte), premier);
    // A write to the old device id now sets the ERR bit.
    EXPECT_NE(ibwrt(premier, "x", 1) & ERR, 0) << "the first device is closed";
    // The second init reuses the panel it loaded the first time and shows the new stored value,
    // 40.
    EXPECT_EQ(Pilotage(), p);
    EXPECT_EQ(Affiche(p), 40.0);
    ASSERT_EQ(Sim().Journal().size(), 2u);
    EXPECT_EQ(Sim().Journal()[1].octets, "MIP RS=26\r");
}

// With the chamber unplugged, init shows its warning, writes nothing, loads no panel and leaves
// the id and panel fields at their defaults.
TEST_F(Enceinte, NoChamberShowsItsMessageAndSendsNothing) {
    sim::Defauts d;
    d.debranche = true;
    Sim().FixerDefauts(d);
    const auto avant = ui_test::PanneauxCharges();
    // The message popup is answered in advance so that init does not wait on it.
    ui_test::Repondre(ui_test::Popup::Message);
    EXPECT_EQ(a->init(a), -1);
    const auto vus = ui_test::Vus();
    ASSERT_EQ(vus.size(), 1u);
    EXPECT_EQ(vus[0].titre, "Attention");
    EXPECT_EQ(vus[0].message, "Il faudrait allumer l'enceinte");
    EXPECT_TRUE(Sim().Ecritures().empty());
    EXPECT_EQ(ui_test::PanneauxCharges(), avant) << "no panel loaded";
    EXPECT_EQ(LireEntierBloc(a, kIdEnceinte), 0);
    EXPECT_EQ(LireEntierBloc(a, kPanneau), -1);
    // The recorded popups are cleared before the second part of the test.
    ui_test::Effacer();

    // Switched on: the next start works. Switched off again: the failed start keeps the device
    // of the last one, which the commands still reach once the chamber is back.
    Sim().FixerDefauts({});
    ASSERT_EQ(a->init(a), 0);
    const int ud = LireEntierBloc(a, kIdEnceinte);
    Sim().FixerDefauts(d);
    ui_test::Repondre(ui_test::Popup::Message);
    EXPECT_EQ(a->init(a), -1);
    // The failed init keeps the device id of the last init that worked.
    EXPECT_EQ(LireEntierBloc(a, kIdEnceinte), ud);
    Sim().FixerDefauts({});
    a->execute(a, "T=33");
    // Once the chamber is plugged in again, the set-point reaches it through that kept device.
    EXPECT_EQ(Sim().Consigne(), 33.0);
}

// Each command is compared with the frame it sends and with the set-point held afterwards by the
// chamber, the record and the panel.
TEST_F(Enceinte, ExecuteTable) {
    ASSERT_EQ(a->init(a), 0);
    const int p = Pilotage();
    struct Cas {
        const char *commande;
        std::string trame;  // "": nothing sent
        double consigne;    // the chamber's, the panel's and the record's afterwards
    } const cas[] = {
        {"T=25", std::string("\x04\x30\x30\x31\x31\x02\x53\x4C\x30\x32\x35\x2E\x30\x03\x35\x0D", 16), 25.0},
        {"T=-10", Trame("SL-10.0", 0x2E), -10.0},
        {"T=120.5", Trame("SL120.5", 0x34), 120.5},
        {"T= 20", Trame("SL020.0", 0x30), 20.0},
        {"T=25degres", Trame("SL025.0", 0x35), 25.0},
        {"t=30", "", 25.0},
        {"T =30", "", 25.0},
        {"T=", "", 25.0},
        {"consigne=30", "", 25.0},
        {"T=1e30", "", 25.0},   // its frame would be too long
        {"T=inf", "", 25.0},
        {"T=nan", "", 25.0},
    };
    // A rejected command leaves the last accepted value, 25, everywhere. Only "T=" in capitals and
    // directly followed by the number is accepted; blanks after '=' and text after the number are
    // allowed, while an empty value, 1e30, inf and nan are refused.
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.commande);
        Sim().EffacerJournal();
        a->execute(a, c.commande);
        // Ecritures lists the frames written since the journal was cleared, so each case expects
        // one frame or none.
        EXPECT_EQ(Sim().Ecritures(), c.trame.empty() ? Lignes{} : Lignes{c.trame});
        EXPECT_EQ(Sim().Consigne(), c.consigne);
        // The record holds a float, so it is compared with the float cast of the expected
        // set-point.
        EXPECT_EQ(LireTemp(a), static_cast<float>(c.consigne));
        EXPECT_EQ(Affiche(p), c.consigne);
    }
    // 5.04 goes out with one decimal, and is kept as given.
    a->execute(a, "T=5.04");
    // 5.04 is sent as "SL005.0", with one decimal, while the block keeps 5.04f as given.
    EXPECT_EQ(Sim().Ecritures().back(), Trame("SL005.0", 0x37));
    EXPECT_EQ(LireTemp(a), 5.04f);
    EXPECT_FALSE(Visible(p)) << "execute does not show the panel";
    // The simulated chamber refused none of the frames sent in this test.
    EXPECT_EQ(Sim().TramesRefusees(), 0);
}

// The panel is shown by piloter, sends only on OK, and is hidden by Cacher while staying loaded.
TEST_F(Enceinte, ManualControlPanel) {
    ASSERT_EQ(a->init(a), 0);
    const int p = Pilotage();
    a->piloter(a);
    EXPECT_TRUE(Visible(p));
    Sim().EffacerJournal();
    // Entering a value alone sends nothing.
    ASSERT_EQ(ui_test::EntrerValeur(p, P_PILOT_NUMERIC, 42.5), 0);
    EXPECT_TRUE(Sim().Journal().empty()) << "sent by OK only";
    ASSERT_EQ(ui_test::Cliquer(p, P_PILOT_BUTTON_2), 0);
    // The check byte given to Trame is the XOR of 0x03 with each character of "SL042.5".
    EXPECT_EQ(Sim().Ecritures(), (Lignes{Trame("SL042.5", 0x03 ^ 'S' ^ 'L' ^ '0' ^ '4' ^ '2' ^ '.' ^ '5')}));
    EXPECT_EQ(Sim().Consigne(), 42.5);
    EXPECT_EQ(LireTemp(a), 42.5f);
    // Cacher hides the panel without discarding it, so piloter can show it again.
    ASSERT_EQ(ui_test::Cliquer(p, P_PILOT_COMMANDBUTTON), 0);
    EXPECT_FALSE(Visible(p));
    EXPECT_TRUE(Charge(p));
    a->piloter(a);
    EXPECT_TRUE(Visible(p));
    // Freed with its panel open: the panel goes, the device goes offline.
    const int ud = LireEntierBloc(a, kIdEnceinte);
    // The instrument is freed while its panel is visible: the panel is discarded and the device is
    // closed.
    a->liberer(a);
    // The pointer is set to null so that TearDown does not free the instrument a second time.
    a = nullptr;
    EXPECT_FALSE(Charge(p));
    EXPECT_NE(ibwrt(ud, "x", 1) & ERR, 0);
}

// A settings file brings back the handles of the run that saved it: never taken for live ones.
TEST_F(Enceinte, RestoredHandlesAreNotUsed) {
    // A second instrument is given a copy of the first one's block, which holds a live panel and a
    // live device id, and must ignore both handles.
    ASSERT_EQ(a->init(a), 0);
    const int autre = Pilotage();  // another instance's panel, in this run
    const int ud = LireEntierBloc(a, kIdEnceinte);
    PInstrument *b = Nouvel_instrument(kCle);
    ASSERT_NE(b, nullptr);
    // Copying all 280 bytes puts the first instrument's panel and device id into the second one's
    // block, as a loaded settings file would.
    std::memcpy(DebutBloc(b), DebutBloc(a), kTailleBloc);
    EXPECT_EQ(LireEntierBloc(b, kPanneau), autre);
    Sim().EffacerJournal();
    b->execute(b, "T=35");
    // The copied device id is not written to, so the chamber's journal stays empty.
    EXPECT_TRUE(Sim().Journal().empty()) << "not through the saved device";
    b->piloter(b);
    // piloter does not show the panel named in the copied block.
    EXPECT_FALSE(Visible(autre));
    ASSERT_EQ(b->init(b), 0);
    EXPECT_NE(LireEntierBloc(b, kPanneau), autre) << "a panel of its own";
    EXPECT_NE(LireEntierBloc(b, kIdEnceinte), ud);
    b->execute(b, "T=36");
    EXPECT_EQ(Sim().Consigne(), 36.0);
    // The first instrument's panel still shows 0.0, its own stored value, because the second
    // instrument's set-points never reached it.
    EXPECT_EQ(Affiche(autre), 0.0);
    b->liberer(b);
    // Freeing the second instrument leaves the first one's panel loaded.
    EXPECT_TRUE(Charge(autre));
}

// ---- a sequencer script during an acquisition -----------------------------------------------------

class EnceinteSequence : public BancTest {
protected:
    // If the base SetUp fails fatally, the test stops before the bench is made.
    void SetUp() override {
        BancTest::SetUp();
        if (HasFatalFailure()) return;
        banc = std::make_unique<BancEnceinte>(false);
    }
    void TearDown() override {
        BancTest::TearDown();
        banc.reset();
    }
    // Builds a path inside the test's folder.
    std::string Chemin(const std::string &nom) const { return dossier.filePath(QString::fromStdString(nom)).toStdString(); }
    // Each step moves the fake clock forward one second, then fires the sample timer and after it
    // the sequencer timer, so each second's sample is taken before that second's script step.
    void Seconde() {
        horloge::AvancerHorlogeFactice(1.0);
        EXPECT_EQ(ui_test::DeclencherTimer(panel_timer, PANEL_Time_TIMER_echantillon), 0);
        EXPECT_EQ(ui_test::DeclencherTimer(panel_timer, PANEL_Time_TIMER_SEQ), 0);
    }
    std::unique_ptr<BancEnceinte> banc;
};

TEST_F(EnceinteSequence, AScriptStepsTheSetPointDuringAnAcquisition) {
    // Adds a scalar instrument named "Essai" with a channel "U", whose samples are later counted
    // in the output file.
    AjouterEssai(MesuresScalaires("Essai", {"U"}, {1.5}, 3));
    const int config = AjouterParDialogue(kCle);
    ASSERT_GT(config, 0);
    // The configuration dialog shows the bench's address, and OK adds the chamber to the
    // acquisition.
    EXPECT_EQ(Valeur(config, P_config_NUMERIC), kAdresse);
    Cliquer(config, P_config_BUTTON_OK);

    const std::string script = Chemin("enceinte.txt");
    // The script opens an output file and sends three set-points with waits between them. The
    // second command uses lower case and blanks around the colon, and the status line later quotes
    // the name as written.
    std::ofstream(script, std::ios::binary) << "ouvrir " + Chemin("enceinte.xls") + "\n"
                                               "commande Enceinte thermique:T=25\n"
                                               "attendre Enceinte thermique\n"
                                               "attente 2\n"
                                               "commande enceinte thermique : T=30.5\n"
                                               "attente 2\n"
                                               "commande Enceinte thermique:T=-5\n"
                                               "attente 1\n"
                                               "fermer\n";
    // Item 2 of the mode list selects the file mode, and the file dialog is answered in advance
    // with the script's path.
    ASSERT_EQ(ui_test::ChoisirElement(panel_commande, P_Commande_Mode_Fichier, 2), 0);
    ui_test::Repondre(ui_test::Popup::Fichier, VAL_EXISTING_FILE_SELECTED, script);
    Cliquer(panel_commande, P_Commande_COMMANDBUTTON_Acq);
    ASSERT_EQ(acquisition_en_cours, 1);
    // Starting the acquisition ran the chamber's init, which set its interface with one MIP line.
    EXPECT_EQ(banc->enceinte->ReglagesInterface(), (Lignes{"MIP RS=26"}));

    // The chamber holds each set-point in turn for at least one sample, while the other
    // instrument is recorded.
    std::vector<double> tenues;
    // Eight simulated seconds cover the waits in the script, 2, 2 and 1; only the changes of the
    // chamber's set-point are kept.
    for (int s = 0; s < 8; ++s) {
        Seconde();
        const double c = banc->enceinte->Consigne();
        if (tenues.empty() || tenues.back() != c) tenues.push_back(c);
    }
    EXPECT_EQ(tenues, (std::vector<double>{25.0, 30.5, -5.0}));
    // The chamber's full list of received set-points equals the changes seen, so no set-point was
    // sent twice.
    EXPECT_EQ(banc->enceinte->Consignes(), tenues) << "each sent once";
    EXPECT_EQ(banc->enceinte->TramesRefusees(), 0);
    // A second click on Acq ends the acquisition before the statuses and the file are read.
    Cliquer(panel_commande, P_Commande_COMMANDBUTTON_Acq);

    const std::vector<std::string> statuts = Statuts();
    for (const std::string &c : {std::string("Commande de \"Enceinte thermique\" avec \"T=25\""), std::string("Instru prêt"_w),
                                 std::string("Commande de \"enceinte thermique\" avec \"T=30.5\"")})
        EXPECT_NE(std::find(statuts.begin(), statuts.end(), c), statuts.end()) << c;
    // The other instrument's samples were recorded meanwhile.
    const std::string lignes = LireFichier(Chemin("enceinte.xls"));
    // At least five lines were written to the output file while the script ran.
    EXPECT_GE(std::count(lignes.begin(), lignes.end(), '\n'), 5) << lignes;
}

}  // namespace
