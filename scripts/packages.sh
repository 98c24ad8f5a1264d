# Sourced by scripts/setup.sh and scripts/check-tools.sh: the Debian packages the
# set-up installs, and every external program or file that the scripts, the CMake
# build and the tests use. scripts/check-tools.sh proves that each of the second
# list comes from a package of the first (or from one they depend on), so a
# machine that happens to have more installed cannot hide a missing package.

NB_PACKAGES=(
  cmake ninja-build g++ make pkg-config         # host toolchain
  clang libclang-rt-14-dev                      # libFuzzer builds
  googletest libgtest-dev libgmock-dev         # test framework: sources (Windows builds), built (host)
  libbenchmark-dev zlib1g-dev                   # benchmarks, zlib (host)
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
  libz-mingw-w64-dev mingw-w64-tools            # zlib for the Windows builds
  wine64 xvfb xauth x11-utils xdotool imagemagick   # Wine, a display, screenshots
  python3 python3-pefile unzip zip              # independent readers used by tests
  openssl osslsigncode                          # throw-away code-signing certificate, signed test image, update signing keys
  util-linux                                    # flock: one Wine prefix made at a time
)

# What is used, one entry each:  cmd:NAME (a program found on PATH),
# file:PATH (a file or folder at a fixed place), py:MODULE (a module of Debian's python3).
NB_REQUIRED=(
  cmd:cmake cmd:ninja cmd:g++ cmd:gcc           # host builds (CMake -G Ninja)
  cmd:clang cmd:clang++                         # fuzz build
  file:/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
  file:/usr/src/googletest/CMakeLists.txt       # the Windows test builds compile GoogleTest
  file:/usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake   # the host test builds link it
  file:/usr/lib/x86_64-linux-gnu/libgtest.a file:/usr/lib/x86_64-linux-gnu/libgmock.a
  file:/usr/include/benchmark/benchmark.h       # bench/
  file:/usr/include/zlib.h
  cmd:i686-w64-mingw32-gcc-posix cmd:i686-w64-mingw32-g++-posix          # win32 build
  cmd:x86_64-w64-mingw32-gcc-posix cmd:x86_64-w64-mingw32-g++-posix      # win64 build
  cmd:i686-w64-mingw32-windres cmd:x86_64-w64-mingw32-windres            # resources
  cmd:i686-w64-mingw32-dlltool                  # PE test fixtures
  file:/usr/i686-w64-mingw32/lib/libz.a file:/usr/x86_64-w64-mingw32/lib/libz.a
  file:/usr/lib/wine/wine64 file:/usr/lib/wine/wineserver64              # scripts/wine-paths.sh
  cmd:xvfb-run cmd:Xvfb cmd:xauth               # windowed tests and screenshots
  cmd:xdotool cmd:import                        # scripts/screenshot.sh
  cmd:python3 py:pefile                         # data/pack_db.py, nbdb and nbpe tests, tools/update-server
  file:/usr/bin/python3                         # the Wine tests start tools/update-server by this path
  cmd:zip cmd:unzip                             # ZIP interoperability tests
  cmd:openssl cmd:osslsigncode                  # signed image of the description window's tests
  cmd:flock                                     # scripts/wine-prefix.sh
  cmd:dpkg-query cmd:apt-cache                  # this check itself
)
