// Given to every compile of a test program before its own code
// (kx_test_compile, cmake/KxHelpers.cmake): a test waits for a window or a
// condition only through the shared helpers, whose bound (kWaitMs) holds on
// a busy machine. Qt's own waits give up after their short defaults, a fixed
// sleep is too short on a busy machine and too long on an idle one, and Qt's
// checks (QVERIFY, QCOMPARE, QFAIL) report to Qt's test log and return, so
// that a GoogleTest test around them passes whatever they found.
//
// The helpers are read first and keep their waits (PollUntil and
// PauseNotAWait, support/testutil.h; WaitActive, WaitExposed and WaitUntil,
// support/onmodal.h, in a window test). After them each guarded name is
// poisoned: an error wherever the test's own code names it. The C library's
// sleeps are declared deprecated again instead, as cmake/kxdoors.h.in does
// with the doors' calls, since the tree's own headers may use their names
// for something else (a parameter called sleep); the test programs' -Werror
// makes a use an error. A member's wait (a process's waitForFinished, a
// spy's wait) cannot be poisoned without breaking Qt's and the standard
// headers, nor can QThread's sleep and usleep, which share their names with
// the C library's: those are a matter for review (DEVELOPERS.md).
#pragma once

#include <time.h>
#include <unistd.h>

#include <thread>

#include "support/testutil.h"
#if defined(QT_TESTLIB_LIB) && defined(QT_WIDGETS_LIB)
#include "support/onmodal.h"
#endif

#define KX_WAIT_RULE(name)                                                                                    \
  [[deprecated("a test waits through support/onmodal.h or PollUntil, or gives a pause that is no wait its " \
               "reason with PauseNotAWait (support/testutil.h): " #name)]]
KX_WAIT_RULE(sleep) decltype(::sleep) sleep;
KX_WAIT_RULE(usleep) decltype(::usleep) usleep;
KX_WAIT_RULE(nanosleep) decltype(::nanosleep) nanosleep;
KX_WAIT_RULE(clock_nanosleep) decltype(::clock_nanosleep) clock_nanosleep;
KX_WAIT_RULE(pause) decltype(::pause) pause;
KX_WAIT_RULE(alarm) decltype(::alarm) alarm;
#undef KX_WAIT_RULE

// Qt's checks and waits are macros or names of Qt's headers alone: a macro
// already defined goes first, so that its name can be poisoned.
#undef QVERIFY
#undef QVERIFY2
#undef QCOMPARE
#undef QFAIL
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY2_WITH_TIMEOUT
#undef QTRY_COMPARE
#undef QTRY_COMPARE_WITH_TIMEOUT
#pragma GCC poison QVERIFY QVERIFY2 QCOMPARE QFAIL
#pragma GCC poison QTRY_VERIFY QTRY_VERIFY2 QTRY_VERIFY_WITH_TIMEOUT QTRY_VERIFY2_WITH_TIMEOUT
#pragma GCC poison QTRY_COMPARE QTRY_COMPARE_WITH_TIMEOUT
#pragma GCC poison qWait qWaitFor qSleep qWaitForWindowActive qWaitForWindowExposed msleep
#pragma GCC poison sleep_for sleep_until
