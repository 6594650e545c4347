// The fake clock with several threads of the simulated bench at once: what happens at each
// program time does not depend on how the threads are scheduled. A thread that sent a question
// holds the clock until it waits for the answer, however long it is descheduled; a simulated
// device lets go of its lock while it waits on the clock; a receive callback that throws lets
// the clock and its port go.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/gpib.h"
#include "platform/rs232.h"
#include "platform/utility.h"
#include "sim/appareil.h"
#include "sim/bus.h"
#include "sim/ieee488.h"
#include "sim/serie/ligne.h"
#include "sim/serie/peripheriques.h"
#include "tests/support/fil_essai.h"
#include "tests/support/gpib_essai.h"

namespace {

using namespace std::chrono_literals;
using essai::FiniSousPeu;

constexpr int kPort = 9;

// A signal from one thread to another.
class Signal {
public:
    void Donner() {
        std::lock_guard g(m_);
        donne_ = true;
        cv_.notify_all();
    }
    void Attendre() {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return donne_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool donne_ = false;
};

class HorlogeFils : public testing::Test {
protected:
    void TearDown() override {
        FermerTousLesPortsCom();
        FixerPosteurRappelsCom(nullptr);
        horloge::UtiliserHorlogeReelle();
    }
};

// A writer descheduled between its question and its read (here for longer than any real-time
// grace) still reads at the time the question went: another thread's move of the clock waits
// for it, and the answer, due after the read's time-out, is missed as it would be on a line.
TEST_F(HorlogeFils, AWriterHoldsTheClockUntilItReadsHoweverLongItIsDescheduled) {
    sim::serie::Ligne ligne(sim::serie::CreerModele("boucle"));
    ASSERT_TRUE(ligne.Ouverte());
    ligne.FixerDelaiReponse(1.0);
    horloge::UtiliserHorlogeFactice(1000);
    ASSERT_EQ(OpenComConfig(kPort, ligne.Chemin().c_str(), 9600, 0, 8, 1, 512, 512), 0);
    ASSERT_EQ(SetComTime(kPort, 0.5), 0);
    const double t0 = horloge::Secondes();

    Signal ecrit;
    int lu = 0;
    double finLecture = 0.0;
    std::thread ecrivain([&] {
        EXPECT_EQ(ComWrt(kPort, "x", 1), 1);
        ecrit.Donner();
        std::this_thread::sleep_for(80ms);  // descheduled between the question and the read
        lu = ComRdByte(kPort);
        finLecture = horloge::Secondes();
        horloge::Relacher();
    });
    ecrit.Attendre();
    horloge::AvancerHorlogeFactice(2.0);
    ecrivain.join();
    EXPECT_EQ(lu, kRS_IOTimeOut);
    EXPECT_EQ(finLecture, t0 + 0.5);
    EXPECT_EQ(horloge::Secondes(), t0 + 2.0);
}

// A thread that holds the clock may call into a simulated device while another thread waits on
// that device: the waiting thread does not keep the device's lock while it waits on the clock.
// The clock stands still while held, and the wait ends at its time-out, exactly.
TEST_F(HorlogeFils, ADeviceWaitingOnTheClockLetsAThreadHoldingTheClockIn) {
    essai::Banc banc;
    banc.Configurer("gpib0 = sim\n");
    auto appareil = std::make_shared<sim::Appareil488>("ESSAI,MUET,0,1");
    sim::BusDeCarte(0)->Brancher(5, appareil);
    sim::Defauts muet;
    muet.muet = true;
    appareil->FixerDefauts(muet);
    horloge::UtiliserHorlogeFactice(1000);
    const double t0 = horloge::Secondes();

    const int ud = ibdev(0, 5, 0, T1s, 1, 0);
    ASSERT_GE(ud, 0);
    Signal retenu;
    int sta = 0;
    double finLecture = 0.0;
    std::thread lecteur([&] {
        retenu.Attendre();
        char tampon[16];
        sta = ibrd(ud, tampon, sizeof tampon);
        finLecture = horloge::Secondes();
        horloge::Relacher();
    });
    horloge::Retenir();
    retenu.Donner();
    std::this_thread::sleep_for(30ms);  // the reader is in its wait, or about to be
    EXPECT_TRUE(FiniSousPeu([&] { appareil->LireDefauts(); }));
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(horloge::Secondes(), t0);  // held: nobody moved it
    horloge::Relacher();
    lecteur.join();
    EXPECT_NE(sta & TIMO, 0);
    EXPECT_EQ(finLecture, t0 + 1.0);
    ibonl(ud, 0);
}

// Receive callbacks for this file's tests: queued, run by the test.
std::mutex mutexFile;
std::vector<std::function<void()>> fileRappels;

void Pomper() {
    std::vector<std::function<void()>> a;
    {
        std::lock_guard g(mutexFile);
        a.swap(fileRappels);
    }
    for (auto &f : a) f();
}

// A receive callback that throws: the clock it held and its port are let go all the same, so
// that another thread's move goes on and the callback's removal returns.
TEST_F(HorlogeFils, ACallbackThatThrowsLetsTheClockAndItsPortGo) {
    sim::serie::Ligne ligne(sim::serie::CreerModele("boucle"));
    ASSERT_TRUE(ligne.Ouverte());
    FixerPosteurRappelsCom([](std::function<void()> appel) {
        std::lock_guard g(mutexFile);
        fileRappels.push_back(std::move(appel));
    });
    horloge::UtiliserHorlogeFactice(1000);
    ASSERT_EQ(OpenComConfig(kPort, ligne.Chemin().c_str(), 9600, 0, 8, 1, 512, 512), 0);
    const double t0 = horloge::Secondes();
    ASSERT_EQ(InstallComCallback(kPort, LWRS_RXCHAR, 0, 0, [](int port, int, void *) {
        ComWrt(port, "?", 1);  // a question whose answer it never waits for
        throw std::runtime_error("callback failed");
    }, nullptr), 0);
    ligne.Envoyer("t");
    horloge::AvancerHorlogeFactice(0.1);
    EXPECT_THROW(Pomper(), std::runtime_error);
    EXPECT_TRUE(FiniSousPeu([] { horloge::AvancerHorlogeFactice(1.0); }));
    EXPECT_EQ(horloge::Secondes(), t0 + 1.1);
    EXPECT_TRUE(FiniSousPeu([] { EXPECT_EQ(InstallComCallback(kPort, 0, 0, 0, nullptr, nullptr), 0); }));
}

// A thread driving the clock (here the test, as the event loop would) waits for a lock that a
// thread waiting on the clock holds: the clock moves for the holder meanwhile, and the driver
// goes on at the time the lock was let go, however the threads are scheduled. Another thread
// waiting for a later time cannot move the clock before the driver has the lock, nor while the
// driver acts without waiting.
TEST_F(HorlogeFils, ADriverWaitingForALockGoesOnAtTheTimeItWasLetGo) {
    horloge::UtiliserHorlogeFactice(1000);
    int verrou = 0;
    ASSERT_EQ(CmtNewLock("essai", 0, &verrou), 0);
    const double t0 = horloge::Secondes();
    for (int essai = 0; essai < 20; ++essai) {
        SCOPED_TRACE(essai);
        std::optional<horloge::Pilote> pilote;
        pilote.emplace();
        const double debut = horloge::Secondes();
        Signal pris;
        std::thread detenteur([&] {
            CmtGetLock(verrou);
            horloge::Retenir();  // it acts at this time until it waits
            pris.Donner();
            Delay(0.3);
            CmtReleaseLock(verrou);
        });
        pris.Attendre();
        // Waits until a time just after the holder's, and moves the clock on whenever it may.
        std::thread attente([debut] {
            horloge::Attente a;
            while (a.Pas(debut + 0.31) >= 0.0) {
            }
        });
        EXPECT_EQ(CmtGetLock(verrou), 0);
        const double obtenu = horloge::Secondes();
        std::this_thread::sleep_for(std::chrono::milliseconds(essai % 3));
        const double apres = horloge::Secondes();
        CmtReleaseLock(verrou);
        horloge::AvancerHorlogeFactice(0.31);
        pilote.reset();
        detenteur.join();
        attente.join();
        EXPECT_EQ(obtenu, debut + 0.3);
        EXPECT_EQ(apres, debut + 0.3);
        EXPECT_EQ(horloge::Secondes(), debut + 0.3 + 0.31);
    }
    EXPECT_GT(horloge::Secondes(), t0);
    CmtDiscardLock(verrou);
}

}  // namespace
