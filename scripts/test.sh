#!/usr/bin/env bash
# Builds Tarvex with every test in build-test/ and runs the whole suite on a virtual display, the Python
# module's pytest suite (CTest's test "python") included.
# With --sanitize: builds in build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the unit and GUI tests with leak detection on (third-party leaks: tests/sanitizer/lsan.supp); the Python
# module is not built there.
# Every option is set here, so whatever a build folder held before, the whole suite is built and run; CTest
# fails when it finds no test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
root=$PWD
xvfb=(xvfb-run -a -s "-screen 0 1920x1200x24")

if [ "${1:-}" = "--sanitize" ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTARVEX_SANITIZE=ON -DTARVEX_WERROR=ON \
    -DTARVEX_BUILD_TESTS=ON -DTARVEX_BUILD_BENCH=OFF -DTARVEX_PYTHON=OFF >/dev/null
  cmake --build build-sanitize -j"$(nproc)"
  export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  cd build-sanitize
  # The unit tests record full allocation stacks, which the platform plugin's suppression needs. The GUI
  # tests allocate ten times as much and keep the fast unwinder; a leak of ours is reported either way,
  # since no suppression names Qt's own libraries or our code.
  status=0
  gl_tests='^tst_views3d$'
  ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 ctest --output-on-failure --no-tests=error -L '^unit$' ||
    status=1
  # The widget tests run without Qt's OpenGL integration for X11. With it, every window goes through
  # Mesa's GLX, whose processor detection keeps a block that it never frees on some processors (AMD EPYC);
  # with the fast unwinder that block's stack ends inside Mesa's driver, so no suppression can name it.
  # Their surface-plot steps then take the no-OpenGL path; the plain run of the suite draws them.
  QT_XCB_GL_INTEGRATION=none ASAN_OPTIONS=detect_leaks=1 "${xvfb[@]}" ctest --output-on-failure \
    --no-tests=error -L '^gui$' -E "$gl_tests" || status=1
  # The 3-D views draw through Mesa's software OpenGL. The blocks reported as leaked there were allocated
  # from code generated at run time, outside every loaded library, so no suppression can name them. These
  # tests run with every other check of both sanitizers, without leak detection.
  ASAN_OPTIONS=detect_leaks=0 "${xvfb[@]}" ctest --output-on-failure --no-tests=error -R "$gl_tests" || status=1
  exit $status
fi

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_SANITIZE=OFF -DTARVEX_WERROR=ON \
  -DTARVEX_BUILD_TESTS=ON -DTARVEX_BUILD_BENCH=ON -DTARVEX_PYTHON=ON >/dev/null
cmake --build build-test -j"$(nproc)"
cd build-test
exec "${xvfb[@]}" ctest --output-on-failure --no-tests=error
