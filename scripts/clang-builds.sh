# Sourced by the test and fuzz commands: the two clang build folders beside build/.
#   build-sanitize: everything, tests included, with AddressSanitizer and
#                   UndefinedBehaviorSanitizer
#   build-fuzz:     the program's library and the fuzz targets (libFuzzer)
# Warnings are errors there as in every build (ql_options), so the program stays free of
# clang's warnings as well as g++'s.

clang_compiler() {
    command -v clang++-14 || command -v clang++
}

configure_clang_build() {
    local folder=$1
    shift
    cmake -S . -B "$folder" -G Ninja -DCMAKE_CXX_COMPILER="$(clang_compiler)" "$@"
}

configure_sanitize_build() {
    configure_clang_build build-sanitize -DQUILLMOOR_BUILD_TESTS=ON -DQUILLMOOR_SANITIZE=ON
}

configure_fuzz_build() {
    configure_clang_build build-fuzz -DQUILLMOOR_BUILD_TESTS=OFF -DQUILLMOOR_BUILD_FUZZERS=ON
}
