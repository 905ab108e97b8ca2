# Sourced by test.sh: the checking builds, each in a build folder of its own beside build/.

# The first clang++ found (Debian installs it versioned too), or nothing.
find_clang() {
    local candidate
    for candidate in clang++ clang++-16 clang++-15 clang++-14; do
        if command -v "$candidate" >/dev/null; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

launcher_args() {
    if command -v ccache >/dev/null; then
        echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
    fi
}

# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and runs each for
# $1 seconds (default 30) from seeds the project writes itself. Skipped, with a note, without
# clang; fails when a target finds a fault (its input stays in build-fuzz/artifacts/).
run_fuzzers() {
    local seconds="${1:-30}" clang
    if ! clang=$(find_clang); then
        echo "clang not found: the fuzz run is skipped"
        return 0
    fi
    # The compiler is chosen once, when the folder is first configured.
    local compiler=()
    [ -f build-fuzz/CMakeCache.txt ] || compiler=(-DCMAKE_CXX_COMPILER="$clang")
    cmake -S . -B build-fuzz -DVELQOR_FUZZ=ON "${compiler[@]}" $(launcher_args) >/dev/null
    cmake --build build-fuzz -j"$(nproc)" --target fuzz_xmlscanner fuzz_session fuzz_make_seeds
    rm -rf build-fuzz/seeds build-fuzz/artifacts
    build-fuzz/fuzz/fuzz_make_seeds build-fuzz/seeds
    mkdir -p build-fuzz/artifacts
    local target seeds
    for target in xmlscanner session; do
        seeds=build-fuzz/seeds/xml
        [ "$target" = session ] && seeds=build-fuzz/seeds/session
        mkdir -p "build-fuzz/corpus/$target"
        echo "fuzz_$target: ${seconds}s"
        build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
            -dict=fuzz/wordml.dict -artifact_prefix="build-fuzz/artifacts/$target-" -print_final_stats=1 \
            "build-fuzz/corpus/$target" "$seeds" 2>&1 | grep -E '^(stat::|==|SUMMARY|Done)' || true
        if ls build-fuzz/artifacts/"$target"-* >/dev/null 2>&1; then
            echo "fuzz_$target found a fault: see build-fuzz/artifacts/ (fuzz/README.md says how to replay it)" >&2
            return 1
        fi
    done
}

# Builds the engine, seam, worker and Word-client tests with ThreadSanitizer in build-tsan/ and
# runs them (not the window's tests), with Qt's own internals suppressed as tests/tsan.supp says.
run_tsan_tests() {
    cmake -S . -B build-tsan -DVELQOR_SANITIZE=thread $(launcher_args) >/dev/null
    local targets
    # The scanner's own tests (single-threaded, and slow this way over the corpus) are left out.
    targets=$(cd tests && ls automation/tst_*.cpp word/tst_*.cpp engine/*/tst_*.cpp run/tst_*.cpp 2>/dev/null \
              | xargs -n1 basename | sed 's/\.cpp$//' | grep -v '^tst_xmlscanner$')
    # shellcheck disable=SC2086
    cmake --build build-tsan -j"$(nproc)" --target $targets
    TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
        QT_QPA_PLATFORM=offscreen \
        ctest --test-dir build-tsan --output-on-failure -R '^(automation|word|engine|run)/' -E '^engine/xml/tst_xmlscanner'
}
