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
  # file-fault fixtures of tests/support/tovikFileFaults.h: read-only bind
  # mounts, RLIMIT_FSIZE, chmod'ed folders, localedef locales, FIFOs,
  # symbolic links, fork and kill). The Windows side of what they test (a
  # file written whole and put in place, refusals by kind) is tested by
  # tests/utilities/tovikPlatformTest.cpp on both systems.
  tests/headsurface/HeadSurfaceBuilderTest.cpp
  tests/reformatting_state/tovikReformattingStateTest.cpp
  tests/regdriver/reportFilesTest.cpp
  tests/registration/optimizerTest.cpp
  tests/registration/parametersTest.cpp
  tests/registration/tovikRegistrationMatrixFileTest.cpp
  tests/temporal/TemporalLayersTest.cpp
  tests/utilities/tovikAtomicFileTest.cpp
  tests/utilities/tovikRegularFileTest.cpp
)

# TOVIK_WINE_LEFT_OUT_TESTS: tests (Suite.Name, GoogleTest patterns) that
# are built but cannot run under Wine for a reason of Wine's own, not the
# code's. Each entry: the test, then a comment with the reason.
set(TOVIK_WINE_LEFT_OUT_TESTS
)
