// Tests of where windows stand measure them against the screen the test command gives them
// (scripts/test.sh: 1600 by 1000). On another screen they say why and skip, never fail.
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QSize>

namespace essai {

inline constexpr QSize kEcranDeReference{1600, 1000};

inline bool EcranDeReference() {
    const QScreen *ecran = QGuiApplication::primaryScreen();
    return ecran != nullptr && ecran->availableGeometry().size() == kEcranDeReference;
}

}  // namespace essai

// In a test's body or SetUp: skips the test on any screen but the reference one.
#define EXIGER_ECRAN_DE_REFERENCE()                                                       \
    do {                                                                                  \
        if (!essai::EcranDeReference()) GTEST_SKIP() << "a screen of 1600 by 1000 is needed"; \
    } while (false)
