# What the Windows build of the headless cores leaves out of its tests, each
# with its reason, in this one place. All of it runs in the Linux suite as
# before.
#
# TOVIK_WINDOWS_LEFT_OUT_SOURCES: test files (from the source folder) not
# built for Windows.
set(TOVIK_WINDOWS_LEFT_OUT_SOURCES
  # Compares the optimizer with Debian's nlopt, which has no Windows build.
  tests/registration/newuoaTest.cpp
  # POSIX by design: they make the faults they test with POSIX calls (the
  # fixtures of tests/support/tovikPosixFileFaults.h: read-only bind mounts,
  # RLIMIT_FSIZE, chmod'ed folders, localedef locales, FIFOs, symbolic
  # links, fork and kill). The cases beside them that need no such fault
  # run on both systems, and so do the seam's own fault cases
  # (tests/utilities/tovikPlatform*Test.cpp, with failures injected in the
  # seam).
  tests/headsurface/HeadSurfaceObjFaultsTest.cpp
  tests/reformatting_state/tovikReformattingStateFaultsTest.cpp
  tests/regdriver/reportFilesFaultsTest.cpp
  tests/registration/optimizerFaultsTest.cpp
  tests/registration/parametersFaultsTest.cpp
  tests/registration/tovikRegistrationMatrixFileFaultsTest.cpp
  tests/temporal/TemporalLayersFaultsTest.cpp
  tests/utilities/tovikAtomicFileTest.cpp
  tests/utilities/tovikRegularFileTest.cpp
)

# TOVIK_WINE_LEFT_OUT_TESTS: tests (Suite.Name, GoogleTest patterns) that
# are built but cannot run under Wine for a reason of Wine's own, not the
# code's. Each entry: the test, then a comment with the reason.
set(TOVIK_WINE_LEFT_OUT_TESTS
)
