# The sanitizer build tree of scripts/test.sh and scripts/fuzz.sh, sourced by
# them (not run alone): one clang tree with AddressSanitizer and
# UndefinedBehaviorSanitizer and warnings as errors, in which the libFuzzer
# targets are built beside the tests and tools. The code under test is built
# at -O1, with which the tests and fuzzers run about twice as fast as
# unoptimised; the tests' own code, half of all there is to compile, at -O0
# (DURNO_QUICK_TEST_CODE). Line tables only: the sanitizers' reports still
# name files and lines. The benchmarks are built here too, so a change that
# breaks one fails the tests' build; they are run only from a Release tree.

build=${DURNO_TEST_BUILD:-build-test}
tree_args=(-G Ninja -DCMAKE_BUILD_TYPE=Debug
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only"
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
  -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld
  -DDURNO_SANITIZE=ON -DDURNO_FUZZ=ON -DDURNO_QUICK_TEST_CODE=ON -DDURNO_WERROR=ON -DDURNO_BENCH=ON)

# Precompiled headers can come from ccache too when it is the compiler launcher.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}

# tree_configure [--if-needed]: configures the tree. A folder configured
# otherwise before (another compiler or generator, other options) is started
# afresh. With --if-needed, a tree already configured this way is left as it is.
tree_configure() {
  local wanted stamp="$build/durno-tree-args.txt"
  wanted=$(printf '%s\n' "${tree_args[@]}")
  if [ -e "$build/CMakeCache.txt" ] && [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
    echo "$build/ was configured for another build; starting it afresh"
    rm -rf -- "$build"
  elif [ "${1:-}" = --if-needed ] && [ -e "$build/build.ninja" ]; then
    return 0
  fi
  mkdir -p "$build"
  if ! cmake -S . -B "$build" "${tree_args[@]}" >"$build/configure.log" 2>&1; then
    tail -n 40 "$build/configure.log" >&2
    echo "configuring $build/ failed (full log: $build/configure.log)" >&2
    return 1
  fi
  printf '%s\n' "$wanted" >"$stamp"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
