# What the Windows build of the headless cores leaves out of its tests, each
# with its reason, in this one place. All of it runs in the Linux suite as
# before.
#
# TOVIK_WINDOWS_LEFT_OUT_SOURCES: test files (from the source folder) not
# built for Windows.
set(TOVIK_WINDOWS_LEFT_OUT_SOURCES
  # Compares the optimizer with Debian's nlopt, which has no Windows build.
  tests/registration/newuoaTest.cpp
)

# TOVIK_WINE_LEFT_OUT_TESTS: tests (Suite.Name, GoogleTest patterns) that
# are built but cannot run under Wine for a reason of Wine's own, not the
# code's. Each entry: the test, then a comment with the reason.
set(TOVIK_WINE_LEFT_OUT_TESTS
)
