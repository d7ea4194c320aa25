# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on, so
# that the program in the package is built as Debian builds its own programs (lintian checks
# it): the stack protector and format checks, fortified functions, relocations read-only and
# bound at start, and a position-independent executable. The optimisation, debug and path
# flags that dpkg-buildflags also gives stay the build type's. Left out of the sanitizer and
# fuzzing builds, where the fortified functions would step around the sanitizers' own checks.

option(QUILLMOOR_HARDENING "Build with Debian's hardening flags" ON)
# Whether this build's program carries them: the package check asks for them only then.
set(QUILLMOOR_HARDENED OFF)
if(NOT QUILLMOOR_HARDENING OR QUILLMOOR_SANITIZE OR QUILLMOOR_BUILD_FUZZERS)
    return()
endif()
set(QUILLMOOR_HARDENED ON)

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags (package dpkg-dev) gives the hardening flags; "
        "install it, or configure with -DQUILLMOOR_HARDENING=OFF")
endif()

function(ql_debian_flags variable pattern result)
    execute_process(COMMAND ${DPKG_BUILDFLAGS} --get ${variable}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags INCLUDE REGEX "${pattern}")
    set(${result} ${flags} PARENT_SCOPE)
endfunction()

set(ENV{DEB_BUILD_MAINT_OPTIONS} hardening=+all)
ql_debian_flags(CPPFLAGS "^-D_FORTIFY_SOURCE=" fortify_flags)
ql_debian_flags(CXXFLAGS "^(-fstack-|-fcf-protection|-Wformat|-Werror=format-security)"
    compile_flags)
ql_debian_flags(LDFLAGS "^-Wl,-z," link_flags)
unset(ENV{DEB_BUILD_MAINT_OPTIONS})

target_compile_options(ql_options INTERFACE ${compile_flags})
# The fortified functions need the optimiser; a debug build without it would only warn.
foreach(flag ${fortify_flags})
    target_compile_options(ql_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:${flag}>)
endforeach()
target_link_options(ql_options INTERFACE ${link_flags})

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
