// The bench configuration and the GPIB boards chosen from it.
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/bench_config.h"
#include "platform/gpib.h"
#include "sim/bus.h"
#include "sim/ieee488.h"

namespace {

// Reads the text as a file named "banc.conf", so each report starts "banc.conf:<n>: ", and returns
// the reports through erreurs as one string that the tests compare exactly.
ConfigBanc Lire(const std::string &texte, std::string &erreurs) {
    std::istringstream in(texte);
    std::ostringstream err;
    ConfigBanc c = ConfigBanc::Lire(in, "banc.conf", err);
    erreurs = err.str();
    return c;
}

// Counts '\n' bytes, and each report ends with one, so the result is the number of reports; for
// example "a\nb\n" gives 2, and text whose last line has no end is one short.
int NombreDeLignes(const std::string &s) {
    int n = 0;
    for (const char c : s) n += c == '\n';
    return n;
}

}  // namespace

// A default ConfigBanc has no board at either index, maps COM port n to /dev/ttyS(n-1) for n in
// 1..16, and gives an empty string outside that range, as for 0 and 17.
TEST(ConfigurationBanc, DefaultsWithoutAFile) {
    const ConfigBanc c;
    EXPECT_EQ(c.ModeCarteGpib(0), ModeGpib::aucune);
    EXPECT_EQ(c.ModeCarteGpib(1), ModeGpib::aucune);
    EXPECT_EQ(c.PortCom(1), "/dev/ttyS0");
    EXPECT_EQ(c.PortCom(16), "/dev/ttyS15");
    EXPECT_EQ(c.PortCom(0), "");
    EXPECT_EQ(c.PortCom(17), "");
    EXPECT_EQ(c.PortParallele(), "/dev/parport0");
    EXPECT_FALSE(c.PortParalleleSimule());

    // Reloading the shared configuration from a path that cannot be opened leaves it at these same
    // defaults, as read back through ConfigurationBanc().
    RechargerConfigurationBanc("/nonexistent/banc.conf");
    EXPECT_EQ(ConfigurationBanc().ModeCarteGpib(0), ModeGpib::aucune);
    EXPECT_EQ(ConfigurationBanc().PortCom(3), "/dev/ttyS2");
}

// Each case is one line read alone, with the state it must leave: the boards' modes are read
// without regard to case, blanks and tabs around "=" and a final CR are dropped, and "#" after a
// blank starts a comment while a "#" inside a value stays in it.
TEST(ConfigurationBanc, ReadsOneLineAtATime) {
    struct Cas {
        const char *ligne;
        bool rejetee;
        ModeGpib gpib0, gpib1;
        const char *com1, *com16, *parport;
    };
    // One-letter aliases keep each row of the table on a single line.
    const ModeGpib A = ModeGpib::aucune, S = ModeGpib::simulee, N = ModeGpib::native;
    const char *d1 = "/dev/ttyS0", *d16 = "/dev/ttyS15", *dp = "/dev/parport0";
    const Cas cas[] = {
        {"gpib0 = sim", false, S, A, d1, d16, dp},
        {"gpib1=native", false, A, N, d1, d16, dp},
        {"  GPIB0\t=  SIM  ", false, S, A, d1, d16, dp},
        {"gpib0 = none", false, A, A, d1, d16, dp},
        {"gpib0 = sim   # demo bench", false, S, A, d1, d16, dp},
        {"gpib0 = sim\r", false, S, A, d1, d16, dp},
        {"com1 = /dev/pts/7", false, A, A, "/dev/pts/7", d16, dp},
        {"COM16 = /dev/ttyUSB0", false, A, A, d1, "/dev/ttyUSB0", dp},
        {"com1 = /dev/serial/by-id/usb#1", false, A, A, "/dev/serial/by-id/usb#1", d16, dp},
        {"parport = sim", false, A, A, d1, d16, "sim"},
        {"parport = /dev/parport1", false, A, A, d1, d16, "/dev/parport1"},
        {"# gpib0 = sim", false, A, A, d1, d16, dp},
        {"   # indented comment", false, A, A, d1, d16, dp},
        {"", false, A, A, d1, d16, dp},
        {" \t ", false, A, A, d1, d16, dp},
        {"gpib0 sim", true, A, A, d1, d16, dp},
        {"gpib0 = maybe", true, A, A, d1, d16, dp},
        {"gpib0 = ", true, A, A, d1, d16, dp},
        {"gpib0 = # nothing", true, A, A, d1, d16, dp},
        {"= sim", true, A, A, d1, d16, dp},
        {"gpib2 = sim", true, A, A, d1, d16, dp},
        {"gpib = sim", true, A, A, d1, d16, dp},
        {"com0 = /dev/ttyS9", true, A, A, d1, d16, dp},
        {"com17 = /dev/ttyS9", true, A, A, d1, d16, dp},
        {"com01 = /dev/ttyS9", true, A, A, d1, d16, dp},
        {"com1x = /dev/ttyS9", true, A, A, d1, d16, dp},
        {"gpib-0 = sim", true, A, A, d1, d16, dp},
        {"gpib+0 = sim", true, A, A, d1, d16, dp},
        {"gpib 0 = sim", true, A, A, d1, d16, dp},
        {"com-1 = /dev/ttyS9", true, A, A, d1, d16, dp},
        {"com+1 = /dev/ttyS9", true, A, A, d1, d16, dp},
        {"com99999999999 = /dev/ttyS9", true, A, A, d1, d16, dp},
        {"lpt = sim", true, A, A, d1, d16, dp},
    };
    for (const Cas &c : cas) {
        std::string erreurs;
        const ConfigBanc config = Lire(std::string(c.ligne) + "\n", erreurs);
        SCOPED_TRACE(c.ligne);
        if (c.rejetee) {
            EXPECT_EQ(NombreDeLignes(erreurs), 1) << erreurs;
            // rfind with a start position of 0 can only match at 0, so this checks that the report
            // begins with the prefix.
            EXPECT_EQ(erreurs.rfind("banc.conf:1: ", 0), 0u) << erreurs;
        } else {
            EXPECT_EQ(erreurs, "");
        }
        EXPECT_EQ(config.ModeCarteGpib(0), c.gpib0);
        EXPECT_EQ(config.ModeCarteGpib(1), c.gpib1);
        EXPECT_EQ(config.PortCom(1), c.com1);
        EXPECT_EQ(config.PortCom(16), c.com16);
        EXPECT_EQ(config.PortParallele(), c.parport);
    }
}

// A value is what its key takes, or the line is refused as a bad key is, with its number: a COM
// port is a simulated device "sim:<model>" or the absolute path of a device, the parallel port
// "sim" or such a path, and a lock-step device (VEXO) holds its line alone. A NUL byte would cut
// the value where the device is opened.
TEST(ConfigurationBanc, ValuesThatAreNotWhatTheirKeyTakesAreRefused) {
    // These reasons are compared word for word in the full report below, so any change to the
    // parser's wording must be made here too.
    const std::string com = "a COM port is sim:<model> or the absolute path of a device";
    const std::string parport = "the parallel port is sim or the absolute path of a device";
    const std::string nul = "a NUL byte in the value";
    const std::string vexo = "VEXO talks in lock step and cannot share its line";
    const std::string chemin = "a device path is printable ASCII, without blank or \"=\"";
    const char *d1 = "/dev/ttyS0", *dp = "/dev/parport0";
    using namespace std::string_literals;
    // Rows with an embedded NUL are built with the s suffix, because a plain C string would end at
    // the NUL and the parser would never see it; affichee gives the line as reported, where
    // control bytes, bytes above 0x7e and the backslash are written \xNN in lowercase hex, for
    // example a tab as \x09.
    const struct {
        std::string ligne;
        std::string raison;  // empty: the line is taken
        const char *com1, *parport;  // what the line leaves: a refused one, the defaults
        std::string affichee = {};   // the line as the report prints it, when not as it is
    } cas[] = {
        {"com1 = sim", com, d1, dp},
        {"COM1 = SIM", com, d1, dp},
        {"com1 = sim :VEXO", com, d1, dp},
        {"com1 = sim VEXO", com, d1, dp},
        {"com1 == /dev/ttyS3", com, d1, dp},
        {"com1 = ttyUSB0", com, d1, dp},
        {"parport = sim:", parport, d1, dp},
        {"parport == sim", parport, d1, dp},
        {"parport = parport1", parport, d1, dp},
        {"com1 = /dev/ttyS3\0/dev/ttyS4"s, nul, d1, dp, "com1 = /dev/ttyS3\\x00/dev/ttyS4"},
        {"com1 = sim:VEXO\0"s, nul, d1, dp, "com1 = sim:VEXO\\x00"},
        {"parport = sim\0"s, nul, d1, dp, "parport = sim\\x00"},
        {"parport = /dev/parport1\0x"s, nul, d1, dp, "parport = /dev/parport1\\x00x"},
        {"gpib0.3 = 53131A\0x"s, nul, d1, dp, "gpib0.3 = 53131A\\x00x"},
        {"com1 = sim:VEXO+VEXO", vexo, d1, dp},
        {"com1 = sim: vexo + VEXO", vexo, d1, dp},
        {"com1 = sim:Pompe_Ismatec+VEXO", vexo, d1, dp},
        {"com1 = sim:VEXO+boucle", vexo, d1, dp},
        // A device path is printable ASCII without blank or "=": a second value on the line, a
        // stray blank, a control byte or a no-break space is no part of a device's name.
        {"com1 = /dev/ttyS3 = sim:VEXO", chemin, d1, dp},
        {"com1 = /dev/ttyS3=", chemin, d1, dp},
        {"com1 = /dev/tty S3", chemin, d1, dp},
        {"com1 = /dev/tty\tS3", chemin, d1, dp, "com1 = /dev/tty\\x09S3"},
        {"com1 = /dev/tty\x1bS3", chemin, d1, dp, "com1 = /dev/tty\\x1bS3"},
        {"com1 = /dev/ttyS3\x1b[2J\x1b]0;x\x07", chemin, d1, dp, "com1 = /dev/ttyS3\\x1b[2J\\x1b]0;x\\x07"},
        {"com1 = /dev/ttyS3\x7f", chemin, d1, dp, "com1 = /dev/ttyS3\\x7f"},
        {"com1 = /dev/ttyS3\xC2\xA0", chemin, d1, dp, "com1 = /dev/ttyS3\\xc2\\xa0"},
        {"com1 = /dev/ttyS3\xA0", chemin, d1, dp, "com1 = /dev/ttyS3\\xa0"},
        {"com1 = /dev/ttyS3\x9b" "2J", chemin, d1, dp, "com1 = /dev/ttyS3\\x9b" "2J"},
        {"com1 = C:\\dev\\com1", com, d1, dp, "com1 = C:\\x5cdev\\x5ccom1"},
        {"com1 = /dev/t\xE9l\xE9type", chemin, d1, dp, "com1 = /dev/t\\xe9l\\xe9type"},
        {"parport = /dev/parport1 = sim", chemin, d1, dp},
        {"parport = /dev/par port1", chemin, d1, dp},
        {"parport = /dev/parport1\xC2\xA0", chemin, d1, dp, "parport = /dev/parport1\\xc2\\xa0"},
        // What the keys take.
        {"com1 = sim:VEXO", "", "sim:VEXO", dp},
        {"com1 = sim:Pompe_Ismatec+Pousse_Seringue", "", "sim:Pompe_Ismatec+Pousse_Seringue", dp},
        {"com1 = /dev/ttyS3", "", "/dev/ttyS3", dp},
        {"com1 = /dev/serial/by-id/usb-FTDI_A1~2:if00,port0", "", "/dev/serial/by-id/usb-FTDI_A1~2:if00,port0", dp},
        {"parport = Sim", "", d1, "sim"},
        {"parport = /dev/parport1", "", d1, "/dev/parport1"},
    };
    // Every row is read alone, and the COM1 and parallel-port columns show that a refused line
    // leaves both at their defaults.
    for (const auto &c : cas) {
        SCOPED_TRACE(c.ligne);
        std::string erreurs;
        const ConfigBanc config = Lire(c.ligne + "\n", erreurs);
        EXPECT_EQ(config.PortCom(1), c.com1);
        EXPECT_EQ(config.PortParallele(), c.parport);
        if (c.raison.empty()) {
            EXPECT_EQ(erreurs, "");
            continue;
        }
        EXPECT_EQ(erreurs, "banc.conf:1: " + c.raison + ", line ignored: " + (c.affichee.empty() ? c.ligne : c.affichee) + "\n");
        // A refused line must also leave no simulated device anywhere: none on COM1, none on the
        // parallel port and no instrument on board 0.
        EXPECT_EQ(config.PeripheriqueSimuleCom(1), "");
        EXPECT_FALSE(config.PortParalleleSimule());
        EXPECT_TRUE(config.InstrumentsSimules(0).empty());
    }
}

TEST(ConfigurationBanc, ReportsEachBadLineOnceWithItsNumberAndKeepsTheRest) {
    std::string erreurs;
    const ConfigBanc c = Lire(
        "# bench of room 12\r\n"
        "\r\n"
        "gpib0 = sim\r\n"
        "gpib1 = fast\r\n"
        "com2 = /dev/pts/3\r\n"
        "com2 = /dev/pts/4\r\n"
        "nonsense\r\n"
        "parport = SIM",
        erreurs);
    // Lines after a refused one are still read, so board 0 and the simulated parallel port are
    // taken while board 1 keeps its default.
    EXPECT_EQ(c.ModeCarteGpib(0), ModeGpib::simulee);
    EXPECT_EQ(c.ModeCarteGpib(1), ModeGpib::aucune);
    EXPECT_EQ(c.PortCom(2), "/dev/pts/4");  // the later line wins
    EXPECT_TRUE(c.PortParalleleSimule());
    EXPECT_EQ(NombreDeLignes(erreurs), 2) << erreurs;
    EXPECT_NE(erreurs.find("banc.conf:4: "), std::string::npos) << erreurs;
    EXPECT_NE(erreurs.find("banc.conf:7: "), std::string::npos) << erreurs;
}

// A line ends at LF, at CR LF or at a CR alone, each one line end, so that a file written with
// any of them gives its lines with their numbers.
TEST(ConfigurationBanc, LinesEndAtLfCrLfOrCr) {
    const struct {
        const char *nom;
        std::string texte;
        int ligneFausse;  // the number of the line "nonsense"
    } cas[] = {
        {"LF", "gpib0 = sim\ncom1 = /dev/ttyS3\nnonsense\ncom2 = sim:VEXO\n", 3},
        {"CR LF", "gpib0 = sim\r\ncom1 = /dev/ttyS3\r\nnonsense\r\ncom2 = sim:VEXO\r\n", 3},
        {"CR", "gpib0 = sim\rcom1 = /dev/ttyS3\rnonsense\rcom2 = sim:VEXO\r", 3},
        {"CR, no end on the last line", "gpib0 = sim\rcom1 = /dev/ttyS3\rnonsense\rcom2 = sim:VEXO", 3},
        {"mixed", "gpib0 = sim\r\ncom1 = /dev/ttyS3\rnonsense\ncom2 = sim:VEXO\r", 3},
        {"empty lines", "gpib0 = sim\r\rcom1 = /dev/ttyS3\r\n\r\nnonsense\n\rcom2 = sim:VEXO", 5},
        {"LF CR is two ends", "gpib0 = sim\n\rcom1 = /dev/ttyS3\n\rnonsense\n\rcom2 = sim:VEXO", 5},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        std::string erreurs;
        const ConfigBanc config = Lire(c.texte, erreurs);
        EXPECT_EQ(config.ModeCarteGpib(0), ModeGpib::simulee);
        EXPECT_EQ(config.PortCom(1), "/dev/ttyS3");
        // The value "sim:VEXO" gives "VEXO" here, the part after "sim:", which also proves that
        // the last line was read whatever ended it.
        EXPECT_EQ(config.PeripheriqueSimuleCom(2), "VEXO");
        EXPECT_EQ(erreurs, "banc.conf:" + std::to_string(c.ligneFausse) +
                               ": expected key = value, line ignored: nonsense\n");
    }
}

// An instrument key is gpib<board>.<pad>, with board 0 or 1 and pad 0 to 30 written without a
// leading zero; the model must be one the parser knows, "HP9999" is not, and it is kept as
// written, so "e4419b" stays lowercase.
TEST(ConfigurationBanc, SimulatedInstrumentsAtAddresses) {
    const struct {
        const char *ligne;
        bool rejetee;
        int carte, pad;
        const char *modele;
    } cas[] = {
        {"gpib0.3 = 53131A", false, 0, 3, "53131A"},
        {"GPIB1.22 = e4419b", false, 1, 22, "e4419b"},
        {"gpib0.0 = 34401A   # multimeter", false, 0, 0, "34401A"},
        {"gpib0.30 = TDS3052", false, 0, 30, "TDS3052"},
        {"gpib0.31 = 53131A", true, 0, 31, nullptr},
        {"gpib0.03 = 53131A", true, 0, 3, nullptr},
        {"gpib0.-1 = 53131A", true, 0, -1, nullptr},
        {"gpib0.-0 = 34401A", true, 0, 0, nullptr},
        {"gpib0.+3 = 53131A", true, 0, 3, nullptr},
        {"gpib-0.3 = 53131A", true, 0, 3, nullptr},
        {"gpib0. 3 = 53131A", true, 0, 3, nullptr},
        {"gpib2.3 = 53131A", true, 2, 3, nullptr},
        {"gpib0. = 53131A", true, 0, 0, nullptr},
        {"gpib0.3 = HP9999", true, 0, 3, nullptr},
        {"gpib0.3 =", true, 0, 3, nullptr},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.ligne);
        std::string erreurs;
        const ConfigBanc config = Lire(std::string(c.ligne) + "\n", erreurs);
        EXPECT_EQ(NombreDeLignes(erreurs), c.rejetee ? 1 : 0) << erreurs;
        // For refused rows carte may be outside 0..1, as 2 is; the lookup is still made, and the
        // last line shows that an unknown board gives an empty set.
        const auto &instruments = config.InstrumentsSimules(c.carte);
        if (c.rejetee) {
            EXPECT_TRUE(config.InstrumentsSimules(0).empty());
            EXPECT_TRUE(config.InstrumentsSimules(1).empty());
        } else {
            ASSERT_EQ(instruments.size(), 1u);
            // The set is keyed by pad, so a single accepted line gives one entry whose value is
            // the model exactly as written.
            EXPECT_EQ(instruments.at(c.pad), c.modele);
        }
    }
    EXPECT_TRUE(ConfigBanc().InstrumentsSimules(5).empty());
}

// The number of a key is decimal digits alone: a sign, a blank inside, a missing number or one
// beyond int makes the key unknown, whatever number it would read as.
TEST(ConfigurationBanc, KeyNumbersAreDigitsOnly) {
    // Every row refused here gets the "unknown key" reason, never a value reason; 4294967296 is
    // 2^32 and would wrap to 0 in 32-bit arithmetic, and 4294967297 would wrap to 1, so a reader
    // that wrapped would wrongly accept gpib0 or com1.
    struct Cas {
        const char *ligne;
        bool rejetee;
    } const cas[] = {
        // Board keys.
        {"gpib0 = sim", false},
        {"gpib1 = sim", false},
        {"gpib-0 = sim", true},
        {"gpib-1 = sim", true},
        {"gpib+0 = sim", true},
        {"gpib+1 = sim", true},
        {"gpib 0 = sim", true},
        {"gpib0 0 = sim", true},
        {"gpib- = sim", true},
        {"gpib+ = sim", true},
        {"gpib00 = sim", true},
        {"gpib4294967296 = sim", true},
        {"gpib99999999999999999999 = sim", true},
        // Simulated instruments.
        {"gpib0.0 = 34401A", false},
        {"gpib1.30 = 34401A", false},
        {"gpib0.-0 = 34401A", true},
        {"gpib0.-00 = 34401A", true},
        {"gpib0.+0 = 34401A", true},
        {"gpib0.+5 = 34401A", true},
        {"gpib-0.5 = 34401A", true},
        {"gpib+1.5 = 34401A", true},
        {"gpib0. 5 = 34401A", true},
        {"gpib0 .5 = 34401A", true},
        {"gpib0.5 5 = 34401A", true},
        {"gpib0.5.1 = 34401A", true},
        {"gpib.5 = 34401A", true},
        {"gpib0. = 34401A", true},
        {".5 = 34401A", true},
        {"gpib0.4294967296 = 34401A", true},
        {"gpib0.99999999999999999999 = 34401A", true},
        // Serial ports.
        {"com1 = /dev/pts/7", false},
        {"com16 = /dev/pts/7", false},
        {"com+1 = /dev/pts/7", true},
        {"com-16 = /dev/pts/7", true},
        {"com 1 = /dev/pts/7", true},
        {"com = /dev/pts/7", true},
        {"com4294967297 = /dev/pts/7", true},
    };
    // Kept as the reference for every COM port, since a refused key must leave all sixteen at
    // their defaults.
    const ConfigBanc defaut;
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.ligne);
        std::string erreurs;
        const ConfigBanc config = Lire(std::string(c.ligne) + "\n", erreurs);
        if (!c.rejetee) {
            EXPECT_EQ(erreurs, "");
            continue;
        }
        EXPECT_EQ(erreurs, "banc.conf:1: unknown key, line ignored: " + std::string(c.ligne) + "\n");
        // All boards and ports are checked, not only the one the key seems to name, because an
        // unknown key must change none of them.
        for (int carte = 0; carte < ConfigBanc::kNbCartesGpib; ++carte) {
            EXPECT_EQ(config.ModeCarteGpib(carte), ModeGpib::aucune);
            EXPECT_TRUE(config.InstrumentsSimules(carte).empty());
        }
        for (int port = 1; port <= ConfigBanc::kNbPortsCom; ++port) EXPECT_EQ(config.PortCom(port), defaut.PortCom(port));
    }
}

TEST(ConfigurationBanc, TheDemoBenchPutsSimulatedInstrumentsOnBoardZero) {
    // The demo file is first read by itself, which must give no report, before it is loaded as the
    // shared configuration.
    const std::string chemin = std::string(BANC_SOURCE_DIR) + "/sim/demo-banc.conf";
    std::ifstream f(chemin);
    ASSERT_TRUE(f) << chemin;
    std::ostringstream erreurs;
    const ConfigBanc config = ConfigBanc::Lire(f, chemin, erreurs);
    EXPECT_EQ(erreurs.str(), "");
    EXPECT_EQ(config.ModeCarteGpib(0), ModeGpib::simulee);
    EXPECT_EQ(config.ModeCarteGpib(1), ModeGpib::aucune);
    EXPECT_TRUE(config.PortParalleleSimule());

    // Board 0's bus is emptied first so that the count of devices further down holds only those
    // created from this file; the reload comes before the board reset because the boards are
    // chosen from the configuration then in force.
    sim::BusDeCarte(0)->Vider();
    RechargerConfigurationBanc(chemin.c_str());
    ReinitialiserCartesGpib();
    const struct {
        int pad;
        const char *debutIdentite;
    } attendus[] = {{1, "TEKTRONIX,TDS 3052"},
                    {3, "HEWLETT-PACKARD,53131A"},
                    {13, "HEWLETT-PACKARD,E4419B,"},
                    {22, "HEWLETT-PACKARD,34401A"}};
    for (const auto &a : attendus) {
        SCOPED_TRACE(a.pad);
        // Opens the device at board 0 and the pad, sends the 5 bytes of "*IDN?" and checks that
        // the reply begins with the expected maker and model; ibonl with 0 closes the descriptor
        // before the next address.
        const int ud = ibdev(0, a.pad, 0, T10s, 1, 1);
        ibwrt(ud, "*IDN?", 5);
        char idn[128] = {};
        // The buffer starts zeroed and at most 127 bytes are read, so its last byte stays zero and
        // std::string(idn) always finds an end.
        ibrd(ud, idn, sizeof idn - 1);
        EXPECT_EQ(std::string(idn).rfind(a.debutIdentite, 0), 0u) << idn;
        ibonl(ud, 0);
    }
    // One simulated instrument per "gpib0.<pad>" line of the file, each at its address.
    std::ifstream lignes(chemin);
    std::size_t instruments = 0;
    // Only lines that begin exactly with "gpib0." count, so the check relies on the demo file
    // writing its instrument keys that way, in lowercase and without indentation.
    for (std::string ligne; std::getline(lignes, ligne);)
        if (ligne.rfind("gpib0.", 0) == 0) ++instruments;
    EXPECT_EQ(sim::BusDeCarte(0)->Appareils().size(), instruments);
    // The configuration and boards are shared by the whole process, so the defaults are restored
    // and the bus emptied for the tests that follow.
    RechargerConfigurationBanc("/nonexistent/banc.conf");
    ReinitialiserCartesGpib();
    sim::BusDeCarte(0)->Vider();
}

namespace {

// Each test gets its own temporary directory and the two environment variables saved in SetUp;
// TearDown writes them back, where an unset one becomes empty, which also counts as unset, then
// puts back the defaults, resets the boards, clears the native library name and removes the
// directory.
class FichierConfig : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array and not a
        // string literal.
        char modele[] = "/tmp/banc-config-XXXXXX";
        ASSERT_NE(mkdtemp(modele), nullptr);
        dossier_ = modele;
        if (const char *e = std::getenv("BANC_BENCH_CONFIG")) env_ = e;
        if (const char *h = std::getenv("HOME")) home_ = h;
    }
    void TearDown() override {
        setenv("BANC_BENCH_CONFIG", env_.c_str(), 1);
        setenv("HOME", home_.c_str(), 1);
        RechargerConfigurationBanc("/nonexistent/banc.conf");
        ReinitialiserCartesGpib();
        FixerBibliothequeGpibNative(nullptr);
        std::filesystem::remove_all(dossier_);
    }
    std::string Ecrire(const std::string &nom, const std::string &texte) const {
        const auto chemin = dossier_ / nom;
        // Parent directories are created first, so a nested name such as ".config/banc/banc.conf"
        // can be written; the full path is returned.
        std::filesystem::create_directories(chemin.parent_path());
        std::ofstream(chemin) << texte;
        return chemin.string();
    }
    // Bench configuration of this test, read as the program would, and its boards.
    void Utiliser(const std::string &texte) {
        // The file is read through the same reload as the program uses, and then the boards are
        // rebuilt from it; in the other order the boards would keep the previous configuration.
        RechargerConfigurationBanc(Ecrire("banc.conf", texte).c_str());
        ReinitialiserCartesGpib();
    }

    std::filesystem::path dossier_;
    std::string env_, home_;
};

}  // namespace

// A non-empty BANC_BENCH_CONFIG names the file; otherwise the file is .config/banc/banc.conf under
// HOME, and a reload with nullptr reads whichever path CheminConfigurationBanc gives.
TEST_F(FichierConfig, FoundThroughTheEnvironmentOrTheHomeDirectory) {
    const std::string parEnv = Ecrire("ailleurs.conf", "com4 = /dev/pts/9\n");
    setenv("BANC_BENCH_CONFIG", parEnv.c_str(), 1);
    EXPECT_EQ(CheminConfigurationBanc(), parEnv);
    RechargerConfigurationBanc(nullptr);
    EXPECT_EQ(ConfigurationBanc().PortCom(4), "/dev/pts/9");

    Ecrire(".config/banc/banc.conf", "com4 = /dev/pts/5\n");
    setenv("HOME", dossier_.c_str(), 1);
    setenv("BANC_BENCH_CONFIG", "", 1);  // empty counts as unset
    EXPECT_EQ(CheminConfigurationBanc(), (dossier_ / ".config/banc/banc.conf").string());
    RechargerConfigurationBanc(nullptr);
    EXPECT_EQ(ConfigurationBanc().PortCom(4), "/dev/pts/5");
}

// ---- GPIB ---------------------------------------------------------------------------------

TEST_F(FichierConfig, InterfaceClearWithoutABoardFailsAtOnce) {
    // With no board configured, every board number, including negatives and both ends of int,
    // gives ERR and ENEB with a count of 0; the status is set to other values first so that each
    // check sees what SendIFC wrote, and the process-wide readers must agree with the thread's
    // own.
    Utiliser("# no board\n");
    for (const int carte : {0, 1, -1, 2, 1000, INT_MIN, INT_MAX}) {
        FixerEtatGpib(0, -1, 99);
        SendIFC(carte);
        EXPECT_TRUE(ThreadIbsta() & ERR) << carte;
        EXPECT_EQ(ThreadIberr(), ENEB) << carte;
        EXPECT_EQ(ThreadIbcnt(), 0) << carte;
        EXPECT_EQ(Ibsta(), ThreadIbsta());
        EXPECT_EQ(Iberr(), ThreadIberr());
        EXPECT_EQ(Ibcntl(), ThreadIbcntl());
    }
}

// On a configured simulated board the interface clear completes with CMPL and CIC and without ERR,
// while the unconfigured board 1 still fails with ENEB.
TEST_F(FichierConfig, InterfaceClearOnTheSimulatedBoard) {
    Utiliser("gpib0 = sim\n");
    SendIFC(0);
    EXPECT_FALSE(ThreadIbsta() & ERR);
    EXPECT_TRUE(ThreadIbsta() & CMPL);
    EXPECT_TRUE(ThreadIbsta() & CIC);
    SendIFC(1);  // not configured
    EXPECT_TRUE(ThreadIbsta() & ERR);
    EXPECT_EQ(ThreadIberr(), ENEB);
}

TEST_F(FichierConfig, NativeBoardWithoutTheHostLibraryActsAsAbsent) {
    // A name of its own each time: the note is written once per library name in a run.
    static int essai = 0;
    // The counter is static, so a repeated run of this test uses a new name each time, such as
    // "libbanc-gpib-absente-1.so" and then "-2.so".
    const std::string nom = "libbanc-gpib-absente-" + std::to_string(++essai) + ".so";
    FixerBibliothequeGpibNative(nom.c_str());
    Utiliser("gpib0 = native\ngpib1 = sim\n");
    // Two clears on the native board are sent while stderr is captured, so a note written on each
    // call would show up as two lines.
    testing::internal::CaptureStderr();
    SendIFC(0);
    SendIFC(0);
    const std::string note = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ThreadIbsta() & ERR);
    EXPECT_EQ(ThreadIberr(), ENEB);
    EXPECT_EQ(NombreDeLignes(note), 1) << note;  // said once
    // Board 1 is simulated, so it works even when board 0's native library is missing.
    SendIFC(1);
    EXPECT_FALSE(ThreadIbsta() & ERR);
}

// The status is kept per thread: the main thread's ENEB from board 1 must survive another thread's
// successful clear on board 0.
TEST_F(FichierConfig, EachThreadSeesItsOwnStatus) {
    Utiliser("gpib0 = sim\n");
    SendIFC(1);
    int staAutre = 0;
    // The thread writes staAutre through a reference, and join comes before the value is read, so
    // the read sees the thread's write.
    std::thread([&] {
        EXPECT_EQ(ThreadIbsta(), 0);  // a new thread starts clean
        SendIFC(0);
        staAutre = ThreadIbsta();
    }).join();
    EXPECT_FALSE(staAutre & ERR);
    EXPECT_TRUE(ThreadIbsta() & ERR);
    EXPECT_EQ(ThreadIberr(), ENEB);
}

TEST_F(FichierConfig, ABoardInUseOutlivesAReconfiguration) {
    Utiliser("gpib0 = sim\n");
    // The board object obtained here is held across the reconfiguration; it keeps answering its
    // own interface clear without ERR, while SendIFC looks the board up in the new configuration,
    // where board 0 is "none", and fails.
    const auto carte = CarteGpibNumero(0);
    Utiliser("gpib0 = none\n");
    EXPECT_FALSE(carte->InterfaceClear().sta & ERR);
    SendIFC(0);
    EXPECT_TRUE(ThreadIbsta() & ERR);
}
