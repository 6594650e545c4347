// "Regul Acoustic" against a simulated temperature regulator on a pseudo-terminal: the set-point
// exchange of `init`, `execute` and the manual-control panel, the reports read by the receive
// callback, `start` and `stop`, the configuration panel, the failures, and the settings block.
#include "instruments/bench/Regul_Acoustic.h"
#include "instruments/catalogue.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/ui_test.h"
#include "sim/bench/regul_acoustic.h"
#include "tests/instruments/bench/banc_serie.h"
#include "tests/support/banc_simule.h"
#include "tests/support/banc_test.h"
#include "uir/UIR_Regul_Acoustic.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using banc_simule::TraiterUnMoment;
using banc_simule::Traiter;

constexpr int kPort = 1;  // the plugin's default port
// Offsets in the 144-byte block: the 128-byte name at 0, the port at 128, the panel at 132 and the
// double set-point at 136, which ends at 144.
constexpr std::size_t kComPort = 128, kPanel = 132, kConsigne = 136;
// NaN is what a channel reads before any value has arrived.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// com1 and com2 reach simulated regulators, while com3 points to a path that does not exist, for
// the test of a port that cannot be opened.
class RegulAcoustic : public InstrumentSerie {
protected:
    RegulAcoustic()
        : InstrumentSerie("Regul_Acoustic.dll", "com1 = sim:Regul_Acoustic\ncom2 = sim:Regul_Acoustic\n"
                                                "com3 = /nonexistent/ttyS2\n") {}
    sim::serie::Ligne &Ligne(int port = kPort) { return *banc_->Ligne(port); }
    template <class F>
    auto Regulateur(F &&f, int port = kPort) {
        // Runs the given function on the regulator attached to the line and returns its result.
        return Ligne(port).Avec<sim::RegulateurAcoustique>(std::forward<F>(f));
    }
    // What reached the regulator since the last look: waits for `n` bytes when given, else a
    // moment.
    std::string Recu(std::size_t n = 0, int port = kPort) {
        if (n > 0) EXPECT_TRUE(Ligne(port).AttendreRecu(n));
        else TraiterUnMoment();
        const std::string r = Ligne(port).Recu();
        // The journal is cleared so that the next call sees only new bytes.
        Ligne(port).EffacerJournal();
        return r;
    }
    double Consigne() {
        double d;
        // The set-point is read with memcpy from offset 136 as 8 bytes.
        std::memcpy(&d, DebutBloc(instrument) + kConsigne, 8);
        return d;
    }
    // One report of the regulator, read by the callback: the reading counter of channel 1 grows.
    void Rapport() {
        // Events are processed until channel 1's reading counter has grown past this value.
        const unsigned avant = instrument->numero_1D(instrument, 1);
        Regulateur([](sim::RegulateurAcoustique &r) { r.Rapporter(); });
        EXPECT_TRUE(Traiter([&] { return instrument->numero_1D(instrument, 1) > avant; }));
    }
    void SetUp() override {
        InstrumentSerie::SetUp();
        if (HasFatalFailure()) return;
        // The regulator reports when a test asks it to.
        for (const int port : {1, 2}) Regulateur([](sim::RegulateurAcoustique &r) { r.FixerPeriode(0); }, port);
    }
    // The manual-control panel that the first init loaded, the set-point read off the line.
    int Init() {
        // The panel loaded during init is returned, and the 8 bytes init sends (c20.00 followed by
        // two CRs at the default) are consumed so that later checks start with an empty journal.
        const int p = PanneauCharge([&] { EXPECT_EQ(instrument->init(instrument), 0); });
        Recu(8);
        return p;
    }
};

TEST_F(RegulAcoustic, DefaultsChannelsAndSettingsBlock) {
    const ReponseMemoire m = DemanderMemoire(instrument, 77);
    EXPECT_EQ(m.flag, 0);
    // The block spans 144 bytes, and with flag 0 the requested size stays 77.
    EXPECT_EQ(static_cast<char *>(m.fin) - static_cast<char *>(m.debut), 144);
    EXPECT_EQ(m.taille, 77u) << "the size is not written";
    EXPECT_EQ(LireTexteBloc(instrument, 0, 128), "Regul Acoustic");
    EXPECT_EQ(LireEntierBloc(instrument, kComPort), 1);
    EXPECT_EQ(LireEntierBloc(instrument, kPanel), 0);
    EXPECT_EQ(Consigne(), 20.0);
    EXPECT_EQ(instrument->status, nullptr);
    EXPECT_EQ(instrument->nb_voie2D, nullptr);
    EXPECT_EQ(instrument->nb_voie_calcul, nullptr);
    EXPECT_EQ(instrument->nb_voie_calcul2D, nullptr);
    // There are two channels. Channel 2 is named Consigne, and every other number, including the
    // out-of-range 3, 0 and -1, gives Regulation.
    ASSERT_EQ(instrument->nb_voie_1D(instrument), 2);
    const std::vector<std::pair<int, std::string>> noms = {
        {1, "Regulation"}, {2, "Consigne"}, {3, "Regulation"}, {0, "Regulation"}, {-1, "Regulation"}};
    for (const auto &[voie, nom] : noms) {
        char texte[kLongueurNomVoie] = "";
        instrument->get_nom_voie_1D(instrument, voie, texte);
        EXPECT_EQ(texte, nom) << voie;
    }
}

// Init loads the panel hidden and sends the set-point in two parts, with a pause after the
// regulator's reply, and then sets up the line.
TEST_F(RegulAcoustic, InitSendsTheSetPointAfterTheRegulatorIsReady) {
    const int panel = PanneauCharge([&] { EXPECT_EQ(instrument->init(instrument), 0); });
    EXPECT_GT(panel, 0);
    EXPECT_FALSE(ui_test::Fenetre(panel)->isVisible());
    ASSERT_TRUE(Ligne().AttendreRecu(8));
    const std::vector<sim::serie::Ligne::Reception> r = Ligne().Receptions();
    std::string octets;
    // Each received byte is kept with the instant it arrived.
    for (const auto &x : r) octets.push_back(static_cast<char>(x.octet));
    EXPECT_EQ(octets, std::string("c\x32\x30\x2E\x30\x30\x0D\x0D"));
    // The second byte follows the first by at least 0.1 s and by less than 0.2 s; the 1e-9 margin
    // absorbs rounding in the instants.
    EXPECT_GE(r[1].instant - r[0].instant, 0.1 - 1e-9) << "0.1 s after the 'y'";
    EXPECT_LT(r[1].instant - r[0].instant, 0.2);
    EXPECT_EQ(Regulateur([](sim::RegulateurAcoustique &m) { return m.Consignes(); }), std::vector<double>{20.0});
    Ligne().EffacerJournal();

    // Right after init: no temperature yet, the set-point sent once.
    EXPECT_TRUE(VoieVaut(instrument, 1, NaN, 0));
    // Channel 2 holds the 20.0 that was sent, with a counter of 1.
    EXPECT_TRUE(VoieVaut(instrument, 2, 20.0, 1));

    // The line: 9600 baud, 8 data bits, no parity, one stop bit, no flow control.
    const termios t = Ligne().Reglages();
    // The line is expected at 9600 baud with 8 data bits, no parity, one stop bit, and neither
    // hardware nor software flow control.
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);

    // A second init loads no second panel and sends the set-point again.
    const auto avant = ui_test::PanneauxCharges();
    // A second init loads no panel but sends the set-point again and resets the counters.
    EXPECT_EQ(instrument->init(instrument), 0);
    EXPECT_EQ(ui_test::PanneauxCharges(), avant);
    EXPECT_EQ(Recu(8), "c20.00\r\r");
    EXPECT_TRUE(VoieVaut(instrument, 2, 20.0, 1)) << "a new init starts the counters again";
    EXPECT_TRUE(ui_test::Vus().empty());
}

// Each command is compared with what it sends and with the set-point held afterwards by the
// record, channel 2 and the panel.
TEST_F(RegulAcoustic, SetPointCommand) {
    const int panel = Init();
    const struct {
        const char *commande;
        std::string envoye;
        double consigne;
    } cas[] = {
        {"consigne=21.5", "c21.50\r\r", 21.5},
        {"consigne= 22", "c22.00\r\r", 22.0},       // blanks before the number
        {"consigne=-5.5", "c-5.50\r\r", -5.5},
        {"consigne=30.25 degres", "c30.25\r\r", 30.25},  // anything after the number ignored
        {"Consigne=21.5", "", 30.25},               // the word exactly, in lower case
        {"consigne =21.5", "", 30.25},
        {" consigne=21.5", "", 30.25},
        {"consigne=", "", 30.25},
        {"consigne=abc", "", 30.25},
        {"", "", 30.25},
        {"consigne=12345.6", "", 30.25},            // more than the regulator's 7 characters
        {"consigne=-1000", "", 30.25},
        {"consigne=nan", "", 30.25},
        {"consigne=9999.99", "c9999.99\r\r", 9999.99},
    };
    // The count starts at 1 because Init has already sent one set-point.
    unsigned envois = 1;
    for (const auto &c : cas) {
        SCOPED_TRACE(c.commande);
        instrument->execute(instrument, c.commande);
        // With an empty expectation, Recu waits a moment instead of waiting for bytes.
        EXPECT_EQ(Recu(c.envoye.size()), c.envoye);
        if (!c.envoye.empty()) ++envois;
        // A refused command leaves the last accepted value, 30.25, in the record.
        EXPECT_EQ(Consigne(), c.consigne);
        EXPECT_TRUE(VoieVaut(instrument, 2, c.consigne, envois));
        double affiche = 0.0;
        ASSERT_EQ(GetCtrlVal(panel, P_PILOT_NUM_CONSIGNE_ID, &affiche), 0);
        // The panel limits its value to 0 to 100, so -5.5 is shown as 0 and 9999.99 as 100.
        EXPECT_EQ(affiche, std::clamp(c.consigne, 0.0, 100.0)) << "the panel shows it, within its range";
    }
    EXPECT_FALSE(ui_test::Fenetre(panel)->isVisible()) << "commands reach the panel, hidden or not";
    // The regulator itself holds the last accepted value, 9999.99, the longest set-point that
    // still fits.
    EXPECT_EQ(Regulateur([](sim::RegulateurAcoustique &m) { return m.Consigne(); }), 9999.99);
    EXPECT_TRUE(ui_test::Vus().empty());
}

TEST_F(RegulAcoustic, ReportsReachChannelOneThroughTheCallback) {
    Init();
    // start installs the receive callback that turns reports into channel 1 readings.
    EXPECT_EQ(instrument->start(instrument), 0);
    const struct {
        const char *nom;
        std::string texte, bruit;
        double temperature;
    } cas[] = {
        {"a report", "23.45\r", "", 23.45},
        {"bytes before the 't' dropped", "24.5\r", "\x15zz\r\n", 24.5},
        {"no CR", "-3.25", "", -3.25},
        {"no number: 0.0, still a reading", "abc\r", "", 0.0},
        {"blanks first", "   19.75\r", "", 19.75},
    };
    unsigned n = 0;
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        // Each case sets the report's text and the noise sent before it.
        Regulateur([&](sim::RegulateurAcoustique &r) {
            r.ImposerTexteRapport(c.texte);
            r.FixerBruitAvantRapport(c.bruit);
        });
        Rapport();
        // Every report, even "abc", which reads as 0.0, adds one to the counter.
        EXPECT_TRUE(VoieVaut(instrument, 1, c.temperature, ++n));
        // The callback empties the input queue, noise included.
        EXPECT_EQ(GetInQLen(kPort), 0);
    }
    // The value stays until the next report; mesure_1D changes nothing.
    EXPECT_TRUE(VoieVaut(instrument, 1, 19.75, n));
    EXPECT_TRUE(VoieVaut(instrument, 1, 19.75, n));
    // Reports never touch channel 2.
    EXPECT_TRUE(VoieVaut(instrument, 2, 20.0, 1));

    // The regulated temperature, as the regulator writes it.
    Regulateur([](sim::RegulateurAcoustique &r) {
        // nullopt returns the regulator to formatting its own temperature.
        r.ImposerTexteRapport(std::nullopt);
        r.FixerBruitAvantRapport("");
        r.ImposerTemperature(21.37);
    });
    Rapport();
    EXPECT_TRUE(VoieVaut(instrument, 1, 21.37, n + 1));
    EXPECT_TRUE(ui_test::Vus().empty());
    instrument->stop(instrument);
}

// A call whose report something else took before it ran (an earlier call, an exchange of the
// user-interface thread) finds nothing waiting: it returns at once, letting no program time
// pass, and stores nothing; the next report is read as ever.
TEST_F(RegulAcoustic, ACallWithNothingWaitingReturnsAtOnce) {
    Init();
    EXPECT_EQ(instrument->start(instrument), 0);
    Ligne().EffacerJournal();
    Regulateur([](sim::RegulateurAcoustique &r) {
        r.ImposerTemperature(22.5);
        r.Rapporter();
    });
    // The wait ends once the whole report, up to its LF, is in the input queue.
    ASSERT_TRUE(banc_simule::Attendre([&] {
        const std::string e = Ligne().Emis();
        return e.find('\n') != std::string::npos && GetInQLen(kPort) == static_cast<int>(e.size());
    })) << "the report waits in the queue";
    // Flushing the queue takes the report away before the callback can read it.
    ASSERT_EQ(FlushInQ(kPort), 0);
    const double t0 = horloge::Secondes();
    TraiterUnMoment();
    // The fake clock has not moved, so the call did not wait.
    EXPECT_EQ(horloge::Secondes() - t0, 0.0) << "the call let program time pass";
    EXPECT_TRUE(VoieVaut(instrument, 1, NaN, 0));
    Rapport();
    EXPECT_TRUE(VoieVaut(instrument, 1, 22.5, 1));
    instrument->stop(instrument);
}

// A report cut short is no reading, and its wait ends on the port's time-out.
TEST_F(RegulAcoustic, ACutReportIsNoReading) {
    Init();
    EXPECT_EQ(instrument->start(instrument), 0);
    Regulateur([](sim::RegulateurAcoustique &r) {
        r.ImposerTemperature(23.45);
        // From now on the regulator cuts its reports short.
        r.CouperRapports(true);
    });
    const double t0 = horloge::Secondes();
    Regulateur([](sim::RegulateurAcoustique &r) { r.Rapporter(); });
    // Events are processed until 5 s of program time have passed since the report.
    ASSERT_TRUE(Traiter([&] { return banc_simule::Passe(t0, 5.0); })) << "the callback waits for the LF";
    TraiterUnMoment();
    EXPECT_TRUE(VoieVaut(instrument, 1, NaN, 0));
    // The wait lasts exactly the port's 5 s time-out.
    EXPECT_NEAR(horloge::Secondes() - t0, 5.0, 1e-6) << "the port's time-out";
    Regulateur([](sim::RegulateurAcoustique &r) { r.CouperRapports(false); });
    // Once reports are whole again, the next one is read as usual.
    Rapport();
    EXPECT_TRUE(VoieVaut(instrument, 1, 23.45, 1));
    instrument->stop(instrument);
}

TEST_F(RegulAcoustic, StartDropsOldReportsAndStopRemovesTheCallback) {
    const int panel = Init();
    Regulateur([](sim::RegulateurAcoustique &r) {
        r.ImposerTemperature(25.0);
        r.Rapporter();
    });
    // An 8-byte report waits in the queue before start.
    ASSERT_TRUE(Traiter([&] { return GetInQLen(kPort) == 8; })) << "a report before the start";
    EXPECT_EQ(instrument->start(instrument), 0);
    // start empties the input queue, so the old report is never read.
    EXPECT_EQ(GetInQLen(kPort), 0) << "thrown away by the start";
    TraiterUnMoment();
    EXPECT_TRUE(VoieVaut(instrument, 1, NaN, 0));
    Rapport();
    EXPECT_TRUE(VoieVaut(instrument, 1, 25.0, 1));

    instrument->piloter(instrument);
    EXPECT_TRUE(ui_test::Fenetre(panel)->isVisible());
    instrument->stop(instrument);
    // stop hides the manual-control panel but keeps it loaded.
    EXPECT_FALSE(ui_test::Fenetre(panel)->isVisible()) << "stop hides the manual-control panel";
    EXPECT_TRUE(Charge(panel));
    Regulateur([](sim::RegulateurAcoustique &r) { r.Rapporter(); });
    // With the callback removed, the report stays in the queue and channel 1 keeps 25.0.
    ASSERT_TRUE(Traiter([&] { return GetInQLen(kPort) == 8; })) << "the report stays in the queue";
    TraiterUnMoment();
    EXPECT_TRUE(VoieVaut(instrument, 1, 25.0, 1)) << "no callback after stop";
    EXPECT_TRUE(ui_test::Vus().empty());
}

// Freed while its callback is installed (a quit during an acquisition): the callback goes with
// the port, and a report already on its way reaches no freed record.
TEST_F(RegulAcoustic, LibererRemovesTheCallbackAndClosesThePort) {
    Init();
    EXPECT_EQ(instrument->start(instrument), 0);
    Rapport();
    Regulateur([](sim::RegulateurAcoustique &r) { r.Rapporter(); });
    // A report is queued and its callback call is still pending when the instrument is freed.
    ASSERT_TRUE(banc_simule::Attendre([&] { return GetInQLen(kPort) == 8; })) << "its call waits to be delivered";
    instrument->liberer(instrument);
    // The pointer is set to null so that the fixture does not free the instrument again.
    instrument = nullptr;
    TraiterUnMoment();
    // The port is closed, so asking for its queue length returns kRS_PortNotOpen.
    EXPECT_EQ(GetInQLen(kPort), kRS_PortNotOpen);
    // The port can be opened again, which shows that freeing the instrument released it.
    EXPECT_EQ(OpenComConfig(kPort, "", 9600, kRS_NoParity, 8, 1, 512, 512), 0) << "the device is free again";
}

TEST_F(RegulAcoustic, ManualControlPanel) {
    const auto avant = ui_test::PanneauxCharges();
    instrument->piloter(instrument);
    // Before the first init piloter loads no panel.
    EXPECT_EQ(ui_test::PanneauxCharges(), avant) << "no panel before the first init";
    const int panel = Init();
    // The 8 bytes of this command are consumed so that the panel check starts with a clean
    // journal.
    instrument->execute(instrument, "consigne=42");
    Recu(8);
    instrument->piloter(instrument);
    QWidget *f = ui_test::Fenetre(panel);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowTitle(), "Pilotage");
    EXPECT_EQ(ui_test::TexteVisible(panel, P_PILOT_NUM_CONSIGNE_ID), "Consigne (°C)");
    EXPECT_EQ(ui_test::TexteVisible(panel, P_PILOT_CB_VALIDATE_ID), "Envoyer");
    EXPECT_EQ(ui_test::TexteVisible(panel, P_PILOT_CB_HIDE), "Cacher");
    double affiche = 0.0;
    ASSERT_EQ(GetCtrlVal(panel, P_PILOT_NUM_CONSIGNE_ID, &affiche), 0);
    EXPECT_EQ(affiche, 42.0);

    ASSERT_EQ(ui_test::EntrerValeur(panel, P_PILOT_NUM_CONSIGNE_ID, 35.5), 0);
    // An entered value waits for Envoyer before anything is sent.
    EXPECT_EQ(Recu(), "") << "the value waits for Envoyer";
    ASSERT_EQ(ui_test::Cliquer(panel, P_PILOT_CB_VALIDATE_ID), 0);
    EXPECT_EQ(Recu(8), "c35.50\r\r");
    EXPECT_EQ(Consigne(), 35.5);
    // The third set-point sent: the one from init, then 42, then 35.5.
    EXPECT_TRUE(VoieVaut(instrument, 2, 35.5, 3));

    ASSERT_EQ(ui_test::Cliquer(panel, P_PILOT_CB_HIDE), 0);
    EXPECT_FALSE(f->isVisible());
    // Cacher hides the panel but keeps it loaded.
    EXPECT_TRUE(Charge(panel));
    EXPECT_TRUE(ui_test::Vus().empty());
}

TEST_F(RegulAcoustic, ConfigurationTakesEffectAtTheNextInit) {
    const int p = PanneauCharge([&] { instrument->configure(instrument); });
    ASSERT_GT(p, 0);
    EXPECT_EQ(ui_test::Fenetre(p)->windowTitle(), "Configuration de l'instrument Regul Acoustic.");
    // The list offers COM1 to COM4 and starts on the block's port, 1.
    EXPECT_EQ(Libelles(p, P_INSTR_RG_COM_ID), (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4"}));
    EXPECT_EQ(Valeur(p, P_INSTR_RG_COM_ID), 1);
    EXPECT_EQ(ui_test::TexteVisible(p, P_INSTR_NUM_CONSIGNE_ID), "Consigne (°C)");
    double affiche = 0.0;
    ASSERT_EQ(GetCtrlVal(p, P_INSTR_NUM_CONSIGNE_ID, &affiche), 0);
    EXPECT_EQ(affiche, 20.0);

    // The instrument is initialised while the configuration panel is still open.
    Init();
    // Item 1 of the list is COM2, so the block receives 2.
    ASSERT_EQ(ui_test::ChoisirElement(p, P_INSTR_RG_COM_ID, 1), 0);
    ASSERT_EQ(ui_test::EntrerValeur(p, P_INSTR_NUM_CONSIGNE_ID, 31.0), 0);
    ASSERT_EQ(ui_test::Cliquer(p, P_INSTR_CB_OK), 0);
    EXPECT_FALSE(Charge(p));
    EXPECT_EQ(LireEntierBloc(instrument, kComPort), 2);
    EXPECT_EQ(Consigne(), 31.0);
    // OK only stores the port and the set-point, so channel 2 keeps 20.0 with a counter of 1.
    EXPECT_EQ(Recu(), "") << "nothing is sent";
    EXPECT_TRUE(VoieVaut(instrument, 2, 20.0, 1));

    // Until the next init, the set-point goes to the regulator the last init reached.
    instrument->execute(instrument, "consigne=31");
    // Until the next init, commands still go to port 1.
    EXPECT_EQ(Recu(8), "c31.00\r\r");
    EXPECT_EQ(instrument->init(instrument), 0);
    // The next init opens port 2 and sends the stored 31 there, then closes port 1.
    EXPECT_EQ(Recu(8, 2), "c31.00\r\r");
    EXPECT_EQ(GetInQLen(kPort), kRS_PortNotOpen) << "the first port was let go";

    // The panel shows what a settings file restored.
    EcrireEntierBloc(instrument, kComPort, 4);
    const int q = PanneauCharge([&] { instrument->configure(instrument); });
    EXPECT_EQ(Valeur(q, P_INSTR_RG_COM_ID), 4);
    ASSERT_EQ(ui_test::Cliquer(q, P_INSTR_CB_OK), 0);
    EXPECT_TRUE(ui_test::Vus().empty());
}

TEST_F(RegulAcoustic, APortThatCannotBeOpened) {
    // Port 3 maps to a path that does not exist.
    EcrireEntierBloc(instrument, kComPort, 3);
    ui_test::Repondre(ui_test::Popup::Message);
    // Init shows the warning and returns the port-open error code.
    EXPECT_EQ(instrument->init(instrument), kRS_CanNotOpenPort);
    ASSERT_EQ(ui_test::Vus().size(), 1u);
    EXPECT_EQ(ui_test::Vus()[0].titre, "Attention");
    EXPECT_EQ(ui_test::Vus()[0].message, "Impossible d'ouvrir le port demandé"_w);
}

TEST_F(RegulAcoustic, ManualControlPanelThatCannotBeLoaded) {
    // With the resource files out of reach, init fails on the panel load and returns -1 before it
    // opens the port.
    SansRessources();
    EXPECT_EQ(instrument->init(instrument), -1);
    EXPECT_EQ(Recu(), "") << "init ends before the port";
    EXPECT_LT(LireEntierBloc(instrument, kPanel), 0);
    SetResourceDirectory(BANC_SOURCE_DIR "/ui");  // the resource files are back
    const auto avant = ui_test::PanneauxCharges();
    // A later init goes on without a panel, loading none, and still sends the set-point.
    EXPECT_EQ(instrument->init(instrument), 0) << "a later init goes on without the panel";
    EXPECT_EQ(ui_test::PanneauxCharges(), avant);
    EXPECT_EQ(Recu(8), "c20.00\r\r");
    // Without a panel, piloter, start and stop change nothing visible, while execute still sends.
    instrument->piloter(instrument);
    instrument->execute(instrument, "consigne=25");
    EXPECT_EQ(Recu(8), "c25.00\r\r");
    EXPECT_EQ(instrument->start(instrument), 0);
    instrument->stop(instrument);
    EXPECT_EQ(ui_test::PanneauxCharges(), avant);
}

// A regulator that does not say 'y' gets no value; the wait ends with the message.
TEST_F(RegulAcoustic, ARegulatorThatIsNotReady) {
    // For each fault, recu is what the regulator gets: the opening 'c' unless it is unplugged.
    const struct {
        const char *nom;
        sim::serie::Panne panne;
        bool sansAccord;
        std::string recu;
    } cas[] = {
        {"silent", sim::serie::Panne::muet, false, "c"},
        {"never ready", sim::serie::Panne::aucune, true, "c"},
        {"garbage", sim::serie::Panne::charabia, false, "c"},
        {"unplugged", sim::serie::Panne::debranche, false, ""},
    };
    Init();
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        Ligne().FixerPanne(c.panne);
        Regulateur([&](sim::RegulateurAcoustique &r) { r.FixerSansAccord(c.sansAccord); });
        // The popups of the last case are cleared and the next message is answered in advance.
        ui_test::Effacer();
        ui_test::Repondre(ui_test::Popup::Message);
        const double t0 = horloge::Secondes();
        instrument->execute(instrument, "consigne=30");
        // Each failure costs exactly one 5 s time-out.
        EXPECT_NEAR(horloge::Secondes() - t0, 5.0, 1e-6) << "one time-out";
        ASSERT_EQ(ui_test::Vus().size(), 1u);
        EXPECT_EQ(ui_test::Vus()[0].titre, "Attention");
        EXPECT_EQ(ui_test::Vus()[0].message, "Erreur de transmission");
        EXPECT_EQ(Recu(c.recu.size()), c.recu) << "no value";
        // No value was sent, so channel 2 keeps 20.0 with a counter of 1, even though the record
        // stores 30.
        EXPECT_TRUE(VoieVaut(instrument, 2, 20.0, 1)) << "nothing was sent";
        EXPECT_EQ(Consigne(), 30.0);
    }
    TraiterUnMoment();  // the 'c' the unplugged regulator never got is gone
    Ligne().FixerPanne(sim::serie::Panne::aucune);
    Regulateur([](sim::RegulateurAcoustique &r) {
        r.FixerSansAccord(false);
        r.FixerBruitAvantAccord("t2");  // a report's beginning, then the 'y'
    });
    // Noise before the 'y' does not stop the exchange, so the value goes out and channel 2 counts
    // 2.
    instrument->execute(instrument, "consigne=30");
    EXPECT_EQ(Recu(8), "c30.00\r\r");
    EXPECT_TRUE(VoieVaut(instrument, 2, 30.0, 2));
    EXPECT_EQ(Regulateur([](sim::RegulateurAcoustique &m) { return m.Consigne(); }), 30.0);
}

// Init with a silent regulator still succeeds (the acquisition may go on), after the message.
TEST_F(RegulAcoustic, InitWithASilentRegulator) {
    // With a silent regulator, init shows the transmission error once and still returns 0 with its
    // panel loaded.
    Ligne().FixerPanne(sim::serie::Panne::muet);
    ui_test::Repondre(ui_test::Popup::Message);
    const int panel = PanneauCharge([&] { EXPECT_EQ(instrument->init(instrument), 0); });
    EXPECT_GT(panel, 0);
    ASSERT_EQ(ui_test::Vus().size(), 1u);
    EXPECT_EQ(ui_test::Vus()[0].message, "Erreur de transmission");
    // Both channels stay NaN with a counter of 0, because no value was read or sent.
    EXPECT_TRUE(VoieVaut(instrument, 1, NaN, 0));
    EXPECT_TRUE(VoieVaut(instrument, 2, NaN, 0));
}

TEST_F(RegulAcoustic, ARestoredPanelHandleIsNeverUsed) {
    // A copy of the manual-control panel is loaded outside the instrument and its handle is
    // written into the block, as a settings file would.
    const int autre = LoadPanel(0, "UIR_Regul_Acoustic.uir", P_PILOT);
    ASSERT_GT(autre, 0);
    EcrireEntierBloc(instrument, kPanel, autre);
    const int panel = Init();
    // Init loads a panel of its own and writes that panel's handle into the block.
    EXPECT_NE(panel, autre);
    EXPECT_EQ(LireEntierBloc(instrument, kPanel), panel);
    instrument->execute(instrument, "consigne=45");
    Recu(8);
    double v = 0.0;
    ASSERT_EQ(GetCtrlVal(autre, P_PILOT_NUM_CONSIGNE_ID, &v), 0);
    // The outside panel still shows 20.0, so the 45 never reached it.
    EXPECT_EQ(v, 20.0);
    instrument->liberer(instrument);
    instrument = nullptr;
    // Freeing the instrument discards only its own panel, and the test discards the outside one
    // itself.
    EXPECT_TRUE(Charge(autre));
    EXPECT_FALSE(Charge(panel));
    DiscardPanel(autre);
}

}  // namespace
